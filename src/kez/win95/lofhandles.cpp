/*
 * Opens and frees LOF files and carries a level through load, restart, teardown and the switch to
 * another environment. The display's files load first (InitCharacter), then the level file
 * (LoadLevelLofFile), and both are copied by CopyLofDataToEngine; the map objects are created from
 * the result afterwards. The global handles own their file trees and are set to null when
 * released, so a null handle means that file is not loaded. Teardown runs in a fixed order:
 * objects go before the level pool, and the level's handle goes last.
 */
#include "kez/win95/lofhandles.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "chunkfile/chunkfile.h"
#include "engine/dblocks.h"
#include "engine/draworder.h"
#include "engine/module.h"
#include "engine/view.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "npc/bh_ais.h"
#include "kez/strategy.h"
#include "kez/weapon_state.h"
#include "kez/win95/level_services.h"
#include "kez/win95/levelnames.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/modulesetup.h"
#include "kez/win95/placements.h"
#include "platform/debugtext.h"
#include "win95/gamefiles.h"
#include "win95/logfile.h"

LofHandle* LevelLofHandle;
LofHandle* MainHudLofHandle;
LofHandle* OzrakHudLofHandle;
LofHandle* MarineWeaponsLofHandle;
LofHandle* VorrakHudLofHandle;
File_Chunk* EnvironmentFileChunk;

// The table below holds addresses of name pointers, so it needs a pointer variable, not the text
// itself. Entries without an initialiser are null and count as having no level file.
static const char* CurrentLevelNamePointer = CurrentLevelName;
const char* const* EnvironmentFileNames[NumEnvironments] = {&CurrentLevelNamePointer};

// ------------------------------------------------------------------ handles

static LofHandle* OpenLof(const char* path, const char* who, bool environment) {
  // The plain new would throw; the nothrow form answers null, so running out of memory reaches the
  // log line below like the other failures.
  File_Chunk* file = new (std::nothrow) File_Chunk(path);
  LofHandle* handle = nullptr;
  if (file && file->error_code == 0) handle = new (std::nothrow) LofHandle;
  if (!handle) {
    // The log keeps the line, with its reason, for a bug report.
    const char* reason = !file                  ? "out of memory"
                         : file->error_code == -2 ? "the file is malformed"
                         : file->error_code != 0  ? "the file cannot be opened or read"
                                                  : "out of memory";
    Log_Printf("%s: Error loading %s: %s", who, path, reason);
    delete file;
    std::fprintf(stderr, "%s: Error loading %s\n", who, path);
    // The program ends here, so callers never get a null handle back.
    std::exit(LofLoadExitStatus);
  }
  // Each load of this kind takes over the global, so it names the latest such file, display files
  // included.
  if (environment) EnvironmentFileChunk = file;
  handle->FileChunk = file;
  // The pointer leads into the file's tree and owns nothing; it is null when the file has no such
  // chunk.
  handle->EnvironmentData = dynamic_cast<Chunk_With_Children*>(file->FindChild("ULVENVDT"));
  return handle;
}

LofHandle* load_lof(const char* path) { return OpenLof(path, "load_lof", true); }
LofHandle* load_lof_non_env(const char* path) { return OpenLof(path, "load_lof_non_env", false); }
LofHandle* LoadLofWithDataPath(const char* path) { return load_lof(path); }
LofHandle* LoadNonEnvLofWithDataPath(const char* path) { return load_lof_non_env(path); }

// Frees the tree but leaves the handle and its shapes, so a level can run on without its file. A
// second call on the same handle does no harm, because the pointers are null by then; unload_lof
// relies on this.
void unload_lof_file_chunk(LofHandle* handle) {
  if (!handle) return;
  if (handle->FileChunk) {
    // The global is cleared only if it names this tree; another file loaded since keeps its place.
    if (EnvironmentFileChunk == handle->FileChunk) EnvironmentFileChunk = nullptr;
    delete handle->FileChunk;
    handle->FileChunk = nullptr;
  }
  handle->EnvironmentData = nullptr;
  handle->GameModeChunk = nullptr;
  handle->MaxBitmapIndex = 0;
  delete[] handle->ImageIndexTable;
  handle->ImageIndexTable = nullptr;
}

void unload_lof(LofHandle* handle) {
  if (!handle) return;
  // The shapes are found through the handle, so they go before the tree and the handle itself.
  LEVEL(unload_lof_shapes)(handle);
  unload_lof_file_chunk(handle);
  delete handle;
}

void kez_undo_lof_load(LofHandle* handle) {
  if (!handle) return;
  // The hierarchies are looked up by handle, so this must come before unload_lof deletes it.
  LEVEL(HierarchyStore_DestroyForHandle)(handle);
  unload_lof(handle);
}

