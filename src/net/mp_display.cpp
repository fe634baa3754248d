/*
 * Puts the multiplayer state on the screen: announcements, the score table, and the overlay with
 * score, remaining time and watched player. Announcements are formatted into the shared
 * MessageText, then go to the HUD and the message history. Multiplayer_DrawOverlay is the entry
 * for drawing and decides whether the score table appears. Drawing also changes state, since it
 * runs the table's timer down and, after a round, can start the next one.
 */
#include "net/mp_display.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#include "frontend/texts.h"
#include "kez/damage.h"
#include "kez/hud.h"
#include "kez/messages.h"
#include "kez/gameflow.h"
#include "kez/mission.h"
#include "kez/player.h"
#include "net/gametypes.h"
#include "net/relay.h"
#include "npc/bh_gener.h"
#include "platform/events.h"
#include "platform/frametimer.h"
#include "platform/render_2d.h"
#include "platform/window.h"
#include "win95/random.h"

// Falls only while the table is drawn outside state 8, and the overlay wants at least ONE_FIXED to
// show it. Set to 5 * ONE_FIXED, it keeps the table up for about 4 * ONE_FIXED of frame time.
Fixed ScoreTableTimer;
// The table and overlay draw through these pointers, so they can be replaced.
// Multiplayer_ResetDrawing restores the same four functions, and the two lists must stay in step.
MultiplayerDrawing MultiplayerDraw = {Render_HUDTextLeft, Render_HUDTextCentred, Render_HUDTextVertical,
                                      Render_ScreenOverlay};

void Multiplayer_ResetDrawing() {
  MultiplayerDraw = {Render_HUDTextLeft, Render_HUDTextCentred, Render_HUDTextVertical, Render_ScreenOverlay};
}

namespace {

// The name in the player's slot, or null when it has none.
const char* SlotName(DPID id) {
  const int slot = Multiplayer_FindSlotById(id);
  return slot < 0 ? nullptr : NetGame.Slots[slot].Name;
}

// Says nothing for an id without a slot, so a departure has to be announced while the player still
// holds one.
void AnnounceNamed(int textId, DPID id) {
  if (const char* name = SlotName(id)) Multiplayer_Announce(Multiplayer_FormatText(Text_Get(textId), name, nullptr));
}

// The killing weapon's glyph after the text, when there is one.
void AppendGlyph(int glyph) {
  const size_t n = std::strlen(MessageText);
  // Leaves room for the space, the glyph and the terminator. If the text is too long for that, the
  // glyph is dropped and the text stays whole.
  if (glyph != 0 && n + 2 < sizeof MessageText) {
    MessageText[n] = ' ';
    MessageText[n + 1] = char(glyph);
    MessageText[n + 2] = 0;
  }
}

}  // namespace

// Replaces %1 and %2 with the names, drops %3 to %9, and copies any other percent sign as it is.
// With Ann and Bob, "%2 beat %1" gives "Bob beat Ann". The result is cut to fit MessageText and
// lasts until that buffer is next written, so neither the text nor the names may point into it.
const char* Multiplayer_FormatText(const char* text, const char* first, const char* second) {
  size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 < sizeof MessageText) MessageText[n++] = c;
  };
  for (const char* p = text ? text : ""; *p; ++p) {
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
      const char* name = p[1] == '1' ? first : p[1] == '2' ? second : nullptr;
      for (const char* q = name ? name : ""; *q; ++q) put(*q);
      ++p;
      continue;
    }
    put(*p);
  }
  MessageText[n] = 0;
  return MessageText;
}

void Multiplayer_Announce(const char* text) {
  Hud_ShowMessage(text);
  MsgHistory_AddText(text);
}

void Multiplayer_AnnounceJoined(DPID id) { AnnounceNamed(686, id); }
void Multiplayer_AnnounceEnteredGame(DPID id) { AnnounceNamed(685, id); }
void Multiplayer_AnnounceLeft(DPID id) { AnnounceNamed(684, id); }

void Multiplayer_AnnounceLastMarine(DPID id) {
  if (NetGame.State == 2) AnnounceNamed(701, id);
}

void Multiplayer_AnnounceChosenPlayer(DPID id) {
  if (NetGame.State == 2) AnnounceNamed(702, id);
}

