#include "kez/win95/shapenames.h"

#include <strings.h>

#include "engine/shapelist.h"

void load_lof_fragment_type(Chunk* fragmentType) {
  // stand-in
}

void FreeShapeFragmentTypes() {
  // stand-in
}

int get_shape_index_by_name(const char* name) {
  // stand-in: a walk of the entry list instead of the name buckets.
  if (!name) return -1;
  for (int i = 0; i < ShapeInMSLList.Count(); ++i) {
    ShapeInMSL* entry = ShapeInMSLList.At(i);
    if (entry && strcasecmp(entry->Name.CStr(), name) == 0) return entry->Index;
  }
  return -1;
}

void ClearShapeNameTables() {
  // stand-in: the buckets are not filled yet; the entries are freed.
  for (int i = 0; i < ShapeInMSLList.Count(); ++i) delete ShapeInMSLList.At(i);
  ShapeInMSLList.Empty();
}
