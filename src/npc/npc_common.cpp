/*
 * Decides what an NPC can see, where it heads, how it turns and walks, and what its shots hit. A
 * heading goes to the velocity setter, which turns the NPC through Npc_TurnToFace and leaves
 * Velocity, Orientation and Angles in its dynamics block. A shot casts a ray that fills the shared
 * LosHit record and reads it straight afterwards, so no other ray may come between the two.
 * Fractions are fixed point with 65536 as one, and angles run from 0 to 4095 round the circle. The
 * trace functions at the end write log lines and remember the last target logged.
 */
#include "npc/npc_common.h"

#include <cstdio>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/PVisible.h"
#include "kez/bh_projectile.h"
#include "kez/bh_sentry.h"
#include "kez/hits.h"
#include "kez/hmodel.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "platform/frametimer.h"
#include "kez/los.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "npc/bh_clutch.h"
#include "npc/bh_marin.h"
#include "npc/bh_ozrak.h"
#include "npc/bh_mekr.h"
#include "npc/bh_queen.h"
#include "npc/bh_vorr.h"
#include "npc/npc_vectors.h"
#include "npc/pheromone.h"
#include "win95/random.h"
#include "win95/trig_tables.h"
#include "win95/logfile.h"

namespace {

// Measured in a straight line from the start of the ray to the aim point; a target exactly 50000
// away still passes.
constexpr int32_t SightRange = 50000;
constexpr int32_t EyeHeight = 1500;

}  // namespace

// Lookups compare Id, not the array index, and the row of id 11 stops the search, so a new row has
// to stand before it.
const NpcMoveData NpcMoveTable[NpcMoveRows] = {
    {0, 1500, 1500},   {1, 1500, 1500},   {2, 4000, 4000}, {3, 10000, 10000},
    {4, 1500, 1500},   {5, 1500, 1500},   {6, 4000, 4000}, {7, 10000, 10000},
    {8, 8000, 10000},  {9, 3000, 3000},   {10, 1000, 1000}, {11, 0, 0},
};

const NpcMoveData* NpcMove_GetRow(int id) {
  if (id < 0) return nullptr;
  for (const NpcMoveData& row : NpcMoveTable) {
    // The end row is tested before the match, so asking for id 11 gives null and not a row of zero
    // speed.
    if (row.Id == 11) break;
    if (row.Id == id) return &row;
  }
  return nullptr;
}

// The settings count tenths of full speed: 5 gives 5 * 65536 / 10 = 32768, half speed. Settings of
// 10 or more are held at full speed, and 0 or less brings the kind to a standstill. A type without
// a setting runs at full speed.
Fixed Npc_SpeedFactor(int type) {
  int s;
  switch (type) {
    case 4:
    case 5:
    case 6:
    case 11:
      s = EnemySpeedOzrak;
      break;
    case 9:
      s = EnemySpeedMarine;
      break;
    case 7:
      s = EnemySpeedVorrak;
      break;
    default:
      return ONE_FIXED;
  }
  if (s >= 10) return ONE_FIXED;
  if (s <= 0) return 0;
  return s * ONE_FIXED / 10;
}

