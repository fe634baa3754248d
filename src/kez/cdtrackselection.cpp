/*
 * Reads lists of music track numbers from a text file and, whenever no music is playing, starts
 * the next suitable track. Lines beginning with '#' fill the lists in array order, species before
 * levels, so a line's place in the file decides whose tracks it holds. The per-frame choice tries
 * the level's list outside network games, then falls back on the player's species. One counter
 * steps through whichever list is used.
 */
#include "kez/cdtrackselection.h"

#include <climits>
#include <cstdio>
#include <vector>

#include "kez/gameflow.h"
#include "kez/win95/levelnames.h"
#include "platform/music.h"
#include "win95/fail.h"
#include "win95/gamefiles.h"

List<int> CdTrackLists[CD_TRACK_LISTS];
int TrackCounter;
int CurrentTrack = -1;
int LastSpeciesList;

static const char* const TrackListFile = "cd tracks.txt";

void CdTracks_Clear() {
  for (List<int>& list : CdTrackLists) list.Empty();
}

void CdTracks_ResetState() {
  TrackCounter = 0;
  CurrentTrack = -1;
  LastSpeciesList = 0;
}

// A line ends at '\n', which may be followed by a '\r' of the same ending.
static const char* NextLine(const char* at) {
  while (*at && *at != '\n') at++;
  if (*at == '\n') at++;
  if (*at == '\r') at++;
  return at;
}

void CdTracks_ParseLine(const char** cursor, List<int>* list) {
  const char* at = *cursor;
  while (*at && *at != '#') at = NextLine(at);
  if (!*at) {
    *cursor = at;
    return;
  }
  // A ';' starts a comment; a '\r' ends the numbers of a "\r\n" line.
  for (const char* p = at + 1; *p && *p != '\n' && *p != '\r' && *p != ';';) {
    // Anything but a digit only separates numbers, so "3,-7" adds 3 and 7.
    if (*p < '0' || *p > '9') {
      p++;
      continue;
    }
    // A run too long for an int stands for the largest one.
    int value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
      int digit = *p - '0';
      // After 214748364 a 7 still fits, but an 8 gives INT_MAX, which further digits leave
      // unchanged.
      value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
    }
    list->AddTail(value);
  }
  *cursor = NextLine(at);
}

void CdTracks_LoadText(const char* text) {
  CdTracks_Clear();
  const char* cursor = text;
  for (List<int>& list : CdTrackLists) CdTracks_ParseLine(&cursor, &list);
}

void CdTracks_Load() {
  CdTracks_Clear();
  FILE* file = GameFile_Open(TrackListFile, FILEMODE_READONLY, FILELOC_DATA_THEN_USER);
  if (!file) {
    dx_line_log(119, "cdtrackselection");
    dx_strf_log("Failed to open %s", TrackListFile);
    return;
  }
  std::vector<char> text;
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.insert(text.end(), block, block + got);
  GameFile_Close(file);
  // The parser stops only at a NUL, and fread adds none.
  text.push_back('\0');
  CdTracks_LoadText(text.data());
}

static bool Contains(List<int>& list, int track) {
  for (int i = 0; i < list.Count(); i++)
    if (list.At(i) == track) return true;
  return false;
}

int CdTracks_PlayNext(List<int>* list) {
  if (list->Count() == 0) return 0;
  // Counter 7 on a list of three picks index 1; unsigned arithmetic keeps the index in range after
  // the counter wraps.
  int i = (int)((unsigned)TrackCounter % (unsigned)list->Count());
  TrackCounter = (int)((unsigned)TrackCounter + 1u);
  int track = list->At(i);
  Music_Stop();
  Music_PlayTrackOnce(track);
  CurrentTrack = track;
  return 1;
}

void CdTracks_PlayForLevelIndex(int level) {
  if (!Music_IsReady()) return;
  int species = Kez.PlayerSpecies;
  // A species without a list has no music of its own.
  bool speciesHasList = species >= 0 && species < CD_SPECIES_LISTS;
  // A playing track is cut short only in a network game, after a species change, and only if the
  // new species' list lacks it.
  if (Music_IsPlaying()) {
    if (Kez.NetworkMode == 0 || species == LastSpeciesList) return;
    if (!speciesHasList || Contains(CdTrackLists[species], CurrentTrack)) return;
  }
  // Level 4 uses entry 7; an empty level list returns 0 and falls through to the species.
  if (Kez.NetworkMode == 0 && level >= 0 && level < CD_LEVEL_LISTS &&
      CdTracks_PlayNext(&CdTrackLists[CD_SPECIES_LISTS + level]))
    return;
  if (!speciesHasList) return;
  // Set even if the list proves empty; the old track then plays on.
  LastSpeciesList = species;
  CdTracks_PlayNext(&CdTrackLists[species]);
}

void CdTracks_PlayForLevel() { CdTracks_PlayForLevelIndex(GetCurrentLevelIndex()); }

void CdTracks_Reset() {
  TrackCounter = 0;
  Music_Stop();
}
