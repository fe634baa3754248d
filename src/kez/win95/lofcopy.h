#pragma once
// Copying a loaded LOF file into the engine: shapes, sprites, images,
// modules and AI modules, special objects, decals, environment settings and
// the behaviour entries of the level's objects.
#include <cstdint>

#include "win95/list_template.h"

struct LofHandle;
struct loaded_sound;
struct shapeheader;
class Chunk_With_Children;
class Object_Chunk;
class Shape_Chunk;
class Shape_Merge_Data_Chunk;

// Bits of the copy's flags word.
enum : unsigned {
  LofCopy_LevelFile = 1,
  LofCopy_HudFile = 2,
  LofCopy_Hierarchies = 4,
  LofCopy_KeepFastFiles = 8,
};

// The file's ENVSDSCL value; positions read from its chunks are scaled by it.
extern double WorldScale;
// The SOUNDDIR text of the file being copied, or null.
extern const char* CurrentSoundDirectory;
// The handle being copied (the sprites' file), or null outside a copy.
extern LofHandle* LofCopyHandle;
extern List<int> MarineRandomTextures;
extern List<int> CivilianRandomTextures;
// Equipment the level grants the player (six bits) and the loadout's count.
extern uint32_t LevelEquipmentFlags;
extern int LevelEquipmentCount;
extern int LevelStarrySky;

// 1 when the copy ran to its end; 0 for a null handle or tree or when the
// level pool ran out; a hierarchy file answers as its own loader does.
int CopyLofDataToEngine(LofHandle* handle, unsigned flags, int progressStart, int progressSpan);

// The default reverb environment and mix of the level's modules from its
// ENVACOUS chunk (environment 0 and mix -1.0, none, without one).
void ReadEnvironmentAcoustics(Chunk_With_Children* environment, int* reverbEnvironment, float* reverbMix);

// The object's NORMALLT vertex colours into the shape in that slot; false
// when the level pool refuses.
bool CopyNormalLightColours(const Object_Chunk* object, int shapeIndex);

// A NORMALLT colour 0x00BBGGRR with its grey level in the top byte.
uint32_t NormalLightColour(uint32_t colour);

// Loads a level image named by a LOF image entry; answers its slot or -1.
int LoadLofImageByFlags(const char* name, uint32_t entryFlags);
// The SHPMRGDT child of a shape, or null.
Shape_Merge_Data_Chunk* GetShapeMergeData(Shape_Chunk* shape);
// The loaded sound of a shape sound, looked up under the file's sound folder.
loaded_sound* GetLofSound(const char* name);
// Turns the loader's polygon types of a shape just built into drawing types.
void FinalisePolygonTypes(shapeheader* shape);
