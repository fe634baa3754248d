/*
 * Runs the props of a level: breakable objects, pickups, explosives, lit objects and inert ones.
 * Inanimate_Init turns a level template into data, toughness and dynamics; the frame update then
 * counts down fuses, drop lifetimes and respawns, and Inanimate_TakeDamage decides what a hit
 * leads to. Health has already been lowered when the damage functions run, so they judge the
 * result and do not subtract. In a network game many objects are hidden and later restored instead
 * of destroyed. Notification targets are kept as names at set-up and resolved to blocks in a
 * separate step.
 */
#include "kez/bh_inanimate.h"

#include <cstring>
#include <new>

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/PVisible.h"
#include "kez/bh_debris.h"
#include "kez/bh_dispatch.h"
#include "kez/dynblocks.h"
#include "kez/dynamics.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hits.h"
#include "kez/player.h"
#include "kez/player_status.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/weapons.h"
#include "kez/win95/objsetup.h"
#include "kez/win95/shapenames.h"
#include "net/netmsg.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "platform/movie.h"
#include "engine/explosions.h"
#include "kez/hmodel.h"
#include "kez/win95/hierstores.h"
#include "win95/fail.h"
#include "win95/logfile.h"
#include "win95/mem.h"

namespace {

// Inanimate and lit objects share this one toughness record; the strength in their templates tells
// them apart.
constexpr int ToughnessRow = 11;

// Constructs the object in raw memory from AllocMem, so its fields start at their defaults.
// Returns null when memory runs out, and the callers test for it.
template <typename T>
T* NewData() {
  void* p = AllocMem(sizeof(T));
  return p ? new (p) T{} : nullptr;
}

bool Marked(const StrategyBlock* sb) { return sb->ObjectFlags & ObFlag_DestroyAtFrameEnd; }

// Strength multiplies the health but not the armour: a record with health 50 gives 150.0 at
// strength 3. Without the record the block's damage state stays untouched.
void ToughnessFromRow(StrategyBlock* sb, int32_t strength) {
  if (const ToughnessRecord* row = Toughness_FindById(ToughnessRow)) {
    sb->Damage.Health = row->Health * ONE_FIXED * strength;
    sb->Damage.Armour = row->Armour * ONE_FIXED;
    sb->Damage.ToughnessFlags = uint32_t(row->ToughnessFlags);
  }
}

// Writes current and previous pose alike, so that the first frame sees no jump from wherever the
// DynBlock was before.
void PlaceDynBlock(DynBlock* d, const Vector& position, const Euler& orientation) {
  d->Position = d->PrevPosition = position;
  d->Angles = d->PrevAngles = orientation;
  Matrix_FromEuler(&d->Angles, &d->Orientation);
  d->PrevOrientation = d->Orientation;
}

// Chooses the physical behaviour by kind. A result of -1 makes Inanimate_Init refuse the object.
int DynTemplateForKind(int kind) {
  switch (kind) {
    case 0: case 10: case 14: return DynTemplate_Static;
    case 1: case 7: case 8: return DynTemplate_HeavyStatic;
    case 2: case 3: case 4: case 5: case 6: case 11: case 12: case 13: case 15: return DynTemplate_Pickup;
    default: return -1;  // kind 9 and kinds above 15 have no dynamics
  }
}

// Weapons a network game's settings may forbid, as pickups, by the setting
// that allows them.
bool NetForbids(int kind, int subtype) {
  static const int weapons[7] = {2, 3, 5, 6, 22, 23, 7};
  static const int ammo[7] = {2, 3, 5, 6, 59, 60, 7};
  if (kind != 2 && kind != 3) return false;
  // The two tables run in parallel, so a weapon and its ammunition share one setting. Ammo 59 and
  // weapon 22 both sit at index 4 and read AllowWeapon[4]; ammo 60 and weapon 23 sit at 5 and read
  // AllowWeaponMore[0]. Subtypes not in the table are allowed.
  const int* ids = kind == 2 ? weapons : ammo;
  for (int i = 0; i < 7; ++i) {
    if (ids[i] != subtype) continue;
    const int32_t allowed = i < 5 ? NetGame.AllowWeapon[i] : NetGame.AllowWeaponMore[i - 5];
    return !allowed;
  }
  return false;
}

void PlayAt(int sound, const Vector* at, const char* options = "d") { GameSound_Start(sound, options, at); }

bool Destructible(const InanimateData* d) { return !d->Indestructible; }

// A state line for test runs of the game (KEZ_TRACE_PLAYER).
void TraceBroken(const StrategyBlock* sb, const InanimateData* d) {
  if (PlayerTraceEnabled && sb->DynPtr)
    Log_Printf("PROP: kind %d broken at %d %d %d", d->Kind, sb->DynPtr->Position.x, sb->DynPtr->Position.y,
               sb->DynPtr->Position.z);
}

// In a network game the block must survive to be able to come back, so it is hidden with a timer;
// otherwise it goes at the end of the frame.
void EndTaken(StrategyBlock* sb) {
  if (Kez.NetworkMode != 0)
    Pickup_StartRespawnTimer(sb);
  else
    StrategyBlock_MarkDestroyed(sb);
}

// The base device's target: the name the device's request goes to.
constexpr uint8_t BaseTargetName[8] = {0x46, 0xB9, 0x01, 0xF0, 0x63, 0xE4, 0x56, 0x00};

void Explode(StrategyBlock* sb, InanimateData* d) {
  const Vector at = sb->DynPtr ? sb->DynPtr->Position : Vector{};
  switch (d->ExplosionKind) {
    case 1:
      Damage_InArea(sb, &at, 5000, &SmallBlastDamageProfile, 0);
      PlayAt(73, &at);
      break;
    case 2:
      Damage_InArea(sb, &at, 10000, &LargeBlastDamageProfile, 0);
      PlayAt(85, &at);
      break;
    case 3: {
      const AmmoTemplate& a = AmmoTemplates[54];
      // The difficulty picks one of four profiles, so it is clamped to 0..3 before it serves as an
      // index.
      const int diff = Kez.Difficulty < 0 ? 0 : Kez.Difficulty > 3 ? 3 : Kez.Difficulty;
      Damage_InArea(sb, &at, a.Range, &a.Profiles[diff], (a.Kind >> 1) & 1);
      PlayAt(73, &at);
      break;
    }
    default:
      break;
  }
  // Makes sure the object counts as dead when Inanimate_TakeDamage goes on to its switch after the
  // blast, whatever health it had left.
  sb->Damage.Health = 0;
}

}  // namespace

