/*
 * Runs four level hazards and feeders through per-type function tables: damage boxes, spinning
 * fans, health cables and pheromone emitters. An init function copies the level template into a
 * zeroed status struct, and the frame function then works from that struct. Harm goes out through
 * Damage_ToObject, scaled by the frame time in the continuous cases, while the cable edits the
 * player's health directly. On/off requests change just the status, so their effect shows at the
 * next frame update. Saves hold the changeable state alone; boxes, rates and strengths come from
 * the level again.
 */
#include "kez/bh_hazard.h"

#include <cstring>

#include "chunkfile/levelobjchunks.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/PVisible.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_list.h"
#include "kez/bh_sound.h"
#include "kez/bh_track.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/hmodel_draw.h"
#include "npc/pheromone.h"
#include "kez/player.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/win95/lofchildren.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/objsetup.h"
#include "kez/win95/placements.h"
#include "platform/frametimer.h"
#include "win95/gamefiles.h"
#include "win95/mem.h"
#include "win95/random.h"

DamageProfile FanDamageProfile = {{0, 100, 0, 0, 0, 0}, 0x42a, 0};

namespace {

const Vector Down = {0, -ONE_FIXED, 0};

bool IsCharacter(const StrategyBlock* sb) { return sb && sb->BehaviourType >= 1 && sb->BehaviourType <= 11; }

// Gives the status struct when the block exists and has the expected type, else null. Callers lean
// on this one test in place of checking block and type themselves.
template <class T>
T* DataOf(StrategyBlock* sb, int type) {
  return sb && sb->BehaviourType == type ? static_cast<T*>(sb->DataPtr) : nullptr;
}

// AllocMem hands back raw storage, so the assignment from T{} is what zeroes the fields an init
// function leaves unset. On failure it raises AllocationFailed and returns null.
template <class T>
T* NewStatus() {
  auto* s = static_cast<T*>(AllocMem(sizeof(T)));
  if (!s) {
    AllocationFailed = 1;
    return nullptr;
  }
  *s = T{};
  return s;
}


// ------------------------------------------------------------- death volumes

bool Inside(const DeathVolumeStatus* v, const DisplayBlock* block) {
  // Across x and z just the object's position counts, but in y its whole extent does, bounds
  // included. With a box from y 0 to 1000, an object at 1200 whose MinY is -300 reaches 900 and is
  // inside. The sums are 64-bit so that extreme positions cannot wrap.
  const Vector& p = block->Position;
  if (p.x < v->Minimum.x || p.x > v->Maximum.x || p.z < v->Minimum.z || p.z > v->Maximum.z) return false;
  const int64_t low = int64_t(p.y) + block->MinY, high = int64_t(p.y) + block->MaxY;
  return high >= v->Minimum.y && low <= v->Maximum.y;
}

void* DeathVolume_InitRow(StrategyBlock* sb, void* t) {
  return DeathVolume_Init(static_cast<const DeathVolumeTemplate*>(t), sb);
}

// Switches the active bit and leaves DeathVolume_OnlyTouching as the level set it.
void DeathVolume_Request(StrategyBlock* sb, BehaviourRequest request, StrategyBlock*) {
  if (auto* v = DataOf<DeathVolumeStatus>(sb, 63))
    v->Flags = (v->Flags & ~DeathVolume_Active) | (Request_On(request) ? DeathVolume_Active : 0);
}

// --------------------------------------------------------------------- fans

void* Fan_InitRow(StrategyBlock* sb, void* t) { return Fan_Init(static_cast<const FanTemplate*>(t), sb); }

void Fan_Request(StrategyBlock* sb, BehaviourRequest request, StrategyBlock*) {
  if (auto* f = DataOf<FanStatus>(sb, 55)) f->SwitchedOff = Request_On(request) ? 0 : 1;
}

void Fan_Destroy(StrategyBlock* sb) {
  if (auto* f = DataOf<FanStatus>(sb, 55); f && f->Track) Track_Reset(f->Track);
}

// Must follow every change of Speed that should be seen or felt, since the track's speed and Force
// are derived from it. At speed 0x8000 (0.5) and strength 2000 the force is 1000.
void Fan_FollowSpeed(FanStatus* f) {
  if (f->Track) f->Track->Speed = f->Speed;
  f->Force = Fixed_Mul(f->Speed, f->BlowStrength);
}

// -------------------------------------------------------------- power cables

void* PowerCable_InitRow(StrategyBlock* sb, void* t) {
  return PowerCable_Init(static_cast<const PowerCableTemplate*>(t), sb);
}

}  // namespace

