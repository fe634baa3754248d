// The Ozrak's save block (behaviour type 4) and its sub-blocks.
#include <cstring>

#include "kez/bh_dispatch.h"
#include "kez/dynblocks.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel_save.h"
#include "kez/PVisible.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "npc/bh_ais.h"
#include "npc/bh_ozrak.h"
#include "npc/npc_sequences.h"

namespace {

// Null for a null block or one of another behaviour type, so the cast cannot read another
// creature's data. The data pointer may itself be null, which is why callers test the result.
OzrakStatus* Status(StrategyBlock* sb) {
  return sb && sb->BehaviourType == 4 ? static_cast<OzrakStatus*>(sb->DataPtr) : nullptr;
}

// Everything the block holds besides the header, read before anything
// is changed.
struct SavedOzrak {
  int32_t Kind;
  uint8_t CreationMark;
  Fixed GibFactor;
  uint32_t WoundFlags;
  Fixed RequestedLength;
  int32_t State;
  int32_t CanPounce, CanJump, PouncePreference, ThinkFlag;
  Fixed ThinkTimer;
  int32_t SpareValue;
  Fixed WeaveAmplitude;
  int32_t WeaveDistance;
  Fixed WeaveTimer, FarStepTimer, StateTimer;
  int32_t Crouched;
  int32_t HuntIndex;
  int32_t AttackCode;
  NpcRoute Route;
  StrategyBlockName TargetName, GeneratorName;
  StrategyBlock Damage;  // integrity and the damage words only
  DynBlock Dynamics;
};

// Fields are read one after another, so the order here must stay that of Ozrak_Save. On false the
// two outputs may be half filled and must not be used.
bool Read(const uint8_t* block, StrategyBlockName* name, SavedOzrak* s) {
  SaveReader r(block, OzrakSave::Size);
  r.Skip(OzrakSave::Name);
  r.Raw(name, sizeof *name);
  s->Kind = r.I32();
  s->CreationMark = r.U8();
  // The three padding bytes after the mark: it sits at 24 and the gib factor at 28, so without the
  // skip every later field would be read three bytes early.
  r.Skip(3);
  s->GibFactor = r.I32();
  s->WoundFlags = r.U32();
  s->RequestedLength = r.I32();
  s->State = r.I32();
  s->CanPounce = r.I32();
  s->CanJump = r.I32();
  s->PouncePreference = r.I32();
  s->ThinkFlag = r.I32();
  s->ThinkTimer = r.I32();
  s->SpareValue = r.I32();
  s->WeaveAmplitude = r.I32();
  s->WeaveDistance = r.I32();
  s->WeaveTimer = r.I32();
  s->FarStepTimer = r.I32();
  s->StateTimer = r.I32();
  s->Crouched = r.I32();
  s->HuntIndex = r.I32();
  s->AttackCode = r.I32();
  s->Route.AIModuleIndex = r.I32();
  s->Route.Point = r.Vec();
  r.Raw(&s->TargetName, sizeof s->TargetName);
  r.Raw(&s->GeneratorName, sizeof s->GeneratorName);
  // Cleared first, because the damage read fills only part of the block.
  s->Damage = {};
  ObjectDamage_Read(r, &s->Damage);
  if (!DynBlock_ReadImage(r, &s->Dynamics) || !r.Ok()) return false;
  // The kind and state index tables; a creature of no mass cannot be moved.
  return s->Kind >= 0 && s->Kind <= 2 && s->State >= OzrakState_Waiting && s->State <= OzrakState_Taunting &&
         s->Dynamics.Mass != 0;
}

// An all-zero name is how Ozrak_Save records that there was no target or generator, so it must not
// be searched for.
StrategyBlock* FindNamed(const StrategyBlockName& name) {
  return StrategyBlockName_IsZero(name) ? nullptr : StrategyBlock_FindByName(name);
}

// A creature of the block that the level no longer holds, made afresh.
StrategyBlock* Recreate(const StrategyBlockName& name, const SavedOzrak& s) {
  // Looked up before a block is taken, so a position outside every module gives up with nothing to
  // hand back.
  Module* where = FLOW(Module_FindContaining)(&s.Dynamics.Position, nullptr);
  if (!where) return nullptr;
  StrategyBlock* sb = StrategyBlock_Take();
  if (!sb) return nullptr;
  StrategyBlock_Clear(sb);
  sb->BehaviourType = 4;
  sb->ShapeIndex = 0;
  sb->NearFarManaged = 1;
  sb->Name = name;
  sb->containingModule = where;
  // The template carries just position, name and kind; Ozrak_Load overwrites what the set-up
  // chooses for the saved fields.
  OzrakTemplate t = {};
  t.Position = s.Dynamics.Position;
  t.Name = name;
  t.Kind = s.Kind;
  Behaviour_Init(sb, 4, &t);
  // The call's outcome is judged by whether the block now has behaviour data.
  return Status(sb) ? sb : nullptr;
}

}  // namespace

