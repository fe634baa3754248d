/*
 * Fills entries of the GameSounds table, in bulk from a preload image or one at a time by file
 * name, and keeps a list of the names already resolved. GetLoadedSound tries that list, then the
 * named table entries, and only then loads a file into a free slot through SoundFile_Find.
 * MarkLoaded completes an entry once its sample data is in place. UnloadAllLoadedSounds empties
 * the list but leaves the samples of fixed entries loaded.
 */
#include "kez/psndproj.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "kez/gamesound.h"
#include "platform/sound_openal.h"
#include "win95/fail.h"
#include "win95/ffstdio.h"
#include "win95/gamefiles.h"
#include "win95/mem.h"

List<loaded_sound*> LoadedSounds;

// A loaded entry at its default volume, with its pitch applied to the rate.
static void MarkLoaded(int index, int pitchOffset) {
  GameSoundEntry& e = GameSounds[index];
  e.Loaded = 1;
  e.Instances = 0;
  e.Volume = 127;
  e.PitchOffset = pitchOffset;
  // This call gets only the index, so the pitch offset has to be in the entry before it.
  SoundBackend_ApplySamplePitch(index);
}

int LoadSounds_FromImage(const uint8_t* bytes, size_t size) {
  const uint8_t* at = bytes;
  const uint8_t* end = bytes + size;
  int placed = 0;
  // A record is an index byte, a signed pitch byte and the sound data; the loader returns where
  // that data ends, which is where the next record starts. A pitch byte of 0xFE means -2.
  while (bytes && end - at >= 2) {
    uint8_t index = at[0];
    uint8_t pitch = at[1];
    if (index == 0xFF && pitch == 0xFF) break;
    const uint8_t* next = SoundBackend_LoadWavData(index, at + 2, end);
    if (!next) break;
    MarkLoaded(index, (int8_t)pitch);
    placed++;
    at = next;
  }
  return placed;
}

void LoadSounds() {
  if (!SoundSys_IsStarted()) return;
  size_t size = 0;
  void* bytes = LoadFileToMemory("./fastfile/common.ffl", &size);
  if (!bytes) return;
  LoadSounds_FromImage((const uint8_t*)bytes, size);
  FreeMem(bytes);
}

int SoundFile_Find(int index, const char* name) {
  std::string path = std::string("SOUND\\") + name;
  if (ffFindFile(path.c_str(), nullptr)) return SoundBackend_LoadWavMemory(index, path.c_str());
  FILE* f = GameFile_Open(path.c_str(), FILEMODE_READONLY, FILELOC_DATA);
  if (!f) {
    path = std::string(GameDir_SoundPrefix) + name;
    f = GameFile_Open(path.c_str(), FILEMODE_READONLY, FILELOC_DATA);
  }
  if (!f) {
    dx_line_log(881, "psndproj");
    dx_strf_log("Failed to find %s\n", name);
    return 0;
  }
  GameFile_Close(f);
  return SoundBackend_LoadWavFile(index, path.c_str());
}

static loaded_sound* Remember(int slot, const char* shortName, int32_t flags) {
  auto* sound = (loaded_sound*)AllocMem(sizeof(loaded_sound));
  char* name = (char*)AllocMem(std::strlen(shortName) + 1);
  if (!sound || !name) {
    FreeMem(sound);
    FreeMem(name);
    return nullptr;
  }
  std::strcpy(name, shortName);
  *sound = {slot, name, flags};
  LoadedSounds.AddTail(sound);
  return sound;
}

loaded_sound* GetLoadedSound(const char* name) {
  if (!SoundSys_IsStarted() || !name) return nullptr;
  const char* slash = std::strrchr(name, '\\');
  const char* shortName = slash ? slash + 1 : name;
  for (int i = 0; i < LoadedSounds.Count(); i++) {
    loaded_sound* s = LoadedSounds.At(i);
    if (!strcasecmp(s->Name, shortName)) return s;
  }
  for (int i = 0; i < GAME_SOUND_COUNT; i++)
    if (GameSounds[i].Name && !strcasecmp(GameSounds[i].Name, shortName))
      return Remember(i, shortName, LOADED_SOUND_FIXED);
  // Slots below FIRST_LOADED_SOUND are not handed out here, even when they are empty.
  int slot = FIRST_LOADED_SOUND;
  while (slot < GAME_SOUND_COUNT && GameSounds[slot].Loaded) slot++;
  if (slot == GAME_SOUND_COUNT || !SoundFile_Find(slot, name)) return nullptr;
  MarkLoaded(slot, 0);
  loaded_sound* sound = Remember(slot, shortName, 0);
  // Without a list record nothing would unload this sample later, so it goes at once.
  if (!sound) SoundBackend_UnloadSample(slot);
  return sound;
}

void UnloadAllLoadedSounds() {
  while (LoadedSounds.Count() > 0) {
    loaded_sound* s = LoadedSounds.First();
    LoadedSounds.Remove(s);
    if (!(s->Flags & LOADED_SOUND_FIXED)) SoundBackend_UnloadSample(s->Slot);
    FreeMem(s->Name);
    FreeMem(s);
  }
}
