// A multiplayer configuration file of arbitrary bytes, loaded as a network
// and as a skirmish configuration and described from the list: the reader
// reads no byte past the file, and every text it fills stays terminated
// within its buffer.
#include <cstdint>
#include <cstring>

#include "alloc_bound.h"
#include "frontend/menus.h"
#include "mp_files_stage.h"
#include "net/mpconfig.h"
#include "net/netmsg.h"
#include "win95/logfile.h"

namespace {
void Quiet(const char*) {}
const LogBackend QuietLog = {nullptr, nullptr, Quiet};

bool Terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Log_SetBackend(&QuietLog);
  const std::string& stage = fuzz_mp::Stage();
  fuzz_mp::Put(stage + "/mpconfig/fuzz.cfg", data, size);
  fuzz_mp::Put(stage + "/mpconfig/fuzz.skirmish_cfg", data, size);
  for (int skirmish : {0, 1}) {
    NetGame.SkirmishMode = skirmish;
    {
      fuzz_bound::Guard bound(size, 4);
      MPConfig_Load("fuzz");
      if (MPConfig_BuildList() > 0)
        for (int i = 0; i < MPConfig_Count(); ++i) MPConfig_GetDescription(i);
    }
    if (!Terminated(ConfigDescriptionText, sizeof ConfigDescriptionText) ||
        !Terminated(CustomLevelName, sizeof CustomLevelName) || !Terminated(SessionNameText, sizeof SessionNameText))
      __builtin_trap();
    // A custom level that is found gives its row; one that is not, level 0.
    if (CustomLevelName[0] && NetGame.LevelNumber < 0) __builtin_trap();
  }
  NetGame.SkirmishMode = 0;
  return 0;
}
