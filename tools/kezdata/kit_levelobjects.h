#pragma once
// Parts of the demo level written by the level writer: strategy blocks for
// modules, the special objects and the bitmap catalogue.
#include <map>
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
// path and a particle generator under SPECLOBJ; the level-wide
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

// The platform lift at the hall's lift place, from its floor (hallFloor:
// the middle of the hall's floor) up to the gallery's; the sentry gun in the
// shrine, switched off; the grappling hook handed out by the level; the
// hook's "spear" shape, unused, in the Vorrak's heads-up display file, which
// is loaded before the hook looks for it (kit_plift_sentry.cpp).
void Kit_AddTemplePlatformLift(File_Chunk* root, const ChunkVector& hallFloor);
void Kit_AddShrineSentry(Chunk_With_Children* special, const ChunkVector& at);
void Kit_HandOutGrapplingHook(Chunk_With_Children* env);
void Kit_AddSpearShape(File_Chunk* file);
// The hall's placed pickups, crate and barrels, by the shared layout
// (kit_pickups.cpp).
void Kit_AddTemplePickups(File_Chunk* root, const ChunkVector& hallFloorMiddle);
// A box of untextured faces looking out, standing on its floor at the
// origin: half widths hx and hz, height h (up to y -h); the mesh chunks
// go into container (a shape or a sub-shape).
void Kit_BoxMesh(Chunk_With_Children* container, int hx, int h, int hz, uint32_t colour);
// The hall's light fittings with the switch of the fading one, the fan on
// its track and the machine's sound and event; the shrine's flicker
// (kit_lights.cpp).
void Kit_AddHallLights(File_Chunk* root, Chunk_With_Children* special, const ChunkVector& hallFloorMiddle);
// A flickering light effect on a room module, unless it carries a
// strategy already.
void Kit_AddRoomFlicker(Object_Chunk* room);
// A placed object (OBJHEAD1 0x400 with the flags given) of that name and
// shape at a world point, with its project data and identifier; a
// strategy of the code in its project data.
Object_Chunk* Kit_AddPlacedObject(File_Chunk* root, Shape_Chunk* shape, const char* name, const ChunkVector& at,
                                  int32_t flags, int32_t index);
class TableStrategy;
TableStrategy* Kit_AddObjectStrategy(Object_Chunk* object, int32_t code);
// A placed inanimate object (strategy code 62) every species gets, of that
// kind, strength (21 or more indestructible) and no explosion, standing on
// the floor at a world point.
void Kit_AddProp(File_Chunk* root, Shape_Chunk* shape, const char* name, const ChunkVector& at, int32_t kind,
                 int32_t strength, int32_t index);
// A named shape: a box as Kit_BoxMesh makes it.
Shape_Chunk* Kit_AddBoxShape(File_Chunk* root, const char* name, int hx, int h, int hz, uint32_t colour);
// Gives a shape no placed object uses the name the loader knows it by (a
// used shape takes its first object's name instead).
void Kit_NameUnplacedShape(Shape_Chunk* shape, const char* name);
// The shapes the fired objects are made with, named and coloured, none
// of them placed (kit_projectiles.cpp).
void Kit_AddProjectileShapes(File_Chunk* root);
// Adds to a shape one textured face over three or four new points (uv the
// matching corners, 0..63), facing normal and showing the first of images,
// with a texture animation of one still per image: sequence k shows
// image k (switches and fittings show their state so).
void Kit_AddStillsFace(Shape_Chunk* shape, const std::vector<ChunkVector>& points, const ChunkVector& normal,
                       const std::vector<std::pair<int, int>>& uv, const std::vector<const char*>& images,
                       int stills);
// The shrine's censer on its track with its three sounds, round the
// middle of the shrine's floor (kit_shrine.cpp).
void Kit_AddShrineCenser(File_Chunk* root, const ChunkVector& shrineFloorMiddle);
// The hall's lever (hall: the middle of the hall's floor), a multi switch
// sending on to door_b and to the objective of the identifier given; the
// lift's buttons, a call at each car's landing and a send to the other
// station in each car (kit_lever_buttons.cpp).
void Kit_AddTempleLever(File_Chunk* root, const ChunkVector& hall, const char* doorB, const char* objective);
void Kit_AddLiftButtons(File_Chunk* root, const Object_Chunk* lowCar, const Object_Chunk* highCar);
// A lever of that name on a wall at the point (its face toward -z), object
// number index: a multi switch sending on to each target identifier.
void Kit_AddLever(File_Chunk* root, const char* name, const ChunkVector& at, const std::vector<const char*>& targets,
                  int32_t index);
// The hive's three Vorraks and the lever that wakes the dormant one
// (kit_hive_vorraks.cpp).
void Kit_AddHiveVorraks(File_Chunk* root, Chunk_With_Children* special);
// The vault's Vorrak alone, for a run that meets it without the others.
void Kit_AddVaultVorrak(Chunk_With_Children* special);
// The hive's humans on their missions and the pathfinder's path
// (kit_hive_missions.cpp).
void Kit_AddHiveMissionHumans(Chunk_With_Children* special);
// A human of the hive standing on its mission (kit_hive_missions.cpp).
namespace kit_hive {
struct MissionNpc;
}
void Kit_AddHiveHuman(Chunk_With_Children* special, const kit_hive::MissionNpc& npc);
// The hive's squad in the corridors past the door (kit_hive_squad.cpp).
void Kit_AddHiveSquad(Chunk_With_Children* special);
// The language texts the temple's objectives and its hall message show
// (kit_switches.cpp).
void Kit_TempleMissionTexts(std::map<int, std::string>& texts);
// The hive's mission objective of that identifier, shown from the start,
// and the area switch over the floor box that completes it, which
// completes the level. Its texts are among the temple's.
void Kit_AddHiveObjective(Chunk_With_Children* special, const char* id, const KitBox& floor);
// The hall's dormant Ozrak by the crate and its civilian on the gallery
// (kit_temple_npcs.cpp).
void Kit_AddTempleNpcs(Chunk_With_Children* special, const ChunkVector& hall);
// The hall's relic, a counting pickup every species takes (kit_relic.cpp).
void Kit_AddTempleRelic(File_Chunk* root, const ChunkVector& hall);
