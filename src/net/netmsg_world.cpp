// Damage, world and effect messages: hits on objects another machine owns,
// the level's shared objects (inanimate objects, switches, lifts, pickups,
// lights), burning, and effects that only need to be seen and heard.
#include <cstring>

#include "engine/dblocks.h"
#include "engine/decals.h"
#include "engine/explosions.h"
#include "engine/module.h"
#include "engine/particles.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_inanimate.h"
#include "kez/bh_light.h"
#include "kez/bh_plift.h"
#include "kez/bh_switch.h"
#include "kez/bh_track.h"
#include "kez/damage.h"
#include "kez/dynamics.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hits.h"
#include "kez/inventory.h"
#include "kez/player.h"
#include "kez/scream.h"
#include "kez/strategy.h"
#include "kez/weapons.h"
#include "net/gametypes.h"
#include "net/ghosts.h"
#include "net/netmsg_block.h"
#include "platform/frametimer.h"

const DamageProfile FlameDamageProfile = {{0, 10, 0, 0, 0, 0}, 1024, 64};
// Zero means not worked out yet: the switch-state builder and handler fill it on first need and
// reuse it afterwards. Multiplayer_SwitchChecksum turns a sum of 0 into 1, so a filled value can't
// look like an empty one.
int32_t SwitchChecksum;
// Non-zero while a received effect is being made. The effect builders test it and then add
// nothing, and EffectsQuiet sets it and puts the old value back.
int32_t NetEffectReportsOff;

namespace {

// The decal limiter: at most ten decal messages a frame.
int32_t DecalFrame = -1;
int32_t DecalsThisFrame;
constexpr int MaxDecalsPerFrame = 10;
// A decal leaves this much of the reliable block to the frame's other
// messages.
constexpr int DecalReserveBytes = 1000;

bool Playing() { return NetGame.State == 2; }
bool IsHost() { return Kez.NetworkMode == 1; }
bool IsClient() { return Kez.NetworkMode == 2; }

// Sends the effect unless a received one is being made.
bool ReportEffects() { return Playing() && !NetEffectReportsOff; }

// A direction in the object's own frame, and back.
void DirectionToObject(const StrategyBlock* object, const Vector* direction, int16_t out[3]) {
  Vector d = *direction;
  if (object && object->DynPtr) {
    // The transpose of a rotation is its inverse, so this turns a world direction into the
    // object's frame. Without dynamics the direction is sent as it came.
    Matrix m = object->DynPtr->Orientation;
    Matrix_Transpose(&m);
    Vector_Rotate(&d, &m);
  }
  // A direction of length 65536 goes out with length 512, which fits 16 bits. The division
  // truncates, so a component smaller than 128 is sent as 0.
  out[0] = int16_t(d.x / 128);
  out[1] = int16_t(d.y / 128);
  out[2] = int16_t(d.z / 128);
}

// The wire's direction (when present, non-zero and the object has
// dynamics) as a world direction of length 65536; false for none.
bool DirectionFromWire(const StrategyBlock* object, bool present, const int16_t in[3], Vector* out) {
  // An all-zero direction has no length to normalise, so it counts as none and the callers pass a
  // null direction on.
  if (!present || !object || !object->DynPtr || (in[0] == 0 && in[1] == 0 && in[2] == 0)) return false;
  Vector d = {in[0] * 128, in[1] * 128, in[2] * 128};
  // Scaling by 128 gives back the rough length, and normalising repairs what the sender's
  // truncation lost. The turn uses the receiver's own orientation of the object, so the hit lands
  // on the same side of it even if the two machines have it facing differently.
  Vector_NormaliseFixed(&d);
  Vector_Rotate(&d, &object->DynPtr->Orientation);
  *out = d;
  return true;
}

void WriteName(NetMsgWriter& w, const StrategyBlockName& name) { w.Raw(name.bytes, sizeof name.bytes); }

// Takes exactly the bytes WriteName puts down. The callers test r.Ok() before they use the name.
StrategyBlockName ReadName(NetMsgReader& r) {
  StrategyBlockName name;
  for (char& b : name.bytes) b = char(r.U8());
  return name;
}

int ProfileBytes(const DamageProfile& p) { return NetMsg_ProfileBytes(p); }

HModelController* ModelOf(StrategyBlock* sb) { return sb && sb->DisplayPtr ? sb->DisplayPtr->HModel : nullptr; }

// The struck section of the object's model, or null.
HModelSection* SectionOf(StrategyBlock* sb, int sectionId) {
  HModelController* model = ModelOf(sb);
  return model && model->SectionRoot ? HModel_FindSectionById(model->SectionRoot, sectionId) : nullptr;
}

void ImpaleIfSpear(int ammo, DisplayBlock* piece, const Vector* direction) {
  // The piece is what Damage_ToSection returned. With no piece or no direction there is nothing to
  // pin or no way to pin it, and the call does nothing.
  if (ammo == 16 && piece && direction) SpearImpale_Make(piece, &piece->Position, direction);
}

// Types 16, 46 and 54 in active-list order: the objects whose states the
// switch-state message carries.
bool IsSwitchObject(const StrategyBlock* sb) {
  return sb->BehaviourType == 16 || sb->BehaviourType == 46 || sb->BehaviourType == 54;
}

// The last case stands for type 54, because the callers of this and of SetSwitchState have already
// passed the block through IsSwitchObject.
int SwitchStateOf(StrategyBlock* sb) {
  switch (sb->BehaviourType) {
    case 16: return TriggerSwitch_GetState(sb);
    case 46: return LinkSwitch_GetState(sb);
    default: return TrackObject_GetState(sb);
  }
}

void SetSwitchState(StrategyBlock* sb, int state) {
  switch (sb->BehaviourType) {
    case 16: TriggerSwitch_SetState(sb, state); break;
    case 46: LinkSwitch_SetState(sb, state); break;
    default: TrackObject_SetState(sb, state); break;
  }
}

// The objects of the placed-object map: untouched level pickups and props
// (on the sender also none of its own run-time pickups) and destructible
// placed lights.
bool IsPlacedObject(const StrategyBlock* sb, bool sender) {
  if (sb->BehaviourType == 39) {
    const auto* d = static_cast<const InanimateData*>(sb->DataPtr);
    // A block without data is not counted. PlacedObjectPresent relies on that: it reads DataPtr
    // unchecked and may only be called after this test has passed.
    return d && d->Kind == 0 && d->Indestructible == 0 && d->DroppedLifetime == 0 && (!sender || !d->FromDisc);
  }
  if (sb->BehaviourType == 60) {
    const auto* d = static_cast<const PlacedLightStatus*>(sb->DataPtr);
    return d && d->Indestructible == 0;
  }
  return false;
}

bool PlacedObjectPresent(const StrategyBlock* sb) {
  // A pickup whose respawn timer is running has been taken and counts as absent, as does a light
  // in its destroyed phase.
  if (sb->BehaviourType == 39) return static_cast<const InanimateData*>(sb->DataPtr)->RespawnTimer == 0;
  return static_cast<const PlacedLightStatus*>(sb->DataPtr)->Phase != PlacedLightPhase_Destroyed;
}

}  // namespace

