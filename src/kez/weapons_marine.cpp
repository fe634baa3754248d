/*
 * Fires the marine's weapons and plays their HUD animation. Fire functions take rounds from the
 * slot, then either launch a projectile or hit whatever PlayerTarget holds, and answer whether a
 * shot went off. State functions run on the updates of a weapon's state; a StateTimer of exactly
 * 1.0 tells them it is the first, which is when sequences are usually started. The two kinds talk
 * through globals: the burst count, the minigun's spin and kick, and the hand that fires next. The
 * rest covers blows by hand, spent cases and the muzzle flash.
 */
#include "kez/weapons_marine.h"

#include <cstdlib>

#include "engine/view.h"
#include "win95/mem.h"
#include "engine/module.h"
#include "engine/lights.h"
#include "engine/clip.h"
#include "frontend/cheatmodes.h"
#include "kez/dynblocks.h"
#include "kez/bh_debris.h"
#include "kez/bh_dispatch.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hits.h"
#include "kez/hmodel.h"
#include "kez/hmodel_draw.h"
#include "kez/los.h"
#include "kez/player.h"
#include "kez/projectiles.h"
#include "kez/PVisible.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "kez/weapon_state.h"
#include "kez/weaponsound.h"
#include "kez/win95/hierstores.h"
#include "net/netmsg.h"
#include "platform/frametimer.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

int32_t FlameParticleRemainder;
// Runs from 0 to MinigunFullSpin. On the ground the trigger adds 128 a second, reaching 20.0 from
// rest in roughly 0.16 seconds; letting go takes off 8 a second, so the way down lasts 2.5.
Fixed MinigunSpin;
// The spin at the end of the last update. MinigunFollowSpin and the choice of sound compare
// against it, so it must be written only after both.
Fixed MinigunSpinPrevious;
int32_t MinigunKick[3];
int32_t MinigunKickRate[3];
// Turned over at the moment a hand fires. During the shot's own animation it therefore already
// names the other hand, and TwoPistolsShot reads it that way.
int32_t RightPistolNext = 1;
// -1 while no swing is on; otherwise 0 or 1 for sequence 2 and 2 or 3 for sequence 6, the lower of
// each pair being the crouched one.
int32_t MeleeAttackCode = -1;
// Borrowed pointers into the HUD model, null for sections it lacks. They hold only for the model
// they were looked up in, so a new one needs GrenadeLauncher_Setup again.
HModelSection* GrenadeDrumSections[6];
DisplayBlock MuzzleFlashDisplay;

