#pragma once
// NPC model files.

struct LofHandle;

void UnloadAllNPCs();
// Loads the NPC model files and voice banks the level needs.
void LoadNPCsForLevel(LofHandle* level);
