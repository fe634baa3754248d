// The Vorrak's weapons: the weapon rows, the engage and attack steps of
// each, the ion cannons' three-dot sight, the elevation aim and the
// blade and staff strikes.
#include <cstdlib>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/bh_dispatch.h"
#include "kez/damage.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hits.h"
#include "kez/los.h"
#include "kez/projectiles.h"
#include "kez/scream.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "kez/weapons_hud.h"
#include "npc/bh_ais_route.h"
#include "npc/bh_vorr.h"
#include "npc/npc_common.h"
#include "npc/npc_sequences.h"
#include "npc/npc_vectors.h"
#include "platform/frametimer.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

using namespace npc_vec;

// VorrakWeapon_Find walks these rows up to the VorrakWeapon_None row, so that row has to stay
// last; a row added after it would never be found. Each row pairs an attack step with an engage
// step, and rows may share steps: ids 0 and 4 both use the pistol attack, and ids 0, 4 and 5 the
// ranged engage.
const VorrakWeapon VorrakWeapons[] = {
    {0, VorrakWeapon_AttackPistol, VorrakWeapon_EngageRanged, VorrakModelFile, "vorr + pistol", "pistol",
     "R shoulder", "vorrak", 1000, 20000, ONE_FIXED, 8, ONE_FIXED / 2, 1},
    {1, VorrakWeapon_AttackWristblade, VorrakWeapon_EngageWristblade, VorrakModelFile, "vorr with wristblade",
     nullptr, "R shoulder", "vorrak", 0, 1500, 2 * ONE_FIXED, 1, ONE_FIXED / 2, 1},
    {2, VorrakWeapon_AttackCannon, VorrakWeapon_EngageCannon, VorrakModelFile, "vorr with Ion Cannon", "Ion cannon",
     "Ion cannon", "vorrak", 0, -1, ONE_FIXED, 1, ONE_FIXED, 1},
    {3, VorrakWeapon_AttackStaff, VorrakWeapon_EngageStaff, VorrakModelFile, "vorr with staff", nullptr, "R shoulder",
     "vorrak", 0, 1500, 2 * ONE_FIXED, 1, ONE_FIXED / 2, 0},
    {4, VorrakWeapon_AttackPistol, VorrakWeapon_EngageRanged, VorrakModelFile, "healkit", "P cannon box", "R shoulder",
     "vorrak", 0, 0, ONE_FIXED / 8, 8, ONE_FIXED / 2, 1},
    {5, VorrakWeapon_AttackSpeargun, VorrakWeapon_EngageRanged, VorrakModelFile, "Speargun", "staff gun root",
     "R shoulder", "vorrak", 0, -1, ONE_FIXED / 4, 1, ONE_FIXED / 2, 1},
    {6, VorrakWeapon_AttackCannon2, VorrakWeapon_EngageCannon, VorrakModelFile, "vorr with Ion Cannon", "Ion cannon",
     "Ion cannon", "vorrak", 0, -1, ONE_FIXED / 4, 1, ONE_FIXED, 1},
    {VorrakWeapon_None, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0},
};

// Gives null for an id that has no row, and for VorrakWeapon_None itself, because the loop stops
// before comparing the end row.
const VorrakWeapon* VorrakWeapon_Find(int id) {
  for (const VorrakWeapon* row = VorrakWeapons; row->Id != VorrakWeapon_None; ++row)
    if (row->Id == id) return row;
  return nullptr;
}