namespace {

constexpr int MarineSequences = 10;
constexpr Fixed MinigunFullSpin = 20 * ONE_FIXED;

HModelController& Hud() { return HudWeaponController; }
bool HasModel() { return HudWeaponController.SectionRoot != nullptr; }
bool FirstFrame(const WeaponSlot* slot) { return slot->StateTimer == ONE_FIXED; }
bool Plays(int subsequence) {
  return Hud().SequenceType == MarineSequences && Hud().SequenceSubtype == subsequence;
}
int CurrentSlotIndex() { return PlayerStatusPtr ? PlayerStatusPtr->CurrentSlot : 0; }

// Set n, L: the sequence from its start; once clears the loop flag.
void Set(int subsequence, Fixed length, bool once) {
  if (!HasModel()) return;
  HModel_SetSequence(&Hud(), MarineSequences, subsequence, length);
  if (once) Hud().Flags &= ~HModelFlag_Looped;
}

// Tween t: n, L (a length of -1 is the sequence's own).
void Tween(Fixed tween, int subsequence, Fixed length, bool loop) {
  if (!HasModel()) return;
  HModel_TweenToSequence(&Hud(), tween, MarineSequences, subsequence, length, loop ? 1 : 0);
}

constexpr Fixed Natural = -1;

// A rate of 4.0 becomes 0.25 seconds. A rate of 0, which the state table has in many places,
// becomes one second instead of a division by zero.
Fixed Reciprocal(Fixed rate) { return rate ? Fixed_Div(ONE_FIXED, rate) : ONE_FIXED; }

DynBlock* PlayerDyn() {
  return PlayerDisplayBlock && PlayerDisplayBlock->Strategy ? PlayerDisplayBlock->Strategy->DynPtr : nullptr;
}

// Whole rounds, rounded up.
int32_t WholeRoundsUp(Fixed rounds) { return static_cast<int32_t>((static_cast<int64_t>(rounds) + 0xffff) >> 16); }

// Rounds fall by rate x frame time, to 0 when that is not less (compared without sign).
void SpendByTime(Fixed& rounds, Fixed rate) {
  // Scaling by frame time keeps the use of ammunition the same at any frame rate. When the step is
  // as large as what is left, the count stops at exactly 0, which other code tests for with ==.
  const Fixed spent = Fixed_Mul(rate, FrameTime);
  if (static_cast<uint32_t>(spent) >= static_cast<uint32_t>(rounds)) rounds = 0;
  else rounds -= spent;
}

// One round of the ammunition, as a projectile or a hit-scan hit.
void FireOneRound(int ammo) {
  if (AmmoTemplates[ammo].Kind & 1) PlayerWeapon_FireObject(ammo);
  else PlayerWeapon_ApplyHit(ammo, 1);
  LevelStats_AddShots(CurrentSlotIndex(), 1);
}

void StartSound(int sound, const char* options) {
  GameSound_Start(sound, options, &WeaponSoundHandle);
  if (WeaponSoundHandle != -1) PlayerNoise = 1;
}

int PlayingSound() {
  if (WeaponSoundHandle < 0 || WeaponSoundHandle >= ACTIVE_SOUND_COUNT) return SOUND_NONE;
  return ActiveSounds[WeaponSoundHandle].SoundIndex;
}

void StopUnless(int sound) {
  if (WeaponSoundHandle != -1 && PlayingSound() != sound) GameSound_Halt(WeaponSoundHandle);
}

// The standard idle: the ready sequence, and now and then a flourish.
void StandardIdle(WeaponSlot* slot, bool tweenIn, Fixed flourishLength, bool ready = true) {
  if (ready && !Plays(0) && !Plays(5)) {
    if (tweenIn) Tween(ONE_FIXED / 8, 0, ONE_FIXED, true);
    else Set(0, ONE_FIXED, false);
  }
  // flourishLength works as a waiting time on StateTimer. Since starting a flourish zeroes the
  // timer, the same wait must pass again before its end is looked for.
  if (slot->StateTimer <= flourishLength) return;
  if (IdleFlourishPlaying) {
    if (HasModel() && Hud().Timer >= 0xffff && !(Hud().Flags & HModelFlag_Tweening)) {
      Tween(ONE_FIXED / 4, 0, ONE_FIXED, true);
      IdleFlourishPlaying = 0;
    }
  } else if ((Random_Next() & 255) == 0 && HasModel() && HModel_HasSequence(&Hud(), MarineSequences, 5)) {
    Tween(ONE_FIXED / 4, 5, ONE_FIXED, false);
    slot->StateTimer = 0;
    IdleFlourishPlaying = 1;
  }
}

void RaiseEveryFrame() {
  WeaponBurstCount = -1;
  FlameParticleRemainder = 0;
  MeleeAttackCode = -1;
  RightPistolNext = 1;
}

// The slide delta of a pistol parked on its last frame.
void ParkDelta(const char* name, int subsequence) {
  if (!HasModel()) return;
  // Found or made, then held still on its last frame with the playing flag off: the slide stays
  // back until the delta is removed or restarted.
  HModelDelta* d = HModel_FindDeltaSequence(&Hud(), name);
  if (!d) d = HModel_AddDeltaSequence(&Hud(), name, MarineSequences, subsequence, ONE_FIXED);
  if (!d) return;
  HModel_SetDeltaSequence(d, MarineSequences, subsequence, ONE_FIXED);
  d->Timer = 0xffff;
  d->Flags &= ~DeltaFlag_Playing;
}

void RemoveStockBack() {
  if (HasModel() && HModel_FindDeltaSequence(&Hud(), "StockBack")) HModel_RemoveNamedDelta(&Hud(), "StockBack");
}

void EjectCaseFrom(const char* section) {
  if (!HasModel()) return;
  if (HModelSection* s = HModel_FindSectionByName(Hud().SectionRoot, section))
    Pistol_EjectCase(&s->WorldPosition, &s->WorldOrientation);
}

// An answer of 0 or more also proves that PlayerStatusPtr is not null; the two lowering functions
// index its slots on that basis.
int PistolSlotOf(int weaponId) {
  if (!PlayerStatusPtr) return -1;
  for (int i = 0; i < NumWeaponSlots; ++i)
    if (PlayerStatusPtr->Slots[i].WeaponId == weaponId) return i;
  return -1;
}

bool NetworkPistolAmmo() { return Kez.NetworkMode != 0 && NetGame.PistolInfiniteAmmo; }

// The impulse of a melee strike and whether it came from behind.
bool PushAndFromBehind(StrategyBlock* target, const DamageProfile* profile, Vector* direction) {
  DynBlock* dyn = target->DynPtr;
  const DynBlock* me = PlayerDyn();
  // Leaves direction unwritten, so callers must pass targets with dynamics. The reach test in
  // MeleeWeapon_HitTest and the fallback in Melee_VisitReach both check for them.
  if (!dyn) return false;
  // A mass of 0 or less takes no push (and no division by it).
  if (me && dyn->Mass > 0) {
    // A heavier target is pushed less: an amount of 10 against a mass of 100 gives 10 * 5000 / 100
    // = 500, applied along the way the player faces.
    const int32_t k = profile->Amount[1] * 5000 / dyn->Mass;
    dyn->Impulse.x += Fixed_Mul(me->Orientation.m31, k);
    dyn->Impulse.y += Fixed_Mul(me->Orientation.m32, k);
    dyn->Impulse.z += Fixed_Mul(me->Orientation.m33, k);
  }
  Vector d{0, 0, 0};
  if (me) Vector_Sub(&dyn->Position, &me->Position, &d);
  *direction = d;
  Vector_NormaliseFixed(direction);
  // The transpose undoes the target's rotation and so turns the offset from player to target into
  // the target's own frame. A positive z means the target faces away along that line, and the blow
  // comes from behind. It works in place, hence the copy.
  Matrix toLocal = dyn->Orientation;
  Matrix_Transpose(&toLocal);
  Vector_Rotate(&d, &toLocal);
  Vector_NormaliseFixed(&d);
  return d.z > 0;
}


void Strike(StrategyBlock* sb, DisplayBlock* block, const DamageProfile* profile, Fixed m, const Vector* direction,
            bool chestAllowed) {
  StrategyBlock* me = PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr;
  if (!block || !block->HModel) {
    FLOW(Damage_ToObject)(sb, profile, m, direction);
    return;
  }
  // Only behaviour type 4 with the aim-at-chest effect bit takes this path, and only when the
  // strike was in view; a model with no chest section falls through to the general hit location.
  if (chestAllowed && sb->BehaviourType == 4 && (profile->EffectBits & Effect_AimChest)) {
    if (HModelSection* chest = HModel_FindSectionByName(block->HModel->SectionRoot, "chest")) {
      Damage_ToSection(block->HModel, sb, profile, m, chest, direction, nullptr, 0);
      return;
    }
  }
  Damage_ToHitLocation(sb, profile, m, me, direction);
}

void MinigunFollowSpin() {
  // Nothing is done while the spin is steady. Otherwise the sequence is made to last 1/spin
  // seconds, 0.05 at the full 20.0; at 0 it is stopped, since there is no such length.
  if (MinigunSpin == MinigunSpinPrevious || !HasModel()) return;
  if (MinigunSpin) {
    HModel_SetSequenceLength(&Hud(), Fixed_Div(ONE_FIXED, MinigunSpin));
    Hud().Flags |= HModelFlag_Playing;
  } else {
    Hud().Flags &= ~HModelFlag_Playing;
  }
}

// One kick value toward 0 by its rate x step; answers the part applied.
int32_t SettleKick(int32_t& kick, int32_t rate, Fixed step) {
  // The sign of rate does not matter, and the kick stops at 0 without crossing it. A kick of -100
  // at rate -100 and step 0.25 moves to -75 and answers -25.
  const int32_t move = std::abs(Fixed_Mul(rate, step));
  const int32_t before = kick;
  if (kick > 0) kick = kick > move ? kick - move : 0;
  else if (kick < 0) kick = -kick > move ? kick + move : 0;
  return before - kick;
}

void MinigunKickStep() {
  if (!MinigunKick[0] && !MinigunKick[1] && !MinigunKick[2]) return;
  // Minigun_Fire sets kick and rate to the same value, so a step of four times the frame time
  // works a kick off in a quarter of a second.
  const Fixed step = FrameTime * 4;
  PlayerStatus* p = PlayerStatusPtr;
  const int32_t pitch = SettleKick(MinigunKick[0], MinigunKickRate[0], step);
  if (p) {
    int32_t v = (p->ViewPitch + pitch) & 4095;
    // Pitch wraps at 4096, so the allowed range is 3200 to 4095 and 0 to 1024. A kick of -20 from
    // 3210 lands on 3190 and is held at 3200.
    if (v >= 1025 && v <= 3199) v = 3200;
    p->ViewPitch = v & 4095;
  }
  const int32_t yaw = SettleKick(MinigunKick[1], MinigunKickRate[1], step);
  if (DynBlock* dyn = PlayerDyn(); dyn && yaw) {
    const int32_t c = CosineTable[yaw & 4095], s = SineTable[yaw & 4095];
    const Matrix turn{c, 0, -s, 0, ONE_FIXED, 0, s, 0, c};
    Matrix_Multiply(&dyn->Orientation, &turn, &dyn->Orientation);
    Matrix_ToEuler(&dyn->Orientation, &dyn->Angles);
  }
  const int32_t roll = Fixed_Mul(MinigunKickRate[2], step);
  MinigunKick[2] -= roll;
  ViewShakeAngles[2] = (ViewShakeAngles[2] + roll) & 4095;
}

}  // namespace

