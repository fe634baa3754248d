#pragma once
// The view descriptor block and the player's view.
#include <cstdint>

#include "win95/fixed.h"

struct DisplayBlock;

// One clip plane of a view: a Fixed unit normal and a point on the plane.
struct ViewPlane {
  Vector Normal;
  Vector Point;
};

// A camera: screen window, projection, view position and view matrix.
struct ViewDescriptorBlock {
  int32_t SetupWord;  // handed to the set-up, not read by the engine
  int32_t Id;
  int32_t Flags;
  int32_t ClipWidth, ClipHeight;
  // The screen window.
  int32_t ScreenKind, DisplayFlag, CentreX, CentreY, ScaleX, ScaleY, XWord, NearDistance;
  int32_t ClipLeft, ClipRight, ClipTop, ClipBottom;
  ViewPlane Planes[5];  // near, left, right, top, bottom
  DisplayBlock* Owner;
  Vector ViewPosition;  // world units
  Matrix ViewMatrix;    // world to view
  Matrix RollMatrix;
  Euler ViewOrientation;
  Fixed Ambient;
};

// The camera the world is drawn through; null while the menus run.
extern ViewDescriptorBlock* Global_VDB_Ptr;

// Draws the world from the player's view; once per normal frame.
void RenderPlayerView();
