/*
 * Runs the claw, tail and jaw attacks as weapon-state functions that share the attached HUD model
 * and the working copy PlayerAttackProfile. A swipe first looks for a head in reach and then
 * becomes a bite; without one it becomes a claw swipe whose animation keyframes set off the hit
 * tests. The tail must poise before it strikes, because the poise builds up the damage that the
 * strike delivers. OzrakAttackPhase tells each attack whether its own hierarchy still has to be
 * attached. Victims are kept across frames as a pointer with a name and are checked again before
 * they are harmed.
 */
#include "kez/weapons_ozrak.h"

#include <algorithm>
#include <cstdlib>

#include "engine/particles.h"
#include "engine/view.h"
#include "frontend/cheatmodes.h"
#include "npc/npc_common.h"
#include "kez/bh_corpse.h"
#include "kez/bh_dispatch.h"
#include "npc/npc_access.h"
#include "kez/damage.h"
#include "kez/dynblocks.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hits.h"
#include "kez/hmodel_draw.h"
#include "kez/los.h"
#include "kez/player.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "kez/weapons_hud.h"
#include "kez/weapons_marine.h"
#include "kez/weaponsound.h"
#include "net/ghosts.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "win95/random.h"

int32_t OzrakAttackPhase;
OzrakTargetRef OzrakBiteTarget;
int32_t OzrakBiteDone;
OzrakTargetRef OzrakTailTarget;
int32_t TailAimScaleX = 120;
int32_t TailAimScaleY = 220;

using namespace hudweapon;

