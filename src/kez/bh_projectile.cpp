/*
 * Drives thrown and fired objects after launch: each frame a behaviour reads its block's collision
 * reports, damages or sticks to what was struck, counts down a fixed-point timer and ends the
 * block with a blast, a sound or nothing more. Projectiles_FillRows enters the behaviours in the
 * dispatch table by behaviour type, and that number decides which data struct sits behind DataPtr.
 * The two disc kinds also steer or bounce through their Euler angles, from which orientation and
 * velocity are rebuilt. Saving writes a header, a few data fields and an image of the dynamics,
 * with model and sound blocks following for some kinds; loading launches a fresh object and lays
 * the saved values over it. Field order, image offset and the order of the following blocks must
 * therefore agree between each save and its load.
 */
#include "kez/bh_projectile.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/dblocks.h"
#include "engine/particles.h"
#include "engine/trails.h"
#include "engine/view.h"
#include "kez/PVisible.h"
#include "kez/bh_debris.h"
#include "kez/bh_dispatch.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hits.h"
#include "kez/hmodel_draw.h"
#include "kez/hmodel_save.h"
#include "kez/inventory.h"
#include "kez/los.h"
#include "kez/player.h"
#include "kez/projectiles.h"
#include "kez/save_fields.h"
#include "kez/savegame.h"
#include "kez/stats.h"
#include "kez/targeting.h"
#include "kez/weapons.h"
#include "net/ghosts.h"
#include "net/netmsg.h"
#include "platform/frametimer.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

namespace {

// The cast is unchecked: T must be the struct that belongs to the block's behaviour type. Null
// passes through, so the update functions test the result before use.
template <typename T>
T* Data(StrategyBlock* sb) {
  return static_cast<T*>(sb->DataPtr);
}

// Timers are fixed point with ONE_FIXED to the second, the same unit as FrameTime, so the two can
// be subtracted directly.
constexpr Fixed Seconds(int s) { return s * ONE_FIXED; }

// The other machines' ghosts of it go too.
void End(StrategyBlock* sb) {
  // The removal message goes out while the block is still unmarked. The mark itself must leave the
  // data readable, because ContactBolt_Update goes on to count down its timer after a hit has
  // already ended the bolt.
  if (Kez.NetworkMode != 0) NetMsg_AddObjectRemoved(sb);
  StrategyBlock_MarkDestroyed(sb);
}

// The mask gives 0 to 511, so the pitch offset runs from -255 to 256.
int RandomPitch() { return (Random_Next() & 511) - 255; }

// End sounds play only where the object lies in a module.
void PlayAt(StrategyBlock* sb, int sound) {
  if (sb->containingModule && sb->DynPtr) GameSound_Start(sound, "d", &sb->DynPtr->Position);
}

// Unlike PlayAt this does not ask for a containing module, so impact sounds are started even when
// the object lies in none.
void PlayPitched(StrategyBlock* sb, int sound) {
  if (sb->DynPtr) GameSound_Start(sound, "dp", &sb->DynPtr->Position, RandomPitch());
}

// A handle of -1 means no sound. Resetting it here makes a second call do nothing, which matters
// because an update may stop the sound and the Destroy row then stops it again.
void StopSound(int32_t* handle) {
  if (*handle != -1) GameSound_Halt(*handle);
  *handle = -1;
}

// Starts a looping sound at the object, or moves it along; restarted when
// its record no longer plays that sound.
void LoopSound(StrategyBlock* sb, int sound, int32_t* handle) {
  // The sound slot has been taken over by another sound, so the handle is dropped without halting
  // it; halting would cut off the new owner.
  if (*handle >= 0 && *handle < ACTIVE_SOUND_COUNT && ActiveSounds[*handle].SoundIndex != sound) *handle = -1;
  // The handle's address is handed over with the position, so the data holding it must outlive the
  // sound; the Destroy rows stop the sound for that reason.
  if (*handle == -1)
    GameSound_Start(sound, "del", &sb->DynPtr->Position, handle);
  else
    GameSound_MoveTo(*handle, &sb->DynPtr->Position);
}

// The row is not range checked; callers pass fixed table rows.
const AmmoTemplate& Ammo(int row) { return AmmoTemplates[row]; }

// A difficulty outside 0 to 3 falls back to profile 1. The pointer leads into the ammunition table
// itself, so it stays good after the projectile is gone.
const DamageProfile* AmmoProfile(int row) {
  const int d = Kez.Difficulty >= 0 && Kez.Difficulty <= 3 ? Kez.Difficulty : 1;
  return &AmmoTemplates[row].Profiles[d];
}

// A blast of an ammunition row around the object, which it never strikes.
void Blast(StrategyBlock* sb, int row) {
  // Bit 0x2 of the row's Kind is turned into a plain 0 or 1 for the last argument. Only the
  // projectile is passed as the object to leave out, so something it has just struck directly can
  // be hurt again by the blast.
  const Vector centre = sb->DynPtr->Position;
  Damage_InArea(sb, &centre, Ammo(row).Range, AmmoProfile(row), (Ammo(row).Kind & 0x2) != 0);
}

// The search is given the module found last time. When none contains the object the result is
// null, and PlayAt then stays silent.
void UpdateContainingModule(StrategyBlock* sb) {
  sb->containingModule = FLOW(Module_FindContaining)(&sb->DynPtr->Position, sb->containingModule);
}

// One hit for the slot of the weapon when the player holds it.
void CountHit(int fromPlayer, StrategyBlock* struck, int weaponId) {
  // Owning the weapon is enough; it need not be in hand, so a shot that lands after the player has
  // switched weapons still counts. The first matching slot takes the hit and the search stops
  // there.
  if (!fromPlayer || !struck || !PlayerStatusPtr || !Object_IsDamageable(struck)) return;
  for (int k = 0; k < NumWeaponSlots; ++k) {
    const WeaponSlot& slot = PlayerStatusPtr->Slots[k];
    if (slot.WeaponId == weaponId && (slot.Possession & Possession_Owned)) {
      LevelStats_AddHits(k, 1);
      return;
    }
  }
}

// The projectile's direction of travel in the struck object's own axes.
Vector LocalDirection(StrategyBlock* projectile, StrategyBlock* struck) {
  // Works on a copy, so the projectile's own velocity is untouched. Call it before anything clears
  // the velocity, or the direction is lost.
  Vector d = projectile->DynPtr->Velocity;
  Vector_NormaliseFixed(&d);
  Vector out{};
  Object_WorldToLocal(struck, &d, &out);
  return out;
}

// Valid only for behaviour type 40, whose data is a NetGhostData; callers test the type first.
// Missing data gives 0, which matches none of the kinds asked for here.
int GhostKind(const StrategyBlock* sb) {
  const auto* ghost = static_cast<const NetGhostData*>(sb->DataPtr);
  return ghost ? ghost->Kind : 0;
}

// The grenade family goes off on these; maxGhost 4 (3 for the flying section).
int InTouchSet(const StrategyBlock* sb, int maxGhost) {
  // Types 8 and 10 are not in the set, so grenades bounce off them. A ghost of kind 4 sets off a
  // grenade (limit 4) but not a flying section (limit 3).
  if (!sb) return 0;
  switch (sb->BehaviourType) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 9: case 11:
      return 1;
    case 40: {
      const int k = GhostKind(sb);
      return k >= 1 && k <= maxGhost;
    }
    default:
      return 0;
  }
}

int IsModuleObject(const StrategyBlock* sb) { return sb && sb->DisplayPtr && sb->DisplayPtr->OwnerModule; }

// No obstacle block at all counts as solid scenery. A module object with a morph does not, which
// keeps a flare from sticking to a surface that can change shape.
int IsSolidScenery(const StrategyBlock* sb) {
  return !sb || (IsModuleObject(sb) && !sb->DisplayPtr->Morph);
}

StrategyBlock* PlayerObject() { return PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr; }

// Answers a pointer into the player's own slots, so changes made through it take effect at once.
// It finds an owned weapon; HoldsWeapon asks whether it is the one in hand.
WeaponSlot* OwnedSlot(int weaponId) {
  if (!PlayerStatusPtr) return nullptr;
  for (WeaponSlot& slot : PlayerStatusPtr->Slots)
    if (slot.WeaponId == weaponId && (slot.Possession & Possession_Owned)) return &slot;
  return nullptr;
}

