#include "kez/blockgrid.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>

#include "engine/clip.h"
#include "kez/address_index.h"
#include "kez/dynblocks.h"
#include "platform/debugtext.h"

namespace {

// Cells of at least 4096 units, as many as keep the spread of the blocks
// within 64 a side; cells at the rim also take everything beyond it, so a
// block that moves out of the spread, or a question from outside it, still
// meets the others. Levels spread far more across than up: height is left
// to the callers' own tests.
constexpr int MinCellShift = 12;
constexpr int MaxCellsPerSide = 64;
constexpr int MaxCells = MaxCellsPerSide * MaxCellsPerSide;
// A sphere wider across than this many cells goes on the wide list, which
// every question takes whole.
constexpr int64_t WideCells = 2;
// So do blocks standing farther out than this: no cell would narrow them.
constexpr int64_t FarOut = int64_t(1) << 28;
// A question over more cells than this is answered with every block.
constexpr int64_t MaxCellsPerQuestion = MaxCells / 4;

bool Live;   // within a pass
bool Built;  // the grid holds the list as it stood at BuiltAt
uint32_t BuiltAt;
int32_t OriginX, OriginZ, CellShift, CellsX, CellsZ;
// The largest radius among the blocks in cells: a question looks that much farther.
int64_t Reach;
// The most an object's dynamics stood off its block across (x or z) when
// the block was entered: a question by the objects' dynamics looks that
// much farther.
int64_t DynSpread;
// Each cell's blocks, by their index in the list, linked both ways.
int16_t Head[MaxCells];
int16_t Next[MaxDisplayBlocks], Prev[MaxDisplayBlocks];
int16_t CellOfBlock[MaxDisplayBlocks];  // -1 on the wide list
uint64_t Wide[BlockGridWords];

// Each block's index in the list, by its address, for BlockGrid_Moved.
AddressIndex<2048> IndexOf;

void SetBit(uint64_t* bits, int i) { bits[i / 64] |= uint64_t(1) << (i % 64); }
void ClearBit(uint64_t* bits, int i) { bits[i / 64] &= ~(uint64_t(1) << (i % 64)); }

int32_t CellAlong(int64_t v, int32_t origin, int32_t cells) {
  return int32_t(std::clamp<int64_t>((v - origin) >> CellShift, 0, cells - 1));
}

// Blocks placed by their spheres: not models (judged by their sections) nor
// the player (by its dynamics), nor blocks too far out.
bool Placeable(const DisplayBlock* b) {
  return b && !b->HModel && b != PlayerDisplayBlock && std::abs(int64_t(b->Position.x)) <= FarOut &&
         std::abs(int64_t(b->Position.z)) <= FarOut;
}

void Enter(int i) {
  const DisplayBlock* b = ActiveDisplayBlocks[i];
  const int64_t radius = Placeable(b) ? std::max(DisplayBlock_SphereRadius(b), 0) : -1;
  if (radius < 0 || radius > (WideCells << CellShift)) {
    CellOfBlock[i] = -1;
    SetBit(Wide, i);
    return;
  }
  const int c = CellAlong(b->Position.x, OriginX, CellsX) + CellAlong(b->Position.z, OriginZ, CellsZ) * CellsX;
  CellOfBlock[i] = int16_t(c);
  if (const StrategyBlock* sb = b->Strategy; sb && sb->DisplayPtr == b && sb->DynPtr) {
    const Vector& p = sb->DynPtr->Position;
    DynSpread = std::max({DynSpread, std::abs(int64_t(p.x) - b->Position.x), std::abs(int64_t(p.z) - b->Position.z)});
  }
  Prev[i] = -1;
  Next[i] = Head[c];
  if (Head[c] >= 0) Prev[Head[c]] = int16_t(i);
  Head[c] = int16_t(i);
  Reach = std::max(Reach, radius);
}

void Leave(int i) {
  const int c = CellOfBlock[i];
  if (c < 0) {
    ClearBit(Wide, i);
    return;
  }
  if (Prev[i] >= 0)
    Next[Prev[i]] = Next[i];
  else
    Head[c] = Next[i];
  if (Next[i] >= 0) Prev[Next[i]] = Prev[i];
}

// Lays the grid over the placeable blocks' spread and enters every block.
void Build() {
  int64_t minX = INT64_MAX, maxX = INT64_MIN, minZ = INT64_MAX, maxZ = INT64_MIN;
  for (int i = 0; i < NumActiveDisplayBlocks; ++i) {
    const DisplayBlock* b = ActiveDisplayBlocks[i];
    if (!Placeable(b)) continue;
    minX = std::min<int64_t>(minX, b->Position.x), maxX = std::max<int64_t>(maxX, b->Position.x);
    minZ = std::min<int64_t>(minZ, b->Position.z), maxZ = std::max<int64_t>(maxZ, b->Position.z);
  }
  if (minX > maxX) minX = maxX = minZ = maxZ = 0;
  CellShift = MinCellShift;
  while (((maxX - minX) >> CellShift) >= MaxCellsPerSide || ((maxZ - minZ) >> CellShift) >= MaxCellsPerSide)
    ++CellShift;
  OriginX = int32_t(minX), OriginZ = int32_t(minZ);
  CellsX = int32_t((maxX - minX) >> CellShift) + 1;
  CellsZ = int32_t((maxZ - minZ) >> CellShift) + 1;
  std::fill(Head, Head + CellsX * CellsZ, int16_t(-1));
  std::fill(Wide, Wide + BlockGridWords, 0);
  Reach = 0;
  DynSpread = 0;
  for (int i = 0; i < NumActiveDisplayBlocks; ++i) Enter(i);
  IndexOf.Fill(ActiveDisplayBlocks, NumActiveDisplayBlocks);
  Built = true;
  BuiltAt = DisplayBlockListChanges;
}

void EnsureBuilt() {
  if (!Built || BuiltAt != DisplayBlockListChanges) Build();
}

}  // namespace

