// One save slot's bytes through the slot scan and the header reader: the
// scan lists the slot only when a game can start from its header, reads
// nothing past the file, and the header reader restores the play clock
// from a whole block only.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "alloc_bound.h"
#include "frontend/profiles.h"
#include "frontend/saveslots.h"
#include "kez/gameflow.h"
#include "win95/gamefiles.h"
#include "win95/logfile.h"

namespace {

void Quiet(const char*) {}
const LogBackend QuietLog = {nullptr, nullptr, Quiet};

std::string Folder;

void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(Folder, ec);
}

// A game-data directory of the start-up markers alone, made once, whose
// user_profiles/ holds the slot file of the profile "F".
void MakeFolder() {
  if (!Folder.empty()) return;
  std::string pattern = (std::filesystem::temp_directory_path() / "kez-saveheader-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("fuzz_saveheader: mkdtemp");
    std::exit(2);
  }
  Folder = pattern;
  std::atexit(RemoveFolder);
  for (const char* dir : {"kez_huds", "kez_lofs", "fastfile", "user_profiles"})
    std::filesystem::create_directories(Folder + "/" + dir);
  for (const char* marker : {"kez_huds/ozrak.lof", "kez_lofs/temple.lof", "fastfile/ffinfo.txt"})
    std::fclose(std::fopen((Folder + "/" + marker).c_str(), "wb"));
  unsetenv("KEZ_DATA");
  Log_SetBackend(&QuietLog);
  InitGameDirectories("nightspire", Folder.c_str());
  static KEZ_USER_PROFILE profile;
  std::strcpy(profile.Name, "F");
  CurrentUserProfile = &profile;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MakeFolder();
  FILE* f = std::fopen((Folder + "/user_profiles/F_3.sav").c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  {
    fuzz_bound::Guard bound(size, 1);
    Menus_ScanSaveSlots();
  }
  for (int slot = 0; slot < NumSaveSlots; ++slot) {
    const SaveSlotSummaryEntry& e = SaveSlotSummary[slot];
    if (e.InUse && (slot != 2 || !SaveSlot_HeaderPlayable(e.Species, e.Episode, e.Difficulty))) __builtin_trap();
  }
  if (size >= static_cast<size_t>(SaveGameHeaderBytes)) {
    // A copy of the block's exact size.
    std::vector<uint8_t> block(data, data + SaveGameHeaderBytes);
    Kez.PlayHours = Kez.PlayMinutes = Kez.PlaySeconds = -1;
    SaveGame_ReadHeader(block.data());
    const bool whole = block[4] == 28 && block[5] == 0 && block[6] == 0 && block[7] == 0;
    if (whole != (Kez.PlayHours != -1)) __builtin_trap();
  }
  return 0;
}