// ------------------------------------------------------------------ firing

int32_t Weapon_FireAutomaticRounds(WeaponSlot* slot) {
  const WeaponTemplate& t = WeaponTemplates[slot->WeaponId];
  // A round leaves each time the rounded-up count drops. At 50 a second and a frame of 1/64
  // second, 20.0 falls to 19.22 and nothing leaves, then to 18.44 and one does. On long frames n
  // can exceed 1.
  const int32_t before = WholeRoundsUp(slot->PrimaryRounds);
  SpendByTime(slot->PrimaryRounds, t.RoundsPerSecond);
  const int32_t n = before - WholeRoundsUp(slot->PrimaryRounds);
  if (n == 0) return 0;
  if (AmmoTemplates[t.PrimaryAmmo].Kind & 1) {
    PlayerWeapon_FireObject(t.PrimaryAmmo);
  } else {
    PlayerWeapon_ApplyHit(t.PrimaryAmmo, n);
    LevelStats_AddShots(CurrentSlotIndex(), n);
  }
  return n;
}

int32_t Weapon_FireAutomatic(WeaponSlot* slot) {
  // -1 stands for no burst and has to become 0 before adding, or the first round would be lost
  // from the count. The answer is 1 even in a frame where no whole round left, because the trigger
  // still counts as firing.
  if (WeaponBurstCount == -1) WeaponBurstCount = 0;
  WeaponBurstCount += Weapon_FireAutomaticRounds(slot);
  return 1;
}

int32_t Weapon_FireSingle(WeaponSlot* slot) {
  slot->PrimaryRounds -= ONE_FIXED;
  FireOneRound(WeaponTemplates[slot->WeaponId].PrimaryAmmo);
  return 1;
}

int32_t AssaultRifle_FireGrenade(WeaponSlot* slot) {
  slot->SecondaryRounds -= ONE_FIXED;
  FireOneRound(WeaponTemplates[slot->WeaponId].SecondaryAmmo);
  return 1;
}

void PlayerWeapon_ApplyHit(int ammo, int32_t rounds) {
  if (!PlayerTarget.Object) return;
  // A wall or floor struck has no strategy block: it still takes the hole.
  StrategyBlock* sb = PlayerTarget.Object->Strategy;
  BulletHit_Object(&PlayerTarget.Point, sb, ammo, &AimDirection, rounds * ONE_FIXED, PlayerTarget.Section);
  if (Object_IsDamageable(sb)) LevelStats_AddHits(CurrentSlotIndex(), rounds);
}

int32_t Minigun_Fire(WeaponSlot* slot) {
  const DynBlock* dyn = PlayerDyn();
  // Spin builds up only with feet on the ground. Until it is full the answer is 0, no round is
  // spent and any kick is cleared.
  if (dyn && (dyn->Flags & DynFlag_OnGround)) MinigunSpin += FrameTime * 128;
  if (MinigunSpin < MinigunFullSpin) {
    WeaponBurstCount = 0;
    for (int i = 0; i < 3; ++i) MinigunKick[i] = MinigunKickRate[i] = 0;
    return 0;
  }
  MinigunSpin = MinigunFullSpin;
  if (WeaponBurstCount < 0) WeaponBurstCount = 0;
  WeaponBurstCount += Weapon_FireAutomaticRounds(slot);
  if (DynBlock* me = PlayerDyn(); me && (me->Velocity.x || me->Velocity.y || me->Velocity.z)) {
    const int32_t push = Fixed_Mul(FrameTime, -36000);
    const Matrix& m = HudWeaponDisplay.Orientation;
    me->Impulse.x += Fixed_Mul(m.m31, push);
    me->Impulse.y += Fixed_Mul(m.m32, push);
    me->Impulse.z += Fixed_Mul(m.m33, push);
  }
  // Pitch and yaw get -78 to -141 each, drawn separately. Setting them afresh on each firing frame
  // keeps the kick alive until firing stops.
  MinigunKick[0] = MinigunKickRate[0] = -78 - (Random_Next() & 63);
  MinigunKick[1] = MinigunKickRate[1] = -78 - (Random_Next() & 63);
  MinigunKick[2] = MinigunKickRate[2] = 300;
  return 1;
}

void Flamethrower_FlameOrigin(Vector* out) {
  const Matrix& m = HudWeaponDisplay.Orientation;
  const int32_t distance = PlayerTarget.Distance;
  if (HudMuzzleSection && distance > 2500) {
    *out = HudMuzzleSection->WorldPosition;
    return;
  }
  Vector p = HudWeaponDisplay.Position;
  p.x += Fixed_Mul(m.m11, 200) + Fixed_Mul(m.m21, 50) + Fixed_Mul(m.m31, 200);
  p.y += Fixed_Mul(m.m12, 200) + Fixed_Mul(m.m22, 50) + Fixed_Mul(m.m32, 200);
  p.z += Fixed_Mul(m.m13, 200) + Fixed_Mul(m.m23, 50) + Fixed_Mul(m.m33, 200);
  if (HudMuzzleSection) {
    // b is 0 up to a distance of 1600 and 1 at 2500, so the origin slides from the point near the
    // weapon to the muzzle without a jump: at 2050 it lies halfway. Without a muzzle section only
    // the near point is used.
    Fixed b = Fixed_Div(distance - 1600, 900);
    if (b < 0) b = 0;
    const Vector& s = HudMuzzleSection->WorldPosition;
    p.x = Fixed_Mul(p.x, ONE_FIXED - b) + Fixed_Mul(s.x, b);
    p.y = Fixed_Mul(p.y, ONE_FIXED - b) + Fixed_Mul(s.y, b);
    p.z = Fixed_Mul(p.z, ONE_FIXED - b) + Fixed_Mul(s.z, b);
  }
  *out = p;
}

int32_t Flamethrower_Fire(WeaponSlot* slot) {
  if (HasModel()) PROVEHMODEL(&Hud(), &HudWeaponDisplay);
  SpendByTime(slot->PrimaryRounds, WeaponTemplates[slot->WeaponId].RoundsPerSecond);
  LevelStats_AddShots(CurrentSlotIndex(), FrameTime);
  Vector origin;
  Flamethrower_FlameOrigin(&origin);
  const Vector still{0, 0, 0};
  Flame_EmitParticles(&origin, &still, &HudWeaponDisplay.Orientation, 1, &FlameParticleRemainder);
  return 1;
}