int HoldsWeapon(int weaponId) {
  if (!PlayerStatusPtr) return 0;
  // The current slot is checked against the array bounds before it is used as an index.
  const int k = PlayerStatusPtr->CurrentSlot;
  return k >= 0 && k < NumWeaponSlots && PlayerStatusPtr->Slots[k].WeaponId == weaponId;
}

// For the discs the angles are the master copy. Run this after changing them and before reading
// Forward, or the velocity is built from last frame's heading.
void RebuildOrientation(DynBlock* dyn) {
  Matrix_FromEuler(&dyn->Angles, &dyn->Orientation);
  Matrix_Transpose(&dyn->Orientation);
}

// The third row of the orientation is the direction of flight.
Vector Forward(const DynBlock* dyn) { return {dyn->Orientation.m31, dyn->Orientation.m32, dyn->Orientation.m33}; }

// With a unit vector k is the resulting length: a component of ONE_FIXED times 30000 gives 30000.
Vector Scaled(const Vector& v, int32_t k) { return {Fixed_Mul(v.x, k), Fixed_Mul(v.y, k), Fixed_Mul(v.z, k)}; }

// The orientation of a projectile follows its motion.
void FaceAlongVelocity(DynBlock* dyn) {
  Vector d = dyn->Velocity;
  Vector_NormaliseFixed(&d);
  // A motionless object has no direction to face, so it keeps the orientation it had.
  if (d.x == 0 && d.y == 0 && d.z == 0) return;
  Matrix_LookAlong(&d, &dyn->Orientation);
  Matrix_ToEuler(&dyn->Orientation, &dyn->Angles);
}

// Sticks to a surface: previous position set, orientation from the normal.
void StickTo(DynBlock* dyn, const CollisionReport* r, uint32_t flags) {
  dyn->Flags |= flags;
  // With both positions equal the object has no motion this frame, and the segment trail a mine
  // still draws while stuck shrinks to a point.
  dyn->PrevPosition = dyn->Position;
  MakeOrientationFromDirection(&r->Normal, &dyn->Orientation);
  Matrix_ToEuler(&dyn->Orientation, &dyn->Angles);
  dyn->Velocity = dyn->Impulse = {};
}

// -------------------------------------------------------- the grenade family

void GrenadeContacts(StrategyBlock* sb, ProjectileData* data) {
  // Flag remembers that the grenade is resting against something. The bounce sound plays on the
  // first frame of contact only, and a frame without reports clears the flag so that the next
  // bounce is heard again.
  const CollisionReport* r = sb->DynPtr->Reports;
  if (!r) {
    data->Flag = 0;
    return;
  }
  for (; r; r = r->Next) {
    if (InTouchSet(r->Obstacle, 4)) {
      // A zero timer is the trigger: callers test it straight after this call, so the grenade goes
      // off in the same frame as the touch.
      data->Timer = 0;
    } else if (!data->Flag) {
      PlayAt(sb, 112);
      data->Flag = 1;
    }
  }
}

// Only the first report counts, since the loop returns in its first pass. With the last argument
// set, a player of species 1 is not hurt by the bolt, but the bolt still ends on him.
void SimpleBoltHit(StrategyBlock* sb, int ammo, int skipVorrakPlayer) {
  for (const CollisionReport* r = sb->DynPtr->Reports; r; r = r->Next) {
    StrategyBlock* o = r->Obstacle;
    if (o && !(skipVorrakPlayer && o->BehaviourType == 1 && Kez.PlayerSpecies == 1))
      FLOW(Damage_ToObject)(o, AmmoProfile(ammo), ONE_FIXED, nullptr);
    End(sb);
    return;
  }
}

// ---------------------------------------------------------------- the disc

void Disc_TurnHome(StrategyBlock* sb, DiscData* disc) {
  // Target and TargetName are set together, because Disc_Update compares the stored name with the
  // target's present one. Without a player both are cleared and the disc flies on unsteered.
  StrategyBlock* player = PlayerObject();
  disc->Target = player;
  disc->TargetName = player ? player->Name : StrategyBlockName{};
}

// A disc back in the hand: a magazine more, or a first round.
void Disc_Return(int magazineWhenEmpty) {
  WeaponSlot* slot = OwnedSlot(15);
  if (!slot) return;
  // An empty weapon picked up from a stuck disc gets a magazine, while one caught in flight gets a
  // loaded round; rounds are fixed point, so one round is ONE_FIXED. A weapon with anything left
  // gains a magazine, up to 255.
  if (slot->PrimaryRounds == 0 && slot->PrimaryMagazines == 0) {
    if (magazineWhenEmpty)
      slot->PrimaryMagazines = 1;
    else
      slot->PrimaryRounds = ONE_FIXED;
  } else if (slot->PrimaryMagazines < 255) {
    ++slot->PrimaryMagazines;
  }
}

void Disc_Bounce(StrategyBlock* sb, DiscData* disc, const CollisionReport* r) {
  // The reflection changes only the angles. Velocity still holds the incoming direction for the
  // sparks below and is rebuilt at the end of Disc_Update.
  Projectile_ReflectOffSurface(&sb->DynPtr->Velocity, &r->Normal, sb->DynPtr);
  // After a bounce the disc may touch the player again, which it must do to be caught.
  sb->DynPtr->Flags &= ~DynFlag_IgnorePlayer;
  sb->DynPtr->Angles.z = 0;
  Particles_MakeImpactSparks(&sb->DynPtr->Velocity, &r->Normal, &sb->DynPtr->Position);
  PlayPitched(sb, 133);
  ++disc->Bounces;
  disc->State |= DiscState_Bounced;
}

void StrikeChest(StrategyBlock* o, const DamageProfile* profile, const Vector* from, int withDirection) {
  HModelController* model = o->DisplayPtr ? o->DisplayPtr->HModel : nullptr;
  HModelSection* chest = model ? HModel_FindSectionByName(model->SectionRoot, "chest") : nullptr;
  // Without a model or a section of that name the damage goes to the object as a whole, so the hit
  // is not lost.
  if (!chest) {
    FLOW(Damage_ToObject)(o, profile, ONE_FIXED, nullptr);
    return;
  }
  Vector d;
  // Points from the chest back towards the striking object, not along its flight.
  Vector_Sub(from, &chest->WorldPosition, &d);
  Vector_NormaliseFixed(&d);
  const Vector at = chest->WorldPosition;
  Damage_ToSection(model, o, profile, ONE_FIXED, chest, withDirection ? &d : nullptr, &at, 0);
}

// ------------------------------------------------------------------- saving

uint8_t* OpenBlock(StrategyBlock* sb, int32_t size, SaveWriter* w) {
  // When no room can be reserved the writer is left as it was and null comes back; callers must
  // stop before writing. On success the header is already written and the payload goes straight
  // after it.
  uint8_t* bytes = SaveBlock_Reserve(size);
  if (!bytes) return nullptr;
  *w = SaveWriter(bytes, size);
  StrategySaveHeader_Write(*w, sb, size);
  return bytes;
}

// A block of the reader's size whose dynamics image is sound; its name and
// the image are handed back. False for anything else.
bool CheckBlock(const uint8_t* block, int32_t size, int dynAt, StrategyBlockName* name, DynBlock* image) {
  // The size sits at byte 4 and the name at byte 12. dynAt must be the offset at which the
  // matching save placed its image, for example 32 for the simple kinds: 20 bytes of header, 8 of
  // data and 4 of padding.
  if (!block) return false;
  SaveReader h(block, StrategySaveHeaderBytes);
  h.Skip(4);
  if (h.I32() != size) return false;
  h.Skip(4);
  h.Raw(name->bytes, sizeof name->bytes);
  SaveReader d(block + dynAt, DynBlockImageBytes);
  return DynBlock_ReadImage(d, image);
}

