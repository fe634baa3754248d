#pragma once
// The platform lift (behaviour type 18): a solid platform that rides
// between two heights, set off by the player, crushing what is under it on
// the way down and carrying what stands on it.
#include <cstdint>

#include "win95/fixed.h"

struct BehaviourFunctions;
struct DynBlock;
struct StrategyBlock;
struct TrackSound;

// Platform lift states.
enum : int32_t { PlatformLift_AtRest = 0, PlatformLift_AboutToMove = 1, PlatformLift_MovingUp = 2, PlatformLift_MovingDown = 3 };

// The behaviour data of a platform lift.
struct PlatformLiftStatus {
  Vector StartPosition;
  int32_t Top;     // the smaller y of the two ends
  int32_t Bottom;  // the larger y
  Fixed Timer;     // delay before moving
  int32_t State;
  TrackSound* MovingSound;
  TrackSound* StartSound;
  TrackSound* StopSound;
  int32_t Enabled;
  int32_t OneShot;
  int32_t NetworkCount;  // frames left in which the host reports the state
};

constexpr Fixed PlatformLiftDelay = 0x18000;  // 1.5 s
constexpr int32_t PlatformLiftSpeed = 5000;   // world units a second
constexpr int PlatformLiftSaveBytes = 376;

// Set-up from a PlatformLiftTemplate; answers the status block, or null
// (AllocationFailed) when it cannot be made.
void* PlatformLift_Init(StrategyBlock* sb, void* levelTemplate);
void PlatformLift_Update(StrategyBlock* sb);
// 1 when the player's object is the obstacle of one of the block's
// collision reports of this frame.
int PlatformLift_PlayerIsOn(const DynBlock* dyn);
void PlatformLift_Stop(StrategyBlock* sb);
// The host's answer to a client's request: starts only an enabled lift at
// rest (a disabled or spent lift stays where it is for every machine).
void PlatformLift_Activate(StrategyBlock* sb);
// A client takes over the host's state.
void PlatformLift_SetState(StrategyBlock* sb, int32_t state);
void PlatformLift_Save(StrategyBlock* sb);
void PlatformLift_Load(const uint8_t* block);

// The lift's messages, through a table so that a test can watch them; it
// starts out holding the message layer's builders.
struct PlatformLiftNetCalls {
  void (*AddLiftState)(StrategyBlock* lift);
  void (*AddLiftRequest)(StrategyBlock* lift);
};
extern PlatformLiftNetCalls PlatformLiftNet;
void PlatformLiftNet_Reset();

extern const BehaviourFunctions PlatformLiftBehaviour;
