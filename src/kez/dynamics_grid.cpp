#include "kez/dynamics_grid.h"

#include <algorithm>
#include <cstdint>

#include "engine/dblocks.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/strategy.h"

namespace {

// A flat grid across x and z over the area the movers stand in when the
// frame starts; cells at the rim also take everything beyond it, so boxes
// and bounds outside the area still find each other. Levels spread far
// more across than up, so height is left to the box test. Each mover is
// entered once, in the cell of its box's low x and z; a query looks as far
// back as the widest box entered this frame reaches.
constexpr int MinCellShift = 9;  // 512 units
constexpr int MaxCellsPerSide = 96;
constexpr int MaxCells = MaxCellsPerSide * MaxCellsPerSide;
// A box wider than this many cells goes on the wide list, which every
// query takes whole.
constexpr int64_t MaxCellsAcross = 4;
// Bounds over more cells than this are answered from the boxes alone.
constexpr int64_t MaxCellsPerQuery = 64;
constexpr int MaxEntries = 4 * MaxDynBlocks + 4 * MaxCells;

struct CellRange {
  int32_t LoX, HiX, LoZ, HiZ;
  int64_t Count() const { return (int64_t)(HiX - LoX + 1) * (HiZ - LoZ + 1); }
};

// One mover in its cell, with its box.
struct Entry {
  CollisionBounds Box;
  int32_t Mover;
};

bool Built;
uint32_t Version;
int32_t OriginX, OriginZ, CellShift, CellsX, CellsZ;
// The widest span in x and z of a box entered in a cell since the build.
int64_t ReachX, ReachZ;
// Each cell holds its movers in Entries[Start .. Start + Count), with room
// up to Start + Room for movers that come in during the frame; a mover
// that leaves is swapped with the cell's last.
int32_t CellStart[MaxCells], CellCount[MaxCells], CellRoom[MaxCells];
Entry Entries[MaxEntries];
// Movers whose boxes are too wide for the cells, taken whole by every query.
Entry WideEntries[MaxDynBlocks];
int NumWideEntries;
// Where each mover is entered: its cell, or -1 for the wide list.
int32_t CellOfMover[MaxDynBlocks];

int32_t CellOf(int64_t v, int32_t origin, int32_t cells) {
  const int64_t c = (v - origin) >> CellShift;
  return (int32_t)std::clamp<int64_t>(c, 0, cells - 1);
}

int64_t SpanOf(int32_t a, int32_t b) { return std::abs((int64_t)a - b); }

// The cell a box is entered in, or -1 when it is too wide.
int32_t HomeOf(const CollisionBounds& b) {
  if ((SpanOf(b.MinX, b.MaxX) >> CellShift) >= MaxCellsAcross || (SpanOf(b.MinZ, b.MaxZ) >> CellShift) >= MaxCellsAcross)
    return -1;
  return CellOf(std::min(b.MinX, b.MaxX), OriginX, CellsX) +
         CellOf(std::min(b.MinZ, b.MaxZ), OriginZ, CellsZ) * CellsX;
}

// The cells whose boxes may meet the bounds: a box meets them only when
// its low x lies between the bounds' low x less the widest span and their
// high x (an inverted box's low x within the bounds), and so for z.
CellRange RangeOf(const CollisionBounds& b) {
  const int32_t loX = std::min(b.MinX, b.MaxX), hiX = std::max(b.MinX, b.MaxX);
  const int32_t loZ = std::min(b.MinZ, b.MaxZ), hiZ = std::max(b.MinZ, b.MaxZ);
  return {CellOf(loX - ReachX, OriginX, CellsX), CellOf(hiX, OriginX, CellsX), CellOf(loZ - ReachZ, OriginZ, CellsZ),
          CellOf(hiZ, OriginZ, CellsZ)};
}

// Boxes meet; touching counts. Without branches: most boxes a query
// looks at miss it, in no order a predictor could learn.
bool Meets(const CollisionBounds& a, const CollisionBounds& b) {
  return (a.MinX <= b.MaxX) & (b.MinX <= a.MaxX) & (a.MinY <= b.MaxY) & (b.MinY <= a.MaxY) & (a.MinZ <= b.MaxZ) &
         (b.MinZ <= a.MaxZ);
}

MoverSummary Summaries[MaxDynBlocks];
// Movers whose summaries say their corners do not follow the rule.
int NumIrregular;

// The mover's box as last entered: its own box from the build on.
const CollisionBounds& BoxOf(int index) { return Summaries[index].Box; }

// The grid's area: the movers' boxes, in cells as small as the side limit
// allows.
void PlaceGrid() {
  int64_t minX = INT32_MAX, maxX = INT32_MIN, minZ = INT32_MAX, maxZ = INT32_MIN;
  for (int i = 0; i < NumDynamicsMovers; ++i) {
    const CollisionBounds b = BoxOf(i);
    minX = std::min<int64_t>(minX, std::min(b.MinX, b.MaxX));
    maxX = std::max<int64_t>(maxX, std::max(b.MinX, b.MaxX));
    minZ = std::min<int64_t>(minZ, std::min(b.MinZ, b.MaxZ));
    maxZ = std::max<int64_t>(maxZ, std::max(b.MinZ, b.MaxZ));
  }
  if (NumDynamicsMovers == 0) minX = maxX = minZ = maxZ = 0;
  CellShift = MinCellShift;
  while (((maxX - minX) >> CellShift) >= MaxCellsPerSide || ((maxZ - minZ) >> CellShift) >= MaxCellsPerSide)
    ++CellShift;
  OriginX = (int32_t)minX, OriginZ = (int32_t)minZ;
  CellsX = (int32_t)((maxX - minX) >> CellShift) + 1;
  CellsZ = (int32_t)((maxZ - minZ) >> CellShift) + 1;
}

// The summary's box and corner rule from the block's corners.
void TakeCorners(MoverSummary& s, const DynBlock* d) {
  const Vector* c = d->Corners;
  const Vector &hi = c[0], &lo = c[7];
  bool rule = true;
  for (int k = 1; k < 7; ++k)
    rule &= (c[k].x == (k & 4 ? lo.x : hi.x)) & (c[k].y == (k & 2 ? lo.y : hi.y)) & (c[k].z == (k & 1 ? lo.z : hi.z));
  s.Box = {lo.x, hi.x, lo.y, hi.y, lo.z, hi.z};
  s.RuleCorners = rule;
}

// Enters the mover with the box of its summary; false when its cell has no room.
bool Enter(int index) {
  const CollisionBounds box = Summaries[index].Box;
  const int32_t c = HomeOf(box);
  CellOfMover[index] = c;
  if (c < 0) {
    WideEntries[NumWideEntries++] = {box, index};
    return true;
  }
  if (CellCount[c] == CellRoom[c]) return false;
  Entries[CellStart[c] + CellCount[c]++] = {box, index};
  ReachX = std::max(ReachX, SpanOf(box.MinX, box.MaxX));
  ReachZ = std::max(ReachZ, SpanOf(box.MinZ, box.MaxZ));
  return true;
}

void Leave(int index) {
  auto drop = [index](Entry* list, int32_t& count) {
    for (int k = 0; k < count; ++k)
      if (list[k].Mover == index) {
        list[k] = list[--count];
        return;
      }
  };
  const int32_t c = CellOfMover[index];
  if (c < 0)
    drop(WideEntries, NumWideEntries);
  else
    drop(Entries + CellStart[c], CellCount[c]);
}

// Movers, largest index first, whose boxes meet the bounds, from the
// cells that may hold them.
int QueryCells(const CollisionBounds& bounds, const CellRange& r, int* out) {
  // Without branches: most boxes a query looks at miss it, in no order a
  // predictor could learn. Each is written and kept only when it meets.
  int n = 0;
  for (int32_t z = r.LoZ; z <= r.HiZ; ++z)
    for (int32_t x = r.LoX; x <= r.HiX; ++x) {
      const int c = z * CellsX + x;
      const Entry* e = Entries + CellStart[c];
      for (int k = 0, count = CellCount[c]; k < count; ++k) {
        out[n] = e[k].Mover;
        n += Meets(e[k].Box, bounds);
      }
    }
  for (int w = 0; w < NumWideEntries; ++w) {
    out[n] = WideEntries[w].Mover;
    n += Meets(WideEntries[w].Box, bounds);
  }
  // Few meet: sorted in place, largest index first, as the full walk
  // visits them.
  for (int i = 1; i < n; ++i) {
    const int mover = out[i];
    int k = i;
    for (; k > 0 && out[k - 1] < mover; --k) out[k] = out[k - 1];
    out[k] = mover;
  }
  return n;
}

// Movers of the list, largest index first, whose boxes meet the bounds.
int ScanBoxes(const CollisionBounds& bounds, int* out) {
  int n = 0;
  for (int i = NumDynamicsMovers - 1; i >= 0; --i)
    if (Meets(BoxOf(i), bounds)) out[n++] = i;
  return n;
}

}  // namespace

