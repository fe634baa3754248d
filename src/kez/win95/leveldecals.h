#pragma once
// Decals in the level file.

// Finds the module of every fixed decal.
void Decals_FindModules();
