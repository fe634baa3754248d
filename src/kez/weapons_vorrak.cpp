/*
 * Runs the Vorrak weapons as state functions: the first frame of a state usually starts a HUD
 * sequence, and later frames watch its keyframes to throw, strike or heal. Holding StateTimer at a
 * half keeps a state going until its sequence ends, and 0 releases it. Pistol, ion cannon and
 * healkit draw on the player's FieldCharge through SpendCharge. The wrist blade's hold state
 * records its progress in BladeComboCount and TailPoiseDamage, from which the recovery state picks
 * the blow. The staff can hit only after its raise has looked up the blade sections.
 */
#include "kez/weapons_vorrak.h"

#include <cstdlib>

#include "engine/view.h"
#include "frontend/cheatmodes.h"
#include "kez/bh_corpse.h"
#include "kez/bh_debris.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_projectile.h"
#include "npc/npc_common.h"
#include "kez/damage.h"
#include "kez/dynblocks.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hits.h"
#include "kez/hmodel_surgery.h"
#include "kez/hud.h"
#include "kez/inventory.h"
#include "kez/los.h"
#include "kez/player.h"
#include "kez/projectiles.h"
#include "kez/PVisible.h"
#include "kez/scream.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "kez/weapons_hud.h"
#include "kez/weapons_marine.h"
#include "kez/weaponsound.h"
#include "kez/win95/hierstores.h"
#include "net/ghosts.h"
#include "net/netmsg.h"
#include "platform/frametimer.h"
#include "win95/random.h"

// Counts the wind-up keyframes passed while the secondary trigger is held; -1 once the wind-up is
// complete.
int32_t BladeComboCount;
// Borrowed pointers into the HUD model, valid only while that model keeps its sections. A null
// entry is skipped by the swing.
HModelSection* StaffSections[3];

using namespace hudweapon;

