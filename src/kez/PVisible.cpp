#include "kez/PVisible.h"

#include "engine/module.h"
#include "kez/bh_ais.h"

namespace {

bool BoxHolds(const Module* m, const Vector* p, int32_t grow) {
  if (!Module_CanContainObjects(m)) return false;
  const int64_t x = (int64_t)p->x - m->WorldPosition.x, y = (int64_t)p->y - m->WorldPosition.y,
                z = (int64_t)p->z - m->WorldPosition.z;
  return x >= (int64_t)m->MinX - grow && x <= (int64_t)m->MaxX + grow && y >= (int64_t)m->MinY - grow &&
         y <= (int64_t)m->MaxY + grow && z >= (int64_t)m->MinZ - grow && z <= (int64_t)m->MaxZ + grow;
}

Module* FindWithGrowth(const Vector* p, Module* hint, int32_t grow) {
  if (hint) {
    if (BoxHolds(hint, p, grow)) return hint;
    if (hint->VisibilityList)
      for (const VModuleEntry* e = hint->VisibilityList; e->Type != VModuleEntry_End; ++e)
        if (e->Mod && BoxHolds(e->Mod, p, grow)) return e->Mod;
  }
  if (Module** list = CurrentModuleList())
    for (; *list; ++list)
      if (BoxHolds(*list, p, grow)) return *list;
  return nullptr;
}

}  // namespace

Module* Module_FindContaining(const Vector* point, Module* hint) {
  // stand-in
  if (!point) return nullptr;
  if (Module* m = FindWithGrowth(point, hint, 0)) return m;
  return FindWithGrowth(point, hint, 50);
}

void ObjectVisibility_InitAll() {
  // stand-in
}

void ObjectVisibility_UpdateAll() {
  // stand-in
}
