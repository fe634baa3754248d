// The airlock level's own rules: two hatches that, both open, blow what is
// loose out into the shaft; a locker that shelters the player; the path
// kept clear of the open pit; the end of the level once the queen is dead.
#include <cstdlib>
#include <strings.h>

#include "engine/dblocks.h"
#include "kez/bh_door.h"
#include "kez/damage.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/strategy.h"
#include "kez/dynamics.h"
#include "kez/win95/levelnames.h"
#include "npc/bh_queen.h"
#include "npc/npc_vectors.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"

namespace {

constexpr int32_t DoorTravel = 2500;  // the z a hatch moves to count as fully open
constexpr Vector WindCentre = {39712, 0, -10101};
constexpr int32_t LiftLine = 3950;
constexpr int32_t ShaftFloatLine = 21000;

// The pit's opening and the points a path is moved to around it.
constexpr int32_t OpeningMinX = 33882, OpeningMaxX = 45542, OpeningMinZ = -13936, OpeningMaxZ = -6266;
constexpr int32_t EdgeLowX = 34882, EdgeHighX = 44542, EdgeLowZ = -12936, EdgeHighZ = -7266;

bool Exists(const StrategyBlock* sb) {
  return sb && sb->BehaviourType != 0 && !(sb->ObjectFlags & (ObFlag_DestroyAtFrameEnd | ObFlag_DestroyedName));
}

int32_t DoorState(const StrategyBlock* door) {
  if (!door || !door->DataPtr) return -1;
  switch (door->BehaviourType) {
    case 12: return static_cast<const ProximityDoorData*>(door->DataPtr)->State;
    case 13: return static_cast<const LiftDoorData*>(door->DataPtr)->State;
    case 14: return static_cast<const SwitchDoorData*>(door->DataPtr)->State;
    default: return -1;
  }
}

// Moves the value toward the target by at most step, never past it.
int32_t Toward(int32_t value, int32_t target, int32_t step) {
  step = std::abs(step);
  if (value < target) return value + step > target ? target : value + step;
  return value - step < target ? target : value - step;
}

// The wind at a point: strength scales it below full.
Vector WindAt(const Vector& p, Fixed strength) {
  Vector w = {WindCentre.x - p.x, 0, WindCentre.z - p.z};
  if (Queen_InBox(QueenAirlockBox, &p)) {
    w = npc_vec::Unit(w);
    w.y = 30000;
  } else {
    // Pointing back into the hall, it aims at the nearer edge of the hatch.
    if (w.x < 0 && 2 * int64_t(w.z) > w.x && 2 * int64_t(w.z) < -int64_t(w.x))
      w.z = w.z < 1 ? -p.z + 1899 : -p.z - 22101;
    w = npc_vec::Unit(w);
    w.y = 0;
  }
  w.x /= 2;
  w.z /= 2;
  if (strength < ONE_FIXED) w = {Fixed_Mul(w.x, strength), Fixed_Mul(w.y, strength), Fixed_Mul(w.z, strength)};
  return w;
}

// Where the crossing of a path a -> b meets the line coord == c, along the other axis.
int64_t CrossAt(int64_t a0, int64_t a1, int64_t b0, int64_t b1, int64_t c) {
  return a1 + (b1 - a1) * (c - a0) / (b0 - a0);
}

}  // namespace

int Queen_OnAirlockLevel() { return strcasecmp(CurrentLevelName, QueenAirlockLevel) == 0; }

int Queen_InBox(const QueenBox& box, const Vector* p) {
  return p && p->x >= box.MinX && p->x <= box.MaxX && p->z >= box.MinZ && p->z <= box.MaxZ;
}

int Queen_InAirlockBox(const Vector* p) { return Queen_InBox(QueenAirlockBox, p) && p->y > QueenAirlockBoxTop; }

int Queen_LockerClosed() {
  // The locker counts as shut in its door's closed state.
  return Exists(QueenLevel.LockerDoor) && DoorState(QueenLevel.LockerDoor) == 3;
}

