// The Mekrax's record and life cycle: set-up from the level and from the
// console, the near/far switch, far hops, death and the save block.
#include "npc/bh_mekr.h"

#include <cstring>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/PVisible.h"
#include "kez/bh_corpse.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_door.h"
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
#include "npc/bh_far.h"
#include "npc/npc_common.h"
#include "npc/npc_sequences.h"
#include "platform/frametimer.h"
#include "win95/mem.h"

const char* const MekraxAimDeltaNames[MekraxAimDeltas] = {"HeadPan",     "HeadTilt",     "LeftArmPan", "LeftArmTilt",
                                                          "RightArmPan", "RightArmTilt", "TorsoTwist"};
// Parallel to MekraxAimDeltaNames: SetUpModel reads both with the same index, so a change of order
// must be made in both.
const int MekraxAimDeltaSubtypes[MekraxAimDeltas] = {3, 4, 5, 6, 10, 11, 15};

HModelSectionTemplate* (*Mekrax_FindHierarchy)(const char* fileName, const char* hierarchyName) = GetHierarchyByName;

namespace {

constexpr Fixed PowerUpLockout = 5 * ONE_FIXED;
constexpr Fixed DeathFade = 8 * ONE_FIXED;

// A handle of -1 means no sound. Resetting it here makes a second call harmless, so death, loading
// and destruction can each halt the same handles.
void Halt(int32_t& handle) {
  if (handle != -1) GameSound_Halt(handle);
  handle = -1;
}

// The Mekrax's model as it stands at its post: powered down, the seven
// aiming deltas added but idle and centred.
void SetUpModel(MekraxStatus* k, HModelSectionTemplate* tmpl) {
  HModel_Attach(&k->Model, tmpl);
  HModel_SetSequence(&k->Model, MekraxSequenceType, MekraxSeq_Inactive, ONE_FIXED);
  for (int i : {MekraxAim_HeadTilt, MekraxAim_HeadPan, MekraxAim_LeftArmTilt, MekraxAim_LeftArmPan,
                MekraxAim_RightArmTilt, MekraxAim_RightArmPan, MekraxAim_TorsoTwist}) {
    HModelDelta* d =
        HModel_AddDeltaSequence(&k->Model, MekraxAimDeltaNames[i], MekraxSequenceType, MekraxAimDeltaSubtypes[i], 0);
    k->AimDeltas[i] = d;
    if (!d) continue;
    d->Flags &= ~DeltaFlag_Active;
    d->Timer = 0x7fff;
  }
}

// The record's set-up values common to level objects and bots.
void SetUpRecord(StrategyBlock* sb, MekraxStatus* k, int32_t range, Fixed idleTime) {
  // Needs the block's DynPtr with its final position and orientation, and containingModule already
  // looked up, because the home post is copied from them. A null module is accepted and leaves
  // HomeModule null.
  NpcNavigation_Clear(&k->Navigation);
  NpcRoute_Clear(&k->Route);
  WaypointState_Clear(&k->Waypoints);
  if (const ToughnessRecord* r = Toughness_FindById(MekraxToughnessRow)) {
    sb->Damage.Health = r->Health << 16;
    sb->Damage.Armour = r->Armour << 16;
    sb->Damage.ToughnessFlags = r->ToughnessFlags;
  }
  k->State = k->PreviousState = MekraxState_Inactive;
  k->StateTimer = PowerUpLockout;
  k->Target = nullptr;
  k->TargetName = {};
  k->TargetPoint = {0, 0, 0};
  k->WoundFactor = 0;
  k->StruckSections = 0;
  k->HomeModule = sb->containingModule ? sb->containingModule->AIModulePtr : nullptr;
  k->HomePosition = sb->DynPtr->Position;
  k->HomeFacing = {0, 0, 1000};
  Vector_Rotate(&k->HomeFacing, &sb->DynPtr->Orientation);
  k->Range = range;
  k->IdleTime = idleTime;
  // The record starts far, without a display block; Mekrax_MakeNear clears the flag once it has
  // one.
  k->Flags = MekraxFlag_Far;
  k->BlockedFlags &= ~NpcBlockedBits;
  k->MovementSound = k->PowerSound = -1;
  for (int32_t& s : k->ServoSounds) s = -1;
  k->ThinkTick = 0;
  k->ThinkTimer = 0;
  k->DeathTarget = nullptr;
}

}  // namespace