// ------------------------------------------------------------- builders

void NetMsg_AddGhostDamage(StrategyBlock* ghost, const DamageProfile* profile, Fixed multiplier, int sectionId,
                           int reactionA, int reactionB, const Vector* direction) {
  // Only a block of type 40 carries NetGhostData. Anything else leaves g null, and no message is
  // written.
  const auto* g = ghost && ghost->BehaviourType == 40 ? static_cast<const NetGhostData*>(ghost->DataPtr) : nullptr;
  if (!Playing() || !g || !profile) return;
  // A reaction needs both numbers; -1 in either leaves the pair out.
  const bool reaction = reactionA != -1 && reactionB != -1;
  // The size is fixed before the writer is opened, so each optional part counted here must be
  // written below under the same condition. A section takes 2 bytes, a reaction 2 and a direction
  // 6, so a hit with section and direction but no reaction adds 8 to the base, profile and
  // multiplier bytes.
  const int size = NetMsg_BaseSize(NetMsg_GhostDamage) + ProfileBytes(*profile) + NetMsg_MultiplierBytes(multiplier) +
                   (sectionId != -1 ? 2 : 0) + (reaction ? 2 : 0) + (direction ? 6 : 0);
  NetMsgWriter w(ReliableBlock, NetMsg_GhostDamage, size);
  if (!w.Ok()) return;
  w.I32(g->Owner);
  w.I32(g->ObjectId);
  w.DamageId(*profile);
  // All five flags go ahead of the optional parts, because the handler reads them first and then
  // hands them to ReadDamageParts. The order here and there must stay the same.
  w.ProfileFlag(*profile);
  w.MultiplierFlag(multiplier);
  w.U8(sectionId != -1);
  w.U8(reaction);
  w.U8(direction != nullptr);
  w.Profile(*profile);
  w.Multiplier(multiplier);
  if (sectionId != -1) w.I16(sectionId);
  if (reaction) {
    w.U8(reactionA);
    w.U8(reactionB);
  }
  if (direction) {
    int16_t d[3];
    // Sent in the ghost's frame; the owner turns it back with the orientation of the real object.
    DirectionToObject(ghost, direction, d);
    for (int16_t v : d) w.I16(v);
  }
}

