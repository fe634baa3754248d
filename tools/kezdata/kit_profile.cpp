// User profiles and save headers for people and tests: `kezdata profile`
// writes a profile through the program's own writer, and the seed corpora
// of the profile and save-header fuzz targets.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "engine/decals.h"
#include "frontend/cheatmodes.h"
#include "frontend/console.h"
#include "frontend/menus.h"
#include "frontend/profiles.h"
#include "frontend/saveslots.h"
#include "kez/gameflow.h"
#include "kez/gamesound.h"
#include "kez/hud.h"
#include "kez/input_requests.h"
#include "kez/movement.h"
#include "kez/player.h"
#include "kez/savegame.h"
#include "kezdata.h"
#include "platform/gamepad.h"
#include "platform/input_script.h"
#include "platform/movie.h"
#include "platform/music.h"
#include "platform/platform_config.h"
#include "platform/render_2d.h"
#include "platform/render_batch.h"
#include "platform/sound_openal.h"
#include "platform/window.h"
#include "win95/gamefiles.h"
#include "win95/logfile.h"

namespace {

// The settings a profile carries, by the names the profile gives them.
struct NamedSetting {
  // Compared with the whole field name, dots included, so DetailLevels.0 is one entry here and is
  // not split.
  const char* Name;
  // Points at the live global, so storing through it changes the setting at once; the profile
  // record itself is not touched.
  int32_t* Value;
};

// The table is built on the first call and kept. Names match exactly, case included, and each one
// is taken before SetField tries its dotted forms, so a new entry must not share a name with
// those.
const std::vector<NamedSetting>& Settings() {
  static const std::vector<NamedSetting> settings = {
        {"GammaLevel", &BrightnessLevel},
        {"AutoWeaponChange", &AutoWeaponChange},
        {"ShowCrosshair", &ShowCrosshair},
        {"ShowFps", &ShowFps},
        {"MsaaLevel", &AntiAliasing},
        {"TurningMode", &TurningMode},
        {"SnapTurnAngle", &SnapTurnAngle},
        {"SmoothTurnSpeed", &SmoothTurnSpeed},
        {"ComfortVignette", &ComfortVignette},
        {"VignetteStrength", &VignetteStrength},
        {"AllWeaponsCheat", &AllWeaponsCheat},
        {"Invincibility", &Invincibility},
        {"EnemySpeedOzrak", &EnemySpeedOzrak},
        {"EnemySpeedMarine", &EnemySpeedMarine},
        {"EnemySpeedVorrak", &EnemySpeedVorrak},
        {"HudSizeReduction", &HudSizeReduction},
        {"AnisotropyLevel", &AnisotropicFilteringOption},
        {"TextureFilter", &TextureFilteringOption},
        {"NpotMipmaps", &NpotTextureMipmapsOption},
        {"HeadsetRefreshRate", &HeadsetRefreshRate},
        {"DesktopMirror", &DesktopMirror},
        {"ClimbVignette", &ClimbVignette},
        {"ClimbVignetteStrength", &ClimbVignetteStrength},
        {"ShowMarineLeftArm", &ShowMarineLeftArm},
        {"DeadZoneLeftX", &DeadZoneLeftX},
        {"DeadZoneLeftY", &DeadZoneLeftY},
        {"DeadZoneRightX", &DeadZoneRightX},
        {"DeadZoneRightY", &DeadZoneRightY},
        {"WorldScale", &WorldScaleSetting},
        {"MessageTimeout", &MessageTimeout},
        {"ReverbStrength", &ReverbMode},
        {"MusicVolume", &MusicVolume},
        {"MovieVolume", &MovieVolume},
        {"SoundVolume", &SoundVolume},
        {"InLevelVideos", &LevelVideoScreensOption},
        {"IntroMovies", &IntroMovies},
        {"StickSensitivityY", &StickSensitivityY},
        {"StickSensitivityX", &StickSensitivityX},
        {"InvertStickY", &InvertStickY},
        {"SwapSticks", &SwapSticks},
        {"MessageTextSize", &MessageTextSize},
        {"MenuBackgroundVideo", &MenuBackgroundVideo},
        {"AutoTwoHandedWeapons", &AutoTwoHandedWeapons},
        {"LeftHanded", &LeftHanded},
        {"StayOnWallsWhileHeld", &ClimbingHold},
        {"OpposingGripHold", &ReserveShoulderButton},
        {"SittingMode", &SittingMode},
        {"PhysicalMelee", &PhysicalMelee},
        {"HudOffsetX", &HudOffsetX},
        {"HudOffsetY", &HudOffsetY},
        {"DetailLevels.0", &DetailLevels.Decals},
        {"DetailLevels.1", &DetailLevels.Glows},
        {"DetailLevels.2", &DetailLevels.SectionDecals},
        {"DetailLevels.3", &DetailLevels.ExplosionContact},
        {"DetailLevels.4", &DetailLevels.Models},
        {"DetailLevels.5", &DetailLevels.Effects},
  };
  return settings;
}

// Reads a whole number within low..high. Base 0 lets strtol take the base from the prefix: 0x1F
// gives 31, and 010 gives 8, not 10. On failure out is left as it was, so callers may use it only
// after true.
bool Number(const std::string& text, long low, long high, long* out) {
  // With empty text strtol stops at the terminator, which the check below would take for a
  // complete number 0.
  if (text.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 0);
  // Anything left after the digits refuses the text, so 12abc fails instead of giving 12.
  if (*end || v < low || v > high) return false;
  *out = v;
  return true;
}

// The result is also the first index into the binding and key tables, so this order must match
// theirs; -1 marks an unknown name.
int SpeciesNamed(const std::string& name) {
  return name == "marine" ? 0 : name == "vorrak" ? 1 : name == "ozrak" ? 2 : -1;
}

// "a.b.c" split at its dots.
std::vector<std::string> Parts(const std::string& field) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t dot; (dot = field.find('.', from)) != std::string::npos; from = dot + 1)
    parts.push_back(field.substr(from, dot - from));
  // The piece after the last dot is added even when empty, so there is at least one part and p[0]
  // in SetField exists. "key.marine.primary.3" gives four parts; "cheat." gives two, the second
  // empty, which Number refuses.
  parts.push_back(field.substr(from));
  return parts;
}

