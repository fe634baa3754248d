/*
 * Makes marines and civilians from level records, console requests or generators, and handles
 * their changes of life afterwards. The three ways of creation choose a weapon row, pass through
 * CommonSetUp for dynamics, status and model, and then enter a first mission and state. From there
 * an NPC alternates between near, with a display block that borrows the model kept in its status,
 * and far, without one. Requests can give it a new mission, and Marine_Destroy gives back what the
 * status holds. Set-up stores each resource on the strategy block as soon as it has it, so a
 * failure at any step can be cleaned up by destroying the block.
 */
#include "npc/bh_marin.h"

#include <cstring>
#include <new>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/bh_dispatch.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel.h"
#include "kez/hmodel_draw.h"
#include "kez/PVisible.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "npc/bh_ais_avoid.h"
#include "npc/bh_ais_route.h"
#include "npc/bh_ais_waypoint.h"
#include "npc/bh_gener.h"
#include "npc/bh_marin_states.h"
#include "npc/marine_weapons.h"
#include "npc/npc_common.h"
#include "platform/frametimer.h"
#include "win95/mem.h"
#include "win95/random.h"

namespace {

constexpr int MarineBehaviour = 9;
constexpr int CivilianBehaviour = 10;
// The weapon row forced on a level NPC whose mission is noncombatant.
constexpr int UnarmedRow = 9;
constexpr int MaxNearNpcs = 7;

// Marines and civilians share one status type, so both pass here; other behaviour types and a null
// block give null.
MarineStatus* Status(StrategyBlock* sb) {
  return sb && (sb->BehaviourType == MarineBehaviour || sb->BehaviourType == CivilianBehaviour)
             ? static_cast<MarineStatus*>(sb->DataPtr)
             : nullptr;
}

// A random 1.5..1.94 s.
Fixed StartTimer() { return ((Random_Next() & 7) | 0x18) << 12; }
// A random 0.875..1.125.
Fixed RandomFactor() { return 0xE000 + (Random_Next() & 0x3FFF); }

// A handle of -1 means no sound. Setting it back makes a second call do nothing, as happens when a
// far NPC is later destroyed.
void HaltSound(int32_t* handle) {
  if (*handle >= 0) GameSound_Halt(*handle);
  *handle = -1;
}

// Toughness and the first movement row of the row's kind.
void ApplyKind(StrategyBlock* sb, MarineStatus* m) {
  const uint32_t flags = m->Weapon->Flags;
  // The android flag wins over the military one when a row has both; a row with neither takes
  // record 0.
  const int toughness = (flags & MarineWeaponFlag_Android) ? 26 : (flags & MarineWeaponFlag_Military) ? 5 : 0;
  m->Android = (flags & MarineWeaponFlag_Android) ? 1 : 0;
  // Without a toughness record the block keeps the health and armour it already had.
  if (const ToughnessRecord* t = Toughness_FindById(toughness)) {
    sb->Damage.Health = t->Health * ONE_FIXED;
    sb->Damage.Armour = t->Armour * ONE_FIXED;
    sb->Damage.ToughnessFlags = t->ToughnessFlags;
  }
}

// Needs the weapon row and the attached model, whose section tree it searches. A row that names no
// section leaves the pointer null.
void AttachWeaponSections(MarineStatus* m) {
  const MarineWeapon* w = m->Weapon;
  m->MuzzleSection = w->MuzzleSection ? HModel_FindSectionByName(m->Model.SectionRoot, w->MuzzleSection) : nullptr;
  m->GunSection = w->GunSection ? HModel_FindSectionByName(m->Model.SectionRoot, w->GunSection) : nullptr;
}

// What the three creators share. False when the dynamics, the record or the
// model cannot be had (*failure names it for a bot); what was taken stays on
// the strategy block for its destruction.
bool CommonSetUp(StrategyBlock* sb, const Vector& at, const MarineWeapon* row, int alternateSet,
                 const char** failure) {
  Marine_ClearDiagnostics(sb);
  DynBlock* d = FLOW(DynBlock_Take)(DynTemplate_Npc);
  if (!d) {
    *failure = "FAILED TO CREATE BOT: DYNBLOCK CREATION FAILURE";
    return false;
  }
  // Stored at once, so that destroying the block after a later failure also reaches the dynamics;
  // the status below is stored for the same reason.
  sb->DynPtr = d;
  d->Position = d->PrevPosition = at;
  d->Angles = d->PrevAngles = Euler{};
  Matrix_FromEuler(&d->Angles, &d->Orientation);
  Matrix_Transpose(&d->Orientation);
  // The previous position, angles and orientation all start equal to the current ones, so the
  // first frame sees no movement.
  d->PrevOrientation = d->Orientation;

  void* memory = AllocMem(sizeof(MarineStatus));
  if (!memory) {
    *failure = "FAILED TO CREATE BOT: MALLOC FAILURE";
    return false;
  }
  // AllocMem gives raw memory; constructing the record in place gives its members defined values
  // before anything reads them.
  auto* m = new (memory) MarineStatus{};
  sb->DataPtr = m;
  // Known before anything is drawn at random: an NPC that cannot be made
  // leaves the random sequence as it found it.
  HModelSectionTemplate* root = GetHierarchyByName(row->ModelFile, row->Hierarchy);
  if (!root) {
    *failure = "FAILED TO CREATE BOT: NO HMODEL";
    return false;
  }
  m->CreationMark = 30;
  sb->Integrity = 30;
  m->SpareValue = 5;
  m->SideStepFlags &= ~0xFu;
  m->StateTimer = StartTimer();
  // These must be -1 and not 0, because HaltSound takes any handle from 0 up for a sound to stop.
  m->WeaponSound = m->Voice = -1;
  NpcNavigation_Clear(&m->Navigation);
  NpcRoute_Clear(&m->Route);
  NearAi_ResetAvoidance(sb, &m->Avoidance);
  WaypointState_Clear(&m->Waypoints);
  m->Skill = 20000;
  // Marine_ShouldRetreat compares a draw of at most 65535 with this 65536, so a new marine does
  // not retreat until its courage is lowered.
  m->Courage = ONE_FIXED;
  m->SpareTimer = -1;
  m->StartPosition = at;
  m->PathId = -1;

  // Set before ApplyKind, AttachWeaponSections and Marine_PickAlternateShapes, which all read the
  // row through the status.
  m->Weapon = row;
  ApplyKind(sb, m);
  if (row->Id == 7) m->LastRoundHit = 8;
  m->Clip = row->ClipSize;

  // Speed and acceleration get separate draws, so two NPCs with the same row still move a little
  // differently. The factors are kept beside the results.
  m->SpeedFactor = RandomFactor();
  m->AccelerationFactor = RandomFactor();
  if (const NpcMoveData* move = NpcMove_GetRow((row->Flags & MarineWeaponFlag_Military) ? 2 : 6)) {
    m->Speed = Fixed_Mul(m->SpeedFactor, move->Speed);
    m->Acceleration = Fixed_Mul(m->AccelerationFactor, move->Acceleration);
  }

  // Sequences, delta sequences and section lookups below all work on the attached model, so this
  // has to come first.
  if (!HModel_Attach(&m->Model, root)) {
    *failure = "FAILED TO CREATE BOT: NO HMODEL";
    return false;
  }
  HModel_SetSequence(&m->Model, 5, 0, ONE_FIXED);
  if (row->Flags & MarineWeaponFlag_Elevation)
    if (HModelDelta* e = HModel_AddDeltaSequence(&m->Model, "Elevation", 7, 4, ONE_FIXED)) e->Timer = 0x7fff;
  if (row->Id == 5)
    if (HModelDelta* spin = HModel_AddDeltaSequence(&m->Model, "Minigun", 7, 33, 8192))
      spin->Flags = (spin->Flags | DeltaFlag_Active) & ~DeltaFlag_Playing;
  if (std::strcmp(row->ModelFile, "hnpcmarine") == 0 && HModel_HasSequence(&m->Model, 7, 16))
    if (HModelDelta* hit = HModel_AddDeltaSequence(&m->Model, "HitDelta", 7, 16, 0x4000))
      hit->Flags &= ~DeltaFlag_Playing;
  AttachWeaponSections(m);

  // Swaps shapes on the sections of the attached model and finds them through the block's status,
  // so both must be in place.
  Marine_PickAlternateShapes(sb, alternateSet);
  m->VoicePitch = (Random_Next() & 255) - 128;
  Marine_SetFace(sb, 0);
  m->WantedFace = 0;
  m->FaceTimer = -1;
  PROVEHMODEL_FAR(&m->Model, sb);
  return true;
}

// The first state of a new NPC that has no orders beyond its weapon.
void StartOnOwn(StrategyBlock* sb, MarineStatus* m) {
  // A row without a fire function cannot fight, so its NPC becomes a noncombatant that waits; an
  // armed one wanders.
  if (m->Weapon->Fire) {
    m->Mission = MarineMission_Wander;
    m->State = MarineState_Approach;
    m->PreviousState = 0;
    Marine_EnterApproach(sb);
  } else {
    m->Mission = MarineMission_Noncombatant;
    m->State = MarineState_Wait;
    m->PreviousState = 0;
    Marine_EnterWait(sb);
  }
  // Cleared again after the enter call, so the NPC starts without a previous state whatever that
  // call recorded.
  m->PreviousState = 0;
}

}  // namespace

