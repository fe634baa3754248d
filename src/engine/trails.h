#pragma once
// Trails, ripples, rain and special-effect blocks.
#include <cstdint>

// Level start and restart: puts the ten special-effect blocks on the free stack.
void Sfx_InitPool();
// Save block 14.
void TrailSegments_Save();
void TrailSegments_Load(const uint8_t* block);
// Cheat mode 12: moves TimeScale toward a target set by the creatures and explosions in view.
void TimeScale_AutoSlowdown();
