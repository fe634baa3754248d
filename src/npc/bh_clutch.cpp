/*
 * Runs an NPC that charges the player along a weaving path, leaps, and bites from the player's
 * face until its hold time ends. Clutcher_Update is the per-frame entry: it clears the velocity,
 * applies burning and, when there is a display block, lets NearFrame act on State, so a state that
 * wants to move must set its motion anew. PlayerStatusPtr->Clutcher names the one holding the
 * face; it is set on attaching or loading, cleared on death or destruction, and normally keeps the
 * others waiting. Timer means something different in each state, so a change of State has to
 * consider it too.
 */
#include "npc/bh_clutch.h"

#include <cstring>
#include <new>

#include "engine/dblocks.h"
#include "engine/draworder.h"
#include "engine/view.h"
#include "kez/bh_dispatch.h"
#include "kez/damage.h"
#include "kez/dynamics.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel.h"
#include "kez/hmodel_draw.h"
#include "kez/hmodel_save.h"
#include "kez/player.h"
#include "kez/PVisible.h"
#include "kez/savegame.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "kez/weapons.h"
#include "kez/win95/hierstores.h"
#include "npc/bh_ais_avoid.h"
#include "npc/npc_common.h"
#include "platform/frametimer.h"
#include "win95/mem.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

namespace {

constexpr int ClutcherBehaviour = 6;
constexpr int BurningSoundIndex = 29;
constexpr int AttachedSound = 67;
constexpr int RunningSoundIndex = 68;
constexpr int LatchSound = 168;
constexpr int BiteAmmo = 24;
constexpr int SmashAmmo = 55;
constexpr int32_t RunSpeed = 4000;
constexpr int32_t LeapSpeed = 15000;
constexpr int32_t LeapReach = 3000;
// Against HoldTime this allows about 20 bites (5 / 0.25). The timer restarts from the full
// interval without carrying the overshoot, so slow frames give fewer: at a frame time of 0.1 a
// bite comes every third frame, 0.3 apart.
constexpr Fixed BiteInterval = ONE_FIXED / 4;
constexpr Fixed HoldTime = 5 * ONE_FIXED;
constexpr Fixed SequenceTween = 8192;

// Model sequences (type 4) and their lengths.
enum : int { Seq_Wait = 0, Seq_Run = 1, Seq_Die = 2, Seq_WindUp = 3, Seq_Attached = 4, Seq_DieCut = 5, Seq_Dormant = 6 };
// Indexed by the Seq_ values, so a new sequence needs its length at the same position.
constexpr Fixed SequenceLength[7] = {ONE_FIXED, 43690, ONE_FIXED / 2, ONE_FIXED, ONE_FIXED, ONE_FIXED / 2,
                                     2 * ONE_FIXED};

// Null for a null block or one of another behaviour, which lets the entry points return quietly.
// Update also uses it to learn whether the status outlived a damage call.
ClutcherStatus* Status(StrategyBlock* sb) {
  return sb && sb->BehaviourType == ClutcherBehaviour ? static_cast<ClutcherStatus*>(sb->DataPtr) : nullptr;
}

// The subtype indexes SequenceLength unchecked and must be one of the Seq_ values. Without a
// section root nothing happens.
void PlaySequence(ClutcherStatus* c, int subtype) {
  if (!c->Model.SectionRoot) return;
  HModel_TweenToSequence(&c->Model, SequenceTween, 4, subtype, SequenceLength[subtype], 1);
}

// A handle alone proves little, since its slot may by now carry another sound; the sound index has
// to match as well.
bool Playing(int32_t handle, int index) {
  return handle >= 0 && handle < ACTIVE_SOUND_COUNT && ActiveSounds[handle].SoundIndex == index;
}

// Leaves -1 behind, so a second call does nothing.
void HaltSound(int32_t* handle) {
  if (*handle >= 0) GameSound_Halt(*handle);
  *handle = -1;
}

// The running handle carries one loop at a time: another one in it is
// stopped before this one starts.
void KeepPlaying(int32_t* handle, int index, const char* options, const Vector* at) {
  // The same loop is only moved, so calling this every frame does not restart it.
  if (Playing(*handle, index)) {
    if (at) GameSound_MoveTo(*handle, at);
    return;
  }
  HaltSound(handle);
  GameSound_Start(index, options, handle, at);
}

StrategyBlock* Player() { return PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr; }

bool Burning(const StrategyBlock* sb) { return (sb->Damage.Status & 1) != 0; }
bool OnGround(const StrategyBlock* sb) { return (sb->DynPtr->Flags & DynFlag_OnGround) != 0; }
void StandardGravity(DynBlock* d) { d->Flags |= DynFlag_WorldGravity; }

// Clamps the difficulty to the four profiles, so -1 reads profile 0 and 5 reads profile 3. The
// ammo number is not checked.
const DamageProfile* AmmoProfile(int ammo) {
  const int difficulty = Kez.Difficulty < 0 ? 0 : Kez.Difficulty > 3 ? 3 : Kez.Difficulty;
  return &AmmoTemplates[ammo].Profiles[difficulty];
}

bool WithinLeapReach(const StrategyBlock* sb) {
  const StrategyBlock* p = Player();
  return p && p->DynPtr && Vector_Distance(&sb->DynPtr->Position, &p->DynPtr->Position) < LeapReach;
}

// The direction to the player's display block, level.
bool TurnToPlayer(StrategyBlock* sb, int32_t rate) {
  // False without a player display block as well as while the turn is unfinished; callers hold
  // their stage in both cases.
  if (!PlayerDisplayBlock) return false;
  Vector to = {PlayerDisplayBlock->Position.x - sb->DynPtr->Position.x, 0,
               PlayerDisplayBlock->Position.z - sb->DynPtr->Position.z};
  return Npc_TurnToFace(sb, &to, rate, nullptr) != 0;
}

void StartRun(ClutcherStatus* c) {
  NpcNavigation_Clear(&c->Navigation);
  c->State = ClutcherState_RunAtTarget;
  c->Timer = c->WeaveTimer = 0;
  PlaySequence(c, Seq_Run);
}

// Acts on a dormant one only, so a hit or request cannot interrupt a leap, a hold or a death.
// Gravity has to come back here because the dormant state strips it.
void Wake(StrategyBlock* sb, ClutcherStatus* c) {
  if (c->State != ClutcherState_Dormant) return;
  c->State = ClutcherState_RunAtTarget;
  if (sb->DynPtr) sb->DynPtr->Flags |= DynFlag_Gravity;
  PlaySequence(c, Seq_Run);
}

void SideStep(StrategyBlock* sb, ClutcherStatus* c, uint32_t flags) {
  // The clear comes first: the direction chosen next is stored in the same record and would be
  // lost the other way round.
  NpcNavigation_Clear(&c->Navigation);
  Npc_ChooseSideStep(sb, &c->Navigation.SideStepDirection, flags);
  c->Timer = 2 * ONE_FIXED;
  c->State = ClutcherState_SideStepping;
}

void RunAtTarget(StrategyBlock* sb, ClutcherStatus* c) {
  DynBlock* d = sb->DynPtr;
  KeepPlaying(&c->RunningSound, RunningSoundIndex, "ed", &d->Position);
  StandardGravity(d);
  StrategyBlock* player = Player();
  if (!player || !player->DynPtr) return;
  Vector target = player->DynPtr->Position;
  // Fire makes it run erratically: each axis of the target moves by -4096 to 4095, drawn anew
  // every frame.
  if (Burning(sb)) {
    target.x += (Random_Next() & 8191) - 4096;
    target.y += (Random_Next() & 8191) - 4096;
    target.z += (Random_Next() & 8191) - 4096;
  }
  Vector offset = {target.x - d->Position.x, target.y - d->Position.y, target.z - d->Position.z};
  // The offset is taken into the body's own frame before y is dropped, so the run follows the
  // surface it stands on rather than the world's level. The velocity is rotated back further down.
  Matrix toLocal = d->Orientation;
  Matrix_Transpose(&toLocal);
  Vector_Rotate(&offset, &toLocal);
  offset.y = 0;
  const int32_t dist = Vector_Length(&offset);
  // Straight above or below the player there is no way along the ground.
  if (OnGround(sb) && dist > 0) {
    // A new weave is drawn whenever the timer has run out: the present distance becomes the
    // reference, and the amplitude is an even number from -16384 to 16382, its sign choosing the
    // side.
    if (c->WeaveTimer < 1) {
      c->WeaveDistance = dist;
      c->WeaveAmplitude = (Random_Next() & 16383) * 2 - 16384;
      c->WeaveTimer = 3 * ONE_FIXED;
    } else {
      c->WeaveTimer -= FrameTime;
    }
    if (c->WeaveDistance != 0) {
      // The phase is 1024, a quarter turn, at the reference distance, where the cosine is 0 and
      // the run is straight. At half the distance it is 512 and the sideways speed is about 0.7 of
      // the amplitude, so the swerve widens as it closes in.
      const int64_t phase = static_cast<int64_t>(dist) * 1024 / c->WeaveDistance;
      const int64_t w = static_cast<int64_t>(CosineTable[phase & 4095]) * c->WeaveAmplitude / ONE_FIXED;
      // RunSpeed along the unit offset plus w along its perpendicular (-z, x). The 64-bit products
      // keep speed times distance from overflowing, and dist is above 0 here.
      Vector v = {static_cast<int32_t>((int64_t(RunSpeed) * offset.x - w * offset.z) / dist), 0,
                  static_cast<int32_t>((w * offset.x + int64_t(RunSpeed) * offset.z) / dist)};
      Vector_Rotate(&v, &d->Orientation);
      d->Velocity = v;
      Npc_TurnToFace(sb, &v, 4096, nullptr);
      // Set when a leap begins; the run sequence returns only once it is on the ground and moving
      // again.
      if (c->Flags & ClutcherFlag_RunWhenLanded) {
        c->Flags &= ~ClutcherFlag_RunWhenLanded;
        PlaySequence(c, Seq_Run);
      }
    }
  }
  if (!Clutcher_PlayerIsTarget()) {
    c->State = ClutcherState_Waiting;
    PlaySequence(c, Seq_Wait);
    return;
  }
  if (!Burning(sb) && WithinLeapReach(sb) && OnGround(sb)) {
    c->State = ClutcherState_AboutToLeap;
    return;
  }
  uint32_t flags = 0;
  StrategyBlock* obstacle = nullptr;
  NearAi_CheckBlocked(sb, &c->Navigation.BlockedFrames, &flags, &obstacle);
  // Something breakable is smashed while the run goes on. A side step follows only when the way is
  // really blocked or the heading keeps flipping.
  if (!(flags & NpcBlocked)) {
    if ((flags & NpcBlockedBreakable) && obstacle)
      FLOW(Damage_ToObject)(obstacle, AmmoProfile(SmashAmmo), ONE_FIXED, nullptr);
    if (!NearAi_DetectDirectionFlip(&c->Navigation, &target, &d->Velocity)) return;
  }
  SideStep(sb, c, flags);
}

// Taking PlayerStatusPtr->Clutcher is what turns the other clutchers away, through
// Clutcher_PlayerIsTarget.
void Attach(StrategyBlock* sb, ClutcherStatus* c) {
  GameSound_Start(LatchSound, "h");
  c->State = ClutcherState_Attached;
  c->Timer = BiteInterval;
  PlaySequence(c, Seq_Attached);
  // The face carries it now: nothing of the leap may move it on.
  sb->DynPtr->Flags &= ~DynFlag_Gravity;
  sb->DynPtr->Velocity = sb->DynPtr->Impulse = {};
  sb->DynPtr->Shape = 0;
  sb->NearFarManaged = 0;
  if (PlayerStatusPtr) PlayerStatusPtr->Clutcher = sb;
}

// Timer is a stage number here, not a time: 0 waits for the wind-up to finish, 1 turns quickly and
// launches, 2 is the flight until something is touched.
void Leap(StrategyBlock* sb, ClutcherStatus* c) {
  DynBlock* d = sb->DynPtr;
  StandardGravity(d);
  switch (c->Timer) {
    case 0:
      if (HModel_SequenceFinished(&c->Model)) {
        // Holds the last wind-up pose until the launch sets the flag again.
        c->Model.Flags &= ~HModelFlag_Playing;
        c->Timer = 1;
      }
      break;
    case 1: {
      if (!TurnToPlayer(sb, 16384)) {
        c->Model.Flags &= ~HModelFlag_Playing;
        break;
      }
      Vector aim = PlayerDisplayBlock->Position;
      Target_PointOfDisplayBlock(PlayerDisplayBlock, &aim);
      Vector to = {aim.x - d->Position.x, aim.y - d->Position.y, aim.z - d->Position.z};
      // Raises the aim by an eighth of the distance, up being negative y. The limit after
      // normalising keeps an upward share even when the player stands lower.
      to.y -= Vector_Length(&to) / 8;
      Vector_NormaliseFixed(&to);
      if (to.y > -10000) to.y = -10000;
      // The launch goes into Impulse because Update clears Velocity every frame.
      d->Impulse = {Fixed_Mul(to.x, LeapSpeed), Fixed_Mul(to.y, LeapSpeed), Fixed_Mul(to.z, LeapSpeed)};
      c->Model.Flags |= HModelFlag_Playing;
      c->Timer = 2;
      break;
    }
    default: {
      if (!d->Reports) break;
      const StrategyBlock* player = Player();
      // The whole contact list is searched, as the player need not be the first obstacle. Any
      // other contact, or burning on arrival, ends the leap and resumes the run.
      for (const CollisionReport* r = d->Reports; r; r = r->Next)
        if (player && r->Obstacle == player && !Burning(sb)) {
          Attach(sb, c);
          return;
        }
      c->State = ClutcherState_RunAtTarget;
      c->Timer = c->WeaveTimer = 0;
      break;
    }
  }
}

void AboutToLeap(StrategyBlock* sb, ClutcherStatus* c) {
  StandardGravity(sb->DynPtr);
  if (!TurnToPlayer(sb, 4096)) return;
  // Checked again because the player may have moved, or fire caught, during the turn.
  if (WithinLeapReach(sb) && OnGround(sb) && !Burning(sb)) {
    if (c->Model.SectionRoot) HModel_TweenToSequence(&c->Model, SequenceTween, 4, Seq_WindUp, ONE_FIXED, 1);
    c->Flags |= ClutcherFlag_RunWhenLanded;
    c->WeaveTimer = 0;
    // The wind-up must not loop: the first stage of Leap waits for it to finish.
    c->Model.Flags &= ~(HModelFlag_Looped | HModelFlag_LoopAfterTween);
    c->State = ClutcherState_Leaping;
    c->Timer = 0;
    return;
  }
  NpcNavigation_Clear(&c->Navigation);
  c->State = ClutcherState_RunAtTarget;
}

void NearFrame(StrategyBlock* sb, ClutcherStatus* c) {
  DynBlock* d = sb->DynPtr;
  switch (c->State) {
    case ClutcherState_RunAtTarget:
      RunAtTarget(sb, c);
      break;
    case ClutcherState_Attached:
      KeepPlaying(&c->RunningSound, AttachedSound, "edl", &d->Position);
      // Hidden from ordinary drawing; Clutcher_FollowPlayerFace shows it just for its own draw.
      sb->DisplayPtr->Flags |= DBFlag_NotDrawn;
      c->TimeAttached += FrameTime;
      c->Timer -= FrameTime;
      if (c->Timer <= 0) {
        c->Timer = BiteInterval;
        if (StrategyBlock* player = Player()) FLOW(Damage_ToObject)(player, AmmoProfile(BiteAmmo), ONE_FIXED, nullptr);
      }
      break;
    case ClutcherState_Waiting:
      if (Clutcher_PlayerIsTarget()) StartRun(c);
      break;
    case ClutcherState_SideStepping: {
      KeepPlaying(&c->RunningSound, RunningSoundIndex, "ed", &d->Position);
      NpcMovement_SetVelocity(sb, &c->Navigation.SideStepDirection, RunSpeed);
      c->Timer -= FrameTime;
      uint32_t flags = 0;
      StrategyBlock* obstacle = nullptr;
      NearAi_CheckBlocked(sb, &c->Navigation.BlockedFrames, &flags, &obstacle);
      // A contact report ends the step early; otherwise it lasts the 2 * ONE_FIXED set by
      // SideStep.
      if ((flags & NpcBlockedReport) || c->Timer <= 0) {
        c->Timer = 0;
        if (Clutcher_PlayerIsTarget()) {
          NpcNavigation_Clear(&c->Navigation);
          c->State = ClutcherState_RunAtTarget;
        } else {
          c->State = ClutcherState_Waiting;
        }
      }
      break;
    }
    case ClutcherState_Dying:
      c->Timer -= FrameTime;
      sb->DisplayPtr->Flags4 |= DBFlag4_Visibility;
      // Falls with the timer, from 2 * ONE_FIXED at death to 0 when Update removes the block.
      sb->DisplayPtr->Flags2 = c->Timer / 2;
      break;
    case ClutcherState_Dormant:
      // Repeated every frame so that nothing can push a sleeper from its place.
      d->Flags &= ~DynFlag_Gravity;
      d->Velocity = d->Impulse = {};
      break;
    case ClutcherState_Leaping:
      Leap(sb, c);
      break;
    case ClutcherState_AboutToLeap:
      AboutToLeap(sb, c);
      break;
    default:
      break;
  }
}

// True when Amount[3] is the sole non-zero one of the six: {0,0,0,30,0,0} passes, {5,0,0,30,0,0}
// fails at index 0, and all zeros fail at index 3. A null profile gives false.
bool OnlyFourthAmount(const DamageProfile* p) {
  if (!p) return false;
  for (int i = 0; i < 6; ++i)
    if ((i == 3) != (p->Amount[i] != 0)) return false;
  return true;
}

}  // namespace

