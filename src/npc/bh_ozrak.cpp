/*
 * Creates the Ozrak creatures, steps them each frame and carries them through damage to death.
 * Level data, the console and generators all go through SetUpCreature, which hangs the dynamics,
 * the status record and the model on the strategy block. Ozrak_Update then applies burning, looks
 * after the target and hands over to the near or the far step, depending on whether a display
 * block exists. Health and wounds feed Ozrak_HealthFactor, which governs run speed and sequence
 * lengths. Death turns the block into a corpse and the status record goes with it, so
 * BehaviourType is checked before the record is used again.
 */
#include "npc/bh_ozrak.h"

#include <cstring>
#include <new>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "frontend/cheatmodes.h"
#include "kez/bh_corpse.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_hazard.h"
#include "kez/damage.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel.h"
#include "kez/hmodel_draw.h"
#include "kez/hud.h"
#include "kez/player.h"
#include "kez/PVisible.h"
#include "kez/scream.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "net/ghosts.h"
#include "net/netmsg.h"
#include "npc/bh_ais_avoid.h"
#include "npc/bh_ais_route.h"
#include "npc/bh_ais_waypoint.h"
#include "npc/bh_far.h"
#include "npc/bh_gener.h"
#include "npc/bh_near.h"
#include "npc/npc_common.h"
#include "npc/npc_sequences.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "win95/mem.h"
#include "win95/random.h"

