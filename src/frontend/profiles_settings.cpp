// The game settings a profile carries: their defaults, applying a profile
// to them (every stored value checked against what its setting can hold)
// and storing them back. Settings that other subsystems read are theirs;
// this file copies to and from them.
#include <cstring>

#include "engine/decals.h"
#include "frontend/console.h"
#include "frontend/menus.h"
#include "frontend/profiles.h"
#include "kez/hud.h"
#include "kez/input_requests.h"
#include "kez/movement.h"
#include "kez/player.h"
#include "kez/gamesound.h"
#include "kez/stats.h"
#include "platform/gamepad.h"
#include "platform/movie.h"
#include "platform/music.h"
#include "platform/platform_config.h"
#include "platform/render_2d.h"
#include "platform/render_batch.h"
#include "platform/sound_openal.h"
#include "platform/window.h"
#include "win95/logfile.h"

// Keeps the live game settings that a profile carries and moves them between the game and a
// profile record. UserProfile_SetDefaults resets the live settings and then stores them into the
// record, UserProfile_StoreSettings packs the live settings into the record's compact forms, and
// ApplyUserProfile unpacks CurrentUserProfile back into them, checking ranges and bindings on the
// way. The packing helpers come in pairs, one for storing and one for reading, so a change to one
// stored form needs both sides changed together. All three work on shared globals, so giving a new
// record its defaults also changes the settings the running game uses.
const int32_t ControlSettingsDefaults[6] = {64, 64, 0, 1, 0, 0};
const int32_t JoystickSettingsDefaults[13] = {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 32, 32};
// The working arrays start out equal to the default tables above, so the words hold usable values
// before a profile is applied.
int32_t ControlSettings[6] = {64, 64, 0, 1, 0, 0};
int32_t JoystickSettings[13] = {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 32, 32};

// These names are references to words of the two arrays, not copies: a memcpy over ControlSettings
// or JoystickSettings changes the named settings at once, and an options page editing a word
// changes what the game reads. The index is also the word's position in the profile file, so
// renumbering would give old profiles the wrong meaning.
int32_t& MouseXSensitivity = ControlSettings[0];
int32_t& MouseYSensitivity = ControlSettings[1];
int32_t& MouseYMoves = ControlSettings[2];
int32_t& MouseXTurns = ControlSettings[3];
int32_t& InvertMouseY = ControlSettings[4];
int32_t& AutoCentreView = ControlSettings[5];
int32_t& JoystickYMoves = JoystickSettings[1];
int32_t& JoystickXTurns = JoystickSettings[2];
int32_t& InvertJoystickY = JoystickSettings[3];
int32_t& HatYMoves = JoystickSettings[4];
int32_t& HatXTurns = JoystickSettings[5];
int32_t& InvertHatY = JoystickSettings[6];
int32_t& RudderEnabled = JoystickSettings[7];
int32_t& RudderTurnsOnly = JoystickSettings[8];
int32_t& JoystickLookAxes = JoystickSettings[9];
int32_t& InvertJoystickLook = JoystickSettings[10];
int32_t& JoystickLookXScale = JoystickSettings[11];
int32_t& JoystickLookYScale = JoystickSettings[12];

// From here on the starting values repeat those that UserProfile_SetDefaults assigns, and several
// fallbacks in ApplyUserProfile repeat them once more. A changed default has to be changed in each
// of these places.
int32_t StickSensitivityX = 10, StickSensitivityY = 10, InvertStickY = 0;
int32_t AllWeaponsCheat = 0, Invincibility = 0, DisableJetpack = 0;

int32_t ShowFps = 0;
int32_t HeadsetRefreshChoice = 0;
int32_t HeadsetRefreshRate = 0;
int32_t TurningMode = 0;
int32_t SnapTurnAngle = 1;
int32_t SmoothTurnSpeed = 5;
int32_t ComfortVignette = 1, VignetteStrength = 5;
int32_t ClimbVignette = 1, ClimbVignetteStrength = 5;
int32_t ShowMarineLeftArm = 1, AutoTwoHandedWeapons = 1, PhysicalMelee = 1, LeftHanded = 0, SittingMode = 0;
int32_t WorldScaleSetting = 6;
int32_t EyeSeparation = 10;
int32_t HudSizeReduction = 0;
int32_t HudOffsetX = 5, HudOffsetY = 5;
int32_t MessageTextSize = 0;
int32_t MessageTimeout = 0;

