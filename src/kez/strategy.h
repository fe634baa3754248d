#pragma once
// The object spine: strategy blocks.

// Builds the free stack of strategy blocks, empties the active list and
// resets the dynamics pool and the name counter.
void StrategyBlock_InitPool();
