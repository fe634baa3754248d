/*
 * Turns damage already taken by a human NPC into visible and lasting effects. A hit enters at
 * Marine_OnDamage, which voices it, then either leaves the NPC alive with a flinch, a suspicion of
 * where the shot came from and perhaps a new state, or hands it to the death path that ends in a
 * corpse. Fire runs beside this as a per-frame step that deals its own damage and can switch the
 * NPC to the on-fire mission. These paths share MarineStatus, above all Voice, WeaponSound, Face
 * with FaceTimer, and DeathBlow, so the order in which they are written matters. Once the corpse
 * is made, the MarineStatus pointer must not be used again.
 */
#include "npc/bh_marin_damage.h"

#include <cstring>

#include "engine/dblocks.h"
#include "engine/shapeanim.h"
#include "engine/module.h"
#include "kez/bh_corpse.h"
#include "kez/bh_dispatch.h"
#include "kez/damage.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel.h"
#include "kez/hmodel_draw.h"
#include "kez/hmodel_surgery.h"
#include "kez/scream.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "npc/bh_ais_avoid.h"
#include "npc/bh_ais_route.h"
#include "npc/bh_ais_waypoint.h"
#include "npc/bh_marin.h"
#include "npc/marine_weapons.h"
#include "npc/npc_common.h"
#include "npc/npc_sequences.h"
#include "npc/npc_vectors.h"
#include "npc/squad.h"
#include "platform/frametimer.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

using namespace npc_vec;

