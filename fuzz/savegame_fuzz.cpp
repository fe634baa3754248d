// The save-game reader on arbitrary bytes: the header block, the packed
// image and the walk over its blocks must refuse or apply, never read
// outside the file or the unpacked stream. Every input meets the kit's
// temple, then the kit's hive with its creatures, each freshly
// loaded through the real level loader, its objects and the player made as
// at level start, so the loaders find the objects they name; each level
// goes again after the input, so no input sees another's state.
// The kit's game-data directory (`kezdata make DIR`) is named by
// KEZ_FUZZ_KIT_DIR.
#include <cstdint>
#include <cstring>
#include <vector>

#include "alloc_bound.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "kit_stage.h"
#include "kit_temple_stage.h"
#include "win95/logfile.h"

namespace {

void Quiet(const char*) {}
const LogBackend QuietLog = {nullptr, nullptr, Quiet};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    Log_SetBackend(&QuietLog);
    return true;
  }();
  (void)quiet;
  fuzz_kit::UseDirectory("fuzz_savegame");
  for (const char* level : {"temple", "hive"}) {
    fuzz_kit::StageLevel("fuzz_savegame", level);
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