namespace {

// The eye of a viewer with a view cone: its model's eye section, else its
// own position and orientation.
void ViewerEye(const StrategyBlock* viewer, const char* section, Vector* position, Matrix* orientation) {
  // A missing model, root or section falls through to the dynamics block, so DynPtr must not be
  // null; Npc_TargetVisible checks it before it asks about the cone.
  HModelController* model = viewer->DisplayPtr ? viewer->DisplayPtr->HModel : nullptr;
  if (section && model && model->SectionRoot)
    if (const HModelSection* eye = HModel_FindSectionByName(model->SectionRoot, section)) {
      *position = eye->WorldPosition;
      *orientation = eye->WorldOrientation;
      return;
    }
  *position = viewer->DynPtr->Position;
  *orientation = viewer->DynPtr->Orientation;
}

// Whether the viewer's kind has no cone, or the target's aim point lies in it.
bool InViewCone(StrategyBlock* viewer, StrategyBlock* target) {
  const char* section;
  switch (viewer->BehaviourType) {
    case 8:
    case 9:
    case 10: section = "head"; break;
    case 69: section = "Mdisk"; break;
    case 19: section = nullptr; break;
    default: return true;
  }
  Vector eye;
  Matrix orientation;
  ViewerEye(viewer, section, &eye, &orientation);
  Vector aim = eye;
  Target_PointOfStrategyBlock(target, &aim);
  // The eye minus the aim point, in the eye's frame.
  Vector v = {eye.x - aim.x, eye.y - aim.y, eye.z - aim.z};
  // The transpose of a rotation is its inverse, so this takes world vectors into the eye's frame.
  // As v runs from the aim point back to the eye, a target 1000 straight ahead ends up with z =
  // -1000.
  Matrix toEye = orientation;
  Matrix_Transpose(&toEye);
  Vector_Rotate(&v, &toEye);
  switch (viewer->BehaviourType) {
    case 8: return Mekrax_InViewCone(viewer, &v) != 0;
    case 9:
    case 10: return Marine_ViewCone(viewer, &v, target) != 0;
    case 19: return SentryGun_InViewCone(&v) != 0;
    // Type 69 is what remains here, since the first switch has already returned for the kinds it
    // does not list.
    default: return SkeeterDisc_InViewCone(viewer, &v) != 0;
  }
}

using namespace npc_vec;

bool IsPlayer(const StrategyBlock* sb) { return sb && PlayerDisplayBlock && PlayerDisplayBlock->Strategy == sb; }

// The acceleration limit of a walking NPC, 0 for none; a wandering or
// first-phase avoiding Vorrak takes its slow row's speed too.
int32_t AccelerationLimit(const StrategyBlock* npc, int32_t* speed) {
  switch (npc->BehaviourType) {
    case 9: {
      const auto* m = static_cast<const MarineStatus*>(npc->DataPtr);
      return m ? m->Acceleration : 0;
    }
    case 7: {
      const auto* v = static_cast<const VorrakStatus*>(npc->DataPtr);
      // The slow row replaces the caller's speed as well as the limit, 3000 for both. In other
      // states the caller's speed stands and row 8 supplies just its acceleration of 10000.
      if (v && (v->State == VorrakState_Wandering || (v->State == VorrakState_Avoidance && v->Avoidance.Phase == 0))) {
        *speed = NpcMove_GetRow(9)->Speed;
        return NpcMove_GetRow(9)->Acceleration;
      }
      return NpcMove_GetRow(8)->Acceleration;
    }
    case 8: return NpcMove_GetRow(10)->Acceleration;
    // A limit of 0 sends NpcMovement_SetVelocity down the branch that takes up the wanted velocity
    // at once.
    default: return 0;
  }
}

// Works on whatever the last ray left in LosHit, so it has to follow the cast directly. The round
// count is passed on in fixed point: 3 rounds become 3 * 65536 = 196608. A ray that met nothing
// has no effect.
void HitWhatTheRayMet(const Vector* direction, int ammo, int rounds) {
  if (!LosHit.Object) return;
  BulletHit_Object(&LosHit.Point, LosHit.Object->Strategy, ammo, direction, Fixed(rounds) * ONE_FIXED, LosHit.Section);
}

// The normalised direction, turned by a random -8192..8191 on each
// component when spread.
Vector ShotDirection(const Vector* direction, int spread) {
  Vector d = Unit(*direction);
  if (spread) {
    // 8192 is an eighth of 65536, so a component shifts by an eighth of the unit length at most.
    // The shifts change the vector's length, hence the second normalising.
    for (int32_t* c : {&d.x, &d.y, &d.z}) *c += Random_Next() % 16384 - 8192;
    d = Unit(d);
  }
  return d;
}

const DisplayBlock* DisplayOf(const StrategyBlock* sb) { return sb ? sb->DisplayPtr : nullptr; }

}  // namespace