// Takes the handle by reference so that the global itself becomes null, which keeps a repeated
// unload harmless.
static void UndoAndNull(LofHandle*& handle) {
  if (!handle) return;
  kez_undo_lof_load(handle);
  handle = nullptr;
}

void UnloadHudLofFiles() {
  // The weapon model in the hands is built on these files' templates.
  PlayerWeapons_ReleaseHudModel();
  UndoAndNull(MainHudLofHandle);
  UndoAndNull(OzrakHudLofHandle);
  UndoAndNull(MarineWeaponsLofHandle);
  UndoAndNull(VorrakHudLofHandle);
}

// -------------------------------------------------------- heads-up display

// The species or network files, the main file, their copies into the
// engine and the display's start (the steps after the bar is up).
static void LoadCharacterFiles() {
  const char* mainFile = nullptr;
  if (Kez.NetworkMode) {
    MarineWeaponsLofHandle = LoadLofWithDataPath("kez_huds/marwep.lof");
    VorrakHudLofHandle = LoadLofWithDataPath("kez_huds/vorr_hud.lof");
    OzrakHudLofHandle = LoadLofWithDataPath("kez_huds/ozrak_hud.lof");
    LEVEL(LoadingBar_SetPosition)(250);
    mainFile = "kez_huds/multip.lof";
  } else {
    // A species other than 0 to 2 loads nothing: mainFile stays null and the copy below answers 0
    // for the null handle.
    switch (Kez.PlayerSpecies) {
      case 0:
        MarineWeaponsLofHandle = LoadLofWithDataPath("kez_huds/marwep.lof");
        mainFile = "kez_huds/marine.lof";
        break;
      case 1:
        VorrakHudLofHandle = LoadLofWithDataPath("kez_huds/vorr_hud.lof");
        mainFile = "kez_huds/vorrak.lof";
        break;
      case 2:
        OzrakHudLofHandle = LoadLofWithDataPath("kez_huds/ozrak_hud.lof");
        mainFile = "kez_huds/ozrak.lof";
        break;
      default: break;
    }
    if (mainFile) LEVEL(LoadingBar_SetPosition)(250);
  }
  if (mainFile) MainHudLofHandle = LoadLofWithDataPath(mainFile);

  LEVEL(LoadingBar_SetPosition)(500);
  CopyLofDataToEngine(MainHudLofHandle, LofCopy_HudFile, 500, 250);
  LEVEL(LoadingBar_SetPosition)(750);
  // These copies keep the fast files that the main copy left loaded. Their range, 500 to 750, has
  // already been passed, so marks inside it do not move the bar.
  for (LofHandle* h : {OzrakHudLofHandle, MarineWeaponsLofHandle, VorrakHudLofHandle})
    if (h) CopyLofDataToEngine(h, LofCopy_HudFile | LofCopy_Hierarchies | LofCopy_KeepFastFiles, 500, 250);
  LEVEL(LoadingBar_SetPosition)(1000);
  LEVEL(Hud_StartForSpecies)();
}

void InitCharacter() {
  // The old files go first, because LoadCharacterFiles writes over the handles without freeing
  // them and then copies whichever are not null.
  UnloadHudLofFiles();
  LEVEL(LoadLevelImages)();
  LEVEL(LoadingBar_Start)();
  LEVEL(LoadingBar_SetPosition)(0);
  LoadCharacterFiles();
}

// ---------------------------------------------------------------- the level

// The level file name of an environment, or null (with a warning) when the
// environment has none.
static const char* EnvironmentFileName(int environment) {
  const char* name = nullptr;
  // The range is tested before the table is read, and the name is read through its pointer at each
  // call.
  if (environment >= 0 && environment < NumEnvironments && EnvironmentFileNames[environment])
    name = *EnvironmentFileNames[environment];
  if (!name || !*name) {
    Log_Printf("WARNING: environment %d has no level file", environment);
    return nullptr;
  }
  return name;
}

// Loads the level file of the environment into LevelLofHandle and copies it.
static int LoadEnvironmentFile(const char* name) {
  char path[100] = "kez_lofs";
  // The path becomes kez_lofs, the name and .lof, in 100 bytes. A null name or a path that does
  // not fit ends the program, so a caller that wants to survive a missing level has to test the
  // name beforehand.
  if (!name || AppendPathName(path, sizeof path, name) < 0 || AppendPathName(path, sizeof path, ".lof") < 0) {
    Log_Printf("No level file for environment %d", Kez.Environment);
    std::fprintf(stderr, "No level file for environment %d\n", Kez.Environment);
    std::exit(LevelFileExitStatus);
  }
  LevelLofHandle = LoadLofWithDataPath(path);
  LEVEL(LoadingBar_SetPosition)(1800);
  if (!LevelLofHandle) std::exit(LevelFileExitStatus);
  // The level's copy covers bar positions 1800 to 3000.
  return CopyLofDataToEngine(LevelLofHandle, LofCopy_LevelFile, 1800, 1200);
}

