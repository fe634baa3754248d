// kezdata level-info DIR NAME: copies a level of a game-data directory into
// the engine without a window and prints what the copy made, one "key
// value" line each, the far positions of its AI modules, then the path
// each of its images resolves to.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "chunkfile/bmpnames.h"
#include "chunkfile/chunkfile.h"
#include "engine/clip.h"
#include "engine/module.h"
#include "engine/shapelist.h"
#include "npc/bh_ais.h"
#include "kez/win95/imageload.h"
#include "kez/win95/level_services.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/modulesetup.h"
#include "kez/win95/shapenames.h"
#include "kezdata.h"
#include "win95/gamefiles.h"

namespace {

void PrintCounts(const LofHandle* handle) {
  int modules = 0;
  for (Module** m = LevelModuleMap.List; m && m[0]; ++m) modules += m != LevelModuleMap.List;
  int entryPoints = 0, waypoints = 0;
  for (int a = 0; a < NumAIModules; ++a) {
    if (FarLocsTable) entryPoints += FarLocsTable[a].Count;
    if (AIModules && AIModules[a].Waypoints) waypoints += AIModules[a].Waypoints->NumWaypoints;
  }
  int shapes = 0, sprites = 0;
  for (int i = 0; i < handle->ShapeIndices.Count(); ++i) {
    const shapeheader* s = MainShapeList[handle->ShapeIndices.At(i)];
    bool sprite = s && (s->Flags & ShapeFlag_NoBackFace) && (s->Flags & ShapeFlag_SpriteViews);
    (sprite ? sprites : shapes) += 1;
  }
  std::printf("modules %d\nai_modules %d\nentry_points %d\nwaypoints %d\nshapes %d\nsprites %d\n", modules,
              NumAIModules > 0 ? NumAIModules - 1 : 0, entryPoints, waypoints, shapes, sprites);
}

// The far positions of each AI module, in world coordinates: a count line
// naming its master module, then one line per position.
void PrintFarPositions() {
  ModuleMapHeader* maps[2] = {&LevelModuleMap, nullptr};
  ModuleMapHeaders = maps;
  CurrentModuleMap = 0;
  InitFarModuleLocs();
  for (int a = 1; FarModuleLocs && a < NumAIModules; ++a) {
    const AIModule& ai = AIModules[a];
    if (!AIModule_IsValid(&ai)) continue;
    const FarModuleLocList& list = FarModuleLocs[a];
    const char* name = ai.Modules[0]->NameText ? ai.Modules[0]->NameText : "-";
    std::printf("far_positions %d %s %d\n", a, name, list.Count);
    for (int i = 0; i < list.Count; ++i)
      std::printf("far_position %d %d %d %d\n", a, ai.Position.x + list.Positions[i].x,
                  ai.Position.y + list.Positions[i].y, ai.Position.z + list.Positions[i].z);
  }
  ModuleMapHeaders = nullptr;
}

void PrintPath(const std::string& name, int flags) {
  char path[260];
  const char* found = resolve_image_path(path, sizeof path, name.c_str(), flags);
  std::printf("image %s %s\n", name.c_str(), found ? found : "-");
}

// The level catalogue's images and the texture names of the level's shapes,
// each once, resolved as the loaders resolve them.
void PrintImagePaths(const LofHandle* handle) {
  auto* names = handle->EnvironmentData
                    ? dynamic_cast<Global_BMP_Name_Chunk*>(handle->EnvironmentData->FindChild("BMPNAMES"))
                    : nullptr;
  for (const BMP_Name& b : names ? names->bmps : std::vector<BMP_Name>{})
    if (!(b.flags & 0x800))
      PrintPath(b.filename, ((b.flags & 0x1000000) ? ImageSearch_Graphics : ImageSearch_Catalogues) | ImageLoad_Texture);
  std::set<std::string> seen;
  for (int i = 0; i < handle->ShapeIndices.Count(); ++i) {
    const shapeheader* s = MainShapeList[handle->ShapeIndices.At(i)];
    for (int t = 0; s && s->TextureNames && s->TextureNames[t]; ++t)
      if (seen.insert(s->TextureNames[t]).second)
        PrintPath(std::string("kez/") + s->TextureNames[t], ImageLoad_TextureFromGraphics);
  }
}

}  // namespace

int Kit_LevelInfoCommand(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kezdata level-info DIR NAME\n");
    return 2;
  }
  unsetenv("KEZ_DATA");
  InitGameDirectories("nightspire", argv[1]);
  std::string path = std::string("kez_lofs/") + argv[2] + ".lof";
  unsigned bits = GameFile_GetAttributes(path.c_str(), FILELOC_DATA);
  if (!(bits & FILEATTR_EXISTS)) {
    std::fprintf(stderr, "kezdata: no level %s in %s\n", argv[2], argv[1]);
    return 1;
  }
  // No window: the bar, the images and the NPC models stay out.
  Level.LoadingBar_SetPosition = [](int) {};
  Level.LoadNPCsForLevel = [](LofHandle*) {};
  LevelLofHandle = load_lof(path.c_str());
  if (!CopyLofDataToEngine(LevelLofHandle, LofCopy_LevelFile | LofCopy_KeepFastFiles, 0, 0)) {
    std::fprintf(stderr, "kezdata: the level could not be copied\n");
    return 1;
  }
  PrintCounts(LevelLofHandle);
  PrintFarPositions();
  PrintImagePaths(LevelLofHandle);
  std::fflush(stdout);
  ClearShapeNameTables();
  FreeShapeFragmentTypes();
  KillFarModuleLocs();
  UnloadPlacedHierarchyFiles();
  unload_lof(LevelLofHandle);
  LevelLofHandle = nullptr;
  return 0;
}