void NetMsg_AddSectionDamage(StrategyBlock* object, const DamageProfile* profile, Fixed multiplier, int sectionId,
                             const Vector* direction) {
  if (!object || !profile) return;
  // Laid out like the ghost damage message but without a reaction, and with the sender's own
  // object id in place of an owner and id. The receivers look that id up among their ghosts of the
  // sender's objects, and they ignore a message that names no section.
  const int size = NetMsg_BaseSize(NetMsg_SectionDamage) + ProfileBytes(*profile) +
                   NetMsg_MultiplierBytes(multiplier) + (sectionId != -1 ? 2 : 0) + (direction ? 6 : 0);
  NetMsgWriter w(ReliableBlock, NetMsg_SectionDamage, size);
  if (!w.Ok()) return;
  w.ObjectId(object);
  w.DamageId(*profile);
  w.ProfileFlag(*profile);
  w.MultiplierFlag(multiplier);
  w.U8(sectionId != -1);
  w.U8(direction != nullptr);
  w.Profile(*profile);
  w.Multiplier(multiplier);
  if (sectionId != -1) w.I16(sectionId);
  if (direction) {
    int16_t d[3];
    DirectionToObject(object, direction, d);
    for (int16_t v : d) w.I16(v);
  }
}

void NetMsg_AddInanimateDamage(StrategyBlock* object, const DamageProfile* profile, Fixed multiplier) {
  if (!Playing() || !object || !profile) return;
  // Neither a section nor a direction is sent, so the host applies the damage to the whole object
  // with a null direction.
  const int size =
      NetMsg_BaseSize(NetMsg_InanimateDamage) + ProfileBytes(*profile) + NetMsg_MultiplierBytes(multiplier);
  NetMsgWriter w(ReliableBlock, NetMsg_InanimateDamage, size);
  if (!w.Ok()) return;
  WriteName(w, object->Name);
  w.DamageId(*profile);
  w.ProfileFlag(*profile);
  w.MultiplierFlag(multiplier);
  w.Profile(*profile);
  w.Multiplier(multiplier);
}

namespace {
// Builds the messages whose whole body is an object's name, which is how the machines refer to the
// level's shared objects.
void AddNameMessage(int type, const StrategyBlockName& name) {
  if (!Playing()) return;
  NetMsgWriter w(ReliableBlock, type, NetMsg_BaseSize(type));
  if (w.Ok()) WriteName(w, name);
}

// Builds the messages whose body is an owner and that owner's object id. Each receiver compares
// the owner with its own id, and only the owner acts.
void AddOwnedObjectMessage(int type, StrategyBlock* ghost) {
  const auto* g = ghost && ghost->BehaviourType == 40 ? static_cast<const NetGhostData*>(ghost->DataPtr) : nullptr;
  if (!Playing() || !g) return;
  NetMsgWriter w(ReliableBlock, type, NetMsg_BaseSize(type));
  w.I32(g->Owner);
  w.I32(g->ObjectId);
}
}  // namespace

void NetMsg_AddInanimateDestroyed(StrategyBlock* object) {
  if (object) AddNameMessage(NetMsg_InanimateDestroyed, object->Name);
}

void NetMsg_AddOperateSwitch(StrategyBlock* object) {
  // Type 54 is left out although IsSwitchObject counts it: here its state travels in the
  // switch-state message only. The handler makes the same test.
  if (object && (object->BehaviourType == 16 || object->BehaviourType == 46))
    AddNameMessage(NetMsg_OperateSwitch, object->Name);
}

void NetMsg_AddLiftState(StrategyBlock* lift) {
  // Only clients take this message, while lift requests are taken only by the host, so a lift's
  // state flows from host to clients and wishes to move it flow the other way.
  if (!Playing() || !lift || lift->BehaviourType != 18 || !lift->DataPtr) return;
  NetMsgWriter w(ReliableBlock, NetMsg_LiftState, NetMsg_BaseSize(NetMsg_LiftState));
  if (!w.Ok()) return;
  WriteName(w, lift->Name);
  w.U8(static_cast<const PlatformLiftStatus*>(lift->DataPtr)->State);
}

void NetMsg_AddLiftRequest(StrategyBlock* lift) {
  if (lift && lift->BehaviourType == 18) AddNameMessage(NetMsg_LiftRequest, lift->Name);
}