// Strengths 1 to 20 give 100 points each, so 5 becomes 500. From 21 on the object is
// indestructible with a nominal 100, and zero or less gives the minimum of 1. The out parameter
// may be null.
int32_t Inanimate_IntegrityFromStrength(int32_t strength, int32_t* indestructible) {
  if (indestructible) *indestructible = strength >= 21;
  if (strength >= 21) return 100;
  if (strength >= 1) return strength * 100;
  return 1;
}

// ------------------------------------------------------------------- set-up

void* Inanimate_Init(StrategyBlock* sb, void* levelTemplate) {
  // Once the arguments have passed, each failure destroys the strategy block before returning
  // null. A caller that gets null must therefore not touch the block again.
  const auto* t = static_cast<const InanimateTemplate*>(levelTemplate);
  if (!sb || !t) return nullptr;
  const int dynTemplate = DynTemplateForKind(t->Kind);
  if (dynTemplate < 0) {
    dx_strf_log("Inanimate object of kind %d has no dynamics template; not made", t->Kind);
    StrategyBlock_Destroy(sb);
    return nullptr;
  }
  auto* d = NewData<InanimateData>();
  if (!d) {
    StrategyBlock_Destroy(sb);
    return nullptr;
  }
  // Attached early, so that the block already carries its data if a later step fails and destroys
  // it.
  sb->DataPtr = d;
  d->Kind = t->Kind;
  d->Subtype = t->Subtype;
  d->ExplosionKind = t->ExplosionKind;
  // The notification record is allocated just for objects that have flags or a target name, so
  // other code has to allow for a null Notify.
  if (t->NotifyFlags || !StrategyBlockName_IsZero(t->TargetName)) {
    d->Notify = NewData<InanimateNotify>();
    if (!d->Notify) {
      StrategyBlock_Destroy(sb);
      return nullptr;
    }
    d->Notify->Flags = t->NotifyFlags;
    d->Notify->Request = t->Request;
    d->Notify->TargetName = t->TargetName;
  }
  ToughnessFromRow(sb, t->Strength);
  int32_t indestructible = 0;
  const int32_t integrity = Inanimate_IntegrityFromStrength(t->Strength, &indestructible);
  d->Indestructible = indestructible;
  // Kinds 0, 1, 13 and 14 take their integrity from the strength; the others get 100. The
  // indestructible mark above is set for every kind.
  const bool byStrength = t->Kind == 0 || t->Kind == 1 || t->Kind == 13 || t->Kind == 14;
  sb->Integrity = byStrength ? integrity : 100;
  // A DynBlock that the block already has is kept; the template matters just when a new one is
  // taken.
  if (!sb->DynPtr) sb->DynPtr = FLOW(DynBlock_Take)(dynTemplate);
  if (!sb->DynPtr) {
    StrategyBlock_Destroy(sb);
    return nullptr;
  }
  if (t->Kind == 0 || t->Kind == 1 || t->Kind == 14) sb->DynPtr->Mass = t->DynamicsWord;
  // Weapon and ammo pickups of subtype 3 explode with kind 3, whatever the template said.
  if ((t->Kind == 2 || t->Kind == 3) && t->Subtype == 3) d->ExplosionKind = 3;
  PlaceDynBlock(sb->DynPtr, t->Position, t->Orientation);
  // The behaviour list has already given the object its shape and name.
  if (t->ShapeIndex > 0 || sb->ShapeIndex <= 0) sb->ShapeIndex = t->ShapeIndex;
  if (!StrategyBlockName_IsZero(t->OwnName)) sb->Name = t->OwnName;
  d->TxAnimList = MakeTxAnimList(sb->ShapeIndex);
  // Taken after the toughness is set, because Pickup_Respawn restores these two values.
  d->StoredHealth = sb->Damage.Health;
  d->StoredArmour = sb->Damage.Armour;
  // A pickup that the settings forbid ends like a failed set-up: block destroyed, null returned.
  if (Kez.NetworkMode != 0 && NetForbids(t->Kind, t->Subtype)) {
    StrategyBlock_Destroy(sb);
    return nullptr;
  }
  return d;
}

