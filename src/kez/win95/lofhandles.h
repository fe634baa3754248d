#pragma once
// LOF handles and the level life cycle.

void InitCharacter();
void LoadLevelLofFile();
void RestartLevel();
void Destroy_CurrentEnvironment();
void UnloadHudLofFiles();
// The map objects, the module objects and the player's block of a level.
void CreateLevelModuleObjects();
