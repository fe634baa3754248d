/*
 * Builds the player's view each frame and collects the display blocks to draw through it. A view
 * block taken from the pool gets its window, projection and clip planes, and View_ResetForLevel
 * makes the first active one current. RenderPlayerView then copies the player's position and
 * orientation into it, adds pitch and bob, transposes the matrix and builds the float rows. That
 * order matters, as each step reads what the one before left in the block. Lights, the on-screen
 * list and the drawing follow. Shake, lean, dip and zoom are globals that carry over between
 * frames.
 */
#include "engine/view.h"

#include <cmath>
#include <strings.h>

#include "engine/block_pool.h"
#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/draworder.h"
#include "engine/lights.h"
#include "engine/module.h"
#include "engine/vertexlight.h"
#include "frontend/cheatmodes.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/input_requests.h"
#include "kez/hud.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/weapon_state.h"
#include "kez/win95/levelnames.h"
#include "net/gametypes.h"
#include "platform/frametimer.h"
#include "platform/mainloop.h"
#include "platform/movie.h"
#include "platform/render_batch.h"
#include "platform/render_world.h"
#include "platform/window.h"
#include "win95/trig_tables.h"

ViewDescriptorBlock* ActiveVDBs[MaxVDBs];
int NumActiveVDBs;
ViewDescriptorBlock* Global_VDB_Ptr;
ViewTransform ViewTransformRows;
DisplayBlock* OnScreenBlocks[750];
int NumOnScreenBlocks;
int32_t ViewLandingDip;
int32_t ViewLean;
int32_t ViewPreviousVertical;
int ZoomLurchActive;
float ZoomDepthScale = 1.0f;
int MirrorActive;
int32_t MirrorConstant;
Fixed LeanScale = ONE_FIXED;

static BlockPool<ViewDescriptorBlock, MaxVDBs> VdbPool;

void InitialiseVDBs() {
  NumActiveVDBs = 0;
  for (ViewDescriptorBlock*& vdb : ActiveVDBs) vdb = nullptr;
  VdbPool.Fill();
}

ViewDescriptorBlock* Vdb_PoolTake() { return VdbPool.Take(); }

ViewDescriptorBlock* Vdb_Alloc() {
  if (NumActiveVDBs >= MaxVDBs) return nullptr;
  ViewDescriptorBlock* vdb = Vdb_PoolTake();
  if (!vdb) return nullptr;
  int id = 0;
  for (int i = 0; i < NumActiveVDBs; ++i)
    if (ActiveVDBs[i]->Id + 1 > id) id = ActiveVDBs[i]->Id + 1;
  vdb->Id = id;
  ActiveVDBs[NumActiveVDBs++] = vdb;
  return vdb;
}

int Vdb_Free(ViewDescriptorBlock* vdb) {
  // A block that is not on the active list is refused here, so a second free cannot put it in the
  // pool twice.
  if (!ActiveList_Remove(ActiveVDBs, NumActiveVDBs, vdb)) return -1;
  VdbPool.Return(vdb);
  return 0;
}

