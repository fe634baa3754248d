/*
 * Runs a circular sweep that grows from a small radius to the tracker's full range, pauses and
 * starts again, and keeps a short list of blips for moving objects ahead of the player that the
 * sweep has passed. MotionTracker_Update first draws and detects with the radii left by the last
 * frame, then settles the ping and digits, moves the sweep on, and at the end draws and fades the
 * blips. Detection compares the present radius with the previous one, so the two have to be
 * stepped together. The state is shared through the global MotionTracker.
 */
#include "kez/tracker.h"

#include <algorithm>
#include <cstdlib>

#include "engine/dblocks.h"
#include "kez/bh_door.h"
#include "npc/npc_access.h"
#include "kez/dynblocks.h"
#include "kez/gamesound.h"
#include "kez/hud_draw.h"
#include "kez/strategy.h"
#include "net/ghosts.h"
#include "platform/frametimer.h"
#include "win95/trig_tables.h"

MotionTrackerState MotionTracker = {{}, 0, 2200, 2200, 1, -1, 0, 0, {}};
Fixed MotionTrackerSpeed = ONE_FIXED;
Fixed MotionTrackerVolume = ONE_FIXED;

namespace {

// Distances scaled so that the range 30000 becomes 1.0.
constexpr int64_t RangeScale = 143165;

// Avoids a square root by adding a third of the shorter side to the longer one: 4000 and 3000 give
// 5000, while 3000 and 3000 give 4000 against a true 4243.
int32_t ApproxDistance(int32_t a, int32_t b) {
  a = std::abs(a);
  b = std::abs(b);
  return std::max(a, b) + std::min(a, b) / 3;
}

int32_t ScaleToRange(int32_t d) { return (int32_t)(d * RangeScale / 65536); }

const DynBlock* PlayerDyn() {
  const StrategyBlock* sb = PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr;
  return sb ? sb->DynPtr : nullptr;
}

// The player's yaw sine and cosine, scaled to the range.
void ScaledHeading(const DynBlock* player, int32_t* sy, int32_t* cy) {
  const Angle y = player->Angles.y & 4095;
  *sy = (int32_t)(SineTable[y] * RangeScale / 65536);
  *cy = (int32_t)(CosineTable[y] * RangeScale / 65536);
}

bool SamePosition(const DynBlock* d) {
  return d->Position.x == d->PrevPosition.x && d->Position.y == d->PrevPosition.y &&
         d->Position.z == d->PrevPosition.z;
}

}  // namespace

// A type without a case of its own counts as moving, and so does a door or ghost whose data is
// null. A door is at rest only in its open or closed state.
int Object_IsMoving(const StrategyBlock* sb) {
  switch (sb->BehaviourType) {
    case 39:
    case 58: return 0;
    default: break;
  }
  if (sb->ObjectFlags & 0x20) return 0;
  switch (sb->BehaviourType) {
    case 4:
      return Npc_IsDormantOzrak(sb) ? 0 : 1;
    case 12: {
      const ProximityDoorData* d = static_cast<const ProximityDoorData*>(sb->DataPtr);
      return d && (d->State == DoorState_Open || d->State == DoorState_Closed) ? 0 : 1;
    }
    case 18: return sb->DynPtr && SamePosition(sb->DynPtr) ? 0 : 1;
    case 40: {
      const NetGhostData* d = static_cast<const NetGhostData*>(sb->DataPtr);
      return d && d->Kind == 3 && sb->DynPtr && SamePosition(sb->DynPtr) ? 0 : 1;
    }
    default: return 1;
  }
}

int MotionTracker_FindBlips() {
  MotionTrackerState& t = MotionTracker;
  const DynBlock* player = PlayerDyn();
  if (NumActiveStrategyBlocks <= 0 || !player) return TrackerRange;
  int32_t sy, cy;
  ScaledHeading(player, &sy, &cy);
  const int32_t r = t.SweepRadius, p = t.PreviousSweepRadius;
  int result = TrackerRange;
  for (int i = NumActiveStrategyBlocks - 1; i >= 0 && t.BlipCount < MaxTrackerBlips; i--) {
    const StrategyBlock* sb = ActiveStrategyBlocks[i];
    const DynBlock* dyn = sb ? sb->DynPtr : nullptr;
    if (!dyn) continue;
    if ((dyn->Flags & DynFlag_Frozen) && !(dyn->Flags & DynFlag_NotProcessed)) continue;
    if (!Object_IsMoving(sb)) continue;
    const int32_t dx = dyn->Position.x - player->Position.x, dz = dyn->Position.z - player->Position.z;
    if (std::abs(dx) > TrackerRange || std::abs(dz) > TrackerRange) continue;
    if ((int64_t)sy * dx + (int64_t)cy * dz < 0) continue;
    const int32_t d = ApproxDistance(dx, dz);
    const int32_t m = ScaleToRange(d);
    if (m > r) continue;
    bool fresh = p < m;
    // A blip is new when it lies between the previous and the present radius, or when it slipped
    // from outside the previous radius to inside it since last frame, which the band test alone
    // would miss.
    if (!fresh && m < p) {
      const int32_t before = ApproxDistance(dyn->PrevPosition.x - player->PrevPosition.x,
                                            dyn->PrevPosition.z - player->PrevPosition.z);
      fresh = ScaleToRange(before) > p;
    }
    if (!fresh) continue;
    t.Blips[t.BlipCount++] = {dyn->Position.x, dyn->Position.z, ONE_FIXED};
    result = std::min(result, (int)d);
  }
  return result;
}