void NetMsg_AddPickupTaken(const StrategyBlockName* name) {
  if (name) AddNameMessage(NetMsg_PickupTaken, *name);
}

void NetMsg_AddGhostPickedUp(StrategyBlock* ghost) { AddOwnedObjectMessage(NetMsg_GhostPickedUp, ghost); }

void NetMsg_AddGhostIgnited(StrategyBlock* ghost) { AddOwnedObjectMessage(NetMsg_GhostIgnited, ghost); }

void NetMsg_AddDroppedWeapon(const StrategyBlockName* name, int kind, const Vector* position) {
  if (!Playing() || !name || !position) return;
  NetMsgWriter w(ReliableBlock, NetMsg_DroppedWeapon, NetMsg_BaseSize(NetMsg_DroppedWeapon));
  if (!w.Ok()) return;
  // The receiver makes its pickup under this same name, and the pickup-taken message finds a
  // pickup by name.
  WriteName(w, *name);
  w.Position(*position);
  w.I32(kind);
}

void NetMsg_AddDecal(int kind, const Vector* normal, const Vector* centre, int moduleIndex) {
  if (!ReportEffects() || !normal || !centre) return;
  // The first decal of a new frame restarts the count, so no per-frame call is needed to clear it.
  if (DecalFrame != FrameCounter) {
    DecalFrame = FrameCounter;
    DecalsThisFrame = 0;
  }
  // The count goes up even when the decal is then dropped for lack of room, so the limit is on
  // attempts: the eleventh in a frame is refused whatever became of the first ten.
  if (DecalsThisFrame++ >= MaxDecalsPerFrame) return;
  const int size = NetMsg_BaseSize(NetMsg_Decal);
  // A decal is optional, so it goes in only if at least 1000 bytes are still free after it;
  // otherwise it is dropped rather than put off.
  if (NetBlockBytes - ReliableBlock.Used < size + DecalReserveBytes) return;
  NetMsgWriter w(ReliableBlock, NetMsg_Decal, size);
  if (!w.Ok()) return;
  w.I32(kind);
  // The centre goes before the normal, the reverse of the parameter order, and the handler reads
  // them in this order.
  w.Position(*centre);
  w.Position(*normal);
  w.I32(moduleIndex);
}

void NetMsg_AddExplosion(const Vector* point, int kind) {
  if (!ReportEffects() || !point) return;
  NetMsgWriter w(ReliableBlock, NetMsg_Explosion, NetMsg_BaseSize(NetMsg_Explosion));
  w.I32(kind);
  w.Position(*point);
}

void NetMsg_AddParticleBurst(const Vector* point, int32_t seed) {
  if (!ReportEffects() || !point) return;
  NetMsgWriter w(ReliableBlock, NetMsg_ParticleBurst, NetMsg_BaseSize(NetMsg_ParticleBurst));
  w.Position(*point);
  // The receiver makes its burst from this seed, so no particle data is sent. It ignores a seed of
  // 0, so a burst meant to be seen elsewhere needs another value.
  w.I32(seed);
}

void NetMsg_AddLineEffect(const Vector* a, const Vector* b, int kind) {
  if (!ReportEffects() || !a || !b) return;
  NetMsgWriter w(ReliableBlock, NetMsg_LineEffect, NetMsg_BaseSize(NetMsg_LineEffect));
  // The handler accepts kinds 3 and 4 only.
  w.I32(kind);
  w.Position(*a);
  w.Position(*b);
}

void NetMsg_AddOzrakVoice(int row, int voiceKind, int value, const Vector* position) {
  if (NetEffectReportsOff || !position) return;
  NetMsgWriter w(ReliableBlock, NetMsg_CreatureVoice, NetMsg_BaseSize(NetMsg_CreatureVoice));
  // The voice kinds reach 7 and the rows (creature kinds) only 2: the kind
  // takes the six bits, the row the two.
  w.U8((voiceKind & 63) | (row & 3) << 6);
  w.I32(value);
  w.Position(*position);
}

void NetMsg_AddSound(int sound, const Vector* position, int flag) {
  if (NetEffectReportsOff || !position) return;
  NetMsgWriter w(ReliableBlock, NetMsg_Sound, NetMsg_BaseSize(NetMsg_Sound));
  w.I32(sound);
  w.Position(*position);
  w.U8(flag);
}