int Vdb_Setup(ViewDescriptorBlock* vdb, int32_t flags, int32_t word, int32_t screenKind, int32_t centreX,
              int32_t centreY, int32_t scaleX, int32_t scaleY, int32_t xWord, int32_t clipLeft,
              int32_t clipRight, int32_t clipTop, int32_t clipBottom, Fixed ambient) {
  if (!vdb) return 0;
  vdb->Ambient = ambient;
  CurrentAmbientLight = ambient;
  vdb->Flags = flags;
  vdb->Word = word;
  const ScreenGeometryBlock& s = ScreenGeometry;
  if (flags & VdbFlag_ScreenWindow) {
    vdb->ScreenKind = s.Zero1;
    vdb->DisplayFlag = s.DisplayFlag;
    vdb->CentreX = s.CentreX;
    vdb->CentreY = s.CentreY;
    vdb->ProjectionX = s.ProjectionScaleX;
    vdb->ProjectionY = s.ProjectionScaleY;
    vdb->XWord = s.Zero2;
    vdb->ClipLeft = s.ClipLeft;
    vdb->ClipRight = s.ClipRight;
    vdb->ClipTop = s.ClipTop;
    vdb->ClipBottom = s.ClipBottom;
  } else {
    vdb->ScreenKind = VideoModeType ? 2 : screenKind;
    vdb->DisplayFlag = s.DisplayFlag;
    vdb->CentreX = centreX;
    vdb->CentreY = centreY;
    vdb->ProjectionX = scaleX;
    vdb->ProjectionY = scaleY;
    vdb->XWord = xWord;
    vdb->ClipLeft = clipLeft;
    vdb->ClipRight = clipRight;
    vdb->ClipTop = clipTop;
    vdb->ClipBottom = clipBottom;
    // At a screen width of 640 a CentreX of 160 becomes 320; at a height of 400 a CentreY of 100
    // becomes 200.
    if (flags & VdbFlag_Virtual320) {
      for (int32_t* x : {&vdb->CentreX, &vdb->ProjectionX, &vdb->XWord, &vdb->ClipLeft, &vdb->ClipRight})
        *x = Fixed_MulDiv(*x, s.Width, 320);
      for (int32_t* y : {&vdb->CentreY, &vdb->ProjectionY, &vdb->ClipTop, &vdb->ClipBottom})
        *y = Fixed_MulDiv(*y, s.Height, 200);
    }
    // Level data may leave a scale at 0; the planes divide by it.
    if (vdb->ProjectionX == 0) vdb->ProjectionX = s.ProjectionScaleX;
    if (vdb->ProjectionY == 0) vdb->ProjectionY = s.ProjectionScaleY;
  }
  // Set before the planes are computed, since the near plane is placed at this depth.
  vdb->NearDistance = 64;
  Vdb_SetupClipPlanes(vdb);
  return 1;
}

void Vdb_SetupClipPlanes(ViewDescriptorBlock* vdb) {
  const ScreenGeometryBlock& s = ScreenGeometry;
  if (vdb->ClipLeft < s.ClipLeft) vdb->ClipLeft = s.ClipLeft, vdb->Flags |= VdbFlag_ClipLeftPulled;
  if (vdb->ClipRight > s.ClipRight) vdb->ClipRight = s.ClipRight, vdb->Flags |= VdbFlag_ClipRightPulled;
  if (vdb->ClipTop < s.ClipTop) vdb->ClipTop = s.ClipTop, vdb->Flags |= VdbFlag_ClipTopPulled;
  if (vdb->ClipBottom > s.ClipBottom) vdb->ClipBottom = s.ClipBottom, vdb->Flags |= VdbFlag_ClipBottomPulled;
  vdb->ClipWidth = vdb->ClipRight - vdb->ClipLeft;
  vdb->ClipHeight = vdb->ClipBottom - vdb->ClipTop;
  vdb->Planes[0] = {{0, 0, -65536}, {0, 0, vdb->NearDistance}};
  const int32_t l = vdb->ClipLeft, r = vdb->ClipRight, t = vdb->ClipTop, b = vdb->ClipBottom;
  const int32_t mx = (l + r) / 2, my = (t + b) / 2;
  // Each side plane passes through both ends of a screen edge at depth 1024 and its middle at
  // depth 65536. At one shared depth the three points would lie on a line and give no normal.
  // Their order decides which way the normal faces, so opposite edges list them in opposite order.
  const Vector left[3] = {{l, t, 1024}, {l, my, 65536}, {l, b, 1024}};
  const Vector right[3] = {{r, t, 1024}, {r, b, 1024}, {r, my, 65536}};
  const Vector top[3] = {{l, t, 1024}, {r, t, 1024}, {mx, t, 65536}};
  const Vector bottom[3] = {{l, b, 1024}, {mx, b, 65536}, {r, b, 1024}};
  Vdb_ClipPlaneNormal(vdb, &vdb->Planes[1], left);
  Vdb_ClipPlaneNormal(vdb, &vdb->Planes[2], right);
  Vdb_ClipPlaneNormal(vdb, &vdb->Planes[3], top);
  Vdb_ClipPlaneNormal(vdb, &vdb->Planes[4], bottom);
}

void Vdb_ClipPlaneNormal(const ViewDescriptorBlock* vdb, ViewPlane* out, const Vector points[3]) {
  Vector view[3];
  for (int i = 0; i < 3; ++i) {
    const int64_t depth = points[i].z;
    const int32_t px = vdb->ProjectionX ? vdb->ProjectionX : 1, py = vdb->ProjectionY ? vdb->ProjectionY : 1;
    // Undoes the projection: with centre and scale both 320, screen x 0 at depth 1024 gives view x
    // -1024. The product is 64-bit because a depth of 65536 can overflow 32 bits.
    view[i] = {(int32_t)(((int64_t)points[i].x - vdb->CentreX) * depth / px),
               (int32_t)(((int64_t)points[i].y - vdb->CentreY) * depth / py), points[i].z};
  }
  Vector_PlaneNormal(&view[0], &view[1], &view[2], &out->Normal);
  out->Point = view[0];
}

