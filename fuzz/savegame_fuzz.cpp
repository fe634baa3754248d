// The save-game reader on arbitrary bytes: the header block, the packed
// image and the walk over its blocks must refuse or apply, never read
// outside the file or the unpacked stream. Every input meets the kit's
// temple, then the kit's hive with its Ozraks, each freshly loaded through
// the real level loader, its objects and the player made as at level
// start, so the loaders find the objects they name; each level goes again
// after the input, so no input sees another's state.
// The kit's game-data directory (`kezdata make DIR`) is named by
// KEZ_FUZZ_KIT_DIR.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "alloc_bound.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "kit_temple_stage.h"
#include "win95/gamefiles.h"
#include "win95/logfile.h"

namespace {

void Quiet(const char*) {}
const LogBackend QuietLog = {nullptr, nullptr, Quiet};

// The kit's directory made the game's, once; a run without one stops here.
void UseKit() {
  static bool done = false;
  if (done) return;
  const char* dir = std::getenv("KEZ_FUZZ_KIT_DIR");
  if (!dir || !*dir) {
    std::fprintf(stderr,
                 "fuzz_savegame: KEZ_FUZZ_KIT_DIR is not set; it names the game-data directory that "
                 "`kezdata make DIR` writes, whose kez_lofs/temple.lof every input is read against\n");
    std::exit(2);
  }
  unsetenv("KEZ_DATA");
  InitGameDirectories("nightspire", dir);
  Log_SetBackend(&QuietLog);
  done = true;
}

// The same world before every input: the level loaded with its objects
// (the hive with the Ozrak family's models).
void StageLevel(const char* name) {
  KitTemple_ResetWorld();
  const bool hive = std::strcmp(name, "hive") == 0;
  if (!KitLevel_Load(name) || (hive && !KitLevel_LoadOzrakModels()) || !KitTemple_MakeObjects()) {
    std::fprintf(stderr, "fuzz_savegame: the kit's %s under KEZ_FUZZ_KIT_DIR did not load\n", name);
    std::exit(2);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UseKit();
  for (const char* level : {"temple", "hive"}) {
    StageLevel(level);
    // A copy of the exact size, so a read past the end is caught.
    std::vector<uint8_t> file(data, data + size);
    {
      // The packed image unpacks to at most 8 times its size.
      fuzz_bound::Guard bound(size, 16);
      SaveGame_ApplyFile(file.data(), file.size());
    }
    StrategyBlock_RemoveMarked();
    KitTemple_ClearObjects();
    if (std::strcmp(level, "hive") == 0) FreeAllHierarchyStores();
    KitTemple_Unload();
  }
  return 0;
}
