#include "kez/los.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/shapeanim.h"
#include "engine/view.h"
#include "kez/blockgrid.h"
#include "kez/dynblocks.h"
#include "kez/hmodel.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "platform/debugtext.h"
#include "win95/fail.h"

LosResult LosHit = {nullptr, {0, 0, 0}, nullptr, LosNoHit, {0, 0, 0}};
const Vector* LosRayOrigin;
const Vector* LosRayDirection;

namespace {

// Blocks farther out than this hold no sensible geometry.
constexpr int32_t ShapeReach = 1000000;
constexpr int32_t ModelReach = 999999;
// A ray closer than about half a degree to a polygon's plane slips past it.
constexpr Fixed GrazingLimit = -500;

// How far beyond a bound a block's sphere must lie before it is passed by
// untested: hit distances on grazing polygons are rounded by up to a few
// hundred units.
int32_t Slack(int32_t distance) { return 1024 + distance / 128; }

// A bounded cast's reach (LosNoHit otherwise).
int32_t LosReach = LosNoHit;

bool Within(const Vector& p, int32_t reach) {
  return p.x >= -reach && p.x <= reach && p.y >= -reach && p.y <= reach && p.z >= -reach && p.z <= reach;
}

// Vector_Rotate by the transpose of m, as the wrapping sum of the
// truncated products, without making the transpose.
Vector RotateBack(const Vector& v, const Matrix& m) {
  auto dot = [&v](int32_t a, int32_t b, int32_t c) {
    return int32_t(uint32_t(Fixed_Mul(v.x, a)) + uint32_t(Fixed_Mul(v.y, b)) + uint32_t(Fixed_Mul(v.z, c)));
  };
  return {dot(m.m11, m.m12, m.m13), dot(m.m21, m.m22, m.m23), dot(m.m31, m.m32, m.m33)};
}

// Vector_Rotate, inline: the wrapping sum of the truncated products.
Vector Rotate(const Vector& v, const Matrix& m) {
  auto dot = [&v](int32_t a, int32_t b, int32_t c) {
    return int32_t(uint32_t(Fixed_Mul(v.x, a)) + uint32_t(Fixed_Mul(v.y, b)) + uint32_t(Fixed_Mul(v.z, c)));
  };
  return {dot(m.m11, m.m21, m.m31), dot(m.m12, m.m22, m.m32), dot(m.m13, m.m23, m.m33)};
}

// Whether a place and a turn are still the ones kept: compared as bytes,
// which for these plain integers is the same as by their fields, in a few
// wide compares rather than one a field.
bool SamePlace(const Vector& keptAt, const Matrix& keptBy, const Vector& at, const Matrix& by) {
  static_assert(sizeof(Vector) == 3 * sizeof(int32_t) && sizeof(Matrix) == 9 * sizeof(int32_t));
  // Every difference gathered without a branch, eight bytes at a time.
  auto word = [](const void* p, int k) {
    uint64_t w;
    std::memcpy(&w, static_cast<const char*>(p) + 8 * k, 8);
    return w;
  };
  auto last = [](const void* p, size_t size) {
    uint32_t w;
    std::memcpy(&w, static_cast<const char*>(p) + size - 4, 4);
    return w;
  };
  uint64_t differ = (word(&keptAt, 0) ^ word(&at, 0)) | (last(&keptAt, sizeof(Vector)) ^ last(&at, sizeof(Vector)));
  differ |= (word(&keptBy, 0) ^ word(&by, 0)) | (word(&keptBy, 1) ^ word(&by, 1));
  differ |= (word(&keptBy, 2) ^ word(&by, 2)) | (word(&keptBy, 3) ^ word(&by, 3));
  return (differ | (last(&keptBy, sizeof(Matrix)) ^ last(&by, sizeof(Matrix)))) == 0;
}

void ResetHit() {
  LosHit.Distance = LosNoHit;
  LosHit.Object = nullptr;
  LosHit.Section = nullptr;
}

// A model by its sections, anything else by its shape.
void TestBlock(DisplayBlock* block) {
  if (block->HModel) {
    if (Within(block->Position, ModelReach) && block->HModel->SectionRoot)
      Los_TestSections(block, block->HModel->SectionRoot);
    return;
  }
  Los_TestObjectShape(block);
}

void TestList(DisplayBlock* const* blocks, int count, const DisplayBlock* skip, const DisplayBlock* skip2) {
  for (int i = count - 1; i >= 0; --i) {
    DisplayBlock* block = blocks[i];
    if (!block || block == skip || block == skip2) continue;
    TestBlock(block);
  }
}

// A vector's component on axis k (0 x, 1 y, 2 z), read by its place: one
// load where a choice among the three takes branches.
int32_t Component(const Vector& v, int k) {
  static_assert(sizeof(Vector) == 3 * sizeof(int32_t) && offsetof(Vector, y) == 4 && offsetof(Vector, z) == 8);
  int32_t c;
  std::memcpy(&c, reinterpret_cast<const char*>(&v) + k * sizeof(int32_t), sizeof c);
  return c;
}

// The normal's dominant axis (0 x, 1 y, 2 z), which the inside test drops.
int DroppedAxis(const Vector& n) {
  const int32_t ax = std::abs(n.x), ay = std::abs(n.y), az = std::abs(n.z);
  if (ax > ay && ax > az) return 0;
  if (ay >= ax && ay > az) return 1;
  return 2;
}

// A point on the two axes other than the dropped one.
void Flatten(const Vector& p, int drop, int32_t* out) {
  out[0] = drop == 0 ? p.y : p.x;
  out[1] = drop == 2 ? p.y : p.z;
}

// Projects the point and the polygon onto the two axes other than the
// normal's dominant one and runs the even-odd test.
bool InsidePolygon(const Vector& hit, const Vector* v, int count, const Vector& n) {
  const int drop = DroppedAxis(n);
  int32_t point[2], corners[8];
  Flatten(hit, drop, point);
  for (int k = 0; k < count; ++k) Flatten(v[k], drop, &corners[2 * k]);
  return PointInPolygon2D(point, corners, count, 2) != 0;
}

// InsidePolygon for a kept polygon, from its flattened corners: a point
// outside their range crosses no edge, or (below them all) an even number.
// Within the range of a rectangle the even-odd test crosses its lower
// side, and its upper side too only from below it.
bool InsideKeptPolygon(const Vector& hit, const LosPolygon& p) {
  int32_t point[2];
  Flatten(hit, p.Drop, point);
  if (point[0] <= p.FlatLo[0] || point[0] > p.FlatHi[0] || point[1] > p.FlatHi[1] || point[1] < p.FlatLo[1])
    return false;
  if (p.Rectangle) return point[1] < p.FlatHi[1];
  return PointInPolygon2D(point, p.Flat, p.NumCorners, 2) != 0;
}

// Whether four flattened corners, in order, make a rectangle along the
// axes: sides across and up in turn.
bool IsRectangle(const int32_t* flat, int corners) {
  if (corners != 4) return false;
  auto across = [flat](int a, int b) { return flat[2 * a + 1] == flat[2 * b + 1]; };
  auto up = [flat](int a, int b) { return flat[2 * a] == flat[2 * b]; };
  return (across(0, 1) && up(1, 2) && across(2, 3) && up(3, 0)) || (up(0, 1) && across(1, 2) && up(2, 3) && across(3, 0));
}

// Whether a direction is near enough unit length for its dot product to
// measure distance along the ray.
bool IsUnit(const Vector& direction) {
  const int64_t lengthSquared = int64_t(direction.x) * direction.x + int64_t(direction.y) * direction.y +
                                int64_t(direction.z) * direction.z;
  constexpr int64_t Unit = int64_t(ONE_FIXED) * ONE_FIXED;
  return std::abs(lengthSquared - Unit) <= Unit / 64;
}

// Whether the sphere of radius about a block's centre lies wholly behind
// the ray's origin or wholly beyond the nearest hit so far (or the cast's
// reach), so that no hit on the block could count. Only for a direction of
// unit length, whose dot product measures distance along the ray.
bool OutOfReach(const Vector& origin, const Vector& direction, int32_t radius) {
  if (!IsUnit(direction)) return false;
  const int64_t along = -int64_t(Vector_Dot(&origin, &direction));
  if (along + radius < -Slack(0)) return true;
  const int32_t bound = std::min(LosHit.Distance, LosReach);
  return bound < LosNoHit && along - radius > int64_t(bound) + Slack(bound);
}

// Within these bounds on the points, the ray's origin and its direction,
// the polygon test's products and quotients do not wrap, and the margin
// MissesHitBox leaves holds.
constexpr int32_t HitBoxLimit = 1 << 20;
constexpr int32_t LongestDirection = ONE_FIXED + ONE_FIXED / 16;
constexpr int32_t ShortestDirection = ONE_FIXED / 4;
// Below this, with normals no longer than LongestDirection, no polygon's
// truncated dot product with the direction reaches the grazing limit.
constexpr int32_t NoGrazingDirection = 128;
static_assert(3 * ((int64_t(LongestDirection) * (NoGrazingDirection - 1) >> 16) + 1) < -GrazingLimit);

// The planes an area can keep.
constexpr int PolygonRoom = sizeof(LosArea::Polygons) / sizeof(LosArea::Polygons[0]);

// The box, in the shape's own space, holding every hit point its polygon
// test can report: for each polygon the rectangle of its corners on the two
// axes the inside test compares, and on the third the polygon's plane over
// that rectangle (which its corners need not all lie on). Hidden polygons
// count too. Marks the box unusable when a normal is too short or too far
// from its dominant axis, or a point too far out, for that margin. Adds the
// polygons' planes to the area's, as many as fit, counting them all.
void FindHitBox(const DisplayBlock* block, LosHitBox* box, LosArea* area) {
  box->State = -1;
  box->FirstPolygon = area->PolygonCount;
  box->NumPolygons = 0;
  const shapeheader* shape = GetShapeListEntry(block->ShapeIndex);
  if (block->Morph || !shape || !shape->Points || !shape->Normals) return;
  box->Shape = shape;
  box->Points = *shape->Points;
  box->Normals = *shape->Normals;
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  const int count = Shape_SetupMorphedPoints(block);
  for (int p = 0; p < count; ++p, Shape_NextPolygonItem()) {
    if (!Shape_CurrentPolygonItem()) break;
    Vector v[4], n;
    const int corners = Shape_CurrentPolygonPlane(v, &n);
    if (corners < 3) continue;
    // Counted whether or not it fits: the caller keeps all or none.
    if (area->PolygonCount < PolygonRoom) {
      LosPolygon& kept = area->Polygons[area->PolygonCount++];
      kept.Item = Shape_CurrentPolygonItem();
      std::copy(v, v + corners, kept.Corners);
      kept.Normal = n;
      kept.NumCorners = corners;
      kept.Drop = DroppedAxis(n);
      for (int c = 0; c < corners; ++c) Flatten(v[c], kept.Drop, &kept.Flat[2 * c]);
      for (int a = 0; a < 2; ++a) {
        kept.FlatLo[a] = kept.FlatHi[a] = kept.Flat[a];
        for (int c = 1; c < corners; ++c)
          kept.FlatLo[a] = std::min(kept.FlatLo[a], kept.Flat[2 * c + a]),
          kept.FlatHi[a] = std::max(kept.FlatHi[a], kept.Flat[2 * c + a]);
      }
      kept.Rectangle = IsRectangle(kept.Flat, corners);
      kept.Axis = (n.y == 0 && n.z == 0) ? 0 : (n.x == 0 && n.z == 0) ? 1 : (n.x == 0 && n.y == 0) ? 2 : -1;
    }
    ++box->NumPolygons;
    const int32_t normal[3] = {n.x, n.y, n.z};
    const int k = DroppedAxis(n), a = k == 0 ? 1 : 0, b = k == 2 ? 1 : 2;
    if (std::abs(normal[k]) < ONE_FIXED / 2 || std::abs(normal[k]) > LongestDirection) return;
    double ra[2] = {HUGE_VAL, -HUGE_VAL}, rb[2] = {HUGE_VAL, -HUGE_VAL};
    for (int c = 0; c < corners; ++c) {
      if (!Within(v[c], HitBoxLimit)) return;
      const int32_t at[3] = {v[c].x, v[c].y, v[c].z};
      ra[0] = std::min(ra[0], double(at[a])), ra[1] = std::max(ra[1], double(at[a]));
      rb[0] = std::min(rb[0], double(at[b])), rb[1] = std::max(rb[1], double(at[b]));
    }
    const double v0[3] = {double(v[0].x), double(v[0].y), double(v[0].z)};
    for (const double pa : ra)
      for (const double pb : rb) {
        const double onPlane = v0[k] - (normal[a] * (pa - v0[a]) + normal[b] * (pb - v0[b])) / normal[k];
        lo[k] = std::min(lo[k], onPlane), hi[k] = std::max(hi[k], onPlane);
      }
    lo[a] = std::min(lo[a], ra[0]), hi[a] = std::max(hi[a], ra[1]);
    lo[b] = std::min(lo[b], rb[0]), hi[b] = std::max(hi[b], rb[1]);
  }
  int32_t reach = 0;
  for (int c = 0; c < 3; ++c) {
    // No polygon at all: nothing to gain.
    if (!(lo[c] <= hi[c]) || lo[c] < -HitBoxLimit || hi[c] > HitBoxLimit) return;
    box->Min[c] = int32_t(std::floor(lo[c])) - 1;
    box->Max[c] = int32_t(std::ceil(hi[c])) + 1;
    reach = std::max({reach, std::abs(box->Min[c]), std::abs(box->Max[c])});
  }
  box->Reach = reach;
  box->State = 1;
}

// Whether the ray from origin (in the shape's space) up to distance bound
// passes wide of the hit box, so that no polygon of the shape can report a
// hit nearer than bound. The margin covers how far the test's truncated hit
// point may stray: within a unit of the ray, and off its polygon's plane
// by the rounding of the plane distance and of the divide, which grows
// with the distance to the shape (at most 64 times origin and box apart,
// for the directions and normals allowed).
bool MissesHitBox(const LosHitBox& box, const Vector& origin, const Vector& direction, int32_t bound) {
  const int32_t u[3] = {direction.x, direction.y, direction.z}, o[3] = {origin.x, origin.y, origin.z};
  const int32_t longest = std::max({std::abs(u[0]), std::abs(u[1]), std::abs(u[2])});
  // So short a direction (a block with no orientation yet turns every ray
  // to nothing) meets every polygon within the grazing limit.
  if (longest < NoGrazingDirection) return true;
  if (longest > LongestDirection || longest < ShortestDirection || !Within(origin, HitBoxLimit)) return false;
  const int32_t farthest = std::max({std::abs(o[0]), std::abs(o[1]), std::abs(o[2])});
  const double margin = 24 + (double(farthest) + box.Reach + 2) / 128;
  // The stretch of the ray inside the widened box, by distance along it,
  // with a unit to spare at each end.
  double enter = -1, leave = double(bound) + 1;
  for (int c = 0; c < 3; ++c) {
    const double lo = box.Min[c] - margin, hi = box.Max[c] + margin;
    if (u[c] == 0) {
      if (o[c] < lo || o[c] > hi) return true;
      continue;
    }
    const double perStep = double(ONE_FIXED) / u[c];
    double s0 = (lo - o[c]) * perStep, s1 = (hi - o[c]) * perStep;
    if (s0 > s1) std::swap(s0, s1);
    enter = std::max(enter, s0 - 1);
    leave = std::min(leave, s1 + 1);
  }
  return enter > leave;
}

// A hit of a cast through an area, kept in the block's space until the
// cast ends: most such hits give way to a nearer one, or end a ray whose
// caller wants only the answer, and need never be turned into the world.
struct PendingHit {
  bool Pending;
  bool Turns;  // by the block's orientation
  const DisplayBlock* Block;
  Vector Reference, Normal, Point;
};
PendingHit Pending;
// Set while a cast through an area runs.
bool DeferHits;

// Sets LosHit's normal and point from the pending hit, if any.
void SettlePendingHit() {
  if (!Pending.Pending) return;
  Pending.Pending = false;
  Vector normal = Pending.Normal, point = Pending.Point;
  if (Pending.Turns) {
    normal = Rotate(normal, Pending.Block->Orientation);
    point = Rotate(point, Pending.Block->Orientation);
  }
  Vector_Add(&Pending.Reference, &point);
  LosHit.Normal = normal;
  LosHit.Point = point;
}

// The shape test; for block i of an area (when given), first passing the
// shape by when the ray cannot reach its hit box, unless the ray is known
// to meet the block's world box, which seldom leaves the hit box to pass
// it by.
void TestShape(DisplayBlock* block, LosArea* area, int index, bool metWorldBox = false);

void LogSectionOutOfReach(const DisplayBlock* block, const HModelSection* section) {
  const HModelController* c = block->HModel;
  const Vector& w = section->WorldPosition;
  dx_line_log(__LINE__, "los");
  dx_strf_log("Pre assertions check for having processed the section...\n");
  dx_strf_log("State of initialised flag: %x\n", section->Flags & HSectionFlag_PositionValid);
  dx_strf_log("Name of section: %s\n", section->Template->SectionName ? section->Template->SectionName : "");
  dx_strf_log("It was playing sequence: %d,%d\n", c ? c->SequenceType : 0, c ? c->SequenceSubtype : 0);
  dx_strf_log("ObWorld %d,%d,%d\n", w.x, w.y, w.z);
  const StrategyBlock* sb = block->Strategy;
  if (sb && sb->DynPtr) {
    const Vector& p = sb->DynPtr->Position;
    dx_strf_log("DynPtr->Position %d,%d,%d\n", p.x, p.y, p.z);
  }
}

}  // namespace

