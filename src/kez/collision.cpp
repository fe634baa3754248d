#include "kez/collision.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/dblocks.h"
#include "engine/shapeanim.h"
#include "kez/dynamics.h"
#include "kez/dynamics_grid.h"
#include "kez/dynblocks.h"
#include "kez/strategy.h"
#include "win95/fail.h"

CollisionPolygon CollisionBuffer[MaxCollisionPolygons];
int NumCollisionPolygons;
CollisionPolygon BlockingPolygons[MaxBlockingPolygons];
int NumBlockingPolygons;
Vector MoveDirection;
CollisionBounds SweptBounds;
CollisionBounds ShapeBounds;
CollisionBounds QueryBox;
int32_t StepHeight;
CollisionSweepTest CurrentSweepTest = Dynamics_BoxPolygonSweep;
ShapeBoundsBuilder CurrentShapeBoundsBuilder = Dynamics_SetBoxShapeBounds;

namespace {

// Vector_Dot, inlined for the hot loops.
Fixed Dot(const Vector& a, const Vector& b) {
  return (Fixed)((uint32_t)Fixed_Mul(a.x, b.x) + (uint32_t)Fixed_Mul(a.y, b.y) + (uint32_t)Fixed_Mul(a.z, b.z));
}

int32_t Comp(const Vector& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
int32_t Lo(const CollisionBounds& b, int axis) { return axis == 0 ? b.MinX : axis == 1 ? b.MinY : b.MinZ; }
int32_t Hi(const CollisionBounds& b, int axis) { return axis == 0 ? b.MaxX : axis == 1 ? b.MaxY : b.MaxZ; }

CollisionBounds Shifted(const CollisionBounds& b, const Vector& by) {
  return {b.MinX - by.x, b.MaxX - by.x, b.MinY - by.y, b.MaxY - by.y, b.MinZ - by.z, b.MaxZ - by.z};
}

// The sides of the bounds a point lies beyond, one bit each.
unsigned SidesBeyond(const Vector& p, const CollisionBounds& b) {
  return (unsigned)(p.x < b.MinX) | (unsigned)(p.x > b.MaxX) << 1 | (unsigned)(p.y < b.MinY) << 2 |
         (unsigned)(p.y > b.MaxY) << 3 | (unsigned)(p.z < b.MinZ) << 4 | (unsigned)(p.z > b.MaxZ) << 5;
}

// All points beyond the same side of the bounds: each point marks the
// sides it lies beyond, and a side all of them mark is the answer.
bool AllBeyond(const Vector* points, int count, const CollisionBounds& b) {
  unsigned common = 0x3F;
  for (int k = 0; k < count; ++k) common &= SidesBeyond(points[k], b);
  return common != 0;
}

// Boxes meet; touching counts.
bool Meets(const CollisionBounds& a, const CollisionBounds& b) {
  return a.MinX <= b.MaxX && b.MinX <= a.MaxX && a.MinY <= b.MaxY && b.MinY <= a.MaxY && a.MinZ <= b.MaxZ &&
         b.MinZ <= a.MaxZ;
}

CollisionBounds BoxOf(const DynBlock* d) {
  return {d->Corners[7].x, d->Corners[0].x, d->Corners[7].y, d->Corners[0].y, d->Corners[7].z, d->Corners[0].z};
}

// The two axes other than the normal's largest component.
void OtherAxes(const Vector& n, int* a, int* b) {
  const int32_t ax = std::abs(n.x), ay = std::abs(n.y), az = std::abs(n.z);
  if (ax >= ay && ax >= az)
    *a = 2, *b = 1;
  else if (ay >= az)
    *a = 0, *b = 2;
  else
    *a = 0, *b = 1;
}

// While the passes' gather runs, polygons whose normal lies along one axis
// and does not face the move are left out: a pass finds only polygons that
// face its move, and between gathers a move only shrinks towards zero
// each component of the displacement, so such a polygon never comes to
// face a later pass. Those left out still take their place against the
// buffer's cap, so the rest is exactly what the full gather keeps.
bool FacingOnly;
Vector FacingDirection;
int LeftOut;

// Bits set among a box's six faces.
int FaceCount(unsigned faces) {
  // Six bits, counted in two halves (no population count instruction is
  // assumed).
  static constexpr uint8_t InThree[8] = {0, 1, 1, 2, 1, 2, 2, 3};
  return InThree[faces & 7] + InThree[(faces >> 3) & 7];
}

// The faces of a box square to the axes that the passes' gather leaves
// out, one bit per face of BoxFaces.
unsigned LeftOutFaces;

// While a visit runs the gathers store nothing: each polygon they would
// store is counted as if stored, so the buffer's cap falls where it
// would, and shown to the visitor when its extents meet the reach. Once
// the visitor has its answer the buffer counts as full.
struct Visit {
  bool Active, Done;
  CollisionBounds Reach;
  AroundVisitor Visitor;
  void* Context;
};
Visit Visiting;

bool BufferFull() { return Visiting.Done || NumCollisionPolygons + LeftOut >= MaxCollisionPolygons; }

// The visit's turn for a polygon counted as stored, with its extents.
void Offer(const Vector* v, int count, const Vector& normal, DisplayBlock* source, const CollisionBounds& extents) {
  if (!Meets(extents, Visiting.Reach)) return;
  CollisionPolygon p;
  p.NumVertices = count;
  for (int k = 0; k < 4; ++k) p.Vertices[k] = k < count ? v[k] : Vector{};
  p.Normal = normal;
  p.Source = source;
  Visiting.Done = Visiting.Visitor(p, Visiting.Context);
}

CollisionBounds ExtentsOf(const Vector* v, int count) {
  CollisionBounds e = {v[0].x, v[0].x, v[0].y, v[0].y, v[0].z, v[0].z};
  for (int k = 1; k < count; ++k)
    e = {std::min(e.MinX, v[k].x), std::max(e.MaxX, v[k].x), std::min(e.MinY, v[k].y),
         std::max(e.MaxY, v[k].y), std::min(e.MinZ, v[k].z), std::max(e.MaxZ, v[k].z)};
  return e;
}

bool LeftOutOfPasses(const Vector& n) {
  if (!FacingOnly || (n.x != 0) + (n.y != 0) + (n.z != 0) != 1) return false;
  return (int64_t)n.x * FacingDirection.x + (int64_t)n.y * FacingDirection.y + (int64_t)n.z * FacingDirection.z >= 0;
}

void NoteStored(int index, const CollisionBounds& extents, int square);

bool Store(const Vector* v, int count, const Vector& normal, DisplayBlock* source) {
  if (BufferFull()) return false;
  if (LeftOutOfPasses(normal)) {
    ++LeftOut;
    return true;
  }
  if (Visiting.Active) {
    ++NumCollisionPolygons;
    Offer(v, count, normal, source, ExtentsOf(v, count));
    return true;
  }
  NoteStored(NumCollisionPolygons, {}, -1);
  CollisionPolygon& p = CollisionBuffer[NumCollisionPolygons++];
  p.NumVertices = count;
  for (int k = 0; k < 4; ++k) p.Vertices[k] = k < count ? v[k] : Vector{};
  p.Normal = normal;
  p.Source = source;
  return true;
}

enum class Skip { None, Hidden, HiddenUnlessSolid };

bool Skipped(int32_t flags, Skip skip) {
  if (skip == Skip::Hidden) return flags & PolyFlag_Hidden;
  if (skip == Skip::HiddenUnlessSolid) return (flags & (PolyFlag_Hidden | PolyFlag_HiddenSolid)) == PolyFlag_Hidden;
  return false;
}

// Stores the polygon, and its reverse when it is two-sided; false when the
// buffer is full.
bool StoreBothSides(const Vector* v, int count, const Vector& normal, int32_t flags, DisplayBlock* source) {
  if (!Store(v, count, normal, source)) return false;
  if (!(flags & PolyFlag_NoBackFace)) return true;
  Vector r[4];
  for (int k = 0; k < count; ++k) r[k] = v[count - 1 - k];
  return Store(r, count, {-normal.x, -normal.y, -normal.z}, source);
}

// The adders' shared walk: polygons of the block's shape that reach into
// the bounds (given in world coordinates).
void AddShapePolygons(DisplayBlock* block, const CollisionBounds& world, Skip skip) {
  const StrategyBlock* sb = block->Strategy;
  const bool frozen = !block->OwnerModule && sb && sb->DynPtr && (sb->DynPtr->Flags & DynFlag_Frozen);
  const CollisionBounds local = Shifted(world, block->Position);
  const int n = Shape_SetupMorphedPoints(block);
  for (int i = 0; i < n; ++i, Shape_NextPolygonItem()) {
    const PolygonItem* item = Shape_CurrentPolygonItem();
    if (!item) break;
    const int32_t flags = PolygonItem_GetFlags(item);
    if (Skipped(flags, skip)) continue;
    Vector v[4];
    const int count = Shape_CurrentPolygonVertices(v);
    if (count < 3) continue;
    if (frozen)
      for (int k = 0; k < count; ++k) Vector_Rotate(&v[k], &block->Orientation);
    if (AllBeyond(v, count, local)) continue;
    for (int k = 0; k < count; ++k) Vector_Add(&block->Position, &v[k]);
    Vector normal;
    Shape_CurrentPolygonNormal(&normal);
    if (frozen) Vector_Rotate(&normal, &block->Orientation);
    if (!StoreBothSides(v, count, normal, flags, block)) return;
  }
}

// A module's polygons as the walk above finds them, kept for the frame:
// modules do not move while the movers do. Each keeps the extents of its
// vertices in the module's frame, for the same bounds test.
struct KeptPolygon {
  CollisionBounds Extents;
  Vector Vertices[4];  // in world coordinates
  Vector Normal;
  int32_t Flags;
  int32_t NumVertices;
};
constexpr int MaxKeptPolygons = 16384;
KeptPolygon KeptPolygons[MaxKeptPolygons];
int NumKeptPolygons;

// Per block of the frame's solid list: its polygons in KeptPolygons, once
// walked.
enum class Kept : uint8_t { NotYet, Walked, TooMany };
struct KeptRange {
  Kept State;
  int32_t First, Count;
};
KeptRange KeptRanges[MaxDisplayBlocks];

void KeepModulePolygons(DisplayBlock* block, KeptRange& range) {
  range = {Kept::TooMany, NumKeptPolygons, 0};
  const int n = Shape_SetupMorphedPoints(block);
  for (int i = 0; i < n; ++i, Shape_NextPolygonItem()) {
    const PolygonItem* item = Shape_CurrentPolygonItem();
    if (!item) break;
    Vector v[4];
    const int count = Shape_CurrentPolygonVertices(v);
    if (count < 3) continue;
    if (NumKeptPolygons >= MaxKeptPolygons) {
      NumKeptPolygons = range.First;
      return;
    }
    KeptPolygon& p = KeptPolygons[NumKeptPolygons++];
    p.Flags = PolygonItem_GetFlags(item);
    p.NumVertices = count;
    p.Extents = {v[0].x, v[0].x, v[0].y, v[0].y, v[0].z, v[0].z};
    for (int k = 0; k < count; ++k) {
      p.Extents = {std::min(p.Extents.MinX, v[k].x), std::max(p.Extents.MaxX, v[k].x),
                   std::min(p.Extents.MinY, v[k].y), std::max(p.Extents.MaxY, v[k].y),
                   std::min(p.Extents.MinZ, v[k].z), std::max(p.Extents.MaxZ, v[k].z)};
      Vector_Add(&block->Position, &v[k]);
      p.Vertices[k] = v[k];
    }
    Shape_CurrentPolygonNormal(&p.Normal);
  }
  range.State = Kept::Walked;
  range.Count = NumKeptPolygons - range.First;
}

// What AddShapePolygons would add for a module of the solid list, from the
// polygons kept for the frame; false when they cannot be kept.
bool AddKeptPolygons(int solidIndex, DisplayBlock* block, const CollisionBounds& world, Skip skip) {
  KeptRange& range = KeptRanges[solidIndex];
  if (range.State == Kept::NotYet) KeepModulePolygons(block, range);
  if (range.State != Kept::Walked) return false;
  const CollisionBounds local = Shifted(world, block->Position);
  for (int i = range.First; i < range.First + range.Count; ++i) {
    const KeptPolygon& p = KeptPolygons[i];
    if (Skipped(p.Flags, skip)) continue;
    const CollisionBounds& e = p.Extents;
    if ((e.MaxX < local.MinX) | (e.MinX > local.MaxX) | (e.MaxY < local.MinY) | (e.MinY > local.MaxY) |
        (e.MaxZ < local.MinZ) | (e.MinZ > local.MaxZ))
      continue;
    if (!StoreBothSides(p.Vertices, p.NumVertices, p.Normal, p.Flags, block)) break;
  }
  return true;
}

// The blocks that offer polygons: modules always, objects only when solid.
bool OffersPolygons(const DisplayBlock* block) {
  if (block->OwnerModule) return true;
  const StrategyBlock* sb = block->Strategy;
  if (!sb || !sb->DynPtr) return false;
  const uint32_t f = sb->DynPtr->Flags;
  return (f & (DynFlag_Frozen | DynFlag_Pusher)) && !(f & DynFlag_SceneryOnly);
}

// A block's extents against bounds, both relative to the block.
bool BlockReaches(const DisplayBlock* block, const CollisionBounds& world) {
  const CollisionBounds local = Shifted(world, block->Position);
  CollisionBounds extent;
  if (block->OwnerModule)
    extent = {block->MinX, block->MaxX, block->MinY, block->MaxY, block->MinZ, block->MaxZ};
  else
    extent = {-block->Radius, block->Radius, -block->Radius, block->Radius, -block->Radius, block->Radius};
  return Meets(extent, local);
}

// During a frame's moves the blocks that offer polygons stay the same, so
// they are picked out once, last first, instead of on every gather.
bool SolidListLive;
DisplayBlock* SolidBlocks[MaxDisplayBlocks];
int NumSolidBlocks;

// The pass's polygons within reach, by their place in the buffer.
const StrategyBlock* PassMover;
Fixed PassFraction;
// A candidate that is a rectangle square to the axes (normal along an axis,
// no side longer than the edge crossings resolve exactly) meets a box with
// thickness on every axis exactly when their extents meet: a vertex inside
// or an edge through a face is found for any other touch, and a box that
// crosses the plane wholly inside the rectangle is found by the diagonal.
struct PassCandidate {
  int Index;
  bool Square;
  CollisionBounds Extents;
};
PassCandidate PassCandidates[MaxCollisionPolygons];
int NumPassCandidates;

constexpr int32_t SquareLimit = 1 << 29;  // coordinates that keep every difference within 32 bits
constexpr int32_t SquareSideLimit = 131072;

bool InSquareRange(int32_t v) { return v > -SquareLimit && v < SquareLimit; }

// Extents small enough and near enough for the shortcut.
bool SquareExtents(const CollisionBounds& e) {
  auto axis = [](int32_t lo, int32_t hi) {
    return InSquareRange(lo) & InSquareRange(hi) & ((int64_t)hi - lo < SquareSideLimit);
  };
  return axis(e.MinX, e.MaxX) & axis(e.MinY, e.MaxY) & axis(e.MinZ, e.MaxZ);
}

// What a pass wants of each buffered polygon: its extents and whether it
// is such a rectangle (-1: not worked out yet). The box adder works both
// out as it stores a face, whose shape it knows. Entries [0, InfoCount)
// have theirs; a store out of step with that leaves the buffer without
// (-1) until the next gather empties it. Trusted inside a frame only,
// where nothing but the gathers writes the buffer.
struct PolygonInfo {
  CollisionBounds Extents;
  int Square;
};
PolygonInfo BufferInfo[MaxCollisionPolygons];
int InfoCount = -1;

void NoteStored(int index, const CollisionBounds& extents, int square) {
  if (InfoCount != index) {
    InfoCount = -1;
    return;
  }
  BufferInfo[index] = {extents, square};
  InfoCount = index + 1;
}

CollisionBounds ExtentsOf(const CollisionPolygon& p) { return ExtentsOf(p.Vertices, p.NumVertices); }

// Whether the polygon with these extents is such a rectangle.
bool IsSquareRectangle(const CollisionPolygon& p, const CollisionBounds& extents) {
  const Vector* v = p.Vertices;
  const CollisionBounds* e = &extents;
  if (p.NumVertices != 4) return false;
  const Vector& nm = p.Normal;
  const int axis = nm.x != 0 ? 0 : nm.y != 0 ? 1 : 2;
  if (std::abs(Comp(nm, axis)) != 65536 || (axis != 0 && nm.x) || (axis != 1 && nm.y) || (axis != 2 && nm.z))
    return false;
  if (Lo(*e, axis) != Hi(*e, axis) || !SquareExtents(*e)) return false;
  // Every vertex a corner of the extents, each step along one side, and
  // all four corners met unless the extents are flat.
  unsigned seen = 0;
  const int u = axis == 0 ? 1 : 0, w = axis == 2 ? 1 : 2;
  for (int k = 0; k < 4; ++k) {
    const int32_t cu = Comp(v[k], u), cw = Comp(v[k], w);
    if ((cu != Lo(*e, u) && cu != Hi(*e, u)) || (cw != Lo(*e, w) && cw != Hi(*e, w))) return false;
    const Vector& next = v[(k + 1) % 4];
    if (Comp(next, u) != cu && Comp(next, w) != cw) return false;
    seen |= 1u << ((cu == Hi(*e, u)) * 2 + (cw == Hi(*e, w)));
  }
  const bool flat = Lo(*e, u) == Hi(*e, u) || Lo(*e, w) == Hi(*e, w);
  return flat || seen == 15;
}

enum class Gather { Swept, Bounds, Box };

void GatherPolygons(StrategyBlock* mover, Gather how) {
  NumCollisionPolygons = 0;
  InfoCount = 0;
  const int count = SolidListLive ? NumSolidBlocks : NumActiveDisplayBlocks;
  const bool passHidden = mover && mover->DynPtr && (mover->DynPtr->Flags & DynFlag_PassHidden);
  for (int k = 0; k < count; ++k) {
    DisplayBlock* block = SolidListLive ? SolidBlocks[k] : ActiveDisplayBlocks[NumActiveDisplayBlocks - 1 - k];
    if (!block || !OffersPolygons(block)) continue;
    const bool kept = SolidListLive && block->OwnerModule;
    switch (how) {
      case Gather::Swept:
        if (!BlockReaches(block, SweptBounds)) break;
        if (!kept || !AddKeptPolygons(k, block, SweptBounds, passHidden ? Skip::HiddenUnlessSolid : Skip::None))
          Dynamics_AddShapePolygonsSwept(block, mover);
        break;
      case Gather::Bounds:
        if (!kept || !AddKeptPolygons(k, block, ShapeBounds, Skip::None)) Dynamics_AddShapePolygonsInBounds(block);
        break;
      case Gather::Box:
        if (!BlockReaches(block, QueryBox)) break;
        if (!kept || !AddKeptPolygons(k, block, QueryBox, Skip::Hidden)) Dynamics_AddShapePolygonsInBox(block);
        break;
    }
  }
}

struct BoxFace {
  int Corners[4];
  Vector Normal;
  int Row;  // orientation row (1..3) of an oriented box, negated when Sign < 0
  int Sign;
};
constexpr BoxFace BoxFaces[6] = {
    {{0, 1, 5, 4}, {0, 65536, 0}, 2, 1},   // bottom
    {{0, 4, 6, 2}, {0, 0, 65536}, 3, 1},   // maximum z
    {{0, 2, 3, 1}, {65536, 0, 0}, 1, 1},   // maximum x
    {{1, 3, 7, 5}, {0, 0, -65536}, 3, -1}, // minimum z
    {{4, 5, 7, 6}, {-65536, 0, 0}, 1, -1}, // minimum x
    {{3, 2, 6, 7}, {0, -65536, 0}, 2, -1}, // top
};

Vector FaceNormal(const DynBlock* box, const BoxFace& face) {
  if (box->Shape != DynShape_OrientedBox) return face.Normal;
  const Matrix& m = box->Orientation;
  Vector row = face.Row == 1 ? Vector{m.m11, m.m12, m.m13} : face.Row == 2 ? Vector{m.m21, m.m22, m.m23}
                                                                            : Vector{m.m31, m.m32, m.m33};
  return face.Sign > 0 ? row : Vector{-row.x, -row.y, -row.z};
}

// Whether the eight corners follow the corner rule from corners 0 and 7.
bool CornersFollowRule(const Vector* c) {
  const Vector &hi = c[0], &lo = c[7];
  bool same = true;
  for (int k = 1; k < 7; ++k)
    same &= (c[k].x == (k & 4 ? lo.x : hi.x)) & (c[k].y == (k & 2 ? lo.y : hi.y)) & (c[k].z == (k & 1 ? lo.z : hi.z));
  return same;
}

// Corner k of a box that follows the corner rule, from its corners 7 and
// 0 as low and high bounds.
Vector RuleCorner(const CollisionBounds& b, int k) {
  return {k & 4 ? b.MinX : b.MaxX, k & 2 ? b.MinY : b.MaxY, k & 1 ? b.MinZ : b.MaxZ};
}

// Stores the present faces (one bit per face of BoxFaces) of a box whose
// corner k is corner(k); rule says the corners follow the corner rule.
template <class Corner>
void StoreFaces(DisplayBlock* block, const DynBlock* box, int32_t shape, unsigned present, bool rule, Corner corner) {
  // With room for every face, the faces of a box square to the axes are
  // left out by the frame's mask.
  if (shape != DynShape_OrientedBox && NumCollisionPolygons + LeftOut + FaceCount(present) <= MaxCollisionPolygons) {
    const unsigned leftOut = FacingOnly ? LeftOutFaces : 0;
    LeftOut += FaceCount(present & leftOut);
    // Each face spans the box but for its own plane.
    const Vector hi = corner(0), lo = corner(7);
    const CollisionBounds whole = {std::min(lo.x, hi.x), std::max(lo.x, hi.x), std::min(lo.y, hi.y),
                                   std::max(lo.y, hi.y), std::min(lo.z, hi.z), std::max(lo.z, hi.z)};
    // No face of a rule box beyond the visit's reach reaches into it.
    if (Visiting.Active && rule && !Meets(whole, Visiting.Reach)) {
      NumCollisionPolygons += FaceCount(present & ~leftOut);
      return;
    }
    const int square = SquareExtents(whole);
    for (unsigned stored = present & ~leftOut; stored; stored &= stored - 1) {
      const int f = __builtin_ctz(stored);
      const BoxFace& face = BoxFaces[f];
      CollisionBounds extents = whole;
      switch (f) {
        case 0: extents.MinY = extents.MaxY = hi.y; break;
        case 1: extents.MinZ = extents.MaxZ = hi.z; break;
        case 2: extents.MinX = extents.MaxX = hi.x; break;
        case 3: extents.MinZ = extents.MaxZ = lo.z; break;
        case 4: extents.MinX = extents.MaxX = lo.x; break;
        default: extents.MinY = extents.MaxY = lo.y; break;
      }
      if (Visiting.Active) {
        ++NumCollisionPolygons;
        // The extents are the face's own when the corners follow the rule.
        if (rule && !Meets(extents, Visiting.Reach)) continue;
        const Vector v[4] = {corner(face.Corners[0]), corner(face.Corners[1]), corner(face.Corners[2]),
                             corner(face.Corners[3])};
        Offer(v, 4, face.Normal, block, rule ? extents : ExtentsOf(v, 4));
        if (Visiting.Done) return;
        continue;
      }
      NoteStored(NumCollisionPolygons, extents, square);
      CollisionPolygon& p = CollisionBuffer[NumCollisionPolygons++];
      p.NumVertices = 4;
      for (int v = 0; v < 4; ++v) p.Vertices[v] = corner(face.Corners[v]);
      p.Normal = face.Normal;
      p.Source = block;
    }
    return;
  }
  for (int f = 0; f < 6; ++f) {
    const BoxFace& face = BoxFaces[f];
    const int* k = face.Corners;
    if (!(present >> f & 1)) continue;
    if (BufferFull()) return;
    const Vector normal = FaceNormal(box, face);
    if (LeftOutOfPasses(normal)) {
      ++LeftOut;
      continue;
    }
    const Vector v[4] = {corner(k[0]), corner(k[1]), corner(k[2]), corner(k[3])};
    if (Visiting.Active) {
      ++NumCollisionPolygons;
      Offer(v, 4, normal, block, ExtentsOf(v, 4));
      continue;
    }
    NoteStored(NumCollisionPolygons, {}, -1);
    CollisionPolygon& p = CollisionBuffer[NumCollisionPolygons++];
    p.NumVertices = 4;
    for (int i = 0; i < 4; ++i) p.Vertices[i] = v[i];
    p.Normal = normal;
    p.Source = block;
  }
}

// Faces of another mover's box that do not lie wholly beyond one side of
// the bounds: a face lies beyond a side when all four of its corners do.
// For a box whose corners follow the corner rule, given by its corners 7
// and 0 as low and high bounds, that comes down to, per axis, the face's
// own plane or both ends of its span on that axis.
void AddRuleFaces(DisplayBlock* block, const DynBlock* box, int32_t shape, const CollisionBounds& b,
                  const CollisionBounds& bounds) {
  if (Visiting.Done) return;
  auto point = [](int32_t v, int32_t min, int32_t max) { return (v < min) | (v > max); };
  auto span = [](int32_t a, int32_t b, int32_t min, int32_t max) {
    return ((a < min) & (b < min)) | ((a > max) & (b > max));
  };
  const unsigned x = span(b.MinX, b.MaxX, bounds.MinX, bounds.MaxX), y = span(b.MinY, b.MaxY, bounds.MinY, bounds.MaxY),
                 z = span(b.MinZ, b.MaxZ, bounds.MinZ, bounds.MaxZ);
  const unsigned beyond[6] = {point(b.MaxY, bounds.MinY, bounds.MaxY) | x | z,
                              point(b.MaxZ, bounds.MinZ, bounds.MaxZ) | x | y,
                              point(b.MaxX, bounds.MinX, bounds.MaxX) | y | z,
                              point(b.MinZ, bounds.MinZ, bounds.MaxZ) | x | y,
                              point(b.MinX, bounds.MinX, bounds.MaxX) | y | z,
                              point(b.MinY, bounds.MinY, bounds.MaxY) | x | z};
  unsigned present = 0;
  for (int f = 0; f < 6; ++f) present |= (beyond[f] == 0) << f;
  StoreFaces(block, box, shape, present, true, [&b](int k) { return RuleCorner(b, k); });
}

// The same for any eight corners.
void AddFaces(DisplayBlock* block, const DynBlock* box, int32_t shape, const Vector* corners,
              const CollisionBounds& bounds) {
  if (Visiting.Done) return;
  const Vector &hi = corners[0], &lo = corners[7];
  if (CornersFollowRule(corners)) {
    AddRuleFaces(block, box, shape, {lo.x, hi.x, lo.y, hi.y, lo.z, hi.z}, bounds);
    return;
  }
  unsigned sides[8];
  for (int k = 0; k < 8; ++k) sides[k] = SidesBeyond(corners[k], bounds);
  unsigned present = 0;
  for (int f = 0; f < 6; ++f) {
    const int* k = BoxFaces[f].Corners;
    present |= ((sides[k[0]] & sides[k[1]] & sides[k[2]] & sides[k[3]]) == 0) << f;
  }
  StoreFaces(block, box, shape, present, false, [corners](int k) { return corners[k]; });
}

// The faces of a neighbour's box, read from its summary when its corners
// follow the rule.
void AddSummaryFaces(const MoverSummary& s, const CollisionBounds& bounds) {
  if (s.RuleCorners)
    AddRuleFaces(s.Display, s.Dyn, s.Shape, s.Box, bounds);
  else
    AddFaces(s.Display, s.Dyn, s.Shape, s.Dyn->Corners, bounds);
}

// A mover gathers several times a frame over bounds that mostly lie within
// each other, while no other box moves: the grid's answer for its bounds
// widened a little serves the later gathers whose bounds it covers. The
// answer is a superset either way, so the gatherers' own tests decide.
struct NearList {
  const StrategyBlock* Mover = nullptr;
  uint32_t Version = 0;
  CollisionBounds Bounds{};
  int Count = 0;
  int Movers[MaxDynBlocks];
};
NearList Near;
constexpr int32_t NearMargin = 64;

// The grid's candidates near the bounds, or -1 when it cannot answer.
int NearMovers(const StrategyBlock* mover, const CollisionBounds& bounds, const int** list) {
  const CollisionBounds& b = bounds;
  const bool inverted = b.MinX > b.MaxX || b.MinY > b.MaxY || b.MinZ > b.MaxZ;
  *list = Near.Movers;
  if (!inverted && Near.Mover == mover && Near.Version == MoverGrid_Version()) {
    const CollisionBounds& c = Near.Bounds;
    if (c.MinX <= b.MinX && b.MaxX <= c.MaxX && c.MinY <= b.MinY && b.MaxY <= c.MaxY && c.MinZ <= b.MinZ &&
        b.MaxZ <= c.MaxZ)
      return Near.Count;
  }
  Near.Mover = nullptr;
  if (inverted) return MoverGrid_Query(bounds, Near.Movers);
  auto lower = [](int32_t v) { return (int32_t)std::max<int64_t>((int64_t)v - NearMargin, INT32_MIN); };
  auto raise = [](int32_t v) { return (int32_t)std::min<int64_t>((int64_t)v + NearMargin, INT32_MAX); };
  const CollisionBounds wide = {lower(b.MinX), raise(b.MaxX), lower(b.MinY), raise(b.MaxY), lower(b.MinZ), raise(b.MaxZ)};
  const int found = MoverGrid_Query(wide, Near.Movers);
  if (found >= 0) Near.Mover = mover, Near.Version = MoverGrid_Version(), Near.Bounds = wide, Near.Count = found;
  return found;
}

// The other movers whose boxes a mover may meet at all: never pushers or
// scenery-only movers, never two owner boxes, and never a pickup for the
// player.
// Only movers near the bounds are visited when the frame's grid can say
// which, through the summaries it keeps; in the list's order either way.
template <class Visit>
void ForEachOtherMover(StrategyBlock* mover, const CollisionBounds& near, Visit visit) {
  const DynBlock* md = mover->DynPtr;
  const StrategyBlock* player = Dynamics_PlayerObject();
  auto offer = [&](const MoverSummary& s) {
    if (s.Flags & (DynFlag_Pusher | DynFlag_SceneryOnly)) return;
    if (md->Shape == DynShape_OwnerBox && s.Shape == DynShape_OwnerBox) return;
    if (mover == player && (s.Flags & DynFlag_Pickup)) return;
    visit(s);
  };
  const int* candidates = nullptr;
  const int found = NearMovers(mover, near, &candidates);
  if (found >= 0) {
    for (int k = 0; k < found; ++k) {
      const MoverSummary& s = MoverGrid_Summary(candidates[k]);
      if (s.Mover != mover) offer(s);
    }
    return;
  }
  for (int k = NumDynamicsMovers - 1; k >= 0; --k) {
    StrategyBlock* other = DynamicsMovers[k];
    if (other == mover || !other->DynPtr || !other->DisplayPtr) continue;
    // Most are turned away by their flags before a summary is made.
    if (other->DynPtr->Flags & (DynFlag_Pusher | DynFlag_SceneryOnly)) continue;
    offer(MoverGrid_Describe(other));
  }
}

int32_t MinOf(int n, int axis, const Vector* pts) {
  int32_t m = Comp(pts[0], axis);
  for (int k = 1; k < n; ++k) m = std::min(m, Comp(pts[k], axis));
  return m;
}
int32_t MaxOf(int n, int axis, const Vector* pts) {
  int32_t m = Comp(pts[0], axis);
  for (int k = 1; k < n; ++k) m = std::max(m, Comp(pts[k], axis));
  return m;
}

void LogDegenerate(const CollisionPolygon* polygon) {
  const Vector& n = polygon->Normal;
  const Vector& v = polygon->Vertices[0];
  dx_line_log(__LINE__, __FILE__);
  dx_strf_log("POLY NORMAL IS %d %d %d\n", n.x, n.y, n.z);
  dx_line_log(__LINE__, __FILE__);
  dx_strf_log("POLY NO OF VERTICES %d\n", polygon->NumVertices);
  dx_line_log(__LINE__, __FILE__);
  dx_strf_log("POLY POINT IS %d %d %d\n", v.x, v.y, v.z);
}

// The polygon projected onto two axes, for PointInPolygon2D.
int PointInProjection(const Vector& point, const CollisionPolygon* polygon) {
  int a, b;
  OtherAxes(polygon->Normal, &a, &b);
  int32_t flat[8];
  for (int k = 0; k < polygon->NumVertices; ++k) {
    flat[2 * k] = Comp(polygon->Vertices[k], a);
    flat[2 * k + 1] = Comp(polygon->Vertices[k], b);
  }
  const int32_t p[2] = {Comp(point, a), Comp(point, b)};
  return PointInPolygon2D(p, flat, polygon->NumVertices, 2);
}

}  // namespace

void Collision_BeginFrame() {
  NumSolidBlocks = 0;
  for (int i = NumActiveDisplayBlocks - 1; i >= 0; --i) {
    DisplayBlock* block = ActiveDisplayBlocks[i];
    if (block && OffersPolygons(block)) SolidBlocks[NumSolidBlocks++] = block;
  }
  // The modules' polygons are walked when first wanted.
  NumKeptPolygons = 0;
  std::fill(KeptRanges, KeptRanges + NumSolidBlocks, KeptRange{Kept::NotYet, 0, 0});
  SolidListLive = true;
  MoverGrid_Build();
}

void Collision_EndFrame() {
  SolidListLive = false;
  MoverGrid_Clear();
}

void Collision_BeginPass(StrategyBlock* mover, Fixed fraction) {
  PassMover = nullptr;
  const DynBlock* d = mover->DynPtr;
  if (fraction < 0) return;
  // The box at any fraction up to this one lies within the box stretched
  // from where it is to where the whole fraction takes it; the products
  // only grow with the fraction, unless they overflow.
  CollisionBounds reach = BoxOf(d);
  const int64_t far[3] = {((int64_t)d->Displacement.x * fraction) >> 16, ((int64_t)d->Displacement.y * fraction) >> 16,
                          ((int64_t)d->Displacement.z * fraction) >> 16};
  int32_t* lo[3] = {&reach.MinX, &reach.MinY, &reach.MinZ};
  int32_t* hi[3] = {&reach.MaxX, &reach.MaxY, &reach.MaxZ};
  for (int axis = 0; axis < 3; ++axis) {
    const int64_t min = *lo[axis] + std::min<int64_t>(far[axis], 0), max = *hi[axis] + std::max<int64_t>(far[axis], 0);
    if (far[axis] != (int32_t)far[axis] || min != (int32_t)min || max != (int32_t)max) return;
    *lo[axis] = (int32_t)min, *hi[axis] = (int32_t)max;
  }
  NumPassCandidates = 0;
  const bool known = SolidListLive && InfoCount == NumCollisionPolygons;
  for (int i = 0; i < NumCollisionPolygons; ++i) {
    const CollisionPolygon& p = CollisionBuffer[i];
    if (Dot(MoveDirection, p.Normal) >= 0) continue;
    PassCandidate& c = PassCandidates[NumPassCandidates];
    const int square = known ? BufferInfo[i].Square : -1;
    c.Extents = square >= 0 ? BufferInfo[i].Extents : ExtentsOf(p);
    // Beyond one side of the reach is the extents missing it.
    if (!Meets(c.Extents, reach)) continue;
    c.Square = square >= 0 ? square == 1 : IsSquareRectangle(p, c.Extents);
    c.Index = i;
    ++NumPassCandidates;
  }
  PassMover = mover;
  PassFraction = fraction;
}

void Collision_EndPass() { PassMover = nullptr; }

void Collision_Reset() {
  Collision_EndPass();
  Collision_EndFrame();
  NumCollisionPolygons = 0;
  NumBlockingPolygons = 0;
  MoveDirection = {};
  SweptBounds = ShapeBounds = QueryBox = {};
  StepHeight = 0;
  CurrentSweepTest = Dynamics_BoxPolygonSweep;
  CurrentShapeBoundsBuilder = Dynamics_SetBoxShapeBounds;
}

void Dynamics_SetSweptBounds(StrategyBlock* mover, const Vector* origin) {
  const DynBlock* d = mover->DynPtr;
  const Vector o = origin ? *origin : Vector{};
  CollisionBounds b = {d->Corners[7].x - 10 - o.x, d->Corners[0].x + 10 - o.x, d->Corners[7].y - 10 - o.y,
                       d->Corners[0].y + 10 - o.y, d->Corners[7].z - 10 - o.z, d->Corners[0].z + 10 - o.z};
  auto widen = [](int32_t delta, int32_t& lo, int32_t& hi) { (delta > 0 ? hi : lo) += delta; };
  widen(d->Displacement.x, b.MinX, b.MaxX);
  widen(d->Displacement.y, b.MinY, b.MaxY);
  widen(d->Displacement.z, b.MinZ, b.MaxZ);
  SweptBounds = b;
}

void Dynamics_SetBoxShapeBounds(StrategyBlock* mover) {
  const DynBlock* d = mover->DynPtr;
  ShapeBounds = {d->Corners[7].x - 160, d->Corners[0].x + 160, d->Corners[7].y - 160,
                 d->Corners[0].y + 160, d->Corners[7].z - 160, d->Corners[0].z + 160};
}

void Dynamics_SetSphereShapeBounds(StrategyBlock* mover) {
  const DynBlock* d = mover->DynPtr;
  const int32_t r = d->Radius + 10;
  ShapeBounds = {d->Position.x - r, d->Position.x + r, d->Position.y - r,
                 d->Position.y + r, d->Position.z - r, d->Position.z + r};
}

void Dynamics_GatherSweptPolygons(StrategyBlock* mover) {
  Dynamics_SetSweptBounds(mover, nullptr);
  GatherPolygons(mover, Gather::Swept);
}

void Collision_GatherForPasses(StrategyBlock* mover) {
  const DynBlock* d = mover->DynPtr;
  FacingDirection = d->Displacement;
  Vector_NormaliseFixed(&FacingDirection);
  FacingOnly = true;
  LeftOut = 0;
  LeftOutFaces = 0;
  for (int f = 0; f < 6; ++f) LeftOutFaces |= (unsigned)LeftOutOfPasses(BoxFaces[f].Normal) << f;
  Dynamics_GatherSweptPolygons(mover);
  if (!(d->Flags & DynFlag_SceneryOnly)) Dynamics_GatherObjectBoxes(mover);
  FacingOnly = false;
  LeftOut = 0;
}

bool Collision_VisitAround(StrategyBlock* mover, const CollisionBounds& reach, AroundVisitor visitor, void* context) {
  Visiting = {true, false, reach, visitor, context};
  Dynamics_GatherBoundsPolygons(mover);
  Dynamics_GatherBoundsObjectBoxes(mover);
  const bool answered = Visiting.Done;
  Visiting = {};
  NumCollisionPolygons = 0;
  InfoCount = 0;
  return answered;
}

void Dynamics_GatherBoundsPolygons(StrategyBlock* mover) {
  CurrentShapeBoundsBuilder(mover);
  GatherPolygons(mover, Gather::Bounds);
}

void Dynamics_GatherBoxPolygons(int32_t minX, int32_t minY, int32_t minZ, int32_t maxX, int32_t maxY, int32_t maxZ) {
  QueryBox = {minX, maxX, minY, maxY, minZ, maxZ};
  GatherPolygons(nullptr, Gather::Box);
}

void Dynamics_GatherPolygonsAlongSegment(const Vector* first, const Vector* second, int32_t margin) {
  const int32_t m = margin + 10;
  Dynamics_GatherBoxPolygons(first->x - m, first->y - m, first->z - m, second->x + m, second->y + m, second->z + m);
}

void Dynamics_AddShapePolygonsSwept(DisplayBlock* block, StrategyBlock* mover) {
  const bool passHidden = mover && mover->DynPtr && (mover->DynPtr->Flags & DynFlag_PassHidden);
  AddShapePolygons(block, SweptBounds, passHidden ? Skip::HiddenUnlessSolid : Skip::None);
}

void Dynamics_AddShapePolygonsInBox(DisplayBlock* block) { AddShapePolygons(block, QueryBox, Skip::Hidden); }

void Dynamics_AddShapePolygonsInBounds(DisplayBlock* block) { AddShapePolygons(block, ShapeBounds, Skip::None); }

void Dynamics_GatherObjectBoxes(StrategyBlock* mover) {
  const DynBlock* md = mover->DynPtr;
  const StrategyBlock* player = Dynamics_PlayerObject();
  ForEachOtherMover(mover, SweptBounds, [&](const MoverSummary& s) {
    if (s.NotDrawn) return;
    if (((md->Flags | s.Flags) & DynFlag_IgnoreOwnType) && mover->BehaviourType == s.BehaviourType) return;
    if (s.Mover == player && (md->Flags & DynFlag_IgnorePlayer)) return;
    if (mover == player && ((s.Flags & DynFlag_IgnorePlayer) || s.BehaviourType == 23)) return;
    if (!Meets(s.Box, SweptBounds)) return;
    AddSummaryFaces(s, SweptBounds);
  });
}

void Dynamics_GatherBoundsObjectBoxes(StrategyBlock* mover) {
  CurrentShapeBoundsBuilder(mover);
  const DynBlock* md = mover->DynPtr;
  // A visit that no cap can cut short (every box offers at most six faces)
  // need look only at the boxes that meet its reach: the faces of a box
  // that follows the corner rule lie within it.
  const CollisionBounds* near = &ShapeBounds;
  if (Visiting.Active && MoverGrid_AllRuleCorners()) {
    const int most = MoverGrid_Bound(ShapeBounds);
    if (most >= 0 && NumCollisionPolygons + LeftOut + 6 * most <= MaxCollisionPolygons) near = &Visiting.Reach;
  }
  ForEachOtherMover(mover, *near, [&](const MoverSummary& s) {
    if ((md->Flags & DynFlag_IgnoreOwnType) && mover->BehaviourType == s.BehaviourType) return;
    if (!s.OwnsDisplay) {
      Dynamics_AddBoxQuads(s.Display);
      return;
    }
    if (Meets(s.Box, ShapeBounds)) AddSummaryFaces(s, ShapeBounds);
  });
}

void Dynamics_AddBoxQuads(DisplayBlock* block) {
  const StrategyBlock* sb = block ? block->Strategy : nullptr;
  if (!sb || !sb->DynPtr) return;
  const DynBlock* box = sb->DynPtr;
  if (!Meets(BoxOf(box), ShapeBounds)) return;
  AddFaces(block, box, box->Shape, box->Corners, ShapeBounds);
}

namespace {

// The blocking polygons in buffer order, up to the limit.
int FindBlocking(Fixed fraction, StrategyBlock* mover, int limit) {
  const DynBlock* d = mover->DynPtr;
  const Vector delta = {Fixed_Mul(d->Displacement.x, fraction), Fixed_Mul(d->Displacement.y, fraction),
                        Fixed_Mul(d->Displacement.z, fraction)};
  auto moved = [&delta](const Vector& c) {
    return Vector{(int32_t)((uint32_t)c.x + (uint32_t)delta.x), (int32_t)((uint32_t)c.y + (uint32_t)delta.y),
                  (int32_t)((uint32_t)c.z + (uint32_t)delta.z)};
  };
  const Vector c0 = moved(d->Corners[0]), c7 = moved(d->Corners[7]);
  NumBlockingPolygons = 0;
  const bool narrowed = mover == PassMover && fraction >= 0 && fraction <= PassFraction;
  if (!narrowed) {
    for (int k = 0; k < NumCollisionPolygons && NumBlockingPolygons < limit; ++k) {
      const CollisionPolygon& p = CollisionBuffer[k];
      if (Dot(MoveDirection, p.Normal) < 0 && Dynamics_PolygonInBox(&p, &c0, &c7))
        BlockingPolygons[NumBlockingPolygons++] = p;
    }
    return NumBlockingPolygons;
  }
  const CollisionBounds box = {c7.x, c0.x, c7.y, c0.y, c7.z, c0.z};
  bool squareBox = true;
  for (int a = 0; a < 3; ++a) squareBox &= Lo(box, a) < Hi(box, a) && InSquareRange(Lo(box, a)) && InSquareRange(Hi(box, a));
  // The pass's polygons were picked facing the move.
  for (int k = 0; k < NumPassCandidates && NumBlockingPolygons < limit; ++k) {
    const PassCandidate& c = PassCandidates[k];
    const CollisionPolygon& p = CollisionBuffer[c.Index];
    if (squareBox && c.Square ? Meets(c.Extents, box) : Dynamics_PolygonInBox(&p, &c0, &c7))
      BlockingPolygons[NumBlockingPolygons++] = p;
  }
  return NumBlockingPolygons;
}

}  // namespace

int Dynamics_FindBlockingPolygons(Fixed fraction, StrategyBlock* mover) {
  return FindBlocking(fraction, mover, MaxBlockingPolygons);
}

bool Dynamics_IsBlocked(Fixed fraction, StrategyBlock* mover) { return FindBlocking(fraction, mover, 1) != 0; }

int Dynamics_PolygonInBox(const CollisionPolygon* polygon, const Vector* corner0, const Vector* corner7) {
  const CollisionBounds box = {corner7->x, corner0->x, corner7->y, corner0->y, corner7->z, corner0->z};
  const int n = polygon->NumVertices;
  const Vector* v = polygon->Vertices;
  if (AllBeyond(v, n, box)) return 0;
  auto inside = [&box](const Vector& p) {
    return p.x >= box.MinX && p.x <= box.MaxX && p.y >= box.MinY && p.y <= box.MaxY && p.z >= box.MinZ &&
           p.z <= box.MaxZ;
  };
  for (int k = 0; k < n; ++k)
    if (inside(v[k])) return 1;
  // An edge through a face of the box.
  for (int k = 0; k < n; ++k) {
    const Vector& s = v[k];
    const Vector& e = v[(k + 1) % n];
    for (int axis = 0; axis < 3; ++axis) {
      const int64_t span = (int64_t)Comp(e, axis) - Comp(s, axis);
      if (span == 0) continue;
      for (int side = 0; side < 2; ++side) {
        const int32_t plane = side ? Hi(box, axis) : Lo(box, axis);
        const double exact = (double)((int64_t)plane - Comp(s, axis)) / (double)span * 65536.0;
        // Rounded away from zero, so only these can round into 0..65536.
        if (exact <= -0.5 || exact >= 65536.5) continue;
        const double t = std::round(exact);
        if (t < 0 || t > 65536) continue;
        const int64_t ti = (int64_t)t;
        bool within = true;
        for (int other = 0; other < 3 && within; ++other) {
          if (other == axis) continue;
          const int64_t c = Comp(s, other) + ((((int64_t)Comp(e, other) - Comp(s, other)) * ti) >> 16);
          within = c >= Lo(box, other) && c <= Hi(box, other);
        }
        if (within) return 1;
      }
    }
  }
  // The box's diagonal along the normal through the polygon.
  const Vector& nrm = polygon->Normal;
  const Vector start = {nrm.x <= 0 ? box.MaxX : box.MinX, nrm.y <= 0 ? box.MaxY : box.MinY,
                        nrm.z <= 0 ? box.MaxZ : box.MinZ};
  const Vector end = {nrm.x <= 0 ? box.MinX : box.MaxX, nrm.y <= 0 ? box.MinY : box.MaxY,
                      nrm.z <= 0 ? box.MinZ : box.MaxZ};
  Vector diag, toPlane;
  Vector_Sub(&end, &start, &diag);
  Vector_Sub(&v[0], &start, &toPlane);
  const Fixed along = Vector_Dot(&nrm, &diag);
  if (along == 0) {
    LogDegenerate(polygon);
    return 0;
  }
  const Fixed t = Fixed_Div(Vector_Dot(&nrm, &toPlane), along);
  if (t < 0 || t > 65536) return 0;
  const Vector cross = {start.x + Fixed_Mul(diag.x, t), start.y + Fixed_Mul(diag.y, t), start.z + Fixed_Mul(diag.z, t)};
  return PointInProjection(cross, polygon);
}

int Dynamics_PolygonInShapeBounds(const CollisionPolygon* polygon) {
  return AllBeyond(polygon->Vertices, polygon->NumVertices, ShapeBounds) ? 0 : 1;
}

int32_t Dynamics_BoxPolygonSweep(StrategyBlock* mover, const CollisionPolygon* polygon, int32_t limit) {
  const DynBlock* d = mover->DynPtr;
  const Fixed c = Vector_Dot(&MoveDirection, &polygon->Normal);
  if (c >= 0) return -1;
  const Fixed planeDistance = Vector_Dot(&polygon->Vertices[0], &polygon->Normal);
  int32_t distances[8];
  int32_t nearest = INT32_MAX;
  for (int k = 0; k < 8; ++k) {
    const Fixed dist = Vector_Dot(&d->Corners[k], &polygon->Normal) - planeDistance;
    if (dist < 0) return -1;
    distances[k] = Fixed_Div(dist, -c);
    nearest = std::min(nearest, distances[k]);
  }
  if (nearest >= limit) return -2;
  return Dynamics_BoxPolygonOverlap(distances, polygon, &MoveDirection, d) ? nearest : -3;
}

int Dynamics_BoxPolygonOverlap(const int32_t* distances, const CollisionPolygon* polygon, const Vector* direction,
                               const DynBlock* box) {
  int a, b;
  OtherAxes(polygon->Normal, &a, &b);
  int64_t minA = INT64_MAX, maxA = INT64_MIN, minB = INT64_MAX, maxB = INT64_MIN;
  for (int k = 0; k < 8; ++k) {
    const Vector& c = box->Corners[k];
    const int64_t pa = Comp(c, a) + (((int64_t)Comp(*direction, a) * distances[k]) >> 16);
    const int64_t pb = Comp(c, b) + (((int64_t)Comp(*direction, b) * distances[k]) >> 16);
    minA = std::min(minA, pa), maxA = std::max(maxA, pa);
    minB = std::min(minB, pb), maxB = std::max(maxB, pb);
  }
  const int n = polygon->NumVertices;
  const Vector* v = polygon->Vertices;
  if (maxA < MinOf(n, a, v) || minA > MaxOf(n, a, v)) return 0;
  if (maxB < MinOf(n, b, v) || minB > MaxOf(n, b, v)) return 0;
  // The inside of every edge is the side the polygon's winding turns to.
  int64_t area = 0;
  for (int k = 0; k < n; ++k) {
    const Vector& p = v[k];
    const Vector& q = v[(k + 1) % n];
    area += (int64_t)Comp(p, a) * Comp(q, b) - (int64_t)Comp(q, a) * Comp(p, b);
  }
  const int winding = area >= 0 ? 1 : -1;
  const int64_t rect[4][2] = {{minA, minB}, {minA, maxB}, {maxA, minB}, {maxA, maxB}};
  for (int k = 0; k < n; ++k) {
    const int64_t sa = Comp(v[k], a), sb = Comp(v[k], b);
    const int64_t ea = Comp(v[(k + 1) % n], a), eb = Comp(v[(k + 1) % n], b);
    bool allOutside = true;
    for (const auto& r : rect) {
      const double cross = (double)(ea - sa) * (double)(r[1] - sb) - (double)(eb - sb) * (double)(r[0] - sa);
      if (cross * winding >= 0) {
        allOutside = false;
        break;
      }
    }
    if (allOutside) return 0;
  }
  return 1;
}

int32_t Dynamics_SpherePolygonSweep(StrategyBlock* mover, const CollisionPolygon* polygon, int32_t limit) {
  const DynBlock* d = mover->DynPtr;
  const Fixed c = Vector_Dot(&MoveDirection, &polygon->Normal);
  if (c >= 0) return -1;
  Vector rel;
  Vector_Sub(&d->Position, &polygon->Vertices[0], &rel);
  const int32_t dist = Vector_Dot(&rel, &polygon->Normal) - d->Radius;
  if (dist < 0) return -2;
  const int32_t t = Fixed_Div(dist, -c);
  if (t >= limit) return -4;
  const Vector& n = polygon->Normal;
  const Vector point = {d->Position.x + Fixed_Mul(MoveDirection.x, t) - Fixed_Mul(n.x, d->Radius),
                        d->Position.y + Fixed_Mul(MoveDirection.y, t) - Fixed_Mul(n.y, d->Radius),
                        d->Position.z + Fixed_Mul(MoveDirection.z, t) - Fixed_Mul(n.z, d->Radius)};
  return Dynamics_SphereTouchesPolygon(mover, polygon, &point) ? t : -5;
}

int Dynamics_SphereTouchesPolygon(StrategyBlock* mover, const CollisionPolygon* polygon, const Vector* point) {
  const int32_t r = mover->DynPtr->Radius;
  int a, b;
  OtherAxes(polygon->Normal, &a, &b);
  const int n = polygon->NumVertices;
  const Vector* v = polygon->Vertices;
  for (int axis : {a, b}) {
    const int64_t p = Comp(*point, axis);
    if (p + r < MinOf(n, axis, v) || p - r > MaxOf(n, axis, v)) return 0;
  }
  if (a == 1 || b == 1) {
    const int64_t h = (int64_t)point->y + r - MinOf(n, 1, v);
    if (h < 450) StepHeight = (int32_t)h + 10;
  }
  return 1;
}

int32_t Dynamics_PointPolygonCrossing(const Vector* position, const CollisionPolygon* polygon, int32_t limit) {
  const Fixed c = Vector_Dot(&polygon->Normal, &MoveDirection);
  if (c >= -499) return -1;
  Vector rel;
  Vector_Sub(&polygon->Vertices[0], position, &rel);
  const int32_t g = Vector_Dot(&polygon->Normal, &rel);
  if (g >= 0) return -1;
  const int32_t t = Fixed_Div(g, c);
  if (t >= limit) return -1;
  const Vector cross = {position->x + Fixed_Mul(MoveDirection.x, t), position->y + Fixed_Mul(MoveDirection.y, t),
                        position->z + Fixed_Mul(MoveDirection.z, t)};
  return PointInProjection(cross, polygon) ? t : -1;
}
