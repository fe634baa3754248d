#include "frontend/profiles.h"

KEZ_USER_PROFILE* CurrentUserProfile;

const char* UserProfile_Name(const KEZ_USER_PROFILE* profile) {
  // stand-in: the record is not defined yet; its name field is its first 16 bytes.
  static char name[16];
  name[0] = 0;
  if (!profile) return name;
  const char* bytes = reinterpret_cast<const char*>(profile);
  int n = 0;
  while (n < 15 && bytes[n]) {
    name[n] = bytes[n];
    ++n;
  }
  name[n] = 0;
  return name;
}
