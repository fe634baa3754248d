/*
 * Runs the player's weapon as a state machine held in the current weapon slot: a state, and a
 * timer whose end picks the next state. UpdatePlayerWeapons takes the aim, advances the timer,
 * lets EndState make the transition, then answers the trigger, weapon change and reload requests,
 * and last places the HUD model. A change of weapon is first noted in SwapSlot and becomes
 * CurrentSlot only when Swap runs, so pointers to the slot and its template go stale across
 * EndState. The HUD display, its section model and the muzzle data are globals that must follow
 * the current slot. The save block functions write and read the loose globals in one fixed order.
 */
#include "kez/weapon_state.h"

#include "engine/dblocks.h"
#include "engine/lights.h"
#include "engine/clip.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel.h"
#include "kez/input_requests.h"
#include "kez/player.h"
#include "kez/savegame.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "kez/weapons.h"
#include "kez/weapons_marine.h"
#include "kez/weapons_ozrak.h"
#include "kez/weapons_vorrak.h"
#include "kez/weaponsound.h"
#include "kez/hud.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/shapenames.h"
#include "platform/frametimer.h"
#include "win95/logfile.h"
#include "win95/random.h"

DisplayBlock HudWeaponDisplay;
HModelController HudWeaponController;
Vector HudCameraOffset;
HModelSection* HudMuzzleSection;
Vector HudMuzzlePoint;

// -1 means no burst is running. IdleRequestSteps compares the count as unsigned, so -1 becomes a
// huge number and fails each burst limit, while 0 would count as a burst under way.
int32_t WeaponBurstCount = -1;
int32_t PlayerNoise;
int32_t HandToHandStrikes;
// A slot index counted from 0, or -1 for none. UpdatePlayerWeapons writes it over the frame's
// weapon key request and clears it.
int32_t PendingWeaponKey = -1;
// Set when a shot has been accepted but must wait until the HUD model is placed.
// PlayerWeapon_UpdateViewModel serves it, and UpdatePlayerWeapons drops a leftover at the start of
// its next frame.
int32_t DeferredPrimaryFire;
int32_t DeferredSecondaryFire;
int32_t IdleFlourishPlaying;
DamageProfile PlayerAttackProfile;
int32_t TailPoiseDamage;

int PistolModelsLoaded;

// Weapon ids in order of preference, ended by -1; the first one that is owned and usable is taken.
const int32_t MarineFallbackWeapons[11] = {0, 2, 24, 22, 7, 3, 6, 5, 23, 21, -1};
const int32_t VorrakFallbackWeapons[3] = {13, 11, -1};

namespace {

// A word of block 18 that nothing reads; kept so a load and save give the same bytes.
int32_t SpareSavedWord;

constexpr int WeaponCudgel = 21;
constexpr int WeaponAssaultRifle = 0;
constexpr int WeaponTwoPistols = 24;
constexpr int WeaponPistol = 22;
constexpr int WeaponGrenadeLauncher = 6;
constexpr int WeaponMinigun = 7;
constexpr int WeaponAutoGun = 2;

void ShowText(int id) { FLOW(Hud_ShowMessage)(FLOW(Text_Get)(id)); }

const WeaponTemplate& TemplateOf(const WeaponSlot* slot) { return WeaponTemplates[slot->WeaponId]; }

DynBlock* PlayerDyn() {
  return PlayerDisplayBlock && PlayerDisplayBlock->Strategy ? PlayerDisplayBlock->Strategy->DynPtr : nullptr;
}

bool PlayerOnGround() {
  const DynBlock* dyn = PlayerDyn();
  return dyn && (dyn->Flags & DynFlag_OnGround);
}

int SlotIndexOf(const PlayerStatus* p, const WeaponSlot* slot) { return static_cast<int>(slot - p->Slots); }

int SlotOfWeapon(const PlayerStatus* p, int weaponId) {
  for (int i = 0; i < NumWeaponSlots; ++i)
    if (p->Slots[i].WeaponId == weaponId) return i;
  return -1;
}

// Both bits are masked together, so a weapon that is owned but withheld does not count.
bool Owned(const WeaponSlot& s) { return (s.Possession & (Possession_Owned | Possession_Withheld)) == Possession_Owned; }

// The timer starts at 1.0 and runs down to 0 in each state except idle, where it starts at 0 and
// counts up.
void Enter(WeaponSlot* slot, int32_t state, Fixed timer = ONE_FIXED) {
  // A state line for test runs of the game (KEZ_TRACE_PLAYER).
  if (PlayerTraceEnabled && slot->State != state) Log_Printf("WEAPON: weapon %d state %d", slot->WeaponId, state);
  slot->State = state;
  slot->StateTimer = timer;
}

// Sets the move scale for rest, so a caller that wants the firing scale has to set it after this
// call, as EndFiring and EndRecovery do.
void GoIdle(PlayerStatus* p, WeaponSlot* slot) {
  Enter(slot, WeaponState_Idle, 0);
  p->MoveScale = TemplateOf(slot).MoveScales[0];
}

// Called when a shot is accepted rather than when the trigger is pulled, so an empty or jammed
// weapon leaves the cloak on. The sound plays only if the cloak was really on.
void EndCloak(PlayerStatus* p, const WeaponTemplate& t) {
  if ((t.Flags & WeaponFlag_KeepsCloak) || !(p->CloakBits & PlayerCloak_On)) return;
  p->CloakBits &= ~PlayerCloak_On;
  GameSound_Start(163, "h");
}

void MuzzleLight(int kind) {
  if (PlayerDisplayBlock) FLOW(Light_AddObjectEffect)(PlayerDisplayBlock, kind);
}

// The firing state's timer: an automatic round carries the overshoot of the last.
Fixed FiringTimer(Fixed carry) { return carry ? carry - ONE_FIXED : ONE_FIXED; }

bool GrenadeKindHasAmmo(int storeIndex) {
  const GrenadeAmmoPair& k = GrenadeAmmoStore.Kinds[storeIndex];
  return k.Rounds != 0 || k.Magazines != 0;
}

// ------------------------------------------------------------- slot choice

// The slot a candidate stands for, or -1 when it cannot be chosen.
int AcceptCandidate(PlayerStatus* p, int i, bool duringSwap) {
  // While a swap is pending, the weapon in the hands is a valid choice:
  // PlayerWeapon_ChooseSlotDuringSwap turns it into a cancelled swap.
  if (duringSwap && i == p->CurrentSlot) return i;
  const WeaponSlot& s = p->Slots[i];
  if (s.WeaponId == -1 || !Owned(s)) return -1;
  const int id = s.WeaponId;
  const int current = p->Slots[p->CurrentSlot].WeaponId;
  // Weapon 15 cannot be chosen without primary ammunition. Other weapons may be picked while
  // empty, and the idle steps then reload them or fall back to another.
  if (id == 15 && s.PrimaryRounds == 0 && s.PrimaryMagazines == 0) return -1;
  if (id >= 22 && id <= 24 && !PistolModelsLoaded) return -1;
  // Stepping passes over the cudgel's own slot unless the cudgel is already current; otherwise it
  // is reached through the rifle's place below.
  if (id == WeaponCudgel) return current == WeaponCudgel ? i : -1;
  if (id == WeaponAssaultRifle) {
    // With the cudgel in the hands, an empty rifle is refused, since it would only lead back to
    // the cudgel.
    if (current == WeaponCudgel) return PlayerWeapon_SlotUsable(i) ? i : -1;
    const int cudgel = SlotOfWeapon(p, WeaponCudgel);
    // The cudgel stands in for an empty rifle.
    if (cudgel >= 0 && Owned(p->Slots[cudgel]) && !PlayerWeapon_SlotUsable(i)) return cudgel;
  }
  return i;
}

// The weapon key's slot, or -1.
int AcceptKey(PlayerStatus* p, int i, bool duringSwap) {
  if (i < 0 || i >= NumWeaponSlots) return -1;
  const WeaponSlot& s = p->Slots[i];
  // The key of the weapon already in the hands does nothing at rest, but during a swap it has to
  // come through so that the swap can be cancelled.
  if (i == p->CurrentSlot) return duringSwap ? i : -1;
  if (s.WeaponId == -1 || !Owned(s) || s.WeaponId == WeaponCudgel) return -1;
  if (s.WeaponId >= 22 && s.WeaponId <= 24 && !PistolModelsLoaded) return -1;
  if (s.WeaponId == 15 && s.PrimaryRounds == 0 && s.PrimaryMagazines == 0) return -1;
  if (s.WeaponId == WeaponAssaultRifle) {
    if (p->Slots[p->CurrentSlot].WeaponId == WeaponCudgel) return PlayerWeapon_SlotUsable(i) ? i : -1;
    const int cudgel = SlotOfWeapon(p, WeaponCudgel);
    if (cudgel >= 0 && !PlayerWeapon_SlotUsable(i)) return cudgel == p->CurrentSlot && !duringSwap ? -1 : cudgel;
  }
  return i;
}

// The slot the requests choose, starting from start; -1 for none.
int SearchSlot(PlayerStatus* p, int start, bool duringSwap) {
  const uint32_t r = p->Requests;
  int step = 0;
  // If both step requests are set, the previous weapon wins, and a step request hides a weapon key
  // pressed in the same frame.
  if (r & Request_PreviousWeapon) step = -1;
  else if (r & Request_NextWeapon) step = 1;
  if (step) {
    int i = start;
    for (int n = 0; n < NumWeaponSlots; ++n) {
      // Adding NumWeaponSlots before the remainder keeps the index from going negative: stepping
      // back from slot 0 gives the last slot. The search gives up once it is back at its start.
      i = (i + step + NumWeaponSlots) % NumWeaponSlots;
      if (i == start) return -1;
      if (!duringSwap && i == p->CurrentSlot) return -1;
      const int chosen = AcceptCandidate(p, i, duringSwap);
      if (chosen >= 0) return chosen;
    }
    return -1;
  }
  // The key field holds the slot number plus one, so that 0 can mean no key; key 3 stands for slot
  // 2.
  const int key = static_cast<int>((r & Request_WeaponMask) >> Request_WeaponShift);
  if (key == 0) return -1;
  return AcceptKey(p, key - 1, duringSwap);
}

// ------------------------------------------------------------- the HUD model

void HandOverAnimations(WeaponSlot* slot) {
  HudWeaponDisplay.TxAnims = slot->HudTextureAnims;
  // The display points at the animation inside the slot itself, so it must be handed over again
  // whenever CurrentSlot changes, or it would go on running the old weapon's animation.
  HudWeaponDisplay.ShapeAnim = (TemplateOf(slot).Flags & WeaponFlag_ShapeAnimatedHud) ? &slot->HudShapeAnim : nullptr;
}

}  // namespace