namespace {

constexpr int V = 9;  // the Vorrak HUD's sequence type
constexpr int WristBladeId = 11;

void SetV(int n, Fixed length, bool once = true) { Set(V, n, length, once); }
void TweenV(Fixed t, int n, Fixed length, bool loop = false) { Tween(t, V, n, length, loop); }

// Compares with exact zero, so the slightest drift counts as moving.
bool PlayerMoving() {
  const DynBlock* d = PlayerDyn();
  return d && (d->Velocity.x || d->Velocity.y || d->Velocity.z);
}
bool Crouched() { return PlayerStatusPtr && PlayerStatusPtr->Crouched; }

void EndCloak(PlayerStatus* p) {
  // Leaves early when the cloak is already off, so callers may ask on every frame without
  // repeating the sound.
  if (!(p->CloakBits & PlayerCloak_On)) return;
  p->CloakBits &= ~PlayerCloak_On;
  GameSound_Start(163, "h");
}

void HaltWeaponSound() {
  if (WeaponSoundHandle != -1) GameSound_Halt(WeaponSoundHandle);
}

// Takes the amount without a check, so the caller must first make sure that the charge suffices.
// The statistic is kept in step here.
void SpendCharge(PlayerStatus* p, Fixed amount) {
  p->FieldCharge -= amount;
  LevelStats_AddChargeUsed(amount);
}

// The Vorrak idle. templateIdle: re-enter the row's idle whenever another
// sequence plays; otherwise only the first frame starts the ready pose.
void VorrakIdle(WeaponSlot* slot, bool templateIdle) {
  if (!HasModel()) return;
  const WeaponTemplate& t = WeaponTemplates[slot->WeaponId];
  const int sub = Hud().SequenceSubtype;
  if (templateIdle) {
    // Sequence 8, the flourish, and sequence 1, played while moving, are left alone; restarting
    // the idle would cut them off.
    if (!Plays(t.HudSequenceType, t.HudIdleSubsequence) && sub != 8 && sub != 1)
      Tween(ONE_FIXED / 8, t.HudSequenceType, t.HudIdleSubsequence, ONE_FIXED, true);
  } else if (FirstFrame(slot)) {
    TweenV(ONE_FIXED / 8, 0, ONE_FIXED, true);
  }
  if (PlayerMoving()) {
    // Models without sequence 1 fall back to type 0, subsequence 0 while the player moves.
    if (Has(V, 1)) {
      if (!Plays(V, 1)) TweenV(ONE_FIXED / 8, 1, ONE_FIXED, true);
    } else if (!Plays(0, 0)) {
      Tween(ONE_FIXED / 8, 0, 0, ONE_FIXED, true);
    }
    return;
  }
  if (Hud().SequenceSubtype != 0 && Hud().SequenceSubtype != 8)
    Tween(ONE_FIXED / 8, t.HudSequenceType, 0, ONE_FIXED, true);
  // The flourish needs StateTimer above ONE_FIXED and then has a chance of 1 in 256 on each frame.
  // Starting it resets the timer, so the wait begins again.
  if (slot->StateTimer <= ONE_FIXED) return;
  if (Hud().SequenceSubtype == 8) {
    if (AtEnd()) Tween(ONE_FIXED / 8, t.HudSequenceType, 0, ONE_FIXED, true);
  } else if ((Random_Next() & 255) == 0 && Has(V, 8)) {
    TweenV(ONE_FIXED / 4, 8, Natural);
    slot->StateTimer = 0;
  }
}

// The ion cannon's charge rebuilt from nothing: the cap, or what the field
// charge can pay for.
void IonCannon_Recharge(PlayerStatus* p) {
  Fixed charge = IonCannonChargeCap;
  // If the field charge cannot pay for the cap, all of it is converted: at a cost of 20 and a
  // field charge of 5, the cannon gets 0.25 and about 5 is spent. A field charge of zero or less
  // gives no charge.
  if (p->FieldCharge < Fixed_Mul(IonCannonChargeCap, IonCannonChargeCost))
    charge = p->FieldCharge > 0 ? Fixed_Div(p->FieldCharge, IonCannonChargeCost) : 0;
  p->IonCannonCharge = charge;
  SpendCharge(p, Fixed_Mul(charge, IonCannonChargeCost));
}

bool IsHumanOrVorrakKind(int32_t kind) { return kind == 4 || kind == 7 || kind == 9 || kind == 10; }

HModelSection* VisibleHead(DisplayBlock* block) {
  if (!block->HModel || !block->HModel->SectionRoot) return nullptr;
  HModelSection* head = HModel_FindSectionByName(block->HModel->SectionRoot, "head");
  return head && !(head->Flags & HSectionFlag_Hidden) ? head : nullptr;
}

// A body whose head can be taken, by its kind alone.
bool HeadTakingCandidate(StrategyBlock* sb, DisplayBlock* block) {
  switch (sb->BehaviourType) {
    case 57: {
      const auto* c = static_cast<const CorpseStatus*>(sb->DataPtr);
      // A corpse with less than two units of Lifetime left is refused.
      return c && c->Lifetime >= 2 * ONE_FIXED && IsHumanOrVorrakKind(c->Kind);
    }
    case 40: {
      const auto* g = static_cast<const NetGhostData*>(sb->DataPtr);
      return g && g->Kind == GhostKind_Corpse && g->SubKind1 >= 1 && g->SubKind1 <= 3;
    }
    case 23:
    case 32: {
      int32_t kind = -1;
      if (sb->BehaviourType == 23) {
        if (const auto* f = static_cast<const ModelFragmentStatus*>(sb->DataPtr)) kind = f->OwnerKind;
      } else if (const auto* s = static_cast<const SpearData*>(sb->DataPtr)) {
        kind = s->SourceKind;
      }
      if (!IsHumanOrVorrakKind(kind)) return false;
      HModelSection* head = VisibleHead(block);
      // A loose piece needs a visible head that is not within depth 1 of its model, so one that is
      // little more than a head is refused.
      return head && !HModel_SectionWithinDepth(block->HModel, head, 1);
    }
    default:
      return false;
  }
}

// The wrist blade's strike of 21.4: a head taken, else a melee strike.
void WristBlade_Strike() {
  HModelSection* head = nullptr;
  // Effect_AimChest acts as the switch: WristBlade_StateRecoverSecondary sets it for jabs and
  // clears it for half-strength strikes, which therefore do not look for a head.
  StrategyBlock* body = (PlayerAttackProfile.EffectBits & Effect_AimChest) ? WristBlade_FindHeadTarget(&head) : nullptr;
  if (body) {
    Damage_ToSection(body->DisplayPtr->HModel, body, &AmmoProfile(56), ONE_FIXED, head, nullptr, nullptr, 0);
    // The voice and its noise are left out while another voice sound is playing.
    if (PlayerStatusPtr && PlayerStatusPtr->VoiceSound == -1) {
      Voice_PlayVorrak(0, 4, 0, &PlayerStatusPtr->VoiceSound, nullptr);
      PlayerNoise = 1;
    }
    LevelStats_CountHeadTaken(body);
  } else {
    MeleeWeapon_HitTest(&PlayerAttackProfile, ONE_FIXED, AmmoTemplates[46].Range);
  }
  WeaponSound_VorrakVoice();
  ++HandToHandStrikes;
}

void ShowSection(const char* name, bool shown) {
  if (!HasModel()) return;
  if (HModelSection* s = HModel_FindSectionByName(Hud().SectionRoot, name)) {
    if (shown) s->Flags &= ~HSectionFlag_Hidden;
    else s->Flags |= HSectionFlag_Hidden;
  }
}

void Disc_ThrowAtKeyframe(WeaponSlot* slot) {
  if (!(Keyframes() & 1)) return;
  // Both callers test HasModel first, because the section root is read here without a check.
  // Without a "disk" section nothing is thrown and no round is spent.
  HModelSection* disk = HModel_FindSectionByName(Hud().SectionRoot, "disk");
  if (!disk) return;
  Disc_Throw(AutoTarget ? AutoTarget->Strategy : nullptr, disk);
  slot->PrimaryRounds -= ONE_FIXED;
  // Hidden only after the throw, which is given this section; the second half of the reload shows
  // it again.
  disk->Flags |= HSectionFlag_Hidden;
}

// Moves the live arm onto another hierarchy of the Vorrak HUD file: the bare
// "Template", or its "wrist blade" or "wrist display" set.
void SwapArm(const char* hierarchy, int regrow) {
  if (!HasModel()) return;
  if (HModelSectionTemplate* root = GetHierarchyByName("vorr_HUD", hierarchy))
    HModel_SwapShapeSet(PlayerObject(), &Hud(), root, 0, 1, regrow);
}

void StaffFindSections(bool found) {
  static const char* const names[3] = {"Staff R blade", "Staff ROOT", "Staff L blade"};
  // With found false the three pointers are cleared, so a lowered staff leaves none behind.
  for (int i = 0; i < 3; ++i)
    StaffSections[i] = found && HasModel() ? HModel_FindSectionByName(Hud().SectionRoot, names[i]) : nullptr;
}

}  // namespace

