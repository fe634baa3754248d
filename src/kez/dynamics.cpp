/*
 * Moves the objects that have dynamics through one frame and records what they touched.
 * Dynamics_UpdateAll drives it: Dynamics_PrepareFrame adds gravity and fan pushes to the impulses,
 * turns speed into a displacement and sorts the movers. The movers are then taken from the end of
 * that list, pushers carrying others along and the rest going through Dynamics_BoxMovePass until
 * their move is used up. MoveDirection, StepHeight and the polygon buffer are shared between these
 * steps, so a nested search can disturb its caller. Contacts become collision reports hung on the
 * blocks, and a surface walker's gravity reads them at the start of the next frame.
 */
#include "kez/dynamics.h"

#include <algorithm>
#include <cmath>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "frontend/cheatmodes.h"
#include "frontend/console_game.h"
#include "npc/bh_ais.h"
#include "kez/bh_hazard.h"
#include "kez/collision.h"
#include "kez/damage.h"
#include "kez/dynamics_grid.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "net/netmsg.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "win95/trig_tables.h"

StrategyBlock* DynamicsMovers[MaxDynBlocks];
int NumDynamicsMovers;
int32_t GravityPerFrame;
int TumblingGravity;
// Sampled in Dynamics_PrepareFrame, before collisions take the impulse away, so Falling can still
// see how fast the player hit the ground.
int32_t PlayerVerticalSpeed;

// One point in the third amount: the severity of a fall comes in wholly through the multiplier
// that Falling computes.
const DamageProfile FallingDamageProfile = {{0, 0, 1, 0, 0, 0}, 0, 65};

