#include "platform/frametimer.h"

#include <ctime>

#include "kez/bh_ais.h"

Fixed FrameTime = 4096;
Fixed PreviousFrameTime = 4096;
Fixed UnscaledFrameTime = 4096;
Fixed TimeScale = ONE_FIXED;
int FrameCounter;
int ElapsedTimeUnits;

static MillisecondClock Clock = Platform_Milliseconds;
static uint32_t LastTick;
static int32_t RateWindowMs;
static int32_t RateWindowFrames;
static int FrameRate;

uint32_t Platform_Milliseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}

void FrameTimer_SetClock(MillisecondClock clock) { Clock = clock ? clock : Platform_Milliseconds; }

void FrameTimer_Tick() {
  uint32_t now = Clock();
  // Unsigned difference taken as signed: the clock's wrap gives a small delta.
  int32_t delta = (int32_t)(now - LastTick);
  LastTick = now;

  RateWindowMs += delta > 0 ? delta : 0;
  RateWindowFrames++;
  if (RateWindowMs >= 500) {
    FrameRate = (RateWindowMs / 2 + RateWindowFrames * 1000) / RateWindowMs;
    RateWindowMs = 0;
    RateWindowFrames = 0;
  }
  if (delta <= 0) delta = 1;

  PreviousFrameTime = FrameTime;
  Fixed t = (Fixed)((int64_t)delta * 65536 / 1000);
  FrameTime = t;
  UnscaledFrameTime = t;
  if (TimeScale != ONE_FIXED) FrameTime = (Fixed)(((int64_t)t * TimeScale) >> 16);
  if (FrameTime > 0x4000) FrameTime = 0x4000;
  if (FrameTime <= 0) FrameTime = 1;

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
