#pragma once
// Bonus cheat modes: which species and levels each mode may be played with,
// and the stepping rules of the cheat-mode page.
#include <cstdint>

struct KEZ_USER_PROFILE;

constexpr int NumCheatModes = 21;
constexpr int NoCheatMode = 22;
// Level indices 0..31: the marine's episodes 0..10, the Vorrak's 0..10, the
// Ozrak's 0..9.
constexpr int NumCheatLevels = 32;

// The bonus cheat mode in force, 0..20, 22 for none.
extern int ActiveCheatMode;
// The cheat-mode page's species (0 marine, 1 Vorrak, 2 Ozrak) and level index.
extern int CheatModeSpecies;
extern int CheatModeLevel;

// Per mode: the species it may be played as, then the levels it may be played on.
struct CheatModeRow {
  uint8_t Species[3];
  uint8_t Levels[NumCheatLevels];
};
extern const CheatModeRow CheatModeTable[NumCheatModes];

// 1 when the current profile has any mode unlocked (newly or not).
int CheatModes_AnyUnlocked();
// Each step keeps the variable when its value qualifies, else moves it
// (forward or back, wrapping) to the first value that does, looking at each
// value once. When none does the variable is left as it was.
// Mode: unlocked in the current profile.
void CheatModes_StepMode(int* mode, int forward);
// Species: allowed by ActiveCheatMode, with a completed episode.
void CheatModes_StepSpecies(int* species, int forward);
// Level index: allowed by ActiveCheatMode, of CheatModeSpecies, its episode completed.
void CheatModes_StepLevel(int* level, int forward);
// Whether ActiveCheatMode, CheatModeSpecies and CheatModeLevel together may
// be played; the page starts nothing when they may not.
int CheatModes_SelectionValid();

// Turns the profile's newly unlocked cheat-mode marks into unlocked ones.
void Profile_SettleNewCheatModes(KEZ_USER_PROFILE* profile);
