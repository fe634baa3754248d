#include "kez/dynamics_grid.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "engine/dblocks.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/strategy.h"

namespace {

// Cells 512 units across and 2048 high: levels spread far more across
// than up, and a standing character's box takes at most 3 by 2 by 3.
constexpr int CellShift[3] = {9, 11, 9};
// A box over more cells than this goes on the wide list, which every
// query takes whole.
constexpr int64_t MaxCellsPerBox = 36;
// Bounds over more cells than this are answered by the caller's full walk.
constexpr int64_t MaxCellsPerQuery = 64;
constexpr int NumBuckets = 4096;
constexpr int MaxEntries = 65536;
constexpr int MaxWideEntries = 2 * MaxDynBlocks;

struct CellRange {
  int32_t Lo[3], Hi[3];
  int64_t Count() const { return (int64_t)(Hi[0] - Lo[0] + 1) * (Hi[1] - Lo[1] + 1) * (Hi[2] - Lo[2] + 1); }
};

// One mover in one cell; an entry whose version is older than its mover's
// is left behind by a later update and skipped.
struct Entry {
  int32_t Cell[3];
  int32_t Mover;
  int32_t Version;
  int32_t Next;
};

struct WideEntry {
  int32_t Mover;
  int32_t Version;
};

bool Built;
int32_t Heads[NumBuckets];
Entry Entries[MaxEntries];
int NumEntries;
WideEntry WideEntries[MaxWideEntries];
int NumWideEntries;
int32_t Versions[MaxDynBlocks];
int32_t Seen[MaxDynBlocks];
int32_t QueryStamp;

CellRange RangeOf(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY, int32_t minZ, int32_t maxZ) {
  const int32_t lo[3] = {minX, minY, minZ}, hi[3] = {maxX, maxY, maxZ};
  CellRange r;
  for (int a = 0; a < 3; ++a) {
    r.Lo[a] = std::min(lo[a], hi[a]) >> CellShift[a];
    r.Hi[a] = std::max(lo[a], hi[a]) >> CellShift[a];
  }
  return r;
}

int Bucket(const int32_t* cell) {
  const uint32_t h = (uint32_t)cell[0] * 73856093u ^ (uint32_t)cell[1] * 19349663u ^ (uint32_t)cell[2] * 83492791u;
  return (int)(h & (NumBuckets - 1));
}

// Enters the mover's current box; a full table leaves the grid unbuilt.
void Enter(int index) {
  const DynBlock* d = DynamicsMovers[index]->DynPtr;
  const Vector& c0 = d->Corners[0];
  const Vector& c7 = d->Corners[7];
  const CellRange r = RangeOf(c7.x, c0.x, c7.y, c0.y, c7.z, c0.z);
  const int32_t version = Versions[index];
  if (r.Count() > MaxCellsPerBox) {
    if (NumWideEntries >= MaxWideEntries) {
      Built = false;
      return;
    }
    WideEntries[NumWideEntries++] = {index, version};
    return;
  }
  if (NumEntries + r.Count() > MaxEntries) {
    Built = false;
    return;
  }
  int32_t cell[3];
  for (cell[0] = r.Lo[0]; cell[0] <= r.Hi[0]; ++cell[0])
    for (cell[1] = r.Lo[1]; cell[1] <= r.Hi[1]; ++cell[1])
      for (cell[2] = r.Lo[2]; cell[2] <= r.Hi[2]; ++cell[2]) {
        const int b = Bucket(cell);
        Entries[NumEntries] = {{cell[0], cell[1], cell[2]}, index, version, Heads[b]};
        Heads[b] = NumEntries++;
      }
}

int32_t NextStamp() {
  if (++QueryStamp == INT32_MAX) {
    std::fill(Seen, Seen + MaxDynBlocks, 0);
    QueryStamp = 1;
  }
  return QueryStamp;
}

}  // namespace

void MoverGrid_Build() {
  Built = true;
  std::fill(Heads, Heads + NumBuckets, -1);
  NumEntries = NumWideEntries = 0;
  for (int i = 0; i < NumDynamicsMovers && Built; ++i) {
    // The box adder reads the box through the display block: the grid
    // holds for the frame only when that box is the mover's own.
    const StrategyBlock* sb = DynamicsMovers[i];
    if (!sb->DynPtr || !sb->DisplayPtr || sb->DisplayPtr->Strategy != sb) {
      Built = false;
      break;
    }
    Versions[i] = 0;
    Enter(i);
  }
}

void MoverGrid_Update(int index) {
  if (!Built || index < 0 || index >= NumDynamicsMovers) return;
  ++Versions[index];
  Enter(index);
}

void MoverGrid_Clear() { Built = false; }

int MoverGrid_Query(const CollisionBounds& bounds, int* out) {
  if (!Built) return -1;
  const CellRange r = RangeOf(bounds.MinX, bounds.MaxX, bounds.MinY, bounds.MaxY, bounds.MinZ, bounds.MaxZ);
  // Inverted bounds meet nothing, but the full walk answers that alike.
  if (bounds.MinX > bounds.MaxX || bounds.MinY > bounds.MaxY || bounds.MinZ > bounds.MaxZ) return -1;
  if (r.Count() > MaxCellsPerQuery) return -1;
  const int32_t stamp = NextStamp();
  int n = 0;
  auto take = [&](int32_t mover, int32_t version) {
    if (version != Versions[mover] || Seen[mover] == stamp) return;
    Seen[mover] = stamp;
    out[n++] = mover;
  };
  int32_t cell[3];
  for (cell[0] = r.Lo[0]; cell[0] <= r.Hi[0]; ++cell[0])
    for (cell[1] = r.Lo[1]; cell[1] <= r.Hi[1]; ++cell[1])
      for (cell[2] = r.Lo[2]; cell[2] <= r.Hi[2]; ++cell[2])
        for (int e = Heads[Bucket(cell)]; e >= 0; e = Entries[e].Next) {
          const Entry& entry = Entries[e];
          if (entry.Cell[0] == cell[0] && entry.Cell[1] == cell[1] && entry.Cell[2] == cell[2])
            take(entry.Mover, entry.Version);
        }
  for (int w = 0; w < NumWideEntries; ++w) take(WideEntries[w].Mover, WideEntries[w].Version);
  std::sort(out, out + n, std::greater<int>());
  return n;
}