// --------------------------------------------------------------- creators

void Marine_Init(StrategyBlock* sb, MarineTemplate* levelTemplate) {
  if (!sb) return;
  // A noncombatant gets the unarmed row whatever weapon its record names.
  const int32_t weaponId =
      !levelTemplate ? -1 : levelTemplate->Mission == MarineMission_Noncombatant ? UnarmedRow : levelTemplate->WeaponId;
  const MarineWeapon* row = MarineWeapon_Find(weaponId);
  // No row, or a row whose model is not loaded, would leave an NPC the
  // game cannot draw or arm.
  if (Kez.NetworkMode != 0 || !row) {
    StrategyBlock_Destroy(sb);
    return;
  }
  sb->ShapeIndex = levelTemplate->ShapeIndex;
  sb->Name = levelTemplate->Name;
  sb->containingModule = FLOW(Module_FindContaining)(&levelTemplate->Position, nullptr);
  const char* failure = nullptr;
  if (!CommonSetUp(sb, levelTemplate->Position, row, levelTemplate->AlternateSet, &failure)) {
    StrategyBlock_Destroy(sb);
    return;
  }
  auto* m = static_cast<MarineStatus*>(sb->DataPtr);
  m->GuardFacingPoint = levelTemplate->GuardPoint;
  // Kept as a name here. Marine_ResolveTargets looks up the strategy block for it.
  m->DeathTargetName = levelTemplate->DeathTargetName;
  m->DeathRequest = levelTemplate->DeathRequest;
  m->PathId = levelTemplate->PathNumber;
  m->PathStep = levelTemplate->PathStart;
  m->Generator = nullptr;
  // The record's mission counts only for an armed NPC; an unarmed one is made a noncombatant that
  // waits.
  if (row->Fire) {
    Marine_SetMission(sb, levelTemplate->Mission);
  } else {
    m->Mission = MarineMission_Noncombatant;
    m->State = m->PreviousState = 0;
    Marine_EnterWait(sb);
    m->PreviousState = 0;
  }
}

