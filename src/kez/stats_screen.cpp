// The statistics page: this run against the profile's best runs and the
// level's built-in targets.
#include <array>
#include <cstdio>

#include "frontend/cheatmodes.h"
#include "frontend/profiles.h"
#include "kez/bh_dispatch.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/player.h"
#include "kez/player_damage.h"
#include "kez/stats.h"
#include "kez/weapons.h"
#include "kez/win95/levelnames.h"
#include "platform/mainloop.h"
#include "platform/render_2d.h"
#include "platform/window.h"

// Words where less is better start high and the others at 0, so an ordinary first run beats them:
// 10000 shots, 100 spottings, 12 hours of play and of cloak, 999 percent for damage and charge.
// Each value's position must match its BestWord number.
const int32_t DefaultBestRun[NumBestWords] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   0, 0, 0, 0,  0, 0,   0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 10000, 0, 100, 0, 0, 12, 0, 0, 12, 999, 999, 0, 999, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

void LevelStats_SetDefaultBests(KEZ_USER_PROFILE* profile) {
  if (!profile) return;
  for (auto& difficulty : profile->BestRuns)
    for (auto& level : difficulty)
      for (int w = 0; w < NumBestWords; ++w) level[w] = DefaultBestRun[w];
}

namespace {

// Marks a level without a reward, and is also what ActiveCheatMode holds when no mode is on.
constexpr int NoReward = 22;
constexpr uint32_t White = 0xffffffffu, Green = 0xff00ff00u, Red = 0xffff0000u;

using TargetRow = std::array<int32_t, NumTargetWords>;
using TargetTable = std::array<TargetRow, NumStatDifficulties * NumStatLevels>;

// Up to three words per level, enough for a time; a Word2 or Word3 of -1 is skipped.
struct LevelTarget {
  int Level;
  int Reward;
  int Word1;
  int32_t Value1;
  int Word2;  // -1 none
  int32_t Value2;
  int Word3;
  int32_t Value3;
};

// The targets of the two middle difficulties; times as seconds (Fixed),
// minutes and hours.
constexpr LevelTarget MiddleTargets[] = {
    {0, 12, BestWord_HeadShots, 80, -1, 0, -1, 0},
    {1, 5, BestWord_Accuracy, 40, -1, 0, -1, 0},
    {2, 13, BestWord_Time, 0, BestWord_Time + 1, 4, BestWord_Time + 2, 0},
    {3, 14, BestWord_Shots, 20, -1, 0, -1, 0},
    {4, 1, BestWord_Kills + 1, 32, -1, 0, -1, 0},
    {6, 0, BestWord_Accuracy, 80, -1, 0, -1, 0},
    {7, 4, BestWord_HeadsOrBites + 7, 25, -1, 0, -1, 0},
    {8, 8, BestWord_HealthDamage, 100, -1, 0, -1, 0},
    {9, 20, BestWord_Kills + 1, 40, -1, 0, -1, 0},
    {10, 16, BestWord_Spotted, 15, -1, 0, -1, 0},
    {12, 7, BestWord_CorpseBites + 8, 15, -1, 0, -1, 0},
    {13, 2, BestWord_HeadsOrBites + 8, 10, -1, 0, -1, 0},
    {14, 10, BestWord_Time, 30 * 65536, BestWord_Time + 1, 4, BestWord_Time + 2, 0},
    {15, 18, BestWord_Time, 0, BestWord_Time + 1, 2, BestWord_Time + 2, 0},
    {16, 6, BestWord_HeadsOrBites + 6, 1, -1, 0, -1, 0},
    {23, 15, BestWord_HeadsOrBites + 7, 20, -1, 0, -1, 0},
    {27, 17, BestWord_HeadsOrBites + 1, 15, -1, 0, -1, 0},
    {30, 9, BestWord_HeadsOrBites + 8, 10, -1, 0, -1, 0},
    {33, 11, BestWord_HealthDamage, 60, -1, 0, -1, 0},
    {35, 19, BestWord_HealthDamage, 100, -1, 0, -1, 0},
};

// Lays the table out as difficulty x 43 + level, so difficulty 2, level 14 is row 100. Nearly
// every word starts at -1, meaning no target, and MiddleTargets then overwrites single words in
// difficulties 1 and 2.
constexpr TargetTable BuildTargets() {
  TargetTable table{};
  for (int d = 0; d < NumStatDifficulties; ++d)
    for (int l = 0; l < NumStatLevels; ++l) {
      TargetRow& row = table[d * NumStatLevels + l];
      // Level 42 holds 0 in difficulties 0 to 2, which the >= 0 tests read as a target, and names
      // reward 0.
      const bool zeroed = l == NumStatLevels - 1 && d < 3;
      for (int w = 0; w < NumBestWords; ++w) row[w] = zeroed ? 0 : -1;
      row[TargetWord_Reward] = zeroed ? 0 : NoReward;
    }
  for (int d = 1; d <= 2; ++d)
    for (const LevelTarget& t : MiddleTargets) {
      TargetRow& row = table[d * NumStatLevels + t.Level];
      row[t.Word1] = t.Value1;
      if (t.Word2 >= 0) row[t.Word2] = t.Value2;
      if (t.Word3 >= 0) row[t.Word3] = t.Value3;
      row[TargetWord_Reward] = t.Reward;
    }
  // Level 14 also asks for an average speed.
  for (int d = 1; d <= 2; ++d) table[d * NumStatLevels + 14][BestWord_Speed] = 9000;
  return table;
}

constexpr TargetTable StatTargets = BuildTargets();

// ------------------------------------------------------------ formats

using Format = void (*)(const int32_t* words, char* out, size_t size);

void FormatInt(const int32_t* w, char* out, size_t size) { std::snprintf(out, size, "%d", w[0]); }
void FormatPercent(const int32_t* w, char* out, size_t size) { std::snprintf(out, size, "%03d%%", w[0]); }
// Takes thousandths of a metre per second, so the level 14 target of 9000 prints as 9.0 m/s.
void FormatSpeed(const int32_t* w, char* out, size_t size) {
  std::snprintf(out, size, "%.1f m/s", static_cast<uint32_t>(w[0]) / 1000.0);
}
// Seconds (Fixed), minutes, hours.
void FormatTime(const int32_t* w, char* out, size_t size) {
  // The words run from seconds up and the print from hours down: {30 * 65536, 4, 0} gives 0h 04m
  // 30s. Fractions of a second are cut off.
  std::snprintf(out, size, "%dh %02dm %02ds", w[2], w[1], w[0] >> 16);
}

// ---------------------------------------------------------- comparisons

// Whether a is better than or equal to b.
using Compare = bool (*)(const int32_t* a, const int32_t* b);

// Equality passes in all three comparisons, so matching a target meets it, and redrawing the page
// for the run that set a record still marks it as one.
bool Higher(const int32_t* a, const int32_t* b) { return a[0] >= b[0]; }
bool Lower(const int32_t* a, const int32_t* b) { return a[0] <= b[0]; }
// Compares the hours first and goes to a lower word only on a tie: 0h 05m beats 12h 00m on the
// hours alone.
bool ShorterTime(const int32_t* a, const int32_t* b) {
  for (int i = 2; i >= 0; --i)
    if (static_cast<uint32_t>(a[i]) != static_cast<uint32_t>(b[i]))
      return static_cast<uint32_t>(a[i]) < static_cast<uint32_t>(b[i]);
  return true;
}

// ------------------------------------------------------------- the page

struct Page {
  int W = 0, H = 0;
  int LabelX = 0, RunX = 0, BestX = 0, TargetX = 0;
  int Y = 55, Step = 15;
  int32_t* Best = nullptr;              // the run's best record; null shows "---"
  const int32_t* Targets = nullptr;     // null: no targets
  bool Record = false;                  // store new bests
  bool ShowTargets = false;
  bool CountTargets = false;
  // Present counts the targets on drawn rows and Met those the run reached; the reward needs them
  // equal and above 0.
  int Present = 0, Met = 0;
};

const char* Text(int id) { return FLOW(Text_Get)(id); }

// The table rows all pass through here, so Y stands at the next free line, which is where the
// reward text goes at the end.
void DrawRow(Page& p, const char* label, const char* run, const char* best, uint32_t colour, const char* target,
             uint32_t targetColour) {
  LevelStatsDraw.TextLeft(label, p.LabelX, p.Y, colour);
  LevelStatsDraw.TextCentred(run, p.RunX, p.Y, colour);
  LevelStatsDraw.TextCentred(best, p.BestX, p.Y, colour);
  LevelStatsDraw.TextCentred(target, p.TargetX, p.Y, targetColour);
  p.Y += p.Step;
}

// A row of words (1, or 3 for a time) compared with the best and target at word.
void StatRow(Page& p, const char* label, const int32_t* run, int words, int word, Compare better, Format format) {
  char runText[48], bestText[48] = "---", targetText[48] = "---";
  format(run, runText, sizeof runText);
  uint32_t colour = White, targetColour = White;
  if (p.Best) {
    int32_t* best = p.Best + word;
    // The new best is stored before it is formatted, so the best column shows it at once. All
    // words of a time are copied together, or the hours of one run would mix with the minutes of
    // another.
    if (p.Record && better(run, best)) {
      for (int i = 0; i < words; ++i) best[i] = run[i];
      colour = Green;
    }
    format(best, bestText, sizeof bestText);
  }
  // The last word decides whether a target exists: for a time that is the hours, 0 or more when
  // set and -1 when not.
  if (p.Targets && p.Targets[word + words - 1] >= 0) {
    const int32_t* target = p.Targets + word;
    if (p.CountTargets) {
      ++p.Present;
      // The target is the "other" side: a run better than or equal to it meets it.
      if (better(run, target)) {
        ++p.Met;
        targetColour = Red;
      }
    }
    if (p.ShowTargets) format(target, targetText, sizeof targetText);
  }
  DrawRow(p, label, runText, bestText, colour, targetText, targetColour);
}

void ValueRow(Page& p, const char* label, int32_t run, int word, Compare better, Format format) {
  StatRow(p, label, &run, 1, word, better, format);
}

void NamedRow(Page& p, const char* label, const char* run) { DrawRow(p, label, run, "---", White, "---", White); }

bool TargetExists(const Page& p, int word) { return p.Targets && p.Targets[word] >= 0; }

void KindRows(Page& p, int species) {
  char label[160];
  // A target is counted only when its row is drawn, so a kind with a target gets its rows even at
  // 0 kills. On level 7 of the middle difficulties, the target of 25 heads of kind 7 brings up the
  // marine rows for species 1 with none killed.
  for (int kind = 0; kind < NumStatKinds; ++kind) {
    bool shown = LevelStats.Kills[kind] != 0 || TargetExists(p, BestWord_Kills + kind);
    if (species == 1 || species == 2) shown = shown || TargetExists(p, BestWord_HeadsOrBites + kind);
    if (species == 2) shown = shown || TargetExists(p, BestWord_CorpseBites + kind);
    if (!shown) continue;
    std::snprintf(label, sizeof label, "%s %s", Text(1262 + kind), Text(1237));
    ValueRow(p, label, LevelStats.Kills[kind], BestWord_Kills + kind, Higher, FormatInt);
    if (species == 1 && (kind == 1 || kind == 2 || kind == 5 || kind == 7 || kind == 8 || kind == 9)) {
      std::snprintf(label, sizeof label, "%s %s", Text(1252 + kind), Text(1238));
      ValueRow(p, label, LevelStats.HeadsTaken[kind], BestWord_HeadsOrBites + kind, Higher, FormatInt);
    }
    if (species == 2 && (kind == 6 || kind == 7 || kind == 8)) {
      std::snprintf(label, sizeof label, "%s %s", Text(1252 + kind), Text(1239));
      ValueRow(p, label, LevelStats.Bites[kind], BestWord_HeadsOrBites + kind, Higher, FormatInt);
      std::snprintf(label, sizeof label, "%s %s", Text(1252 + kind), Text(1240));
      ValueRow(p, label, LevelStats.CorpseBites[kind], BestWord_CorpseBites + kind, Higher, FormatInt);
    }
  }
}

// The weapon template of a slot, or null for an empty slot.
const WeaponTemplate* SlotWeapon(int slot) {
  if (!PlayerStatusPtr) return nullptr;
  const int32_t id = PlayerStatusPtr->Slots[slot].WeaponId;
  return id >= 0 && id < NumWeaponTemplates ? &WeaponTemplates[id] : nullptr;
}

void WeaponRows(Page& p) {
  // Sums over the slots filled now: shots of a slot that is empty when the page is drawn are left
  // out. The two flags choose separately, so a weapon can add to the shot row and not to the
  // accuracy.
  int64_t shots = 0, accuracyShots = 0, accuracyHits = 0;
  for (int slot = 0; slot < 11; ++slot) {
    const WeaponTemplate* weapon = SlotWeapon(slot);
    if (!weapon) continue;
    if (weapon->Flags & WeaponFlag_StatsSumB) shots += LevelStats.Shots[slot];
    if (weapon->Flags & WeaponFlag_StatsSumA) {
      accuracyShots += static_cast<uint32_t>(LevelStats.Shots[slot]);
      accuracyHits += static_cast<uint32_t>(LevelStats.Hits[slot]);
    }
  }
  ValueRow(p, Text(1247), static_cast<int32_t>(shots), BestWord_Shots, Lower, FormatInt);
  // Hits x 100 is taken in 64 bits before the division: 45 hits of 60 shots give 4500 / 60 = 75.
  // No shots give 0 percent instead of a division by zero.
  const uint32_t accuracyShots32 = static_cast<uint32_t>(accuracyShots);
  const int32_t accuracy =
      accuracyShots32 ? static_cast<int32_t>(static_cast<uint64_t>(static_cast<uint32_t>(accuracyHits)) * 100 /
                                             accuracyShots32)
                      : 0;
  ValueRow(p, Text(1248), accuracy, BestWord_Accuracy, Higher, FormatPercent);
  // Only slots holding a weapon compete; an empty page names none.
  int favourite = -1;
  // The >= hands a tie to the higher slot, so with no weapon time at all the last filled slot is
  // named.
  for (int slot = 0; slot < 11; ++slot)
    if (SlotWeapon(slot) && (favourite < 0 || LevelStats.WeaponTime[slot] >= LevelStats.WeaponTime[favourite]))
      favourite = slot;
  NamedRow(p, Text(1246), favourite >= 0 ? Text(SlotWeapon(favourite)->NameText) : "---");
}

// Whole part of lost x 100 / of, in 64 bits so a long level's losses stay positive.
int32_t DamagePercent(Fixed lost, int32_t of) {
  // lost is 16.16 and of is whole, so the shift comes last: 50.0 lost of 200 is 3276800 * 100 /
  // 200 = 1638400, and >> 16 gives 25. of must not be 0, which the callers check.
  return static_cast<int32_t>((static_cast<int64_t>(lost) * 100 / of) >> 16);
}

}  // namespace

