#pragma once
// The sound system started on the recording OpenAL inside an object-world
// test, with a few game sounds loaded, and what is playing.
#include <cstring>
#include <vector>

#include "engine/view.h"
#include "kez/gamesound.h"
#include "platform/sound_openal.h"
#include "../../platform/support/recording_al.h"
#include "win95/mem.h"

namespace kez_test {

struct GameSoundsOn {
  explicit GameSoundsOn(std::initializer_list<int> sounds) {
    recording_al::Install();
    SoundSys_Start();
    view.ViewMatrix = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    Global_VDB_Ptr = &view;
    for (int index : sounds) {
      GameSoundEntry& e = GameSounds[index];
      SoundAl.GenBuffers(1, &e.Buffer);
      e.Loaded = 1;
      e.Volume = 127;
      e.Rate = 22050;
      e.Length = 65536;
      e.Name = (char*)AllocMem(8);
      std::strcpy(e.Name, "s.wav");
    }
  }
  ~GameSoundsOn() {
    Global_VDB_Ptr = nullptr;
    recording_al::Uninstall();
  }
  static std::vector<int> Playing() {
    std::vector<int> out;
    for (const ActiveSound& r : ActiveSounds)
      if (r.SoundIndex != SOUND_NONE) out.push_back(r.SoundIndex);
    return out;
  }
  ViewDescriptorBlock view{};
};

}  // namespace kez_test