// One field=value of the command line, into the settings or the record.
bool SetField(KEZ_USER_PROFILE& profile, const std::string& assignment) {
  const size_t eq = assignment.find('=');
  if (eq == std::string::npos) return false;
  // Only the first = divides, so player=a=b sets the name to a=b.
  const std::string field = assignment.substr(0, eq), value = assignment.substr(eq + 1);
  for (const NamedSetting& s : Settings()) {
    long v;
    if (field != s.Name) continue;
    // A known name with a bad value ends the search here, so it cannot be tried again as a dotted
    // field.
    if (!Number(value, INT32_MIN, INT32_MAX, &v)) return false;
    *s.Value = static_cast<int32_t>(v);
    return true;
  }
  if (field == "player") {
    if (value.size() > static_cast<size_t>(PlayerNameChars)) return false;
    std::snprintf(PlayerNameText, sizeof PlayerNameText, "%s", value.c_str());
    return true;
  }
  const std::vector<std::string> p = Parts(field);
  long index, v;
  // The size test comes before Number so that p[1] is read only when it exists; index holds a
  // value only if one of these two flags is true.
  const bool controlWord = p[0] == "ControlSettings" && p.size() == 2 && Number(p[1], 0, 5, &index);
  const bool joystickWord = p[0] == "JoystickSettings" && p.size() == 2 && Number(p[1], 0, 12, &index);
  if ((controlWord || joystickWord) && Number(value, INT32_MIN, INT32_MAX, &v)) {
    (controlWord ? ControlSettings : JoystickSettings)[index] = static_cast<int32_t>(v);
    return true;
  }
  // Has to come before the species test: in cheat.3=1 the second part is a number, which
  // SpeciesNamed would turn into -1.
  if (p[0] == "cheat" && p.size() == 2 && Number(p[1], 0, NumCheatModes - 1, &index) && Number(value, 0, 2, &v)) {
    profile.CheatModes[index] = static_cast<uint8_t>(v);
    return true;
  }
  const int species = p.size() >= 2 ? SpeciesNamed(p[1]) : -1;
  if (species < 0) return false;
  // For example completed.vorrak.2=4 stores 4 in VorrakEpisodes[2].
  if (p[0] == "completed" && p.size() == 3 && Number(p[2], 0, 15, &index) && Number(value, 0, 4, &v)) {
    int8_t* episodes = species == 0 ? profile.MarineEpisodes : species == 1 ? profile.VorrakEpisodes : profile.OzrakEpisodes;
    episodes[index] = static_cast<int8_t>(v);
    return true;
  }
  if ((p[0] == "pad" || p[0] == "controller") && p.size() == 3 && Number(p[2], 0, GamepadActions - 1, &index) &&
      Number(value, 0, 127, &v)) {
    (p[0] == "pad" ? GamepadBindings : ControllerActionBindings)[species][index] = static_cast<int32_t>(v);
    return true;
  }
  if (p[0] == "key" && p.size() == 4 && (p[2] == "primary" || p[2] == "secondary") &&
      Number(p[3], 0, KeyTableSize - 1, &index)) {
    // The key name is tried before the number, so text that is both means the named key. Either
    // way the index must fit the byte it is stored in.
    int key = InputScript_KeyIndex(value);
    if (key < 0 && Number(value, 0, 255, &v)) key = static_cast<int>(v);
    if (key < 0) return false;
    KeyTables[species][p[2] == "primary" ? 0 : 1][index] = static_cast<uint8_t>(key);
    return true;
  }
  return false;
}