int VorrakPlayer_ToughnessRow() {
  const int d = Kez.Difficulty;
  // Difficulties 0 to 3 give rows 14, 17, 20 and 23; a value outside that range falls back to 17.
  return d >= 0 && d <= 3 ? 14 + 3 * d : 17;
}

// ------------------------------------------------------------------ pistol

int32_t VorrakPistol_Fire(WeaponSlot* slot) {
  PlayerStatus* p = PlayerStatusPtr;
  // A result of 0 means that no shot was made; nothing has been spent or counted by then.
  if (!p || p->FieldCharge < VorrakPistolChargeNeed) return 0;
  SpendCharge(p, VorrakPistolChargeNeed);
  PlayerWeapon_FireObject(WeaponTemplates[slot->WeaponId].PrimaryAmmo);
  LevelStats_AddShots(p->CurrentSlot, 1);
  return 1;
}

void VorrakPistol_StateFire(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot) && Has(V, 4)) SetV(4, Natural);
}

void VorrakPistol_StateDefault(PlayerStatus*, WeaponSlot* slot) {
  VorrakIdle(slot, false);
  FlameParticleRemainder = 0;
}

// ---------------------------------------------------------------- speargun

int32_t Speargun_Fire(WeaponSlot* slot) {
  PlayerStatus* p = PlayerStatusPtr;
  if (!p || p->FieldCharge < 0) return 0;
  // In cheat mode 0 a shot costs no round, and an object under the aim draws a fan of thirteen
  // shots instead of a single hit.
  const bool fan = ActiveCheatMode == 0;
  if (!fan) slot->PrimaryRounds -= ONE_FIXED;
  LevelStats_AddShots(p->CurrentSlot, 1);
  const int ammo = WeaponTemplates[slot->WeaponId].PrimaryAmmo;
  DisplayBlock* struck = PlayerTarget.Object;
  if (struck && struck->Strategy) {
    if (Object_IsDamageable(struck->Strategy)) LevelStats_AddHits(p->CurrentSlot, 1);
    if (!fan) {
      SpearHit_Object(&PlayerTarget.Point, struck->Strategy, ammo, &AimDirection, 1, PlayerTarget.Section);
    } else if (const ViewDescriptorBlock* vdb = Global_VDB_Ptr) {
      static const int16_t fanXY[13][2] = {{0, 0},   {100, 0},  {-100, 0},  {50, 0},   {-50, 0},
                                           {25, 50}, {-25, 50}, {75, 50},   {-75, 50}, {25, -50},
                                           {-25, -50}, {75, -50}, {-75, -50}};
      // The transpose of the view matrix turns directions from view space back into the world.
      Matrix toWorld = vdb->ViewMatrix;
      Matrix_Transpose(&toWorld);
      for (const auto& xy : fanXY) {
        // Depth 600 against at most 100 sideways keeps the fan within about 10 degrees left and
        // right.
        Vector d{xy[0], xy[1], 600};
        Vector_Rotate(&d, &toWorld);
        Speargun_FireShot(PlayerObject(), &vdb->ViewPosition, &d, ammo, 1, 0);
      }
    }
  }
  if (DynBlock* me = PlayerDyn()) {
    const bool still = me->Position.x == me->PrevPosition.x && me->Position.y == me->PrevPosition.y &&
                       me->Position.z == me->PrevPosition.z && (me->Flags & DynFlag_OnGround);
    // The recoil pushes the player back along the gun's forward axis. Standing still on the ground
    // cancels it; moving or being in the air does not.
    if (!still) {
      const Matrix& m = HudWeaponDisplay.Orientation;
      me->Impulse.x += Fixed_Mul(m.m31, -8000);
      me->Impulse.y += Fixed_Mul(m.m32, -8000);
      me->Impulse.z += Fixed_Mul(m.m33, -8000);
    }
  }
  return 1;
}

void Speargun_StateRecover(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) TweenV(ONE_FIXED / 8, 4, Seconds(WeaponTemplates[slot->WeaponId].StateRate[2], ONE_FIXED / 16));
}

void Speargun_StateReload(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) TweenV(ONE_FIXED / 16, 6, Seconds(WeaponTemplates[slot->WeaponId].StateRate[3], ONE_FIXED / 16));
}

// -------------------------------------------------------------------- disc

void Disc_StateThrow(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) TweenV(ONE_FIXED / 8, 4, Natural);
  else slot->StateTimer = Finished() ? 0 : ONE_FIXED / 2;
  if (HasModel()) Disc_ThrowAtKeyframe(slot);
}

