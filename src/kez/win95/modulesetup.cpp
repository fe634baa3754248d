#include "kez/win95/modulesetup.h"

#include "chunkfile/objchunks.h"

ModuleMapHeader LevelModuleMap;

static MapBlock LevelMapBlocks[2] = {{MapBlock_Player, -1}, {MapBlock_End, -1}};
LevelMapHeaderRecord LevelMapHeader = {LevelMapBlocks, nullptr};

int ModuleSetup_BuildStorage(int count, int reverbEnvironment, float reverbMix) {
  // stand-in
  return 1;
}

void ModuleSetup_AddModule(Object_Chunk* object, int moduleNumber, const ShapeLoadResult* load, int txAnimSlot) {
  // stand-in: only the numbering the decals and set-ups read.
  object->module_number = moduleNumber;
}

void ModuleSetup_BuildAIModules() {
  // stand-in
}

int ModuleSetup_TakeEntryPoints() {
  // stand-in
  return 1;
}

int ModuleSetup_ModulePass() {
  // stand-in
  return 1;
}

void ModuleSetup_EntryPointArrays() {
  // stand-in
}

void ModuleSetup_HeadModules() {
  // stand-in
}

void ModuleSetup_FreeTables() {
  // stand-in
}
