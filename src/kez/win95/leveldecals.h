#pragma once
// Decals in the level file and backups of the level file.
#include <cstdint>

struct LofHandle;

// Reads the level file's KEZDECAL entries into the fixed decals.
void LoadLevelDecals(LofHandle* level);
// Finds the module of every fixed decal.
void Decals_FindModules();
// Writes the fixed decals back into the level file, after a backup.
void SaveDecalsToLevelFile();
// Keeps up to ten generations of the level file in kez_lofs/backup/.
void BackupLevelFile(const char* levelFileName);

// The free bytes of the data directory's file system, or -1 when they
// cannot be had (the backup then goes ahead); tests put their own in.
extern int64_t (*LevelDecals_FreeSpace)();
// Below this many free bytes no backup is made.
constexpr int64_t BackupMinFreeBytes = 40000000;
// Whether the low-space warning was shown since the last backup.
extern int LowSpaceWarningShown;