MekraxStatus* Mekrax_Status(StrategyBlock* sb) {
  return sb && sb->BehaviourType == 8 ? static_cast<MekraxStatus*>(sb->DataPtr) : nullptr;
}

// Does nothing on a model without a led section or without texture animation. The block is set up
// again after SequenceIndex changes, so that it follows the new sequence.
void Mekrax_SetLed(MekraxStatus* k, int frame) {
  HModelSection* led = k ? HModel_FindSectionByName(k->Model.SectionRoot, "led") : nullptr;
  if (!led || !led->TxAnims) return;
  led->TxAnims->SequenceIndex = frame;
  TxAnimBlock_InitFromShape(led->TxAnims, led->ShapeIndex);
}

// Each failure destroys the block, so the caller cannot count on sb afterwards. A missing template
// and any network game are refused before anything is taken.
void Mekrax_Init(MekraxLevelTemplate* t, StrategyBlock* sb) {
  if (!sb) return;
  if (!t || Kez.NetworkMode != 0) {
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
  dyn->Position = dyn->PrevPosition = t->Position;
  dyn->Angles = dyn->PrevAngles = t->Orientation;
  Matrix_FromEuler(&t->Orientation, &dyn->Orientation);
  Matrix_Transpose(&dyn->Orientation);
  dyn->PrevOrientation = dyn->Orientation;
  dyn->Mass = MekraxMass;
  sb->NearFarManaged = 1;
  sb->containingModule = FLOW(Module_FindContaining)(&dyn->Position, nullptr);
  // A post outside every module has no home to return to: no Mekrax.
  HModelSectionTemplate* tmpl = Mekrax_FindHierarchy(MekraxModelFile, MekraxHierarchy);
  // The record is allocated only when both the module and the model were found, so one null test
  // covers all three failures.
  auto* k = sb->containingModule && tmpl ? static_cast<MekraxStatus*>(AllocMem(sizeof(MekraxStatus))) : nullptr;
  if (!k) {
    StrategyBlock_Destroy(sb);
    return;
  }
  sb->DataPtr = k;
  SetUpRecord(sb, k, t->Range, t->IdleTime << 16);
  // Only the name is kept here. DeathTarget stays null until Mekrax_ResolveTargets looks it up,
  // and until then a death sends no request.
  k->DeathTargetName = t->DeathTargetName;
  k->DeathRequest = t->DeathRequest;
  SetUpModel(k, tmpl);
  Mekrax_SetLed(k, 0);
}

// Builds by hand what Mekrax_Init takes from a level template, with a range of 7 and 20 seconds of
// idle time. Any failure shows its own message and returns null. The position must not be null.
StrategyBlock* Mekrax_CreateBot(const Vector* position) {
  StrategyBlock* sb = StrategyBlock_Take();
  if (!sb) {
    FLOW(Hud_ShowMessage)("FAILED TO CREATE BOT: SB CREATION FAILURE");
    return nullptr;
  }
  auto fail = [sb](const char* text) -> StrategyBlock* {
    StrategyBlock_Destroy(sb);
    FLOW(Hud_ShowMessage)(text);
    return nullptr;
  };
  StrategyBlock_Clear(sb);
  sb->BehaviourType = 8;
  StrategyBlock_NewName(sb);
  DynBlock* dyn = FLOW(DynBlock_Take)(DynTemplate_Npc);
  if (!dyn) return fail("FAILED TO CREATE BOT: DYNBLOCK CREATION FAILURE");
  sb->DynPtr = dyn;
  dyn->Position = dyn->PrevPosition = *position;
  dyn->Angles = dyn->PrevAngles = {0, 0, 0};
  const Euler zero = {0, 0, 0};
  Matrix_FromEuler(&zero, &dyn->Orientation);
  Matrix_Transpose(&dyn->Orientation);
  dyn->PrevOrientation = dyn->Orientation;
  dyn->Mass = MekraxBotMass;
  sb->ShapeIndex = 0;
  sb->NearFarManaged = 1;
  sb->containingModule = FLOW(Module_FindContaining)(&dyn->Position, nullptr);
  auto* k = static_cast<MekraxStatus*>(AllocMem(sizeof(MekraxStatus)));
  if (!k) return fail("FAILED TO CREATE BOT: MALLOC FAILURE");
  sb->DataPtr = k;
  SetUpRecord(sb, k, 7, 20 * ONE_FIXED);
  HModelSectionTemplate* tmpl = Mekrax_FindHierarchy(MekraxModelFile, MekraxHierarchy);
  if (!tmpl) return fail("FAILED TO CREATE BOT: NO HMODEL");
  SetUpModel(k, tmpl);
  if (!sb->containingModule) return fail("FAILED TO CREATE BOT: MODULE CONTAINMENT FAILURE");
  Mekrax_SetLed(k, 0);
  // Comes after DataPtr, DynPtr and the behaviour type are set, since Mekrax_MakeNear does nothing
  // without them.
  Mekrax_MakeNear(sb);
  FLOW(Hud_ShowMessage)("MEKRAX CREATED");
  return sb;
}

void Console_CreateMekraxBot() {
  if (Kez.NetworkMode != 0) {
    FLOW(Hud_ShowMessage)("NO MEKRAXS IN MULTIPLAYER MODE");
    return;
  }
  const StrategyBlock* player = PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr;
  if (!player || !player->DynPtr) return;
  const DynBlock* p = player->DynPtr;
  // The third row of the orientation is the player's forward direction in 16.16, so the bot
  // appears 2000 units ahead. Facing straight along z, m33 is 65536 and adds exactly 2000 to z.
  const Vector at = {p->Position.x + int32_t(int64_t(2000) * p->Orientation.m31 >> 16),
                     p->Position.y + int32_t(int64_t(2000) * p->Orientation.m32 >> 16),
                     p->Position.z + int32_t(int64_t(2000) * p->Orientation.m33 >> 16)};
  Mekrax_CreateBot(&at);
}

// Does nothing when the Mekrax is already near. If no display block can be had it stays far with
// its flag intact. Navigation and waypoint state are cleared, so near movement starts afresh.
void Mekrax_MakeNear(StrategyBlock* sb) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k || !sb->DynPtr || sb->DisplayPtr) return;
  Object_MakeDisplayBlock(sb);
  if (!sb->DisplayPtr) return;
  sb->DisplayPtr->HModel = &k->Model;
  sb->DynPtr->Velocity = {0, 0, 0};
  NpcNavigation_Clear(&k->Navigation);
  WaypointState_Clear(&k->Waypoints);
  PROVEHMODEL(&k->Model, sb->DisplayPtr);
  k->Flags &= ~MekraxFlag_Far;
}

