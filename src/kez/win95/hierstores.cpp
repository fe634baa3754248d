#include "kez/win95/hierstores.h"

int LoadHierarchyLofFile(LofHandle* handle, unsigned flags, int progressStart, int progressSpan) {
  // stand-in
  return 1;
}

void HierarchyStore_DestroyForHandle(LofHandle* handle) {
  // stand-in
}