int Clutcher_PlayerIsTarget() {
  const PlayerStatus* p = PlayerStatusPtr;
  if (!p) return 0;
  // A cloaked player stays a target even while another clutcher holds the face.
  if ((p->CloakBits & 3) == 1) return 1;
  // For an uncloaked player the face must be free and the species must not be 2.
  return !p->Clutcher && Kez.PlayerSpecies != 2;
}

void Clutcher_Init(ClutcherTemplate* levelTemplate, StrategyBlock* sb) {
  if (!sb) return;
  if (Kez.NetworkMode != 0 || !levelTemplate) {
    StrategyBlock_Destroy(sb);
    return;
  }
  sb->ShapeIndex = levelTemplate->ShapeIndex;
  sb->Name = levelTemplate->Name;
  sb->DisplayPtr = nullptr;
  DynBlock* d = FLOW(DynBlock_Take)(DynTemplate_SurfaceWalker);
  void* memory = d ? AllocMem(sizeof(ClutcherStatus)) : nullptr;
  HModelSectionTemplate* root = memory ? GetHierarchyByName("hnpcclutcher", "Template") : nullptr;
  // Stored before the failure check so that the block being destroyed already holds its dynamics.
  // The status memory has no owner until DataPtr is set and is therefore freed by hand.
  if (d) sb->DynPtr = d;
  if (!memory || !root) {
    if (memory) FreeMem(memory);
    StrategyBlock_Destroy(sb);
    return;
  }
  d->Position = d->PrevPosition = levelTemplate->Position;
  d->Angles = d->PrevAngles = {};
  const Euler zero{};
  Matrix_FromEuler(&zero, &d->Orientation);
  Matrix_Transpose(&d->Orientation);
  d->PrevOrientation = d->Orientation;
  d->Velocity = {};
  d->Mass = 10;
  sb->Integrity = 5;
  if (const ToughnessRecord* t = Toughness_FindById(1)) {
    sb->Damage.Health = t->Health * ONE_FIXED;
    sb->Damage.Armour = t->Armour * ONE_FIXED;
    sb->Damage.ToughnessFlags = t->ToughnessFlags;
  }
  auto* c = new (memory) ClutcherStatus{};
  sb->DataPtr = c;
  NpcNavigation_Clear(&c->Navigation);
  c->FirstWord = 5;
  // Zero is a valid handle, so the zeroed status would otherwise claim, and later halt, a sound
  // belonging to something else.
  c->RunningSound = c->BurningSound = -1;
  c->DeathTargetName = levelTemplate->DeathTargetName;
  c->DeathRequest = levelTemplate->DeathRequest;
  if (!HModel_Attach(&c->Model, root)) {
    StrategyBlock_Destroy(sb);
    return;
  }
  // Gives the model a pose from which the tween started below can blend.
  HModel_SetSequence(&c->Model, 4, Seq_Wait, SequenceLength[Seq_Wait]);
  c->Model.Flags |= HModelFlag_Playing;
  PROVEHMODEL_FAR(&c->Model, sb);
  if (levelTemplate->Dormant) {
    c->State = ClutcherState_Dormant;
    PlaySequence(c, Seq_Dormant);
    d->Flags &= ~DynFlag_Gravity;
  } else {
    c->State = ClutcherState_RunAtTarget;
    PlaySequence(c, Seq_Run);
  }
}

