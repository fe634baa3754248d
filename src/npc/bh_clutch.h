#pragma once
// The clutcher.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "win95/fixed.h"

// The level's set-up record of a clutcher (KEZGENER kind 3).
struct StrategyBlock;
// Places the clutcher holding the player in front of the camera for the frame.
void Clutcher_FollowPlayerFace(StrategyBlock* clutcher);

struct ClutcherTemplate {
  Vector Position;
  int32_t Zero;
  StrategyBlockName Name;
  int32_t Dormant;
  StrategyBlockName DeathTargetName;
  int32_t DeathRequest;
};
