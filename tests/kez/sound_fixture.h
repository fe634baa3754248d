#pragma once
// The sound system started on the recording OpenAL, with the view at the
// origin looking down +z; entries are loaded straight into the table.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/view.h"
#include "kez/gamesound.h"
#include "platform/sound_openal.h"
#include "../platform/support/recording_al.h"
#include "win95/mem.h"

class SoundFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    recording_al::Install();
    SoundSys_Start();
    ASSERT_TRUE(SoundSys_IsStarted());
    View = ViewDescriptorBlock{};
    View.ViewMatrix = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    Global_VDB_Ptr = &View;
  }
  void TearDown() override { recording_al::Uninstall(); }

 public:
  // A loaded entry with a buffer of the recording OpenAL.
  static void Load(int index, const char* name = "s.wav", int rate = 22050) {
    GameSoundEntry& e = GameSounds[index];
    SoundAl.GenBuffers(1, &e.Buffer);
    e.Loaded = 1;
    e.Volume = 127;
    e.Rate = rate;
    e.Length = 65536;
    e.Name = (char*)AllocMem(std::strlen(name) + 1);
    std::strcpy(e.Name, name);
  }

  // Playing records of the game sound.
  static int Started(int index) {
    int n = 0;
    for (const ActiveSound& s : ActiveSounds) n += s.SoundIndex == index;
    return n;
  }

  static int InUse() {
    int n = 0;
    for (const ActiveSound& r : ActiveSounds) n += r.SoundIndex != SOUND_NONE;
    return n;
  }

 protected:
  ViewDescriptorBlock View;
};
