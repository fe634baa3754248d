/*
 * Puts the engine's global state back to known start-up values. The fixture calls it before and
 * after each test, so it must also work on a state that has just been reset. A derived fixture has
 * to run it first and set its own values afterwards, or they are lost.
 */
#include "engine_reset.h"

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/decals.h"
#include "engine/draworder.h"
#include "engine/primitives.h"
#include "engine/emit.h"
#include "engine/vertexlight.h"
#include "frontend/cheatmodes.h"
#include "kez/hud.h"
#include "kez/input_requests.h"
#include "kez/player.h"
#include "net/gametypes.h"
#include "engine/module.h"
#include "engine/lights.h"
#include "engine/particles.h"
#include "engine/trails.h"
#include "engine/shapeanim.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "kez/gameflow.h"
#include "platform/frametimer.h"
#include "platform/mainloop.h"
#include "platform/render_world.h"

namespace engine_test {

void ResetEngineGlobals() {
  InitialiseRenderer();
  PlayerDisplayBlock = nullptr;
  Global_VDB_Ptr = nullptr;
  ReleaseLevelImages();
  ShapeList_Reset();
  ShapeWalker_Reset();
  LightScale = ONE_FIXED;
  FrameTime = 4096;
  // Tests that want real textures must set this to 1 themselves before loading.
  InGameDisplay = 0;
  RenderWorld_ResetEmitters();
  DeallocateModuleVisArrays();
  // Only the pointer is dropped here; nothing is freed through it, so whoever made the map still
  // has to release it.
  ModuleMapHeaders = nullptr;
  Decals_Clear();
  DetailLevels_SetMax();
  NumFixedDecals = 0;
  CurrentModuleMap = 0;
  ViewerModule = nullptr;
  SetFrustumClipMode(0);
  ClipVertexCount = 0;
  Kez.NetworkMode = 0;
  Kez.StateFlags = 0;
  Kez.PlayerSpecies = 0;
  // The view, lights and the polygon pipeline.
  LightElements_Clear();
  Particles_Reset();
  Sfx_InitPool();
  SceneWaterHeight = 0;
  for (Angle& a : ViewShakeAngles) a = 0;
  ViewLandingDip = ViewLean = ViewPreviousVertical = 0;
  ZoomLurchActive = 0;
  ZoomDepthScale = 1.0f;
  MirrorActive = 0;
  MirrorConstant = 0;
  MirroredDrawing = 0;
  WireframeMode = 0;
  SkyLayersMade = 0;
  SkyRed = SkyGreen = SkyBlue = 200;
  NumOnScreenBlocks = 0;
  TranslucentList_Clear();
  NumHeatPoints = 0;
  CurrentAmbientLight = 0;
  CurrentVertexLight = VertexLight_Standard;
  CheatModeAlpha = 0;
  ActiveCheatMode = 22;
  VisionMode = 0;
  VisionFlash = 0;
  ZoomLevel = 0;
  JawOpening = 0;
  OverlayBoxTimer = 0;
  HudAimPoint[0] = HudAimPoint[1] = 0;
  SpectatorView = 0;
  CollapseScale = ONE_FIXED;
  // As with the module map, the record itself is left to its owner.
  PlayerStatusPtr = nullptr;
  ElapsedTimeUnits = 0;
  ViewDepthOffset = 1517128;
  RememberedWorldTexture = nullptr;
}

}  // namespace engine_test
