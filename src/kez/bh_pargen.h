#pragma once
// Particle generators and placed hierarchies.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "kez/hmodel.h"
#include "win95/fixed.h"

struct BehaviourFunctions;
struct PlacedHierarchyEvent;
struct PlacedHierarchySequence;
struct PlacedHierarchySound;
struct PlacedHierarchyTemplate;
struct StrategyBlock;
struct TrackSound;

// Built by SetupParticleGenerators (type 67).
struct ParticleGeneratorTemplate {
  StrategyBlockName Name;
  StrategyBlockName ParentName;  // all zero for none
  Vector Position;
  Matrix Orientation;  // particles leave along its third axis
  int32_t Kind;        // 0 sparks, 1, 2, 3 streams
  TrackSound* Sound;   // or null
  Fixed Period;        // between bursts (kind 0) or particles (1..3)
  int32_t Probability;  // of a burst, against a random 16-bit number
  int32_t Speed;
  uint32_t Active;  // bit 0 on at start
};

struct ParticleGeneratorStatus {
  int32_t BehaviourType;  // 67
  Vector Position;
  Matrix Orientation;
  Vector ParentOffset;          // in the parent's frame
  Matrix RelativeOrientation;   // to the parent's
  int32_t Kind;
  TrackSound* Sound;
  StrategyBlock* Parent;  // or null
  Fixed Timer;
  Fixed Period;
  int32_t Probability;
  int32_t Speed;
  uint32_t Flags;  // bit 0 active
};

// The behaviour data of a placed hierarchy (type 59).
struct PlacedHierarchyStatus {
  int32_t BehaviourType;  // 59
  HModelController Model;
  PlacedHierarchySequence* Current;
  int32_t NumSequences;
  PlacedHierarchySequence* Sequences;
  const Vector* SoundPosition;  // the "SoundSource" section's world position, or the root's
  int32_t NumSounds;
  PlacedHierarchySound* Sounds;
  int32_t NumEvents;
  PlacedHierarchyEvent* Events;
};

constexpr int ParticleGeneratorSaveBytes = 124;
constexpr int PlacedHierarchySaveBytes = 28;  // + 4 per sound

// Particle kind of each generator kind.
int ParticleGen_ParticleKind(int generatorKind);

void* ParticleGen_Init(const ParticleGeneratorTemplate* t, StrategyBlock* sb);
void ParticleGen_Update(StrategyBlock* sb);
void ParticleGen_OnRequest(StrategyBlock* sb, int on);
void ParticleGen_Save(StrategyBlock* sb);
void ParticleGen_Load(const uint8_t* block);
void ParticleGen_Destroy(StrategyBlock* sb);

void* PlacedHierarchy_Init(const PlacedHierarchyTemplate* t, StrategyBlock* sb);
void PlacedHierarchy_Update(StrategyBlock* sb);
void PlacedHierarchy_OnRequest(StrategyBlock* sb, int on, int32_t extra);
void PlacedHierarchy_MakeNear(StrategyBlock* sb);
void PlacedHierarchy_StopSounds(StrategyBlock* sb);
void PlacedHierarchy_Destroy(StrategyBlock* sb);
void PlacedHierarchy_Save(StrategyBlock* sb);
void PlacedHierarchy_Load(const uint8_t* block);

extern const BehaviourFunctions ParticleGeneratorBehaviour;
extern const BehaviourFunctions PlacedHierarchyBehaviour;

// The level set-up, while the level file is copied.
void SetupParticleGenerators();
