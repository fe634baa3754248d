#pragma once
// Waypoint routing: inside an AI module that has waypoints, the cheapest
// chain of linked boxes from the ones an NPC touches to the one that holds
// its target, and the steering toward the next box. Waypoints grow heavier
// with use, so NPCs spread over alternative chains.
#include <cstdint>

#include "npc/bh_ais.h"

struct Module;
struct StrategyBlock;

// The route queue's entries; a search that would overrun it gives up.
constexpr int WaypointQueueSize = 100;
// A waypoint whose weight passes this after a counted start makes every
// waypoint of its set heavier than WaypointLightWeight one lighter.
constexpr int WaypointHeavyWeight = 25;
constexpr int WaypointLightWeight = 5;

// A chain of waypoints from `from` to `to` in the route mode of
// LastWaypointRoute (links usable only in mode 1 are skipped otherwise):
// 1 with {cost, start from, next, end to, link} in *result, the cost being
// 1 plus the weights of the waypoints between them; or 0 with {start from,
// next and end to, no link}, also when the search would overrun its queue.
// Each waypoint's links are tried from the link offset of the NPC that
// steered last.
int Waypoint_FindRoute(WaypointHeader* set, WaypointRoute* result, Waypoint* from, Waypoint* to);
// Steers the NPC toward the target through the waypoint set of its AI
// module: 1 with the direction in *out, or 0 when the caller must steer by
// itself (the direction is then the level one to the target, the state
// cleared). Rewrites LastWaypointRoute.
int Waypoint_SteerNpc(WaypointHeader* set, StrategyBlock* npc, Vector* out, const Vector* target,
                      WaypointState* state);

// 1 when a corner of the NPC's display-block extents box lies in the
// waypoint's box (taken about the NPC's AI module).
int Waypoint_ContainsNpc(const Waypoint* waypoint, const StrategyBlock* npc);
// 1 when the point, relative to the waypoint's AI module, lies in its box
// (bounds inclusive).
int Waypoint_ContainsPoint(const Waypoint* waypoint, const Vector* point);

// 0 when the NPC may climb (its waypoint permission word), its AI module
// has waypoints and the last route passes at least one waypoint; else 1.
int Waypoint_CheckLastRoute(const StrategyBlock* npc);
// Bit 2 of the last route's link, 0 without one. The link outlives
// Waypoint_ClearLastRoute: an NPC that has not steered by waypoints since
// reads the link of the last NPC that did.
int Waypoint_NextLinkFlagged();
// The last waypoint of the module's set that holds the point (world),
// *out the point itself; else the last that holds it in x and z, *out
// moved to the box's vertical middle; null when neither exists or the
// module has no set.
Waypoint* Waypoint_RandomPointInModule(const Module* module, const Vector* point, Vector* out);

void WaypointState_Clear(WaypointState* state);
// No last route (cost 65536, no waypoints) in the route mode given; the
// link is kept.
void Waypoint_ClearLastRoute(int32_t mode);