// ---------------------------------------------------------------- per frame

void Inanimate_Update(StrategyBlock* sb) {
  auto* d = static_cast<InanimateData*>(sb->DataPtr);
  if (!d) return;
  // Clearing velocity and impulse each frame keeps this pickup from being carried off by pushes.
  if (d->Kind == 3 && d->Subtype == 18 && sb->DynPtr) {
    sb->DynPtr->Velocity = {};
    sb->DynPtr->Impulse = {};
  }
  // A newly made display block has no animations yet, so the list kept in the data is attached
  // again whenever it is found missing.
  if (sb->DisplayPtr && d->TxAnimList && !sb->DisplayPtr->TxAnims) sb->DisplayPtr->TxAnims = d->TxAnimList;
  // The frame that lit the fuse is left out, so the countdown begins on the following one even if
  // the damage came before this update.
  if (d->ExplosionCountdown > 0 && FrameCounter != d->FrameStamp) {
    d->ExplosionCountdown -= FrameTime;
    if (d->ExplosionCountdown < 1) {
      // -1 tells Inanimate_TakeDamage that the fuse has run out and the blast is due. The null
      // profile marks the call as no new hit, so nothing is sent over the network for it.
      d->ExplosionCountdown = -1;
      Inanimate_TakeDamage(sb, nullptr, 0);
    }
  }
  if (Kez.NetworkMode != 0 && d->DroppedLifetime > 0) {
    d->DroppedLifetime -= FrameTime;
    if (d->DroppedLifetime <= 0) {
      Debris_FragmentObject(sb);
      StrategyBlock_MarkDestroyed(sb);
      // The object is already marked for destruction, so the respawn step below must not run for
      // it.
      return;
    }
  }
  // Zero means the pickup is present, and the hidden-for-good value is not counted down. Other
  // values are the time left until it returns.
  if (d->RespawnTimer != 0 && d->RespawnTimer != PickupHiddenForGood) {
    d->RespawnTimer -= FrameTime;
    if (d->RespawnTimer <= 0) {
      Pickup_Respawn(sb);
      d->RespawnTimer = 0;
    }
  }
}

// ------------------------------------------------------------------- damage