namespace {

constexpr Fixed TenSeconds = 10 * ONE_FIXED;
constexpr int BurningSound = 29;
constexpr int32_t RunOnFireSpeed = 3000;
// Bits of MarineStatus::WoundFlags, which gathers the damage flags of successive hits.
constexpr uint32_t LostLeftArm = 1u << 22, LostRightArm = 1u << 23;
constexpr int32_t OneArmedShotgunRow = 13, OneArmedPistolRow = 14;
constexpr int32_t BlinkTime = 9362;  // about a seventh of a second

// The cast of DataPtr holds only for behaviour types 9 and 10, so everything else, a null block
// included, gives null. Marine_Burn also relies on this to notice that the block has stopped being
// an NPC.
MarineStatus* Human(StrategyBlock* sb) {
  return sb && (sb->BehaviourType == 9 || sb->BehaviourType == 10) ? static_cast<MarineStatus*>(sb->DataPtr)
                                                                    : nullptr;
}

int32_t Random16() { return Random_Next() & 0xffff; }

// True only when the chosen amount is non-zero and the other five are zero; a mixed profile or an
// all-zero one fails.
bool OnlyAmount(const DamageProfile* p, int which) {
  for (int i = 0; i < 6; ++i)
    if ((i == which) != (p->Amount[i] != 0)) return false;
  return true;
}

// Both flags are required: a section that is merely hidden still counts as present.
bool Severed(const HModelSection* s) {
  return (s->Flags & (HSectionFlag_Hidden | HSectionFlag_CutOff)) == (HSectionFlag_Hidden | HSectionFlag_CutOff);
}

HModelSection* Section(MarineStatus* m, const char* name) {
  return m->Model.SectionRoot ? HModel_FindSectionByName(m->Model.SectionRoot, name) : nullptr;
}

void RemoveActionDeltas(MarineStatus* m) {
  for (const char* name : {"Elevation", "HitDelta", "Minigun", "sprintheaddelta"})
    HModel_RemoveNamedDelta(&m->Model, name);
}

// The handle goes back to -1 because Marine_PlayVoice and the sound checks read any value of 0 or
// more as a sound still playing.
void HaltHandle(int32_t* handle) {
  if (*handle >= 0) GameSound_Halt(*handle);
  *handle = -1;
}

// The fire shares the WeaponSound handle with the gun, so whatever it holds is halted first;
// otherwise that sound would play on with nothing left to stop it.
void StartBurningSound(StrategyBlock* sb, MarineStatus* m) {
  HaltHandle(&m->WeaponSound);
  GameSound_Start(BurningSound, "dlev", &sb->DynPtr->Position, &m->WeaponSound, 127);
}

// A live handle alone proves nothing, since the gun uses it too, so the slot's sound index
// decides. The range test comes first because the handle indexes ActiveSounds.
bool PlayingBurningSound(const MarineStatus* m) {
  return m->WeaponSound >= 0 && m->WeaponSound < ACTIVE_SOUND_COUNT &&
         ActiveSounds[m->WeaponSound].SoundIndex == BurningSound;
}

// (0, 0, 65535) turned about the up axis by the yaw (4096 a turn).
Vector RunDirection(int32_t yaw) {
  return {int32_t(int64_t(SineTable[yaw & 0xfff]) * 65535 / ONE_FIXED), 0,
          int32_t(int64_t(CosineTable[yaw & 0xfff]) * 65535 / ONE_FIXED)};
}

// While running on fire Route.Point holds a direction, not a place as it does in AcidAvoidance.
void RunAlong(StrategyBlock* sb, MarineStatus* m, const Vector& direction) {
  m->Route.Point = direction;
  sb->DynPtr->Velocity = Scaled(Unit(direction), m->Speed);
}

AIModule* OwnAIModule(StrategyBlock* sb) {
  return sb->containingModule ? sb->containingModule->AIModulePtr : nullptr;
}

// Drops every plan of movement and heads for one nearby point for a second. The route is cleared
// before its point is written, so the clearing cannot undo it.
void AcidAvoidance(StrategyBlock* sb, MarineStatus* m, const Vector* direction) {
  NpcNavigation_Clear(&m->Navigation);
  NpcRoute_Clear(&m->Route);
  WaypointState_Clear(&m->Waypoints);
  m->PreviousState = m->State;
  m->State = MarineState_AcidAvoidance;
  m->BurstRounds = 0;
  m->StateTimer = ONE_FIXED;
  const Vector facing = Row(sb->DynPtr->Orientation, 0);
  Vector away = direction ? *direction : facing;
  Npc_ProjectOntoGroundPlane(sb, &away);
  // A direction that vanishes on the ground plane, such as a vertical one, would put the goal on
  // the NPC's own position.
  if (IsZero(away)) away = facing;
  // A direction of length ONE_FIXED puts the point 65536 / 64 = 1024 units away.
  m->Route.Point = {sb->DynPtr->Position.x + away.x / 64, sb->DynPtr->Position.y + away.y / 64,
                    sb->DynPtr->Position.z + away.z / 64};
  Npc_TraceState(sb, m->State);
  Marine_UpdateMoveAnimation(sb);
}

// Plays the flinch on the "HitDelta" delta, over the main animation. A direction with negative z
// travels against the NPC's facing and so struck the front; no direction counts as the front too.
// If the model lacks the chosen sequence, the delta replays the one it already has.
void HitReaction(MarineStatus* m, HModelSection* section, const Vector* direction) {
  HModelDelta* hit = HModel_FindDeltaSequence(&m->Model, "HitDelta");
  if (!hit) return;
  const int front = !direction || direction->z < 0;
  const int type = m->Crouched ? 8 : 7;
  const int subtype = Marine_HitReactionSubtype(section, front, m->Crouched);
  if (HModel_HasSequence(&m->Model, type, subtype)) HModel_SetDeltaSequence(hit, type, subtype, -1);
  hit->Flags |= DeltaFlag_Playing;
}

// Suspicion 2048 units back along the line of fire.
void SuspectShooter(StrategyBlock* sb, MarineStatus* m, const Vector* direction) {
  // Without a usable direction the suspect point lies 2000 units behind the NPC. The offset is
  // built in the NPC's own frame, then rotated into the world.
  Vector back = {0, 0, -2000};
  if (direction && !IsZero(*direction)) {
    const Vector u = Unit(Negated(*direction));
    back = {u.x / 32, u.y / 32, u.z / 32};
  }
  Vector_Rotate(&back, &sb->DynPtr->Orientation);
  m->Suspicion = TenSeconds;
  m->SuspicionFromSquad = 0;
  m->SuspectPoint = Plus(sb->DynPtr->Position, back);
}

// An unknown row leaves the present weapon in place, so Weapon is not made null here.
void SetRow(MarineStatus* m, int32_t row) {
  if (const MarineWeapon* w = MarineWeapon_Find(row)) m->Weapon = w;
}

// Reads the dead NPC's DeathBlow, so it must run after Marine_DeathKind has stored it and before
// the corpse replaces the record. A death blow costs each witness 20000 courage, about 0.3, a lost
// head 15000 and a plain death 10000.
void WitnessDeath(StrategyBlock* dead, MarineStatus* d, bool headIntact) {
  const Fixed fright = d->DeathBlow ? 20000 : headIntact ? 10000 : 15000;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (sb == dead || sb->BehaviourType != 9 || !sb->DataPtr) continue;
    MarineStatus* w = static_cast<MarineStatus*>(sb->DataPtr);
    if (!Npc_TargetVisible(sb, dead)) continue;
    if (!w->Android) w->Courage -= fright;
    // Courage is already lost by now; only the suspicion is spared. A witness with a suspicion of
    // its own keeps it, while one passed on by the squad gives way to what it has just seen.
    if (w->Suspicion != 0 && !w->SuspicionFromSquad) continue;
    w->Suspicion = TenSeconds;
    w->SuspectPoint = dead->DynPtr->Position;
    w->SavedSuspicion = 0;
    w->SuspicionFromSquad = 0;
  }
}

}  // namespace