namespace {

constexpr int32_t TurnRate = 4096;
// The reaches match the attack distances in the blade and staff engage rules. If a rule let the
// Vorrak attack from beyond its reach, Melee would send it straight back to engage. The cannons
// also use MeleeReach as the distance for changing weapon.
constexpr int32_t MeleeReach = 1500;
constexpr int32_t StaffReach = 2000;
constexpr int32_t PistolTooClose = 3000;
constexpr int SentryGunType = 19;
constexpr int IonCannonAmmo = 17;
constexpr int SpearAmmo = 16;

// The step functions return these as plain ints through the weapon rows, so the numbers are shared
// with whatever runs the steps and can't be renumbered here alone.
enum : int {
  Code_Stay = 0,
  Code_Engage = 1,
  Code_Attack = 2,
  Code_GiveUp = 3,
  Code_Hunt = 5,
  Code_Withdraw = 6,
  Code_Swap = 8,
  Code_Taunt = 11,
};

// The mask and the set bits leave 24 to 31, so the timer runs from 98304 to 126976 in steps of
// 4096 and is never close to zero.
Fixed RandomTimer() { return Fixed(((Random_Next() & 7) | 0x18) << 12); }
// Gives 0 to 65535, so a threshold reads as a share of 65536: above 0x7fff is half the time, above
// 40000 about 39 percent.
int32_t Random16() { return Random_Next() & 0xffff; }

// A missing target or dynamics block gives 0, which passes for point-blank range, so a caller that
// has to tell the two apart must test the pointers first.
int32_t TargetDistance(const StrategyBlock* sb, const VorrakStatus* v) {
  if (!v->Target || !v->Target->DynPtr) return 0;
  return Vector_Distance(&v->Target->DynPtr->Position, &sb->DynPtr->Position);
}

bool Tweening(const VorrakStatus* v) { return v->Model.Flags & (HModelFlag_Tweening | HModelFlag_TweenFinished); }

void StopMoving(StrategyBlock* sb) {
  if (sb->DynPtr) sb->DynPtr->Velocity = {0, 0, 0};
}

// Turns to face the point from the elevation section (the Vorrak's position
// without one), horizontally; 1 when it faces it.
int FacePoint(StrategyBlock* sb, VorrakStatus* v, const Vector& point) {
  const Vector from = v->ElevationSection ? v->ElevationSection->WorldPosition : sb->DynPtr->Position;
  Vector d = Minus(point, from);
  // Only the heading is turned here; the up and down part of the aim goes through AimPoint to
  // Vorrak_AimByElevation.
  d.y = 0;
  return Npc_TurnToFace(sb, &d, TurnRate, nullptr);
}

// Acts only in state 2, so calling it on each frame of an attack doesn't restart a decloak under
// way. The shot itself waits until CloakState is back to 0.
void DecloakForShot(VorrakStatus* v) {
  if (v->CloakState == 2) {
    v->CloakState = 3;
    v->CloakTimer = 0;
  }
}

HModelSection* Muzzle(VorrakStatus* v) {
  return v->Model.SectionRoot ? HModel_FindSectionByName(v->Model.SectionRoot, "dum flash") : nullptr;
}

// Health is compared as 16.16 fixed point, so a shift of 15 is half the row's value: a row health
// of 100 gives 3276800, which is 50 << 16. A dead Vorrak, or one with no toughness row, does not
// count as wounded.
bool Wounded(const StrategyBlock* sb) {
  const ToughnessRecord* r = Toughness_FindById(VorrakToughnessRow);
  return r && sb->Damage.Health > 0 && sb->Damage.Health < (r->Health << 15);
}

AIModule* AIModuleOfObject(const StrategyBlock* sb) {
  return sb && sb->containingModule ? sb->containingModule->AIModulePtr : nullptr;
}

// The end of a ranged shot cycle: the withdraw test, then the volley.
int EndOfCycle(StrategyBlock* sb, VorrakStatus* v, int32_t distance) {
  const VorrakWeapon* row = v->Weapon;
  // With the target nearer than the minimum range the volley starts over, so the Vorrak goes on
  // shooting and the wound and volley tests below are not reached.
  if (distance < row->MinimumRange) {
    v->StateTimer = row->AttackInterval;
    v->ShotCount = 0;
    return Code_Stay;
  }
  if (Wounded(sb)) {
    // A wounded Vorrak withdraws only if a route is found. Otherwise it stays and shoots on, and
    // since this branch returns, the volley test can't end the attack while it is wounded.
    if (NearAi_FindModuleRoute(sb, AIModuleOfObject(v->Target), 5)) return Code_Withdraw;
    v->StateTimer = row->AttackInterval;
    return Code_Stay;
  }
  // After a full volley it changes weapon about half the time, but only if it has attacked;
  // otherwise it goes back to engage.
  if (v->ShotCount >= row->Volley) return Random16() > 0x7fff && v->HasAttacked ? Code_Swap : Code_Engage;
  // Setting the timer to exactly the interval is what arms the next shot, because FirstFrameOfShot
  // tests for equality.
  v->StateTimer = row->AttackInterval;
  return Code_Stay;
}

// The cannons' bolt: the ion cannon's own profile, or the rapid cannon's
// weaker one that burns instead of shocking.
void FireBolt(StrategyBlock* sb, VorrakStatus* v, bool rapid) {
  GameSound_Start(0, "d", &sb->DynPtr->Position);
  HModelSection* muzzle = Muzzle(v);
  if (!muzzle) return;
  // This is a copy, so the changes for the rapid cannon stay out of the shared ammo profile.
  DamageProfile profile = hudweapon::AmmoProfile(IonCannonAmmo);
  if (rapid) {
    // The factor is 10000/65536, about 0.15: an amount of 100 becomes 15. The product is formed in
    // 32 bits because it would overflow an int16_t.
    for (int16_t& a : profile.Amount) a = int16_t(int32_t(a) * 10000 >> 16);
    profile.EffectBits = (profile.EffectBits & ~0x200u) | 0x100u;
  }
  PlasmaBolt_Launch(&muzzle->WorldPosition, &muzzle->WorldOrientation, 0, &profile, ONE_FIXED);
}

bool IsSentryGun(const StrategyBlock* target) { return target && target->BehaviourType == SentryGunType; }

// ---- engage steps

enum CloakRule { DecloakNear, CloakBeforeDistance, CloakAfterDistance };

// DecloakRange is read only under DecloakNear; the other rules pass 0.
struct EngageRule {
  bool EngageTimer;
  CloakRule Cloak;
  int32_t DecloakRange;
  int32_t AttackDistance;
  bool AttackWhenSeen;  // the state timer's end: attack when seen, else hunt when not seen
};

// Returns either one of the codes or the result of Vorrak_StepTowards. The tests run in order of
// priority: engage timer, loss of the target, attack distance, the periodic sight test, and only
// then movement.
int Engage(StrategyBlock* sb, const EngageRule& rule) {
  VorrakStatus* v = Vorrak_Status(sb);
  if (!v || !sb->DynPtr) return Code_Stay;
  Vorrak_SetMoveAnimation(sb);
  if (rule.EngageTimer) {
    v->EngageTimer -= FrameTime;
    if (v->EngageTimer <= 0) return Code_Swap;
  }
  if (!v->Target || !Vorrak_TargetModuleVisible(sb)) return Code_Hunt;
  const int32_t d = TargetDistance(sb, v);
  // DecloakNear switches both ways on distance: inside the range it decloaks, and outside it
  // cloaks again once CloakState is 0.
  if (rule.Cloak == DecloakNear) {
    if (d < rule.DecloakRange)
      Vorrak_StartDecloak(v);
    else if (v->CloakState == 0)
      Vorrak_StartCloak(v);
  } else if (rule.Cloak == CloakBeforeDistance && v->CloakState == 0) {
    Vorrak_StartCloak(v);
  }
  if (d < rule.AttackDistance) return Code_Attack;
  // This comes after the distance test so that a Vorrak about to attack at close range doesn't
  // start a cloak on the same frame.
  if (rule.Cloak == CloakAfterDistance && v->CloakState == 0) Vorrak_StartCloak(v);
  if (v->StateTimer > 0) v->StateTimer -= FrameTime;
  // Sight is tested only when the timer runs out, not on every frame. With AttackWhenSeen an
  // unseen target just restarts the timer; without it a seen one does, and the approach goes on.
  if (v->StateTimer <= 0) {
    const bool sees = Npc_TargetVisible(sb, v->Target);
    if (rule.AttackWhenSeen && sees) return Code_Attack;
    if (!rule.AttackWhenSeen && !sees) return Code_Hunt;
    v->StateTimer = RandomTimer();
  }
  StrategyBlock* target = v->Target;
  Module* targetModule = target->containingModule;
  // A target without a containing module is located from its position, with the Vorrak's own
  // module passed to the search.
  if (!targetModule && target->DynPtr)
    targetModule = FLOW(Module_FindContaining)(&target->DynPtr->Position, sb->containingModule);
  AIModule* own = AIModuleOfObject(sb);
  AIModule* goal = targetModule ? targetModule->AIModulePtr : nullptr;
  AIModule* next = own && goal ? NearAi_NextModuleToward(own, goal, 7, 0) : nullptr;
  if (!next) return Code_Stay;
  // Getting its own module back means there is no doorway left to cross, so it heads for the
  // target itself. Otherwise it heads for the entry point of the next module. Both ways end in a
  // step towards Route.Point.
  if (next == own) {
    int low = 0;
    Npc_TargetPointViaModules(sb, target, &v->Route.Point, &low, 0);
  } else if (!Vorrak_EntryPoint(sb, next, 1)) {
    return Code_Stay;
  }
  return Vorrak_StepTowards(sb, v->Route.Point);
}

// ---- melee

int Melee(StrategyBlock* sb, bool staff) {
  // One frame of a blade or staff attack: it turns to the target, lands the blows the animation
  // has reached, and picks the next swing when the current one signals its end.
  VorrakStatus* v = Vorrak_Status(sb);
  if (!v || !sb->DynPtr) return Code_Stay;
  StopMoving(sb);
  if (!v->Target || !v->Target->DynPtr) return Code_GiveUp;
  DecloakForShot(v);
  Npc_TargetPointOf(v->Target, &v->AimPoint);
  if (TargetDistance(sb, v) > (staff ? StaffReach : MeleeReach)) {
    // Out of reach, the staff is swapped about 39 percent of the time and the blade half the time,
    // in both cases only after HasAttacked is set.
    if (staff) return Random16() > 40000 && v->HasAttacked ? Code_Swap : Code_Engage;
    return (Random_Next() & 0x8000) && v->HasAttacked ? Code_Swap : Code_Engage;
  }
  Vector at = v->Target->DynPtr->Position;
  if (staff) {
    // The staff turns towards a point beside the target, along the target's own first axis. With
    // 65536 as one, dividing by 256 makes that 256 units.
    const Vector side = Row(v->Target->DynPtr->Orientation, 0);
    at = {at.x + side.x / 256, at.y + side.y / 256, at.z + side.z / 256};
  }
  Vector d = Minus(at, sb->DynPtr->Position);
  d.y = 0;
  // The result is ignored: a blow doesn't wait for the Vorrak to face its target, only for the
  // keyframe and the reach.
  Npc_TurnToFace(sb, &d, TurnRate, nullptr);
  v->StateTimer -= FrameTime;
  Vorrak_MeleeHit(sb);
  // The blow may have removed the Vorrak's own status, so v must not be touched until this check
  // has passed.
  if (Vorrak_Status(sb) != v) return Code_Stay;
  // Bit 0 of the keyframe flags calls for the next swing; the three bits above it are the blows
  // that Vorrak_MeleeHit reads.
  if (v->Model.KeyframeFlags & 1) {
    if (staff) {
      Vorrak_ChooseStaffAttack(sb);
    } else {
      v->HasAttacked = 1;
      Vorrak_ChooseWristbladeAttack(sb);
    }
    v->StateTimer = ONE_FIXED;
  }
  return Code_Stay;
}

// The first frame of a shot (the state timer at the interval): the
// sequence stops; it fires when it sees, faces and is decloaked, and
// waits, the timer kept, while it faces away or is cloaked.
enum ShotCheck { NoShot, Fire, Wait, LostSight };
ShotCheck FirstFrameOfShot(StrategyBlock* sb, VorrakStatus* v, int facing) {
  // The caller must take FrameTime off after Fire, or the same shot would go off again. With an
  // interval of 65536 and a frame of 1000, the next frame sees 64536 and gets NoShot until the
  // timer is set again.
  if (v->StateTimer != v->Weapon->AttackInterval) return NoShot;
  v->Model.Flags &= ~HModelFlag_Playing;
  if (!Npc_TargetVisible(sb, v->Target)) return LostSight;
  if (!facing || v->CloakState != 0) return Wait;
  v->Model.Flags |= HModelFlag_Playing;
  v->Model.Timer = 0;
  return Fire;
}

void ChooseAttack(StrategyBlock* sb, const AttackSequence* row) {
  VorrakStatus* v = Vorrak_Status(sb);
  // Without a row the current sequence and AttackRow stay as they are.
  if (!v || !row) return;
  if (row->TweenTime > 0)
    HModel_TweenToSequence(&v->Model, row->TweenTime, row->SequenceType, row->SequenceSubtype, row->Length, 1);
  else
    HModel_SetSequence(&v->Model, row->SequenceType, row->SequenceSubtype, row->Length);
  // Kept because Vorrak_MeleeHit takes the damage of each blow from this row's StrikeAmmo.
  v->AttackRow = row;
}

}  // namespace

