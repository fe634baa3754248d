#pragma once
// The sentry gun.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "win95/fixed.h"

// The level's set-up record of a sentry gun (KEZGENER kind 9).
struct SentryGunTemplate {
  Vector Position;
  Euler Orientation;
  int32_t Rounds;  // INT32_MAX: unlimited
  int32_t Zero;
  int32_t Dormant;
  StrategyBlockName Name;
  StrategyBlockName DeathTargetName;
  int32_t DeathRequest;
};
