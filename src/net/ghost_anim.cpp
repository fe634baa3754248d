/*
 * Turns the local player's state into an animation code, and plays such codes on ghost models
 * together with weapon, aim, muzzle flash, sounds and death. A repeated code is first filtered by
 * NetGhost_SelectWeaponAnim; NetGhost_UpdateWeaponAnim then applies it and records it in
 * AnimationCode, which later decides whether the next code has to wait and which elevation delta
 * runs. For a death the ghost first becomes a corpse that remembers its species, and the death
 * sequence is looked up in that species' table afterwards. The local player's own body is built
 * here too and draws on the same tables. The mirror self at the end feeds the local code straight
 * into a private ghost and draws it reflected.
 */
#include "net/ghost_anim.h"

#include <strings.h>

#include <new>

#include "engine/dblocks.h"
#include "engine/draworder.h"
#include "engine/primitives.h"
#include "engine/view.h"
#include "kez/bh_corpse.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_inanimate.h"
#include "kez/damage.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gamesound.h"
#include "kez/hits.h"
#include "kez/hmodel.h"
#include "kez/hmodel_draw.h"
#include "kez/hmodel_surgery.h"
#include "kez/input_requests.h"
#include "kez/player.h"
#include "kez/projectiles.h"
#include "kez/strategy.h"
#include "kez/weapon_state.h"
#include "kez/weapons_hud.h"
#include "kez/weapons_marine.h"
#include "kez/weapons_ozrak.h"
#include "kez/weapons_vorrak.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/levelnames.h"
#include "net/ghosts.h"
#include "net/netmsg.h"
#include "net/session.h"
#include "npc/bh_ozrak.h"
#include "npc/marine_weapons.h"
#include "npc/npc_sequences.h"
#include "platform/frametimer.h"
#include "win95/mem.h"
#include "win95/random.h"

namespace {

// Gives null for a null block or one of another behaviour type, so the functions below can be
// handed such a block and simply return. The type test is what makes the cast valid.
NetGhostData* DataOf(StrategyBlock* sb) {
  return sb && sb->BehaviourType == 40 ? static_cast<NetGhostData*>(sb->DataPtr) : nullptr;
}

// ------------------------------------------------------------ the local player's codes

struct LocalMotion {
  // With no PlayerStatus these defaults stand, and the three code functions below return their
  // dead codes: 1 for the marine, 4 for the Vorrak, 3 for the Ozrak.
  bool Alive = false, Crouched = false, Forward = false, Backward = false, Airborne = false;
  // Weapon -1 matches none of the weapon tests, and State 0 counts as not firing.
  int Weapon = -1, State = 0;
};

// Reads the local player afresh on each call. Forward and Backward are never both set, so the code
// functions can test them in either order.
LocalMotion Motion() {
  LocalMotion m;
  const PlayerStatus* p = PlayerStatusPtr;
  if (!p) return m;
  m.Alive = p->Status & PlayerStatus_Alive;
  m.Crouched = p->Crouched != 0;
  // Backward wins when both keys are held, and a strafe counts as Forward: strafe left plus
  // backward gives Backward alone.
  m.Backward = p->Requests & Request_Backward;
  m.Forward = !m.Backward && (p->Requests & (Request_Forward | Request_StrafeLeft | Request_StrafeRight));
  if (const StrategyBlock* player = Dynamics_PlayerObject(); player && player->DynPtr) {
    const DynBlock* d = player->DynPtr;
    // Keys held against a wall do not count as motion: when the position equals the last one in x,
    // y and z, the standing codes are used.
    if (d->Position.x == d->PrevPosition.x && d->Position.y == d->PrevPosition.y && d->Position.z == d->PrevPosition.z)
      m.Forward = m.Backward = false;
    m.Airborne = !(d->Flags & DynFlag_OnGround);
  }
  // With the slot out of range the weapon stays -1 and the state 0, instead of reading outside
  // Slots.
  if (p->CurrentSlot >= 0 && p->CurrentSlot < NumWeaponSlots) {
    m.Weapon = p->Slots[p->CurrentSlot].WeaponId;
    m.State = p->Slots[p->CurrentSlot].State;
  }
  return m;
}

// Asked for (-1, until the others are told) or running.
bool TauntRunning() { return PlayerStatusPtr && PlayerStatusPtr->TauntTimer != 0; }

}  // namespace

// The order of the tests is the priority: dead, airborne, melee, crouched, forward, backward,
// still. The numbers are the cases of MarineCode, so both must change together.
int Multiplayer_MarineSequenceCode() {
  const LocalMotion m = Motion();
  if (!m.Alive) return m.Crouched ? 8 : 1;
  if (m.Airborne) return 13;
  // States 4 and 5 count as firing for weapons 21 and 22 alone. Weapon 24 in state 4 is taken up
  // by "second" below instead.
  const bool firing = m.State == 1 || m.State == 2 || ((m.State == 4 || m.State == 5) && (m.Weapon == 21 || m.Weapon == 22));
  // Tested before the stance, because the code carries it: MeleeAttackCode 2 gives 42, and
  // MarineCode plays even codes from 40 on as type 8, odd ones as type 7.
  if (firing && m.Weapon == 21 && MeleeAttackCode >= 0) return 40 + MeleeAttackCode;
  const bool second = m.Weapon == 24 && m.State == 4;
  // Crouched codes do not tell firing from not firing; MarineCode picks the firing variant from
  // the separate firing argument.
  if (m.Crouched) return m.Forward ? 7 : m.Backward ? 16 : 11;
  // Here "second" is asked before "firing", since weapon 24 in state 4 leaves firing false:
  // running then gives 19, not 0.
  if (m.Forward) return second ? 19 : firing ? 10 : 0;
  if (m.Backward) return second ? 20 : firing ? 17 : 15;
  // A taunt shows only on a player who stands still, upright and is not firing.
  return second ? 18 : firing ? 4 : TauntRunning() ? 14 : 12;
}

// Same priority as the marine's: dead, airborne, attack, then stance and motion. The result is
// read by VorrakCode.
int Multiplayer_VorrakSequenceCode() {
  const LocalMotion m = Motion();
  if (!m.Alive) return m.Crouched ? 6 : 4;
  if (m.Airborne) return 12;
  // Only the wristblade keeps an attack index here.
  const int index = m.Weapon == 11 ? BladeComboCount : -1;
  bool attacking = false;
  // Weapon 14 counts as attacking in state 2 alone; weapon 11 also in state 5, but not while its
  // combo count is -1.
  if (m.Weapon == 14)
    attacking = m.State == 2;
  else if (m.Weapon == 11)
    attacking = (m.State == 1 || m.State == 2 || m.State == 5) && index != -1;
  else
    attacking = m.State == 1 || m.State == 2;
  // Returned before the crouch test: the parity of the combo count already tells VorrakCode the
  // stance, odd codes playing type 13 and even ones type 14.
  if (attacking && m.Weapon == 11) return 40 + index;
  if (attacking && m.Weapon == 17 && index >= 0) return 20 + index;
  // Weapons 15 and 17 have attack codes for each stance. Another weapon's attack, such as weapon
  // 14's, leaves the plain motion code: standing still gives 2, where weapon 15 gives 8.
  const bool classed = attacking && (m.Weapon == 15 || m.Weapon == 17);
  if (m.Crouched) {
    if (classed) return m.Forward ? 11 : m.Backward ? 17 : 9;
    return m.Forward ? 1 : m.Backward ? 15 : 3;
  }
  if (classed) return m.Forward ? 10 : m.Backward ? 16 : 8;
  return m.Forward ? 0 : m.Backward ? 14 : TauntRunning() ? 13 : 2;
}

