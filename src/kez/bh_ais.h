#pragma once
// AI services: AI modules, routing, obstacle avoidance and waypoints.
#include <cstdint>

#include "win95/fixed.h"

struct Module;
struct WaypointHeader;

// A node of the NPC navigation graph, in the level pool.
struct AIModule {
  int32_t Index;  // 1 upward; record 0 is a placeholder
  Vector Position;
  AIModule** Adjacency;  // null-ended
  Module** Modules;      // null-ended, the master module first
  WaypointHeader* Waypoints;
  uint32_t SearchStamp[2];
};

// The level's AI modules.
extern AIModule* AIModules;
extern int NumAIModules;

// Stamped into the route nodes a search visits; the frame timer resets it
// every frame.
extern int RouteSearchNumber;

// The auxiliary far positions of one AI module, relative to its position.
struct FarModuleLocList {
  int32_t Count;
  Vector* Positions;
};
// By AI module index; null until built.
extern FarModuleLocList* FarModuleLocs;

// Builds the far positions of the current module map (level start, after a switch).
void InitFarModuleLocs();
// Frees the far-location tables (level end).
void KillFarModuleLocs();

// 1 when the module takes part in point containment and activity.
int Module_CanContainObjects(const Module* module);