// ------------------------------------------------------------ faces, voices

void Marine_SetFace(StrategyBlock* sb, int32_t face) {
  MarineStatus* m = Human(sb);
  if (!m) return;
  m->Face = face;
  m->FaceTimer = -1;
  HModelSection* head = Section(m, "head");
  if (!head || Severed(head)) return;
  for (TxAnimBlock* b = head->TxAnims; b; b = b->Next) {
    if (!TxAnimBlock_InitFromShape(b, head->ShapeIndex)) continue;
    // A face number is a frame number; a texture animation too short to have that frame stays
    // where it is.
    if (face < b->FrameCount) b->Position = face * ONE_FIXED;
    if (b->Sequence) b->Sequence->Position = b->Position;
  }
}

void Marine_SetHurtFace(StrategyBlock* sb) {
  MarineStatus* m = Human(sb);
  if (!m) return;
  const bool blinking = m->Face >= MarineFace_BlinkCalm && m->Face <= MarineFace_BlinkPain;
  // Marine_SetFace resets the timer, so it is saved and put back: a blink under way still ends on
  // time, and a stopped timer starts again from 0.
  const Fixed timer = m->FaceTimer;
  Marine_SetFace(sb, blinking ? MarineFace_BlinkPain : MarineFace_Pain);
  m->FaceTimer = timer < 0 ? 0 : timer;
}

// Each blink face is its open face plus 3, so Calm 0 closes to 3 and Pain 2 to 5, and subtracting
// 3 opens the eyes again. Taunt and Aiming have no closed form and do not blink.
void Marine_UpdateBlink(StrategyBlock* sb) {
  MarineStatus* m = Human(sb);
  if (!m || m->State == MarineState_Dying) return;
  if (m->Face >= MarineFace_BlinkCalm && m->Face <= MarineFace_BlinkPain) {
    if (m->FaceTimer < 0) return;
    m->FaceTimer += FrameTime;
    if (m->FaceTimer > BlinkTime) Marine_SetFace(sb, m->Face - 3);
    return;
  }
  // Drawn only on frames with a decision tick, with a chance of 24000 in 65536, about 37 per cent.
  if (m->Face <= MarineFace_Pain && m->DecisionTick && Random16() < 24000) {
    Marine_SetFace(sb, m->Face + 3);
    m->FaceTimer = 0;
  }
}

void Marine_ShowWantedFace(StrategyBlock* sb) {
  MarineStatus* m = Human(sb);
  if (!m) return;
  const int32_t want = m->WantedFace;
  const bool pain = m->Face == MarineFace_Pain || m->Face == MarineFace_BlinkPain;
  // A pained face outlasts other wishes for as long as the voice is still playing.
  if (pain && m->Voice >= 0 && want != MarineFace_Pain) return;
  // The closed form of the wanted face counts as already shown, so a blink is not cut short.
  if (want <= MarineFace_Pain && m->Face == want + 3) return;
  if (m->Face == want) return;
  const bool blinking = m->Face >= MarineFace_BlinkCalm && m->Face <= MarineFace_BlinkPain;
  switch (want) {
    case MarineFace_Alert: Marine_SetFace(sb, blinking ? MarineFace_BlinkAlert : MarineFace_Alert); break;
    case MarineFace_Pain: Marine_SetHurtFace(sb); break;
    case MarineFace_Taunt:
    case MarineFace_Aiming: Marine_SetFace(sb, want); break;
    default: Marine_SetFace(sb, blinking ? MarineFace_BlinkCalm : MarineFace_Calm); break;
  }
}