// ------------------------------------------------------------ engage

int VorrakWeapon_EngageWristblade(StrategyBlock* sb) { return Engage(sb, {true, DecloakNear, 5000, 1500, false}); }
int VorrakWeapon_EngageStaff(StrategyBlock* sb) { return Engage(sb, {true, DecloakNear, 10000, 2000, false}); }
int VorrakWeapon_EngageRanged(StrategyBlock* sb) { return Engage(sb, {false, CloakBeforeDistance, 0, 1500, true}); }
// The cannon cloaks only after the attack distance test has failed, whereas the ranged rule above
// cloaks before it.
int VorrakWeapon_EngageCannon(StrategyBlock* sb) { return Engage(sb, {true, CloakAfterDistance, 0, 1500, true}); }

// ------------------------------------------------------------ ranged attacks

int VorrakWeapon_AttackPistol(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  if (!v || !sb->DynPtr || !v->Weapon) return Code_Stay;
  const VorrakWeapon* row = v->Weapon;
  StopMoving(sb);
  if (!v->Target) return Code_GiveUp;
  Vector aim;
  Npc_TargetPointOf(v->Target, &aim);
  const Vector side = Row(sb->DynPtr->Orientation, 0);
  // The aim is moved 200 units along the Vorrak's own first axis, and the distance tests below
  // measure to this shifted point, not to the target.
  aim = Minus(aim, Scaled(side, 200));
  const int32_t a = Vector_Distance(&aim, &sb->DynPtr->Position);
  if (a <= PistolTooClose) return Code_Swap;
  // Lowering y raises the aim, since Vorrak_AimByElevation takes origin.y minus AimPoint.y as the
  // height. At a distance of 6000 the point moves up by 1000. The distance was measured before
  // this, so the raise doesn't affect the range tests.
  aim.y -= a / 6;
  v->AimPoint = aim;
  if (a > row->MaximumRange) return Code_Engage;
  const int facing = FacePoint(sb, v, aim);
  if (v->CloakState == 2) Vorrak_StartDecloak(v);
  // No shot starts while the model is blending into a sequence; the timer stands still as well.
  if (Tweening(v)) return Code_Stay;
  int32_t distance = a;
  const ShotCheck shot = FirstFrameOfShot(sb, v, facing);
  if (shot == LostSight) return Code_Engage;
  if (shot == Wait) return Code_Stay;
  if (shot == Fire) {
    GameSound_Start(2, "d", &sb->DynPtr->Position);
    if (HModelSection* muzzle = Muzzle(v)) EnergyBolt_Launch(&muzzle->WorldPosition, &muzzle->WorldOrientation, 0);
    // The pistol counts as having attacked only from the fourth shot, which holds back the weapon
    // change in EndOfCycle until then.
    if (++v->ShotCount > 3) v->HasAttacked = 1;
    distance = TargetDistance(sb, v);
  }
  v->StateTimer -= FrameTime;
  if (v->StateTimer > 0) return Code_Stay;
  return EndOfCycle(sb, v, distance);
}