// The saved dynamics over the new object's, keeping the fresh block's own
// (empty) contact list.
void RestoreDynamics(StrategyBlock* sb, const DynBlock& image, const StrategyBlockName& name) {
  *sb->DynPtr = image;
  // The old name comes back as well, because saved references such as a disc's target are looked
  // up by name.
  sb->Name = name;
  if (sb->DisplayPtr) {
    sb->DisplayPtr->Position = image.Position;
    sb->DisplayPtr->Orientation = image.Orientation;
  }
  // The object was launched or spawned elsewhere, so the search starts afresh with no previous
  // module.
  sb->containingModule = FLOW(Module_FindContaining)(&image.Position, nullptr);
}

// Takes the next block in the save stream, so it must run in the order of saving: the model first,
// then any attached sound. A controller left without a section tree is not hung on the display
// block.
void LoadModel(HModelController* controller, DisplayBlock* block) {
  if (const uint8_t* model = SaveBlock_TakeNext(HModelBlock_Controller)) HModel_LoadState(model, controller);
  if (block) block->HModel = controller->SectionRoot ? controller : nullptr;
}

void LoadSimple(const uint8_t* block, int type) {
  StrategyBlockName name;
  DynBlock image;
  if (!CheckBlock(block, ProjectileSaveBytes, 32, &name, &image)) return;
  StrategyBlock* sb;
  // Rockets, energy bolts and impact grenades have launchers of their own; types 27, 42, 44 and 47
  // share Grenade_Launch.
  switch (type) {
    case 29:
      sb = Rocket_Launch(&image.Position, &image.Orientation, 0);
      break;
    case 31:
      sb = EnergyBolt_Launch(&image.Position, &image.Orientation, 0);
      break;
    case 41:
      sb = ImpactGrenade_Make(&image.Position, &image.Orientation, 0);
      break;
    default:
      sb = Grenade_Launch(type, &image.Position, &image.Orientation, 0);
      break;
  }
  if (!sb) return;
  SaveReader r(block + 20, 8);
  // The first two 32-bit words of each of these data structs are the saved state, as in
  // WriteSimple. Moving a field ahead of them changes what is saved and loaded.
  auto* words = static_cast<int32_t*>(sb->DataPtr);
  words[0] = r.I32();
  words[1] = r.I32();
  // Must follow the launch, whose own velocity, angles and name are overwritten here.
  RestoreDynamics(sb, image, name);
  // Flares and mines have a sound block behind their own. It must be taken in step with
  // WriteSimple, or the next reader in the stream finds the wrong block.
  if (type == 42) GameSound_LoadAttached(&Data<FlareData>(sb)->Sound);
  if (type == 44) GameSound_LoadAttached(&Data<MineData>(sb)->Sound);
}

void LoadBolt(const uint8_t* block, int type) {
  StrategyBlockName name;
  DynBlock image;
  if (!CheckBlock(block, BoltSaveBytes, 56, &name, &image)) return;
  // The fields are read before the launch because the launcher needs the profile. The owner flag,
  // timer, profile id and blast range are then written over whatever the launch chose.
  SaveReader r(block + 20, 32);
  const Fixed timer = r.I32();
  const int32_t fromPlayer = r.I32();
  DamageProfile profile;
  for (int16_t& a : profile.Amount) a = r.I16();
  profile.EffectBits = r.U32();
  profile.Id = r.I32();
  const int32_t range = r.I32();
  StrategyBlock* sb = type == 35 ? PlasmaBolt_Launch(&image.Position, &image.Orientation, 0, &profile, ONE_FIXED)
                                 : DiscBolt_Launch(&image.Position, &image.Orientation, 0, &profile, ONE_FIXED);
  if (!sb) return;
  auto* bolt = Data<BoltData>(sb);
  bolt->Timer = timer;
  bolt->FromPlayer = fromPlayer;
  bolt->Profile.Id = profile.Id;
  bolt->BlastRange = range;
  RestoreDynamics(sb, image, name);
}

// The disc kinds: spawned at the origin with zeroed data, then filled.
StrategyBlock* SpawnAtOrigin(int type, size_t bytes) {
  const Vector origin{};
  return Projectile_Make(type, &origin, nullptr, 3, bytes, 0);
}

}  // namespace

// =============================================================== predicates

int Object_IsScenery(const StrategyBlock* sb) { return !sb || IsModuleObject(sb); }

// Differs from InTouchSet: type 8 counts here and type 11 does not, so a mine reacts to a
// different set of objects than a grenade.
int Object_IsCharacter(const StrategyBlock* sb) {
  if (!sb) return 0;
  if (sb->BehaviourType >= 1 && sb->BehaviourType <= 9) return 1;
  if (sb->BehaviourType == 40) {
    const int k = GhostKind(sb);
    return k >= 1 && k <= 4;
  }
  return 0;
}

int Disc_BouncesOff(const StrategyBlock* sb) {
  if (!sb) return 0;
  // These types turn a disc even though they are not scenery; 18, for one, is the platform lift.
  // Type 39 does so only while the third word of its data is non-zero, and a ghost only when it
  // stands for another disc (kind 34).
  switch (sb->BehaviourType) {
    case 12: case 13: case 14: case 16: case 17: case 18: case 34: case 46: case 54:
      return 1;
    case 39: {
      const auto* words = static_cast<const int32_t*>(sb->DataPtr);
      return words && words[2] != 0;
    }
    case 40:
      return GhostKind(sb) == 34;
    default:
      return 0;
  }
}

int SkeeterDisc_InViewCone(const StrategyBlock*, const Vector* v) {
  // Needs x below zero and y smaller than x in size. z matters only when y is negative and must
  // then be positive: (-10, 5, -3) passes, (-10, -5, -3) does not.
  if (!v) return 0;
  if (v->x < 0 && v->y >= 0 && v->y < -v->x) return 1;
  return v->y < 0 && -v->y < -v->x && v->z > 0;
}

// Turns the angles to the mirrored direction r = v - 2(v.n)n and leaves velocity and orientation
// to the caller. The normal must be of unit length. The result is the cosine between flight and
// normal, negative when flying into the surface: v = (0, 0, 1) against n = (0, 0, -1) gives
// -ONE_FIXED and a new direction of (0, 0, -1).
Fixed Projectile_ReflectOffSurface(const Vector* velocity, const Vector* normal, DynBlock* dyn) {
  Vector v = *velocity;
  Vector_NormaliseFixed(&v);
  // Nothing to reflect: the direction stays as it is.
  if (v.x == 0 && v.y == 0 && v.z == 0) return 0;
  const Fixed c = Vector_Dot(&v, normal);
  Vector r = {v.x - 2 * Fixed_Mul(c, normal->x), v.y - 2 * Fixed_Mul(c, normal->y),
              v.z - 2 * Fixed_Mul(c, normal->z)};
  Vector_NormaliseFixed(&r);
  if (r.x == 0 && r.y == 0 && r.z == 0) return c;
  Matrix m;
  Matrix_LookAlong(&r, &m);
  Matrix_ToEuler(&m, &dyn->Angles);
  return c;
}

void Disc_SteerTowards(const Vector* position, const Vector* target, DynBlock* dyn, int shift) {
  // Angles have 4096 units to the circle, so a shift of 4 turns 65536 / 16 = 4096 units a second,
  // one full turn. A shift of 2 turns four times as fast.
  const int32_t step = FrameTime >> shift;
  const int32_t dx = target->x - position->x, dz = target->z - position->z;
  const Vector flat = {dx, 0, dz};
  const Angle yaw = Angle_ArcTan(dx, dz);
  // y grows downwards, so a target above the disc gives a positive pitch.
  const Angle pitch = Angle_ArcTan(position->y - target->y, Vector_ApproxLength(&flat));
  for (auto [angle, goal] : {std::pair<Angle*, Angle>{&dyn->Angles.y, yaw}, {&dyn->Angles.x, pitch}}) {
    const int32_t diff = *angle - goal;
    // Within a step (either way round the circle) it lands on the target.
    const int32_t wrapped = ((diff + 2048) & 4095) - 2048;
    if (std::abs(wrapped) < step) {
      *angle = goal;
      continue;
    }
    // Chooses the shorter way round: a difference of 100 turns down, and so does -4000, which is
    // really 96 ahead. At exactly half a turn the angle goes up.
    const bool negative = (diff >= 1 && diff <= 2047) || diff <= -2049;
    *angle = (*angle + (negative ? -step : step)) & 4095;
  }
}

