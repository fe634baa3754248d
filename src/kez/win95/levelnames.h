#pragma once
// Level names.

// The current level's file name, without folder and extension.
extern char CurrentLevelName[32];

// The row of the level table holding CurrentLevelName, or 61 when none does.
int GetCurrentLevelIndex();