// One voice at a time: a new one is dropped, not queued, while Voice holds a handle. The address
// of Voice goes to the sound system, which is why the death path must detach it before the record
// goes.
void Marine_PlayVoice(StrategyBlock* sb, int category) {
  MarineStatus* m = Human(sb);
  if (!m || m->Android || m->Voice >= 0 || !sb->DynPtr) return;
  Voice_PlayMarine(m->VoiceBank, category, m->VoicePitch, &m->Voice, &sb->DynPtr->Position);
}

void Marine_PlayPanicVoice(StrategyBlock* sb) { Marine_PlayVoice(sb, MarineVoice_Panic); }
void Marine_PlayAlarmVoice(StrategyBlock* sb) { Marine_PlayVoice(sb, MarineVoice_Alarm); }
void Marine_PlayDyingVoice(StrategyBlock* sb) { Marine_PlayVoice(sb, MarineVoice_Dying); }

void Marine_PlaySpottedVoice(StrategyBlock* sb) {
  MarineStatus* m = Human(sb);
  if (!m || m->Android) return;
  // Tested before the call because playing the voice fills the handle; courage is therefore not
  // charged again while a voice is still sounding.
  if (m->Voice < 0) {
    Marine_PlayVoice(sb, MarineVoice_Spotted);
    m->Courage -= 5000;
  }
  Marine_SetHurtFace(sb);
}

// ------------------------------------------------------------------ damage

int Marine_HitReactionSubtype(const HModelSection* section, int front, int crouched) {
  struct Reaction {
    uint32_t Bits;
    int Front[2], Back[2];  // standing, crouched
  };
  static constexpr Reaction Reactions[] = {
      {0x1000000, {18, 11}, {19, 12}}, {0x410000, {14, 7}, {15, 8}}, {0x820000, {15, 8}, {14, 7}},
      {0x140000, {12, 5}, {13, 6}},    {0x280000, {13, 6}, {12, 5}},
  };
  const int c = crouched ? 1 : 0;
  const uint32_t flags = section && section->Template ? section->Template->Flags : 0;
  for (const Reaction& r : Reactions)
    if (flags & r.Bits) return front ? r.Front[c] : r.Back[c];
  return front ? (c ? 9 : 16) : (c ? 10 : 17);
}

int Marine_DeathVoice(const MarineStatus* m, const DamageProfile* profile, const HModelSection* section,
                      int headIntact) {
  // Marine_OnDamage gives a dying android the calm blink face and a human one of the other two, so
  // that face marks the android here. The face must be set before this is asked.
  if (m->DeathBlow || !headIntact || m->Face == MarineFace_BlinkCalm) return -1;
  const char* struck = section && section->Template ? section->Template->SectionName : nullptr;
  const bool low = struck && (std::strcmp(struck, "pelvis") == 0 || std::strcmp(struck, "chest") == 0 ||
                              std::strcmp(struck, "pelvis kestrow") == 0);
  if (m->Mission == MarineMission_OnFire) return MarineVoice_BurningToDeath;
  if (OnlyAmount(profile, 4)) return MarineVoice_Electrocuted;
  if (profile->Id == 16 && low) return MarineVoice_HitLow;
  return MarineVoice_Dying;
}

// A blow may be negative, and callers test it only for non-zero. With effect 1, a total of 30 at
// multiplier 1.0 gives 30, above 20, hence kind 2 and a blow of a half.
int Marine_DeathKind(const DamageProfile* profile, Fixed multiplier, Fixed* blow) {
  int kind = 0;
  Fixed b = 0;
  const int64_t total = DamageProfile_Total(profile);
  const uint32_t effect = profile->EffectBits & 7;
  if (effect == 1) {
    if (total * (int64_t(multiplier) & 0x1ffff) / ONE_FIXED > 20) kind = 2, b = ONE_FIXED / 2;
  } else if (total > 60 && multiplier >= 2 * ONE_FIXED && FrameTime > 0 &&
             total * Fixed_Div(multiplier, FrameTime) / ONE_FIXED > 500) {
    kind = 2, b = -ONE_FIXED / 4;
  }
  // Comes last because effects 2 and 6 override whatever was chosen above.
  if (effect == 2 || effect == 6) kind = 3, b = ONE_FIXED;
  if (blow) *blow = b;
  return kind;
}