// Works out an attack column from the weapon state and then picks the row by stance and motion.
// The result is read by OzrakCode.
int Multiplayer_OzrakSequenceCode() {
  const LocalMotion m = Motion();
  // The dead code equals the standing one; the death itself is shown by a death sequence, not by a
  // code.
  if (!m.Alive) return 3;
  int attack = 0;
  // A bite target turns attack 1 into 4, whose codes are 18 or, for a crouched mover, 23.
  if (m.State == 1) attack = OzrakBiteTarget.Object ? 4 : 1;
  if (m.State == 4) attack = 2;
  if (m.State == 5) attack = 3;
  // In these rows column 0 is no attack and 1 to 4 are the attacks found above. Crouching forward
  // with state 4 reads CrouchForward[2], code 16.
  static constexpr int Airborne[5] = {9, 19, 20, 21, 18};
  static constexpr int CrouchForward[5] = {2, 6, 16, 17, 23};
  static constexpr int CrouchBack[5] = {26, 32, 30, 31, 23};
  static constexpr int CrouchStill[5] = {4, 5, 12, 13, 18};
  static constexpr int Forward[5] = {0, 7, 14, 15, 18};
  static constexpr int Back[5] = {25, 27, 28, 29, 18};
  static constexpr int Still[5] = {3, 1, 10, 11, 18};
  if (m.Airborne) return Airborne[attack];
  const StrategyBlock* player = Dynamics_PlayerObject();
  // m22 is 65536 on level ground, so a value below 50001 (about 0.76) means the body leans more
  // than some 40 degrees, as on a wall or steep slope.
  const bool tilted = player && player->DynPtr && player->DynPtr->Orientation.m22 < 50001;
  if (m.Crouched) {
    // The lean matters only to a crouched mover without an attack; with an attack the row's own
    // code is kept.
    if (m.Forward) return attack == 0 && tilted ? 24 : CrouchForward[attack];
    if (m.Backward) return attack == 0 && tilted ? 33 : CrouchBack[attack];
    return CrouchStill[attack];
  }
  if (m.Forward) return Forward[attack];
  if (m.Backward) return Back[attack];
  return attack == 0 && TauntRunning() ? 22 : Still[attack];
}

// ------------------------------------------------------------ codes to sequences

