/*
 * Turns a dying character's object into a corpse in place and runs that corpse until its lifetime
 * is spent. The Corpse_Make functions read what they need from the character first, since
 * TurnIntoCorpse frees the character's data and puts a CorpseStatus in its place; StartDeath then
 * sets the model and the dynamics going. From there the object is driven through CorpseBehaviour,
 * whose frame function counts down the timers and marks the object destroyed. The model lives in
 * the corpse data and a display block merely points at it, so the pointer is set when a block
 * appears and cleared before the block or the model goes.
 */
#include "kez/bh_corpse.h"

#include <cstring>
#include <new>

#include "engine/dblocks.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_inanimate.h"
#include "npc/npc_access.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/PVisible.h"
#include "kez/gamesound.h"
#include "kez/hits.h"
#include "kez/hmodel_draw.h"
#include "kez/hmodel_save.h"
#include "kez/hmodel_surgery.h"
#include "npc/marine_weapons.h"
#include "npc/npc_sequences.h"
#include "kez/player.h"
#include "kez/savegame.h"
#include "npc/squad.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "net/netmsg.h"
#include "platform/frametimer.h"
#include "win95/mem.h"

namespace {

constexpr int BurningSound = 29;
constexpr int BurningDeathSound = 181;

// Zero counts as a live sound handle in the tests below, so the zeroed handles must be set to -1
// before anyone looks at them.
CorpseStatus* NewCorpse() {
  void* p = AllocMem(sizeof(CorpseStatus));
  if (!p) return nullptr;
  auto* c = new (p) CorpseStatus{};
  c->VoiceSound = c->HeadSound = c->BurningSound = c->DeathSound = -1;
  c->SelfDestructCountdown = -1;
  return c;
}

// The common steps: the character's model moves into the corpse, its data
// is freed and the death sequence starts. Null when no corpse block could be had.
CorpseStatus* TurnIntoCorpse(StrategyBlock* sb, HModelController* model, int32_t kind, Fixed lifetime,
                             const char* hitTable, const DeathSequence* row) {
  // Allocated before the object is touched, so a failure here leaves its old data, type and model
  // in place.
  CorpseStatus* c = NewCorpse();
  if (!c) return nullptr;
  c->Kind = kind;
  c->Hits = hitTable ? HitTable_FindByName(hitTable) : nullptr;
  c->Death = row;
  c->Lifetime = lifetime;
  c->SecondTimer = 0x4000;
  if (model) {
    // The controller is copied by value, so the section tree must be given its new owner, and the
    // source is blanked so that two controllers never hold one tree. This has to come before the
    // old data is freed.
    c->Model = *model;
    HModel_ReownSubtree(&c->Model, c->Model.SectionRoot);
    *model = HModelController{};
  }
  FreeMem(sb->DataPtr);
  sb->DataPtr = c;
  sb->BehaviourType = 57;
  if (sb->DisplayPtr) sb->DisplayPtr->HModel = &c->Model;
  return c;
}

// With no row, or with a model that has no template, the pose stays as it is, but the dynamics are
// still switched over to those of a body.
void StartDeath(StrategyBlock* sb, CorpseStatus* c, const DeathSequence* row) {
  if (row && c->Model.TemplateRoot) {
    if (row->TweenTime > 0)
      HModel_TweenToSequence(&c->Model, row->TweenTime, row->SequenceType, row->SequenceSubtype, row->Length, 0);
    else
      HModel_SetSequence(&c->Model, row->SequenceType, row->SequenceSubtype, row->Length);
    // The death sequence plays once and stops at its end, so both loop flags are cleared whatever
    // the character was doing.
    c->Model.Flags = (c->Model.Flags | HModelFlag_Playing) & ~(HModelFlag_Looped | HModelFlag_LoopAfterTween);
    if (sb->DisplayPtr) PROVEHMODEL(&c->Model, sb->DisplayPtr);
  }
  if (DynBlock* d = sb->DynPtr) {
    d->AuxValue = 400000;
    // The velocity is folded into the impulse and then zeroed, so the motion carries on without
    // counting twice: velocity 300 and impulse 50 become impulse 350 and velocity 0.
    d->Impulse = {d->Impulse.x + d->Velocity.x, d->Impulse.y + d->Velocity.y, d->Impulse.z + d->Velocity.z};
    d->Velocity = {};
    d->Flags = (d->Flags & ~DynFlag_StepUp) | DynFlag_SceneryOnly;
  }
  if (row && (row->MatchWord & 2) && sb->DynPtr)
    GameSound_Start(BurningDeathSound, "de", &sb->DynPtr->Position, &c->DeathSound);
}

// Used for Ozrak and Mekrax bodies; marine and Vorrak corpses keep the mass they had.
void Heavy(StrategyBlock* sb) {
  if (!sb->DynPtr) return;
  sb->DynPtr->Flags |= DynFlag_WorldGravity;
  sb->DynPtr->Mass = 160;
}

// Setting each handle back to -1 makes a second call harmless, which matters because both
// Corpse_Update at the end of life and Corpse_Destroy call this.
void HaltAll(CorpseStatus* c) {
  for (int32_t* h : {&c->VoiceSound, &c->HeadSound, &c->BurningSound, &c->DeathSound})
    if (*h >= 0) {
      GameSound_Halt(*h);
      *h = -1;
    }
}

}  // namespace

