#pragma once
// Parts of the demo level written by the level writer: strategy blocks for
// modules, the special objects and the bitmap catalogue.
#include <string>
#include <vector>

#include "chunkfile/shapechunks.h"

class Chunk_With_Children;
class KEZ_Strategy_Chunk;

// A door behaviour in an object's project data (OBJPRJDT).
KEZ_Strategy_Chunk* Kit_AddDoorStrategy(Chunk_With_Children* projectData, int32_t flags, int32_t openingByte);
// A lift station: its car is the module, its door the module with the
// 8-byte identifier door; the other station is the module other. No
// release objects.
KEZ_Strategy_Chunk* Kit_AddLiftStrategy(Chunk_With_Children* projectData, const char* door, const char* other,
                                        int32_t index, bool current);
// Where the level writer puts the special objects (world positions).
struct KitSpecialPlaces {
  ChunkVector PlayerStart;
  ChunkVector Generator;
  ChunkVector AltarFire;
};

// The player start, a generator with its extra data and global data, a
// path, a particle generator and two pickups under SPECLOBJ; the level-wide
// settings beside it.
void Kit_AddLevelSpecialObjects(Chunk_With_Children* specialObjects, const KitSpecialPlaces& places);
// The level's image catalogue (indices from 1), its version and extra data.
// Entries are numbered from 1; flags, when given, go with the entry of the
// same place.
void Kit_AddLevelBitmapCatalogue(Chunk_With_Children* environment, const std::vector<std::string>& textures,
                                 const std::vector<int32_t>& flags = {});

// The heads-up display and weapon files (kez_huds) the level start loads.
bool Kit_WriteHudFiles(const std::string& dir);

class File_Chunk;
class Object_Chunk;
// The temple's sprite, its fragment type, and the shrine's own acoustics.
constexpr const char* KitTempleSpriteName = "wisp";
constexpr const char* KitTempleFragmentType = "stone";
constexpr int KitShrineReverbEnvironment = 5;
void Kit_AddTempleExtras(File_Chunk* root, Chunk_With_Children* env, Object_Chunk* shrine);
// A shape no object uses, with merge data and a morph frame (corpus seeds).
void Kit_AddCorpusPlaque(File_Chunk* root);

// The drop ship hovering at a place (a placed hierarchy of row 0 with its
// one looping sequence).
void Kit_AddPlacedDropship(Chunk_With_Children* specialObjects, const ChunkVector& at);

// A box in level coordinates (up is -y).
struct KitBox {
  ChunkVector lo, hi;
};
// The temple's mission objectives, the shrine's area switch that completes
// the second, and the message shown at the hall's door (kit_switches.cpp).
void Kit_AddTempleVirtualObjects(Chunk_With_Children* special, const KitBox& shrineFloor, const KitBox& hallDoor);
// The siren, the altar's sparks, the power cable, the self-destruct timer
// and the death volume (kit_lights.cpp).
void Kit_AddTempleHazards(Chunk_With_Children* special, const ChunkVector& hallCorner, const ChunkVector& altarFire);
