#include "npc/bh_ais.h"

#include "engine/module.h"
#include "kez/strategy.h"
#include "kez/win95/placements.h"
#include "win95/mem.h"

AIModule* AIModules;
int NumAIModules;
EntryPointArray* FarLocsTable;
int FarLocsCount;
int RouteSearchNumber;
FarModuleLocList* FarModuleLocs;
WaypointRoute LastWaypointRoute = {65536, nullptr, nullptr, nullptr, nullptr, 0};

int AIModule_IsValid(const AIModule* ai) {
  // stand-in
  return ai && ai->Modules ? 1 : 0;
}

int AIModule_AdjacencyCount(const AIModule* ai) {
  // stand-in
  return 0;
}

int Module_DoorKind(const Module* module) {
  // stand-in
  return 0;
}

int AIModule_DoorKind(const AIModule* ai) {
  // stand-in
  return 0;
}

int AIModule_IsPassable(const AIModule* ai) {
  // stand-in
  return 1;
}

int AIModule_IsNear(const AIModule* ai) {
  // stand-in
  return 0;
}

int Module_CanContainObjects(const Module* module) {
  return module && !(module->Flags & Module_NoContainment) && module->Type != ModuleType_NoObjects;
}

int Module_ContainsPointLoose(const Module* module, const Vector* point) {
  // stand-in
  return 0;
}

const AIModuleEntry* FarModuleLocs_FindEntry(const AIModule* entered, const AIModule* left) {
  // stand-in
  return nullptr;
}

int AIModule_CanPass(const AIModule* entered, const AIModule* left, int ozrakOnlyAllowed) {
  // stand-in
  return 0;
}

void InitFarModuleLocs() {
  // stand-in
}

void KillFarModuleLocs() {
  // stand-in: only the entry points the level loader made. By the table's
  // own count: the AI modules may have been counted anew since it was made.
  if (FarLocsTable)
    for (int i = 0; i < FarLocsCount; ++i) FreeMem(FarLocsTable[i].EntryPoints);
  FreeMem(FarLocsTable);
  FarLocsTable = nullptr;
  FarLocsCount = 0;
}

int LevelPath_NextStep(int step, int path) {
  if (path < 0 || path >= NumAIPaths || AIPaths[path].NumModules <= 0) return 0;
  return (step + 1) % AIPaths[path].NumModules;
}

AIModule* LevelPath_StepModule(int step, int path) {
  if (path < 0 || path >= NumAIPaths || step < 0 || step >= AIPaths[path].NumModules) return nullptr;
  return AIPaths[path].Modules[step];
}

int Waypoint_FindRoute(WaypointHeader* set, WaypointRoute* result, Waypoint* from, Waypoint* to) {
  // stand-in
  if (result) *result = {65536, from, to, to, nullptr, result->Mode};
  return 0;
}