namespace {

constexpr int Oz = 20;  // the Ozrak HUD's sequence type
constexpr int ClawsId = 18;
constexpr int JawsId = 19;
constexpr Fixed Cos45 = 46341;  // 0.7071

// An absent dynamics block gives 0, so it counts as standing still.
int32_t PlayerSpeed() {
  const DynBlock* d = PlayerDyn();
  return d ? Vector_ApproxLength(&d->Velocity) : 0;
}
bool OnGround() {
  const DynBlock* d = PlayerDyn();
  return d && (d->Flags & DynFlag_OnGround);
}
// A positive SurfaceTimer counts as much as the ground flag, so this can be true while OnGround is
// false.
bool OnGroundOrClinging() {
  const DynBlock* d = PlayerDyn();
  return d && ((d->Flags & DynFlag_OnGround) || d->SurfaceTimer > 0);
}
// The gravity direction points down within 45 degrees.
bool GravityDown() {
  const DynBlock* d = PlayerDyn();
  if (!d) return true;
  const Vector& g = d->GravityDirection;
  // Positive y is down. Gravity straight down, (0, 65536, 0), passes; tilted by 60 degrees towards
  // x it is about (56756, 32768, 0) and fails on both x and y.
  return g.x > -Cos45 && g.x < Cos45 && g.z > -Cos45 && g.z < Cos45 && g.y > Cos45;
}

// The flag lives in the shared template table and not in the slot, so a setting outlasts the state
// that made it until the next call for that row.
void SetRowFlag(int row, bool set) {
  if (set) WeaponTemplates[row].Flags |= WeaponFlag_NoHoldPrimary;
  else WeaponTemplates[row].Flags &= ~WeaponFlag_NoHoldPrimary;
}

void TweenOz(Fixed t, int n, Fixed length, bool loop = false) { Tween(t, Oz, n, length, loop); }

void Remember(OzrakTargetRef& ref, StrategyBlock* sb) {
  ref.Object = sb;
  ref.Name = sb ? sb->Name : StrategyBlockName{};
}

// A point of the world in view space; false without a view.
bool ToView(const Vector& world, Vector* out) {
  const ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  if (!vdb) return false;
  // The eye position must come off before the rotation, because the matrix turns about the origin.
  Vector_Sub(&world, &vdb->ViewPosition, out);
  Vector_Rotate(out, &vdb->ViewMatrix);
  return true;
}

// Depth is left out: this is the distance from the view axis in view units, not in pixels, so a
// limit of 200 means the same sideways distance near and far.
int32_t ScreenOffset(const HModelSection* s) {
  const Vector xy{s->ViewPosition.x, s->ViewPosition.y, 0};
  return Vector_ApproxLength(&xy);
}

// A hidden head counts as no head, which keeps such a body from being bitten.
HModelSection* VisibleHead(DisplayBlock* block) {
  if (!block || !block->HModel || !block->HModel->SectionRoot) return nullptr;
  HModelSection* head = HModel_FindSectionByName(block->HModel->SectionRoot, "head");
  return head && !(head->Flags & HSectionFlag_Hidden) ? head : nullptr;
}

// Whether the aim point of the block lies in front within reach, is seen from
// the view (within seeRange) and shows its head near the screen centre.
bool HeadInReach(DisplayBlock* block, int32_t reach, int32_t seeRange, int32_t headRange) {
  // No null test is needed here: ToView fails without a view, so the sight test that dereferences
  // vdb is not reached.
  const ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  Vector aim, v;
  Target_PointOfDisplayBlock(block, &aim);
  if (!ToView(aim, &v) || v.z <= 0 || v.z >= reach) return false;
  if (Vector_ApproxLength(&v) >= seeRange) return false;
  // The sight ray last: it is the dearest test.
  const HModelSection* head = VisibleHead(block);
  if (!head || ScreenOffset(head) >= headRange) return false;
  return Los_PointSeesObject(block, PlayerDisplayBlock, &vdb->ViewPosition) != 0;
}

// One bite of ammunition 45 would finish this Vorrak: tried on copies.
bool OneBiteFinishes(StrategyBlock* sb, HModelSection* head) {
  const DamageProfile& bite = AmmoProfile(45);
  DamageState h{head->Health, head->Armour, static_cast<uint32_t>(head->Spare), static_cast<uint32_t>(head->DamageKind)};
  Damage_ApplyProfile(&h, &bite, ONE_FIXED);
  // Running out of the head's own health is enough; if the head survives, the health of the whole
  // body is tried next.
  if (h.Health <= 0) return true;
  DamageState whole = sb->Damage;
  Damage_ApplyProfile(&whole, &bite, ONE_FIXED);
  return whole.Health <= 0;
}

// Judges by kind and condition alone, which is cheap; HeadInReach does the geometry afterwards.
// DataPtr is cast according to BehaviourType, so each cast must stay under its own case.
bool BiteCandidate(StrategyBlock* sb, DisplayBlock* block) {
  switch (sb->BehaviourType) {
    case 9:
    case 10:
      return !Npc_IsAndroid(sb) && !Object_IsDeadOrDying(sb);
    case 57: {
      const auto* c = static_cast<const CorpseStatus*>(sb->DataPtr);
      return c && c->Lifetime >= 2 * ONE_FIXED && !c->Synthetic && (c->Kind == 7 || c->Kind == 9 || c->Kind == 10);
    }
    case 40: {
      const auto* g = static_cast<const NetGhostData*>(sb->DataPtr);
      if (!g) return false;
      if (g->Kind == GhostKind_Corpse) return g->SubKind1 == 1 || g->SubKind1 == 2;
      return (g->Kind == GhostKind_Marine || g->Kind == GhostKind_Vorrak) && !(g->Flags & GhostFlag_Invulnerable);
    }
    case 7: {
      HModelSection* head = VisibleHead(block);
      // The head must be tested first, because OneBiteFinishes reads its health without a check.
      return head && OneBiteFinishes(sb, head);
    }
    default:
      return false;
  }
}

// The product must fit in 32 bits, so v has to stay below 32768.
Fixed Whole(int32_t v) { return v * ONE_FIXED; }

// Raises the value up to the cap but does not lower one already above it: with a cap of 100, 90
// plus 30 becomes 100, while 120 stays 120.
void Gain(Fixed& value, Fixed amount, Fixed cap) {
  const Fixed raised = std::min(value + amount, cap);
  if (raised > value) value = raised;
}

const ToughnessRecord* OzrakOwnRow() {
  const int d = Kez.Difficulty;
  // Difficulties 0 to 3 give rows 12, 15, 18 and 21; a value outside that range falls back to 15,
  // the row of difficulty 1.
  return Toughness_FindById(d >= 0 && d <= 3 ? 12 + 3 * d : 15);
}


// Whether a strike that cut a piece off this object heals the Ozrak.
bool HealsOnCut(const StrategyBlock* sb) {
  if (sb->BehaviourType == 9 || sb->BehaviourType == 10) return !Npc_IsAndroid(sb);
  if (sb->BehaviourType == 57) {
    const auto* c = static_cast<const CorpseStatus*>(sb->DataPtr);
    return c && !c->Synthetic;
  }
  return false;
}

// One claw strike: the push along the player's forward axis, doubled from behind.
void ClawStrike(StrategyBlock* sb, DisplayBlock* block, const DamageProfile* profile, Fixed m) {
  DynBlock* dyn = sb->DynPtr;
  const DynBlock* me = PlayerDyn();
  Vector direction{0, 0, 0};
  if (dyn && me) {
    // Amount[1] sets the push. It is worked out before m may be doubled, so a strike from behind
    // pushes no harder.
    const int32_t k = Damage_PushFromMass(profile->Amount[1], dyn->Mass);
    dyn->Impulse.x += Fixed_Mul(me->Orientation.m31, k);
    dyn->Impulse.y += Fixed_Mul(me->Orientation.m32, k);
    dyn->Impulse.z += Fixed_Mul(me->Orientation.m33, k);
    Vector_Sub(&dyn->Position, &me->Position, &direction);
    Vector local = direction;
    Matrix toLocal = dyn->Orientation;
    // The transpose of a rotation is its inverse, so this turns the direction into the target's
    // own axes. It needs a copy, because the target's orientation must stay as it is.
    Matrix_Transpose(&toLocal);
    Vector_Rotate(&local, &toLocal);
    Vector_NormaliseFixed(&local);
    // The direction runs from the player to the target. If it points along the target's own
    // forward axis, the player stands behind, and the damage multiplier doubles.
    if (local.z > 0) m *= 2;
    Vector_NormaliseFixed(&direction);
  }
  if (!block || !block->HModel) {
    FLOW(Damage_ToObject)(sb, profile, m, &direction);
    return;
  }
  // Asked before the strike, so that the answer describes the object as it was when the claws met
  // it.
  const bool heals = Kez.PlayerSpecies == 2 && HealsOnCut(sb);
  if (Damage_ToHitLocation(sb, profile, m, PlayerObject(), &direction) && heals) Player_HealOnStrike();
}

HModelDelta* Delta(const char* name) { return HasModel() ? HModel_FindDeltaSequence(&Hud(), name) : nullptr; }

// 0x7fff is the middle of the range 0 to 0xffff that the aim timers use, so the tail points
// straight ahead. Either pointer may be null.
void CentreTail(HModelDelta* x, HModelDelta* y) {
  if (x) x->Timer = 0x7fff;
  if (y) y->Timer = 0x7fff;
}

// The claw and tail states call this only when OzrakAttackPhase shows another hierarchy, so
// storing the phase here is what stops a new attachment on the next attack.
void AttachHierarchy(const char* name, int subsequence, int phase) {
  PlayerWeapon_FindMuzzleSection("ozrak_HUD", name, Oz, subsequence);
  if (HasModel()) PROVEHMODEL(&Hud(), &HudWeaponDisplay);
  OzrakAttackPhase = phase;
}

// The bite of a swipe that chose a victim, tried once half-way through.
void TryBite(PlayerStatus* p, WeaponSlot* slot) {
  if (OzrakBiteDone || slot->StateTimer >= ONE_FIXED / 2) return;
  // Set before the checks, so a victim that has gone or moved out of reach still uses up the one
  // try of this swipe.
  OzrakBiteDone = 1;
  StrategyBlock* v = OzrakBiteTarget.Object;
  if (!v || !Npc_TargetNameMatches(v, OzrakBiteTarget.Name) || !v->DisplayPtr) return;
  const bool far = ActiveCheatMode == 2;
  // The depth and head limits are twice those of Ozrak_FindBiteTarget (6000 against 3000, 400
  // against 200), so a victim that shifted a little since it was chosen is still bitten.
  const int32_t reach = far ? 200000 : 6000;
  if (!HeadInReach(v->DisplayPtr, reach, reach, far ? 3000 : 400)) return;
  HModelSection* head = VisibleHead(v->DisplayPtr);
  LevelStats_CountBite(v);
  // Read before the damage, since the bite can change what the victim is; the healing goes by what
  // was bitten.
  const int type = v->BehaviourType;
  Damage_ToSection(v->DisplayPtr->HModel, v, &AmmoProfile(ActiveCheatMode == 4 ? 58 : 30), ONE_FIXED, head, nullptr,
                   nullptr, 0);
  Ozrak_HealFromVictim(v, type);
  if (p->VoiceSound != -1) GameSound_Halt(p->VoiceSound);
  if (const DynBlock* me = PlayerDyn()) GameSound_Start(94, "de", &me->Position, &p->VoiceSound);
  ++HandToHandStrikes;
  View_StartZoomEffect();
}

void ClawStrikesOfFrame() {
  const uint32_t k = Keyframes();
  // Counts keyframe bits 0 and 1. If a long frame passes both, k is 3 and n is 2: one hit test
  // with a doubled multiplier stands for two strikes, and the strike count rises by 2.
  const int n = (k & 1) + ((k >> 1) & 1);
  if (n <= 0) return;
  HandToHandStrikes += n;
  OzrakClaws_HitTest(&PlayerAttackProfile, n * ONE_FIXED, 4000);
  WeaponSound_OzrakVoiceA();
}

}  // namespace