// Without a display block on either side there is no body to cast a ray at, so the answer comes
// from the modules: the same one, or one in the viewer's visibility list. Otherwise cone, distance
// and ray must all pass, in that order.
int Npc_TargetVisible(StrategyBlock* viewer, StrategyBlock* target) {
  if (!viewer || !target || !viewer->containingModule || !target->containingModule) return 0;
  if (!viewer->DisplayPtr || !target->DisplayPtr)
    return target->containingModule == viewer->containingModule ||
           Module_InVisibilityList(viewer->containingModule, target->containingModule);
  if (!viewer->DynPtr || !InViewCone(viewer, target)) return 0;
  const DynBlock* d = viewer->DynPtr;
  // Up is negative y in the body's frame. The rotation makes the offset follow the viewer's tilt,
  // so one hanging upside down looks from the opposite side of its position. The cone test used
  // the eye section instead of this point.
  Vector start = {0, -EyeHeight, 0};
  Vector_Rotate(&start, &d->Orientation);
  Vector_Add(&d->Position, &start);
  Vector aim = start;
  Target_PointOfStrategyBlock(target, &aim);
  if (Vector_Distance(&start, &aim) > SightRange) return 0;
  return Los_PointSeesObject(target->DisplayPtr, viewer->DisplayPtr, &start);
}

// The value in out stays as it was when the target is null or has neither block, so the caller
// should set it beforehand.
void Npc_TargetPointOf(StrategyBlock* target, Vector* out) {
  if (!target) return;
  if (target->DisplayPtr)
    Target_PointOfStrategyBlock(target, out);
  else if (target->DynPtr)
    *out = target->DynPtr->Position;
}

void Npc_TargetPointViaModules(StrategyBlock* npc, StrategyBlock* target, Vector* out, int* lowPassage,
                               int ozrakOnlyAllowed) {
  // Cleared ahead of the early returns, so the flag is defined on every path.
  if (lowPassage) *lowPassage = 0;
  // Trail routing serves the player alone; another target is headed for directly, whatever module
  // it is in.
  if (!IsPlayer(target)) {
    if (target) Target_PointOfStrategyBlock(target, out);
    return;
  }
  const AIModule* here = npc && npc->containingModule ? npc->containingModule->AIModulePtr : nullptr;
  const AIModule* viewer = ViewerModule ? ViewerModule->AIModulePtr : nullptr;
  if (here && here != viewer && here->Adjacency) {
    const AIModule* best = nullptr;
    const AIModuleEntry* bestEntry = nullptr;
    uint32_t bestTrail = 0;
    // The list ends at a null pointer. A neighbour counts when it is near and has an entry from
    // the NPC's module, and an entry flagged Ozrak-only counts just for callers that allow it.
    for (AIModule** n = here->Adjacency; *n; ++n) {
      if (!AIModule_IsNear(*n)) continue;
      const AIModuleEntry* entry = FarModuleLocs_FindEntry(*n, here);
      if (!entry || (!ozrakOnlyAllowed && (entry->Flags & AIModuleEntry_OzrakOnly))) continue;
      const uint32_t trail = Pheromone_PlayerTrail(*n);
      // The comparison is strict and starts from 0, so a neighbour without a trail is never taken
      // and the first of equals wins: trails of 0, 7 and 7 choose the second neighbour.
      if (trail > bestTrail) best = *n, bestEntry = entry, bestTrail = trail;
    }
    // Entry positions are relative to their module: a module at x 20000 with an entry at 500 gives
    // 20500.
    if (best) {
      *out = {best->Position.x + bestEntry->Position.x, best->Position.y + bestEntry->Position.y,
              best->Position.z + bestEntry->Position.z};
      if (lowPassage) *lowPassage = (best->Modules[0]->Flags & Module_Low) ? 1 : 0;
      return;
    }
  }
  // Reached when NPC and player share an AI module, or when no neighbour qualified; the NPC then
  // heads straight for the player.
  if (PlayerDisplayBlock) Target_PointOfDisplayBlock(PlayerDisplayBlock, out);
}