void Los_FirstHit(const Vector* direction, const Vector* origin, int onScreen, const DisplayBlock* skip) {
  Los_FirstHitSkipTwo(direction, origin, onScreen, skip, nullptr);
}

void Los_FirstHitSkipTwo(const Vector* direction, const Vector* origin, int onScreen, const DisplayBlock* skip,
                         const DisplayBlock* skip2) {
  LosRayOrigin = origin;
  LosRayDirection = direction;
  ResetHit();
  if (onScreen)
    TestList(OnScreenBlocks, NumOnScreenBlocks, skip, skip2);
  else
    TestList(ActiveDisplayBlocks, NumActiveDisplayBlocks, skip, skip2);
}

static_assert(sizeof(LosArea::Blocks) / sizeof(LosArea::Blocks[0]) >= MaxDisplayBlocks);
// The marks read blocks in pairs, or four at a time, from any block's.
static_assert(sizeof(LosArea::SphereX) / sizeof(LosArea::SphereX[0]) % 4 == 0);
static_assert(sizeof(LosArea::SphereX) / sizeof(LosArea::SphereX[0]) >= MaxDisplayBlocks);

namespace {

// A block's squared distance from the centre.
int64_t SquaredDistance(const DisplayBlock* block, const Vector& centre) {
  const int64_t dx = int64_t(block->Position.x) - centre.x, dy = int64_t(block->Position.y) - centre.y,
                dz = int64_t(block->Position.z) - centre.z;
  return dx * dx + dy * dy + dz * dz;
}

// Whether a block, at that squared distance from the centre, could hold a
// hit within reach of it: models (by their sections) and the player (by
// its dynamics) always; a shape when its sphere comes within reach and
// slack.
bool NearArea(const DisplayBlock* block, int32_t radius, int64_t distance2, int32_t reach) {
  const int64_t limit = int64_t(reach) + std::max(radius, 0) + Slack(reach);
  // Without branches: near and far blocks come in no order a predictor could learn.
  return (block->HModel != nullptr) | (block == PlayerDisplayBlock) | (distance2 <= limit * limit);
}

// Offsets beyond this might wrap in the shape test's products.
constexpr int32_t SphereTestReach = 1 << 24;
// Radii beyond this take the shape test's other cross-product path.
constexpr int32_t SphereTestRadius = 1 << 20;

// The radius a ray's sphere test may use for a block, or -1 when every ray
// tests it.
int32_t SphereRadius(const DisplayBlock* block, int32_t radius, const Vector& centre) {
  const int64_t x = int64_t(block->Position.x) - centre.x, y = int64_t(block->Position.y) - centre.y,
                z = int64_t(block->Position.z) - centre.z;
  const bool inRange = std::abs(x) <= SphereTestReach && std::abs(y) <= SphereTestReach && std::abs(z) <= SphereTestReach;
  if (block->HModel || block == PlayerDisplayBlock || radius < 0 || radius > SphereTestRadius || !inRange) return -1;
  return radius;
}

// The hit box of block i of the area, from the boxes of the shapes its
// rays have met so far, found anew for a shape not among them or whose
// points or normals have changed; null when every ray must walk the block.
// The shape is the block's entry in the shape list.
const LosHitBox* AreaHitBox(LosArea* area, int i, const shapeheader* shape) {
  const DisplayBlock* block = area->Blocks[i];
  if (block->Morph || !shape || !shape->Points || !shape->Normals) return nullptr;
  auto same = [shape](const LosHitBox& box) {
    return box.Shape == shape && box.Points == *shape->Points && box.Normals == *shape->Normals;
  };
  int s = area->BoxOf[i];
  if (s < 0 || !same(area->ShapeBoxes[s])) {
    s = 0;
    while (s < area->ShapeBoxCount && !same(area->ShapeBoxes[s])) ++s;
    if (s == area->ShapeBoxCount) {
      // So many shapes: the rest are walked.
      if (s == int(sizeof(area->ShapeBoxes) / sizeof(area->ShapeBoxes[0]))) return nullptr;
      LosHitBox& box = area->ShapeBoxes[s];
      FindHitBox(block, &box, area);
      // An unusable box keeps no planes; a shape whose planes do not all fit is walked.
      if (box.State != 1 || box.FirstPolygon + box.NumPolygons > PolygonRoom)
        area->PolygonCount = box.FirstPolygon, box.FirstPolygon = -1;
      ++area->ShapeBoxCount;
    }
    area->BoxOf[i] = int16_t(s);
  }
  return area->ShapeBoxes[s].State == 1 ? &area->ShapeBoxes[s] : nullptr;
}

// A ray's direction whose length lies within these, in units, turns into
// a block's space (within the turn's slack, below) to one that the hit
// box's test takes, neither too short nor too long.
constexpr double ShortestWorldRay = 0.5, LongestWorldRay = 1.04;
// How far from turning lengths unchanged a block's turn may be (every entry
// of its transpose times itself off the unit matrix's by at most this) for
// its world box to be found; entries beyond TurnEntryLimit might wrap.
constexpr double TurnSlack = 1.0 / 256;
constexpr int32_t TurnEntryLimit = 2 * ONE_FIXED;

// Finds the world box of area block i for its hit box,
// for where the block stands and faces now (never the player's block).
//
// The hit box's test passes the block by unless some point of the ray
// from the centre in the block's space, at a distance s within a unit of
// the segment it tests, lies in the box widened by its margin and by what
// a unit along the ray moves (MissesHitBox). In the block's space the
// centre and the direction are the world's turned by Q (the block's matrix
// over 65536) less the truncation of three products each, below 3 units
// and 3/65536 of a unit; at such a point s is at most the distance from
// the centre to the box's far corner over the turned direction's least
// length. So the world point at s lies in the parallelepiped Q^-1 takes
// the box, widened by those truncations, to, and in the box about it that
// is kept, relative to the centre. A ray whose segment misses that box
// would be passed by the hit box's test.
void FindWorldBox(LosArea* area, int i, const LosHitBox& box) {
  const DisplayBlock* block = area->Blocks[i];
  const Vector reference = block->Position;
  const Matrix& m = block->Orientation;
  const Vector& c = area->Centre;
  const Vector offset = {int32_t(uint32_t(c.x) - uint32_t(reference.x)), int32_t(uint32_t(c.y) - uint32_t(reference.y)),
                         int32_t(uint32_t(c.z) - uint32_t(reference.z))};
  // Q^-1, by rows; the unit matrix for a block that does not turn rays, or
  // whose matrix is the unit one (turning by it truncates nothing).
  double inverse[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Vector origin = offset;
  const bool turns = area->WorldBoxTurns[i] && !Matrix_Equal(m, Matrix{ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED});
  if (turns) {
    // Q by rows as RotateBack takes them.
    const int32_t entries[9] = {m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33};
    double q[3][3];
    for (int k = 0; k < 9; ++k) {
      if (std::abs(int64_t(entries[k])) > TurnEntryLimit) return;
      q[k / 3][k % 3] = double(entries[k]) / ONE_FIXED;
    }
    for (int a = 0; a < 3; ++a)
      for (int b = a; b < 3; ++b) {
        const double product = q[0][a] * q[0][b] + q[1][a] * q[1][b] + q[2][a] * q[2][b];
        if (std::abs(product - (a == b ? 1 : 0)) > TurnSlack) return;
      }
    // The cofactors over the determinant; near the unit matrix's, the
    // determinant is near 1 either way.
    double cofactor[3][3];
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) {
        const int r0 = (a + 1) % 3, r1 = (a + 2) % 3, c0 = (b + 1) % 3, c1 = (b + 2) % 3;
        cofactor[a][b] = q[r0][c0] * q[r1][c1] - q[r0][c1] * q[r1][c0];
      }
    const double det = q[0][0] * cofactor[0][0] + q[0][1] * cofactor[0][1] + q[0][2] * cofactor[0][2];
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) inverse[a][b] = cofactor[b][a] / det;
    origin = RotateBack(offset, m);
  }
  if (!Within(origin, HitBoxLimit)) return;
  const int32_t farthest = std::max({std::abs(origin.x), std::abs(origin.y), std::abs(origin.z)});
  const double margin = 24 + (double(farthest) + box.Reach + 2) / 128;
  // A unit along the ray moves a point at most this far on an axis.
  constexpr double Step = double(LongestDirection) / ONE_FIXED;
  double mid[3], half[3], far = 0;
  for (int k = 0; k < 3; ++k) {
    const double lo = box.Min[k] - margin - Step, hi = box.Max[k] + margin + Step;
    mid[k] = (lo + hi) / 2, half[k] = (hi - lo) / 2;
    far += std::max(lo * lo, hi * hi);
  }
  if (turns) {
    // The least length a turned direction has, in units.
    const double least = ShortestWorldRay * std::sqrt(1 - 3 * TurnSlack) - 6.0 / ONE_FIXED;
    const double o2 = double(origin.x) * origin.x + double(origin.y) * origin.y + double(origin.z) * origin.z;
    const double reach = (std::sqrt(o2) + std::sqrt(far)) / least + 1;
    for (double& h : half) h += 3 + 3 * reach / ONE_FIXED;
  }
  // About the centre rather than the block, with room for the rounding.
  const double shift[3] = {double(offset.x), double(offset.y), double(offset.z)};
  for (int k = 0; k < 3; ++k) {
    const double at = inverse[k][0] * mid[0] + inverse[k][1] * mid[1] + inverse[k][2] * mid[2] - shift[k];
    const double spread = std::abs(inverse[k][0]) * half[0] + std::abs(inverse[k][1]) * half[1] +
                          std::abs(inverse[k][2]) * half[2] + 0.01;
    area->WorldBoxLo[i][k] = at - spread;
    area->WorldBoxHi[i][k] = at + spread;
  }
  area->WorldBoxState[i] = 1;
}

