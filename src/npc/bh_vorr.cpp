// The Vorrak's record and life cycle: set-up from the level, from a dormant
// placeholder and from the console, the near/far switch and the save block.
#include "npc/bh_vorr.h"

#include <cstring>
#include <new>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/PVisible.h"
#include "kez/bh_dispatch.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel_draw.h"
#include "kez/hmodel_save.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "npc/bh_ais_avoid.h"
#include "npc/bh_ais_route.h"
#include "npc/bh_ais_waypoint.h"
#include "npc/npc_sequences.h"
#include "win95/mem.h"
#include "win95/random.h"

// Indexed by level, which must go through ClampLevel first. FillRecord takes the starting
// integrity and speed from a row, and Vorrak_MakeNear the healing and its limit.
const VorrakAttributeRow VorrakAttributes[VorrakLevels] = {
    {800, 8000, 200, {}, 200, 0},  {1000, 7000, 500, {}, 400, 0}, {600, 10000, 10, {}, 300, 0},
    {600, 8000, 200, {}, 500, 0},  {1000, 9000, 100, {}, 400, 0},
};

// WeaponHierarchy looks models up through this pointer, so another lookup can be put in its place,
// but it must not be null.
HModelSectionTemplate* (*Vorrak_FindHierarchy)(const char* fileName, const char* hierarchyName) = GetHierarchyByName;

namespace {

constexpr int VorrakType = 7;
constexpr int DormantType = 62;
constexpr Fixed Tween = ONE_FIXED / 8;

// The low three bits with 0x18 set give 24 to 31, and the shift makes that 98304 to 126976: from
// 1.5 to 1.9375 in fixed point, in steps of a sixteenth.
Fixed RandomTimer() { return Fixed(((Random_Next() & 7) | 0x18) << 12); }

// Levels come from level data and save blocks, so -1 becomes 0 and one too high becomes the last
// row.
int32_t ClampLevel(int32_t level) { return level < 0 ? 0 : level > VorrakLevels - 1 ? VorrakLevels - 1 : level; }

void PlaceDynamics(DynBlock* dyn, const Vector& at) {
  // Position, angles and orientation are set together with their previous values, so that the
  // first frame does not see a move from wherever the block was before.
  dyn->Position = dyn->PrevPosition = at;
  dyn->Angles = dyn->PrevAngles = {0, 0, 0};
  const Euler zero = {0, 0, 0};
  Matrix_FromEuler(&zero, &dyn->Orientation);
  Matrix_Transpose(&dyn->Orientation);
  dyn->PrevOrientation = dyn->Orientation;
  dyn->Velocity = {0, 0, 0};
}

void SetToughness(StrategyBlock* sb) {
  if (const ToughnessRecord* r = Toughness_FindById(VorrakToughnessRow)) {
    // The table holds whole numbers and the block fixed point, so 30 is stored as 1966080. Without
    // a record the block's damage values stay as they were.
    sb->Damage.Health = r->Health << 16;
    sb->Damage.Armour = r->Armour << 16;
    sb->Damage.ToughnessFlags = r->ToughnessFlags;
  }
}

// The record's values from a level template or a bot's choice.
void FillRecord(StrategyBlock* sb, VorrakStatus* v, int32_t level, int32_t primary, int32_t secondary,
                int32_t pathId, int32_t pathStep) {
  // Vorrak_Init and Vorrak_CreateBot both fill the record here, and must do so before SetUpModel,
  // which reads the weapon chosen below.
  v->Level = ClampLevel(level);
  const VorrakAttributeRow& row = VorrakAttributes[v->Level];
  NpcNavigation_Clear(&v->Navigation);
  NpcRoute_Clear(&v->Route);
  v->Integrity = row.Integrity;
  // Integrity is held twice, in the record and in the strategy block, and both start from the same
  // row.
  sb->Integrity = row.Integrity;
  v->State = VorrakState_Wandering;
  v->StateTimer = RandomTimer();
  v->Speed = row.Speed;
  v->EngageTimer = 6 * ONE_FIXED;
  v->PrimaryWeapon = primary;
  v->SecondaryWeapon = secondary;
  v->SwapToWeapon = VorrakWeapon_None;
  v->Weapon = VorrakWeapon_Find(primary);
  // Only the low four bits are cleared; the others keep their value.
  v->SideStepFlags &= ~0xf;
  NearAi_ResetAvoidance(sb, &v->Avoidance);
  WaypointState_Clear(&v->Waypoints);
  v->Target = nullptr;
  v->TargetName = {};
  v->Voice = -1;
  v->TargetModule = v->WithdrawFromModule = nullptr;
  v->PathId = pathId;
  v->PathStep = pathStep;
  // A path needs both its number and its step. If either is -1, the Vorrak stays in the wandering
  // state set above.
  if (pathId != -1 && pathStep != -1) v->State = VorrakState_Pathfinding;
}

// Attaching the template comes first, since the sequences, deltas and section searches after it
// work on the attached model.
void SetUpModel(StrategyBlock* sb, VorrakStatus* v, HModelSectionTemplate* tmpl) {
  HModel_Attach(&v->Model, tmpl);
  HModel_SetSequence(&v->Model, 0, 0, ONE_FIXED);
  v->Model.Flags |= HModelFlag_Playing;
  Vorrak_MatchElevationDelta(v);
  // Not each model has sequence 13/10, so the hit delta is added only where it exists. It is left
  // stopped, ready to be started when needed.
  Vorrak_FindWeaponSections(v);
  if (HModel_HasSequence(&v->Model, 13, 10))
    if (HModelDelta* hit = HModel_AddDeltaSequence(&v->Model, "HitDelta", 13, 10, -1))
      hit->Flags &= ~DeltaFlag_Playing;
  PROVEHMODEL_FAR(&v->Model, sb);
}

// A missing weapon row gives a null template, so callers need only one test for both failures.
HModelSectionTemplate* WeaponHierarchy(const VorrakWeapon* row) {
  return row ? Vorrak_FindHierarchy(row->ModelFile, row->Hierarchy) : nullptr;
}

void HaltVoice(VorrakStatus* v) {
  if (v->Voice >= 0) GameSound_Halt(v->Voice);
  // -1 means that no voice is held, and clearing it here keeps the same sound from being halted
  // twice.
  v->Voice = -1;
}

}  // namespace

