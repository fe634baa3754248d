#pragma once
// Placed lights, module light effects and light sets.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "win95/fixed.h"

struct LightBlock;
struct StrategyBlock;
struct TxAnimBlock;

// PlacedLightStatus phases and states.
enum : int32_t {
  PlacedLightPhase_Steady = 0,
  PlacedLightPhase_Destroyed = 1,
  PlacedLightState_Off = 0,
  PlacedLightState_On = 1,
};

// The behaviour data of a placed light (behaviour type 60).
struct PlacedLightStatus {
  int32_t BehaviourType;  // 60
  int32_t Indestructible;
  TxAnimBlock* TxAnims;
  LightBlock* Light;
  int32_t Phase;  // 0 steady, 1 destroyed, 2 rising, 3 falling, 4 held on, 5 held off, 6 flickering
  int32_t State;  // 0 off, 1 on, 2 fading off, 3 fading on, 4 flickering into life
  int32_t TextureSequence;  // 0 off, 1 on, 2 broken
  int32_t OnColour[3];
  int32_t ColourChange[3];
  Fixed RiseTime, FallTime, OnHold, OffHold;
  Fixed CycleTimer;
  Fixed SwitchTimer;
  Fixed FlickerTimer;
  int32_t LightType;  // 0 standard, 1 pulsing, 2 flickering
  int32_t Switching;  // 0 instant, 1 fade, 2 flicker into life
  int32_t RequestWord;
  StrategyBlockName TargetName;
  StrategyBlock* Target;
  int32_t SoundHandle;
  Fixed InitialHealth, InitialArmour;
  uint32_t Flags;  // bit 0 three texture sequences, bit 2 colour light
};

// The level set-up, while the level file is copied.
void SetupLightSets();
