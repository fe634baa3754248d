#pragma once
// The view descriptor block and the player's view.
#include <cstdint>

#include "win95/fixed.h"

struct DisplayBlock;

// ViewDescriptorBlock flags.
enum : int32_t {
  VdbFlag_ScreenWindow = 0x4,   // the window comes from ScreenGeometry
  VdbFlag_Virtual320 = 0x400,   // the given window is in 320x200 coordinates
  VdbFlag_ClipLeftPulled = 0x10,
  VdbFlag_ClipRightPulled = 0x20,
  VdbFlag_ClipTopPulled = 0x40,
  VdbFlag_ClipBottomPulled = 0x80,
};

// A clip plane: a Fixed unit normal and a point on the plane.
struct ViewPlane {
  Vector Normal;
  Vector Point;
};

// A camera: screen window, projection, view position and matrix.
struct ViewDescriptorBlock {
  int32_t Word;  // handed to the set-up; not read
  int32_t Id;
  int32_t Flags;
  int32_t ClipWidth;
  int32_t ClipHeight;
  int32_t ScreenKind;
  int32_t DisplayFlag;
  int32_t CentreX;
  int32_t CentreY;
  int32_t ProjectionX;
  int32_t ProjectionY;
  int32_t XWord;
  int32_t NearDistance;
  int32_t ClipLeft, ClipRight, ClipTop, ClipBottom;
  ViewPlane Planes[5];  // near, left, right, top, bottom
  DisplayBlock* Owner;
  Vector ViewPosition;
  Matrix ViewMatrix;  // world to view
  Matrix RollMatrix;
  Euler ViewOrientation;
  Fixed Ambient;
};

constexpr int MaxVDBs = 1;
extern ViewDescriptorBlock* ActiveVDBs[MaxVDBs];
extern int NumActiveVDBs;
// The view the world is drawn through.
extern ViewDescriptorBlock* Global_VDB_Ptr;

// Empties the active list and puts the block on the free stack.
void InitialiseVDBs();
// A zeroed block from the free stack, or null.
ViewDescriptorBlock* Vdb_PoolTake();
// A taken block with its id set, appended to the active list; or null.
ViewDescriptorBlock* Vdb_Alloc();
// 0, or -1 for null or a block that is not active.
int Vdb_Free(ViewDescriptorBlock* vdb);

// Sets a block up from the words of a map block's view set-up data.
int Vdb_Setup(ViewDescriptorBlock* vdb, int32_t flags, int32_t word, int32_t screenKind, int32_t centreX,
              int32_t centreY, int32_t scaleX, int32_t scaleY, int32_t xWord, int32_t clipLeft,
              int32_t clipRight, int32_t clipTop, int32_t clipBottom, Fixed ambient);

// Pulls the clip edges in to the screen's and computes the five planes.
void Vdb_SetupClipPlanes(ViewDescriptorBlock* vdb);
// The plane through three screen points {sx, sy, depth}, in view space.
void Vdb_ClipPlaneNormal(const ViewDescriptorBlock* vdb, ViewPlane* out, const Vector points[3]);

// The frame's floating-point world-to-view transform: each row three
// factors and a translation.
struct ViewTransform {
  float X[4];
  float Y[4];
  float Z[4];
};
extern ViewTransform ViewTransformRows;

// Level start: the first active block becomes the view, no shake, no zoom.
void View_ResetForLevel();
// The claw attack's lurch: the depth scale runs from 0.25 back to 1.0.
void View_StartZoomEffect();
// Builds ViewTransformRows from the block at Global_VDB_Ptr.
void View_BuildTransform();
// A world point in place to view space, each coordinate rounded.
void TransformPointToView(Vector* point);
// The same, inline for the loops that move many points.
inline int32_t View_ApplyRow(const float* row, const Vector& p) {
  return (int32_t)Round_HalfAway(row[0] * p.x + row[1] * p.y + row[2] * p.z + row[3]);
}
inline Vector View_PointToView(const Vector& p) {
  return {View_ApplyRow(ViewTransformRows.X, p), View_ApplyRow(ViewTransformRows.Y, p),
          View_ApplyRow(ViewTransformRows.Z, p)};
}
// Only the view z of a world point, rounded.
int32_t View_DepthOfPoint(const Vector* point);
// Moves and turns the view of Global_VDB_Ptr with the player's body: eye
// height, shake, lean and the landing dip.
void View_UpdateCameraBob();

// Draws the world from the player's view; once per normal frame.
void RenderPlayerView();

// The display blocks that may be drawn this frame.
extern DisplayBlock* OnScreenBlocks[750];
extern int NumOnScreenBlocks;

// The landing dip (at most 2400, an eye drop of a sixteenth of it), the
// sideways lean (Angle x 256) and the vertical speed of the last frame.
extern int32_t ViewLandingDip;
extern int32_t ViewLean;
extern int32_t ViewPreviousVertical;
// The zoom lurch and its depth scale (1.0 at rest).
extern int ZoomLurchActive;
extern float ZoomDepthScale;

// The mirror of one level's start rooms.
extern int MirrorActive;
extern int32_t MirrorConstant;

// The sideways tilt of the view (the LEANSCALE console variable).
extern Fixed LeanScale;