void Multiplayer_ShowCountdown(int number) {
  if (NetGame.State != 2) return;
  // 255 is no count but a signal for two mission messages. Other numbers appear as "3..." on the
  // HUD and stay out of the message history.
  if (number == 255) {
    Mission_ShowMessage(697);
    Mission_ShowMessage(698);
    return;
  }
  std::snprintf(MessageText, sizeof MessageText, "%d...", number);
  Hud_ShowMessage(MessageText);
}

void Multiplayer_ShowPlayerDeathText(DPID killer, DPID dead, int cause, int glyph) {
  const char* deadName = SlotName(dead);
  if (!deadName) return;
  // Causes 3 to 5 pick texts 693 to 695 and name no killer, even if one was passed.
  if (cause >= 3 && cause <= 5) {
    Multiplayer_FormatText(Text_Get(693 + (cause - 3)), deadName, nullptr);
  } else if (const char* killerName = killer != 0 && killer != dead ? SlotName(killer) : nullptr) {
    Multiplayer_FormatText(Text_Get(682), deadName, killerName);
    AppendGlyph(glyph);
  } else {
    Multiplayer_FormatText(Text_Get(683), deadName, nullptr);
  }
  Multiplayer_Announce(MessageText);
}

void Multiplayer_ShowNpcKillText(DPID killer, int species, int glyph) {
  if (species < 0 || species > 2) return;
  const char* name = SlotName(killer);
  // Species 0 to 2 pick texts 690 to 692. A killer without a slot gives an empty name here, and
  // the line is still announced, unlike a death whose victim has no slot.
  Multiplayer_FormatText(Text_Get(690 + species), name ? name : "", nullptr);
  AppendGlyph(glyph);
  Multiplayer_Announce(MessageText);
}

// Several damage ids share a glyph. 0 means there is none, which AppendGlyph takes as leaving the
// text alone.
int Multiplayer_WeaponGlyph(const DamageProfile* profile) {
  if (!profile) return 0;
  switch (profile->Id) {
    case 0: case 8: case 34: case 57: return 177;
    case 2: return 138;
    case 3: case 66: return 137;
    case 5: case 29: return 140;
    case 6: case 10: case 11: case 64: return 139;
    case 7: return 141;
    case 14: case 46: case 56: return 154;
    case 15: case 48: return 158;
    case 16: return 155;
    case 17: case 49: case 50: return 156;
    case 18: return 157;
    case 19: return 152;
    case 20: return 151;
    case 30: case 45: case 58: return 176;
    case 47: case 59: return 142;
    case 60: case 61: case 62: return 143;
    default: return 0;
  }
}

namespace {

constexpr uint32_t White = 0xffffffff, Red = 0xffff0000, Green = 0xff00ff00, WatchedBlue = 0xff0000ff;

// What the overlay announced last, so each is announced once.
std::string AnnouncedCode, AnnouncedError;

bool LocalPlayerDead() {
  const PlayerStatus* p = PlayerStatusPtr;
  // A missing player status counts as not dead.
  return p && !(p->Status & PlayerStatus_Alive);
}

bool LivesApply() { return NetGame.LivesLimit > 0 && (NetGame.GameType == 0 || NetGame.GameType == 1 || NetGame.GameType == 4); }

// Whether a score other than 0 can be made at all in this game.
bool ScorePossible() {
  const NetGameState& g = NetGame;
  // A score already made settles it, whatever the kill values are now. Game type 4 depends on the
  // NPC values alone.
  if (Multiplayer_LocalScore() != 0 || g.GameType == 2) return true;
  if (g.GameType == 4) return g.NpcKillValue[0] || g.NpcKillValue[1] || g.NpcKillValue[2];
  // With species values in use and no scaling by ratio, a base value of 1 and species values 0, 0,
  // 0 still mean that no kill can score.
  return g.BaseKillValue != 0 && (!g.UseSpeciesKillValues || g.ScaleKillsByRatio || g.SpeciesKillValue[0] ||
                                  g.SpeciesKillValue[1] || g.SpeciesKillValue[2]);
}

int NpcScore(const NetPlayerSlot& slot) {
  const int64_t sum = Multiplayer_NpcScore(slot);
  // Clamps the 64-bit sum instead of letting it wrap: 3000000000 is shown as 2147483647.
  return int(sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : sum);
}

void Number(int value, int x, int y, uint32_t colour) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  MultiplayerDraw.TextCentred(text, x, y, colour);
}

