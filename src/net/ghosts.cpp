#include "net/ghosts.h"

#include <cstring>

#include "engine/dblocks.h"
#include "engine/lights.h"
#include "engine/module.h"
#include "engine/particles.h"
#include "engine/trails.h"
#include "kez/PVisible.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_projectile.h"
#include "kez/damage.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/gamesound.h"
#include "kez/hits.h"
#include "kez/hmodel.h"
#include "kez/hmodel_draw.h"
#include "kez/hmodel_surgery.h"
#include "kez/strategy.h"
#include "kez/weapons_hud.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/shapenames.h"
#include "net/gametypes.h"
#include "net/netmsg.h"
#include "net/session.h"
#include "platform/frametimer.h"
#include "win95/mem.h"
#include "win95/random.h"

// Zero keeps character ghosts still between updates and also makes NetGhost_UpdateSpectatorView
// return at once.
int32_t ExtrapolateMovement = 1;

// Hierarchies and skins are looked up through these two pointers, so their targets decide which
// models a ghost can get. A null result is handled as "not loaded": the ghost stays without a
// model or keeps its default skin.
HModelSectionTemplate* (*NetGhost_FindHierarchy)(const char*, const char*) = GetHierarchyByName;
ShapeSetCollection* (*NetGhost_FindShapeSet)(const char*, int) = GetHierarchyAlternateShapeSet;

namespace {

// Measured in summed FrameTime. Updates restart it, so a ghost that hears nothing for 8.0 is
// removed; kinds 42 and 44 replace it with their own timer each frame.
constexpr Fixed GhostLifetime = 8 * ONE_FIXED;
// The longest stretch a character is carried along its last received velocity before it stops and
// waits.
constexpr Fixed MaxExtrapolation = ONE_FIXED / 2;

// The type test comes before the cast because DataPtr holds another structure for other
// behaviours. Null means "not a ghost", and callers return early on it, so passing a null or
// foreign block does nothing.
NetGhostData* DataOf(StrategyBlock* sb) {
  return sb && sb->BehaviourType == 40 ? static_cast<NetGhostData*>(sb->DataPtr) : nullptr;
}
const NetGhostData* DataOf(const StrategyBlock* sb) {
  return sb && sb->BehaviourType == 40 ? static_cast<const NetGhostData*>(sb->DataPtr) : nullptr;
}

bool Attached(const NetGhostData* g) { return g->Controller.SectionRoot != nullptr; }

// Projectiles may fly outside every module; characters may not.
bool MayLeaveModules(int32_t kind) {
  // Consulted by NetGhost_Update when no module contains the new position: a listed kind moves on
  // and keeps its last module, while others have that update dropped.
  switch (kind) {
    case 27: case 29: case 31: case 32: case 34: case 35: case 41: case 42: case 43: case 44: case 47: case 70:
      return true;
    default:
      return false;
  }
}

// A null name gives -1, the index a new ghost starts with, so a weapon unknown to PickupShape ends
// up with no shape.
void SetShape(StrategyBlock* sb, const char* name) { sb->ShapeIndex = name ? get_shape_index_by_name(name) : -1; }

const char* PickupShape(int weapon) {
  switch (weapon) {
    case 0: case 22: return "pulse";
    case 2: return "smart";
    case 3: return "flame";
    case 5: case 23: return "ramok";
    case 6: return "grenade";
    case 7: return "minigun";
    default: return nullptr;
  }
}

// The display block points at the controller inside the ghost data, so that link is cut before the
// sections are released; otherwise drawing could follow freed sections. Resetting the controller
// makes Attached false, and MuzzleSection is cleared because it pointed into the old hierarchy.
// Works without a model too.
void ReleaseModel(StrategyBlock* sb, NetGhostData* g) {
  NetGhost_RemoveMuzzleFlash(g);
  if (sb->DisplayPtr && sb->DisplayPtr->HModel == &g->Controller) sb->DisplayPtr->HModel = nullptr;
  if (Attached(g)) HModel_Release(&g->Controller);
  g->Controller = HModelController{};
  g->MuzzleSection = nullptr;
}

// A model of the hierarchy, playing (type, subtype) at length 1.0; false
// (and no model) when the hierarchy is not loaded.
bool AttachModel(StrategyBlock* sb, NetGhostData* g, const char* file, const char* hierarchy, int type, int subtype,
                 Fixed length) {
  // The old model goes first even if the new hierarchy turns out to be missing, so a failed call
  // leaves no model rather than the previous one.
  ReleaseModel(sb, g);
  HModelSectionTemplate* root = NetGhost_FindHierarchy(file, hierarchy);
  if (!root || !HModel_Attach(&g->Controller, root)) {
    // A failed attach may leave the controller partly filled, and the rest of the code takes a
    // non-null SectionRoot to mean a usable model.
    g->Controller = HModelController{};
    return false;
  }
  HModel_SetSequence(&g->Controller, type, subtype, length);
  return true;
}

// A delta held still (not playing) at its middle.
void AddHeldDelta(HModelController* c, const char* name, int type, int subtype, Fixed length, int32_t timer) {
  // The timer picks the pose that is held. The elevation delta gets 0x7fff, just under half of
  // 0x10000, while the hit delta gets 0 and waits at its start until NetGhost_PlayHitReaction sets
  // it playing.
  if (HModelDelta* d = HModel_AddDeltaSequence(c, name, type, subtype, length)) {
    d->Timer = timer;
    d->Flags &= ~DeltaFlag_Playing;
  }
}

// The model follows the object at once, and the display block draws it.
void ShowModel(StrategyBlock* sb, NetGhostData* g) {
  if (!Attached(g)) return;
  if (sb->DisplayPtr) sb->DisplayPtr->HModel = &g->Controller;
  if (sb->DynPtr) PROVEHMODEL_FAR(&g->Controller, sb);
}

// Can be called on every update: a handle of -1 starts the sound, and any other value only moves
// the sound already held there.
void StartSoundAt(int sound, const Vector* at, int32_t* handle, bool loop) {
  if (*handle != -1) {
    GameSound_MoveTo(*handle, at);
    return;
  }
  GameSound_Start(sound, loop ? "del" : "de", at, handle);
}

// Resetting to -1 marks the slot as free, so halting the same slot twice does nothing the second
// time.
void HaltHandle(int32_t* handle) {
  if (*handle != -1) GameSound_Halt(*handle);
  *handle = -1;
}

// A handle indexes ActiveSounds, but that entry may hold a different sound by now, so the sound
// number is compared as well as the range.
bool PlayingOn(int32_t handle, int sound) {
  return handle >= 0 && handle < ACTIVE_SOUND_COUNT && ActiveSounds[handle].SoundIndex == sound;
}

// Gives a new ghost its model or shape and its starting effects by kind. Several cases read DynPtr
// without a test, so Create must have set it, along with DataPtr, before calling.
void SetModelShape(StrategyBlock* sb, NetGhostData* g) {
  switch (g->Kind) {
    case GhostKind_Marine: NetGhost_SetupMarineModel(sb, 0); break;
    case GhostKind_Vorrak: NetGhost_SetupVorrakModel(sb, 11); break;
    case GhostKind_Ozrak: NetGhost_SetupOzrakModel(sb, 0); break;
    case GhostKind_Creature: NetGhost_SetupOzrakModel(sb, g->SubKind2); break;
    case 19: SetShape(sb, "Sentry01"); break;
    case 27: case 41: SetShape(sb, "Shell"); break;
    case 29: SetShape(sb, "missile"); break;
    case 32: {
      SetShape(sb, "spear");
      const DynBlock* d = sb->DynPtr;
      GameSound_Start(89, "d", &d->Position);
      // The third row of the orientation matrix serves as the direction of the burst.
      const Vector facing = {d->Orientation.m31, d->Orientation.m32, d->Orientation.m33};
      Particles_MakeSlowBurst(&d->Position, &facing, 20, 20);
      // Replaces the 8.0 that Create has just set. A later NetGhost_Update puts it back to 8.0.
      g->Lifetime = 20 * ONE_FIXED;
      break;
    }
    case 33: case 34:
      AttachModel(sb, g, "disk", "Disk", 7, 33, ONE_FIXED);
      SetShape(sb, "Shell");
      break;
    case 35: case 70:
      // The last argument varies at random from -128 to 127.
      GameSound_Start(0, "dp", &sb->DynPtr->Position, int(Random_Next() & 255) - 128);
      break;
    case 39:
      // SubKind1 of 2 means a weapon, named by SubKind2. Otherwise the pickup takes its shape from
      // the "disk" section of the disc hierarchy, or -1 if that section is missing.
      if (g->SubKind1 == 2) {
        SetShape(sb, PickupShape(g->SubKind2));
        sb->DynPtr->Flags |= DynFlag_Pickup;
      } else if (HModelSectionTemplate* disk = NetGhost_FindHierarchy("disk", "Disk")) {
        HModelSectionTemplate* t = HModel_FindTemplateByName(disk, "disk");
        sb->ShapeIndex = t ? t->ShapeIndex : -1;
      }
      break;
    case 42: SetShape(sb, "Flare"); g->EffectTimer = 16 * ONE_FIXED; break;
    case 43: SetShape(sb, "Frag"); break;
    // MineUpkeep holds the timer at 40.0 while the mine moves and cuts it to 20.0 once it rests.
    case 44: SetShape(sb, "Proxmine"); g->EffectTimer = 40 * ONE_FIXED; break;
    case 47: SetShape(sb, "Cluster"); break;
    case 48: SetShape(sb, "Spit"); break;
    case 69:
      AttachModel(sb, g, "mdisk", "Mdisk", 7, 33, ONE_FIXED / 2);
      SetShape(sb, "Shell");
      GameSound_Start(185, "d", &sb->DynPtr->Position);
      break;
    default: break;
  }
  if (Attached(g)) PROVEHMODEL_FAR(&g->Controller, sb);
}

// Owner 0 counts as slot 0, and an id with no slot gives 8, so the result stays usable as a skin
// number.
int OwnerSlot(DPID owner) {
  if (owner == 0) return 0;
  const int s = Multiplayer_FindSlotById(owner);
  return s >= 0 ? s : 8;
}

}  // namespace