int32_t Multiplayer_SwitchChecksum() {
  uint32_t sum = 0, number = 0;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    const StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (!IsSwitchObject(sb)) continue;
    const auto* b = reinterpret_cast<const uint8_t*>(sb->Name.bytes);
    // The word is put together byte by byte, so machines of different byte order get the same
    // value.
    const uint32_t word = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    // Each name's first four bytes are weighted by the object's place in the list, so a changed
    // order shows as well as a changed name. Words 5 and 7 give 1*5 + 2*7 = 19, but swapped they
    // give 1*7 + 2*5 = 17. The sum is unsigned, so it may wrap without harm.
    sum += ++number * word;
  }
  // Zero is kept to mean "not worked out yet" in SwitchChecksum.
  return sum != 0 ? int32_t(sum) : 1;
}

void NetMsg_AddSwitchStates() {
  if (!Playing()) return;
  NetMsgWriter w(ReliableBlock, NetMsg_SwitchStates, NetMsg_BaseSize(NetMsg_SwitchStates));
  if (!w.Ok()) return;
  if (SwitchChecksum == 0) SwitchChecksum = Multiplayer_SwitchChecksum();
  // One message carries 16 objects, and the cursor picks the group, so repeated calls go through
  // the whole list in turn.
  const int group = SwitchStateCursor;
  uint8_t states[4] = {};
  int index = 0;
  bool reachedEnd = true;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (!IsSwitchObject(sb)) continue;
    // k is the object's place within the group: negative for earlier groups, 16 or more for later
    // ones. The 22nd switch object has index 21, so in group 1 it gets k = 5.
    const int k = index++ - 16 * group;
    if (k < 0) continue;
    // Only a further object proves that another group is needed. With exactly 16 objects the loop
    // runs out first and the cursor goes back to 0, so no empty group follows.
    if (k >= 16) {
      reachedEnd = false;
      break;
    }
    // Two bits for each object, four objects to a byte: k = 5 goes into bits 2 and 3 of states[1].
    // The mask keeps a larger state from spilling into its neighbour.
    states[k / 4] |= uint8_t((SwitchStateOf(sb) & 3) << (2 * (k % 4)));
  }
  w.U8(group);
  w.I32(SwitchChecksum);
  w.Raw(states, sizeof states);
  SwitchStateCursor = reachedEnd ? 0 : group + 1;
}

void NetMsg_AddPlacedObjectStates() {
  if (!Playing()) return;
  NetMsgWriter w(ReliableBlock, NetMsg_PlacedObjects, NetMsg_BaseSize(NetMsg_PlacedObjects));
  if (!w.Ok()) return;
  // Works like the switch states, but with one bit for each object and 64 objects to a message.
  const int group = PlacedObjectCursor;
  uint8_t map[8] = {};
  int index = 0;
  bool reachedEnd = true;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (!IsPlacedObject(sb, true)) continue;
    const int k = index++ - 64 * group;
    if (k < 0) continue;
    if (k >= 64) {
      reachedEnd = false;
      break;
    }
    // A set bit means present. The object with index 70 is in group 1 with k = 6, which is bit 6
    // of map[0].
    if (PlacedObjectPresent(sb)) map[k / 8] |= uint8_t(1 << (k % 8));
  }
  w.U8(group);
  w.Raw(map, sizeof map);
  PlacedObjectCursor = reachedEnd ? 0 : group + 1;
}

void NetMsg_ResetWorldState() {
  DecalFrame = -1;
  DecalsThisFrame = 0;
  NetEffectReportsOff = 0;
}

// ------------------------------------------------------------- handlers

namespace {

// The optional parts of a damage message after its flags.
struct DamageParts {
  DamageProfile Profile;
  Fixed Multiplier;
  // -1 when the message names no section.
  int SectionId;
  // Both are -1 when the message carries no reaction.
  int Reaction[2];
  bool HasDirection;
  int16_t Direction[3];
};

// Reads the parts; false when the profile cannot be had (an id without a
// row and no whole profile) or the message ran short.
bool ReadDamageParts(NetMsgReader& r, int ammo, bool full, bool multiplier, bool section, bool reaction,
                     bool direction, DamageParts* out) {
  // The result is kept and reading goes on, so the parts are taken in the order the builders wrote
  // them and one test at the end covers both a missing profile and a short message.
  const bool known = r.Profile(ammo, full, &out->Profile);
  out->Multiplier = r.Multiplier(multiplier);
  out->SectionId = section ? r.I16() : -1;
  // Two statements rather than one expression, so that the two bytes are certain to be read in the
  // order they were sent.
  out->Reaction[0] = reaction ? r.U8() : -1;
  out->Reaction[1] = reaction ? r.U8() : -1;
  out->HasDirection = direction;
  for (int16_t& v : out->Direction) v = direction ? int16_t(r.I16()) : 0;
  return known && r.Ok();
}

}  // namespace