void Mekrax_MakeFar(StrategyBlock* sb) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k) return;
  if (sb->DisplayPtr) {
    // The model belongs to the record and is only lent to the display block, so it is detached
    // before the block is freed.
    sb->DisplayPtr->HModel = nullptr;
    DisplayBlock_Free(sb->DisplayPtr);
    sb->DisplayPtr = nullptr;
  }
  // A dying Mekrax keeps its timer so that the death fade runs on. In any other state the timer is
  // dropped, including what is left of the power-up lockout.
  if (k->State != MekraxState_Dying) k->StateTimer = 0;
  if (sb->DynPtr) sb->DynPtr->Velocity = {0, 0, 0};
  k->Flags |= MekraxFlag_Far;
}

// Makes at most one hop. An open way is taken at once; a closed door is only asked to open, and
// the Mekrax stays where it is, so a later call has to make the move. Any other answer turns it at
// random.
void Mekrax_FarMoveToModule(StrategyBlock* sb, AIModule* target) {
  if (!sb || !target) return;
  switch (FarNpc_ClassifyModuleMove(sb, target, 0)) {
    case FarMove_Open:
    case FarMove_Low:
    case FarMove_ProximityOpen:
    case FarMove_LiftOpen:
    case FarMove_RequestOpen:
      FarNpc_MoveToModule(sb, target);
      break;
    case FarMove_ProximityClosed:
      if (StrategyBlock* door = target->Modules[0]->SBptr)
        if (auto* data = static_cast<ProximityDoorData*>(door->DataPtr)) data->Flags |= DoorFlag_FarCreatureThrough;
      break;
    case FarMove_RequestClosed:
      Behaviour_SendRequest(target->Modules[0]->SBptr, 1, sb);
      break;
    default:
      FarNpc_RandomTurn(sb);
      break;
  }
}

