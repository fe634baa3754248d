#pragma once
// The kit's temple for the targets that read their inputs against it: the
// kit's game-data directory (`kezdata make DIR`, named by KEZ_FUZZ_KIT_DIR)
// made the game's once, and the temple loaded afresh with its objects
// before every input.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit_temple_stage.h"
#include "win95/gamefiles.h"

namespace fuzz_kit {

// A run without the directory stops here, naming the target.
inline void UseDirectory(const char* target) {
  static bool done = false;
  if (done) return;
  const char* dir = std::getenv("KEZ_FUZZ_KIT_DIR");
  if (!dir || !*dir) {
    std::fprintf(stderr,
                 "%s: KEZ_FUZZ_KIT_DIR is not set; it names the game-data directory that "
                 "`kezdata make DIR` writes, whose kez_lofs/temple.lof every input meets\n",
                 target);
    std::exit(2);
  }
  unsetenv("KEZ_DATA");
  InitGameDirectories("nightspire", dir);
  done = true;
}

// The same world before every input: a kit level loaded with its objects
// (the hive with the models of its creatures).
inline void StageLevel(const char* target, const char* level) {
  KitTemple_ResetWorld();
  const bool hive = std::strcmp(level, "hive") == 0;
  if (!KitLevel_Load(level) || (hive && (!KitLevel_LoadOzrakModels() || !KitLevel_LoadClutcherModel() ||
                                          !KitLevel_LoadMarineModels() ||
                                          !KitLevel_LoadModelFiles({"kez_huds/hnpcvorrak.lof"}))) ||
      !KitTemple_MakeObjects()) {
    std::fprintf(stderr, "%s: the kit's %s under KEZ_FUZZ_KIT_DIR did not load\n", target, level);
    std::exit(2);
  }
}

inline void StageTemple(const char* target) { StageLevel(target, "temple"); }

}  // namespace fuzz_kit
