#pragma once
// Objects for the NPC tests and benchmarks, made straight into the pools.
#include "win95/fixed.h"

struct StrategyBlock;

namespace npc_test {

// An object of the type with a dynamics block (the player's template for
// type 1, else the NPC's) at the point, facing +z, and a display block
// there when near; its containing module found; data may be null. Null
// when the strategy pool is empty.
StrategyBlock* MakeTestObject(int type, Vector at, bool near, void* data = nullptr);

}  // namespace npc_test