// ------------------------------------------------------------------ claws

void OzrakClaws_StateIdle(PlayerStatus*, WeaponSlot*) {
  SetRowFlag(ClawsId, OnGroundOrClinging());
  if (OzrakAttackPhase == 1) CentreTail(Delta("XDelta"), Delta("YDelta"));
}

void OzrakWeapon_StateRaise(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot) && HasModel()) {
    Set(Oz, 0, ONE_FIXED / 3, true);
    Stop();
  }
  OzrakAttackPhase = 0;
  // RightPistolNext serves here as the claws' toggle between two pairs of swipe sequences; raising
  // the weapon starts it afresh.
  RightPistolNext = 0;
}

void OzrakClaws_StateSwipe(PlayerStatus* p, WeaponSlot* slot) {
  WeaponTemplate& row = WeaponTemplates[ClawsId];
  if (FirstFrame(slot)) {
    if (StrategyBlock* victim = Ozrak_FindBiteTarget()) {
      Remember(OzrakBiteTarget, victim);
      // The rate is the reciprocal of the duration, so 3 makes the bite last a third of ONE_FIXED.
      // No claw animation is started on this path.
      row.StateRate[1] = 3 * ONE_FIXED;
      OzrakBiteDone = 0;
      return;
    }
    // The old victim must be cleared, or the end of this function would take the bite path for a
    // claw swipe.
    Remember(OzrakBiteTarget, nullptr);
    const int32_t speed = PlayerSpeed();
    if (OzrakAttackPhase != 0) AttachHierarchy("claws", 0, 0);
    // A copy, so the bonus for a fast leap below does not alter the ammunition table.
    PlayerAttackProfile = AmmoProfile(19);
    Fixed swipe;
    if (speed < 5000 && !p->Crouched && OnGround()) {
      SetRowFlag(ClawsId, true);
      swipe = ONE_FIXED / 3;
      TweenOz(ONE_FIXED / 16, (Random_Next() & 0x10000) ? 4 : 5, ONE_FIXED / 3);
      TracePrint("Standing Claw, Speed %d\n", speed);
    } else {
      const bool surface = OnGroundOrClinging();
      SetRowFlag(ClawsId, surface);
      // Upright swipes are quickest at a fifth; crouching takes a quarter, or a third when gravity
      // does not point down for the player.
      swipe = !p->Crouched ? ONE_FIXED / 5 : GravityDown() ? ONE_FIXED / 4 : ONE_FIXED / 3;
      // Only a player off every surface and faster than 22000 gets the stronger leap swipe. At
      // 25000 in the air both damage amounts rise by 10; at 20000 the ordinary swipe plays.
      if (surface || speed <= 22000) {
        const bool upper = (Random_Next() & 0x10000) != 0;
        if (RightPistolNext) TweenOz(ONE_FIXED / 16, upper ? 2 : 0, ONE_FIXED / 6);
        else TweenOz(ONE_FIXED / 16, upper ? 3 : 1, ONE_FIXED / 6);
        RightPistolNext = !RightPistolNext;
      } else {
        swipe = ONE_FIXED / 3;
        PlayerAttackProfile.Amount[0] += 10;
        PlayerAttackProfile.Amount[1] += 10;
        TweenOz(ONE_FIXED / 16, (Random_Next() & 0x10000) ? 9 : 10, ONE_FIXED / 3);
      }
    }
    // Turns the duration into a rate: a swipe of ONE_FIXED / 4 gives 4 * ONE_FIXED.
    row.StateRate[1] = Fixed_Div(ONE_FIXED, swipe);
    if (HasModel()) Run();
  }
  // A swipe that chose a victim does no claw hit tests, even if the bite then fails.
  if (OzrakBiteTarget.Object) TryBite(p, slot);
  else ClawStrikesOfFrame();
}

