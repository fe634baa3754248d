#pragma once
// The game message layer and the network game record.
#include <cstddef>
#include <cstdint>

#include "net/session.h"
#include "win95/fixed.h"

struct StrategyBlock;

constexpr int NetMaxPlayers = 8;

// Bits of NetPlayerSlot::Flags.
enum : uint8_t { NetSlot_Alive = 0x1, NetSlot_MayRespawn = 0x2 };

// Where a player aims: the aim point, the three laser-sight dots around it
// that the decal drawing shows, and the player whose ghost is aimed at.
struct NetAimRecord {
  Vector Point;
  Vector Dots[3];
  DPID Target;  // 0: none
};

// One row of the player table.
struct NetPlayerSlot {
  int32_t DPID;  // the slot's player; 0: empty slot
  char Name[13];
  int32_t Species;
  int32_t CharacterSubtype;
  int32_t KillsOfSlot[NetMaxPlayers];  // the own index counts suicides
  int32_t NpcKills[3];
  int32_t OtherDeaths;
  int32_t Score;
  int32_t ScoreAgainst;
  Vector LastPosition;  // {0, 100000000, 0} when unknown
  Fixed PlayTime;
  uint8_t Started;
  uint8_t Flags;
  NetAimRecord Aim;
};

// The network game: state, local choices, the player table and the settings.
struct NetGameState {
  int32_t State;  // 0 before the first set-up, 1 set-up, 2 playing, 3 left, 4 out, 8 game over
  int32_t Species;
  int32_t NextSpecies;
  int32_t CharacterSubtype;
  uint8_t Started;
  NetPlayerSlot Slots[NetMaxPlayers];
  int32_t TeamScores[3];
  // Settings, and the run-time state of the rules. "Game setting k" numbers
  // these from GameType (0) as if every field were one int32 (below).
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
  int32_t CharacterLimit[12];  // Vorrak, Ozrak, marines in total, marine subtypes 0..8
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
  alignas(4) uint8_t GameSpeedPending;
  int32_t SkirmishMode;  // non-zero for a skirmish on one machine
  int32_t PendingHitSound;
  int32_t GameSpeed;
  int32_t LightingOption;
  int32_t NoTeamDamage;
  int32_t FallingDamage;  // 0: falls in a network game only make the landing sound
  int32_t PistolInfiniteAmmo;
  int32_t AllowPistols;
};

// "Game setting k", k counted from GameType = 0 with every field one int32:
// the settings the option pages bind by number.
#define NET_GAME_SETTINGS(X)                                                                                    \
  X(0, GameType) X(1, LevelNumber) X(2, ScoreLimit) X(3, TimeLimit) X(4, InvulnerableTime) X(5, ElapsedTime)    \
  X(6, SpeciesKillValue[0]) X(7, SpeciesKillValue[1]) X(8, SpeciesKillValue[2]) X(9, BaseKillValue)             \
  X(10, ScaleKillsByRatio) X(11, UseSpeciesKillValues) X(12, NpcKillValue[0]) X(13, NpcKillValue[1])            \
  X(14, NpcKillValue[2]) X(15, OzrakTurnSlot) X(16, OzrakChoiceCountdown) X(17, HuntedHoldTimer)                \
  X(18, StatusTimer) X(19, SendInterval) X(20, SendTimer) X(21, CharacterLimit[0]) X(22, CharacterLimit[1])     \
  X(23, CharacterLimit[2]) X(24, CharacterLimit[3]) X(25, CharacterLimit[4]) X(26, CharacterLimit[5])           \
  X(27, CharacterLimit[6]) X(28, CharacterLimit[7]) X(29, CharacterLimit[8]) X(30, CharacterLimit[9])           \
  X(31, CharacterLimit[10]) X(32, CharacterLimit[11]) X(33, AllowWeapon[0]) X(34, AllowWeapon[1])               \
  X(35, AllowWeapon[2]) X(36, AllowWeapon[3]) X(37, AllowWeapon[4]) X(38, LevelOptions[0])                      \
  X(39, LevelOptions[1]) X(40, LevelOptions[2]) X(41, LevelOptions[3]) X(42, LevelOptions[4])                   \
  X(43, AllowWeaponMore[0]) X(44, AllowWeaponMore[1]) X(45, LivesLimit) X(46, SharedTeamLives)                  \
  X(47, TeamLivesLost[0]) X(48, TeamLivesLost[1]) X(49, TeamLivesLost[2]) X(50, PickupRespawnScoreStep)         \
  X(51, PickupRespawnTime) X(52, PickupRespawnScoreMark) X(53, SendDecals) X(55, SkirmishMode)                   \
  X(56, PendingHitSound) X(57, GameSpeed) X(58, LightingOption) X(59, NoTeamDamage) X(60, FallingDamage)        \
  X(61, PistolInfiniteAmmo) X(62, AllowPistols)