namespace {

// The profile's key tables in their stored order: marine, Ozrak, Vorrak,
// each primary then secondary.
KeyTable& StoredKeyTable(int i) {
  // Maps a stored pair to the game's species index (0 marine, 1 Vorrak, 2 Ozrak). For i = 2 the
  // pair is 1, so species 2 and table 0: the Ozrak's primary keys. For i = 5 it is pair 2, species
  // 1, table 1: the Vorrak's secondary keys. Returning a reference lets storing and applying share
  // this one mapping.
  static const int species[3] = {0, 2, 1};
  return KeyTables[species[i / 2]][i % 2];
}

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }
// A "+1" byte: 0 for a value never stored, which then takes fallback.
int32_t PlusOne(uint8_t stored, int32_t fallback) { return stored ? stored - 1 : fallback; }
// Values 0..254 survive the round trip through PlusOne. Both -1 and 255 would become byte 0, which
// reads back as never stored.
uint8_t StorePlusOne(int32_t v) { return static_cast<uint8_t>(v + 1); }
// Any nonzero setting counts as on and gives 0, so a zeroed byte reads as on. The result is
// exactly 0 or 1, which lets the caller shift it into a bit field.
uint8_t StoreOff(int32_t on) { return on ? 0 : 1; }
// A nibble of the HUD offsets: signed, -5..5 kept, else centred.
int32_t HudOffset(unsigned nibble) {
  // Sign-extends four bits: nibble 14 becomes -2 and gives offset 3, nibble 2 gives 7. Nibble 8 is
  // -8, outside -5..5, so it counts as 0 and gives the centred 5.
  const int32_t v = nibble & 8 ? static_cast<int32_t>(nibble) - 16 : static_cast<int32_t>(nibble);
  return (v < -5 || v > 5 ? 0 : v) + 5;
}

// The ranges of the settings' menu rows: a stored value outside one would
// index past a table made for the row's choices.
void ClampDetailLevels() {
  DetailLevels.Decals = Clamp(DetailLevels.Decals, 0, 3);
  DetailLevels.Glows = Clamp(DetailLevels.Glows, 0, 1);
  DetailLevels.SectionDecals = Clamp(DetailLevels.SectionDecals, 0, 1);
  DetailLevels.ExplosionContact = Clamp(DetailLevels.ExplosionContact, 0, 1);
  DetailLevels.Models = Clamp(DetailLevels.Models, 0, 3);
  DetailLevels.Effects = Clamp(DetailLevels.Effects, 0, 1);
}

// Copies the mouse and joystick words one at a time, so that one bad word does not cost the player
// the others.
void ApplyControlWords(const KEZ_USER_PROFILE& p) {
  for (int i = 0; i < 6; ++i) {
    const int32_t v = p.ControlSettings[i];
    // Words 0 and 1 are sensitivities up to 192, the other four are switches. A word out of range
    // takes its default and not the nearest bound: a sensitivity of 200 becomes 64, not 192.
    const int32_t high = i < 2 ? 192 : 1;
    ControlSettings[i] = v < 0 || v > high ? ControlSettingsDefaults[i] : v;
  }
  for (int i = 0; i < 13; ++i) {
    const int32_t v = p.JoystickSettings[i];
    // A negative word takes its default. Of the rest, a switch (words 0..10) above 1 is turned off
    // even where its default is on, so word 1 holding 5 becomes 0, while a scale (words 11 and 12)
    // may reach 1000 and beyond that returns to 32.
    if (v < 0)
      JoystickSettings[i] = JoystickSettingsDefaults[i];
    else if (i <= 10)
      JoystickSettings[i] = v > 1 ? 0 : v;
    else
      JoystickSettings[i] = v > 1000 ? JoystickSettingsDefaults[i] : v;
  }
}

