#pragma once
// Near routing: breadth-first searches over the AI-module graph, the choice
// of a wandering or an unvisited neighbour, the level paths patrolling NPCs
// follow, and the steering that finds the opening of an NPC's floor polygon
// through which its target lies.
#include <cstdint>

#include "npc/bh_ais.h"

struct Module;
struct StrategyBlock;

// index -1, point zero.
void NpcRoute_Clear(NpcRoute* route);

// The one queue every search shares: NumAIModules + 2 entries, made at the
// level start (and after a switch) so that no search allocates. The marks
// let each module in at most once and the start at most twice, so a search
// of any depth fits. Without it (before the level start, or when it could
// not be had) every search answers none.
void NearAi_InitRouteQueue();
void NearAi_FreeRouteQueue();
// Its entries (0 when there is none).
int NearAi_RouteQueueSize();

// The first step (a neighbour of start) of a shortest route to target
// within depth steps beyond the first: target itself when it is a
// neighbour, start when they are equal, null when there is none. Only
// valid, passable neighbours entered by an entry point (Ozrak-only ones
// when allowed) count; with visibility, only those that see start.
AIModule* NearAi_RouteToward(AIModule* start, AIModule* target, int depth, int visibility, int ozrakOnlyAllowed);
// The same without the visibility restriction.
AIModule* NearAi_NextModuleToward(AIModule* start, AIModule* target, int depth, int ozrakOnlyAllowed);
// Where the NPC retreats to from a threat in that AI module: the first
// neighbour of the first module depth steps from its own that the search
// from the threat left unmarked; null when the threat cannot reach it
// within depth (+1) steps.
AIModule* NearAi_FindModuleRoute(StrategyBlock* npc, AIModule* threat, int depth);

// A wandering destination: an entry point into a visible neighbour that is
// not low and not the navigation record's left-out module, drawn at
// random; with a heading (the last steering direction), never the one
// most nearly behind while another exists. The route stays cleared when
// there is none.
void Npc_PlanModuleRoute(StrategyBlock* npc, NpcRoute* route, NpcNavigation* navigation, int ozrakOnlyAllowed);
// The neighbour with the oldest player trail; among equals the one whose
// entry lies most nearly along the last steering direction.
AIModule* NearAi_ChooseUnvisitedModule(StrategyBlock* npc, NpcNavigation* navigation);

// The polygon the last floor-polygon search found, in the module's shape
// coordinates; overwritten by every search and steering call.
struct FloorPolygonBuffer {
  int32_t NumVertices;  // 3 or 4; 0 when none was found
  Vector Vertices[4];
};
extern FloorPolygonBuffer FloorPolygon;
// The index of the first up-facing polygon of the module's shape whose
// outline in x and z holds the point (world coordinates), its vertices in
// FloorPolygon; -1 and an empty buffer when there is none.
int Module_FindFloorPolygon(const Vector* point, const Module* module);

// How far a ray from origin along the unit direction runs before it meets
// the module's own display block (LosHit tells what it met); the range
// when it meets nothing, or the module has no display block.
constexpr int32_t NearAiRayRange = 50000;
int32_t NearAi_FreeDistance(const Module* module, const Vector* origin, const Vector* direction);

// The unit direction in which the NPC walks now toward the target point:
// through the waypoints of its AI module when given a waypoint state (then
// the answer is non-zero), else straight, or through the opening of its
// floor polygon beyond which the target lies.
int NearAi_SteerToTarget(StrategyBlock* npc, Vector* out, const Vector* target, WaypointState* waypoints);

// Level paths (AIPaths). A path number outside the table or a path without
// steps has no steps: the step functions answer -1 or null, and callers
// give the path up.
// (step + 1) modulo the path's step count.
int LevelPath_NextStep(int step, int path);
// The AI module of the step, or null.
AIModule* LevelPath_StepModule(int step, int path);
// The step of the module's own AI module, else the step whose AI module
// lies nearest the module (the first of equals); 0 without a module.
int LevelPath_NearestStep(int path, const Module* module);
