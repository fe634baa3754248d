#include "frontend/profiles.h"

KEZ_USER_PROFILE* CurrentUserProfile;

int32_t MouseXSensitivity = 64;
int32_t MouseYSensitivity = 64;
int32_t MouseYMoves = 0;
int32_t MouseXTurns = 1;
int32_t InvertMouseY = 0;
int32_t JoystickYMoves = 1, JoystickXTurns = 1, InvertJoystickY = 0;
int32_t HatYMoves = 0, HatXTurns = 0, InvertHatY = 0;
int32_t RudderEnabled = 0, RudderTurnsOnly = 0;
int32_t JoystickLookAxes = 0, InvertJoystickLook = 0;
int32_t JoystickLookXScale = 32, JoystickLookYScale = 32;
int32_t StickSensitivityX = 10, StickSensitivityY = 10, InvertStickY = 0;
int32_t AllWeaponsCheat = 0, Invincibility = 0, DisableJetpack = 0;

const char* UserProfile_Name(const KEZ_USER_PROFILE* profile) {
  // The stored name need not be terminated: at most 15 characters are used.
  static char name[16];
  name[0] = 0;
  if (!profile) return name;
  int n = 0;
  while (n < 15 && profile->Name[n]) {
    name[n] = profile->Name[n];
    ++n;
  }
  name[n] = 0;
  return name;
}
