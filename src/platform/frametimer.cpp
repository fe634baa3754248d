#include "platform/frametimer.h"

#include <cstdint>
#include <ctime>

#include "npc/bh_ais.h"

Fixed FrameTime = 4096;
Fixed PreviousFrameTime = 4096;
Fixed UnscaledFrameTime = 4096;
Fixed TimeScale = ONE_FIXED;
int FrameCounter;
int ElapsedTimeUnits;

static MillisecondClock Clock = Platform_Milliseconds;
static uint32_t LastTick;
static int64_t RateWindowMs;
static int32_t RateWindowFrames;
static int FrameRate;

uint32_t Platform_Milliseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}

void FrameTimer_SetClock(MillisecondClock clock) { Clock = clock ? clock : Platform_Milliseconds; }

static uint32_t FixedStepNow, FixedStepMs;
static uint32_t FixedStepClock() { return FixedStepNow += FixedStepMs; }

void FrameTimer_UseFixedStep(int ms) {
  FixedStepMs = ms > 0 ? (uint32_t)ms : 0;
  FrameTimer_SetClock(ms > 0 ? FixedStepClock : nullptr);
}

int FrameTimer_FixedStepMs() { return (int)FixedStepMs; }

void FrameTimer_Tick() {
  uint32_t now = Clock();
  // Unsigned difference taken as signed: the clock's wrap gives a small delta.
  int32_t delta = (int32_t)(now - LastTick);
  LastTick = now;

  RateWindowMs += delta > 0 ? delta : 0;
  RateWindowFrames++;
  if (RateWindowMs >= 500) {
    FrameRate = (int)((RateWindowMs / 2 + (int64_t)RateWindowFrames * 1000) / RateWindowMs);
    RateWindowMs = 0;
    RateWindowFrames = 0;
  }
  if (delta <= 0) delta = 1;

  PreviousFrameTime = FrameTime;
  // In 64 bits up to the clamp: a stall of hours is more Fixed seconds than
  // an int32 holds, and must clamp to a quarter second, not wrap. Beyond
  // the largest Fixed the clamp comes out the same, so t stops there.
  int64_t t = (int64_t)delta * 65536 / 1000;
  if (t > INT32_MAX) t = INT32_MAX;
  UnscaledFrameTime = (Fixed)t;
  int64_t scaled = (t * TimeScale) >> 16;
  FrameTime = (Fixed)(scaled > 0x4000 ? 0x4000 : scaled <= 0 ? 1 : scaled);

  FrameCounter++;
  ElapsedTimeUnits += FrameTime >> 5;
  RouteSearchNumber = 0;
}

void FrameTimer_Reset() {
  LastTick = Clock();
  FrameCounter = 0;
  ElapsedTimeUnits = 0;
  RouteSearchNumber = 0;
  FrameTime = PreviousFrameTime = UnscaledFrameTime = 4096;
}

int GetFramesPerSecond() { return FrameRate; }