// ------------------------------------------------------------ kinds

bool NetGhost_KindAllowed(int32_t kind, int32_t, int32_t subKind2) {
  switch (kind) {
    case GhostKind_Marine: case GhostKind_Vorrak: case GhostKind_Ozrak:
      return true;
    case GhostKind_Creature:
      // The three values match the entries of the file, hierarchy and hit tables in
      // NetGhost_SetupOzrakModel.
      return subKind2 >= 0 && subKind2 <= 2;
    case 19: case 27: case 29: case 31: case 32: case 33: case 34: case 35: case 39: case 41: case 42: case 43:
    case 44: case 47: case 48: case 69: case 70:
      return true;
    default:
      return false;
  }
}

// Returns -1 for a block that is not a ghost and then leaves both outputs untouched. Either output
// pointer may be null.
int32_t NetGhost_Kind(const StrategyBlock* sb, int32_t* subKind1, int32_t* subKind2) {
  const NetGhostData* g = DataOf(sb);
  if (!g) return -1;
  if (subKind1) *subKind1 = g->SubKind1;
  if (subKind2) *subKind2 = g->SubKind2;
  return g->Kind;
}

Fixed NetGhost_CloakLevel(const StrategyBlock* sb) {
  const NetGhostData* g = DataOf(sb);
  return g ? g->Cloaked : 0;
}

// ------------------------------------------------------------ models