void Corpse_MakeOzrak(StrategyBlock* sb, const DeathSequence* row, const DamageProfile* profile) {
  HModelController* model = sb && sb->BehaviourType == 4 ? Npc_Model(sb) : nullptr;
  if (!model) return;
  const int32_t ozrakKind = Npc_OzrakKind(sb);
  // Sent while the object is still the character, since the conversion below changes its type and
  // frees its data.
  if (Kez.NetworkMode != 0) NetMsg_AddNpcKilled(sb, row ? row->Code : -1, 8 * ONE_FIXED, 0, profile);
  static const char* const tables[3] = {"ozrak", "vorrozrak", "warden"};
  // A kind from 0 to 2 picks its own hit table and another value falls back to the first: 1 gives
  // "vorrozrak", 5 gives "ozrak". SubKind keeps the number as it was read.
  CorpseStatus* c = TurnIntoCorpse(sb, model, 4, 8 * ONE_FIXED,
                                   ozrakKind >= 0 && ozrakKind <= 2 ? tables[ozrakKind] : "ozrak", row);
  if (!c) return;
  c->SubKind = ozrakKind;
  Heavy(sb);
  StartDeath(sb, c, row);
}

void Corpse_MakeMarine(StrategyBlock* sb, const DeathSequence* row) {
  int32_t* voiceSound = Npc_MarineVoice(sb);
  int32_t* weaponSound = Npc_MarineWeaponSound(sb);
  // Either pointer being null ends the call before anything has changed.
  if (!voiceSound || !weaponSound) return;
  const MarineWeapon* weapon = Npc_MarineWeapon(sb);
  // The running voice is handed over, not restarted: its handle becomes the corpse's HeadSound,
  // and the character's copy is set to -1 so that one place holds it.
  const int32_t voice = *voiceSound;
  const int32_t android = Npc_IsAndroid(sb);
  const int32_t variant = Npc_MarineVariant(sb);
  const bool firing = weapon && weapon->Extra && Npc_MarineIsFiring(sb);
  if (*weaponSound >= 0) GameSound_Halt(*weaponSound);
  *voiceSound = -1;
  CorpseStatus* c = TurnIntoCorpse(sb, Npc_Model(sb), 9, 16 * ONE_FIXED, "marine", row);
  if (!c) return;
  c->HeadSound = voice;
  c->Weapon = weapon;
  c->Synthetic = android ? 1 : 0;
  c->MarineVariant = variant;
  if (firing) c->Flags |= CorpseFlag_WasFiring;
  if (weapon) {
    // Both pointers derive from the weapon row, which is why a save stores the weapon's Id alone
    // and Corpse_Load works them out again.
    c->WeaponFunction = reinterpret_cast<void (*)(void*)>(weapon->Extra);
    c->Hierarchy = reinterpret_cast<HierarchyHeader*>(GetHierarchyByName(weapon->ModelFile, weapon->Hierarchy));
  }
  StartDeath(sb, c, row);
}