// Finds the greatest z of the shape and averages x and y over the polygon corners within 5 of it.
// With a greatest z of 200, corners at 200 and 197 count and one at 190 does not. A point used by
// several polygons is counted once for each, so it weighs more. A null or empty shape leaves the
// point at zero.
void PlayerWeapon_ComputeMuzzlePoint(const shapeheader* shape) {
  HudMuzzlePoint = {0, 0, 0};
  if (!shape || !shape->Points || !*shape->Points || shape->NumPoints <= 0) return;
  const Vector* points = *shape->Points;
  int32_t top = points[0].z;
  for (int i = 1; i < shape->NumPoints; ++i)
    if (points[i].z > top) top = points[i].z;
  int64_t sx = 0, sy = 0;
  int32_t n = 0;
  if (shape->Items) {
    for (int k = 0; k < shape->NumItems; ++k) {
      const PolygonItem* item = shape->Items[k];
      if (!item) continue;
      // A negative index ends a polygon with fewer than four corners.
      for (int v = 0; v < 4 && item->Vertices[v] >= 0; ++v) {
        const int index = item->Vertices[v];
        if (index >= shape->NumPoints) continue;
        if (points[index].z >= top - 5) {
          sx += points[index].x;
          sy += points[index].y;
          ++n;
        }
      }
    }
  }
  // With no vertex near the top there is nothing to average.
  if (n) {
    HudMuzzlePoint.x = static_cast<int32_t>(sx / n);
    HudMuzzlePoint.y = static_cast<int32_t>(sy / n);
  }
  HudMuzzlePoint.z = top;
}

