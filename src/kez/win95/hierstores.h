#pragma once
// Hierarchy stores and section templates: the hierarchical models of the
// loaded files (NPCs, weapons, placed machines), one store per file, found
// by the file's name and the hierarchy's name.
#include <cstdint>

#include "kez/hmodel.h"
#include "win95/list_template.h"

struct LofHandle;
struct loaded_sound;
struct shapeheader;
struct ChunkKeyframe;
class Chunk;
class File_Chunk;
class Object_Chunk;
class Object_Hierarchy_Chunk;

// One INDSOUND sound of a model file. Keyframes that play it point at Play,
// which is what the model engine hands to the game sounds.
struct HierarchySound {
  HModelKeyframeSound Play;  // position record (ranges), game sound index, pitch, volume
  loaded_sound* Sound;       // null when the sample could not be had
};

struct Hierarchy_Descriptor {
  HModelSectionTemplate* Root;
  char* Name;  // "Template" without OBHIERNM
};

// One section whose shape an alternate shape set or collection swaps.
struct ShapeReplacement {
  char* SectionName;  // null in the terminating entry
  int32_t ShapeIndex;  // 0 when the replacing object was not found
  shapeheader* Shape;  // null when not found
  int32_t CollectionIndex;  // 0 in a set; the collection's index in its copy
};

struct Hierarchy_Alternate_Shape_Set {
  char* Name;
  int32_t SetNumber;
  int32_t NumReplacements;
  int32_t Flags;  // bit 0 is carried into the collections
  ShapeReplacement* Replacements;  // NumReplacements + 1 entries
};

struct ShapeSetCollection {
  ShapeReplacement* Replacements;  // terminated; null when the collection named no set
  int32_t Weight;
  uint32_t Flags;  // bit 0: OR of bit 0 of its sets
};

// A shape and the object it was made from, while a file is loaded.
struct Object_ShapeNum_Pair {
  int32_t ShapeIndex;
  Object_Chunk* Object;
};

struct Hierarchy_ID_Time_Pair {
  int32_t Key;
  Fixed Length;
};

// The hierarchies, sounds and shape sets of one loaded model file.
struct Global_Hierarchy_Store {
  explicit Global_Hierarchy_Store(LofHandle* handle);
  ~Global_Hierarchy_Store();
  Global_Hierarchy_Store(const Global_Hierarchy_Store&) = delete;
  Global_Hierarchy_Store& operator=(const Global_Hierarchy_Store&) = delete;

  void LoadHierarchies(const List<Object_ShapeNum_Pair*>& pairs, Object_Hierarchy_Chunk* top);
  void LoadShapeSets(const List<Object_ShapeNum_Pair*>& pairs, File_Chunk* file);

  List<Hierarchy_Descriptor*> Hierarchies;
  List<Hierarchy_Alternate_Shape_Set*> ShapeSets;
  int32_t NumCollections = 0;
  ShapeSetCollection* Collections = nullptr;
  List<int> RandomChoices;
  LofHandle* File;
  char* FileName = nullptr;  // the LOFFNAME text; null when the file has none
  int32_t NumSounds = 0;
  HierarchySound* Sounds = nullptr;
  // A handle made for a tree the caller read (LoadHierarchyFileChunk),
  // deleted with the store.
  LofHandle* OwnedHandle = nullptr;
};

extern List<Global_Hierarchy_Store*> HierarchyStores;
extern List<Hierarchy_ID_Time_Pair*> HierarchyIdTimePairs;

// Copies a hierarchy file into a new store; 1, or 0 when the level pool
// refuses the vertex colours of a shape (AllocationFailed set).
int LoadHierarchyLofFile(LofHandle* handle, unsigned flags, int progressStart, int progressSpan);
// Destroys and unlinks the first store made from the handle, when there is one.
void HierarchyStore_DestroyForHandle(LofHandle* handle);
// Destroys every store.
void FreeAllHierarchyStores();
// Loads the shapes and hierarchies of a model file read by the caller into
// a new store (the tree stays the caller's); 1, or 0 when the file has no
// hierarchy or could not be copied.
int LoadHierarchyFileChunk(File_Chunk* file);

HModelSectionTemplate* BuildHierarchySectionTemplate(Global_Hierarchy_Store* store, Object_Hierarchy_Chunk* section,
                                                     char* hierarchyName);
void LoadHierarchySequences(Global_Hierarchy_Store* store, Object_Hierarchy_Chunk* rootSection);

// The keyframes of one sequence from its frames, as the loader builds them:
// frame word split into value and sound, positions times WorldScale,
// quaternions with x, y, z negated, durations from the stamps, the last one
// linked back to the first (to itself when it lasts 6 or less) and the
// reference frame taken out. Null for no frames or a level-pool refusal.
HModelKeyframe* BuildSequenceKeyframes(Global_Hierarchy_Store* store, const ChunkKeyframe* frames, int count,
                                       HModelKeyframe** last);

// Lookups; file names compare without regard to case.
// The root template of the first hierarchy of that name (exact) in the
// stores of that file name, in list order; null when none.
HModelSectionTemplate* GetHierarchyByName(const char* fileName, const char* hierarchyName);
HModelSectionTemplate* GetTemplateHierarchy(const char* fileName);
// In the first store of that file name only: the replacements of the first
// set of that name (case ignored); null when none.
ShapeReplacement* GetAlternateShapeSetByName(const char* fileName, const char* setName);
// In the first store of that file name: the collection index selects
// (modulo the count); 0 or less picks one of the random choices.
ShapeSetCollection* GetHierarchyAlternateShapeSet(const char* fileName, int index);
// The last replacement of that section (exact) in the collection; null for
// index 0, an index out of range or no such section.
ShapeReplacement* FindReplacedShapeDetails(const char* fileName, int collectionIndex, const char* sectionName);