namespace {

constexpr int OzrakBehaviour = 4;
constexpr int BurningSound = 29;
// The search compares with >=, so a target at exactly this distance is already out of range.
constexpr int32_t TargetSearchRange = 65536;

// What differs between the kinds. The speeds are unscaled: SetUpCreature copies RunSpeed as it is,
// and Ozrak_RunSpeed later replaces it with the scaled value.
struct OzrakKindRow {
  int32_t ToughnessRow;
  int32_t RunSpeed;         // standing
  int32_t CrouchedSpeed;    // the warden crawls faster than it runs
  int32_t MayClimb;
  int32_t Mass;
  const char* ModelFile;
  const char* Hierarchy;
  // Part of the health factor, and by itself the pace of the K sequences. Lengths are divided by
  // it: 52428 is 0.8 in 16.16, so 1 s becomes 1.25 s.
  Fixed TimeFactor;  // K
};
// Indexed by Kind, so the rows must stay in the order of the kind numbers 0 to 2.
const OzrakKindRow KindRows[3] = {
    {3, 12000, 12000, 1, 160, "hnpcozrak", "ozrak", ONE_FIXED},
    {6, 9599, 9599, 1, 200, "hnpcvorr_ozrak", "TEMPLATE", 52428},
    {9, 11519, 19199, 0, 250, "hnpcwarden", "Template", 52428},
};

bool KindValid(int32_t kind) { return kind >= 0 && kind <= 2; }
// A kind out of range reads row 0 instead of memory outside the table.
const OzrakKindRow& Row(const OzrakStatus* o) { return KindRows[KindValid(o->Kind) ? o->Kind : 0]; }

// Null for a block of another behaviour. A corpse takes over the same strategy block, so this test
// keeps its data from being read as an OzrakStatus.
OzrakStatus* Status(StrategyBlock* sb) {
  return sb && sb->BehaviourType == OzrakBehaviour ? static_cast<OzrakStatus*>(sb->DataPtr) : nullptr;
}

// A random 1.5..2.0 s.
Fixed FarStepDelay() { return ((Random_Next() & 15) + 48) * 2048; }

bool LegLost(uint32_t w) { return (w & (OzrakWound_LeftLeg | OzrakWound_RightLeg)) != 0; }
// True only when both are gone; Ozrak_HealthFactor treats a single lost foot as a lighter wound.
bool BothFeetLost(uint32_t w) {
  return (w & (OzrakWound_LeftFoot | OzrakWound_RightFoot)) == (OzrakWound_LeftFoot | OzrakWound_RightFoot);
}

// The handle is left at -1, so halting it again does nothing.
void HaltSound(int32_t* handle) {
  if (*handle >= 0) GameSound_Halt(*handle);
  *handle = -1;
}

// A one-shot plays out on its own once the record holding its handle is gone.
void LetGo(int32_t* handle) {
  // The slot may serve another sound by now, so its back pointer is cleared only when it still
  // points at this very handle.
  if (*handle >= 0 && *handle < ACTIVE_SOUND_COUNT && ActiveSounds[*handle].HandleVar == handle)
    ActiveSounds[*handle].HandleVar = nullptr;
  *handle = -1;
}

// A handle in range is not enough, since the slot may hold a different sound; the index must match
// too.
bool Playing(int32_t handle, int index) {
  return handle >= 0 && handle < ACTIVE_SOUND_COUNT && ActiveSounds[handle].SoundIndex == index;
}

// The set-up all three creators share; false (nothing kept) when the
// dynamics, the record or the model cannot be had. *failure names what
// failed for the bot's message.
bool SetUpCreature(StrategyBlock* sb, const Vector& at, const Euler& angles, int32_t kind, int dormant,
                   const StrategyBlockName* deathTarget, StrategyBlock* generator, int32_t state,
                   const char** failure) {
  // Each piece is attached to the block as soon as it is made, so that after a false return the
  // caller's Discard finds whatever was already taken.
  DynBlock* d = FLOW(DynBlock_Take)(DynTemplate_SurfaceWalker);
  if (!d) {
    *failure = "FAILED TO CREATE BOT: DYNBLOCK CREATION FAILURE";
    return false;
  }
  sb->DynPtr = d;
  // The previous position and angles start equal to the current ones, so the first step sees no
  // movement from elsewhere.
  d->Position = d->PrevPosition = at;
  d->Angles = d->PrevAngles = angles;
  Matrix_FromEuler(&d->Angles, &d->Orientation);
  Matrix_Transpose(&d->Orientation);
  d->PrevOrientation = d->Orientation;

  void* memory = AllocMem(sizeof(OzrakStatus));
  if (!memory) {
    *failure = "FAILED TO CREATE BOT: MALLOC FAILURE";
    return false;
  }
  // The empty braces give the fields not set below a defined value, zero unless the type says
  // otherwise. GibFactor and WoundFlags are read later without being set here.
  auto* o = new (memory) OzrakStatus{};
  sb->DataPtr = o;
  const OzrakKindRow& row = KindRows[kind];
  NpcNavigation_Clear(&o->Navigation);
  NpcRoute_Clear(&o->Route);
  o->Kind = kind;
  // Table values are whole points, while the block holds them in fixed point. Without a toughness
  // row the block keeps the damage values it came with.
  if (const ToughnessRecord* t = Toughness_FindById(row.ToughnessRow)) {
    sb->Damage.Health = t->Health * ONE_FIXED;
    sb->Damage.Armour = t->Armour * ONE_FIXED;
    sb->Damage.ToughnessFlags = t->ToughnessFlags;
  }
  o->MaxSpeed = row.RunSpeed;
  o->MayClimb = row.MayClimb;
  d->Mass = row.Mass;
  sb->Integrity = 30;
  o->CreationMark = 30;
  o->RequestedLength = ONE_FIXED;
  o->SpareValue = 1;
  o->FarStepTimer = FarStepDelay();
  NearAi_ResetAvoidance(sb, &o->Avoidance);
  WaypointState_Clear(&o->Waypoints);
  // -1 means no sound; 0 is a valid handle.
  o->BurnSound = o->Voice = -1;
  // Only the name is kept here. Ozrak_ResolveTargets turns it into a block, and Ozrak_Die uses
  // that block.
  if (deathTarget) o->DeathTargetName = *deathTarget;
  o->Generator = generator;
  o->State = state;

  HModelSectionTemplate* root = GetHierarchyByName(row.ModelFile, row.Hierarchy);
  if (!root || !HModel_Attach(&o->Model, root)) {
    *failure = "FAILED TO CREATE BOT: NO HMODEL";
    return false;
  }
  // A dormant creature holds (2, 22) at its natural length if the model has it, else the stand (2,
  // 0); the others start in the run (0, 0).
  if (dormant && HModel_HasSequence(&o->Model, 2, 22))
    HModel_SetSequence(&o->Model, 2, 22, -1);
  else if (dormant)
    HModel_SetSequence(&o->Model, 2, 0, ONE_FIXED);
  else
    HModel_SetSequence(&o->Model, 0, 0, ONE_FIXED);
  o->Model.Flags |= HModelFlag_Playing;

  // In this cheat mode the creature starts without its left leg and 20 points of health. The wound
  // flags are set beside the cut because speed reads the flags, not the model, and Ozrak_RunSpeed
  // comes last so that it sees both changes.
  if (ActiveCheatMode == 1) {
    if (HModelSection* thigh = HModel_FindSectionByName(o->Model.SectionRoot, "left thigh"))
      HModel_CutOffSection(thigh);
    o->WoundFlags |= OzrakWound_LeftLeg | OzrakWound_LeftFoot;
    sb->Damage.Health -= 20 * ONE_FIXED;
    Ozrak_RunSpeed(sb);
  }
  // The flinch is laid over the main sequence. It is added stopped, and Ozrak_OnDamage sets it
  // playing on a hit.
  if (HModel_HasSequence(&o->Model, 2, 37))
    if (HModelDelta* hit = HModel_AddDeltaSequence(&o->Model, "HitDelta", 2, 37, -1))
      hit->Flags &= ~DeltaFlag_Playing;
  o->CanJump = HModel_HasSequence(&o->Model, 0, 3);
  // The abilities come from the sequences the model really has, so a model without a pounce never
  // starts out preferring one.
  o->CanPounce = OzrakSequence_ChooseRandom(&o->Model, 0, 1) != nullptr;
  o->PouncePreference = o->CanPounce;
  return true;
}

// What a failed creator took, given back (the strategy block included).
// (the dispatcher's clean-up releases the model).
void Discard(StrategyBlock* sb) { StrategyBlock_Destroy(sb); }

// ----------------------------------------------------------- target search

bool IsCandidate(const StrategyBlock* sb) {
  // Decides by behaviour type alone, plus a state check where the type has one; range, sight and
  // death are left to SearchForTarget.
  const int type = sb->BehaviourType;
  if (type >= 1 && type <= 3) {
    if (Kez.PlayerSpecies != 0 && Kez.PlayerSpecies != 1) return false;
    if (Kez.NetworkMode == 0) return true;
    // In a network game the local player counts only while the status says alive; without a status
    // record the player is no candidate.
    return PlayerStatusPtr && (PlayerStatusPtr->Status & PlayerStatus_Alive);
  }
  if (type >= 7 && type <= 11) return true;
  if (type == 40) {
    const auto* g = static_cast<const NetGhostData*>(sb->DataPtr);
    return g && (g->Kind == GhostKind_Marine || g->Kind == GhostKind_Vorrak);
  }
  if (type == 66) {
    const auto* p = static_cast<const PheromoneSourceStatus*>(sb->DataPtr);
    return p && (p->State == 0 || p->State == 1);
  }
  return false;
}

// Someone the creature could still hunt down by scent.
bool SomeoneAlive() {
  // Outside a network game only the local player counts. In a network game a marine or Vorrak
  // ghost is enough when the player is dead or absent.
  StrategyBlock* player = PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr;
  if (player && !Object_IsDeadOrDying(player)) return true;
  if (!player && Kez.NetworkMode == 0) return false;
  if (Kez.NetworkMode == 0) return false;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    const StrategyBlock* g = ActiveStrategyBlocks[i];
    if (g->BehaviourType != 40 || !g->DataPtr) continue;
    const int32_t kind = static_cast<const NetGhostData*>(g->DataPtr)->Kind;
    if (kind == GhostKind_Marine || kind == GhostKind_Vorrak) return true;
  }
  return false;
}