// A ray's direction as the world boxes' test takes it.
struct WorldRay {
  bool Usable;  // of a length the world boxes allow
  bool Stepped;  // PerStep found: on the first block with a world box
  double Direction[3];
  double PerStep[3];  // units along the ray a unit on each axis takes, 0 for none
};

WorldRay MakeWorldRay(const Vector& d) {
  WorldRay ray{};
  const int64_t lengthSquared = int64_t(d.x) * d.x + int64_t(d.y) * d.y + int64_t(d.z) * d.z;
  constexpr double Unit2 = double(ONE_FIXED) * ONE_FIXED;
  ray.Usable = lengthSquared >= ShortestWorldRay * ShortestWorldRay * Unit2 &&
               lengthSquared <= LongestWorldRay * LongestWorldRay * Unit2;
  ray.Direction[0] = d.x, ray.Direction[1] = d.y, ray.Direction[2] = d.z;
  return ray;
}

const double* WorldBoxOf(LosArea* area, int i);

// Whether the ray from the centre misses block i's world box within the
// segment the hit box's test takes at bound, so that the shape test would
// pass the block by (1), or meets it (0); -1 when the block or the ray has
// no use for one.
int MissesWorldBox(LosArea* area, int i, WorldRay& ray, int32_t bound) {
  const double* lo = ray.Usable ? WorldBoxOf(area, i) : nullptr;
  if (!lo) return -1;
  if (!ray.Stepped) {
    for (int c = 0; c < 3; ++c) ray.PerStep[c] = ray.Direction[c] != 0 ? double(ONE_FIXED) / ray.Direction[c] : 0;
    ray.Stepped = true;
  }
  const double* hi = area->WorldBoxHi[i];
  double enter = -1.01, leave = double(bound) + 1.01;
  for (int c = 0; c < 3; ++c) {
    if (ray.Direction[c] == 0) {
      if (lo[c] > 0 || hi[c] < 0) return 1;
      continue;
    }
    double s0 = lo[c] * ray.PerStep[c], s1 = hi[c] * ray.PerStep[c];
    if (s0 > s1) std::swap(s0, s1);
    enter = std::max(enter, s0), leave = std::min(leave, s1);
  }
  return enter > leave;
}