void OzrakClaws_StateAfterSwipe(PlayerStatus* p, WeaponSlot* slot) {
  // Keyframes that pass after the swipe state has ended still strike.
  ClawStrikesOfFrame();
  OzrakClaws_StateIdle(p, slot);
}

StrategyBlock* Ozrak_FindBiteTarget() {
  if (!Global_VDB_Ptr) return nullptr;
  const bool far = ActiveCheatMode == 2;
  const int32_t reach = far ? 100000 : 3000;
  // The first match from the end of the list wins, not the nearest. The kind is tested before the
  // reach, because the reach test can cast a sight ray.
  for (int i = NumActiveDisplayBlocks - 1; i >= 0; --i) {
    DisplayBlock* block = ActiveDisplayBlocks[i];
    StrategyBlock* sb = block ? block->Strategy : nullptr;
    if (!sb || !BiteCandidate(sb, block) || !sb->DynPtr) continue;
    if (HeadInReach(block, reach, 2 * reach, far ? 1500 : 200)) return sb;
  }
  return nullptr;
}

void Ozrak_HealFromVictim(StrategyBlock* victim, int type) {
  StrategyBlock* me = PlayerObject();
  const ToughnessRecord* cap = Toughness_FindById(24);
  if (!me || !victim || !cap) return;
  const Fixed capHealth = Whole(cap->Health), capArmour = Whole(cap->Armour);
  DamageState& d = me->Damage;
  const ToughnessRecord* own = OzrakOwnRow();
  switch (type) {
    case 7:
    case 9:
    case 10:
      Gain(d.Armour, 30 * ONE_FIXED, capArmour);
      Gain(d.Health, 50 * ONE_FIXED, capHealth);
      break;
    case 57: {
      // The type passed in may be a former one, so the data is read as a corpse only if the victim
      // still is one.
      const auto* c = victim->BehaviourType == 57 ? static_cast<const CorpseStatus*>(victim->DataPtr) : nullptr;
      if (c && (c->Kind == 7 || c->Kind == 9 || c->Kind == 10)) Gain(d.Health, 20 * ONE_FIXED, capHealth);
      break;
    }
    case 40: {
      const auto* g = victim->BehaviourType == 40 ? static_cast<const NetGhostData*>(victim->DataPtr) : nullptr;
      if (!g || !own) break;
      if (g->Kind == GhostKind_Corpse && (g->SubKind1 == 1 || g->SubKind1 == 2)) {
        Gain(d.Armour, 30 * ONE_FIXED, capArmour);
        Gain(d.Health, 20 * ONE_FIXED, capHealth);
        // Lifts health to at least the player's own row: with a row of 100, health 30 first gains
        // 20 and then rises to 100.
        d.Health = std::max(d.Health, Whole(own->Health));
      } else if (g->Kind == GhostKind_Marine || g->Kind == GhostKind_Vorrak) {
        Gain(d.Armour, Whole(own->Armour), capArmour);
        Gain(d.Health, Whole(own->Health), capHealth);
      }
      break;
    }
    default:
      break;
  }
  // The player status holds its own copy of both values, which must follow the damage state.
  if (PlayerStatusPtr) {
    PlayerStatusPtr->Health = d.Health;
    PlayerStatusPtr->Armour = d.Armour;
  }
}