// Measures the bearing in the NPC's own frame, limits it to this frame's share of the rate and
// rotates the orientation by that. A missing body or a zero direction answers 1, so a caller that
// waits to face something is not held up.
int Npc_TurnToFace(StrategyBlock* npc, const Vector* direction, int32_t rate, const Vector* pivot) {
  if (!npc || !npc->DynPtr || !direction || IsZero(*direction)) return 1;
  DynBlock* d = npc->DynPtr;
  Vector local = *direction;
  Matrix toLocal = d->Orientation;
  Matrix_Transpose(&toLocal);
  Vector_Rotate(&local, &toLocal);
  local = Unit(local);
  // 0 is straight ahead. The mask folds negative angles into 0..4095, so a value above 2048 means
  // the shorter way round is backward.
  const Angle e = Angle_ArcTan(local.x, local.z) & 4095;
  if (e == 0) return 1;
  // With a rate of 4096 and a FrameTime of 4096, a sixteenth of a second, a is 256.
  const int32_t a = int32_t(int64_t(rate) * FrameTime / ONE_FIXED);
  int faces;
  Angle turn;
  if (e <= 2048) {
    faces = e <= a;
    turn = faces ? e : a;
  } else {
    faces = e > 4096 - a;
    // A backward step is written as a full circle less the step. With a = 256, a bearing of 3000
    // turns by 3840, which is -256, and is not there yet; a bearing of 4000 lies above 3840 and is
    // reached in this frame.
    turn = faces ? e : 4096 - a;
  }
  turn &= 4095;
  // About the NPC's own up axis: the facing swings toward its side axis.
  const Fixed c = CosineTable[size_t(turn)], s = SineTable[size_t(turn)];
  const Vector side = Row(d->Orientation, 0), up = Row(d->Orientation, 1), facing = Row(d->Orientation, 2);
  // For a quarter turn, 1024, c is 0 and s is 65536: the new facing is the old side axis, and the
  // new side axis is the old facing reversed.
  const Vector newSide = {Fixed_Mul(c, side.x) - Fixed_Mul(s, facing.x), Fixed_Mul(c, side.y) - Fixed_Mul(s, facing.y),
                          Fixed_Mul(c, side.z) - Fixed_Mul(s, facing.z)};
  const Vector newFacing = {Fixed_Mul(s, side.x) + Fixed_Mul(c, facing.x), Fixed_Mul(s, side.y) + Fixed_Mul(c, facing.y),
                            Fixed_Mul(s, side.z) + Fixed_Mul(c, facing.z)};
  if (pivot) {
    // The pivot stays put: the NPC moves by the pivot less where the turn takes it.
    const Vector rel = {pivot->x - d->Position.x, pivot->y - d->Position.y, pivot->z - d->Position.z};
    // The pivot's offset is taken apart along the old axes and rebuilt along the new ones. With a
    // pivot 1000 ahead and a quarter turn, rel is 1000 along the old facing and turned is 1000
    // along the old side axis; the displacement is the first less the second.
    const Fixed lx = Vector_Dot(&rel, &side), ly = Vector_Dot(&rel, &up), lz = Vector_Dot(&rel, &facing);
    const Vector turned = {Fixed_Mul(lx, newSide.x) + Fixed_Mul(ly, up.x) + Fixed_Mul(lz, newFacing.x),
                           Fixed_Mul(lx, newSide.y) + Fixed_Mul(ly, up.y) + Fixed_Mul(lz, newFacing.y),
                           Fixed_Mul(lx, newSide.z) + Fixed_Mul(ly, up.z) + Fixed_Mul(lz, newFacing.z)};
    d->Displacement = {rel.x - turned.x, rel.y - turned.y, rel.z - turned.z};
    d->Flags |= DynFlag_KeepDisplacement;
  }
  // Angles are derived again from the new matrix, so that both describe the same pose.
  d->Orientation = {newSide.x, newSide.y, newSide.z, up.x, up.y, up.z, newFacing.x, newFacing.y, newFacing.z};
  Matrix_ToEuler(&d->Orientation, &d->Angles);
  return faces;
}