// The type test matters because a dormant block keeps a DormantVorrakStatus in DataPtr, which must
// not be read as this record.
VorrakStatus* Vorrak_Status(StrategyBlock* sb) {
  return sb && sb->BehaviourType == VorrakType ? static_cast<VorrakStatus*>(sb->DataPtr) : nullptr;
}

int Vorrak_PostureType(const VorrakStatus* v, int standing, int crouched) { return v->CrouchFlag ? crouched : standing; }

// The pointers lead into the model's own sections, so this has to run again after a change of
// weapon or model. Either becomes null when the weapon names no such section.
void Vorrak_FindWeaponSections(VorrakStatus* v) {
  const VorrakWeapon* row = v->Weapon;
  HModelSection* root = v->Model.SectionRoot;
  v->GunSection = row && row->GunSection && root ? HModel_FindSectionByName(root, row->GunSection) : nullptr;
  v->ElevationSection =
      row && row->ElevationSection && root ? HModel_FindSectionByName(root, row->ElevationSection) : nullptr;
}

void Vorrak_MatchElevationDelta(VorrakStatus* v) {
  HModelDelta* elevation = HModel_FindDeltaSequence(&v->Model, "Elevation");
  // Bit 0 of the weapon's flags says whether it needs the elevation delta. An existing delta is
  // reused, so repeated calls do not pile up copies, and 0x7fff puts it halfway through its range.
  if (v->Weapon && (v->Weapon->Flags & 1)) {
    if (!elevation) elevation = HModel_AddDeltaSequence(&v->Model, "Elevation", 13, 4, 0);
    if (elevation) elevation->Timer = 0x7fff;
  } else if (elevation) {
    HModel_RemoveNamedDelta(&v->Model, "Elevation");
  }
}