namespace {

// ------------------------------------------------------------- transitions

// The swap to SwapSlot at the end of a raise, lower or swap request.
void Swap(PlayerStatus* p, int endingState) {
  // The caller must have made sure that SwapSlot holds a real slot, because it is used as an index
  // here. The old pointer is taken first, since CurrentSlot changes two lines below and the arm
  // model test needs both weapons.
  const WeaponSlot* old = &p->Slots[p->CurrentSlot];
  p->PreviousSlot = p->CurrentSlot;
  p->CurrentSlot = p->SwapSlot;
  p->SwapSlot = NoSwapSlot;
  WeaponSlot* now = &p->Slots[p->CurrentSlot];
  const bool shared = PlayerWeapon_SharesArmModel(old, now) != 0;
  // Weapons sharing the arm model need no new model and no raise, so they go straight to ready.
  // After a lower the arm is out of view, so even these are attached and raised again.
  if (shared && (endingState == WeaponState_Raise || endingState == WeaponState_SwapRequested)) {
    Enter(now, WeaponState_Ready);
  } else {
    Enter(now, WeaponState_Raise);
    PlayerWeapon_AttachHudModel(now);
  }
  HandOverAnimations(now);
  if (endingState != WeaponState_SwapRequested) p->MoveScale = TemplateOf(now).MoveScales[0];
}

// The end of a firing state of the primary (trigger 0) or secondary (1)
// trigger; answers 1 when the idle requests ran for an automatic round.
int EndFiring(PlayerStatus* p, WeaponSlot* slot, int trigger) {
  // The two triggers share this code: trigger 0 or 1 picks the flags and the fire function, and 1
  // + trigger picks the move scale and tells the idle requests which trigger has just ended.
  const WeaponTemplate& t = TemplateOf(slot);
  const uint32_t atEnd = trigger ? WeaponFlag_SecondaryAtEnd : WeaponFlag_PrimaryAtEnd;
  const uint32_t automatic = trigger ? WeaponFlag_AutomaticSecondary : WeaponFlag_AutomaticPrimary;
  const WeaponFireFunction fire = trigger ? t.SecondaryFire : t.PrimaryFire;
  // For these weapons IdleRequestSteps only enters the firing state; the shot itself happens here,
  // when the state ends.
  if ((t.Flags & atEnd) && fire) fire(slot);
  if (t.Flags & automatic) {
    const Fixed carry = slot->StateTimer + ONE_FIXED;
    // The slot has to be idle before the requests run, because they enter the next firing state
    // only from idle after a fire function returns. Running them now lets a held trigger fire
    // again without losing a frame.
    GoIdle(p, slot);
    p->MoveScale = t.MoveScales[1 + trigger];
    PlayerWeapon_IdleRequests(p, slot, &t, trigger ? 0 : carry, trigger ? carry : 0, 1 + trigger);
    // Tells UpdatePlayerWeapons that the requests have run; a second run in the same frame could
    // fire twice.
    return 1;
  }
  Enter(slot, trigger ? WeaponState_RecoverSecondary : WeaponState_RecoverPrimary);
  p->MoveScale = t.MoveScales[1 + trigger];
  return 0;
}

// The end of the recovery after a shot: hold while the trigger stays down.
void EndRecovery(PlayerStatus* p, WeaponSlot* slot, int trigger) {
  const WeaponTemplate& t = TemplateOf(slot);
  const uint32_t noHold = trigger ? WeaponFlag_NoHoldSecondary : WeaponFlag_NoHoldPrimary;
  const uint32_t held = p->Requests & (trigger ? Request_SecondaryFire : Request_Fire);
  // Only the state is changed to hold and the timer stays at or below 0, so EndState runs again
  // each frame and looks at the triggers until they are released. That limits such a weapon to one
  // shot per pull.
  if ((t.Flags & noHold) || !held) GoIdle(p, slot);
  else slot->State = WeaponState_Hold;
  p->MoveScale = t.MoveScales[1 + trigger];
}

// Runs the transition of a state that ended; answers 1 when the idle
// requests already ran in it.
int EndState(PlayerStatus* p, WeaponSlot* slot) {
  // Reached when the timer has run out. Each case must leave a state and timer the next frame can
  // go on from; a state without a case returns to idle.
  const WeaponTemplate& t = TemplateOf(slot);
  const uint32_t r = p->Requests;
  switch (slot->State) {
    case WeaponState_FirePrimary:
      return EndFiring(p, slot, 0);
    case WeaponState_RecoverPrimary:
      EndRecovery(p, slot, 0);
      return 0;
    case WeaponState_Reload: {
      const Fixed magazine = AmmoTemplates[t.PrimaryAmmo].RoundsPerMagazine;
      // Each pistol has its own rounds and magazines, primary for one and secondary for the other,
      // so each is filled only if it is empty and has a magazine to take.
      if (slot->WeaponId == WeaponTwoPistols) {
        if (slot->PrimaryRounds == 0 && slot->PrimaryMagazines) {
          slot->PrimaryRounds = magazine;
          --slot->PrimaryMagazines;
        }
        if (slot->SecondaryRounds == 0 && slot->SecondaryMagazines) {
          slot->SecondaryRounds = magazine;
          --slot->SecondaryMagazines;
        }
      } else if (slot->PrimaryRounds == 0) {
        slot->PrimaryRounds = magazine;
        --slot->PrimaryMagazines;
      }
      GoIdle(p, slot);
      return 0;
    }
    case WeaponState_FireSecondary:
      return EndFiring(p, slot, 1);
    case WeaponState_RecoverSecondary:
      EndRecovery(p, slot, 1);
      return 0;
    case WeaponState_ReloadSecondary:
      if (t.SecondaryAmmo >= 0) slot->SecondaryRounds = AmmoTemplates[t.SecondaryAmmo].RoundsPerMagazine;
      // No check for zero is made here: IdleRequestSteps enters this state only with a secondary
      // magazine left.
      --slot->SecondaryMagazines;
      GoIdle(p, slot);
      return 0;
    case WeaponState_Raise:
    case WeaponState_Lower:
      // Raise and lower end alike. With no swap pending the weapon is up and becomes ready; with
      // one pending it is down and the slots change over.
      if (p->SwapSlot == NoSwapSlot) Enter(slot, WeaponState_Ready);
      else Swap(p, slot->State);
      return 0;
    case WeaponState_Jammed:
    case WeaponState_Ready:
      GoIdle(p, slot);
      return 0;
    case WeaponState_Hold: {
      // Either trigger keeps the hold, so going from one to the other without a pause does not
      // free the weapon.
      const bool held = (r & (Request_Fire | Request_SecondaryFire)) != 0;
      if (!held || (slot->WeaponId == 18 && (t.Flags & WeaponFlag_NoHoldPrimary) && (r & Request_Fire)))
        GoIdle(p, slot);
      return 0;
    }
    case WeaponState_SwapRequested:
      // Two weapons on the same arm model change over at once, without lowering the arm; any other
      // pair lowers first and swaps when that ends.
      if (p->SwapSlot != NoSwapSlot && PlayerWeapon_SharesArmModel(slot, &p->Slots[p->SwapSlot]))
        Swap(p, WeaponState_SwapRequested);
      else
        Enter(slot, WeaponState_Lower);
      return 0;
    default:
      GoIdle(p, slot);
      return 0;
  }
}

// A change of weapon asked for during a raise, a lower, ready or a swap request.
void SwapRequests(PlayerStatus* p, WeaponSlot* slot) {
  // The latch makes a held key act once. PlayerWeapon_ChooseSlot clears it when it looks for a
  // weapon, and it is set only after a frame that brings no new choice, so the request that began
  // the swap cannot change it again while it is still held.
  const int32_t before = p->SwapSlot;
  if (!PlayerWeapon_ChooseSlotDuringSwap(p, slot)) {
    p->Status |= PlayerStatus_WeaponChangeLatch;
    return;
  }
  if (!(p->Status & PlayerStatus_WeaponChangeLatch)) {
    // PlayerWeapon_ChooseSlotDuringSwap has already written SwapSlot, so a choice refused by the
    // latch has to be undone.
    p->SwapSlot = before;
    return;
  }
  bool turnBack = false;
  if (slot->State == WeaponState_Ready) {
    // Ready turns back into a swap request: the time left of the ready
    // state becomes the time gone of the request (1.0 - the ready timer).
    const Fixed ready = slot->StateTimer;
    Enter(slot, WeaponState_SwapRequested, ready);
    turnBack = true;
  } else if (slot->State == WeaponState_Raise || slot->State == WeaponState_Lower) {
    // A first choice made while the weapon is moving reverses the movement, unless the new weapon
    // shares the arm model and needs no lowering.
    const bool shared = p->SwapSlot != NoSwapSlot && PlayerWeapon_SharesArmModel(slot, &p->Slots[p->SwapSlot]);
    turnBack = !shared && before == NoSwapSlot;
  }
  if (turnBack) {
    // Mirroring the timer keeps the model where it is. A raise with 0.75 left is drawn at 0.75 of
    // the way out; it becomes 0.25 left, and with a swap pending the drawing uses 1.0 minus the
    // timer, which is 0.75 again.
    slot->StateTimer = ONE_FIXED - slot->StateTimer;
    if (!(TemplateOf(slot).Flags & WeaponFlag_AnimatedHud)) HudWeaponController.Flags |= HModelFlag_Backwards;
  }
  // When the swap was cancelled there is no SwapSlot, and the name shown is that of the weapon
  // staying in the hands.
  const int shown = p->SwapSlot != NoSwapSlot ? p->SwapSlot : p->CurrentSlot;
  if (p->Slots[shown].WeaponId >= 0) ShowText(WeaponTemplates[p->Slots[shown].WeaponId].NameText);
  p->Status &= ~PlayerStatus_WeaponChangeLatch;
}

// Stops at 0 without passing it: 5 with a step of 8 gives 0, and -20 gives -12.
int32_t StepToward0(int32_t v, int32_t step) {
  if (v > 0) return v > step ? v - step : 0;
  if (v < 0) return -v > step ? v + step : 0;
  return 0;
}

// ------------------------------------------------------------- idle requests

// The empty sound, and the minigun spinning up on an empty trigger.
void EmptyTrigger(PlayerStatus* p, WeaponSlot* slot) {
  PlayerWeapon_EmptySound(slot->WeaponId);
  if (slot->WeaponId != WeaponMinigun) return;
  // The barrels gain speed only while the player stands on the ground. From rest, the cap of 20.0
  // is reached after about 0.16 of FrameTime. Below it the burst count and the kicks are held at
  // zero.
  if (PlayerOnGround()) MinigunSpin += Fixed_Mul(FrameTime, 128 * ONE_FIXED);
  if (MinigunSpin >= 20 * ONE_FIXED) {
    MinigunSpin = 20 * ONE_FIXED;
  } else {
    WeaponBurstCount = 0;
    for (int i = 0; i < 3; ++i) MinigunKick[i] = MinigunKickRate[i] = 0;
  }
}

void MarineFallBack(PlayerStatus* p, WeaponSlot* slot) {
  // The table's order decides. If the first usable entry is the current weapon, the search stops
  // there and nothing is swapped, so later entries never displace it.
  for (int k = 0; MarineFallbackWeapons[k] != -1; ++k) {
    const int i = SlotOfWeapon(p, MarineFallbackWeapons[k]);
    if (i < 0 || !Owned(p->Slots[i]) || !PlayerWeapon_SlotUsable(i)) continue;
    if (i != p->CurrentSlot) {
      p->SwapSlot = i;
      Enter(slot, WeaponState_SwapRequested);
    }
    return;
  }
}

bool HasAnyAmmo(const WeaponSlot* s) {
  return s->PrimaryRounds || s->PrimaryMagazines || s->SecondaryRounds || s->SecondaryMagazines;
}

void VorrakFallback(PlayerStatus* p, WeaponSlot* slot) {
  const int id = slot->WeaponId;
  // These three weapons are never left for lack of ammunition or charge.
  if (id == 11 || id == 16 || id == 17) return;
  // The cannon is short when the field charge cannot pay for what it still lacks to its cap, at
  // IonCannonChargeCost for each unit. A cannon charged to the cap is not short, whatever the
  // field charge.
  const bool ionShort = p->IonCannonCharge < IonCannonChargeCap &&
                        p->FieldCharge < Fixed_Mul(IonCannonChargeCap - p->IonCannonCharge, IonCannonChargeCost);
  bool falls = slot->PrimaryRounds == 0 && slot->PrimaryMagazines == 0;
  if (id == 14 && ionShort) falls = true;
  if (id == 12 && p->FieldCharge < VorrakPistolChargeNeed) falls = true;
  if (!falls) return;
  // With the table as it stands, weapon 13 is taken if it is owned and has rounds or magazines,
  // and otherwise weapon 11, which needs neither. The other cases matter only if the table grows.
  for (int k = 0; VorrakFallbackWeapons[k] != -1; ++k) {
    const int i = SlotOfWeapon(p, VorrakFallbackWeapons[k]);
    if (i < 0 || !Owned(p->Slots[i])) continue;
    const WeaponSlot& s = p->Slots[i];
    bool qualifies = false;
    switch (s.WeaponId) {
      case 11: case 17: qualifies = true; break;
      case 12: qualifies = p->FieldCharge >= VorrakPistolChargeNeed; break;
      case 13: case 15: qualifies = s.PrimaryRounds || s.PrimaryMagazines; break;
      case 14: qualifies = !ionShort; break;
      case 16: qualifies = p->FieldCharge >= 3 * ONE_FIXED; break;
      default: break;
    }
    if (!qualifies) continue;
    if (i != p->CurrentSlot) {
      p->SwapSlot = i;
      Enter(slot, WeaponState_SwapRequested);
    }
    return;
  }
}

// Returns true when a step acted (the requests end).
bool IdleRequestSteps(PlayerStatus* p, WeaponSlot* slot, const WeaponTemplate* t, Fixed primaryCarry,
                      Fixed secondaryCarry, int continuing, bool& primaryAttempted) {
  // The steps run in a fixed order: primary fire, secondary fire, recovery after an automatic
  // round, weapon change, primary reload, fallback to another weapon, secondary reload. The first
  // that acts ends the run, so a weapon change waits while a shot is being accepted.
  const uint32_t r = p->Requests;
  const int id = slot->WeaponId;
  bool allowed = (t->Flags & WeaponFlag_FiresInVisionMode) || !VisionMode_IsToggled();

  bool primary = (r & Request_Fire) != 0;
  const uint32_t burst = static_cast<uint32_t>(WeaponBurstCount);
  const bool rounds = slot->PrimaryRounds != 0;
  // A started burst goes on after the trigger is released: the minigun while its count is 0 to 24,
  // the rifle 0 to 3, the auto gun 0 to 7, and only with rounds loaded.
  if (id == WeaponMinigun && burst <= 24 && rounds) primary = true;
  if (id == WeaponAssaultRifle && burst <= 3 && rounds) primary = true;
  if (id == WeaponAutoGun && burst <= 7 && rounds) primary = true;
  // Off the ground the minigun fires with neither trigger, and its burst is dropped so that it
  // does not resume on landing.
  if (id == WeaponMinigun && !PlayerOnGround()) {
    allowed = false;
    WeaponBurstCount = -1;
  }

  if (primary && allowed) {
    if (t->PrimaryAmmo < 0) {
      if (!t->PrimaryFire) return true;
      const int32_t fired = t->PrimaryFire(slot);
      // A weapon without ammunition enters the firing state if its function says it fired, or if
      // that state has no rate and so ends by itself on the next update.
      if (!t->StateRate[WeaponState_FirePrimary] || fired) Enter(slot, WeaponState_FirePrimary);
      return true;
    }
    if (t->Flags & WeaponFlag_PrimaryAtEnd) {
      EndCloak(p, *t);
      Enter(slot, WeaponState_FirePrimary, FiringTimer(primaryCarry));
      return true;
    }
    // The pair counts as empty only when both pistols are; one loaded pistol is enough to keep
    // firing.
    const bool empty = id == WeaponTwoPistols ? (slot->PrimaryRounds == 0 && slot->SecondaryRounds == 0)
                                              : slot->PrimaryRounds == 0;
    if (empty) {
      // An empty trigger does not end the run. Control goes on to the steps below, so the reload
      // can start in the same frame as the empty sound.
      EmptyTrigger(p, slot);
    } else {
      primaryAttempted = true;
      // The chance is out of 65536: a JamChance of 655 jams about one shot in a hundred, and 0
      // never does. The roll comes before the fire function, so a jam stops the shot itself.
      if (static_cast<int32_t>(Random_Next() & 0xffff) < t->JamChance) {
        Enter(slot, WeaponState_Jammed);
        return true;
      }
      EndCloak(p, *t);
      if (t->Flags & WeaponFlag_DeferPrimary) {
        DeferredPrimaryFire = 1;
        Enter(slot, WeaponState_FirePrimary, FiringTimer(primaryCarry));
        return true;
      }
      if (t->PrimaryFire && t->PrimaryFire(slot)) {
        if (t->Flags & WeaponFlag_PrimaryMuzzleLight) MuzzleLight(t->PrimaryAmmo == 12 ? 2 : 1);
        // A fire function may have put the slot in a state of its own.
        if (slot->State == WeaponState_Idle) Enter(slot, WeaponState_FirePrimary, FiringTimer(primaryCarry));
        return true;
      }
      // A fire function that declined still ends the run and leaves the slot idle, so the weapon
      // is neither swapped nor reloaded in this frame.
      if (t->PrimaryFire) return true;
    }
  }

  if ((r & Request_SecondaryFire) && allowed) {
    if (t->SecondaryAmmo < 0) {
      if (t->SecondaryFire) {
        EndCloak(p, *t);
        const int32_t fired = t->SecondaryFire(slot);
        // The slot must still be idle, because the fire function may have chosen a state itself,
        // which would be overwritten here.
        if (slot->State == WeaponState_Idle && (!t->StateRate[WeaponState_FireSecondary] || fired))
          Enter(slot, WeaponState_FireSecondary);
        return true;
      }
    } else if (t->Flags & WeaponFlag_SecondaryAtEnd) {
      EndCloak(p, *t);
      Enter(slot, WeaponState_FireSecondary, FiringTimer(secondaryCarry));
      return true;
    } else {
      const bool pistols = id == WeaponPistol || id == WeaponTwoPistols;
      // For the pistols, rounds in either store are enough for the secondary trigger; any other
      // weapon needs secondary rounds.
      if (slot->SecondaryRounds == 0 && !(pistols && slot->PrimaryRounds != 0)) {
        PlayerWeapon_EmptySound(id);
      } else {
        if (static_cast<int32_t>(Random_Next() & 0xffff) < t->JamChance) {
          Enter(slot, WeaponState_Jammed);
          return true;
        }
        EndCloak(p, *t);
        if (!t->SecondaryFire) return true;
        if (t->Flags & WeaponFlag_DeferSecondary) {
          DeferredSecondaryFire = 1;
          Enter(slot, WeaponState_FireSecondary, FiringTimer(secondaryCarry));
          return true;
        }
        if (t->SecondaryFire(slot) && (t->Flags & WeaponFlag_SecondaryMuzzleLight)) {
          MuzzleLight(1);
          if (slot->State == WeaponState_Idle) Enter(slot, WeaponState_FireSecondary, FiringTimer(secondaryCarry));
        }
        return true;
      }
    }
  }

  // The automatic round just ended was not followed by another shot, so the weapon recovers if
  // that state has a rate and otherwise stays idle. Weapon changes and reloads wait for the next
  // run in either case.
  if (continuing == 1 && t->StateRate[WeaponState_RecoverPrimary]) Enter(slot, WeaponState_RecoverPrimary);
  else if (continuing == 2 && t->StateRate[WeaponState_RecoverSecondary]) Enter(slot, WeaponState_RecoverSecondary);
  if (continuing) return true;

  // The second test picks up a swap that was put into SwapSlot without going through this frame's
  // requests. PlayerWeapon_ChooseSlot stands first so that it clears the change latch in both
  // cases.
  if (PlayerWeapon_ChooseSlot(p, slot) || (p->SwapSlot != NoSwapSlot && p->SwapSlot != p->CurrentSlot)) {
    Enter(slot, WeaponState_SwapRequested);
    if (p->SwapSlot != NoSwapSlot && p->Slots[p->SwapSlot].WeaponId >= 0)
      ShowText(WeaponTemplates[p->Slots[p->SwapSlot].WeaponId].NameText);
    return true;
  }

  if (slot->PrimaryRounds == 0 && slot->PrimaryMagazines != 0) {
    if (id != WeaponTwoPistols) {
      Enter(slot, WeaponState_Reload);
      return true;
    }
    // The pair reloads only when both pistols are empty. While the second one still has rounds the
    // run ends here and nothing is reloaded.
    if (slot->SecondaryRounds != 0) return true;
    if (slot->SecondaryMagazines != 0) {
      Enter(slot, WeaponState_Reload);
      return true;
    }
    // Only one of the pistols can be filled, so the pair gives way to the single pistol if the
    // player has a slot for it.
    const int pistol = SlotOfWeapon(p, WeaponPistol);
    if (pistol < 0) return true;
    p->SwapSlot = pistol;
    Enter(slot, WeaponState_SwapRequested);
    return true;
  }

  if (Kez.PlayerSpecies == 0) {
    // The cudgel is tested although it needs no ammunition, so that it is put away once a weapon
    // earlier in the fallback table is usable.
    if (!HasAnyAmmo(slot) || id == WeaponCudgel) {
      // The fallback functions answer nothing; a changed state is the sign that they started a
      // swap or changed the grenade kind.
      const int32_t state = slot->State;
      MarineWeapon_OutOfAmmo(p, slot);
      if (slot->State != state) return true;
    }
  } else if (Kez.PlayerSpecies == 1) {
    const int32_t state = slot->State;
    VorrakFallback(p, slot);
    if (slot->State != state) return true;
  }

  // The same rules as for the primary side, seen from the second pistol: wait while the first has
  // rounds, reload if it has a magazine, else change to the single pistol.
  if (t->SecondaryAmmo >= 0 && slot->SecondaryRounds == 0) {
    if (id == WeaponTwoPistols) {
      if (slot->PrimaryRounds != 0) return true;
      if (slot->PrimaryMagazines != 0) {
        Enter(slot, WeaponState_Reload);
        return true;
      }
      const int pistol = SlotOfWeapon(p, WeaponPistol);
      if (pistol >= 0) {
        p->SwapSlot = pistol;
        Enter(slot, WeaponState_SwapRequested);
      }
      return true;
    }
    if (slot->SecondaryMagazines != 0) {
      Enter(slot, WeaponState_ReloadSecondary);
      return true;
    }
  }
  // Reached only when no earlier step acted, so the disk is shown again once weapon 15 rests with
  // nothing to fire, swap or reload.
  if (Kez.PlayerSpecies == 1 && id == 15 && t->SecondaryAmmo < 0 && HudWeaponController.SectionRoot)
    if (HModelSection* disk = HModel_FindSectionByName(HudWeaponController.SectionRoot, "disk"))
      disk->Flags &= ~HSectionFlag_Hidden;
  return false;
}

}  // namespace

