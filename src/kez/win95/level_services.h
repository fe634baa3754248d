/*
 * One macro list describes the services, and everything else is generated from it: the fields of
 * the table here and the real addresses in the source file. A caller writes
 * LEVEL(name)(arguments), which first reports the name to the trace hook and then calls whatever
 * pointer the table holds at that moment. The table and the hook are plain globals shared by the
 * whole program, so a replaced entry stays in force until it is set again or the table is reset.
 * Resetting the table leaves the hook as it is.
 */
#pragma once
// The services the level life cycle and the copy of a LOF file into the
// engine call in other subsystems, reached through one table so that tests
// can watch the order of the calls and put fakes in place of any of them
// (the loading bar's drawing, the shape loader, the object set-ups). The
// table starts out holding the real functions.
#include <cstdint>

// Forward declarations are enough here, because a pointer to a function may name incomplete types,
// even ShapeLoadResult, which load_lof_shape returns by value. Code that really calls such a
// service must include the full definition of the returned type first.
struct ChunkVector;
struct DisplayBlock;
struct LofHandle;
struct MapBlock;
struct Module;
struct ShapeLoadResult;
struct StrategyBlock;
class Chunk;
class Object_Chunk;
class Shape_Chunk;

// Each entry gives the return type, the name and the parameter list. The parameters stand in their
// own parentheses so that their commas do not split the macro's arguments. X(int, LoadLevelImages,
// ()) becomes the field int(*LoadLevelImages)() and the initialiser &::LoadLevelImages. To add a
// service, add an entry here and include the header that declares the function in
// level_services.cpp; a signature that differs from the declaration does not compile.
#define KEZ_LEVEL_SERVICES(X)                                                          \
  X(int, LoadLevelImages, ())                                                          \
  X(void, LoadingBar_Start, ())                                                        \
  X(void, LoadingBar_SetPosition, (int position))                                      \
  X(void, Hud_StartForSpecies, ())                                                     \
  X(int, ffUnloadAllButKept, ())                                                       \
  X(ShapeLoadResult, load_lof_shape,                                                   \
    (LofHandle * handle, Shape_Chunk * shape, int32_t flags, const ChunkVector* origin)) \
  X(void, unload_lof_shapes, (LofHandle * handle))                                     \
  X(int, LoadHierarchyLofFile, (LofHandle * handle, unsigned flags, int start, int span)) \
  X(void, HierarchyStore_DestroyForHandle, (LofHandle * handle))                       \
  X(int, load_lof_bmp_names, (LofHandle * handle))                                     \
  X(void, load_lof_game_modes, (LofHandle * handle))                                   \
  X(void, load_lof_palette, (LofHandle * handle))                                      \
  X(void, load_lof_tlt, (LofHandle * handle))                                          \
  X(void, load_lof_colour_lookup, (LofHandle * handle))                                \
  X(int, ModuleSetup_BuildStorage, (int count, int reverbEnvironment, float reverbMix)) \
  X(void, ModuleSetup_AddModule,                                                       \
    (Object_Chunk * object, int moduleNumber, const ShapeLoadResult* load, int txAnimSlot)) \
  X(void, ModuleSetup_BuildAIModules, ())                                              \
  X(int, ModuleSetup_TakeEntryPoints, ())                                              \
  X(int, ModuleSetup_ModulePass, ())                                                   \
  X(void, ModuleSetup_EntryPointArrays, ())                                            \
  X(void, ModuleSetup_HeadModules, ())                                                 \
  X(void, ModuleSetup_FreeTables, ())                                                  \
  X(void, SetupPlacedObject, (Object_Chunk * object, int shapeIndex))                  \
  X(void, SetupPlayerStart, ())                                                        \
  X(void, SetupPaths, ())                                                              \
  X(void, LoadPlacedHierarchies, ())                                                   \
  X(void, SetupPowerCables, ())                                                        \
  X(void, SetupParticleGenerators, ())                                                 \
  X(void, SetupVirtualObjects, ())                                                     \
  X(void, SetupSoundObjects, ())                                                       \
  X(void, LoadLevelDecals, (LofHandle * handle))                                       \
  X(int, load_lof_sprite, (Chunk * spriteHeader))                                      \
  X(void, load_lof_fragment_type, (Chunk * fragmentType))                              \
  X(void, SetupLightSets, ())                                                          \
  X(void, SetupGenerators, ())                                                         \
  X(void, LoadNPCsForLevel, (LofHandle * handle))                                      \
  X(void, StrategyBlock_DestroyAll, ())                                                \
  X(void, InitialiseDisplayBlocks, ())                                                 \
  X(void, DeallocateBehaviourList, ())                                                 \
  X(void, LevelPool_FreeAll, ())                                                       \
  X(void, UnloadAllLoadedSounds, ())                                                   \
  X(void, FreeShapeFragmentTypes, ())                                                  \
  X(void, ReleaseLevelImages, ())                                                      \
  X(void, ClearShapeNameTables, ())                                                    \
  X(void, KillFarModuleLocs, ())                                                       \
  X(void, CleanUpPheromoneSystem, ())                                                  \
  X(void, DeallocateModuleVisArrays, ())                                               \
  X(void, InitialiseVDBs, ())                                                          \
  X(void, InitialiseTxAnimBlocks, ())                                                  \
  X(DisplayBlock*, CreateMapObjects, (MapBlock * mapBlocks))                           \
  X(StrategyBlock*, StrategyBlock_TakeLinked,                                          \
    (Module * module, MapBlock * displayTemplate, DisplayBlock * displayBlock))        \
  X(void, Player_Reinitialise, (StrategyBlock * sb))                                   \
  X(void, LinkModuleVisibilityLists, ())                                               \
  X(int, GetModuleVisArrays, ())                                                       \
  X(void, GameSound_HaltAll, ())                                                       \
  X(void, GameSound_UnloadAll, ())                                                     \
  X(void, Music_Stop, ())                                                              \
  X(void, LoadSounds, ())                                                              \
  X(int, ffUnloadAll, ())                                                              \
  X(void, Hud_ResetValues, ())                                                         \
  X(void, UnloadAllNPCs, ())                                                           \
  X(void, Multiplayer_ChooseStartPosition, (StrategyBlock * sb, int value))           \
  X(void, Multiplayer_PumpIncoming, ())                                                \
  X(void, Multiplayer_FlushOutgoing, ())                                               \
  X(uint64_t, Sdl_GetTicks, ())                                                        \
  X(const char*, CustomLevels_GetBareName, (int row, int listKind))

// Turns an entry into a function pointer field of the same name. Pointers carry no default
// arguments, so a call through the table has to spell out every argument, even where the
// function's own declaration has defaults.
#define KEZ_LEVEL_FIELD(ret, name, params) ret(*name) params;
struct LevelServices {
  KEZ_LEVEL_SERVICES(KEZ_LEVEL_FIELD)
};
#undef KEZ_LEVEL_FIELD

// Replace an entry by assigning to its field. A call through Level.name uses the replacement but
// is not traced, and a call by the function's own name goes past both the table and the hook.
extern LevelServices Level;

// Puts the real functions back into the table.
void Level_ResetServices();

// Called with the name of every service before it is called; null when
// nobody watches.
extern void (*LevelTraceHook)(const char* event);

// A call through the table, traced.
#define LEVEL(name) (Level_Trace(#name), Level.name)
// LEVEL joins this call and the table lookup with the comma operator, so the hook has returned
// before the pointer is read. A hook that changes the entry therefore affects the very call it was
// told about. The name arrives as the text of the macro argument, for example "LoadSounds", and it
// is reported before the service runs, so nested services appear after the one that called them.
void Level_Trace(const char* event);
