#include "net/gametypes.h"

#include <cstring>

#include "kez/dynamics.h"
#include "kez/gameflow.h"
#include "kez/mission.h"
#include "kez/player_damage.h"
#include "kez/strategy.h"
#include "net/netmsg.h"
#include "net/netmsg_block.h"

int SpectatorView = 0;
DPID SpectatedDPID = DPID_None;

void Multiplayer_ChooseStartPosition(StrategyBlock* player, int farFromOthers) {
  // stand-in
}

int Multiplayer_ComputeFreeCharacters(int excludeOthers) {
  // stand-in: no character limits yet.
  return 0;
}

void Multiplayer_Shutdown() {
  // stand-in
}

int Multiplayer_CanRespawn() {
  // stand-in: the local slot's may-respawn flag.
  const int slot = Multiplayer_FindSlotById(LocalDPID);
  return slot < 0 || (NetGame.Slots[slot].Flags & NetSlot_MayRespawn) ? 1 : 0;
}

void Multiplayer_SpectateNextPlayer() {
  // stand-in
  SpectatorView = 1;
}

void Multiplayer_StopSpectating() {
  // stand-in
  SpectatorView = 0;
  SpectatedDPID = DPID_None;
}

void Multiplayer_ChooseRespawnCharacter() {
  // stand-in
}

void Multiplayer_DrawOverlay() {
  // stand-in
}

int32_t StartPositionSeed = 0;

void Multiplayer_SetDefaultGameSettings() {
  NetGameState& g = NetGame;
  g.ScoreLimit = 1000000;
  g.TimeLimit = 255;
  g.InvulnerableTime = 5;
  const int32_t speciesValues[3] = {100, 150, 75}, npcValues[3] = {75, 100, 150};
  for (int i = 0; i < 3; ++i) {
    g.SpeciesKillValue[i] = speciesValues[i];
    g.NpcKillValue[i] = npcValues[i];
  }
  g.BaseKillValue = 100;
  g.ScaleKillsByRatio = 1;
  g.UseSpeciesKillValues = 1;
  for (int32_t& limit : g.CharacterLimit) limit = 8;
  for (int32_t& allow : g.AllowWeapon) allow = 1;
  for (int32_t& option : g.LevelOptions) option = 1;
  for (int32_t& allow : g.AllowWeaponMore) allow = 1;
  g.LivesLimit = 0;
  g.SharedTeamLives = 0;
  g.PickupRespawnScoreStep = 0;
  g.PickupRespawnTime = 40;
  g.GameSpeed = 3;
  g.LightingOption = 0;
  g.NoTeamDamage = 0;
  g.FallingDamage = 1;
  g.PistolInfiniteAmmo = 1;
  g.AllowPistols = 1;
}

int Multiplayer_CountSpecies(int species) {
  int n = 0;
  for (const NetPlayerSlot& slot : NetGame.Slots)
    if (slot.DPID != 0 && slot.Species == species) ++n;
  return n;
}

void Multiplayer_RecordKill(DPID victim, DPID killer, int victimSpecies, int killerSpecies) {
  // stand-in: the score table is booked with the game-type rules.
}

void Multiplayer_TakeOverSpecies(DPID id) {
  if (NetGame.State != 2) return;
  if (id == LocalDPID) {
    if (NetGame.GameType == 3) Player_BecomeVorrak();
    if (NetGame.GameType == 5) Player_BecomeOzrak();
  }
  NetGame.HuntedHoldTimer = 5 * ONE_FIXED;
}

void Multiplayer_UpdateOzrakChoice() {
  // stand-in: the turn order of game type 2 comes with the game-type rules.
}

void Multiplayer_ChosenBecomesOzrak(DPID id, int32_t seed) {
  if (NetGame.State != 2) return;
  if (id == LocalDPID)
    Player_BecomeOzrak();
  else
    Player_BecomeMarine();
  StartPositionSeed = seed;
  for (NetPlayerSlot& slot : NetGame.Slots) slot.Species = slot.DPID == id ? 2 : 0;
  Kez.StateFlags |= RestartRequested;
  Mission_ShowMessage(700);
}

void Multiplayer_StartNewRound(int32_t seed) {
  if (NetGame.State != 2 && NetGame.State != 8) return;
  for (NetPlayerSlot& slot : NetGame.Slots) {
    std::memset(slot.KillsOfSlot, 0, sizeof slot.KillsOfSlot);
    std::memset(slot.NpcKills, 0, sizeof slot.NpcKills);
    slot.OtherDeaths = slot.Score = slot.ScoreAgainst = 0;
    slot.Started = 0;
    slot.Flags |= NetSlot_Alive | NetSlot_MayRespawn;
  }
  Kez.StateFlags |= RestartRequested;
  std::memset(NetGame.TeamScores, 0, sizeof NetGame.TeamScores);
  std::memset(NetGame.TeamLivesLost, 0, sizeof NetGame.TeamLivesLost);
  NetGame.OzrakChoiceCountdown = 0;
  NetGame.HuntedHoldTimer = 0;
  NetGame.ElapsedTime = 0;
  NetGame.PickupRespawnScoreMark = 0;
  NetGame.OzrakTurnSlot = -1;
  if (NetGame.GameType == 2) {
    Player_BecomeMarine();
    for (NetPlayerSlot& slot : NetGame.Slots) slot.Species = 0;
  }
  Multiplayer_StopSpectating();
  NetGame.State = 2;
  StartPositionSeed = seed != 0 ? seed : 1;
}

void Multiplayer_EndGame() {
  NetGame.State = 8;
  NetBlocks_Empty();
  for (int i = 0; i < 5; ++i) {
    NetMsg_AddFinalScores();
    Multiplayer_FlushOutgoing();
  }
  NetGame.HuntedHoldTimer = 3 * ONE_FIXED;
}

void Multiplayer_SendLeaving() {
  NetBlocks_Empty();
  for (int i = 0; i < 5; ++i) {
    NetMsg_AddLeaving();
    Multiplayer_FlushOutgoing();
  }
}

void Multiplayer_IdentifyPlayer() {
  // stand-in
}

StrategyBlock* Multiplayer_FindObjectByName(const StrategyBlockName* name) {
  if (!name) return nullptr;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    const int type = sb->BehaviourType;
    if ((type == 16 || type == 18 || type == 39 || type == 60) &&
        std::memcmp(sb->Name.bytes, name->bytes, sizeof name->bytes) == 0)
      return sb;
  }
  return nullptr;
}

StrategyBlock* Multiplayer_FindLocalObjectById(int32_t id) {
  if (id == -1) return Dynamics_PlayerObject();
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    switch (sb->BehaviourType) {
      case 4: case 19: case 27: case 29: case 31: case 32: case 33: case 34: case 35: case 39: case 41: case 42:
      case 43: case 44: case 47: case 48: case 57: case 70:
        if (NetMsg_ObjectId(sb) == id) return sb;
        break;
      default:
        break;
    }
  }
  return nullptr;
}

void Multiplayer_CycleCharacterChoice(int32_t* choice, int forward) {
  // stand-in: every character is allowed.
}