// ============================================================== behaviours

void Grenade_Update(StrategyBlock* sb) {
  auto* data = Data<ProjectileData>(sb);
  DynBlock* dyn = sb->DynPtr;
  if (!data || !dyn) return;
  Particles_MakeSegmentTrail9(&dyn->PrevPosition, &dyn->Position);
  // Contacts come before the timer test so that a touch explodes this frame. The countdown comes
  // last, so a fuse that runs out now is acted on in the next frame.
  GrenadeContacts(sb, data);
  if (data->Timer <= 0) {
    Blast(sb, 6);
    PlayAt(sb, 153);
    End(sb);
    return;
  }
  data->Timer -= FrameTime;
}

void ClusterGrenade_Update(StrategyBlock* sb) {
  auto* data = Data<ProjectileData>(sb);
  DynBlock* dyn = sb->DynPtr;
  if (!data || !dyn) return;
  // Drifts up to 128 units sideways and rises at 1000 to 1255, upwards being negative y.
  const Vector rise = {(Random_Next() & 255) - 128, -1000 - (Random_Next() & 255), (Random_Next() & 255) - 128};
  Particle_Make(&dyn->Position, &rise, 8);
  GrenadeContacts(sb, data);
  if (data->Timer <= 0) {
    Particles_MakeSeededBurst(&dyn->Position, 0);
    PlayAt(sb, 73);
    End(sb);
    return;
  }
  data->Timer -= FrameTime;
}

namespace {

// Rockets and impact grenades: any contact ends them with their blast.
void ContactExplosive(StrategyBlock* sb, int ammo, int weaponId, int blastRow, int sound) {
  // ammo is the row for the direct hit and blastRow the one for the explosion. Flag tells CountHit
  // whether the shot came from the player; grenades use the same field as their contact latch.
  auto* data = Data<ProjectileData>(sb);
  DynBlock* dyn = sb->DynPtr;
  if (!data || !dyn) return;
  Particles_MakeSegmentTrail8(&dyn->PrevPosition, &dyn->Position);
  bool hit = false;
  // Only the first report is used. A null obstacle still counts as a hit, just without direct
  // damage.
  if (const CollisionReport* r = dyn->Reports) {
    if (StrategyBlock* o = r->Obstacle) {
      const Vector d = LocalDirection(sb, o);
      FLOW(Damage_ToObject)(o, AmmoProfile(ammo), ONE_FIXED, &d);
      CountHit(data->Flag, o, weaponId);
    }
    hit = true;
  }
  data->Timer -= FrameTime;
  if (hit || data->Timer <= 0) {
    Blast(sb, blastRow);
    PlayAt(sb, sound);
    End(sb);
  }
}

}  // namespace

void Rocket_Update(StrategyBlock* sb) { ContactExplosive(sb, 5, 5, 29, 85); }

void ImpactGrenade_Update(StrategyBlock* sb) {
  if (!sb->DynPtr) return;
  // The module is brought up to date first because PlayAt plays the explosion only when the object
  // lies in one.
  UpdateContainingModule(sb);
  ContactExplosive(sb, 34, 0, 8, 73);
}

void EnergyBolt_Update(StrategyBlock* sb) {
  auto* data = Data<ProjectileData>(sb);
  if (!data || !sb->DynPtr) return;
  bool hit = false;
  // The same pattern as ContactExplosive, but without a trail, a direction for the hit or an end
  // sound.
  if (const CollisionReport* r = sb->DynPtr->Reports) {
    if (r->Obstacle) {
      FLOW(Damage_ToObject)(r->Obstacle, AmmoProfile(48), ONE_FIXED, nullptr);
      CountHit(data->Flag, r->Obstacle, 12);
    }
    hit = true;
  }
  data->Timer -= FrameTime;
  if (hit || data->Timer <= 0) {
    Blast(sb, 15);
    End(sb);
  }
}

void PlasmaBolt_Update(StrategyBlock* sb) {
  auto* bolt = Data<BoltData>(sb);
  DynBlock* dyn = sb->DynPtr;
  if (!bolt || !dyn) return;
  // Profile 5 has a fixed trail strength of 100; otherwise the first damage amount sets it, and
  // none is drawn at zero or below.
  const int strength = bolt->Profile.Id == 5 ? 100 : bolt->Profile.Amount[0];
  if (strength > 0) Particles_MakePathTrail24(dyn, strength);
  FaceAlongVelocity(dyn);
  if (const CollisionReport* r = dyn->Reports) {
    StrategyBlock* o = r->Obstacle;
    // Stays null until something takes the direct hit. Whatever is named here is left out of the
    // area damage below, so it is not hurt twice by one bolt.
    StrategyBlock* source = nullptr;
    if (o && !Object_IsScenery(o)) {
      CountHit(bolt->FromPlayer, o, 14);
      const int type = o->BehaviourType;
      // Types 4 and 9 are struck in the chest section. Without a display block they take no direct
      // hit, and source stays null so that the blast can still reach them.
      if (type == 4 || type == 9) {
        if (o->DisplayPtr) {
          StrikeChest(o, &bolt->Profile, &dyn->Position, type == 9);
          source = o;
        }
      } else {
        FLOW(Damage_ToObject)(o, &bolt->Profile, ONE_FIXED, nullptr);
        source = o;
      }
    }
    const int flash = Object_IsScenery(o) ? 3 : 4;
    Particles_MakeFlashBurst(&dyn->PrevPosition, &dyn->Position, flash);
    Damage_InArea(source, &dyn->Position, bolt->BlastRange, &bolt->Profile, 0);
    End(sb);
    return;
  }
  bolt->Timer -= FrameTime;
  if (bolt->Timer <= 0) End(sb);
}

void DiscBolt_Update(StrategyBlock* sb) {
  auto* bolt = Data<BoltData>(sb);
  DynBlock* dyn = sb->DynPtr;
  if (!bolt || !dyn) return;
  Particles_MakePathTrail37(dyn, 32);
  FaceAlongVelocity(dyn);
  if (const CollisionReport* r = dyn->Reports) {
    StrategyBlock* o = r->Obstacle;
    // Scenery with a block of its own is damaged as well, unlike with the plasma bolt. The struck
    // object is then left out of the area damage.
    if (o) FLOW(Damage_ToObject)(o, &bolt->Profile, ONE_FIXED, nullptr);
    const Vector centre = dyn->Position;
    Damage_InArea(o, &centre, bolt->BlastRange, &bolt->Profile, 0);
    End(sb);
    return;
  }
  bolt->Timer -= FrameTime;
  if (bolt->Timer <= 0) End(sb);
}

void ContactBolt_Update(StrategyBlock* sb) {
  auto* data = Data<ProjectileData>(sb);
  if (!data || !sb->DynPtr) return;
  // Row 18, with players of species 1 spared. The second contact bolt uses row 23 and spares
  // nobody.
  SimpleBoltHit(sb, 18, 1);
  data->Timer -= FrameTime;
  if (data->Timer <= 0) End(sb);
}

void ContactBoltB_Update(StrategyBlock* sb) {
  auto* data = Data<ProjectileData>(sb);
  if (!data || !sb->DynPtr) return;
  SimpleBoltHit(sb, 23, 0);
  data->Timer -= FrameTime;
  if (data->Timer <= 0) End(sb);
}

void Spit_Update(StrategyBlock* sb) {
  auto* data = Data<ProjectileData>(sb);
  if (!data || !sb->DynPtr) return;
  if (const CollisionReport* r = sb->DynPtr->Reports) {
    PlayAt(sb, 49);
    StrategyBlock* o = r->Obstacle;
    // Other spit (type 48) and types 4 and 1 are not hurt, but touching them still uses up the
    // projectile.
    if (o && o->BehaviourType != 48 && o->BehaviourType != 4 && o->BehaviourType != 1)
      FLOW(Damage_ToObject)(o, AmmoProfile(21), ONE_FIXED, nullptr);
    End(sb);
    return;
  }
  data->Timer -= FrameTime;
  if (data->Timer <= 0) End(sb);
}

