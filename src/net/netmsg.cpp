/*
 * Keeps the player table and rules of a network game, and moves its messages between the session
 * layer and the game. Hosting or joining first prepares NetGame; after that each frame pumps
 * incoming messages, which change the table, and then flushes outgoing ones. Message builders
 * append to two shared blocks, one reliable and one not, which the flush sends and empties.
 * NetGame.State steers both steps, and Kez.NetworkMode (1 host, 2 joined) decides whether this
 * machine also admits players, judges the end of the game and broadcasts status and scores.
 */
#include "net/netmsg.h"

#include <climits>
#include <cstring>

#include "frontend/menus.h"
#include "frontend/texts.h"
#include "kez/bh_inanimate.h"
#include "kez/gameflow.h"
#include "kez/mission.h"
#include "kez/player_damage.h"
#include "kez/savegame.h"
#include "net/gametypes.h"
#include "net/ghosts.h"
#include "net/mp_display.h"
#include "net/session_facade.h"
#include "platform/frametimer.h"
#include "win95/fixed.h"

namespace {
// The record before any set-up: no Ozrak turn taken, no hit sound waiting.
constexpr NetGameState InitialNetGame() {
  NetGameState g{};
  // Zero is a valid slot index, so "nobody" has to be -1 here.
  g.OzrakTurnSlot = -1;
  g.PendingHitSound = -1;
  return g;
}
}  // namespace

NetGameState NetGame = InitialNetGame();
int32_t NetApplyingMessage;
int32_t NetLandingSoundPending;
DPID IgniterDPID;
DPID LastAttackerDPID;
int32_t LastHitSectionId = -1;

// Used starts just past the header, because a block counts as holding messages only when Used
// exceeds NetBlockHeaderBytes.
NetMessageBlock ReliableBlock = {{}, NetBlockHeaderBytes};
NetMessageBlock UnreliableBlock = {{}, NetBlockHeaderBytes};
char MessageText[MessageTextBytes];
int32_t SwitchStateCursor;
int32_t PlacedObjectCursor;
Fixed FrameTimeAccumulator;
Fixed PlayerStateClock;

