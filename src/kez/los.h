#pragma once
// Line of sight: which polygon of which display block a ray meets first.
// Each test keeps the nearest hit so far in LosHit; callers reset it (or let
// Los_FirstHit do so), run the tests and read it.
#include <cstdint>

#include "kez/address_index.h"
#include "win95/fixed.h"

struct DisplayBlock;
struct HModelSection;
struct PolygonItem;
struct shapeheader;

// LosResult::Distance when nothing was hit.
constexpr int32_t LosNoHit = 10000000;

struct LosResult {
  HModelSection* Section;  // the model section hit, or null for a whole shape
  Vector Normal;           // Fixed unit, world space, facing the ray's origin
  DisplayBlock* Object;    // the block hit (a model's block for a section), or null
  int32_t Distance;        // along the ray; LosNoHit for none
  Vector Point;            // world position of the hit
};

extern LosResult LosHit;
// The ray of the running test; both must stay valid while it runs.
extern const Vector* LosRayOrigin;
extern const Vector* LosRayDirection;  // Fixed unit

// Resets LosHit (distance, object and section only) and tests every block
// of OnScreenBlocks (onScreen non-zero) or of ActiveDisplayBlocks, last to
// first, except the skipped ones and nulls.
void Los_FirstHit(const Vector* direction, const Vector* origin, int onScreen, const DisplayBlock* skip);
void Los_FirstHitSkipTwo(const Vector* direction, const Vector* origin, int onScreen, const DisplayBlock* skip,
                         const DisplayBlock* skip2);

// Los_FirstHit over the active blocks for a caller that asks only whether
// the ray meets something nearer than reach, and what: blocks wholly
// beyond reach may go untested, so a hit farther than reach may be missed
// (LosHit.Distance is then above reach all the same).
void Los_FirstHitWithin(const Vector* direction, const Vector* origin, const DisplayBlock* skip, int32_t reach,
                        const DisplayBlock* skip2 = nullptr);