void Queen_HangarAirlockWind() {
  if (!Queen_OnAirlockLevel()) return;
  const StrategyBlock* a = QueenLevel.FirstDoor;
  const StrategyBlock* b = QueenLevel.SecondDoor;
  if (!a || !b || !a->DynPtr || !b->DynPtr) {
    QueenLevel.FirstDoorOpen = QueenLevel.SecondDoorOpen = 0;
    QueenLevel.WindTimer = 0;
    return;
  }
  const int64_t dz1 = int64_t(a->DynPtr->Position.z) - QueenLevel.FirstDoorClosed.z;
  const int64_t dz2 = int64_t(b->DynPtr->Position.z) - QueenLevel.SecondDoorClosed.z;
  QueenLevel.FirstDoorOpen = dz1 != 0;
  QueenLevel.SecondDoorOpen = dz2 != 0;
  const int64_t o1 = dz1 * ONE_FIXED / DoorTravel, o2 = dz2 * ONE_FIXED / DoorTravel;
  int64_t s = std::llabs(o1 * o2 >> 16);
  if (s > ONE_FIXED) s = ONE_FIXED;
  const Fixed strength = Fixed(s);
  if (strength >= ONE_FIXED)
    QueenLevel.WindTimer += FrameTime;
  else
    QueenLevel.WindTimer = 0;
  if (!QueenLevel.FirstDoorOpen || !QueenLevel.SecondDoorOpen) return;
  TracePrint("Wind strength %d\n", strength);

  // The wind's damage can destroy what it blows, which reorders the
  // display list: it walks a copy.
  StrategyBlock* blown[MaxDisplayBlocks];
  int n = 0;
  for (int i = 0; i < NumActiveDisplayBlocks; ++i) {
    const DisplayBlock* db = ActiveDisplayBlocks[i];
    if (db && db->Strategy && db->Strategy->DynPtr) blown[n++] = db->Strategy;
  }
  const bool lockerShut = Queen_LockerClosed();
  for (int i = 0; i < n; ++i) {
    StrategyBlock* sb = blown[i];
    if (!Exists(sb) || !sb->DynPtr || !sb->DisplayPtr) continue;
    DynBlock* d = sb->DynPtr;
    if (d->Flags & DynFlag_Frozen) continue;
    const Vector p = d->Position;
    if (lockerShut && Queen_InBox(QueenLockerBox, &p)) continue;
    if (p.y < QueenFallOutLine) {
      if (QueenLevel.WindTimer > 10 * ONE_FIXED) {
        if (QueenLevel.WindTimer < 30 * ONE_FIXED) QueenLevel.WindTimer = 30 * ONE_FIXED;
        const Fixed m = Fixed_Mul((QueenLevel.WindTimer - 10 * ONE_FIXED) / 20, FrameTime);
        Damage_ToObject(sb, &AirlockWindDamageProfile, m, nullptr);
        if (!Exists(sb) || !sb->DynPtr) continue;
      }
      const Vector w = WindAt(p, strength);
      d->Impulse.x = Toward(d->Impulse.x, w.x, Fixed_Mul(w.x, FrameTime));
      d->Impulse.y = Toward(d->Impulse.y, w.y, Fixed_Mul(w.y, FrameTime));
      d->Impulse.z = Toward(d->Impulse.z, w.z, Fixed_Mul(w.z, FrameTime));
      if (!Queen_InBox(QueenAirlockBox, &p) && sb->DisplayPtr && p.y + sb->DisplayPtr->MinY > LiftLine)
        d->Impulse.y -= Fixed_Mul(Fixed_Mul(strength, FrameTime), (d->Flags & DynFlag_WorldGravity) ? 30000 : 5000);
    } else {
      Damage_ToObject(sb, &AirlockWindDamageProfile, sb->BehaviourType == 5 ? 30 * FrameTime : FrameTime, nullptr);
      if (Exists(sb) && sb->DynPtr && p.y > ShaftFloatLine) sb->DynPtr->Flags &= ~DynFlag_Gravity;
    }
  }
}

void Queen_AirlockCheck(StrategyBlock* sb) {
  auto* q = sb && sb->BehaviourType == 5 ? static_cast<QueenStatus*>(sb->DataPtr) : nullptr;
  if (!q || !sb->DynPtr || !Queen_OnAirlockLevel() || !QueenLevel.FirstDoorOpen || QueenLevel.PlayerBelow ||
      q->Manoeuvre == QueenManoeuvre_ClimbOut || (q->Movement == QueenMove_ButtCharging && !q->AirlockExit))
    return;
  const Vector p = sb->DynPtr->Position;
  Vector& t = q->TargetPoint;
  auto nearerZ = [&](int32_t z) { return std::abs(z - OpeningMinZ) < std::abs(z - OpeningMaxZ) ? OpeningMinZ : OpeningMaxZ; };
  auto nearerX = [&](int32_t x) { return std::abs(x - OpeningMinX) < std::abs(x - OpeningMaxX) ? OpeningMinX : OpeningMaxX; };
  auto zInside = [](int64_t z) { return z >= OpeningMinZ && z <= OpeningMaxZ; };
  auto xInside = [](int64_t x) { return x >= OpeningMinX && x <= OpeningMaxX; };
  bool moved = true;
  if (p.x < EdgeLowX && t.x >= EdgeLowX && zInside(CrossAt(p.x, p.z, t.x, t.z, EdgeLowX))) {
    t = {OpeningMinX, t.y, nearerZ(t.z)};
  } else if (p.x > EdgeHighX && t.x <= EdgeHighX && zInside(CrossAt(p.x, p.z, t.x, t.z, EdgeHighX))) {
    t = {OpeningMaxX, t.y, nearerZ(t.z)};
  } else if (p.z < EdgeLowZ && t.z >= EdgeLowZ && xInside(CrossAt(p.z, p.x, t.z, t.x, EdgeLowZ))) {
    t = {nearerX(t.x), t.y, OpeningMinZ};
  } else if (p.z > EdgeHighZ && t.z <= EdgeHighZ && xInside(CrossAt(p.z, p.x, t.z, t.x, EdgeHighZ))) {
    t = {nearerX(t.x), t.y, OpeningMaxZ};
  } else {
    moved = false;
  }
  if (!moved) {
    TracePrint("Airlock not in the way\n");
    return;
  }
  q->Detour = 1;
  q->DetourTimer = ONE_FIXED;
  q->TargetGeometryValid = 0;
}

void Queen_CheckLevelComplete() {
  if (!Queen_OnAirlockLevel()) return;
  if (const DisplayBlock* player = PlayerDisplayBlock)
    QueenLevel.PlayerInLocker = Queen_InBox(QueenLockerBox, &player->Position);
  if ((QueenLevel.PlayerInLocker && Queen_LockerClosed()) || !(QueenLevel.FirstDoorOpen && QueenLevel.SecondDoorOpen))
    Kez.StateFlags |= LevelCompleted;
}