int32_t DisplayBlock_SphereRadius(const DisplayBlock* block) {
  const shapeheader* shape = GetShapeListEntry(block->ShapeIndex);
  return shape ? shape->Radius : block->Radius;
}

void BlockGrid_Begin() {
  Live = true;
  Built = false;
}

void BlockGrid_End() {
  Live = false;
  Built = false;
}

void BlockGrid_Moved(const DisplayBlock* block) {
  if (!Live || !Built || !block) return;
  // The list changed since: the next question makes the grid again anyway.
  if (BuiltAt != DisplayBlockListChanges) return;
  const int i = IndexOf.Find(block, ActiveDisplayBlocks);
  if (i < 0) return;
  Leave(i);
  Enter(i);
}

bool BlockGrid_Near(const Vector& centre, int64_t reach, uint64_t near[BlockGridWords]) {
  if (!Live) return false;
  EnsureBuilt();
  const int n = NumActiveDisplayBlocks;
  const int64_t span = std::max<int64_t>(reach, 0) + Reach;
  const int32_t loX = CellAlong(centre.x - span, OriginX, CellsX), hiX = CellAlong(centre.x + span, OriginX, CellsX);
  const int32_t loZ = CellAlong(centre.z - span, OriginZ, CellsZ), hiZ = CellAlong(centre.z + span, OriginZ, CellsZ);
  if (int64_t(hiX - loX + 1) * (hiZ - loZ + 1) > MaxCellsPerQuestion) {
    std::fill(near, near + BlockGridWords, 0);
    for (int w = 0; w * 64 < n; ++w) near[w] = n - w * 64 >= 64 ? ~uint64_t(0) : (uint64_t(1) << (n - w * 64)) - 1;
    return true;
  }
  std::copy(Wide, Wide + BlockGridWords, near);
  for (int32_t z = loZ; z <= hiZ; ++z)
    for (int32_t x = loX; x <= hiX; ++x)
      for (int i = Head[z * CellsX + x]; i >= 0; i = Next[i]) SetBit(near, i);
  return true;
}

bool BlockGrid_NearObjects(const Vector& centre, int64_t reach, uint64_t objects[BlockGridObjectWords]) {
  if (!Live) return false;
  EnsureBuilt();
  uint64_t near[BlockGridWords];
  BlockGrid_Near(centre, std::max<int64_t>(reach, 0) + DynSpread, near);
  std::fill(objects, objects + BlockGridObjectWords, 0);
  // StrategyBlock_PoolIndexOf's index, found here without a call per block.
  const auto pool = reinterpret_cast<uintptr_t>(StrategyBlock_PoolRecord(0));
  constexpr uintptr_t PoolBytes = uintptr_t(MaxStrategyBlocks) * sizeof(StrategyBlock);
  for (int w = 0; w < BlockGridWords; ++w)
    for (uint64_t bits = near[w]; bits; bits &= bits - 1) {
      const DisplayBlock* b = ActiveDisplayBlocks[w * 64 + std::countr_zero(bits)];
      if (!b || !b->Strategy) continue;
      if (const uintptr_t at = reinterpret_cast<uintptr_t>(b->Strategy) - pool; at < PoolBytes)
        SetBit(objects, int(at / sizeof(StrategyBlock)));
    }
  return true;
}