void FlyingSection_Update(StrategyBlock* sb) {
  auto* data = Data<FlyingSectionData>(sb);
  if (!data || !sb->DynPtr) return;
  UpdateContainingModule(sb);
  // Bare geometry sets it off as well as the touch set, where a grenade would only bounce. The
  // zero timer is acted on just below, in the same frame.
  for (const CollisionReport* r = sb->DynPtr->Reports; r; r = r->Next)
    if (!r->Obstacle || InTouchSet(r->Obstacle, 3)) data->Timer = 0;
  if (data->Timer <= 0) {
    Blast(sb, 54);
    PlayAt(sb, 155);
    End(sb);
    return;
  }
  data->Timer -= FrameTime;
}

void Flare_Update(StrategyBlock* sb) {
  auto* flare = Data<FlareData>(sb);
  DynBlock* dyn = sb->DynPtr;
  if (!flare || !dyn) return;
  if (flare->Timer <= 0) {
    // The sound is stopped before the end, and the count of living flares is kept from falling
    // below zero.
    StopSound(&flare->Sound);
    End(sb);
    if (LivingFlareCount > 0) --LivingFlareCount;
    return;
  }
  // In the last four seconds the puffs thin out with the time left: at 2 s the accumulator gains
  // half of FrameTime. 546 is about 1/120 s, so a fresh flare makes some 120 puffs a second
  // whatever the frame rate.
  flare->Accumulator += flare->Timer < Seconds(4) ? Fixed_Mul(FrameTime, flare->Timer) / 4 : FrameTime;
  while (flare->Accumulator >= 546) {
    flare->Accumulator -= 546;
    Particles_MakeRandomPuff9(dyn);
  }
  // Flickers between about 3.5 and 4 times the time left over 16, so the light fades evenly with
  // the timer. The added 1 keeps it from reaching zero while the flare lives.
  if (sb->DisplayPtr && sb->DisplayPtr->NumLights > 0 && sb->DisplayPtr->Lights[0])
    sb->DisplayPtr->Lights[0]->Brightness = Fixed_Mul(262144 - (Random_Next() & 0x7fff), flare->Timer / 16) + 1;
  flare->Timer -= FrameTime;
  // A flare the water surface caught bobs on the ripples from then on.
  if (dyn->Flags & DynFlag_FloatingOnWater) {
    FloatingProp_Update(sb);
    return;
  }
  // A stuck flare needs no more contact handling; returning here also keeps the sound below from
  // being started again.
  if (flare->Flags & FlareFlag_Stuck) return;
  for (const CollisionReport* r = dyn->Reports; r; r = r->Next) {
    // Characters and morphing surfaces are passed over, so a later report in the same frame can
    // still make it stick.
    if (!IsSolidScenery(r->Obstacle)) continue;
    StickTo(dyn, r, DynFlag_Frozen | DynFlag_SceneryOnly);
    GameSound_Start(113, "del", &dyn->Position, &flare->Sound);
    flare->Flags |= FlareFlag_Stuck | FlareFlag_StuckEvent;
    return;
  }
}

void ProximityMine_Update(StrategyBlock* sb) {
  auto* mine = Data<MineData>(sb);
  DynBlock* dyn = sb->DynPtr;
  if (!mine || !dyn) return;
  Particles_MakeSegmentTrail9(&dyn->PrevPosition, &dyn->Position);
  // The frozen flag set by StickTo doubles as the mine's stuck state.
  const bool stuck = dyn->Flags & DynFlag_Frozen;
  const Fixed quarter = ONE_FIXED / 4;
  if (stuck && mine->Timer > quarter) {
    // Beeps quicken as the 20 s run out: e = 1 - timer / 20.
    const Fixed e = ONE_FIXED - mine->Timer / 20;
    const Fixed e4 = Fixed_Mul(Fixed_Mul(e, e), Fixed_Mul(e, e));
    mine->Accumulator += FrameTime + static_cast<int32_t>(static_cast<int64_t>(FrameTime) * e4 / 8192);
    while (mine->Accumulator >= ONE_FIXED) {
      mine->Accumulator -= ONE_FIXED;
      GameSound_Start(149, "d", &dyn->Position);
    }
    for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
      StrategyBlock* o = ActiveStrategyBlocks[i];
      // Any character sets it off, the one who threw it included.
      if (!Object_IsCharacter(o) || !o->DynPtr) continue;
      Vector d;
      Vector_Sub(&o->DynPtr->Position, &dyn->Position, &d);
      if (Vector_ApproxLength(&d) < 4000) {
        // Leaves a quarter of a second of warning. The timer is then no longer above the quarter,
        // so beeping and searching stop and the warning sound below starts in this frame.
        mine->Timer = quarter;
        break;
      }
    }
  } else if (!stuck) {
    for (const CollisionReport* r = dyn->Reports; r; r = r->Next) {
      // Touching a character in flight explodes the mine at once, scenery fixes it and gives it 20
      // s, and obstacles of neither sort are ignored.
      if (Object_IsCharacter(r->Obstacle)) {
        mine->Timer = 0;
        break;
      }
      if (!Object_IsScenery(r->Obstacle)) continue;
      StickTo(dyn, r, DynFlag_Frozen);
      mine->Timer = Seconds(20);
      break;
    }
  }
  // The handle test makes the warning sound start once rather than in every frame of the last
  // quarter second.
  if (mine->Timer > 0 && mine->Timer <= quarter && mine->Sound == -1)
    GameSound_Start(148, "de", &dyn->Position, &mine->Sound);
  mine->Timer -= FrameTime;
  if (mine->Timer <= 0) {
    Blast(sb, 6);
    StopSound(&mine->Sound);
    PlayAt(sb, 154);
    End(sb);
  }
}

void Spear_Update(StrategyBlock* sb) {
  auto* spear = Data<SpearData>(sb);
  DynBlock* dyn = sb->DynPtr;
  if (!spear || !dyn) return;
  // A stuck spear is only scenery: it is held still and removed when its 20 s are over.
  if (spear->Flags & SpearFlag_Stuck) {
    dyn->Velocity = {};
    spear->Timer -= FrameTime;
    if (spear->Timer <= 0) End(sb);
    return;
  }
  for (const CollisionReport* r = dyn->Reports; r; r = r->Next) {
    StrategyBlock* o = r->Obstacle;
    if (o && !Object_IsScenery(o)) {
      FLOW(Damage_ToObject)(o, AmmoProfile(16), ONE_FIXED, nullptr);
      End(sb);
      return;
    }
    Vector v = dyn->Velocity;
    Vector_NormaliseFixed(&v);
    const Fixed c = Vector_Dot(&v, &r->Normal);
    // The flight runs along the surface, and the division below would be by zero. Against bare
    // geometry the spear ends; otherwise the next report is tried.
    if (c == 0) {
      if (!o) {
        End(sb);
        return;
      }
      continue;
    }
    GameSound_Start(89, "d", &dyn->Position);
    spear->Flags |= SpearFlag_Stuck;
    spear->Timer = Seconds(20);
    // Without this the spear would drop out of the surface it is stuck in.
    dyn->Flags &= ~DynFlag_Gravity;
    dyn->Impulse = {};
    // Along the flight onto the struck plane.
    Vector toPoint;
    Vector_Sub(&r->Position, &dyn->Position, &toPoint);
    // Distance along the flight to the struck plane. 100 units short of a wall met head on, -100 /
    // -1 gives 100; at 45 degrees, -100 / -0.707 gives about 141.
    const int32_t along = Fixed_Div(Vector_Dot(&r->Normal, &toPoint), c);
    const Vector was = dyn->Position;
    const Vector move = Scaled(v, along);
    Vector_Add(&move, &dyn->Position);
    dyn->Velocity = {};
    Particles_MakeSlowBurst(&was, &dyn->Position, 20, 20);
    return;
  }
  spear->Timer -= FrameTime;
  if (spear->Timer <= 0) End(sb);
}

