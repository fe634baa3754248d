// The human NPC's save block (behaviour type 9 only) and its sub-blocks.
#include <cstring>

#include "kez/bh_dispatch.h"
#include "kez/dynblocks.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel_save.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "npc/bh_ais.h"
#include "npc/bh_marin.h"
#include "npc/marine_weapons.h"

namespace {

constexpr int MarineBehaviour = 9;

MarineStatus* Status(StrategyBlock* sb) {
  return sb && sb->BehaviourType == MarineBehaviour ? static_cast<MarineStatus*>(sb->DataPtr) : nullptr;
}

// A holding place for the whole block. Marine_Load fills and checks it before it changes the NPC,
// so a block that is refused leaves the NPC as it was.
struct SavedMarine {
  int32_t Words1[5];  // creation mark .. previous state
  int32_t Mission;
  Vector StartPosition, GuardFacingPoint;
  int32_t Speeds[4];
  Fixed SpareTimer;
  Vector SuspectPoint;
  int32_t Words2[9];  // suspicion .. state timer
  int32_t PhaseFlag;
  Vector FirePoint;
  uint32_t SideStepFlags;
  NpcRoute Route;
  int32_t Crouched, LastRoundHit;
  int32_t Words3[19];  // death blow .. spotted counted
  // Indices of the current module, far destination, home and retreat goal, in that order. Pointers
  // would not survive a reload.
  int32_t Modules[4];
  StrategyBlockName TargetName, GeneratorName;
  const MarineWeapon* Weapon;
  StrategyBlock Damage;  // integrity and the damage words only
  DynBlock Dynamics;
};

// The record's words in the block's order: the five from the creation
// mark, the nine from the suspicion and the 19 from the death blow.
void Words1(MarineStatus* m, int32_t* out[5]) {
  // Marine_Save and Marine_Load both go through this list, so the order of the words is kept in
  // one place. Moving an entry changes the save format.
  int32_t* p[5] = {&m->CreationMark, &m->BurstRounds, &m->SpareValue, &m->State, &m->PreviousState};
  std::memcpy(out, p, sizeof p);
}

void Words3(MarineStatus* m, int32_t* out[19]) {
  // WoundFlags is unsigned and is cast so that it can travel with the signed words; its bits are
  // stored unchanged.
  int32_t* p[19] = {&m->DeathBlow, reinterpret_cast<int32_t*>(&m->WoundFlags), &m->DecisionTick, &m->DecisionTimer,
                    &m->Spin, &m->LastSpin, &m->Clip, &m->RoundsAtTarget, &m->AlternateSetFlag, &m->Android,
                    &m->Skill, &m->Courage, &m->VoiceBank, &m->VoicePitch, &m->FirePose, &m->Face,
                    &m->WantedFace, &m->FaceTimer, &m->SpottedCounted};
  std::memcpy(out, p, sizeof p);
}

void Words2(MarineStatus* m, int32_t* out[9]) {
  int32_t* p[9] = {&m->Suspicion, &m->SavedSuspicion, &m->SuspicionFromSquad, &m->Sighting, &m->FacingStep,
                   &m->FallSpeed,  &m->PathId,         &m->PathStep,           &m->StateTimer};
  std::memcpy(out, p, sizeof p);
}

// Must take the fields in the same order and sizes in which Marine_Save writes them, because
// nothing in the block labels them. False means that the block must not be used.
bool Read(const uint8_t* block, StrategyBlockName* name, SavedMarine* s) {
  SaveReader r(block, MarineSave::Size);
  r.Skip(MarineSave::Name);
  r.Raw(name, sizeof *name);
  for (int32_t& v : s->Words1) v = r.I32();
  s->Mission = r.I32();
  s->StartPosition = r.Vec();
  s->GuardFacingPoint = r.Vec();
  for (int32_t& v : s->Speeds) v = r.I32();
  s->SpareTimer = r.I32();
  s->SuspectPoint = r.Vec();
  for (int32_t& v : s->Words2) v = r.I32();
  s->PhaseFlag = r.I32();
  s->FirePoint = r.Vec();
  s->SideStepFlags = r.U32();
  s->Route.AIModuleIndex = r.I32();
  s->Route.Point = r.Vec();
  s->Crouched = r.I32();
  s->LastRoundHit = r.I32();
  for (int32_t& v : s->Words3) v = r.I32();
  for (int32_t& v : s->Modules) v = r.I32();
  r.Raw(&s->TargetName, sizeof s->TargetName);
  r.Raw(&s->GeneratorName, sizeof s->GeneratorName);
  // An id that names no row would leave the NPC unarmed and undrawable.
  s->Weapon = MarineWeapon_Find(r.I32());
  // Cleared first, so the parts of this stand-alone block that the damage reader does not fill are
  // not left undefined.
  s->Damage = {};
  ObjectDamage_Read(r, &s->Damage);
  // A body of no mass cannot be moved or hit.
  return s->Weapon && DynBlock_ReadImage(r, &s->Dynamics) && r.Ok() && s->Dynamics.Mass != 0;
}

StrategyBlock* FindNamed(const StrategyBlockName& name) {
  // An all-zero name is how Marine_Save records that there was no generator, so it gives null
  // without a search.
  return StrategyBlockName_IsZero(name) ? nullptr : StrategyBlock_FindByName(name);
}

// An NPC of the block that the level no longer holds, made afresh.
StrategyBlock* Recreate(const StrategyBlockName& name, const SavedMarine& s) {
  // A saved position outside all modules means the NPC cannot be placed, so none is created.
  Module* where = FLOW(Module_FindContaining)(&s.Dynamics.Position, nullptr);
  if (!where) return nullptr;
  StrategyBlock* sb = StrategyBlock_Take();
  if (!sb) return nullptr;
  StrategyBlock_Clear(sb);
  sb->BehaviourType = MarineBehaviour;
  sb->NearFarManaged = 1;
  sb->ShapeIndex = 0;
  sb->Name = name;
  // The template carries what the set-up needs: position, name and weapon. Marine_Load then
  // overwrites the rest from the block.
  MarineTemplate t = {};
  t.Position = s.Dynamics.Position;
  t.Name = name;
  t.WeaponId = s.Weapon->Id;
  Behaviour_Init(sb, MarineBehaviour, &t);
  // The set-up counts as successful only if it left a status block behind.
  return Status(sb) ? sb : nullptr;
}

}  // namespace