int32_t OzrakClaws_HitTest(const DamageProfile* profile, Fixed multiplier, int32_t range) {
  if (!Global_VDB_Ptr || !profile) return 0;
  const auto inReach = [&](DisplayBlock* block) -> bool {
    Vector aim, v;
    Target_PointOfDisplayBlock(block, &aim);
    // The limit applies to the straight distance, not only to the depth, and no visible head is
    // needed.
    if (!ToView(aim, &v) || v.z <= 0 || Vector_ApproxLength(&v) >= range || !block->Strategy->DynPtr) return false;
    return Los_PointSeesPlayer(block, &aim);
  };
  return Melee_VisitReach(range, inReach, [&](StrategyBlock* sb, DisplayBlock* block, bool hurt, bool) {
    if (hurt) ClawStrike(sb, block, profile, multiplier);
  });
}

// ------------------------------------------------------------------- tail

void OzrakTail_StatePoise(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) {
    HModelDelta *x = nullptr, *y = nullptr;
    if (OzrakAttackPhase != 1) {
      AttachHierarchy("tail", 6, 1);
      if (HasModel()) {
        // The aim deltas are added only along with a fresh tail hierarchy; a later poise finds
        // them again by name.
        x = HModel_AddDeltaSequence(&Hud(), "XDelta", Oz, 11, 0);
        y = HModel_AddDeltaSequence(&Hud(), "YDelta", Oz, 12, 0);
      }
    } else {
      x = Delta("XDelta");
      y = Delta("YDelta");
    }
    CentreTail(x, y);
    TweenOz(ONE_FIXED / 16, 6, ONE_FIXED);
    Remember(OzrakTailTarget, nullptr);
    // While the tail winds up, this holds the frame time not yet turned into damage; -1 marks the
    // finished poise.
    TailPoiseDamage = 0;
    PlayerAttackProfile = AmmoProfile(20);
    PlayerAttackProfile.EffectBits &= ~(Effect_AimChest | Effect_BlowApart);
    // Clears the amounts except index 2, which starts at 30 and is the one that grows.
    for (int i = 0; i < 6; ++i) PlayerAttackProfile.Amount[i] = i == 2 ? 30 : 0;
    return;
  }
  // When the wind-up has played out, a looping sequence takes over and the damage stops growing.
  if (TailPoiseDamage != -1 && !Tweening() && (!HasModel() || AtEnd())) {
    TweenOz(ONE_FIXED / 16, 7, ONE_FIXED, true);
    TailPoiseDamage = -1;
    TracePrint("Tail Max. Pen. Damage = %d - Poised.\n", PlayerAttackProfile.Amount[2]);
    return;
  }
  if (TailPoiseDamage == -1) {
    TracePrint("Tail Max. Pen. Damage = %d\n", PlayerAttackProfile.Amount[2]);
    return;
  }
  TailPoiseDamage += FrameTime;
  // Each 1000 units of frame time add one point, and the rest carries over: a frame of 3500 adds 3
  // and keeps 500. A wind-up of ONE_FIXED, 65536 units, thus adds about 65 to the first 30.
  while (TailPoiseDamage >= 1000) {
    TailPoiseDamage -= 1000;
    ++PlayerAttackProfile.Amount[2];
  }
  TracePrint("Tail Pen. Damage = %d\n", PlayerAttackProfile.Amount[2]);
}