// ------------------------------------------------------------------ services

int PlayerWeapon_SharesArmModel(const WeaponSlot* a, const WeaponSlot* b) {
  // Two equal ids do not count as sharing, so a weapon is never treated as a swap partner of
  // itself.
  auto arm = [](int id) { return id == 11 || id == 14 || id == 16; };
  return a && b && a->WeaponId != b->WeaponId && arm(a->WeaponId) && arm(b->WeaponId);
}

// Reads PlayerStatusPtr and not the status its callers hold, so the two must be the same player.
// Any rounds or magazines, primary or secondary, make a slot usable.
int PlayerWeapon_SlotUsable(int i) {
  const PlayerStatus* p = PlayerStatusPtr;
  if (!p || i < 0 || i >= NumWeaponSlots) return 0;
  const WeaponSlot& s = p->Slots[i];
  if (s.PrimaryRounds || s.SecondaryRounds || s.PrimaryMagazines || s.SecondaryMagazines) return 1;
  // The cudgel is usable without ammunition, which makes it the last resort at the end of the
  // marine's fallback table.
  if (s.WeaponId == WeaponCudgel) return 1;
  // Kinds 6, 11 and 10 sit at store places 0, 2 and 3.
  if (s.WeaponId == WeaponGrenadeLauncher && (GrenadeKindHasAmmo(0) || GrenadeKindHasAmmo(2) || GrenadeKindHasAmmo(3)))
    return 1;
  return 0;
}