// The set-up is the same, but the behaviour type on the block remains a civilian's, which exempts
// it from the near limit in Marine_MakeNear.
void Civilian_Init(StrategyBlock* sb, MarineTemplate* levelTemplate) { Marine_Init(sb, levelTemplate); }

void Marine_CreateBot(const Vector* position, int choice) {
  if (!position) return;
  StrategyBlock* sb = StrategyBlock_Take();
  if (!sb) {
    FLOW(Hud_ShowMessage)("FAILED TO CREATE BOT: SB CREATION FAILURE");
    return;
  }
  StrategyBlock_Clear(sb);
  sb->BehaviourType = MarineBehaviour;
  StrategyBlock_NewName(sb);
  sb->NearFarManaged = 1;
  sb->ShapeIndex = 0;
  const MarineWeapon* row = nullptr;
  // Choices are one higher than row ids: 1 takes row 0 and 19 takes row 18. Any other number draws
  // a row at random, and only that draw falls back to row 0 when its model is not loaded.
  if (choice >= 1 && choice <= 19) {
    row = MarineWeapon_Find(choice - 1);
  } else {
    row = MarineWeapon_Find(Marine_RandomBotRow(Random_Next() & 0xffff));
    if (row && !GetHierarchyByName(row->ModelFile, row->Hierarchy)) row = MarineWeapon_Find(0);
  }
  // Preset for the case of no row, where CommonSetUp is not called and so cannot name the failure.
  const char* failure = "FAILED TO CREATE BOT: NO HMODEL";
  bool made = row && CommonSetUp(sb, *position, row, 0, &failure);
  if (made) {
    sb->containingModule = FLOW(Module_FindContaining)(position, nullptr);
    if (!sb->containingModule) {
      failure = "FAILED TO CREATE BOT: MODULE CONTAINMENT FAILURE";
      made = false;
    }
  }
  if (!made) {
    StrategyBlock_Destroy(sb);
    FLOW(Hud_ShowMessage)(failure);
    return;
  }
  StartOnOwn(sb, static_cast<MarineStatus*>(sb->DataPtr));
  // A bot is made near straight away, after its first state is set, since Marine_MakeNear looks at
  // mission and state.
  Marine_MakeNear(sb);
  FLOW(Hud_ShowMessage)("MARINEBOT CREATED");
}