void LoadLevelLofFile() {
  LEVEL(LoadingBar_SetPosition)(1000);
  // The result is not passed on; a level pool refusal shows in AllocationFailed.
  LoadEnvironmentFile(EnvironmentFileName(Kez.Environment));
}

static ModuleMapHeader* LevelModuleMaps[2] = {&LevelModuleMap, nullptr};

// The map objects, the module map table and the linked visibility lists.
static void CreateMapAndLinkModules() {
  ModuleMapHeaders = LevelModuleMaps;
  LEVEL(LinkModuleVisibilityLists)();
  if (!LEVEL(GetModuleVisArrays)()) TracePrint("GetModuleVisArrays() failed\n");
}

// The player's block is taken over after the map objects exist, and set up again only if one was
// found. PrepareSwitchedEnvironment shares the last step but leaves the player alone.
void CreateLevelModuleObjects() {
  LEVEL(CreateMapObjects)(LevelMapHeader.MapBlocks);
  StrategyBlock* player = LEVEL(StrategyBlock_TakeLinked)(nullptr, LevelMapHeader.MapBlocks, PlayerDisplayBlock);
  if (player) LEVEL(Player_Reinitialise)(player);
  CreateMapAndLinkModules();
}

// The per-frame engine pools and every object.
static void ClearObjectsAndBlocks() {
  // Objects are destroyed while their display blocks still exist; the block pool is reset after
  // that. The tables are nulled so that no stale pointer outlives either step.
  LEVEL(StrategyBlock_DestroyAll)();
  for (StrategyBlock*& sb : ActiveStrategyBlocks) sb = nullptr;
  LEVEL(InitialiseDisplayBlocks)();
  for (DisplayBlock*& db : ActiveDisplayBlocks) db = nullptr;
}

// Starts the level again from the data already in memory: the level file is not read again, and
// modules and shapes stay. Objects and display blocks are rebuilt, then the game systems are
// reset.
void RestartLevel() {
  FLOW(CdTracks_Reset)();
  LEVEL(CleanUpPheromoneSystem)();
  LEVEL(DeallocateModuleVisArrays)();
  LEVEL(InitialiseVDBs)();
  LEVEL(InitialiseTxAnimBlocks)();
  ClearObjectsAndBlocks();
  LEVEL(GameSound_HaltAll)();
  // The display blocks were just reset, so the modules must drop their pointers to them. The walk
  // starts at the third record and has no count: it relies on a record of Type 1 to end the
  // storage.
  if (Module* storage = LevelModuleMap.Storage)
    for (Module* m = storage + 2; m->Type != 1; ++m) m->DisplayPtr = nullptr;
  NumSortedModules = 0;
  CreateLevelModuleObjects();
  FLOW(CreateBehaviourObjects)();
  FLOW(Behaviours_ResolveTargetNames)();
  FLOW(Player_ResetVisionAndView)();
  FLOW(ObjectVisibility_InitAll)();
  FLOW(InitPheromoneSystem)();
  FLOW(Hive_InitForLevel)();
  FLOW(MarineSquad_InitForLevel)();
  LEVEL(Hud_ResetValues)();
  FLOW(Particles_Reset)();
  FLOW(Sfx_InitPool)();
  FLOW(LightElements_Clear)();
  FLOW(FloatingProp_CreateForLevel)();
  FLOW(FMV_StopScreenVideos)();
  FLOW(FrameTimer_Reset)();
  FLOW(LevelStats_Reset)();
  FLOW(MsgHistory_Reset)();
  // A network game picks a start position and ends here, so the view and visibility steps below
  // are for the single player.
  if (Kez.NetworkMode) {
    StrategyBlock* player = PlayerDisplayBlock ? DisplayBlock_StrategyBlock(PlayerDisplayBlock) : nullptr;
    LEVEL(Multiplayer_ChooseStartPosition)(player, 1);
    return;
  }
  // The view is moved to the player before the visibility updates below.
  if (Global_VDB_Ptr && PlayerDisplayBlock)
    Global_VDB_Ptr->ViewPosition = PlayerDisplayBlock->Position;
  else
    Log_Printf("RESTART: Global_VDB_Ptr update SKIPPED (VDB=%p Player=%p)", (void*)Global_VDB_Ptr,
               (void*)PlayerDisplayBlock);
  FLOW(UpdateModuleVisibility)();
  FLOW(ObjectVisibility_UpdateAll)();
}

