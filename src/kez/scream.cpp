/*
 * Builds four sound tables from packed bank files and plays random entries from them. A load reads
 * the file into a temporary buffer, walks the image once to check it and again to build the tables
 * in the level pool; a bank whose Table is not null is never loaded over. Playing indexes Table by
 * voice and category, hands one sample to the game sounds and notes its index in the slot and the
 * bank, where the next pick reads it. The per-species play functions go through PlayRaised, which
 * sets a height offset before the start. Because the tables lie in the pool, VoiceBank_ForgetAll
 * must run when the pool is emptied, before a bank is played or loaded again.
 */
#include "kez/scream.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "kez/gamesound.h"
#include "kez/psndproj.h"
#include "win95/fail.h"
#include "win95/gamefiles.h"
#include "win95/levelpool.h"
#include "win95/mem.h"
#include "win95/random.h"

// A null Table marks a bank as unloaded. Loading does not touch the bank's own LastPlayed, so
// SOUND_NONE holds only until the first play.
VoiceBank MarineVoiceBank{0, 0, nullptr, SOUND_NONE};
VoiceBank OzrakVoiceBank{0, 0, nullptr, SOUND_NONE};
VoiceBank VorrakVoiceBank{0, 0, nullptr, SOUND_NONE};
VoiceBank QueenVoiceBank{0, 0, nullptr, SOUND_NONE};

static const char BankMagic[8] = {'M', 'A', 'R', 'S', 'O', 'U', 'N', 'D'};

namespace {

// Reads little-endian fields of a bank image, never past its end.
struct BankReader {
  const uint8_t* at;
  const uint8_t* end;

  size_t Left() const { return (size_t)(end - at); }
  // Builds the value from single bytes, so alignment and host byte order do not matter; FF FF FF
  // FF reads as -1. A failed read leaves at where it was.
  bool Int(int32_t* value) {
    if (Left() < 4) return false;
    *value = (int32_t)((uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24);
    at += 4;
    return true;
  }
  // A NUL-ended name wholly inside the image.
  bool Name(const char** name) {
    // The search stops at end. The name handed out points into the image, so it lasts only as long
    // as the buffer.
    const void* nul = std::memchr(at, 0, Left());
    if (!nul) return false;
    *name = (const char*)at;
    at = (const uint8_t*)nul + 1;
    return true;
  }
};

// The smallest entry: an empty name, its NUL, a pitch and a volume.
constexpr size_t SmallestEntry = 1 + 4 + 4;

template <typename T>
T* PoolArray(size_t count) {
  // At least one element is asked for, so null means a failed allocation and a bank of 0 voices
  // still gets a non-null Table.
  return (T*)LevelPool_Alloc(std::max<size_t>(count, 1) * sizeof(T));
}

// Walks the slots after the magic. Without a bank it only checks that every
// count and name lies inside the image; with one it builds the tables,
// leaving out entries whose sample cannot be had.
bool WalkBank(const uint8_t* bytes, size_t size, VoiceBank* build, const char* directory) {
  BankReader r{bytes + sizeof BankMagic, bytes + size};
  int32_t voices, categories;
  if (!r.Int(&voices) || !r.Int(&categories)) return false;
  if (voices < 0 || categories < 0 || voices > VOICE_BANK_MAX_VOICES || categories > VOICE_BANK_MAX_CATEGORIES)
    return false;
  // Every slot holds at least its count.
  if ((uint64_t)voices * (uint64_t)categories > r.Left() / 4) return false;
  VoiceSlot** table = build ? PoolArray<VoiceSlot*>((size_t)voices) : nullptr;
  if (build && !table) return false;
  for (int32_t v = 0; v < voices; v++) {
    VoiceSlot* slots = build ? PoolArray<VoiceSlot>((size_t)categories) : nullptr;
    if (build && !slots) return false;
    if (build) table[v] = slots;
    for (int32_t c = 0; c < categories; c++) {
      int32_t count;
      // Ties the count to the bytes left before it sizes an allocation: with 90 bytes left, 90 / 9
      // allows 10 entries at most.
      if (!r.Int(&count) || count < 0 || (size_t)count > r.Left() / SmallestEntry) return false;
      VoiceEntry* entries = build && count > 0 ? PoolArray<VoiceEntry>((size_t)count) : nullptr;
      if (build && count > 0 && !entries) return false;
      int32_t usable = 0;
      for (int32_t e = 0; e < count; e++) {
        const char* name;
        int32_t pitch, volume;
        if (!r.Name(&name) || !r.Int(&pitch) || !r.Int(&volume)) return false;
        if (!build) continue;
        loaded_sound* sound = GetLoadedSound((std::string(directory) + name).c_str());
        // Found samples are packed to the front: if the third of five is missing, four stand at
        // 0..3 and Count is 4.
        if (sound) entries[usable++] = VoiceEntry{sound, pitch, volume};
      }
      if (build) slots[c] = VoiceSlot{usable, entries, SOUND_NONE};
    }
  }
  // The bank is filled in last, so a failed allocation above leaves it unloaded.
  if (build) {
    build->Voices = voices;
    build->Categories = categories;
    build->Table = table;
  }
  return true;
}

}  // namespace

int VoiceBank_LoadImage(VoiceBank* bank, const uint8_t* bytes, size_t size, const char* directory) {
  if (!bank || bank->Table || !bytes || size < sizeof BankMagic || std::memcmp(bytes, BankMagic, sizeof BankMagic))
    return 0;
  // The whole image is checked before any sample is looked up or any table made.
  if (!WalkBank(bytes, size, nullptr, directory)) return 0;
  return WalkBank(bytes, size, bank, directory ? directory : "") ? 1 : 0;
}

void VoiceBank_Load(VoiceBank* bank, const char* file, const char* directory) {
  if (bank->Table) return;
  std::string path = std::string("fastfile/") + file;
  FILE* f = GameFile_Open(path.c_str(), FILEMODE_READONLY, FILELOC_DATA);
  if (!f) {
    dx_line_log(79, "scream");
    dx_strf_log("Failed to open %s", path.c_str());
    return;
  }
  uint8_t* bytes = nullptr;
  // Size stays -1 after a failed seek; then, as with an empty file, bytes stays null and the bank
  // is not loaded.
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size > 0 && std::fseek(f, 0, SEEK_SET) == 0) bytes = (uint8_t*)AllocMem((size_t)size);
  bool read = bytes && std::fread(bytes, 1, (size_t)size, f) == (size_t)size;
  GameFile_Close(f);
  if (read) VoiceBank_LoadImage(bank, bytes, (size_t)size, directory);
  // The built entries hold no pointers into the image, so the buffer can go.
  FreeMem(bytes);
}