// For a draw of 0..65535 row 2 comes up one time in eight (0..8191), row 1 about one in five
// (8192..21844), and rows 0 and 6 about one in three each.
int32_t Marine_RandomBotRow(int32_t r) { return r <= 8191 ? 2 : r <= 21844 ? 1 : r <= 43689 ? 0 : 6; }

void Console_CreateMarineBot(int choice) {
  if (Kez.NetworkMode != 0) {
    FLOW(Hud_ShowMessage)("NO MARINEBOTS IN MULTIPLAYER MODE");
    return;
  }
  StrategyBlock* player = PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr;
  if (!player || !player->DynPtr) return;
  const DynBlock* d = player->DynPtr;
  // The bot is placed 2000 units from the player along the third row of the player's orientation.
  const Vector at = {d->Position.x + Fixed_Mul(2000, d->Orientation.m31),
                     d->Position.y + Fixed_Mul(2000, d->Orientation.m32),
                     d->Position.z + Fixed_Mul(2000, d->Orientation.m33)};
  Marine_CreateBot(&at, choice);
}

void Generator_CreateMarine(StrategyBlock* generator, int32_t weaponId) {
  if (!generator || !generator->DataPtr || Kez.NetworkMode != 0) return;
  const auto* g = static_cast<const GeneratorStatus*>(generator->DataPtr);
  StrategyBlock* sb = StrategyBlock_Take();
  if (!sb) return;
  StrategyBlock_Clear(sb);
  sb->BehaviourType = MarineBehaviour;
  StrategyBlock_NewName(sb);
  sb->ShapeIndex = generator->ShapeIndex;
  sb->NearFarManaged = 1;
  sb->containingModule = FLOW(Module_FindContaining)(&g->Position, nullptr);
  // Tested before CommonSetUp, while the new block still has no dynamics, status or model to give
  // back.
  if (!sb->containingModule) {
    StrategyBlock_MarkDestroyed(sb);
    return;
  }
  const MarineWeapon* row = MarineWeapon_Find(weaponId);
  const char* failure = nullptr;
  if (!row || !CommonSetUp(sb, g->Position, row, 0, &failure)) {
    StrategyBlock_Destroy(sb);
    return;
  }
  auto* m = static_cast<MarineStatus*>(sb->DataPtr);
  // Generator_CountOwnNpcs compares this pointer, so without it the marine would not count toward
  // its generator's own limit.
  m->Generator = generator;
  m->PathId = g->PathNumber;
  m->PathStep = g->PathStart;
  // Following a path takes a weapon, a path and a start step; if one is lacking the marine starts
  // like a bot without orders.
  if (!row->Fire || m->PathId == -1 || m->PathStep == -1) {
    StartOnOwn(sb, m);
    return;
  }
  m->Mission = MarineMission_Pathfinder;
  m->State = MarineState_Pathfinding;
  m->PreviousState = 0;
  Marine_EnterPathfinding(sb);
  m->PreviousState = 0;
}