// Block i's world box (its low corner; WorldBoxHi holds the high one),
// found anew when the block has moved or turned or shows another shape
// since; null when its rays cannot use one.
// A shape's current points and normals, null for none.
const Vector* PointsOf(const shapeheader* shape) { return shape && shape->Points ? *shape->Points : nullptr; }
const Vector* NormalsOf(const shapeheader* shape) { return shape && shape->Normals ? *shape->Normals : nullptr; }

const double* WorldBoxOf(LosArea* area, int i) {
  const DisplayBlock* b = area->Blocks[i];
  const shapeheader* shape = GetShapeListEntry(b->ShapeIndex);
  // Still what it was found for: a block without a shape has none, a
  // block with one the box found for where it stands and faces.
  bool current = area->WorldBoxState[i] != 0 && !b->Morph && b->ShapeIndex == area->WorldBoxShapeIndex[i] &&
                 shape == area->WorldBoxShape[i];
  if (current && shape)
    current = PointsOf(shape) == area->WorldBoxPoints[i] && NormalsOf(shape) == area->WorldBoxNormals[i] &&
              !b->OwnerModule == area->WorldBoxTurns[i] &&
              SamePlace(area->WorldBoxAt[i], area->WorldBoxBy[i], b->Position, b->Orientation);
  if (!current) {
    area->WorldBoxAt[i] = b->Position;
    area->WorldBoxBy[i] = b->Orientation;
    area->WorldBoxShapeIndex[i] = b->ShapeIndex;
    area->WorldBoxShape[i] = shape;
    area->WorldBoxPoints[i] = PointsOf(shape);
    area->WorldBoxNormals[i] = NormalsOf(shape);
    area->WorldBoxTurns[i] = !b->OwnerModule;
    area->WorldBoxState[i] = -1;
    if (const LosHitBox* box = AreaHitBox(area, i, shape))
      FindWorldBox(area, i, *box);
    else if (b->Morph)
      area->WorldBoxState[i] = 0;  // a morphing block is looked at anew each time
  }
  return area->WorldBoxState[i] == 1 ? area->WorldBoxLo[i] : nullptr;
}

// The doubles of block k's sphere test (see MissesSphere).
inline __attribute__((always_inline)) void SetSphereLimits(LosArea* area, int k) {
  const int64_t r = area->Radius[k];
  if (r < 0) {
    area->SphereX[k] = area->SphereY[k] = area->SphereZ[k] = 0;
    area->Beyond[k] = area->Past[k] = HUGE_VAL;
    area->Behind[k] = -HUGE_VAL;
    return;
  }
  area->SphereX[k] = area->OffsetX[k], area->SphereY[k] = area->OffsetY[k], area->SphereZ[k] = area->OffsetZ[k];
  area->Beyond[k] = double((r + 2) * ONE_FIXED);
  area->Behind[k] = double(-(r + Slack(0) + 4) * ONE_FIXED);
  area->Past[k] = double((r + 1) * ONE_FIXED);
}

// Whether the shape test would pass block i by on its sphere alone, from
// the exact products its truncated ones come within a unit of: the line
// misses the sphere (a cross-product component over radius), or, for a
// unit direction, the sphere lies behind the centre or beyond the bound,
// where past is (bound + Slack(bound)) units (HUGE_VAL for no bound).
// Offsets within 2^24 units and directions within two give products
// within 2^42 and sums within 2^44, all exact in doubles. Without
// branches, as whether a ray passes a block by is hard to foretell.
bool MissesSphere(const LosArea& area, int i, const Vector& d, bool unit, double past) {
  const double x = area.SphereX[i], y = area.SphereY[i], z = area.SphereZ[i], beyond = area.Beyond[i];
  const double dx = d.x, dy = d.y, dz = d.z;
  const double along = x * dx + y * dy + z * dz;
  // Without a unit direction neither along test applies.
  const double behind = unit ? area.Behind[i] : -HUGE_VAL;
  return (std::abs(z * dx - x * dz) >= beyond) | (std::abs(y * dz - z * dy) >= beyond) |
         (std::abs(x * dy - y * dx) >= beyond) | (along < behind) | (along > past + area.Past[i]);
}

// Whether MissesSphere can judge a ray of this direction: longer ones
// might wrap the shape test's products.
bool SphereTestTakes(const Vector& d) {
  constexpr int32_t Longest = 2 * ONE_FIXED;
  return std::abs(d.x) <= Longest && std::abs(d.y) <= Longest && std::abs(d.z) <= Longest;
}

// The past of MissesSphere for a bound.
double SpherePast(bool unit, int32_t bound) {
  return unit && bound < LosNoHit ? double((int64_t(bound) + Slack(bound)) * ONE_FIXED) : HUGE_VAL;
}

// One bit per block of an area, block i at bit i % 64 of word i / 64.
constexpr int KeepWords = (MaxDisplayBlocks + 63) / 64;

// Sets in keep the bits of the blocks MissesSphere would not pass by at
// bound, two at a time where it can: of those among the given bits, or of
// all when among is null. Leaves in along, for each block kept, its
// offset's product with d, as MissesSphere finds it.
void MarkNearSpheres(const LosArea& area, const Vector& d, bool unit, int32_t bound, const uint64_t* among,
                     uint64_t* keep, double* alongs) {
  const double past = SpherePast(unit, bound);
  const int count = area.Count;
  std::fill(keep, keep + KeepWords, 0);
#if defined(__SSE2__)
  const double dx = d.x, dy = d.y, dz = d.z;
  // Without a unit direction neither along test applies.
  const double behindShift = unit ? 0 : HUGE_VAL;
  const __m128d vdx = _mm_set1_pd(dx), vdy = _mm_set1_pd(dy), vdz = _mm_set1_pd(dz);
  const __m128d vpast = _mm_set1_pd(past), vshift = _mm_set1_pd(behindShift);
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX));
  // A pair at a time, past an odd count into the padding FillArea leaves
  // (which no ray keeps).
  for (int w = 0; w * 64 < count; ++w) {
    uint64_t bits = 0;
    const uint64_t want = among ? among[w] : ~uint64_t(0);
    // The first bit of each pair holding a wanted block.
    for (uint64_t pairs = (want | want >> 1) & 0x5555555555555555u; pairs; pairs &= pairs - 1) {
      const int i = w * 64 + std::countr_zero(pairs);
      if (i >= count) break;
      const __m128d x = _mm_loadu_pd(area.SphereX + i), y = _mm_loadu_pd(area.SphereY + i),
                    z = _mm_loadu_pd(area.SphereZ + i), beyond = _mm_loadu_pd(area.Beyond + i);
      const __m128d along = _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, vdx), _mm_mul_pd(y, vdy)), _mm_mul_pd(z, vdz));
      _mm_storeu_pd(alongs + i, along);
      const __m128d cx = _mm_and_pd(_mm_sub_pd(_mm_mul_pd(z, vdx), _mm_mul_pd(x, vdz)), magnitude);
      const __m128d cy = _mm_and_pd(_mm_sub_pd(_mm_mul_pd(y, vdz), _mm_mul_pd(z, vdy)), magnitude);
      const __m128d cz = _mm_and_pd(_mm_sub_pd(_mm_mul_pd(x, vdy), _mm_mul_pd(y, vdx)), magnitude);
      __m128d miss = _mm_or_pd(_mm_cmpge_pd(cx, beyond), _mm_cmpge_pd(cy, beyond));
      miss = _mm_or_pd(miss, _mm_cmpge_pd(cz, beyond));
      miss = _mm_or_pd(miss, _mm_cmplt_pd(along, _mm_sub_pd(_mm_loadu_pd(area.Behind + i), vshift)));
      miss = _mm_or_pd(miss, _mm_cmpgt_pd(along, _mm_add_pd(vpast, _mm_loadu_pd(area.Past + i))));
      bits |= uint64_t(~_mm_movemask_pd(miss) & 3) << (i % 64);
    }
    keep[w] = bits & want;
  }
#else
  for (int i = 0; i < count; ++i)
    if ((!among || among[i / 64] >> (i % 64) & 1) && !MissesSphere(area, i, d, unit, past)) {
      keep[i / 64] |= uint64_t(1) << (i % 64);
      alongs[i] = area.SphereX[i] * d.x + area.SphereY[i] * d.y + area.SphereZ[i] * d.z;
    }
#endif
}

