/*
 * Sets up the queen, moves her between near and far, reacts to damage already taken, and saves and
 * restores her. Queen_Setup gives the strategy block its dynamics, damage values and QueenStatus,
 * which the other handlers reach through StatusOf and leave alone if it is missing. QueenLevel is
 * state shared with the airlock level: Queen_Setup marks its object list as not yet searched, and
 * Queen_FindLevelObjects fills it from the active objects. The save block holds both her own
 * fields and part of QueenLevel, while object pointers are found again by name on loading.
 */
#include "npc/bh_queen.h"

#include <cstring>
#include <new>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/PVisible.h"
#include "kez/bh_dispatch.h"
#include "kez/dynamics.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel_draw.h"
#include "kez/hmodel_save.h"
#include "kez/savegame.h"
#include "kez/scream.h"
#include "kez/strategy.h"
#include "kez/dynamics.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/levelnames.h"
#include "npc/npc_common.h"
#include "win95/gamefiles.h"
#include "win95/mem.h"

QueenLevelState QueenLevel = {{}, -1, nullptr, nullptr, {}, {}, nullptr, 0, 0, 0, 0, 0};

const DamageProfile QueenButtDamageProfile = {{40, 0, 0, 0, 0, 0}, Effect_Bleeds, -1};
const DamageProfile AirlockWindDamageProfile = {{0, 0, 0, 0, 20, 0}, Effect_Bleeds, -1};

namespace {

constexpr int32_t QueenMass = 60000;
constexpr int QueenToughnessRow = 10;
constexpr int32_t QueenIntegrity = 1400;
constexpr int QueenDeathSound = 26;
constexpr Fixed QueenDeltaLength = 50000;

// Null unless the block is a queen's, so handlers can be given any block. The result can also be
// null for a queen whose set-up has not reached its data.
QueenStatus* StatusOf(StrategyBlock* sb) {
  return sb && sb->BehaviourType == 5 ? static_cast<QueenStatus*>(sb->DataPtr) : nullptr;
}

// Matches the text anywhere in the name, so numbered objects such as "QueenAmmo2" count; doors use
// the exact match of NameIs instead.
bool NameHas(const StrategyBlock* sb, const char* text) {
  return sb->NameText && std::strstr(sb->NameText, text) != nullptr;
}

bool NameIs(const StrategyBlock* sb, const char* text) { return sb->NameText && std::strcmp(sb->NameText, text) == 0; }

// Section pointers are not saved, so Queen_Load calls this once PlantedFoot and the model are
// back.
void FindSections(QueenStatus* q) {
  q->PlantedFootSection =
      HModel_FindSectionByName(q->Model.SectionRoot, q->PlantedFoot == 1 ? "right foot" : "left foot");
  q->HandSection = HModel_FindSectionByName(q->Model.SectionRoot, "rrrr fing");
}

// Drops a carried object where it is: its own weight back, no longer held.
void DropCarried(QueenStatus* q) {
  // The range test also covers an index of -1 and a list not yet searched, whose count is -1.
  if (q->ObjectIndex >= 0 && q->ObjectIndex < QueenLevel.ObjectCount) {
    StrategyBlock* o = QueenLevel.Objects[q->ObjectIndex];
    // Flags change only for an object really in her hand; one she was merely going to fetch is
    // untouched. The manoeuvre must therefore still be CarryObject when this is called.
    if (o && o->DynPtr && q->Manoeuvre == QueenManoeuvre_CarryObject)
      o->DynPtr->Flags = (o->DynPtr->Flags | DynFlag_Gravity) & ~DynFlag_SceneryOnly;
  }
  q->ObjectIndex = -1;
}

}  // namespace

// Walks the tree depth first; each child list ends with a null pointer. The flag is set on the
// template itself, not on one controller's sections.
void Queen_FlagSectionTree(HModelSectionTemplate* root) {
  if (!root) return;
  root->Flags |= HTemplateFlag_NeverSevered;
  if (root->Children)
    for (HModelSectionTemplate** c = root->Children; *c; ++c) Queen_FlagSectionTree(*c);
}