const int32_t* StatTargets_Find(int difficulty, int level) {
  if (difficulty < 0 || difficulty >= NumStatDifficulties || level < 0 || level >= NumStatLevels) return nullptr;
  return StatTargets[difficulty * NumStatLevels + level].data();
}

LevelStatsDrawing LevelStatsDraw = {Render_HUDTextLeft, Render_HUDTextCentred, Render_ScreenOverlay};

void LevelStats_ResetDrawing() { LevelStatsDraw = {Render_HUDTextLeft, Render_HUDTextCentred, Render_ScreenOverlay}; }

void LevelStats_DrawScreen(int completed) {
  Page p;
  p.W = ScreenGeometry.Width;
  p.H = ScreenGeometry.Height;
  p.LabelX = p.W / 10;
  p.RunX = p.W / 2;
  p.BestX = p.W / 2 + p.W / 6;
  p.TargetX = p.W / 2 + 2 * (p.W / 6);
  p.Step = p.H < 400 ? 12 : 15;

  const int species = Kez.PlayerSpecies;
  const int difficulty = Kez.Difficulty;
  const int level = GetCurrentLevelIndex();
  // A difficulty outside the tables (a forged save) is treated as a level
  // outside them: nothing recorded, nothing shown.
  const int32_t* targets = StatTargets_Find(difficulty, level);
  // Cheating or debug play leaves Best null, hides the targets and bars the reward; the run's own
  // numbers are still drawn.
  const bool cheating = ActiveCheatMode != NoReward || DebugMode;
  KEZ_USER_PROFILE* profile = CurrentUserProfile;
  const int reward = targets ? targets[TargetWord_Reward] : NoReward;
  const bool rewardKnown = reward >= 0 && reward < 21;
  const bool rewardUnlocked = profile && rewardKnown && profile->CheatModes[reward] == 1;

  // Non-null targets prove that difficulty and level lie inside the tables, so they must be tested
  // before BestRuns is indexed with those two.
  if (targets && profile && !cheating) p.Best = profile->BestRuns[difficulty][level];
  p.Record = completed && p.Best;
  p.Targets = targets;
  p.ShowTargets = !cheating && !rewardUnlocked;
  p.CountTargets = completed && targets;

  LevelStatsDraw.TextLeft(UserProfile_Name(profile), p.LabelX, 20, White);
  LevelStatsDraw.TextCentred(Text(completed ? 1230 : 1231), p.RunX, 20, completed ? Green : Red);
  LevelStatsDraw.TextCentred(Text(1232), p.RunX, 40, White);
  LevelStatsDraw.TextCentred(Text(1233), p.BestX, 40, White);
  LevelStatsDraw.TextCentred(Text(1234), p.TargetX, 40, White);

  const int32_t time[3] = {Kez.PlaySeconds, Kez.PlayMinutes, Kez.PlayHours};
  StatRow(p, Text(1235), time, 3, BestWord_Time, ShorterTime, FormatTime);
  if (species == 1) {
    const int32_t cloak[3] = {LevelStats.CloakSeconds, LevelStats.CloakMinutes, LevelStats.CloakHours};
    StatRow(p, Text(1236), cloak, 3, BestWord_CloakTime, ShorterTime, FormatTime);
  }
  KindRows(p, species);

  // Whole seconds of play: 4 min 30 s is 270, and a Distance of 2430000 then gives a speed of
  // 9000. At 0 seconds the row is left out, as it would divide by zero.
  const uint32_t seconds = static_cast<uint32_t>(Kez.PlayHours) * 3600 + static_cast<uint32_t>(Kez.PlayMinutes) * 60 +
                           static_cast<uint32_t>(Kez.PlaySeconds >> 16);
  if (seconds > 0)
    ValueRow(p, Text(1241), static_cast<int32_t>(static_cast<uint32_t>(LevelStats.Distance) / seconds),
             BestWord_Speed, Higher, FormatSpeed);

  const ToughnessRecord* toughness = Toughness_FindById(Toughness_PlayerRow(difficulty, species));
  // A missing toughness record or 0 health drops the row, since DamagePercent divides by it.
  if (toughness && toughness->Health != 0)
    ValueRow(p, Text(1243), DamagePercent(LevelStats.HealthDamageTaken, toughness->Health),
             BestWord_HealthDamage, Lower, FormatPercent);

  if (species == 0) {
    if (toughness && toughness->Armour != 0)
      ValueRow(p, Text(1244), DamagePercent(LevelStats.ArmourDamageTaken, toughness->Armour),
               BestWord_ArmourDamage, Lower, FormatPercent);
    // Kills of all kinds enter the sum, while only Ozrak heads are counted: 8 head shots in 10
    // kills give 80, which meets the level 0 target. No kills give 0.
    int64_t heads = 0, kills = 0;
    for (int kind = 0; kind < NumStatKinds; ++kind) {
      heads += LevelStats.HeadShots[kind];
      kills += LevelStats.Kills[kind];
    }
    ValueRow(p, Text(1245), kills ? static_cast<int32_t>(heads * 100 / kills) : 0, BestWord_HeadShots, Higher,
             FormatPercent);
    WeaponRows(p);
  } else if (species == 1) {
    ValueRow(p, Text(1249), LevelStats.TimesSpotted, BestWord_Spotted, Lower, FormatInt);
    // ChargeUsed is 16.16, so 30.0 is 1966080 and shows as 100%.
    ValueRow(p, Text(1250), static_cast<int32_t>(static_cast<uint32_t>(LevelStats.ChargeUsed) / 19660),
             BestWord_Charge, Lower, FormatPercent);
    WeaponRows(p);
  } else if (species == 2) {
    ValueRow(p, Text(1249), LevelStats.TimesSpotted, BestWord_Spotted, Lower, FormatInt);
  }

  int vision = 0;
  for (int mode = 1; mode < 6; ++mode)
    if (LevelStats.VisionTime[mode] >= LevelStats.VisionTime[vision]) vision = mode;
  NamedRow(p, Text(1242), Text(1272 + vision));

  // Must follow the last row, as the rows build up Present and Met. Present > 0 keeps a level
  // without targets from granting anything, and on a page drawn with completed 0 nothing is
  // counted, so the test fails there too.
  if (!cheating && profile && rewardKnown && !rewardUnlocked && p.Present > 0 && p.Met == p.Present) {
    // Stores 2, while only 1 counts as unlocked above, so drawing the page again still shows the
    // targets and this message.
    profile->CheatModes[reward] = 2;
    LevelStatsDraw.TextCentred(Text(1251), p.RunX, p.Y, Green);
  }
}

void LevelStats_DrawOnDeath() {
  // The overlay goes first so that the page is drawn over it; text 688 waits until the timer has
  // run down to 0.
  LevelStatsDraw.Overlay(PlayerDeadTimer, 0);
  LevelStats_DrawScreen(0);
  if (PlayerDeadTimer <= 0)
    LevelStatsDraw.TextCentred(FLOW(Text_Get)(688), ScreenGeometry.Width / 2, ScreenGeometry.Height - 20, White);
}