#if defined(__x86_64__)
// MarkNearSpheres four blocks at a time, on a processor with the wider
// registers: the very operations on each block, so the marks are the same.
__attribute__((target("avx"))) void MarkNearSpheresWide(const LosArea& area, const Vector& d, bool unit,
                                                         int32_t bound, const uint64_t* among, uint64_t* keep,
                                                         double* alongs) {
  const double past = SpherePast(unit, bound);
  const int count = area.Count;
  std::fill(keep, keep + KeepWords, 0);
  const double behindShift = unit ? 0 : HUGE_VAL;
  const __m256d vdx = _mm256_set1_pd(d.x), vdy = _mm256_set1_pd(d.y), vdz = _mm256_set1_pd(d.z);
  const __m256d vpast = _mm256_set1_pd(past), vshift = _mm256_set1_pd(behindShift);
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
  for (int w = 0; w * 64 < count; ++w) {
    uint64_t bits = 0;
    const uint64_t want = among ? among[w] : ~uint64_t(0);
    // The first bit of each four holding a wanted block.
    for (uint64_t fours = (want | want >> 1 | want >> 2 | want >> 3) & 0x1111111111111111u; fours; fours &= fours - 1) {
      const int i = w * 64 + std::countr_zero(fours);
      if (i >= count) break;
      const __m256d x = _mm256_loadu_pd(area.SphereX + i), y = _mm256_loadu_pd(area.SphereY + i),
                    z = _mm256_loadu_pd(area.SphereZ + i), beyond = _mm256_loadu_pd(area.Beyond + i);
      const __m256d along =
          _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, vdx), _mm256_mul_pd(y, vdy)), _mm256_mul_pd(z, vdz));
      _mm256_storeu_pd(alongs + i, along);
      const __m256d cx = _mm256_and_pd(_mm256_sub_pd(_mm256_mul_pd(z, vdx), _mm256_mul_pd(x, vdz)), magnitude);
      const __m256d cy = _mm256_and_pd(_mm256_sub_pd(_mm256_mul_pd(y, vdz), _mm256_mul_pd(z, vdy)), magnitude);
      const __m256d cz = _mm256_and_pd(_mm256_sub_pd(_mm256_mul_pd(x, vdy), _mm256_mul_pd(y, vdx)), magnitude);
      __m256d miss = _mm256_or_pd(_mm256_cmp_pd(cx, beyond, _CMP_GE_OQ), _mm256_cmp_pd(cy, beyond, _CMP_GE_OQ));
      miss = _mm256_or_pd(miss, _mm256_cmp_pd(cz, beyond, _CMP_GE_OQ));
      miss = _mm256_or_pd(
          miss, _mm256_cmp_pd(along, _mm256_sub_pd(_mm256_loadu_pd(area.Behind + i), vshift), _CMP_LT_OQ));
      miss = _mm256_or_pd(
          miss, _mm256_cmp_pd(along, _mm256_add_pd(vpast, _mm256_loadu_pd(area.Past + i)), _CMP_GT_OQ));
      bits |= uint64_t(~_mm256_movemask_pd(miss) & 15) << (i % 64);
    }
    keep[w] = bits & want;
  }
}

const bool WideMarks = __builtin_cpu_supports("avx");
#endif

// Sectors of headings, by a pseudo-angle: a heading and its opposite
// share one, and sectors hold blocks either way along the line.
constexpr int NumSectors = sizeof(LosArea::Sectors[0]) / sizeof(LosArea::Sectors[0][0]);
static_assert(sizeof(LosArea::Sectors[0][0]) / sizeof(uint64_t) == KeepWords);
// The least level length, in units, of a direction that uses the sectors.
constexpr double SectorLevel = 0.9;

// A pseudo-angle of the line along level x, z, in [0, 2]: it grows with the
// angle, never faster. -1 for a point on the vertical.
double LineHeading(double x, double z) {
  if (z < 0 || (z == 0 && x < 0)) x = -x, z = -z;
  if (x == 0 && z == 0) return -1;
  return x >= 0 ? z / (x + z) : 1 + -x / (z - x);
}

int SectorOf(double heading) { return std::min(NumSectors - 1, int(heading * (NumSectors / 2))); }

// The sectors of each block of the area being filled, first to last
// (first may be below 0 and last past the final sector: they wrap).
int8_t SectorFirst[MaxDisplayBlocks], SectorLast[MaxDisplayBlocks];

// Notes block k's span from where it starts and ends in sectors, when
// used; else (or when it spans them all) every sector.
void NoteSpan(int k, bool used, double from, double to) {
  int first = 0, last = NumSectors - 1;
  // Floors by truncation: a used span's ends lie well within an int.
  auto floorOf = [](double v) { return int(v) - (v < int(v)); };
  if (used) first = floorOf(from), last = floorOf(to);
  if (last - first >= NumSectors - 1) first = 0, last = NumSectors - 1;
  SectorFirst[k] = int8_t(first);
  SectorLast[k] = int8_t(last);
}

// Puts block k in the sectors of every level enough heading whose level
// cross product with its offset (MissesSphere's first test) can come
// within its radius and two: the sine of the angle between them is then
// within (radius + 2) / (level length * SectorLevel), and the
// pseudo-angle no farther than the angle. Only notes the span:
// FillSectors sets the bits once every block is placed.
void PlaceInSectors(LosArea* area, int k) {
  if (area->Radius[k] < 0) return NoteSpan(k, false, 0, 0);
  const double x = area->OffsetX[k], z = area->OffsetZ[k];
  const double heading = LineHeading(x, z);
  const double sine = (area->Radius[k] + 2) / (std::sqrt(x * x + z * z) * SectorLevel);
  // Above the arcsine for sines to 0.9, whose series has only positive terms.
  const double spread = sine * (1 + 0.35 * sine * sine) + 0.01;
  NoteSpan(k, heading >= 0 && sine < 0.9, (heading - spread) * (NumSectors / 2), (heading + spread) * (NumSectors / 2));
}

#if defined(__SSE2__)
// PlaceInSectors for blocks k and k + 1 at once, in the very operations it
// takes one at a time, so that the spans come out the same to the bit.
void PlaceInSectorsPair(LosArea* area, int k) {
  const __m128d x = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(area->OffsetX + k)));
  const __m128d z = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(area->OffsetZ + k)));
  const __m128i radius = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(area->Radius + k));
  const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1), sign = _mm_set1_pd(-0.0);
  // LineHeading: the line turned to face z >= 0, then either pseudo-angle.
  const __m128d flip =
      _mm_and_pd(_mm_or_pd(_mm_cmplt_pd(z, zero), _mm_and_pd(_mm_cmpeq_pd(z, zero), _mm_cmplt_pd(x, zero))), sign);
  const __m128d fx = _mm_xor_pd(x, flip), fz = _mm_xor_pd(z, flip);
  const __m128d east = _mm_div_pd(fz, _mm_add_pd(fx, fz));
  const __m128d west = _mm_add_pd(one, _mm_div_pd(_mm_xor_pd(fx, sign), _mm_sub_pd(fz, fx)));
  const __m128d isEast = _mm_cmpge_pd(fx, zero);
  __m128d heading = _mm_or_pd(_mm_and_pd(isEast, east), _mm_andnot_pd(isEast, west));
  const __m128d vertical = _mm_and_pd(_mm_cmpeq_pd(fx, zero), _mm_cmpeq_pd(fz, zero));
  heading = _mm_or_pd(_mm_and_pd(vertical, _mm_set1_pd(-1)), _mm_andnot_pd(vertical, heading));
  const __m128d length = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(z, z)));
  const __m128d sine = _mm_div_pd(_mm_cvtepi32_pd(_mm_add_epi32(radius, _mm_set1_epi32(2))),
                                  _mm_mul_pd(length, _mm_set1_pd(SectorLevel)));
  const __m128d spread = _mm_add_pd(
      _mm_mul_pd(sine, _mm_add_pd(one, _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(0.35), sine), sine))), _mm_set1_pd(0.01));
  const __m128d used = _mm_and_pd(_mm_cmpge_pd(_mm_cvtepi32_pd(radius), zero),
                                  _mm_and_pd(_mm_cmpge_pd(heading, zero), _mm_cmplt_pd(sine, _mm_set1_pd(0.9))));
  const __m128d half = _mm_set1_pd(NumSectors / 2);
  alignas(16) double from[2], to[2];
  _mm_store_pd(from, _mm_mul_pd(_mm_sub_pd(heading, spread), half));
  _mm_store_pd(to, _mm_mul_pd(_mm_add_pd(heading, spread), half));
  const int mask = _mm_movemask_pd(used);
  NoteSpan(k, mask & 1, from[0], to[0]);
  NoteSpan(k + 1, mask & 2, from[1], to[1]);
}
#endif

// Headings run from 0 to under 2 and spreads stay under 1.3, so a span
// wraps at most once either way and fits in a byte.
static_assert(NumSectors == 64);

// Whether a ray through the centre heads the way along its line that
// LineHeading turns the line to (z >= 0), side 0, or the other, side 1.
int SideOf(double x, double z) { return z < 0 || (z == 0 && x < 0); }

// Whether every unit ray heading the other way along a line within block
// k's sectors from the side it stands on passes it by: its level cross
// product with the offset keeps such a ray only within the angle whose
// sine is (radius + 2) / (level distance * SectorLevel), so the level part
// of the ray's product with the offset lies below minus the level
// distance times SectorLevel times that angle's cosine; a unit direction
// at least SectorLevel level rises by under 0.46. Beyond the margin
// MissesSphere's behind test allows, with a unit to spare, the sphere then
// lies behind every such ray.
// Found by squares: the level distance times SectorLevel times the cosine
// is the root of its square less (radius + 2) squared.
bool OnOneSide(const LosArea& area, int k) {
  const double x = area.OffsetX[k], y = area.OffsetY[k], z = area.OffsetZ[k], r = area.Radius[k];
  const double level = (x * x + z * z) * (SectorLevel * SectorLevel), edge = (r + 2) * (r + 2);
  const double behind = r + Slack(0) + 4 + 1 + std::abs(y) * 0.46;
  return r >= 0 && level > edge && level - edge > behind * behind;
}

