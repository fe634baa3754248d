#pragma once
// Collision geometry: the shared buffer of polygons a mover may reach this
// frame, the bounds that select them, and the contact tests.
#include <cstdint>

#include "win95/fixed.h"

struct DisplayBlock;
struct DynBlock;
struct StrategyBlock;

// One polygon of the buffer, in world coordinates.
struct CollisionPolygon {
  int32_t NumVertices;  // 3 or 4
  Vector Vertices[4];
  Vector Normal;         // Fixed unit; out of the box for box faces
  DisplayBlock* Source;  // the module's block for scenery
};

constexpr int MaxCollisionPolygons = 3000;
constexpr int MaxBlockingPolygons = 100;

extern CollisionPolygon CollisionBuffer[MaxCollisionPolygons];
extern int NumCollisionPolygons;
extern CollisionPolygon BlockingPolygons[MaxBlockingPolygons];
extern int NumBlockingPolygons;

// The current mover's displacement at unit length.
extern Vector MoveDirection;

struct CollisionBounds {
  int32_t MinX, MaxX, MinY, MaxY, MinZ, MaxZ;
};
extern CollisionBounds SweptBounds;
extern CollisionBounds ShapeBounds;
extern CollisionBounds QueryBox;

// Set when a ledge low enough to step onto is found; 0 otherwise.
extern int32_t StepHeight;

// The sweep test and shape-bounds builder of the current mover's shape.
typedef int32_t (*CollisionSweepTest)(StrategyBlock* mover, const CollisionPolygon* polygon, int32_t limit);
typedef void (*ShapeBoundsBuilder)(StrategyBlock* mover);
extern CollisionSweepTest CurrentSweepTest;
extern ShapeBoundsBuilder CurrentShapeBoundsBuilder;

// Buffer, lists, bounds and choices back to their start.
void Collision_Reset();
// Between these two (one frame's moves) the gatherers use the frame's list
// of solid blocks, the modules' polygons as first walked and the grid over
// the movers; the movers' list, the active display blocks and the modules'
// shapes and positions must not change in between.
void Collision_BeginFrame();
void Collision_EndFrame();

// Between these two (one pass's searches for the free distance) the
// blocking test looks only at the buffered polygons that face the move and
// come within reach of the mover's box moved by up to the fraction of its
// displacement; the buffer, the mover's box and displacement and the move
// direction must not change in between.
void Collision_BeginPass(StrategyBlock* mover, Fixed fraction);
void Collision_EndPass();

// The swept gather and, unless the mover collides with scenery only, its
// object boxes, for the passes that follow until the next gather: polygons
// that could never face those passes' moves are left out of the buffer.
void Collision_GatherForPasses(StrategyBlock* mover);

// Shows the visitor, in the order the gather around the mover (its shape
// bounds' polygons, then its neighbours' boxes) would store them, the
// polygons it would store whose extents meet the reach, until the visitor
// answers true, and whether it did; nothing is stored, and the buffer is
// left empty.
typedef bool (*AroundVisitor)(const CollisionPolygon& polygon, void* context);
bool Collision_VisitAround(StrategyBlock* mover, const CollisionBounds& reach, AroundVisitor visitor, void* context);

// Bounds.
void Dynamics_SetSweptBounds(StrategyBlock* mover, const Vector* origin);
void Dynamics_SetBoxShapeBounds(StrategyBlock* mover);
void Dynamics_SetSphereShapeBounds(StrategyBlock* mover);

// Gathering; the buffer count is the result.
void Dynamics_GatherSweptPolygons(StrategyBlock* mover);
void Dynamics_GatherBoundsPolygons(StrategyBlock* mover);
void Dynamics_GatherBoxPolygons(int32_t minX, int32_t minY, int32_t minZ, int32_t maxX, int32_t maxY, int32_t maxZ);
void Dynamics_GatherPolygonsAlongSegment(const Vector* first, const Vector* second, int32_t margin);
void Dynamics_GatherObjectBoxes(StrategyBlock* mover);
void Dynamics_GatherBoundsObjectBoxes(StrategyBlock* mover);
void Dynamics_AddBoxQuads(DisplayBlock* block);
void Dynamics_AddShapePolygonsSwept(DisplayBlock* block, StrategyBlock* mover);
void Dynamics_AddShapePolygonsInBox(DisplayBlock* block);
void Dynamics_AddShapePolygonsInBounds(DisplayBlock* block);

// Tests.
int Dynamics_FindBlockingPolygons(Fixed fraction, StrategyBlock* mover);
// Whether the search above finds anything; the blocking list keeps at most
// the first polygon found.
bool Dynamics_IsBlocked(Fixed fraction, StrategyBlock* mover);
int Dynamics_PolygonInBox(const CollisionPolygon* polygon, const Vector* corner0, const Vector* corner7);
int Dynamics_PolygonInShapeBounds(const CollisionPolygon* polygon);
int32_t Dynamics_BoxPolygonSweep(StrategyBlock* mover, const CollisionPolygon* polygon, int32_t limit);
int32_t Dynamics_SpherePolygonSweep(StrategyBlock* mover, const CollisionPolygon* polygon, int32_t limit);
int Dynamics_BoxPolygonOverlap(const int32_t* distances, const CollisionPolygon* polygon, const Vector* direction,
                               const DynBlock* box);
int Dynamics_SphereTouchesPolygon(StrategyBlock* mover, const CollisionPolygon* polygon, const Vector* point);
int32_t Dynamics_PointPolygonCrossing(const Vector* position, const CollisionPolygon* polygon, int32_t limit);