void Disc_HitScenery(StrategyBlock* sb, const CollisionReport* r) {
  auto* disc = Data<DiscData>(sb);
  DynBlock* dyn = sb->DynPtr;
  if (!disc || !dyn || !r) return;
  // Turns the angles before deciding, so a disc that sticks is left facing the reflected way as
  // well.
  const Fixed c = Projectile_ReflectOffSurface(&dyn->Velocity, &r->Normal, dyn);
  dyn->Angles.z = 0;
  // -46340 is minus the cosine of 45 degrees in fixed point: a disc flying within 45 degrees of
  // straight into the surface sticks, a shallower one bounces. It also sticks once its timer is
  // out or after more than 10 bounces.
  if (c < -46340 || disc->Timer <= 0 || disc->Bounces > 10) {
    disc->State |= DiscState_Stuck;
    Particles_MakeSparkShower(&dyn->Orientation, &dyn->Position);
    StopSound(&disc->Sound);
    PlayPitched(sb, 145);
  } else {
    Particles_MakeImpactSparks(&dyn->Velocity, &r->Normal, &dyn->Position);
    PlayPitched(sb, 133);
    disc->State |= DiscState_Bounced;
    ++disc->Bounces;
  }
  // A disc without a target heads for the player after its first contact with scenery.
  if (!disc->Target) Disc_TurnHome(sb, disc);
}

void Disc_Update(StrategyBlock* sb) {
  auto* disc = Data<DiscData>(sb);
  DynBlock* dyn = sb->DynPtr;
  if (!disc || !dyn) return;
  if (sb->DisplayPtr && sb->DisplayPtr->HModel) PROVEHMODEL(sb->DisplayPtr->HModel, sb->DisplayPtr);
  sb->Damage.Status &= ~1u;
  StrategyBlock* player = PlayerObject();

  // A stuck disc waits to be collected: the view must come within 600 units with weapon 15 in
  // hand. Until then Disc_MakePickup deals with it.
  if (disc->State & DiscState_Stuck) {
    dyn->Velocity = dyn->Impulse = {};
    StopSound(&disc->Sound);
    Vector d = Global_VDB_Ptr ? Global_VDB_Ptr->ViewPosition : Vector{};
    Vector_SubInPlace(&dyn->Position, &d);
    if (Vector_ApproxLength(&d) < 600 && HoldsWeapon(15)) {
      Disc_Return(1);
      GameSound_Start(134, "h");
      End(sb);
    } else {
      Disc_MakePickup(sb);
    }
    return;
  }

  if (disc->Target && disc->Target == player) {
    Vector aim;
    Target_PointOfStrategyBlock(player, &aim);
    // Once the timer is out a returning disc turns four times as fast, so it can close in instead
    // of circling the player.
    Disc_SteerTowards(&dyn->Position, &aim, dyn, disc->Timer <= 0 ? 2 : 4);
  } else if (disc->Target) {
    StrategyBlock* t = disc->Target;
    // The pointer may now lead to a different object, so the name is compared as well. A lost,
    // dead or dying target is dropped, and the disc flies straight until scenery or the timer
    // sends it home.
    if (std::memcmp(t->Name.bytes, disc->TargetName.bytes, sizeof t->Name.bytes) != 0 || t->Damage.Health <= 0 ||
        (t->ObjectFlags & ObFlag_DestroyAtFrameEnd)) {
      disc->Target = nullptr;
    } else {
      Vector aim = t->DynPtr ? t->DynPtr->Position : dyn->Position;
      Target_PointOfStrategyBlock(t, &aim);
      Disc_SteerTowards(&dyn->Position, &aim, dyn, 4);
    }
  }

  LoopSound(sb, 131, &disc->Sound);
  // The timer goes on counting below zero on the way back. After Disc_TurnHome with 10 s the disc
  // thus has up to 20 s to arrive before it is removed.
  if (disc->Timer < -Seconds(10)) {
    StopSound(&disc->Sound);
    End(sb);
    return;
  }

  bool caught = false;
  for (const CollisionReport* r = dyn->Reports; r; r = r->Next) {
    StrategyBlock* o = r->Obstacle;
    if (!o) {
      Disc_HitScenery(sb, r);
    } else if (o == player && Kez.PlayerSpecies == 1 && HoldsWeapon(15)) {
      GameSound_Start(disc->State & DiscState_Stuck ? 135 : 134, "h");
      caught = true;
      break;
    } else if (Disc_BouncesOff(o)) {
      Disc_Bounce(sb, disc, r);
    } else if (IsModuleObject(o)) {
      Disc_HitScenery(sb, r);
    } else {
      dyn->Flags &= ~DynFlag_IgnorePlayer;
      if ((o->BehaviourType == 4 || o->BehaviourType == 9) && o->DisplayPtr && o->DisplayPtr->HModel)
        StrikeChest(o, AmmoProfile(18), &dyn->Position, 1);
      else
        FLOW(Damage_ToObject)(o, AmmoProfile(18), ONE_FIXED, nullptr);
      PlayPitched(sb, 132);
      // Hitting the chosen target ends the hunt: the disc turns for the player with a fresh 10 s.
      // Other objects are damaged on the way without changing its course.
      if (disc->Target && o == disc->Target &&
          std::memcmp(o->Name.bytes, disc->TargetName.bytes, sizeof o->Name.bytes) == 0) {
        Disc_TurnHome(sb, disc);
        disc->Timer = Seconds(10);
      }
    }
  }
  if (caught) {
    Disc_Return(0);
    StopSound(&disc->Sound);
    End(sb);
    return;
  }
  // A report above may have stuck the disc, so it must stop here before the code below gives it
  // speed again.
  if (disc->State & DiscState_Stuck) {
    dyn->Velocity = dyn->Impulse = {};
    return;
  }
  disc->Timer -= FrameTime;
  if (!disc->Target && disc->Timer <= 0) {
    Disc_TurnHome(sb, disc);
    disc->Timer = Seconds(10);
    dyn->Flags &= ~DynFlag_IgnorePlayer;
  }
  // Speed comes from the heading alone, always 30000, so steering and bounces need only change the
  // angles. The matrix must be rebuilt first, since Forward reads it.
  RebuildOrientation(dyn);
  dyn->Velocity = Scaled(Forward(dyn), 30000);
  dyn->Impulse = {};
  TrailSegment_AddDiscTrail(dyn);
}

namespace {

// Decides what the disc may fire at. Types 4 to 8, 10 and 11 must have health left; ghosts of
// kinds 2 to 4 always qualify, but kind 1 only in game types 0, 3 and 5.
bool SkeeterCandidate(const StrategyBlock* o) {
  const bool hunted = Kez.PlayerSpecies == 1 || Kez.PlayerSpecies == 2;
  switch (o->BehaviourType) {
    case 1:
      return hunted;
    case 4:
      return o->Damage.Health > 0;
    case 5: case 6: case 7: case 8: case 10: case 11:
      return o->Damage.Health > 0;
    case 40: {
      const int k = GhostKind(o);
      if (k >= 2 && k <= 4) return true;
      return k == 1 && (NetGame.GameType == 0 || NetGame.GameType == 3 || NetGame.GameType == 5);
    }
    default:
      return false;
  }
}

// Nothing blocks the ray from the disc to the point short of the object.
bool InSight(StrategyBlock* disc, StrategyBlock* o, const Vector& aim) {
  Vector d;
  Vector_Sub(&aim, &disc->DynPtr->Position, &d);
  // Measured before the vector is normalised, which would destroy the length. It serves both as
  // the 50000 unit limit and as the reach of the sight test.
  const int32_t distance = Vector_ApproxLength(&d);
  if (distance >= 50000) return false;
  Vector_NormaliseFixed(&d);
  return Los_ClearTo(&d, &disc->DynPtr->Position, disc->DisplayPtr, o->DisplayPtr, distance);
}

// Sound and blast need the object's position, so they come before End. In a network game the sound
// is also sent to the other machines.
void SkeeterDisc_EndWith(StrategyBlock* sb, SkeeterDiscData* data, int row, int sound) {
  Blast(sb, row);
  StopSound(&data->Sound);
  PlayAt(sb, sound);
  if (Kez.NetworkMode != 0 && sb->DynPtr) NetMsg_AddSound(sound, &sb->DynPtr->Position, 0);
  End(sb);
}

}  // namespace