namespace {

void Update(StrategyBlock* sb, ClutcherStatus* c) {
  DynBlock* d = sb->DynPtr;
  if (sb->containingModule) {
    // Standing still is the default: Waiting needs no code of its own to stop.
    d->Velocity = {};
    if (Burning(sb)) {
      if (!Playing(c->BurningSound, BurningSoundIndex)) {
        HaltSound(&c->BurningSound);
        GameSound_Start(BurningSoundIndex, "dlev", &d->Position, &c->BurningSound, 127);
      } else {
        GameSound_MoveTo(c->BurningSound, &d->Position);
      }
      FLOW(Damage_ToObject)(sb, &BurningDamageProfile, FrameTime, nullptr);
      // The burn damage may have cost the block its status, so it is looked up again before c is
      // used.
      if (Status(sb) != c) return;
    } else if (Playing(c->BurningSound, BurningSoundIndex)) {
      HaltSound(&c->BurningSound);
    }
    // Without a display block no state runs: Timer and TimeAttached stand still, while burning
    // goes on.
    if (sb->DisplayPtr) NearFrame(sb, c);
    if (!(c->State == ClutcherState_Dying && c->Timer <= 0)) {
      if (c->TimeAttached > HoldTime) {
        // TimeAttached stays above the limit after death, so the state check keeps Clutcher_Kill
        // from starting over each frame. A death this way is not counted in the level statistics.
        sb->Damage.Health = 0;
        if (c->State != ClutcherState_Dying) Clutcher_Kill(sb, nullptr);
      }
      return;
    }
  }
  // Reached when it has left all modules or its death timer has run out.
  HaltSound(&c->BurningSound);
  StrategyBlock_MarkDestroyed(sb);
}

}  // namespace

