#pragma once
// A grid across x and z over the active display blocks, so that a blast's
// area, and whatever else asks which blocks stand near a point, visits the
// blocks near it rather than the whole list. It lives while a behaviour
// pass runs (BlockGrid_Begin to BlockGrid_End) and is made when first
// asked; within the pass a block that moves, or whose shape, size or model
// changes, is entered again (BlockGrid_Moved), and a block taken or freed
// has it made afresh at the next question. Outside a pass, and whenever it
// cannot answer, callers walk the whole list.
#include <cstdint>

#include "engine/dblocks.h"
#include "kez/strategy.h"
#include "win95/fixed.h"

// One bit per index of ActiveDisplayBlocks: index i at bit i % 64 of word i / 64.
constexpr int BlockGridWords = (MaxDisplayBlocks + 63) / 64;
// One bit per record of the objects' pool, by StrategyBlock_PoolIndexOf.
constexpr int BlockGridObjectWords = (MaxStrategyBlocks + 63) / 64;

void BlockGrid_Begin();
void BlockGrid_End();
// Enters the block again where it stands now, with the shape, size and
// model it has now; nothing outside a pass or before the grid is made.
void BlockGrid_Moved(const DisplayBlock* block);

// The radius a block's sphere has: its shape's when the shape list holds
// it, else the block's own.
int32_t DisplayBlock_SphereRadius(const DisplayBlock* block);

// Sets in near every block whose sphere may come within reach of centre
// (its centre no farther than reach plus its radius), and every model, the
// player and every block whose sphere the grid cannot place; a superset, so
// callers keep their own tests. Answers false, leaving near as it was, when
// there is no grid.
bool BlockGrid_Near(const Vector& centre, int64_t reach, uint64_t near[BlockGridWords]);

// Marks in objects every object of the pool whose block the grid names
// near enough that its dynamics may stand within reach of centre on x and
// z: the reach is widened by the most any object's dynamics stood off its
// block, across, when the block was last entered. A superset, so callers
// keep their own tests; objects outside the pool are never marked, and
// callers test them all. Answers false when there is no grid.
bool BlockGrid_NearObjects(const Vector& centre, int64_t reach, uint64_t objects[BlockGridObjectWords]);