// Takes the nearest living candidate in the creature's own module or one visible from it. Failing
// that, it follows a scent (Hunting) or roams (Wandering). A Waiting creature may gain a target
// here but keeps its state.
void SearchForTarget(StrategyBlock* sb, OzrakStatus* o) {
  Module* own = FLOW(Module_FindContaining)(&sb->DynPtr->Position, ViewerModule);
  StrategyBlock* best = nullptr;
  int32_t bestDistance = TargetSearchRange;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* c = ActiveStrategyBlocks[i];
    if (c == sb || !c->DynPtr || !IsCandidate(c)) continue;
    Vector offset = {c->DynPtr->Position.x - sb->DynPtr->Position.x, c->DynPtr->Position.y - sb->DynPtr->Position.y,
                     c->DynPtr->Position.z - sb->DynPtr->Position.z};
    int64_t distance = Vector_ApproxLength(&offset);
    // Type 7 counts as four times as far away: at 10000 it loses to anything nearer than 40000,
    // and from 16384 on it reaches the 65536 limit and is never taken. The product is held in 64
    // bits so that it cannot overflow.
    if (c->BehaviourType == 7) distance *= 4;
    if (distance >= bestDistance || Object_IsDeadOrDying(c)) continue;
    // Without a module on either side sight cannot be judged, so the candidate is passed over.
    if (!own || !c->containingModule ||
        (c->containingModule != own && !Module_InVisibilityList(own, c->containingModule)))
      continue;
    best = c;
    bestDistance = static_cast<int32_t>(distance);
  }
  if (best) {
    TracePrint("Ozrak gets new target.\n");
    o->Target = best;
    // The name is kept beside the pointer so that Ozrak_Update can check that the block is still
    // the same target.
    o->TargetName = best->Name;
    if (o->State != OzrakState_Waiting) o->State = OzrakState_Hunting;
    o->StateTimer = 0;
    o->FarStepTimer = FarStepDelay();
    return;
  }
  TracePrint("Ozrak found no target!\n");
  if (o->State == OzrakState_Waiting) return;
  const AIModule* scent =
      Kez.PlayerSpecies == 2 ? FarNpc_FollowOzrakReadableScent(sb) : FarNpc_FollowPlayerTrail(sb, 1);
  if (scent && SomeoneAlive()) {
    // The timers restart only on entering the state. A far creature without a target comes here
    // again and again, and a restart each time would keep pushing its next far step away.
    if (o->State != OzrakState_Hunting) {
      o->FarStepTimer = FarStepDelay();
      o->StateTimer = 0;
    }
    o->State = OzrakState_Hunting;
    return;
  }
  // The navigation is likewise cleared only on entering, so a search that fails again does not
  // wipe the route of a creature already wandering.
  if (o->State != OzrakState_Wandering) {
    NpcNavigation_Clear(&o->Navigation);
    o->FarStepTimer = FarStepDelay();
    o->StateTimer = 0;
  }
  o->State = OzrakState_Wandering;
}

// ------------------------------------------------------------------- death

void PlayVoice(StrategyBlock* sb, OzrakStatus* o, int category, int pitch) {
  Voice_PlayOzrak(o->Kind, category, pitch, &o->Voice, &sb->DynPtr->Position);
  // Other machines in a network game are sent the same category and pitch, so they can play the
  // same voice.
  if (Kez.NetworkMode != 0) NetMsg_AddOzrakVoice(o->Kind, category, pitch, &sb->DynPtr->Position);
}