namespace {

constexpr Fixed Half = ONE_FIXED / 2;
constexpr Fixed OwnLength = -1;
constexpr Fixed QuickTween = ONE_FIXED / 16;
constexpr Fixed NormalTween = ONE_FIXED / 8;

// Null while no hierarchy is attached. Callers then skip the model but may still record state.
HModelController* ModelOf(NetGhostData* g) { return g && g->Controller.SectionRoot ? &g->Controller : nullptr; }

bool Playing(const HModelController* c, int type, int subtype) {
  return c->SequenceType == type && c->SequenceSubtype == subtype;
}

// Both flags go, since a tween under way keeps its looping in the second one.
void Once(HModelController* c) { c->Flags &= ~(HModelFlag_Looped | HModelFlag_LoopAfterTween); }

// Tweens into the sequence (when the model has it).
bool Tween(HModelController* c, int type, int subtype, Fixed length, bool looped = true, Fixed tween = NormalTween) {
  // A missing sequence leaves the model as it is and gives false, which lets a caller try a
  // plainer one, as the airborne and taunt codes do.
  if (!HModel_HasSequence(c, type, subtype)) return false;
  HModel_TweenToSequence(c, tween, type, subtype, length, looped ? 1 : 0);
  if (!looped) Once(c);
  return true;
}

// Like Tween but switches at once, with no blend from the pose before.
bool Start(HModelController* c, int type, int subtype, Fixed length, bool looped = true) {
  if (!HModel_HasSequence(c, type, subtype)) return false;
  HModel_SetSequence(c, type, subtype, length);
  if (!looped) Once(c);
  return true;
}

bool StartReversed(HModelController* c, int type, int subtype, Fixed length, bool looped = true) {
  if (!Start(c, type, subtype, length, looped)) return false;
  c->Flags |= HModelFlag_Backwards;
  // The timer starts at its top end because the sequence runs down from there; started at 0, a
  // backward run would have nothing left to play.
  c->Timer = 0xFFFF;
  return true;
}

bool TweenReversed(HModelController* c, int type, int subtype, Fixed length) {
  if (!HModel_HasSequence(c, type, subtype)) return false;
  HModel_TweenToSequenceReversed(c, NormalTween, type, subtype, length, 1);
  return true;
}

// The two pistols' fire deltas, pointed at their sequence and set playing.
void FireDelta(HModelController* c, bool left) {
  const char* name = left ? "FireLeft" : "FireRight";
  const int subtype = left ? 20 : 3;
  // A model without this pistol sequence gets no delta, and the shot shows in the body's sequence
  // alone.
  if (!HModel_HasSequence(c, 7, subtype)) return;
  HModelDelta* d = HModel_FindDeltaSequence(c, name);
  // The delta is added on the first shot and found by name on later ones, so repeated fire does
  // not pile up deltas.
  if (!d) d = HModel_AddDeltaSequence(c, name, 7, subtype, OwnLength);
  if (!d) return;
  HModel_SetDeltaSequence(d, 7, subtype, OwnLength);
  // Back to the start for each shot, or a second shot during the first would show nothing new.
  d->Timer = 0;
  d->Flags |= DeltaFlag_Playing | DeltaFlag_Active;
}

bool AtLeast40(int code) { return code >= 40; }

// A code that waits: while the previous one is of the set and its sequence
// runs, nothing changes (looping may be switched off so that it ends).
template <class Pred>
bool Waits(HModelController* c, int previous, Pred inSet, bool loopOff) {
  if (!inSet(previous) || HModel_SequenceFinished(c)) return false;
  if (loopOff) Once(c);
  return true;
}

bool AnyOf(int code, std::initializer_list<int> set) {
  for (int v : set)
    if (v == code) return true;
  return false;
}

// Returns false when the code waits (not applied).
bool MarineCode(HModelController* c, int previous, int code, int weapon, bool firing) {
  const bool two = weapon == 24;
  // These two weapons run with subtype 3 even when not firing; the others use subtype 0.
  const bool rifleRun = weapon == 2 || weapon == 22;
  switch (code) {
    case 0: {
      const int sub = two ? (firing ? 13 : 0) : rifleRun ? 3 : 0;
      // With weapon 24 a run already playing goes on undisturbed. Codes 0, 10 and 19 share these
      // sequences, so the change from a firing run to code 0 need not blend the run into itself.
      if (!(two && Playing(c, 5, sub))) Tween(c, 5, sub, Half);
      return true;
    }
    // The dead codes leave the model to the death sequence, but true is returned so that the code
    // is recorded.
    case 1: case 8:
      return true;
    // Code 18 is the second fire of weapon 24 and moves the left hand's delta, 4 the right's.
    // Other weapons restart the one firing sequence for either code.
    case 4: case 18:
      if (two) {
        Tween(c, 7, firing ? 40 : 0, Half);
        FireDelta(c, code == 18);
      } else {
        Start(c, 7, 3, ONE_FIXED);
      }
      return true;
    case 7:
      Tween(c, 6, two && firing ? 5 : 0, Half);
      return true;
    case 10: case 19:
      if (two) {
        Start(c, 5, firing ? 13 : 0, Half);
        FireDelta(c, code == 19);
      } else {
        Start(c, 5, 3, Half);
      }
      return true;
    case 11:
      // Waits for a crouched melee attack (an even code from 40 on) to end. After 42 this code
      // waits; after 41, a standing attack, it is applied at once.
      if (Waits(c, previous, [](int p) { return p >= 40 && p % 2 == 0; }, false)) return false;
      Tween(c, 8, two && firing ? 16 : 0, Half);
      return true;
    case 12:
      // The counterpart of code 11: here the odd, standing melee codes are waited for.
      if (Waits(c, previous, [](int p) { return p >= 40 && p % 2 == 1; }, false)) return false;
      Tween(c, 7, two && firing ? 40 : 0, Half);
      return true;
    case 13:
      // Played once, so the body holds its last frame in the air. A model without it falls back to
      // the looped standing sequence.
      if (!Tween(c, 7, 2, ONE_FIXED, false)) Tween(c, 7, 0, ONE_FIXED);
      return true;
    case 14:
      if (!Tween(c, 7, 31, 0x1e000, false)) Tween(c, 7, 0, ONE_FIXED);
      return true;
    case 15: case 17: case 20:
      if (two) {
        TweenReversed(c, 5, firing ? 13 : 0, Half);
        // Code 15 is walking back without fire; 17 moves the right hand's delta and 20 the left's.
        if (code != 15) FireDelta(c, code == 20);
      } else if (code == 15) {
        StartReversed(c, 5, rifleRun ? 3 : 0, ONE_FIXED);
      } else {
        StartReversed(c, 5, 3, Half);
      }
      return true;
    case 16:
      StartReversed(c, 6, two && firing ? 5 : 0, Half);
      return true;
    default:
      // A code outside the table (another machine's data) changes nothing.
      if (code < 40) return false;
      // Refused, not queued: AnimationCode keeps the running attack's code, so the next report of
      // this one still counts as a change and is tried again.
      if (Waits(c, previous, AtLeast40, false)) return false;
      {
        // Odd codes play type 7, even ones type 8, with subtype 3 unless replaced below: 41 gives
        // 7/3, 42 gives 8/13 and 43 gives 7/20.
        int type = code % 2 ? 7 : 8, sub = 3;
        if (code == 42) sub = 13;
        if (code == 43) sub = 20;
        Tween(c, type, sub, OwnLength, false, QuickTween);
      }
      return true;
  }
}

// Returns false when the code has to wait, as MarineCode does, which keeps the previous code on
// record.
bool VorrakCode(HModelController* c, int previous, int code) {
  switch (code) {
    case 0: case 1:
      // Code 0 waits for 10 and code 1 for 11, the same motion with an attack. Looping must go off
      // here because NetGhost_SelectWeaponAnim switches it on while the attack code repeats.
      if (Waits(c, previous, [code](int p) { return p == 10 + code; }, true)) return false;
      Tween(c, 11 + code, 0, Half);
      return true;
    case 2:
      // Waits for the standing attacks, 8 and the odd codes from 40 on; code 3 below does the same
      // for 9 and the even ones.
      if (Waits(c, previous, [](int p) { return p == 8 || (p >= 40 && p % 2 == 1); }, false)) return false;
      Tween(c, 13, 0, ONE_FIXED);
      return true;
    case 3:
      if (Waits(c, previous, [](int p) { return p == 9 || (p >= 40 && p % 2 == 0); }, false)) return false;
      Tween(c, 14, 0, ONE_FIXED);
      return true;
    // The pose is left to the death sequence; the code is still recorded.
    case 4: case 6:
      return true;
    case 8: case 9:
      Tween(c, code == 8 ? 13 : 14, 3, OwnLength, false);
      return true;
    case 10: case 11:
      // Started without looping, so one report gives one attack; repeated reports make it loop
      // through Reloop.
      Start(c, code == 10 ? 11 : 12, 3, Half, false);
      return true;
    case 12:
      // As with the marine, the standing sequence stands in when the model has no airborne one.
      if (!Tween(c, 13, 2, ONE_FIXED, false)) Tween(c, 13, 0, ONE_FIXED);
      return true;
    case 13:
      Tween(c, 13, 22, ONE_FIXED);
      return true;
    case 14: case 15:
      // 14 waits for 16 and 15 for 17, the backward attacks, again with looping switched off so
      // that the wait ends.
      if (Waits(c, previous, [code](int p) { return p == code + 2; }, true)) return false;
      StartReversed(c, code == 14 ? 11 : 12, 0, Half);
      return true;
    case 16: case 17:
      StartReversed(c, code == 16 ? 11 : 12, 3, Half, false);
      return true;
    case 20:
      Tween(c, 13, 3, OwnLength, false);
      return true;
    default:
      // The remaining codes below 40 land here too, numbers outside the table included; unlike in
      // MarineCode they are applied, not refused.
      if (code < 40) {
        Tween(c, 14, 3, OwnLength, false);
        return true;
      }
      // A new blade attack waits for the one before. Then 43 and 45 have sequences of their own,
      // other odd codes play 13/26 and even ones 14/3: 41 gives 13/26, 44 gives 14/3.
      if (Waits(c, previous, AtLeast40, false)) return false;
      if (code == 43)
        Tween(c, 13, 3, OwnLength, false, QuickTween);
      else if (code == 45)
        Tween(c, 13, 27, OwnLength, false, QuickTween);
      else if (code % 2 == 0)
        Tween(c, 14, 3, OwnLength, false, QuickTween);
      else
        Tween(c, 13, 26, OwnLength, false, QuickTween);
      return true;
  }
}

// Serves Ozrak players and creature ghosts alike. Attack codes that end by themselves are waited
// for with looping left alone; moving attacks have it switched off first.
bool OzrakCode(HModelController* c, int previous, int code) {
  // The captured list merely refers to the array made at the call, which lives until that call
  // ends. Waits uses it within the call, so the lambda must not be stored.
  auto waits = [&](std::initializer_list<int> set, bool loopOff) {
    return Waits(c, previous, [set](int p) { return AnyOf(p, set); }, loopOff);
  };
  switch (code) {
    case 0: case 14:
      if (waits({7, 15}, true)) return false;
      Tween(c, 0, 0, ONE_FIXED);
      return true;
    case 1: {
      // Code 1 waits even for itself. For a player ghost a held attack gets past the wait once the
      // sequence has finished, and then draws a new one below.
      if (waits({1, 11, 18}, false)) return false;
      static constexpr int Attacks[6] = {2, 20, 24, 25, 31, 32};
      // The cast to unsigned keeps the remainder within 0 to 5 even if the random number is
      // negative.
      Tween(c, 2, Attacks[uint32_t(Random_Next()) % 6], OwnLength, false);
      return true;
    }
    case 2: case 16:
      if (waits({6, 17}, true)) return false;
      Tween(c, 1, 0, ONE_FIXED);
      return true;
    case 3: case 10:
      // Standing waits for the standing attacks 1, 11 and 18; the crouched codes 4, 5, 12, 13 and
      // 23 wait for 5, 13 and 23 in the same way.
      if (waits({1, 11, 18}, false)) return false;
      Tween(c, 2, 0, ONE_FIXED);
      return true;
    case 4: case 12:
      if (waits({5, 13, 23}, false)) return false;
      Tween(c, 3, 0, ONE_FIXED);
      return true;
    case 5:
      if (waits({5, 13, 23}, false)) return false;
      Tween(c, 3, 4, ONE_FIXED, false);
      return true;
    case 6: case 17:
      // The same sequence as code 5, but looped and without a wait, since the attacker is moving.
      Tween(c, 3, 4, ONE_FIXED);
      return true;
    case 7: case 15:
      Tween(c, 0, 2, ONE_FIXED);
      return true;
    case 9: case 19: case 20: case 21:
      Tween(c, 0, 3, ONE_FIXED);
      return true;
    case 11: case 18:
      if (waits({1, 11, 18}, false)) return false;
      Tween(c, 2, code == 11 ? 21 : 3, ONE_FIXED, false);
      return true;
    case 13: case 23:
      if (waits({5, 13, 23}, false)) return false;
      Tween(c, 3, code == 13 ? 3 : 2, ONE_FIXED, false);
      return true;
    case 22:
      Tween(c, 2, 15, ONE_FIXED);
      return true;
    case 24:
      if (waits({6, 17}, true)) return false;
      Tween(c, 1, 14, ONE_FIXED);
      return true;
    case 25: case 28:
      if (waits({27, 29}, true)) return false;
      // Walking back has no sequence of its own: the forward one is run in reverse, here and in
      // the cases up to 33.
      StartReversed(c, 0, 0, ONE_FIXED);
      return true;
    case 26: case 30:
      if (waits({31, 32}, true)) return false;
      StartReversed(c, 1, 0, ONE_FIXED);
      return true;
    case 27: case 29:
      StartReversed(c, 0, 2, ONE_FIXED);
      return true;
    case 31: case 32:
      StartReversed(c, 3, 4, ONE_FIXED);
      return true;
    case 33:
      if (waits({31, 32}, true)) return false;
      StartReversed(c, 1, 14, ONE_FIXED);
      return true;
    // Codes without a case leave the model alone but return true, so they are recorded.
    default:
      return true;
  }
}

// Undoes Once for an attack whose code keeps coming.
void Reloop(HModelController* c) { c->Flags |= HModelFlag_Looped | HModelFlag_LoopAfterTween; }

}  // namespace

