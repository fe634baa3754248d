#pragma once
// Death volumes, fans, power cables and pheromone sources.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "kez/damage.h"
#include "kez/hmodel.h"
#include "win95/fixed.h"

struct BehaviourFunctions;
struct FanTemplate;
struct StrategyBlock;
struct TrackController;

// Type 63: a box that damages or kills the characters inside it.
struct DeathVolumeTemplate {
  StrategyBlockName Name;
  Vector Minimum;
  Vector Maximum;
  int32_t Damage;  // per second; 0 kills outright
  uint32_t Flags;  // bit 0 active, bit 1 only objects touching something this frame
};
struct DeathVolumeStatus {
  int32_t BehaviourType;  // 63
  Vector Minimum;
  Vector Maximum;
  int32_t Damage;
  uint32_t Flags;
};
enum : uint32_t { DeathVolume_Active = 0x1, DeathVolume_OnlyTouching = 0x2 };

// Behaviour data of a fan (type 55).
struct FanStatus {
  int32_t BehaviourType;  // 55
  int32_t SwitchedOff;    // 1 off or slowing down, 0 on
  TrackController* Track;
  Fixed SpinUpRate;
  Fixed SpinDownRate;
  Fixed Speed;  // 0..1.0
  Vector BlowDirection;
  Fixed BlowStrength;
  Fixed Force;  // speed x strength; blows on objects in front of the fan
};

// Type 61, made by SetupPowerCables.
struct PowerCableTemplate {
  StrategyBlockName Name;
  Vector Position;
  Fixed Capacity;
  Fixed Reservoir;
  Fixed RefillRate;  // per second
};
struct PowerCableStatus {
  int32_t BehaviourType;  // 61
  Vector Position;
  Fixed Capacity;
  Fixed Reservoir;
  Fixed RefillRate;
};

// Type 66.
struct PheromoneSourceStatus {
  int32_t State;  // 2: adds no pheromones
  int32_t Tick;   // 1 on the frames when the timer runs out
  Fixed Timer;
  HModelController Model;
};

// Its amount 1 is set before each use.
extern DamageProfile FanDamageProfile;

constexpr int DeathVolumeSaveBytes = 24;
constexpr int FanSaveBytes = 32;

void* DeathVolume_Init(const DeathVolumeTemplate* t, StrategyBlock* sb);
void DeathVolume_Update(StrategyBlock* sb);
void DeathVolume_Save(StrategyBlock* sb);
void DeathVolume_Load(const uint8_t* block);

void* Fan_Init(const FanTemplate* t, StrategyBlock* sb);
void Fan_Update(StrategyBlock* sb);
void Fan_Save(StrategyBlock* sb);
void Fan_Load(const uint8_t* block);

void* PowerCable_Init(const PowerCableTemplate* t, StrategyBlock* sb);
void PowerCable_Update(StrategyBlock* sb);

void PheromoneSource_Update(StrategyBlock* sb);
void PheromoneSource_MakeNear(StrategyBlock* sb);
// Frees the display block and stills the DynBlock.
void Object_MakeFarStill(StrategyBlock* sb);

extern const BehaviourFunctions DeathVolumeBehaviour;
extern const BehaviourFunctions FanBehaviour;
extern const BehaviourFunctions PowerCableBehaviour;
extern const BehaviourFunctions PheromoneSourceBehaviour;

// The level set-up, while the level file is copied.
void SetupPowerCables();