void Corpse_MakeVorrak(StrategyBlock* sb, const DeathSequence* row) {
  HModelController* model = sb && sb->BehaviourType == 7 ? Npc_Model(sb) : nullptr;
  if (!model) return;
  // These three are copied out now because TurnIntoCorpse frees the data they come from.
  const int32_t cloak = Npc_VorrakCloakState(sb);
  const Fixed cloakTimer = Npc_VorrakCloakTimer(sb);
  // An armed device keeps counting on the body.
  const Fixed countdown = Npc_VorrakSelfDestructCountdown(sb);
  CorpseStatus* c = TurnIntoCorpse(sb, model, 7, 16 * ONE_FIXED, "vorrak", row);
  if (!c) return;
  c->CloakState = cloak;
  c->CloakTimer = cloakTimer;
  c->SelfDestructCountdown = countdown;
  // The shapes are swapped before StartDeath, so the death sequence starts on the model that will
  // be shown. When the hierarchy is not found, the body keeps its own shapes.
  if (row && (row->ModelWord & 1))
    if (HModelSectionTemplate* t = GetHierarchyByName("hnpcvorrak", "Template"))
      HModel_SwapShapeSet(sb, &c->Model, t, 0, 0, 0);
  StartDeath(sb, c, row);
}

void Corpse_MakeMekrax(StrategyBlock* sb, const DeathSequence* row) {
  HModelController* model = sb && sb->BehaviourType == 8 ? Npc_Model(sb) : nullptr;
  if (!model) return;
  CorpseStatus* c = TurnIntoCorpse(sb, model, 8, 8 * ONE_FIXED, "mekrax", row);
  if (!c) return;
  Heavy(sb);
  StartDeath(sb, c, row);
}

// ------------------------------------------------------------------ per frame