// The filter in front of NetGhost_UpdateWeaponAnim: it drops codes that would restart what already
// plays. Call the other function directly to apply a code regardless of repetition.
void NetGhost_SelectWeaponAnim(StrategyBlock* sb, int code, int firing) {
  NetGhostData* g = DataOf(sb);
  if (!g) return;
  HModelController* c = ModelOf(g);
  const int previous = g->AnimationCode;
  const bool repeated = code == previous;
  // Without a model this is false, so a repeated player code goes through and is merely recorded
  // again.
  const bool running = c && !HModel_SequenceFinished(c);
  switch (g->Kind) {
    case GhostKind_Marine:
      // A repeated marine code is dropped, except for weapons 22 and 24 while firing, where each
      // report has to restart the shot's sequence or delta.
      if (repeated && !((g->Weapon == 22 || g->Weapon == 24) && firing)) return;
      break;
    case GhostKind_Vorrak:
      if (repeated && running) {
        // While the attack code keeps coming the sequence loops; when another code follows, the
        // matching wait lets it run out.
        if (AnyOf(code, {10, 11, 16, 17})) Reloop(c);
        return;
      }
      // 4 and 6 are the dead codes; after 5 or 7 they are ignored and the recorded code stays.
      if ((code == 4 && previous == 5) || (code == 6 && previous == 7)) return;
      break;
    case GhostKind_Ozrak:
      if (repeated && running) {
        if (AnyOf(code, {6, 7, 15, 17, 27, 29, 31, 32})) Reloop(c);
        return;
      }
      break;
    case GhostKind_Creature:
      // Creatures replay nothing on a repeated code, even after the sequence has ended.
      if (repeated) return;
      break;
    default:
      return;
  }
  NetGhost_UpdateWeaponAnim(sb, code, firing);
}

void NetGhost_UpdateWeaponAnim(StrategyBlock* sb, int code, int firing) {
  NetGhostData* g = DataOf(sb);
  if (!g) return;
  HModelController* c = ModelOf(g);
  // Without a model the code counts as applied, so AnimationCode still follows the reports.
  bool applied = true;
  if (c) {
    switch (g->Kind) {
      case GhostKind_Marine: applied = MarineCode(c, g->AnimationCode, code, g->Weapon, firing != 0); break;
      case GhostKind_Vorrak: applied = VorrakCode(c, g->AnimationCode, code); break;
      case GhostKind_Ozrak: case GhostKind_Creature: applied = OzrakCode(c, g->AnimationCode, code); break;
      default: return;
    }
  }
  // A code that had to wait is not recorded; the next call then still compares against the
  // sequence that is really playing.
  if (applied) g->AnimationCode = code;
}

// ------------------------------------------------------------ weapon and elevation

int32_t NetGhost_ElevationTimer(int elevation) {
  // A full turn is 4096. The mask and the next line fold the angle to -1024 at the lowest
  // half-turn edge and beyond: -100 becomes 3996 and then -100 again, which gives (924 * 32) =
  // 29568.
  int e = elevation & 4095;
  if (e > 1024) e -= 4096;
  // Anything past straight up or down would run the timer out of its range.
  if (e < -1024) e = -1024;
  if (e > 1024) e = 1024;
  // Level gives 32768, the middle of the delta. Straight up or down at +1024 would give 65536, so
  // the next line caps it at 65535.
  const int32_t timer = (e + 1024) * 32;
  return timer > 65535 ? 65535 : timer;
}

namespace {

// Type -1 stands for no elevation; NetGhost_SetWeaponAndElevation then switches the delta off.
struct DeltaChoice {
  int Type = -1, Subtype = 0;
};

// The elevation delta has to fit the body's sequence. For weapon 24 the subtype now playing
// decides, not the firing flag, because a firing body may still be running.
DeltaChoice MarineElevation(const HModelController* c, int code, int weapon, bool* loopOff) {
  const bool two = weapon == 24;
  auto body = [c](int sub) { return c->SequenceSubtype == sub; };
  // Weapon 6 fires without an elevation delta, and its body sequence is kept from looping.
  if (weapon == 6 && (code == 4 || code == 10 || code == 17)) {
    *loopOff = true;
    return {};
  }
  switch (code) {
    case 0: case 15: case 10: case 17:
      if (two && body(13)) return {7, 41};
      // Models without a running elevation borrow the standing one, 7/4; the crouched case below
      // borrows 8/4.
      return HModel_HasSequence(c, 5, 4) ? DeltaChoice{5, 4} : DeltaChoice{7, 4};
    case 7: case 16:
      if (two && body(5)) return {8, 17};
      return HModel_HasSequence(c, 6, 4) ? DeltaChoice{6, 4} : DeltaChoice{8, 4};
    case 11:
      if (two && body(16)) return {8, 17};
      return {8, 4};
    // Among these are the dead codes 1 and 8 and the taunt 14, which do not follow the aim.
    case 1: case 2: case 5: case 6: case 8: case 9: case 14:
      return {};
    default:  // 3, 4, 12, 13 and everything above 17
      if (two && body(40)) return {7, 41};
      return {7, 4};
  }
}

// Crouched motion codes take 14/4; the dead codes and the taunt get none.
DeltaChoice VorrakElevation(int code) {
  if (AnyOf(code, {1, 3, 9, 11, 15, 17})) return {14, 4};
  if (AnyOf(code, {4, 5, 6, 7, 13})) return {};
  return {13, 4};
}

// Follows the crouched and upright poses of OzrakCode; airborne, bite and taunt codes such as 9,
// 18 and 22 get no elevation.
DeltaChoice OzrakElevation(int code) {
  if (AnyOf(code, {2, 4, 5, 6, 12, 13, 16, 17, 23, 24, 26, 30, 31, 32, 33})) return {3, 6};
  if (AnyOf(code, {8, 9, 18, 19, 20, 21, 22})) return {};
  return {2, 17};
}

}  // namespace

void NetGhost_SetWeaponAndElevation(StrategyBlock* sb, int weapon, int elevation) {
  NetGhostData* g = DataOf(sb);
  if (!g) return;
  // The model is rebuilt only on a change of weapon, and before the delta is looked up, since the
  // lookup must find the delta of the model that stays.
  if ((g->Kind == GhostKind_Marine || g->Kind == GhostKind_Vorrak) && g->Weapon != weapon) {
    if (g->Kind == GhostKind_Marine)
      NetGhost_SetupMarineModel(sb, weapon);
    else
      NetGhost_SetupVorrakModel(sb, weapon);
  } else if (g->Kind == GhostKind_Ozrak && g->Weapon == -1) {
    // The Ozrak's model does not depend on the weapon, so this runs just while none has been
    // recorded.
    NetGhost_SetupOzrakModel(sb, 0);
  }
  HModelController* c = ModelOf(g);
  HModelDelta* d = c ? HModel_FindDeltaSequence(c, "Elevation") : nullptr;
  if (!d) return;
  // The timer is used as a position, not as a clock: it picks the frame of the delta that matches
  // the aim.
  d->Timer = NetGhost_ElevationTimer(elevation);
  bool loopOff = false;
  DeltaChoice choice;
  switch (g->Kind) {
    case GhostKind_Marine: choice = MarineElevation(c, g->AnimationCode, g->Weapon, &loopOff); break;
    case GhostKind_Vorrak: choice = VorrakElevation(g->AnimationCode); break;
    case GhostKind_Ozrak: choice = OzrakElevation(g->AnimationCode); break;
    default: return;
  }
  if (loopOff) Once(c);
  if (choice.Type >= 0 && HModel_HasSequence(c, choice.Type, choice.Subtype)) {
    if (d->Type != choice.Type || d->Subtype != choice.Subtype) {
      // Kept across the switch, so that the aim worked out above holds whatever the call does to
      // the timer.
      const int32_t timer = d->Timer;
      HModel_SetDeltaSequence(d, choice.Type, choice.Subtype, ONE_FIXED);
      d->Timer = timer;
    }
    d->Flags |= DeltaFlag_Active;
  } else {
    // Switched off but not removed, so the next code with an elevation can turn it on again.
    d->Flags &= ~DeltaFlag_Active;
  }
}

// ------------------------------------------------------------ muzzle flashes

void NetGhost_RemoveMuzzleFlash(NetGhostData* g) {
  // The pointer is cleared after the flash is destroyed, so a second call does nothing.
  if (!g || !g->MuzzleFlash) return;
  MuzzleFlash_Destroy(g->MuzzleFlash);
  g->MuzzleFlash = nullptr;
}