void* DeathVolume_Init(const DeathVolumeTemplate* t, StrategyBlock* sb) {
  if (!t || !sb) return nullptr;
  auto* v = NewStatus<DeathVolumeStatus>();
  if (!v) return nullptr;
  sb->Name = t->Name;
  *v = {63, t->Minimum, t->Maximum, t->Damage, t->Flags};
  return v;
}

void DeathVolume_Update(StrategyBlock* sb) {
  auto* v = DataOf<DeathVolumeStatus>(sb, 63);
  if (!v || !(v->Flags & DeathVolume_Active)) return;
  DamageProfile profile = {{0, 0, 0, 0, 0, 0}, 0, -1};
  // Amounts are 16-bit, so the level's 32-bit damage is clamped first: 40000 becomes 32767 instead
  // of wrapping to a negative amount.
  profile.Amount[2] = int16_t(v->Damage > INT16_MAX ? INT16_MAX : v->Damage < INT16_MIN ? INT16_MIN : v->Damage);
  // Damage may destroy blocks: walk down and re-check the count.
  for (int i = NumActiveDisplayBlocks - 1; i >= 0; --i) {
    if (i >= NumActiveDisplayBlocks) continue;
    DisplayBlock* block = ActiveDisplayBlocks[i];
    StrategyBlock* victim = block ? block->Strategy : nullptr;
    if (!victim || !victim->DynPtr || !IsCharacter(victim)) continue;
    // Reports lists the collisions of the object; an empty list means it touches nothing, which
    // spares it in a touch-only volume.
    if ((v->Flags & DeathVolume_OnlyTouching) && !victim->DynPtr->Reports) continue;
    if (!Inside(v, block)) continue;
    // Scaling by FrameTime turns the per-second damage into this frame's share. Zero damage
    // selects the destroying profile at full strength instead, whatever the frame length.
    if (v->Damage != 0)
      FLOW(Damage_ToObject)(victim, &profile, FrameTime, &Down);
    else
      FLOW(Damage_ToObject)(victim, &DestroyDamageProfile, ONE_FIXED, &Down);
  }
}

void DeathVolume_Save(StrategyBlock* sb) {
  auto* v = DataOf<DeathVolumeStatus>(sb, 63);
  uint8_t* out = v ? SaveBlock_Reserve(DeathVolumeSaveBytes) : nullptr;
  if (!out) return;
  SaveWriter w(out, DeathVolumeSaveBytes);
  StrategySaveHeader_Write(w, sb, DeathVolumeSaveBytes);
  w.I32(v->Flags & DeathVolume_Active);
}

void DeathVolume_Load(const uint8_t* block) {
  SaveReader r(block, DeathVolumeSaveBytes);
  StrategyBlock* sb = StrategySaveHeader_Read(r, DeathVolumeSaveBytes, 63);
  if (!sb) return;
  auto* v = DataOf<DeathVolumeStatus>(sb, 63);
  // Both sides are masked, so a saved word can alter the active bit and no other flag.
  v->Flags = (v->Flags & ~DeathVolume_Active) | (r.I32() & DeathVolume_Active);
}

const BehaviourFunctions DeathVolumeBehaviour = {
    .Init = DeathVolume_InitRow,
    .Frame = DeathVolume_Update,
    .Request = DeathVolume_Request,
    .Save = DeathVolume_Save,
    .Load = DeathVolume_Load,
};

