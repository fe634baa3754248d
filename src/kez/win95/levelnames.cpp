#include "kez/win95/levelnames.h"

char CurrentLevelName[32] = "vorrbit6";

int GetCurrentLevelIndex() {
  // stand-in
  return 61;
}
int EnvironmentSettingsFlags = 0;
