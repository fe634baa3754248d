#pragma once
// Hierarchy stores and section templates.

struct LofHandle;

// Copies a hierarchy file into a new store; answers as the copy of a LOF file does.
int LoadHierarchyLofFile(LofHandle* handle, unsigned flags, int progressStart, int progressSpan);
// Destroys and unlinks the first store made from the handle, when there is one.
void HierarchyStore_DestroyForHandle(LofHandle* handle);
