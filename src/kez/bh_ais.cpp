/*
 * Holds the level's AI module table and search counter, and tells whether a given module can hold
 * objects.
 */
#include "kez/bh_ais.h"

#include "engine/module.h"

AIModule* AIModules;
int NumAIModules;
int RouteSearchNumber;
FarModuleLocList* FarModuleLocs;

void InitFarModuleLocs() {
  // stand-in
}

int Module_CanContainObjects(const Module* module) {
  return module && !(module->Flags & Module_NoContainment) && module->Type != ModuleType_NoObjects;
}

void KillFarModuleLocs() {
  // stand-in
}