void* Fan_Init(const FanTemplate* t, StrategyBlock* sb) {
  if (!t || !sb) return nullptr;
  auto* f = NewStatus<FanStatus>();
  if (!f) return nullptr;
  f->BehaviourType = 55;
  sb->ShapeIndex = t->ShapeIndex;
  sb->Name = t->OwnName;
  // Current and previous pose are set alike, so the placement does not look like a movement from
  // the old position.
  if (DynBlock* d = sb->DynPtr) {
    d->Position = d->PrevPosition = t->Position;
    d->Angles = t->Orientation;
    Matrix_FromEuler(&t->Orientation, &d->Orientation);
    d->PrevOrientation = d->Orientation;
  }
  f->Track = t->Track;
  f->SpinUpRate = t->SpinUpRate;
  f->SpinDownRate = t->SpinDownRate;
  f->BlowDirection = t->Axis;
  f->BlowStrength = t->Speed;
  // The track is driven at the fan's speed, so it needs its owner and the speed-timed flag before
  // Fan_FollowSpeed first sets that speed.
  if (f->Track) {
    f->Track->Owner = sb;
    f->Track->Flags |= TrackFlag_TimedBySpeed;
  }
  // A track that is already playing means the fan starts on at full speed; with a stopped track,
  // or none, it starts off and still.
  if (f->Track && (f->Track->Flags & TrackFlag_Playing)) {
    f->Speed = ONE_FIXED;
    f->SwitchedOff = 0;
  } else {
    f->Speed = 0;
    f->SwitchedOff = 1;
  }
  Fan_FollowSpeed(f);
  return f;
}

// Moves Speed towards its goal, passes it on to track and force, then hurts the characters
// touching the blades. With a spin-up rate of 0x8000 and frames of 0x4000 (a quarter second), each
// frame adds 0x2000, so full speed takes eight frames.
void Fan_Update(StrategyBlock* sb) {
  auto* f = DataOf<FanStatus>(sb, 55);
  if (!f) return;
  if (f->SwitchedOff) {
    if (f->Speed > 0) {
      f->Speed -= Fixed_Mul(FrameTime, f->SpinDownRate);
      if (f->Speed < 0) {
        f->Speed = 0;
        if (f->Track) Track_Stop(f->Track);
      }
    }
  } else {
    // Tested before Speed is raised, so the track starts from rest; a fan switched on again while
    // still slowing keeps its running track.
    if (f->Speed == 0 && f->Track) Track_Start(f->Track);
    if (f->Speed < ONE_FIXED) {
      f->Speed += Fixed_Mul(FrameTime, f->SpinUpRate);
      if (f->Speed > ONE_FIXED) f->Speed = ONE_FIXED;
    }
  }
  Fan_FollowSpeed(f);
  if (f->Speed != 0 && f->Track) Track_FrameUpdate(f->Track);
  // At a quarter of full speed or less, touching the fan does no harm.
  if (f->Speed <= 0x4000 || !sb->DynPtr) return;
  // The damage grows with speed: 0x8000 gives 100 and full speed 200. The profile is shared
  // between fans, so it has to be set here for this one.
  FanDamageProfile.Amount[1] = int16_t((int64_t(f->Speed) * 200) >> 16);
  // 0x640000 is 100.0, so contact at full speed hits with a large fixed factor, while a slower fan
  // does damage in proportion to the frame time.
  const Fixed multiplier = f->Speed == ONE_FIXED ? 0x640000 : FrameTime;
  for (CollisionReport* r = sb->DynPtr->Reports; r; r = r->Next)
    if (IsCharacter(r->Obstacle)) FLOW(Damage_ToObject)(r->Obstacle, &FanDamageProfile, multiplier, &f->BlowDirection);
}

void Fan_Save(StrategyBlock* sb) {
  auto* f = DataOf<FanStatus>(sb, 55);
  uint8_t* out = f ? SaveBlock_Reserve(FanSaveBytes) : nullptr;
  if (!out) return;
  SaveWriter w(out, FanSaveBytes);
  StrategySaveHeader_Write(w, sb, FanSaveBytes);
  w.I32(f->SwitchedOff);
  w.I32(f->Speed);
  w.I32(f->Force);
  // The track's block directly follows the fan's own. Fan_Load takes it as the next block of type
  // 3, so this order has to stay.
  if (f->Track) Track_SaveBlock(f->Track);
}

