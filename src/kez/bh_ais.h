#pragma once
// AI services: AI modules, routing, obstacle avoidance and waypoints.

// Stamped into the route nodes a search visits; the frame timer resets it
// every frame.
extern int RouteSearchNumber;

#include <cstdint>

#include "win95/fixed.h"

struct Module;
struct WaypointSet;

// One AI module: a group of rooms that the NPCs plan routes over. Record 0
// of the level's array is an empty placeholder.
struct AIModule {
  int32_t Index;
  Vector Position;        // the master module's world position
  AIModule** Adjacent;    // null-ended, or null
  Module** Modules;       // null-ended, master first
  WaypointSet* Waypoints;
  uint32_t SearchFrame;
  uint32_t SearchNumber;
};

// 1 when the module takes part in point containment and activity.
int Module_CanContainObjects(const Module* module);