void Quiet(const char*) {}
const LogBackend QuietLog = {nullptr, nullptr, Quiet};

// A record of the default settings, named name and dated now.
void DefaultRecord(KEZ_USER_PROFILE& p, const char* name) {
  // Both callers reuse a static record, so it is cleared before the name, time and defaults go in.
  p = KEZ_USER_PROFILE{};
  std::snprintf(p.Name, sizeof p.Name, "%s", name);
  p.TimeStamp = static_cast<int64_t>(std::time(nullptr));
  UserProfile_SetDefaults(&p);
}

std::string Encoded(const KEZ_USER_PROFILE& p) {
  // The string gets its full length first because the encoder writes straight into its storage.
  std::string bytes(UserProfileBytes, '\0');
  UserProfile_Encode(&p, reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

}  // namespace

// Returns 2 for missing arguments, 1 when something is refused or cannot be written, and 0 once
// the profile is written.
int Kit_ProfileCommand(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: kezdata profile DIR NAME [field=value ...]\n"
                 "  fields: a profile setting by name (GammaLevel, SoundVolume, ControlSettings.N, ...), player=TEXT,\n"
                 "  key.SPECIES.primary|secondary.SLOT=KEY, pad.SPECIES.ACTION=CODE,\n"
                 "  controller.SPECIES.ACTION=CODE, completed.SPECIES.EPISODE=0..4, cheat.MODE=0..2\n"
                 "  (SPECIES marine, vorrak or ozrak; KEY a key name such as E or Space, or 0..255)\n");
    return 2;
  }
  if (!GameDir_IsValidDataDirectory(argv[1])) {
    std::fprintf(stderr, "kezdata: %s is not a game-data directory (kezdata make writes one)\n", argv[1]);
    return 1;
  }
  if (!UserProfile_NameIsSafe(argv[2])) {
    std::fprintf(stderr, "kezdata: '%s' cannot name a profile (1..15 characters, no / \\ : * ?, not starting with .)\n",
                 argv[2]);
    return 1;
  }
  // Removed before the directories are set up, so nothing later sees the caller's KEZ_DATA; the
  // directory passed on is the one checked above.
  unsetenv("KEZ_DATA");
  InitGameDirectories("kezdata", argv[1]);
  Log_SetBackend(&QuietLog);
  static KEZ_USER_PROFILE profile;
  // Must run before the assignments: it clears the record and would wipe any cheat or completed
  // values already set.
  DefaultRecord(profile, argv[2]);
  // Assignments apply in order, so the last of two for the same field wins. One refusal returns
  // before the write below.
  for (int i = 3; i < argc; ++i)
    if (!SetField(profile, argv[i])) {
      std::fprintf(stderr, "kezdata: cannot set '%s'\n", argv[i]);
      return 1;
    }
  if (!UserProfile_WriteFile(&profile)) {
    std::fprintf(stderr, "kezdata: user_profiles/%s.prf could not be written\n", argv[2]);
    return 1;
  }
  return 0;
}