// Answers 0 so that switching the mode is not taken for a shot.
int32_t AutoGun_ToggleMode(WeaponSlot*) {
  AutoGunMode = AutoGunMode ? 0 : 1;
  FLOW(Hud_ShowMessage)(FLOW(Text_Get)(AutoGunMode ? 1040 : 1041));
  GameSound_Start(111, "");
  return 0;
}

// ------------------------------------------------------------------ grenades

namespace {

// Places follow the layout of GrenadeStore::Kinds, so 11 comes before 10. A value that is none of
// the four kinds also gives 3.
int StorePlace(int kind) { return kind == 6 ? 0 : kind == 9 ? 1 : kind == 11 ? 2 : 3; }

int NextKind(int kind) {
  switch (kind) {
    case 6: return 10;
    case 10: return 11;
    case 11: return 6;
    default: return 10;
  }
}

}  // namespace

int32_t GrenadeLauncher_FirePrimary(WeaponSlot* slot) {
  slot->PrimaryRounds -= ONE_FIXED;
  FireOneRound(GrenadeAmmoStore.LoadedKind);
  return 1;
}

void GrenadeLauncher_ChangeKind(WeaponSlot* slot, int kind) {
  // The outgoing pair must be saved under the old kind before LoadedKind and the slot are
  // overwritten, or its rounds would be lost.
  GrenadeAmmoPair& old = GrenadeAmmoStore.Kinds[StorePlace(GrenadeAmmoStore.LoadedKind)];
  old.Rounds = slot->PrimaryRounds;
  old.Magazines = slot->PrimaryMagazines;
  GrenadeAmmoStore.LoadedKind = kind;
  const GrenadeAmmoPair& now = GrenadeAmmoStore.Kinds[StorePlace(kind)];
  slot->PrimaryRounds = now.Rounds;
  slot->PrimaryMagazines = now.Magazines;
  FLOW(Hud_ShowMessage)(FLOW(Text_Get)(AmmoTemplates[kind].NameText));
}

int32_t GrenadeLauncher_NextAmmo(WeaponSlot* slot) {
  const int loaded = GrenadeAmmoStore.LoadedKind;
  int kind = loaded;
  // Three steps visit every kind in the ring 6, 10, 11, which kind 9 can leave but not rejoin.
  // From 6 with no kind 10 left but some of 11, it skips 10 and loads 11.
  for (int n = 0; n < 3; ++n) {
    kind = NextKind(kind);
    if (kind == loaded) return 0;
    const GrenadeAmmoPair& k = GrenadeAmmoStore.Kinds[StorePlace(kind)];
    if (k.Rounds == 0 && k.Magazines == 0) continue;
    GrenadeLauncher_ChangeKind(slot, kind);
    // The state is set here with a fresh timer of 1.0, so the change plays as a reload through
    // GrenadeLauncher_StateRecoverSecondary.
    slot->State = WeaponState_RecoverSecondary;
    slot->StateTimer = ONE_FIXED;
    return 1;
  }
  return 0;
}

void GrenadeLauncher_Setup(WeaponSlot* slot) {
  static const char* const names[6] = {"bulletF", "bulletA", "bulletB", "bulletC", "bulletD", "bulletE"};
  for (int i = 0; i < 6; ++i)
    GrenadeDrumSections[i] = HasModel() ? HModel_FindSectionByName(Hud().SectionRoot, names[i]) : nullptr;
  GrenadeLauncher_ShowRounds(slot);
}

void GrenadeLauncher_ShowRounds(WeaponSlot* slot) {
  // Only whole rounds show, and section 0 is always made visible here: with 3 rounds, sections 0
  // to 3 show while 4 and 5 are hidden.
  const int32_t whole = slot->PrimaryRounds >> 16;
  for (int i = 0; i < 6; ++i) {
    HModelSection* s = GrenadeDrumSections[i];
    if (!s) continue;
    if (i == 0 || whole >= i) s->Flags &= ~HSectionFlag_Hidden;
    else s->Flags |= HSectionFlag_Hidden;
  }
  // Copies the slot into the store, so the store is up to date for the loaded kind whenever this
  // has run.
  GrenadeAmmoPair& pair = GrenadeAmmoStore.Kinds[StorePlace(GrenadeAmmoStore.LoadedKind)];
  pair.Rounds = slot->PrimaryRounds;
  pair.Magazines = slot->PrimaryMagazines;
  if (!HasModel()) return;
  const int kind = GrenadeAmmoStore.LoadedKind;
  const char* set = kind == 6 ? "Grenade" : kind == 9 ? "Flare" : kind == 10 ? "Frag" : "Proxmine";
  const ShapeReplacement* r = GetAlternateShapeSetByName("MarineWeapons", set);
  for (; r && r->SectionName; ++r) {
    HModelSection* s = HModel_FindSectionByName(Hud().SectionRoot, r->SectionName);
    if (!s || !r->Shape) continue;
    // This runs on each idle update, so sections that already have the shape are passed over and
    // their texture animations are not set up again.
    if (s->Shape == r->Shape) continue;
    s->ShapeIndex = r->ShapeIndex;
    s->Shape = r->Shape;
    HModel_SetupTextureAnims(s);
  }
}

// ------------------------------------------------------------------ pistols

int32_t TwoPistols_FireHand(WeaponSlot* slot, int left) {
  HModelDelta* right = nullptr;
  HModelDelta* leftDelta = nullptr;
  if (HasModel()) {
    if (!(right = HModel_FindDeltaSequence(&Hud(), "FireRight"))) {
      right = HModel_AddDeltaSequence(&Hud(), "FireRight", MarineSequences, 2, ONE_FIXED);
      if (right) right->Flags &= ~DeltaFlag_Playing;
    }
    if (!(leftDelta = HModel_FindDeltaSequence(&Hud(), "FireLeft"))) {
      leftDelta = HModel_AddDeltaSequence(&Hud(), "FireLeft", MarineSequences, 6, ONE_FIXED);
      if (leftDelta) leftDelta->Flags &= ~DeltaFlag_Playing;
    }
  }
  const auto busy = [](const HModelDelta* d) { return d && (d->Flags & DeltaFlag_Playing) && !HModel_DeltaFinished(d); };
  int fired = -1;  // 0 right, 1 left
  const auto tryRight = [&]() -> int {
    if (busy(right)) return -2;
    if (slot->PrimaryRounds <= 0) return -1;
    RightPistolNext = 0;
    if (HasModel()) HudMuzzleSection = HModel_FindSectionByName(Hud().SectionRoot, "Dum Flash");
    slot->PrimaryRounds -= ONE_FIXED;
    return 0;
  };
  const auto tryLeft = [&]() -> int {
    if (busy(leftDelta)) return -2;
    if (slot->SecondaryRounds <= 0) return -1;
    RightPistolNext = 1;
    if (HasModel()) HudMuzzleSection = HModel_FindSectionByName(Hud().SectionRoot, "Dum Flash L");
    slot->SecondaryRounds -= ONE_FIXED;
    return 1;
  };
  // The hand whose turn it is goes first, and an empty one passes the shot to the other. If the
  // hand asked is still busy with its last shot, nothing fires and the turn is kept.
  if (RightPistolNext) {
    fired = tryRight();
    if (fired == -2) return 0;
    if (fired == -1) {
      fired = tryLeft();
      if (fired == -2) return 0;
    }
  } else {
    fired = tryLeft();
    if (fired == -2) return 0;
    if (fired == -1) {
      fired = tryRight();
      if (fired == -2) return 0;
    }
  }
  (void)left;
  // State and timer are set here because only this function knows which hand fired, and each hand
  // has its own fire state.
  slot->StateTimer = ONE_FIXED;
  slot->State = fired == 1 ? WeaponState_FireSecondary : WeaponState_FirePrimary;
  Target_PlayersTarget(slot);
  const int ammo = WeaponTemplates[slot->WeaponId].PrimaryAmmo;
  if (fired >= 0) {
    if (AmmoTemplates[ammo].Kind & 1) PlayerWeapon_FireObject(ammo);
    else PlayerWeapon_ApplyHit(ammo, 1);
  }
  LevelStats_AddShots(CurrentSlotIndex(), 1);
  return 1;
}

