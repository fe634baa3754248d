/*
 * Turns menu choices into the current level's file name. Episode positions and list rows go
 * through small maps to rows of LevelFileNames, and SetLevelByIndex copies the name found there
 * into CurrentLevelName. List rows beyond the built-in maps take their name from the custom level
 * service instead. GetCurrentLevelIndex goes the other way and searches the table for the current
 * name.
 */
#include "kez/win95/levelnames.h"

#include <cstdio>
#include <cstring>

#include "kez/win95/level_services.h"

char CurrentLevelName[CurrentLevelNameSize] = "vorrbit6";

// Rows 0-5, 32-36 the marine episode; 6-11, 27-31 the Vorrak's; 12-16,
// 22-26 the Ozrak's; 17-21, 44-52 multiplayer; 37-41, 53-60 co-op; 42 a demo.
const char* const LevelFileNames[NumLevelFileNames] = {
    "derelict", "m_dock",    "m_reactor", "m_vault",   "m_spire",   "m_core",     // 0-5
    "fall",     "v_ridge",   "v_caverns", "v_nest",    "v_hollow",  "v_summit",   // 6-11
    "o_wreck",  "temple",    "o_canyon",  "o_refuge",  "o_forge",                 // 12-16
    "mp_yard",  "mp_tower",  "mp_vents",  "mp_pit",    "mp_arena",                // 17-21
    "o_marsh",  "o_ruins",   "o_stacks",  "o_gate",    "o_throne",                // 22-26
    "v_sluice", "v_drift",   "v_crater",  "v_relay",   "v_well",                  // 27-31
    "m_lab",    "m_depot",   "m_array",   "m_hold",    "m_bridge",                // 32-36
    "co_dock",  "co_mine",   "co_shaft",  "co_hub",    "co_spine",                // 37-41
    "demo",     "Not a Level",                                                    // 42-43
    "mp_ducts", "mp_crypt",  "mp_ring",   "mp_quarry", "mp_hall",   "mp_sump",    // 44-49
    "mp_dome",  "mp_yards2", "mp_frost",                                          // 50-52
    "co_vault", "co_ridge",  "co_sewer",  "co_orbit",  "co_bay",    "co_pylon",   // 53-58
    "co_rift",  "co_keep",                                                        // 59-60
};

// The order of play differs from the order of the rows: marine position 6 is row 35, "m_hold". The
// array sizes count the end mark, and the bounds checks below depend on it being last.
const int32_t MarineEpisodeLevels[12] = {0, 1, 2, 3, 4, 5, 35, 33, 34, 36, 32, NotALevel};
const int32_t VorrakEpisodeLevels[12] = {6, 7, 8, 9, 10, 11, 27, 30, 29, 31, 28, NotALevel};
const int32_t OzrakEpisodeLevels[11] = {13, 15, 12, 14, 16, 22, 23, 24, 26, 25, NotALevel};
const int32_t MultiplayerLevels[15] = {17, 18, 19, 20, 21, 44, 45, 46, 47, 48, 49, 50, 51, 52, NotALevel};
const int32_t CoopLevels[14] = {37, 38, 39, 40, 41, 53, 54, 55, 56, 57, 58, 59, 60, NotALevel};

int GetCurrentLevelIndex() {
  for (int row = 0; row < NumLevelFileNames; ++row)
    if (std::strcmp(LevelFileNames[row], CurrentLevelName) == 0) return row;
  // Reached for names outside the table, such as "Custom/" ones, so check the result before using
  // it as a row.
  return NumLevelFileNames;
}

void SetLevelByIndex(int row) {
  if (row < 0 || row >= NumLevelFileNames) return;
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", LevelFileNames[row]);
}

// The row at a position of a map whose last entry is the end mark.
template <int N>
static void SetFromMap(const int32_t (&map)[N], int position) {
  // N - 1 keeps the end mark out of reach; otherwise the last position would set the name "Not a
  // Level".
  if (position >= 0 && position < N - 1) SetLevelByIndex(map[position]);
}

void SetLevelFromMarineEpisode(int position) { SetFromMap(MarineEpisodeLevels, position); }
void SetLevelFromVorrakEpisode(int position) { SetFromMap(VorrakEpisodeLevels, position); }
void SetLevelFromOzrakEpisode(int position) { SetFromMap(OzrakEpisodeLevels, position); }

// Index 11 is Vorrak position 0, row 6, "fall"; index 25 is Ozrak position 3, row 14, "o_canyon".
// A negative index or one above 31 reaches a map out of range and changes nothing.
void SetLevelFromEpisodeIndex(int index) {
  if (index < 11)
    SetLevelFromMarineEpisode(index);
  else if (index < 22)
    SetLevelFromVorrakEpisode(index - 11);
  else
    SetLevelFromOzrakEpisode(index - 22);
}

// A built-in row from the map, a later one the custom level of the list.
template <int N>
static void SetFromList(const int32_t (&map)[N], int row, int listKind) {
  if (row < 0) return;
  // The multiplayer map holds 14 levels, so rows 0 to 13 are built in and row 14 is the first
  // custom one; for co-op it is row 13. The service receives the row as it came, not counted from
  // the first custom level.
  if (row < N - 1) {
    SetLevelByIndex(map[row]);
    return;
  }
  const char* bare = LEVEL(CustomLevels_GetBareName)(row, listKind);
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "Custom/%s", bare ? bare : "");
}

void SetLevelFromMultiplayerList(int row) { SetFromList(MultiplayerLevels, row, 0); }
void SetLevelFromCoopList(int row) { SetFromList(CoopLevels, row, 4); }