void Inanimate_TakeDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier) {
  // Expects the health to be lowered already and works out the consequences: notification,
  // explosion, then the end that suits the kind. The multiplier matters just for the network
  // message.
  auto* d = static_cast<InanimateData*>(sb ? sb->DataPtr : nullptr);
  if (!d) return;
  // In network mode 2 a hit is reported and has no local effect. The consequences follow when a
  // received message is applied, which sets NetApplyingMessage and gets past this test.
  if (Kez.NetworkMode == 2 && !NetApplyingMessage) {
    if (profile) NetMsg_AddInanimateDamage(sb, profile, multiplier);
    return;
  }
  // Several hits can land in one frame; this keeps an object that is already going from breaking a
  // second time.
  if (Marked(sb)) return;
  const bool destroyed = sb->Damage.Health <= 0;
  // Flag bit 0 asks for the request on destruction. Target is null until Inanimate_ResolveTargets
  // has found the name, hence the test.
  if (destroyed && Destructible(d) && d->Notify && (d->Notify->Flags & 1) && d->Notify->Target)
    Behaviour_SendRequest(d->Notify->Target, d->Notify->Request, sb);
  // ExplosionCountdown works as a small state machine: 0 is idle, a positive value is a burning
  // fuse, and -1 means explode now. The idle state moves to a fuse when the health is gone.
  if (Destructible(d) && d->ExplosionKind) {
    const Vector at = sb->DynPtr ? sb->DynPtr->Position : Vector{};
    // While a message is applied, just the effect and the sound are made, with no area damage and
    // no fuse. Entry 0 of both tables is a filler, as the kinds run from 1 to 3.
    if (NetApplyingMessage) {
      static const int effects[4] = {0, 6, 7, 2};
      static const int sounds[4] = {0, 73, 85, 73};
      if (d->ExplosionKind >= 1 && d->ExplosionKind <= 3) {
        Explosion_Make(&at, effects[d->ExplosionKind]);
        PlayAt(sounds[d->ExplosionKind], &at);
      }
    } else if (d->ExplosionCountdown > 0) {
      return;  // waiting for its turn
    } else if (d->ExplosionCountdown == -1) {
      d->ExplosionCountdown = 0;
      Explode(sb, d);
    } else if (sb->Damage.Health <= 0) {
      // Wait at least a frame, so that neighbours go off one after another.
      d->ExplosionCountdown = ExplosionDelay;
      d->FrameStamp = FrameCounter;
      return;
    }
  }
  // Read again rather than taken from the earlier flag, because Explode may have set the health to
  // zero in between.
  const bool dead = sb->Damage.Health <= 0;
  switch (d->Kind) {
    case 0:
      if (!Destructible(d) || !dead) return;
      TraceBroken(sb, d);
      // In mode 1 the destruction is announced to the others, except when it came from a message
      // itself, which would echo it.
      if (Kez.NetworkMode == 1 && !NetApplyingMessage) NetMsg_AddInanimateDestroyed(sb);
      Debris_FragmentObject(sb);
      // Kind 0 is hidden in a network game and keeps its block, whereas kind 1 below is destroyed
      // in every mode.
      if (Kez.NetworkMode != 0)
        Pickup_Hide(sb);
      else
        StrategyBlock_MarkDestroyed(sb);
      return;
    case 1:
      if (!Destructible(d) || !dead) return;
      TraceBroken(sb, d);
      if (Kez.NetworkMode == 1 && !NetApplyingMessage) NetMsg_AddInanimateDestroyed(sb);
      Debris_FragmentObject(sb);
      StrategyBlock_MarkDestroyed(sb);
      return;
    // These kinds end with a sound instead of fragments, and the indestructible mark is not
    // consulted.
    case 7: case 8: case 11: case 12:
      if (!dead) return;
      if (sb->DynPtr) PlayAt(86, &sb->DynPtr->Position);
      EndTaken(sb);
      return;
    // Kind 13 respects the indestructible mark and then shares the pickups' ending, which does not
    // look at it.
    case 13:
      if (!Destructible(d)) return;
      [[fallthrough]];
    case 2: case 3: case 4: case 5: case 15:
      if (!dead) return;
      Debris_FragmentObject(sb);
      EndTaken(sb);
      return;
    // The base device ignores health: any hit with a positive amount 2 sets it off. A countdown of
    // zero or more is already running, so a second hit does not restart it.
    case 14:
      if (!profile || profile->Amount[2] <= 0 || Kez.SelfDestructCountdown >= 0) return;
      Log_Printf("Boom!  You've blown up the base!\n");
      SelfDestruct_Start(60);
      {
        StrategyBlockName name;
        std::memcpy(&name, BaseTargetName, sizeof name);
        if (StrategyBlock* target = StrategyBlock_FindByName(name))
          Behaviour_SendRequest(target, 1, Dynamics_PlayerObject());
      }
      return;
    default:
      return;
  }
}

// ----------------------------------------------------------- network pickups

void Pickup_Hide(StrategyBlock* sb) {
  auto* d = static_cast<InanimateData*>(sb->DataPtr);
  if (!d) return;
  // Taken out of near/far handling before the display block is freed, so that it is not given a
  // new one while hidden.
  sb->NearFarManaged = 0;
  if (sb->DisplayPtr) {
    DisplayBlock_Free(sb->DisplayPtr);
    sb->DisplayPtr = nullptr;
  }
  d->RespawnTimer = PickupHiddenForGood;
}