// Profiles as the program writes them: the defaults, a file of an older
// build, one of the earlier layout, bindings the checks refuse, and a
// stored name that would leave the folder.
bool Kit_WriteProfileCorpus(const std::string& dir) {
  Log_SetBackend(&QuietLog);
  static KEZ_USER_PROFILE p;
  DefaultRecord(p, "Player");
  const std::string defaults = Encoded(p);

  std::string earlier = "Old";
  // Pads the name to 16 bytes with zeros.
  earlier.resize(16, '\0');
  // Each word goes low byte first: 2001 is 0x07D1 and becomes D1 07. Eight words add 16 bytes.
  for (uint16_t w : {2001, 5, 0, 6, 12, 30, 15, 0}) earlier += {char(w & 0xFF), char(w >> 8)};
  // The front is now 16 + 16 + 8 = 40 bytes where the current layout has 44, so everything after
  // it sits 4 bytes earlier than in defaults.
  earlier += std::string(8, '\0') + defaults.substr(44);

  // The edits below use fixed offsets into the encoded record; if the layout changes, they must be
  // worked out again or they will spoil other fields.
  std::string bindings = defaults;
  bindings[44564] = bindings[44561];  // two marine buttons alike
  bindings[44580] = 26;               // a Vorrak button code 25
  bindings[172] = bindings[171];      // two Ozrak controller actions alike
  bindings[44562] = 16;               // the Start button

  std::string unsafe = defaults;
  // Seven characters, eight written zeros and the literal's own terminator make exactly 16 bytes,
  // so nothing of the name Player remains.
  std::memcpy(&unsafe[0], "../../x\0\0\0\0\0\0\0\0", 16);

  // The first failed write ends the chain, and the files after it are not written.
  return Kit_WriteText(dir + "/defaults.prf", defaults) &&
         Kit_WriteText(dir + "/older.prf", defaults.substr(0, UserProfileFirstBuildBytes)) &&
         Kit_WriteText(dir + "/earlier.prf", earlier) && Kit_WriteText(dir + "/bindings.prf", bindings) &&
         Kit_WriteText(dir + "/unsafe_name.prf", unsafe);
}

// Save headers as the save code builds them, whole and spoilt.
bool Kit_WriteSaveHeaderCorpus(const std::string& dir) {
  // The header is built from globals, so these are set before SaveGameHeader_Build runs.
  Kez.PlayerSpecies = 2;
  OzrakEpisode = 3;
  Kez.PlayHours = 1;
  Kez.PlayMinutes = 2;
  Kez.PlaySeconds = 3899392;
  Kez.Difficulty = 1;
  SavesLeft = 23;
  // Emptied first so that the length checked below is the header's alone.
  SaveBuffer_Empty();
  SaveGameHeader_Build();
  if (SaveBuffer_Used() != static_cast<size_t>(SaveGameHeaderBytes)) return false;
  // Copied out before the buffer is emptied again.
  const std::string good(reinterpret_cast<const char*>(SaveBuffer_Data()), SaveBuffer_Used());
  SaveBuffer_Empty();
  std::string magic = good, species = good;
  magic[15] = '1';
  // Puts 7 in the byte just after the first sixteen; the good header was built with species 2.
  species[16] = 7;
  // The good header is followed by eight more bytes, while the short one stops after 27.
  return Kit_WriteText(dir + "/good.sav", good + "ULVCLOF1") && Kit_WriteText(dir + "/short.sav", good.substr(0, 27)) &&
         Kit_WriteText(dir + "/magic.sav", magic) && Kit_WriteText(dir + "/species.sav", species);
}
