#pragma once
// A coarse grid over the boxes of this frame's movers, so that a gatherer
// visits the movers near its bounds instead of the whole list. It is built
// once the frame's mover list is sorted and lives until the frame's moves
// end; a mover whose box changes is entered again. Outside that, and
// whenever it cannot answer, callers walk the whole list.
#include "kez/collision.h"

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