void NetMsg_HandleGhostDamage(DPID sender, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const DPID owner = r.I32();
  const int32_t id = r.I32();
  const int ammo = r.I16();
  const bool full = r.U8(), mult = r.U8(), section = r.U8(), reaction = r.U8(), direction = r.U8();
  DamageParts p;
  if (!ReadDamageParts(r, ammo, full, mult, section, reaction, direction, &p) || !Playing()) return;
  // The damage itself is applied by the owner alone. Other machines only play the hit reaction on
  // their own ghost of the object, and only when both reaction numbers are above 0.
  if (owner != LocalDPID) {
    StrategyBlock* ghost = NetGhost_Find(owner, id);
    if (ghost && reaction && p.Reaction[0] > 0 && p.Reaction[1] > 0)
      NetGhost_PlayHitReaction(ghost, p.Reaction[0], p.Reaction[1]);
    return;
  }
  // The object may be gone by the time the message arrives; the hit is then dropped.
  StrategyBlock* object = Multiplayer_FindLocalObjectById(id);
  if (!object) return;
  // The damage calls below run with the sender as attacker. For ammo 54 and 65 the attacker is
  // left as it was.
  if (ammo != 54 && ammo != 65) LastAttackerDPID = sender;
  Vector world;
  const Vector* dir = DirectionFromWire(object, p.HasDirection, p.Direction, &world) ? &world : nullptr;
  LastHitSectionId = p.SectionId;
  HModelSection* struck = nullptr;
  // Only types 4 and 57 are damaged by section. Other types, and a section the model does not
  // have, fall through to damage on the whole object.
  if (p.SectionId != -1 && (object->BehaviourType == 4 || object->BehaviourType == 57))
    struck = SectionOf(object, p.SectionId);
  if (struck) {
    DisplayBlock* piece =
        Damage_ToSection(ModelOf(object), object, &p.Profile, p.Multiplier, struck, dir, nullptr, 1);
    ImpaleIfSpear(ammo, piece, dir);
  } else {
    FLOW(Damage_ToObject)(object, &p.Profile, p.Multiplier, dir);
  }
  // Both globals describe this one hit. They go back to their resting values so that later damage
  // on this machine is not put down to the sender or to this section.
  LastAttackerDPID = LocalDPID;
  LastHitSectionId = -1;
}

void NetMsg_HandleSectionDamage(DPID sender, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const int32_t id = r.I32();
  const int ammo = r.I16();
  const bool full = r.U8(), mult = r.U8(), section = r.U8(), direction = r.U8();
  DamageParts p;
  if (!ReadDamageParts(r, ammo, full, mult, section, false, direction, &p) || !Playing()) return;
  if (p.SectionId == -1) return;
  // The id belongs to the sender's own object, so it is looked up among this machine's ghosts of
  // that sender. SectionOf takes a null ghost and gives null, so an unknown ghost ends at the next
  // test.
  StrategyBlock* ghost = NetGhost_Find(sender, id);
  HModelSection* struck = SectionOf(ghost, p.SectionId);
  if (!struck) return;
  Vector world;
  const Vector* dir = DirectionFromWire(ghost, p.HasDirection, p.Direction, &world) ? &world : nullptr;
  DisplayBlock* piece = Damage_ToSection(ModelOf(ghost), ghost, &p.Profile, p.Multiplier, struck, dir, nullptr, 1);
  ImpaleIfSpear(ammo, piece, dir);
}

void NetMsg_HandleInanimateDamage(DPID, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const StrategyBlockName name = ReadName(r);
  const int ammo = r.I16();
  const bool full = r.U8(), mult = r.U8();
  DamageParts p;
  // Every machine may get the message, but only the host applies it, so the object is damaged once
  // and not once on each machine.
  if (!ReadDamageParts(r, ammo, full, mult, false, false, false, &p) || !Playing() || !IsHost()) return;
  if (StrategyBlock* object = Multiplayer_FindObjectByName(&name))
    FLOW(Damage_ToObject)(object, &p.Profile, p.Multiplier, nullptr);
}

void NetMsg_HandleInanimateDestroyed(DPID, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const StrategyBlockName name = ReadName(r);
  if (!r.Ok() || !Playing()) return;
  StrategyBlock* object = Multiplayer_FindObjectByName(&name);
  if (!object) return;
  // Effects and sound only: the destruction is not reported back.
  const int32_t applying = NetApplyingMessage;
  NetApplyingMessage = 1;
  FLOW(Damage_ToObject)(object, &DestroyDamageProfile, ONE_FIXED, nullptr);
  NetApplyingMessage = applying;
}