int VorrakWeapon_AttackSpeargun(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  if (!v || !sb->DynPtr || !v->Weapon) return Code_Stay;
  StopMoving(sb);
  if (!v->Target) return Code_GiveUp;
  Npc_TargetPointOf(v->Target, &v->AimPoint);
  v->AimPoint = Minus(v->AimPoint, Scaled(Row(sb->DynPtr->Orientation, 1), 300));
  const int facing = FacePoint(sb, v, v->AimPoint);
  DecloakForShot(v);
  if (Tweening(v)) return Code_Stay;
  const ShotCheck shot = FirstFrameOfShot(sb, v, facing);
  if (shot == LostSight) return Code_Engage;
  if (shot == Wait) return Code_Stay;
  if (shot == Fire) {
    GameSound_Start(5, "d", &sb->DynPtr->Position);
    if (HModelSection* muzzle = Muzzle(v)) {
      const Vector origin = muzzle->WorldPosition;
      const Vector direction = Row(muzzle->WorldOrientation, 2);
      // The spear has no flight: the first object on the line from the muzzle is hit at once,
      // whether or not it is the target. LosHit is shared and holds only the latest trace, so it
      // is read right away.
      Los_FirstHit(&direction, &origin, 0, sb->DisplayPtr);
      if (LosHit.Object && LosHit.Object->Strategy)
        SpearHit_Object(&LosHit.Point, LosHit.Object->Strategy, SpearAmmo, &direction, 1, LosHit.Section);
    }
    // The shot counts towards the volley even if it hit nothing.
    ++v->ShotCount;
    v->HasAttacked = 1;
  }
  v->StateTimer -= FrameTime;
  if (v->StateTimer > 0) return Code_Stay;
  return EndOfCycle(sb, v, TargetDistance(sb, v));
}