void Pickup_StartRespawnTimer(StrategyBlock* sb) {
  auto* d = static_cast<InanimateData*>(sb->DataPtr);
  if (!d) return;
  // A dropped weapon has a limited life and does not come back once taken, so it is destroyed
  // instead of timed.
  if (d->DroppedLifetime != 0) {
    StrategyBlock_MarkDestroyed(sb);
    return;
  }
  // Has to come before the timer is set, because Pickup_Hide writes the hidden-for-good value and
  // would wipe out the delay.
  Pickup_Hide(sb);
  // A setting past what a Fixed holds waits for ever.
  const int32_t s = NetGame.PickupRespawnTime;
  // A setting of 30 becomes 30.0 seconds. 32768 would overflow the 32-bit product, so it falls
  // under the for-ever case together with zero and negative values.
  d->RespawnTimer = s <= 0 || s > 32767 ? PickupHiddenForGood : s * ONE_FIXED;
}

// Brings back visibility, health and armour. RespawnTimer is left to the callers, which set it to
// zero afterwards.
void Pickup_Respawn(StrategyBlock* sb) {
  auto* d = static_cast<InanimateData*>(sb->DataPtr);
  if (!d) return;
  sb->NearFarManaged = 1;
  Object_MakeDisplayBlock(sb);
  sb->Damage.Health = d->StoredHealth;
  sb->Damage.Armour = d->StoredArmour;
}

void Pickup_RespawnAll() {
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (sb->BehaviourType != 39) continue;
    auto* d = static_cast<InanimateData*>(sb->DataPtr);
    if (!d || d->RespawnTimer == 0) continue;
    // Just the pickup kinds return, including those hidden for good; hidden breakables of kind 0
    // stay hidden.
    if ((d->Kind >= 2 && d->Kind <= 5) || d->Kind == 15) {
      Pickup_Respawn(sb);
      d->RespawnTimer = 0;
    }
  }
}

// Searches from the end of the active list for a dropped weapon that near/far handling does not
// manage, and puts it back under it. It stops at the first match, so a call changes one pickup at
// most.
void Pickup_FindWithAmmo() {
  for (int i = NumActiveStrategyBlocks - 1; i >= 0; --i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (sb->BehaviourType != 39 || sb->NearFarManaged) continue;
    auto* d = static_cast<InanimateData*>(sb->DataPtr);
    if (d && d->Kind == 2 && d->DroppedLifetime > 0) {
      sb->NearFarManaged = 1;
      return;
    }
  }
}

StrategyBlock* Pickup_MakeForDroppedWeapon(const Vector* position, int weaponId, const StrategyBlockName* name) {
  if (!position) return nullptr;
  // Ids 22 and 24 yield the same single pistol pickup, subject to one setting.
  if (weaponId == 22 || weaponId == 24) {
    if (!NetGame.AllowPistols) return nullptr;
    weaponId = 22;
  }
  const char* shapeName = nullptr;
  switch (weaponId) {
    case 0: shapeName = "pulse"; break;
    case 2: shapeName = "smart"; break;
    case 3: shapeName = "flame"; break;
    case 5: shapeName = "ramok"; break;
    case 6: shapeName = "grenade"; break;
    case 7: shapeName = "minigun"; break;
    case 22: shapeName = "Pistol"; break;
    case 23: shapeName = "Skeeter"; break;
    default: return nullptr;
  }
  const int shape = get_shape_index_by_name(shapeName);
  const shapeheader* header = shape >= 0 ? GetShapeListEntry(shape) : nullptr;
  if (!header) return nullptr;
  InanimateTemplate t{};
  t.Position = *position;
  // Shifts the object so that its largest y lies on the given point: at y 500 with MaxY 120 it is
  // placed at 380, and 380 + 120 is 500 again.
  t.Position.y -= header->MaxY;
  if (weaponId == 23) t.Orientation.z = 1024;  // a quarter turn
  t.Kind = 2;
  t.Subtype = weaponId;
  t.ShapeIndex = shape;
  t.DynamicsWord = 5;
  t.Strength = 2;
  StrategyBlock* sb = StrategyBlock_Take();
  if (!sb) return nullptr;
  sb->BehaviourType = 39;
  auto* d = static_cast<InanimateData*>(Inanimate_Init(sb, &t));
  if (!d) return nullptr;  // the set-up destroyed it
  if (name && !StrategyBlockName_IsZero(*name))
    sb->Name = *name;
  else
    StrategyBlock_NewName(sb);
  // Twenty seconds, counted down by Inanimate_Update in network games. A non-zero value also marks
  // the pickup as dropped for Pickup_StartRespawnTimer.
  d->DroppedLifetime = 20 * ONE_FIXED;
  sb->containingModule = FLOW(Module_FindContaining)(&sb->DynPtr->Position, nullptr);
  sb->NearFarManaged = 1;
  sb->DynPtr->Flags |= DynFlag_Gravity;
  return sb;
}