// Only notes the choice in SwapSlot; the caller moves the slot to the swap request state. Clearing
// the latch here is what makes SwapRequests wait for the key to be released.
int PlayerWeapon_ChooseSlot(PlayerStatus* p, WeaponSlot* slot) {
  p->Status &= ~PlayerStatus_WeaponChangeLatch;
  if (p->Clutcher) return 0;
  const int chosen = SearchSlot(p, SlotIndexOf(p, slot), false);
  if (chosen < 0 || chosen == p->CurrentSlot) return 0;
  p->SwapSlot = chosen;
  return 1;
}

int PlayerWeapon_ChooseSlotDuringSwap(PlayerStatus* p, WeaponSlot* slot) {
  // Stepping goes on from the weapon already asked for and not from the one in the hands: with
  // slot 2 current and slot 4 pending, the next weapon request tries slot 5.
  const int start = p->SwapSlot != NoSwapSlot ? p->SwapSlot : SlotIndexOf(p, slot);
  const int chosen = SearchSlot(p, start, true);
  if (chosen < 0 || chosen == start) return 0;
  // Choosing the weapon in the hands cancels the swap.
  p->SwapSlot = chosen == p->CurrentSlot ? NoSwapSlot : chosen;
  return 1;
}

void MarineWeapon_OutOfAmmo(PlayerStatus* p, WeaponSlot* slot) {
  if (slot->WeaponId == WeaponGrenadeLauncher) {
    // Store places of kinds 6, 10 and 11, and the order the others are tried in.
    auto place = [](int kind) { return kind == 6 ? 0 : kind == 9 ? 1 : kind == 11 ? 2 : 3; };
    // Another weapon is chosen only when kinds 6, 10 and 11 are all used up. Until then the
    // launcher stays and changes its kind.
    if (!GrenadeKindHasAmmo(0) && !GrenadeKindHasAmmo(3) && !GrenadeKindHasAmmo(2)) {
      MarineFallBack(p, slot);
      return;
    }
    const int loaded = GrenadeAmmoStore.LoadedKind;
    // The loaded kind is left out of the order. With kind 10 loaded, 6 is tried and then 11; if 6
    // has nothing and 11 has a round, 11 is loaded.
    int order[2];
    if (loaded == 10) order[0] = 6, order[1] = 11;
    else if (loaded == 11) order[0] = 6, order[1] = 10;
    else order[0] = 10, order[1] = 11;
    for (int kind : order) {
      if (!GrenadeKindHasAmmo(place(kind))) continue;
      GrenadeLauncher_ChangeKind(slot, kind);
      // The change of kind takes the time of the secondary recovery. The new state also tells
      // IdleRequestSteps that something was done.
      Enter(slot, WeaponState_RecoverSecondary);
      return;
    }
    return;
  }
  MarineFallBack(p, slot);
}