void Clutcher_Update(StrategyBlock* sb) {
  ClutcherStatus* c = Status(sb);
  if (!c || !sb->DynPtr) return;
  // The trace's state line comes once a frame, for the state the frame left.
  const int32_t before = c->State;
  Update(sb, c);
  if (Status(sb) == c && c->State != before) Npc_TraceState(sb, c->State);
}

// Accepts a null profile, which gives the plain death sequence. Giving up the face at once lets
// other clutchers attack while this one fades.
void Clutcher_Kill(StrategyBlock* sb, const DamageProfile* profile) {
  ClutcherStatus* c = Status(sb);
  if (!c) return;
  HaltSound(&c->RunningSound);
  if (PlayerStatusPtr && PlayerStatusPtr->Clutcher == sb) PlayerStatusPtr->Clutcher = nullptr;
  if (c->DeathTarget) Behaviour_SendRequest(c->DeathTarget, c->DeathRequest, nullptr);
  Npc_TraceDeath(sb);
  PlaySequence(c, OnlyFourthAmount(profile) ? Seq_DieCut : Seq_Die);
  c->Model.Flags &= ~(HModelFlag_Looped | HModelFlag_LoopAfterTween);
  c->State = ClutcherState_Dying;
  c->Timer = 4 * ONE_FIXED;
  if (DynBlock* d = sb->DynPtr) {
    // Update clears Velocity each frame, so the motion at death is moved into Impulse to carry on.
    d->Impulse = d->Velocity;
    d->Velocity = {};
  }
}