// The behaviour list goes before the pool is freed. Whatever still points into the pool is invalid
// after this call.
void ReleaseLevelData() {
  LEVEL(DeallocateBehaviourList)();
  LEVEL(LevelPool_FreeAll)();
  LEVEL(UnloadAllLoadedSounds)();
  LEVEL(FreeShapeFragmentTypes)();
  LEVEL(ReleaseLevelImages)();
  LEVEL(ClearShapeNameTables)();
}

void UnloadPlacedHierarchyFiles() {
  // Rows without a file hold null, which the unload ignores. The rows stay in the table with a
  // null handle.
  for (PlacedHierarchyFile& row : PlacedHierarchyFiles) {
    kez_undo_lof_load(row.Handle);
    row.Handle = nullptr;
  }
}

// Forgets the module and AI tables without freeing their memory; in a teardown ReleaseLevelData
// has already freed the pool by then.
void DeallocateModules() {
  LevelModuleMap.Storage = nullptr;
  LevelModuleMap.List = nullptr;
  // The next level's first visibility pass starts its search from the
  // viewer's room: it must not be one of these.
  ViewerModule = nullptr;
  AIModules = nullptr;
  AIPaths = nullptr;
  NumAIPaths = 0;
  UnloadPlacedHierarchyFiles();
  LEVEL(DeallocateBehaviourList)();
}

void Destroy_CurrentEnvironment() {
  TracePrint("Beginning Destroy_CurrentEnvironment");
  TracePrint("After CreateLevelMetablocks");
  // Objects go while the level pool and the modules are still there; ReleaseLevelData comes right
  // after.
  ClearObjectsAndBlocks();
  TracePrint("After object blocks");
  ReleaseLevelData();
  LEVEL(KillFarModuleLocs)();
  TracePrint("After KillFarModuleLocs");
  LEVEL(CleanUpPheromoneSystem)();
  TracePrint("After CleanUpPheromoneSystem");
  LEVEL(DeallocateModuleVisArrays)();
  TracePrint("After DeallocateModuleVisArrays");
  LEVEL(InitialiseVDBs)();
  TracePrint("After InitialiseVDBs");
  LEVEL(InitialiseTxAnimBlocks)();
  TracePrint("After InitialiseTxAnimBlocks");
  DeallocateModules();
  TracePrint("After DeallocateModules");
  // The handle is gone with its tree; nothing may reach it through the global.
  kez_undo_lof_load(LevelLofHandle);
  LevelLofHandle = nullptr;
  TracePrint("After kez_undo_lof_load");
  NumSortedModules = 0;
}

int SwitchToEnvironment(int environment) {
  const char* name = EnvironmentFileName(environment);
  // Tested before anything is torn down: an environment without a level file answers 0 and leaves
  // the running level as it was.
  if (!name) return 0;
  Destroy_CurrentEnvironment();
  // The heads-up display, weapon and NPC files keep their shapes, names and
  // voice tables in the level pool that the teardown just freed: they go
  // too and the display's files come back as at level start.
  LEVEL(UnloadAllNPCs)();
  UnloadHudLofFiles();
  LEVEL(GameSound_HaltAll)();
  LEVEL(GameSound_UnloadAll)();
  LEVEL(Music_Stop)();
  // Set after the old level is gone and before the loads, so a failure message names the new
  // environment.
  Kez.Environment = environment;
  LEVEL(LoadLevelImages)();
  LoadCharacterFiles();
  LEVEL(LoadingBar_SetPosition)(1000);
  return LoadEnvironmentFile(name);
}

// The second half of a switch, for use once SwitchToEnvironment has loaded the new level. It
// builds the map objects and starts the systems that depend on them.
void PrepareSwitchedEnvironment() {
  LEVEL(CreateMapObjects)(LevelMapHeader.MapBlocks);
  CreateMapAndLinkModules();
  FLOW(ObjectVisibility_InitAll)();
  FLOW(InitPheromoneSystem)();
  FLOW(InitFarModuleLocs)();
  FLOW(Hive_InitForLevel)();
  FLOW(Behaviours_ResolveTargetNames)();
  FLOW(Player_ResetVisionAndView)();
  // The tree is no longer needed once the objects exist. The handle stays, so the next teardown
  // can still release the level's shapes through it.
  unload_lof_file_chunk(LevelLofHandle);
  LEVEL(LoadSounds)();
  // The fast files are dropped after the sounds, the last thing loaded here.
  LEVEL(ffUnloadAll)();
  FLOW(FrameTimer_Reset)();
}
