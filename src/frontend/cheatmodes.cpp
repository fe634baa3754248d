#include "frontend/cheatmodes.h"

int ActiveCheatMode = 22;

void Profile_SettleNewCheatModes(KEZ_USER_PROFILE* profile) {
  // stand-in
}
