#pragma once
// The kit's marine for the probes that draw it (kez_huds/hnpcmarine.lof in
// the game data), and a white lamp to light it.
#include "chunkfile/chunkfile.h"
#include "engine/dblocks.h"
#include "kez/hmodel.h"
#include "kez/win95/hierstores.h"

namespace engine_test {

// The marine's hierarchy, its file loaded; null when either is missing.
inline HModelSectionTemplate* LoadKitMarine() {
  File_Chunk file("kez_huds/hnpcmarine.lof");
  if (file.error_code != 0 || !LoadHierarchyFileChunk(&file)) return nullptr;
  return GetHierarchyByName("hnpcmarine", "marine with assault rifle");
}

inline void AddWhiteLamp(const Vector& at) {
  DisplayBlock* lamp = DisplayBlock_Alloc();
  lamp->Position = at;
  LightBlock* light = Light_AttachToDisplayBlock(lamp, nullptr);
  light->Range = 20000;
  light->Brightness = 3 * 65536;
  light->Red = light->Green = light->Blue = 65536;
}

}  // namespace engine_test