// The controller-action row of one species: taken whole when every value is
// a usable code and no two of actions 0..11 share one, else kept.
void ApplyControllerActions(const KEZ_USER_PROFILE& p, int species) {
  // The candidate bindings are gathered in a local row, so the live table stays untouched until
  // every check has passed.
  int32_t row[GamepadActions];
  // A zero byte means the action was not stored, so it keeps the binding in force now. That
  // binding then goes through the same checks as the stored ones.
  for (int a = 0; a < 12; ++a) row[a] = PlusOne(p.ControllerActions[species][a], ControllerActionBindings[species][a]);
  const uint8_t stored12 = p.ControllerAction12[species];
  // An older profile without action 12 gives the Ozrak's trigger climb its jump control.
  row[12] = stored12 ? stored12 - 1 : species == 2 ? row[2] : ControllerActionBindings[species][12];
  // A code must be below 19 once the long-press flag is taken off, and the flag may go only with
  // codes 1..6, 8, 9 and 12. The first failure ends the loop and refuses the whole row.
  bool usable = true;
  for (int a = 0; a < GamepadActions && usable; ++a) {
    const int32_t v = row[a], code = v & ~PAD_LONG_PRESS;
    usable = v >= 0 && v <= 127 && code < 19;
    if (usable && (v & PAD_LONG_PRESS))
      usable = (code >= 1 && code <= 6) || code == 8 || code == 9 || code == 12;
  }
  // Whole values are compared, flag included, so a short and a long press of one control do not
  // clash, and 0 may occur many times. Action 12 stays out of the comparison: the Ozrak's fallback
  // above deliberately gives it the same control as action 2.
  for (int a = 0; a < 12 && usable; ++a)
    for (int b = a + 1; b < 12 && usable; ++b) usable = row[a] == 0 || row[a] != row[b];
  if (!usable) {
    Log_Printf("PROFILE: controller bindings for species %d were not usable (older or corrupt profile) - defaults kept",
               species);
    return;
  }
  // Reached only with a fully checked row, so a species' bindings are replaced together or not at
  // all.
  std::memcpy(ControllerActionBindings[species], row, sizeof row);
}

// Codes 15 and 16 are the reserved controls. Code 0, an unbound action, also answers false, so the
// caller has to skip it first.
bool ValidButton(int32_t code) { return code >= 1 && code <= 24 && code != 15 && code != 16; }

// The gamepad-button row of one species: refused whole when a value cannot
// be a binding at all; otherwise reserved controls and a second use of one
// control are unbound one by one.
void ApplyGamepadButtons(const KEZ_USER_PROFILE& p, int species) {
  // As with the controller actions, a local row takes the stored bytes, with the present binding
  // standing in for each byte never stored.
  int32_t row[GamepadActions];
  for (int a = 0; a < GamepadActions; ++a) row[a] = PlusOne(p.GamepadButtons[species][a], GamepadBindings[species][a]);
  for (int32_t v : row) {
    const int32_t code = v & ~PAD_LONG_PRESS;
    // The first pass only looks for values no binding can have: codes from 25 up, or the
    // long-press flag on a code outside 1..14. One such value suggests the row is not to be relied
    // on, so nothing of it is taken.
    if (v < 0 || v > 127 || code >= 25 || ((v & PAD_LONG_PRESS) && (code < 1 || code > 14))) {
      Log_Printf("PROFILE: controller button bindings for species %d were not usable (older or corrupt profile) - "
                 "defaults kept",
                 species);
      return;
    }
  }
  // The second pass repairs the row in action order, so the lower-numbered action keeps a shared
  // control. If actions 3 and 7 both hold 5, action 3 keeps it and action 7 becomes 0.
  for (int a = 0; a < GamepadActions; ++a) {
    // Unbound actions are skipped, as otherwise they would be logged as reserved or as sharing a
    // control with each other.
    if (row[a] == 0) continue;
    // After the first pass only plain 15 and 16 can fail here; with the flag they were already
    // refused.
    if (!ValidButton(row[a] & ~PAD_LONG_PRESS)) {
      Log_Printf("PROFILE: species %d action %d was bound to a reserved control (older profile) - unbound", species, a);
      row[a] = 0;
      continue;
    }
    // Only earlier actions are searched, and those are already repaired. Entries unbound on the
    // way hold 0 and cannot match, since row[a] is nonzero here.
    for (int b = 0; b < a; ++b)
      if (row[b] == row[a]) {
        Log_Printf("PROFILE: species %d actions %d and %d shared one control (older profile) - action %d unbound",
                   species, b, a, a);
        row[a] = 0;
        break;
      }
  }
  std::memcpy(GamepadBindings[species], row, sizeof row);
}

}  // namespace