void View_ResetForLevel() {
  Global_VDB_Ptr = NumActiveVDBs > 0 ? ActiveVDBs[0] : nullptr;
  ViewShakeAngles[0] = ViewShakeAngles[1] = ViewShakeAngles[2] = 0;
  ZoomLevel = 0;
  ZoomLurchActive = 0;
  ZoomDepthScale = 1.0f;
}

void View_StartZoomEffect() {
  ZoomLurchActive = 1;
  ZoomDepthScale = 0.25f;
  OverlayBoxTimer = ONE_FIXED;
  JawOpening = 0;
}

static float SineF(int32_t angle) { return SineTable[angle & 4095] / 65536.0f; }
static float CosineF(int32_t angle) { return CosineTable[angle & 4095] / 65536.0f; }

void View_BuildTransform() {
  const ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  if (!vdb) return;
  const int32_t T = ElapsedTimeUnits;
  // d stretches the view vertically: a VisionFlash of 32768 gives 1.5. Cheat mode 18 replaces c
  // and d with values that swing between 1 and 2.
  float c = 1.0f, d = 1.0f + VisionFlash / 65536.0f;
  if (ActiveCheatMode == 18) {
    const float cs = CosineF(T / 5), sn = SineF(T / 3);
    c = cs * cs + 1.0f;
    d = sn * sn + 1.0f;
  }
  // f combines the aspect ratio with the conversion from Fixed, so the y row needs no further
  // division by 65536.
  const float f = vdb->ProjectionY ? ((float)vdb->ProjectionX / (float)vdb->ProjectionY) / 65536.0f
                                   : (4.0f / 3.0f) / 65536.0f;
  const float g = ZoomDepthScale;
  const Matrix& m = vdb->ViewMatrix;
  ViewTransform& t = ViewTransformRows;
  // Each row takes a column of the matrix, because a world point is a row vector multiplied by it.
  t.X[0] = m.m11 / 65536.0f * c, t.X[1] = m.m21 / 65536.0f * c, t.X[2] = m.m31 / 65536.0f * c;
  t.Y[0] = m.m12 * f * d, t.Y[1] = m.m22 * f * d, t.Y[2] = m.m32 * f * d;
  t.Z[0] = m.m13 / 65536.0f * g, t.Z[1] = m.m23 / 65536.0f * g, t.Z[2] = m.m33 / 65536.0f * g;
  Vector p = vdb->ViewPosition;
  // With the camera position rotated and negated as the translation, a point at the camera comes
  // out at 0 on each axis, apart from rounding.
  Vector_Rotate(&p, &m);
  t.X[3] = -c * p.x;
  t.Y[3] = -(f * 65536.0f) * p.y * d;
  t.Z[3] = -g * p.z;
  // The translation is negated with the factors, so the picture is mirrored about the camera and
  // does not shift sideways.
  if (ActiveCheatMode == 6)
    for (float& v : t.X) v = -v;
}

void TransformPointToView(Vector* point) {
  const Vector p = *point;
  point->x = View_ApplyRow(ViewTransformRows.X, p);
  point->y = View_ApplyRow(ViewTransformRows.Y, p);
  point->z = View_ApplyRow(ViewTransformRows.Z, p);
}

int32_t View_DepthOfPoint(const Vector* point) { return View_ApplyRow(ViewTransformRows.Z, *point); }

namespace {

// Toward 0 by step; an angle above 2048 is negative and rises to 4096.
Angle SettleShake(Angle a, int32_t step) {
  // Either sign is first held to 128 units from level, so a large shake drops to that at once.
  // With a step of 16, 500 becomes 112 and 4000 becomes 4016.
  if (a > 2048) {
    if (a < 3968) a = 3968;
    a += step;
    return a >= 4096 ? 0 : a;
  }
  if (a > 128) a = 128;
  a -= step;
  return a < 0 ? 0 : a;
}

int ExtentsRowOfSpecies() {
  switch (Kez.PlayerSpecies) {
    case 1: return Extents_Vorrak;
    case 2: return Extents_Ozrak;
    default: return Extents_Marine;
  }
}

}  // namespace