void Disc_StateRecover(PlayerStatus*, WeaponSlot* slot) {
  VorrakIdle(slot, true);
  // The throwing keyframe can still fall in this state, so it is looked for here too.
  if (HasModel()) Disc_ThrowAtKeyframe(slot);
}

void Disc_StateReload(PlayerStatus*, WeaponSlot* slot) {
  // Doubling the rate halves the time: the reload is two sequences, 3 and then 2, of half its
  // length each.
  const Fixed half = Seconds(2 * WeaponTemplates[slot->WeaponId].StateRate[3], ONE_FIXED / 16);
  if (FirstFrame(slot)) TweenV(ONE_FIXED / 16, 3, half);
  if (!HasModel()) {
    // Without a model there is no animation to wait for, so the reload ends at once.
    slot->StateTimer = 0;
    return;
  }
  if (Tweening() || !AtEnd()) {
    slot->StateTimer = ONE_FIXED / 2;
  } else if (Hud().SequenceSubtype != 2) {
    // The new disc appears between the two halves, just before sequence 2 brings it in.
    ShowSection("disk", true);
    TweenV(ONE_FIXED / 16, 2, half);
    slot->StateTimer = ONE_FIXED / 2;
  } else {
    slot->StateTimer = 0;
  }
}

// -------------------------------------------------------------- ion cannon

int32_t IonCannon_Fire(WeaponSlot*) {
  PlayerStatus* p = PlayerStatusPtr;
  if (!p) return 0;
  if (HasModel()) {
    if (!Plays(V, 4)) TweenV(ONE_FIXED / 16, 4, Natural);
    else if (Hud().KeyframeFlags) Stop();
  }
  if (p->IonCannonCharge >= ONE_FIXED) {
    HaltWeaponSound();
    return 1;
  }
  // With the field charge used up, the trigger stays held and the charge gathered so far is kept.
  if (p->FieldCharge <= 0) return 1;
  Fixed step = Fixed_Div(FrameTime, IonCannonChargeTime);
  // The step is bounded by time, by what the field charge can pay for and by the room left. With a
  // charge of 0.95 and a step of 0.1, only 0.05 is added and paid for.
  if (p->FieldCharge < Fixed_Mul(step, IonCannonChargeCost)) step = Fixed_Div(p->FieldCharge, IonCannonChargeCost);
  if (p->IonCannonCharge + step > ONE_FIXED) step = ONE_FIXED - p->IonCannonCharge;
  SpendCharge(p, Fixed_Mul(step, IonCannonChargeCost));
  p->IonCannonCharge += step;
  if (step) {
    // One handle serves several sounds, so whatever else it holds is halted first. Sound 128
    // starts only on a free handle and is therefore not restarted on every frame.
    const bool other = WeaponSoundHandle < 0 || WeaponSoundHandle >= ACTIVE_SOUND_COUNT ||
                       ActiveSounds[WeaponSoundHandle].SoundIndex != 128;
    if (WeaponSoundHandle != -1 && other) GameSound_Halt(WeaponSoundHandle);
    if (WeaponSoundHandle == -1) GameSound_Start(128, "ehl", &WeaponSoundHandle);
  } else {
    HaltWeaponSound();
  }
  return 1;
}

void IonCannon_StateDefault(PlayerStatus* p, WeaponSlot* slot) {
  if (p->IonCannonCharge < IonCannonChargeCap) {
    const Fixed cost = Fixed_Mul(IonCannonChargeCap - p->IonCannonCharge, IonCannonChargeCost);
    // All or nothing: a field charge too small for the whole difference adds no charge here.
    if (p->FieldCharge >= cost) {
      p->IonCannonCharge = IonCannonChargeCap;
      SpendCharge(p, cost);
    }
  }
  // A charging pose that is still showing must play out before the idle may take over the model.
  if (HasModel() && Plays(V, 4)) {
    if (Tweening()) {
      Run();
      return;
    }
    if (!HModel_SequenceFinished(&Hud())) return;
  }
  VorrakIdle(slot, false);
  HaltWeaponSound();
}

void IonCannon_StateRecover(PlayerStatus* p, WeaponSlot* slot) {
  if (HasModel()) Run();
  HaltWeaponSound();
  if (!FirstFrame(slot)) return;
  const DamageProfile& low = AmmoProfile(49);
  const DamageProfile& high = AmmoProfile(50);
  PlayerAttackProfile = high;
  // The charge is copied first, because IonCannon_Recharge replaces it at the end of this
  // function.
  const Fixed c = p->IonCannonCharge;
  for (int i = 0; i < 6; ++i) {
    if (c >= IonCannonChargeLow) {
      // From the low mark on, a share of the high profile is added to the whole low one. With
      // amounts 20 and 100, half-way between the marks gives 20 + 50 = 70, and the high mark gives
      // 120.
      const Fixed t = Fixed_Div(c - IonCannonChargeLow, IonCannonChargeHigh - IonCannonChargeLow);
      PlayerAttackProfile.Amount[i] = static_cast<int16_t>(Fixed_Mul(high.Amount[i], t) + low.Amount[i]);
    } else {
      // Below the low mark the low profile shrinks in proportion: half the mark turns 20 into 10.
      // At the mark itself both branches give 20, so the damage does not jump.
      const Fixed t = Fixed_Div(c, IonCannonChargeLow);
      PlayerAttackProfile.Amount[i] = static_cast<int16_t>(Fixed_Mul(low.Amount[i], t));
    }
  }
  PlayerAttackProfile.EffectBits = (PlayerAttackProfile.EffectBits & ~Effect_AimChest) | Effect_BlowApart;
  PlasmaBolt_LaunchFromPlayer(&PlayerAttackProfile, c);
  LevelStats_AddShots(p->CurrentSlot, 1);
  IonCannon_Recharge(p);
}

