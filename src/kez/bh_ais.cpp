#include "kez/bh_ais.h"

#include "engine/module.h"
#include "win95/mem.h"

AIModule* AIModules;
int NumAIModules;
EntryPointArray* FarLocsTable;
int RouteSearchNumber;
FarModuleLocList* FarModuleLocs;

void InitFarModuleLocs() {
  // stand-in
}

int Module_CanContainObjects(const Module* module) {
  return module && !(module->Flags & Module_NoContainment) && module->Type != ModuleType_NoObjects;
}

void KillFarModuleLocs() {
  // stand-in: only the entry points the level loader made.
  if (FarLocsTable)
    for (int i = 0; i < NumAIModules; ++i) FreeMem(FarLocsTable[i].EntryPoints);
  FreeMem(FarLocsTable);
  FarLocsTable = nullptr;
}
