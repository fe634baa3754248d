#include "frontend/cheatmodes.h"

int DebugDisplayFlags = 0;
int ActiveCheatMode = 22;

void Profile_SettleNewCheatModes(KEZ_USER_PROFILE* profile) {
  // stand-in
}