const char* NetGhost_MarineHierarchy(int weapon) {
  // Weapons not listed, including the 0 a new marine ghost starts with, get the assault rifle
  // model.
  switch (weapon) {
    case 2: return "marine with auto gun";
    case 3: return "marine with flame thrower";
    case 5: return "marine with RAMOK";
    case 6: return "marine + grenade launcher";
    case 7: return "Marine with Mini Gun";
    case 21: return "Cudgel";
    case 22: return "PISTOL";
    case 23: return "skeeter";
    case 24: return "Two Pistol";
    default: return "marine with assault rifle";
  }
}

// Weapons not listed, including the 11 a new Vorrak ghost starts with, get the wristblade model.
const char* NetGhost_VorrakHierarchy(int weapon) {
  switch (weapon) {
    case 12: return "vorr + pistol";
    case 13: return "Speargun";
    case 14: return "vorr with Ion Cannon";
    case 15: return "vorr with disk";
    case 16: return "healkit";
    case 17: return "vorr with staff";
    default: return "vorr with wristblade";
  }
}

// Swaps single section shapes for those of the owner's slot. Sets are numbered from 1, so slot 2
// uses set 3 and an owner without a slot uses set 9. It must run again after each attach, because
// a new hierarchy brings back its own shapes.
void NetGhost_ApplyMarineSkin(HModelController* model, DPID owner) {
  if (!model || !model->SectionRoot) return;
  const ShapeSetCollection* set = NetGhost_FindShapeSet("hnpcmarine", OwnerSlot(owner) + 1);
  if (!set || !set->Replacements) return;
  // The list ends at the entry whose SectionName is null. Sections the model lacks, and entries
  // without a shape, keep what they have.
  for (const ShapeReplacement* r = set->Replacements; r->SectionName; ++r) {
    HModelSection* s = HModel_FindSectionByName(model->SectionRoot, r->SectionName);
    if (!s || !r->Shape) continue;
    s->ShapeIndex = r->ShapeIndex;
    s->Shape = r->Shape;
    // Texture animation belongs to the shape, so it is set up again after the swap.
    HModel_SetupTextureAnims(s);
  }
}

namespace {

// A player's model standing in (type, 0), with its elevation delta held
// at its middle and its hit delta when the model has that sequence; null
// without a model.
HModelController* SetupPlayerModel(StrategyBlock* sb, const char* file, const char* hierarchy, int weapon, int code,
                                   int type, int hitSubtype, Fixed hitLength, const char* hits) {
  NetGhostData* g = DataOf(sb);
  if (!g) return nullptr;
  // Weapon and code are stored before the attach, so they hold the requested values even when the
  // hierarchy is not loaded.
  g->Weapon = weapon;
  g->AnimationCode = code;
  if (!AttachModel(sb, g, file, hierarchy, type, 0, ONE_FIXED)) return nullptr;
  HModelController* c = &g->Controller;
  AddHeldDelta(c, "Elevation", type, 4, ONE_FIXED, 0x7fff);
  // Some models have no hit sequence. They get no "HitDelta", and NetGhost_PlayHitReaction then
  // does nothing for them.
  if (HModel_HasSequence(c, type, hitSubtype)) AddHeldDelta(c, "HitDelta", type, hitSubtype, hitLength, 0);
  g->Hits = HitTable_FindByName(hits);
  return c;
}

}  // namespace

// The hit table is the assault rifle one whatever the weapon, while the hierarchy follows the
// weapon. Returns without a muzzle section or skin if the model could not be attached.
void NetGhost_SetupMarineModel(StrategyBlock* sb, int weapon) {
  HModelController* c = SetupPlayerModel(sb, "hnpcmarine", NetGhost_MarineHierarchy(weapon), weapon, 12, 7, 16,
                                         ONE_FIXED / 4, "marine with assault rifle");
  if (!c) return;
  NetGhostData* g = DataOf(sb);
  // Looked up on every setup, since ReleaseModel clears it and the old section went with the old
  // hierarchy.
  g->MuzzleSection = HModel_FindSectionByName(c->SectionRoot, "dum flash");
  NetGhost_ApplyMarineSkin(c, g->Owner);
  ShowModel(sb, g);
}

void NetGhost_SetupVorrakModel(StrategyBlock* sb, int weapon) {
  if (SetupPlayerModel(sb, "hnpcvorrak", NetGhost_VorrakHierarchy(weapon), weapon, 2, 13, 10, -1, "vorrak"))
    ShowModel(sb, DataOf(sb));
}

// Serves both Ozrak players (subtype 0) and the creature kind, whose SubKind2 picks the row. The
// three arrays run in parallel, and a subtype outside 0 to 2 falls back to row 0.
void NetGhost_SetupOzrakModel(StrategyBlock* sb, int subtype) {
  NetGhostData* g = DataOf(sb);
  if (!g) return;
  static const char* const Files[3] = {"hnpcozrak", "hnpcvorr_ozrak", "hnpcwarden"};
  static const char* const Names[3] = {"ozrak", "TEMPLATE", "Template"};
  static const char* const Tables[3] = {"ozrak", "vorrozrak", "warden"};
  if (subtype < 0 || subtype > 2) subtype = 0;
  // An Ozrak holds no weapon; -1 asks for its model to be made again.
  g->Weapon = 0;
  g->AnimationCode = 3;
  if (!AttachModel(sb, g, Files[subtype], Names[subtype], 2, 0, ONE_FIXED)) return;
  AddHeldDelta(&g->Controller, "Elevation", 2, 17, ONE_FIXED, 0x7fff);
  g->Hits = HitTable_FindByName(Tables[subtype]);
  ShowModel(sb, g);
}

// ------------------------------------------------------------ lifetime

