// Plays sound of a game-data directory on the default OpenAL device, then
// shuts the sound system down. With OpenAL Soft's wave writer the output
// can be checked afterwards.
//   sound_probe DATADIR [INDEX]     a fixed game sound (default 110) looped
//                                   for 0.4 s, halted, then 0.4 s of nothing
//   sound_probe DATADIR music N     music track N for 1 s, stopped, then 0.4 s of nothing
//   sound_probe DATADIR voice BANK VOICE CATEGORY
//                                   one entry of a voice bank (marine, ozrak,
//                                   vorrak or queen), then 0.6 s
#include <AL/alc.h>
#include <AL/alext.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "kez/gamesound.h"
#include "kez/psndproj.h"
#include "kez/scream.h"
#include "platform/music.h"
#include "win95/ffstdio.h"
#include "win95/gamefiles.h"
#include "win95/levelpool.h"

// The time the device has played, in nanoseconds, by its own clock (the
// samples it mixed), or the wall clock where it keeps none.
static int64_t DeviceClock() {
  ALCcontext* context = alcGetCurrentContext();
  ALCdevice* device = context ? alcGetContextsDevice(context) : nullptr;
  static auto get = device && alcIsExtensionPresent(device, "ALC_SOFT_device_clock")
                        ? reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(device, "alcGetInteger64vSOFT"))
                        : nullptr;
  ALCint64SOFT ns = 0;
  if (get && device) {
    get(device, ALC_DEVICE_CLOCK_SOFT, 1, &ns);
    return ns;
  }
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Runs the per-frame sound update about 100 times a second until the device
// has played the given time: the capture then holds it however slowly a
// busy machine runs the probe or the device's mixer.
static void Run(int milliseconds) {
  const int64_t end = DeviceClock() + int64_t(milliseconds) * 1000000;
  while (DeviceClock() < end) {
    GameSound_FrameUpdate();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

static int Fail(const char* what) {
  std::fprintf(stderr, "sound_probe: %s\n", what);
  SoundSys_Shutdown();
  return 1;
}

static int PlaySound(int index) {
  int32_t handle = -1;
  GameSound_Start(index, "el", &handle);
  if (handle < 0) return Fail("the sound did not start");
  Run(400);
  GameSound_Halt(handle);
  Run(400);
  return 0;
}

static int PlayMusic(int track) {
  Music_Init();
  Music_PlayTrackOnce(track);
  if (!Music_IsPlaying()) return Fail("the track did not start");
  Run(1000);
  Music_Stop();
  Run(400);
  return 0;
}

static int PlayVoice(const char* bank, int voice, int category) {
  static const struct {
    const char* Name;
    void (*Load)();
    void (*Play)(int, int, int, int32_t*, const Vector*);
  } banks[] = {{"marine", VoiceBank_LoadMarine, Voice_PlayMarine},
               {"ozrak", VoiceBank_LoadOzrak, Voice_PlayOzrak},
               {"vorrak", VoiceBank_LoadVorrak, Voice_PlayVorrak},
               {"queen", VoiceBank_LoadQueen, Voice_PlayQueen}};
  for (const auto& b : banks) {
    if (std::strcmp(b.Name, bank)) continue;
    b.Load();
    int32_t handle = -1;
    b.Play(voice, category, 0, &handle, nullptr);
    if (handle < 0) return Fail("the voice did not start");
    Run(600);
    VoiceBank_ForgetAll();
    UnloadAllLoadedSounds();
    LevelPool_FreeAll();
    return 0;
  }
  return Fail("no such bank");
}

int main(int argc, char** argv) {
  const bool music = argc == 4 && !std::strcmp(argv[2], "music");
  const bool voice = argc == 6 && !std::strcmp(argv[2], "voice");
  if (argc < 2 || (argc > 3 && !music && !voice)) {
    std::fprintf(stderr,
                 "usage: sound_probe DATADIR [INDEX]\n"
                 "       sound_probe DATADIR music N\n"
                 "       sound_probe DATADIR voice BANK VOICE CATEGORY\n");
    return 2;
  }
  InitGameDirectories(argv[0], argv[1]);
  ffInit("fastfile/ffinfo.txt", "fastfile/");
  SoundSys_Start();
  if (!SoundSys_IsStarted()) {
    std::fprintf(stderr, "sound_probe: no sound device\n");
    return 1;
  }
  LoadSounds();
  int status = music   ? PlayMusic(std::atoi(argv[3]))
               : voice ? PlayVoice(argv[3], std::atoi(argv[4]), std::atoi(argv[5]))
                       : PlaySound(argc > 2 ? std::atoi(argv[2]) : 110);
  if (status) return status;
  SoundSys_Shutdown();
  ffUnloadAll();
  return 0;
}