void NetMsg_HandleOperateSwitch(DPID, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const StrategyBlockName name = ReadName(r);
  if (!r.Ok() || !Playing()) return;
  // The object is not switched here directly: it gets a request and handles it through its own
  // behaviour.
  StrategyBlock* object = StrategyBlock_FindByName(name);
  if (object && (object->BehaviourType == 16 || object->BehaviourType == 46))
    Behaviour_SendRequest(object, 1, nullptr);
}

void NetMsg_HandleLiftState(DPID, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const StrategyBlockName name = ReadName(r);
  // Read back as signed, so a state of -1, which travels as 255, is -1 again when the range test
  // sees it.
  const int state = int8_t(r.U8());
  if (!r.Ok() || !Playing() || !IsClient()) return;
  if (state < PlatformLift_AtRest || state > PlatformLift_MovingDown) return;
  StrategyBlock* lift = Multiplayer_FindObjectByName(&name);
  if (lift && lift->BehaviourType == 18) PlatformLift_SetState(lift, state);
}

void NetMsg_HandleLiftRequest(DPID, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const StrategyBlockName name = ReadName(r);
  if (!r.Ok() || !Playing() || !IsHost()) return;
  StrategyBlock* lift = Multiplayer_FindObjectByName(&name);
  if (!lift || lift->BehaviourType != 18 || !lift->DataPtr) return;
  // A request that arrives while the lift is moving is ignored, so it can neither restart nor turn
  // a lift under way.
  if (static_cast<const PlatformLiftStatus*>(lift->DataPtr)->State == PlatformLift_AtRest)
    PlatformLift_Activate(lift);
}

void NetMsg_HandleSwitchStates(DPID, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const int group = r.U8();
  const int32_t checksum = r.I32();
  uint8_t states[4];
  for (uint8_t& b : states) b = uint8_t(r.U8());
  if (!r.Ok() || !Playing()) return;
  if (SwitchChecksum == 0) SwitchChecksum = Multiplayer_SwitchChecksum();
  // The states go by position in the list and carry no names. If the two lists differ, a position
  // may mean another switch here, so the whole message is dropped.
  if (checksum != SwitchChecksum) return;
  int index = 0;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (!IsSwitchObject(sb)) continue;
    // Numbers the objects just as the builder does; the group size and the test in IsSwitchObject
    // must be the same on both sides.
    const int k = index++ - 16 * group;
    if (k < 0) continue;
    if (k >= 16) break;
    // The shift binds before the mask. For k = 5 this is states[1] shifted right by 2, with the
    // low two bits kept.
    SetSwitchState(sb, states[k / 4] >> (2 * (k % 4)) & 3);
  }
}

void NetMsg_HandlePlacedObjects(DPID, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const int group = r.U8();
  uint8_t map[8];
  for (uint8_t& b : map) b = uint8_t(r.U8());
  if (!r.Ok() || !Playing()) return;
  int index = 0;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (!IsPlacedObject(sb, false)) continue;
    const int k = index++ - 64 * group;
    if (k < 0) continue;
    if (k >= 64) break;
    // The map only takes objects away: a set bit changes nothing, even if the object is absent
    // here.
    if (map[k / 8] >> (k % 8) & 1) continue;
    // An object already gone is left alone, so a repeated map does not hide a pickup or reset a
    // light twice.
    if (!PlacedObjectPresent(sb)) continue;
    if (sb->BehaviourType == 39)
      Pickup_Hide(sb);
    else
      PlacedLight_NetReset(sb);
  }
}

void NetMsg_HandlePickupTaken(DPID, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const StrategyBlockName name = ReadName(r);
  if (!r.Ok() || !Playing()) return;
  StrategyBlock* pickup = Multiplayer_FindObjectByName(&name);
  if (!pickup || pickup->BehaviourType != 39 || !pickup->DataPtr) return;
  if (pickup->DynPtr) {
    // Sound 38 serves the kinds without one of their own. A pickup without dynamics has no
    // position to play at and goes silently, but its respawn timer still starts below.
    int sound = 38;
    switch (static_cast<const InanimateData*>(pickup->DataPtr)->Kind) {
      case 2: sound = 117; break;
      case 3: sound = 118; break;
      case 5: sound = 119; break;
      case 15: sound = 120; break;
      default: break;
    }
    GameSound_Start(sound, "d", &pickup->DynPtr->Position);
  }
  Pickup_StartRespawnTimer(pickup);
}