void Marine_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t damageFlags,
                     HModelSection* section, const Vector* direction) {
  MarineStatus* m = Human(sb);
  if (!m || !profile || m->State == MarineState_Dying) return;
  if (!sb->DisplayPtr) {
    // Far: gone at once, without its death request.
    StrategyBlock_MarkDestroyed(sb);
    return;
  }
  m->WoundFlags |= damageFlags;
  if (sb->Damage.Health > 0) {
    // False only when amount 5 is the sole damage; a mixed profile, or one with no amounts at all,
    // counts as physical.
    bool physical = profile->Amount[5] == 0;
    for (int i = 0; i < 5; ++i) physical = physical || profile->Amount[i] != 0;
    if (m->Mission == MarineMission_OnFire) {
      Marine_PlayVoice(sb, MarineVoice_BurningToDeath);
      Marine_SetHurtFace(sb);
    } else if (physical) {
      Marine_PlayVoice(sb, MarineVoice_Hurt);
      Marine_SetHurtFace(sb);
    } else {
      Marine_PlayVoice(sb, MarineVoice_Acid);
      const int32_t s = m->State;
      // Firing, avoidance, dying and states 12 to 17 are not interrupted. State 17 is acid
      // avoidance itself, so further acid does not restart its timer or move its goal.
      if (!(s == 5 || s == 6 || s == 7 || (s >= 12 && s <= 17))) AcidAvoidance(sb, m, direction);
      Marine_SetHurtFace(sb);
    }
  }
  m->Target = nullptr;
  // An android without either arm dies whatever health it has left; this must come before the
  // health test below.
  if (m->Android && (m->WoundFlags & (LostLeftArm | LostRightArm)) == (LostLeftArm | LostRightArm))
    sb->Damage.Health = 0;
  if (sb->Damage.Health <= 0) {
    Marine_SetFace(sb, m->Android ? MarineFace_BlinkCalm
                                  : (Random_Next() & 0x8000) ? MarineFace_BlinkAlert
                                                             : MarineFace_BlinkPain);
    // Counted before the death path, which may destroy the block or turn it into a corpse.
    LevelStats_CountKill(sb, section);
    Marine_DieWithHitLocation(sb, profile, multiplier, damageFlags, section, direction);
    return;
  }
  HitReaction(m, section, direction);
  MarineSquad_RaiseAlert(3, OwnAIModule(sb));
  SuspectShooter(sb, m, direction);
  if (!m->Android || !m->Weapon) return;
  // The weapon row tests keep later hits from entering these states again, since the wound flags
  // stay set. With the left arm gone and row 13 in hand, a lost right arm is looked at next.
  if ((m->WoundFlags & LostLeftArm) && m->Weapon->Id != OneArmedShotgunRow) {
    Marine_EnterWaitFromHit(sb);
  } else if ((m->WoundFlags & LostRightArm) && m->Weapon->Id != OneArmedPistolRow) {
    Marine_EnterGetWeaponFromHit(sb);
  }
}

