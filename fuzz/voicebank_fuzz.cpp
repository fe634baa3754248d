// NPC voice banks: any bytes must load a bank whose counts lie inside them,
// or leave it unloaded. The sound system is stopped, so every sample
// answers null and only the parser and its tables run.
#include <cstdint>

#include "kez/scream.h"
#include "win95/levelpool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VoiceBank bank{0, 0, nullptr, 802};
  if (VoiceBank_LoadImage(&bank, data, size, "npc\\marinevoice\\")) {
    if (!bank.Table || bank.Voices < 0 || bank.Categories < 0) __builtin_trap();
    for (int v = 0; v < bank.Voices; v++)
      for (int c = 0; c < bank.Categories; c++)
        if (bank.Table[v][c].Count != 0) __builtin_trap();
  } else if (bank.Table) {
    __builtin_trap();
  }
  LevelPool_FreeAll();
  return 0;
}
