#pragma once
// Death volumes, fans, power cables and pheromone sources.
#include <cstdint>

#include "win95/fixed.h"

struct TrackController;

// Behaviour data of a fan (type 55).
struct FanStatus {
  int32_t BehaviourType;  // 55
  int32_t SwitchedOff;    // 1 off or slowing down, 0 on
  TrackController* Track;
  Fixed SpinUpRate;
  Fixed SpinDownRate;
  Fixed Speed;  // 0..1.0
  Vector BlowDirection;
  Fixed BlowStrength;
  Fixed Force;  // speed x strength; blows on objects in front of the fan
};

// The level set-up, while the level file is copied.
void SetupPowerCables();
