#pragma once
// NPC voice banks: one bank file per speaking species lists, for every voice
// and category, a few samples with a pitch and a volume each. Playing picks
// a random entry that avoids repeating itself, raised to the speaker's head.
#include <cstddef>
#include <cstdint>

#include "win95/fixed.h"

struct loaded_sound;

struct VoiceEntry {
  loaded_sound* Sound;
  int32_t Pitch;   // 1536ths of an octave, added to the caller's pitch
  int32_t Volume;  // 0..127
};

struct VoiceSlot {
  int32_t Count;  // usable entries
  VoiceEntry* Entries;
  int32_t LastPlayed;  // game sound index, SOUND_NONE after loading
};

struct VoiceBank {
  int32_t Voices;
  int32_t Categories;
  VoiceSlot** Table;  // Voices arrays of Categories slots; null while unloaded
  int32_t LastPlayed;  // game sound index last played from the bank
};

extern VoiceBank MarineVoiceBank, OzrakVoiceBank, VorrakVoiceBank, QueenVoiceBank;

// The largest voice and category counts a bank may claim.
enum : int32_t { VOICE_BANK_MAX_VOICES = 4096, VOICE_BANK_MAX_CATEGORIES = 4096 };

// Loads "fastfile/" + file into an unloaded bank; samples are looked up as
// directory + the sample's name. Tables live in the level pool.
void VoiceBank_Load(VoiceBank* bank, const char* file, const char* directory);
// Builds an unloaded bank from a whole bank file image; 1 loaded, 0 when
// the image is no well-formed bank (the bank stays unloaded).
int VoiceBank_LoadImage(VoiceBank* bank, const uint8_t* bytes, size_t size, const char* directory);
void VoiceBank_LoadMarine();
void VoiceBank_LoadOzrak();
void VoiceBank_LoadVorrak();
void VoiceBank_LoadQueen();

// Plays one entry of the slot; nothing for an unloaded bank, a voice or
// category out of range, a handle that is not -1 or an empty slot.
// Answers 1 when the sound was handed to the game sounds.
int VoiceBank_Play(VoiceBank* bank, int voice, int category, int pitch, int32_t* handle, const Vector* position);
void Voice_PlayMarine(int voice, int category, int pitch, int32_t* handle, const Vector* position);
void Voice_PlayOzrak(int voice, int category, int pitch, int32_t* handle, const Vector* position);
void Voice_PlayVorrak(int voice, int category, int pitch, int32_t* handle, const Vector* position);
void Voice_PlayQueen(int voice, int category, int pitch, int32_t* handle, const Vector* position);

// Marks the four banks unloaded (their memory goes with the level pool);
// each keeps its LastPlayed.
void VoiceBank_ForgetAll();