namespace {

// The host's round-robin score rows: real time since the last row, and the
// slot it came from.
Fixed PeriodicScoreTimer;
int PeriodicScoreSlot;

constexpr Vector UnknownPosition = {0, 100000000, 0};
constexpr Fixed RateLimitedInterval = 4369;  // 1/15 s

// The limit bounds the read for names taken from a message, which may end without a terminator.
// Clearing the array first ends a short name with zeros, and a null name gives an empty one.
void CopyName(char (&out)[13], const char* name, size_t limit = NetNameChars) {
  std::memset(out, 0, sizeof out);
  if (!name) return;
  for (size_t i = 0; i < limit && i < NetNameChars && name[i]; ++i) out[i] = name[i];
}

// A slot cleared for a new player; where the last one was seen and its play
// time stay.
void ClearSlot(NetPlayerSlot& slot) {
  // A zero DPID is what marks the slot empty, so a caller filling the slot must set the id after
  // this call.
  slot.DPID = 0;
  std::memset(slot.Name, 0, sizeof slot.Name);
  slot.Species = slot.CharacterSubtype = 0;
  std::memset(slot.KillsOfSlot, 0, sizeof slot.KillsOfSlot);
  std::memset(slot.NpcKills, 0, sizeof slot.NpcKills);
  slot.OtherDeaths = slot.Score = slot.ScoreAgainst = 0;
  slot.Started = 0;
  // Even an empty slot carries both flags, so code that counts living or respawning players must
  // check DPID first.
  slot.Flags = NetSlot_Alive | NetSlot_MayRespawn;
  slot.Aim = {};
}

void ClearAllSlots() {
  for (NetPlayerSlot& slot : NetGame.Slots) ClearSlot(slot);
  std::memset(NetGame.TeamScores, 0, sizeof NetGame.TeamScores);
}

// A lobbied game, or the connection type of slow links, sends 15 times a
// second and no decals.
void SetRateLimit() {
  // An interval of 0 turns the limit off: the flush then sends on each call.
  const bool limited = LobbyLaunchFlag != 0 || ChosenConnectionType == 3;
  NetGame.SendInterval = limited ? RateLimitedInterval : 0;
  NetGame.SendDecals = limited ? 0 : 1;
}

void SetNpcGameFlag(bool npcs) {
  if (npcs)
    Kez.StateFlags |= NetworkGameHasNpcs;
  else
    Kez.StateFlags &= uint8_t(~NetworkGameHasNpcs);
}

// ------------------------------------------------------ system messages

// Player created: on the host, a new player takes the first empty slot.
void AddPlayer(DPID id, const uint8_t* message, int length) {
  // The host has its slot from its set-up before the session announces it.
  if (id == DPID_None || Multiplayer_FindSlotById(id) >= 0) return;
  // When all slots are taken the loop finds none and the new player is left out of the table,
  // unannounced.
  for (NetPlayerSlot& slot : NetGame.Slots) {
    if (slot.DPID != 0) continue;
    ClearSlot(slot);
    slot.DPID = id;
    // The name is the last field of the message. A message that ends before it leaves the name
    // empty, and the length test also keeps the subtraction below from going negative.
    constexpr int NameAt = NetPlayerCreatedBytes - (NetNameChars + 1);
    if (length > NameAt)
      CopyName(slot.Name, reinterpret_cast<const char*>(message + NameAt), size_t(length - NameAt));
    // ClearSlot leaves the position alone, so without this the newcomer would inherit the last
    // place of the slot's former player.
    slot.LastPosition = UnknownPosition;
    Multiplayer_AnnounceJoined(id);
    return;
  }
}

// ------------------------------------------------------ the host's rules

// Whether the time, score or lives rule ends the game now.
bool GameShouldEnd() {
  const NetGameState& g = NetGame;
  // ElapsedTime is 16.16 seconds: the shift gives whole seconds and the division whole minutes, so
  // a limit of 10 is met at 600 seconds.
  if (g.TimeLimit > 0 && (g.ElapsedTime >> 16) / 60 >= g.TimeLimit) return true;
  if (g.ScoreLimit > 0)
    for (const NetPlayerSlot& slot : g.Slots)
      if (slot.DPID != 0 && (slot.Score >= g.ScoreLimit || Multiplayer_NpcScore(slot) >= g.ScoreLimit)) return true;
  // A limit of 0 or less means unlimited lives, and the counts below are not needed.
  if (g.LivesLimit <= 0) return false;
  int players = 0, respawning = 0, speciesIn[3] = {}, speciesRespawning[3] = {};
  for (const NetPlayerSlot& slot : g.Slots) {
    if (slot.DPID == 0) continue;
    const bool may = (slot.Flags & NetSlot_MayRespawn) != 0;
    ++players;
    respawning += may;
    if (slot.Species >= 0 && slot.Species < 3) {
      ++speciesIn[slot.Species];
      speciesRespawning[slot.Species] += may;
    }
  }
  // The last player able to respawn ends a free-for-all: of three players, one left with lives is
  // enough. A player alone in the game is exempt here and falls through to the last test.
  if (g.GameType == 0 && respawning < 2 && players > 1) return true;
  // Here species are the sides. With marines and Vorrak present, the game ends once only one of
  // the two still has a member who may respawn.
  if (g.GameType == 1) {
    int sides = 0, sidesRespawning = 0;
    for (int s = 0; s < 3; ++s) {
      sides += speciesIn[s] > 0;
      sidesRespawning += speciesRespawning[s] > 0;
    }
    if (sides >= 2 && sidesRespawning <= 1) return true;
  }
  // For the other cases the game goes on while at least one player may respawn.
  return respawning == 0;
}

// Game types 3 and 5: with nobody playing the hunted species, the lowest
// score takes it.
void HuntedTakeOver() {
  // After a change of hands the rule rests for five seconds of unscaled time, so the species count
  // is not judged again at once.
  if (NetGame.HuntedHoldTimer > 0) {
    NetGame.HuntedHoldTimer -= UnscaledFrameTime;
    return;
  }
  if (Multiplayer_CountSpecies(NetGame.GameType == 3 ? 1 : 2) > 0) return;
  DPID chosen = DPID_None;
  int32_t lowest = 1000000000;
  for (const NetPlayerSlot& slot : NetGame.Slots) {
    // The strict comparison gives a tie to the lowest slot number.
    if (slot.DPID != 0 && slot.Score < lowest) {
      lowest = slot.Score;
      chosen = slot.DPID;
    }
  }
  NetMsg_AddHuntedTakeOver(chosen);
  Multiplayer_TakeOverSpecies(chosen);
  NetGame.HuntedHoldTimer = 5 * ONE_FIXED;
}

// Every pickup respawns each time the summed score passes another step.
void PickupRespawnByScore() {
  // The sums run in 64 bits so that adding eight scores, or the step to the mark, cannot overflow.
  const int64_t step = NetGame.PickupRespawnScoreStep;
  if (step <= 0) return;
  int64_t sum = 0;
  for (const NetPlayerSlot& slot : NetGame.Slots) sum += NetGame.GameType == 4 ? Multiplayer_NpcScore(slot) : slot.Score;
  if (sum < int64_t(NetGame.PickupRespawnScoreMark) + step) return;
  if (NetGame.State == 2 || NetGame.State == 8) NetMsg_AddPickupRespawn();
  // Rounds the sum down to a multiple of the step, below zero too: with a step of 25, 57 gives 50
  // and -7 gives -25. Passing several steps at once therefore causes one respawn, not several.
  const int64_t mark = sum - ((sum % step) + step) % step;
  NetGame.PickupRespawnScoreMark = int32_t(mark < INT32_MIN ? INT32_MIN : mark > INT32_MAX ? INT32_MAX : mark);
  Pickup_RespawnAll();
  Mission_ShowMessage(646);
}

void StatusMessages() {
  NetMsg_AddGameStatus();
  NetMsg_AddSwitchStates();
  NetMsg_AddPlacedObjectStates();
}

// Sends what the blocks hold to all players, but only with an open session, a local player id and
// no skirmish.
void SendBlocks() {
  const bool any = ReliableBlock.Used > NetBlockHeaderBytes || UnreliableBlock.Used > NetBlockHeaderBytes;
  if (any && !NetGame.SkirmishMode && LocalDPID != DPID_None && Net_GameSession().SessionOpen) {
    // Both blocks go to the system in one call.
    NetSendBatch batch(Net_GameSession());
    if (ReliableBlock.Used > NetBlockHeaderBytes &&
        DpExt_Send(1, LocalDPID, DPID_AllPlayers, 1, ReliableBlock.Bytes, uint32_t(ReliableBlock.Used)) ==
            DpSend_HostLost)
      Multiplayer_Announce("Connection lost!!");
    if (UnreliableBlock.Used > NetBlockHeaderBytes)
      DpExt_Send(1, LocalDPID, DPID_AllPlayers, 0, UnreliableBlock.Bytes, uint32_t(UnreliableBlock.Used));
  }
  // Emptied even when nothing was sent, so that in a skirmish or without a session the blocks do
  // not fill up with old messages.
  NetBlocks_Empty();
}

}  // namespace

