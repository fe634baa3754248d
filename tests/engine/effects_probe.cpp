// Runs the effects pass in a box room with the kit's effects image: a blood
// burst on the left, a kind-0 explosion on the right and a disc trail
// across the middle; high up in the middle a grey wall panel with a row of
// bullet holes (ring decals), and below the middle the kit's marine with
// shots on its chest (section decals). 20 frames, then a screenshot
// (kez00.bmp in the data directory). A display is needed.
//   effects_probe DATA_DIR
#include <cstdio>
#include <cstdlib>

#include "../platform/support/level_window.h"
#include "chunkfile/chunk_registry.h"
#include "engine/decals.h"
#include "engine/draworder.h"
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
#include "kez/hmodel.h"
#include "kez/hmodel_draw.h"
#include "kez/hud_draw.h"
#include "kez/los.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/shapenames.h"
#include "kez/win95/imageload.h"
#include "platform/frametimer.h"
#include "platform/mainloop.h"
#include "platform/render_2d.h"
#include "platform/render_batch.h"
#include "platform/render_world.h"
#include "platform/screenshot.h"
#include "platform/window.h"
#include "support/kit_marine.h"
#include "support/room_block.h"
#include "win95/gamefiles.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

constexpr int Width = 320, Height = 240;

static Module Room{};
static Module* InRoom(const Vector*, Module*) { return &Room; }
static uint8_t RoomVisible[1] = {ModuleVis_Visible};

// The kit's marine standing on the floor below the view, a lamp beside the
// view lighting it and the panel; null when the model file cannot be read.
static DisplayBlock* PlaceMarine(HModelController* model) {
  HModelSectionTemplate* marine = engine_test::LoadKitMarine();
  if (!marine) return nullptr;
  DisplayBlock* block = DisplayBlock_Alloc();
  block->Position = {0, -900, -1500};
  block->Orientation = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  block->HModel = model;
  HModel_Attach(model, marine);
  HModel_SetSequence(model, 7, 0, 65536);
  engine_test::AddWhiteLamp({600, -2500, -3500});
  return block;
}

// Shots from the view at the marine's chest, where its sight line meets
// the model: each hit leaves a decal on the section it struck.
static int ShootChest(DisplayBlock* marine) {
  HModelSection* chest = HModel_FindSectionByName(marine->HModel->SectionRoot, "chest");
  if (!chest) return 0;
  const Vector from = Global_VDB_Ptr->ViewPosition;
  int hits = 0;
  for (const Vector aim : {Vector{-60, -40, 0}, Vector{60, -40, 0}, Vector{0, 60, 0}}) {
    Vector direction{chest->WorldPosition.x + aim.x - from.x, chest->WorldPosition.y + aim.y - from.y,
                     chest->WorldPosition.z + aim.z - from.z};
    Vector_NormaliseFixed(&direction);
    Los_FirstHit(&direction, &from, 1, nullptr);
    if (LosHit.Object != marine || !LosHit.Section) continue;
    SectionDecal_Add(&LosHit.Point, LosHit.Section, &direction);
    ++hits;
  }
  return hits;
}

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
  ModuleVisibility = RoomVisible;
  ModuleVisibilityCount = 1;
  ViewerModule = &Room;

  // A grey panel standing high up in the room, facing the view, with five
  // bullet holes across it.
  const int32_t panelZ = -1000, panelTop = -3900, panelBottom = -3300;
  engine_test::TestShape panelShape({{-900, panelBottom, 0}, {900, panelBottom, 0}, {900, panelTop, 0},
                                     {-900, panelTop, 0}},
                                    {{PolygonType_Untextured, {0, 1, 2, 3}, PolyFlag_NoBackFace, 0xC0C0C0, {}}});
  DisplayBlock* panel = engine_test::PlaceAsRoom(panelShape, &Room);
  panel->Position = {0, 0, panelZ};
  panel->Orientation = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  const Vector towardView{0, 0, -65536};
  int holes = 0;
  for (int i = 0; i < 5; ++i) {
    const Vector hole{-600 + 300 * i, (panelTop + panelBottom) / 2, panelZ};
    holes += Decal_Place(2, &towardView, &hole, Room.Index);
  }

  RegisterAllChunkCreators();
  static HModelController model;
  DisplayBlock* marine = PlaceMarine(&model);
  if (!marine) {
    std::fprintf(stderr, "effects_probe: no marine\n");
    return 1;
  }
  // Positioned once, so its sections can be shot before the first frame.
  PROVEHMODEL(&model, marine);
  NumOnScreenBlocks = 0;
  OnScreenBlocks[NumOnScreenBlocks++] = marine;
  const int shots = ShootChest(marine);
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
    for (int i = 0; i < NumActiveDisplayBlocks; ++i) DisplayBlock_UpdateLights(ActiveDisplayBlocks[i]);
    RenderSectionWithMirror(panel);
    DOHMODEL(&model, marine);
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
  std::printf("particles %d, explosions %d, trail segments %d, bullet holes %d, chest shots %d\n",
              Particles_Count(), VolExplosions_NumActive(), NumTrailSegments, holes, shots);
  HModel_Release(&model);
  FreeAllHierarchyStores();
  ClearShapeNameTables();
  Platform_ShutdownVideo();
  if (!ok) {
    std::fprintf(stderr, "effects_probe: no screenshot\n");
    return 1;
  }
  return 0;
}