namespace {

// The section of the ghost's model named for the muzzle (the left hand's
// or the right's), searched once for each model and tree change: a firing
// ghost asks on every report.
HModelSection* MuzzleNamed(NetGhostData* g, const HModelController* c, bool left) {
  // A new root or a change in HModel_TreeEdits renews the search. A name that was not found is
  // remembered as well, as null.
  if (g->MuzzleFoundRoot != c->SectionRoot || g->MuzzleFoundEdits != HModel_TreeEdits) {
    g->MuzzleFound[0] = HModel_FindSectionByName(c->SectionRoot, "dum flash");
    g->MuzzleFound[1] = HModel_FindSectionByName(c->SectionRoot, "dum L flash");
    g->MuzzleFoundRoot = c->SectionRoot;
    g->MuzzleFoundEdits = HModel_TreeEdits;
  }
  return g->MuzzleFound[left ? 1 : 0];
}

}  // namespace

// Mode 0 ends the flash, 2 prefers the left hand's muzzle, and 3 moves a flash that exists but
// makes none; other values use the right hand's muzzle.
void NetGhost_UpdateMuzzleFlash(StrategyBlock* sb, int mode) {
  NetGhostData* g = DataOf(sb);
  if (!g) return;
  if (g->Kind != GhostKind_Marine) {
    g->MuzzleFlash = nullptr;
    return;
  }
  HModelController* c = ModelOf(g);
  if (mode == 0) {
    // A flash lasts at least the frame it was made in.
    if (g->MuzzleFlash && g->FlashFrame != FrameCounter) NetGhost_RemoveMuzzleFlash(g);
    return;
  }
  if (!c) return;
  HModelSection* muzzle = nullptr;
  if (mode == 2) muzzle = MuzzleNamed(g, c, true);
  // Also the way out for mode 2 on a model with no left muzzle.
  if (!muzzle) muzzle = MuzzleNamed(g, c, false);
  if (!muzzle) return;
  // Remembered for NetGhost_UpdateWeaponSound, which emits weapon 3's flame from this section.
  g->MuzzleSection = muzzle;
  // Has to come before the section's world position and orientation are read below.
  if (sb->DynPtr) PROVEHMODEL_FAR(c, sb);
  if (g->MuzzleFlash) {
    MuzzleFlash_Move(g->MuzzleFlash, &muzzle->WorldPosition, &muzzle->WorldOrientation);
    return;
  }
  if (mode == 3) return;
  // Noted so that a mode 0 later in this frame leaves the new flash alone.
  g->FlashFrame = FrameCounter;
  const int kind = g->Weapon == 2 ? 1 : g->Weapon == 23 ? 6 : 2;
  g->MuzzleFlash = MuzzleFlash_Create(&muzzle->WorldPosition, &muzzle->WorldOrientation, kind);
}

namespace {

// Built from the yaw alone, so pitch and roll do not move the muzzle. The place is 500 units along
// the facing, with 200 taken off y: at yaw 0 that is z + 500.
void SentryMuzzle(const StrategyBlock* sb, Vector* at, Matrix* m) {
  const DynBlock* d = sb->DynPtr;
  const Euler e = {0, d->Angles.y, 0};
  Matrix_FromEuler(&e, m);
  *at = d->Position;
  at->x += Fixed_Mul(m->m31, 500);
  at->z += Fixed_Mul(m->m33, 500);
  at->y -= 200;
}

}  // namespace

// Can be called on each report: a flash that exists is moved, and switching off twice does no
// harm.
void NetGhost_SetSentryMuzzleFlash(StrategyBlock* sb, int on) {
  NetGhostData* g = DataOf(sb);
  if (!g || !sb->DynPtr) return;
  if (!on) {
    NetGhost_RemoveMuzzleFlash(g);
    return;
  }
  Vector at;
  Matrix m;
  SentryMuzzle(sb, &at, &m);
  if (g->MuzzleFlash)
    MuzzleFlash_Move(g->MuzzleFlash, &at, &m);
  else
    g->MuzzleFlash = MuzzleFlash_Create(&at, &m, 2);
}

// Starts the loop only when no handle is held, and plays the closing sound only when a loop was
// running, so repeated calls with the same value stay quiet.
void NetGhost_SetSentryFiringSound(StrategyBlock* sb, int on) {
  NetGhostData* g = DataOf(sb);
  if (!g || !sb->DynPtr) return;
  int32_t& h = g->SoundHandles[0];
  const Vector* at = &sb->DynPtr->Position;
  if (on) {
    if (h == -1) GameSound_Start(83, "del", at, &h);
  } else if (h != -1) {
    GameSound_Halt(h);
    h = -1;
    GameSound_Start(84, "d", at);
  }
}

// ------------------------------------------------------------ weapon sounds

namespace {

// Starts the loop once and from then on just moves it. The sound and pitch arguments count at the
// start only.
void Loop(int32_t* h, int sound, const Vector* at, int pitch = 0) {
  if (*h != -1) {
    GameSound_MoveTo(*h, at);
    return;
  }
  GameSound_Start(sound, "delp", at, h, pitch);
}

void Stop(int32_t* h) {
  if (*h != -1) GameSound_Halt(*h);
  *h = -1;
}

void Play(int sound, const Vector* at) { GameSound_Start(sound, "d", at); }

}  // namespace

// Handles[0] holds the ghost's one weapon loop, -1 when silent. Single shots are played anew on
// each call with firing set, so the caller decides how often a shot is heard.
void NetGhost_UpdateWeaponSound(StrategyBlock* sb, int weapon, int firing, int second) {
  NetGhostData* g = DataOf(sb);
  if (!g || !sb->DynPtr || !NetGhost_IsPlayerKind(g->Kind)) return;
  const Vector* at = &sb->DynPtr->Position;
  int32_t* h = &g->SoundHandles[0];
  switch (weapon) {
    case 0:
      if (firing) {
        Loop(h, 7, at);
      } else {
        // The closing sound needs a loop that was running, so it must be asked for before Stop
        // clears the handle.
        if (*h != -1) Play(8, at);
        Stop(h);
        if (second) Play(72, at);
      }
      break;
    case 1: case 22: case 24:
      Stop(h);
      // The second fire sounds like the first; weapon 1 has none.
      if (firing || (second && weapon != 1)) Play(79, at);
      break;
    case 2:
      // One of sounds 80 to 82 with a pitch from -128 to 127. The random numbers are drawn on each
      // firing call, but only those of the call that starts the loop are heard.
      if (firing)
        Loop(h, 80 + int(uint32_t(Random_Next()) % 3), at, int(Random_Next() & 255) - 128);
      else
        Stop(h);
      break;
    case 3:
      if (firing) {
        Loop(h, 76, at);
        // The section comes from NetGhost_UpdateMuzzleFlash and is null until that has found one;
        // then there is sound but no flame.
        if (g->MuzzleSection) Flame_EmitRemote(&g->MuzzleSection->WorldPosition, &g->MuzzleSection->WorldOrientation);
      } else {
        Stop(h);
      }
      break;
    case 5: Stop(h); if (firing) Play(144, at); break;
    case 6: Stop(h); if (firing) Play(78, at); break;
    case 7:
      if (firing) {
        Loop(h, 88, at);
      } else {
        if (*h != -1) Play(87, at);
        Stop(h);
      }
      break;
    case 12:
      // Started again only when no handle is held, so held fire does not restart it.
      if (firing && *h == -1) GameSound_Start(2, "de", at, h);
      break;
    case 13: Stop(h); if (firing) Play(5, at); break;
    case 20: Stop(h); if (firing) Play(49, at); break;
    case 23:
      if (firing) {
        // One sound per press: the flag is set with the shot and cleared when firing ends. Reports
        // of 1, 1, 0, 1 are heard twice.
        if (!(g->Flags & GhostFlag_OneShotSounded)) {
          Stop(h);
          Play(189, at);
          g->Flags |= GhostFlag_OneShotSounded;
        }
      } else {
        Stop(h);
        g->Flags &= ~GhostFlag_OneShotSounded;
      }
      break;
    case 11: case 17: case 18: case 19:
      break;
    default:
      // Ends a loop left over from the weapon held before.
      Stop(h);
      break;
  }
}