// Heavy hits, with a total above 40, are judged by the scaled damage of the single blow. At a
// multiplier of 1.0 a total of 100 gives level 2 and a factor of -8192, and 250 gives level 3 and
// -16384. The woundFactor pointer may be null.
int Mekrax_WoundLevel(int total, Fixed multiplier, Fixed* woundFactor) {
  int w = 0;
  Fixed factor = 0;
  if (total > 40) {
    if ((int64_t(multiplier & 0x1ffff) * total >> 16) > 20) {
      w = 2, factor = -ONE_FIXED / 8;
      if (total > 200) w = 3, factor = -ONE_FIXED / 4;
    }
  } else if ((multiplier >> 16) > 1 && FrameTime > 0) {
    // Small totals are judged by damage per second, so the result does not hang on the frame rate.
    // A total of 20 at multiplier 2.0 with a frame time of 2048 gives 1280, level 2; with 4096 it
    // gives 640, level 1.
    const int64_t x = int64_t(Fixed_Div(multiplier, FrameTime)) * total >> 16;
    if (x > 700)
      w = 2, factor = -ONE_FIXED / 32;
    else if (x > 250)
      w = 1;
  }
  if (woundFactor) *woundFactor = factor;
  return w;
}

// Silences and resets the live Mekrax first, then picks the death sequence from wound level,
// struck sections and direction. A null profile counts as no damage, and a null direction leaves
// the direction mask at 0.
void Mekrax_Die(StrategyBlock* sb, uint32_t struckFlags, const DamageProfile* profile, Fixed multiplier,
                const Vector* direction) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k) return;
  if (sb->DynPtr) GameSound_Start(MekraxSound_Death, "d", &sb->DynPtr->Position);
  k->Model.Flags &= ~(HModelFlag_Looped | HModelFlag_LoopAfterTween);
  k->StateTimer = DeathFade;
  k->State = MekraxState_Dying;
  Npc_TraceState(sb, k->State);
  Mekrax_ResetAimDeltas(sb);
  Mekrax_SetLed(k, 0);
  if (k->DeathTarget) Behaviour_SendRequest(k->DeathTarget, k->DeathRequest, nullptr);
  Halt(k->MovementSound);
  Halt(k->PowerSound);
  for (int32_t& s : k->ServoSounds) Halt(s);

  int w = Mekrax_WoundLevel(profile ? DamageProfile_Total(profile) : 0, multiplier, &k->WoundFactor);
  const HModelSection* chest = HModel_FindSectionByName(k->Model.SectionRoot, "chest");
  if (!chest)
    w += 2;
  else if ((chest->Flags & 0xc) == 0xc)
    w += 1;
  int mask = 0;
  // One bit for the side and one for front or back, with zero counted as negative. A direction of
  // x 5 and z -3 gives 8 + 1 = 9.
  if (direction) mask = (direction->x > 0 ? 8 : 4) + (direction->z > 0 ? 2 : 1);
  (void)struckFlags;
  const DeathSequence* row = MekraxDeath_ChooseSequence(&k->Model, nullptr, k->StruckSections,
                                                        k->StruckSections & 0x3c0000, w, mask, 0, 0, 0);
  Npc_TraceDeath(sb);
  // Comes last because the steps above still work on the block as a Mekrax and use its record.
  Corpse_MakeMekrax(sb, row);
}