void IonCannon_StateRecoverSecondary(PlayerStatus*, WeaponSlot*) {
  if (HasModel()) Run();
  HaltWeaponSound();
}

// ----------------------------------------------------------------- healkit

namespace {

Fixed VorrakFullHealth() {
  const ToughnessRecord* row = Toughness_FindById(VorrakPlayer_ToughnessRow());
  // A missing row gives 0.
  return row ? row->Health * ONE_FIXED : 0;
}

// The timer held while the heal plays; 0 once it has finished.
void HealkitHold(PlayerStatus* p, WeaponSlot* slot) {
  slot->StateTimer = Finished() ? 0 : ONE_FIXED / 2;
  EndCloak(p);
  StrategyBlock* me = PlayerObject();
  // Keyframe bit 0 clears status bit 0, the condition that the secondary use requires. It happens
  // part-way through the animation and not at the trigger pull.
  if ((Keyframes() & 1) && me) me->Damage.Status &= ~1u;
}

}  // namespace

int32_t Healkit_FirePrimary(WeaponSlot* slot) {
  PlayerStatus* p = PlayerStatusPtr;
  StrategyBlock* me = PlayerObject();
  if (!p || !me || p->FieldCharge <= 10 * ONE_FIXED) return 0;
  // Refused at full health, unless status bit 0 still needs clearing.
  if (me->Damage.Health == VorrakFullHealth() && !(me->Damage.Status & 1)) return 0;
  if (!(WeaponTemplates[slot->WeaponId].Flags & WeaponFlag_KeepsCloak)) EndCloak(p);
  // 0x9ffff is 655359, one step below 10 * ONE_FIXED. The test above demands more than ten, so the
  // charge stays positive.
  SpendCharge(p, 0x9ffff);
  TweenV(ONE_FIXED / 16, 5, Natural);
  return 1;
}

void Healkit_StateFire(PlayerStatus* p, WeaponSlot* slot) {
  HealkitHold(p, slot);
  // Full health comes only at keyframe bit 1; until then HealkitHold keeps the state going.
  if (!(Keyframes() & 2)) return;
  StrategyBlock* me = PlayerObject();
  if (me) me->Damage.Health = VorrakFullHealth();
  // Damage state and player status each hold the health, so both are set.
  p->Health = VorrakFullHealth();
  if (p->VoiceSound != -1) GameSound_Halt(p->VoiceSound);
  GameSound_Start(49, "hev", &p->VoiceSound, 127);
  if (Kez.NetworkMode != 0) NetGame.PendingHitSound = 9;
  PlayerNoise = 1;
  if (PlayerScreenFlash < 5 * ONE_FIXED) PlayerScreenFlash = 5 * ONE_FIXED;
  // The kit puts itself away after use: back to the previous slot, or to the wrist blade if there
  // is none.
  p->SwapSlot = p->PreviousSlot != -1 ? p->PreviousSlot : Inventory_SlotOfWeapon(WristBladeId);
  slot->State = WeaponState_SwapRequested;
  slot->StateTimer = ONE_FIXED;
}

int32_t Healkit_FireSecondary(WeaponSlot* slot) {
  PlayerStatus* p = PlayerStatusPtr;
  StrategyBlock* me = PlayerObject();
  // This use clears status bit 0 without restoring health, so it is refused when the bit is not
  // set.
  if (!p || !me || p->FieldCharge <= 3 * ONE_FIXED || !(me->Damage.Status & 1)) return 0;
  if (!(WeaponTemplates[slot->WeaponId].Flags & WeaponFlag_KeepsCloak)) EndCloak(p);
  SpendCharge(p, 3 * ONE_FIXED);
  TweenV(ONE_FIXED / 16, 4, Natural);
  return 1;
}

void Healkit_StateSecondary(PlayerStatus* p, WeaponSlot* slot) { HealkitHold(p, slot); }

// ------------------------------------------------------------- wrist blade

void WristBlade_PlayAttack(int subsequence) {
  if (!HasModel()) return;
  const HModelSequence* s = HModel_FindSequence(V, subsequence, Hud().TemplateRoot);
  // A sequence that is missing or has no length plays over ONE_FIXED, so the length is not zero.
  const Fixed length = s && s->Length > 0 ? s->Length : ONE_FIXED;
  SetV(subsequence, length);
}