void Multiplayer_HandleSystemMessage(const void* bytes, int length) {
  if (!bytes || length < 4) return;
  const auto* message = static_cast<const uint8_t*>(bytes);
  SaveReader r(message, size_t(length));
  const int32_t kind = r.I32();
  const DPID id = r.I32();
  const bool forPlayer = r.I32() == 4 && r.Ok();
  switch (kind) {
    case NetSystem_PlayerCreated:
      if (Kez.NetworkMode == 1 && forPlayer) AddPlayer(id, message, length);
      break;
    case 6:  // this machine has become the host
      // A machine that has left or is out (states 3 and 4) does not take over the hosting.
      if (NetGame.State < 3 || NetGame.State == 8) {
        Kez.NetworkMode = 1;
        SetNpcGameFlag(NetGame.GameType == 4);
        Multiplayer_Announce(Text_Get(687));
        if (LobbyLaunchFlag) LobbyLaunchFlag = 1;
      }
      break;
    case NetSystem_SessionLost:
      Multiplayer_Announce("Session lost!!");
      break;
    case NetSystem_PlayerRemoved:
      if (Kez.NetworkMode == 1 && forPlayer) Multiplayer_ResetSlot(id);
      break;
    default:
      break;
  }
}

// Only the write positions move. Old bytes stay behind them, which does no harm because a send
// covers just the first Used bytes.
void NetBlocks_Empty() { ReliableBlock.Used = UnreliableBlock.Used = NetBlockHeaderBytes; }