StrategyBlock* NetGhost_Create(DPID owner, int32_t objectId, int32_t kind, int32_t subKind1, int32_t subKind2,
                               const Vector* position, const Euler* orientation) {
  // Subkinds are cut to their low byte here and when stored, so 260 is checked and kept as 4.
  if (!position || !orientation || !NetGhost_KindAllowed(kind, subKind1 & 255, subKind2 & 255)) return nullptr;
  // A containing module is required at creation for every kind, even those that may leave the
  // modules later.
  Module* module = Module_FindContaining(position, nullptr);
  if (!module) return nullptr;
  StrategyBlock* sb = StrategyBlock_Take();
  if (!sb) return nullptr;
  StrategyBlock_Clear(sb);
  sb->BehaviourType = 40;
  sb->ShapeIndex = -1;
  StrategyBlock_NewName(sb);
  const bool character = kind >= GhostKind_Marine && kind <= GhostKind_Creature;
  DynBlock* dyn = DynBlock_Take(character ? DynTemplate_Player : DynTemplate_FrozenRemote);
  auto* g = dyn ? static_cast<NetGhostData*>(AllocMem(sizeof(NetGhostData))) : nullptr;
  // Either allocation may have failed. What was taken so far is given back, so a null result
  // leaves nothing behind.
  if (!g) {
    if (dyn) DynBlock_Return(dyn);
    StrategyBlock_Return(sb);
    return nullptr;
  }
  if (kind == GhostKind_Ozrak || kind == GhostKind_Creature) dyn->OrientMode = 1;
  dyn->Flags &= ~DynFlag_Gravity;
  dyn->Velocity = dyn->Impulse = {0, 0, 0};
  dyn->Position = dyn->PrevPosition = *position;
  dyn->Angles = dyn->PrevAngles = *orientation;
  Matrix_FromEuler(orientation, &dyn->Orientation);
  dyn->PrevOrientation = dyn->Orientation;

  *g = NetGhostData{};
  g->Owner = owner;
  g->ObjectId = objectId;
  g->Kind = kind;
  g->SubKind1 = subKind1 & 255;
  g->SubKind2 = subKind2 & 255;
  g->FlashFrame = FrameCounter;
  g->Weapon = -1;
  // -1 means "no sound"; a handle left at 0 would be taken for a sound in slot 0.
  for (int32_t& h : g->SoundHandles) h = -1;
  g->Lifetime = GhostLifetime;
  // Both pointers must be in place before SetModelShape, whose helpers reach the ghost data and
  // position through the block.
  sb->DataPtr = g;
  sb->DynPtr = dyn;
  SetModelShape(sb, g);
  sb->NearFarManaged = 1;
  sb->containingModule = module;
  return sb;
}

// Returns the first match in the active list, so an object id needs to be unique within its owner,
// not across players.
StrategyBlock* NetGhost_Find(DPID owner, int32_t objectId) {
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    const NetGhostData* g = DataOf(sb);
    if (g && g->Owner == owner && g->ObjectId == objectId) return sb;
  }
  return nullptr;
}

void NetGhost_StopSounds(NetGhostData* g) {
  for (int32_t& h : g->SoundHandles) HaltHandle(&h);
}

// Plays the parting effect and marks the block; the model stays until NetGhost_Destroy. The flag
// test keeps a ghost already marked from playing its effect a second time.
void NetGhost_Remove(StrategyBlock* sb) {
  NetGhostData* g = DataOf(sb);
  if (!g || (sb->ObjectFlags & ObFlag_DestroyAtFrameEnd)) return;
  const Vector* at = sb->DynPtr ? &sb->DynPtr->Position : nullptr;
  // Most end sounds need a containing module, but the discs, kinds 33 and 34, only need a
  // position.
  const bool inside = at && sb->containingModule;
  if (NetGhost_IsPlayerKind(g->Kind)) {
    if (Attached(g)) HModel_SeverRandomSections(sb, g->Controller.SectionRoot, ONE_FIXED);
  } else if (at) {
    int sound = -1;
    switch (g->Kind) {
      case 27: sound = inside ? 153 : -1; break;
      case 29: sound = inside ? 85 : -1; break;
      case 41: case 43: case 47: sound = inside ? 73 : -1; break;
      case 44: sound = inside ? 154 : -1; break;
      case 33: case 34: sound = 73; break;
      default: break;
    }
    if (sound >= 0) GameSound_Start(sound, "d", at);
  }
  NetGhost_StopSounds(g);
  NetGhost_RemoveMuzzleFlash(g);
  StrategyBlock_MarkDestroyed(sb);
}

// The plain index walk relies on Remove marking blocks and not taking them out of the list; if
// entries moved up during the loop, some would be skipped.
void NetGhost_RemoveAllOfPlayer(DPID owner) {
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    const NetGhostData* g = DataOf(sb);
    if (g && g->Owner == owner) NetGhost_Remove(sb);
  }
}

// Gives back what the ghost still holds: sounds, muzzle flash, model and the effect block of its
// display. Remove may have stopped the sounds before, which is harmless as the handles are then
// -1.
void NetGhost_Destroy(StrategyBlock* sb) {
  NetGhostData* g = DataOf(sb);
  if (!g) return;
  NetGhost_StopSounds(g);
  ReleaseModel(sb, g);
  if (sb->DisplayPtr && sb->DisplayPtr->Sfx) {
    Sfx_ReturnBlock(sb->DisplayPtr->Sfx);
    sb->DisplayPtr->Sfx = nullptr;
  }
}

// ------------------------------------------------------------ motion