// Both triggers lead to the same alternation, as the hand argument does not affect the choice.
int32_t TwoPistols_FireRight(WeaponSlot* slot) { return TwoPistols_FireHand(slot, 0); }
int32_t TwoPistols_FireLeft(WeaponSlot* slot) { return TwoPistols_FireHand(slot, 1); }

void Pistol_EjectCase(const Vector* position, const Matrix* orientation) {
  if (!position || !orientation) return;
  // Above these counts no case is made, leaving the remaining room to other objects.
  if (NumActiveDisplayBlocks > 745 || NumActiveStrategyBlocks > 995) return;
  StrategyBlock* sb = Debris_TakePiece("Pistol case", DynTemplate_DebrisNoCollision, 8 * ONE_FIXED);
  if (!sb) return;
  DynBlock* d = sb->DynPtr;
  d->Position = d->PrevPosition = *position;
  d->Orientation = d->PrevOrientation = *orientation;
  Matrix_ToEuler(orientation, &d->Angles);
  d->PrevAngles = d->Angles;
  d->Velocity = {0, 0, 6000};
  Vector_Rotate(&d->Velocity, orientation);
  d->Spin = {(Random_Next() & 4095) * 4, 0, 0};
  sb->ObjectFlags |= ObFlag_NotOnTracker;
  sb->NearFarManaged = 0;
  sb->containingModule = FLOW(Module_FindContaining)(position, nullptr);
  // Its own display block, as a piece of the level is made.
  MapBlock caseShape = {};
  caseShape.ShapeIndex = sb->ShapeIndex;
  caseShape.Position = *position;
  Module descriptor = {};
  descriptor.Map = &caseShape;
  descriptor.WorldPosition = *position;
  if (DisplayBlock* block = sb->ShapeIndex >= 0 ? FLOW(MakeModuleObject)(&descriptor) : nullptr) {
    // descriptor is a local, so no pointer to it may stay behind in the block.
    block->OwnerModule = nullptr;
    block->Position = *position;
    block->Orientation = *orientation;
    block->Angles = d->Angles;
    block->Strategy = sb;
    sb->DisplayPtr = block;
    sb->ObjectFlags &= ~ObFlag_NoOwnDisplayBlock;
  }
}

// ------------------------------------------------------------------ melee

void Cudgel_ChooseSwing() {
  const PlayerStatus* p = PlayerStatusPtr;
  const bool crouched = p && p->Crouched;
  bool second = false;
  // The first test picks sequence 2 in about a third of cases and the second gives 6 in half of
  // the rest; what remains falls back to 2. With both sequences present, 2 comes up about two
  // times in three.
  if ((Random_Next() & 0xffff) < 21645 && HasModel() && HModel_HasSequence(&Hud(), MarineSequences, 2)) {
    second = false;
  } else if ((Random_Next() & 0xffff) < 32767 && HasModel() && HModel_HasSequence(&Hud(), MarineSequences, 6)) {
    second = true;
  }
  Tween(ONE_FIXED / 16, second ? 6 : 2, Natural, false);
  MeleeAttackCode = second ? (crouched ? 2 : 3) : (crouched ? 0 : 1);
}

void Cudgel_StateSwing(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) {
    Cudgel_ChooseSwing();
    return;
  }
  if (!Plays(2) && !Plays(6)) Cudgel_ChooseSwing();
  // A timer of 0 marks the swing as over. Until then it is held at one half, which is neither 0
  // nor the 1.0 that would choose a new swing.
  if (!HasModel() || HModel_SequenceFinished(&Hud())) {
    slot->StateTimer = 0;
    MeleeAttackCode = -1;
  } else {
    slot->StateTimer = ONE_FIXED / 2;
  }
  // Keyframe bit 0 marks the moment the blow lands. The sound and the strike count follow whether
  // or not anything was hit.
  if (HasModel() && (Hud().KeyframeFlags & 1)) {
    const WeaponTemplate& t = WeaponTemplates[slot->WeaponId];
    const int difficulty = Kez.Difficulty >= 0 && Kez.Difficulty <= 3 ? Kez.Difficulty : 1;
    MeleeWeapon_HitTest(&AmmoTemplates[t.PrimaryAmmo].Profiles[difficulty], ONE_FIXED, AmmoTemplates[57].Range);
    WeaponSound_PlayRandomOf4();
    ++HandToHandStrikes;
  }
}

int32_t MeleeWeapon_HitTest(const DamageProfile* profile, Fixed multiplier, int32_t range) {
  const ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  if (!vdb || !profile) return 0;
  const auto inReach = [&](DisplayBlock* block) -> bool {
    Vector aim;
    Target_PointOfDisplayBlock(block, &aim);
    Vector v;
    Vector_Sub(&aim, &vdb->ViewPosition, &v);
    Vector_Rotate(&v, &vdb->ViewMatrix);
    // A block must lie in front and within 45 degrees of the view axis, both sideways and up and
    // down: an x of 300 at a z of 200 is out.
    if (v.z <= 0 || std::abs(v.x) >= v.z || std::abs(v.y) >= v.z) return false;
    int32_t distance = Vector_ApproxLength(&v);
    // Plain shapes are measured closer by half their radius, so one 2800 away with radius 1000
    // counts as 2300 and is within a range of 2500.
    if (!block->HModel && block->ShapeHeader) distance -= block->ShapeHeader->Radius / 2;
    if (distance >= range || !block->Strategy->DynPtr) return false;
    return Los_PointSeesObject(block, PlayerDisplayBlock, &vdb->ViewPosition);
  };
  // Everything in reach is pushed, though of the creatures only the first is hurt.
  return Melee_VisitReach(range, inReach, [&](StrategyBlock* sb, DisplayBlock* block, bool hurt, bool inView) {
    Vector direction;
    // The push happens inside this call, before hurt is looked at. A blow from behind doubles the
    // damage multiplier.
    const Fixed m = PushAndFromBehind(sb, profile, &direction) ? 2 * multiplier : multiplier;
    if (hurt) Strike(sb, block, profile, m, &direction, inView);
  });
}

