#pragma once
// Level statistics: the counters of one level, and the page that shows them
// against the player's best runs and the level's targets.
#include <cstddef>
#include <cstdint>

#include "win95/fixed.h"

class SaveReader;
class SaveWriter;
struct HModelSection;
struct KEZ_USER_PROFILE;
struct StrategyBlock;

// Kind index of every per-kind counter.
enum : int {
  StatKind_Clutcher = 0,
  StatKind_Ozrak = 1,
  StatKind_Warden = 2,
  StatKind_Queen = 3,
  StatKind_Mekrax = 4,
  StatKind_Vorrozrak = 5,
  StatKind_Vorrak = 6,
  StatKind_Marine = 7,
  StatKind_Civilian = 8,
  StatKind_Android = 9,
  NumStatKinds = 10,
};

// The counters of one level (388 bytes of little-endian int32 in save block 10).
struct LevelStatsRecord {
  int32_t Kills[10];
  int32_t HeadShots[10];  // only the Ozrak entry is counted
  int32_t HeadsTaken[10];
  int32_t Bites[10];
  int32_t CorpseBites[10];
  Fixed WeaponTime[11];
  int32_t Shots[11];
  int32_t Hits[11];
  Fixed VisionTime[6];
  int32_t TimesSpotted;
  Fixed CloakSeconds;  // below 60.0
  int32_t CloakMinutes;  // below 60
  int32_t CloakHours;
  Fixed ChargeUsed;
  Fixed HealthDamageTaken;
  Fixed ArmourDamageTaken;
  int32_t Distance;  // world units
};
static_assert(sizeof(LevelStatsRecord) == 388);
static_assert(offsetof(LevelStatsRecord, HeadShots) == 40);
static_assert(offsetof(LevelStatsRecord, HeadsTaken) == 80);
static_assert(offsetof(LevelStatsRecord, Bites) == 120);
static_assert(offsetof(LevelStatsRecord, CorpseBites) == 160);
static_assert(offsetof(LevelStatsRecord, WeaponTime) == 200);
static_assert(offsetof(LevelStatsRecord, Shots) == 244);
static_assert(offsetof(LevelStatsRecord, Hits) == 288);
static_assert(offsetof(LevelStatsRecord, VisionTime) == 332);
static_assert(offsetof(LevelStatsRecord, TimesSpotted) == 356);
static_assert(offsetof(LevelStatsRecord, CloakSeconds) == 360);
static_assert(offsetof(LevelStatsRecord, ChargeUsed) == 372);
static_assert(offsetof(LevelStatsRecord, Distance) == 384);

extern LevelStatsRecord LevelStats;

// The human kind (soldier, civilian or android) of a human NPC or of a body
// or piece that came from one, as the kill and head counters take it; 0 for
// anything else. Pieces keep it so that a soldier's head stays a soldier's.
int LevelStats_HumanKindOf(const StrategyBlock* sb);

// Every operation below counts only while the player is alive.

// All counters 0, and the play clock 0 (level start and restart).
void LevelStats_Reset();
// A dying NPC (Ozrak, queen, clutcher, Vorrak, Mekrax, human) by its kind;
// an Ozrak struck in its "head" section also counts a head shot. An NPC of
// the player's own species is not counted.
void LevelStats_CountKill(StrategyBlock* sb, HModelSection* section);
// A bitten live victim, corpse or network ghost.
void LevelStats_CountBite(StrategyBlock* sb);
// A head taken from a model fragment, impaled piece, corpse or corpse ghost.
void LevelStats_CountHeadTaken(StrategyBlock* sb);
// Weapon slots 0..10; other slots count nothing.
void LevelStats_AddWeaponTime(int slot);
void LevelStats_AddShots(int slot, int rounds);
void LevelStats_AddHits(int slot, int hits);
// Vision modes 0..5; other modes count nothing.
void LevelStats_AddVisionTime(int mode);
void LevelStats_CountSpotted();
// One frame of cloaked time.
void LevelStats_TickCloakTime();
void LevelStats_AddChargeUsed(Fixed charge);
// The player's health and armour lost to one hit.
void LevelStats_AddDamageTaken(Fixed health, Fixed armour);
// speed (units per second) x time.
void LevelStats_AddDistance(int32_t speed, Fixed time);
// Hands the spotted count to the trace print, which prints nothing.
void LevelStats_DebugSpotted();

// The record field by field (388 bytes).
constexpr int LevelStatsBytes = 388;
void LevelStats_Write(SaveWriter& w);
void LevelStats_Read(SaveReader& r);

// --------------------------------------------------------- the page

// Words of a best-run record and of a level's targets.
enum : int {
  BestWord_Kills = 0,          // + kind
  BestWord_HeadsOrBites = 20,  // + kind: heads taken (Vorrak) or bites (Ozrak)
  BestWord_CorpseBites = 30,   // + kind
  BestWord_Shots = 40,
  BestWord_Accuracy = 41,
  BestWord_Spotted = 42,
  BestWord_Time = 43,       // seconds (Fixed), minutes, hours
  BestWord_CloakTime = 46,  // seconds (Fixed), minutes, hours
  BestWord_HealthDamage = 49,
  BestWord_ArmourDamage = 50,
  BestWord_Speed = 51,
  BestWord_Charge = 52,
  BestWord_HeadShots = 53,
  NumBestWords = 64,
  TargetWord_Reward = 64,
  NumTargetWords = 65,
};
constexpr int NumStatLevels = 43;
constexpr int NumStatDifficulties = 4;

// A new profile's best run of every level.
extern const int32_t DefaultBestRun[NumBestWords];
// Fills all the profile's best runs with the default.
void LevelStats_SetDefaultBests(KEZ_USER_PROFILE* profile);
// The built-in targets of (difficulty, level) (negative: none) and the
// cheat mode that meeting them all unlocks (22 none); null outside the tables.
const int32_t* StatTargets_Find(int difficulty, int level);

// Where the page draws; tests put a recorder in place.
struct LevelStatsDrawing {
  void (*TextLeft)(const char* text, int x, int y, uint32_t colour);
  void (*TextCentred)(const char* text, int x, int y, uint32_t colour);
  void (*Overlay)(Fixed fade, uint32_t colour);
};
extern LevelStatsDrawing LevelStatsDraw;
// Puts the renderer's functions back.
void LevelStats_ResetDrawing();

// The page: completed 1 records new bests and unlocks the reward, 0 (dead)
// only shows.
void LevelStats_DrawScreen(int completed);
// The dead player's frame: fading overlay, the page, then text 688.
void LevelStats_DrawOnDeath();
