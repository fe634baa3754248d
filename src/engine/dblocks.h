#pragma once
// Display-block, light-block and texture-animation pools.

struct DisplayBlock;
struct StrategyBlock;

// The local player's display block (made with the map objects).
extern DisplayBlock* PlayerDisplayBlock;

// Builds the engine pools at program start.
void InitialiseRenderer();
// The strategy block a display block belongs to, or null.
StrategyBlock* DisplayBlock_StrategyBlock(const DisplayBlock* block);