// True when Amount[which] is nonzero and the other five are zero.
bool OnlyAmount(const DamageProfile* p, int which) {
  for (int i = 0; i < 6; ++i)
    if ((i == which) != (p->Amount[i] != 0)) return false;
  return true;
}

}  // namespace

// --------------------------------------------------------------- time factor

Fixed Ozrak_HealthFactor(StrategyBlock* sb) {
  // Averages the health share with 1, so health alone never takes it below about a half, then
  // subtracts for the worst leg wound: 1/3 for a leg, 1/4 for both feet, 1/8 for one foot. Half
  // health and one lost foot give (0.5 + 1) / 2 - 0.125 = 0.625. The kind's factor then makes that
  // 0.5 for a kind with 0.8.
  OzrakStatus* o = Status(sb);
  if (!o) return 0;
  const OzrakKindRow& row = Row(o);
  const ToughnessRecord* t = Toughness_FindById(row.ToughnessRow);
  // A missing or zero toughness row counts as one point of full health, which avoids a division by
  // zero.
  const int32_t full = t && t->Health > 0 ? t->Health * ONE_FIXED : ONE_FIXED;
  Fixed h = static_cast<Fixed>((static_cast<int64_t>(Fixed_Div(sb->Damage.Health, full)) + ONE_FIXED) / 2);
  if (LegLost(o->WoundFlags))
    h -= 21845;
  else if (BothFeetLost(o->WoundFlags))
    h -= 16384;
  else if (o->WoundFlags & (OzrakWound_LeftFoot | OzrakWound_RightFoot))
    h -= 8192;
  // The floor of 1/8 keeps the factor above zero, as lengths are divided by it. The kind's factor
  // comes after, so the result can still fall to about 0.1.
  if (h < 8192) h = 8192;
  if (row.TimeFactor != ONE_FIXED) h = Fixed_Mul(h, row.TimeFactor);
  return h;
}

// Sorts the sequence into one of four classes: Z gives 0 (never scaled), H the health factor, One
// a fixed 1.0 and K the kind's own factor. Callers must test for 0 before dividing by the result.
Fixed Ozrak_SequenceTimeScale(StrategyBlock* sb, int type, int subtype) {
  OzrakStatus* o = Status(sb);
  if (!o || subtype < 0) return 0;
  const Fixed k = Row(o).TimeFactor;
  enum { Z, H, One, K };
  int which = Z;
  switch (type) {
    case 0:
      // The run (0, 0) slows with wounds, and Ozrak_RunSpeed uses the same entry, so feet and
      // speed stay in step.
      which = subtype == 0 ? H : subtype == 1 ? One : subtype <= 3 ? K : Z;
      break;
    case 1:
      if (subtype == 0 || subtype == 13 || subtype == 14)
        which = H;
      else if (subtype == 1 || (subtype >= 4 && subtype <= 11))
        which = One;
      else if (subtype == 2 || subtype == 3)
        which = K;
      break;
    case 2:
      // The order of the tests matters, as the last branch takes what the first two leave: 16 is
      // One, 17 is Z, while 14, 20 and 35 fall through to K.
      if (subtype == 1 || (subtype >= 4 && subtype <= 13) || subtype == 16)
        which = One;
      else if (subtype == 17 || (subtype >= 26 && subtype <= 30) || subtype > 35)
        which = Z;
      else
        which = K;
      break;
    case 3:
      if (subtype == 0)
        which = H;
      else if (subtype == 1 || subtype == 5)
        which = One;
      else if (subtype == 2 || subtype == 3 || subtype == 4 || subtype == 7 || subtype == 10)
        which = K;
      break;
    default:
      break;
  }
  switch (which) {
    case H: return Ozrak_HealthFactor(sb);
    case One: return ONE_FIXED;
    case K: return k;
    default: return 0;
  }
}

void Ozrak_RunSpeed(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o) return;
  const OzrakKindRow& row = Row(o);
  // Reads Crouched, so it must run again after the posture, the health or the wounds change. A
  // healthy warden gets 11519 * 0.8, about 9215, upright and about 15359 crouched.
  const int32_t base = o->Crouched ? row.CrouchedSpeed : row.RunSpeed;
  o->MaxSpeed = static_cast<int32_t>(static_cast<int64_t>(base) * Ozrak_SequenceTimeScale(sb, 0, 0) / ONE_FIXED);
}

// --------------------------------------------------------------- creators