// Any failure destroys the strategy block, so a caller must look at the block again before using
// it. The weapon and model are checked before anything is allocated.
void Vorrak_Init(VorrakLevelTemplate* t, StrategyBlock* sb) {
  if (!sb) return;
  // A weapon id without a row or a model leaves nothing to run: no Vorrak.
  const VorrakWeapon* row = t ? VorrakWeapon_Find(t->PrimaryWeapon) : nullptr;
  HModelSectionTemplate* tmpl = WeaponHierarchy(row);
  if (!t || Kez.NetworkMode != 0 || !tmpl) {
    StrategyBlock_Destroy(sb);
    return;
  }
  sb->ShapeIndex = t->ShapeIndex;
  sb->Name = t->Name;
  DynBlock* dyn = FLOW(DynBlock_Take)(DynTemplate_Npc);
  if (!dyn) {
    StrategyBlock_Destroy(sb);
    return;
  }
  sb->DynPtr = dyn;
  PlaceDynamics(dyn, t->Position);
  SetToughness(sb);
  void* memory = AllocMem(sizeof(VorrakStatus));
  if (!memory) {
    StrategyBlock_Destroy(sb);
    return;
  }
  // AllocMem returns raw memory, so the record is constructed in place to give each field a
  // defined value.
  auto* v = new (memory) VorrakStatus{};
  sb->DataPtr = v;
  FillRecord(sb, v, t->Level, t->PrimaryWeapon, t->SecondaryWeapon, t->PathNumber, t->PathStart);
  v->DeathTargetName = t->DeathTargetName;
  v->DeathRequest = t->DeathRequest;
  // Only the name is kept at this point. Vorrak_ResolveTargets or DormantVorrak_Activate turns it
  // into a pointer once the named block can be found.
  v->DeathTarget = nullptr;
  // A module that has already been set is kept; the search by position only fills a gap.
  if (!sb->containingModule) sb->containingModule = FLOW(Module_FindContaining)(&dyn->Position, nullptr);
  SetUpModel(sb, v, tmpl);
}

// The placeholder keeps a pointer to the level template, not a copy, so the template must last
// until activation.
void DormantVorrak_Init(VorrakLevelTemplate* t, StrategyBlock* sb) {
  if (!sb) return;
  auto* d = static_cast<DormantVorrakStatus*>(AllocMem(sizeof(DormantVorrakStatus)));
  if (!d || !t) {
    if (d) FreeMem(d);
    StrategyBlock_Destroy(sb);
    return;
  }
  d->BehaviourType = DormantType;
  d->Template = t;
  sb->DataPtr = d;
  // The name lets Vorrak_Load find the block while it is still dormant.
  sb->Name = t->Name;
}

void DormantVorrak_Activate(StrategyBlock* sb) {
  if (!sb || sb->BehaviourType != DormantType || !sb->DataPtr) return;
  auto* d = static_cast<DormantVorrakStatus*>(sb->DataPtr);
  // The template pointer has to be taken out before the placeholder that holds it is freed.
  VorrakLevelTemplate* t = d->Template;
  FreeMem(d);
  sb->DataPtr = nullptr;
  // Clearing wipes what the placeholder left, so the behaviour type must be set again before the
  // ordinary set-up runs on the template.
  StrategyBlock_Clear(sb);
  sb->BehaviourType = VorrakType;
  Behaviour_Init(sb, VorrakType, t);
  VorrakStatus* v = Vorrak_Status(sb);
  // No record here means that the set-up did not succeed, and nothing below may touch the block.
  if (!v) return;
  v->DeathTarget = StrategyBlockName_IsZero(v->DeathTargetName) ? nullptr : StrategyBlock_FindByName(v->DeathTargetName);
  sb->NearFarManaged = 1;
  sb->containingModule = FLOW(Module_FindContaining)(&sb->DynPtr->Position, nullptr);
}