namespace {

// Both cannons run on AttackPhase: 0 waits out the interval, 1 holds the aim before the shot, and
// 2 follows the shot until the next cycle. The rapid cannon passes through phase 1 without delay
// and may fire while cloaked.
int Cannon(StrategyBlock* sb, bool rapid) {
  VorrakStatus* v = Vorrak_Status(sb);
  if (!v || !sb->DynPtr || !v->Weapon) return Code_Stay;
  const VorrakWeapon* row = v->Weapon;
  StopMoving(sb);
  if (!v->Target) return Code_GiveUp;
  // Between shots the sequence is held still, but a blend is left to finish.
  if (v->AttackPhase == 0 && !Tweening(v)) v->Model.Flags &= ~HModelFlag_Playing;
  Npc_TargetPointOf(v->Target, &v->AimPoint);
  const int facing = FacePoint(sb, v, v->AimPoint);
  if (rapid) {
    if (v->CloakState == 0) Vorrak_StartCloak(v);
  } else {
    DecloakForShot(v);
  }
  const bool onTarget = Vorrak_UpdateLaserSight(sb) != 0;
  const bool sentry = IsSentryGun(v->Target);
  // Against a sentry gun the ion cannon's timer runs four times as fast: with frames of 1000, an
  // interval of 65536 takes 17 frames instead of 66.
  v->StateTimer -= !rapid && sentry ? 4 * FrameTime : FrameTime;
  if (!Npc_TargetVisible(sb, v->Target)) return Code_Engage;
  // Turning away or being cloaked holds up the ion cannon in each phase, while its timer keeps
  // running down.
  if ((v->AttackPhase != 1 && v->StateTimer > 0) || !facing || (!rapid && v->CloakState != 0)) return Code_Stay;
  if (v->AttackPhase != 1 && v->AttackPhase != 2) {
    v->AttackPhase = 1;
    // The ion cannon holds its aim for a further ONE_FIXED; the zero lets the rapid cannon fall
    // through and fire on this same frame.
    v->StateTimer = rapid ? 0 : ONE_FIXED;
  }
  if (v->AttackPhase == 1) {
    if (v->StateTimer > 0) return Code_Stay;
    // MayTaunt is set by an ion cannon shot, so here a taunt can come in place of the next bolt,
    // just under half the time, and not against a sentry gun.
    if (onTarget && !rapid && Random16() < 0x7fff && v->MayTaunt && !sentry) return Code_Taunt;
    v->Model.Flags = (v->Model.Flags & ~HModelFlag_Looped) | HModelFlag_Playing;
    v->Model.Timer = 0;
    // The phase moves on even when the sight is off the target. The sequence then plays without a
    // bolt, and ShotCount stays as it was.
    v->AttackPhase = 2;
    if (onTarget) {
      FireBolt(sb, v, rapid);
      ++v->ShotCount;
      v->HasAttacked = 1;
      if (rapid) {
        v->MayTaunt = 0;
      } else {
        v->StateTimer = ONE_FIXED;
        v->MayTaunt = 1;
      }
    }
    return Code_Stay;
  }
  if (v->AttackPhase == 2) {
    // The ion cannon waits for its firing sequence to reach the end, which is 0xffff on the model
    // timer.
    if (!rapid && v->Model.Timer < 0xffff) return Code_Stay;
    const int32_t d = TargetDistance(sb, v);
    if (rapid) {
      // For the rapid cannon a full volley matters only within melee reach; farther away it keeps
      // firing past the count.
      if (v->ShotCount >= row->Volley && d < MeleeReach) return Code_Swap;
      v->StateTimer = row->AttackInterval;
      v->AttackPhase = 0;
      return Code_Stay;
    }
    // The same order of tests as EndOfCycle, but each branch that stays must also put AttackPhase
    // back to 0 to begin a new cycle.
    if (d < row->MinimumRange) {
      v->StateTimer = row->AttackInterval;
      v->ShotCount = 0;
      v->AttackPhase = 0;
      return Code_Stay;
    }
    if (Wounded(sb)) {
      if (NearAi_FindModuleRoute(sb, AIModuleOfObject(v->Target), 5)) return Code_Withdraw;
      v->StateTimer = row->AttackInterval;
      v->AttackPhase = 0;
      return Code_Stay;
    }
    if (v->ShotCount >= row->Volley) {
      if (d < MeleeReach) return Code_Swap;
      // Out of melee reach it goes back to engage about 79 percent of the time and swaps
      // otherwise.
      return Random16() <= 52000 ? Code_Engage : Code_Swap;
    }
    v->StateTimer = row->AttackInterval;
    v->AttackPhase = 0;
  }
  return Code_Stay;
}

}  // namespace

