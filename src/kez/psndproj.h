#pragma once
// Sound files, the preload list and sounds loaded by name.
#include <cstddef>
#include <cstdint>

#include "win95/list_template.h"

// One distinct sample file name asked for during a level.
struct loaded_sound {
  int32_t Slot;   // the game sound index holding the sample
  char* Name;     // the name without directories (owned)
  int32_t Flags;  // bit 0: a fixed game sound found by name, not unloaded with the list
};
enum : int32_t { LOADED_SOUND_FIXED = 1 };

extern List<loaded_sound*> LoadedSounds;

// Preloads the sounds listed in fastfile/common.ffl.
void LoadSounds();
// Places the entries of a preload list image into the table; stops at the
// end mark (0xFF 0xFF) or at the first entry that runs past the image.
// Answers the number of entries placed.
int LoadSounds_FromImage(const uint8_t* bytes, size_t size);
// The sound for a file name (directories separated by backslashes), loaded
// when needed; null when it cannot be had.
loaded_sound* GetLoadedSound(const char* name);
// Loads "SOUND\" + name from the fast files or the data directory into an entry.
int SoundFile_Find(int index, const char* name);
// Forgets every loaded sound; samples loaded by name are unloaded.
void UnloadAllLoadedSounds();