StrategyBlock* Vorrak_CreateBot(const Vector* position, int argument) {
  StrategyBlock* sb = StrategyBlock_Take();
  if (!sb) {
    FLOW(Hud_ShowMessage)("FAILED TO CREATE BOT: SB CREATION FAILURE");
    return nullptr;
  }
  // Each later failure goes through here, so the half-built block is given back and the reason is
  // shown on screen.
  auto fail = [sb](const char* text) -> StrategyBlock* {
    StrategyBlock_Destroy(sb);
    FLOW(Hud_ShowMessage)(text);
    return nullptr;
  };
  StrategyBlock_Clear(sb);
  sb->BehaviourType = VorrakType;
  StrategyBlock_NewName(sb);
  DynBlock* dyn = FLOW(DynBlock_Take)(DynTemplate_Npc);
  if (!dyn) return fail("FAILED TO CREATE BOT: DYNBLOCK CREATION FAILURE");
  sb->DynPtr = dyn;
  PlaceDynamics(dyn, *position);
  sb->ShapeIndex = 0;
  sb->NearFarManaged = 1;
  sb->containingModule = FLOW(Module_FindContaining)(&dyn->Position, nullptr);
  SetToughness(sb);
  void* memory = AllocMem(sizeof(VorrakStatus));
  if (!memory) return fail("FAILED TO CREATE BOT: MALLOC FAILURE");
  auto* v = new (memory) VorrakStatus{};
  sb->DataPtr = v;
  const int primary = argument == 1 ? VorrakWeapon_IonCannon : VorrakWeapon_Wristblade;
  // A bot starts at level 0 and without a path, and the two -1 values leave it wandering.
  FillRecord(sb, v, 0, primary, VorrakWeapon_Staff, -1, -1);
  // The model depends on the weapon row that FillRecord has just chosen, so this check can only
  // come after it.
  HModelSectionTemplate* tmpl = WeaponHierarchy(v->Weapon);
  if (!tmpl) return fail("FAILED TO CREATE BOT: NO HMODEL");
  SetUpModel(sb, v, tmpl);
  if (!sb->containingModule) return fail("FAILED TO CREATE BOT: MODULE CONTAINMENT FAILURE");
  // A bot is made near at once, which gives it a display block.
  Vorrak_MakeNear(sb);
  FLOW(Hud_ShowMessage)("VORROBOT CREATED");
  return sb;
}

void Console_CreateVorrakBot(int argument) {
  if (Kez.NetworkMode != 0) {
    FLOW(Hud_ShowMessage)("NO VORROBOTS IN MULTIPLAYER MODE");
    return;
  }
  const StrategyBlock* player = PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr;
  if (!player || !player->DynPtr) return;
  const DynBlock* p = player->DynPtr;
  // The third orientation row is the player's forward direction, so the bot appears 2000 units
  // ahead. Facing straight along z, with m33 at 65536, adds 2000 to z alone.
  const Vector at = {p->Position.x + int32_t(int64_t(2000) * p->Orientation.m31 >> 16),
                     p->Position.y + int32_t(int64_t(2000) * p->Orientation.m32 >> 16),
                     p->Position.z + int32_t(int64_t(2000) * p->Orientation.m33 >> 16)};
  Vorrak_CreateBot(&at, argument);
}

