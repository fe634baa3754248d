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
  PlacedLightPhase_Rising = 2,
  PlacedLightPhase_Falling = 3,
  PlacedLightPhase_HeldOn = 4,
  PlacedLightPhase_HeldOff = 5,
  PlacedLightPhase_Flickering = 6,
  PlacedLightState_Off = 0,
  PlacedLightState_On = 1,
  PlacedLightState_FadingOff = 2,
  PlacedLightState_FadingOn = 3,
  PlacedLightState_FlickeringOn = 4,
};
// PlacedLightStatus::Flags.
enum : uint32_t { PlacedLight_ThreeSequences = 0x1, PlacedLight_ColourLight = 0x4 };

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

// The behaviour data of a module light effect (behaviour type 51).
struct LightEffectStatus {
  int32_t BehaviourType;  // 51
  int32_t Kind;   // 0 flicker, 1 cycle, 2 fade, 3 flickering fade
  int32_t State;  // 0 on, 1 off, 2 rising, 3 falling, 4 flickering, 5 waiting to flicker
  Fixed RiseTime, FallTime, OnTime, OffTime;
  Fixed RiseRate, FallRate, OnRate, OffRate;  // 1.0 / each time
  Fixed Factor;    // 0..1.0
  Fixed Progress;  // 0..1.0 through the state
  Fixed FlickerInterval;
  Fixed FlickerCountdown;
  TxAnimBlock* TxAnims;
};

struct PlacedLightTemplate;
struct LightEffectTemplate;
struct BehaviourFunctions;

// Save block sizes.
constexpr int PlacedLightSaveBytes = 96;
constexpr int LightEffectSaveBytes = 40;

// A random flicker brightness: dim 0..0x0fff or bright 0xa000..0xffff;
// and the value for a given random word r (0..0xffff).
Fixed Light_FlickerValue();
Fixed Light_FlickerOf(int32_t r);

void* PlacedLight_Init(const PlacedLightTemplate* t, StrategyBlock* sb);
void PlacedLight_Update(StrategyBlock* sb);
void PlacedLight_OnRequest(StrategyBlock* sb, int on, int32_t extra);
void PlacedLight_OnDamage(StrategyBlock* sb, const struct DamageProfile* profile, Fixed multiplier);
// The host reports the light destroyed: it stops being near/far managed
// and loses its display block.
void PlacedLight_NetReset(StrategyBlock* sb);
void PlacedLight_MakeNear(StrategyBlock* sb);
void PlacedLight_ApplyToLight(PlacedLightStatus* s);
void PlacedLight_AdvanceTimers(PlacedLightStatus* s);
void PlacedLight_Save(StrategyBlock* sb);
void PlacedLight_Load(const uint8_t* block);

void* LightFx_Init(const LightEffectTemplate* t, StrategyBlock* sb);
void LightFx_Update(StrategyBlock* sb);
// The request table of a module light effect (bit 0 on).
void LightFx_OnRequest(StrategyBlock* sb, int on);
void LightFx_Save(StrategyBlock* sb);
void LightFx_Load(const uint8_t* block);

extern const BehaviourFunctions PlacedLightBehaviour;
extern const BehaviourFunctions LightEffectBehaviour;

// The level set-up, while the level file is copied.
void SetupLightSets();
