#include "kez/win95/levelnames.h"

char CurrentLevelName[32] = "vorrbit6";
int EnvironmentSettingsFlags = 0;
