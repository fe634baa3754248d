#pragma once
// Player weapon sounds: the noises of the weapon in the hands and the small
// play functions the weapon states call.
#include <cstdint>

#include "win95/fixed.h"

// The player's weapon sound (one handle: a new sound waits for the last) and
// the click of an empty weapon; -1 when none plays.
extern int32_t WeaponSoundHandle;
extern int32_t EmptyWeaponSoundHandle;
// The last random choice of the auto gun's and the cudgel's sounds.
extern int32_t WeaponSoundLastChoice;
// Set while the fire state is not active: single-shot sounds play once per press.
extern int32_t WeaponFireLatch;
// Time to the next pitch wobble of the assault rifle's loop.
extern Fixed WeaponWobbleTimer;

// The per-frame sounds of the player's current weapon.
void WeaponSound_Update();
void WeaponSound_OzrakVoiceA();
void WeaponSound_OzrakVoiceB();
void WeaponSound_VorrakVoice();
// One of the cudgel's swing sounds 171..174, never the last one twice.
void WeaponSound_PlayRandomOf4();
// The empty-weapon click of weapons 0, 2 and 13.
void WeaponSound_PlayByKind(int weaponId);
// Every global back to its start value (tests, level start).
void WeaponSound_Reset();
