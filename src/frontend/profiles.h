#pragma once
// User profiles.

#include <cstddef>
#include <cstdint>

// One player's profile: the in-memory record is also the ".prf" file's
// content (44632 bytes, little-endian). "+1" fields hold the value plus one
// and "Off" fields hold 1 for off, so that a zero byte means "not stored".
struct KEZ_USER_PROFILE {
  char Name[16];  // NUL-terminated, at most 15 characters
  int64_t TimeStamp;  // seconds since 1970
  uint8_t Reserved24[20];
  int8_t MarineEpisodes[16];  // 0 not completed, else highest difficulty + 1
  int8_t VorrakEpisodes[16];
  int8_t OzrakEpisodes[16];
  uint8_t CheatModes[21];  // 0 locked, 1 unlocked, 2 newly unlocked
  uint8_t Reserved113[11];
  uint8_t GammaLevel;
  uint8_t DisplayBits;  // 0 AutoWeaponChange off, 1 ShowCrosshair off, 2 ShowFps off, 5-6 MsaaLevel, 7 TurningMode
  uint8_t Reserved126;
  uint8_t SnapTurnAngle;
  uint8_t SmoothTurnSpeed;
  uint8_t Zero129;
  uint8_t ComfortVignette;
  uint8_t VignetteStrength;
  uint8_t AllWeaponsCheat;
  uint8_t Invincibility;
  uint8_t EnemySpeedLoss[3];  // 10 - speed: Ozrak, marine, Vorrak
  uint8_t HudSizeReduction;
  uint8_t Zero138;
  uint8_t AnisotropyLevel;
  uint8_t TextureFilter;
  uint8_t NpotMipmaps;
  uint8_t HeadsetRefreshRate;
  uint8_t DesktopMirror;
  uint8_t ClimbVignetteOff;
  uint8_t ClimbVignetteStrengthPlus1;
  uint8_t ShowMarineLeftArmOff;
  uint8_t ControllerActions[3][12];  // marine, Vorrak, Ozrak; each +1
  uint8_t Reserved183[3];
  uint8_t DeadZoneLeftXPlus1;
  uint8_t WorldScalePlus1;
  uint8_t MessageTimeout;
  uint8_t ReverbStrength;
  uint8_t Reserved190[10];
  int32_t MusicVolume;
  char PlayerNameText[16];
  int32_t MovieVolume;
  int32_t SoundVolume;
  int32_t InLevelVideos;
  int32_t IntroMovies;
  int32_t DetailLevels[6];
  // Marine primary, secondary; Ozrak primary, secondary; Vorrak primary,
  // secondary (game key indices, 255 unbound).
  uint8_t KeyTables[6][32];
  int32_t ControlSettings[6];
  int32_t JoystickSettings[13];
  // The statistics page's best runs, by difficulty and level index.
  int32_t BestRuns[4][43][64];
  uint8_t GamepadButtons[3][16];  // marine, Vorrak, Ozrak: 13 actions +1, 3 reserved
  uint8_t StickSensitivityYPlus1;
  uint8_t StickSensitivityXPlus1;
  uint8_t InvertStickYPlus1;
  uint8_t SwapSticks;
  uint8_t DeadZoneRightXPlus1;
  uint8_t MessageTextSize;
  uint8_t MenuBackgroundVideoOff;
  uint8_t AutoTwoHandedWeaponsOff;
  uint8_t DisableJetpack;
  uint8_t Zero44617;
  uint8_t LeftHanded;
  uint8_t DeadZoneLeftYPlus1;
  uint8_t DeadZoneRightYPlus1;
  uint8_t ControllerAction12[3];  // +1
  uint8_t StayOnWallsWhileHeld;
  uint8_t OpposingGripHoldOff;
  uint8_t EyeSeparationPlus1;
  uint8_t SittingMode;
  uint8_t PhysicalMeleeOff;
  uint8_t Reserved44629;
  uint8_t HudOffsets;  // HudOffsetX - 5 low nibble, HudOffsetY - 5 high nibble, signed
  uint8_t Reserved44631;
};
static_assert(sizeof(KEZ_USER_PROFILE) == 44632);
static_assert(offsetof(KEZ_USER_PROFILE, CheatModes) == 92);
static_assert(offsetof(KEZ_USER_PROFILE, GammaLevel) == 124);
static_assert(offsetof(KEZ_USER_PROFILE, ControllerActions) == 147);
static_assert(offsetof(KEZ_USER_PROFILE, DeadZoneLeftXPlus1) == 186);
static_assert(offsetof(KEZ_USER_PROFILE, ReverbStrength) == 189);
static_assert(offsetof(KEZ_USER_PROFILE, MusicVolume) == 200);
static_assert(offsetof(KEZ_USER_PROFILE, SoundVolume) == 224);
static_assert(offsetof(KEZ_USER_PROFILE, KeyTables) == 260);
static_assert(offsetof(KEZ_USER_PROFILE, ControlSettings) == 452);
static_assert(offsetof(KEZ_USER_PROFILE, JoystickSettings) == 476);
static_assert(offsetof(KEZ_USER_PROFILE, BestRuns) == 528);
static_assert(offsetof(KEZ_USER_PROFILE, GamepadButtons) == 44560);
static_assert(offsetof(KEZ_USER_PROFILE, StickSensitivityYPlus1) == 44608);
static_assert(offsetof(KEZ_USER_PROFILE, ControllerAction12) == 44621);
static_assert(offsetof(KEZ_USER_PROFILE, HudOffsets) == 44630);

// The user profile in use.
extern KEZ_USER_PROFILE* CurrentUserProfile;
// The profile's name (the text at the start of the record, at most 15
// characters); "" for none.
const char* UserProfile_Name(const KEZ_USER_PROFILE* profile);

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
