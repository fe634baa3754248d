// Draws the kit's marine (kez_huds/hnpcmarine.lof) with DOHMODEL from a
// fixed view, running (sequence 5, 0), at timers 0 and 0x4000, and takes a
// screenshot of each: kez00.bmp and kez01.bmp in the data directory. A
// display is needed.
//   model_probe DATA_DIR
#include <cstdio>
#include <cstdlib>

#include "../platform/support/level_window.h"
#include "support/kit_marine.h"
#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "engine/dblocks.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "kez/hmodel.h"
#include "kez/hmodel_draw.h"
#include "kez/los.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/shapenames.h"
#include "platform/frametimer.h"
#include "platform/mainloop.h"
#include "platform/render_2d.h"
#include "platform/render_batch.h"
#include "platform/render_world.h"
#include "platform/screenshot.h"
#include "platform/window.h"
#include "win95/gamefiles.h"
#include "win95/trig_tables.h"
#include "win95/levelpool.h"

constexpr int Width = 320, Height = 240;

static bool DrawFrame(HModelController* model, DisplayBlock* block) {
  ++FrameCounter;
  Render_ClearDepth();
  View_BuildTransform();
  Render_BeginFrame();
  Render_ClearBackground();
  for (int i = 0; i < NumActiveDisplayBlocks; ++i) DisplayBlock_UpdateLights(ActiveDisplayBlocks[i]);
  DOHMODEL(model, block);
  Render_EndFrame();
  int w = 0, h = 0;
  uint8_t* rgb = Platform_GrabScreen(&w, &h);
  const bool written = rgb && Screenshot_WriteFrame(rgb, w, h);
  std::free(rgb);
  return written;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: model_probe DATA_DIR\n");
    return 2;
  }
  InitGameDirectories(argv[0], argv[1]);
  RegisterAllChunkCreators();
  CosecantTable_Build();
  if (!OpenLevelWindow(Width, Height)) {
    std::fprintf(stderr, "model_probe: no window\n");
    return 1;
  }
  InGameDisplay = 1;
  for (int i = 0; i < 256; ++i) BrightnessTable[i] = uint8_t(i);
  InitialiseRenderer();
  ShapeList_Init();
  HModelSectionTemplate* marine = engine_test::LoadKitMarine();
  if (!marine) {
    std::fprintf(stderr, "model_probe: no marine hierarchy in kez_huds/hnpcmarine.lof\n");
    return 1;
  }
  // The marine's pelvis a metre up, seen from in front and a little above
  // its waist; a white lamp beside the view.
  DisplayBlock* block = DisplayBlock_Alloc();
  block->Position = {0, -900, 0};
  block->Orientation = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  static HModelController model;
  block->HModel = &model;
  HModel_Attach(&model, marine);
  HModel_SetSequence(&model, 5, 0, 65536);
  engine_test::AddWhiteLamp({600, -1500, -1500});
  ViewDescriptorBlock* vdb = Vdb_Alloc();
  Vdb_Setup(vdb, VdbFlag_ScreenWindow, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  vdb->ViewPosition = {0, -900, -1900};
  vdb->ViewMatrix = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  Global_VDB_Ptr = vdb;

  FrameTime = 0;  // the first pass advances the timers by nothing
  bool ok = DrawFrame(&model, block);
  model.Timer = 0x4000;

  ok = ok && DrawFrame(&model, block);

  // A ray from the camera at the chest, as an NPC's sight would cast it.
  if (HModelSection* chest = HModel_FindSectionByName(model.SectionRoot, "chest")) {
    const Vector from = vdb->ViewPosition;
    Vector direction{chest->WorldPosition.x - from.x, chest->WorldPosition.y - from.y,
                     chest->WorldPosition.z - from.z};
    Vector_NormaliseFixed(&direction);
    Los_FirstHit(&direction, &from, 0, nullptr);
    const char* section = LosHit.Section && LosHit.Section->Template && LosHit.Section->Template->SectionName
                              ? LosHit.Section->Template->SectionName
                              : "none";
    std::printf("LosHit: object %s, section %s, distance %d\n", LosHit.Object == block ? "marine" : "other",
                section, LosHit.Distance);
  }
  HModel_Release(&model);
  FreeAllHierarchyStores();
  ClearShapeNameTables();
  Platform_ShutdownVideo();
  if (!ok) {
    std::fprintf(stderr, "model_probe: no screenshot\n");
    return 1;
  }
  return 0;
}