void Corpse_Update(StrategyBlock* sb) {
  auto* c = static_cast<CorpseStatus*>(sb->DataPtr);
  if (!c) return;
  // Tested before the countdown, so a corpse whose time runs out in this frame gets through it and
  // is removed in the next.
  if (c->Lifetime <= 0) {
    // The player's link must go before the object does, or it would point at a destroyed block.
    if (PlayerStatusPtr && PlayerStatusPtr->Corpse == sb) PlayerStatusPtr->Corpse = nullptr;
    HaltAll(c);
    StrategyBlock_MarkDestroyed(sb);
    NetMsg_AddObjectRemoved(sb);
    return;
  }
  if (sb->DisplayPtr) {
    sb->DisplayPtr->Flags |= 2;
    // Half the lifetime goes to the display block, so this value drops below ONE_FIXED when less
    // than 2 seconds are left; that is also when a Mekrax body stops bleeding.
    sb->DisplayPtr->Flags2 = c->Lifetime / 2;
    if (c->Kind == 8 && c->Lifetime / 2 < ONE_FIXED) c->Model.Flags |= HModelFlag_NoBleeding;
  }
  if (c->Model.SectionRoot) PROVEHMODEL_FAR(&c->Model, sb);
  c->Lifetime -= FrameTime;
  c->SecondTimer -= FrameTime;
  if (c->Kind == 9 || (c->Kind == 1 && Kez.PlayerSpecies == 0)) {
    // The voice comes from the head, so it stops once the head is gone from the tree or hidden.
    HModelSection* head = c->Model.SectionRoot ? HModel_FindSectionByName(c->Model.SectionRoot, "head") : nullptr;
    if ((!head || (head->Flags & HSectionFlag_Hidden)) && c->HeadSound >= 0) {
      GameSound_Halt(c->HeadSound);
      c->HeadSound = -1;
    }
  }
  if (c->Kind == 7) {
    // Any state but 0 is led into state 3, which ends when the timer reaches 1 second. State 1
    // keeps its timer, so with 0x4000 on it 0.75 seconds remain; the other states start again from
    // 0.
    if (c->CloakState == 1) {
      c->CloakState = 3;
    } else if (c->CloakState != 0 && c->CloakState != 3) {
      c->CloakState = 3;
      c->CloakTimer = 0;
    }
    if (c->CloakState != 0) {
      c->CloakTimer += FrameTime;
      if (c->CloakTimer >= ONE_FIXED) c->CloakState = c->CloakTimer = 0;
    }
  }
  if (c->Kind == 9 && (c->Flags & CorpseFlag_WasFiring) && c->WeaponFunction && c->WeaponEffect)
    c->WeaponFunction(c->WeaponEffect);
  if (sb->DynPtr) {
    if (c->BurningSound >= 0) GameSound_MoveTo(c->BurningSound, &sb->DynPtr->Position);
    if (c->DeathSound >= 0) GameSound_MoveTo(c->DeathSound, &sb->DynPtr->Position);
    // Bit 0 of the damage status means burning. The handle tells whether the sound is already
    // running, so it is started once and halted when the fire goes out.
    if (sb->Damage.Status & 1) {
      if (c->BurningSound < 0)
        GameSound_Start(BurningSound, "dlev", &sb->DynPtr->Position, &c->BurningSound, 127);
    } else if (c->BurningSound >= 0) {
      GameSound_Halt(c->BurningSound);
      c->BurningSound = -1;
    }
  }
  MarineSquad_NoticeCorpse(sb);
  // Only a positive value counts down. Setting -1 afterwards makes the blast happen once: 0x800
  // left in a frame of 0x1000 gives -0x800, so it goes off in that frame.
  if (c->SelfDestructCountdown > 0) {
    c->SelfDestructCountdown -= FrameTime;
    if (c->SelfDestructCountdown <= 0) {
      Vorrak_SelfDestructBlast();
      c->ImpactResponse = ONE_FIXED;
      c->SelfDestructCountdown = -1;
    }
  }
}

void Corpse_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed a, uint32_t sectionFlags) {
  auto* c = sb ? static_cast<CorpseStatus*>(sb->DataPtr) : nullptr;
  if (!c || !profile) return;
  // Section flags gather for every kind of corpse, while the impact response below concerns kinds
  // 1, 3 and 4.
  c->SectionFlags |= sectionFlags;
  const int32_t total = DamageProfile_Total(profile);
  const uint32_t blast = profile->EffectBits & Effect_BlastKind;
  const int32_t whole = a >> 16;
  // A frame time of zero would divide by zero below, so it counts as 1.
  const Fixed frame = FrameTime > 0 ? FrameTime : 1;
  // Damage per second in whole points. A total of 30 with multiplier 2.0 in a frame of 1/16 second
  // gives 30 * 32 = 960, which is above 700 and sets a response of 0x4000. The product is taken in
  // 64 bits so that short frames do not overflow it.
  const int64_t rate = int64_t(total) * Fixed_Div(a, frame) >> 16;
  if (c->Kind == 3 || c->Kind == 4) {
    if (blast == 1) {
      // The mask keeps the multiplier below 2.0, so a total of 30 at 1.5 gives 45 and passes the
      // limit of 20.
      if ((int64_t(total) * (a & 0x1ffff) >> 16) > 20) c->ImpactResponse = 0x8000;
    } else {
      if (total < 40 && whole > 1) {
        if (rate > 700)
          c->ImpactResponse = 0x4000;
        else if (rate > 250)
          c->ImpactResponse = 0x2000;
      }
      // The order matters: this cancels the rate response for sub-kinds other than 0, yet blast
      // kinds 2 and 6 and the profile ids below can still set one. The last match wins.
      if (c->SubKind != 0) c->ImpactResponse = 0;
      if (blast == 2 || blast == 6) c->ImpactResponse = 0x4000;
    }
    if (profile->Id == 48) c->ImpactResponse = 0x2000;
    if (profile->Id == 15 && a > 43253) c->ImpactResponse = 0x2000;
    if (profile->Id == 64) c->ImpactResponse = 0x4000;
  } else if (c->Kind == 1) {
    if (blast == 1) {
      if ((int64_t(total) * (a & 0x1ffff) >> 16) > 20) c->ImpactResponse = 0x8000;
    } else {
      if (total > 60 && whole > 1 && rate > 500) c->ImpactResponse = -0x4000;
      if (blast == 2 || blast == 6) c->ImpactResponse = ONE_FIXED;
    }
  }
}