// Works through the live settings: it sets them and lets UserProfile_StoreSettings fill the
// record. A caller that wants only a filled record must therefore save what the game should keep,
// as UserProfiles_LoadList does for three settings around its call.
void UserProfile_SetDefaults(KEZ_USER_PROFILE* profile) {
  BrightnessLevel = 128;
  std::memcpy(KeyTables, DefaultKeyTables, sizeof KeyTables);
  MovieVolume = 128;
  SoundVolume = 127;
  MusicVolume = 127;
  LevelVideoScreensOption = IntroMovies = MenuBackgroundVideo = 1;
  AutoWeaponChange = ShowCrosshair = 1;
  MessageTextSize = MessageTimeout = ReverbMode = ShowFps = 0;
  HeadsetRefreshChoice = HeadsetRefreshRate = 0;
  AntiAliasing = 1;
  TurningMode = 0;
  SnapTurnAngle = 1;
  SmoothTurnSpeed = 5;
  ComfortVignette = 1;
  VignetteStrength = 5;
  ClimbVignette = 1;
  ClimbVignetteStrength = 5;
  ShowMarineLeftArm = AutoTwoHandedWeapons = ReserveShoulderButton = PhysicalMelee = 1;
  LeftHanded = ClimbingHold = SittingMode = 0;
  WorldScaleSetting = 6;
  EyeSeparation = 10;
  HudOffsetX = HudOffsetY = 5;
  HudSizeReduction = 0;
  // Copying the arrays also resets the named mouse and joystick settings, AutoCentreView among
  // them, because they refer to these words.
  std::memcpy(ControlSettings, ControlSettingsDefaults, sizeof ControlSettings);
  std::memcpy(JoystickSettings, JoystickSettingsDefaults, sizeof JoystickSettings);
  DeadZoneLeftX = DeadZoneLeftY = DeadZoneRightX = DeadZoneRightY = 2;
  StickSensitivityX = StickSensitivityY = 10;
  InvertStickY = SwapSticks = 0;
  GamepadBinding_SetDefaults();
  std::memcpy(ControllerActionBindings, DefaultControllerActionBindings, sizeof ControllerActionBindings);
  AllWeaponsCheat = Invincibility = DisableJetpack = 0;
  EnemySpeedOzrak = EnemySpeedMarine = EnemySpeedVorrak = 10;
  // The size counts the terminator, so 7 bytes are copied. Whatever follows in the buffer does no
  // harm, as storing stops at the terminator and fills the record's field with zeros.
  std::memcpy(PlayerNameText, "Player", sizeof "Player");
  AnisotropicFilteringOption = TextureFilteringOption = NpotTextureMipmapsOption = DesktopMirror = 0;
  DetailLevels_SetMax();
  // The best runs belong to the record and have no live setting, so they are set in it directly;
  // the store that follows does not touch them.
  LevelStats_SetDefaultBests(profile);
  // Has to stay last: it copies whatever the settings hold at this moment into the record.
  UserProfile_StoreSettings(profile);
}

