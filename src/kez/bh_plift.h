#pragma once
// The platform lift (behaviour type 18).
#include <cstdint>

#include "win95/fixed.h"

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