void Corpse_MakeNear(StrategyBlock* sb) {
  auto* c = static_cast<CorpseStatus*>(sb->DataPtr);
  if (!c || sb->DisplayPtr) return;
  Object_MakeDisplayBlock(sb);
  // Making the block can fail, in which case the corpse simply stays without one.
  if (!sb->DisplayPtr) return;
  sb->DisplayPtr->HModel = &c->Model;
  PROVEHMODEL(&c->Model, sb->DisplayPtr);
}

void Object_RemoveDisplayBlock(StrategyBlock* sb) {
  if (!sb || !sb->DisplayPtr) return;
  // The model belongs to the behaviour data, so the block lets go of it before being freed.
  sb->DisplayPtr->HModel = nullptr;
  DisplayBlock_Free(sb->DisplayPtr);
  sb->DisplayPtr = nullptr;
}

// ---------------------------------------------------------------- save/load

void Corpse_Save(StrategyBlock* sb) {
  auto* c = static_cast<CorpseStatus*>(sb->DataPtr);
  if (!c || !sb->DynPtr) return;
  uint8_t* at = SaveBlock_Reserve(CorpseSaveBytes);
  if (!at) return;
  SaveWriter w(at, CorpseSaveBytes);
  StrategySaveHeader_Write(w, sb, CorpseSaveBytes);
  // The order of these values is the save format, and Corpse_Load reads them back in the same
  // order. Pointers go out as an index, id or code, with -1 for null.
  for (int32_t v : {c->Lifetime, c->SecondTimer, c->Kind, c->Hits ? c->Hits->Index : -1, c->ImpactResponse,
                    c->CloakState, c->CloakTimer, c->SelfDestructCountdown, c->Weapon ? c->Weapon->Id : -1,
                    c->Spare, c->Synthetic, c->MarineVariant, c->SubKind})
    w.I32(v);
  w.U32(c->SectionFlags);
  w.U32(c->Flags & CorpseFlag_WasFiring);
  w.I32(c->Death ? c->Death->Code : -1);
  ObjectDamage_Write(w, sb);
  DynBlock_WriteImage(w, *sb->DynPtr);
  HModel_WriteSaveBlocks(&c->Model);
  for (const int32_t* h : {&c->VoiceSound, &c->HeadSound, &c->BurningSound, &c->DeathSound})
    GameSound_SaveAttached(h);
}