void Vorrak_MakeNear(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  // A block that already has a display block is near, so a second call changes nothing and does
  // not heal it again.
  if (!v || !sb->DynPtr || sb->DisplayPtr) return;
  Object_MakeDisplayBlock(sb);
  DisplayBlock* b = sb->DisplayPtr;
  if (!b) return;
  // The display block points at the model inside the record, so Vorrak_MakeFar and Vorrak_Destroy
  // must undo the link before either goes away.
  b->HModel = &v->Model;
  v->AimPoint = {0, 0, 0};
  v->ShotCount = 0;
  v->CloakState = 0;
  v->CloakLevel = 0;
  v->CloakTimer = 0;
  const VorrakAttributeRow& row = VorrakAttributes[ClampLevel(v->Level)];
  // Each switch to near heals by one portion, up to the level's limit. With a limit of 1000 and a
  // portion of 500, 900 becomes 1400 and is cut to 1000.
  if (v->Integrity < row.Integrity) {
    v->Integrity += row.Regeneration;
    if (v->Integrity > row.Integrity) v->Integrity = row.Integrity;
  }
  sb->DynPtr->Velocity = {0, 0, 0};
  if (v->Weapon && (v->Weapon->Flags & 1))
    if (HModelDelta* e = HModel_FindDeltaSequence(&v->Model, "Elevation")) e->Timer = 0x7fff;
  PROVEHMODEL(&v->Model, b);
  // Bit 31 of the module's flags makes the Vorrak crouch there. It is read before the switch
  // below, where Vorrak_PostureType picks the sequence by it.
  v->CrouchFlag = sb->containingModule && (sb->containingModule->Flags & 0x80000000u) ? 1 : 0;
  const ObjectExtentsRow& e = CharacterExtents[Extents_Vorrak];
  b->MaxX = b->MaxZ = e.HalfWidth;
  b->MinX = b->MinZ = -e.HalfWidth;
  // Y grows downward, so the top of the body goes into MinY and the bottom into MaxY.
  b->MinY = e.CrouchingTop;
  b->MaxY = e.Bottom;
  b->Radius = 1000;
  WaypointState_Clear(&v->Waypoints);
  switch (v->State) {
    case VorrakState_Recovering:
      HModel_TweenToSequence(&v->Model, Tween, Vorrak_PostureType(v, 13, 14), 0, ONE_FIXED, 1);
      break;
    case VorrakState_Swapping:
    // These two states keep the sequence they are in, since a tween to the standard one would
    // break off their action.
    case VorrakState_SelfDestructing:
      break;
    default:
      HModel_TweenToSequence(&v->Model, Tween, Vorrak_PostureType(v, 11, 12), 0, ONE_FIXED, 1);
      break;
  }
}

void Vorrak_MakeFar(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  if (!v) return;
  if (sb->DisplayPtr) {
    // The model belongs to the record and outlives the display block, so the link is cut before
    // the block is freed.
    sb->DisplayPtr->HModel = nullptr;
    DisplayBlock_Free(sb->DisplayPtr);
    sb->DisplayPtr = nullptr;
  }
  if (sb->DynPtr) sb->DynPtr->Velocity = {0, 0, 0};
  // While swapping or self-destructing the timer keeps its value, so the action goes on from where
  // it was; other states get a fresh one.
  if (v->State != VorrakState_Swapping && v->State != VorrakState_SelfDestructing) v->StateTimer = RandomTimer();
  v->CloakState = 0;
  v->CloakLevel = 0;
  v->CloakTimer = 0;
  // A Vorrak that is dying when it goes far is removed instead of being kept.
  if (v->State == VorrakState_Dying) StrategyBlock_MarkDestroyed(sb);
}

// Lets go of what the record holds, the voice and the model. The record's own memory is not freed
// here.
void Vorrak_Destroy(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  if (!v) return;
  HaltVoice(v);
  if (sb->DisplayPtr) sb->DisplayPtr->HModel = nullptr;
  HModel_Release(&v->Model);
}

void Vorrak_ResolveTargets(StrategyBlock* sb) {
  if (VorrakStatus* v = Vorrak_Status(sb))
    v->DeathTarget = StrategyBlockName_IsZero(v->DeathTargetName) ? nullptr : StrategyBlock_FindByName(v->DeathTargetName);
}

// ------------------------------------------------------------ save block

namespace {

// Both Vorrak_Save and Vorrak_Load apply this mask, so other flags come back cleared.
constexpr uint32_t SavedFlags = VorrakFlag_LaserShown | VorrakFlag_BlastDue;

}  // namespace

