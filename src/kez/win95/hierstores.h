#pragma once
// Hierarchy stores and section templates.

struct LofHandle;

// Copies a hierarchy file into a new store; answers as the copy of a LOF file does.
int LoadHierarchyLofFile(LofHandle* handle, unsigned flags, int progressStart, int progressSpan);
// Destroys and unlinks the first store made from the handle, when there is one.
void HierarchyStore_DestroyForHandle(LofHandle* handle);
// Hierarchy stores and section templates: the hierarchical models of the
// loaded files, found by file name and hierarchy name.

class File_Chunk;
struct HModelSectionTemplate;

// The root template of the first hierarchy of that name (exact) in the
// stores of that file name (case ignored); null when none.
HModelSectionTemplate* GetHierarchyByName(const char* fileName, const char* hierarchyName);
// Destroys every store.
void FreeAllHierarchyStores();
// Loads the shapes and hierarchies of a read model file into a new store,
// named by the file's LOFFNAME; 1, or 0 when the file has no name or no
// hierarchy could be made.
int LoadHierarchyFileChunk(File_Chunk* file);
