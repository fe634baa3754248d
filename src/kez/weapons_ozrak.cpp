#include "kez/weapons_ozrak.h"

int32_t OzrakAttackPhase;