void AnnounceRelayState() {
  char code[8] = {};
  if (Net_GetGameCodeText(code)) {
    if (AnnouncedCode != code) {
      char line[64];
      std::snprintf(line, sizeof line, "Internet game code: %s (also shown on the scores)", code);
      Multiplayer_Announce(line);
      AnnouncedCode = code;
      // Forgetting the error lets the same failure be announced again if the code is lost later.
      AnnouncedError.clear();
    }
    return;
  }
  // With no code now, the old one is forgotten, so it is announced afresh if it returns.
  AnnouncedCode.clear();
  const char* error = Net_LastRelayErrorText();
  if (error && AnnouncedError != error) {
    char line[160];
    std::snprintf(line, sizeof line, "Internet game unavailable: %s", error);
    Multiplayer_Announce(line);
    AnnouncedError = error;
  }
}

}  // namespace

void Multiplayer_DrawScoreTable() {
  NetGameState& g = NetGame;
  const int width = ScreenGeometry.Width, height = ScreenGeometry.Height;
  // In state 8 the timer stands still, and the table stays up because the overlay tests the state
  // too.
  if (g.State == 8)
    MultiplayerDraw.Overlay(0x4000, 0);
  else
    ScoreTableTimer = ScoreTableTimer > UnscaledFrameTime ? ScoreTableTimer - UnscaledFrameTime : 0;
  // Each occupied slot takes 20 pixels. Three players stand at 120, 140 and 160, which puts
  // firstColumn at 190. The loops below skip empty slots in the same way, or the numbers would
  // slip under the wrong names.
  int x = 120;
  for (const NetPlayerSlot& slot : g.Slots) {
    if (slot.DPID == 0) continue;
    MultiplayerDraw.TextVertical(slot.Name, x, 150, White);
    x += 20;
  }
  const int firstColumn = x + 10;
  // npcColumns holds the species shown in each column. If species 0 and 2 are made, it starts 0,
  // 2, shownNpc is 2 and the score stands 40 pixels after firstColumn.
  int npcColumns[3], shownNpc = 0, scoreColumn = 0, forColumn = 0, againstColumn = 0;
  x = firstColumn;
  if (g.GameType == 4) {
    for (int species = 0; species < 3; ++species) {
      if (!Hive.MakesOzrakKind[species]) continue;
      MultiplayerDraw.TextVertical(Text_Get(643 + species), x, 150, White);
      npcColumns[shownNpc++] = species;
      x += 20;
    }
    scoreColumn = x;
    MultiplayerDraw.TextVertical(Text_Get(637), scoreColumn, 150, White);
  } else {
    forColumn = x;
    againstColumn = x + 30;
    MultiplayerDraw.TextVertical(Text_Get(638), forColumn, 150, White);
    MultiplayerDraw.TextVertical(Text_Get(639), againstColumn, 150, White);
  }
  int y = 160;
  for (int row = 0; row < NetMaxPlayers; ++row) {
    const NetPlayerSlot& slot = g.Slots[row];
    if (slot.DPID == 0) continue;
    MultiplayerDraw.TextCentred(slot.Name, 50, y, White);
    const char glyph[2] = {char(slot.Species == 1 ? 178 : slot.Species == 2 ? 176 : 177), 0};
    MultiplayerDraw.TextCentred(glyph, 100, y, White);
    int column = 120;
    for (int other = 0; other < NetMaxPlayers; ++other) {
      if (g.Slots[other].DPID == 0) continue;
      // Where row and column are the same player, the number counts kills of himself and is red.
      Number(slot.KillsOfSlot[other], column, y, other == row ? Red : Green);
      column += 20;
    }
    if (g.GameType == 4) {
      for (int i = 0; i < shownNpc; ++i) Number(slot.NpcKills[npcColumns[i]], firstColumn + 20 * i, y, Green);
      Number(NpcScore(slot), scoreColumn, y, Green);
    } else {
      Number(slot.Score, forColumn, y, Green);
      Number(slot.ScoreAgainst, againstColumn, y, Red);
    }
    y += 20;
  }
  // An extra row in game type 4 gives each player's OtherDeaths under his own column.
  if (g.GameType == 4) {
    MultiplayerDraw.TextCentred(Text_Get(643), 50, y, White);
    int column = 120;
    for (const NetPlayerSlot& slot : g.Slots) {
      if (slot.DPID == 0) continue;
      Number(slot.OtherDeaths, column, y, Green);
      column += 20;
    }
    y += 20;
  }
  char line[128];
  if (LivesApply()) {
    std::snprintf(line, sizeof line, "%s: %d", Text_Get(641), Multiplayer_LivesLeft());
    // Below the last row, but no higher than 240: three rows end at 220 and give 240, six rows
    // give 280.
    MultiplayerDraw.TextCentred(line, width / 2, y > 240 ? y : 240, White);
  }
  if (g.GameType == 1) {
    // To the right of the table: the team names, and their totals under
    // their own head.
    const int labelX = againstColumn + 30, totalX = againstColumn + 150;
    MultiplayerDraw.TextVertical(Text_Get(642), totalX, 150, White);
    // Pairs each name with its team's total, the text being 531 plus the team number, with team 2
    // listed first.
    const int texts[3] = {533, 531, 532}, teams[3] = {2, 0, 1};
    for (int i = 0; i < 3; ++i) {
      MultiplayerDraw.TextLeft(Text_Get(texts[i]), labelX, 160 + 20 * i, White);
      Number(g.TeamScores[teams[i]], totalX, 160 + 20 * i, White);
    }
  }
  char code[8] = {};
  if (Net_GetGameCodeText(code)) {
    std::snprintf(line, sizeof line, "Internet game code: %s", code);
    MultiplayerDraw.TextCentred(line, width / 2, height - 40, White);
  }
  if (g.State == 8) {
    if (Kez.NetworkMode == 1) {
      // Key presses are ignored until this hold has run out, so one made as the round ends doesn't
      // skip the scores.
      if (g.HuntedHoldTimer > 0) {
        g.HuntedHoldTimer -= UnscaledFrameTime;
      } else {
        MultiplayerDraw.TextCentred(Text_Get(688), width / 2, height - 20, White);
        if (AnyKeyPressedThisFrame) {
          // One seed serves both the local start and the message, so the round here and the one
          // announced to the others rest on the same number.
          const int32_t seed = Random_Next();
          Multiplayer_StartNewRound(seed);
          NetMsg_AddNewRound(seed);
        }
      }
    } else {
      MultiplayerDraw.TextCentred(Text_Get(689), width / 2, height - 20, White);
    }
  } else if (LocalPlayerDead()) {
    // Text 1353 is for a player whose lives are limited and used up, 1352 for any other dead
    // player.
    MultiplayerDraw.TextCentred(Text_Get(LivesApply() && Multiplayer_LivesLeft() == 0 ? 1353 : 1352), width / 2,
                                height - 20, White);
  }
}

