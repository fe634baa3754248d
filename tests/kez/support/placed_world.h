#pragma once
// The object world with the sound system on the recording OpenAL, a pool of
// DynBlocks and display blocks, and the player's body at a chosen point:
// the stage of the placed objects' tests.
#include <cstring>

#include "engine/dblocks.h"
#include "kez/dynblocks.h"
#include "kez/gamesound.h"
#include "kez/psndproj.h"
#include "kez/savegame.h"
#include "../sound_fixture.h"
#include "object_world.h"
#include "win95/mem.h"

namespace kez_test {

class PlacedWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    recording_al::Install();
    GameSound_ResetState();
    SoundSys_Start();
    View = ViewDescriptorBlock{};
    View.ViewMatrix = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    Global_VDB_Ptr = &View;
    DynBlock_InitPool();
    SaveBuffer_Empty();
    Kez.SelfDestructCountdown = -1;
    Player = MakeObject(1);
    Body = DisplayBlock_Alloc();
    Body->Strategy = Player;
    Player->DisplayPtr = Body;
    PlayerDisplayBlock = Body;
  }
  void TearDown() override {
    Player->DisplayPtr = nullptr;
    DisplayBlock_Free(Body);
    PlayerDisplayBlock = nullptr;
    ObjectWorld::TearDown();
    GameSound_HaltAll();
    UnloadAllLoadedSounds();
    SoundSys_Shutdown();
    GameSound_ResetState();
    recording_al::Uninstall();
    Global_VDB_Ptr = nullptr;
    SaveBuffer_Empty();
  }
  // A loaded sound table entry of that name.
  static void LoadSound(int index, const char* name) {
    GameSoundEntry& e = GameSounds[index];
    SoundAl.GenBuffers(1, &e.Buffer);
    e.Loaded = 1;
    e.Volume = 127;
    e.Rate = 22050;
    e.Length = 4 * 65536;
    e.Name = static_cast<char*>(AllocMem(std::strlen(name) + 1));
    std::strcpy(e.Name, name);
  }
  // The record a handle names, or null.
  static const ActiveSound* Playing(int32_t handle) {
    return handle >= 0 && handle < ACTIVE_SOUND_COUNT && ActiveSounds[handle].SoundIndex != SOUND_NONE
               ? &ActiveSounds[handle]
               : nullptr;
  }
  static int CountPlaying(int index) {
    int n = 0;
    for (const ActiveSound& r : ActiveSounds) n += r.SoundIndex == index;
    return n;
  }
  // The object's save blocks, and a load of the first of them after
  // SaveLoad_SetBuffer (which the caller keeps alive).
  static std::vector<uint8_t> SaveOf(StrategyBlock* sb) {
    SaveBuffer_Empty();
    Behaviour_Functions(sb->BehaviourType).Save(sb);
    std::vector<uint8_t> bytes(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());
    SaveBuffer_Empty();
    return bytes;
  }
  static void LoadFrom(const std::vector<uint8_t>& bytes) {
    SaveLoad_SetBuffer(bytes.data(), bytes.size());
    int32_t size = 0;
    if (const uint8_t* block = SaveBlock_TakeNext(2, &size)) SaveSlot_LoadObject(block, size);
    SaveLoad_SetBuffer(nullptr, 0);
  }
  ViewDescriptorBlock View;
  StrategyBlock* Player = nullptr;
  DisplayBlock* Body = nullptr;
};

}  // namespace kez_test