void Ozrak_Init(OzrakTemplate* levelTemplate, StrategyBlock* sb) {
  if (!sb) return;
  // A network game without the NPC flag drops the level's creatures at load, as does a template
  // with an unknown kind.
  if (!levelTemplate || !KindValid(levelTemplate->Kind) ||
      (Kez.NetworkMode != 0 && !(Kez.StateFlags & NetworkGameHasNpcs))) {
    StrategyBlock_Destroy(sb);
    return;
  }
  // In a single game other level objects can find the creature by its level name; in a network
  // game it gets a new one.
  if (Kez.NetworkMode == 0)
    sb->Name = levelTemplate->Name;
  else
    StrategyBlock_NewName(sb);
  sb->ShapeIndex = levelTemplate->ShapeIndex;
  const char* failure = nullptr;
  const int dormant = levelTemplate->Dormant != 0;
  // The creature starts far, without a display block. Dormant ones sleep until
  // Ozrak_StartAwakening; the others wait.
  if (!SetUpCreature(sb, levelTemplate->Position, levelTemplate->Orientation, levelTemplate->Kind, dormant,
                     &levelTemplate->DeathTargetName, nullptr, dormant ? OzrakState_Dormant : OzrakState_Waiting,
                     &failure)) {
    Discard(sb);
    return;
  }
  auto* o = static_cast<OzrakStatus*>(sb->DataPtr);
  PROVEHMODEL_FAR(&o->Model, sb);
}

void Ozrak_CreateBot(const Vector* position, int32_t kind) {
  if (!position || !KindValid(kind)) return;
  StrategyBlock* sb = StrategyBlock_Take();
  if (!sb) {
    FLOW(Hud_ShowMessage)("FAILED TO CREATE BOT: SB CREATION FAILURE");
    return;
  }
  StrategyBlock_Clear(sb);
  // Must be set before SetUpCreature, because Status, and so Ozrak_RunSpeed, ignores a block of
  // another behaviour.
  sb->BehaviourType = OzrakBehaviour;
  StrategyBlock_NewName(sb);
  sb->ShapeIndex = 0;
  sb->NearFarManaged = 1;
  const char* failure = nullptr;
  const bool made = SetUpCreature(sb, *position, Euler{}, kind, 0, nullptr, nullptr, OzrakState_Hunting, &failure);
  if (made) sb->containingModule = FLOW(Module_FindContaining)(position, nullptr);
  // By now each failing path has set the text, so the message shown below is never null.
  if (made && !sb->containingModule) failure = "FAILED TO CREATE BOT: MODULE CONTAINMENT FAILURE";
  if (!made || !sb->containingModule) {
    Discard(sb);
    FLOW(Hud_ShowMessage)(failure);
    return;
  }
  Ozrak_MakeNear(sb);
  FLOW(Hud_ShowMessage)("OZRAKBOT CREATED");
}

namespace {
void CreateBotAhead(int32_t kind) {
  StrategyBlock* player = PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr;
  if (!player || !player->DynPtr) return;
  const DynBlock* d = player->DynPtr;
  // The third row of the orientation is the forward axis, so the spot lies 2000 units ahead of the
  // player.
  const Vector at = {d->Position.x + Fixed_Mul(2000, d->Orientation.m31),
                     d->Position.y + Fixed_Mul(2000, d->Orientation.m32),
                     d->Position.z + Fixed_Mul(2000, d->Orientation.m33)};
  Ozrak_CreateBot(&at, kind);
}
}  // namespace

void Console_CreateOzrakBot() { CreateBotAhead(OzrakKind_Ozrak); }
void Console_CreateVorrozrakBot() { CreateBotAhead(OzrakKind_Vorrozrak); }
void Console_CreateWardenBot() { CreateBotAhead(OzrakKind_Warden); }

void Generator_CreateOzrak(StrategyBlock* generator, int32_t kind) {
  if (!generator || !generator->DataPtr || !KindValid(kind)) return;
  const auto* g = static_cast<const GeneratorStatus*>(generator->DataPtr);
  StrategyBlock* sb = StrategyBlock_Take();
  if (!sb) return;
  StrategyBlock_Clear(sb);
  sb->BehaviourType = OzrakBehaviour;
  StrategyBlock_NewName(sb);
  sb->ShapeIndex = generator->ShapeIndex;
  sb->NearFarManaged = 1;
  const char* failure = nullptr;
  // The order counts: the module is looked up and stored only once the set-up has succeeded.
  // Either failure discards the block without a message, unlike the console's bots.
  if (!SetUpCreature(sb, g->Position, Euler{}, kind, 0, nullptr, generator, OzrakState_Hunting, &failure) ||
      !(sb->containingModule = FLOW(Module_FindContaining)(&g->Position, nullptr))) {
    Discard(sb);
    return;
  }
  PROVEHMODEL_FAR(&static_cast<OzrakStatus*>(sb->DataPtr)->Model, sb);
}

// ------------------------------------------------------------- near and far

