#pragma once
// The queen.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "win95/fixed.h"

// The level's set-up record of the queen (KEZGENER kind 6).
struct QueenTemplate {
  Vector Position;
  int32_t Zero;
  StrategyBlockName Name;
  StrategyBlockName DeathTargetName;
  int32_t DeathRequest;
};
