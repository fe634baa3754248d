#include "engine_reset.h"

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/lights.h"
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
  InGameDisplay = 0;
  RenderWorld_ResetEmitters();
  DeallocateModuleVisArrays();
  ModuleMapHeaders = nullptr;
  CurrentModuleMap = 0;
  ViewerModule = nullptr;
  SetFrustumClipMode(0);
  ClipVertexCount = 0;
  Kez.NetworkMode = 0;
  Kez.StateFlags = 0;
}

}  // namespace engine_test