void WristBlade_ChooseAttack() {
  const bool crouched = Crouched();
  // 21645 of 65536 is about a third, and the second draw halves the rest, so the three attacks
  // come up about equally often. A missing sequence passes its share on to the next branch.
  if ((Random_Next() & 0xffff) < 21645 && Has(V, 4)) {
    WristBlade_PlayAttack(4);
    // Each attack has a pair of codes, the even one for crouching and the odd one for standing; -1
    // stands for no attack.
    MeleeAttackCode = crouched ? 6 : 7;
  } else if ((Random_Next() & 0xffff) < 32767 && Has(V, 5)) {
    WristBlade_PlayAttack(5);
    MeleeAttackCode = crouched ? 8 : 9;
  } else {
    WristBlade_PlayAttack(7);
    MeleeAttackCode = crouched ? 0 : 1;
  }
}

void WristBlade_ChooseJab() {
  int jab;
  // Each half of the draw prefers one jab and takes the other if the model lacks it.
  if ((Random_Next() & 0xffff) >= 32767) jab = Has(V, 15) ? 15 : 14;
  else jab = Has(V, 14) ? 14 : 15;
  WristBlade_PlayAttack(jab);
  MeleeAttackCode = Crouched() ? 2 : 3;
}

void WristBlade_StateDefault(PlayerStatus*, WeaponSlot* slot) { VorrakIdle(slot, false); }

void WristBlade_StateFire(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) {
    WristBlade_ChooseAttack();
    return;
  }
  // If another sequence has taken over the model, an attack is chosen again, since the state would
  // otherwise wait on the wrong animation.
  if (!Plays(V, 4) && !Plays(V, 5) && !Plays(V, 7)) WristBlade_ChooseAttack();
  if (Finished()) {
    slot->StateTimer = 0;
    MeleeAttackCode = -1;
  } else {
    slot->StateTimer = ONE_FIXED / 2;
  }
  if (Keyframes() & 1) {
    const int ammo = WeaponTemplates[slot->WeaponId].PrimaryAmmo;
    MeleeWeapon_HitTest(&AmmoProfile(ammo), ONE_FIXED, AmmoTemplates[ammo].Range);
    WeaponSound_VorrakVoice();
    ++HandToHandStrikes;
  }
}

void WristBlade_StateFireSecondary(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) {
    SetV(10, Natural);
    PlayerAttackProfile = AmmoProfile(46);
    PlayerAttackProfile.EffectBits &= ~Effect_AimChest;
    WeaponTemplates[WristBladeId].Flags |= WeaponFlag_NoHoldSecondary;
    // TailPoiseDamage serves here as the phase clock: zero or more during the wind-up, negative
    // during the hold.
    TailPoiseDamage = BladeComboCount = 0;
    return;
  }
  // When the wind-up has played out, the hold loops sequence 11 and the clock turns negative.
  if (TailPoiseDamage >= 0 && !Tweening() && (!HasModel() || AtEnd())) {
    SetV(11, Natural, false);
    TailPoiseDamage = -1;
    return;
  }
  if (TailPoiseDamage < 0) {
    BladeComboCount = -1;
    // The hold counts downwards from -1 and runs out below -4 * ONE_FIXED, after about four units
    // of frame time.
    TailPoiseDamage -= FrameTime;
    if (TailPoiseDamage >= -4 * ONE_FIXED) return;
    // Reached on later frames, once the backward wind-up started below has finished; the recovery
    // state then ends the attack without a blow.
    if (Plays(V, 10) && Finished()) {
      slot->State = WeaponState_RecoverSecondary;
      slot->StateTimer = ONE_FIXED;
    } else if (HasModel() && !Plays(V, 10)) {
      // The hold ran out: the wind-up plays backwards to the rest pose.
      SetV(10, Natural);
      // The timer has to start at the end of the sequence, because it runs backwards from here.
      Hud().Timer = 0xffff;
      Hud().Flags |= HModelFlag_Backwards;
    }
    return;
  }
  TailPoiseDamage += FrameTime;
  const uint32_t k = Keyframes() & 0x3f;
  // b &= b - 1 drops the lowest set bit, so the loop runs once for each keyframe passed: for k =
  // 5, bits 0 and 2, the count rises by 2.
  for (uint32_t b = k; b; b &= b - 1) ++BladeComboCount;
}

