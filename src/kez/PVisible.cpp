#include "kez/PVisible.h"

void ObjectVisibility_InitAll() {
  // stand-in
}

void ObjectVisibility_UpdateAll() {
  // stand-in
}

Module* Module_FindContaining(const Vector* point, Module* hint) {
  // stand-in
  return hint;
}