void MotionTracker_Update() {
  MotionTrackerState& t = MotionTracker;
  DrawMotionTrackerIfReady(t.SweepRadius);
  const int volume = (int)((int64_t)MotionTrackerVolume * 127 / 65536);

  if (t.PingArmed) {
    const int n = MotionTracker_FindBlips();
    // An answer of 30000 means no new blip. The first blip of a sweep sets the distance and
    // disarms the ping, so the digits hold until the pause ends.
    if (n < TrackerRange) {
      t.TrackerDistance = n;
      t.PingArmed = 0;
      if (t.PingSound == -1) {
        const int64_t f = (int64_t)n * RangeScale / 65536;
        // The sound goes by thirds of the range: 9999 units scale to 21843 and give 95, 15000 to
        // 32767 and give 58, 20000 to 43690 and give 96.
        const int sound = f <= 21844 ? 95 : f <= 43689 ? 58 : 96;
        GameSound_Start(sound, "ev", &t.PingSound, volume);
      }
    } else if (t.BlipCount == 0) {
      t.TrackerDistance = (int32_t)((int64_t)t.SweepRadius * TrackerRange / 65536);
    }
  } else {
    MotionTracker_FindBlips();
  }

  const int32_t d = t.TrackerDistance;
  t.TrackerDigits[0] = (uint8_t)((d / 10) % 10);
  t.TrackerDigits[1] = (uint8_t)((d / 100) % 10);
  t.TrackerDigits[2] = (uint8_t)((d / 1000) % 10);
  t.TrackerDigits[3] = (uint8_t)((d / 10000) % 10);

  if (t.SweepPause != 0) {
    t.SweepPause -= 2 * FrameTime;
    // A pause that ends exactly on 0 ends too: left at 0 it would start the
    // next sweep without the restart and never ping again.
    if (t.SweepPause <= 0) {
      t.SweepPause = 0;
      GameSound_Start(57, "v", volume);
      t.SweepRadius = t.PreviousSweepRadius = 2200;
      t.PingArmed = 1;
    }
  } else {
    t.PreviousSweepRadius = t.SweepRadius;
    if (t.SweepRadius < ONE_FIXED) {
      const Fixed h = Fixed_Mul(MotionTrackerSpeed, ONE_FIXED / 2);
      // At speed 1.0 the radius grows by 1.0 per 1.0 of FrameTime up to the half, then by 2.0.
      const Fixed rate = t.SweepRadius <= ONE_FIXED / 2 ? h : 2 * h;
      t.SweepRadius = std::min<int64_t>(ONE_FIXED, t.SweepRadius + ((int64_t)rate * 2 * FrameTime >> 16));
    } else {
      t.SweepRadius = 0;
      t.SweepPause = ONE_FIXED;
    }
  }

  if (const DynBlock* player = PlayerDyn()) {
    int32_t sy, cy;
    ScaledHeading(player, &sy, &cy);
    for (int i = 0; i < t.BlipCount; i++) {
      const TrackerBlip& b = t.Blips[i];
      const int32_t dx = b.X - player->Position.x, dz = b.Z - player->Position.z;
      // The stored world position is turned into the player's present heading, so a blip shifts as
      // the player moves. With the scaled sines, 15000 units straight ahead come out as 32767.
      const int64_t f = ((int64_t)sy * dx + (int64_t)cy * dz) >> 16;
      const int64_t s = ((int64_t)cy * dx - (int64_t)sy * dz) >> 16;
      if (f < 0 || f > INT32_MAX || std::abs(s) > INT32_MAX) continue;
      if (ApproxDistance((int32_t)s, (int32_t)f) < ONE_FIXED)
        DrawMotionTrackerBlipIfReady((Fixed)s, (Fixed)f, b.Intensity);
    }
  }

  const int32_t fade = (int32_t)((int64_t)FrameTime * ((MotionTrackerSpeed / 2) / 3) / 65536);
  for (int i = t.BlipCount - 1; i >= 0; i--) {
    t.Blips[i].Intensity -= fade;
    // Because the loop runs from the end down, the blip moved into the gap has already been faded
    // this frame.
    if (t.Blips[i].Intensity < 0) t.Blips[i] = t.Blips[--t.BlipCount];
  }
}

void MotionTracker_ClearDigits() {
  for (uint8_t& d : MotionTracker.TrackerDigits) d = 0;
}

void MotionTracker_Reset() { MotionTracker = {{}, 0, 2200, 2200, 1, -1, 0, 0, {}}; }