// Overwrites only the settings' fields. The name, time stamp, episodes, cheat modes, best runs and
// reserved bytes stay as they were. UserProfile_WriteFile calls this just before encoding, so a
// written file carries the live settings, whichever profile it belongs to.
void UserProfile_StoreSettings(KEZ_USER_PROFILE* profile) {
  if (!profile) return;
  KEZ_USER_PROFILE& p = *profile;
  p.GammaLevel = static_cast<uint8_t>(BrightnessLevel);
  // With the defaults only ShowFps is off, giving 4, and AntiAliasing 1 adds 32, so the byte is
  // 36. The masks keep a setting from spilling into its neighbour's bits.
  p.DisplayBits = static_cast<uint8_t>(StoreOff(AutoWeaponChange) | StoreOff(ShowCrosshair) << 1 |
                                       StoreOff(ShowFps) << 2 | (AntiAliasing & 3) << 5 | (TurningMode & 1) << 7);
  p.SnapTurnAngle = static_cast<uint8_t>(SnapTurnAngle);
  p.SmoothTurnSpeed = static_cast<uint8_t>(SmoothTurnSpeed);
  p.Zero129 = 0;
  p.ComfortVignette = static_cast<uint8_t>(ComfortVignette);
  p.VignetteStrength = static_cast<uint8_t>(VignetteStrength);
  p.AllWeaponsCheat = static_cast<uint8_t>(AllWeaponsCheat);
  p.Invincibility = static_cast<uint8_t>(Invincibility);
  // The distance below 10 is stored, so a zero byte means full speed: speed 7 is stored as 3 and
  // read back as 10 - 3.
  p.EnemySpeedLoss[0] = static_cast<uint8_t>(10 - EnemySpeedOzrak);
  p.EnemySpeedLoss[1] = static_cast<uint8_t>(10 - EnemySpeedMarine);
  p.EnemySpeedLoss[2] = static_cast<uint8_t>(10 - EnemySpeedVorrak);
  p.HudSizeReduction = static_cast<uint8_t>(HudSizeReduction);
  p.Zero138 = 0;
  p.AnisotropyLevel = static_cast<uint8_t>(AnisotropicFilteringOption);
  p.TextureFilter = static_cast<uint8_t>(TextureFilteringOption);
  p.NpotMipmaps = static_cast<uint8_t>(NpotTextureMipmapsOption);
  // Limited before narrowing, since a rate of 300 would otherwise wrap to 44 in the byte.
  p.HeadsetRefreshRate = static_cast<uint8_t>(Clamp(HeadsetRefreshRate, 0, 255));
  p.DesktopMirror = static_cast<uint8_t>(DesktopMirror);
  p.ClimbVignetteOff = StoreOff(ClimbVignette);
  p.ClimbVignetteStrengthPlus1 = StorePlusOne(ClimbVignetteStrength);
  p.ShowMarineLeftArmOff = StoreOff(ShowMarineLeftArm);
  for (int s = 0; s < GamepadSpecies; ++s) {
    for (int a = 0; a < 12; ++a) p.ControllerActions[s][a] = StorePlusOne(ControllerActionBindings[s][a]);
    // Action 12 has a field of its own near the record's end, because the earlier array has room
    // for twelve actions per species.
    p.ControllerAction12[s] = StorePlusOne(ControllerActionBindings[s][12]);
    for (int a = 0; a < GamepadActions; ++a) p.GamepadButtons[s][a] = StorePlusOne(GamepadBindings[s][a]);
  }
  p.DeadZoneLeftXPlus1 = StorePlusOne(DeadZoneLeftX);
  p.WorldScalePlus1 = StorePlusOne(WorldScaleSetting);
  p.MessageTimeout = static_cast<uint8_t>(MessageTimeout);
  p.ReverbStrength = static_cast<uint8_t>(ReverbMode);
  p.MusicVolume = MusicVolume;
  // Cleared first so that a shorter name leaves no bytes of a longer one behind.
  std::memset(p.PlayerNameText, 0, sizeof p.PlayerNameText);
  std::memcpy(p.PlayerNameText, PlayerNameText, strnlen(PlayerNameText, sizeof PlayerNameText - 1));
  p.MovieVolume = MovieVolume;
  p.SoundVolume = SoundVolume;
  p.InLevelVideos = LevelVideoScreensOption;
  p.IntroMovies = IntroMovies;
  const DetailSettings& d = DetailLevels;
  // ApplyUserProfile fills DetailSettings from these words by position, so this order must match
  // the order of that struct's members. Reordering the members would break reading while storing
  // still looked right.
  const int32_t details[6] = {d.Decals, d.Glows, d.SectionDecals, d.ExplosionContact, d.Models, d.Effects};
  std::memcpy(p.DetailLevels, details, sizeof details);
  for (int i = 0; i < 6; ++i) std::memcpy(p.KeyTables[i], StoredKeyTable(i), KeyTableSize);
  std::memcpy(p.ControlSettings, ControlSettings, sizeof ControlSettings);
  std::memcpy(p.JoystickSettings, JoystickSettings, sizeof JoystickSettings);
  p.StickSensitivityYPlus1 = StorePlusOne(StickSensitivityY);
  p.StickSensitivityXPlus1 = StorePlusOne(StickSensitivityX);
  p.InvertStickYPlus1 = StorePlusOne(InvertStickY);
  p.SwapSticks = static_cast<uint8_t>(SwapSticks);
  p.DeadZoneRightXPlus1 = StorePlusOne(DeadZoneRightX);
  p.MessageTextSize = static_cast<uint8_t>(MessageTextSize);
  p.MenuBackgroundVideoOff = StoreOff(MenuBackgroundVideo);
  p.AutoTwoHandedWeaponsOff = StoreOff(AutoTwoHandedWeapons);
  p.DisableJetpack = static_cast<uint8_t>(DisableJetpack);
  p.Zero44617 = 0;
  p.LeftHanded = static_cast<uint8_t>(LeftHanded);
  p.DeadZoneLeftYPlus1 = StorePlusOne(DeadZoneLeftY);
  p.DeadZoneRightYPlus1 = StorePlusOne(DeadZoneRightY);
  p.StayOnWallsWhileHeld = static_cast<uint8_t>(ClimbingHold);
  p.OpposingGripHoldOff = StoreOff(ReserveShoulderButton);
  p.EyeSeparationPlus1 = StorePlusOne(EyeSeparation);
  p.SittingMode = static_cast<uint8_t>(SittingMode);
  p.PhysicalMeleeOff = StoreOff(PhysicalMelee);
  // Each offset is stored as its distance from the centre, so byte 0 means both centred. X = 3 and
  // Y = 7 give -2 and 2, the nibbles 14 and 2, and the byte 0x2E, which HudOffset turns back into
  // 3 and 7.
  p.HudOffsets = static_cast<uint8_t>(((HudOffsetX - 5) & 0xF) | ((HudOffsetY - 5) & 0xF) << 4);
}

