#include "npc/bh_ais_waypoint.h"

#include <cstdint>
#include <utility>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/dynblocks.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "npc/bh_ozrak.h"
#include "npc/npc_vectors.h"
#include "platform/debugtext.h"
#include "win95/random.h"

WaypointRoute LastWaypointRoute = {65536, nullptr, nullptr, nullptr, nullptr, 0};

using namespace npc_vec;

namespace {

constexpr uint32_t RouteValueMask = 0x3fff;
constexpr uint32_t TouchedBit = 0x4000, TargetBit = 0x8000;
constexpr int32_t TargetRouteValue = 5000;
constexpr int32_t NoRoute = 65536;
constexpr int LinkOffsets = 4096;

// Links of each waypoint are tried from here: the pool index of the NPC
// that steered last, so NPCs spread over links of equal cost.
int LinkOffset;

int32_t RouteValue(const Waypoint* w) {
  const int32_t v = int32_t(w->RouteState & RouteValueMask);
  return v & 0x2000 ? v - 0x4000 : v;
}

void SetRouteValue(Waypoint* w, int32_t v) { w->RouteState = (w->RouteState & ~RouteValueMask) | (uint32_t(v) & RouteValueMask); }

// The NPC's place in the strategy-block pool (0 for a block outside it).
int PoolIndexOf(const StrategyBlock* sb) {
  const auto first = reinterpret_cast<uintptr_t>(StrategyBlock_PoolRecord(0));
  const auto at = reinterpret_cast<uintptr_t>(sb);
  if (!sb || at < first) return 0;
  const uintptr_t index = (at - first) / sizeof(StrategyBlock);
  return index < uintptr_t(MaxStrategyBlocks) && StrategyBlock_PoolRecord(int(index)) == sb ? int(index) : 0;
}

bool Within(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

const AIModule* AIModuleOf(const StrategyBlock* sb) {
  return sb && sb->containingModule ? sb->containingModule->AIModulePtr : nullptr;
}

// The NPC's extents box in world coordinates; false without a display block.
bool ExtentsBox(const StrategyBlock* npc, Vector* lo, Vector* hi) {
  const DisplayBlock* d = npc ? npc->DisplayPtr : nullptr;
  if (!d) return false;
  *lo = {d->Position.x + d->MinX, d->Position.y + d->MinY, d->Position.z + d->MinZ};
  *hi = {d->Position.x + d->MaxX, d->Position.y + d->MaxY, d->Position.z + d->MaxZ};
  return true;
}

// Whether the world point lies strictly inside the NPC's extents box.
bool StrictlyInsideExtents(const StrategyBlock* npc, const Vector& p) {
  Vector lo, hi;
  if (!ExtentsBox(npc, &lo, &hi)) return false;
  return p.x > lo.x && p.x < hi.x && p.y > lo.y && p.y < hi.y && p.z > lo.z && p.z < hi.z;
}

// One axis of a point drawn in the middle three quarters of a box: from
// 3/4 of the low offset over the width up to 3/4 of the high one. A box too
// thin to have a width gives the low end.
int32_t InnerCoordinate(int32_t centre, int32_t minOffset, int32_t maxOffset) {
  const int64_t lo = int64_t(minOffset) * 3 / 4, hi = int64_t(maxOffset) * 3 / 4;
  const int64_t width = hi - lo;
  return int32_t(centre + lo + (width > 0 ? Random_Next() % width : 0));
}

// Whether the point (relative to the AI module) lies in the box's x and z.
bool HoldsLevel(const Waypoint* w, const Vector& p) {
  return Within(p.x, int64_t(w->Centre.x) + w->MinExtent.x, int64_t(w->Centre.x) + w->MaxExtent.x) &&
         Within(p.z, int64_t(w->Centre.z) + w->MinExtent.z, int64_t(w->Centre.z) + w->MaxExtent.z);
}

}  // namespace

int Waypoint_ContainsPoint(const Waypoint* w, const Vector* p) {
  if (!w || !p) return 0;
  return Within(p->x, int64_t(w->Centre.x) + w->MinExtent.x, int64_t(w->Centre.x) + w->MaxExtent.x) &&
                 Within(p->y, int64_t(w->Centre.y) + w->MinExtent.y, int64_t(w->Centre.y) + w->MaxExtent.y) &&
                 Within(p->z, int64_t(w->Centre.z) + w->MinExtent.z, int64_t(w->Centre.z) + w->MaxExtent.z)
             ? 1
             : 0;
}

int Waypoint_ContainsNpc(const Waypoint* w, const StrategyBlock* npc) {
  const AIModule* ai = AIModuleOf(npc);
  Vector lo, hi;
  if (!w || !ai || !ExtentsBox(npc, &lo, &hi)) return 0;
  const Vector& o = ai->Position;
  // A corner lies in the box when, on every axis, one of the box's two
  // bounds does.
  auto axis = [](int64_t a, int64_t b, int64_t origin, int64_t centre, int64_t min, int64_t max) {
    return Within(a - origin, centre + min, centre + max) || Within(b - origin, centre + min, centre + max);
  };
  return axis(lo.x, hi.x, o.x, w->Centre.x, w->MinExtent.x, w->MaxExtent.x) &&
                 axis(lo.y, hi.y, o.y, w->Centre.y, w->MinExtent.y, w->MaxExtent.y) &&
                 axis(lo.z, hi.z, o.z, w->Centre.z, w->MinExtent.z, w->MaxExtent.z)
             ? 1
             : 0;
}

void WaypointState_Clear(WaypointState* state) {
  if (state) *state = WaypointState{};
}

void Waypoint_ClearLastRoute(int32_t mode) {
  LastWaypointRoute.Cost = NoRoute;
  LastWaypointRoute.Start = LastWaypointRoute.Next = LastWaypointRoute.End = nullptr;
  LastWaypointRoute.Mode = mode;
}

int Waypoint_FindRoute(WaypointHeader* set, WaypointRoute* result, Waypoint* from, Waypoint* to) {
  const int32_t mode = LastWaypointRoute.Mode;
  WaypointRoute route = {NoRoute, from, to, to, nullptr, mode};
  auto answer = [&](int found) {
    if (result) *result = route;
    return found;
  };
  if (!set || !set->Waypoints || !from || !to) return answer(0);
  if ((from->RouteState & TouchedBit) && (from->RouteState & TargetBit)) {
    route = {0, from, from, from, nullptr, mode};
    return answer(1);
  }
  for (int i = 0; i < set->NumWaypoints; ++i) SetRouteValue(&set->Waypoints[i], 0);

  // Best first, backward from the target: entries wait in order of falling
  // value (the cheaper a waypoint is to reach the target from, the higher).
  struct Entry {
    int32_t Value;
    Waypoint* Point;
  };
  Entry queue[WaypointQueueSize];
  queue[0] = {TargetRouteValue, to};
  queue[1].Point = nullptr;
  SetRouteValue(to, TargetRouteValue);
  int read = 0, end = 1;
  bool found = false;
  for (;;) {
    const Entry here = queue[read];
    Waypoint* r = here.Point;
    const int n = r->Links ? r->NumLinks : 0;
    for (int k = 0; k < n; ++k) {
      WaypointLink* link = &r->Links[(LinkOffset % n + k) % n];
      if ((link->Flags & WaypointLinkFlag_Disabled) || ((link->Flags & WaypointLinkFlag_ModeOneOnly) && mode != 1))
        continue;
      if (link->Index < 0 || link->Index >= set->NumWaypoints) continue;
      Waypoint* s = &set->Waypoints[link->Index];
      if (s == from) {
        route = {TargetRouteValue + 1 - RouteValue(r), from, r, to, link, mode};
        found = true;
        TracePrint("Got a route.\n");
        continue;
      }
      // Once a route is had, the rest of this waypoint's links can only
      // name another link to the start.
      if (found || RouteValue(s) + s->Cost >= RouteValue(r)) continue;
      const int newEnd = (end + 1) % WaypointQueueSize;
      // The end would run into the entry being read: the queue is full and
      // an entry waiting to be read would be lost.
      if (newEnd == read) return answer(0);
      const int32_t value = here.Value - s->Cost;
      queue[end] = {value, s};
      SetRouteValue(s, value);
      // Toward the front past the waiting entries of smaller value, never
      // past the one being read.
      for (int j = end, before = (j + WaypointQueueSize - 1) % WaypointQueueSize;
           before != read && queue[before].Value < value;
           j = before, before = (j + WaypointQueueSize - 1) % WaypointQueueSize)
        std::swap(queue[before], queue[j]);
      if (newEnd == 0) TracePrint("Wrapping Waypoint Queue!\n");
      end = newEnd;
      queue[end].Point = nullptr;
    }
    if (found) return answer(1);
    read = (read + 1) % WaypointQueueSize;
    if (!queue[read].Point) return answer(0);
  }
}

int Waypoint_SteerNpc(WaypointHeader* set, StrategyBlock* npc, Vector* out, const Vector* target,
                      WaypointState* state) {
  if (!npc || !npc->DynPtr || !out || !target) return 0;
  const Vector& p = npc->DynPtr->Position;
  const Vector& g = *target;
  *out = Unit({g.x - p.x, 0, g.z - p.z});
  auto dropout = [&](const char* why) {
    if (why) TracePrint("%s", why);
    WaypointState_Clear(state);
    return 0;
  };
  const AIModule* ai = AIModuleOf(npc);
  if (!ViewerModule || !ai || !set || !set->Waypoints || !state) return dropout("Waypoint dropout: no modules\n");
  const Vector& o = ai->Position;
  Waypoint_ClearLastRoute(LastWaypointRoute.Mode);
  LastWaypointRoute.Link = nullptr;

  const Vector goal = Minus(g, o);
  Waypoint *goalPoint = nullptr, *touched = nullptr;
  int goals = 0, touching = 0;
  for (int i = 0; i < set->NumWaypoints; ++i) {
    Waypoint* w = &set->Waypoints[i];
    w->RouteState &= ~(TouchedBit | TargetBit);
    if (Waypoint_ContainsPoint(w, &goal)) {
      ++goals;
      goalPoint = w;
      w->RouteState |= TargetBit;
    }
    if (Waypoint_ContainsNpc(w, npc)) {
      ++touching;
      touched = w;
      w->RouteState |= TouchedBit;
    }
  }
  if (!touching || !goals) {
    TracePrint("Waypoint dropout: no containing waypoints (%d, %d)\n", touching, goals);
    return dropout(nullptr);
  }
  TracePrint("NPC is in %d waypoints.\n", touching);
  LinkOffset = PoolIndexOf(npc) % LinkOffsets;

  WaypointRoute best = LastWaypointRoute;
  for (int i = 0; i < set->NumWaypoints; ++i) {
    Waypoint* w = &set->Waypoints[i];
    if (!(w->RouteState & TouchedBit)) continue;
    WaypointRoute route;
    if (!Waypoint_FindRoute(set, &route, w, goalPoint)) return dropout("Waypoint dropout: no continuous route!\n");
    if (route.Cost < best.Cost) best = route;
  }
  LastWaypointRoute = best;
  if (best.Start == best.End) {
    TracePrint("Waypoint dropout Success: start==end\n");
    return 1;
  }

  // Its own waypoint's centre first; the next once that is reached, or at
  // once when it touches no other.
  Waypoint* destination = best.Start;
  if (best.Next && touched == best.Start &&
      (touching == 1 || StrictlyInsideExtents(npc, Plus(o, state->SteeringPoint))))
    destination = best.Next;
  if (destination == state->Destination) {
    if (!Waypoint_ContainsPoint(destination, &state->SteeringPoint)) state->SteeringPoint = destination->Centre;
  } else {
    state->Destination = destination;
    state->Link = best.Link;
    if (best.Link && (best.Link->Flags & WaypointLinkFlag_RandomPoint)) {
      const Waypoint& d = *destination;
      const int32_t x = InnerCoordinate(d.Centre.x, d.MinExtent.x, d.MaxExtent.x);
      const int32_t y = InnerCoordinate(d.Centre.y, d.MinExtent.y, d.MaxExtent.y);
      const int32_t z = InnerCoordinate(d.Centre.z, d.MinExtent.z, d.MaxExtent.z);
      state->SteeringPoint = {x, y, z};
    } else {
      state->SteeringPoint = destination->Centre;
    }
  }

  // Use makes a waypoint heavier; a heavy one makes the whole set lighter.
  if (best.Start != state->CountedStart) {
    state->CountedStart = best.Start;
    state->Link = best.Link;
    if (++best.Start->Cost > WaypointHeavyWeight)
      for (int i = 0; i < set->NumWaypoints; ++i)
        if (set->Waypoints[i].Cost > WaypointLightWeight) --set->Waypoints[i].Cost;
  }
  *out = Unit(Minus(Plus(o, state->SteeringPoint), p));
  return 1;
}

int Waypoint_CheckLastRoute(const StrategyBlock* npc) {
  const auto* ozrak = npc && npc->BehaviourType == 4 ? static_cast<const OzrakStatus*>(npc->DataPtr) : nullptr;
  const AIModule* ai = AIModuleOf(npc);
  if (ozrak && ozrak->MayClimb && ai && ai->Waypoints && LastWaypointRoute.Cost > 1 &&
      LastWaypointRoute.Cost != NoRoute)
    return 0;
  return 1;
}

int Waypoint_NextLinkFlagged() {
  return LastWaypointRoute.Link && (LastWaypointRoute.Link->Flags & WaypointLinkFlag_ModeOneOnly) ? 1 : 0;
}

Waypoint* Waypoint_RandomPointInModule(const Module* module, const Vector* point, Vector* out) {
  WaypointHeader* set = module ? module->Waypoints : nullptr;
  if (!set || !set->Waypoints || !point || !out) return nullptr;
  const Vector o = module->AIModulePtr ? module->AIModulePtr->Position : module->WorldPosition;
  const Vector at = Minus(*point, o);
  Waypoint *holding = nullptr, *below = nullptr;
  for (int i = 0; i < set->NumWaypoints; ++i) {
    Waypoint* w = &set->Waypoints[i];
    if (Waypoint_ContainsPoint(w, &at)) holding = w;
    if (HoldsLevel(w, at)) below = w;
  }
  if (holding) {
    *out = *point;
    return holding;
  }
  if (!below) return nullptr;
  *out = {point->x, int32_t(o.y + below->Centre.y + (int64_t(below->MinExtent.y) + below->MaxExtent.y) / 2), point->z};
  return below;
}
