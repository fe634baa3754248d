#pragma once
// The kit's temple loaded through the real level loader and made the
// current map, with the loader's drawing, image, sound and model services
// quiet: the stage of the temple's tests, the kit's save seeds of the
// temple and the save reader's fuzz target.

#include <initializer_list>

struct DisplayBlock;
struct Module;
struct StrategyBlock;

// A display block at the descriptor's place and nothing more: what objects
// made in play get in the kit's own worlds.
DisplayBlock* Kit_PlainDisplayBlock(Module* descriptor);
// No light cast on them either.
void Kit_NoLight(DisplayBlock* block, int effect);

// A hook fired from a camera at camera (looking along +z) and anchored at
// anchor; the camera is the world's view until the caller clears
// Global_VDB_Ptr.
struct ViewDescriptorBlock;
struct Vector;
void Kit_AnchorHook(ViewDescriptorBlock* camera, const Vector& at, const Vector& anchor);

// The level loader's services that load images, sounds or NPC models, draw
// or move the loading bar, made to do nothing; the rest stay as they are.
void KitLevel_QuietServices();

// The same world every time: empty object pools, the built-in behaviour
// rows, the real services but for the level loader's quiet ones, plain
// display blocks for objects made in play with no lights cast on them, a
// single-player game at difficulty 1 and a fixed random seed.
void KitTemple_ResetWorld();

// Loads kez_lofs/temple.lof from the game-data directory with the real
// shape loader and copies it into the engine: its modules as the current
// map, its shapes and its behaviour list. False when the file is missing or
// its copy fails (what was loaded stays for KitTemple_Unload).
bool KitTemple_Load();
// The same for kez_lofs/NAME.lof (the hive ...).
bool KitLevel_Load(const char* name);

// The Ozrak family's model files (kez_huds/) from the game-data directory,
// which a level copy does not load; false when one is missing or bad.
bool KitLevel_LoadOzrakModels();
// The same for any model files named (paths under the game-data directory).
bool KitLevel_LoadModelFiles(std::initializer_list<const char*> names);
// The clutcher's model file, the same way.
bool KitLevel_LoadClutcherModel();
// The human NPCs' two model files.
bool KitLevel_LoadMarineModels();

// The objects of the loaded level as the level start makes them (one for
// every behaviour entry, their targets looked up) and the player beside
// them; answers the player, or null when it could not be made.
StrategyBlock* KitTemple_MakeObjects();
// Every object gone, the player and the grapple's hook with them.
void KitTemple_ClearObjects();

// Frees the level's behaviour list and its files (the level, HUD and placed
// hierarchy files) and clears its module map and fixed decals.
void KitLevel_UnloadFiles();

// Frees what KitTemple_Load made (the objects made from the level must be
// gone first), the level pool with it.
void KitTemple_Unload();