void Clutcher_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed) {
  ClutcherStatus* c = Status(sb);
  if (!c) return;
  // Waking precedes the death check, so a sleeper killed by its first hit has gravity again.
  Wake(sb, c);
  // Later hits on a dying one neither count a second kill nor restart the death.
  if (sb->Damage.Health <= 0 && c->State != ClutcherState_Dying) {
    LevelStats_CountKill(sb, nullptr);
    Clutcher_Kill(sb, profile);
  }
}

void Clutcher_OnRequest(StrategyBlock* sb, int32_t) {
  if (ClutcherStatus* c = Status(sb)) Wake(sb, c);
}

void Clutcher_MakeNear(StrategyBlock* sb) {
  ClutcherStatus* c = Status(sb);
  if (!c || !sb->DynPtr || sb->DisplayPtr) return;
  Object_MakeDisplayBlock(sb);
  DisplayBlock* b = sb->DisplayPtr;
  if (!b) return;
  b->HModel = &c->Model;
  sb->DynPtr->Velocity = {};
  c->Flags &= ~ClutcherFlag_RunWhenLanded;
  // A dying one keeps its state, but with the timer at 0 the next Update removes it.
  c->Timer = c->WeaveAmplitude = c->WeaveTimer = 0;
  // Other states restart as running or waiting, since a half-done leap or side step has lost its
  // timer.
  if (c->State != ClutcherState_Dormant && c->State != ClutcherState_Dying) {
    NpcNavigation_Clear(&c->Navigation);
    if (Clutcher_PlayerIsTarget()) {
      c->State = ClutcherState_RunAtTarget;
      PlaySequence(c, Seq_Run);
    } else {
      c->State = ClutcherState_Waiting;
      PlaySequence(c, Seq_Wait);
    }
  }
  PROVEHMODEL(&c->Model, b);
}

