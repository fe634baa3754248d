#include "kez/win95/levelnames.h"

char CurrentLevelName[32] = "vorrbit6";