void View_UpdateCameraBob() {
  ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  DisplayBlock* player = PlayerDisplayBlock;
  if (!vdb || !player) return;
  const PlayerStatus* status = PlayerStatusPtr;
  const bool alive = status && (status->Status & PlayerStatus_Alive);
  const bool upright = alive || SpectatorView;
  const int32_t T = ElapsedTimeUnits;

  if (upright) {
    for (Angle& a : ViewShakeAngles) a = SettleShake(a, FrameTime / 256);
  } else {
    // The head tips over, from level (4096) down to 3072.
    int32_t x = ViewShakeAngles[0] & 4095;
    // A level head must count down from 4096. Left at 0 it would fall below 3072 and snap to the
    // end in one frame.
    if (x < 2048) x += 4096;
    x -= FrameTime / 64;
    if (x < 3072) x = 3072;
    ViewShakeAngles[0] = x & 4095;
  }

  const ObjectExtentsRow& row = CharacterExtents[ExtentsRowOfSpecies()];
  int32_t h = status && status->Crouched ? row.CrouchingTop : row.StandingTop;
  if (ActiveCheatMode == 14) h /= 4;
  if (!upright) {
    // The height shrinks four times as fast as CollapseScale: 65536 keeps h, 57344 halves it and
    // 49152 makes it 0. Negative y is up, so the limit below stops the sinking at -100.
    h = (int32_t)((int64_t)h * (4LL * CollapseScale - 3 * 65536) / 65536);
    if (h > -100) h = -100;
  }
  // The offset is built in the body's space, turned with the body and added to ViewPosition, which
  // must already hold the player's position. A full dip of 2400 lowers the eye by 150.
  Vector eye{0, ViewLandingDip / 16 + 200 + h, 0};
  Vector_Rotate(&eye, &player->Orientation);
  Vector_Add(&eye, &vdb->ViewPosition);

  Euler turn{ViewShakeAngles[0] & 4095, ViewShakeAngles[1] & 4095, (ViewLean / 256 + ViewShakeAngles[2]) & 4095};
  if (ActiveCheatMode == 18) {
    turn.z = (turn.z + SineTable[(T / 2) & 4095] / 256) & 4095;
    turn.x = (turn.x + SineTable[(T / 2 + 500) & 4095] / 512) & 4095;
    turn.y = (turn.y + SineTable[(T / 3 + 800) & 4095] / 512) & 4095;
  }
  if (!(turn.x == 0 && turn.y == 0 && (turn.z == 0 || turn.z == 1 || turn.z == 4095))) {
    Matrix m;
    Matrix_FromEuler(&turn, &m);
    Matrix_Multiply(&vdb->ViewMatrix, &m, &vdb->ViewMatrix);
  }

  const StrategyBlock* sb = player->Strategy;
  const DynBlock* dyn = sb ? sb->DynPtr : nullptr;
  Vector motion{0, 0, 0};
  if (dyn) {
    Vector_Sub(&dyn->Position, &dyn->PrevPosition, &motion);
    Matrix toBody = player->Orientation;
    Matrix_Transpose(&toBody);
    Vector_Rotate(&motion, &toBody);
  }
  const int32_t frame = FrameTime > 0 ? FrameTime : 1;
  // The share of the gap to the target closed this frame: a frame of 4096 gives 40960, five
  // eighths. The cap lets a long frame reach the target without overshooting.
  const int64_t k = 10LL * frame < 65536 ? 10LL * frame : 65536;
  const Fixed target = Fixed_Div((int32_t)((int64_t)LeanScale * motion.x / 65536), frame);
  ViewLean += (int32_t)(((int64_t)target - ViewLean) * k / 65536);

  const int32_t v = motion.y;
  // Positive when downward movement has slowed since the last frame: 100 units, then 0, with a
  // frame of 4096 gives 1600. The larger of this and the old dip is kept, and the decay of frame /
  // 4 then leaves 576.
  const int32_t b = v >= 0 ? Fixed_Div(ViewPreviousVertical - v, frame) : 0;
  int32_t dip = ViewLandingDip > b ? ViewLandingDip : b;
  if (dip > 2400) dip = 2400;
  dip -= frame / 4;
  ViewLandingDip = dip < 0 ? 0 : dip;
  ViewPreviousVertical = v;
}