void PlayerWeapon_IdleRequests(PlayerStatus* p, WeaponSlot* slot, const WeaponTemplate* t, Fixed primaryCarry,
                               Fixed secondaryCarry, int continuing) {
  bool primaryAttempted = false;
  // The attempt is reported only from the branch with loaded rounds, so an empty weapon or a
  // forbidden vision mode ends the burst as surely as a released trigger. A jam counts as an
  // attempt.
  IdleRequestSteps(p, slot, t, primaryCarry, secondaryCarry, continuing, primaryAttempted);
  // A burst ends when its trigger stops asking for rounds.
  if ((slot->WeaponId == WeaponAssaultRifle || slot->WeaponId == WeaponAutoGun) && !primaryAttempted)
    WeaponBurstCount = -1;
}

void PlayerWeapon_RunStateFunction(PlayerStatus* p, WeaponSlot* slot) {
  const WeaponTemplate& t = TemplateOf(slot);
  if (slot->State >= 0 && slot->State < NumWeaponStates && t.StateFunction[slot->State])
    t.StateFunction[slot->State](p, slot);
  if (!(t.Flags & WeaponFlag_AnimatedHud)) return;
  // The part of the state that has passed: 0 at its start and 1.0 at its end, since the timer runs
  // down.
  const Fixed gone = ONE_FIXED - slot->StateTimer;
  switch (slot->State) {
    case WeaponState_FirePrimary:
      if (t.Flags & WeaponFlag_AutomaticPrimary) {
        slot->HudOffset[2] = (Random_Next() & t.RecoilMask) - t.RecoilBase;
        slot->HudAngles[0] = (Random_Next() & t.JitterX) - t.JitterX / 2;
        slot->HudAngles[1] = (Random_Next() & t.JitterY) - t.JitterY / 2;
        // A random value from -16 to 15, wrapped into the 4096 steps of a full turn, so -16
        // becomes 4080.
        ViewShakeAngles[0] = ((Random_Next() & 31) - 16) & 4095;
      } else {
        // In 4096 steps to the turn this is -33, a fixed kick in place of the random one.
        ViewShakeAngles[0] = 4063;
      }
      break;
    case WeaponState_RecoverPrimary:
    case WeaponState_RecoverSecondary:
      slot->HudOffset[2] = -Fixed_Mul(t.RecoilBase, gone);
      slot->HudAngles[0] = -Fixed_Mul(t.JitterX, gone);
      break;
    case WeaponState_Raise:
    case WeaponState_Lower: {
      // The share of the way out of view: 1.0 is fully away, 0 is in place. It falls during a
      // raise and grows once a swap is pending. At 1.0 the tilt is 65536 / 128 = 512 steps, an
      // eighth of a turn.
      const Fixed e = PlayerStatusPtr && PlayerStatusPtr->SwapSlot == NoSwapSlot ? slot->StateTimer : gone;
      slot->HudAngles[0] = e / 128;
      slot->HudOffset[0] = Fixed_Mul(HudCameraOffset.x, e);
      slot->HudOffset[1] = Fixed_Mul(HudCameraOffset.y, e);
      slot->HudOffset[2] = -Fixed_Mul(HudCameraOffset.z, e);
      break;
    }
    default: {
      // In the remaining states what is left of recoil and tilt eases back to 0, by at most 300 in
      // position and 1500 in angle per 1.0 of FrameTime.
      const int32_t move = Fixed_Mul(300, FrameTime), turn = Fixed_Mul(1500, FrameTime);
      for (int i = 0; i < 3; ++i) {
        slot->HudOffset[i] = StepToward0(slot->HudOffset[i], move);
        slot->HudAngles[i] = StepToward0(slot->HudAngles[i], turn);
      }
      break;
    }
  }
}

void PlayerWeapon_UpdateViewModel() {
  PlayerStatus* p = PlayerStatusPtr;
  const ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  if (!p || !vdb) return;
  WeaponSlot* slot = &p->Slots[p->CurrentSlot];
  if (slot->WeaponId < 0) return;
  const WeaponTemplate& t = TemplateOf(slot);

  Vector view{t.HudOffset[0] + slot->HudOffset[0] + HudCameraOffset.x,
              t.HudOffset[1] + slot->HudOffset[1] + HudCameraOffset.y,
              t.HudOffset[2] + slot->HudOffset[2] + HudCameraOffset.z};
  Matrix toWorld = vdb->ViewMatrix;
  // The transpose of a rotation is its inverse, so this matrix takes view space back to the world.
  Matrix_Transpose(&toWorld);
  Matrix m;
  // These weapons point straight along the view; the others are turned towards the struck point.
  if ((t.Flags & WeaponFlag_PrimaryAtEnd) || (slot->WeaponId >= 14 && slot->WeaponId <= 16)) {
    m = toWorld;
  } else {
    Vector quarter{view.x / 4, view.y / 4, view.z / 4};
    Vector_Rotate(&quarter, &toWorld);
    Vector forward;
    // The model points along the line from the eye to the struck point, shifted by a quarter of
    // its own offset. This needs the PlayerTarget of the present frame.
    Vector_Sub(&PlayerTarget.Point, &vdb->ViewPosition, &forward);
    Vector_Add(&quarter, &forward);
    Vector_NormaliseFixed(&forward);
    const Vector vertical{vdb->ViewMatrix.m12, vdb->ViewMatrix.m22, vdb->ViewMatrix.m32};
    // The view's vertical axis is kept and the right axis is built square to it and to the new
    // forward, so the model turns towards the target without rolling.
    Vector right;
    Vector_Cross(&vertical, &forward, &right);
    Vector_NormaliseFixed(&right);
    m = {right.x, right.y, right.z, vertical.x, vertical.y, vertical.z, forward.x, forward.y, forward.z};
  }
  if (slot->HudAngles[0] || slot->HudAngles[1] || slot->HudAngles[2]) {
    // Jitter can make an angle negative, and the mask wraps it into one turn: -10 becomes 4086.
    const Euler e{slot->HudAngles[0] & 4095, slot->HudAngles[1] & 4095, slot->HudAngles[2] & 4095};
    Matrix turn;
    Matrix_FromEuler(&e, &turn);
    Matrix_Transpose(&turn);
    Matrix_Multiply(&m, &turn, &m);
  }
  HudWeaponDisplay.Orientation = m;
  HudWeaponDisplay.ViewPosition = view;
  // The offset in view space is turned into the world and the eye position added. It has to be
  // done before a deferred shot, which then finds the model in this frame's place.
  Vector world = view;
  Vector_Rotate(&world, &toWorld);
  Vector_Add(&vdb->ViewPosition, &world);
  HudWeaponDisplay.Position = world;

  // The machine and the sight both place the model each frame; a deferred
  // fire is served by whichever comes first.
  if (DeferredPrimaryFire) {
    // Cleared before the call, so the shot is fired once even if the model is placed again in the
    // same frame.
    DeferredPrimaryFire = 0;
    if (t.PrimaryFire && t.PrimaryFire(slot) && (t.Flags & WeaponFlag_PrimaryMuzzleLight))
      MuzzleLight(t.PrimaryAmmo == 12 ? 2 : 1);
  } else if (DeferredSecondaryFire && (t.Flags & WeaponFlag_SecondaryMuzzleLight)) {
    DeferredSecondaryFire = 0;
    if (t.SecondaryFire && t.SecondaryFire(slot)) MuzzleLight(1);
  }
}

