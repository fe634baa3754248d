// The profile file's bytes: the record field by field, and the reader's
// three layouts (current, an older build's shorter file, the earlier one).
#include <bit>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "frontend/profiles.h"
#include "kez/savegame.h"
#include "win95/logfile.h"

namespace {

// One list of the record's fields for both directions, so writer and reader
// cannot disagree on the layout.
struct Out {
  SaveWriter w;
  void Bytes(const void* p, size_t n) { w.Raw(p, n); }
  void I32(const int32_t& v) { w.I32(v); }
  void I64(const int64_t& v) {
    w.U32(static_cast<uint32_t>(static_cast<uint64_t>(v)));
    w.U32(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
  }
};

struct In {
  SaveReader r;
  void Bytes(void* p, size_t n) { r.Raw(p, n); }
  void I32(int32_t& v) { v = r.I32(); }
  void I64(int64_t& v) {
    uint64_t low = r.U32();
    uint64_t high = r.U32();
    v = static_cast<int64_t>(low | high << 32);
  }
};

// A word or an array of words, stored little-endian: on a little-endian host
// the file's bytes are the memory's, so an array goes in one copy (the best
// runs alone are 11008 words).
template <class IO, class W>
void Words(IO& io, W& words) {
  if constexpr (!std::is_array_v<W>)
    io.I32(words);
  else if constexpr (std::endian::native == std::endian::little)
    io.Bytes(&words, sizeof words);
  else
    for (auto& w : words) Words(io, w);
}

template <class IO, class P>
void Fields(IO& io, P& p) {
  io.Bytes(p.Name, sizeof p.Name);
  io.I64(p.TimeStamp);
  io.Bytes(p.Reserved24, sizeof p.Reserved24);
  io.Bytes(p.MarineEpisodes, sizeof p.MarineEpisodes);
  io.Bytes(p.VorrakEpisodes, sizeof p.VorrakEpisodes);
  io.Bytes(p.OzrakEpisodes, sizeof p.OzrakEpisodes);
  io.Bytes(p.CheatModes, sizeof p.CheatModes);
  io.Bytes(p.Reserved113, sizeof p.Reserved113);
  // Offsets 124..146: one byte each.
  io.Bytes(&p.GammaLevel, 1);
  io.Bytes(&p.DisplayBits, 1);
  io.Bytes(&p.Reserved126, 1);
  io.Bytes(&p.SnapTurnAngle, 1);
  io.Bytes(&p.SmoothTurnSpeed, 1);
  io.Bytes(&p.Zero129, 1);
  io.Bytes(&p.ComfortVignette, 1);
  io.Bytes(&p.VignetteStrength, 1);
  io.Bytes(&p.AllWeaponsCheat, 1);
  io.Bytes(&p.Invincibility, 1);
  io.Bytes(p.EnemySpeedLoss, sizeof p.EnemySpeedLoss);
  io.Bytes(&p.HudSizeReduction, 1);
  io.Bytes(&p.Zero138, 1);
  io.Bytes(&p.AnisotropyLevel, 1);
  io.Bytes(&p.TextureFilter, 1);
  io.Bytes(&p.NpotMipmaps, 1);
  io.Bytes(&p.HeadsetRefreshRate, 1);
  io.Bytes(&p.DesktopMirror, 1);
  io.Bytes(&p.ClimbVignetteOff, 1);
  io.Bytes(&p.ClimbVignetteStrengthPlus1, 1);
  io.Bytes(&p.ShowMarineLeftArmOff, 1);
  io.Bytes(p.ControllerActions, sizeof p.ControllerActions);
  io.Bytes(p.Reserved183, sizeof p.Reserved183);
  io.Bytes(&p.DeadZoneLeftXPlus1, 1);
  io.Bytes(&p.WorldScalePlus1, 1);
  io.Bytes(&p.MessageTimeout, 1);
  io.Bytes(&p.ReverbStrength, 1);
  io.Bytes(p.Reserved190, sizeof p.Reserved190);
  io.I32(p.MusicVolume);
  io.Bytes(p.PlayerNameText, sizeof p.PlayerNameText);
  io.I32(p.MovieVolume);
  io.I32(p.SoundVolume);
  io.I32(p.InLevelVideos);
  io.I32(p.IntroMovies);
  Words(io, p.DetailLevels);
  io.Bytes(p.KeyTables, sizeof p.KeyTables);
  Words(io, p.ControlSettings);
  Words(io, p.JoystickSettings);
  Words(io, p.BestRuns);
  // The fields of later builds, from offset 44560.
  io.Bytes(p.GamepadButtons, sizeof p.GamepadButtons);
  io.Bytes(&p.StickSensitivityYPlus1, 1);
  io.Bytes(&p.StickSensitivityXPlus1, 1);
  io.Bytes(&p.InvertStickYPlus1, 1);
  io.Bytes(&p.SwapSticks, 1);
  io.Bytes(&p.DeadZoneRightXPlus1, 1);
  io.Bytes(&p.MessageTextSize, 1);
  io.Bytes(&p.MenuBackgroundVideoOff, 1);
  io.Bytes(&p.AutoTwoHandedWeaponsOff, 1);
  io.Bytes(&p.DisableJetpack, 1);
  io.Bytes(&p.Zero44617, 1);
  io.Bytes(&p.LeftHanded, 1);
  io.Bytes(&p.DeadZoneLeftYPlus1, 1);
  io.Bytes(&p.DeadZoneRightYPlus1, 1);
  io.Bytes(p.ControllerAction12, sizeof p.ControllerAction12);
  io.Bytes(&p.StayOnWallsWhileHeld, 1);
  io.Bytes(&p.OpposingGripHoldOff, 1);
  io.Bytes(&p.EyeSeparationPlus1, 1);
  io.Bytes(&p.SittingMode, 1);
  io.Bytes(&p.PhysicalMeleeOff, 1);
  io.Bytes(&p.Reserved44629, 1);
  io.Bytes(&p.HudOffsets, 1);
  io.Bytes(&p.Reserved44631, 1);
}

uint16_t Word(const uint8_t* bytes, int at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }

// The earlier layout kept a SYSTEMTIME at 16: year, month, day of the week,
// day, hour, minute, second (the milliseconds are not looked at).
bool HoldsSystemTime(const uint8_t* bytes) {
  const int year = Word(bytes, 16), month = Word(bytes, 18), day = Word(bytes, 22);
  const int hour = Word(bytes, 24), minute = Word(bytes, 26), second = Word(bytes, 28);
  return year >= 1998 && year <= 2100 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 &&
         minute <= 59 && second <= 59;
}

// The earlier layout's data starts at 40; the current one keeps it from 44.
constexpr size_t EarlierDataAt = 40, CurrentDataAt = 44;

// A name printable in a log line: control bytes shown as '?'.
void Printable(const char* name, char* out, size_t size) {
  size_t n = 0;
  for (; name[n] && n + 1 < size; ++n) out[n] = static_cast<unsigned char>(name[n]) < 32 || name[n] == 127 ? '?' : name[n];
  out[n] = 0;
}

}  // namespace

void UserProfile_Encode(const KEZ_USER_PROFILE* profile, uint8_t* bytes) {
  Out out{SaveWriter(bytes, UserProfileBytes)};
  Fields(out, *profile);
}

bool UserProfile_Decode(const uint8_t* bytes, size_t count, const char* path, const char* fileStem,
                        KEZ_USER_PROFILE* profile) {
  if (count > static_cast<size_t>(UserProfileBytes)) count = UserProfileBytes;
  // A whole file of the current layout is read where it lies; the others are
  // first laid out as one, the missing fields zero.
  const uint8_t* source = bytes;
  static uint8_t image[UserProfileBytes];
  if (count > EarlierDataAt && HoldsSystemTime(bytes)) {
    std::memset(image, 0, sizeof image);
    std::memcpy(image, bytes, 16);
    const size_t n = count - EarlierDataAt < UserProfileBytes - CurrentDataAt ? count - EarlierDataAt
                                                                               : UserProfileBytes - CurrentDataAt;
    std::memcpy(image + CurrentDataAt, bytes + EarlierDataAt, n);
    source = image;
    Log_Printf("PROFILE: '%s' is from the original game - converted", path);
  } else {
    if (count < static_cast<size_t>(UserProfileFirstBuildBytes)) return false;
    if (count < static_cast<size_t>(UserProfileBytes)) {
      std::memcpy(image, bytes, count);
      std::memset(image + count, 0, UserProfileBytes - count);
      source = image;
      Log_Printf("PROFILE: '%s' is from an older build (%u of %u bytes) - loaded, newer settings defaulted", path,
                 static_cast<unsigned>(count), static_cast<unsigned>(UserProfileBytes));
    }
  }
  In in{SaveReader(source, UserProfileBytes)};
  Fields(in, *profile);
  // The name is 15 characters at most, whatever the file holds.
  profile->Name[UserProfileNameChars] = 0;

  // The name becomes the file name of every later write and deletion, so a
  // stored name that would leave user_profiles/ gives way to the file's own.
  if (UserProfile_NameIsSafe(profile->Name)) return true;
  char shown[2 * UserProfileNameChars];
  Printable(profile->Name, shown, sizeof shown);
  if (fileStem && std::strlen(fileStem) <= static_cast<size_t>(UserProfileNameChars) &&
      UserProfile_NameIsSafe(fileStem)) {
    std::memset(profile->Name, 0, sizeof profile->Name);
    std::memcpy(profile->Name, fileStem, std::strlen(fileStem));
    Log_Printf("PROFILE: '%s' holds the unusable name '%s' - named after its file", path, shown);
    return true;
  }
  Log_Printf("PROFILE: '%s' holds the unusable name '%s' - skipped", path, shown);
  return false;
}
