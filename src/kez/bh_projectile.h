#pragma once
// Projectile behaviours, their behaviour data and their save blocks.
#include <cstdint>

#include "kez/damage.h"
#include "kez/hmodel.h"
#include "kez/strategy.h"
#include "win95/fixed.h"

struct BehaviourFunctions;
struct CollisionReport;
struct DynBlock;

// SpearData::Flags.
// SpearFlag_Military: an impaled piece of a soldier (the level statistics
// tell his head from a civilian's by it).
enum : uint32_t { SpearFlag_Stuck = 0x1, SpearFlag_Military = 0x2 };

// The behaviour data of type 32: a flying or stuck spear, or a model piece
// impaled by one.
struct SpearData {
  Fixed Timer;  // seconds left
  Matrix Orientation;
  Vector TipOffset;  // the struck point minus the piece's position
  HModelController Model;  // an impaled piece's model
  int32_t Android;     // the piece's, picks its blood kind
  int32_t SourceType;  // behaviour type of the creature the piece came from
  int32_t SourceKind;  // that creature's kind
  int32_t Impaled;
  uint32_t Flags;
};

// Grenades, cluster grenades and fragments, rockets, energy bolts, impact
// grenades, spit and the contact bolts. The grenades use the flag as
// "touching last frame".
struct ProjectileData {
  Fixed Timer;
  int32_t Flag;
};

// FlareData::Flags.
// FlareFlag_StuckEvent: stuck, not yet told to the other machines; kept
// apart from the stuck state so that telling never unsticks the flare.
enum : uint32_t { FlareFlag_Stuck = 0x1, FlareFlag_StuckEvent = 0x2 };

struct FlareData {
  Fixed Timer;
  int32_t Accumulator;  // puffs, one per 546
  int32_t Sound;
  uint32_t Flags;
};

// Stuck while its dynamics are frozen.
struct MineData {
  Fixed Timer;
  int32_t Accumulator;  // beeps, one per 65536
  int32_t Sound;
};

// Types 35 and 70.
struct BoltData {
  Fixed Timer;
  DamageProfile Profile;
  int32_t BlastRange;
  int32_t FromPlayer;
  int32_t Sound;
};

struct FlyingSectionData {
  Fixed Timer;
  HModelController Model;
};

// DiscData::State.
enum : uint32_t { DiscState_Stuck = 0x2, DiscState_Bounced = 0x4, DiscState_SavedBits = 0x7 };

struct DiscData {
  Fixed Timer;
  StrategyBlock* Target;
  StrategyBlockName TargetName;
  int32_t Reserved[4];
  HModelController Model;
  int32_t Sound;
  uint32_t State;
  int32_t Bounces;
};

// SkeeterDiscData::Flags.
enum : uint32_t { SkeeterFlag_Bounced = 0x1 };

struct SkeeterDiscData {
  Fixed Timer;
  HModelController Model;
  int32_t Sound;
  uint32_t Flags;
  int32_t Bounces;
  Vector Start;
  int32_t Spare;
};

// Fills the projectile types' rows of the behaviour table.
void Projectiles_FillRows(BehaviourFunctions* table);

void Grenade_Update(StrategyBlock* sb);
void ClusterGrenade_Update(StrategyBlock* sb);
void Rocket_Update(StrategyBlock* sb);
void ImpactGrenade_Update(StrategyBlock* sb);
void EnergyBolt_Update(StrategyBlock* sb);
void PlasmaBolt_Update(StrategyBlock* sb);
void DiscBolt_Update(StrategyBlock* sb);
void ContactBolt_Update(StrategyBlock* sb);
void ContactBoltB_Update(StrategyBlock* sb);
void Spit_Update(StrategyBlock* sb);
void FlyingSection_Update(StrategyBlock* sb);
void Flare_Update(StrategyBlock* sb);
void ProximityMine_Update(StrategyBlock* sb);
void Spear_Update(StrategyBlock* sb);
void Disc_Update(StrategyBlock* sb);
void SkeeterDisc_Update(StrategyBlock* sb);

void Disc_HitScenery(StrategyBlock* disc, const CollisionReport* report);
// Turns the block's yaw and pitch towards target by FrameTime >> shift.
void Disc_SteerTowards(const Vector* position, const Vector* target, DynBlock* dyn, int shift);
// The cosine between the normalised velocity and the normal; the block's
// angles become the reflected direction. A zero velocity answers 0 and
// leaves the angles.
Fixed Projectile_ReflectOffSurface(const Vector* velocity, const Vector* normal, DynBlock* dyn);

int Disc_BouncesOff(const StrategyBlock* sb);
int Object_IsScenery(const StrategyBlock* sb);
int Object_IsCharacter(const StrategyBlock* sb);
int SkeeterDisc_InViewCone(const StrategyBlock* sb, const Vector* eye);

// Save blocks.
constexpr int32_t ProjectileSaveBytes = 368;
constexpr int32_t BoltSaveBytes = 392;
constexpr int32_t SkeeterDiscSaveBytes = 392;
constexpr int32_t DiscSaveBytes = 416;
constexpr int32_t SpearSaveBytes = 432;

void Projectile_Save(StrategyBlock* sb);
void Projectile_SaveLit(StrategyBlock* sb);
void SkeeterDisc_Save(StrategyBlock* sb);
void Bolt_Save(StrategyBlock* sb);
void FlyingSection_Save(StrategyBlock* sb);
void Disc_Save(StrategyBlock* sb);
void Spear_Save(StrategyBlock* sb);

void Grenade_Load(const uint8_t* block);
void ClusterGrenade_Load(const uint8_t* block);
void Rocket_Load(const uint8_t* block);
void EnergyBolt_Load(const uint8_t* block);
void ImpactGrenade_Load(const uint8_t* block);
void Flare_Load(const uint8_t* block);
void ProximityMine_Load(const uint8_t* block);
void FlyingSection_Load(const uint8_t* block);
void PlasmaBolt_Load(const uint8_t* block);
void DiscBolt_Load(const uint8_t* block);
void SkeeterDisc_Load(const uint8_t* block);
void Disc_Load(const uint8_t* block);
void Spear_Load(const uint8_t* block);