void NetGhost_Update(StrategyBlock* sb, const Vector* position, const Euler* orientation, int code, int firing) {
  NetGhostData* g = DataOf(sb);
  if (!g || !sb->DynPtr || !position || !orientation) return;
  DynBlock* d = sb->DynPtr;
  Module* module = Module_FindContaining(position, sb->containingModule);
  // Returns before anything changes, the lifetime included, so a character whose updates keep
  // falling outside the modules runs out of time and is removed.
  if (!module && !MayLeaveModules(g->Kind)) return;
  if (module) sb->containingModule = module;
  // Must be worked out before the new position is written below. For kind 34 it decides whether
  // the disc spins and leaves a trail.
  const bool moved = position->x != d->Position.x || position->y != d->Position.y || position->z != d->Position.z;
  if (g->Kind == 34) {
    if (moved) {
      TrailSegment_AddDiscTrail(d);
      StartSoundAt(131, position, &g->SoundHandles[2], true);
      g->Controller.Flags |= HModelFlag_Playing;
    } else {
      g->Controller.Flags &= ~HModelFlag_Playing;
    }
  } else if (g->Kind == 69) {
    StartSoundAt(187, position, &g->SoundHandles[2], true);
  }
  // The old pose is saved before the new one is written; the trails below are drawn from
  // PrevPosition to Position and would have no length otherwise.
  d->PrevPosition = d->Position;
  d->PrevOrientation = d->Orientation;
  d->PrevAngles = d->Angles;
  d->Position = *position;
  d->Angles = *orientation;
  Matrix_FromEuler(orientation, &d->Orientation);
  switch (g->Kind) {
    case 27: case 44: Particles_MakeSegmentTrail9(&d->PrevPosition, &d->Position); break;
    case 29: case 41: Particles_MakeSegmentTrail8(&d->PrevPosition, &d->Position); break;
    case 35: Particles_MakePathTrail24(d, 32); break;
    case 70: Particles_MakePathTrail37(d, 32); break;
    case 69: for (int i = 0; i < 4; ++i) Particles_MakeRandomPuff9(d); break;
    default: break;
  }
  // Code -1 leaves a player's animation as it is. Creatures pass their code on whatever its value.
  if ((NetGhost_IsPlayerKind(g->Kind) && code != -1) || g->Kind == GhostKind_Creature)
    NetGhost_SelectWeaponAnim(sb, code, firing);
  g->Lifetime = GhostLifetime;
}

void NetGhost_MoveCreature(StrategyBlock* sb, const Vector* position, const Euler* orientation, int type, int subtype,
                           int32_t length) {
  NetGhostData* g = DataOf(sb);
  if (!g || !sb->DynPtr || !position || !orientation) return;
  Module* module = Module_FindContaining(position, sb->containingModule);
  // Unlike NetGhost_Update, no kind is let through here without a module.
  if (!module) return;
  sb->containingModule = module;
  DynBlock* d = sb->DynPtr;
  d->PrevPosition = d->Position;
  d->PrevOrientation = d->Orientation;
  d->PrevAngles = d->Angles;
  d->Position = *position;
  d->Angles = *orientation;
  Matrix_FromEuler(orientation, &d->Orientation);
  // A parked ghost is passed over by extrapolation and by NetGhost_MakeNear, so a new pose brings
  // it back into play.
  g->Flags &= ~GhostFlag_Parked;
  HModelController* c = &g->Controller;
  // Tweening only on a change keeps repeated updates from restarting the running sequence. A type
  // or subtype of -1 leaves the animation alone.
  if (Attached(g) && type != -1 && subtype != -1 && (c->SequenceType != type || c->SequenceSubtype != subtype) &&
      HModel_HasSequence(c, type, subtype))
    HModel_TweenToSequence(c, ONE_FIXED / 4, type, subtype, length, 1);
  c->Flags |= HModelFlag_Playing;
  g->Lifetime = GhostLifetime;
}

// A new sequence is blended in when tween is positive and set at once otherwise. If the sequence
// is already running, just its length is adjusted, and only without a tween, so playback does not
// jump back to the start.
void NetGhost_SetSequence(StrategyBlock* sb, int type, int subtype, int32_t length, int32_t tween) {
  NetGhostData* g = DataOf(sb);
  if (!g || !Attached(g)) return;
  HModelController* c = &g->Controller;
  // A sequence the model lacks (another machine's data) is left out.
  if (!HModel_HasSequence(c, type, subtype)) return;
  if (c->SequenceType != type || c->SequenceSubtype != subtype) {
    if (tween > 0)
      HModel_TweenToSequence(c, tween, type, subtype, length, 1);
    else
      HModel_SetSequence(c, type, subtype, length);
  } else if (tween <= 0 && length != c->SequenceLength && length > 0) {
    HModel_SetSequenceLength(c, length);
  }
  c->Flags |= HModelFlag_Playing;
}

// Gives each unparked character a velocity for this frame. ExtrapolationTime adds up to at most
// 0.5, after which the step is 0 and the ghost stands still until that time is set back.
void NetGhost_ExtrapolateMotion() {
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    NetGhostData* g = DataOf(sb);
    if (!g || !sb->DynPtr || g->Kind < GhostKind_Marine || g->Kind > GhostKind_Creature) continue;
    if (g->Flags & GhostFlag_Parked) continue;
    DynBlock* d = sb->DynPtr;
    d->Velocity = {0, 0, 0};
    if (ExtrapolateMovement) {
      d->Flags &= ~DynFlag_NotProcessed;
      const Fixed before = g->ExtrapolationTime;
      Fixed now = before + FrameTime;
      if (now > MaxExtrapolation) now = MaxExtrapolation;
      // Guards against a negative sum, which would otherwise be stored as the new time.
      if (now < 0) now = 0;
      g->PreviousExtrapolationTime = before;
      g->ExtrapolationTime = now;
      const Fixed step = now - before;
      const Vector& v = g->ReceivedVelocity;
      if (v.x || v.y || v.z) {
        if (step > 0) {
          d->Velocity = v;
          // On the frame that reaches the limit, just part of the frame may be travelled. With
          // 0.45 used and a FrameTime of 0.1, the step is 0.05 and the velocity is halved, so the
          // ghost covers 0.05 worth of movement.
          if (step < FrameTime) {
            const Fixed f = Fixed_Div(step, FrameTime);
            d->Velocity = {Fixed_Mul(v.x, f), Fixed_Mul(v.y, f), Fixed_Mul(v.z, f)};
          }
        }
      } else {
        // A zero received velocity means the character stands: the time starts afresh for its next
        // move, and the dynamics are told to skip it.
        d->Impulse = {0, 0, 0};
        g->ExtrapolationTime = g->PreviousExtrapolationTime = 0;
        d->Flags |= DynFlag_WorldGravity | DynFlag_NotProcessed;
      }
    } else {
      d->Impulse = {0, 0, 0};
      d->Flags |= DynFlag_WorldGravity | DynFlag_NotProcessed;
    }
    // Overrides the mode 1 that Create gives Ozraks and creatures.
    d->OrientMode = 0;
  }
}