// ---------------------------------------------------------------- missions

void Marine_SetMission(StrategyBlock* sb, int32_t mission) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  m->PreviousState = 0;
  switch (mission) {
    case MarineMission_WanderWhenNear:
    case MarineMission_LocalGuard:
    case MarineMission_Noncombatant:
      m->Mission = mission;
      Marine_EnterWait(sb);
      break;
    case MarineMission_Guard:
      m->Mission = mission;
      Marine_EnterSentry(sb);
      break;
    case MarineMission_Pathfinder:
      m->Mission = mission;
      Marine_EnterPathfinding(sb);
      break;
    case MarineMission_OnFire:
      m->Mission = mission;
      // The state is set directly here, without an enter call as in the other cases.
      m->State = MarineState_Wander;
      break;
    default:
      m->Mission = MarineMission_Wander;
      Marine_EnterApproach(sb);
      break;
  }
  m->PreviousState = 0;
}

void Marine_PickAlternateShapes(StrategyBlock* sb, int index) {
  MarineStatus* m = Status(sb);
  if (!m || !m->Weapon || !m->Weapon->ModelFile) return;
  const ShapeSetCollection* set = GetHierarchyAlternateShapeSet(m->Weapon->ModelFile, index);
  if (!set) return;
  m->AlternateSetFlag = static_cast<int32_t>(set->Flags & 1);
  // The shape set's weight serves as the voice bank, so the look chosen also settles the voice.
  m->VoiceBank = set->Weight;
  // The list ends at the entry without a section name. Replacements for sections this model lacks
  // are skipped.
  for (const ShapeReplacement* r = set->Replacements; r && r->SectionName; ++r) {
    HModelSection* s = HModel_FindSectionByName(m->Model.SectionRoot, r->SectionName);
    if (!s) continue;
    s->ShapeIndex = r->ShapeIndex;
    s->Shape = r->Shape;
    // The section has a new shape now, so its texture animations must be set up again to fit it.
    HModel_SetupTextureAnims(s);
  }
}

int Marine_ShouldRetreat(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m || m->Android || m->Mission < 0 || m->Mission > 5) return 0;
  // The chance falls as courage rises: a courage of 16384 lets about three draws in four through,
  // and 65536 none. Androids and missions outside 0..5 are turned away before a draw is made.
  return (Random_Next() & 0xffff) > m->Courage ? 1 : 0;
}

// ------------------------------------------------------------- near and far

void Marine_MakeNear(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m || !sb->DynPtr || sb->DisplayPtr) return;
  // This marine has no display block yet and so is not in the count. With seven near it may still
  // become the eighth; with eight it is marked for removal and a waiting generator is hurried on.
  if (sb->BehaviourType == MarineBehaviour && Npc_CountNearOzrakAndMarines() > MaxNearNpcs) {
    StrategyBlock_MarkDestroyed(sb);
    Generator_ResetFirstPending();
  }
  Object_MakeDisplayBlock(sb);
  DisplayBlock* b = sb->DisplayPtr;
  if (!b) return;
  m->FirePoint = {};
  sb->DynPtr->Velocity = {};
  // The display block only borrows the model, which stays part of the status. Marine_MakeFar and
  // Marine_Destroy clear this pointer before the block or the model goes.
  b->HModel = &m->Model;
  Marine_SetElevationDelta(sb);
  WaypointState_Clear(&m->Waypoints);
  PROVEHMODEL(&m->Model, b);
  m->Crouched = sb->containingModule && (sb->containingModule->Flags & Module_Low) ? 1 : 0;
  // A marine that was firing while far enters the state again, now with a display block and its
  // crouch flag set.
  if (m->State == MarineState_Firing) Marine_EnterFiring(sb);
  const ObjectExtentsRow& e = CharacterExtents[Extents_Marine];
  b->MaxX = b->MaxZ = e.HalfWidth;
  b->MinX = b->MinZ = -e.HalfWidth;
  // The top goes into the minimum and the bottom into the maximum, as y grows downward.
  b->MinY = e.CrouchingTop;
  b->MaxY = e.Bottom;
  b->Radius = 1000;
  m->FacingStep = 0;
  // Becoming near is what this mission waits for, so it turns into plain wandering here and does
  // not turn back when the marine is far again.
  if (m->Mission == MarineMission_WanderWhenNear) m->Mission = MarineMission_Wander;
  if (m->Mission == MarineMission_Pathfinder && m->State == MarineState_Pathfinding) m->Route.AIModuleIndex = -1;
  m->FallSpeed = -1;
}

