/*
 * Writes, reads back and checks the header that opens a save file, and collects one summary per
 * slot for the menus. SaveGameHeader_Build, SaveGame_ReadHeader and Menus_ScanSaveSlots each spell
 * out the same byte layout, so a field moved in one has to move in the others. The scan fills a
 * slot's summary only after its file has passed every check, ending with SaveSlot_HeaderPlayable.
 * Slot paths and the scan pattern are built from the current profile's name, which must pass
 * UserProfile_NameIsSafe first.
 */
#include "frontend/saveslots.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/menus.h"
#include "frontend/profiles.h"
#include "kez/gameflow.h"
#include "kez/savegame.h"
#include "kez/win95/levelnames.h"
#include "win95/gamefiles.h"

SaveSlotSummaryEntry SaveSlotSummary[NumSaveSlots];

bool SaveSlot_MakePath(int slot, char* buffer, size_t size) {
  if (!buffer || size == 0) return false;
  // Emptied before the remaining checks, so a caller that ignores the result still finds no stale
  // path.
  buffer[0] = 0;
  if (slot < 0 || slot >= NumSaveSlots || !UserProfile_NameIsSafe(UserProfile_Name(CurrentUserProfile))) return false;
  int n = std::snprintf(buffer, size, "%s%s_%d.sav", "user_profiles/", UserProfile_Name(CurrentUserProfile), slot + 1);
  // snprintf returns the length of the whole path without its terminator, so n equal to size
  // already means a cut path: 20 characters need a size of 21.
  if (n < 0 || static_cast<size_t>(n) >= size) {
    buffer[0] = 0;
    return false;
  }
  return true;
}

void SaveGameHeader_Build() {
  uint8_t* block = SaveBlock_Reserve(SaveGameHeaderBytes);
  if (!block) return;
  SaveWriter w(block, SaveGameHeaderBytes);
  w.Header(0, SaveGameHeaderBytes);
  w.Raw(SaveGameMagic, sizeof SaveGameMagic);
  w.U8(static_cast<uint8_t>(Kez.PlayerSpecies));
  switch (Kez.PlayerSpecies) {
    case 0:
      w.U8(static_cast<uint8_t>(MarineEpisode));
      break;
    case 1:
      w.U8(static_cast<uint8_t>(VorrakEpisode));
      break;
    case 2:
      w.U8(static_cast<uint8_t>(OzrakEpisode));
      break;
    default:
      // A byte goes out for other species too, so the hours and all later fields keep their
      // offsets.
      w.Zero(1);
      break;
  }
  w.U8(static_cast<uint8_t>(Kez.PlayHours));
  w.U8(static_cast<uint8_t>(Kez.PlayMinutes));
  w.I32(Kez.PlaySeconds);
  w.U8(static_cast<uint8_t>(Kez.Difficulty));
  w.U8(static_cast<uint8_t>(SavesLeft));
}

void SaveGame_ReadHeader(const uint8_t* block) {
  if (!block) return;
  SaveReader r(block, SaveGameHeaderBytes);
  r.Skip(4);
  if (r.I32() != SaveGameHeaderBytes) return;
  // Passes the 8 magic bytes, the species and the episode; with the 8 bytes before them, the hours
  // are at offset 18.
  r.Skip(10);
  Kez.PlayHours = r.U8();
  Kez.PlayMinutes = r.U8();
  Kez.PlaySeconds = r.I32();
}

namespace {

// The episodes of each species' map.
int EpisodeCount(int species) {
  // Species other than 0 and 1 fall through to the third map, so the caller checks the range
  // first.
  const int32_t* map = species == 0 ? MarineEpisodeLevels : species == 1 ? VorrakEpisodeLevels : OzrakEpisodeLevels;
  int n = 0;
  while (map[n] != NotALevel) ++n;
  return n;
}

}  // namespace

bool SaveSlot_HeaderPlayable(int species, int episode, int difficulty) {
  return species >= 0 && species <= 2 && difficulty >= 0 && difficulty <= 3 && episode >= 0 &&
         episode < EpisodeCount(species);
}

void Menus_ScanSaveSlots() {
  // Cleared ahead of the name check, so an early return leaves empty slots and not those of the
  // previous scan.
  std::memset(SaveSlotSummary, 0, sizeof SaveSlotSummary);
  // The name becomes the scan's pattern: a wildcard in it would list other profiles' slots.
  if (!UserProfile_NameIsSafe(UserProfile_Name(CurrentUserProfile))) return;
  std::string pattern = std::string(UserProfile_Name(CurrentUserProfile)) + "_?.sav";
  GameDirScan* scan = GameDir_OpenScan("user_profiles/", pattern.c_str(), FILELOC_USER);
  if (!scan) return;
  while (const GameDirEntry* entry = GameDir_NextEntry(scan)) {
    if (entry->Attributes & FILEATTR_DIRECTORY) continue;
    const char* dot = std::strrchr(entry->Name, '.');
    // The slot digit is the character before the last dot: "kez_3.sav" gives '3' and so index 2.
    if (!dot || dot == entry->Name || dot[-1] < '1' || dot[-1] > '8') continue;
    int slot = dot[-1] - '1';
    time_t fileTime = entry->ModificationTime;
    FILE* f = GameFile_Open((std::string("user_profiles/") + entry->Name).c_str(), FILEMODE_READONLY, FILELOC_USER);
    if (!f) continue;
    uint8_t header[SaveGameHeaderBytes];
    size_t got = std::fread(header, 1, sizeof header, f);
    GameFile_Close(f);
    if (got < sizeof header) continue;
    SaveReader r(header, sizeof header);
    int32_t type = r.I32(), size = r.I32();
    char magic[8];
    r.Raw(magic, sizeof magic);
    if (type != 0 || size != SaveGameHeaderBytes || std::memcmp(magic, SaveGameMagic, sizeof magic) != 0) continue;
    SaveSlotSummaryEntry e{};
    e.Species = r.U8();
    e.Episode = r.U8();
    e.Hours = r.U8();
    e.Minutes = r.U8();
    // The low 16 bits are the fraction of a second: 819200 is 12.5 seconds and is stored as 12.
    e.Seconds = static_cast<uint8_t>(r.I32() >> 16);
    e.Difficulty = r.U8();
    e.SavesLeft = r.U8();
    e.FileTime = static_cast<int64_t>(fileTime);
    // The menus start a game from these bytes: a slot is in use only when
    // they name a species, a difficulty and an episode of its map.
    if (!SaveSlot_HeaderPlayable(e.Species, e.Episode, e.Difficulty)) continue;
    e.InUse = 1;
    SaveSlotSummary[slot] = e;
  }
  GameDir_CloseScan(scan);
}
