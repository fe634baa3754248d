#pragma once
// Generators (behaviour type 21) and the hive that paces them.
#include <cstddef>
#include <cstdint>

#include "win95/fixed.h"

struct StrategyBlock;

// The level's hive: its population limit, spawn rate and attack-or-retreat mode.
struct HiveState {
  int32_t NpcLimit;      // 0..255
  int32_t SpawnRate;     // NPCs per minute for all generators together
  int32_t RateIncrease;  // added every minute
  Fixed Period;          // seconds between mode flips, 60 by default
  int32_t Mode;          // HiveMode_...
  Fixed HiveTimer;
  Fixed RateTimer;
  int32_t GeneratorCount;
  int32_t MakesOzrakKind[3];  // some generator can make Ozrak kind 0, 1, 2
};
enum : int32_t { HiveMode_Attack = 0, HiveMode_Retreat = 1 };
extern HiveState Hive;

constexpr int GeneratorWeights = 15;
// Indices into the weights.
enum : int { GeneratorWeight_Marine0 = 0, GeneratorWeight_Ozrak0 = 11, GeneratorWeight_Marine11 = 14 };

// The level's set-up record of a generator, laid out as the generator's
// status it is copied into.
struct GeneratorTemplate {
  int32_t Weights[GeneratorWeights];  // marine kinds 0..10, Ozrak kinds 0..2, marine kind 11
  int32_t TotalWeight;                // at least 1
  int32_t PathNumber;                 // -1 none
  int32_t PathStart;
  Vector Position;
  Fixed SpawnTimer;
  int32_t On;
  int32_t Rate;  // NPCs per 100 minutes
  int32_t RateIncrease;
  Fixed RateTimer;
  int32_t NpcLimit;
  int32_t Flags;  // GeneratorFlag_...
};
static_assert(sizeof(GeneratorTemplate) == 112);
enum : int32_t { GeneratorFlag_OwnRate = 0x1, GeneratorFlag_OwnLimit = 0x2 };

// A generator's behaviour data: the level's record copied whole.
struct GeneratorStatus {
  int32_t Weights[GeneratorWeights];
  int32_t TotalWeight;
  int32_t PathNumber;
  int32_t PathStart;
  Vector Position;
  Fixed SpawnTimer;
  int32_t On;
  int32_t OwnRate;  // 1..25500
  int32_t OwnRateIncrease;
  Fixed RateTimer;
  int32_t OwnNpcLimit;
  int32_t Flags;
};
static_assert(sizeof(GeneratorStatus) == sizeof(GeneratorTemplate));
#define KEZ_SAME_OFFSET(a, b) static_assert(offsetof(GeneratorStatus, a) == offsetof(GeneratorTemplate, b))
KEZ_SAME_OFFSET(TotalWeight, TotalWeight);
KEZ_SAME_OFFSET(PathNumber, PathNumber);
KEZ_SAME_OFFSET(PathStart, PathStart);
KEZ_SAME_OFFSET(Position, Position);
KEZ_SAME_OFFSET(SpawnTimer, SpawnTimer);
KEZ_SAME_OFFSET(On, On);
KEZ_SAME_OFFSET(OwnRate, Rate);
KEZ_SAME_OFFSET(OwnRateIncrease, RateIncrease);
KEZ_SAME_OFFSET(RateTimer, RateTimer);
KEZ_SAME_OFFSET(OwnNpcLimit, NpcLimit);
KEZ_SAME_OFFSET(Flags, Flags);
#undef KEZ_SAME_OFFSET

// Save block 4 (the hive) and a generator's object block (block type 2).
namespace HiveSave {
enum : int { Mode = 8, HiveTimer = 12, RateTimer = 16, SpawnRate = 20, Size = 24 };
}
namespace GeneratorSave {
enum : int { Name = 12, SpawnTimer = 20, On = 24, OwnRate = 28, RateTimer = 32, Size = 36 };
}

// Stores the level's hive parameters; the generated kind (4 Ozraks, 9
// marines) only names what a generator with no weights makes.
void Hive_SetLevelParameters(int32_t generatedKind, int32_t npcLimit, int32_t rate, int32_t rateIncrease, Fixed period);
// Level start, a switch and a restart, after the level objects exist.
void Hive_InitForLevel();
// Once per frame, after the pheromone update.
void Hive_UpdateAndReport();
void Hive_Save();
void Hive_Load(const uint8_t* block);

void Generator_Init(GeneratorTemplate* levelTemplate, StrategyBlock* sb);
void Generator_Update(StrategyBlock* sb);
void Generator_Save(StrategyBlock* sb);

enum : int32_t { GeneratorMakes_Nothing = 0, GeneratorMakes_Marine = 1, GeneratorMakes_Ozrak = 2 };
struct GeneratorChoice {
  int32_t Species;  // GeneratorMakes_...
  int32_t Kind;     // marine kind 0..11, Ozrak kind 0..2
};
// The kind the draw r (0 .. total weight - 1) picks: the weights walked
// as marine 0, marine 11, marines 1..10, Ozraks 0..2.
GeneratorChoice Generator_ChooseKind(const GeneratorStatus* g, int32_t r);
// The generator's next spawn interval: 7/8..9/8 of its share of the hive's
// rate (or of its own rate), within 3..120 s.
Fixed Generator_NextInterval(const GeneratorStatus* g);
void Generator_Load(const uint8_t* block);

// The active Ozraks and marines (behaviour types 4 and 9) that have a
// display block: the near ones the near limit counts.
int Npc_CountNearOzrakAndMarines();
// The active Ozraks and marines made at run time (the owner byte of the
// name is not 0): what the hive's limit counts.
int Npc_CountGenerated();
// The active Ozraks and marines this generator made.
int Generator_CountOwnNpcs(const StrategyBlock* generator);

// The first active generator whose spawn timer is above 0 spawns on its
// next frame (an NPC over the near limit is being removed).
void Generator_ResetFirstPending();

// Called by the network code when an NPC or a player is killed; the NPC
// limit of network games does not adapt, so they change nothing.
void AiLimit_NoteNpcKilled();
void AiLimit_NotePlayerKilled();
