#pragma once
// Music track lists per level and per species, and the per-frame choice of
// the next track.
#include "win95/list_template.h"

enum : int {
  CD_SPECIES_LISTS = 3,   // 0 marine, 1 Vorrak, 2 Ozrak
  CD_LEVEL_LISTS = 43,    // levels 0..42
  CD_TRACK_LISTS = CD_SPECIES_LISTS + CD_LEVEL_LISTS,
};

// The species lists first, then the level lists.
extern List<int> CdTrackLists[CD_TRACK_LISTS];
extern int TrackCounter;     // shared by every list; 0 at every level start
extern int CurrentTrack;     // the track last started by the selection, -1 none
extern int LastSpeciesList;  // the species whose list was last used

// Reads "cd tracks.txt"; once at start-up.
void CdTracks_Load();
// Fills the lists from the whole text of a track-list file (NUL-ended).
void CdTracks_LoadText(const char* text);
void CdTracks_Clear();
// Fills list from the next counting line at *cursor (a line beginning with
// '#') and leaves *cursor after that line; at the end of the text the list
// stays empty.
void CdTracks_ParseLine(const char** cursor, List<int>* list);
// Once per normal frame: starts the next suitable track when none plays.
void CdTracks_PlayForLevel();
// The same choice for a given level index (0..42 have lists of their own).
void CdTracks_PlayForLevelIndex(int level);
// Starts the list's next track; 0 for an empty list.
int CdTracks_PlayNext(List<int>* list);
// Level start: the track counter back to 0, the music stopped.
void CdTracks_Reset();
// The counter, the current track and the species back to their start values (tests).
void CdTracks_ResetState();