void OzrakTail_AimAtTarget(HModelDelta* xDelta, HModelDelta* yDelta) {
  StrategyBlock* t = OzrakTailTarget.Object;
  const ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  if (!t || !t->DisplayPtr || !vdb) return;
  Vector aim;
  Target_PointOfDisplayBlock(t->DisplayPtr, &aim);
  TransformPointToView(&aim);
  // A point at or behind the eye has no place on the screen.
  if (aim.z <= 0) return;
  int32_t sx = Fixed_MulDiv(aim.x, vdb->ProjectionX, aim.z);
  const int32_t sy = Fixed_MulDiv(aim.y, vdb->ProjectionY, aim.z);
  if (ActiveCheatMode == 6) sx = -sx;
  auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 0xffff)); };
  // The product is formed in 64 bits and clamped to the timer range. With the default scales, sx
  // 100 gives 32767 - 12000 = 20767, and sx 300 would fall below zero and is held at 0.
  if (xDelta) xDelta->Timer = clamp(0x7fff - static_cast<int64_t>(sx) * TailAimScaleX);
  if (yDelta) yDelta->Timer = clamp(0x7fff + static_cast<int64_t>(sy) * TailAimScaleY);
  TracePrint("Target Screen X,Y %d %d\n", sx, sy);
}