// ------------------------------------------------------------ upkeep

namespace {

// AnimationCode serves here as an accumulator: each 546 units make one puff and the remainder
// carries over, so the rate does not depend on frame length. Over the last 4.0 the gain shrinks
// with the time left; at 2.0 it is half of FrameTime.
void FlareUpkeep(StrategyBlock* sb, NetGhostData* g) {
  const Fixed t = g->EffectTimer;
  g->AnimationCode += t <= 4 * ONE_FIXED ? Fixed_Mul(FrameTime, t) / 4 : FrameTime;
  while (g->AnimationCode >= 546) {
    g->AnimationCode -= 546;
    if (sb->DynPtr) Particles_MakeRandomPuff9(sb->DynPtr);
  }
  if (DisplayBlock* b = sb->DisplayPtr; b && b->NumLights > 0 && b->Lights[0]) {
    // Brightness falls in step with the time left. At 16.0 the factor t / 16 is 1.0, giving about
    // 3.5 to 4.0 with the random part. The product needs 64 bits, and the added 1 keeps the result
    // above zero when t is 0.
    const int64_t flicker = int64_t(0x40000 - (Random_Next() & 0x7fff)) * (t / 16);
    b->Lights[0]->Brightness = Fixed(flicker / 65536 + 1);
  }
  g->EffectTimer -= FrameTime;
  // The flare's own timer overrules the 8.0 that updates write, so position messages cannot
  // prolong it.
  g->Lifetime = g->EffectTimer;
}

// Any character near enough to the mine hears its warning.
bool CharacterNear(const StrategyBlock* mine) {
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    const StrategyBlock* sb = ActiveStrategyBlocks[i];
    // The mine itself is skipped, as are objects without a position.
    if (sb == mine || !sb->DynPtr || !Object_IsCharacter(sb)) continue;
    Vector d;
    Vector_Sub(&sb->DynPtr->Position, &mine->DynPtr->Position, &d);
    if (Vector_ApproxLength(&d) < 4000) return true;
  }
  return false;
}

// Can run each frame: while sound 148 plays on the handle nothing happens. If the entry holds
// another sound, the handle is dropped and the warning starts anew.
void WarnFromMine(NetGhostData* g, const Vector* at) {
  int32_t& h = g->SoundHandles[0];
  if (h != -1 && !PlayingOn(h, 148)) HaltHandle(&h);
  if (h == -1) GameSound_Start(148, "de", at, &h);
}

// The timer stays above the countdown until Position equals PrevPosition, then drops to 20.0 and
// runs. From there sound 149 repeats ever faster, and in the last quarter of 1.0 the warning
// starts even with nobody near.
void MineUpkeep(StrategyBlock* sb, NetGhostData* g) {
  if (!sb->DynPtr) return;
  const Vector* at = &sb->DynPtr->Position;
  constexpr Fixed Countdown = 20 * ONE_FIXED;
  if (g->EffectTimer <= Countdown) {
    // The fraction f grows from 0 to 1 over the countdown, and the rate is 1 + 8 times its fourth
    // power. With 20.0 left the rate is 1, with 10.0 left f is 0.5 and the rate 1.5, and at 0 it
    // is 9. A negative timer counts as 0, so f does not pass 1.
    const Fixed f = ONE_FIXED - Fixed_Div(g->EffectTimer < 0 ? 0 : g->EffectTimer, Countdown);
    const Fixed f2 = Fixed_Mul(f, f);
    const Fixed rate = ONE_FIXED + 8 * Fixed_Mul(f2, f2);
    g->AnimationCode += Fixed_Mul(FrameTime, rate);
    while (g->AnimationCode >= ONE_FIXED) {
      g->AnimationCode -= ONE_FIXED;
      GameSound_Start(149, "d", at);
    }
    g->EffectTimer -= FrameTime;
    if (g->EffectTimer < ONE_FIXED / 4 && g->SoundHandles[0] == -1) GameSound_Start(148, "de", at, &g->SoundHandles[0]);
  } else {
    const DynBlock* d = sb->DynPtr;
    if (d->Position.x == d->PrevPosition.x && d->Position.y == d->PrevPosition.y && d->Position.z == d->PrevPosition.z)
      g->EffectTimer = Countdown;
  }
  if (CharacterNear(sb)) WarnFromMine(g, at);
  // Keeps the lifetime equal to the mine's timer, so a mine still moving does not expire and a
  // resting one ends with its countdown.
  g->Lifetime = g->EffectTimer;
}

}  // namespace

// Meant for one call per frame, since each call takes FrameTime off every ghost not yet marked.
// The upkeep for kinds 42 and 44 comes after the expiry test and writes the lifetime that the next
// call will test.
void NetGhost_UpdateAll() {
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    NetGhostData* g = DataOf(sb);
    if (!g || (sb->ObjectFlags & ObFlag_DestroyAtFrameEnd)) continue;
    g->Lifetime -= FrameTime;
    if (g->Lifetime < 0) {
      NetGhost_Remove(sb);
      continue;
    }
    if (g->Kind == 42) FlareUpkeep(sb, g);
    if (g->Kind == 44) MineUpkeep(sb, g);
  }
}

// Updates the muzzle flashes of all player ghosts, then copies the spectated one's pose onto the
// local player's own object, so the view follows that player. Velocity is not copied.
void NetGhost_UpdateSpectatorView() {
  if (!ExtrapolateMovement) return;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    NetGhostData* g = DataOf(sb);
    if (!g || !NetGhost_IsPlayerKind(g->Kind)) continue;
    if (g->MuzzleFlash) NetGhost_UpdateMuzzleFlash(sb, 3);
    if (g->Owner != SpectatedDPID || !sb->DynPtr) continue;
    StrategyBlock* own = Dynamics_PlayerObject();
    if (!own || !own->DynPtr) continue;
    DynBlock* to = own->DynPtr;
    const DynBlock* from = sb->DynPtr;
    to->Position = from->Position;
    to->PrevPosition = from->PrevPosition;
    to->Angles = from->Angles;
    to->Orientation = from->Orientation;
  }
}