void Ozrak_MakeNear(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  // A creature that already has a display block is left alone, so a repeated call does not reset
  // its state.
  if (!o || !sb->DynPtr || sb->DisplayPtr) return;
  if (Npc_CountNearOzrakAndMarines() >= 8) {
    StrategyBlock_MarkDestroyed(sb);
    Generator_ResetFirstPending();
  }
  Object_MakeDisplayBlock(sb);
  DisplayBlock* b = sb->DisplayPtr;
  if (!b) return;
  const ObjectExtentsRow& e = CharacterExtents[Extents_Ozrak];
  // The box is centred on the creature in x and z, and its top is that of the crouching posture.
  b->MaxX = b->MaxZ = e.HalfWidth;
  b->MinX = b->MinZ = -e.HalfWidth;
  b->MinY = e.CrouchingTop;
  b->MaxY = e.Bottom;
  b->Radius = 1000;
  DynBlock* d = sb->DynPtr;
  o->StateTimer = 0;
  o->FarStepTimer = FarStepDelay();
  o->WeaveAmplitude = o->WeaveDistance = o->WeaveTimer = 0;
  d->Velocity = {};
  b->HModel = &o->Model;
  PROVEHMODEL(&o->Model, b);
  // Posture first, then speed: Ozrak_RunSpeed picks its base speed by Crouched, as do the
  // sequences chosen below.
  o->Crouched = NearOzrak_ShouldCrawl(sb);
  Ozrak_RunSpeed(sb);
  WaypointState_Clear(&o->Waypoints);
  switch (o->State) {
    // These three keep their state and sequence; the rest take a pose that fits the new posture.
    case OzrakState_Dying:
    case OzrakState_Dormant:
    case OzrakState_Awakening:
      break;
    case OzrakState_Waiting:
      NpcNavigation_Clear(&o->Navigation);
      if (o->Crouched)
        Ozrak_TweenSequence(sb, 3, 0, ONE_FIXED);
      else
        Ozrak_TweenSequence(sb, 2, 0, ONE_FIXED);
      break;
    default:
      NpcNavigation_Clear(&o->Navigation);
      // Far creatures do not use Approaching, so the state is chosen afresh from whether the
      // target is visible now.
      o->State = NearOzrak_TargetVisible(sb) ? OzrakState_Approaching : OzrakState_Hunting;
      if (o->Crouched)
        Ozrak_TweenSequence(sb, 1, 0, ONE_FIXED / 2);
      else
        Ozrak_TweenSequence(sb, 0, 0, ONE_FIXED / 2);
      break;
  }
}

void Ozrak_MakeFar(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o) return;
  if (sb->DisplayPtr) {
    // The model belongs to the status record and outlives the display block, so the block lets go
    // of it before it is freed.
    sb->DisplayPtr->HModel = nullptr;
    DisplayBlock_Free(sb->DisplayPtr);
    sb->DisplayPtr = nullptr;
  }
  HaltSound(&o->BurnSound);
  HaltSound(&o->Voice);
  // The near-only states have no far step, so they fold into Hunting or Wandering. Waiting is
  // folded too, so a creature that has once been near no longer waits when it goes far.
  if (o->State != OzrakState_Dying && o->State != OzrakState_Dormant && o->State != OzrakState_Awakening)
    o->State = NearOzrak_TargetVisible(sb) ? OzrakState_Hunting : OzrakState_Wandering;
  NpcRoute_Clear(&o->Route);
  o->StateTimer = 0;
  o->FarStepTimer = FarStepDelay();
  if (sb->DynPtr) sb->DynPtr->Velocity = {};
}

void Ozrak_StartAwakening(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o) return;
  o->State = OzrakState_Awakening;
  // The length of -1 asks for the natural length of (2, 23).
  if (HModel_HasSequence(&o->Model, 2, 23))
    Ozrak_PlaySequence(sb, 2, 23, -1, ONE_FIXED / 4);
  else
    Ozrak_PlaySequence(sb, 2, 0, ONE_FIXED, ONE_FIXED / 4);
  // A tween above 0 makes the sequence loop afterwards. The awakening has to play through once, so
  // the flag is taken off again, after the call that sets it.
  o->Model.Flags &= ~HModelFlag_LoopAfterTween;
}

int Npc_IsWalkingOzrak(const StrategyBlock* sb) {
  // Walking here means that the dynamics are not under world gravity.
  return sb && sb->BehaviourType == OzrakBehaviour && sb->DynPtr && !(sb->DynPtr->Flags & DynFlag_WorldGravity) ? 1
                                                                                                               : 0;
}

void Ozrak_Destroy(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o) return;
  HaltSound(&o->BurnSound);
  HaltSound(&o->Voice);
  // The display block would otherwise keep a pointer to the model released on the next line.
  if (sb->DisplayPtr) sb->DisplayPtr->HModel = nullptr;
  HModel_Release(&o->Model);
}

void Ozrak_ResolveTargets(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o) return;
  // Blocks are matched by name, so this has to run once the named block exists. A zero name means
  // no death target.
  o->DeathTarget = StrategyBlockName_IsZero(o->DeathTargetName) ? nullptr : StrategyBlock_FindByName(o->DeathTargetName);
}

// ---------------------------------------------------------------- per frame