namespace {

// A pool handed out from the top down. Blocks keep plain pointers into it, and slots are not freed
// singly: the whole pool is reused once the budget is reset.
CollisionReport Reports[MaxCollisionReports];
int ReportBudget = MaxCollisionReports;
// Indexed in the order the movers were appended. The sort reorders DynamicsMovers but not these
// keys, so the two no longer match afterwards.
int32_t MoverKeys[MaxDynBlocks];

// Positive y points down, so heights compare in reverse: a smaller y is higher up. 65536 is 1.0.
constexpr Vector WorldDown = {0, 65536, 0};

// The product is formed in 64 bits and the shift rounds downwards, so with a factor of 32768 a
// value of 1 gives 0 but -1 gives -1.
int32_t Scale(int32_t v, int32_t f) { return (int32_t)(((int64_t)v * f) >> 16); }
Vector Scaled(const Vector& v, int32_t f) { return {Scale(v.x, f), Scale(v.y, f), Scale(v.z, f)}; }
Vector Plus(const Vector& a, const Vector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector Minus(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector Neg(const Vector& a) { return {-a.x, -a.y, -a.z}; }
void AddIn(Vector& to, const Vector& v) { to = Plus(to, v); }
void SubIn(Vector& from, const Vector& v) { from = Minus(from, v); }
bool IsZero(const Vector& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

Vector Row(const Matrix& m, int r) {
  return r == 1 ? Vector{m.m11, m.m12, m.m13} : r == 2 ? Vector{m.m21, m.m22, m.m23} : Vector{m.m31, m.m32, m.m33};
}
void SetRow(Matrix& m, int r, const Vector& v) {
  if (r == 1)
    m.m11 = v.x, m.m12 = v.y, m.m13 = v.z;
  else if (r == 2)
    m.m21 = v.x, m.m22 = v.y, m.m23 = v.z;
  else
    m.m31 = v.x, m.m32 = v.y, m.m33 = v.z;
}

// A rest shorter than 17 units counts as arrived: 16 gives 0, 17 stays 17. Without this cut-off
// the pass loops could go on over tiny leftovers.
int32_t RemainingOf(const Vector& displacement) {
  const int32_t length = Vector_Length(&displacement);
  return length < 17 ? 0 : length;
}

// Position and box moved together; sums wrap as Vector_Add's do.
void Shift(DynBlock* d, const Vector& by) {
  // The sums are made unsigned because overflow of signed integers is undefined in C++.
  auto add = [&by](Vector& v) {
    v = {(int32_t)((uint32_t)v.x + (uint32_t)by.x), (int32_t)((uint32_t)v.y + (uint32_t)by.y),
         (int32_t)((uint32_t)v.z + (uint32_t)by.z)};
  };
  add(d->Position);
  for (Vector& c : d->Corners) add(c);
}

// Takes what it moved out of Displacement, which thus holds the part still to go: 1000 units at a
// fraction of 32768 move 500 and leave 500. Remaining is not touched, so the caller must work it
// out again.
void MoveBy(DynBlock* d, Fixed fraction) {
  const Vector delta = Scaled(d->Displacement, fraction);
  Shift(d, delta);
  Vector_SubInPlace(&delta, &d->Displacement);
}

void SetGroundFlags(DynBlock* d, const Vector& n) {
  if (!(d->Flags & DynFlag_Gravity)) return;
  // The normal measured along down, so a level floor gives -65536. Below -30000 the slope is under
  // about 63 degrees and counts as ground; below -60000 it is under about 24 degrees and counts as
  // flat too.
  const int32_t test = ((d->Flags & DynFlag_WorldGravity) && !TumblingGravity) ? n.y : Vector_Dot(&n, &d->GravityDirection);
  if (test < -30000) d->Flags |= DynFlag_OnGround;
  if (test < -60000) d->Flags |= DynFlag_OnFlatGround;
}

void Report(DynBlock* d, StrategyBlock* obstacle, const Vector& normal, const Vector* position) {
  // When the pool is used up the contact goes unrecorded and the move carries on.
  CollisionReport* r = Dynamics_AddCollisionReport(d);
  if (!r) return;
  r->Obstacle = obstacle;
  r->Normal = normal;
  if (position) r->Position = *position;
}

// A gathered polygon meets the box and the box's deepest corner lies
// behind its plane.
bool BoxIsObstructed(const DynBlock* d) {
  for (int i = 0; i < NumCollisionPolygons; ++i) {
    const CollisionPolygon& p = CollisionBuffer[i];
    if (!Dynamics_PolygonInBox(&p, &d->Corners[0], &d->Corners[7])) continue;
    const Vector& n = p.Normal;
    // Corners[0] holds the largest coordinates and Corners[7] the smallest, so this picks the
    // corner lying furthest against the normal. A corner exactly on the plane does not obstruct.
    const Vector deepest = {n.x > 0 ? d->Corners[7].x : d->Corners[0].x, n.y > 0 ? d->Corners[7].y : d->Corners[0].y,
                            n.z > 0 ? d->Corners[7].z : d->Corners[0].z};
    const Vector rel = Minus(deepest, p.Vertices[0]);
    if (Vector_Dot(&rel, &n) < 0) return true;
  }
  return false;
}

void GatherAround(StrategyBlock* sb) {
  Dynamics_GatherBoundsPolygons(sb);
  Dynamics_GatherBoundsObjectBoxes(sb);
}


bool IsWalkingSpecies() { return Kez.PlayerSpecies == 0 || Kez.PlayerSpecies == 1; }

// The frame's fans, in the order of the active display blocks: picked out
// once per frame rather than for every mover.
const DisplayBlock* Fans[MaxDisplayBlocks];
int NumFans;

void FindFans() {
  NumFans = 0;
  for (int i = 0; i < NumActiveDisplayBlocks; ++i) {
    const DisplayBlock* block = ActiveDisplayBlocks[i];
    const StrategyBlock* fan = block ? block->Strategy : nullptr;
    // The pointers are checked here so that ApplyFans can follow them without asking again.
    if (fan && fan->BehaviourType == 55 && fan->DataPtr && fan->DynPtr) Fans[NumFans++] = block;
  }
}

void ApplyFans(DynBlock* d) {
  for (int i = 0; i < NumFans; ++i) {
    const DisplayBlock* block = Fans[i];
    const StrategyBlock* fan = block->Strategy;
    const FanStatus* status = (const FanStatus*)fan->DataPtr;
    if (status->Force == 0) continue;
    Vector toFan = Minus(fan->DynPtr->Position, d->Position);
    const int32_t l = Vector_ApproxLength(&toFan);
    if (l > 16384) continue;
    // The cross product with a unit direction gives the distance from the fan's axis, so the wind
    // fills a cylinder a little wider than the fan itself.
    if (Vector_CrossMagnitude(&toFan, &status->BlowDirection) > block->Radius + 200) continue;
    // The force times the closeness overflows 32 bits.
    const int64_t push = ((int64_t)status->Force * ((int64_t)(16384 - l) << 12)) >> 16;
    int64_t t = (push * FrameTime) >> 16;
    // An object without mass gets no push, which also avoids dividing by zero.
    t = d->Mass ? t / d->Mass : 0;
    const int32_t amount = (int32_t)std::clamp<int64_t>(t, INT32_MIN, INT32_MAX);
    AddIn(d->Impulse, Scaled(status->BlowDirection, amount));
  }
}

// The sweep test and bounds builder are globals, so this must run for a mover before its passes
// do.
void SetSweepChoice(const DynBlock* d) {
  if (d->Shape == DynShape_Sphere) {
    CurrentSweepTest = Dynamics_SpherePolygonSweep;
    CurrentShapeBoundsBuilder = Dynamics_SetSphereShapeBounds;
  } else if (d->Shape == DynShape_Box) {
    CurrentSweepTest = Dynamics_BoxPolygonSweep;
    CurrentShapeBoundsBuilder = Dynamics_SetBoxShapeBounds;
  }
}

// Slows the part of the impulse across gravity and leaves the falling part alone. With a FrameTime
// of 2048, k is 4096, a sixteenth; for slow movement on flat ground it becomes 65536, which stops
// the object dead instead of letting it creep.
void Friction(DynBlock* d) {
  int32_t k = 2 * FrameTime;
  const Fixed along = Vector_Dot(&d->Impulse, &d->GravityDirection);
  const Vector across = Minus(d->Impulse, Scaled(d->GravityDirection, along));
  if ((d->Flags & DynFlag_OnFlatGround) && Vector_ApproxLength(&across) < 3000) k = std::min(16 * k, 65536);
  SubIn(d->Impulse, Scaled(across, k));
}

// Puts a player found in no module back at the viewer module's AI position, shifted by whichever
// listed offset lands nearest to where the player was. With no usable list the AI position itself
// is used.
void RelocateLostPlayer(StrategyBlock* player) {
  DynBlock* d = player->DynPtr;
  if (FLOW(Module_FindContaining)(&d->Position, ViewerModule)) return;
  // A viewer module without an AI module leaves the player where it is, as
  // when there is no viewer module at all.
  const AIModule* ai = ViewerModule ? ViewerModule->AIModulePtr : nullptr;
  if (ai) {
    Vector point = ai->Position;
    if (FarModuleLocs && ai->Index >= 0 && ai->Index < NumAIModules) {
      const FarModuleLocList& locs = FarModuleLocs[ai->Index];
      int32_t best = INT32_MAX;
      Vector offset = {};
      for (int i = 0; i < locs.Count && locs.Positions; ++i) {
        const Vector candidate = Plus(ai->Position, locs.Positions[i]);
        const Vector rel = Minus(candidate, d->Position);
        const int32_t l = Vector_ApproxLength(&rel);
        if (l < best) best = l, offset = locs.Positions[i];
      }
      point = Plus(point, offset);
    }
    d->Position = d->PrevPosition = point;
  }
  // Starting the fall height afresh keeps the jump in position from counting as a fall.
  Kez.FallStartHeight = d->Position.y;
  d->Impulse = {};
  Dynamics_CopyToDisplay(player);
}

void LandingSound(int index) {
  GameSound_Start(index, "h");
  if (Kez.NetworkMode != 0) NetLandingSoundPending = 1;
}

// FallStartHeight tracks the highest point since the player left the ground, as the smallest y
// seen. On landing, the distance below it decides between damage, a sound and nothing.
void Falling(StrategyBlock* player) {
  const DynBlock* d = player->DynPtr;
  const int species = Kez.PlayerSpecies;
  if (species != 0 && species != 1) return;
  if (d->Flags & DynFlag_OnGround) {
    const int64_t fall = (int64_t)d->Position.y - Kez.FallStartHeight;
    if (species == 0) {
      // The multiplier is 256 for each unit of speed above 15000. It must pass 65536, so damage
      // starts above a speed of 15256; at 20000 it is 1280000, or about 19.5.
      const int64_t m = ((int64_t)PlayerVerticalSpeed - 15000) * 256;
      const bool damageOff = Kez.NetworkMode != 0 && NetGame.FallingDamage == 0;
      if (fall > 5000 && m > 65536 && !damageOff)
        FLOW(Damage_ToObject)(player, &FallingDamageProfile, (Fixed)std::min<int64_t>(m, INT32_MAX), nullptr);
      else if (fall > 1000)
        LandingSound(166);
    } else if (fall > 1000) {
      LandingSound(167);
    }
    Kez.FallStartHeight = d->Position.y;
  } else if (d->Impulse.y < 0) {
    // While the player rises the start is set far below, so the minimum taken in the other branch
    // begins anew at the top of the jump.
    Kez.FallStartHeight = 1000000;
  } else {
    Kez.FallStartHeight = std::min(Kez.FallStartHeight, d->Position.y);
  }
}

// Pickups are matched by distance rather than by sweeping. The report carries a normal pointing
// against gravity, as a floor's would, and goes to the player's list alone.
void PickupReports(StrategyBlock* player) {
  DynBlock* pd = player->DynPtr;
  for (int i = NumDynamicsMovers - 1; i >= 0; --i) {
    StrategyBlock* sb = DynamicsMovers[i];
    if (!(sb->DynPtr->Flags & DynFlag_Pickup)) continue;
    const Vector rel = Minus(sb->DynPtr->Position, pd->Position);
    if (Vector_ApproxLength(&rel) < 1600) Report(pd, sb, Neg(pd->GravityDirection), nullptr);
  }
}

}  // namespace

StrategyBlock* Dynamics_PlayerObject() { return PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr; }

// Restores the budget but leaves the lists on the blocks, because gravity still reads last frame's
// reports. No report may be added until Dynamics_PrepareFrame has dropped those lists, or the
// slots would be overwritten while in use.
void DynBlock_ResetReports() { ReportBudget = MaxCollisionReports; }

// Appends at the tail, so a block's reports stay in the order of contact. Returns null when the
// pool is used up, which callers must check.
CollisionReport* Dynamics_AddCollisionReport(DynBlock* block) {
  if (ReportBudget <= 0) return nullptr;
  CollisionReport* r = &Reports[--ReportBudget];
  r->Next = nullptr;
  CollisionReport** tail = &block->Reports;
  while (*tail) tail = &(*tail)->Next;
  *tail = r;
  return r;
}

void Dynamics_Reset() {
  ReportBudget = MaxCollisionReports;
  for (CollisionReport& r : Reports) r = {};
  NumDynamicsMovers = 0;
  GravityPerFrame = 0;
  TumblingGravity = 0;
  PlayerVerticalSpeed = 0;
  Collision_Reset();
}

// Blends v towards the target by a fraction r and restores its length; the vectors must be of unit
// length for the dot product to be a cosine. Within about 2 degrees it snaps to the target. With a
// FrameTime of 2048 and a right angle between them, r is 8192, an eighth of the way.
void Dynamics_TurnVectorTowards(Vector* v, const Vector* target, const Vector* fallback) {
  const Fixed d = Vector_Dot(v, target);
  if (d >= 65500) {
    *v = *target;
    return;
  }
  const Vector* towards = target;
  int32_t r;
  // Nearly opposite vectors would blend through zero and have no direction, so the turn first
  // heads for the fallback, which should stand across v.
  if (d <= -65000) {
    towards = fallback;
    r = std::clamp(4 * FrameTime, 1024, 65536);
  } else {
    r = std::clamp((int32_t)(((int64_t)std::max(d, 32768) * 8 * FrameTime) >> 16), 1024, 65536);
  }
  *v = Plus(*v, Scaled(Minus(*towards, *v), r));
  Vector_NormaliseFixed(v);
}

// Turns row 2 towards the target and carries the other rows along by the smallest rotation that
// does so, which disturbs the facing as little as possible. The work is done in doubles and
// rounded back to fixed point at the end.
void Dynamics_AlignToVector(DynBlock* block, const Vector* target) {
  Matrix& m = block->Orientation;
  const Vector old2 = Row(m, 2);
  Vector new2 = old2;
  const Vector row1 = Row(m, 1);
  Dynamics_TurnVectorTowards(&new2, target, &row1);
  struct F3 {
    double x, y, z;
  };
  auto toF = [](const Vector& v) { return F3{v.x / 65536.0, v.y / 65536.0, v.z / 65536.0}; };
  auto norm = [](F3 v) {
    const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0 ? F3{v.x / l, v.y / l, v.z / l} : v;
  };
  auto cross = [](F3 a, F3 b) { return F3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; };
  auto dot = [](F3 a, F3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  const F3 u0 = norm(toF(old2)), u1 = norm(toF(new2));
  const F3 a = cross(u0, u1);
  const double c = dot(u0, u1);
  auto rotate = [&](F3 v) {
    const F3 axv = cross(a, v);
    F3 out = {v.x * c + axv.x, v.y * c + axv.y, v.z * c + axv.z};
    // The cross product a has the sine as its length, so this last term of the rotation is divided
    // by 1 + cosine. Near a half turn that divisor approaches zero and the term is left out.
    if (c > -0.999) {
      const double k = dot(a, v) / (1 + c);
      out = {out.x + a.x * k, out.y + a.y * k, out.z + a.z * k};
    }
    return out;
  };
  const F3 r1 = rotate(toF(row1));
  const F3 r2 = u1;
  const F3 r3 = cross(r1, r2);
  // Row 1 is rebuilt from the other two so that the three stay at right angles.
  const F3 r1b = cross(r2, r3);
  auto toV = [&](F3 v) {
    v = norm(v);
    return Vector{(int32_t)std::lround(v.x * 65536), (int32_t)std::lround(v.y * 65536), (int32_t)std::lround(v.z * 65536)};
  };
  SetRow(m, 1, toV(r1b));
  SetRow(m, 2, toV(r2));
  SetRow(m, 3, toV(r3));
  Matrix_ToEuler(&m, &block->Angles);
}

// Turns row 2 towards gravity and rebuilds the other rows with cross products. The branch depends
// on which row lies most nearly across gravity, since crossing two almost parallel rows would give
// no usable direction.
void Dynamics_AlignToGravity(DynBlock* block) {
  Matrix& m = block->Orientation;
  Vector r1 = Row(m, 1), r2 = Row(m, 2), r3 = Row(m, 3);
  const Vector& g = block->GravityDirection;
  const Fixed d1 = Vector_Dot(&r1, &g), d2 = Vector_Dot(&r2, &g), d3 = Vector_Dot(&r3, &g);
  const int32_t a1 = std::abs(d1), a2 = std::abs(d2), a3 = std::abs(d3);
  // Row 3 lies most nearly across gravity, or row 2 points more than 120 degrees away from it. Row
  // 3 is then kept as the axis to turn about and row 1 is rebuilt.
  if (d2 < -32768 || (a3 <= a1 && a1 < a2) || (a3 <= a2 && a2 <= a1)) {
    Dynamics_TurnVectorTowards(&r2, &g, &r1);
    Vector_Cross(&r2, &r3, &r1);
  } else if (a1 < a2 && a1 < a3) {
    Dynamics_TurnVectorTowards(&r2, &g, &r3);
    Vector_Cross(&r1, &r2, &r3);
  } else {
    // Row 2 itself lies most nearly across gravity here, so both other rows are rebuilt from the
    // turned one.
    Dynamics_TurnVectorTowards(&r2, &g, &r3);
    Vector_Cross(&r1, &r2, &r3);
    Vector_Cross(&r2, &r3, &r1);
  }
  Vector_NormaliseFixed(&r1);
  Vector_NormaliseFixed(&r2);
  Vector_NormaliseFixed(&r3);
  SetRow(m, 1, r1);
  SetRow(m, 2, r2);
  SetRow(m, 3, r3);
  Matrix_ToEuler(&m, &block->Angles);
}

void Dynamics_ApplyGravity(DynBlock* d) {
  if (!(d->Flags & DynFlag_Gravity)) return;
  const int32_t g = GravityPerFrame;
  if (d->Flags & DynFlag_WorldGravity) {
    if (!TumblingGravity) {
      d->Impulse.y += g;
      if (d->OrientMode == 1) {
        d->GravityDirection = WorldDown;
        Dynamics_AlignToVector(d, &WorldDown);
      }
      return;
    }
    const int c = ElapsedTimeUnits;
    // The direction wanders with time. The mask wraps the table index, so x and y repeat after
    // 65536 time units and z after 77824, which keeps the path from repeating quickly.
    d->GravityDirection = {SineTable[(c / 16) & 4095], CosineTable[(c / 16) & 4095], CosineTable[(c / 19 + 400) & 4095]};
    Vector_NormaliseFixed(&d->GravityDirection);
    AddIn(d->Impulse, Scaled(d->GravityDirection, g));
    Dynamics_AlignToGravity(d);
    return;
  }
  if (d->OrientMode != 1) {
    AddIn(d->Impulse, Scaled(d->GravityDirection, g));
    return;
  }
  // A surface walker falls towards what it touches.
  const Fixed t = d->SurfaceTimer;
  // A timer of -1 ignores the reports for this frame and falls straight down; the countdown below
  // then makes it 0, so contacts count again from the next frame.
  if (t != -1 && d->Reports) {
    Vector s = {};
    // Normals point out of the surfaces, so subtracting them gives a pull into what is touched.
    // Opposite walls can cancel to zero, which cannot be normalised and falls back to world down.
    for (const CollisionReport* r = d->Reports; r; r = r->Next) Vector_SubInPlace(&r->Normal, &s);
    d->GravityDirection = s;
    if (IsZero(s))
      d->GravityDirection = WorldDown;
    else
      Vector_NormaliseFixed(&d->GravityDirection);
    d->SurfaceTimer = 16384;
  } else {
    if (t == -1 || t < 1) {
      d->GravityDirection = WorldDown;
      if (TumblingGravity && !IsZero(d->Position)) {
        // With tumbling gravity, a walker that has lost its surface is pulled towards the world's
        // origin.
        d->GravityDirection = Neg(d->Position);
        Vector_NormaliseFixed(&d->GravityDirection);
      }
    } else if (t == 16384 && !IsZero(d->Velocity)) {
      // Running off an edge curls the walker round it.
      Vector_NormaliseFixed(&d->Velocity);
      // Down is tilted back against the movement. With down along y and movement along x the sum
      // is (-49152, 65536, 0), a tilt of about 37 degrees, which draws the walker back under the
      // edge.
      d->GravityDirection = Plus(d->GravityDirection, {(d->Velocity.x * -3) / 4, (d->Velocity.y * -3) / 4,
                                                       (d->Velocity.z * -3) / 4});
      Vector_NormaliseFixed(&d->GravityDirection);
      d->Velocity = {};
    }
    d->SurfaceTimer = std::max(t - FrameTime, 0);
  }
  Dynamics_AlignToGravity(d);
  AddIn(d->Impulse, Scaled(d->GravityDirection, g));
}

// Builds this frame's movers. Frozen objects and those without a shape are dealt with on the spot
// and stay out of the list, so the passes do not move them.
void Dynamics_PrepareFrame() {
  // 25000 units of speed per 65536 of FrameTime: a frame of 2048 adds 781.
  GravityPerFrame = (int32_t)(((int64_t)FrameTime * 25000) >> 16);
  if (ActiveCheatMode == 11) GravityPerFrame /= 2;
  NumDynamicsMovers = 0;
  FindFans();
  StrategyBlock* player = Dynamics_PlayerObject();
  for (int i = NumActiveStrategyBlocks - 1; i >= 0; --i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    DynBlock* d = sb ? sb->DynPtr : nullptr;
    if (!d || !sb->DisplayPtr) continue;
    if (d->Flags & DynFlag_Frozen) {
      Dynamics_CopyToDisplay(sb);
    } else if (d->Shape == DynShape_None) {
      Dynamics_ApplyGravity(d);
      const Vector v = Plus(d->Velocity, d->Impulse);
      AddIn(d->Position, Scaled(v, FrameTime));
      Dynamics_CopyToDisplay(sb);
    } else {
      Dynamics_ApplyGravity(d);
      ApplyFans(d);
      if (d->Shape == DynShape_Sphere) {
        d->Radius = 500;
        const Vector& p = d->Position;
        DynBlock_SetCorners(d, p.x - 500, p.x + 500, p.y - 500, p.y + 500, p.z - 500, p.z + 500);
      } else if (d->Shape == DynShape_Box) {
        Dynamics_SetObjectExtents(sb);
      }
      if (!(d->Flags & DynFlag_NotProcessed)) {
        d->PrevPosition = d->Position;
        // Ground contact must be earned anew each frame by SetGroundFlags.
        d->Flags &= ~(DynFlag_OnGround | DynFlag_OnFlatGround);
        if (!(d->Flags & DynFlag_KeepDisplacement)) d->Displacement = {};
        // A pusher goes by its own velocity alone, so blows and gravity do not shift it.
        const Vector v = (d->Flags & DynFlag_Pusher) ? d->Velocity : Plus(d->Velocity, d->Impulse);
        AddIn(d->Displacement, Scaled(v, FrameTime));
        if (d->Flags & DynFlag_Gravity) {
          // A little extra pull keeps a walker pressed to the ground.
          if ((d->Flags & DynFlag_WorldGravity) && !TumblingGravity) {
            if (d->Displacement.y > 0) d->Displacement.y += 11;
          } else if (Vector_Dot(&d->Displacement, &d->GravityDirection) > 0) {
            AddIn(d->Displacement, Scaled(d->GravityDirection, 11));
          }
        }
        d->Remaining = Vector_Length(&d->Displacement);
        // A frame's move is capped at 8192 units: the unit vector is 65536 long, and an eighth of
        // that is the cap. The excess is dropped, not carried over.
        if (d->Remaining > 8192) {
          d->Remaining = 8192;
          Vector_NormaliseFixed(&d->Displacement);
          d->Displacement = {d->Displacement.x / 8, d->Displacement.y / 8, d->Displacement.z / 8};
        }
      }
      // The list is worked from its end, so the largest possible key puts pushers first, before
      // the objects they may carry have moved.
      MoverKeys[NumDynamicsMovers] = (d->Flags & (DynFlag_Pusher | DynFlag_NotProcessed)) ? 0x7FFFFFFF : d->Remaining;
      DynamicsMovers[NumDynamicsMovers++] = sb;
      if (sb == player) PlayerVerticalSpeed = d->Impulse.y + d->Velocity.y;
    }
    // Dropped only after Dynamics_ApplyGravity has read last frame's contacts.
    d->Reports = nullptr;
  }
  // Largest key last; among equal keys the later appended goes later.
  int order[MaxDynBlocks];
  for (int i = 0; i < NumDynamicsMovers; ++i) order[i] = i;
  std::stable_sort(order, order + NumDynamicsMovers, [](int a, int b) { return MoverKeys[a] < MoverKeys[b]; });
  StrategyBlock* sorted[MaxDynBlocks];
  for (int i = 0; i < NumDynamicsMovers; ++i) sorted[i] = DynamicsMovers[order[i]];
  std::copy(sorted, sorted + NumDynamicsMovers, DynamicsMovers);
}

namespace {

// Every vertex beyond one and the same side of the bounds.
bool WhollyBeyond(const CollisionPolygon& p, const CollisionBounds& b) {
  // One bit for each side of the bounds; a bit survives only if every vertex lies beyond that
  // side. A polygon without vertices keeps them all and counts as beyond. A result of false does
  // not prove that the polygon touches the box.
  unsigned common = 0x3F;
  for (int k = 0; k < p.NumVertices; ++k) {
    const Vector& v = p.Vertices[k];
    common &= (unsigned)(v.x < b.MinX) | (unsigned)(v.x > b.MaxX) << 1 | (unsigned)(v.y < b.MinY) << 2 |
              (unsigned)(v.y > b.MaxY) << 3 | (unsigned)(v.z < b.MinZ) << 4 | (unsigned)(v.z > b.MaxZ) << 5;
  }
  return common != 0;
}

// Set while the pass's caller gathers afresh after a contact: the
// searches around the box that follow a contact then need not leave
// their gathers in the buffer.
bool ContactRegathers;

// The searches' question of the polygons the gather around the box would
// keep that reach into the bounds, asked of the buffer after a gather or
// of a visit; either way in the gather's order until one answers true,
// and whether one did.
bool AskAround(StrategyBlock* sb, const CollisionBounds& reach, AroundVisitor ask, void* context) {
  if (ContactRegathers) return Collision_VisitAround(sb, reach, ask, context);
  GatherAround(sb);
  for (int i = 0; i < NumCollisionPolygons; ++i)
    if (!WhollyBeyond(CollisionBuffer[i], reach) && ask(CollisionBuffer[i], context)) return true;
  return false;
}

bool MeetsBox(const CollisionPolygon& p, void* context) {
  const DynBlock* d = (const DynBlock*)context;
  return Dynamics_PolygonInBox(&p, &d->Corners[0], &d->Corners[7]) != 0;
}



}  // namespace

// Lifts the box by StepHeight and nudges it up to 20 units forward, over the edge of the step. If
// anything gathered meets the box there, it is put back and 0 is returned. StepHeight and
// MoveDirection must have been set by the pass.
int Dynamics_TryStepUp(StrategyBlock* sb) {
  DynBlock* d = sb->DynPtr;
  const Vector lift = {Scale(MoveDirection.x, 20), -StepHeight, Scale(MoveDirection.z, 20)};
  Shift(d, lift);
  // A polygon wholly beyond one side of the box misses it.
  const CollisionBounds box = {d->Corners[7].x, d->Corners[0].x, d->Corners[7].y,
                               d->Corners[0].y, d->Corners[7].z, d->Corners[0].z};
  if (AskAround(sb, box, MeetsBox, d)) {
    Shift(d, Neg(lift));
    return 0;
  }
  return 1;
}

// Makes one stretch of the move. Returns 0 when it ran free or found no contact polygon, and 1
// after a contact or a step up; the caller tells those two apart by StepHeight, which is non-zero
// after a step.
int Dynamics_BoxMovePass(StrategyBlock* sb) {
  DynBlock* d = sb->DynPtr;
  MoveDirection = d->Displacement;
  Vector_NormaliseFixed(&MoveDirection);
  const int32_t e = std::min({d->Corners[0].x - d->Corners[7].x, d->Corners[0].y - d->Corners[7].y,
                              d->Corners[0].z - d->Corners[7].z});
  // A box with no thickness moves its whole displacement at once: a share
  // of 0 would never finish the move.
  Fixed f = 65536;
  // A pass goes no further than the box's thinnest side: for a side of 400 and 1000 units to go, f
  // is 26214, or 0.4.
  if (e > 0 && e < d->Remaining) f = Fixed_Div(e, d->Remaining);

  Collision_BeginPass(sb, f);
  // Only the last search's list is read: the others need only know
  // whether anything blocks.
  if (!Dynamics_IsBlocked(f, sb)) {
    Collision_EndPass();
    MoveBy(d, f);
    d->Remaining = RemainingOf(d->Displacement);
    return 0;
  }
  // Halves the interval between lo, taken as clear, and hi, known to be blocked, until 16 units or
  // fewer separate them. For a distance of 1000 that takes six tests.
  Fixed lo = 0, hi = f, mid = hi / 2;
  do {
    if (Dynamics_IsBlocked(mid, sb)) {
      hi = mid;
      mid = (mid + lo) / 2;
    } else {
      lo = mid;
      mid = (hi + mid) / 2;
    }
  } while ((((int64_t)(hi - lo) * d->Remaining) >> 16) > 16);
  // The polygons are listed at the blocked end but the box moves to the clear end, so it stops
  // just short of the contact. It may move only after the searches, which measure from the
  // starting position.
  Dynamics_FindBlockingPolygons(hi, sb);
  Collision_EndPass();
  MoveBy(d, lo);

  // The contact: the blocking polygon nearest a point just inside the
  // leading faces.
  auto probeAxis = [](int32_t dir, int32_t max, int32_t min) {
    return dir > 0 ? max - 10 : dir < 0 ? min + 10 : (int32_t)(((int64_t)max + min) / 2);
  };
  const Vector probe = {probeAxis(MoveDirection.x, d->Corners[0].x, d->Corners[7].x),
                        probeAxis(MoveDirection.y, d->Corners[0].y, d->Corners[7].y),
                        probeAxis(MoveDirection.z, d->Corners[0].z, d->Corners[7].z)};
  const CollisionPolygon* contact = nullptr;
  int64_t best = 0;
  for (int i = NumBlockingPolygons - 1; i >= 0; --i) {
    const CollisionPolygon& p = BlockingPolygons[i];
    const Vector rel = Minus(probe, p.Vertices[0]);
    int64_t dist = Vector_Dot(&rel, &p.Normal);
    // A plane the probe is already behind is ranked after those in front: distances of 30 and -5
    // compare as 30 and 999995, so the first wins.
    if (dist < 0) dist += 1000000;
    if (!contact || dist < best) contact = &p, best = dist;
  }
  if (!contact) {
    d->Remaining = 0;
    return 0;
  }
  const Vector n = contact->Normal;

  // Only an almost upright face can be a step; its normal may lean by about 0.2 degrees at most.
  if ((d->Flags & DynFlag_StepUp) && n.y >= -249 && n.y <= 249) {
    int32_t top = contact->Vertices[0].y;
    for (int k = 1; k < contact->NumVertices; ++k) top = std::min(top, contact->Vertices[k].y);
    // Counted from the box's feet as they stand, resting or not.
    const int64_t h = (int64_t)d->Corners[0].y - top;
    if (h >= 1 && h <= 449) {
      // Ten units of clearance above the step: feet at y 1000 and a top at 700 give a height of
      // 300 and a lift of 310.
      StepHeight = (int32_t)h + 10;
      if (Dynamics_TryStepUp(sb)) {
        d->Remaining = RemainingOf(d->Displacement);
        return 1;
      }
    }
  }

  StrategyBlock* obstacle = contact->Source ? contact->Source->Strategy : nullptr;
  StepHeight = 0;
  const bool playerRule = sb == Dynamics_PlayerObject() && IsWalkingSpecies() &&
                          Vector_Dot(&n, &d->GravityDirection) > 16384;
  const Vector& g = d->GravityDirection;
  const Vector before = d->Displacement;
  // 66000 is slightly more than 1.0, so a little more than the whole movement into the surface is
  // removed. Heading in by 1000 leaves about 8 units outwards, which keeps the next pass from
  // catching on the same surface.
  SubIn(d->Displacement, Scaled(n, Scale(Vector_Dot(&n, &d->Displacement), 66000)));
  if (playerRule) {
    // Against a surface overhead only the movement along gravity changes.
    const Vector h = Minus(before, Scaled(g, Vector_Dot(&before, &g)));
    // Solves for the movement along gravity that gives the same motion against the surface as the
    // slide did, with the sideways part kept as it was. The divisor exceeds 16384, as playerRule
    // requires, so it cannot be zero.
    const Fixed t = Fixed_Div(Vector_Dot(&n, &d->Displacement) - Vector_Dot(&n, &h), Vector_Dot(&n, &g));
    d->Displacement = Plus(h, Scaled(g, t));
  }
  const Vector oldImpulse = d->Impulse;
  // Elasticity sets the bounce: at 0 the impulse into the surface is just cancelled, while at
  // 32768 an impulse of 1000 inwards becomes 500 outwards. Velocity is left alone.
  SubIn(d->Impulse, Scaled(n, Scale(Vector_Dot(&n, &d->Impulse), d->Elasticity + 65536)));
  if (playerRule)
    d->Impulse = Plus(oldImpulse, Scaled(g, Vector_Dot(&d->Impulse, &g) - Vector_Dot(&oldImpulse, &g)));

  DynBlock* od = obstacle ? obstacle->DynPtr : nullptr;
  if (od && !(d->Flags & DynFlag_Pusher) && !(od->Flags & (DynFlag_Frozen | DynFlag_Pusher)) &&
      !((d->Flags | od->Flags) & DynFlag_NoMomentum)) {
    const int32_t m1 = d->Mass, m2 = od->Mass;
    // Shares motion by mass, using the motion left after the bounce. Equal masses give the
    // obstacle an eighth and leave the mover as it is; masses of 30 and 10 give the obstacle 3/16
    // and add 1/16 to the mover.
    const int32_t k = (m1 + m2) * 4, half = (m1 - m2) / 2;
    const Vector motion = Plus(d->Velocity, d->Impulse);
    od->Impulse = Plus(od->Impulse, {Fixed_MulDiv(motion.x, m1, k), Fixed_MulDiv(motion.y, m1, k),
                                     Fixed_MulDiv(motion.z, m1, k)});
    d->Impulse = Plus(d->Impulse, {Fixed_MulDiv(motion.x, half, k), Fixed_MulDiv(motion.y, half, k),
                                   Fixed_MulDiv(motion.z, half, k)});
  }
  SetGroundFlags(d, n);
  Report(d, obstacle, n, &d->Position);
  // The obstacle gets the reversed normal, so that on both sides the report points away from the
  // thing touched.
  if (od) Report(od, sb, Neg(n), &d->Position);
  d->Remaining = RemainingOf(d->Displacement);
  return 1;
}

// Tries the standing box in place and keeps it if nothing obstructs it. Crouched is cleared only
// after that test, so a failed attempt leaves the player's state as it was and just restores the
// extents.
void Dynamics_TryPlayerStandUp(StrategyBlock* sb) {
  DynBlock* d = sb->DynPtr;
  const int row = Kez.PlayerSpecies == 1 ? Extents_Vorrak : Kez.PlayerSpecies == 2 ? Extents_Ozrak : Extents_Marine;
  const ObjectExtentsRow& r = CharacterExtents[row];
  const Vector& p = d->Position;
  DynBlock_SetCorners(d, p.x - r.HalfWidth, p.x + r.HalfWidth, p.y + r.StandingTop, p.y + r.Bottom,
                      p.z - r.HalfWidth, p.z + r.HalfWidth);
  GatherAround(sb);
  if (BoxIsObstructed(d)) {
    Dynamics_SetObjectExtents(sb);
    return;
  }
  if (PlayerStatusPtr) PlayerStatusPtr->Crouched = 0;
  if (Kez.PlayerSpecies == 2) d->Flags |= DynFlag_WorldGravity;
}

// Sweeps the other movers against the pusher's own polygons, as though they moved towards it, then
// lifts, stops and reports those it would reach. The pusher's position changes at the very end, so
// an early return leaves it where it was.
void Dynamics_MovePusher(StrategyBlock* sb) {
  DynBlock* d = sb->DynPtr;
  MoveDirection = d->Displacement;
  Vector_NormaliseFixed(&MoveDirection);
  auto gatherOwn = [sb]() {
    NumCollisionPolygons = 0;
    Dynamics_SetSweptBounds(sb, nullptr);
    if (sb->DisplayPtr) Dynamics_AddShapePolygonsSwept(sb->DisplayPtr, sb);
  };
  gatherOwn();
  // The pusher's polygons are seen from the others' side.
  MoveDirection = Neg(MoveDirection);
  const StrategyBlock* player = Dynamics_PlayerObject();
  for (int i = NumDynamicsMovers - 1; i >= 0; --i) {
    StrategyBlock* other = DynamicsMovers[i];
    DynBlock* od = other->DynPtr;
    if (other == sb || !od) continue;
    const CollisionBounds box = {od->Corners[7].x, od->Corners[0].x, od->Corners[7].y,
                                 od->Corners[0].y, od->Corners[7].z, od->Corners[0].z};
    if (box.MaxX < SweptBounds.MinX || box.MinX > SweptBounds.MaxX || box.MaxY < SweptBounds.MinY ||
        box.MinY > SweptBounds.MaxY || box.MaxZ < SweptBounds.MinZ || box.MinZ > SweptBounds.MaxZ)
      continue;
    int32_t nearest = d->Remaining;
    Vector normal = {};
    for (int k = 0; k < NumCollisionPolygons; ++k) {
      const int32_t dist = CurrentSweepTest(other, &CollisionBuffer[k], nearest);
      if (dist >= 0) nearest = dist, normal = CollisionBuffer[k].Normal;
    }
    // Nothing was hit within the pusher's move.
    if (nearest == d->Remaining) continue;
    if (d->Displacement.y < 0) {
      // Raises the rider by the overlap plus 10 units: with 100 to go and contact after 30, s is
      // -80.
      const int32_t s = (nearest - d->Remaining) - 10;
      auto raise = [od, i](int32_t by) {
        od->Position.y += by;
        od->PrevPosition = od->Position;
        for (Vector& c : od->Corners) c.y += by;
        MoverGrid_Update(i);
      };
      raise(s);
      if (other == player) {
        GatherAround(other);
        const bool blocked = BoxIsObstructed(od);
        // The rider's surroundings replaced the pusher's polygons.
        const Vector direction = MoveDirection;
        gatherOwn();
        MoveDirection = direction;
        // The player has no room above, so the lift is undone and the pusher waits for this frame.
        if (blocked) {
          raise(-s);
          return;
        }
      }
      // Pushers go first, so the rider's own move is still to come; its downward part is taken out
      // to keep it from sweeping into the pusher.
      if (od->Displacement.y > 0) {
        od->Displacement.y = 0;
        od->Remaining = RemainingOf(od->Displacement);
      }
      if (od->Impulse.y > 0) od->Impulse.y = 0;
    }
    Report(d, other, Neg(normal), nullptr);
    Report(od, sb, normal, nullptr);
    SetGroundFlags(od, normal);
  }
  // A pusher on its way down does not move while it has a contact.
  if (d->Displacement.y >= 1 && d->Reports) return;
  Vector_Add(&d->Displacement, &d->Position);
}

// The steps depend on their order: the gravity mode must be set before the frame is prepared, and
// the mover list built before anything is swept. The player's checks come last because they need
// final positions and this frame's ground flags.
void Dynamics_UpdateAll() {
  TumblingGravity = ActiveCheatMode == 19;
  DynBlock_ResetReports();
  Dynamics_PrepareFrame();
  Collision_BeginFrame();
  StrategyBlock* player = Dynamics_PlayerObject();
  for (int i = NumDynamicsMovers - 1; i >= 0; --i) {
    StrategyBlock* sb = DynamicsMovers[i];
    DynBlock* d = sb->DynPtr;
    const Vector lowBefore = d->Corners[7], highBefore = d->Corners[0];
    const bool skipped =
        (d->Flags & DynFlag_NotProcessed) || ((d->Flags & DynFlag_Pickup) && !(d->Flags & DynFlag_Gravity));
    if (!skipped) {
      SetSweepChoice(d);
      // Standing up comes before the gather so that the move is made with the taller box.
      if (sb == player && (d->Flags & DynFlag_StandUp)) Dynamics_TryPlayerStandUp(sb);
      if (d->Flags & DynFlag_Pusher) {
        NumCollisionPolygons = 0;
        Dynamics_MovePusher(sb);
      } else if (d->Flags & DynFlag_UntilContact) {
        Collision_GatherForPasses(sb);
        // Such a mover stops at its first contact instead of sliding along it.
        while (d->Remaining != 0)
          if (Dynamics_BoxMovePass(sb) == 1) break;
      } else {
        Collision_GatherForPasses(sb);
        // These limits end the move of an object caught in a corner. Steps up use a pass but not a
        // collision, so a staircase does not use up the four contacts.
        int passes = 10, collisions = 4;
        while (d->Remaining != 0 && passes > 0 && collisions > 0) {
          if (DebugFlags & 0x40)
            DebugText_Print("Displacement:%d,%d,%d\n", d->Displacement.x, d->Displacement.y, d->Displacement.z);
          ContactRegathers = true;
          const int hit = Dynamics_BoxMovePass(sb);
          ContactRegathers = false;
          // A contact turns the displacement and a step shifts the box, so polygons gathered for
          // the old path no longer serve.
          if (hit == 1 || StepHeight != 0) Collision_GatherForPasses(sb);
          if (hit == 1 && StepHeight == 0) --collisions;
          --passes;
        }
      }
      // Ground flags come from this frame's contacts, so friction waits until the passes are done
      // and slows the next frame's move.
      if (d->Flags & DynFlag_OnGround) Friction(d);
    }
    if (!Vector_Equal(lowBefore, d->Corners[7]) || !Vector_Equal(highBefore, d->Corners[0])) MoverGrid_Update(i);
    Dynamics_CopyToDisplay(sb);
  }
  Collision_EndFrame();
  if (player && player->DynPtr) {
    // Comes before Falling, so that a relocated player's height is already reset when the fall is
    // measured.
    RelocateLostPlayer(player);
    Falling(player);
    PickupReports(player);
  }
}
