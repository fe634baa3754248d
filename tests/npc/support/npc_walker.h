#pragma once
// A walker: a test NPC that finds its way through a level with the near
// routing, steering and avoidance services, for tests (and benchmarks) of
// those services in play. It is an object of the marine's behaviour type
// (9), with a marine's record at the head of its data, so that doors open
// for it, the NPC count takes it in and it looks at the ground ahead as a
// marine does; WalkerRow makes type 9's per-frame function the walker's.
// It heads for its goals in turn: from its AI module to the next goal's by
// the first step of a route of depth 4, toward the entry point into that
// step; in the last goal's AI module to its point. It walks at 4000 along
// the steering direction, or along the avoidance direction while avoiding
// (a contact facing its motion starts the manoeuvre, a breakable crate
// in the way is smashed).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "npc/bh_marin.h"

struct AIModule;
struct StrategyBlock;

namespace npc_test {

// Allocated as behaviour data (AllocMem), which the object system frees.
constexpr int MaxWalkerGoals = 8;
struct WalkerData {
  MarineStatus Marine;  // navigation, route and avoidance records with it
  AIModule* Goals[MaxWalkerGoals];
  int NumGoals = 0;
  int NextGoal = 0;
  Vector Point{};  // where it stops in the last goal's AI module
  bool Arrived = false;
  // What the blocked test saw: the longest run of blocking frames, and
  // whether it ever reported a block.
  int32_t LongestBlockedRun = 0;
  bool EverBlocked = false;
  int AvoidancesStarted = 0;
};

constexpr int WalkerRouteDepth = 4;
constexpr int32_t WalkerSpeed = 4000;
// Within this of its point it has arrived and stands.
constexpr int32_t WalkerArrival = 600;

// Makes type 9's per-frame function the walker's (BehaviourTable_Reset
// puts the built-in row back).
void WalkerRow();
// A walker standing at the point (a near object facing +x that keeps the
// rooms about it active, in the module there) with its goals (at most
// MaxWalkerGoals) and final point; null when a pool is empty.
StrategyBlock* MakeWalker(Vector at, const std::vector<AIModule*>& goals, Vector point);
WalkerData* WalkerOf(StrategyBlock* sb);
// One frame of a walker.
void Walker_Frame(StrategyBlock* sb);

}  // namespace npc_test