void VoiceBank_LoadMarine() { VoiceBank_Load(&MarineVoiceBank, "marsound.dat", "npc\\marinevoice\\"); }
void VoiceBank_LoadOzrak() { VoiceBank_Load(&OzrakVoiceBank, "OzrakSound.dat", "npc\\ozrakvoice\\"); }
void VoiceBank_LoadVorrak() { VoiceBank_Load(&VorrakVoiceBank, "VorrSound.dat", "npc\\vorrakvoice\\"); }
void VoiceBank_LoadQueen() { VoiceBank_Load(&QueenVoiceBank, "QueenSound.dat", "npc\\queenvoice\\"); }

int VoiceBank_Play(VoiceBank* bank, int voice, int category, int pitch, int32_t* handle, const Vector* position) {
  if (!bank || !bank->Table || voice < 0 || voice >= bank->Voices || category < 0 || category >= bank->Categories ||
      (handle && *handle != -1))
    return 0;
  VoiceSlot& slot = bank->Table[voice][category];
  if (slot.Count <= 0) return 0;
  int i = (int)(Random_Next() % slot.Count);
  // With three or more entries the choice avoids the slot's and the bank's last sound.
  if (slot.Count > 2) {
    // Walks the ring once from the random start: with four entries and i = 3 the order is 3, 0, 1,
    // 2. If no entry differs from both last sounds, as can happen with repeated samples, the first
    // pick stands.
    for (int k = 0; k < slot.Count; k++) {
      int j = (i + k) % slot.Count;
      int index = slot.Entries[j].Sound->Slot;
      if (index != slot.LastPlayed && index != bank->LastPlayed) {
        i = j;
        break;
      }
    }
  }
  const VoiceEntry& entry = slot.Entries[i];
  int index = entry.Sound->Slot;
  // The sum is taken in 64 bits and held at the ends of int, since two large pitches could
  // overflow.
  int entryPitch = (int)std::clamp<int64_t>((int64_t)pitch + entry.Pitch, INT_MIN, INT_MAX);
  if (position)
    GameSound_Start(index, "dvpe", position, (int)entry.Volume, entryPitch, handle);
  else
    GameSound_Start(index, "vpe", (int)entry.Volume, entryPitch, handle);
  slot.LastPlayed = index;
  bank->LastPlayed = index;
  return 1;
}

// Raises a positioned voice to the speaker's head; an offset left behind by
// a voice that started nothing would lift the next, unrelated sound.
static void PlayRaised(VoiceBank* bank, int offset, int voice, int category, int pitch, int32_t* handle,
                       const Vector* position) {
  GameSound_SetNextYOffset(position ? offset : 0);
  if (!VoiceBank_Play(bank, voice, category, pitch, handle, position)) GameSound_SetNextYOffset(0);
}

void Voice_PlayMarine(int voice, int category, int pitch, int32_t* handle, const Vector* position) {
  PlayRaised(&MarineVoiceBank, 2050, voice, category, pitch, handle, position);
}

void Voice_PlayOzrak(int voice, int category, int pitch, int32_t* handle, const Vector* position) {
  PlayRaised(&OzrakVoiceBank, category > 1 ? 2000 : 0, voice, category, pitch, handle, position);
}

void Voice_PlayVorrak(int voice, int category, int pitch, int32_t* handle, const Vector* position) {
  PlayRaised(&VorrakVoiceBank, category == 0 || category == 9 ? 0 : 2550, voice, category, pitch, handle, position);
}

void Voice_PlayQueen(int voice, int category, int pitch, int32_t* handle, const Vector* position) {
  PlayRaised(&QueenVoiceBank, category == 2 ? 0 : 5350, voice, category, pitch, handle, position);
}

// Frees nothing: it drops pointers that would dangle once the pool is emptied and lets the loaders
// build the banks again.
void VoiceBank_ForgetAll() {
  for (VoiceBank* bank : {&MarineVoiceBank, &OzrakVoiceBank, &VorrakVoiceBank, &QueenVoiceBank}) {
    if (!bank->Table) continue;
    bank->Table = nullptr;
    bank->Voices = 0;
    bank->Categories = 0;
  }
}