void Multiplayer_ApplyGameSpeed() {
  static constexpr Fixed Scales[4] = {45875, 52428, 58982, 65536};
  if (NetGame.GameSpeed >= 0 && NetGame.GameSpeed < 4) TimeScale = Scales[NetGame.GameSpeed];
}

// SkirmishMode, LocalDPID and LocalPlayerName must be set before this call: the first decides
// whether the session extension is started, the others fill the host's own row.
void Multiplayer_InitHostGame(int choice, int gameType, int level) {
  NetGameState& g = NetGame;
  Kez.GameMode = 0;
  Kez.NetworkMode = 1;
  SetNpcGameFlag(gameType == 4);
  if (!g.SkirmishMode) DpExtInit(0, 0, 0);
  g.State = 1;
  NetBlocks_Empty();
  ClearAllSlots();
  // Choices 1 and 2 are the Vorrak and the Ozrak, 3..10 marine characters
  // 1..8, 0 (and anything else) the first marine.
  const int species = choice == 1 ? 1 : choice == 2 ? 2 : 0;
  // Marine choices shift down by two, so choice 3 is subtype 1 and choice 10 is subtype 8.
  g.CharacterSubtype = choice >= 3 && choice <= 10 ? choice - 2 : 0;
  g.Species = g.NextSpecies = Kez.PlayerSpecies = species;
  g.Started = 0;
  g.GameType = gameType;
  g.LevelNumber = level;
  // With StatusTimer at 0, the first frame of play takes it below zero and a status goes out at
  // once.
  g.ElapsedTime = g.HuntedHoldTimer = g.StatusTimer = g.SendTimer = 0;
  SetRateLimit();
  LastAttackerDPID = LocalDPID;
  // The host takes slot 0 after the table is cleared. AddPlayer later finds this id and ignores
  // the session's announcement of it.
  NetPlayerSlot& own = g.Slots[0];
  own.DPID = LocalDPID;
  CopyName(own.Name, LocalPlayerName.ShortName);
  own.Species = g.Species;
  own.CharacterSubtype = g.CharacterSubtype;
  g.OzrakTurnSlot = -1;
  Multiplayer_ApplyGameSpeed();
  SwitchChecksum = 0;
  std::memset(g.TeamLivesLost, 0, sizeof g.TeamLivesLost);
}

// Unlike the host's set-up, this claims no slot, even for the local player, and does not apply a
// game speed; it sets GameSpeedPending instead.
void Multiplayer_InitJoinedGame() {
  NetGameState& g = NetGame;
  SetNpcGameFlag(false);
  Kez.GameMode = 0;
  Kez.NetworkMode = 2;
  DpExtInit(0, 0, 0);
  g.State = 1;
  NetBlocks_Empty();
  ClearAllSlots();
  g.Species = g.NextSpecies = g.CharacterSubtype = 0;
  g.Started = 0;
  g.HuntedHoldTimer = g.StatusTimer = g.SendTimer = 0;
  SetRateLimit();
  LastAttackerDPID = LocalDPID;
  g.GameSpeedPending = 1;
  SwitchChecksum = 0;
  std::memset(g.TeamLivesLost, 0, sizeof g.TeamLivesLost);
}