void Multiplayer_DrawOverlay() {
  const NetGameState& g = NetGame;
  if (Kez.NetworkMode == 1) AnnounceRelayState();
  // A dead player sees the table unless he is watching someone, in which case the watched name is
  // drawn instead.
  if (ScoreTableTimer >= ONE_FIXED || g.State == 8 || (LocalPlayerDead() && SpectatedDPID == DPID_None)) {
    Multiplayer_DrawScoreTable();
  } else if (SpectatedDPID != DPID_None) {
    if (const char* name = SlotName(SpectatedDPID))
      MultiplayerDraw.TextCentred(name, ScreenGeometry.Width / 2, ScreenGeometry.Height / 2, WatchedBlue);
  }
  char line[128];
  const int score = Multiplayer_LocalScore();
  if (score != 0 || ScorePossible()) {
    std::snprintf(line, sizeof line, "%s : %d", Text_Get(637), score);
    MultiplayerDraw.TextLeft(line, 5, 0, White);
  }
  if (g.TimeLimit >= 1) {
    // The limit is in minutes. With 90 minutes and 100 seconds gone, 5300 seconds are left, shown
    // as 01:28:20. Past the limit it stays at zero.
    const int64_t left = std::max<int64_t>(int64_t(g.TimeLimit) * 60 - g.ElapsedTime / ONE_FIXED, 0);
    std::snprintf(line, sizeof line, "%s : %02d:%02d:%02d", Text_Get(640), int(left / 3600), int(left / 60 % 60),
                  int(left % 60));
    MultiplayerDraw.TextLeft(line, 5, 20, White);
  }
}

// Lets a code or error that was already announced be announced once more.
void Multiplayer_ResetOverlay() {
  AnnouncedCode.clear();
  AnnouncedError.clear();
}