// ------------------------------------------------------------------ flash

void MuzzleFlash_Place() {
  if (HudMuzzleSection) {
    MuzzleFlashDisplay.Position = HudMuzzleSection->WorldPosition;
    MuzzleFlashDisplay.Orientation = HudMuzzleSection->WorldOrientation;
    return;
  }
  const Matrix& m = HudWeaponDisplay.Orientation;
  Vector point = HudMuzzlePoint;
  Vector_Rotate(&point, &m);
  Vector p = HudWeaponDisplay.Position;
  p.x += Fixed_Mul(m.m31, 200) + point.x;
  p.y += Fixed_Mul(m.m32, 200) + point.y;
  p.z += Fixed_Mul(m.m33, 200) + point.z;
  MuzzleFlashDisplay.Position = p;
  if (const ViewDescriptorBlock* vdb = Global_VDB_Ptr) {
    Vector v;
    Vector_Sub(&p, &vdb->ViewPosition, &v);
    Vector_Rotate(&v, &vdb->ViewMatrix);
    MuzzleFlashDisplay.ViewPosition = v;
  }
  // The size varies between about 0.5 and 0.75 from call to call; weapon 2 gets twice that, but
  // only along the barrel.
  const Fixed s = (Random_Next() & 0x3fff);
  const Fixed side = ONE_FIXED * 3 / 4 - s;
  const bool autoGun = PlayerStatusPtr && PlayerStatusPtr->Slots[PlayerStatusPtr->CurrentSlot].WeaponId == 2;
  const Fixed forward = autoGun ? 2 * side : side;
  Matrix o = m;
  for (Fixed* v : {&o.m11, &o.m12, &o.m13, &o.m21, &o.m22, &o.m23}) *v = Fixed_Mul(*v, side);
  for (Fixed* v : {&o.m31, &o.m32, &o.m33}) *v = Fixed_Mul(*v, forward);
  const Euler roll{0, 0, (Random_Next() % 6) * 683};
  Matrix r;
  Matrix_FromEuler(&roll, &r);
  Matrix_Multiply(&o, &r, &o);
  MuzzleFlashDisplay.Orientation = o;
}

// ------------------------------------------------------------------ state functions

void AssaultRifle_StateIdle(PlayerStatus*, WeaponSlot* slot) { StandardIdle(slot, false, ONE_FIXED); }

void AssaultRifle_StateReload(PlayerStatus*, WeaponSlot* slot) {
  // These fixed lengths repeat the reciprocals of the rifle's row in StateRates, one second for
  // the reload and an eighth for raise and lower; a change there has to be made here too.
  if (FirstFrame(slot)) Set(1, ONE_FIXED, true);
}

void AssaultRifle_StateRecoverSecondary(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) Set(6, ONE_FIXED, true);
}

void AssaultRifle_StateRaise(PlayerStatus*, WeaponSlot* slot) {
  WeaponBurstCount = -1;
  if (FirstFrame(slot)) Set(3, ONE_FIXED / 8, true);
}

void AssaultRifle_StateLower(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) Set(4, ONE_FIXED / 8, true);
}

void MarineWeapon_StateDefault(PlayerStatus*, WeaponSlot* slot) {
  const WeaponTemplate& t = WeaponTemplates[slot->WeaponId];
  if (HasModel() && !Plays(t.HudIdleSubsequence) && !Plays(5))
    HModel_TweenToSequence(&Hud(), ONE_FIXED / 8, t.HudSequenceType, t.HudIdleSubsequence, ONE_FIXED, 1);
  if (slot->State == WeaponState_Idle) StandardIdle(slot, true, ONE_FIXED, false);
  FlameParticleRemainder = 0;
  MeleeAttackCode = -1;
}

void MarineWeapon_StateFire(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) Tween(ONE_FIXED / 8, 2, ONE_FIXED, true);
}

void MarineWeapon_StateReload(PlayerStatus*, WeaponSlot* slot) {
  // The tween takes a sixteenth of a second, so that much comes off the sequence: at a rate of
  // 1.0, 1/16 and 15/16 together fill the one second of the state.
  if (FirstFrame(slot))
    Tween(ONE_FIXED / 16, 1, Reciprocal(WeaponTemplates[slot->WeaponId].StateRate[3]) - ONE_FIXED / 16, false);
  MeleeAttackCode = -1;
}

void MarineWeapon_StateRaise(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) Set(3, Reciprocal(WeaponTemplates[slot->WeaponId].StateRate[7]), true);
  RaiseEveryFrame();
}

void MarineWeapon_StateLower(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot))
    Tween(ONE_FIXED / 16, 4, Reciprocal(WeaponTemplates[slot->WeaponId].StateRate[8]) - ONE_FIXED / 16, false);
}

void RocketLauncher_StateIdle(PlayerStatus*, WeaponSlot* slot) { StandardIdle(slot, true, ONE_FIXED); }

void RocketLauncher_StateDefault(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) Tween(ONE_FIXED / 8, 0, ONE_FIXED, true);
}

void RocketLauncher_StateRecover(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) Set(2, ONE_FIXED / 6, true);
}

void RocketLauncher_StateReload(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) Tween(ONE_FIXED / 8, 1, ONE_FIXED * 3 / 2, false);
}

void RocketLauncher_StateRaise(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) Set(3, ONE_FIXED, true);
}

void RocketLauncher_StateLower(PlayerStatus*, WeaponSlot* slot) {
  if (!FirstFrame(slot)) return;
  Tween(ONE_FIXED / 8, 4, ONE_FIXED, true);
  Hud().Flags &= ~HModelFlag_Looped;
}

void SdWeapon_StateFire(PlayerStatus*, WeaponSlot* slot) {
  if (PlayerDisplayBlock) FLOW(Light_AddObjectEffect)(PlayerDisplayBlock, LightEffect_MuzzleFlash);
  if (FirstFrame(slot)) Tween(ONE_FIXED / 8, 6, Natural, false);
}

void SdWeapon_StateRecover(PlayerStatus*, WeaponSlot* slot) {
  if (!FirstFrame(slot)) return;
  if (WeaponSoundHandle != -1) GameSound_Halt(WeaponSoundHandle);
  GameSound_Start(185, "h");
  Tween(ONE_FIXED / 64, 2, Natural, false);
  Hud().Flags &= ~HModelFlag_Looped;
  // The SD's round leaves here and not at the trigger, whose fire function only answers yes. The
  // first-frame test above is what makes it fire just once.
  Weapon_FireSingle(slot);
}

