#pragma once
// The Ozrak's weapon functions.
#include <cstdint>

// The claws' attack phase, 0..2 (saved in block 18).
extern int32_t OzrakAttackPhase;

struct StrategyBlock;
// The object whose head the Ozrak can bite now, or null.
StrategyBlock* Ozrak_FindBiteTarget();
