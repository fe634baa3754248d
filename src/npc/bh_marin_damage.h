#pragma once
// What becomes of a hurt human NPC: hit reactions, acid, an android's lost
// arms, burning, death and its corpse, and the NPC's faces and voices.
#include <cstdint>

#include "win95/fixed.h"

struct DamageProfile;
struct HModelSection;
struct MarineStatus;
struct StrategyBlock;

// Faces, the frames of the "head" section's texture animation.
enum : int32_t {
  MarineFace_Calm = 0,
  MarineFace_Alert = 1,
  MarineFace_Pain = 2,
  MarineFace_BlinkCalm = 3,
  MarineFace_BlinkAlert = 4,
  MarineFace_BlinkPain = 5,
  MarineFace_Taunt = 6,
  MarineFace_Aiming = 7,
};

// Voice categories of the marine voice bank.
enum : int {
  MarineVoice_Panic = 0,
  MarineVoice_Alarm = 1,
  MarineVoice_Hurt = 2,
  MarineVoice_Dying = 3,
  MarineVoice_Spotted = 4,
  MarineVoice_HitLow = 5,
  MarineVoice_BurningToDeath = 6,
  MarineVoice_Electrocuted = 7,
  MarineVoice_Cowering = 8,
  MarineVoice_Acid = 9,
  MarineVoice_Taunt = 12,
};

// The standing (type 7) or crouched (type 8) hit-reaction subtype of a hit
// on the section (null: none), from the front or from behind.
int Marine_HitReactionSubtype(const HModelSection* section, int front, int crouched);
// The death kind (0, 2 or 3) of the profile's blow; *blow the death blow, 0 none.
int Marine_DeathKind(const DamageProfile* profile, Fixed multiplier, Fixed* blow);

// The cry of a dying NPC, -1 for none: none after a death blow, without an
// intact head or with the android's face.
int Marine_DeathVoice(const MarineStatus* m, const DamageProfile* profile, const HModelSection* section,
                      int headIntact);

void Marine_DieWithHitLocation(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier,
                               uint32_t damageFlags, HModelSection* section, const Vector* direction);
// The burning step of the NPC's frame; 1 when it has become a corpse.
int Marine_Burn(StrategyBlock* sb);
void Marine_OnFire(StrategyBlock* sb);
// The near step of the on-fire mission.
int32_t Marine_NearRunOnFire(StrategyBlock* sb);

void Marine_SetHurtFace(StrategyBlock* sb);
// The blink of the frame, then the wanted face shown.
void Marine_UpdateBlink(StrategyBlock* sb);
void Marine_ShowWantedFace(StrategyBlock* sb);
// A voice of the category, when none plays and the NPC is not an android.
void Marine_PlayVoice(StrategyBlock* sb, int category);
void Marine_PlayPanicVoice(StrategyBlock* sb);
void Marine_PlayAlarmVoice(StrategyBlock* sb);
void Marine_PlayDyingVoice(StrategyBlock* sb);
// The spotted voice costs a non-android 5000 courage.
void Marine_PlaySpottedVoice(StrategyBlock* sb);

// The state entries a hit leads to.
void Marine_EnterWaitFromHit(StrategyBlock* sb);
void Marine_EnterGetWeaponFromHit(StrategyBlock* sb);
void Marine_UpdateMoveAnimation(StrategyBlock* sb);