int VorrakWeapon_AttackCannon(StrategyBlock* sb) { return Cannon(sb, false); }
int VorrakWeapon_AttackCannon2(StrategyBlock* sb) { return Cannon(sb, true); }

// ------------------------------------------------------------ melee

int VorrakWeapon_AttackWristblade(StrategyBlock* sb) { return Melee(sb, false); }
int VorrakWeapon_AttackStaff(StrategyBlock* sb) { return Melee(sb, true); }

void Vorrak_ChooseWristbladeAttack(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  if (v) ChooseAttack(sb, VorrakBladeAttack_ChooseRandom(&v->Model, 0, v->CrouchFlag));
}

void Vorrak_ChooseStaffAttack(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  if (v) ChooseAttack(sb, VorrakStaffAttack_ChooseRandom(&v->Model, 0, v->CrouchFlag));
}

void Vorrak_MeleeHit(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  if (!v || !sb->DynPtr) return;
  const bool staff = v->Weapon && v->Weapon->Id == VorrakWeapon_Staff;
  for (int slot = 0; slot < 3; ++slot) {
    // Slots 0, 1 and 2 answer to flag bits 2, 4 and 8. More than one may be set on a frame, and
    // each takes its damage from its own StrikeAmmo entry.
    if (!(v->Model.KeyframeFlags & (2u << slot))) continue;
    // The sound belongs to the swing, so it is played before the reach test and is heard on a miss
    // too.
    Voice_PlayVorrak(0, 0, 0, nullptr, &sb->DynPtr->Position);
    StrategyBlock* target = v->Target;
    if (!target || !target->DynPtr || !v->AttackRow) continue;
    if (TargetDistance(sb, v) >= (staff ? StaffReach : MeleeReach)) continue;
    const Vector offset = Minus(target->DynPtr->Position, sb->DynPtr->Position);
    Vector local{};
    // The line from the Vorrak to the target is turned into the target's own axes, the form in
    // which it is handed to the damage calls.
    Object_WorldToLocal(target, &offset, &local);
    const DamageProfile* profile = &hudweapon::AmmoProfile(v->AttackRow->StrikeAmmo[slot]);
    if (target->DisplayPtr && target->DisplayPtr->HModel)
      Damage_ToHitLocation(target, profile, ONE_FIXED, sb, &local);
    else
      FLOW(Damage_ToObject)(target, profile, ONE_FIXED, &local);
    // A blow that killed it turned it into a corpse, or the Vorrak itself went.
    if (Vorrak_Status(sb) != v) return;
    // If the blow changed the target, the remaining blows of this frame are dropped instead of
    // falling on the new one.
    if (v->Target != target) break;
  }
}