void UpdatePlayerWeapons() {
  PlayerStatus* p = PlayerStatusPtr;
  if (!p || p->Clutcher) return;
  if (p->CurrentSlot < 0 || p->CurrentSlot >= NumWeaponSlots) return;
  LevelStats_AddWeaponTime(p->CurrentSlot);
  // A shot that was not served last frame is dropped here, so it cannot go off late or from
  // another weapon.
  DeferredPrimaryFire = DeferredSecondaryFire = 0;
  if (PendingWeaponKey != -1) {
    // Replaces any key pressed this frame. The index is stored plus one because 0 stands for no
    // key: slot 4 is written as 5, and AcceptKey gets 4 back.
    p->Requests = (p->Requests & ~static_cast<uint32_t>(Request_WeaponMask)) |
                  ((static_cast<uint32_t>(PendingWeaponKey + 1) << Request_WeaponShift) & Request_WeaponMask);
    PendingWeaponKey = -1;
  }
  WeaponSlot* slot = &p->Slots[p->CurrentSlot];
  if (slot->WeaponId < 0 || slot->WeaponId >= NumWeaponTemplates) return;
  if (!(p->Status & PlayerStatus_Alive)) {
    // A dead player's weapon is put in state 0 with a clear timer, and nothing below runs, so the
    // HUD model is not placed either.
    slot->State = 0;
    slot->StateTimer = 0;
    return;
  }
  const WeaponTemplate* t = &TemplateOf(slot);
  // The aim comes first because shots fired further down and the placing of the model read its
  // result.
  Target_PlayersTarget(slot);
  // Set afresh each frame, so a firing scale given by EndFiring or EndRecovery lasts only for the
  // frame in which that state ended.
  p->MoveScale = t->MoveScales[0];

  int idleRan = 0;
  if (slot->State == WeaponState_Idle) {
    slot->StateTimer += Fixed_Mul(t->StateRate[0], FrameTime);
  } else {
    const Fixed rate = slot->State < NumWeaponStates ? t->StateRate[slot->State] : 0;
    // A rate of 0 means the state takes no time: it ends in this update, whatever its timer holds.
    if (rate == 0) slot->StateTimer = 0;
    else slot->StateTimer -= Fixed_Mul(rate, FrameTime);
    if (slot->StateTimer <= 0) {
      IdleFlourishPlaying = 0;
      idleRan = EndState(p, slot);
    }
  }

  // EndState may have swapped weapons, so both pointers have to be fetched again; otherwise the
  // requests would act on the weapon just put away.
  slot = &p->Slots[p->CurrentSlot];
  t = &TemplateOf(slot);
  switch (slot->State) {
    case WeaponState_Idle:
      // Skipped when an automatic round has already run the requests inside EndState.
      if (!idleRan) PlayerWeapon_IdleRequests(p, slot, t, 0, 0, 0);
      break;
    case WeaponState_Raise:
    case WeaponState_Lower:
    case WeaponState_Ready:
    case WeaponState_SwapRequested:
      SwapRequests(p, slot);
      break;
    case WeaponState_Jammed:
      if (p->Requests & Request_Fire) PlayerWeapon_EmptySound(slot->WeaponId);
      break;
    default:
      break;
  }
  slot = &p->Slots[p->CurrentSlot];
  // The state function and the offsets come before the placing of the model, which adds those
  // offsets in.
  PlayerWeapon_RunStateFunction(p, slot);
  PlayerWeapon_UpdateViewModel();
}

void PlayerWeapon_RequestReload() {
  PlayerStatus* p = PlayerStatusPtr;
  if (!p || !(p->Status & PlayerStatus_Alive) || p->Clutcher) return;
  WeaponSlot* slot = &p->Slots[p->CurrentSlot];
  // A reload may start only from rest and with a spare primary magazine, because EndState takes
  // one away without looking again.
  if (slot->WeaponId < 0 || slot->State != WeaponState_Idle || slot->PrimaryMagazines == 0) return;
  const WeaponTemplate& t = TemplateOf(slot);
  if (t.PrimaryAmmo < 0) return;
  const Fixed magazine = AmmoTemplates[t.PrimaryAmmo].RoundsPerMagazine;
  if (magazine <= 0) return;
  // The comparison is unsigned, so a negative count of rounds passes as full and is not thrown
  // away.
  const auto full = [magazine](Fixed rounds) { return static_cast<uint32_t>(rounds) >= static_cast<uint32_t>(magazine); };
  if (slot->WeaponId == WeaponTwoPistols) {
    if (full(slot->PrimaryRounds) && full(slot->SecondaryRounds)) return;
    // Emptying a pistol is what makes EndState refill it. The second one is emptied only if it has
    // a magazine of its own, since only the primary magazines were tested above.
    if (!full(slot->PrimaryRounds)) slot->PrimaryRounds = 0;
    if (!full(slot->SecondaryRounds) && slot->SecondaryMagazines) slot->SecondaryRounds = 0;
  } else {
    if (full(slot->PrimaryRounds)) return;
    // What is left in the magazine is thrown away.
    slot->PrimaryRounds = 0;
  }
  Enter(slot, WeaponState_Reload);
}

void PlayerWeapon_AttachHudModel(WeaponSlot* slot) {
  if (!slot || slot->WeaponId < 0) return;
  const WeaponTemplate& t = TemplateOf(slot);
  if (!t.HudShapeName) return;
  const int index = get_shape_index_by_name(t.HudShapeName);
  // A name that is not found gives a null shape, and the muzzle point is then zero.
  shapeheader* shape = index >= 0 && MainShapeList ? MainShapeList[index] : nullptr;
  HudWeaponDisplay.ShapeIndex = index;
  HudWeaponDisplay.ShapeHeader = shape;
  HudWeaponDisplay.Flags = 0x20020;
  // Cleared first, so that a weapon without a hierarchy, or one whose hierarchy fails to load,
  // does not keep the last weapon's section model.
  HudWeaponDisplay.HModel = nullptr;
  PlayerWeapon_ComputeMuzzlePoint(shape);
  if (t.HudHierarchy) {
    PlayerWeapon_FindMuzzleSection(t.HudModelFile, t.HudHierarchy, t.HudSequenceType, t.HudIdleSubsequence);
  } else {
    HModel_Release(&HudWeaponController);
    HudCameraOffset = {t.HudOffset[0], t.HudOffset[1], t.HudOffset[2]};
    HudMuzzleSection = nullptr;
  }
  // The weapon's own setup runs last, when the shape, the sections and the muzzle section are in
  // place for it to alter.
  if (t.HudModelSetup) t.HudModelSetup(slot);
}

void PlayerWeapons_ReleaseHudModel() {
  HModel_Release(&HudWeaponController);
  HudWeaponController = HModelController{};  // nothing left pointing into the files
  // The muzzle section belongs to the released model, so the pointer must go with it.
  HudMuzzleSection = nullptr;
  HudWeaponDisplay.HModel = nullptr;
}