void Clutcher_MakeFar(StrategyBlock* sb) {
  ClutcherStatus* c = Status(sb);
  if (!c) return;
  HaltSound(&c->RunningSound);
  if (sb->DisplayPtr) {
    // The model belongs to the status, not the display block, and has to be detached before the
    // block is freed. The burning sound is left to Update, which handles it for far ones too.
    sb->DisplayPtr->HModel = nullptr;
    DisplayBlock_Free(sb->DisplayPtr);
    sb->DisplayPtr = nullptr;
  }
  if (sb->DynPtr) sb->DynPtr->Velocity = {};
}

void Clutcher_Destroy(StrategyBlock* sb) {
  ClutcherStatus* c = Status(sb);
  if (!c) return;
  HaltSound(&c->RunningSound);
  HaltSound(&c->BurningSound);
  if (PlayerStatusPtr && PlayerStatusPtr->Clutcher == sb) PlayerStatusPtr->Clutcher = nullptr;
  if (sb->DisplayPtr) sb->DisplayPtr->HModel = nullptr;
  HModel_Release(&c->Model);
}

// Separate from Clutcher_Init because the named block may be created later than this one.
void Clutcher_ResolveTargets(StrategyBlock* sb) {
  ClutcherStatus* c = Status(sb);
  if (!c) return;
  c->DeathTarget = StrategyBlockName_IsZero(c->DeathTargetName) ? nullptr : StrategyBlock_FindByName(c->DeathTargetName);
}