void Multiplayer_PumpIncoming() {
  if (NetGame.SkirmishMode) return;
  // The condition is tested before each message, since handling the previous one may have closed
  // the session.
  while (LocalDPID != DPID_None && Net_GameSession().SessionOpen) {
    DPID from = DPID_None, to = DPID_None;
    void* data = nullptr;
    uint32_t length = 0;
    if (DpExt_Receive(&from, &to, &data, &length) != 0) return;
    // Only the session layer's own messages come from DPID 18: it drops any
    // datagram claiming that sender.
    if (from == DPID_System)
      Multiplayer_HandleSystemMessage(data, int(length));
    else
      Multiplayer_HandleMessageBlock(from, data, int(length));
  }
}

// Messages are applied before the rules are judged, so the host decides on scores that include
// this frame's arrivals.
void Multiplayer_PumpIncomingInGame() {
  NetGameState& g = NetGame;
  if (g.State == 3 || g.State == 4) return;
  Multiplayer_PumpIncoming();
  NetGhost_UpdateAll();
  bool ended = false;
  if (g.State == 2) {
    // Saturates rather than wrap after nine hours of play.
    g.ElapsedTime = g.ElapsedTime > INT32_MAX - UnscaledFrameTime ? INT32_MAX : g.ElapsedTime + UnscaledFrameTime;
    // Only the host judges the end.
    if (Kez.NetworkMode == 1 && GameShouldEnd()) {
      Multiplayer_EndGame();
      g.State = 8;
      ended = true;
    }
  }
  if (g.State == 2 && !ended) NetGhost_ExtrapolateMotion();
  if (SpectatedDPID != DPID_None) {
    const int slot = Multiplayer_FindSlotById(SpectatedDPID);
    // The slot test comes first because a spectated player who has left gives -1, which must not
    // index the table.
    if (slot < 0 || !(g.Slots[slot].Flags & NetSlot_Alive)) Multiplayer_StopSpectating();
  }
}

void Multiplayer_FlushOutgoing() {
  NetGameState& g = NetGame;
  const bool host = Kez.NetworkMode == 1;
  // Before play there is no rate limit: the host repeats its status on every call, and both sides
  // send at once.
  if (g.State == 0 || g.State == 1) {
    if (host) NetMsg_AddGameStatus();
    SendBlocks();
    return;
  }
  if (g.State != 2 && g.State != 8) return;
  // These clocks run ahead of the rate-limit return below, so frames that send nothing still
  // count.
  g.StatusTimer -= UnscaledFrameTime;
  FrameTimeAccumulator += FrameTime;
  // A clock compared by difference: it wraps rather than overflow.
  PlayerStateClock = Fixed(uint32_t(PlayerStateClock) + uint32_t(FrameTime));
  NetGhost_UpdateSpectatorView();
  if (g.SendInterval) {
    g.SendTimer -= UnscaledFrameTime;
    // Between sends the blocks keep what they hold.
    if (g.SendTimer > 0) return;
    // Keeps the overshoot so the average rate holds, but drops a debt longer than one interval: at
    // 4369, a timer of -1000 becomes 3369 and one of -5000 becomes 0.
    g.SendTimer = g.SendTimer + g.SendInterval > 0 ? g.SendTimer + g.SendInterval : 0;
  }
  if (g.State == 8 && host) {
    Multiplayer_SendPeriodicScores();
    if (g.StatusTimer < 0) {
      // Adding the period, rather than setting it, carries the overshoot into the next wait.
      g.StatusTimer += 2 * ONE_FIXED;
      StatusMessages();
    }
  }
  if (g.State == 2) {
    NetMsg_AddFrameObjects();
    if (host) {
      if (g.StatusTimer < 0) {
        g.StatusTimer += ONE_FIXED;
        StatusMessages();
      }
      Multiplayer_SendPeriodicScores();
      if (g.GameType == 2) Multiplayer_UpdateOzrakChoice();
      if (g.GameType == 3 || g.GameType == 5) HuntedTakeOver();
      PickupRespawnByScore();
    }
  }
  // Comes last so that what the steps above appended leaves in this same frame.
  SendBlocks();
}