// The fields carry no tags, so their order and sizes here must match the reads in Vorrak_Load
// exactly. A change on one side needs the same change on the other and in VorrakSave::Size.
void Vorrak_Save(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  uint8_t* out = v && sb->DynPtr ? SaveBlock_Reserve(VorrakSave::Size) : nullptr;
  if (!out) return;
  SaveWriter w(out, VorrakSave::Size);
  StrategySaveHeader_Write(w, sb, VorrakSave::Size);
  for (int32_t x : {v->Integrity, v->State, v->PreviousState, v->StateTimer, v->AttackPhase, v->EngageTimer,
                    v->HasAttacked, v->MayTaunt})
    w.I32(x);
  w.Vec(v->AimPoint);
  w.I32(v->ShotCount);
  w.I32(v->SideStepFlags);
  w.I32(v->Route.AIModuleIndex);
  w.Vec(v->Route.Point);
  for (int32_t x : {v->CrouchFlag, v->Level, v->Speed, v->BlastFactor, v->ThinkTick, v->ThinkTimer, v->PrimaryWeapon,
                    v->SecondaryWeapon, v->SwapToWeapon, v->CloakState, v->CloakLevel, v->CloakTimer})
    w.I32(x);
  const VorrakLaserSight& l = v->LaserSight;
  for (const Vector& d : l.Dots) w.Vec(d);
  for (const Vector& n : l.Normals) w.Vec(n);
  w.Vec(l.Source);
  w.U8(l.DotsOnPlayer);
  // Eleven bytes of padding round the single byte above up to twelve; Vorrak_Load skips the same
  // number.
  w.Zero(11);
  w.U32(v->Flags & SavedFlags);
  w.I32(v->PathId);
  w.I32(v->PathStep);
  // Pointers mean nothing in a later session, so the weapon goes out as an id, the attack as a
  // code, the target as a name and the modules as indices.
  w.I32(v->Weapon ? v->Weapon->Id : -1);
  w.I32(v->AttackRow ? v->AttackRow->Code : -1);
  w.Raw(v->TargetName.bytes, sizeof v->TargetName.bytes);
  w.I32(AIModule_ToIndex(v->TargetModule));
  w.I32(AIModule_ToIndex(v->WithdrawFromModule));
  ObjectDamage_Write(w, sb);
  DynBlock_WriteImage(w, *sb->DynPtr);
  // The model and the voice write blocks of their own after this one, and Vorrak_Load takes them
  // up in the same order.
  HModel_WriteSaveBlocks(&v->Model);
  GameSound_SaveAttached(&v->Voice);
}

