#pragma once
// Placed sounds and the self-destruct timer.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "win95/fixed.h"

struct BehaviourFunctions;
struct StrategyBlock;
struct loaded_sound;

// The set-up record of a placed sound (type 52); the status block is a copy
// with its own handle and flags.
struct PlacedSoundTemplate {
  Vector Position;
  int32_t InnerRange;
  int32_t OuterRange;
  int32_t Volume;  // 0..127
  int32_t Pitch;   // 1536 per octave
  int32_t Handle;  // -1 when not playing (status only)
  char* FileName;  // as the level gives it; the status owns its copy
  loaded_sound* Sound;  // null when the file failed to load
  int32_t FirstFrame;   // status only: 1 until the first update
  uint32_t Flags;       // bit 0 on, bit 1 loop
};
typedef PlacedSoundTemplate PlacedSoundStatus;
enum : uint32_t { PlacedSound_On = 0x1, PlacedSound_Loop = 0x2 };

// Type 64.
struct SelfDestructTemplate {
  StrategyBlockName Name;
  Fixed Time;  // seconds
};
struct SelfDestructStatus {
  int32_t BehaviourType;  // 64
  Fixed Timer;
  int32_t Running;
};

constexpr int PlacedSoundSaveBytes = 24;
constexpr int SelfDestructSaveBytes = 28;

void* PlacedSound_Init(const PlacedSoundTemplate* t, StrategyBlock* sb);
void PlacedSound_Update(StrategyBlock* sb);
void PlacedSound_OnRequestOn(StrategyBlock* sb);
void PlacedSound_OnRequestOff(StrategyBlock* sb);
void PlacedSound_Destroy(StrategyBlock* sb);
void PlacedSound_Save(StrategyBlock* sb);
void PlacedSound_Load(const uint8_t* block);

void* SelfDestruct_Init(const SelfDestructTemplate* t, StrategyBlock* sb);
void SelfDestruct_Update(StrategyBlock* sb);
void SelfDestruct_Save(StrategyBlock* sb);
void SelfDestruct_Load(const uint8_t* block);

extern const BehaviourFunctions PlacedSoundBehaviour;
extern const BehaviourFunctions SelfDestructBehaviour;

// A sound file a level names, looked up under the level's sound folder;
// null for a name that would leave the game data (absolute, or with a ".."
// part) or a file that cannot be had.
loaded_sound* LevelSound_Get(const char* name);

// A point of the level file in world units (each part times WorldScale).
Vector LevelScaledPoint(int32_t x, int32_t y, int32_t z);

// The level set-up, while the level file is copied.
void SetupSoundObjects();