// Expects a living record whose WoundFlags and Face are up to date. The death request is sent
// early, so it goes out even when the model turns out to be missing and no corpse is made.
void Marine_DieWithHitLocation(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier,
                               uint32_t damageFlags, HModelSection* section, const Vector* direction) {
  MarineStatus* m = Human(sb);
  if (!m || !profile || !sb->DynPtr) return;
  if (m->Weapon && (m->Weapon->Flags & MarineWeaponFlag_Military)) {
    Squad.MoraleChange[1] -= 10000;
    MarineSquad_RaiseAlert(3, OwnAIModule(sb), 3);
  }
  // Any voice in progress is cut here, or Marine_PlayVoice would refuse the dying cry below.
  HaltHandle(&m->Voice);
  if (m->DeathTarget) Behaviour_SendRequest(m->DeathTarget, m->DeathRequest, sb);
  Marine_RemoveMuzzleFlash(sb);
  // A burning sound is left playing; a gun's sound is stopped.
  if (!PlayingBurningSound(m)) HaltHandle(&m->WeaponSound);

  // Stores DeathBlow, which both the choice of cry and the witnesses' fright read further down.
  int kind = Marine_DeathKind(profile, multiplier, &m->DeathBlow);
  if (m->DeathBlow) m->SpareTimer = -1;
  // The profile adds 0 to 3 to the kind, and the chest 1 if severed or 2 if not found. Kind 2 with
  // no profile bits and a severed chest becomes 3.
  kind += int((profile->EffectBits >> 6) & 3);
  HModelSection* chest = Section(m, "chest");
  kind += !chest ? 2 : Severed(chest) ? 1 : 0;

  HModelSection* head = Section(m, "head");
  const bool headIntact = head && !Severed(head);
  const int voice = Marine_DeathVoice(m, profile, section, headIntact);
  if (voice >= 0) Marine_PlayVoice(sb, voice);
  const int burning = m->Mission == MarineMission_OnFire && OnlyAmount(profile, 3);
  const int electrocuted = OnlyAmount(profile, 4);
  const HModelSectionTemplate* tmpl =
      m->Weapon ? GetHierarchyByName(m->Weapon->ModelFile, m->Weapon->TemplateHierarchy) : nullptr;
  int mask = 0;
  // One bit for each axis: 8 or 4 by the sign of x, 2 or 1 by that of z. A direction of (-5, 0,
  // 10) gives 4 + 2 = 6, and 0 is kept for no direction.
  if (direction) mask = (direction->x > 0 ? 8 : 4) + (direction->z > 0 ? 2 : 1);
  (void)damageFlags;  // already among the wound flags
  const DeathSequence* row = MarineDeath_ChooseSequence(&m->Model, tmpl, m->WoundFlags, m->WoundFlags, kind, mask,
                                                        burning, electrocuted, m->Crouched);
  RemoveActionDeltas(m);
  Npc_TraceDeath(sb);
  if (!sb->DisplayPtr || !m->Model.SectionRoot) {
    StrategyBlock_MarkDestroyed(sb);
    return;
  }
  WitnessDeath(sb, m, headIntact);
  // The record goes with the corpse: the voice plays out on its own.
  if (m->Voice >= 0 && m->Voice < ACTIVE_SOUND_COUNT && ActiveSounds[m->Voice].HandleVar == &m->Voice)
    ActiveSounds[m->Voice].HandleVar = nullptr;
  m->Voice = -1;
  Corpse_MakeMarine(sb, row);
}

// ----------------------------------------------------------------- burning

int Marine_Burn(StrategyBlock* sb) {
  MarineStatus* m = Human(sb);
  if (!m || !(sb->Damage.Status & 1)) return 0;
  // FrameTime as the multiplier makes the burning profile a rate per second, whatever the frame
  // rate.
  FLOW(Damage_ToObject)(sb, &BurningDamageProfile, FrameTime, nullptr);
  // The damage may have killed the NPC and replaced its record, so m is compared but not read
  // until this test has passed.
  if (Human(sb) != m) return 1;
  // Already running: Marine_NearRunOnFire moves the sound, and entering again would pick a new
  // heading every frame.
  if (m->Mission == MarineMission_OnFire) return 0;
  // An android burns and sounds like it but keeps its mission and weapon.
  if (m->Android) {
    if (PlayingBurningSound(m))
      GameSound_MoveTo(m->WeaponSound, &sb->DynPtr->Position);
    else
      StartBurningSound(sb, m);
    return 0;
  }
  Marine_OnFire(sb);
  return 0;
}