// ------------------------------------------------------------ save block

namespace {

void WriteLaser(SaveWriter& w, const MekraxLaser& l) {
  w.Vec(l.Source);
  w.Vec(l.End);
  w.U8(l.OnPlayer);
  w.U8(l.Active);
  w.Zero(2);
}

MekraxLaser ReadLaser(SaveReader& r) {
  MekraxLaser l{};
  l.Source = r.Vec();
  l.End = r.Vec();
  l.OnPlayer = r.U8();
  l.Active = r.U8();
  r.Skip(2);
  return l;
}

constexpr uint32_t SavedFlags = 0x1ffffff;

bool ValidState(int32_t s) { return s >= MekraxState_ActiveWait && s <= MekraxState_ShootTheRoof && s != 8; }

}  // namespace

// The order of the writes is the format, and Mekrax_Load must read in the same order. The model's
// blocks and the two attached sounds follow the main block. Nothing is written for a Mekrax
// without a body.
void Mekrax_Save(StrategyBlock* sb) {
  MekraxStatus* k = Mekrax_Status(sb);
  uint8_t* out = k && sb->DynPtr ? SaveBlock_Reserve(MekraxSave::Size) : nullptr;
  if (!out) return;
  SaveWriter w(out, MekraxSave::Size);
  StrategySaveHeader_Write(w, sb, MekraxSave::Size);
  w.I32(k->Reserved);
  w.I32(k->State);
  w.I32(k->PreviousState);
  w.I32(k->StateTimer);
  w.I32(k->Route.AIModuleIndex);
  w.Vec(k->Route.Point);
  w.U32(k->BlockedFlags);
  w.Vec(k->HomePosition);
  w.Vec(k->HomeFacing);
  w.I32(k->Range);
  w.I32(k->IdleTime);
  w.I32(k->WoundFactor);
  w.U32(k->StruckSections);
  w.Vec(k->TargetPoint);
  for (int32_t a : k->AimAngles) w.I32(a);
  for (int32_t a : k->PreviousAimAngles) w.I32(a);
  for (const MekraxLaser& l : k->GunLasers) WriteLaser(w, l);
  for (const MekraxLaser& l : k->SightLasers) WriteLaser(w, l);
  w.U32(k->Flags & SavedFlags);
  w.I32(k->ThinkTick);
  w.I32(k->ThinkTimer);
  for (int32_t s : k->ServoSounds) w.I32(s);
  // Pointers do not survive a save, so the home module goes out as an index and the target as a
  // name.
  w.I32(AIModule_ToIndex(k->HomeModule));
  w.Raw(k->TargetName.bytes, sizeof k->TargetName.bytes);
  ObjectDamage_Write(w, sb);
  w.I32(0);
  DynBlock_WriteImage(w, *sb->DynPtr);
  HModel_WriteSaveBlocks(&k->Model);
  GameSound_SaveAttached(&k->MovementSound);
  GameSound_SaveAttached(&k->PowerSound);
}

