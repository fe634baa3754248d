// A movie as the game meets it: any bytes under a movie's name in the data
// directory, opened as a video screen's stream and decoded for up to 16
// frames, sound included (on the library's silent audio driver).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/movie.h"
#include "win95/gamefiles.h"

static uint32_t Ticks;
// Every call is a second later, so every frame is due.
static uint32_t Clock() { return Ticks += 1000; }

static std::string Folder;
static void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(Folder, ec);
}

// A game-data folder of its own, made once and removed at exit.
static bool Setup() {
  char pattern[] = "/tmp/kez_movie_fuzz_XXXXXX";
  if (!mkdtemp(pattern)) return false;
  Folder = pattern;
  std::atexit(RemoveFolder);
  for (const char* dir : {"/kez_huds", "/kez_lofs", "/fastfile", "/fmvs"})
    std::filesystem::create_directories(Folder + dir);
  for (const char* marker : {"/kez_huds/ozrak.lof", "/kez_lofs/temple.lof", "/fastfile/ffinfo.txt"})
    if (FILE* f = std::fopen((Folder + marker).c_str(), "wb")) std::fclose(f);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  InitGameDirectories("movie_fuzz", Folder.c_str());
  FMV_SetClock(Clock);
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  if (!ready || size > (1u << 22)) return 0;
  const std::string path = Folder + "/fmvs/message1.smk";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool written = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return 0;

  static VideoScreen screen;
  static uint8_t buffer[VideoScreenBufferBytes];
  screen.Buffer = buffer;
  screen.Rgba = buffer + VideoScreenNoiseBytes;
  screen.InUse = 1;
  if (FMV_OpenScreenStream(&screen, "fmvs/message1.smk"))
    for (int frame = 0; frame < 16 && FMV_DecodeScreenFrame(&screen) >= 0; frame++) {
    }
  FMV_CloseStream(&screen.Stream);
  return 0;
}