void Marine_Save(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m || !sb->DynPtr) return;
  // Without room for the full block nothing is written, and the model and sound sub-blocks are
  // left out as well.
  uint8_t* at = SaveBlock_Reserve(MarineSave::Size);
  if (!at) return;
  SaveWriter w(at, MarineSave::Size);
  StrategySaveHeader_Write(w, sb, MarineSave::Size);
  int32_t* words1[5];
  Words1(m, words1);
  for (int32_t* v : words1) w.I32(*v);
  w.I32(m->Mission);
  w.Vec(m->StartPosition);
  w.Vec(m->GuardFacingPoint);
  for (int32_t v : {m->Speed, m->Acceleration, m->SpeedFactor, m->AccelerationFactor}) w.I32(v);
  w.I32(m->SpareTimer);
  w.Vec(m->SuspectPoint);
  int32_t* words2[9];
  Words2(m, words2);
  for (int32_t* v : words2) w.I32(*v);
  w.I32(m->PhaseFlag);
  w.Vec(m->FirePoint);
  w.U32(m->SideStepFlags);
  w.I32(m->Route.AIModuleIndex);
  w.Vec(m->Route.Point);
  w.I32(m->Crouched);
  w.I32(m->LastRoundHit);
  int32_t* words3[19];
  Words3(m, words3);
  for (int32_t* v : words3) w.I32(*v);
  // The order here must match the four Modules entries that Marine_Load turns back into pointers.
  for (const AIModule* a : {m->CurrentAIModule, m->FarDestination, m->HomeAIModule, m->RetreatGoal})
    w.I32(AIModule_ToIndex(a));
  w.Raw(&m->TargetName, sizeof m->TargetName);
  // The generator is stored by name, since its address means nothing after a reload.
  if (m->Generator)
    w.Raw(&m->Generator->Name, sizeof m->Generator->Name);
  else
    w.Zero(sizeof(StrategyBlockName));
  w.I32(m->Weapon ? m->Weapon->Id : -1);
  ObjectDamage_Write(w, sb);
  DynBlock_WriteImage(w, *sb->DynPtr);
  // These sub-blocks follow the main block in a fixed order: model, weapon sound, voice.
  // Marine_Load takes them up in the same order.
  HModel_WriteSaveBlocks(&m->Model);
  GameSound_SaveAttached(&m->WeaponSound);
  GameSound_SaveAttached(&m->Voice);
}