void GrenadeLauncher_StateIdle(PlayerStatus*, WeaponSlot* slot) {
  GrenadeLauncher_ShowRounds(slot);
  StandardIdle(slot, false, ONE_FIXED);
}

void GrenadeLauncher_StateDefault(PlayerStatus*, WeaponSlot* slot) {
  GrenadeLauncher_ShowRounds(slot);
  if (HasModel() && !Plays(0)) Set(0, ONE_FIXED, false);
}

void GrenadeLauncher_StateFire(PlayerStatus*, WeaponSlot*) {
  if (GrenadeDrumSections[0]) GrenadeDrumSections[0]->Flags |= HSectionFlag_Hidden;
  if (HasModel() && !Plays(0)) Set(0, ONE_FIXED, false);
}

void GrenadeLauncher_StateRecover(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) Set(2, 0x15555, true);
}

namespace {

void GrenadeReload(WeaponSlot* slot, bool onlyWhenEmpty) {
  if (!Plays(1)) {
    Set(1, ONE_FIXED * 4 / 3, true);
    GrenadeLauncher_ShowRounds(slot);
  }
  const Fixed magazine = AmmoTemplates[6].RoundsPerMagazine;
  if (HasModel() && Hud().KeyframeFlags) {
    // A reload always fills the drum. After a change of kind it is filled only if that kind's own
    // count is 0, so a half-used drum comes back as it was.
    if (!onlyWhenEmpty || slot->PrimaryRounds == 0) {
      slot->PrimaryRounds = magazine;
      // Needs at least one magazine, as the 8-bit count would go from 0 to 255. After a change of
      // kind GrenadeLauncher_NextAmmo sees to that by taking no kind with both counts at 0.
      --slot->PrimaryMagazines;
    }
    GrenadeLauncher_ShowRounds(slot);
  }
  if (onlyWhenEmpty && slot->PrimaryRounds < magazine && GrenadeDrumSections[0])
    GrenadeDrumSections[0]->Flags |= HSectionFlag_Hidden;
}

}  // namespace

void GrenadeLauncher_StateReload(PlayerStatus*, WeaponSlot* slot) { GrenadeReload(slot, false); }

void GrenadeLauncher_StateRecoverSecondary(PlayerStatus*, WeaponSlot* slot) { GrenadeReload(slot, true); }

void GrenadeLauncher_StateRaise(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) Set(3, ONE_FIXED / 3, true);
}

void GrenadeLauncher_StateLower(PlayerStatus*, WeaponSlot* slot) {
  if (FirstFrame(slot)) Set(4, ONE_FIXED / 3, true);
}

void MinigunWeapon_StateDefault(PlayerStatus*, WeaponSlot* slot) {
  if (slot->State == WeaponState_FirePrimary) {
    if (WeaponBurstCount > 25) WeaponBurstCount = 25;
    StopUnless(88);
    if (WeaponSoundHandle == -1) StartSound(88, "elh");
  } else {
    MinigunSpin -= FrameTime * 8;
    if (MinigunSpin < 0) MinigunSpin = 0;
    // Minigun_Fire leaves 0 while the barrels spin up, and that is let through. Any other count
    // means firing has ended or never began, so burst and kick are cleared.
    if (WeaponBurstCount != 0) {
      WeaponBurstCount = -1;
      for (int i = 0; i < 3; ++i) MinigunKick[i] = MinigunKickRate[i] = 0;
    }
    // Falling spin plays sound 87 and rising or steady spin 110. At rest nothing is started, but
    // 87 may play to its end.
    if (MinigunSpin == 0) {
      StopUnless(87);
    } else if (MinigunSpin < MinigunSpinPrevious) {
      StopUnless(87);
      if (WeaponSoundHandle == -1) StartSound(87, "eh");
    } else {
      StopUnless(110);
      if (WeaponSoundHandle == -1) StartSound(110, "elh");
    }
  }
  // The order counts: MinigunFollowSpin needs the old value to see a change, so the current spin
  // is stored last.
  MinigunFollowSpin();
  MinigunKickStep();
  MinigunSpinPrevious = MinigunSpin;
}

void Minigun_StateReady(PlayerStatus*, WeaponSlot*) {
  WeaponBurstCount = -1;
  MinigunSpin = MinigunSpinPrevious = 0;
  for (int i = 0; i < 3; ++i) MinigunKick[i] = MinigunKickRate[i] = 0;
  if (HasModel() && !Plays(2)) {
    Set(2, ONE_FIXED, false);
    Hud().Flags &= ~HModelFlag_Playing;
  }
}

void Minigun_StateSpinDown(PlayerStatus*, WeaponSlot* slot) {
  MinigunSpin -= FrameTime * 8;
  // The timer is held at 1.0 to keep the state going and drops to 0 only when the spin has run
  // out.
  if (MinigunSpin < 0) {
    MinigunSpin = 0;
    if (HasModel()) Hud().Flags &= ~HModelFlag_Playing;
    slot->StateTimer = 0;
  } else {
    slot->StateTimer = ONE_FIXED;
  }
  MinigunFollowSpin();
  if (MinigunSpin) {
    StopUnless(87);
    if (WeaponSoundHandle == -1) StartSound(87, "eh");
  } else {
    StopUnless(87);
  }
  MinigunSpinPrevious = MinigunSpin;
}

void Minigun_StateRaise(PlayerStatus*, WeaponSlot* slot) {
  WeaponBurstCount = -1;
  if (FirstFrame(slot)) GameSound_Start(143, "h");
  FlameParticleRemainder = 0;
}

void Pistol_StateIdle(PlayerStatus*, WeaponSlot* slot) {
  RemoveStockBack();
  StandardIdle(slot, false, 2 * ONE_FIXED, slot->PrimaryRounds != 0);
}

void Pistol_StateFire(PlayerStatus*, WeaponSlot* slot) {
  RemoveStockBack();
  if (!FirstFrame(slot)) return;
  if (HasModel()) HModel_TweenToSequence(&Hud(), ONE_FIXED / 64, MarineSequences, slot->PrimaryRounds < ONE_FIXED ? 6 : 2, Natural, 0);
  EjectCaseFrom("Dum R Pistol round");
}

void Pistol_StateReload(PlayerStatus*, WeaponSlot* slot) {
  RemoveStockBack();
  MeleeAttackCode = -1;
  if (!FirstFrame(slot)) return;
  Tween(ONE_FIXED / 16, 1, Reciprocal(WeaponTemplates[slot->WeaponId].StateRate[3]) - ONE_FIXED / 16, false);
  // A network game may give pistol ammunition freely: the reload costs nothing.
  if (NetworkPistolAmmo()) ++slot->PrimaryMagazines;
}

