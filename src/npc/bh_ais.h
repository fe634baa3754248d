#pragma once
// AI services: the AI-module graph with its entry points and far positions,
// the navigation records every NPC embeds, waypoints and level paths.
#include <cstdint>

#include "win95/fixed.h"

struct Module;
struct StrategyBlock;

// ------------------------------------------------------------------ waypoints

// A waypoint's link to another waypoint of the same set.
struct WaypointLink {
  int32_t Index;
  int32_t Flags;  // WaypointLinkFlag_...
};
enum : int32_t {
  WaypointLinkFlag_Disabled = 0x1,
  WaypointLinkFlag_ModeOneOnly = 0x4,
  WaypointLinkFlag_RandomPoint = 0x8,
};

// One waypoint of an AI module, in the level pool; coordinates relative to
// the AI module's position.
struct Waypoint {
  Vector Centre;
  Vector MaxExtent;  // added to the centre: the box's high corner
  Vector MinExtent;  // added to the centre: the box's low corner
  int32_t Word;
  uint32_t RouteState;  // low 14 bits the search's signed route value, bit 14 touched, bit 15 target
  int32_t NumLinks;
  WaypointLink* Links;  // null when there are none
  uint8_t Cost;         // the weight of passing through
  uint8_t Unused[7];
};

struct WaypointHeader {
  int32_t NumWaypoints;
  Waypoint* Waypoints;
};

// The result of the last waypoint route search, shared by every NPC.
struct WaypointRoute {
  int32_t Cost;  // 65536: none
  Waypoint* Start;
  Waypoint* Next;
  Waypoint* End;
  WaypointLink* Link;
  int32_t Mode;
};
extern WaypointRoute LastWaypointRoute;

// ----------------------------------------------------------------- AI modules

// An entry point into an AI module from a neighbour (FarLocsTable).
struct AIModuleEntry {
  Vector Position;    // relative to the AI module entered
  int32_t FromIndex;  // the AI module it is entered from
  uint32_t Flags;     // AIModuleEntry_OzrakOnly
};
static_assert(sizeof(AIModuleEntry) == 20);
enum : uint32_t { AIModuleEntry_OzrakOnly = 0x1 };

struct EntryPointArray {
  int32_t Count;
  AIModuleEntry* EntryPoints;
};

// A node of the NPC navigation graph, in the level pool. Record 0 is a
// placeholder that fails AIModule_IsValid.
struct AIModule {
  int32_t Index;
  Vector Position;       // of the master module; entry points and far positions are relative to it
  AIModule** Adjacency;  // null-ended, or null
  Module** Modules;      // null-ended, the master module first
  WaypointHeader* Waypoints;
  uint32_t SearchStamp[2];  // FrameCounter and RouteSearchNumber of the search that visited it
};

// The level's AI modules.
extern AIModule* AIModules;
extern int NumAIModules;
// Per AI module (by index) its entry points; AllocMem, freed by KillFarModuleLocs.
extern EntryPointArray* FarLocsTable;
extern int FarLocsCount;  // the table's entries: the AI modules when it was made

// Stamped into the AI modules a search visits; the frame timer resets it
// every frame.
extern int RouteSearchNumber;

// The auxiliary far positions of one AI module, relative to its position.
struct FarModuleLocList {
  int32_t Count;
  Vector* Positions;
};
// By AI module index; null until built.
extern FarModuleLocList* FarModuleLocs;

// Door kinds of a module's own object.
enum : int { DoorKind_None = 0, DoorKind_Proximity = 1, DoorKind_Lift = 2, DoorKind_Request = 3 };

// 1 when the pointer is not null and the record has a module list.
int AIModule_IsValid(const AIModule* ai);
int AIModule_AdjacencyCount(const AIModule* ai);
// The door kind of the module's object (behaviour types 12, 13, 14 give 1, 2, 3).
int Module_DoorKind(const Module* module);
// The door kind of the first module of the list that has a door.
int AIModule_DoorKind(const AIModule* ai);
// Whether its door lets NPCs (and pheromones) through: no door, an unlocked
// proximity door, an open lift or request door.
int AIModule_IsPassable(const AIModule* ai);
// 1 when any of its modules is active or visible this frame.
int AIModule_IsNear(const AIModule* ai);
// 1 when the module takes part in point containment and activity.
int Module_CanContainObjects(const Module* module);
// The point lies within the module's box widened by 50 on every side.
int Module_ContainsPointLoose(const Module* module, const Vector* point);
// The entry of `entered` used from `left`, or null.
const AIModuleEntry* FarModuleLocs_FindEntry(const AIModule* entered, const AIModule* left);
// The entry exists and is not Ozrak-only, unless ozrakOnlyAllowed.
int AIModule_CanPass(const AIModule* entered, const AIModule* left, int ozrakOnlyAllowed);
// What diagnostics call the AI module: its master module's name, else its
// label (written into label).
const char* AIModule_Name(const AIModule* ai, char (&label)[5]);

// Builds the far positions of the current module map (level start, after a
// switch); an allocation failure leaves the AI modules without any.
void InitFarModuleLocs();
// Frees the far positions and FarLocsTable (switch, level end).
void KillFarModuleLocs();

// ------------------------------------------------------- navigation records

// Obstruction and steering state.
struct NpcNavigation {
  int32_t BlockedFrames;
  Vector SideStepDirection;
  Vector LastSteeringTarget;
  Vector LastSteeringDirection;
  int32_t Reversals;
  AIModule* LeftOutModule;
};

// The AI module to head for.
struct NpcRoute {
  int32_t AIModuleIndex;  // where the route was planned; -1 for none
  Vector Point;           // an entry point into the chosen neighbour
};
static_assert(sizeof(NpcRoute) == 16);

// Three-phase obstacle avoidance.
struct NpcAvoidance {
  Vector AvoidDirection;
  Vector BlockedDirection;
  Vector StartPosition;
  Vector ContactNormal;
  int32_t DistanceToGo;  // 3000 for scenery, 2000 for another object
  Fixed Timer;           // 5 s at each phase change
  StrategyBlock* Obstacle;  // null for the level
  int32_t Phase;            // 0 none, 1 first side step, 2 second, 3 probing
  int32_t SmashAmmo;        // 55 for types 4 and 6, else 25
  int32_t ProbeStep;        // 0..9 probing, 10 chosen
  Vector FirstProbeDirection;
  Vector ProbeOrigin;
  Vector ProbeDirection;
  Matrix ProbeRotation;
  Vector BestProbeDirection;
  int32_t BestFreeDistance;
  int32_t BestProbeStep;  // +k forward ray of step k, -k backward, 0 none
};

// Steering inside an AI module with waypoints.
struct WaypointState {
  Waypoint* CountedStart;
  Waypoint* Destination;
  WaypointLink* Link;
  Vector SteeringPoint;  // relative to the AI module's position
};