// Reads into a copy of the live record and checks it before anything is changed, so a rejected
// block leaves the Mekrax as it was. Starting from a copy also keeps the fields the save does not
// carry, such as the death target.
void Mekrax_Load(const uint8_t* block) {
  SaveReader r(block, MekraxSave::Size);
  StrategyBlock* sb = StrategySaveHeader_Read(r, MekraxSave::Size, 8);
  if (!sb || !sb->DynPtr) return;
  MekraxStatus s = *static_cast<MekraxStatus*>(sb->DataPtr);
  s.Reserved = r.I32();
  s.State = r.I32();
  s.PreviousState = r.I32();
  s.StateTimer = r.I32();
  s.Route.AIModuleIndex = r.I32();
  s.Route.Point = r.Vec();
  s.BlockedFlags = r.U32();
  s.HomePosition = r.Vec();
  s.HomeFacing = r.Vec();
  s.Range = r.I32();
  s.IdleTime = r.I32();
  s.WoundFactor = r.I32();
  s.StruckSections = r.U32();
  s.TargetPoint = r.Vec();
  for (int32_t& a : s.AimAngles) a = r.I32();
  for (int32_t& a : s.PreviousAimAngles) a = r.I32();
  for (MekraxLaser& l : s.GunLasers) l = ReadLaser(r);
  for (MekraxLaser& l : s.SightLasers) l = ReadLaser(r);
  s.Flags = r.U32() & SavedFlags;
  s.ThinkTick = r.I32();
  s.ThinkTimer = r.I32();
  r.Skip(16);  // servo sounds do not outlive the save
  s.HomeModule = AIModule_FromIndex(r.I32());
  r.Raw(s.TargetName.bytes, sizeof s.TargetName.bytes);
  // A scratch block takes the damage values, so sb is untouched if a later check fails.
  StrategyBlock damage = {};
  ObjectDamage_Read(r, &damage);
  r.Skip(4);
  DynBlock image;
  if (!DynBlock_ReadImage(r, &image) || !r.Ok()) return;
  // A state we never enter, or a body without mass, is not from one of our saves.
  if (!ValidState(s.State) || !ValidState(s.PreviousState) || image.Mass <= 0) return;
  auto* k = static_cast<MekraxStatus*>(sb->DataPtr);
  // The live sounds must stop before the record is overwritten, or their handles would be lost
  // while they still play.
  Halt(k->MovementSound);
  Halt(k->PowerSound);
  for (int32_t& h : k->ServoSounds) Halt(h);
  *k = s;
  // The copy was taken before the halts and may still hold the old handles, so they are cleared
  // again here.
  k->MovementSound = k->PowerSound = -1;
  for (int32_t& h : k->ServoSounds) h = -1;
  k->Target = StrategyBlockName_IsZero(k->TargetName) ? nullptr : StrategyBlock_FindByName(k->TargetName);
  sb->Integrity = damage.Integrity;
  sb->Damage = damage.Damage;
  // The saved image must not replace the live block's Reports, so the current value is carried
  // over first.
  image.Reports = sb->DynPtr->Reports;
  *sb->DynPtr = image;
  if (const uint8_t* model = SaveBlock_TakeNext(HModelBlock_Controller)) HModel_LoadState(model, &k->Model);
  // Runs after the model's state is loaded, so that the aiming deltas are found in the model as it
  // now stands.
  Mekrax_FindAimDeltas(sb);
  GameSound_LoadAttached(&k->MovementSound);
  GameSound_LoadAttached(&k->PowerSound);
}

void Mekrax_Destroy(StrategyBlock* sb) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k) return;
  Halt(k->MovementSound);
  Halt(k->PowerSound);
  for (int32_t& s : k->ServoSounds) Halt(s);
  // The display block must let go of the model before HModel_Release takes it apart.
  if (sb->DisplayPtr) sb->DisplayPtr->HModel = nullptr;
  HModel_Release(&k->Model);
}

// Has to run once the block named as death target exists, since the lookup is by name. A zero name
// means no target, and Mekrax_Die then sends nothing.
void Mekrax_ResolveTargets(StrategyBlock* sb) {
  if (MekraxStatus* k = Mekrax_Status(sb))
    k->DeathTarget = StrategyBlockName_IsZero(k->DeathTargetName) ? nullptr : StrategyBlock_FindByName(k->DeathTargetName);
}