// Works out the wanted velocity, brings the current one toward it within the kind's acceleration
// limit and turns the NPC. A null argument or a zero heading answers 1.
int NpcMovement_SetVelocity(StrategyBlock* npc, const Vector* direction, int32_t speed) {
  if (!npc || !npc->DynPtr || !direction) return 1;
  DynBlock* d = npc->DynPtr;
  // The speed settings do not count in a network game, where each kind gets the full factor.
  const Fixed f = Kez.NetworkMode ? ONE_FIXED : Npc_SpeedFactor(npc->BehaviourType);
  // This may overwrite speed, so it has to run before v is worked out.
  const int32_t acceleration = AccelerationLimit(npc, &speed);
  // The product needs 64 bits: at the full factor a speed of 32768 would already overflow 32.
  const int32_t v = int32_t(int64_t(f) * speed / ONE_FIXED);
  const Vector up = Row(d->Orientation, 1);
  Vector dir = *direction;
  if (!acceleration) {
    // Under gravity a height difference must not add to the walk; an NPC free of it keeps the y
    // part and can climb toward its target.
    if (d->Flags & DynFlag_WorldGravity) dir.y = 0;
    if (IsZero(dir)) {
      d->Velocity = {};
      return 1;
    }
    const int faces = Npc_TurnToFace(npc, &dir, 4096, nullptr);
    // The up axis was read before the turn, but the turn leaves that axis alone, so it still holds
    // here.
    const Vector walk = WithoutComponent(dir, up);
    d->Velocity = IsZero(walk) ? Vector{} : Scaled(walk, v);
    return faces;
  }
  dir.y = 0;
  if (IsZero(dir)) {
    // A zero heading stops the NPC dead; the acceleration limit does not soften this.
    d->Velocity = {};
    return 1;
  }
  const Vector w = Scaled(WithoutComponent(dir, up), v);
  // The largest change of velocity for this frame: an acceleration of 10000 at a FrameTime of 4096
  // allows 625.
  const int64_t step = int64_t(FrameTime) * acceleration / ONE_FIXED;
  const Vector change = {w.x - d->Velocity.x, w.y - d->Velocity.y, w.z - d->Velocity.z};
  const int64_t length = Vector_Length(&change);
  // A longer change keeps its direction and is cut to step: with 625 allowed, a change 2500 long
  // is applied by a quarter. Since length exceeds step in this branch, the division cannot be by
  // 0.
  if (length > step)
    d->Velocity = {d->Velocity.x + int32_t(change.x * step / length), d->Velocity.y + int32_t(change.y * step / length),
                   d->Velocity.z + int32_t(change.z * step / length)};
  else
    d->Velocity = w;
  // The distance really travelled, which can differ from the velocity when something deflects the
  // NPC.
  const Vector moved = {d->Position.x - d->PrevPosition.x, d->Position.y - d->PrevPosition.y,
                        d->Position.z - d->PrevPosition.z};
  Vector toward = w;
  // Below a quarter of the wanted speed the NPC faces where it wants to go. Above it, it faces its
  // velocity while the real movement agrees: 40000 of 65536 is a cosine of about 0.61, or within
  // some 52 degrees. Past that it faces the way it really moved.
  if (Vector_Length(&d->Velocity) >= v / 4) {
    const Vector a = Unit(d->Velocity), b = Unit(moved);
    toward = IsZero(moved) || Vector_Dot(&a, &b) > 40000 ? d->Velocity : moved;
  }
  return Npc_TurnToFace(npc, &toward, 4096, nullptr);
}

// Types without a case, 6 and 8 among them, count as dead only once they are marked for
// destruction, and so does a listed type whose status data is null. Type 57 counts as dead at any
// time.
int Object_IsDeadOrDying(const StrategyBlock* sb) {
  if (!sb) return 0;
  if (sb->ObjectFlags & ObFlag_DestroyAtFrameEnd) return 1;
  switch (sb->BehaviourType) {
    case 1:
    case 2:
    case 3: {
      const auto* p = static_cast<const PlayerStatus*>(sb->DataPtr);
      return p && !(p->Status & PlayerStatus_Alive) ? 1 : 0;
    }
    case 4: {
      const auto* o = static_cast<const OzrakStatus*>(sb->DataPtr);
      return o && o->State == OzrakState_Dying ? 1 : 0;
    }
    case 5:
    case 11: {
      // A dead queen lies in her last manoeuvre; she has no dying state.
      const auto* q = static_cast<const QueenStatus*>(sb->DataPtr);
      return q && q->Manoeuvre == QueenManoeuvre_Dead ? 1 : 0;
    }
    case 7: {
      const auto* v = static_cast<const VorrakStatus*>(sb->DataPtr);
      return v && v->State == VorrakState_Dying ? 1 : 0;
    }
    case 9:
    case 10: {
      const auto* m = static_cast<const MarineStatus*>(sb->DataPtr);
      return m && m->State == MarineState_Dying ? 1 : 0;
    }
    case 19: {
      const auto* gun = static_cast<const SentryGunStatus*>(sb->DataPtr);
      return gun && gun->State == SentryGun_Dead ? 1 : 0;
    }
    case 57:
      return 1;
    default:
      return 0;
  }
}

