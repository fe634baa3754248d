#pragma once
// Level names.

// The current level's file name, without folder and extension.
extern char CurrentLevelName[32];