MoverSummary MoverGrid_Describe(StrategyBlock* mover) {
  const DynBlock* d = mover->DynPtr;
  constexpr uint32_t choosing =
      DynFlag_Pusher | DynFlag_SceneryOnly | DynFlag_Pickup | DynFlag_IgnoreOwnType | DynFlag_IgnorePlayer;
  MoverSummary s = {};
  TakeCorners(s, d);
  s.Flags = d->Flags & choosing;
  s.BehaviourType = mover->BehaviourType;
  s.Shape = d->Shape;
  s.NotDrawn = (mover->DisplayPtr->Flags & DBFlag_NotDrawn) != 0;
  s.OwnsDisplay = mover->DisplayPtr->Strategy == mover;
  s.Mover = mover;
  s.Dyn = mover->DynPtr;
  s.Display = mover->DisplayPtr;
  return s;
}

const MoverSummary& MoverGrid_Summary(int index) { return Summaries[index]; }

void MoverGrid_Build() {
  Built = false;
  ++Version;
  NumIrregular = 0;
  for (int i = 0; i < NumDynamicsMovers; ++i) {
    // The box adder reads the box through the display block: the grid
    // holds for the frame only when that box is the mover's own.
    StrategyBlock* sb = DynamicsMovers[i];
    if (!sb->DynPtr || !sb->DisplayPtr || sb->DisplayPtr->Strategy != sb) return;
    Summaries[i] = MoverGrid_Describe(sb);
    NumIrregular += !Summaries[i].RuleCorners;
  }
  PlaceGrid();
  ReachX = ReachZ = 0;
  const int cells = CellsX * CellsZ;
  std::fill(CellCount, CellCount + cells, 0);
  for (int i = 0; i < NumDynamicsMovers; ++i) {
    const int32_t c = HomeOf(BoxOf(i));
    if (c >= 0) ++CellCount[c];
  }
  // Room for as many again, and a few for empty cells.
  int64_t total = 0;
  for (int c = 0; c < cells; ++c) {
    CellStart[c] = (int32_t)total;
    CellRoom[c] = 2 * CellCount[c] + 4;
    total += CellRoom[c];
    CellCount[c] = 0;
  }
  if (total > MaxEntries) return;
  NumWideEntries = 0;
  for (int i = 0; i < NumDynamicsMovers; ++i)
    if (!Enter(i)) return;
  Built = true;
}