int Npc_TargetNameMatches(const StrategyBlock* sb, const StrategyBlockName& name) {
  return sb && StrategyBlockName_Equal(sb->Name, name) ? 1 : 0;
}

int Npc_TargetStillValid(const StrategyBlock* sb, const StrategyBlockName& name) {
  return Npc_TargetNameMatches(sb, name) && !Object_IsDeadOrDying(sb) ? 1 : 0;
}

void NpcWeapon_FireRay(StrategyBlock* shooter, const Vector* origin, const Vector* direction, int ammo, int rounds,
                       int spread) {
  const Vector d = ShotDirection(direction, spread);
  Los_FirstHit(&d, origin, 0, DisplayOf(shooter));
  HitWhatTheRayMet(&d, ammo, rounds);
}

// Unlike the round count of a bullet, the multiplier is handed on as given, without scaling to
// fixed point.
void Speargun_FireShot(StrategyBlock* shooter, const Vector* origin, const Vector* direction, int ammo,
                       int multiplier, int spread) {
  const Vector d = ShotDirection(direction, spread);
  Los_FirstHit(&d, origin, 0, DisplayOf(shooter));
  if (LosHit.Object) SpearHit_Object(&LosHit.Point, LosHit.Object->Strategy, ammo, &d, multiplier, LosHit.Section);
}

int NpcWeapon_LineOfFireClear(StrategyBlock* shooter, StrategyBlock* target, const Vector* origin,
                              const Vector* direction, int ammo, int rounds, int32_t distance) {
  const Vector d = Unit(*direction);
  Los_FirstHit(&d, origin, 0, DisplayOf(shooter));
  // Nothing hit, a hit beyond the distance, the target itself and scenery all count as clear, and
  // no damage is dealt in those cases.
  if (!LosHit.Object || LosHit.Distance > distance || LosHit.Object == DisplayOf(target) ||
      Object_IsScenery(LosHit.Object->Strategy))
    return 1;
  // The object in the way has taken the rounds by the time 0 is returned, so a caller that fires
  // as well would deal them twice.
  HitWhatTheRayMet(&d, ammo, rounds);
  return 0;
}

void NpcWeapon_SpreadAim(StrategyBlock* shooter, StrategyBlock* target, const Vector* origin, const Matrix* gun,
                         int ammo, int rounds) {
  if (!origin || !gun) return;
  // Without a target the aim point stays at the origin and c is 0, so the zero direction ends the
  // call below with no shot.
  Vector aim = *origin;
  if (target) Target_PointOfStrategyBlock(target, &aim);
  const Vector toAim = {aim.x - origin->x, aim.y - origin->y, aim.z - origin->z};
  const int32_t c = Vector_ApproxLength(&toAim);
  // The round follows the gun's facing and not the line to the target; the distance just sets the
  // size of the spread. At c = 800 a component moves by -100..99, about an eighth of the distance.
  Vector d = Scaled(Row(*gun, 2), c);
  // Closer than 4 there is no room for an offset (nor a modulo by 0).
  if (c / 4 > 0)
    for (int32_t* k : {&d.x, &d.y, &d.z}) *k += Random_Next() % (c / 4) - c / 8;
  d = Unit(d);
  if (IsZero(d)) return;
  Los_FirstHitSkipTwo(&d, origin, 0, DisplayOf(shooter), DisplayOf(target));
  HitWhatTheRayMet(&d, ammo, rounds);
}