// Sets every sector's bits from the spans PlaceInSectors noted: a block
// enters at its first sector and leaves after its last, a wrapped span
// being the two runs at either end, where the rays heading towards the
// block are those of the other side; a block on one side enters only
// that side's sectors. A sweep along the sectors then carries the set
// between them, 64 blocks at a time.
void FillSectors(LosArea* area) {
  const int count = area->Count, words = (count + 63) / 64;
  int k = 0;
#if defined(__SSE2__)
  for (; k + 1 < count; k += 2) PlaceInSectorsPair(area, k);
#endif
  for (; k < count; ++k) PlaceInSectors(area, k);
  for (int w = 0; w < words; ++w) {
    uint64_t enter[2][NumSectors] = {}, leave[2][NumSectors + 1] = {};
    const int end = std::min(count, w * 64 + 64);
    for (int k = w * 64; k < end; ++k) {
      const uint64_t bit = uint64_t(1) << (k % 64);
      const int first = SectorFirst[k], last = SectorLast[k];
      const bool spanned = first != 0 || last != NumSectors - 1;
      const bool oneSide = spanned && OnOneSide(*area, k);
      const int side = SideOf(area->OffsetX[k], area->OffsetZ[k]);
      // A run of sectors, heading towards the block from side facing.
      auto run = [&](int from, int to, int facing) {
        for (int s = 0; s < 2; ++s)
          if (!oneSide || s == facing) {
            enter[s][from] |= bit;
            leave[s][to + 1] |= bit;
          }
      };
      if (first < 0) {
        run(0, last, side);
        run(first + NumSectors, NumSectors - 1, 1 - side);
      } else if (last >= NumSectors) {
        run(0, last - NumSectors, 1 - side);
        run(first, NumSectors - 1, side);
      } else {
        run(first, last, side);
      }
    }
    for (int s = 0; s < 2; ++s) {
      uint64_t in = 0;
      for (int t = 0; t < NumSectors; ++t) {
        in = (in & ~leave[s][t]) | enter[s][t];
        area->Sectors[s][t][w] = in;
      }
    }
  }
  // Words past the area's blocks are never read.
}

// How many blocks ahead the scan asks for the parts of a block it reads.
constexpr int ScanAhead = 16;

void FillArea(LosArea* area) {
  // A shape's hit box and planes are the shape's alone: kept from the
  // area's last filling while no block has been taken or freed since, as
  // one is whenever shapes come or go.
  if (area->ListChanges != DisplayBlockListChanges) area->ShapeBoxCount = area->PolygonCount = 0;
  area->ListChanges = DisplayBlockListChanges;
  area->Count = 0;
  area->InsideCount = 0;
  const Vector centre = area->Centre;
  const int32_t reach = area->Reach;
  // Most blocks share a few shapes: the last one looked up is kept.
  int32_t lastIndex = -1;
  const shapeheader* lastShape = GetShapeListEntry(lastIndex);
  auto consider = [&](DisplayBlock* block) {
    if (block->ShapeIndex != lastIndex) lastIndex = block->ShapeIndex, lastShape = GetShapeListEntry(lastIndex);
    const int32_t radius = lastShape ? lastShape->Radius : block->Radius;
    const int64_t distance2 = SquaredDistance(block, centre);
    if (!NearArea(block, radius, distance2, reach)) return;
    const int k = area->Count++;
    area->Blocks[k] = block;
    area->Radius[k] = SphereRadius(block, radius, area->Centre);
    area->BoxOf[k] = -1;
    area->Turned[k] = false;
    area->WorldBoxState[k] = 0;
    area->Shaped[k] = lastShape != nullptr;
    // Within range whenever the radius counts.
    area->OffsetX[k] = int32_t(int64_t(block->Position.x) - area->Centre.x);
    area->OffsetY[k] = int32_t(int64_t(block->Position.y) - area->Centre.y);
    area->OffsetZ[k] = int32_t(int64_t(block->Position.z) - area->Centre.z);
    SetSphereLimits(area, k);
    if (lastShape && distance2 <= int64_t(radius) * radius && area->Radius[k] >= 0 &&
        area->InsideCount < int(sizeof(area->Inside) / sizeof(area->Inside[0])))
      area->Inside[area->InsideCount++] = int16_t(k);
  };
  // The grid names the blocks near enough to look at, in the list's order;
  // without one every block is looked at.
  uint64_t near[BlockGridWords];
  if (BlockGrid_Near(centre, int64_t(reach) + Slack(reach), near)) {
    for (int w = 0; w < BlockGridWords; ++w)
      for (uint64_t bits = near[w]; bits; bits &= bits - 1)
        if (DisplayBlock* block = ActiveDisplayBlocks[w * 64 + std::countr_zero(bits)]) consider(block);
  } else {
    for (int i = 0; i < NumActiveDisplayBlocks; ++i) {
      if (i + ScanAhead < NumActiveDisplayBlocks) {
        if (const DisplayBlock* ahead = ActiveDisplayBlocks[i + ScanAhead]) {
          __builtin_prefetch(&ahead->Position);
          __builtin_prefetch(&ahead->Radius);
          __builtin_prefetch(&ahead->HModel);
        }
      }
      if (DisplayBlock* block = ActiveDisplayBlocks[i]) consider(block);
    }
  }
  area->IndexOf.Fill(area->Blocks, area->Count);
  // Nearest the centre first: a block about it is mostly the one whose
  // polygons enclose it, others' spheres only reaching it.
  auto distance2 = [area](int k) {
    const int64_t x = area->OffsetX[k], y = area->OffsetY[k], z = area->OffsetZ[k];
    return x * x + y * y + z * z;
  };
  for (int a = 1; a < area->InsideCount; ++a)
    for (int b = a; b > 0 && distance2(area->Inside[b]) < distance2(area->Inside[b - 1]); --b)
      std::swap(area->Inside[b], area->Inside[b - 1]);
  FillSectors(area);
  // Padding for the marks' pairs and fours: blocks no ray keeps.
  for (int k = area->Count; k % 4; ++k) {
    area->SphereX[k] = area->SphereY[k] = area->SphereZ[k] = 0;
    area->Beyond[k] = area->Behind[k] = area->Past[k] = 0;
  }
}

// A block a ray is to test, by where along the ray its sphere begins (an
// integer below 2^45 in magnitude, as the marks' products are) over the
// block's index: sorting these sorts by the one, as plain integers.
constexpr int CandidateIndexBits = 10;
static_assert(MaxDisplayBlocks <= 1 << CandidateIndexBits);
constexpr int64_t AlwaysFirst = std::numeric_limits<int64_t>::min() >> CandidateIndexBits;
int64_t Candidate(int64_t from, int index) { return int64_t(uint64_t(from) << CandidateIndexBits) | index; }
int64_t CandidateFrom(int64_t candidate) { return candidate >> CandidateIndexBits; }
int CandidateIndex(int64_t candidate) { return int(candidate & ((1 << CandidateIndexBits) - 1)); }

}  // namespace

void Los_AreaBegin(LosArea* area, const Vector* centre, int32_t reach) {
  area->Centre = *centre;
  area->Reach = std::max(reach, 0);
  FillArea(area);
}

namespace {

// Los_FirstHitInArea, stopping (and answering true) at the first hit
// within reach that rules out a hit on stopFor first: one nearer than
// where its sphere, as the marks test it, or its world box can begin.
// Every hit the cast keeps after it is nearer still, so the target is
// then hidden.
bool CastInArea(LosArea* area, const Vector* direction, const DisplayBlock* skip, int32_t reach,
                const DisplayBlock* skip2, const DisplayBlock* stopFor) {
  if (reach > area->Reach) {
    Los_FirstHitWithin(direction, &area->Centre, skip, reach, skip2);
    return false;
  }
  if (area->ListChanges != DisplayBlockListChanges) FillArea(area);
  LosRayOrigin = &area->Centre;
  LosRayDirection = direction;
  ResetHit();
  LosReach = std::max(reach, 0);
  const Vector d = *direction;
  const bool unit = IsUnit(d);
  // stopFor's index, looked up at the first hit: most rays meet nothing.
  const bool mayStop = stopFor && unit && SphereTestTakes(d);
  int stopAt = -2;
  const bool sphereTest = SphereTestTakes(d);
  WorldRay ray = MakeWorldRay(d);
  int holder = -1;  // the area's block LosHit holds
  Pending.Pending = false;
  DeferHits = true;
  // Tests block i against the bound so far; true when a hit ends the cast.
  // Two blocks met at one distance leave the hit to the later in the list,
  // as the whole list's walk (last block first) does, whichever is tested
  // first: a later block is tested against the bound and one.
  auto test = [&](int i) {
    const int32_t before = LosHit.Distance;
    // The bound and one, for a tie.
    const int worldBox = area->Radius[i] >= 0 && area->Shaped[i] ? MissesWorldBox(area, i, ray, before + 1) : -1;
    if (worldBox == 1) return false;
    const bool later = i > holder && before < LosNoHit;
    if (later) LosHit.Distance = before + 1;
    if (area->Radius[i] < 0)
      TestBlock(area->Blocks[i]);
    else
      TestShape(area->Blocks[i], area, i, worldBox == 0);
    if (LosHit.Distance == (later ? before + 1 : before)) {
      LosHit.Distance = before;
      return false;
    }
    holder = i;
    if (mayStop && stopAt == -2) {
      stopAt = area->IndexOf.Find(stopFor, area->Blocks);
      if (stopAt >= 0 && area->Radius[stopAt] < 0) stopAt = -1;
    }
    // Hidden when the target's sphere, or else its world box, lies beyond
    // the hit as a ray's test of it would find at the bound and one.
    return stopAt >= 0 && LosHit.Distance <= reach &&
           (MissesSphere(*area, stopAt, d, true, SpherePast(true, LosHit.Distance + 1)) ||
            (area->Shaped[stopAt] && MissesWorldBox(area, stopAt, ray, LosHit.Distance + 1) == 1));
  };
  auto stop = [] {
    LosReach = LosNoHit;
    DeferHits = Pending.Pending = false;
    return true;
  };
  // The blocks about the centre first, then the others' marks at the bound
  // they leave.
  const int inside = area->InsideCount;
  for (int k = 0; k < inside; ++k) {
    const int i = area->Inside[k];
    if (area->Blocks[i] != skip && area->Blocks[i] != skip2 && test(i)) return stop();
  }
  uint64_t keep[KeepWords];
  // The marks' products along the ray, of pairs or fours (past the last block).
  double alongs[MaxDisplayBlocks + 3];
  const double level = std::sqrt(double(d.x) * d.x + double(d.z) * d.z) / ONE_FIXED;
  const int sector = level >= SectorLevel ? SectorOf(LineHeading(d.x, d.z)) : -1;
  // The bound the marks were made at.
  const int32_t marked = std::min(LosHit.Distance, LosReach);
  if (sphereTest) {
    // Only the blocks of the ray's sector, when it has one, are marked: of
    // the side it heads to when of unit length, else of both.
    const uint64_t* among = nullptr;
    uint64_t both[KeepWords];
    if (sector >= 0 && unit) {
      among = area->Sectors[SideOf(d.x, d.z)][sector];
    } else if (sector >= 0) {
      for (int w = 0; w * 64 < area->Count; ++w) both[w] = area->Sectors[0][sector][w] | area->Sectors[1][sector][w];
      among = both;
    }
#if defined(__x86_64__)
    if (WideMarks)
      MarkNearSpheresWide(*area, d, unit, marked, among, keep, alongs);
    else
#endif
      MarkNearSpheres(*area, d, unit, marked, among, keep, alongs);
  } else {
    std::fill(keep, keep + KeepWords, 0);
    for (int i = 0; i < area->Count; ++i) keep[i / 64] |= uint64_t(1) << (i % 64);
  }
  for (int k = 0; k < inside; ++k) keep[area->Inside[k] / 64] &= ~(uint64_t(1) << (area->Inside[k] % 64));
  // The kept blocks nearest first, by where along the ray their spheres
  // begin, so that the nearest hit comes early and its bound passes the
  // rest by; blocks every ray tests, and every block of a ray that is not
  // of unit length, come first.
  const bool along = sphereTest && unit;
  int64_t order[MaxDisplayBlocks];
  int n = 0;
  for (int w = 0; w * 64 < area->Count; ++w) {
    for (uint64_t bits = keep[w]; bits; bits &= bits - 1) {
      const int i = w * 64 + std::countr_zero(bits);
      const DisplayBlock* block = area->Blocks[i];
      if (block == skip || block == skip2) continue;
      order[n++] = Candidate(area->Radius[i] < 0 || !along ? AlwaysFirst : int64_t(alongs[i] - area->Past[i]), i);
    }
  }
  std::sort(order, order + n);
  // MissesSphere's past for the bound, found again only when a hit brings it nearer.
  int32_t pastAt = std::min(LosHit.Distance, LosReach);
  double past = SpherePast(unit, pastAt);
  for (int k = 0; k < n; ++k) {
    const int i = CandidateIndex(order[k]);
    if (const int32_t bound = std::min(LosHit.Distance, LosReach); bound != pastAt)
      pastAt = bound, past = SpherePast(unit, bound);
    // MissesSphere's test of the bound, which only comes nearer: this
    // block and every one after it lie beyond it.
    if (along && double(CandidateFrom(order[k])) > past) break;
    if (test(i)) return stop();
  }
  DeferHits = false;
  SettlePendingHit();
  LosReach = LosNoHit;
  return false;
}

}  // namespace