void WristBlade_StateRecoverSecondary(PlayerStatus*, WeaponSlot* slot) {
  if (Tweening()) return;
  slot->StateTimer = ONE_FIXED / 2;
  const bool backwards = (Hud().Flags & HModelFlag_Backwards) != 0;
  if (!HasModel()) {
    slot->StateTimer = 0;
    MeleeAttackCode = -1;
    return;
  }
  // A wind-up that runs backwards is a hold that ran out: it only returns to rest and strikes
  // nothing.
  if (Plays(V, 10) && backwards) {
    WeaponTemplates[WristBladeId].Flags &= ~WeaponFlag_NoHoldSecondary;
    if (Finished()) {
      slot->StateTimer = 0;
      MeleeAttackCode = -1;
    }
    return;
  }
  if (Plays(V, 10)) {
    // Released early, the blade goes on to its next keyframe before it strikes: after two
    // keyframes, bits 0 and 1, the count is 2 and bit 2 is awaited.
    const uint32_t bit = 1u << (BladeComboCount & 31);
    if (Keyframes() & bit) {
      Fixed scale = ONE_FIXED;
      if (BladeComboCount == -1) {
        WristBlade_ChooseJab();
        PlayerAttackProfile.EffectBits |= Effect_AimChest;
      } else {
        int strike;
        if ((Random_Next() & 0xffff) >= 32767) strike = Has(V, 13) ? 13 : 12;
        else strike = Has(V, 12) ? 12 : 13;
        WristBlade_PlayAttack(strike);
        MeleeAttackCode = Crouched() ? 4 : 5;
        PlayerAttackProfile.EffectBits &= ~Effect_AimChest;
        // An early release strikes at half strength, so an amount of 60 becomes 30, and cannot
        // take a head.
        scale = ONE_FIXED / 2;
      }
      for (int i = 0; i < 6; ++i)
        PlayerAttackProfile.Amount[i] = static_cast<int16_t>(Fixed_Mul(AmmoProfile(46).Amount[i], scale));
    } else if (AtEnd()) {
      WristBlade_ChooseJab();
      PlayerAttackProfile.EffectBits |= Effect_AimChest;
      for (int i = 0; i < 6; ++i) PlayerAttackProfile.Amount[i] = AmmoProfile(46).Amount[i];
    }
    return;
  }
  // Released during the hold: the profile is copied afresh, and the jab gets full damage and may
  // take a head.
  if (Plays(V, 11)) {
    WristBlade_ChooseJab();
    PlayerAttackProfile = AmmoProfile(46);
    PlayerAttackProfile.EffectBits |= Effect_AimChest;
    return;
  }
  if (Finished()) {
    slot->StateTimer = 0;
    MeleeAttackCode = -1;
  }
  // Reached only once a blow's own sequence plays, so the wind-up keyframes above do not strike.
  if (Keyframes() & 1) WristBlade_Strike();
}

StrategyBlock* WristBlade_FindHeadTarget(HModelSection** section) {
  // The output is cleared first, so it is null whenever no target is returned.
  if (section) *section = nullptr;
  const ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  if (!vdb) return nullptr;
  // Like the Ozrak's search for a bite, this takes the first match from the end of the list, not
  // the nearest.
  for (int i = NumActiveDisplayBlocks - 1; i >= 0; --i) {
    DisplayBlock* block = ActiveDisplayBlocks[i];
    if (!block || !block->Strategy) continue;
    StrategyBlock* sb = block->Strategy;
    if (!HeadTakingCandidate(sb, block)) continue;
    Vector aim;
    Target_PointOfDisplayBlock(block, &aim);
    Vector v;
    Vector_Sub(&aim, &vdb->ViewPosition, &v);
    Vector_Rotate(&v, &vdb->ViewMatrix);
    // The head must lie from 1 to 2999 in front of the eye; the test of 200 below keeps it near
    // the view axis.
    if (v.z < 1 || v.z > 2999 || !sb->DynPtr) continue;
    if (!Los_PointSeesPlayer(block, &sb->DynPtr->Position)) continue;
    HModelSection* head = VisibleHead(block);
    if (!head) continue;
    Vector xy{head->ViewPosition.x, head->ViewPosition.y, 0};
    if (Vector_ApproxLength(&xy) >= 200) continue;
    if (section) *section = head;
    return sb;
  }
  return nullptr;
}

void WristBlade_StateReady(PlayerStatus*, WeaponSlot* slot) {
  if (!FirstFrame(slot) || !HasModel()) return;
  HModel_SetSequence(&Hud(), V, 2, ONE_FIXED / 2);
  SwapArm("wrist blade", 0);
  TweenV(ONE_FIXED / 8, 2, ONE_FIXED / 2);
}

void WristBlade_StatePrepareSwap(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) SetV(3, ONE_FIXED / 2);
}

// -------------------------------------------------------------------- arm

namespace {

void HaltLockOnSound() {
  if (LockOnSound != -1) GameSound_Halt(LockOnSound);
}

}  // namespace

void VorrakArm_StateRaise(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) {
    SetV(2, ONE_FIXED / 3);
    HaltLockOnSound();
  }
  // Runs on each frame of the raise: the amounts are zeroed on the working copy, so the arm
  // carries no damage.
  PlayerAttackProfile = AmmoProfile(17);
  for (int16_t& a : PlayerAttackProfile.Amount) a = 0;
  PlayerAttackProfile.EffectBits &= ~Effect_AimChest;
}

void VorrakArm_StateLower(PlayerStatus*, WeaponSlot* slot) {
  if (!FirstFrame(slot) || !HasModel()) return;
  HModel_SetSequence(&Hud(), V, 3, ONE_FIXED / 3);
  SwapArm("Template", 0);
  TweenV(ONE_FIXED / 8, 3, ONE_FIXED / 3);
}

void VorrakArm_StateReady(PlayerStatus*, WeaponSlot* slot) {
  if (!FirstFrame(slot)) return;
  HaltLockOnSound();
  if (!HasModel()) return;
  HModel_SetSequence(&Hud(), V, 2, ONE_FIXED / 2);
  SwapArm("wrist display", 1);
  TweenV(ONE_FIXED / 8, 2, 129434);
}

void VorrakArm_StatePrepareSwap(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) TweenV(ONE_FIXED / 8, 3, 96666);
}