void NetGhost_SetVorrakCloak(StrategyBlock* sb, int level) {
  NetGhostData* g = DataOf(sb);
  if (!g || g->Kind != GhostKind_Vorrak) return;
  // Only the step between zero and non-zero makes a sound; a change from level 1 to 2 is stored
  // silently.
  const bool was = g->Cloaked != 0, now = level != 0;
  g->Cloaked = level;
  if (was != now && sb->DynPtr) Play(now ? 162 : 163, &sb->DynPtr->Position);
}

void NetGhost_PlaySoundAt(int sound, const Vector* position, int ranged) {
  if (!position || sound < 0) return;
  // A ranged sound passes a record with its own inner and outer range in place of a bare position.
  if (ranged) {
    SoundPositionRecord where{};
    where.Position = *position;
    where.InnerRange = 20000;
    where.OuterRange = 40000;
    GameSound_Start(sound, "n", &where);
  } else {
    GameSound_Start(sound, "d", position);
  }
}

// ------------------------------------------------------------ deaths

namespace {

// The impulse goes with the velocity, so a push still pending cannot move the body; gravity is
// then left to act on it.
void Stand(DynBlock* d) {
  d->Velocity = d->Impulse = {0, 0, 0};
  d->OrientMode = 0;
  d->Flags |= DynFlag_SceneryOnly | DynFlag_WorldGravity | DynFlag_NotProcessed | DynFlag_Gravity;
}

// Takes ghost kinds 1 to 3, as held in SubKind2 and in CorpseStatus::Kind, not the species 0 to 2
// that ChooseDeath uses.
const DeathSequence* SpeciesTable(int species) {
  switch (species) {
    case 1: return MarineDeathTable;
    case 2: return VorrakDeathTable;
    case 3: return OzrakDeathTable;
    default: return nullptr;
  }
}

// The entry's sequence on the model: a marine or Vorrak entry of the
// template swaps the sections to the "Template" hierarchy's.
void PlayDeathEntry(StrategyBlock* sb, HModelController* c, int species, const DeathSequence* entry) {
  if (!c || !c->SectionRoot || !entry) return;
  if (species == 1 || species == 2) {
    HModelSectionTemplate* tmpl = NetGhost_FindHierarchy(species == 1 ? "hnpcmarine" : "hnpcvorrak", "Template");
    // An entry flagged for the template swaps the shapes. A marine without the flag loses the
    // sections the template lacks, and a Vorrak without it stays as it is.
    if (tmpl && (entry->ModelWord & DeathModel_Template))
      HModel_SwapShapeSet(sb, c, tmpl, 0, 0, 0);
    else if (tmpl && species == 1)
      HModel_RemoveMissingSections(sb, c, tmpl, 0);
  }
  if (HModel_HasSequence(c, entry->SequenceType, entry->SequenceSubtype)) {
    // A tween time of 0 or less sets the sequence at once.
    if (entry->TweenTime > 0)
      HModel_TweenToSequence(c, entry->TweenTime, entry->SequenceType, entry->SequenceSubtype, entry->Length, 0);
    else
      HModel_SetSequence(c, entry->SequenceType, entry->SequenceSubtype, entry->Length);
    // Without looping the body stays in the last frame of its death.
    c->Flags &= ~(HModelFlag_Looped | HModelFlag_LoopAfterTween);
  }
  if ((entry->MatchWord & DeathMatch_E) && sb->DynPtr) GameSound_Start(181, "d", &sb->DynPtr->Position);
}

}  // namespace

void NetGhost_KillCreature(StrategyBlock* sb, int32_t deathId, Fixed fadeTime, Fixed severChance) {
  NetGhostData* g = DataOf(sb);
  // A second death report for the same ghost is ignored, so neither the sequence nor the fade
  // starts over.
  if (!g || g->Kind == GhostKind_Corpse) return;
  // A parked ghost is removed outright, with no corpse and no sound.
  if (g->Flags & GhostFlag_Parked) {
    NetGhost_Remove(sb);
    return;
  }
  const DeathSequence* entry = DeathSequence_FindById(OzrakDeathTable, deathId);
  NetGhost_StopSounds(g);
  NetGhost_RemoveMuzzleFlash(g);
  // Shift the old value before it is overwritten: SubKind1 keeps what SubKind2 held, and SubKind2
  // now says what the corpse was.
  g->SubKind1 = g->SubKind2;
  g->SubKind2 = GhostKind_Creature;
  g->Kind = GhostKind_Corpse;
  g->EffectTimer = fadeTime;
  HModelController* c = ModelOf(g);
  // The elevation delta would otherwise go on bending the body by its last aim.
  if (c) HModel_FreeDeltaSequences(c);
  if (entry) NetGhost_SetSequence(sb, entry->SequenceType, entry->SequenceSubtype, entry->Length, entry->TweenTime);
  if (c) {
    Once(c);
    c->Flags &= ~HModelFlag_LoopAfterTween;
  }
  if (sb->DynPtr) Stand(sb->DynPtr);
  if (severChance > 0 && c && sb->DynPtr) {
    Ozrak_PlayDismemberVoice(&sb->DynPtr->Position);
    // The chance is capped at ONE_FIXED; 0 or less skips both the voice and the severing.
    HModel_SeverRandomSections(sb, c->SectionRoot, severChance > ONE_FIXED ? ONE_FIXED : severChance);
  }
  if (entry && (entry->MatchWord & DeathMatch_E) && sb->DynPtr) GameSound_Start(181, "d", &sb->DynPtr->Position);
}

// Turns a player's ghost into its corpse but picks no sequence. NetGhost_PlayDeathSequence must
// come after it, as it accepts corpses only.
void NetGhost_KillPlayer(StrategyBlock* sb, int32_t corpseId) {
  NetGhostData* g = DataOf(sb);
  if (!g) return;
  if (!NetGhost_IsPlayerKind(g->Kind)) {
    NetGhost_Remove(sb);
    return;
  }
  if (sb->DynPtr) Stand(sb->DynPtr);
  NetGhost_StopSounds(g);
  NetGhost_RemoveMuzzleFlash(g);
  // Copied before Kind is overwritten; NetGhost_PlayDeathSequence finds its table by it.
  g->SubKind2 = g->Kind;
  g->Kind = GhostKind_Corpse;
  g->SubKind1 = -1;
  g->ObjectId = corpseId;
  g->EffectTimer = 10 * ONE_FIXED;
  if (HModelController* c = ModelOf(g)) HModel_FreeDeltaSequences(c);
}

// Does nothing on a ghost that is not yet a corpse or for an id the table lacks; the body then
// keeps its pose.
void NetGhost_PlayDeathSequence(StrategyBlock* sb, int deathId) {
  NetGhostData* g = DataOf(sb);
  if (!g || g->Kind != GhostKind_Corpse) return;
  const DeathSequence* table = SpeciesTable(g->SubKind2);
  const DeathSequence* entry = table ? DeathSequence_FindById(table, deathId) : nullptr;
  if (!entry) return;
  PlayDeathEntry(sb, ModelOf(g), g->SubKind2, entry);
}

// The same lookup for a real corpse, behaviour type 57, whose model and kind lie in its
// CorpseStatus.
void PlayerCorpse_PlayDeathSequence(StrategyBlock* corpse, int deathId) {
  auto* c = corpse && corpse->BehaviourType == 57 ? static_cast<CorpseStatus*>(corpse->DataPtr) : nullptr;
  if (!c) return;
  const DeathSequence* table = SpeciesTable(c->Kind);
  const DeathSequence* entry = table ? DeathSequence_FindById(table, deathId) : nullptr;
  if (!entry) return;
  c->Death = entry;
  PlayDeathEntry(corpse, &c->Model, c->Kind, entry);
}