void Vorrak_Load(const uint8_t* block) {
  if (!block) return;
  SaveReader r(block, VorrakSave::Size);
  r.Skip(4);
  // A block of another size has a different layout, so it is refused before any field is read.
  if (r.I32() != VorrakSave::Size) return;
  r.Skip(4);
  StrategyBlockName name;
  r.Raw(name.bytes, sizeof name.bytes);
  StrategyBlock* sb = StrategyBlock_FindByName(name);
  // A dormant block is accepted too: the Vorrak may have been awake when saved while the level has
  // just set up its placeholder.
  if (!sb || !sb->DataPtr || (sb->BehaviourType != VorrakType && sb->BehaviourType != DormantType)) return;

  // Everything is read into a temporary first, so a block that turns out short or bad leaves the
  // live Vorrak as it was.
  VorrakStatus s{};
  for (int32_t* x : {&s.Integrity, &s.State, &s.PreviousState, &s.StateTimer, &s.AttackPhase, &s.EngageTimer,
                     &s.HasAttacked, &s.MayTaunt})
    *x = r.I32();
  s.AimPoint = r.Vec();
  s.ShotCount = r.I32();
  s.SideStepFlags = r.I32();
  s.Route.AIModuleIndex = r.I32();
  s.Route.Point = r.Vec();
  for (int32_t* x : {&s.CrouchFlag, &s.Level, &s.Speed, &s.BlastFactor, &s.ThinkTick, &s.ThinkTimer, &s.PrimaryWeapon,
                     &s.SecondaryWeapon, &s.SwapToWeapon, &s.CloakState, &s.CloakLevel, &s.CloakTimer})
    *x = r.I32();
  VorrakLaserSight& l = s.LaserSight;
  for (Vector& d : l.Dots) d = r.Vec();
  for (Vector& n : l.Normals) n = r.Vec();
  l.Source = r.Vec();
  l.DotsOnPlayer = r.U8();
  r.Skip(11);
  s.Flags = r.U32() & SavedFlags;
  s.PathId = r.I32();
  s.PathStep = r.I32();
  const int32_t weaponId = r.I32();
  const int32_t attackCode = r.I32();
  r.Raw(s.TargetName.bytes, sizeof s.TargetName.bytes);
  const int32_t targetModule = r.I32();
  const int32_t withdrawModule = r.I32();
  // ObjectDamage_Read fills a strategy block, so a spare one takes the values until the whole
  // block has been accepted.
  StrategyBlock damage = {};
  ObjectDamage_Read(r, &damage);
  DynBlock image;
  if (!DynBlock_ReadImage(r, &image) || !r.Ok()) return;
  // A weapon id without a row would leave the Vorrak without a weapon.
  const VorrakWeapon* weapon = VorrakWeapon_Find(weaponId);
  if (!weapon) return;

  // The placeholder is woken only now, after the checks, and the status is fetched again because
  // activation can fail.
  if (sb->BehaviourType == DormantType) DormantVorrak_Activate(sb);
  VorrakStatus* v = Vorrak_Status(sb);
  if (!v || !sb->DynPtr) return;
  // The sound now playing must stop before GameSound_LoadAttached fills in the voice, or its
  // handle would be lost.
  HaltVoice(v);
  v->Integrity = s.Integrity;
  v->State = s.State;
  v->PreviousState = s.PreviousState;
  v->StateTimer = s.StateTimer;
  v->AttackPhase = s.AttackPhase;
  v->EngageTimer = s.EngageTimer;
  v->HasAttacked = s.HasAttacked;
  v->MayTaunt = s.MayTaunt;
  v->AimPoint = s.AimPoint;
  v->ShotCount = s.ShotCount;
  v->SideStepFlags = s.SideStepFlags;
  v->Route = s.Route;
  v->CrouchFlag = s.CrouchFlag;
  // The level is clamped here as well, because Vorrak_MakeNear and others use it to index the
  // attribute table.
  v->Level = ClampLevel(s.Level);
  v->Speed = s.Speed;
  v->BlastFactor = s.BlastFactor;
  v->ThinkTick = s.ThinkTick;
  v->ThinkTimer = s.ThinkTimer;
  v->PrimaryWeapon = s.PrimaryWeapon;
  v->SecondaryWeapon = s.SecondaryWeapon;
  v->SwapToWeapon = s.SwapToWeapon;
  v->CloakState = s.CloakState;
  v->CloakLevel = s.CloakLevel;
  v->CloakTimer = s.CloakTimer;
  v->LaserSight = s.LaserSight;
  v->Flags = s.Flags;
  v->PathId = s.PathId;
  v->PathStep = s.PathStep;
  v->Weapon = weapon;
  v->AttackRow = OzrakSequence_FindByCode(attackCode);
  v->TargetName = s.TargetName;
  // The saved name is looked up again; an empty name, or one that no block has now, leaves no
  // target.
  v->Target = StrategyBlockName_IsZero(v->TargetName) ? nullptr : StrategyBlock_FindByName(v->TargetName);
  v->TargetModule = AIModule_FromIndex(targetModule);
  v->WithdrawFromModule = AIModule_FromIndex(withdrawModule);
  sb->Integrity = damage.Integrity;
  sb->Damage = damage.Damage;
  // The whole dynamics block is overwritten next, so the live block's Reports value is carried
  // into the image first.
  image.Reports = sb->DynPtr->Reports;
  *sb->DynPtr = image;
  if (const uint8_t* model = SaveBlock_TakeNext(HModelBlock_Controller)) HModel_LoadState(model, &v->Model);
  // The section pointers depend on both the weapon and the model, so they are found again after
  // both have been restored.
  Vorrak_FindWeaponSections(v);
  GameSound_LoadAttached(&v->Voice);
}
