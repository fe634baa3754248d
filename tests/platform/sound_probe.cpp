// Plays one sound of a game-data directory on the default OpenAL device:
// looped for 0.4 s, then halted, then 0.4 s of nothing, then the sound
// system shuts down. With OpenAL Soft's wave writer the output can be
// checked afterwards.
//   sound_probe DATADIR [INDEX]   INDEX: a fixed game sound (default 110)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "kez/gamesound.h"
#include "kez/psndproj.h"
#include "win95/ffstdio.h"
#include "win95/gamefiles.h"

// Runs the per-frame sound update at about 100 frames a second.
static void Run(int milliseconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    GameSound_FrameUpdate();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sound_probe DATADIR [INDEX]\n");
    return 2;
  }
  int index = argc > 2 ? std::atoi(argv[2]) : 110;
  InitGameDirectories(argv[0], argv[1]);
  ffInit("fastfile/ffinfo.txt", "fastfile/");
  SoundSys_Start();
  if (!SoundSys_IsStarted()) {
    std::fprintf(stderr, "sound_probe: no sound device\n");
    return 1;
  }
  LoadSounds();
  int32_t handle = -1;
  GameSound_Start(index, "el", &handle);
  if (handle < 0) {
    std::fprintf(stderr, "sound_probe: sound %d did not start\n", index);
    SoundSys_Shutdown();
    return 1;
  }
  Run(400);
  GameSound_Halt(handle);
  Run(400);
  SoundSys_Shutdown();
  ffUnloadAll();
  return 0;
}