// Grades a death from 0 to 3 for ChooserArgs. Species here counts from 0: marine, Vorrak, Ozrak.
int PlayerDeath_DamageClass(const DamageProfile* profile, Fixed multiplier, int species) {
  if (!profile) return 0;
  const int total = DamageProfile_Total(profile);
  const int kind = int(profile->EffectBits & Effect_BlastKind);
  // Scales the total by the 16.16 multiplier and splits at 20: a total of 30 at 1.0 gives 30 and
  // class 2, a total of 10 at 1.5 gives 15 and class 0.
  if (kind == 1) return int((int64_t(multiplier & 0x1ffff) * total) >> 16) <= 20 ? 0 : 2;
  if (kind == 2 || kind == 6) return 3;
  // The marine's rule reads "above 60", kept as the rule has it.
  const bool small = species == 0 ? total > 60 : total < 40;
  // Beyond this point come hits with a multiplier of at least 2.0. The test on FrameTime also
  // guards the division below.
  if (!small || multiplier < 2 * ONE_FIXED || FrameTime <= 0) return 0;
  // Damage per second, in 64 bits so the product fits. A total of 10 at 2.0 (131072) in a frame of
  // 3276 gives 400: class 1 for an Ozrak, 0 for a Vorrak.
  const int64_t perSecond = int64_t(total) * multiplier / FrameTime;
  if (species == 2) return perSecond <= 250 ? 0 : perSecond <= 700 ? 1 : 2;
  return perSecond <= 500 ? 0 : 2;
}

namespace {

struct DeathArgs {
  int Severity = 0;
  // Two pairs of bits: x above 0 gives 8, otherwise 4; z above 0 gives 2, otherwise 1. So 10 is
  // both above 0 and 5 neither; 0 means no direction was given.
  int Quadrant = 0;
  int C = 0, D = 0, E = 0;
};

// True when amount n is non-zero and the other five are zero; a profile with no damage at all
// gives false.
bool OnlyAmount(const DamageProfile* p, int n) {
  for (int i = 0; i < 6; ++i)
    if ((i == n) != (p->Amount[i] != 0)) return false;
  return true;
}

// species 0 marine, 1 Vorrak, 2 Ozrak.
DeathArgs ChooserArgs(StrategyBlock* corpse, const DamageProfile* profile, Fixed multiplier, const Vector* direction,
                      int species) {
  DeathArgs a;
  const int cls = PlayerDeath_DamageClass(profile, multiplier, species);
  // The profile's own severity bits are added to the class, and the state of the chest adds up to
  // 2 more.
  a.Severity = cls + int((profile->EffectBits & Effect_DeathSeverity) >> 6);
  const auto* c = corpse && corpse->BehaviourType == 57 ? static_cast<CorpseStatus*>(corpse->DataPtr) : nullptr;
  const HModelSection* chest =
      c && c->Model.SectionRoot ? HModel_FindSectionByName(c->Model.SectionRoot, "chest") : nullptr;
  // A missing chest, which includes a missing corpse or model, adds 2: class 2 with no profile
  // bits becomes 4.
  if (!chest)
    a.Severity += 2;
  else if ((chest->Flags & 12) == 12)
    a.Severity += 1;
  if (direction) a.Quadrant = direction->x > 0 ? (direction->z > 0 ? 10 : 9) : (direction->z > 0 ? 6 : 5);
  a.D = PlayerStatusPtr && PlayerStatusPtr->Crouched ? 1 : 0;
  if (species == 0) {
    // A marine must be burning as well as hit by amount 3 alone; for the Vorrak below the amount
    // is enough.
    if (PlayerStatusPtr && PlayerStatusPtr->BurnTimer > 0 && OnlyAmount(profile, 3))
      a.C = 1;
    else if (OnlyAmount(profile, 4))
      a.E = 1;
  } else if (species == 1) {
    a.C = OnlyAmount(profile, 3) ? 1 : 0;
  }
  return a;
}

const HModelController* CorpseModel(StrategyBlock* corpse) {
  const auto* c = corpse && corpse->BehaviourType == 57 ? static_cast<CorpseStatus*>(corpse->DataPtr) : nullptr;
  return c && c->Model.SectionRoot ? &c->Model : nullptr;
}

// The species' chooser with what the death comes to.
int ChooseDeath(StrategyBlock* corpse, const DamageProfile* profile, Fixed multiplier, const Vector* direction,
                int species) {
  using Chooser = const DeathSequence* (*)(const HModelController*, const HModelSectionTemplate*, uint32_t, uint32_t,
                                           int32_t, int32_t, int, int, int);
  // These three arrays share the species index 0 to 2. It is not checked, so callers must pass one
  // of those values.
  static constexpr Chooser Choosers[3] = {MarineDeath_ChooseSequence, VorrakDeath_ChooseSequence,
                                          OzrakDeath_ChooseSequence};
  static constexpr const DeathSequence* Tables[3] = {MarineDeathTable, VorrakDeathTable, OzrakDeathTable};
  static constexpr const char* Files[3] = {"hnpcmarine", "hnpcvorrak", nullptr};
  // With no profile there is nothing to judge by, and the table's first entry is used.
  if (!profile) return Tables[species]->Id;
  const DeathArgs a = ChooserArgs(corpse, profile, multiplier, direction, species);
  HModelSectionTemplate* tmpl = Files[species] ? NetGhost_FindHierarchy(Files[species], "Template") : nullptr;
  const DeathSequence* row =
      Choosers[species](CorpseModel(corpse), tmpl, 0, 0, a.Severity, a.Quadrant, a.C, a.D, a.E);
  // The id rather than the row is returned, since it can be looked up again in the same table for
  // a corpse or a ghost; 0 when the chooser finds no row.
  return row ? row->Id : 0;
}

}  // namespace

int PlayerDeath_ChooseMarineSequence(StrategyBlock* corpse, const DamageProfile* profile, Fixed multiplier,
                                     const Vector* direction) {
  return ChooseDeath(corpse, profile, multiplier, direction, 0);
}

int PlayerDeath_ChooseVorrakSequence(StrategyBlock* corpse, const DamageProfile* profile, Fixed multiplier,
                                     const Vector* direction) {
  return ChooseDeath(corpse, profile, multiplier, direction, 1);
}

int PlayerDeath_ChooseOzrakSequence(StrategyBlock* corpse, const DamageProfile* profile, Fixed multiplier,
                                    const Vector* direction) {
  return ChooseDeath(corpse, profile, multiplier, direction, 2);
}

// ------------------------------------------------------------ the local corpse

namespace {

// A dead Vorrak lies with the weapon it held; any other, the wristblade.
const char* VorrakCorpseHierarchy(int weapon) { return weapon == 17 ? "vorr with wristblade" : NetGhost_VorrakHierarchy(weapon); }

}  // namespace