namespace {

StrategyBlock* TailChooseTarget() {
  const DynBlock* me = PlayerDyn();
  int32_t nearest = 100000;
  StrategyBlock* best = nullptr;
  for (int i = NumActiveDisplayBlocks - 1; i >= 0; --i) {
    DisplayBlock* block = ActiveDisplayBlocks[i];
    StrategyBlock* sb = block ? block->Strategy : nullptr;
    if (!sb || block == PlayerDisplayBlock || !Object_IsMeleeTarget(sb)) continue;
    Vector v;
    // Accepts points less than about twice as far to the side as they are deep: at depth 1000, an
    // x of 1999 passes and 2000 does not.
    if (!ToView(block->Position, &v) || v.z <= 0 || std::abs(v.x) / 2 >= v.z || std::abs(v.y) / 2 >= v.z) continue;
    const int32_t d = Vector_ApproxLength(&v);
    if (d >= 4000 || d >= nearest || !sb->DynPtr) continue;
    // The sight ray comes last and is cast only for an object nearer than the best so far.
    if (!Los_PointSeesPlayer(block, &sb->DynPtr->Position)) continue;
    nearest = d;
    best = sb;
  }
  // With nothing found in the cone, the object under the player's aim is taken if it is close
  // enough and fit for melee.
  if (best || !me) return best;
  DisplayBlock* target = PlayerTarget.Object;
  StrategyBlock* sb = target ? target->Strategy : nullptr;
  if (sb && PlayerTarget.Distance < 4000 && sb->DynPtr && Object_IsMeleeTarget(sb)) return sb;
  return nullptr;
}

void TailStrike(StrategyBlock* t) {
  const DynBlock* me = PlayerDyn();
  if (!t->DynPtr || !me) return;
  Vector d;
  Vector_Sub(&t->DynPtr->Position, &me->Position, &d);
  Matrix toLocal = t->DynPtr->Orientation;
  Matrix_Transpose(&toLocal);
  Vector_Rotate(&d, &toLocal);
  Vector_NormaliseFixed(&d);
  // As with the claws, a positive z in the target's own axes means a strike from behind, which
  // doubles the damage.
  const Fixed m = d.z > 0 ? 2 * ONE_FIXED : ONE_FIXED;
  if (t->DisplayPtr && t->DisplayPtr->HModel) Damage_ToHitLocation(t, &PlayerAttackProfile, m, PlayerObject(), &d);
  else FLOW(Damage_ToObject)(t, &PlayerAttackProfile, m, &d);
}

}  // namespace

