#pragma once
// Debris, fragments and floating props.

#include <cstdint>

#include "win95/fixed.h"

struct MapBlock;
struct StrategyBlock;

// The shape of that name (map-block type 0) into a template; -1 when no shape has the name.
void ObjectTemplate_SetShapeByName(MapBlock* description, const char* shapeName);
// Breaks the object's shape into shape fragments by its fragment table.
void Debris_FragmentObject(StrategyBlock* sb);
// 1 while fewer than 746 display blocks and 996 objects are in use:
// fragmentation makes pieces only then.
int Debris_LimitsAllow();
// One of the break sounds 99..103 at the point.
void Debris_PlayBreakSound(const Vector* point);
// The per-frame step of every flying piece (types 20, 23, 24, 26, 38).
void Debris_PieceFrame(StrategyBlock* sb);
// Floating props bob on the level's water surface (also flares).
void FloatingProp_Update(StrategyBlock* sb);
// The level's water height by its file name.
int32_t Debris_WaterHeight();
constexpr int FragmentSaveBytes = 400;
constexpr int ModelFragmentSaveBytes = 408;
void Fragment_Save(StrategyBlock* sb);
void Fragment_Load(const uint8_t* block);
void ModelFragment_Save(StrategyBlock* sb);
void ModelFragment_Load(const uint8_t* block);
struct BehaviourFunctions;
extern const BehaviourFunctions DebrisPieceBehaviour;
extern const BehaviourFunctions ShapeFragmentBehaviour;
extern const BehaviourFunctions ModelFragmentBehaviour;
extern const BehaviourFunctions FloatingPropBehaviour;
extern const BehaviourFunctions FlameBurstBehaviour;
// The behaviour data of a flame burst (behaviour type 25).
struct FlameBurstStatus {
  Fixed Timer;  // grows to 2.0 s
  int32_t ParticleCount;
};
void FlameBurst_Update(StrategyBlock* sb);
// At level start and restart.
void FloatingProp_CreateForLevel();
struct StrategyBlock;
// Breaks an object's shape into flying shape fragments.
void Debris_FragmentObject(StrategyBlock* sb);
// A piece of debris (behaviour type 26) of the named shape with a
// dynamics block of the template, living for lifetime; null when a pool
// or the memory ran out.
StrategyBlock* Debris_TakePiece(const char* shapeName, int dynTemplate, Fixed lifetime);
// One flying piece of debris from an explosion at the point, thrown along
// a quarter of the direction.
void Explosion_MakeDebrisPiece(const Vector* point, const Vector* direction);

#include <cstdint>

#include "kez/hmodel.h"

// The behaviour data of a model fragment (behaviour type 23): a detached
// section subtree flying off.
struct ModelFragmentStatus {
  Fixed Lifetime;   // removed below 0
  int32_t Spare;
  int32_t Weight;     // pending section loss (0x8000) applied at the frame's end
  int32_t Synthetic;  // 1 when the owner bled white (an android)
  HModelController Model;
  int32_t OwnerKind;     // behaviour type or creature kind it came from
  int32_t OwnerSubKind;
  int32_t OwnerWord;
  int32_t BounceSound;  // game sound on the first contact; 802 none
  int32_t Bounced;      // the bounce sound has played during this contact
};

struct DisplayBlock;
struct StrategyBlock;

// A section and its subtree fly off as a model fragment of their own
// (taken over through HModel_DetachSubtree); the new display block, or null
// when no object could be made. detachResult (when given) receives the part bits.
DisplayBlock* Debris_FragmentHierarchy(StrategyBlock* owner, HModelSection* section, const Vector* position,
                                       const Matrix* orientation, uint32_t* detachResult, int impulseShift);

// A section destroyed with the blow-apart effect bursts at its world
// position plus the direction (null: at the section): its children fly off
// and blood bursts out. flags gains the moved sections' template bits (bit
// 1: the owner must die).
void Debris_BlowApartSection(StrategyBlock* owner, HModelSection* section, const Vector* direction, uint32_t* flags);

// Breaks an object's shape into flying shape fragments.
void Debris_FragmentObject(StrategyBlock* sb);
