#include "kez/win95/lofhandles.h"

void InitCharacter() {
  // stand-in
}

void LoadLevelLofFile() {
  // stand-in
}

void RestartLevel() {
  // stand-in
}

void Destroy_CurrentEnvironment() {
  // stand-in
}

void UnloadHudLofFiles() {
  // stand-in
}

void CreateLevelModuleObjects() {
  // stand-in
}