void Clutcher_FollowPlayerFace(StrategyBlock* clutcher) {
  ClutcherStatus* c = Status(clutcher);
  DisplayBlock* b = clutcher ? clutcher->DisplayPtr : nullptr;
  if (!c || !b || !Global_VDB_Ptr) return;
  const Matrix& v = Global_VDB_Ptr->ViewMatrix;
  Matrix toWorld = v;
  Matrix_Transpose(&toWorld);
  // An offset in view coordinates, turned into world ones by the transposed view matrix.
  Vector offset = {0, -300, 81};
  Vector_Rotate(&offset, &toWorld);
  b->Position = {Global_VDB_Ptr->ViewPosition.x + offset.x, Global_VDB_Ptr->ViewPosition.y + offset.y,
                 Global_VDB_Ptr->ViewPosition.z + offset.z};
  // The first, third and second columns of the view matrix, each negated. The swap reverses
  // handedness and the three negations reverse it back, so this stays a proper rotation.
  b->Orientation = {-v.m11, -v.m21, -v.m31, -v.m13, -v.m23, -v.m33, -v.m12, -v.m22, -v.m32};
  b->Flags &= ~DBFlag_NotDrawn;
  // Has to follow the new position and orientation, which the model's sections are placed by.
  PROVEHMODEL(&c->Model, b);
  RenderDisplayBlock_GlobalView(b);
  b->Flags |= DBFlag_NotDrawn;
}