// ------------------------------------------------------------ laser sight

const DisplayBlock* Vorrak_LaserVote(const DisplayBlock* const hits[3], int count) {
  // Needs agreement among the rays that hit an object: a lone hit wins, two must match, and of
  // three any two will do. No hits, or no agreement, gives null.
  if (count == 1) return hits[0];
  if (count == 2) return hits[0] == hits[1] ? hits[0] : nullptr;
  if (count == 3) {
    if (hits[0] == hits[1] || hits[0] == hits[2]) return hits[0];
    if (hits[1] == hits[2]) return hits[1];
  }
  return nullptr;
}

int Vorrak_UpdateLaserSight(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  if (!v) return 0;
  // Cleared first, so that a model without a muzzle section leaves the sight hidden and not
  // showing old dots.
  v->Flags &= ~VorrakFlag_LaserShown;
  HModelSection* muzzle = Muzzle(v);
  if (!muzzle) return 0;
  VorrakLaserSight& l = v->LaserSight;
  l.Source = muzzle->WorldPosition;
  l.DotsOnPlayer = 0;
  const Vector direction = Row(muzzle->WorldOrientation, 2);
  // Three points about 50 units from the muzzle's axis form a triangle. They are rotated with the
  // muzzle, and the three rays run parallel along its third axis.
  static const Vector offsets[3] = {{0, -50, 0}, {43, 25, 0}, {-43, 25, 0}};
  const DisplayBlock* hits[3] = {};
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    Vector origin = offsets[i];
    Vector_Rotate(&origin, &muzzle->WorldOrientation);
    origin = Plus(origin, l.Source);
    Los_FirstHit(&direction, &origin, 0, sb->DisplayPtr);
    l.Dots[i] = LosHit.Point;
    l.Normals[i] = LosHit.Normal;
    // The dot and normal are stored even without an object. Hits are packed from the front, so
    // rays that met none are left out of the vote.
    if (!LosHit.Object) continue;
    hits[count++] = LosHit.Object;
    if (LosHit.Object == PlayerDisplayBlock) l.DotsOnPlayer = 1;
  }
  v->Flags |= VorrakFlag_LaserShown;
  const DisplayBlock* voted = Vorrak_LaserVote(hits, count);
  // Returns 1 only when the voted object belongs to the target; Cannon fires its bolt on this
  // answer.
  return v->Target && voted && voted->Strategy == v->Target ? 1 : 0;
}