namespace {

bool NameIs(const char* text, const char* name) { return text && strcasecmp(text, name) == 0; }

bool IsBurning(const DisplayBlock* block) {
  if (block->Flags4 & DBFlag4_Burning) return true;
  const StrategyBlock* sb = DisplayBlock_StrategyBlock(block);
  return sb && (sb->Damage.Status & 1);
}

}  // namespace

void RenderPlayerView() {
  Render_ClearDepth();
  FMV_UpdateScreenTextures();
  ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  DisplayBlock* player = PlayerDisplayBlock;
  if (!vdb || !player) return;

  // Copied afresh each frame, so the pitch and bob added below do not pile up.
  vdb->ViewPosition = player->Position;
  vdb->ViewMatrix = player->Orientation;
  const Angle a = PlayerStatusPtr ? PlayerStatusPtr->ViewPitch & 4095 : 0;
  const Matrix elevation{65536, 0, 0, 0, CosineTable[a], -SineTable[a], 0, SineTable[a], CosineTable[a]};
  Matrix_Multiply(&vdb->ViewMatrix, &elevation, &vdb->ViewMatrix);
  View_UpdateCameraBob();
  // The transpose of a rotation is its inverse, so body to world becomes world to view. The bob
  // needs the matrix before this step, the orientation, roll and transform after it.
  Matrix_Transpose(&vdb->ViewMatrix);
  Matrix_ToEuler(&vdb->ViewMatrix, &vdb->ViewOrientation);
  const Euler roll{0, 0, (-vdb->ViewOrientation.z) & 4095};
  Matrix_FromEuler(&roll, &vdb->RollMatrix);

  View_BuildTransform();
  Render_BeginFrame();
  Render_ClearBackground();
  UpdateModuleVisibility();

  MirrorActive = 0;
  if (NameIs(CurrentLevelName, "derelict") && ViewerModule &&
      (NameIs(ViewerModule->NameText, "start") || NameIs(ViewerModule->NameText, "start-en01"))) {
    MirrorActive = 1;
    MirrorConstant = -11192;
  }

  for (int i = NumActiveDisplayBlocks - 1; i >= 0; --i) {
    DisplayBlock* block = ActiveDisplayBlocks[i];
    if (IsBurning(block)) Light_AddObjectEffect(block, LightEffect_Burning);
    DisplayBlock_UpdateLights(block);
  }
  LightElements_Update();
  if (Kez.PlayerSpecies == 2) {
    LightElement_New(&player->Position, 7);
    LightElement_New(&player->Position, 8);
  }

  NumOnScreenBlocks = 0;
  for (int i = 0; i < NumActiveDisplayBlocks; ++i) {
    DisplayBlock* block = ActiveDisplayBlocks[i];
    if (block == player) continue;
    // An owned block needs its module to be visible, and is left out when there is no visibility
    // table or the index lies outside it. Blocks without a module skip this test.
    if (block->OwnerModule) {
      const int index = block->OwnerModule->Index;
      if (!ModuleVisibility || index < 0 || index >= ModuleVisibilityCount ||
          ModuleVisibility[index] != ModuleVis_Visible)
        continue;
    }
    if (block->Flags & DBFlag_NotDrawn) continue;
    // Rotated as the float transform rotates (a row vector times the matrix).
    Vector_Sub(&block->Position, &vdb->ViewPosition, &block->ViewPosition);
    Vector_Rotate(&block->ViewPosition, &vdb->ViewMatrix);
    // The sphere test is bypassed while the mirror is active and for blocks with an HModel or Sfx.
    // Once 750 blocks are listed, further ones are dropped.
    if (MirrorActive || block->HModel || block->Sfx ||
        (FrustumClip.SpherePartlyInside ? FrustumClip.SpherePartlyInside(block) : Frustum_SpherePartlyInside(block)))
      if (NumOnScreenBlocks < 750) OnScreenBlocks[NumOnScreenBlocks++] = block;
  }

  if (ZoomLurchActive) {
    // This frame's transform is already built, so the new scale shows from the next one. Going
    // from 0.25 to 1.0 takes 49152 units of FrameTime.
    ZoomDepthScale += FrameTime / 65536.0f;
    if (ZoomDepthScale > 1.0f) {
      ZoomLurchActive = 0;
      ZoomDepthScale = 1.0f;
    }
  }
  UpdatePlayerWeapons();
  DisplayBlock_UpdateLights(player);
  if (NumOnScreenBlocks != 0) RenderVisibleModules(vdb);
  ViewDepthOffset = 0;
}
