#pragma once
// The frame timer: the last frame's duration and the counters that tell
// frames apart.
#include <cstdint>

#include "win95/fixed.h"

extern Fixed FrameTime;          // scaled, clamped to 1..0x4000
extern Fixed PreviousFrameTime;  // FrameTime before the last tick
extern Fixed UnscaledFrameTime;  // before TimeScale, not clamped
extern Fixed TimeScale;          // 65536 = real time
extern int FrameCounter;         // ticks since the last reset
extern int ElapsedTimeUnits;     // 2048 per second of scaled game time

// Once at the end of every drawn frame.
void FrameTimer_Tick();
// After anything long that must not count as frame time.
void FrameTimer_Reset();
// The frame rate averaged over the last window of at least 500 ms.
int GetFramesPerSecond();

// The millisecond clock the timer reads; tests put a fake in its place.
typedef uint32_t (*MillisecondClock)();
void FrameTimer_SetClock(MillisecondClock clock);
// A test switch: every frame lasts ms milliseconds, however long it took
// (0: real time again).
void FrameTimer_UseFixedStep(int ms);
// The fixed frame's milliseconds, 0 while frames take their real time.
int FrameTimer_FixedStepMs();
uint32_t Platform_Milliseconds();
