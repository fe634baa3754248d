/*
 * Decides which cheat mode, species and level may be chosen together, from a fixed table and the
 * current profile's unlocks and completed episodes. One stepping loop serves all three choices,
 * each with its own test. The species test reads ActiveCheatMode and the level test also reads
 * CheatModeSpecies, so settle the mode first, then the species, then the level. Without a current
 * profile nothing qualifies.
 */
#include "frontend/cheatmodes.h"

#include <initializer_list>

#include "frontend/profiles.h"

int ActiveCheatMode = NoCheatMode;
int CheatModeSpecies = 0;
int CheatModeLevel = 0;

namespace {

// The level indices of each species.
constexpr int FirstLevel[3] = {0, 11, 22};
constexpr int LevelCount[3] = {11, 11, 10};

int SpeciesOfLevel(int level) { return level < FirstLevel[1] ? 0 : level < FirstLevel[2] ? 1 : 2; }

// A row from its species and the level indices it may not be played on.
struct Banned {
  int From, To;
};
constexpr CheatModeRow Row(bool marine, bool vorrak, bool ozrak, std::initializer_list<Banned> banned) {
  CheatModeRow row{};
  row.Species[0] = marine;
  row.Species[1] = vorrak;
  row.Species[2] = ozrak;
  for (int level = 0; level < NumCheatLevels; ++level) row.Levels[level] = 1;
  // Both ends of a range are banned, so {5, 5} removes just level 5.
  for (const Banned& b : banned)
    for (int level = b.From; level <= b.To; ++level) row.Levels[level] = 0;
  return row;
}

constexpr CheatModeRow Everywhere5And16 = Row(true, true, true, {{5, 5}, {16, 16}});

const int8_t* Completions(const KEZ_USER_PROFILE* p, int species) {
  return species == 0 ? p->MarineEpisodes : species == 1 ? p->VorrakEpisodes : p->OzrakEpisodes;
}

bool ModeUnlocked(int mode) {
  return CurrentUserProfile && mode >= 0 && mode < NumCheatModes && CurrentUserProfile->CheatModes[mode] != 0;
}

bool SpeciesQualifies(int species) {
  const int mode = ActiveCheatMode;
  if (!CurrentUserProfile || mode < 0 || mode >= NumCheatModes || species < 0 || species > 2) return false;
  if (!CheatModeTable[mode].Species[species]) return false;
  const int8_t* done = Completions(CurrentUserProfile, species);
  // One completed episode is enough, even one the mode bans; LevelQualifies checks the level
  // itself.
  for (int episode = 0; episode < LevelCount[species]; ++episode)
    if (done[episode] != 0) return true;
  return false;
}

bool LevelQualifies(int level) {
  const int mode = ActiveCheatMode, species = CheatModeSpecies;
  if (!CurrentUserProfile || mode < 0 || mode >= NumCheatModes || level < 0 || level >= NumCheatLevels) return false;
  if (!CheatModeTable[mode].Levels[level] || SpeciesOfLevel(level) != species) return false;
  // Level 13 belongs to species 1, so it reads that species' episode 2. The species match above
  // also keeps both indices in range.
  return Completions(CurrentUserProfile, species)[level - FirstLevel[species]] != 0;
}

// One pass over 0..count-1 from *value (wrapping), the first that
// qualifies; *value stays when none does.
template <class Test>
void Step(int* value, int forward, int count, Test qualifies) {
  if (!value) return;
  int v = *value;
  // NoCheatMode, 22, is out of range for the modes, so stepping starts at 0 going forward and at
  // 20 going back.
  if (v < 0 || v >= count) v = forward ? 0 : count - 1;
  for (int n = 0; n < count; ++n) {
    if (qualifies(v)) {
      *value = v;
      return;
    }
    // Adding count - 1 steps back without a negative remainder: with 21 modes, 0 goes to 20.
    v = forward ? (v + 1) % count : (v + count - 1) % count;
  }
}

}  // namespace

// Indexed by mode. The first row, for example, leaves species 1 the levels 11 to 15 and 17 to 21.
const CheatModeRow CheatModeTable[NumCheatModes] = {
    Row(false, true, false, {{0, 10}, {16, 16}, {22, 31}}),
    Row(true, true, false, {{5, 5}, {11, 12}, {16, 16}}),
    Row(false, false, true, {}),
    Row(false, true, true, {}),
    Everywhere5And16,
    Row(true, false, false, {{5, 5}}),
    Everywhere5And16,
    Everywhere5And16,
    Everywhere5And16,
    Everywhere5And16,
    Everywhere5And16,
    Everywhere5And16,
    Everywhere5And16,
    Everywhere5And16,
    Row(true, true, false, {{5, 5}, {16, 16}}),
    Row(true, false, true, {{5, 5}, {16, 16}}),
    Everywhere5And16,
    Row(true, true, false, {{5, 5}, {11, 12}, {16, 16}}),
    Everywhere5And16,
    Row(true, true, true, {{0, 8}, {10, 18}, {20, 21}}),
    Everywhere5And16,
};

int CheatModes_AnyUnlocked() {
  for (int mode = 0; mode < NumCheatModes; ++mode)
    if (ModeUnlocked(mode)) return 1;
  return 0;
}

void CheatModes_StepMode(int* mode, int forward) { Step(mode, forward, NumCheatModes, ModeUnlocked); }

void CheatModes_StepSpecies(int* species, int forward) { Step(species, forward, 3, SpeciesQualifies); }

void CheatModes_StepLevel(int* level, int forward) { Step(level, forward, NumCheatLevels, LevelQualifies); }

int CheatModes_SelectionValid() {
  return ModeUnlocked(ActiveCheatMode) && SpeciesQualifies(CheatModeSpecies) && LevelQualifies(CheatModeLevel);
}

void Profile_SettleNewCheatModes(KEZ_USER_PROFILE* profile) {
  if (!profile) return;
  // Marks 1 and 2 both count as unlocked in ModeUnlocked, so this changes no choice.
  for (uint8_t& mark : profile->CheatModes)
    if (mark == 2) mark = 1;
}