// ---------------------------------------------------------------- save/load

namespace {

// Reads the eight name bytes at offset 12 directly, without moving the reader, so the loaders
// still have to skip over them.
StrategyBlockName SavedName(const uint8_t* block) {
  StrategyBlockName name;
  std::memcpy(&name, block + 12, sizeof name);
  return name;
}

// The Vorrak disc a save names but the level did not make.
StrategyBlock* RemakeDisc(const StrategyBlockName& name) {
  InanimateTemplate t{};
  t.Kind = 3;
  t.Subtype = 18;
  t.ShapeIndex = -1;
  // Prefers the shape of the disk section and falls back on the hierarchy's root. If the hierarchy
  // is not found, the shape stays at -1.
  if (HModelSectionTemplate* root = GetHierarchyByName("vorr_HUD", "disk")) {
    const HModelSectionTemplate* disk = HModel_FindTemplateByName(root, "disk");
    t.ShapeIndex = (disk ? disk : root)->ShapeIndex;
  }
  StrategyBlock* sb = StrategyBlock_Take();
  if (!sb) return nullptr;
  sb->BehaviourType = 39;
  if (!Inanimate_Init(sb, &t)) return nullptr;
  // Set after Inanimate_Init, whose template has no name here. The saved name lets later lookups
  // find the disc.
  sb->Name = name;
  sb->NearFarManaged = 1;
  return sb;
}

}  // namespace

// The order of the writes is the block's layout and has to match Inanimate_Load. Objects without a
// DynBlock are not saved, and respawn and drop timers are not written.
void Inanimate_Save(StrategyBlock* sb) {
  auto* d = static_cast<InanimateData*>(sb->DataPtr);
  if (!d || !sb->DynPtr) return;
  uint8_t* at = SaveBlock_Reserve(InanimateSaveBytes);
  if (!at) return;
  SaveWriter w(at, InanimateSaveBytes);
  StrategySaveHeader_Write(w, sb, InanimateSaveBytes);
  w.I32(d->Kind);
  w.I32(d->Subtype);
  w.I32(d->Indestructible);
  w.I32(d->ExplosionCountdown);
  ObjectDamage_Write(w, sb);
  DynBlock_WriteImage(w, *sb->DynPtr);
}

void Inanimate_Load(const uint8_t* block) {
  SaveReader r(block, InanimateSaveBytes);
  r.Skip(4);
  if (r.I32() != InanimateSaveBytes) return;
  const StrategyBlockName name = SavedName(block);
  // Four bytes skipped, four of size and these twelve, which contain the name, make 20, where the
  // kind begins.
  r.Skip(12);
  const int32_t kind = r.I32();
  const int32_t subtype = r.I32();
  StrategyBlock* sb = StrategyBlock_FindByName(name);
  if (!sb && kind == 3 && subtype == 18) sb = RemakeDisc(name);
  if (!sb || sb->BehaviourType != 39 || !sb->DynPtr) return;
  auto* d = static_cast<InanimateData*>(sb->DataPtr);
  if (!d) return;
  const int32_t indestructible = r.I32();
  const int32_t countdown = r.I32();
  // The 20 header bytes and four 32-bit values end at 36, where the damage state and the DynBlock
  // image begin.
  SaveReader tail(block + 36, InanimateSaveBytes - 36);
  // Damage is read into a copy and the image into a local, so a block that turns out to be bad
  // leaves the object's state unchanged.
  StrategyBlock values = *sb;
  ObjectDamage_Read(tail, &values);
  DynBlock image;
  if (!DynBlock_ReadImage(tail, &image) || !tail.Ok()) return;
  d->Kind = kind;
  d->Subtype = subtype;
  d->Indestructible = indestructible;
  d->ExplosionCountdown = countdown;
  sb->Integrity = values.Integrity;
  sb->Damage = values.Damage;
  // The collision list is a live pointer, so the current one is carried over instead of anything
  // from the image.
  image.Reports = sb->DynPtr->Reports;
  *sb->DynPtr = image;
}

// --------------------------------------------------------------- lit objects