void Pistol_StateRaise(PlayerStatus*, WeaponSlot* slot) {
  RaiseEveryFrame();
  if (!FirstFrame(slot)) return;
  if (slot->PrimaryRounds == 0) ParkDelta("StockBack", 8);
  Set(3, Reciprocal(WeaponTemplates[slot->WeaponId].StateRate[7]), true);
}

void Pistol_StateLower(PlayerStatus*, WeaponSlot* slot) {
  if (!FirstFrame(slot)) return;
  Tween(ONE_FIXED / 16, 4, Reciprocal(WeaponTemplates[slot->WeaponId].StateRate[8]) - ONE_FIXED / 16, false);
  if (slot->PrimaryRounds == 0) ParkDelta("StockBack", 8);
  const int other = PistolSlotOf(24);
  if (other < 0) return;
  WeaponSlot& two = PlayerStatusPtr->Slots[other];
  // The single pistol's ammunition is carried over to the pair: 7 magazines become 4 for the right
  // hand and 3 for the left, and the loaded rounds go to the right.
  const int m = slot->PrimaryMagazines;
  two.PrimaryRounds = slot->PrimaryRounds;
  two.SecondaryMagazines = static_cast<uint8_t>(m / 2);
  two.PrimaryMagazines = static_cast<uint8_t>(m - m / 2);
}

void TwoPistols_StateIdle(PlayerStatus*, WeaponSlot* slot) {
  if (HasModel()) {
    const HModelDelta* right = HModel_FindDeltaSequence(&Hud(), "FireRight");
    if (right && (right->Flags & DeltaFlag_Playing) && !HModel_DeltaFinished(right)) return;
  }
  // After a left shot the model rests in sequence 7; it eases back to 0 once the tween is over and
  // the timer has reached a quarter.
  if (Plays(7) && !(Hud().Flags & HModelFlag_Tweening) && slot->StateTimer >= ONE_FIXED / 4)
    Tween(ONE_FIXED / 2, 0, Natural, false);
  else if (HasModel() && !Plays(0) && !Plays(5) && !Plays(7))
    Set(0, ONE_FIXED, false);
  StandardIdle(slot, false, 2 * ONE_FIXED, false);
}

namespace {

void PointAndStart(const char* name, int subsequence) {
  if (!HasModel()) return;
  HModelDelta* d = HModel_FindDeltaSequence(&Hud(), name);
  if (!d) return;
  HModel_SetDeltaSequence(d, MarineSequences, subsequence, Natural);
  d->Timer = 0;
  // The delta itself is made in TwoPistols_FireHand. Setting the active flag here also undoes the
  // switch-off in TwoPistols_StateReload, without which shots after a reload would stay inactive.
  d->Flags |= DeltaFlag_Playing | DeltaFlag_Active;
  d->Flags &= ~DeltaFlag_Looped;
}

void TwoPistolsShot(WeaponSlot* slot) {
  if (RightPistolNext) {
    // The left hand fired this shot.
    PointAndStart("FireLeft", slot->SecondaryRounds > ONE_FIXED ? 6 : 9);
    EjectCaseFrom("Dum L Pistol round");
  } else {
    PointAndStart("FireRight", slot->PrimaryRounds > ONE_FIXED ? 2 : 8);
    EjectCaseFrom("Dum R Pistol round");
  }
}

}  // namespace

void TwoPistols_StateFireRight(PlayerStatus*, WeaponSlot* slot) {
  if (!FirstFrame(slot)) return;
  TwoPistolsShot(slot);
  if (!Plays(0)) Tween(ONE_FIXED / 2, 0, Natural, false);
}

void TwoPistols_StateFireLeft(PlayerStatus*, WeaponSlot* slot) {
  if (!FirstFrame(slot)) return;
  TwoPistolsShot(slot);
  if (!Plays(7)) Tween(ONE_FIXED / 8, 7, Natural, false);
}

void TwoPistols_StateReload(PlayerStatus*, WeaponSlot* slot) {
  MeleeAttackCode = -1;
  if (!FirstFrame(slot)) return;
  Tween(ONE_FIXED / 16, 1, Reciprocal(WeaponTemplates[slot->WeaponId].StateRate[3]) - ONE_FIXED / 16, false);
  // The two firing deltas are switched off so that they do not lie over the reload sequence.
  if (HasModel())
    for (const char* name : {"FireRight", "FireLeft"})
      if (HModelDelta* d = HModel_FindDeltaSequence(&Hud(), name)) d->Flags &= ~DeltaFlag_Active;
  if (NetworkPistolAmmo()) {
    ++slot->PrimaryMagazines;
    ++slot->SecondaryMagazines;
  }
}

void TwoPistols_StateRaise(PlayerStatus*, WeaponSlot* slot) {
  RaiseEveryFrame();
  if (!FirstFrame(slot)) return;
  Set(3, Reciprocal(WeaponTemplates[slot->WeaponId].StateRate[7]), true);
  if (slot->PrimaryRounds == 0) ParkDelta("FireRight", 8);
  if (slot->SecondaryRounds == 0) ParkDelta("FireLeft", 9);
}

void TwoPistols_StateLower(PlayerStatus*, WeaponSlot* slot) {
  if (!FirstFrame(slot)) return;
  Tween(ONE_FIXED / 16, 4, Reciprocal(WeaponTemplates[slot->WeaponId].StateRate[8]) - ONE_FIXED / 16, false);
  const int other = PistolSlotOf(22);
  if (other < 0) return;
  WeaponSlot& one = PlayerStatusPtr->Slots[other];
  int m = static_cast<uint8_t>(slot->PrimaryMagazines + slot->SecondaryMagazines);
  // The single pistol takes the magazines of both hands and the right hand's rounds. If the right
  // is empty it gets the left's instead, and the pair's own slot moves them across too: right 0,
  // left 5 becomes right 5, left 0.
  if (slot->PrimaryRounds != 0) {
    one.PrimaryMagazines = static_cast<uint8_t>(m);
    one.PrimaryRounds = slot->PrimaryRounds;
    return;
  }
  if (m > 99) m = 99;
  one.PrimaryMagazines = static_cast<uint8_t>(m);
  one.PrimaryRounds = slot->SecondaryRounds;
  slot->PrimaryRounds = slot->SecondaryRounds;
  slot->SecondaryRounds = 0;
}

void MarineWeapons_ResetGlobals() {
  FlameParticleRemainder = 0;
  MinigunSpin = MinigunSpinPrevious = 0;
  for (int i = 0; i < 3; ++i) MinigunKick[i] = MinigunKickRate[i] = 0;
  RightPistolNext = 1;
  MeleeAttackCode = -1;
  // The sections belong to the HUD model, so the pointers are dropped and not freed.
  for (HModelSection*& s : GrenadeDrumSections) s = nullptr;
  MuzzleFlashDisplay = DisplayBlock{};
}