// Writes the main block, then the model's blocks and the two sounds. Ozrak_Load takes them back in
// the same order, so a change here needs the same change there.
void Ozrak_Save(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o || !sb->DynPtr) return;
  uint8_t* at = SaveBlock_Reserve(OzrakSave::Size);
  if (!at) return;
  SaveWriter w(at, OzrakSave::Size);
  StrategySaveHeader_Write(w, sb, OzrakSave::Size);
  w.I32(o->Kind);
  w.U8(o->CreationMark);
  w.Zero(3);
  w.I32(o->GibFactor);
  w.U32(o->WoundFlags);
  // The list order is the file layout: 14 words from offset 36 end at 92, where the hunt module's
  // index goes.
  for (int32_t v : {o->RequestedLength, o->State, o->CanPounce, o->CanJump, o->PouncePreference, o->ThinkFlag,
                    o->ThinkTimer, o->SpareValue, o->WeaveAmplitude, o->WeaveDistance, o->WeaveTimer,
                    o->FarStepTimer, o->StateTimer, o->Crouched})
    w.I32(v);
  // Pointers mean nothing in another session, so the module goes out as an index and the attack
  // row as its code, with -1 for no row.
  w.I32(AIModule_ToIndex(o->HuntModule));
  w.I32(o->AttackRow ? o->AttackRow->Code : -1);
  w.I32(o->Route.AIModuleIndex);
  w.Vec(o->Route.Point);
  // A dropped target is not brought back by a load.
  if (o->Target)
    w.Raw(&o->TargetName, sizeof o->TargetName);
  else
    w.Zero(sizeof o->TargetName);
  if (o->Generator)
    w.Raw(&o->Generator->Name, sizeof o->Generator->Name);
  else
    w.Zero(sizeof(StrategyBlockName));
  ObjectDamage_Write(w, sb);
  DynBlock_WriteImage(w, *sb->DynPtr);
  HModel_WriteSaveBlocks(&o->Model);
  GameSound_SaveAttached(&o->BurnSound);
  GameSound_SaveAttached(&o->Voice);
}

// Nothing live is changed until the whole block has been read and checked.
void Ozrak_Load(const uint8_t* block) {
  // The word at byte 4 is the block's length; anything but 488 is another layout and is ignored.
  if (!block || SaveReader(block + 4, 4).I32() != OzrakSave::Size) return;
  StrategyBlockName name;
  SavedOzrak s;
  if (!Read(block, &name, &s)) return;
  StrategyBlock* sb = StrategyBlock_FindByName(name);
  // The name now belongs to an object of another type, which is left as it is.
  if (sb && sb->BehaviourType != 4) return;
  if (!sb) sb = Recreate(name, s);
  // Also covers a failed Recreate, since Status gives null for a null block.
  OzrakStatus* o = Status(sb);
  if (!o || !sb->DynPtr) return;
  o->Kind = s.Kind;
  o->CreationMark = s.CreationMark;
  o->GibFactor = s.GibFactor;
  o->WoundFlags = s.WoundFlags;
  o->RequestedLength = s.RequestedLength;
  o->State = s.State;
  o->CanPounce = s.CanPounce;
  o->CanJump = s.CanJump;
  o->PouncePreference = s.PouncePreference;
  o->ThinkFlag = s.ThinkFlag;
  o->ThinkTimer = s.ThinkTimer;
  o->SpareValue = s.SpareValue;
  o->WeaveAmplitude = s.WeaveAmplitude;
  o->WeaveDistance = s.WeaveDistance;
  o->WeaveTimer = s.WeaveTimer;
  o->FarStepTimer = s.FarStepTimer;
  o->StateTimer = s.StateTimer;
  o->Crouched = s.Crouched;
  o->Target = FindNamed(s.TargetName);
  // Name and pointer stay in step: a target that cannot be found loses its name too.
  o->TargetName = o->Target ? s.TargetName : StrategyBlockName{};
  o->HuntModule = AIModule_FromIndex(s.HuntIndex);
  o->AttackRow = s.AttackCode == -1 ? nullptr : OzrakSequence_FindByCode(s.AttackCode);
  o->Route = s.Route;
  o->Generator = FindNamed(s.GeneratorName);
  // The contact list belongs to this frame's dynamics, never to the file.
  CollisionReport* reports = sb->DynPtr->Reports;
  *sb->DynPtr = s.Dynamics;
  sb->DynPtr->Reports = reports;
  // Just these two members are copied out of the temporary block; its other members are zeros.
  sb->Integrity = s.Damage.Integrity;
  sb->Damage = s.Damage.Damage;
  if (const uint8_t* model = SaveBlock_TakeNext(HModelBlock_Controller)) HModel_LoadState(model, &o->Model);
  for (int32_t* h : {&o->BurnSound, &o->Voice}) {
    // A sound still playing is stopped before its handle is overwritten, as nothing could stop it
    // afterwards. The handle is -1 before the load, so a creature saved silent stays silent.
    if (*h >= 0) GameSound_Halt(*h);
    *h = -1;
    GameSound_LoadAttached(h);
  }
}
