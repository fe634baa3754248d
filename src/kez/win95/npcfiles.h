#pragma once
// NPC model files.

void UnloadAllNPCs();