void SkeeterDisc_Update(StrategyBlock* sb) {
  auto* data = Data<SkeeterDiscData>(sb);
  DynBlock* dyn = sb->DynPtr;
  if (!data || !dyn) return;
  if (data->Timer <= 0) {
    SkeeterDisc_EndWith(sb, data, 61, 85);
    return;
  }
  for (const CollisionReport* r = dyn->Reports; r; r = r->Next) {
    StrategyBlock* o = r->Obstacle;
    if (!o || Disc_BouncesOff(o) || IsModuleObject(o)) {
      // Velocity is rebuilt here at once, unlike the other disc, which does so at the end of its
      // update. A second surface in the same frame is therefore reflected from the new course.
      Projectile_ReflectOffSurface(&dyn->Velocity, &r->Normal, dyn);
      dyn->Angles.z = 0;
      Particles_MakeImpactSparks(&dyn->Velocity, &r->Normal, &dyn->Position);
      PlayPitched(sb, 188);
      ++data->Bounces;
      data->Flags |= SkeeterFlag_Bounced;
      RebuildOrientation(dyn);
      dyn->Velocity = Scaled(Forward(dyn), 20000);
      dyn->Impulse = {};
    } else {
      const Vector d = LocalDirection(sb, o);
      FLOW(Damage_ToObject)(o, AmmoProfile(60), ONE_FIXED, &d);
      SkeeterDisc_EndWith(sb, data, 61, 85);
      return;
    }
  }
  LoopSound(sb, 187, &data->Sound);
  bool fired = false;
  // The disc can fire only while its model still has this section, and only in its last four
  // seconds.
  if (data->Model.SectionRoot && HModel_FindSectionByName(data->Model.SectionRoot, "Mdisk")) {
    for (int i = 0; i < 4; ++i) Particles_MakeRandomPuff9(dyn);
    if (data->Timer < Seconds(4)) {
      for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
        StrategyBlock* o = ActiveStrategyBlocks[i];
        // Bolts launched here are of type 70, which SkeeterCandidate refuses, so none is fired at
        // another.
        if (o == sb || !o->DynPtr || !SkeeterCandidate(o)) continue;
        // Near ones must be in sight; far ones are left alone.
        if (!o->DisplayPtr) continue;
        Vector aim = o->DynPtr->Position;
        Target_PointOfStrategyBlock(o, &aim);
        if (!InSight(sb, o, aim)) continue;
        Vector d;
        // Aims ahead of a moving target; when no intercept exists the bolt goes straight at the
        // present aim point.
        if (!Projectile_InterceptDirection(&dyn->Position, &aim, &o->DynPtr->Velocity, ONE_FIXED, &d)) {
          Vector_Sub(&aim, &dyn->Position, &d);
          Vector_NormaliseFixed(&d);
        }
        Matrix m;
        Matrix_LookAlong(&d, &m);
        DiscBolt_Launch(&dyn->Position, &m, 0, AmmoProfile(60), ONE_FIXED);
        fired = true;
      }
    }
  }
  // Firing waits until the whole list has been walked, so each visible candidate gets a bolt
  // before the disc ends. With no candidate it tries again next frame until the timer runs out.
  if (fired) {
    SkeeterDisc_EndWith(sb, data, 62, 186);
    return;
  }
  data->Timer -= FrameTime;
}

// =================================================================== saving

namespace {

void WriteSimple(StrategyBlock* sb, bool lit) {
  SaveWriter w(nullptr, 0);
  // The pointers are tested before OpenBlock, so no block is reserved for an object that cannot be
  // written.
  if (!sb->DynPtr || !sb->DataPtr || !OpenBlock(sb, ProjectileSaveBytes, &w)) return;
  const auto* words = static_cast<const int32_t*>(sb->DataPtr);
  w.I32(words[0]);
  w.I32(words[1]);
  // Pads the payload to 12 bytes, which puts the image at byte 32 where LoadSimple looks for it.
  w.Zero(4);
  DynBlock_WriteImage(w, *sb->DynPtr);
  if (!lit) return;
  if (sb->BehaviourType == 42) GameSound_SaveAttached(&Data<FlareData>(sb)->Sound);
  if (sb->BehaviourType == 44) GameSound_SaveAttached(&Data<MineData>(sb)->Sound);
}

}  // namespace

void Projectile_Save(StrategyBlock* sb) { WriteSimple(sb, false); }
void Projectile_SaveLit(StrategyBlock* sb) { WriteSimple(sb, true); }

void SkeeterDisc_Save(StrategyBlock* sb) {
  auto* data = Data<SkeeterDiscData>(sb);
  SaveWriter w(nullptr, 0);
  if (!data || !sb->DynPtr || !OpenBlock(sb, SkeeterDiscSaveBytes, &w)) return;
  w.I32(data->Timer);
  // Only the bounced bit is kept, and the load masks the word in the same way.
  w.U32(data->Flags & SkeeterFlag_Bounced);
  w.I32(data->Bounces);
  ObjectDamage_Write(w, sb);
  w.Zero(4);
  DynBlock_WriteImage(w, *sb->DynPtr);
  // Model first, then sound: SkeeterDisc_Load takes them back in this order.
  HModel_WriteSaveBlocks(&data->Model);
  GameSound_SaveAttached(&data->Sound);
}

void Bolt_Save(StrategyBlock* sb) {
  auto* bolt = Data<BoltData>(sb);
  SaveWriter w(nullptr, 0);
  if (!bolt || !sb->DynPtr || !OpenBlock(sb, BoltSaveBytes, &w)) return;
  w.I32(bolt->Timer);
  w.I32(bolt->FromPlayer);
  // The profile is written out field by field because a bolt carries its own copy instead of a
  // table row.
  for (int16_t a : bolt->Profile.Amount) w.I16(a);
  w.U32(bolt->Profile.EffectBits);
  w.I32(bolt->Profile.Id);
  w.I32(bolt->BlastRange);
  w.Zero(4);
  DynBlock_WriteImage(w, *sb->DynPtr);
}

void FlyingSection_Save(StrategyBlock* sb) {
  auto* data = Data<FlyingSectionData>(sb);
  SaveWriter w(nullptr, 0);
  if (!data || !sb->DynPtr || !OpenBlock(sb, ProjectileSaveBytes, &w)) return;
  w.I32(data->Timer);
  // Eight zero bytes stand where the simple kinds have a second word and padding, so the image
  // falls at byte 32 in a block of the same size.
  w.Zero(8);
  DynBlock_WriteImage(w, *sb->DynPtr);
  HModel_WriteSaveBlocks(&data->Model);
}

void Disc_Save(StrategyBlock* sb) {
  auto* disc = Data<DiscData>(sb);
  SaveWriter w(nullptr, 0);
  if (!disc || !sb->DynPtr || !OpenBlock(sb, DiscSaveBytes, &w)) return;
  w.I32(disc->Timer);
  w.U32(disc->State & DiscState_SavedBits);
  w.I32(disc->Bounces);
  for (int32_t v : disc->Reserved) w.I32(v);
  // The target is saved by name, since a pointer has no meaning once the game is loaded again.
  w.Raw(disc->TargetName.bytes, sizeof disc->TargetName.bytes);
  ObjectDamage_Write(w, sb);
  w.Zero(4);
  DynBlock_WriteImage(w, *sb->DynPtr);
  HModel_WriteSaveBlocks(&disc->Model);
  GameSound_SaveAttached(&disc->Sound);
}

void Spear_Save(StrategyBlock* sb) {
  auto* spear = Data<SpearData>(sb);
  SaveWriter w(nullptr, 0);
  if (!spear || !sb->DynPtr || !OpenBlock(sb, SpearSaveBytes, &w)) return;
  w.I32(spear->Timer);
  SaveWrite_Matrix(w, spear->Orientation);
  w.Vec(spear->TipOffset);
  for (int32_t v : {spear->Android, spear->SourceType, spear->SourceKind, spear->Impaled}) w.I32(v);
  // Only these two flag bits survive a save; the load applies the same mask.
  w.U32(spear->Flags & (SpearFlag_Stuck | SpearFlag_Military));
  w.Zero(4);
  DynBlock_WriteImage(w, *sb->DynPtr);
  HModel_WriteSaveBlocks(&spear->Model);
}

