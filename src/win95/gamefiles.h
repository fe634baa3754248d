#pragma once
// The game-data directory and the game-file layer.

// Finds the game-data directory (KEZ_DATA, the -p option, the base path,
// the executable's folder, PATH), sets the data and user directories and
// deletes dx_error.log.
void InitGameDirectories(const char* argv0, const char* dataPathOption);