void* LitObject_Init(StrategyBlock* sb, void* levelTemplate) {
  // Follows the same pattern as Inanimate_Init: a failure after the argument check destroys the
  // block and returns null.
  const auto* t = static_cast<const LitObjectTemplate*>(levelTemplate);
  if (!sb || !t) return nullptr;
  auto* d = NewData<LitObjectData>();
  if (!d) {
    StrategyBlock_Destroy(sb);
    return nullptr;
  }
  sb->DataPtr = d;
  d->BehaviourType = 68;
  ToughnessFromRow(sb, t->Strength);
  sb->Integrity = Inanimate_IntegrityFromStrength(t->Strength, &d->Indestructible);
  if (!sb->DynPtr) sb->DynPtr = FLOW(DynBlock_Take)(DynTemplate_Static);
  if (!sb->DynPtr) {
    StrategyBlock_Destroy(sb);
    return nullptr;
  }
  PlaceDynBlock(sb->DynPtr, t->Position, t->Orientation);
  sb->ShapeIndex = t->ShapeIndex;
  sb->Name = t->OwnName;
  d->TxAnimList = MakeTxAnimList(t->ShapeIndex);
  d->DeathRequest = t->DeathRequest;
  d->DeathTargetName = t->DeathTargetName;
  return d;
}

void LitObject_Update(StrategyBlock* sb) {
  auto* d = static_cast<LitObjectData*>(sb->DataPtr);
  DisplayBlock* db = sb->DisplayPtr;
  if (!d || !db) return;
  static const int32_t white[3] = {ONE_FIXED, ONE_FIXED, ONE_FIXED};
  const int32_t* average = VideoScreenLightColour;
  auto setLight = [](LightBlock* l, int32_t range, const int32_t* colour) {
    l->Flags = 4;
    l->Kind = 2;
    l->Brightness = ONE_FIXED;
    l->Range = range;
    l->Red = colour[0];
    l->Green = colour[1];
    l->Blue = colour[2];
  };
  // A single light is turned into the pair this object wants: white with range 500, plus a second
  // of range 5000 in the video screen's colour. If no second light can be had, the count stays at
  // one and the next frame tries again.
  if (db->NumLights == 1 && db->Lights[0]) {
    setLight(db->Lights[0], 500, white);
    if (LightBlock* second = LightBlock_Alloc()) {
      setLight(second, 5000, average);
      // A light that could not be attached is handed back, otherwise one would be lost on each
      // further try.
      if (!Light_AttachToDisplayBlock(db, second)) Light_RemoveFromDisplayBlock(second, nullptr);
    }
  } else if (db->NumLights > 1 && db->Lights[1]) {
    // Once the pair exists, just the wide light is refreshed, so that it follows the changing
    // screen colour.
    setLight(db->Lights[1], 5000, average);
  }
  if (d->TxAnimList && !db->TxAnims) db->TxAnims = d->TxAnimList;
}

// Acts when the health is used up and the object can be destroyed; the request to the target goes
// out before the object is marked.
void LitObject_OnDamage(StrategyBlock* sb) {
  auto* d = static_cast<LitObjectData*>(sb->DataPtr);
  if (!d || d->Indestructible || sb->Damage.Health > 0) return;
  if (d->DeathTarget) Behaviour_SendRequest(d->DeathTarget, d->DeathRequest, sb);
  Debris_FragmentObject(sb);
  StrategyBlock_MarkDestroyed(sb);
}

void LitObject_Save(StrategyBlock* sb) {
  auto* d = static_cast<LitObjectData*>(sb->DataPtr);
  if (!d) return;
  uint8_t* at = SaveBlock_Reserve(LitObjectSaveBytes);
  if (!at) return;
  SaveWriter w(at, LitObjectSaveBytes);
  StrategySaveHeader_Write(w, sb, LitObjectSaveBytes);
  w.I32(d->Indestructible);
  ObjectDamage_Write(w, sb);
}

void LitObject_Load(const uint8_t* block) {
  SaveReader r(block, LitObjectSaveBytes);
  r.Skip(4);
  if (r.I32() != LitObjectSaveBytes) return;
  StrategyBlock* sb = StrategyBlock_FindByName(SavedName(block));
  if (!sb || sb->BehaviourType != 68 || !sb->DataPtr) return;
  // SavedName does not move the reader, so the rest of the 20-byte header is skipped here to reach
  // the indestructible flag.
  r.Skip(12);
  static_cast<LitObjectData*>(sb->DataPtr)->Indestructible = r.I32();
  ObjectDamage_Read(r, sb);
}

// ------------------------------------------------------------- the dispatch rows

