#include "engine/module.h"

#include <cstring>

ModuleMapHeader** ModuleMapHeaders;
int CurrentModuleMap;
Module* ViewerModule;

Module** CurrentModuleList() {
  if (!ModuleMapHeaders || CurrentModuleMap < 0) return nullptr;
  for (int i = 0; i <= CurrentModuleMap; ++i)
    if (!ModuleMapHeaders[i]) return nullptr;
  return ModuleMapHeaders[CurrentModuleMap]->List;
}

void UpdateModuleVisibility() {
  // stand-in
}

DisplayBlock* MakeModuleObject(Module* descriptor) {
  // stand-in: no display blocks exist yet.
  if (descriptor) descriptor->DisplayPtr = nullptr;
  return nullptr;
}

void FindModuleByName(void* slot, Module** moduleList) {
  // stand-in: nothing matches yet.
  Module* none = nullptr;
  if (slot) std::memcpy(slot, &none, sizeof none);
}