// Without a current profile every setting stays as it is. Otherwise the settings are overwritten
// in place, in steps whose order matters where a later value falls back on an earlier one.
void ApplyUserProfile() {
  if (!CurrentUserProfile) return;
  const KEZ_USER_PROFILE& p = *CurrentUserProfile;
  // 1. Brightness, keys, the mouse and joystick words.
  BrightnessLevel = p.GammaLevel;
  for (int i = 0; i < 6; ++i) std::memcpy(StoredKeyTable(i), p.KeyTables[i], KeyTableSize);
  ApplyControlWords(p);

  // 2. Detail, volumes, videos and what the messages and the HUD show.
  DetailLevels = {p.DetailLevels[0], p.DetailLevels[1], p.DetailLevels[2],
                  p.DetailLevels[3], p.DetailLevels[4], p.DetailLevels[5]};
  // The words come from the file as they are, negative ones included, so they are limited here,
  // well before DetailLevels_Apply uses them.
  ClampDetailLevels();
  // Volumes go to the nearest bound, unlike the control words: a stored 200 becomes 128 for movies
  // and 127 for sound and music.
  MovieVolume = Clamp(p.MovieVolume, 0, 128);
  SoundVolume = Clamp(p.SoundVolume, 0, 127);
  MusicVolume = Clamp(p.MusicVolume, 0, 127);
  LevelVideoScreensOption = p.InLevelVideos;
  IntroMovies = p.IntroMovies;
  // The "Off" bytes are inverted, so a file too short to hold this field, its missing bytes zeroed
  // by the decoder, leaves the setting on.
  MenuBackgroundVideo = !p.MenuBackgroundVideoOff;
  AutoWeaponChange = !(p.DisplayBits & 1);
  ShowCrosshair = !(p.DisplayBits & 2);
  // The stored byte is unsigned, so only the upper end needs a test. A value past the last choice
  // returns to choice 0, not to the highest one.
  MessageTextSize = p.MessageTextSize > 4 ? 0 : p.MessageTextSize;
  MessageTimeout = p.MessageTimeout > 2 ? 0 : p.MessageTimeout;
  ReverbMode = p.ReverbStrength > 3 ? 0 : p.ReverbStrength;
  ShowFps = !(p.DisplayBits & 4);

  // 3. Display and comfort choices.
  HeadsetRefreshRate = p.HeadsetRefreshRate;
  // This choice has no field in the record, so it starts again at 0 each time a profile is
  // applied.
  HeadsetRefreshChoice = 0;
  // The two stored bits can hold 3, but the setting ends at 2.
  AntiAliasing = Clamp(p.DisplayBits >> 5 & 3, 0, 2);
  AnisotropicFilteringOption = Clamp(p.AnisotropyLevel, 0, 4);
  TextureFilteringOption = Clamp(p.TextureFilter, 0, 2);
  NpotTextureMipmapsOption = Clamp(p.NpotMipmaps, 0, 1);
  DesktopMirror = Clamp(p.DesktopMirror, 0, 3);
  TurningMode = p.DisplayBits >> 7 & 1;
  SnapTurnAngle = Clamp(p.SnapTurnAngle, 0, 3);
  SmoothTurnSpeed = p.SmoothTurnSpeed;
  ComfortVignette = p.ComfortVignette;
  ClimbVignette = !p.ClimbVignetteOff;
  ClimbVignetteStrength = PlusOne(p.ClimbVignetteStrengthPlus1, 5);
  ShowMarineLeftArm = !p.ShowMarineLeftArmOff;
  AutoTwoHandedWeapons = !p.AutoTwoHandedWeaponsOff;
  ReserveShoulderButton = !p.OpposingGripHoldOff;
  PhysicalMelee = !p.PhysicalMeleeOff;
  LeftHanded = p.LeftHanded;
  ClimbingHold = p.StayOnWallsWhileHeld;

  // 4. Dead zones (each missing Y zone follows its X zone), world scale,
  // eye separation, seating and the HUD's offsets.
  DeadZoneLeftX = PlusOne(p.DeadZoneLeftXPlus1, 2);
  DeadZoneRightX = PlusOne(p.DeadZoneRightXPlus1, 2);
  // Both X zones must be set before this line, since they serve as the fallbacks. With a stored
  // left X of 4 and a Y byte of 0, both left zones become 3.
  DeadZoneLeftY = PlusOne(p.DeadZoneLeftYPlus1, DeadZoneLeftX);
  DeadZoneRightY = PlusOne(p.DeadZoneRightYPlus1, DeadZoneRightX);
  WorldScaleSetting = PlusOne(p.WorldScalePlus1, 6);
  // Two cases end at 6: a byte of 0, never stored, through the fallback above, and a byte above
  // 11, through this test.
  if (WorldScaleSetting > 10) WorldScaleSetting = 6;
  EyeSeparation = 10;
  SittingMode = p.SittingMode;
  HudOffsetX = HudOffset(p.HudOffsets & 0xF);
  HudOffsetY = HudOffset(p.HudOffsets >> 4);

  // 5. Controller actions, then the rules on their special controls.
  for (int s = 0; s < GamepadSpecies; ++s) ApplyControllerActions(p, s);
  GamepadBinding_ClearLongPressBit();
  GamepadBinding_Sanitise();

  // 6. The look stick.
  StickSensitivityY = PlusOne(p.StickSensitivityYPlus1, 10);
  // A stored 21 gives 20 and stands; a stored 31 gives 30 and returns to 10, the normal
  // sensitivity, not to the maximum.
  if (StickSensitivityY > 20) StickSensitivityY = 10;
  StickSensitivityX = PlusOne(p.StickSensitivityXPlus1, 10);
  if (StickSensitivityX > 20) StickSensitivityX = 10;
  InvertStickY = PlusOne(p.InvertStickYPlus1, 0);
  if (InvertStickY > 1) InvertStickY = 0;

  // 7. Gamepad buttons.
  for (int s = 0; s < GamepadSpecies; ++s) ApplyGamepadButtons(p, s);

  // 8. The rest, then the detail settings take effect.
  VignetteStrength = p.VignetteStrength;
  AllWeaponsCheat = p.AllWeaponsCheat;
  Invincibility = p.Invincibility;
  DisableJetpack = 0;
  EnemySpeedOzrak = 10 - p.EnemySpeedLoss[0];
  EnemySpeedMarine = 10 - p.EnemySpeedLoss[1];
  EnemySpeedVorrak = 10 - p.EnemySpeedLoss[2];
  HudSizeReduction = p.HudSizeReduction > 4 ? 0 : p.HudSizeReduction;
  SwapSticks = p.SwapSticks;
  // The stored name holds up to 15 characters; the menus' field holds 12.
  std::memset(PlayerNameText, 0, sizeof PlayerNameText);
  // The copy brings no terminator of its own; the zeros written just before end the text. A
  // 15-character name keeps its first 12 characters.
  std::memcpy(PlayerNameText, p.PlayerNameText, strnlen(p.PlayerNameText, PlayerNameChars));
  DetailLevels_Apply();
}