void Los_FirstHitInArea(LosArea* area, const Vector* direction, const DisplayBlock* skip, int32_t reach,
                        const DisplayBlock* skip2) {
  CastInArea(area, direction, skip, reach, skip2, nullptr);
}

void Los_FirstHitWithin(const Vector* direction, const Vector* origin, const DisplayBlock* skip, int32_t reach,
                        const DisplayBlock* skip2) {
  LosReach = std::max(reach, 0);
  Los_FirstHitSkipTwo(direction, origin, 0, skip, skip2);
  LosReach = LosNoHit;
}

namespace {

// After a cast that passed target by and met something else first: whether
// the same cast testing target too would have met target first, leaving
// LosHit as that cast would; -1 when target is met at the very distance of
// the other hit, where the order of the list decides. Only target is
// tested, from where the cast left the ray, as the cast would test it (a
// block the cast would not reach never answers).
int TargetMetFirst(const DisplayBlock* target, LosArea* area) {
  const LosResult other = LosHit;
  DisplayBlock* block = nullptr;
  int index = -1;
  if (area) {
    index = area->IndexOf.Find(target, area->Blocks);
    if (index >= 0) block = area->Blocks[index];
  } else {
    for (int i = 0; i < NumActiveDisplayBlocks && !block; ++i)
      if (ActiveDisplayBlocks[i] == target) block = ActiveDisplayBlocks[i];
  }
  if (!block) return 0;
  // A tie replaces, so that it can be told apart.
  LosHit.Distance = other.Distance + 1;
  if (area && area->Radius[index] >= 0) {
    // Mostly the other hit lies well short of the target, whose sphere
    // then passes it by as the cast's marks would.
    const Vector& d = *LosRayDirection;
    if (SphereTestTakes(d) && IsUnit(d) && MissesSphere(*area, index, d, true, SpherePast(true, LosHit.Distance))) {
      LosHit = other;
      return 0;
    }
    TestShape(block, area, index);
  } else {
    TestBlock(block);
  }
  if (LosHit.Object != target) {
    LosHit = other;
    return 0;
  }
  return LosHit.Distance < other.Distance ? 1 : -1;
}

}  // namespace

bool Los_ClearTo(const Vector* direction, const Vector* origin, const DisplayBlock* skip, const DisplayBlock* target,
                 int32_t reach, LosArea* area, bool keepHit) {
  auto cast = [&](const DisplayBlock* skip2) {
    if (area)
      Los_FirstHitInArea(area, direction, skip, reach, skip2);
    else
      Los_FirstHitWithin(direction, origin, skip, reach, skip2);
  };
  // With nothing else within reach the target is met or nothing is, so its
  // own polygons are walked only when something else stands in the way, and
  // then only its own against that hit; the whole cast again only for a tie.
  if (target && target != skip) {
    if (!keepHit && area) {
      if (CastInArea(area, direction, skip, reach, target, target)) return false;
    } else {
      cast(target);
    }
    if (LosHit.Distance > reach) return true;
    const int first = TargetMetFirst(target, area && reach <= area->Reach ? area : nullptr);
    if (first >= 0) return first == 1;
  }
  cast(nullptr);
  return LosHit.Distance > reach || LosHit.Object == target;
}

namespace {

// Los_FirstHit over the blocks the grid names near the stretch of the ray
// up to the target's own hit, when a pass has a grid and the ray meets
// the target; false, having done nothing, otherwise. The target is tested
// alone first: no block can be met nearer than its hit unless its sphere
// comes near that stretch, and what lies beyond it cannot change which is
// met first. The others are then tested last to first, as the whole list
// is, the target's hit standing in for its own test in its place, so that
// LosHit ends as the whole list's walk leaves it.
bool FirstHitNear(const Vector* direction, const Vector* point, const DisplayBlock* skip, DisplayBlock* target) {
  if (!target || target == skip || !IsUnit(*direction)) return false;
  LosRayOrigin = point;
  LosRayDirection = direction;
  ResetHit();
  TestBlock(target);
  if (LosHit.Object != target) return false;
  const LosResult met = LosHit;
  // The stretch's middle, and a reach past either end for the ray's length
  // off unit and the rounding of hits.
  const int32_t half = met.Distance / 2;
  const Vector middle = {point->x + Fixed_Mul(direction->x, half), point->y + Fixed_Mul(direction->y, half),
                         point->z + Fixed_Mul(direction->z, half)};
  uint64_t near[BlockGridWords];
  if (!BlockGrid_Near(middle, int64_t(half) + half / 32 + Slack(met.Distance) + 4, near)) return false;
  ResetHit();
  bool tested = false;
  for (int w = BlockGridWords - 1; w >= 0; --w)
    for (uint64_t bits = near[w]; bits; bits &= ~(uint64_t(1) << (63 - std::countl_zero(bits)))) {
      DisplayBlock* block = ActiveDisplayBlocks[w * 64 + 63 - std::countl_zero(bits)];
      if (!block || block == skip) continue;
      if (block != target) {
        TestBlock(block);
      } else if (!tested) {
        tested = true;
        if (met.Distance < LosHit.Distance) LosHit = met;
      }
    }
  // A target not in the list is for the whole walk to judge.
  return tested;
}

// Casts from point towards the aim point, scaled to unit length, over
// every active block, as Los_FirstHit does, for an asker who wants to know
// whether target is met first.
void CastTowards(const Vector* point, const Vector& aim, const DisplayBlock* skip, DisplayBlock* target) {
  Vector direction;
  Vector_Sub(&aim, point, &direction);
  Vector_NormaliseFixed(&direction);
  if (FirstHitNear(&direction, point, skip, target)) return;
  Los_FirstHit(&direction, point, 0, skip);
}

}  // namespace

int Los_PointSeesObject(DisplayBlock* target, const DisplayBlock* skip, const Vector* point) {
  if (NumActiveDisplayBlocks == 0) return target == nullptr;
  Vector aim = *point;
  if (target) Target_PointOfDisplayBlock(target, &aim);
  CastTowards(point, aim, skip, target);
  return LosHit.Object == target;
}

int Los_PointSeesObjectNoSkip(DisplayBlock* target, const Vector* point) {
  return Los_PointSeesObject(target, nullptr, point);
}

int Los_PointSeesPlayer(const DisplayBlock* skip, const Vector* point) {
  if (!Global_VDB_Ptr) return 0;
  CastTowards(point, Global_VDB_Ptr->ViewPosition, skip, PlayerDisplayBlock);
  return LosHit.Object != nullptr && LosHit.Object == PlayerDisplayBlock;
}

void Los_TestObject(DisplayBlock* block, const Vector* origin, const Vector* direction) {
  LosRayOrigin = origin;
  LosRayDirection = direction;
  if (block) TestBlock(block);
}

