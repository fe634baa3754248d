// The player's save block and the blocks after it (the HUD weapon's model
// blocks and the four sound blocks) on arbitrary bytes: the first 2360
// bytes are the block (zero-padded when shorter), the rest the stream that
// follows it. A block that loads leaves every index and code in its range.
#include <cstdint>
#include <cstring>
#include <vector>

#include "alloc_bound.h"
#include "engine/dblocks.h"
#include "kez/dynblocks.h"
#include "kez/input_requests.h"
#include "kez/player.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/weapons.h"
#include "win95/logfile.h"

namespace {

void Quiet(const char*) {}
const LogBackend QuietLog = {nullptr, nullptr, Quiet};

bool In(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Log_SetBackend(&QuietLog);
  StrategyBlock_InitPool();
  InitialiseDisplayBlocks();
  DynBlock_InitPool();
  DisplayBlock* display = DisplayBlock_Alloc();
  StrategyBlock* sb = StrategyBlock_TakeLinked(nullptr, nullptr, display);
  PlayerDisplayBlock = display;
  if (!sb || !Player_Setup(sb, 1)) __builtin_trap();

  std::vector<uint8_t> block(PlayerSaveBlockBytes, 0);
  std::memcpy(block.data(), data, size < block.size() ? size : block.size());
  // The rest as its own exact-size copy, so a read past it is caught.
  std::vector<uint8_t> rest;
  if (size > block.size()) rest.assign(data + block.size(), data + size);
  {
    fuzz_bound::Guard bound(size, 16);
    SaveLoad_SetBuffer(rest.data(), rest.size());
    Player_LoadBlock(block.data());
  }
  const PlayerStatus& p = *PlayerStatusPtr;
  for (const WeaponSlot& s : p.Slots)
    if (!In(s.WeaponId, -1, 24) || !In(s.State, 0, 12)) __builtin_trap();
  if (!In(p.CurrentSlot, 0, 10) || !(In(p.SwapSlot, 0, 10) || p.SwapSlot == 12) || !In(p.PreviousSlot, -1, 10) ||
      !In(VisionMode, 0, 5) || sb->DynPtr->Reports || !In(sb->DynPtr->Shape, 0, 4) || !In(sb->DynPtr->OrientMode, 0, 2))
    __builtin_trap();
  const int32_t kind = GrenadeAmmoStore.LoadedKind;
  if (kind != 6 && kind != 9 && kind != 10 && kind != 11) __builtin_trap();
  SaveLoad_SetBuffer(nullptr, 0);
  PlayerDisplayBlock = nullptr;
  StrategyBlock_DestroyAll();
  return 0;
}
