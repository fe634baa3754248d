#include "engine/emit.h"

int32_t CheatModeAlpha;
