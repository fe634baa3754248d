/*
 * Builds, fills and tears down a world in which a real level file can be loaded without images,
 * sounds or a loading bar. The calls go in order: reset the world, load a level and any model
 * files, make the objects, then clear the objects and unload. The steps share state through engine
 * globals such as LevelLofHandle, LevelModuleMap and PlayerDisplayBlock, so one level is held at a
 * time.
 */
#include "kit_temple_stage.h"

#include <string>

#include "chunkfile/chunkfile.h"

#include "engine/dblocks.h"
#include "engine/decals.h"
#include "engine/explosions.h"
#include "engine/lights.h"
#include "engine/particles.h"
#include "engine/trails.h"
#include "engine/module.h"
#include "engine/shapelist.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_list.h"
#include "npc/bh_ais.h"
#include "npc/bh_gener.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/grapple.h"
#include "kez/messages.h"
#include "kez/player.h"
#include "npc/squad.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "kez/weapon_state.h"
#include "kez/win95/level_services.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/modulesetup.h"
#include "kez/win95/placements.h"
#include "kez/win95/shapeload.h"
#include "kez/win95/shapenames.h"
#include "win95/gamefiles.h"
#include "win95/levelpool.h"
#include "win95/random.h"

namespace {

// Null-ended, as every walk of the map table expects.
ModuleMapHeader* TempleMaps[2] = {&LevelModuleMap, nullptr};

}  // namespace

void Kit_NoLight(DisplayBlock*, int) {}

DisplayBlock* Kit_PlainDisplayBlock(Module* descriptor) {
  DisplayBlock* block = DisplayBlock_Alloc();
  // Only the position is taken from the descriptor; a failed allocation is passed on as null.
  if (block) block->Position = descriptor->WorldPosition;
  return block;
}

void KitLevel_QuietServices() {
  Level.LoadLevelImages = [] { return 0; };
  Level.LoadingBar_Start = [] {};
  Level.LoadingBar_SetPosition = [](int) {};
  Level.Hud_StartForSpecies = [] {};
  Level.ReleaseLevelImages = [] {};
  Level.ffUnloadAllButKept = [] { return 0; };
  Level.ffUnloadAll = [] { return 0; };
  Level.LoadSounds = [] {};
  // The NPC model files have tests of their own; a level copy loads none.
  Level.LoadNPCsForLevel = [](LofHandle*) {};
  Level.GameSound_HaltAll = [] {};
  Level.GameSound_UnloadAll = [] {};
  Level.Music_Stop = [] {};
}

// The service tables are reset before the quiet services and the two Flow overrides go in; a reset
// after them would undo the replacements.
void KitTemple_ResetWorld() {
  StrategyBlock_InitPool();
  InitialiseDisplayBlocks();
  InitialiseTxAnimBlocks();
  DynBlock_InitPool();
  Flow_ResetServices();
  Level_ResetServices();
  BehaviourTable_Reset();
  KitLevel_QuietServices();
  Flow.MakeModuleObject = Kit_PlainDisplayBlock;
  Flow.Light_AddObjectEffect = Kit_NoLight;
  // A fresh GameState replaces every field, so the difficulty has to be set after it.
  Kez = GameState{};
  Kez.Difficulty = 1;
  Random_InitFromTicks(12345);
}

bool KitTemple_Load() { return KitLevel_Load("temple"); }

bool KitLevel_Load(const char* name) {
  const std::string path = std::string("kez_lofs/") + name + ".lof";
  // Path points into the string above, so that string must outlive every use of it; "hive" gives
  // kez_lofs/hive.lof.
  const char* Path = path.c_str();
  // A missing file would end the program inside the loader.
  FILE* f = GameFile_Open(Path, FILEMODE_READONLY, FILELOC_DATA);
  if (!f) return false;
  GameFile_Close(f);
  Level.load_lof_shape = load_lof_shape;
  LevelLofHandle = load_lof(Path);
  if (CopyLofDataToEngine(LevelLofHandle, LofCopy_LevelFile, 1800, 1200) != 1) return false;
  // The level's modules are the current map, where objects find theirs.
  ModuleMapHeaders = TempleMaps;
  // Index 0 picks LevelModuleMap, the one entry of TempleMaps before its null end.
  CurrentModuleMap = 0;
  return true;
}