void Fan_Load(const uint8_t* block) {
  SaveReader r(block, FanSaveBytes);
  StrategyBlock* sb = StrategySaveHeader_Read(r, FanSaveBytes, 55);
  if (!sb) return;
  auto* f = DataOf<FanStatus>(sb, 55);
  const int32_t off = r.I32(), speed = r.I32(), force = r.I32();
  // The range is checked before the first assignment, so a bad block leaves the fan as it was.
  if (speed < 0 || speed > ONE_FIXED) return;
  f->SwitchedOff = off ? 1 : 0;
  f->Speed = speed;
  f->Force = force;
  if (f->Track)
    if (const uint8_t* track = SaveBlock_TakeNext(3)) Track_LoadBlock(track, f->Track);
}

const BehaviourFunctions FanBehaviour = {
    .Init = Fan_InitRow,
    .Frame = Fan_Update,
    .Request = Fan_Request,
    .Destroy = Fan_Destroy,
    .Save = Fan_Save,
    .Load = Fan_Load,
};

void* PowerCable_Init(const PowerCableTemplate* t, StrategyBlock* sb) {
  if (!t || !sb) return nullptr;
  auto* c = NewStatus<PowerCableStatus>();
  if (!c) return nullptr;
  *c = {61, t->Position, t->Capacity, t->Reservoir, t->RefillRate};
  sb->Name = t->Name;
  // The module is looked up from a point 10 units further along y than the cable itself.
  // PowerCable_Update later uses that module for its visibility test.
  const Vector below = {t->Position.x, t->Position.y + 10, t->Position.z};
  sb->containingModule = FLOW(Module_FindContaining)(&below, nullptr);
  return c;
}

void PowerCable_Update(StrategyBlock* sb) {
  auto* c = DataOf<PowerCableStatus>(sb, 61);
  if (!c) return;
  StrategyBlock* player = PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr;
  // Charging needs a player of species 2, within 2000 units, while the cable's module is visible.
  if (player && Kez.PlayerSpecies == 2 && Module_VisibilityByte(sb->containingModule) != 0 &&
      Vector_Distance(&PlayerDisplayBlock->Position, &c->Position) <= 2000) {
    const ToughnessRecord* row = Toughness_FindById(Toughness_PlayerRow(Kez.Difficulty, 2));
    const int64_t most = int64_t(row ? row->Health : 0) * ONE_FIXED;
    // Negative for an over-full player: the excess flows back.
    int64_t amount = most - player->Damage.Health;
    // The transfer is limited by what the cable holds. With a maximum of 100.0, a player at 70.0
    // and 20.0 in the reservoir, the 30.0 wanted is cut to 20.0: the player ends at 90.0 and the
    // cable at zero.
    if (amount > c->Reservoir) amount = c->Reservoir;
    c->Reservoir -= Fixed(amount);
    player->Damage.Health += Fixed(amount);
    // The player's status keeps its own copy of the health, which has to change together with the
    // block's.
    if (PlayerStatusPtr) PlayerStatusPtr->Health = player->Damage.Health;
  }
  // A refill rate of zero makes the cable a single-use supply. The cap applies to refilling;
  // health flowing back from an over-full player may lift the reservoir above it.
  if (c->Reservoir < c->Capacity && c->RefillRate != 0) {
    c->Reservoir += Fixed_Mul(c->RefillRate, FrameTime);
    if (c->Reservoir > c->Capacity) c->Reservoir = c->Capacity;
  }
}

const BehaviourFunctions PowerCableBehaviour = {
    .Init = PowerCable_InitRow,
    .Frame = PowerCable_Update,
};