void MoverGrid_Update(int index) {
  if (!Built || index < 0 || index >= NumDynamicsMovers) return;
  ++Version;
  // Only the box moves inside a frame.
  NumIrregular -= !Summaries[index].RuleCorners;
  TakeCorners(Summaries[index], DynamicsMovers[index]->DynPtr);
  NumIrregular += !Summaries[index].RuleCorners;
  Leave(index);
  // A crowd that outgrows its cell gets a grid laid out afresh.
  if (!Enter(index)) MoverGrid_Build();
}

void MoverGrid_Clear() {
  Built = false;
  ++Version;
}

uint32_t MoverGrid_Version() { return Version; }

int MoverGrid_Bound(const CollisionBounds& bounds) {
  if (!Built) return -1;
  if (bounds.MinX > bounds.MaxX || bounds.MinY > bounds.MaxY || bounds.MinZ > bounds.MaxZ) return -1;
  const CellRange r = RangeOf(bounds);
  if (r.Count() > MaxCellsPerQuery) return NumDynamicsMovers;
  int n = NumWideEntries;
  for (int32_t z = r.LoZ; z <= r.HiZ; ++z)
    for (int32_t x = r.LoX; x <= r.HiX; ++x) n += CellCount[z * CellsX + x];
  return n;
}

bool MoverGrid_AllRuleCorners() { return Built && NumIrregular == 0; }

int MoverGrid_Query(const CollisionBounds& bounds, int* out) {
  if (!Built) return -1;
  // Inverted bounds are left to the full walk, which has its own answer
  // for them.
  if (bounds.MinX > bounds.MaxX || bounds.MinY > bounds.MaxY || bounds.MinZ > bounds.MaxZ) return -1;
  const CellRange r = RangeOf(bounds);
  return r.Count() > MaxCellsPerQuery ? ScanBoxes(bounds, out) : QueryCells(bounds, r, out);
}
