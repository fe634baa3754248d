#pragma once
// The game message layer and the network game record.
#include <cstdint>

#include "net/session.h"
#include "win95/fixed.h"

struct StrategyBlock;

constexpr int NetMaxPlayers = 8;

// Bits of NetPlayerSlot::Flags.
enum : uint8_t { NetSlot_Alive = 0x1, NetSlot_MayRespawn = 0x2 };

// One row of the player table.
struct NetPlayerSlot {
  int32_t DPID;  // the slot's player; 0: empty slot
  char Name[13];
  int32_t Species;
  int32_t CharacterSubtype;
  int32_t KillsOfSlot[NetMaxPlayers];
  int32_t NpcKills[3];
  int32_t OtherDeaths;
  int32_t Score;
  int32_t ScoreAgainst;
  Vector LastPosition;  // {0, 100000000, 0} when unknown
  Fixed PlayTime;
  uint8_t Started;
  uint8_t Flags;
};

// The network game: state, local choices, the player table and the settings.
struct NetGameState {
  int32_t State;  // 1 set-up, 2 playing, 3 left, 4 out, 8 game over
  int32_t Species;
  int32_t NextSpecies;
  int32_t CharacterSubtype;
  uint8_t Started;
  NetPlayerSlot Slots[NetMaxPlayers];
  int32_t TeamScores[3];
  // Settings, and the run-time state of the rules.
  int32_t GameType;
  int32_t LevelNumber;
  int32_t ScoreLimit;
  int32_t TimeLimit;
  int32_t InvulnerableTime;
  Fixed ElapsedTime;
  int32_t SpeciesKillValue[3];
  int32_t BaseKillValue;
  int32_t ScaleKillsByRatio;
  int32_t UseSpeciesKillValues;
  int32_t NpcKillValue[3];
  int32_t OzrakTurnSlot;
  int32_t OzrakChoiceCountdown;
  Fixed HuntedHoldTimer;
  Fixed StatusTimer;
  Fixed SendInterval;
  Fixed SendTimer;
  int32_t CharacterLimit[12];
  int32_t AllowWeapon[5];
  int32_t LevelOptions[5];
  int32_t AllowWeaponMore[2];  // the last two weapon switches
  int32_t LivesLimit;
  int32_t SharedTeamLives;
  int32_t TeamLivesLost[3];
  int32_t PickupRespawnScoreStep;
  int32_t PickupRespawnTime;
  int32_t PickupRespawnScoreMark;
  int32_t SendDecals;
  uint8_t GameSpeedPending;
  int32_t SkirmishMode;  // non-zero for a skirmish on one machine
  int32_t PendingHitSound;
  int32_t GameSpeed;
  int32_t LightingOption;
  int32_t NoTeamDamage;
  int32_t FallingDamage;  // 0: falls in a network game only make the landing sound
  int32_t PistolInfiniteAmmo;
  int32_t AllowPistols;
};

extern NetGameState NetGame;
// Non-zero while a received message is being applied.
extern int32_t NetApplyingMessage;

// Set when the local player's landing sound played in a network game; sent
// with the next player state.
extern int32_t NetLandingSoundPending;
// The player who set the local player on fire; 0 for none.
extern DPID IgniterDPID;
// The player whose hit reached the local player last; 0 for none.
extern DPID LastAttackerDPID;
// The model section id of the network hit being applied to the local
// player; -1 none.
extern int32_t LastHitSectionId;

// Set-up when this machine hosts (the menus' character choice 0..10, the
// game type, the level), and when it has joined.
void Multiplayer_InitHostGame(int choice, int gameType, int level);
void Multiplayer_InitJoinedGame();
// Reads every pending session message.
void Multiplayer_PumpIncoming();
// The network input and output steps of a game frame.
void Multiplayer_PumpIncomingInGame();
void Multiplayer_FlushOutgoing();
// The player's slot 0..7, or -1 when no slot has that id.
int Multiplayer_FindSlotById(DPID id);
// Message type 45: a corpse's section change with the seed that repeats it.
void NetMsg_AddHierarchyChange(StrategyBlock* object, Fixed sectionLoss, int32_t seed);
// Message type 24: a seeded particle burst the other machines replay.
void NetMsg_AddParticleBurst(const Vector* point, int32_t seed);
// Message type 21: a decal placed here, for the other machines to place too.
void NetMsg_AddDecal(int kind, const Vector* normal, const Vector* centre, int moduleIndex);
// Message type 23: an explosion of the kind at the point.
void NetMsg_AddExplosion(const Vector* point, int kind);
// Message type 11: an object's position, orientation, kind and state.
void NetMsg_AddObjectUpdate(StrategyBlock* object);
struct DisplayBlock;
// Message type 26: the local player's aim point, aim direction and the
// block aimed at (or null).
void NetMsg_AddAimPoint(const Vector* point, const Vector* direction, const DisplayBlock* target);

struct DamageProfile;
// Message type 33: damage to a section of one of our own objects (section
// id -1 for the whole object), for the other machines' ghosts of it.
void NetMsg_AddSectionDamage(StrategyBlock* object, const DamageProfile* profile, Fixed multiplier, int sectionId,
                             const Vector* direction);
// Message type 6: the local player's death, its corpse and the blow that
// killed it (or none).
void NetMsg_AddPlayerKilled(StrategyBlock* corpse, const DamageProfile* profile);
// Message type 46: the death sequence played on the local player's corpse.
void NetMsg_AddCorpseDeath(int sequence, StrategyBlock* corpse);

struct StrategyBlockName;
// Message type 13: one of our network-visible objects ended.
void NetMsg_AddObjectRemoved(StrategyBlock* object);
// Message type 14: a pickup taken here, by name.
void NetMsg_AddPickupTaken(const StrategyBlockName* name);
// A ghost of another player's pickup taken here; its owner is told.
void NetMsg_AddGhostPickedUp(StrategyBlock* ghost);
// A client's damage to an inanimate object, sent to the host.
void NetMsg_AddInanimateDamage(StrategyBlock* object, const DamageProfile* profile, Fixed multiplier);
// A creature killed in a network game.
void NetMsg_AddNpcKilled(StrategyBlock* creature, int32_t deathCode, Fixed lifetime, Fixed impact,
                         const DamageProfile* profile);
// A near creature's new sequence (type, subtype, length, tween), for its ghosts.
void NetMsg_AddCreatureSequence(StrategyBlock* creature, int type, int subtype, Fixed length, Fixed tween);
// Message type 50: a far creature placed in an AI module: at one of its far
// positions (flag 0, second index the position) or at the entry from a
// neighbour (flag 1, second index the neighbour).
void NetMsg_AddCreaturePlaced(StrategyBlock* creature, int moduleIndex, int secondIndex, int flag);
// An Ozrak voice played at the position, for the other machines.
void NetMsg_AddOzrakVoice(int category, int voiceId, int value, const Vector* position);
// Message type 18: a platform lift's state, host to clients.
void NetMsg_AddLiftState(StrategyBlock* lift);
// Message type 19: a client's player stands on a platform lift.
void NetMsg_AddLiftRequest(StrategyBlock* lift);
// Message type 22: a chat line to every player, or (speciesOnly 1) to the
// players of the sender's species.
void NetMsg_AddChat(const char* text, int speciesOnly);