// Can be called again at any time for the pointers, but it also retakes the closed door positions
// from where the doors stand at that moment.
void Queen_FindLevelObjects() {
  QueenLevel.ObjectCount = 0;
  QueenLevel.FirstDoor = QueenLevel.SecondDoor = QueenLevel.LockerDoor = nullptr;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (!sb || !sb->NameText) continue;
    // Objects beyond the tenth are left out of the list.
    if (NameHas(sb, QueenAmmoName) && QueenLevel.ObjectCount < QueenMaxObjects) {
      QueenLevel.Objects[QueenLevel.ObjectCount++] = sb;
      sb->ObjectFlags |= ObFlag_Persistent;
    } else if (NameIs(sb, QueenFirstDoorName) && sb->DynPtr) {
      QueenLevel.FirstDoor = sb;
      // Where the door stands now is taken as its closed position, so the door must be shut at
      // this point. Queen_Load puts the saved position back for that reason.
      QueenLevel.FirstDoorClosed = sb->DynPtr->Position;
    } else if (NameIs(sb, QueenSecondDoorName) && sb->DynPtr) {
      QueenLevel.SecondDoor = sb;
      QueenLevel.SecondDoorClosed = sb->DynPtr->Position;
    } else if (NameIs(sb, QueenLockerDoorName)) {
      QueenLevel.LockerDoor = sb;
      sb->ObjectFlags |= ObFlag_Persistent;
    }
  }
  // Clears the slots past the count, so no pointer from an earlier search remains.
  for (int i = QueenLevel.ObjectCount; i < QueenMaxObjects; ++i) QueenLevel.Objects[i] = nullptr;
}

// In a network game the model is not even looked up: the null passed on makes Queen_Setup destroy
// the block.
void Queen_Init(QueenTemplate* t, StrategyBlock* sb) {
  if (!sb || !t) return;
  Queen_Setup(t, sb, Kez.NetworkMode == 0 ? GetHierarchyByName("queen", "Template") : nullptr);
}