// Builds a body where the local player stands, in its pose and with its weapon's model. Gives null
// when a block or the memory cannot be had; without a model the body is still returned.
StrategyBlock* MakePlayerCorpse() {
  StrategyBlock* player = hudweapon::PlayerObject();
  PlayerStatus* p = PlayerStatusPtr;
  if (!player || !player->DynPtr || !p) return nullptr;
  // A species outside 0 to 2 is treated as a marine.
  const int species = Kez.PlayerSpecies >= 0 && Kez.PlayerSpecies <= 2 ? Kez.PlayerSpecies : 0;
  StrategyBlock* sb = StrategyBlock_Take();
  if (!sb) return nullptr;
  DynBlock* d = DynBlock_Take(0);
  void* data = AllocMem(sizeof(CorpseStatus));
  if (!d || !data) {
    // These are handed back by hand, because the strategy block does not point to them yet.
    if (d) DynBlock_Return(d);
    FreeMem(data);
    StrategyBlock_Destroy(sb);
    return nullptr;
  }
  sb->BehaviourType = 57;
  StrategyBlock_NewName(sb);
  const DynBlock* from = player->DynPtr;
  d->Flags |= DynFlag_Gravity | DynFlag_WorldGravity | DynFlag_IgnorePlayer;
  // The previous place is set as well, so the body does not seem to have moved there in its first
  // frame.
  d->Position = d->PrevPosition = from->Position;
  d->Orientation = d->PrevOrientation = from->Orientation;
  d->Angles = from->Angles;
  d->Velocity = d->Impulse = {0, 0, 0};
  sb->DynPtr = d;
  sb->containingModule = player->containingModule;
  sb->NearFarManaged = 1;

  // The memory comes raw from AllocMem, so the record is constructed in it to get its default
  // values.
  auto* c = new (data) CorpseStatus{};
  sb->DataPtr = c;
  c->Lifetime = 10 * ONE_FIXED;
  c->SecondTimer = ONE_FIXED / 4;
  // -1 marks a sound handle as unused.
  c->VoiceSound = c->HeadSound = c->BurningSound = c->DeathSound = -1;
  c->SelfDestructCountdown = -1;
  // Stored as 1 to 3, the numbering SpeciesTable expects.
  c->Kind = species + 1;

  const int32_t weapon = p->CurrentSlot >= 0 && p->CurrentSlot < NumWeaponSlots ? p->Slots[p->CurrentSlot].WeaponId : -1;
  const char* file = species == 0 ? "hnpcmarine" : species == 1 ? "hnpcvorrak" : "hnpcozrak";
  const char* hierarchy = species == 0   ? NetGhost_MarineHierarchy(weapon)
                          : species == 1 ? VorrakCorpseHierarchy(weapon)
                                         : "ozrak";
  if (HModelSectionTemplate* root = NetGhost_FindHierarchy(file, hierarchy)) {
    if (HModel_Attach(&c->Model, root)) {
      // A first pose, held without looping until PlayerCorpse_PlayDeathSequence sets the real one.
      const int type = species == 0 ? 7 : species == 1 ? 13 : 2;
      const int subtype = species == 1 ? 4 : 0;
      HModel_SetSequence(&c->Model, type, subtype, ONE_FIXED);
      c->Model.Flags &= ~(HModelFlag_Looped | HModelFlag_LoopAfterTween);
      if (species == 0) NetGhost_ApplyMarineSkin(&c->Model, LocalDPID);
    }
  }
  c->Hits = HitTable_FindByName(species == 0 ? "marine with assault rifle" : species == 1 ? "vorrak" : "ozrak");
  // Only a marine leaves a weapon behind. The others are told the pickup's name only if the pickup
  // could be made.
  if (species == 0 && weapon >= 0) {
    if (StrategyBlock* dropped = Pickup_MakeForDroppedWeapon(&d->Position, weapon, nullptr))
      NetMsg_AddDroppedWeapon(&dropped->Name, weapon, &d->Position);
  }

  Corpse_MakeNear(sb);
  if (sb->DisplayPtr) sb->DisplayPtr->Flags |= 4;
  if (player->Damage.Status & 1) {
    // The player's burning loop goes on from the body.
    sb->Damage.Status |= 1;
    c->BurningSound = p->BurnSound;
    // The handle moves to the corpse instead of being shared, so the sound keeps a single owner.
    p->BurnSound = -1;
  }
  return sb;
}


// ------------------------------------------------------------ the mirror self

namespace {

// The blocks are held by value, not taken from the pools; just the model and the muzzle flash need
// releasing.
struct MirrorSelfRecord {
  StrategyBlock Object{};
  DynBlock Dynamics{};
  DisplayBlock Display{};
  NetGhostData Data{};
  bool Ready = false;
};
MirrorSelfRecord Mirror;

}  // namespace

int IsDemoLevel() {
  for (const char* name : {"e3demo", "e3demosp", "derelict"})
    if (strcasecmp(CurrentLevelName, name) == 0) return 1;
  return 0;
}

// Can be called repeatedly and before any setup: the flash, the model and the flag are each
// cleared after use.
void MirrorSelf_Release() {
  if (Mirror.Ready) NetGhost_RemoveMuzzleFlash(&Mirror.Data);
  if (Mirror.Data.Controller.SectionRoot) HModel_Release(&Mirror.Data.Controller);
  Mirror.Data.Controller = HModelController{};
  Mirror.Display.HModel = nullptr;
  Mirror.Ready = false;
}

// Whether the mirror self is set up (its model or not).
int MirrorSelf_IsSetUp() { return Mirror.Ready ? 1 : 0; }
// Null also when the setup ran but found no model, which MirrorSelf_IsSetUp does not tell.
const HModelController* MirrorSelf_Model() {
  return Mirror.Ready && Mirror.Data.Controller.SectionRoot ? &Mirror.Data.Controller : nullptr;
}

void MirrorSelf_Setup() {
  // A model left from the last level belongs to hierarchies that went with it.
  MirrorSelf_Release();
  // Wiped only after the release above, or the pointers to the old model and flash would be lost.
  Mirror.Object = StrategyBlock{};
  Mirror.Dynamics = DynBlock{};
  Mirror.Display = DisplayBlock{};
  Mirror.Data = NetGhostData{};
  StrategyBlock* sb = &Mirror.Object;
  // Type 40 is what DataOf asks for, so the NetGhost functions accept this private block like a
  // ghost.
  sb->BehaviourType = 40;
  sb->DataPtr = &Mirror.Data;
  sb->DynPtr = &Mirror.Dynamics;
  sb->DisplayPtr = &Mirror.Display;
  sb->ShapeIndex = -1;
  Mirror.Display.Strategy = sb;
  Mirror.Display.ShapeIndex = -1;
  Mirror.Dynamics.Orientation = Mirror.Dynamics.PrevOrientation = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
  NetGhostData& g = Mirror.Data;
  const int species = Kez.PlayerSpecies >= 0 && Kez.PlayerSpecies <= 2 ? Kez.PlayerSpecies : 0;
  g.Kind = species + 1;
  g.Owner = Kez.NetworkMode != 0 ? LocalDPID : 0;
  g.ObjectId = -1;
  g.Weapon = -1;
  for (int32_t& h : g.SoundHandles) h = -1;
  g.Lifetime = 8 * ONE_FIXED;
  if (species == 0)
    NetGhost_SetupMarineModel(sb, 0);
  else if (species == 1)
    NetGhost_SetupVorrakModel(sb, 11);
  else
    NetGhost_SetupOzrakModel(sb, 0);
  Mirror.Display.HModel = g.Controller.SectionRoot ? &g.Controller : nullptr;
  Mirror.Ready = true;
}

// Poses the private ghost from the local player's present state and draws it reflected. Nothing
// happens before MirrorSelf_Setup or without a player.
void MirrorSelf_Draw() {
  if (!Mirror.Ready) return;
  const PlayerStatus* p = PlayerStatusPtr;
  StrategyBlock* player = Dynamics_PlayerObject();
  if (!p || !player || !player->DynPtr) return;
  StrategyBlock* sb = &Mirror.Object;
  NetGhostData& g = Mirror.Data;
  const int species = Kez.PlayerSpecies >= 0 && Kez.PlayerSpecies <= 2 ? Kez.PlayerSpecies : 0;
  // The species has changed since the setup. Weapon -1 makes the next call build the model for the
  // new one, as the held weapon then differs.
  if (g.Kind != species + 1) {
    g.Kind = species + 1;
    g.Weapon = -1;
  }
  const int code = species == 0   ? Multiplayer_MarineSequenceCode()
                   : species == 1 ? Multiplayer_VorrakSequenceCode()
                                  : Multiplayer_OzrakSequenceCode();
  const int weapon = p->CurrentSlot >= 0 && p->CurrentSlot < NumWeaponSlots ? p->Slots[p->CurrentSlot].WeaponId : -1;
  // Before the update, so that a new weapon's model is in place when the code is passed on.
  NetGhost_SetWeaponAndElevation(sb, weapon, p->ViewPitch);
  const DynBlock* from = player->DynPtr;
  Mirror.Dynamics.Position = from->Position;
  sb->containingModule = player->containingModule;
  NetGhost_Update(sb, &from->Position, &from->Angles, code, PlayerWeapon_IsFiring());
  NetGhost_SetVorrakCloak(sb, (p->CloakBits & PlayerCloak_On) ? 1 : 0);
  if (!g.Controller.SectionRoot) return;
  DisplayBlock* b = &Mirror.Display;
  b->HModel = &g.Controller;
  b->Position = Mirror.Dynamics.Position;
  b->Angles = Mirror.Dynamics.Angles;
  b->Orientation = Mirror.Dynamics.Orientation;
  // Works on the display block's copy, so Dynamics keeps the player's real position.
  View_MirrorObject(b);
  // The block is drawn without its strategy, which is put back straight after because otherwise
  // only the setup sets it.
  b->Strategy = nullptr;
  RenderDisplayBlock(b, Global_VDB_Ptr);
  b->Strategy = sb;
  NetGhost_UpdateMuzzleFlash(sb, Multiplayer_LocalWeaponFiring());
}
