#pragma once
// Trails, ripples, rain and special-effect blocks.

#include <cstdint>

struct DynBlock;
struct SfxBlock;

// Gives a special-effect block back to its pool; null is ignored.
void Sfx_ReturnBlock(SfxBlock* block);
// Level start and restart: puts the ten special-effect blocks on the free stack.
void Sfx_InitPool();
// Save block 14.
void TrailSegments_Save();
void TrailSegments_Load(const uint8_t* block);
// Cheat mode 12: moves TimeScale toward a target set by the creatures and explosions in view.
void TimeScale_AutoSlowdown();
// One trail segment behind a dynamics block (cheat mode 17).
void TrailSegment_AddFromDynamics(const DynBlock* block);