void Queen_Setup(QueenTemplate* t, StrategyBlock* sb, HModelSectionTemplate* model) {
  if (!sb || !t) return;
  // Failures from here on destroy the whole strategy block, so no half-made queen stays in the
  // level.
  auto fail = [sb]() { StrategyBlock_Destroy(sb); };
  // The queen fights one player alone.
  if (Kez.NetworkMode != 0 || !model) return fail();
  sb->ShapeIndex = t->ShapeIndex;
  sb->Name = t->Name;
  DynBlock* dyn = FLOW(DynBlock_Take)(DynTemplate_Npc);
  if (!dyn) return fail();
  sb->DynPtr = dyn;
  // Previous and current placement start equal, so the first frame sees no movement.
  dyn->Position = dyn->PrevPosition = t->Position;
  dyn->Angles = dyn->PrevAngles = Euler{0, 0, 0};
  Matrix_FromEuler(&dyn->Angles, &dyn->Orientation);
  dyn->PrevOrientation = dyn->Orientation;
  dyn->Velocity = {};
  dyn->Flags |= DynFlag_KeepDisplacement;
  dyn->Mass = QueenMass;
  sb->NearFarManaged = 1;
  sb->containingModule = FLOW(Module_FindContaining)(&dyn->Position, nullptr);
  // A missing toughness row is not a failure: the damage words then keep what they held.
  if (const ToughnessRecord* r = Toughness_FindById(QueenToughnessRow)) {
    sb->Damage.Health = r->Health * ONE_FIXED;
    sb->Damage.Armour = r->Armour * ONE_FIXED;
    sb->Damage.ToughnessFlags = r->ToughnessFlags;
  }
  sb->Integrity = QueenIntegrity;
  void* p = AllocMem(sizeof(QueenStatus));
  if (!p) {
    AllocationFailed = 1;
    return fail();
  }
  // Value initialisation zeroes the record, so the lines below set only the fields that start at
  // something else.
  auto* q = new (p) QueenStatus{};
  sb->DataPtr = q;
  q->Route.AIModuleIndex = -1;
  q->Manoeuvre = QueenManoeuvre_Reconsider;
  q->PlantedFoot = 1;
  q->DeathTargetName = t->DeathTargetName;
  q->DeathRequest = t->DeathRequest;
  // A marine's weapons take nothing off her.
  if (Kez.PlayerSpecies == 0) Queen_FlagSectionTree(model);
  HModel_Attach(&q->Model, model);
  HModel_SetSequence(&q->Model, 17, 0, ONE_FIXED);
  q->Model.Flags |= HModelFlag_Playing | HModelFlag_Looped;
  q->AttackDelta = HModel_AddDeltaSequence(&q->Model, "attack", 17, 5, QueenDeltaLength);
  q->HitDelta = HModel_AddDeltaSequence(&q->Model, "hit", 17, 8, QueenDeltaLength);
  // Both deltas exist from the start but stay stopped; Queen_OnDamage starts the hit one when a
  // blast strikes.
  for (HModelDelta* d : {q->AttackDelta, q->HitDelta})
    if (d) d->Flags &= ~DeltaFlag_Playing;
  q->ObjectIndex = -1;
  q->ObjectBias = 1;
  q->PlayerBias = Queen_OnAirlockLevel() ? 1 : 5;
  q->Target = Dynamics_PlayerObject();
  q->BreathSound = -1;
  q->HandSection = HModel_FindSectionByName(q->Model.SectionRoot, "rrrr fing");
  // -1 means not searched yet, unlike 0, which means searched and nothing found.
  QueenLevel.ObjectCount = -1;
}

// Does nothing when she already has a display block, so a repeated call cannot make a second one.
void Queen_MakeNear(StrategyBlock* sb) {
  QueenStatus* q = StatusOf(sb);
  if (!q || !sb->DynPtr || sb->DisplayPtr) return;
  Object_MakeDisplayBlock(sb);
  if (!sb->DisplayPtr) return;
  Dynamics_SetObjectExtents(sb);
  sb->DisplayPtr->Radius = 1000;
  sb->DynPtr->Velocity = {};
  sb->DisplayPtr->HModel = &q->Model;
  PROVEHMODEL(&q->Model, sb->DisplayPtr);
  // The right foot becomes the planted one, whichever was planted before.
  Queen_PlantFoot(sb, 1);
}

void Queen_MakeFar(StrategyBlock* sb) {
  QueenStatus* q = StatusOf(sb);
  if (!q) return;
  if (sb->DisplayPtr) {
    // The controller lives in QueenStatus and outlasts the display block, so the link is cut
    // before the block is freed.
    sb->DisplayPtr->HModel = nullptr;
    DisplayBlock_Free(sb->DisplayPtr);
    sb->DisplayPtr = nullptr;
  }
  if (sb->DynPtr) sb->DynPtr->Velocity = {};
}