void Marine_MakeFar(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  if (sb->DisplayPtr) {
    // Detached before the block is freed, because the model lives on in the status for the time
    // spent far.
    sb->DisplayPtr->HModel = nullptr;
    DisplayBlock_Free(sb->DisplayPtr);
    sb->DisplayPtr = nullptr;
  }
  m->StateTimer = StartTimer();
  if (sb->DynPtr) sb->DynPtr->Velocity = {};
  Marine_RemoveMuzzleFlash(sb);
  HaltSound(&m->WeaponSound);
  HaltSound(&m->Voice);
  // A dying marine that goes far is removed instead of finishing its death unseen.
  if (m->State == MarineState_Dying) StrategyBlock_MarkDestroyed(sb);
}

// ----------------------------------------------------------------- requests

void Marine_OnRequest(StrategyBlock* sb, int on, int32_t value) {
  MarineStatus* m = Status(sb);
  // Only a switch-on with bit 0 of the value set is obeyed. Bits 7..14 hold the order and bits
  // 15..22 a path number: 98817 is 1 + (4 << 7) + (3 << 15), so order 4 on path 3.
  if (!m || !on || !(value & 1)) return;
  if (m->Mission == MarineMission_Noncombatant || m->Mission == MarineMission_OnFire) return;
  const int32_t code = (value >> 7) & 0xFF;
  int32_t mission = MarineMission_WanderWhenNear;
  // The old path is dropped for every order; only order 4 sets a new one.
  m->PathId = m->PathStep = -1;
  switch (code) {
    case 1: mission = MarineMission_Wander; break;
    case 2: {
      mission = MarineMission_Guard;
      // The guard's home is the AI module where the marine was created, not the one it stands in
      // when the order comes.
      const Module* start = FLOW(Module_FindContaining)(&m->StartPosition, nullptr);
      m->HomeAIModule = start ? start->AIModulePtr : nullptr;
      break;
    }
    case 3: mission = MarineMission_LocalGuard; break;
    case 4:
      mission = MarineMission_Pathfinder;
      m->PathId = (value >> 15) & 0xFF;
      // It joins the path at the step nearest to its present module instead of going back to the
      // start.
      m->PathStep = LevelPath_NearestStep(m->PathId, sb->containingModule);
      break;
    default: break;
  }
  Marine_SetMission(sb, mission);
}

// ------------------------------------------------------------ the record's end

void Marine_Destroy(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  if (m->MuzzleFlash) {
    MuzzleFlash_Destroy(m->MuzzleFlash);
    m->MuzzleFlash = nullptr;
  }
  HaltSound(&m->WeaponSound);
  HaltSound(&m->Voice);
  // The display block may outlast this call, so it must let go of the model before the release
  // below.
  if (sb->DisplayPtr) sb->DisplayPtr->HModel = nullptr;
  HModel_Release(&m->Model);
}

void Marine_ResolveTargets(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  // Has to run once the target blocks exist, since the lookup is by name. An all-zero name means
  // no target.
  m->DeathTarget =
      StrategyBlockName_IsZero(m->DeathTargetName) ? nullptr : StrategyBlock_FindByName(m->DeathTargetName);
}