void OzrakTail_StateStrike(PlayerStatus*, WeaponSlot* slot) {
  HModelDelta* x = Delta("XDelta");
  HModelDelta* y = Delta("YDelta");
  if (FirstFrame(slot)) {
    TweenOz(ONE_FIXED / 16, 8, ONE_FIXED / 6);
    Remember(OzrakTailTarget, TailChooseTarget());
    if (OzrakTailTarget.Object) OzrakTail_AimAtTarget(x, y);
    else CentreTail(x, y);
  } else if (StrategyBlock* t = OzrakTailTarget.Object) {
    // The target is checked again on later frames. One that fails is forgotten, so TailStrike is
    // not given a stale pointer.
    if (Npc_TargetStillValid(t, OzrakTailTarget.Name) && t->DisplayPtr) OzrakTail_AimAtTarget(x, y);
    else Remember(OzrakTailTarget, nullptr);
  }
  if (!(Keyframes() & 1)) return;
  if (OzrakTailTarget.Object) TailStrike(OzrakTailTarget.Object);
  WeaponSound_OzrakVoiceB();
  // The thrust plays at a sixth of ONE_FIXED; after the hit the longer length slows the rest of
  // the sequence.
  if (HasModel()) HModel_SetSequenceLength(&Hud(), ONE_FIXED);
  ++HandToHandStrikes;
}

// ------------------------------------------------------------------- jaws

void OzrakEat_StateBite(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) {
    if (OzrakAttackPhase != 2) {
      PlayerWeapon_FindMuzzleSection("ozrak_HUD", "eat", Oz, 13);
      OzrakAttackPhase = 2;
    }
    PlayerAttackProfile = AmmoProfile(19);
    // Only a slow player on level ground starts the bite animation and sets the rate; otherwise
    // both stay as they were.
    if (PlayerSpeed() < 5000 && OnGround() && GravityDown()) {
      SetRowFlag(JawsId, true);
      WeaponTemplates[JawsId].StateRate[1] = 3 * ONE_FIXED;
      TweenOz(ONE_FIXED / 16, 13, ONE_FIXED / 3);
      if (HasModel()) Run();
    }
  }
  if (!(Keyframes() & 3)) return;
  for (int i = NumActiveDisplayBlocks - 1; i >= 0; --i) {
    DisplayBlock* block = ActiveDisplayBlocks[i];
    StrategyBlock* sb = block ? block->Strategy : nullptr;
    if (!sb) continue;
    Vector v;
    // The cone is half as wide as the tail's: the sideways offset must be smaller than the depth.
    if (!ToView(block->Position, &v) || v.z <= 0 || std::abs(v.x) >= v.z || std::abs(v.y) >= v.z) continue;
    if (Vector_ApproxLength(&v) >= 1500 || !sb->DynPtr) continue;
    const int type = sb->BehaviourType;
    if ((type != 7 && type != 9 && type != 10) || !Object_IsDeadOrDying(sb)) continue;
    const int blood = Object_BloodKind(sb);
    if (blood != 40) {
      // x and z run from -1024 to 1023 and y from -511 to 0. Negative y is up, so the particle
      // does not start downwards.
      const Vector velocity{(Random_Next() & 0x7ff) - 1024, -(Random_Next() & 0x1ff), (Random_Next() & 0x7ff) - 1024};
      Particle_Make(&sb->DynPtr->Position, &velocity, blood);
    }
    TracePrint("Eating! Yum Yum...\n");
  }
  WeaponSound_OzrakVoiceA();
}

void OzrakWeapons_ResetGlobals() {
  OzrakAttackPhase = 0;
  OzrakBiteTarget = {};
  OzrakBiteDone = 0;
  OzrakTailTarget = {};
  // These repeat the initial values at the top, so a change must be made in both places.
  TailAimScaleX = 120;
  TailAimScaleY = 220;
}