void Marine_Load(const uint8_t* block) {
  // The size word, 4 bytes into the header, must match exactly. A block with another layout is
  // refused before any field is read.
  if (!block || SaveReader(block + 4, 4).I32() != MarineSave::Size) return;
  StrategyBlockName name;
  SavedMarine s;
  if (!Read(block, &name, &s)) return;
  StrategyBlock* sb = StrategyBlock_FindByName(name);
  // If the name now belongs to a block of another type, its data must not be overwritten with an
  // NPC's.
  if (sb && sb->BehaviourType != MarineBehaviour) return;
  if (!sb) sb = Recreate(name, s);
  MarineStatus* m = Status(sb);
  if (!m || !sb->DynPtr) return;
  int32_t* words1[5];
  Words1(m, words1);
  // Writes through the pointers into the live status block, so no field is named here a second
  // time.
  for (int i = 0; i < 5; ++i) *words1[i] = s.Words1[i];
  m->Mission = s.Mission;
  m->StartPosition = s.StartPosition;
  m->GuardFacingPoint = s.GuardFacingPoint;
  m->Speed = s.Speeds[0];
  m->Acceleration = s.Speeds[1];
  m->SpeedFactor = s.Speeds[2];
  m->AccelerationFactor = s.Speeds[3];
  m->SpareTimer = s.SpareTimer;
  m->SuspectPoint = s.SuspectPoint;
  int32_t* words2[9];
  Words2(m, words2);
  for (int i = 0; i < 9; ++i) *words2[i] = s.Words2[i];
  m->PhaseFlag = s.PhaseFlag;
  m->FirePoint = s.FirePoint;
  m->SideStepFlags = s.SideStepFlags;
  m->Route = s.Route;
  m->Crouched = s.Crouched;
  m->LastRoundHit = s.LastRoundHit;
  int32_t* words3[19];
  Words3(m, words3);
  for (int i = 0; i < 19; ++i) *words3[i] = s.Words3[i];
  m->CurrentAIModule = AIModule_FromIndex(s.Modules[0]);
  m->FarDestination = AIModule_FromIndex(s.Modules[1]);
  m->HomeAIModule = AIModule_FromIndex(s.Modules[2]);
  m->RetreatGoal = AIModule_FromIndex(s.Modules[3]);
  m->Target = FindNamed(s.TargetName);
  // The name is kept only if the target was found, so pointer and name agree when DropTargetIfGone
  // compares them.
  m->TargetName = m->Target ? s.TargetName : StrategyBlockName{};
  m->Generator = FindNamed(s.GeneratorName);
  m->Weapon = s.Weapon;
  sb->Integrity = s.Damage.Integrity;
  sb->Damage = s.Damage.Damage;
  // The contact list belongs to this frame's dynamics, never to the file.
  CollisionReport* reports = sb->DynPtr->Reports;
  *sb->DynPtr = s.Dynamics;
  // Puts back the pointer that the copy of the whole dynamics block has just overwritten.
  // FeelTouches walks this list.
  sb->DynPtr->Reports = reports;
  if (const uint8_t* model = SaveBlock_TakeNext(HModelBlock_Controller)) HModel_LoadState(model, &m->Model);
  // Section pointers are not saved. They are looked up by name after the model's state is loaded,
  // and the weapon is known to be set because Read refuses a block without one.
  m->MuzzleSection = m->Weapon->MuzzleSection
                         ? HModel_FindSectionByName(m->Model.SectionRoot, m->Weapon->MuzzleSection)
                         : nullptr;
  m->GunSection =
      m->Weapon->GunSection ? HModel_FindSectionByName(m->Model.SectionRoot, m->Weapon->GunSection) : nullptr;
  for (int32_t* h : {&m->WeaponSound, &m->Voice}) {
    // A sound still playing is halted before its handle is overwritten; otherwise nothing could
    // stop it through this NPC any more. The handle is -1 before the saved sound is loaded.
    if (*h >= 0) GameSound_Halt(*h);
    *h = -1;
    GameSound_LoadAttached(h);
  }
}
