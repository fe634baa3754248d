#pragma once
// Hierarchy stores and section templates.

struct LofHandle;

// Copies a hierarchy file into a new store; answers as the copy of a LOF file does.
int LoadHierarchyLofFile(LofHandle* handle, unsigned flags, int progressStart, int progressSpan);
// Destroys and unlinks the first store made from the handle, when there is one.
void HierarchyStore_DestroyForHandle(LofHandle* handle);
// Hierarchy stores and section templates: the hierarchical models of the
// loaded files, found by file name and hierarchy name.

#include <cstdint>

class File_Chunk;
struct HModelSectionTemplate;
struct shapeheader;

// One section's shape in an alternate shape set or a collection of sets.
struct ShapeReplacement {
  char* SectionName;        // the section whose shape is replaced; null ends an array
  int32_t ShapeIndex;       // main-shape-list slot of the replacement shape, 0 when not found
  shapeheader* Shape;       // null when not found
  int32_t CollectionIndex;  // 0 in a set; the collection's index in a collection's copy
};

// The last replacement of that section in collection collectionIndex of
// the file's hierarchies; null for index 0 or when there is none.
ShapeReplacement* FindReplacedShapeDetails(const char* fileName, int collectionIndex, const char* sectionName);

// The root template of the first hierarchy of that name (exact) in the
// stores of that file name (case ignored); null when none.
HModelSectionTemplate* GetHierarchyByName(const char* fileName, const char* hierarchyName);
// Destroys every store.
void FreeAllHierarchyStores();
// Loads the shapes and hierarchies of a read model file into a new store,
// named by the file's LOFFNAME; 1, or 0 when the file has no name or no
// hierarchy could be made.
int LoadHierarchyFileChunk(File_Chunk* file);
