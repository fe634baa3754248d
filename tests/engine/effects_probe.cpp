// Runs the effects pass in a box room with the kit's effects image: a blood
// burst on the left, a kind-0 explosion on the right and a disc trail
// across the middle, 20 frames, then a screenshot (kez00.bmp in the data
// directory). A display is needed.
//   effects_probe DATA_DIR
#include <cstdio>
#include <cstdlib>

#include "../platform/support/level_window.h"
#include "engine/dblocks.h"
#include "engine/explosions.h"
#include "engine/module.h"
#include "engine/particles.h"
#include "engine/shapelist.h"
#include "engine/trails.h"
#include "engine/view.h"
#include "image/texlib.h"
#include "kez/dynblocks.h"
#include "kez/gameflow_services.h"
#include "kez/hud_draw.h"
#include "kez/win95/imageload.h"
#include "platform/frametimer.h"
#include "platform/mainloop.h"
#include "platform/render_2d.h"
#include "platform/render_batch.h"
#include "platform/render_world.h"
#include "platform/screenshot.h"
#include "platform/window.h"
#include "support/room_block.h"
#include "win95/gamefiles.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

constexpr int Width = 320, Height = 240;

static Module Room{};
static Module* InRoom(const Vector*, Module*) { return &Room; }

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: effects_probe DATA_DIR\n");
    return 2;
  }
  InitGameDirectories(argv[0], argv[1]);
  QelRegisterAll();
  CosecantTable_Build();
  Random_InitFromTicks(2024);
  if (!OpenLevelWindow(Width, Height)) {
    std::fprintf(stderr, "effects_probe: no window\n");
    return 1;
  }
  InGameDisplay = 1;
  for (int i = 0; i < 256; ++i) BrightnessTable[i] = uint8_t(i);
  InitialiseRenderer();
  ShapeList_Init();
  ParticleFxImage = load_image_to_table("Common\\partclfx.RIM", 290);
  if (ParticleFxImage < 0) {
    std::fprintf(stderr, "effects_probe: no effects image\n");
    return 1;
  }
  // The room's walls stop what flies; it is not drawn, so the effects show on black.
  std::unique_ptr<engine_test::TestShape> shape = engine_test::BoxRoom(6000, 4000, 6000);
  engine_test::PlaceAsRoom(*shape, &Room);
  Flow.Module_FindContaining = InRoom;

  ViewDescriptorBlock* vdb = Vdb_Alloc();
  Vdb_Setup(vdb, VdbFlag_ScreenWindow, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  vdb->ViewPosition = {0, -2000, -4000};
  vdb->ViewMatrix = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  Global_VDB_Ptr = vdb;
  ViewDepthOffset = 0;

  Particles_Reset();
  Sfx_InitPool();
  const Vector blood{-1500, -2000, 0}, below{-1500, 0, 0};
  Particles_MakeBurst(&blood, 127, &below, 200, 0);
  const Vector blast{1500, -2000, 0};
  Explosion_Make(&blast, 0);
  DynBlock disc{};
  disc.Orientation = disc.PrevOrientation = {0, 65536, 0, -65536, 0, 0, 0, 0, 65536};
  disc.Position = {-2000, -800, 0};

  FrameTime = PreviousFrameTime = 1092;  // 1/60 s
  bool ok = true;
  for (int frame = 0; frame < 20; ++frame) {
    ++FrameCounter;
    ElapsedTimeUnits += 34;
    disc.PrevPosition = disc.Position;
    disc.Position.x += 200;
    TrailSegment_AddDiscTrail(&disc);
    Render_ClearDepth();
    View_BuildTransform();
    Render_BeginFrame();
    Render_ClearBackground();
    Particles_UpdateFrame();
    if (frame == 19) {
      Render_EndFrame();
      int w = 0, hgt = 0;
      uint8_t* rgb = Platform_GrabScreen(&w, &hgt);
      ok = rgb && Screenshot_WriteFrame(rgb, w, hgt);
      std::free(rgb);
    } else {
      Render_EndFrame();
    }
  }
  std::printf("particles %d, explosions %d, trail segments %d\n", Particles_Count(), VolExplosions_NumActive(),
              NumTrailSegments);
  Platform_ShutdownVideo();
  if (!ok) {
    std::fprintf(stderr, "effects_probe: no screenshot\n");
    return 1;
  }
  return 0;
}
