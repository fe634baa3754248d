#pragma once
// Level names.

// The current level's file name, without folder and extension.
extern char CurrentLevelName[32];

// The row of the level table holding CurrentLevelName, or 61 when none does.
int GetCurrentLevelIndex();

// The level's environment settings flags, copied by the loader; bit 6
// draws the star field instead of the sky layers.
extern int EnvironmentSettingsFlags;
enum : int { EnvSetting_StarField = 0x40 };
