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

constexpr int UserProfileBytes = 44632;
// Files of the current layout are at least this long: the fields from here
// on came later, and a file that lacks them takes their defaults.
constexpr int UserProfileFirstBuildBytes = 44560;
constexpr int UserProfileNameChars = 15;

// The user profile in use: a member of the profile list (or null).
extern KEZ_USER_PROFILE* CurrentUserProfile;
// The profile's name (the text at the start of the record, at most 15
// characters); "" for none.
const char* UserProfile_Name(const KEZ_USER_PROFILE* profile);

// ------------------------------------------------------------------ names

// Whether a name may name a profile's files: 1..15 characters, none of them
// a control byte, "/", "\", ":", "*" or "?", and not beginning with ".". The
// name is the file name of the profile and of its save slots, so the menus
// ask it of every name typed, and every path built from a name asks again.
bool UserProfile_NameIsSafe(const char* name);
// A name accepted for a new profile (the 16-byte buffer of self's name) that
// another listed profile already has, letter case aside, gets the lowest of
// " 2" .. " 9" that makes it unique, cut to fit 15 characters. Answers false
// (name unchanged) when all eight are taken.
bool UserProfile_MakeNameUnique(char* name, const KEZ_USER_PROFILE* self);

// ------------------------------------------------------------ the list

// The list of profiles, newest first, always led by the new-profile entry
// (row 0 of the profile menu), is empty until first built; records stay
// valid until the next rebuild.
// Frees every record; CurrentUserProfile, when it was one, becomes null.
void ProfileList_Destroy();
// Rebuilds the list from the profile files and adds the new-profile entry
// (named by text 511, its settings the defaults, which also become the game
// settings). CurrentUserProfile, when it was a listed record, is pointed at
// the new record of the same name, else at the new-profile entry.
void UserProfiles_LoadList();
// Reads every file of user_profiles/ into the list; 0 when the folder was
// missing (it is made), else 1.
int UserProfiles_ReadAll();
// Inserts a record (the list takes it over) before the first real profile
// whose time stamp is older; when none is, at the end.
void UserProfiles_InsertByTime(KEZ_USER_PROFILE* profile);
// Iteration: the first entry, then the entry after the last one answered,
// wrapping to the first; null for an empty list.
KEZ_USER_PROFILE* Profiles_First();
KEZ_USER_PROFILE* Profiles_Next();
// The entry of a row (0 the new-profile entry), or null.
KEZ_USER_PROFILE* Profiles_Row(int row);
// The number of real profiles (the list without the new-profile entry).
int Profiles_Count();

// --------------------------------------------------- defaults, apply, files

// Every game setting at its default, the profile's best runs at the default
// record, and the settings stored into the profile.
void UserProfile_SetDefaults(KEZ_USER_PROFILE* profile);
// Copies CurrentUserProfile into the game settings, with every value checked
// against what its setting can hold; bindings that fail their checks are
// logged ("PROFILE: ...") and the current ones kept.
void ApplyUserProfile();
// Copies the game settings into the profile, in their stored forms.
void UserProfile_StoreSettings(KEZ_USER_PROFILE* profile);
// Stores the settings and writes user_profiles/<name>.prf through a
// temporary file; 0 (logged, any old file kept) when it cannot be written.
int UserProfile_WriteFile(KEZ_USER_PROFILE* profile);
// Deletes the file of the profile of a row (1..count) and its eight save
// slots; the list itself changes at its next rebuild.
void UserProfile_Delete(int row);

// The file's bytes of a profile, field by field.
void UserProfile_Encode(const KEZ_USER_PROFILE* profile, uint8_t* bytes);
// A profile from the first (at most 44632) bytes of its file: the current
// layout, a file of an older build (44560 bytes and up) or the earlier
// layout, each as the reader takes it, with its log line naming path. The
// stored name stands when it is safe, else the file's own name (fileStem,
// the file name without ".prf"). False when the file is not a profile.
bool UserProfile_Decode(const uint8_t* bytes, size_t count, const char* path, const char* fileStem,
                        KEZ_USER_PROFILE* profile);

// ------------------------------------------------------------ the settings

// Mouse and joystick settings as the options pages edit them (six and
// thirteen words); the named settings below are the words the game reads.
extern int32_t ControlSettings[6];
extern int32_t JoystickSettings[13];
extern const int32_t ControlSettingsDefaults[6];
extern const int32_t JoystickSettingsDefaults[13];
// Mouse: sensitivities 0..192, where a turn request is MouseXSensitivity x
// the mouse's pixels per second in 16.16 (64 turns at full rate at 1024
// pixels per second). Word 5 is the automatic view centring (AutoCentreView,
// kez/movement.h).
extern int32_t& MouseXSensitivity;  // word 0, 64
extern int32_t& MouseYSensitivity;  // word 1, 64
extern int32_t& MouseYMoves;        // word 2, 0: the mouse's y looks
extern int32_t& MouseXTurns;        // word 3, 1: the mouse's x turns
extern int32_t& InvertMouseY;       // word 4, 0
// Joystick (words 1..12 of the thirteen; word 0 is not read by the game).
extern int32_t &JoystickYMoves, &JoystickXTurns, &InvertJoystickY;
extern int32_t &HatYMoves, &HatXTurns, &InvertHatY;
extern int32_t &RudderEnabled, &RudderTurnsOnly;
extern int32_t &JoystickLookAxes, &InvertJoystickLook;
extern int32_t &JoystickLookXScale, &JoystickLookYScale;  // 32
// The gamepad's right-stick sensitivities (10 = 1.0) and look inversion.
extern int32_t StickSensitivityX, StickSensitivityY, InvertStickY;
// Extra Cheats switches of the single-player game.
extern int32_t AllWeaponsCheat, Invincibility, DisableJetpack;

// Settings that travel only between the menus and the profile, or that the
// drawing of the menus and the messages reads.
extern int32_t ShowFps;                // the menus' frame-rate text
extern int32_t HeadsetRefreshChoice;   // 0
extern int32_t HeadsetRefreshRate;     // 0
extern int32_t TurningMode;            // 0 snap, 1 smooth
extern int32_t SnapTurnAngle;          // 0..3
extern int32_t SmoothTurnSpeed;        // 0..10
extern int32_t ComfortVignette, VignetteStrength;            // 0..1, 0..10
extern int32_t ClimbVignette, ClimbVignetteStrength;         // 0..1, 0..10
extern int32_t ShowMarineLeftArm, AutoTwoHandedWeapons, PhysicalMelee, LeftHanded, SittingMode;  // 0..1
// The profile's "World Scale" (0..10: 1.0 + 0.05 x value); the level
// loader's WorldScale is another thing.
extern int32_t WorldScaleSetting;
extern int32_t EyeSeparation;          // 10
extern int32_t HudSizeReduction;       // 0..4
extern int32_t HudOffsetX, HudOffsetY;  // 0..10, 5 centred
extern int32_t MessageTextSize;        // 0..4
extern int32_t MessageTimeout;         // 0..2