void PlayerWeapon_FindMuzzleSection(const char* file, const char* hierarchy, int type, int subsequence) {
  // The old model is released even when the new hierarchy is not found. The display is then left
  // without a section model and the muzzle section is null.
  HModelSectionTemplate* root = file && hierarchy ? GetHierarchyByName(file, hierarchy) : nullptr;
  HModel_Release(&HudWeaponController);
  HudMuzzleSection = nullptr;
  if (!root || !HModel_Attach(&HudWeaponController, root)) {
    HudWeaponDisplay.HModel = nullptr;
    return;
  }
  HModel_SetSequence(&HudWeaponController, type, subsequence, ONE_FIXED);
  HudWeaponController.Flags |= HModelFlag_Playing | HModelFlag_Looped;
  HudWeaponDisplay.HModel = &HudWeaponController;
  HModelSection* top = HudWeaponController.SectionRoot;
  // The spelling of the name differs in case between models, so three are tried. The pointer ends
  // as null if none matches.
  for (const char* name : {"dum flash", "Dum flash", "Dum Flash"})
    if ((HudMuzzleSection = HModel_FindSectionByName(top, name))) break;
  // The offset is the negative of the camera section's position, which brings that section to the
  // eye. The current keyframe is preferred, then the first of the sequence; with neither, or
  // without the section, HudCameraOffset keeps its last value.
  if (HModelSection* camera = HModel_FindSectionByName(top, "Camera Root")) {
    const HModelKeyframe* key = camera->Keyframe ? camera->Keyframe
                                : camera->Sequence ? camera->Sequence->FirstKeyframe
                                                   : nullptr;
    if (key) {
      Vector offset;
      HModel_UnpackKeyframeOffset(key, &offset);
      HudCameraOffset = {-offset.x, -offset.y, -offset.z};
    }
  }
}

void WeaponSlot_Prepare(WeaponSlot* slot) {
  if (!slot) return;
  // An empty slot has its animations cleared, so nothing is left pointing at the shape of a weapon
  // it held before.
  if (slot->WeaponId < 0) {
    slot->HudShapeAnim = ShapeAnimControl{};
    slot->HudTextureAnims = nullptr;
    return;
  }
  const WeaponTemplate& t = TemplateOf(slot);
  if (!t.HudShapeName) return;
  const int index = get_shape_index_by_name(t.HudShapeName);
  if (index < 0) return;
  // No row of the table has an animated-texture HUD shape; only the shape
  // animation is bound.
  if ((t.Flags & WeaponFlag_ShapeAnimatedHud) && MainShapeList) ShapeAnim_BindToShape(&slot->HudShapeAnim, MainShapeList[index]);
  else slot->HudShapeAnim = ShapeAnimControl{};
}

void PlayerWeapon_RefreshHudModel() {
  PlayerStatus* p = PlayerStatusPtr;
  if (!p) return;
  WeaponSlot* slot = &p->Slots[p->CurrentSlot];
  if (slot->WeaponId < 0) return;
  PlayerWeapon_AttachHudModel(slot);
  // The attach step sets the shape and sections but not the animations, so these have to be handed
  // over as well.
  HandOverAnimations(slot);
}

int PlayerWeapon_IsFiring() {
  const PlayerStatus* p = PlayerStatusPtr;
  // This test needs no player status; the pistol's state is looked at in addition to it.
  if (HudWeaponDisplay.HModel && HudWeaponController.SequenceSubtype == 7) return 1;
  if (!p) return 0;
  const WeaponSlot& s = p->Slots[p->CurrentSlot];
  return s.WeaponId == WeaponPistol && (s.State == WeaponState_FirePrimary || s.State == WeaponState_FireSecondary);
}

void Inventory_FindDiscSlot() {
  const PlayerStatus* p = PlayerStatusPtr;
  if (!p) return;
  const int i = SlotOfWeapon(p, 15);
  // Acts as if the weapon's key were pressed in the next update. Only the owned bit is tested
  // here; AcceptKey still refuses the slot if it is withheld or has no primary ammunition.
  if (i >= 0 && (p->Slots[i].Possession & Possession_Owned)) PendingWeaponKey = i;
}

void PlayerWeapon_EmptySound(int weaponId) { WeaponSound_PlayByKind(weaponId); }

// ------------------------------------------------------------- save block 18

void PlayerWeapons_SaveBlock() {
  // The order and width of these writes are the format: PlayerWeapons_LoadBlock reads the same
  // fields in the same order, so a change here needs the same change there.
  uint8_t* block = SaveBlock_Reserve(PlayerWeaponsBlockBytes);
  if (!block) return;
  SaveWriter w(block, PlayerWeaponsBlockBytes);
  w.Header(18, PlayerWeaponsBlockBytes);
  w.I32(OzrakAttackPhase);
  w.I32(TailPoiseDamage);
  w.I32(BladeComboCount);
  for (int16_t a : PlayerAttackProfile.Amount) w.I16(a);
  w.U32(PlayerAttackProfile.EffectBits);
  w.I32(PlayerAttackProfile.Id);
  w.I32(PlayerNoise);
  w.I32(PlayerScreenFlash);
  w.I32(HandToHandStrikes);
  w.I32(IdleFlourishPlaying);
  w.I32(MinigunSpinPrevious);
  w.I32(MinigunSpin);
  w.I32(WeaponBurstCount);
  for (int32_t v : MinigunKickRate) w.I32(v);
  for (int32_t v : MinigunKick) w.I32(v);
  w.I32(FlameParticleRemainder);
  w.I32(MeleeAttackCode);
  w.I32(SpareSavedWord);
  w.I32(RightPistolNext);
  w.Vec(HudCameraOffset);
  w.Vec(HudWeaponController.LastPosition);
  GameSound_SaveAttached(&WeaponSoundHandle);
}

void PlayerWeapons_LoadBlock(const uint8_t* block) {
  if (!block) return;
  SaveReader r(block, PlayerWeaponsBlockBytes);
  r.Skip(4);
  // A block of another size is refused before a single global is touched.
  if (r.I32() != PlayerWeaponsBlockBytes) return;
  const int32_t phase = r.I32();
  // The melee code is read ahead from its place 96 bytes into the block, so that both checked
  // values are known before the first one is stored. A new field in front of it would move that
  // place.
  SaveReader check(block + 96, 4);
  const int32_t melee = check.I32();
  // Values that index tables or pick attacks must be in range: the marine's
  // attacks are 0..3, the Vorrak's 0..9.
  if (phase < 0 || phase > 2 || melee < -1 || melee > 9) return;
  OzrakAttackPhase = phase;
  TailPoiseDamage = r.I32();
  BladeComboCount = r.I32();
  for (int16_t& a : PlayerAttackProfile.Amount) a = r.I16();
  PlayerAttackProfile.EffectBits = r.U32();
  PlayerAttackProfile.Id = r.I32();
  PlayerNoise = r.I32();
  PlayerScreenFlash = r.I32();
  HandToHandStrikes = r.I32();
  IdleFlourishPlaying = r.I32();
  MinigunSpinPrevious = r.I32();
  MinigunSpin = r.I32();
  WeaponBurstCount = r.I32();
  for (int32_t& v : MinigunKickRate) v = r.I32();
  for (int32_t& v : MinigunKick) v = r.I32();
  FlameParticleRemainder = r.I32();
  MeleeAttackCode = r.I32();
  SpareSavedWord = r.I32();
  RightPistolNext = r.I32();
  HudCameraOffset = r.Vec();
  HudWeaponController.LastPosition = r.Vec();
  GameSound_LoadAttached(&WeaponSoundHandle);
}

void PlayerWeapons_ResetGlobals() {
  // Back to no burst. With 0 here a loaded rifle would begin firing without the trigger.
  WeaponBurstCount = -1;
  PlayerNoise = HandToHandStrikes = 0;
  PendingWeaponKey = -1;
  DeferredPrimaryFire = DeferredSecondaryFire = IdleFlourishPlaying = 0;
  PlayerAttackProfile = DamageProfile{};
  TailPoiseDamage = 0;
  SpareSavedWord = 0;
  HudCameraOffset = {0, 0, 0};
  HudMuzzleSection = nullptr;
  HudMuzzlePoint = {0, 0, 0};
  OzrakAttackPhase = 0;
  BladeComboCount = 0;
  MarineWeapons_ResetGlobals();
  VorrakWeapons_ResetGlobals();
  OzrakWeapons_ResetGlobals();
}

