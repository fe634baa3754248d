#pragma once
// Doors: modules whose shape morphs between a closed and an open form. The
// proximity door (type 12) opens when someone is near and it is not locked,
// the lift door (13) on request from its lift, the switch door (14) on
// request, closing again after 4 seconds unless something stands in it.
// Bit Module_SightPasses of the module tells whether one can see through.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "engine/shapeanim.h"
#include "win95/fixed.h"

struct BehaviourFunctions;
struct Module;
struct PolygonItem;
struct TxAnimBlock;
struct StrategyBlock;

enum : int32_t { DoorState_Opening = 0, DoorState_Closing = 1, DoorState_Open = 2, DoorState_Closed = 3 };

// The morph a door owns, with the one frame it gives its module's map block.
struct DoorMorph {
  MorphControl Ctrl;
  MorphHeader Header;
  MorphFrameTable Table;
  MorphFrame Frame;  // closed shape, open shape
};

// Bits of ProximityDoorData::Flags.
enum : int32_t {
  DoorFlag_FarCreatureThrough = 0x1,
  DoorFlag_FarMarineThrough = 0x2,
  DoorFlag_MarineNear = 0x4,  // sounds take the option letter m
};

struct ProximityDoorData {
  int32_t BehaviourType;  // 12
  int32_t State;
  DoorMorph Morph;
  Fixed OpenTimer;
  int32_t Flags;
  int32_t HasLinkedObject;
  int32_t Locked;
  StrategyBlockName LinkedName;
  StrategyBlock* Linked;
  int32_t SoundHandle;  // the loop sound, -1 none
  int32_t PitchOffset;
  Fixed OpenSpeed;
  Fixed CloseSpeed;
};

struct LiftDoorData {
  int32_t BehaviourType;  // 13
  int32_t State;
  DoorMorph Morph;
  int32_t RequestedState;  // 2 open, 3 closed
  int32_t SoundHandle;
  Fixed OpenSpeed;
  Fixed CloseSpeed;
};

// Bits of SwitchDoorData::Requests.
enum : int32_t { SwitchDoorRequest_Open = 0x1, SwitchDoorRequest_Close = 0x2 };

struct SwitchDoorData {
  int32_t BehaviourType;  // 14
  int32_t State;
  DoorMorph Morph;
  StrategyBlockName LinkedDoorName;
  StrategyBlock* LinkedDoor;
  Fixed OpenTimer;
  int32_t Requests;
  int32_t SoundHandle;
  int32_t PitchOffset;
};

struct ModuleSwapData {
  int32_t BehaviourType;  // 50
  TxAnimBlock* TxAnimList;
  DoorMorph Morph;
  int32_t State;  // 0..9
  int32_t Shapes[4];  // A, B, C, D
  Fixed Counter;
  PolygonItem** SavedItems;  // shape D's own while it shows A's
  Vector** SavedNormals;
  StrategyBlockName LinkedDoorName;
  StrategyBlock* LinkedDoor;
};

// The screen fade the module swap drives (0..1.0) and whether it is shown.
extern Fixed ScreenFadeLevel;
extern int ScreenFadeOn;

constexpr int ProximityDoorSaveBytes = 44;
constexpr int LiftDoorSaveBytes = 40;
constexpr int SwitchDoorSaveBytes = 44;

// The pitch offset of a door whose open shape's largest x, y and z add up
// to size: (3000 - min(size, 8000)) / 16 rounded down from 3000 on, else 0.
int32_t Door_PitchOffset(int32_t size);

// Set-ups from the templates of the level loader; null (AllocationFailed
// set when memory ran out) when the data cannot be made.
void* ProximityDoor_Init(StrategyBlock* sb, void* levelTemplate);
void* LiftDoor_Init(StrategyBlock* sb, void* levelTemplate);
void* SwitchDoor_Init(StrategyBlock* sb, void* levelTemplate);

void ProximityDoor_Update(StrategyBlock* sb);
void LiftDoor_Update(StrategyBlock* sb);
void SwitchDoor_Update(StrategyBlock* sb);
// levelTemplate: a ModuleSwapTemplate.
void* ModuleSwap_Init(StrategyBlock* sb, void* levelTemplate);
void ModuleSwap_Update(StrategyBlock* sb);

// 1 when a character or thrown object is strictly inside the door's box.
int ProximityDoor_AnyoneNear(const Module* module, ProximityDoorData* door);

extern const BehaviourFunctions ProximityDoorBehaviour;
extern const BehaviourFunctions LiftDoorBehaviour;
extern const BehaviourFunctions SwitchDoorBehaviour;
extern const BehaviourFunctions ModuleSwapBehaviour;