// Health has already been reduced when this is called. Above zero she cries out and may flinch or
// be stunned; at zero or less she dies, once.
void Queen_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed, HModelSection* section,
                    const Vector* direction) {
  QueenStatus* q = StatusOf(sb);
  if (!q || !profile || !sb->DynPtr) return;
  if (sb->Damage.Health > 0) {
    // Ordinary breathing gives way to the hurt cry, but a cry already sounding is not cut off and
    // restarted by the next hit.
    if (q->BreathSound >= 0 && !q->BreathIsHurtCry) {
      GameSound_Halt(q->BreathSound);
      q->BreathSound = -1;
    }
    if (q->BreathSound < 0) {
      Voice_PlayQueen(0, 1, 0, &q->BreathSound, &sb->DynPtr->Position);
      q->BreathIsHurtCry = 1;
    }
    const uint32_t kind = profile->EffectBits & Effect_BlastKind;
    // Blasts that land while the stun sequence is still running do not start it again.
    const bool stunRunning = q->Model.SequenceType == 19 && q->Model.SequenceSubtype == 17 &&
                             !HModel_SequenceFinished(&q->Model);
    if (kind != 0 && direction && q->Movement != QueenMove_Climbing && !stunRunning) {
      // Blast kinds 2 and 6 stun her with a full sequence; other non-zero kinds only add a flinch
      // over what she is doing. Either way she lets go of her object.
      if (kind == 2 || kind == 6) {
        HModel_TweenToSequence(&q->Model, ONE_FIXED / 8, 19, 17, HModel_NaturalLength(q->Model.TemplateRoot, 19, 17),
                               0);
        // With both loop flags off the stun plays once and can finish.
        q->Model.Flags &= ~(HModelFlag_Looped | HModelFlag_LoopAfterTween);
        q->Flags |= QueenFlag_HitReaction;
        q->Movement = QueenMove_Stunned;
        Queen_ReleaseObject(sb);
        Queen_PlantFoot(sb, 1);
      } else if (q->HitDelta && (q->HitDelta->Timer == 0 || HModel_DeltaFinished(q->HitDelta))) {
        // The transpose of a rotation is its inverse, so this turns the world direction of the hit
        // into her own frame. With an identity orientation, a direction along +x gives subtype 7,
        // while one along z has x = 0 and gives 8.
        Matrix toLocal = sb->DynPtr->Orientation;
        Matrix_Transpose(&toLocal);
        Vector local = *direction;
        Vector_Rotate(&local, &toLocal);
        const int subtype = local.x > 0 ? 7 : 8;
        HModel_SetDeltaSequence(q->HitDelta, 17, subtype, HModel_NaturalLength(q->Model.TemplateRoot, 17, subtype));
        q->HitDelta->Flags |= DeltaFlag_Playing;
        q->HitDelta->Flags &= ~DeltaFlag_Looped;
        q->Flags |= QueenFlag_HitReaction;
        Queen_ReleaseObject(sb);
      }
    }
    // Against a marine, a spent section gets health again while she lives.
    if (Kez.PlayerSpecies == 0 && section && section->Health <= 0) section->Health = ONE_FIXED;
    return;
  }
  // Hits on the dead queen stop here, so the sound, the request and the impulse below happen once.
  if (q->Manoeuvre == QueenManoeuvre_Dead) return;
  GameSound_Start(QueenDeathSound, "d", &sb->DynPtr->Position);
  Behaviour_SendRequest(q->DeathTarget, q->DeathRequest, sb);
  HModel_FreeDeltaSequences(&q->Model);
  // The freed deltas must not be reached through the old pointers.
  q->AttackDelta = q->HitDelta = nullptr;
  HModel_TweenToSequence(&q->Model, ONE_FIXED / 4, 19, 1, ONE_FIXED, 0);
  q->Model.Flags &= ~(HModelFlag_Looped | HModelFlag_LoopAfterTween);
  // Must come before the manoeuvre becomes Dead, because DropCarried releases only what is held
  // under CarryObject.
  DropCarried(q);
  q->Manoeuvre = QueenManoeuvre_Dead;
  DynBlock* d = sb->DynPtr;
  // Her motion is handed to the impulse, not lost: velocity 300 and impulse 100 on an axis become
  // impulse 400 and velocity 0.
  d->Impulse = {d->Impulse.x + d->Velocity.x, d->Impulse.y + d->Velocity.y, d->Impulse.z + d->Velocity.z};
  d->Velocity = {};
  d->Flags |= DynFlag_IgnoreOwnType | DynFlag_WorldGravity;
  Npc_TraceDeath(sb);
}

