#include "kez/bh_ais.h"

int RouteSearchNumber;

#include "engine/module.h"

int Module_CanContainObjects(const Module* module) {
  return module && !(module->Flags & ModuleFlag_NoContainment) && module->Type != ModuleType_NoObjects;
}