// ------------------------------------------------------------------- saves

void Clutcher_Save(StrategyBlock* sb) {
  ClutcherStatus* c = Status(sb);
  if (!c || !sb->DynPtr) return;
  uint8_t* at = SaveBlock_Reserve(ClutcherSave::Size);
  if (!at) return;
  SaveWriter w(at, ClutcherSave::Size);
  StrategySaveHeader_Write(w, sb, ClutcherSave::Size);
  // Clutcher_Load reads these eight words by position, and afterwards the damage, dynamics, model
  // and two sounds in this same order; a change here needs its match there.
  for (int32_t value : {c->FirstWord, c->State, c->Timer, c->TimeAttached, c->WeaveAmplitude, c->WeaveDistance,
                        c->WeaveTimer, c->Flags & ClutcherFlag_RunWhenLanded})
    w.I32(value);
  ObjectDamage_Write(w, sb);
  DynBlock_WriteImage(w, *sb->DynPtr);
  HModel_WriteSaveBlocks(&c->Model);
  GameSound_SaveAttached(&c->RunningSound);
  GameSound_SaveAttached(&c->BurningSound);
}

void Clutcher_Load(const uint8_t* block) {
  if (!block) return;
  SaveReader r(block, ClutcherSave::Size);
  StrategyBlock* sb = StrategySaveHeader_Read(r, ClutcherSave::Size, ClutcherBehaviour);
  ClutcherStatus* c = Status(sb);
  if (!c || !sb->DynPtr) return;
  // Everything is read into locals and checked first, so a bad block leaves the clutcher's own
  // fields as they were.
  int32_t words[8];
  for (int32_t& word : words) word = r.I32();
  StrategyBlock damage{};
  ObjectDamage_Read(r, &damage);
  DynBlock dynamics;
  if (!DynBlock_ReadImage(r, &dynamics) || !r.Ok()) return;
  // The state indexes the behaviour; a body of no mass cannot be moved.
  if (words[1] < ClutcherState_RunAtTarget || words[1] > ClutcherState_AboutToLeap || dynamics.Mass == 0) return;
  c->FirstWord = words[0];
  c->State = words[1];
  c->Timer = words[2];
  c->TimeAttached = words[3];
  c->WeaveAmplitude = words[4];
  c->WeaveDistance = words[5];
  c->WeaveTimer = words[6];
  // Just the one saved bit is replaced; the other flags keep their present values.
  c->Flags = (c->Flags & ~ClutcherFlag_RunWhenLanded) | (words[7] & ClutcherFlag_RunWhenLanded);
  sb->Integrity = damage.Integrity;
  sb->Damage = damage.Damage;
  // The contact list belongs to this frame's dynamics, never to the file.
  CollisionReport* reports = sb->DynPtr->Reports;
  *sb->DynPtr = dynamics;
  sb->DynPtr->Reports = reports;
  if (const uint8_t* model = SaveBlock_TakeNext(HModelBlock_Controller)) HModel_LoadState(model, &c->Model);
  for (int32_t* h : {&c->RunningSound, &c->BurningSound}) {
    // A loop already running is stopped first, or its handle would be overwritten and the sound
    // left playing.
    HaltSound(h);
    GameSound_LoadAttached(h);
  }
  // The hold on the face is a pointer and is not among the words read, so it is rebuilt from the
  // state.
  if (c->State == ClutcherState_Attached && PlayerStatusPtr) PlayerStatusPtr->Clutcher = sb;
}