void Ozrak_Update(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o || !sb->DynPtr) return;
  // A creature outside every module cannot be placed in the world and is removed.
  if (!sb->containingModule) {
    StrategyBlock_MarkDestroyed(sb);
    return;
  }
  o->ThinkFlag = 0;
  // Raises ThinkFlag for one frame every 0.5 to 1.5 s (32767 plus 0 to 65535). The random part
  // spreads the searches of far creatures over different frames.
  o->ThinkTimer -= FrameTime;
  if (o->ThinkTimer < 0) {
    o->ThinkFlag = 1;
    o->ThinkTimer = (Random_Next() & 0xffff) + 32767;
  }
  for (int32_t h : {o->BurnSound, o->Voice})
    if (h >= 0) GameSound_MoveTo(h, &sb->DynPtr->Position);

  if (sb->Damage.Status & 1) {
    // Restarts the loop if its slot was lost or given to another sound.
    if (!Playing(o->BurnSound, BurningSound)) {
      HaltSound(&o->BurnSound);
      GameSound_Start(BurningSound, "dlev", &sb->DynPtr->Position, &o->BurnSound, 127);
    }
    // FrameTime as the multiplier makes the burning a rate per second, whatever the frame rate.
    FLOW(Damage_ToObject)(sb, &BurningDamageProfile, FrameTime, nullptr);
    // Burnt into a corpse: the creature's record is gone.
    if (sb->BehaviourType != OzrakBehaviour) return;
  } else if (Playing(o->BurnSound, BurningSound)) {
    HaltSound(&o->BurnSound);
  }
  if (o->GibFactor) sb->Damage.Health = 0;
  // Death is handled in Ozrak_OnDamage. A creature out of health that is not Dying gets no further
  // step.
  if (sb->Damage.Health <= 0 && o->State != OzrakState_Dying) {
    TracePrint("Zombie Ozrak!!! State is %d.\n", o->State);
    return;
  }
  if (o->State != OzrakState_Dying && o->State != OzrakState_Dormant && o->State != OzrakState_Awakening) {
    if (o->Target && !Npc_TargetStillValid(o->Target, o->TargetName)) o->Target = nullptr;
    // A near creature without a target searches each frame, a far one only when ThinkFlag is up,
    // which keeps the many far ones cheap.
    if ((sb->DisplayPtr || o->ThinkFlag) && !o->Target) SearchForTarget(sb, o);
  }
  if (sb->DisplayPtr)
    NearOzrak_Update(sb);
  else
    FarOzrak_Update(sb);
  // The step may have killed the creature, and then o points at a record that is gone.
  if (sb->BehaviourType != OzrakBehaviour) return;
  // Ozrak_DyingFade runs the timer down; at zero the block is marked for removal.
  if (o->State == OzrakState_Dying && o->StateTimer <= 0) {
    HaltSound(&o->BurnSound);
    HaltSound(&o->Voice);
    StrategyBlock_MarkDestroyed(sb);
  }
  o->LastModule = sb->containingModule;
  // A finished flinch is stopped here, which lets Ozrak_OnDamage start the next one.
  if (HModelDelta* hit = HModel_FindDeltaSequence(&o->Model, "HitDelta"))
    if ((hit->Flags & DeltaFlag_Playing) && HModel_DeltaFinished(hit)) hit->Flags &= ~DeltaFlag_Playing;
}

// ------------------------------------------------------------------ damage

void Ozrak_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t woundFlags,
                    HModelSection* section, const Vector* direction, int severed) {
  OzrakStatus* o = Status(sb);
  if (!o || !sb->DynPtr || !profile) return;
  // Wounds are added before the speed and the time scale are worked out, so this hit already slows
  // the creature.
  o->WoundFlags |= woundFlags & HTemplateFlag_BodyParts;
  if (direction) TracePrint("Ozrak hit from %d %d %d\n", direction->x, direction->y, direction->z);
  if (severed) Ozrak_PlayDismemberVoice(&sb->DynPtr->Position);
  if (o->State == OzrakState_Dormant) Ozrak_StartAwakening(sb);
  if (sb->Damage.Health > 0) {
    Ozrak_RunSpeed(sb);
    const Fixed factor = Ozrak_SequenceTimeScale(sb, o->Model.SequenceType, o->Model.SequenceSubtype);
    // A factor of 0 marks a sequence that is never scaled.
    if (factor != Row(o).TimeFactor && factor != 0)
      HModel_SetSequenceLength(&o->Model, Fixed_Div(o->RequestedLength, factor));
    if (o->State != OzrakState_Dying && o->Voice < 0) PlayVoice(sb, o, 2, (Random_Next() & 255) - 128);
    // Light hits below 10 points cause neither a flinch nor a new strike.
    if (DamageProfile_Total(profile) < 10) return;
    HModelDelta* hit = HModel_FindDeltaSequence(&o->Model, "HitDelta");
    // A flinch already running is not restarted, and a hit with a known direction needs a negative
    // z.
    if (hit && !(hit->Flags & DeltaFlag_Playing) && (!direction || direction->z < 0)) {
      const uint32_t flags = section && section->Template ? section->Template->Flags : 0;
      bool left;
      // The struck section's flags pick the side; a section with neither mask, or no section,
      // leaves it to an even chance.
      if (flags & 0x410000)
        left = true;
      else if (flags & 0x820000)
        left = false;
      else
        left = (Random_Next() & 0xffff) < 32767;
      const int type = o->Crouched ? 3 : 2;
      const int subtype = o->Crouched ? (left ? 8 : 9) : (left ? 36 : 37);
      if (HModel_HasSequence(&o->Model, type, subtype)) HModel_SetDeltaSequence(hit, type, subtype, -1);
      hit->Flags |= DeltaFlag_Playing;
    }
    // A creature hit in the middle of an attack begins a fresh strike with half a second on its
    // state timer.
    if (o->State == OzrakState_Attacking) {
      Ozrak_StartStrike(sb);
      o->StateTimer = ONE_FIXED / 2;
    }
    return;
  }
  if (o->State == OzrakState_Dying) return;
  if (Kez.PlayerSpecies != 2) LevelStats_CountKill(sb, section);
  // The record may be gone after this call, so nothing here may use o afterwards.
  Ozrak_Die(sb, profile, multiplier, direction);
}