namespace {

// What a model's sections share for the running ray: whether their shape
// tests could hit at all, and whether the ray's length lets distance along
// it be measured (OutOfReach's first question).
struct SectionRay {
  bool open;
  bool unit;
};

// Whether the shape test of a section (its shape at its world place) would
// pass it by before walking a polygon: the same early answers as
// TestShape's for such a block, found without making one, since a model's
// many sections are mostly far off any one ray.
bool SectionPassedBy(const HModelSection* section, const shapeheader* shape, const SectionRay& ray) {
  if (!ray.open) return true;
  const Vector& at = section->WorldPosition;
  if (!Within(at, ShapeReach)) return true;
  const Vector offset = {int32_t(uint32_t(LosRayOrigin->x) - uint32_t(at.x)),
                         int32_t(uint32_t(LosRayOrigin->y) - uint32_t(at.y)),
                         int32_t(uint32_t(LosRayOrigin->z) - uint32_t(at.z))};
  const int32_t radius = shape->Radius;
  if (Vector_CrossMagnitudeExceeds(&offset, LosRayDirection, radius)) return true;
  if (!ray.unit) return false;
  const int64_t along = -int64_t(Vector_Dot(&offset, LosRayDirection));
  if (along + radius < -Slack(0)) return true;
  const int32_t bound = std::min(LosHit.Distance, LosReach);
  return bound < LosNoHit && along - radius > int64_t(bound) + Slack(bound);
}

void TestSectionTree(DisplayBlock* block, HModelSection* section, const SectionRay& ray) {
  const HModelSectionTemplate* t = section->Template;
  const shapeheader* shape = t && t->ShapeIndex >= 0 ? GetShapeListEntry(t->ShapeIndex) : nullptr;
  if (!(section->Flags & HSectionFlag_Hidden) && shape) {
    if (!Within(section->WorldPosition, ModelReach)) LogSectionOutOfReach(block, section);
    if (!SectionPassedBy(section, shape, ray)) {
      // One stand-in block for every section the ray comes near: the shape
      // test only reads it, and only these fields differ between sections.
      static DisplayBlock temp{};
      temp.ShapeIndex = t->ShapeIndex;
      temp.ShapeHeader = t->Shape;
      temp.Position = section->WorldPosition;
      temp.Orientation = section->WorldOrientation;
      temp.Strategy = block->Strategy;
      temp.ShapeAnim = section->ShapeAnim;
      Los_TestObjectShape(&temp);
      if (LosHit.Object == &temp) {
        LosHit.Object = block;
        LosHit.Section = section;
      }
    }
  }
  for (HModelSection* child = section->FirstChild; child; child = child->NextSibling) TestSectionTree(block, child, ray);
}

}  // namespace

void Los_TestSections(DisplayBlock* block, HModelSection* section) {
  if (!section) return;
  const StrategyBlock* sb = block->Strategy;
  SectionRay ray;
  ray.open = LosRayOrigin && LosRayDirection && !(sb && sb->DynPtr && sb->DynPtr->Shape == DynShape_None);
  ray.unit = ray.open && IsUnit(*LosRayDirection);
  TestSectionTree(block, section, ray);
}

void Los_TestObjectShape(DisplayBlock* block) { TestShape(block, nullptr, 0); }

namespace {

void TestShape(DisplayBlock* block, LosArea* area, int index, bool metWorldBox) {
  if (!block || !LosRayOrigin || !LosRayDirection) return;
  const bool isPlayer = block == PlayerDisplayBlock;
  const StrategyBlock* sb = block->Strategy;
  const Vector reference = isPlayer && sb && sb->DynPtr ? sb->DynPtr->Position : block->Position;
  const Vector offset = {int32_t(uint32_t(LosRayOrigin->x) - uint32_t(reference.x)),
                         int32_t(uint32_t(LosRayOrigin->y) - uint32_t(reference.y)),
                         int32_t(uint32_t(LosRayOrigin->z) - uint32_t(reference.z))};
  const Vector heading = *LosRayDirection;
  const bool isObject = !block->OwnerModule && !isPlayer;
  Vector origin = offset, direction = heading;
  auto intoBlock = [&] {
    if (isObject) origin = RotateBack(offset, block->Orientation), direction = RotateBack(heading, block->Orientation);
  };
  // Every test below passing the block by ends it alike: an area's hit box,
  // which passes most by, first. A world box the ray met has just found
  // the block's shape as it is, and the box is that shape's when it was
  // found from the same points and normals.
  const shapeheader* shape;
  const LosHitBox* box;
  if (const int s = metWorldBox ? area->BoxOf[index] : -1;
      s >= 0 && area->ShapeBoxes[s].State == 1 && area->ShapeBoxes[s].Shape == area->WorldBoxShape[index] &&
      area->ShapeBoxes[s].Points == area->WorldBoxPoints[index] &&
      area->ShapeBoxes[s].Normals == area->WorldBoxNormals[index]) {
    shape = area->WorldBoxShape[index];
    box = &area->ShapeBoxes[s];
  } else {
    shape = GetShapeListEntry(block->ShapeIndex);
    // A block showing no shape, unmorphed, has no polygons to walk.
    if (!shape && !block->Morph) return;
    box = area && !isPlayer ? AreaHitBox(area, index, shape) : nullptr;
  }
  if (box) {
    if (isObject) {
      // Every ray of the area starts at its centre: the centre is turned
      // again only for a block that has moved or turned since.
      if (!area->Turned[index] ||
          !SamePlace(area->TurnedAt[index], area->TurnedBy[index], reference, block->Orientation)) {
        area->CentreInBlock[index] = RotateBack(offset, block->Orientation);
        area->TurnedAt[index] = reference;
        area->TurnedBy[index] = block->Orientation;
        area->Turned[index] = true;
      }
      origin = area->CentreInBlock[index];
      direction = RotateBack(heading, block->Orientation);
    }
    if (!metWorldBox && MissesHitBox(*box, origin, direction, LosHit.Distance)) return;
  }
  if ((block->Flags & DBFlag_NotDrawn) && !isPlayer) return;
  if (block->ShapeIndex == 0 && block->Sfx) return;
  if (sb && sb->DynPtr && sb->DynPtr->Shape == DynShape_None) return;
  if (!Within(block->Position, ShapeReach)) return;
  if (!isPlayer) {
    const int32_t radius = shape ? shape->Radius : block->Radius;
    if (OutOfReach(offset, heading, radius) || Vector_CrossMagnitudeExceeds(&offset, &heading, radius)) return;
  }
  if (!box) intoBlock();

  // inside(hit, n) tells whether the plane's hit lies in its polygon.
  // axis names the normal's one component when the others are 0, when
  // each dot product is that component's product alone (-1 otherwise).
  auto testPlane = [&](const Vector* v, Vector n, int axis, auto inside) {
    Fixed d = axis < 0 ? Vector_Dot(&n, &direction) : Fixed_Mul(Component(n, axis), Component(direction, axis));
    if (d > 0) {
      n = {-n.x, -n.y, -n.z};
      d = -d;
    }
    if (d > GrazingLimit) return;
    int32_t e;
    if (axis < 0) {
      const Vector toPlane = {int32_t(uint32_t(v[0].x) - uint32_t(origin.x)),
                              int32_t(uint32_t(v[0].y) - uint32_t(origin.y)),
                              int32_t(uint32_t(v[0].z) - uint32_t(origin.z))};
      e = Vector_Dot(&n, &toPlane);
    } else {
      e = Fixed_Mul(Component(n, axis), int32_t(uint32_t(Component(v[0], axis)) - uint32_t(Component(origin, axis))));
    }
    if (e > 0) return;
    // Fixed_Div(e, d), found by multiplying first for a quotient that
    // fits (d is negative here, e not positive): planes beyond the nearest
    // hit so far are then passed without dividing.
    const int64_t num = -int64_t(e) * ONE_FIXED, den = -int64_t(d);
    int32_t t;
    if (num < (int64_t(1) << 31) * den) {
      if (num >= int64_t(LosHit.Distance) * den) return;
      t = int32_t(num / den);
    } else {
      t = Fixed_Div(e, d);
      if (t >= LosHit.Distance) return;
    }
    const Vector hit = {origin.x + Fixed_Mul(direction.x, t), origin.y + Fixed_Mul(direction.y, t),
                        origin.z + Fixed_Mul(direction.z, t)};
    if (!inside(hit, n)) return;

    LosHit.Object = block;
    LosHit.Distance = t;
    LosHit.Section = nullptr;
    if (area && DeferHits) {
      Pending = {true, isObject, block, reference, n, hit};
      return;
    }
    Pending.Pending = false;
    Vector normal = n, point = hit;
    if (isObject) {
      normal = Rotate(normal, block->Orientation);
      point = Rotate(point, block->Orientation);
    }
    Vector_Add(&reference, &point);
    LosHit.Normal = normal;
    LosHit.Point = point;
  };
  auto stops = [](const PolygonItem* item) {
    const int32_t flags = item->PolyFlags;
    return !(flags & PolyFlag_Hidden) || (flags & PolyFlag_HiddenSolid);
  };
  // The planes the area keeps for the shape, else the shape walked.
  if (box && box->FirstPolygon >= 0) {
    const LosPolygon* p = area->Polygons + box->FirstPolygon;
    for (const LosPolygon* end = p + box->NumPolygons; p < end; ++p)
      if (stops(p->Item)) testPlane(p->Corners, p->Normal, p->Axis, [p](const Vector& hit, const Vector&) {
          return InsideKeptPolygon(hit, *p);
        });
    return;
  }
  const int count = Shape_SetupMorphedPoints(block);
  for (int i = 0; i < count; ++i, Shape_NextPolygonItem()) {
    const PolygonItem* item = Shape_CurrentPolygonItem();
    if (!item) break;
    if (!stops(item)) continue;
    Vector v[4], n;
    const int corners = Shape_CurrentPolygonPlane(v, &n);
    if (corners >= 3)
      testPlane(v, n, -1, [&v, corners](const Vector& hit, const Vector& facing) {
        return InsidePolygon(hit, v, corners, facing);
      });
  }
}

}  // namespace
