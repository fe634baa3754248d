#pragma once
// The game-data directory and the game-file layer.
#include <cstdio>

// Finds the game-data directory (KEZ_DATA, the -p option, the base path,
// the executable's folder, PATH), sets the data and user directories and
// deletes dx_error.log.
void InitGameDirectories(const char* argv0, const char* dataPathOption);

// Opens a game file by name (relative to the game directories), mode
// (1 read, 2 write, 4 read and write, 8 append) and location (16 the data
// directory, 32 data then user directory, 64 the user directory); null when
// it cannot be opened.
FILE* GameFile_Open(const char* name, int mode, int location);