void Corpse_Load(const uint8_t* block) {
  SaveReader r(block, CorpseSaveBytes);
  // After the skipped word and the size the reader stands at byte 8. The name is copied from byte
  // 12, and skipping 12 more puts the reader at 20, where Lifetime begins.
  r.Skip(4);
  if (r.I32() != CorpseSaveBytes) return;
  StrategyBlockName name;
  std::memcpy(&name, block + 12, sizeof name);
  r.Skip(12);
  // Everything is read into locals and checked first, so a bad block is turned down before any
  // live object is touched.
  CorpseStatus saved{};
  saved.Lifetime = r.I32();
  saved.SecondTimer = r.I32();
  saved.Kind = r.I32();
  const int32_t hitIndex = r.I32();
  saved.ImpactResponse = r.I32();
  saved.CloakState = r.I32();
  saved.CloakTimer = r.I32();
  saved.SelfDestructCountdown = r.I32();
  const int32_t weaponId = r.I32();
  saved.Spare = r.I32();
  saved.Synthetic = r.I32();
  saved.MarineVariant = r.I32();
  saved.SubKind = r.I32();
  saved.SectionFlags = r.U32();
  saved.Flags = r.U32() & CorpseFlag_WasFiring;
  const int32_t deathCode = r.I32();
  StrategyBlock values = {};
  ObjectDamage_Read(r, &values);
  DynBlock image;
  if (!DynBlock_ReadImage(r, &image) || !r.Ok()) return;
  // Indices from the file name rows of our own tables, or none at all.
  if (hitIndex != -1 && !(saved.Hits = HitTable_FromIndex(hitIndex))) return;
  if (deathCode != -1 && !(saved.Death = DeathSequence_FindByCode(deathCode))) return;
  if (weaponId != -1 && !(saved.Weapon = MarineWeapon_Find(weaponId))) return;
  if (StrategyBlock* live = StrategyBlock_FindByName(name)) {
    // A character of the saved name gives way to its corpse. A live object of any other type under
    // that name ends the load.
    switch (live->BehaviourType) {
      case 4: case 6: case 7: case 8: case 9: case 62:
        StrategyBlock_MarkDestroyed(live);
        break;
      default:
        return;
    }
  }
  StrategyBlock* sb = StrategyBlock_Take();
  if (!sb) return;
  CorpseStatus* c = NewCorpse();
  sb->DynPtr = c ? FLOW(DynBlock_Take)(DynTemplate_Npc) : nullptr;
  if (!c || !sb->DynPtr) {
    // The corpse data is not linked to the object yet, so it is freed by hand.
    FreeMem(c);
    StrategyBlock_Destroy(sb);
    return;
  }
  sb->BehaviourType = 57;
  sb->Name = name;
  sb->ShapeIndex = 0;
  sb->NearFarManaged = 1;
  *sb->DynPtr = image;
  // The saved struct holds zeros for the sound handles, which would read as live sounds, so the -1
  // values from NewCorpse are kept across the copy.
  const int32_t handles[4] = {c->VoiceSound, c->HeadSound, c->BurningSound, c->DeathSound};
  *c = saved;
  c->VoiceSound = handles[0], c->HeadSound = handles[1], c->BurningSound = handles[2], c->DeathSound = handles[3];
  if (c->Weapon) {
    c->WeaponFunction = reinterpret_cast<void (*)(void*)>(c->Weapon->Extra);
    c->Hierarchy =
        reinterpret_cast<HierarchyHeader*>(GetHierarchyByName(c->Weapon->ModelFile, c->Weapon->Hierarchy));
  }
  sb->DataPtr = c;
  sb->Integrity = values.Integrity;
  sb->Damage = values.Damage;
  if (const uint8_t* model = SaveBlock_TakeNext(HModelBlock_Controller)) HModel_LoadState(model, &c->Model);
  for (int32_t* h : {&c->VoiceSound, &c->HeadSound, &c->BurningSound, &c->DeathSound}) GameSound_LoadAttached(h);
}

namespace {

void Corpse_Damage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t severReport,
                   HModelSection*, const Vector*, const Vector*, DisplayBlock*) {
  Corpse_OnDamage(sb, profile, multiplier, severReport);
}

// The display block's pointer is cleared first because the release below ends the model it points
// at.
void Corpse_Destroy(StrategyBlock* sb) {
  auto* c = static_cast<CorpseStatus*>(sb->DataPtr);
  if (!c) return;
  HaltAll(c);
  if (sb->DisplayPtr) sb->DisplayPtr->HModel = nullptr;
  HModel_Release(&c->Model);
}

}  // namespace

// MakeFar needs no corpse code of its own: the model stays in the corpse data and Corpse_MakeNear
// links it to the next display block.
const BehaviourFunctions CorpseBehaviour = {
    .Frame = Corpse_Update,
    .MakeNear = Corpse_MakeNear,
    .MakeFar = Object_RemoveDisplayBlock,
    .Damage = Corpse_Damage,
    .Destroy = Corpse_Destroy,
    .Save = Corpse_Save,
    .Load = Corpse_Load,
};
