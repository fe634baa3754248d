#pragma once
// The marine's motion tracker.
#include <cstdint>

#include "win95/fixed.h"

struct StrategyBlock;

constexpr int MaxTrackerBlips = 10;
struct TrackerBlip {
  int32_t X, Z;     // the world position at detection
  Fixed Intensity;  // 1.0 at detection
};

// The tracker's state; it outlives levels.
struct MotionTrackerState {
  TrackerBlip Blips[MaxTrackerBlips];
  int32_t BlipCount;
  Fixed SweepRadius;  // a fraction of the range 30000
  Fixed PreviousSweepRadius;
  uint8_t PingArmed;
  int32_t PingSound;  // -1 none
  Fixed SweepPause;
  int32_t TrackerDistance;  // world units
  uint8_t TrackerDigits[4];  // tens, hundreds, thousands, ten-thousands
};
extern MotionTrackerState MotionTracker;

// The sweep speed and the ping volume (MOTIONTRACKERSPEED and
// MOTIONTRACKERVOLUME), 1.0 by default.
extern Fixed MotionTrackerSpeed;
extern Fixed MotionTrackerVolume;

// The tracker's range in world units.
constexpr int32_t TrackerRange = 30000;

// One frame of the tracker: sweep, detection, ping, digits, blips.
void MotionTracker_Update();
// Adds this frame's new blips; the smallest distance among them, or 30000.
int MotionTracker_FindBlips();
// 1 when the object would show on the tracker, distance and direction apart.
int Object_IsMoving(const StrategyBlock* sb);
// The digits 0 (a marine's level start).
void MotionTracker_ClearDigits();
// The whole state back to its start (tests).
void MotionTracker_Reset();