// The blocks a blast's rays could meet: every ray from the centre reaching
// at most reach. Rays cast through it test only those blocks, so a blast
// tests each of its targets against the blocks near it rather than against
// all. It follows the active list (made again when a block is taken or
// freed meanwhile); blocks that move or change shape during its rays are
// judged by where they stood when it was made.
// A ray passes by, untested, every plain block whose sphere (as its shape
// test measures it) it cannot come near, from each block's offset and
// radius kept here; models, the player and blocks too far or too wide for
// that test are tested by every ray. A plain shape's polygons are walked
// only by rays that come near the box its polygons can report hits in,
// found when a ray first needs it and kept, for every block showing the
// shape, while the shape's points and normals stay the same; so are its
// polygons' planes, which such rays then walk in place of the shape.
// Rays test the blocks they keep nearest first, keeping the whole list's
// hit. An area starts zeroed, as a static one does: its shapes' boxes and
// planes are kept from one making to the next while no block has been
// taken or freed between.
struct LosHitBox {
  const shapeheader* Shape;  // the points and normals it was found from
  const Vector* Points;
  const Vector* Normals;
  int32_t Min[3], Max[3];  // in the shape's own space
  int32_t Reach;           // the largest coordinate of the box, as a bound
  int32_t State;           // 1 usable, -1 every ray walks it
  // Its polygons' planes, among the area's Polygons, in walking order;
  // FirstPolygon -1 when they did not fit (rays then walk the shape).
  int32_t FirstPolygon, NumPolygons;
};
// A polygon's corners and normal, as the shape walk gives them; whether it
// stops rays is read from its item each time.
struct LosPolygon {
  const PolygonItem* Item;
  Vector Corners[4];
  Vector Normal;
  int32_t NumCorners;
  // The corners on the two axes the inside test compares (Drop the one it
  // drops), and their range on each, outside which no point is inside.
  int32_t Drop;
  int32_t Flat[8];
  int32_t FlatLo[2], FlatHi[2];
  // Whether the flattened corners make a rectangle along the two axes.
  bool Rectangle;
  // The normal's one component other than 0 (0 x, 1 y, 2 z), else -1.
  int8_t Axis;
};
struct LosArea {
  Vector Centre;
  int32_t Reach;
  uint32_t ListChanges;
  int Count;
  DisplayBlock* Blocks[750];  // as many as there are display blocks
  AddressIndex<2048> IndexOf;  // each block's index among Blocks
  // Each block's offset from the centre and its radius; radius -1 for a
  // block every ray tests.
  int32_t OffsetX[750], OffsetY[750], OffsetZ[750];
  int32_t Radius[750];
  // The same offsets and the sphere test's limits as doubles, whose
  // products at these sizes are exact, for a first pass over all blocks
  // at once: a block every ray tests has offset 0 and limits that pass
  // it always.
  // Room for a few past the last block, which the marks read four at a time.
  double SphereX[752], SphereY[752], SphereZ[752];
  double Beyond[752];  // (radius + 2) units
  double Behind[752];  // the along distance below which the block lies behind the centre
  double Past[752];    // the along distance past the bound, in units, beyond which it lies out of reach
  // Hit boxes by shape, found as rays first need them: blocks showing one
  // shape share its box. Each block's entry, -1 before its first ray.
  LosHitBox ShapeBoxes[64];
  int ShapeBoxCount;
  LosPolygon Polygons[1024];
  int PolygonCount;
  int16_t BoxOf[750];
  // The centre in each block's own space, found when a ray first tests the
  // block's hit box and kept for the area's other rays while the block
  // stands where and as it stood then (TurnedAt, TurnedBy; Turned set).
  Vector CentreInBlock[750];
  Vector TurnedAt[750];
  Matrix TurnedBy[750];
  bool Turned[750];
  // For a block whose hit box rays test, a box in the world about the
  // centre holding every point of a ray at which that test could keep the
  // block, so that a ray passes most blocks by without turning into their
  // space: found when a ray first needs it and kept while the block stands
  // where and as it stood then, of the same kind, showing the same shape,
  // points and normals (WorldBoxAt ... WorldBoxNormals). WorldBoxState 1
  // usable, -1 not, 0 not found.
  double WorldBoxLo[750][3], WorldBoxHi[750][3];
  Vector WorldBoxAt[750];
  Matrix WorldBoxBy[750];
  int32_t WorldBoxShapeIndex[750];
  const shapeheader* WorldBoxShape[750];
  const Vector* WorldBoxPoints[750];
  const Vector* WorldBoxNormals[750];
  int8_t WorldBoxState[750];
  // Whether the block showed a shape when the area was made: only then do
  // rays look for its world box (one that gains a shape is walked).
  bool Shaped[750];
  bool WorldBoxTurns[750];  // an object's block, which turns rays into its space
  // For level enough rays: by the ray's heading, a set of blocks holding
  // every block whose sphere such a ray can come near, one bit a block;
  // for rays of unit length, by which way along its line the ray heads,
  // as a block standing well out on one side of the centre is passed by
  // every ray heading the other way. Only the words of the area's blocks
  // are kept.
  uint64_t Sectors[2][64][12];
  // Up to four shaped blocks whose spheres hold the centre, nearest it
  // first: every ray tests them before marking the others, as they come
  // first in its order anyway, and a hit on one mostly settles the ray or
  // brings its bound near.
  int32_t InsideCount;
  int16_t Inside[4];
};
void Los_AreaBegin(LosArea* area, const Vector* centre, int32_t reach);
// Los_FirstHitWithin from the area's centre, with reach at most the area's.
void Los_FirstHitInArea(LosArea* area, const Vector* direction, const DisplayBlock* skip, int32_t reach,
                        const DisplayBlock* skip2 = nullptr);

// Whether a unit ray from origin reaching reach meets target before anything
// else (skip excluded), or meets nothing within reach: what a cast of
// Los_FirstHitWithin would answer by LosHit.Distance > reach or LosHit.Object
// == target. Through area (null for none), whose centre origin must then be.
// Where something else stands within reach, LosHit is left as that cast
// would leave it; unless keepHit is false, for a caller that wants only the
// answer, when a cast through area may stop at the first hit that hides
// target, leaving that hit's distance and object (its normal and point
// unset).
bool Los_ClearTo(const Vector* direction, const Vector* origin, const DisplayBlock* skip, const DisplayBlock* target,
                 int32_t reach, LosArea* area = nullptr, bool keepHit = true);

// Whether a ray from point to the target's aim point meets the target first
// among the active display blocks (skip excluded). With no active block at
// all it answers whether target is null.
int Los_PointSeesObject(DisplayBlock* target, const DisplayBlock* skip, const Vector* point);
int Los_PointSeesObjectNoSkip(DisplayBlock* target, const Vector* point);
// Whether a ray from point to the view position meets the player's block first.
int Los_PointSeesPlayer(const DisplayBlock* skip, const Vector* point);

// Sets the ray and tests one block, keeping what LosHit already holds.
void Los_TestObject(DisplayBlock* block, const Vector* origin, const Vector* direction);
// Tests one model's section tree from section (the current ray).
void Los_TestSections(DisplayBlock* block, HModelSection* section);
// Tests one block's shape (the current ray).
void Los_TestObjectShape(DisplayBlock* block);
