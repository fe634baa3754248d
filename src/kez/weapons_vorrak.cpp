#include "kez/weapons_vorrak.h"

int32_t BladeComboCount;