void Inanimate_Request(StrategyBlock* sb, int32_t request, StrategyBlock* sender) {
  // Needs both the on state and the low extra bit; other requests leave the object alone.
  if (!Request_On(request) || !(Request_Extra(request) & 1)) return;
  // The new strength is bits 8 to 15 of the request. A value of 5 gives health 50.0 and integrity
  // 500, and above 20 the object becomes indestructible, the same limit as in
  // Inanimate_IntegrityFromStrength.
  int32_t strength = (request >> 8) & 0xFF;
  sb->Damage.Health = strength * 10 * ONE_FIXED;
  sb->Integrity = strength * 100;
  if (auto* data = static_cast<InanimateData*>(sb->DataPtr)) data->Indestructible = strength > 20 ? 1 : 0;
  // Strength zero means destroy now: the health is already zero, so this call carries out the
  // consequences at once.
  if (sb->Integrity == 0) Inanimate_TakeDamage(sb, &DestroyDamageProfile, ONE_FIXED);
}

void Inanimate_ResolveTargets(StrategyBlock* sb) {
  auto* data = static_cast<InanimateData*>(sb->DataPtr);
  // A name that is not found leaves the target null, and the destruction then sends no request.
  if (data && data->Notify) data->Notify->Target = StrategyBlock_FindByName(data->Notify->TargetName);
}

namespace {

void Inanimate_Damage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t, HModelSection*,
                      const Vector*, const Vector*, DisplayBlock*) {
  Inanimate_TakeDamage(sb, profile, multiplier);
}

// The animation list and the notification record belong to the data, so they are released here,
// and the pointers are cleared against later use.
void Inanimate_Destroy(StrategyBlock* sb) {
  auto* d = static_cast<InanimateData*>(sb->DataPtr);
  if (!d) return;
  FreeTxAnimList(d->TxAnimList);
  d->TxAnimList = nullptr;
  FreeMem(d->Notify);
  d->Notify = nullptr;
}

void LitObject_Damage(StrategyBlock* sb, const DamageProfile*, Fixed, uint32_t, HModelSection*, const Vector*,
                      const Vector*, DisplayBlock*) {
  LitObject_OnDamage(sb);
}

void LitObject_MakeNear(StrategyBlock* sb) {
  if (sb->DisplayPtr) FLOW(Light_AddObjectEffect)(sb->DisplayPtr, 4);
}

void LitObject_ResolveTargets(StrategyBlock* sb) {
  auto* d = static_cast<LitObjectData*>(sb->DataPtr);
  // A zero name means no target, so the lookup is skipped and DeathTarget keeps its null.
  if (d && !StrategyBlockName_IsZero(d->DeathTargetName)) d->DeathTarget = StrategyBlock_FindByName(d->DeathTargetName);
}

void LitObject_Destroy(StrategyBlock* sb) {
  auto* d = static_cast<LitObjectData*>(sb->DataPtr);
  if (!d) return;
  FreeTxAnimList(d->TxAnimList);
  d->TxAnimList = nullptr;
}

}  // namespace

void* InertObject_Init(StrategyBlock* sb, void* levelTemplate) {
  const auto* t = static_cast<const InertObjectTemplate*>(levelTemplate);
  // Unlike the other set-ups, this one needs a DynBlock to be there already and takes none itself.
  // On failure it returns null and leaves the block undestroyed.
  if (!sb || !t || !sb->DynPtr) return nullptr;
  auto* d = NewData<InertObjectData>();
  if (!d) return nullptr;
  d->Value = t->Value;
  PlaceDynBlock(sb->DynPtr, t->Position, t->Orientation);
  sb->ShapeIndex = t->ShapeIndex;
  return d;
}

const BehaviourFunctions InertObjectBehaviour = {
    .Init = InertObject_Init,
};

const BehaviourFunctions InanimateBehaviour = {
    .Init = Inanimate_Init,
    .Frame = Inanimate_Update,
    .Request = Inanimate_Request,
    .Damage = Inanimate_Damage,
    .Destroy = Inanimate_Destroy,
    .Save = Inanimate_Save,
    .Load = Inanimate_Load,
    .ResolveTargets = Inanimate_ResolveTargets,
};

const BehaviourFunctions LitObjectBehaviour = {
    .Init = LitObject_Init,
    .Frame = LitObject_Update,
    .MakeNear = LitObject_MakeNear,
    .Damage = LitObject_Damage,
    .Destroy = LitObject_Destroy,
    .Save = LitObject_Save,
    .Load = LitObject_Load,
    .ResolveTargets = LitObject_ResolveTargets,
};