void SetupPowerCables() {
  List<KEZ_Power_Cable_Chunk*> cables;
  LofChildrenOf(LevelSpecialObjects(), "KEZCABLE", cables);
  for (int i = 0; i < cables.Count(); ++i) {
    const KEZ_Power_Cable_Chunk* c = cables.At(i);
    auto* t = LevelPoolArray<PowerCableTemplate>(1);
    if (!t) {
      AllocationFailed = 1;
      return;
    }
    t->Position = LevelScaledPoint(c->location[0], c->location[1], c->location[2]);
    // Flag bit 0 selects the standard cable: 90.0 units, full at the start and refilled at 1.0 per
    // second, so an empty one needs 90 seconds. Otherwise the chunk's three values are taken as
    // they stand.
    if (c->flags & 1) {
      t->Capacity = t->Reservoir = 0x5a0000;
      t->RefillRate = ONE_FIXED;
    } else {
      t->Capacity = c->values_a[0];
      t->Reservoir = c->values_a[1];
      t->RefillRate = c->values_a[2];
    }
    std::memcpy(t->Name.bytes, c->ID, 8);
    AddToBehaviourList(nullptr, t->Name, 61, t, 0, nullptr, 0);
  }
}

// -------------------------------------------------------- pheromone sources

void PheromoneSource_Update(StrategyBlock* sb) {
  auto* p = static_cast<PheromoneSourceStatus*>(sb ? sb->DataPtr : nullptr);
  if (!p) return;
  // The pheromone call below reads through the module pointer, so a source outside the modules is
  // marked for destruction and left.
  if (!sb->containingModule) {
    StrategyBlock_MarkDestroyed(sb);
    return;
  }
  if (p->State != 2) AddOzrakReadablePheromones(sb->containingModule->AIModulePtr);
  p->Tick = 0;
  p->Timer -= FrameTime;
  if (p->Timer < 0) {
    p->Tick = 1;
    // The next wait is random, from 0x7fff to 0x17ffe, or about half a second to one and a half.
    // Tick stays 1 until the next update clears it.
    p->Timer = 0x7fff + (Random_Next() & 0xffff);
  }
}

// Gives the source a visible body: a new display block that draws the model held in the status.
// The model outlives the display block, so it can be attached again after Object_MakeFarStill.
void PheromoneSource_MakeNear(StrategyBlock* sb) {
  auto* p = static_cast<PheromoneSourceStatus*>(sb ? sb->DataPtr : nullptr);
  if (!p || !sb->DynPtr) return;
  Object_MakeDisplayBlock(sb);
  DisplayBlock* block = sb->DisplayPtr;
  if (!block) return;
  block->HModel = &p->Model;
  if (p->Model.SectionRoot) PROVEHMODEL(&p->Model, block);
  sb->DynPtr->Velocity = {0, 0, 0};
  const ObjectExtentsRow& e = CharacterExtents[Extents_Ozrak];
  // The box is symmetrical in x and z around the position, while top and bottom come from the
  // Ozrak's extents as they are.
  block->MaxX = block->MaxZ = e.HalfWidth;
  block->MinX = block->MinZ = -e.HalfWidth;
  block->MinY = e.StandingTop;
  block->MaxY = e.Bottom;
  block->Radius = 1000;
}

void Object_MakeFarStill(StrategyBlock* sb) {
  if (!sb) return;
  if (sb->DisplayPtr) DisplayBlock_Free(sb->DisplayPtr);
  // Cleared at once, so that a second call does not free the same block again.
  sb->DisplayPtr = nullptr;
  if (sb->DynPtr) sb->DynPtr->Velocity = {0, 0, 0};
}

static void PheromoneSource_Destroy(StrategyBlock* sb) {
  if (auto* p = static_cast<PheromoneSourceStatus*>(sb ? sb->DataPtr : nullptr)) HModel_Release(&p->Model);
}

const BehaviourFunctions PheromoneSourceBehaviour = {
    .Frame = PheromoneSource_Update,
    .MakeNear = PheromoneSource_MakeNear,
    .MakeFar = Object_MakeFarStill,
    .Destroy = PheromoneSource_Destroy,
};