// ---------------------------------------------------------------- save/load

void Queen_Save(StrategyBlock* sb) {
  QueenStatus* q = StatusOf(sb);
  if (!q || !sb->DynPtr) return;
  uint8_t* at = SaveBlock_Reserve(QueenSave::Size);
  if (!at) return;
  // Bytes no field covers must not carry whatever the buffer held.
  std::memset(at, 0, QueenSave::Size);
  SaveWriter w(at, QueenSave::Size);
  StrategySaveHeader_Write(w, sb, QueenSave::Size);
  // Writing order is the layout in QueenSave: four words from 20 end at 36, where the planted
  // foot's position begins. Queen_Load reads in the same order.
  for (int32_t v : {q->Manoeuvre, q->Movement, q->NextMovement, q->PlantedFoot}) w.I32(v);
  w.Vec(q->PlantedFootPosition);
  w.Vec(q->TargetPoint);
  w.I32(q->MovementPhase);
  w.I32(q->Route.AIModuleIndex);
  w.Vec(q->Route.Point);
  for (int32_t v : {q->Detour, q->DetourTimer, q->ObjectIndex, q->ManoeuvreTimer, q->ObjectBias, q->PlayerBias,
                    q->StrikeCooldown, q->FlameExposure})
    w.I32(v);
  w.Vec(q->LastVelocity);
  for (int32_t v : {q->AirlockExit, q->Activated, q->TargetGeometryValid, q->TargetDistance, q->TargetApproach})
    w.I32(v);
  w.Vec(q->TargetDirectionLocal);
  w.Vec(q->TargetDirection);
  // Only the hit-reaction bit goes out; the load leaves the other bits as they are in the live
  // queen.
  w.U32(q->Flags & QueenFlag_HitReaction);
  for (int32_t v : {q->WeaveTimer, q->WeaveSide, q->BreathIsHurtCry}) w.I32(v);
  w.Vec(q->ClimbStart);
  w.I32(q->SwipeResolved);
  // These belong to the level, not to her, and travel in her block: five words from 200 to 220.
  for (int32_t v : {QueenLevel.PlayerBelow, QueenLevel.PlayerInLocker, QueenLevel.WindTimer, QueenLevel.FirstDoorOpen,
                    QueenLevel.SecondDoorOpen})
    w.I32(v);
  w.Vec(QueenLevel.FirstDoorClosed);
  w.Vec(QueenLevel.SecondDoorClosed);
  if (q->Target)
    w.Raw(&q->Target->Name, sizeof(StrategyBlockName));
  else
    w.Zero(sizeof(StrategyBlockName));
  // The unused bytes from 252 up to the integrity at 272.
  w.Zero(20);
  ObjectDamage_Write(w, sb);
  w.Zero(4);
  DynBlock_WriteImage(w, *sb->DynPtr);
  HModel_WriteSaveBlocks(&q->Model);
  GameSound_SaveAttached(&q->BreathSound);
}