// The numbering holds only while every field sits in its own 32-bit slot;
// 54 is the byte GameSpeedPending, which no page binds.
#define NET_GAME_SETTING_AT(k, field)                                                                   \
  static_assert(offsetof(NetGameState, field) == offsetof(NetGameState, GameType) + 4 * (k),           \
                "game setting " #k " is not " #field);
NET_GAME_SETTINGS(NET_GAME_SETTING_AT)
#undef NET_GAME_SETTING_AT
static_assert(offsetof(NetGameState, GameSpeedPending) == offsetof(NetGameState, GameType) + 4 * 54);
static_assert(offsetof(NetGameState, AllowPistols) == offsetof(NetGameState, GameType) + 4 * 62);

// The field of game setting k, or null for a number without one.
int32_t* NetGame_Setting(int k);

extern NetGameState NetGame;
// Non-zero while a received destruction (type 16) is being applied: the
// inanimate objects then make its effects and sound only, and report
// nothing back.
extern int32_t NetApplyingMessage;
// Non-zero while a received effect (decal, explosion, burst, line effect,
// voice, sound) is being made: its own report stays off, so none echoes.
extern int32_t NetEffectReportsOff;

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

// ------------------------------------------------- the outgoing blocks

// One block of game messages as it travels: 10 header bytes that stay zero,
// then messages back to back, each a type byte 0..51 and its payload.
constexpr int NetBlockBytes = 3072;
constexpr int NetBlockHeaderBytes = 10;
struct NetMessageBlock {
  uint8_t Bytes[NetBlockBytes];
  int Used;  // the write position, NetBlockHeaderBytes when empty
};
// Player, creature, sentry and object states travel unreliably; every other
// message reliably.
extern NetMessageBlock ReliableBlock;
extern NetMessageBlock UnreliableBlock;
// Both write positions back to the end of the header.
void NetBlocks_Empty();

// Network texts are formatted here before they are shown.
constexpr int MessageTextBytes = 256;
extern char MessageText[MessageTextBytes];
// The round-robin group numbers of the switch-state and placed-object
// messages, and the cached checksum of the switch objects (0: not yet
// computed).
extern int32_t SwitchStateCursor;
extern int32_t PlacedObjectCursor;
extern int32_t SwitchChecksum;
// Game time (FrameTime) the flush has gathered: since the last frame-time
// message, and the clock of the throttled player state.
extern Fixed FrameTimeAccumulator;
extern Fixed PlayerStateClock;

// ------------------------------------------------------------ the layer

// Set-up when this machine hosts (the menus' character choice 0..10, the
// game type, the level), and when it has joined.
void Multiplayer_InitHostGame(int choice, int gameType, int level);
void Multiplayer_InitJoinedGame();
// Reads every pending session message.
void Multiplayer_PumpIncoming();
// One system message of the session layer (the pump hands it over): a
// player created or removed, this machine now the host, the session lost.
void Multiplayer_HandleSystemMessage(const void* message, int size);
// The network input and output steps of a game frame.
void Multiplayer_PumpIncomingInGame();
void Multiplayer_FlushOutgoing();
// The host's round-robin score rows (and team totals in game type 1).
void Multiplayer_SendPeriodicScores();
// The player's slot 0..7, or -1 for 0 or an id in no slot.
int Multiplayer_FindSlotById(DPID id);
// Clears the slot of a player who has left; nothing for 0 or an unknown id.
void Multiplayer_ResetSlot(DPID id);
// TimeScale from NetGame.GameSpeed (0..3: 0.7, 0.8, 0.9, 1.0); another value
// leaves it.
void Multiplayer_ApplyGameSpeed();
// Tests: the record, the blocks and the layer's own state as at start-up.
void Multiplayer_ResetLayer();

// ----------------------------------------------------------- dispatcher

// Walks one received block and applies its messages.
void Multiplayer_HandleMessageBlock(DPID sender, const void* block, int size);

// ----------------------------------------- game-control message builders
// Each appends its whole message to its block, or drops it when it does not
// fit.

// Type 0: the host's game status: slots and settings.
void NetMsg_AddGameStatus();
// Type 1: the local player's species, character and started flag.
void NetMsg_AddPlayerChoice();
// Type 7: the local player leaves.
void NetMsg_AddLeaving();
// Type 8: the final score table.
void NetMsg_AddFinalScores();
// Type 9: one slot's score row.
void NetMsg_AddScoreRow(int slot);
// Type 22: a chat line (1..253 characters), to everyone or, with the flag,
// to the own species; shown here as "name: text" once sent.
void NetMsg_AddChat(const char* text, int speciesOnly);
// Type 28: a new round with its seed.
void NetMsg_AddNewRound(int32_t seed);
// Types 36..40: the chosen player becomes the Ozrak (with the restart
// seed); the player chosen next; the countdown; the last marine; the hunted
// species changes hands.
void NetMsg_AddOzrakChosen(DPID id, int32_t seed);
void NetMsg_AddChosenPlayer(DPID id);
void NetMsg_AddCountdown(int number);
void NetMsg_AddLastMarine(DPID id);
void NetMsg_AddHuntedTakeOver(DPID id);
// Type 43: every pickup respawns.
void NetMsg_AddPickupRespawn();
// Type 44: one kill-table cell and the totals it changed (killer slot 8:
// no player).
void NetMsg_AddScoreCell(int killerSlot, int victimSlot);
// Type 48: the game time gathered since the last one.
void NetMsg_AddFrameTime();
// Type 49: the team totals.
void NetMsg_AddTeamScores();
// The flush's per-frame collection of object states (in play only).
void NetMsg_AddFrameObjects();
// The host's switch states and placed-object states (types 47 and 29), one
// group of each, with every status broadcast.
void NetMsg_AddSwitchStates();
void NetMsg_AddPlacedObjectStates();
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
// Told of each local death the message above reports (the killer sent, 0
// for none, and the cause); null when nobody watches. The headless driver
// keeps its report of deaths here.
extern void (*NetLocalDeathObserver)(DPID killer, int cause);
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
// An Ozrak voice played at the position, for the other machines: the
// voice bank's row (the creature kind), voice kind and pitch offset.
void NetMsg_AddOzrakVoice(int row, int voiceKind, int value, const Vector* position);
// Message type 18: a platform lift's state, host to clients.
void NetMsg_AddLiftState(StrategyBlock* lift);
// Message type 19: a client's player stands on a platform lift.
void NetMsg_AddLiftRequest(StrategyBlock* lift);

// ------------------------------------------- player and object states

// The local player's firing: 1 in the current weapon's firing state, 2 for
// the second of two pistols, else 0.
int Multiplayer_LocalWeaponFiring();
// Types 3, 4 and 5: the local player's full state, or (rate-limited, with
// EXTRAPOLATE_MOVEMENT on, nothing visible changed) the short one.
void NetMsg_AddPlayerState(StrategyBlock* player);
void NetMsg_AddPlayerStateShort(StrategyBlock* player);
// Type 30: a creature NPC's state, for its ghosts.
void NetMsg_AddCreatureState(StrategyBlock* creature);
// The behaviour type itself for the types an object update may carry, -1
// for any other.
int NetMsg_ObjectUpdateKind(int behaviourType);
// The throttle's reference and the decal limiter as at start-up.
void NetMsg_ResetStateThrottle();
void NetMsg_ResetWorldState();

// ----------------------------------------- damage, world and effects

// Flame particles' damage: amounts (0, 10, 0, 0, 0, 0), effect bits 1024,
// ammunition id 64, which no ammunition row holds.
extern const DamageProfile FlameDamageProfile;
// Type 12: damage this machine dealt to another player's object (section
// id, hit reaction -1 for none; direction may be null).
void NetMsg_AddGhostDamage(StrategyBlock* ghost, const DamageProfile* profile, Fixed multiplier, int sectionId,
                           int reactionA, int reactionB, const Vector* direction);
// Type 16: the host's inanimate object or placed light was destroyed.
void NetMsg_AddInanimateDestroyed(StrategyBlock* object);
// Type 17: a trigger or link switch operated here.
void NetMsg_AddOperateSwitch(StrategyBlock* object);
// Type 27: another player's object set on fire here.
void NetMsg_AddGhostIgnited(StrategyBlock* ghost);
// Type 42: a weapon dropped here as a pickup of that name.
void NetMsg_AddDroppedWeapon(const StrategyBlockName* name, int kind, const Vector* position);
// Type 25: a flash between two points (kinds 3, 4).
void NetMsg_AddLineEffect(const Vector* a, const Vector* b, int kind);
// Type 51: a game sound at the point.
void NetMsg_AddSound(int sound, const Vector* position, int flag);

// The level's shared objects by their whole name (behaviour types 16, 18,
// 39, 60); this machine's network-visible objects by id (-1 the player);
// the checksum of the switch objects.
StrategyBlock* Multiplayer_FindObjectByName(const StrategyBlockName* name);
StrategyBlock* Multiplayer_FindLocalObjectById(int32_t id);
int32_t Multiplayer_SwitchChecksum();
