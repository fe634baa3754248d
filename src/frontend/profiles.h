#pragma once
// User profiles.

struct KEZ_USER_PROFILE;

// The user profile in use.
extern KEZ_USER_PROFILE* CurrentUserProfile;
// The profile's name (the text at the start of the record, at most 15
// characters); "" for none.
const char* UserProfile_Name(const KEZ_USER_PROFILE* profile);

#include <cstdint>

// Player settings of the profile, at the profile's defaults until one is
// applied. Mouse (the profile's six control words): sensitivities 0..192,
// where a turn request is MouseXSensitivity x the mouse's pixels per second
// in 16.16 (64 turns at full rate at 1024 pixels per second).
extern int32_t MouseXSensitivity;  // word 0, 64
extern int32_t MouseYSensitivity;  // word 1, 64
extern int32_t MouseYMoves;        // word 2, 0: the mouse's y looks
extern int32_t MouseXTurns;        // word 3, 1: the mouse's x turns
extern int32_t InvertMouseY;       // word 4, 0
// Joystick (words 1..12 of the thirteen; word 0 is not read by the game).
extern int32_t JoystickYMoves, JoystickXTurns, InvertJoystickY;
extern int32_t HatYMoves, HatXTurns, InvertHatY;
extern int32_t RudderEnabled, RudderTurnsOnly;
extern int32_t JoystickLookAxes, InvertJoystickLook;
extern int32_t JoystickLookXScale, JoystickLookYScale;  // 32
// The gamepad's right-stick sensitivities (10 = 1.0) and look inversion.
extern int32_t StickSensitivityX, StickSensitivityY, InvertStickY;
// Extra Cheats switches of the single-player game.
extern int32_t AllWeaponsCheat, Invincibility, DisableJetpack;