bool KitLevel_LoadOzrakModels() {
  return KitLevel_LoadModelFiles({"kez_huds/hnpcozrak.lof", "kez_huds/hnpcvorr_ozrak.lof", "kez_huds/hnpcwarden.lof"});
}

bool KitLevel_LoadClutcherModel() { return KitLevel_LoadModelFiles({"kez_huds/hnpcclutcher.lof"}); }

bool KitLevel_LoadMarineModels() {
  return KitLevel_LoadModelFiles({"kez_huds/hnpcmarine.lof", "kez_huds/hnpc_civvie.lof"});
}

// Loads the files in the order given and stops at the first failure; models loaded before it stay
// loaded.
bool KitLevel_LoadModelFiles(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    size_t length = 0;
    void* bytes = LoadFileToMemory(name, &length);
    if (!bytes) return false;
    File_Chunk file(bytes, length);
    // The parse error is tested first, so a malformed file never reaches the hierarchy loader. The
    // result is kept in a flag so that the bytes are freed on success and failure alike.
    const bool loaded = file.error_code == 0 && LoadHierarchyFileChunk(&file) == 1;
    FreeLoadedFile(name, bytes);
    if (!loaded) return false;
  }
  return true;
}

StrategyBlock* KitTemple_MakeObjects() {
  CreateBehaviourObjects();
  // Names are looked up once all the objects exist, since an object's target may come later in the
  // list than the object itself.
  Behaviours_ResolveTargetNames();
  // The level-wide records a save restores start as a level start leaves them.
  Hive_InitForLevel();
  MarineSquad_InitForLevel();
  Particles_Reset();
  Sfx_InitPool();
  LightElements_Clear();
  Decals_Clear();
  VolExplosions_Reset();
  TrailSegments_Clear();
  LevelStats_Reset();
  MsgHistory_Reset();
  PlayerWeapons_ResetGlobals();
  DisplayBlock* body = DisplayBlock_Alloc();
  StrategyBlock* player = body ? StrategyBlock_TakeLinked(nullptr, nullptr, body) : nullptr;
  if (!player || !Player_Setup(player, 1)) return nullptr;
  // Set only once the setup has succeeded, so a null answer leaves this global as it was.
  PlayerDisplayBlock = body;
  return player;
}

void KitTemple_ClearObjects() {
  // Cleared before the objects go, so that it is not left pointing at the destroyed player's
  // display block.
  PlayerDisplayBlock = nullptr;
  // The hook's record points at its object.
  Grapple = GrappleState{};
  StrategyBlock_DestroyAll();
}

void KitLevel_UnloadFiles() {
  DeallocateBehaviourList();
  UnloadHudLofFiles();
  UnloadPlacedHierarchyFiles();
  unload_lof(LevelLofHandle);
  LevelLofHandle = nullptr;
  LevelModuleMap = {};
  NumFixedDecals = FixedDecalsNextFree = 0;
}

// Expects KitTemple_ClearObjects to have run. The map table pointer and the shape tables are
// dropped before the level file they were filled from is unloaded, and the pool is freed last.
void KitTemple_Unload() {
  ModuleMapHeaders = nullptr;
  DeallocateBehaviourList();
  ClearShapeNameTables();
  FreeShapeFragmentTypes();
  ShapeList_Reset();
  MainShapeListFirstFree = MainShapeListUsed = -1;
  KitLevel_UnloadFiles();
  LevelPool_FreeAll();
  // The AI modules and paths lived in the pool: a later level start must not
  // walk them.
  AIModules = nullptr;
  NumAIModules = 0;
  AIPaths = nullptr;
  NumAIPaths = 0;
}