// ------------------------------------------------------------ behaviour

void NetGhost_Behaviour(StrategyBlock* sb) {
  NetGhostData* g = DataOf(sb);
  if (!g) return;
  if (g->Kind == GhostKind_Corpse) {
    if (sb->DisplayPtr) {
      // Half of the remaining effect time goes to the display block each frame, so the value falls
      // steadily as the corpse's timer runs down.
      sb->DisplayPtr->Flags |= 2;
      sb->DisplayPtr->Flags2 = g->EffectTimer / 2;
    }
    if (Attached(g) && sb->DynPtr) PROVEHMODEL_FAR(&g->Controller, sb);
    g->EffectTimer -= FrameTime;
  }
  const Vector* at = sb->DynPtr ? &sb->DynPtr->Position : nullptr;
  if (sb->DisplayPtr && sb->DisplayPtr->HModel && at) {
    for (int k : {2, 3})
      if (g->SoundHandles[k] != -1) GameSound_MoveTo(g->SoundHandles[k], at);
  }
  if (sb->Damage.Status & 1) {
    // Reported while the damage status says burning but the ghost flag is not yet set.
    // NetGhost_SetBurning sets both, so a fire learned that way is not reported back.
    if (!(g->Flags & GhostFlag_Burning)) NetMsg_AddGhostIgnited(sb);
    int32_t& h = g->SoundHandles[2];
    if (h != -1 && !PlayingOn(h, 29)) HaltHandle(&h);
    if (h == -1 && at) GameSound_Start(29, "delv", at, &h, 127);
  } else {
    HaltHandle(&g->SoundHandles[2]);
  }
  // Pending counts are dealt as one damage call per frame. The field is cleared before the call,
  // so anything added during it waits for the next frame instead of being lost. A count of 10
  // gives a multiplier of 1630.
  if (g->PendingBurnDamage) {
    const int n = g->PendingBurnDamage;
    g->PendingBurnDamage = 0;
    Damage_ToObject(sb, &hudweapon::AmmoProfile(3), n * 163, nullptr);
  }
  if (g->PendingHitDamage) {
    const int m = g->PendingHitDamage;
    g->PendingHitDamage = 0;
    Damage_ToObject(sb, &ParticleHitDamageProfile, m * ONE_FIXED, nullptr);
  }
}

// Does nothing for a ghost that already has a display block or is parked.
void NetGhost_MakeNear(StrategyBlock* sb) {
  NetGhostData* g = DataOf(sb);
  if (!g || !sb->DynPtr || sb->DisplayPtr || (g->Flags & GhostFlag_Parked)) return;
  SfxBlock* sfx = nullptr;
  if (g->Kind == 31 || g->Kind == 35 || g->Kind == 70) {
    // Taken before the display block, so running out of effect blocks leaves the ghost far with
    // nothing to undo.
    sfx = Sfx_TakeBlock();
    if (!sfx) return;
  }
  Object_MakeDisplayBlock(sb);
  DisplayBlock* b = sb->DisplayPtr;
  if (!b) {
    Sfx_ReturnBlock(sfx);
    return;
  }
  // Other kinds are drawn by their shape even when they have a model attached.
  const bool model = g->ObjectId == -1 || g->Kind == GhostKind_Creature || g->Kind == 34 ||
                     g->Kind == GhostKind_Corpse || g->Kind == 69;
  if (model && Attached(g)) {
    b->HModel = &g->Controller;
    PROVEHMODEL(&g->Controller, b);
  }
  if (sfx) {
    // Only kinds 31, 35 and 70 take an effect block, so the final 5 stands for kind 70.
    sfx->Kind = g->Kind == 31 ? 4 : g->Kind == 35 ? 3 : 5;
    b->Sfx = sfx;
  }
  switch (g->Kind) {
    case 29: case 41: Light_AddObjectEffect(b, 3); break;
    case 31: case 35: case 70: Light_AddObjectEffect(b, 7); break;
    case 42: Light_AddObjectEffect(b, 4); break;
    default: break;
  }
}

// Detaches everything hung on the display block before freeing it. The model is merely unlinked,
// since it lives in the ghost data and is shown again when the ghost comes near.
void NetGhost_MakeFar(StrategyBlock* sb) {
  NetGhostData* g = DataOf(sb);
  if (!g || !sb->DisplayPtr) return;
  DisplayBlock* b = sb->DisplayPtr;
  b->HModel = nullptr;
  if (b->Sfx) {
    Sfx_ReturnBlock(b->Sfx);
    b->Sfx = nullptr;
  }
  NetGhost_RemoveMuzzleFlash(g);
  DisplayBlock_Free(b);
  sb->DisplayPtr = nullptr;
}

// ------------------------------------------------------------ damage

namespace {

// Hit reaction subtypes for one group of body sections. In each pair, index 0 is a hit from the
// front and 1 from behind.
struct HitRow {
  uint32_t Flags;
  int8_t Marine[2], Crouched[2], Vorrak[2];  // front, behind
};
// Searched from the top, and the first row sharing a bit with the section's flags wins. The last
// row has no bits, so it cannot match and serves as the default.
constexpr HitRow HitRows[] = {
    {0x1000000, {19, 18}, {12, 11}, {13, 12}},
    {0x410000, {15, 14}, {8, 7}, {9, 8}},
    {0x820000, {14, 15}, {7, 8}, {8, 9}},
    {0x140000, {12, 12}, {5, 5}, {6, 6}},
    {0x280000, {13, 13}, {6, 6}, {7, 7}},
    {0, {17, 16}, {10, 9}, {11, 10}},
};

// These animation codes select sequence type 8 for a marine instead of 7. The code 12 given at
// setup is not among them.
bool MarineCrouched(int code) { return code == 7 || code == 11 || code == 16; }
// These codes select type 14 for a Vorrak instead of 13; the subtypes are the same for both.
bool VorrakCrouched(int code) {
  return code == 1 || code == 3 || code == 9 || code == 11 || code == 15 || code == 17;
}

}  // namespace

