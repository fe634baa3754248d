#pragma once
// A coarse grid over the boxes of this frame's movers, so that a gatherer
// visits the movers near its bounds instead of the whole list. It is built
// once the frame's mover list is sorted and lives until the frame's moves
// end; a mover whose box changes is entered again. Outside that, and
// whenever it cannot answer, callers walk the whole list.
#include "kez/collision.h"

struct DisplayBlock;
struct DynBlock;
struct StrategyBlock;

// What a gatherer reads of another mover, in one cache line: looking at a
// neighbour then costs one read instead of a walk through its strategy,
// dynamics and display blocks. Holds the mover's box and the fields the
// frame's moves never change; the grid keeps one per mover, entered again
// with its box.
struct alignas(64) MoverSummary {
  CollisionBounds Box;  // corner 7 to corner 0
  uint32_t Flags;       // the dynamics flags that choose who meets whom
  int32_t BehaviourType;
  int32_t Shape;
  bool NotDrawn;      // the display block's flag
  bool RuleCorners;   // the eight corners follow the corner rule from 0 and 7
  bool OwnsDisplay;   // the display block's strategy is the mover
  StrategyBlock* Mover;
  DynBlock* Dyn;
  DisplayBlock* Display;
};

// The summary of a mover that has both a dynamics and a display block.
MoverSummary MoverGrid_Describe(StrategyBlock* mover);

// Builds the grid over DynamicsMovers[0 .. NumDynamicsMovers).
void MoverGrid_Build();
// Enters the mover at this index of DynamicsMovers again after its box changed.
void MoverGrid_Update(int index);
// Drops the grid; queries answer -1 until the next build.
void MoverGrid_Clear();
// Writes to out the indices into DynamicsMovers, largest first, of every
// mover whose box (corner 7 to corner 0) may meet the bounds, touching
// included, and answers their count; a superset, so callers keep their own
// tests. Answers -1 when the grid is not built or the bounds are too wide
// to be worth it. out must hold NumDynamicsMovers entries.
int MoverGrid_Query(const CollisionBounds& bounds, int* out);
// At least as many as a query for the bounds answers, found without
// looking at the boxes; -1 when a query would answer -1.
int MoverGrid_Bound(const CollisionBounds& bounds);
// Whether the corners of every mover as last entered follow the corner
// rule from corners 0 and 7, so that each box lies within its bounds.
bool MoverGrid_AllRuleCorners();
// Changes whenever the grid is built or dropped or a mover is entered
// again: an answer stays good while it does not change.
uint32_t MoverGrid_Version();
// The summary of the mover at this index of DynamicsMovers as last entered;
// only for indices a query has just answered.
const MoverSummary& MoverGrid_Summary(int index);