void Queen_Load(const uint8_t* block) {
  // No queen is made from a save: only one the level placed is restored.
  StrategyBlock* sb = SaveBlock_FindObject(block, 5, QueenSave::Size);
  QueenStatus* q = StatusOf(sb);
  if (!q || !sb->DynPtr) return;
  // Starts at byte 20, past the header and name.
  SaveReader r(block + QueenSave::Manoeuvre, QueenSave::Size - QueenSave::Manoeuvre);
  // Working on a copy keeps the live queen unchanged if reading fails, and lets members the block
  // does not hold, such as the model and the section pointers, keep their values when it is
  // written back.
  QueenStatus s = *q;
  s.Manoeuvre = r.I32();
  s.Movement = r.I32();
  s.NextMovement = r.I32();
  s.PlantedFoot = r.I32();
  s.PlantedFootPosition = r.Vec();
  s.TargetPoint = r.Vec();
  s.MovementPhase = r.I32();
  s.Route.AIModuleIndex = r.I32();
  s.Route.Point = r.Vec();
  for (int32_t* v : {&s.Detour, &s.DetourTimer, &s.ObjectIndex, &s.ManoeuvreTimer, &s.ObjectBias, &s.PlayerBias,
                     &s.StrikeCooldown, &s.FlameExposure})
    *v = r.I32();
  s.LastVelocity = r.Vec();
  for (int32_t* v : {&s.AirlockExit, &s.Activated, &s.TargetGeometryValid, &s.TargetDistance, &s.TargetApproach})
    *v = r.I32();
  s.TargetDirectionLocal = r.Vec();
  s.TargetDirection = r.Vec();
  s.Flags = (s.Flags & ~QueenFlag_HitReaction) | (r.U32() & QueenFlag_HitReaction);
  for (int32_t* v : {&s.WeaveTimer, &s.WeaveSide, &s.BreathIsHurtCry}) *v = r.I32();
  s.ClimbStart = r.Vec();
  s.SwipeResolved = r.I32();
  // Copied for the same reason: the level's state changes only after the block has been read in
  // full.
  QueenLevelState level = QueenLevel;
  for (int32_t* v : {&level.PlayerBelow, &level.PlayerInLocker, &level.WindTimer, &level.FirstDoorOpen,
                     &level.SecondDoorOpen})
    *v = r.I32();
  level.FirstDoorClosed = r.Vec();
  level.SecondDoorClosed = r.Vec();
  StrategyBlockName targetName;
  r.Raw(&targetName, sizeof targetName);
  r.Skip(20);
  StrategyBlock values = {};
  ObjectDamage_Read(r, &values);
  r.Skip(4);
  DynBlock image;
  // The last exit; everything live is changed below this line.
  if (!DynBlock_ReadImage(r, &image) || !r.Ok()) return;

  // This overwrites the closed positions in QueenLevel with where the doors stand now. Only the
  // list, count and pointers are copied from it, so the saved positions held in level win.
  Queen_FindLevelObjects();
  level.ObjectCount = QueenLevel.ObjectCount;
  std::memcpy(level.Objects, QueenLevel.Objects, sizeof level.Objects);
  level.FirstDoor = QueenLevel.FirstDoor;
  level.SecondDoor = QueenLevel.SecondDoor;
  level.LockerDoor = QueenLevel.LockerDoor;
  QueenLevel = level;
  // The index picks from the object list: one the list cannot hold is no object.
  if (s.ObjectIndex < -1 || s.ObjectIndex >= QueenLevel.ObjectCount) {
    // With three objects, -1 to 2 are accepted and 3 becomes -1. She then chooses a manoeuvre
    // afresh, since fetching or carrying needs an object.
    s.ObjectIndex = -1;
    s.Manoeuvre = QueenManoeuvre_Reconsider;
  }
  s.Target = StrategyBlockName_IsZero(targetName) ? nullptr : StrategyBlock_FindByName(targetName);
  // Without a saved target, or with one no longer in the level, she goes back to the player, as at
  // set-up.
  if (!s.Target) s.Target = Dynamics_PlayerObject();
  *q = s;
  // A contact list pointer from the file means nothing in this session.
  image.Reports = nullptr;
  *sb->DynPtr = image;
  sb->Integrity = values.Integrity;
  sb->Damage = values.Damage;
  if (const uint8_t* model = SaveBlock_TakeNext(HModelBlock_Controller)) HModel_LoadState(model, &q->Model);
  // Looked up by name after the model's state is loaded, so that both pointers refer to the deltas
  // it has now.
  q->AttackDelta = HModel_FindDeltaSequence(&q->Model, "attack");
  q->HitDelta = HModel_FindDeltaSequence(&q->Model, "hit");
  FindSections(q);
  GameSound_LoadAttached(&q->BreathSound);
}
