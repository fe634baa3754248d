#pragma once
// Level names: the current level's file name and the tables the menus
// choose it from.
#include <cstdint>

// The current level's file name, without folder and extension; room for
// "Custom/" and the longest custom level name.
constexpr int CurrentLevelNameSize = 64;
extern char CurrentLevelName[CurrentLevelNameSize];

constexpr int NumLevelFileNames = 61;
constexpr int NotALevel = 43;
extern const char* const LevelFileNames[NumLevelFileNames];

// Rows of LevelFileNames in playing order, each ended by NotALevel.
extern const int32_t MarineEpisodeLevels[12];
extern const int32_t VorrakEpisodeLevels[12];
extern const int32_t OzrakEpisodeLevels[11];
extern const int32_t MultiplayerLevels[15];
extern const int32_t CoopLevels[14];

// The first row equal to the current level name, or NumLevelFileNames.
int GetCurrentLevelIndex();
// Rows and positions out of their tables leave the name as it was.
void SetLevelByIndex(int row);
void SetLevelFromMarineEpisode(int position);
void SetLevelFromVorrakEpisode(int position);
void SetLevelFromOzrakEpisode(int position);
// 0..10 the marine episode, 11..21 the Vorrak's, 22..31 the Ozrak's.
void SetLevelFromEpisodeIndex(int index);
// Rows past the built-in levels name custom levels ("Custom/" and the bare name).
void SetLevelFromMultiplayerList(int row);
void SetLevelFromCoopList(int row);