void VorrakWeapon_StateDefault(PlayerStatus*, WeaponSlot* slot) { VorrakIdle(slot, true); }

void VorrakWeapon_StateRaise(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) SetV(2, Seconds(WeaponTemplates[slot->WeaponId].StateRate[7]));
  FlameParticleRemainder = 0;
}

void VorrakWeapon_StateLower(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) TweenV(ONE_FIXED / 16, 3, Seconds(WeaponTemplates[slot->WeaponId].StateRate[8], ONE_FIXED / 16));
}

// ------------------------------------------------------------------- staff

void Staff_StateDefault(PlayerStatus*, WeaponSlot* slot) {
  if (!HasModel()) return;
  if (PlayerMoving()) {
    if (!Plays(V, 1)) TweenV(ONE_FIXED / 8, 1, ONE_FIXED, true);
    return;
  }
  const int sub = Hud().SequenceSubtype;
  // Sequence 0 is the rest pose and 8 the flourish; anything else, such as the moving sequence 1,
  // is replaced at once.
  if (sub != 0 && sub != 8) SetV(0, ONE_FIXED, false);
  if (IdleFlourishPlaying) {
    if (AtEnd()) {
      TweenV(ONE_FIXED / 8, 0, ONE_FIXED, true);
      IdleFlourishPlaying = 0;
    }
  } else if (slot->StateTimer > ONE_FIXED && (Random_Next() & 255) == 0 && Has(V, 8)) {
    TweenV(ONE_FIXED / 4, 8, Natural);
    slot->StateTimer = 0;
    IdleFlourishPlaying = 1;
  }
}

int Staff_SweepHitTest(const Vector* point, StrategyBlock* object, HModelSection** section) {
  if (section) *section = nullptr;
  DisplayBlock* block = object ? object->DisplayPtr : nullptr;
  // Blocks that belong to a module are not hit by the staff.
  if (!block || block->OwnerModule) return 0;
  if (block->HModel) {
    HModelSection* s = HModel_FindSectionAtPoint(block->HModel, point);
    if (section) *section = s;
    return s != nullptr;
  }
  if (!block->ShapeHeader) return 0;
  Vector d;
  Vector_Sub(point, &block->Position, &d);
  // Without a section model the shape's radius serves as a sphere about its position, and the
  // section stays null.
  return Vector_ApproxLength(&d) < block->ShapeHeader->Radius;
}

void Staff_StateSwing(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) {
    TweenV(ONE_FIXED / 8, 4, Natural);
    MeleeAttackCode = Crouched() ? 1 : 0;
    return;
  }
  if (Finished()) {
    slot->StateTimer = 0;
    MeleeAttackCode = -1;
    return;
  }
  // Holds the state while the swing plays; the branch above ends it before another round of hits.
  slot->StateTimer = ONE_FIXED / 2;
  StrategyBlock* me = PlayerObject();
  const DynBlock* myDyn = PlayerDyn();
  if (!myDyn) return;
  const DamageProfile& profile = AmmoProfile(WeaponTemplates[slot->WeaponId].PrimaryAmmo);
  for (int i = NumActiveDisplayBlocks - 1; i >= 0; --i) {
    DisplayBlock* block = ActiveDisplayBlocks[i];
    StrategyBlock* sb = block ? block->Strategy : nullptr;
    if (!sb || sb == me || !sb->DynPtr) continue;
    Vector d;
    Vector_Sub(&sb->DynPtr->Position, &myDyn->Position, &d);
    // Distance and sight from the player rule out most work before the sections are tested one by
    // one.
    if (Vector_ApproxLength(&d) >= 10000 || !Los_PointSeesObject(block, PlayerDisplayBlock, &myDyn->Position)) continue;
    for (HModelSection* blade : StaffSections) {
      if (!blade) continue;
      HModelSection* hit = nullptr;
      if (!Staff_SweepHitTest(&blade->WorldPosition, sb, &hit)) continue;
      // The multiplier is the frame time, so damage builds up with contact and does not depend on
      // the frame rate: an amount of 100 over a quarter of ONE_FIXED deals about 25.
      if (block->HModel) Damage_ToHitLocation(sb, &profile, FrameTime, me, nullptr);
      else FLOW(Damage_ToObject)(sb, &profile, FrameTime, nullptr);
      // One touching section is enough; without the break, an object touched by two would take
      // double damage in a frame.
      break;
    }
  }
}

void Staff_StateRaise(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) SetV(2, Seconds(WeaponTemplates[slot->WeaponId].StateRate[7]));
  // Looked up on each frame of the raise, so the pointers follow the model that is now in place.
  StaffFindSections(true);
  MeleeAttackCode = -1;
}

void Staff_StateLower(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) TweenV(ONE_FIXED / 16, 3, Seconds(WeaponTemplates[slot->WeaponId].StateRate[8], ONE_FIXED / 16));
  // The pointers are dropped as the staff goes down, since the next weapon may bring another
  // model.
  StaffFindSections(false);
  MeleeAttackCode = -1;
}

void VorrakWeapons_ResetGlobals() {
  BladeComboCount = 0;
  // The sections belong to the HUD model, so they are only forgotten here and not freed.
  for (HModelSection*& s : StaffSections) s = nullptr;
}
