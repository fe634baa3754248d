// One profile file's bytes through the reader, applied to the game's
// settings and stored back: whatever the file holds, the reader reads no
// byte past it, a profile it keeps has a name that stays inside
// user_profiles/, and every setting applied lies within what its menu row
// and its users can take.
#include <cstdint>
#include <cstring>
#include <vector>

#include "alloc_bound.h"
#include "engine/decals.h"
#include "frontend/menus.h"
#include "frontend/profiles.h"
#include "kez/gamesound.h"
#include "platform/gamepad.h"
#include "platform/movie.h"
#include "platform/music.h"
#include "platform/render_batch.h"
#include "platform/window.h"
#include "win95/logfile.h"

namespace {

void Quiet(const char*) {}
const LogBackend QuietLog = {nullptr, nullptr, Quiet};

bool Within(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

bool BindingsUsable() {
  for (int s = 0; s < GamepadSpecies; ++s)
    for (int a = 0; a < GamepadActions; ++a) {
      const int32_t pad = GamepadBindings[s][a], controller = ControllerActionBindings[s][a];
      if (!Within(pad, 0, 127) || !Within(pad & ~PAD_LONG_PRESS, 0, 24)) return false;
      if (!Within(controller, 0, 127) || !Within(controller & ~PAD_LONG_PRESS, 0, 18)) return false;
    }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Log_SetBackend(&QuietLog);
  static KEZ_USER_PROFILE profile;
  profile = KEZ_USER_PROFILE{};
  UserProfile_SetDefaults(&profile);
  // A copy of the exact size, so a read past the end is caught.
  std::vector<uint8_t> file(data, data + size);
  bool kept;
  {
    fuzz_bound::Guard bound(size, 1);
    kept = UserProfile_Decode(file.data(), file.size(), "user_profiles/fuzz.prf", "fuzz", &profile);
  }
  if (!kept) return 0;
  if (!UserProfile_NameIsSafe(profile.Name)) __builtin_trap();
  CurrentUserProfile = &profile;
  ApplyUserProfile();
  CurrentUserProfile = nullptr;
  const DetailSettings& d = DetailLevels;
  const bool ranges = Within(d.Decals, 0, 3) && Within(d.Glows, 0, 1) && Within(d.SectionDecals, 0, 1) &&
                      Within(d.ExplosionContact, 0, 1) && Within(d.Models, 0, 3) && Within(d.Effects, 0, 1) &&
                      Within(SoundVolume, 0, 127) && Within(MusicVolume, 0, 127) && Within(MovieVolume, 0, 128) &&
                      Within(AntiAliasing, 0, 2) && Within(AnisotropicFilteringOption, 0, 4) &&
                      Within(TextureFilteringOption, 0, 2) && Within(NpotTextureMipmapsOption, 0, 1) &&
                      Within(WorldScaleSetting, 0, 10) && Within(HudOffsetX, 0, 10) && Within(HudOffsetY, 0, 10) &&
                      Within(MouseXSensitivity, 0, 192) && Within(JoystickLookXScale, 0, 1000) &&
                      std::strlen(PlayerNameText) <= static_cast<size_t>(PlayerNameChars);
  if (!ranges || !BindingsUsable()) __builtin_trap();
  static uint8_t bytes[UserProfileBytes];
  UserProfile_StoreSettings(&profile);
  UserProfile_Encode(&profile, bytes);
  return 0;
}