// Plays the reaction here at once and sends the damage, with the same type and subtype, as a
// message; no health is changed in this function. Without a section the message carries -1, -1 and
// 255.
void NetGhost_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, HModelSection* section,
                       const Vector* direction) {
  NetGhostData* g = DataOf(sb);
  if (!g || !profile) return;
  if (!section || !section->Template) {
    NetMsg_AddGhostDamage(sb, profile, multiplier, -1, -1, 255, direction);
    return;
  }
  // These values stand for "no reaction" and are sent unchanged for kinds other than marine and
  // Vorrak.
  int type = -1, subtype = 255;
  if (g->Kind == GhostKind_Marine || g->Kind == GhostKind_Vorrak) {
    const uint32_t flags = section->Template->Flags;
    const HitRow* row = &HitRows[5];
    for (const HitRow& r : HitRows)
      if (r.Flags & flags) {
        row = &r;
        break;
      }
    // A missing direction counts as a hit from behind. For example, a marine with code 12 hit on a
    // section with flag 0x10000 and a positive z gets type 7, subtype 15; a negative z gives 14.
    const int behind = !direction || direction->z < 0;
    if (g->Kind == GhostKind_Marine) {
      const bool crouched = MarineCrouched(g->AnimationCode);
      type = crouched ? 8 : 7;
      subtype = crouched ? row->Crouched[behind] : row->Marine[behind];
    } else {
      type = VorrakCrouched(g->AnimationCode) ? 14 : 13;
      subtype = row->Vorrak[behind];
    }
    NetGhost_PlayHitReaction(sb, type, subtype);
  }
  NetMsg_AddGhostDamage(sb, profile, multiplier, section->Template->SectionId, type, subtype, direction);
}

// Needs the "HitDelta" added at model setup and a model that has the wanted sequence. A new hit
// restarts the delta from its beginning, cutting off a reaction still running.
void NetGhost_PlayHitReaction(StrategyBlock* sb, int type, int subtype) {
  NetGhostData* g = DataOf(sb);
  if (!g || !Attached(g)) return;
  HModelController* c = &g->Controller;
  HModelDelta* d = HModel_FindDeltaSequence(c, "HitDelta");
  if (!d || !HModel_HasSequence(c, type, subtype)) return;
  HModel_SetDeltaSequence(d, type, subtype, ONE_FIXED / 2);
  d->Timer = 0;
  d->Flags |= DeltaFlag_Playing | DeltaFlag_Active;
}

// Flag and damage status change together: the status makes NetGhost_Behaviour play the fire sound,
// and the flag keeps it from announcing the fire.
void NetGhost_SetBurning(StrategyBlock* sb, int burning) {
  NetGhostData* g = DataOf(sb);
  if (!g) return;
  if (burning) {
    g->Flags |= GhostFlag_Burning;
    sb->Damage.Status |= 1;
  } else {
    g->Flags &= ~GhostFlag_Burning;
    sb->Damage.Status &= ~1u;
  }
}

void NetGhost_ShowDisc(StrategyBlock* sb, int shown) {
  NetGhostData* g = DataOf(sb);
  if (!g || !Attached(g)) return;
  if (HModelSection* s = HModel_FindSectionByName(g->Controller.SectionRoot, "disk")) {
    if (shown)
      s->Flags &= ~HSectionFlag_Hidden;
    else
      s->Flags |= HSectionFlag_Hidden;
  }
}

// Changes a disc into a pickup within the same block, so owner and object id still find it. Motion
// stops and the model gives way to a plain shape.
void NetGhost_DiscToPickup(StrategyBlock* sb) {
  NetGhostData* g = DataOf(sb);
  if (!g || !sb->DynPtr) return;
  DynBlock* d = sb->DynPtr;
  d->Velocity = d->Impulse = {0, 0, 0};
  g->Controller.Flags &= ~HModelFlag_Playing;
  g->Kind = 39;
  g->SubKind1 = 3;
  g->SubKind2 = 18;
  const HModelSection* disk =
      Attached(g) ? HModel_FindSectionByName(g->Controller.SectionRoot, "disk") : nullptr;
  // Index and shape are read from the disc section before ReleaseModel, which frees the hierarchy
  // they are found in.
  sb->ShapeIndex = disk ? disk->ShapeIndex : -1;
  shapeheader* shape = disk ? disk->Shape : nullptr;
  ReleaseModel(sb, g);
  // A display block made earlier still carries the old shape, so it is switched over here by hand.
  if (DisplayBlock* b = sb->DisplayPtr) {
    b->HModel = nullptr;
    b->ShapeIndex = sb->ShapeIndex;
    b->ShapeHeader = shape;
  }
  HaltHandle(&g->SoundHandles[0]);
  GameSound_Start(145, "dp", &d->Position, int(Random_Next() % 512) - 255);
}

// ------------------------------------------------------------ the row

namespace {
// Fits NetGhost_OnDamage to the dispatcher's signature, leaving out the arguments it does not use.
void GhostDamageRow(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t, HModelSection* section,
                    const Vector* direction, const Vector*, DisplayBlock*) {
  NetGhost_OnDamage(sb, profile, multiplier, section, direction);
}
}  // namespace

// The handlers the behaviour dispatcher calls for a ghost. Destroy must also cope with a ghost
// that is still near, which is why it returns the effect block itself.
const BehaviourFunctions NetGhostBehaviour = {
    .Frame = NetGhost_Behaviour,
    .MakeNear = NetGhost_MakeNear,
    .MakeFar = NetGhost_MakeFar,
    .Damage = GhostDamageRow,
    .Destroy = NetGhost_Destroy,
};