void NetMsg_HandleGhostPickedUp(DPID, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const DPID owner = r.I32();
  const int32_t id = r.I32();
  // Only the owner holds the real object, so other machines stop here.
  if (!r.Ok() || !Playing() || owner != LocalDPID) return;
  StrategyBlock* object = Multiplayer_FindLocalObjectById(id);
  if (object && object->BehaviourType == 39) Pickup_Taken(object);
}

void NetMsg_HandleDroppedWeapon(DPID, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const StrategyBlockName name = ReadName(r);
  const Vector at = r.Position();
  const int32_t kind = r.I32();
  // The kind comes off the wire, so it is checked against the number of weapon templates before a
  // pickup is made from it.
  if (!r.Ok() || !Playing() || kind < 0 || kind >= NumWeaponTemplates) return;
  Pickup_MakeForDroppedWeapon(&at, kind, &name);
}

void NetMsg_HandleGhostIgnited(DPID sender, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const DPID owner = r.I32();
  const int32_t id = r.I32();
  if (!r.Ok() || !Playing() || owner != LocalDPID) return;
  StrategyBlock* object = Multiplayer_FindLocalObjectById(id);
  if (!object) return;
  // Sets the lowest status bit and leaves the others as they are.
  object->Damage.Status |= 1;
  // For the id -1 the local player's status is set as well: the sender is kept as the igniter and
  // the burn timer is set to 20 in fixed point.
  if (id == -1 && PlayerStatusPtr) {
    IgniterDPID = sender;
    PlayerStatusPtr->BurnTimer = 20 * ONE_FIXED;
  }
  // stand-in: a creature's igniter is kept by the creature, which brings
  // the field.
}

namespace {
// A received effect is made with its report off, so it does not echo.
struct EffectsQuiet {
  // Filled before the constructor's body runs, so it holds the value from before the flag was set.
  // The destructor puts that back, so one of these inside another does not switch reports on too
  // early.
  int32_t Was = NetEffectReportsOff;
  EffectsQuiet() { NetEffectReportsOff = 1; }
  ~EffectsQuiet() { NetEffectReportsOff = Was; }
};
}  // namespace

void NetMsg_HandleDecal(DPID, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const int32_t kind = r.I32();
  const Vector centre = r.Position();
  const Vector normal = r.Position();
  const int32_t module = r.I32();
  if (!r.Ok() || !Playing() || kind < 0 || kind >= NumDecalKinds || module < 0 || module >= ModuleVisibilityCount)
    return;
  // Must stay alive until the decal has been placed, because placing it may call NetMsg_AddDecal,
  // which this keeps quiet.
  EffectsQuiet quiet;
  Decal_Place(kind, &normal, &centre, module);
}

void NetMsg_HandleExplosion(DPID, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const int32_t kind = r.I32();
  const Vector at = r.Position();
  if (!r.Ok() || !Playing() || kind < 0 || kind > 7) return;
  EffectsQuiet quiet;
  Explosion_Make(&at, kind);
}

void NetMsg_HandleParticleBurst(DPID, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const Vector at = r.Position();
  const int32_t seed = r.I32();
  // Seed 0 would draw a burst of the receiver's own and send it on.
  if (!r.Ok() || !Playing() || seed == 0) return;
  EffectsQuiet quiet;
  Particles_MakeSeededBurst(&at, seed);
}

void NetMsg_HandleLineEffect(DPID, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const int32_t kind = r.I32();
  const Vector a = r.Position();
  const Vector b = r.Position();
  if (!r.Ok() || !Playing() || (kind != 3 && kind != 4)) return;
  EffectsQuiet quiet;
  Particles_MakeFlashBurst(&a, &b, kind);
}

void NetMsg_HandleCreatureVoice(DPID, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const int bits = r.U8();
  const int32_t value = r.I32();
  const Vector at = r.Position();
  if (!r.Ok() || !Playing()) return;
  EffectsQuiet quiet;
  // Undoes the packing in NetMsg_AddOzrakVoice: row 2 with voice kind 5 travels as 133, and 133 >>
  // 6 is 2 while 133 & 63 is 5.
  Voice_PlayOzrak(bits >> 6, bits & 63, value, nullptr, &at);
}

void NetMsg_HandleSound(DPID, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const int32_t sound = r.I32();
  const Vector at = r.Position();
  const int flag = r.U8();
  // Sound numbers outside 0 to 800 are dropped before they reach the player of sounds.
  if (!r.Ok() || !Playing() || sound < 0 || sound > 800) return;
  EffectsQuiet quiet;
  NetGhost_PlaySoundAt(sound, &at, flag);
}