void Multiplayer_SendPeriodicScores() {
  PeriodicScoreTimer += UnscaledFrameTime;
  if (PeriodicScoreTimer < 2 * ONE_FIXED) return;
  PeriodicScoreTimer = 0;
  if (NetGame.State == 2) ++PeriodicScoreSlot;
  for (int i = 0; i < NetMaxPlayers; ++i) {
    // Team totals go out once a lap: after slot 7 the cursor reaches 8, the totals are added, and
    // the remainder below takes it back to slot 0.
    if (PeriodicScoreSlot > NetMaxPlayers - 1 && NetGame.GameType == 1) NetMsg_AddTeamScores();
    PeriodicScoreSlot %= NetMaxPlayers;
    if (NetGame.Slots[PeriodicScoreSlot].DPID != 0) {
      NetMsg_AddScoreRow(PeriodicScoreSlot);
      return;
    }
    // Empty slots are passed over within the same call, and the loop bound ends the search when
    // the whole table is empty.
    ++PeriodicScoreSlot;
  }
}

int Multiplayer_FindSlotById(DPID id) {
  // Empty slots hold id 0, so without this test a search for nobody would answer the first empty
  // slot.
  if (id == DPID_None) return -1;
  for (int i = 0; i < NetMaxPlayers; ++i)
    if (NetGame.Slots[i].DPID == id) return i;
  return -1;
}

void Multiplayer_ResetSlot(DPID id) {
  const int index = Multiplayer_FindSlotById(id);
  if (index < 0) return;
  // Clears the leaver's column in every row; otherwise the next player in this slot would start
  // with the kills others made on the previous one.
  for (NetPlayerSlot& slot : NetGame.Slots) slot.KillsOfSlot[index] = 0;
  NetPlayerSlot& slot = NetGame.Slots[index];
  ClearSlot(slot);
  slot.LastPosition = UnknownPosition;
}

// Answers a pointer into the live record, so a write through it changes the game at once. Each
// listed number becomes one case; 54, which the list omits, falls through to null.
int32_t* NetGame_Setting(int k) {
#define NET_GAME_SETTING_CASE(n, field) \
  case n:                               \
    return &NetGame.field;
  switch (k) { NET_GAME_SETTINGS(NET_GAME_SETTING_CASE) }
#undef NET_GAME_SETTING_CASE
  return nullptr;
}

void Multiplayer_ResetLayer() {
  NetGame = InitialNetGame();
  // Must follow the reset of the whole record, which would otherwise wipe the defaults.
  Multiplayer_SetDefaultGameSettings();
  NetBlocks_Empty();
  // NetBlocks_Empty leaves the contents, so the bytes are cleared separately to match start-up.
  std::memset(ReliableBlock.Bytes, 0, sizeof ReliableBlock.Bytes);
  std::memset(UnreliableBlock.Bytes, 0, sizeof UnreliableBlock.Bytes);
  MessageText[0] = 0;
  SwitchStateCursor = PlacedObjectCursor = SwitchChecksum = 0;
  FrameTimeAccumulator = PlayerStateClock = 0;
  PeriodicScoreTimer = 0;
  PeriodicScoreSlot = 0;
  NetApplyingMessage = NetLandingSoundPending = 0;
  IgniterDPID = LastAttackerDPID = DPID_None;
  LastHitSectionId = -1;
  StartPositionSeed = 0;
  SpectatedDPID = DPID_None;
  SpectatorView = 0;
  OzrakPromptTimer = 0;
  std::memset(FreeCharacters, 0, sizeof FreeCharacters);
  NetMsg_ResetStateThrottle();
  NetMsg_ResetWorldState();
}