namespace {

const char* KindName(int type) {
  switch (type) {
    case 4: return "ozrak";
    case 5: return "queen";
    case 6: return "clutcher";
    case 7: return "vorrak";
    case 8: return "mekrax";
    case 9: return "marine";
    case 10: return "civilian";
    default: return "npc";
  }
}

// The name the test-run lines give an object: its level name, or the
// hexadecimal bytes of its run-time name.
void TraceName(const StrategyBlock* sb, char (&name)[17]) {
  if (sb->NameText) {
    // A level name longer than 16 characters is cut to fit.
    std::snprintf(name, sizeof name, "%s", sb->NameText);
  } else {
    // A pass writes two digits and a terminator that the next pass overwrites, so eight bytes fill
    // 16 characters and the last terminator the 17th. Without the cast, a byte a5 in a signed char
    // would print as ffffffa5 and be cut to ff.
    for (int i = 0; i < 8; ++i) std::snprintf(name + 2 * i, 3, "%02x", (unsigned char)sb->Name.bytes[i]);
  }
}

void Trace(const StrategyBlock* sb, const char* what, int value) {
  if (!PlayerTraceEnabled || !sb) return;
  char name[17];
  TraceName(sb, name);
  // A negative value means that the line carries no number.
  if (value < 0)
    Log_Printf("NPC: %s %s %s", KindName(sb->BehaviourType), name, what);
  else
    Log_Printf("NPC: %s %s %s %d", KindName(sb->BehaviourType), name, what, value);
}

// The object an NPC is after, by kind; the clutcher has none of its own and
// runs at the player in every state but waiting, dormant and dying.
const StrategyBlock* ChosenTarget(const StrategyBlock* sb) {
  // DataPtr is read unchecked here; Npc_TraceTarget has made sure that it is set.
  switch (sb->BehaviourType) {
    case 4: return static_cast<const OzrakStatus*>(sb->DataPtr)->Target;
    case 5: return static_cast<const QueenStatus*>(sb->DataPtr)->Target;
    case 6:
      switch (static_cast<const ClutcherStatus*>(sb->DataPtr)->State) {
        case ClutcherState_Waiting: case ClutcherState_Dying: case ClutcherState_Dormant: return nullptr;
        default: return PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr;
      }
    case 7: return static_cast<const VorrakStatus*>(sb->DataPtr)->Target;
    case 8: return static_cast<const MekraxStatus*>(sb->DataPtr)->Target;
    case 9: case 10: return static_cast<const MarineStatus*>(sb->DataPtr)->Target;
    default: return nullptr;
  }
}

}  // namespace

// Held at 0 or above, because Trace would take a negative state as a line without a number.
void Npc_TraceState(const StrategyBlock* sb, int state) { Trace(sb, "state", state < 0 ? 0 : state); }

void Npc_TraceManoeuvre(const StrategyBlock* sb, int manoeuvre) {
  Trace(sb, "manoeuvre", manoeuvre < 0 ? 0 : manoeuvre);
}

void Npc_TraceDeath(const StrategyBlock* sb) { Trace(sb, "dies", -1); }

void Npc_TraceTarget(StrategyBlock* sb) {
  // A destroyed NPC has no data left to hold a target.
  if (!PlayerTraceEnabled || !sb || !sb->DataPtr || sb->BehaviourType < 4 || sb->BehaviourType > 10) return;
  const StrategyBlock* target = ChosenTarget(sb);
  if (target == sb->TracedTarget) return;
  // Stored before the line is written, so a target is logged once per change and not on each call.
  sb->TracedTarget = target;
  // The longest text fits: 8 characters for the first word and its space, 8 for the kind, a space,
  // 16 for the name and the terminator make 34.
  char what[48];
  if (!target) {
    std::snprintf(what, sizeof what, "targets none");
  } else if (target->BehaviourType == 1) {
    std::snprintf(what, sizeof what, "targets player");
  } else {
    char name[17];
    TraceName(target, name);
    std::snprintf(what, sizeof what, "targets %s %s", KindName(target->BehaviourType), name);
  }
  Trace(sb, what, -1);
}