// Returns the share for gibbing, 0 for none, and a category for the choice of death sequence. The
// rules run in order and later ones override: kinds 1 and 2 first lose what the damage rate
// earned, but can still gain a share from the effect or profile rules below. Their category is
// kept even when the share is cancelled.
Fixed Ozrak_GibFactor(int32_t kind, const DamageProfile* profile, Fixed multiplier, int32_t* category) {
  Fixed gib = 0;
  int32_t cat = 0;
  const int64_t total = DamageProfile_Total(profile);
  const uint32_t effect = profile->EffectBits & 7;
  if (effect == 1) {
    // The mask keeps the multiplier below 2.0. At 1.0 a total of 25 passes the limit of 20 and
    // gives a half.
    if ((static_cast<int64_t>(multiplier) & 0x1ffff) * total / ONE_FIXED > 20) gib = ONE_FIXED / 2, cat = 2;
  } else if (total < 40 && (static_cast<uint32_t>(multiplier) & 0xffff0000u) > 0x10000u && FrameTime > 0) {
    // 64 bits: a short frame makes the per-second rate large.
    const int64_t rate = static_cast<int64_t>(multiplier) * ONE_FIXED / FrameTime * total / ONE_FIXED;
    if (rate > 700)
      gib = ONE_FIXED / 4, cat = 2;
    else if (rate > 250)
      gib = ONE_FIXED / 8, cat = 1;
  }
  if (kind == 1 || kind == 2) gib = 0;
  if (effect == 2 || effect == 6) gib = kind == 0 ? ONE_FIXED : ONE_FIXED / 4, cat = 3;
  if (OnlyAmount(profile, 3)) gib = ONE_FIXED / 4;
  if (profile->Id == 48) gib = ONE_FIXED / 8;
  if (profile->Id == 64) gib = ONE_FIXED / 4;
  if (category) *category = cat;
  return gib;
}

void Ozrak_Die(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, const Vector* direction) {
  OzrakStatus* o = Status(sb);
  if (!o || !sb->DynPtr || !profile) return;
  // Played without a handle, so the voice is not tied to the record about to go.
  Voice_PlayOzrak(o->Kind, 7, 0, nullptr, &sb->DynPtr->Position);
  if (o->DeathTarget) Behaviour_SendRequest(o->DeathTarget, 1, sb);
  int32_t category = 0;
  o->GibFactor = Ozrak_GibFactor(o->Kind, profile, multiplier, &category);
  // Adds to the damage category: two bits of the effect, then 2 for a missing chest or 1 for one
  // both hidden and cut off. Category 2 with no chest and no effect bits comes to 4.
  category += (profile->EffectBits >> 6) & 3;
  HModelSection* chest = HModel_FindSectionByName(o->Model.SectionRoot, "chest");
  if (!chest)
    category += 2;
  else if ((chest->Flags & (HSectionFlag_Hidden | HSectionFlag_CutOff)) == (HSectionFlag_Hidden | HSectionFlag_CutOff))
    category += 1;
  if (o->GibFactor) {
    Ozrak_PlayDismemberVoice(&sb->DynPtr->Position);
  } else {
    HModelSection* head = HModel_FindSectionByName(o->Model.SectionRoot, "head");
    // The scream needs a visible head and a free voice.
    if (head && !(head->Flags & HSectionFlag_Hidden) && o->Voice < 0) PlayVoice(sb, o, 3, 0);
  }
  uint32_t mask = 0;
  // One bit for each axis: x = -5 and z = 10 give 4 + 2 = 6. Without a direction the mask stays 0.
  if (direction) mask = (direction->x > 0 ? 8 : 4) + (direction->z > 0 ? 2 : 1);
  const bool fifth = profile->Amount[0] == 0 && profile->Amount[1] == 0 && profile->Amount[2] == 0 &&
                     profile->Amount[3] == 0 && profile->Amount[4] > 0 && profile->Amount[5] == 0;
  const DeathSequence* row = OzrakDeath_ChooseSequence(&o->Model, nullptr, o->WoundFlags, o->WoundFlags, category,
                                                       static_cast<int32_t>(mask), 0, o->Crouched ? 1 : 0,
                                                       fifth ? 1 : 0);
  Npc_TraceDeath(sb);
  // The record goes with the corpse: nothing may keep a handle in it.
  HaltSound(&o->BurnSound);
  // The burning loop would never end by itself and is halted above, but the scream is let go so
  // that it is heard to its end.
  LetGo(&o->Voice);
  Corpse_MakeOzrak(sb, row, profile);
}

void Ozrak_PlayDismemberVoice(const Vector* position) { Voice_PlayOzrak(0, 6, 0, nullptr, position); }