void Marine_OnFire(StrategyBlock* sb) {
  MarineStatus* m = Human(sb);
  if (!m || !sb->DynPtr) return;
  m->SpareTimer = -1;
  // Marine_SetFace leaves the timer at -1, so the eyes stay shut until a hurt face restarts it.
  Marine_SetFace(sb, MarineFace_BlinkPain);
  if (m->State == MarineState_Dying) return;
  Marine_RemoveMuzzleFlash(sb);
  RemoveActionDeltas(m);
  if (m->Weapon)
    if (HModelSectionTemplate* bare = GetHierarchyByName(m->Weapon->ModelFile, m->Weapon->TemplateHierarchy))
      HModel_SwapShapeSet(sb, &m->Model, bare, 0, 1, 0);
  // Cleared after the shape swap so that nothing goes on using the gun's sections.
  m->MuzzleSection = m->GunSection = nullptr;
  HModel_TweenToSequence(&m->Model, 0x4000, 5, 6, 3 * ONE_FIXED, 1);
  if (sb->DisplayPtr) PROVEHMODEL(&m->Model, sb->DisplayPtr);
  // Headings are 16 bits a turn, and shifting right by 4 gives the 4096-step yaw. LastRoundHit
  // packs the goal in the high half and the current heading in the low: 0x4000, a quarter turn, is
  // stored as 0x40004000.
  const int32_t heading = Random16() & 0xfff0;
  m->Speed = RunOnFireSpeed;
  m->LastRoundHit = int32_t(uint32_t(heading) << 16 | uint32_t(heading));
  RunAlong(sb, m, RunDirection(heading >> 4));
  m->Mission = MarineMission_OnFire;
  m->State = MarineState_Wander;
  m->PreviousState = MarineState_Wait;
  m->StateTimer = ONE_FIXED;
  Npc_TraceState(sb, m->State);
  StartBurningSound(sb, m);
}

// Runs along a heading that turns towards a random goal, with a new goal each second. It returns
// no result, so the run does not ask the mission for another state.
int32_t Marine_NearRunOnFire(StrategyBlock* sb) {
  MarineStatus* m = Human(sb);
  if (!m || !sb->DynPtr) return MarineResult_None;
  // Set again on every step, so the fire does not go out while the NPC runs.
  sb->Damage.Status |= 1;
  const bool low = sb->containingModule && (sb->containingModule->Flags & Module_Low);
  // Compared with Crouched so that the tween starts only on entering or leaving a low module, not
  // every frame.
  if (low && !m->Crouched) {
    m->Crouched = 1;
    HModel_TweenToSequence(&m->Model, 8192, 6, 0, ONE_FIXED, 1);
  } else if (!low && m->Crouched) {
    m->Crouched = 0;
    HModel_TweenToSequence(&m->Model, 8192, 5, 6, ONE_FIXED, 1);
  }
  uint32_t current = uint32_t(m->LastRoundHit) & 0xffff, goal = uint32_t(m->LastRoundHit) >> 16;
  m->StateTimer -= FrameTime;
  if (m->StateTimer < 0) {
    m->StateTimer = ONE_FIXED;
    goal = uint32_t(Random16());
  }
  // The shorter way round, never past the goal.
  const int32_t step = FrameTime / 2;
  // The signed 16-bit difference wraps. From 0xF000 to 0x1000 the gap is +0x2000, so the heading
  // rises through 0 instead of going the long way back.
  const int32_t gap = int16_t(uint16_t(goal - current));
  if (gap > 0)
    current = gap <= step ? goal : (current + step) & 0xffff;
  else if (gap < 0)
    current = -gap <= step ? goal : (current - step) & 0xffff;
  m->LastRoundHit = int32_t(goal << 16 | current);
  RunAlong(sb, m, RunDirection(int32_t(current >> 4)));
  if (PlayingBurningSound(m)) GameSound_MoveTo(m->WeaponSound, &sb->DynPtr->Position);
  NearAi_DetectObstacle(sb, &m->Avoidance);
  return MarineResult_None;
}

// ------------------------------------------------- entries a hit leads to

// The state handlers carry the full entries; these keep a build without them whole.
[[gnu::weak]] void Marine_EnterWaitFromHit(StrategyBlock* sb) {
  MarineStatus* m = Human(sb);
  if (!m) return;
  SetRow(m, OneArmedShotgunRow);
  m->PreviousState = m->State;
  m->State = MarineState_Wait;
}

[[gnu::weak]] void Marine_EnterGetWeaponFromHit(StrategyBlock* sb) {
  MarineStatus* m = Human(sb);
  if (!m) return;
  SetRow(m, OneArmedPistolRow);
  m->PreviousState = m->State;
  m->State = MarineState_GetWeapon;
}

// Does nothing by itself, so that AcidAvoidance can call it unconditionally.
[[gnu::weak]] void Marine_UpdateMoveAnimation(StrategyBlock*) {}