// ------------------------------------------------------------ elevation

int32_t Vorrak_ElevationTimer(int32_t dx, int32_t dy, int32_t dz) {
  while (std::abs(dx) > 0x4000 || std::abs(dy) > 0x4000 || std::abs(dz) > 0x4000) dx /= 2, dy /= 2, dz /= 2;
  // Halving all three parts together keeps the angle, and the limit of 0x4000 keeps the sum of two
  // squares at or below 2^29, inside 32 bits.
  int32_t a = Angle_ArcTan(dy, Fixed_Sqrt(dx * dx + dz * dz));
  // A full circle is 4096, so angles from 3072 up are the ones below the horizon and become
  // negative.
  if (a >= 3072) a -= 4096;
  // Straight up (1024) gives 0 and level (0) gives 32768. Straight down (-1024) gives 65536, which
  // the clamp turns into 65535.
  const int32_t timer = (1024 - a) * 32;
  return timer >= 65536 ? 65535 : timer;
}

void Vorrak_AimByElevation(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  // Weapons without flag bit 0 leave the elevation sequence alone.
  if (!v || !v->Weapon || !(v->Weapon->Flags & 1)) return;
  HModelDelta* elevation = HModel_FindDeltaSequence(&v->Model, "Elevation");
  if (!elevation) return;
  Vector origin;
  if (v->ElevationSection)
    origin = v->ElevationSection->WorldPosition;
  else
    Target_PointOfStrategyBlock(sb, &origin);
  // The height is origin minus target, the reverse of the other two parts, because y grows
  // downwards.
  elevation->Timer =
      Vorrak_ElevationTimer(v->AimPoint.x - origin.x, origin.y - v->AimPoint.y, v->AimPoint.z - origin.z);
}

void Vorrak_AimElevation(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  if (!v || !v->Weapon || !(v->Weapon->Flags & 1)) return;
  // 0x7fff is just under 32768, the timer of a level aim, so this brings the weapon back to the
  // middle.
  if (HModelDelta* elevation = HModel_FindDeltaSequence(&v->Model, "Elevation")) elevation->Timer = 0x7fff;
}