// The type numbers must match the rows in Projectiles_FillRows, since they choose the launcher and
// whether a sound block is read.
void Grenade_Load(const uint8_t* block) { LoadSimple(block, 27); }
void ClusterGrenade_Load(const uint8_t* block) { LoadSimple(block, 47); }
void Rocket_Load(const uint8_t* block) { LoadSimple(block, 29); }
void EnergyBolt_Load(const uint8_t* block) { LoadSimple(block, 31); }
void ImpactGrenade_Load(const uint8_t* block) { LoadSimple(block, 41); }
void Flare_Load(const uint8_t* block) { LoadSimple(block, 42); }
void ProximityMine_Load(const uint8_t* block) { LoadSimple(block, 44); }
void PlasmaBolt_Load(const uint8_t* block) { LoadBolt(block, 35); }
void DiscBolt_Load(const uint8_t* block) { LoadBolt(block, 70); }

void FlyingSection_Load(const uint8_t* block) {
  StrategyBlockName name;
  DynBlock image;
  if (!CheckBlock(block, ProjectileSaveBytes, 32, &name, &image)) return;
  StrategyBlock* sb = FlyingSection_Launch(nullptr, &image.Orientation);
  if (!sb) return;
  SaveReader r(block + 20, 4);
  auto* data = Data<FlyingSectionData>(sb);
  data->Timer = r.I32();
  RestoreDynamics(sb, image, name);
  LoadModel(&data->Model, sb->DisplayPtr);
}

void SkeeterDisc_Load(const uint8_t* block) {
  StrategyBlockName name;
  DynBlock image;
  if (!CheckBlock(block, SkeeterDiscSaveBytes, 56, &name, &image)) return;
  StrategyBlock* sb = SpawnAtOrigin(69, sizeof(SkeeterDiscData));
  if (!sb) return;
  auto* data = Data<SkeeterDiscData>(sb);
  // The spawned data is zeroed, and 0 would pass for a live sound handle; -1 marks it as empty
  // before anything can stop or move it.
  data->Sound = -1;
  SaveReader r(block + 20, 32);
  data->Timer = r.I32();
  data->Flags = r.U32() & SkeeterFlag_Bounced;
  data->Bounces = r.I32();
  RestoreDynamics(sb, image, name);
  // Reads on from where the bounces ended; the dynamics came from the separate image, so the
  // reader has not moved in between.
  ObjectDamage_Read(r, sb);
  LoadModel(&data->Model, sb->DisplayPtr);
  GameSound_LoadAttached(&data->Sound);
}

void Disc_Load(const uint8_t* block) {
  StrategyBlockName name;
  DynBlock image;
  if (!CheckBlock(block, DiscSaveBytes, 80, &name, &image)) return;
  StrategyBlock* sb = SpawnAtOrigin(34, sizeof(DiscData));
  if (!sb) return;
  auto* disc = Data<DiscData>(sb);
  disc->Sound = -1;
  SaveReader r(block + 20, 56);
  disc->Timer = r.I32();
  disc->State = r.U32() & DiscState_SavedBits;
  disc->Bounces = r.I32();
  for (int32_t& v : disc->Reserved) v = r.I32();
  r.Raw(disc->TargetName.bytes, sizeof disc->TargetName.bytes);
  // A zero name means the disc had no target when it was saved.
  disc->Target = StrategyBlockName_IsZero(disc->TargetName) ? nullptr : StrategyBlock_FindByName(disc->TargetName);
  RestoreDynamics(sb, image, name);
  ObjectDamage_Read(r, sb);
  LoadModel(&disc->Model, sb->DisplayPtr);
  GameSound_LoadAttached(&disc->Sound);
}

void Spear_Load(const uint8_t* block) {
  StrategyBlockName name;
  DynBlock image;
  if (!CheckBlock(block, SpearSaveBytes, 96, &name, &image)) return;
  const Vector origin{};
  // Made at the origin with no orientation; the saved dynamics supply the real place and heading
  // below.
  StrategyBlock* sb = Spear_Make(&origin, nullptr, 0);
  if (!sb) return;
  auto* spear = Data<SpearData>(sb);
  SaveReader r(block + 20, 76);
  spear->Timer = r.I32();
  spear->Orientation = SaveRead_Matrix(r);
  spear->TipOffset = r.Vec();
  for (int32_t* v : {&spear->Android, &spear->SourceType, &spear->SourceKind, &spear->Impaled}) *v = r.I32();
  spear->Flags = r.U32() & (SpearFlag_Stuck | SpearFlag_Military);
  RestoreDynamics(sb, image, name);
  LoadModel(&spear->Model, sb->DisplayPtr);
}

// ============================================================ the table rows

namespace {

void Destroy_Spear(StrategyBlock* sb) {
  if (auto* spear = Data<SpearData>(sb)) HModel_Release(&spear->Model);
}

void Destroy_Disc(StrategyBlock* sb) {
  if (auto* disc = Data<DiscData>(sb)) {
    StopSound(&disc->Sound);
    HModel_Release(&disc->Model);
  }
}

// Serves both bolt kinds, which share BoltData.
void Destroy_Bolt(StrategyBlock* sb) {
  if (auto* bolt = Data<BoltData>(sb)) StopSound(&bolt->Sound);
}

void Destroy_Skeeter(StrategyBlock* sb) {
  if (auto* data = Data<SkeeterDiscData>(sb)) {
    StopSound(&data->Sound);
    HModel_Release(&data->Model);
  }
}

// Sounds and models held in freed data would be written to after the free.
void Destroy_Flare(StrategyBlock* sb) {
  if (auto* flare = Data<FlareData>(sb)) StopSound(&flare->Sound);
}

void Destroy_Mine(StrategyBlock* sb) {
  if (auto* mine = Data<MineData>(sb)) StopSound(&mine->Sound);
}

void Destroy_FlyingSection(StrategyBlock* sb) {
  if (auto* data = Data<FlyingSectionData>(sb)) HModel_Release(&data->Model);
}

}  // namespace

// The index is the behaviour type, so the table must reach at least row 70. Each row is replaced
// whole, leaving callbacks not named here at their defaults. Rows with data that holds a sound or
// a model need a Destroy entry.
void Projectiles_FillRows(BehaviourFunctions* table) {
  table[27] = {.Frame = Grenade_Update, .Save = Projectile_Save, .Load = Grenade_Load};
  table[29] = {.Frame = Rocket_Update, .Save = Projectile_Save, .Load = Rocket_Load};
  table[31] = {.Frame = EnergyBolt_Update, .Save = Projectile_Save, .Load = EnergyBolt_Load};
  table[32] = {.Frame = Spear_Update, .Destroy = Destroy_Spear, .Save = Spear_Save, .Load = Spear_Load};
  table[33] = {.Frame = ContactBolt_Update};
  table[34] = {.Frame = Disc_Update, .Destroy = Destroy_Disc, .Save = Disc_Save, .Load = Disc_Load};
  table[35] = {.Frame = PlasmaBolt_Update, .Destroy = Destroy_Bolt, .Save = Bolt_Save, .Load = PlasmaBolt_Load};
  table[36] = {.Frame = ContactBoltB_Update};
  table[41] = {.Frame = ImpactGrenade_Update, .Save = Projectile_Save, .Load = ImpactGrenade_Load};
  table[42] = {.Frame = Flare_Update, .Destroy = Destroy_Flare, .Save = Projectile_SaveLit, .Load = Flare_Load};
  // Shares the grenade's update with row 27 but has no save or load entry; the same goes for the
  // short-lived types 33, 36 and 48.
  table[43] = {.Frame = Grenade_Update};
  table[44] = {.Frame = ProximityMine_Update, .Destroy = Destroy_Mine, .Save = Projectile_SaveLit,
               .Load = ProximityMine_Load};
  table[45] = {.Frame = FlyingSection_Update, .Destroy = Destroy_FlyingSection, .Save = FlyingSection_Save,
               .Load = FlyingSection_Load};
  table[47] = {.Frame = ClusterGrenade_Update, .Save = Projectile_Save, .Load = ClusterGrenade_Load};
  table[48] = {.Frame = Spit_Update};
  table[69] = {.Frame = SkeeterDisc_Update, .Destroy = Destroy_Skeeter, .Save = SkeeterDisc_Save,
               .Load = SkeeterDisc_Load};
  table[70] = {.Frame = DiscBolt_Update, .Destroy = Destroy_Bolt, .Save = Bolt_Save, .Load = DiscBolt_Load};
}
