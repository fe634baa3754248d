#pragma once
// The game sound table and the play interface: every sound effect is named
// by an index into one table of 801 entries and plays in one of 120
// active-sound records. Callers reach OpenAL only through these operations.
#include <cstdint>

#include "win95/fixed.h"

enum : int {
  GAME_SOUND_COUNT = 801,
  SOUND_NONE = 802,            // no sound; also marks a free active-sound record
  FIRST_LOADED_SOUND = 191,    // below it the fixed sounds of the preload list
  ACTIVE_SOUND_COUNT = 120,
  ACTIVE_SOUNDS_IN_USE = 20,   // only records 0..19 are ever given to sounds
  MAX_SOUND_INSTANCES = 20,
  SOUND_PITCH_LIMIT = 6144,    // pitches are -6144..6144 in 1536ths of an octave
};

struct GameSoundEntry {
  int32_t Loaded;
  int32_t Instances;
  int32_t Volume;       // 0..127
  int32_t PitchOffset;  // the sample's reference pitch
  uint32_t Buffer;      // the back end's sample buffer, 0 for none
  int32_t Rate;         // sample rate in Hz shifted by PitchOffset
  char* Name;           // owned (AllocMem)
  Fixed Length;         // duration in seconds, at least 1
};

// Passed with the option letter "n" and kept in every record.
struct SoundPositionRecord {
  Vector Position;
  int32_t Reserved[3];
  int32_t InnerRange;  // full volume inside it
  int32_t OuterRange;  // silent at and beyond it
};
static_assert(sizeof(SoundPositionRecord) == 32);

// Bits of ActiveSound::Flags.
enum : uint32_t {
  SOUND_FLAG_LOOP = 1u << 0,
  SOUND_FLAG_POSITIONED = 1u << 1,
  SOUND_FLAG_PAUSED_FAR = 1u << 2,
  SOUND_FLAG_MARK = 1u << 3,
  SOUND_FLAG_NO_REVERB = 1u << 4,
};

struct ActiveSound {
  int32_t SoundIndex;  // SOUND_NONE when free
  int32_t Priority;    // 0 low, 1 high
  int32_t Volume;      // 0..127
  int32_t Pitch;
  int32_t* HandleVar;  // the caller's handle, set to -1 when the record is freed
  uint32_t Flags;
  SoundPositionRecord Position;
  int32_t YOffset;  // subtracted from y at the start and by GameSound_MoveTo
  uint32_t Source;  // the back end's source, kept for the life of the back end
  float SentPosition[3];
  float Velocity[3];
  int32_t PlayedMs;  // the sample's milliseconds played, counted by frames under a fixed frame step
};

extern GameSoundEntry GameSounds[GAME_SOUND_COUNT];
extern ActiveSound ActiveSounds[ACTIVE_SOUND_COUNT];

extern int SoundSystemStarted;
extern int GameSoundsEnabled;  // 0: GameSound_Start starts nothing
extern Fixed SoundFadeLevel;   // 0..0x10000
extern int SoundFadeState;     // 0 none, 1 fading in, 2 fading out slowly, 3 fading out
extern int SoundVolume;        // the player's effects volume 0..127
extern int AppliedMasterVolume;
extern int NextSoundYOffset;

void SoundSys_Start();
void SoundSys_Shutdown();
int SoundSys_IsStarted();

// Starts a sound; the options are letters read left to right, each
// consuming letter taking the next argument: "d" const Vector*, "n" const
// SoundPositionRecord*, "e" int32_t* handle, "p" int pitch, "P" int
// (ignored), "v" int volume; "h" high priority, "l" loop (and high), "m" the
// mark, "r" no reverb. Requests that cannot be met are dropped silently.
void GameSound_Start(int index, const char* options, ...);
// One of the sounds 39..42 at the point (impact sparks).
void GameSound_PlayRandomOf4At(const Vector* point);
void GameSound_Halt(int record);
void GameSound_HaltAll();
void GameSound_ChangeVolume(int record, int volume);
void GameSound_ChangePitch(int record, int pitch);
void GameSound_MoveTo(int record, const Vector* point);
void GameSound_SetPositionRecord(int record, const SoundPositionRecord* position);
void GameSound_SetNextYOffset(int offset);
void GameSound_FrameUpdate();
void GameSound_FadeIn();
void GameSound_FadeOutSlow();
void GameSound_FadeOut();
void GameSound_FullVolume();
void GameSound_UnloadAll();
// The index of a loaded entry of that name (the hint first), or SOUND_NONE.
int GameSound_IndexOfName(const char* name, int hint);

// Save block 19: one playing sound, after its object's block or free-standing.
void GameSound_SaveAttached(const int32_t* handle);
void GameSound_SaveLoose();
void GameSound_LoadAttached(int32_t* handle);
// block: a whole type-19 block whose size the save loader has checked.
void GameSound_LoadLoose(const uint8_t* block);

// Puts both tables and every global of the sound system back to their start
// values without touching the back end (tests).
void GameSound_ResetState();
