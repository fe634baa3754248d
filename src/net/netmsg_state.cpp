// Player and object states: what each machine tells the others of the
// objects it owns every frame, and how the others' ghosts follow them.
#include <cstdlib>
#include <cstring>

#include "kez/bh_inanimate.h"
#include "kez/bh_projectile.h"
#include "kez/bh_sentry.h"
#include "kez/hmodel_surgery.h"
#include "engine/dblocks.h"
#include "kez/dynblocks.h"
#include "kez/dynamics.h"
#include "kez/gameflow.h"
#include "kez/gamesound.h"
#include "kez/hits.h"
#include "kez/player.h"
#include "kez/player_damage.h"
#include "kez/scream.h"
#include "kez/strategy.h"
#include "kez/weapons.h"
#include "net/gametypes.h"
#include "net/ghost_anim.h"
#include "net/ghosts.h"
#include "net/mp_display.h"
#include "net/netmsg_block.h"
#include "npc/bh_ais.h"
#include "npc/bh_gener.h"
#include "npc/bh_ozrak.h"
#include "win95/random.h"

namespace {

// The reference of the throttled player state: the last full state's.
struct FullStateReference {
  Vector Position;
  Euler Orientation;
  Fixed Time;
  int32_t Weapon;
  Euler LastSentOrientation;
};
FullStateReference LastFull;

constexpr Fixed QuarterSecond = ONE_FIXED / 4;

PlayerStatus* Player() { return PlayerStatusPtr; }

NetPlayerSlot* SlotOf(DPID id) {
  const int index = Multiplayer_FindSlotById(id);
  return index < 0 ? nullptr : &NetGame.Slots[index];
}

const WeaponSlot* CurrentWeaponSlot() {
  PlayerStatus* p = Player();
  if (!p || p->CurrentSlot < 0 || p->CurrentSlot >= NumWeaponSlots) return nullptr;
  return &p->Slots[p->CurrentSlot];
}

int CurrentWeaponId() {
  const WeaponSlot* s = CurrentWeaponSlot();
  return s ? s->WeaponId : -1;
}

bool PlayerAlive() { return Player() && (Player()->Status & PlayerStatus_Alive); }

int CloakLevel() {
  PlayerStatus* p = Player();
  if (!p || !(p->CloakBits & PlayerCloak_On)) return 0;
  return p->CloakEffectiveness < 0 ? 0 : p->CloakEffectiveness > 65535 ? 65535 : p->CloakEffectiveness;
}

bool DiscThrown() {
  const WeaponSlot* s = CurrentWeaponSlot();
  return Kez.PlayerSpecies == 1 && s && s->WeaponId == 15 && s->PrimaryRounds == 0;
}

// Bytes 27 and 28 of a full state (4 and 5 of a short one): the primary and
// secondary firing states of a living player; the two pistols name each
// pistol instead.
void FiringBytes(int* primary, int* secondary) {
  const WeaponSlot* s = CurrentWeaponSlot();
  const bool alive = PlayerAlive();
  *primary = *secondary = 0;
  if (!s || !alive) return;
  if (s->WeaponId == 24) {
    const int f = Multiplayer_LocalWeaponFiring();
    *primary = f == 1;
    *secondary = f == 2;
    return;
  }
  *primary = s->State == 1;
  *secondary = s->State == 4;
}

Fixed ElevationOf(const PlayerStatus* p) { return p ? p->ViewPitch : 0; }

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

bool SameEuler(const Euler& a, const Euler& b) {
  return ((a.x ^ b.x) & 4095) >> 4 == 0 && ((a.y ^ b.y) & 4095) >> 4 == 0 && ((a.z ^ b.z) & 4095) >> 4 == 0;
}

// A one-shot event of an object update: the event while the bit is set,
// which sending clears; else 0.
int TakeOnce(uint32_t* flags, uint32_t bit, int event) {
  if (!(*flags & bit)) return 0;
  *flags &= ~bit;
  return event;
}

int AnimationCode() {
  switch (Kez.PlayerSpecies) {
    case 0: return Multiplayer_MarineSequenceCode();
    case 1: return Multiplayer_VorrakSequenceCode();
    default: return Multiplayer_OzrakSequenceCode();
  }
}

// In a network game the taunt asked for (-1) starts its two seconds only
// once the others are told its code; any other code ends it.
void FollowTauntCode(PlayerStatus* p, int code) {
  if (!p) return;
  const int tauntCode = Kez.PlayerSpecies == 0 ? 14 : Kez.PlayerSpecies == 1 ? 13 : 22;
  if (code != tauntCode)
    p->TauntTimer = 0;
  else if (p->TauntTimer == -1)
    p->TauntTimer = 2 * ONE_FIXED;
}

void AddFullPlayerState(StrategyBlock* player) {
  PlayerStatus* p = Player();
  DynBlock* dyn = player->DynPtr;
  NetMsgWriter w(UnreliableBlock, NetMsg_PlayerState, NetMsg_BaseSize(NetMsg_PlayerState));
  if (!w.Ok()) return;
  const int weapon = CurrentWeaponId();
  const bool alive = PlayerAlive();
  const int firing = Multiplayer_LocalWeaponFiring();
  int primary, secondary;
  FiringBytes(&primary, &secondary);
  const WeaponSlot* slot = CurrentWeaponSlot();
  const int mayRespawn = alive ? 1 : Multiplayer_CanRespawn();
  w.U8((NetGame.Species & 3) | (NetGame.NextSpecies & 3) << 2 | (NetGame.CharacterSubtype & 15) << 4);
  w.PositionAndOrientation(dyn->Position, dyn->Angles);
  const int code = AnimationCode();
  FollowTauntCode(p, code);
  w.U8(code);
  w.U8(weapon);
  w.U16(unsigned(CloakLevel()));
  w.I16(ElevationOf(p));
  w.U8(firing);
  w.U8(primary);
  w.U8(secondary);
  w.U8(alive);
  w.U8(player->Damage.Status & 1);
  w.U8(DiscThrown());
  w.U8(mayRespawn);
  w.U8(p && p->Crouched ? 1 : 0);  // a spectator's eye follows the crouch
  w.U8(weapon == 24 ? firing != 0 : weapon == 22 && slot && (slot->State == 1 || slot->State == 4));
  // The hit sound: the Vorrak's own code, else the player's last voice.
  const int hitSound = NetGame.PendingHitSound >= 0 ? NetGame.PendingHitSound : NetPlayerVoice;
  w.U8(hitSound < 0 || hitSound > 31 ? 31 : hitSound);
  NetGame.PendingHitSound = NetPlayerVoice = -1;
  w.U8(p && p->SpawnProtection > 0);
  w.U8(dyn->Flags >> 1 & 1);
  w.I16(dyn->Velocity.x / 100);
  w.I16(dyn->Velocity.y / 100);
  w.I16(dyn->Velocity.z / 100);
  w.U8(NetLandingSoundPending);
  NetLandingSoundPending = 0;
  if (NetPlayerSlot* own = SlotOf(LocalDPID)) {
    own->Species = NetGame.NextSpecies & 3;
    own->Flags = uint8_t((alive ? NetSlot_Alive : 0) | (mayRespawn ? NetSlot_MayRespawn : 0));
  }
}

}  // namespace

// ------------------------------------------------------------- builders

int Multiplayer_LocalWeaponFiring() {
  const WeaponSlot* s = CurrentWeaponSlot();
  if (!s || s->WeaponId < 0 || s->WeaponId >= NumWeaponTemplates) return 0;
  // A weapon without a HUD model is never shown, so neither is its flash.
  if (!WeaponTemplates[s->WeaponId].HudShapeName) return 0;
  switch (s->WeaponId) {
    case 24: return s->State == 1 ? 1 : s->State == 4 ? 2 : 0;
    case 22: return s->State == 1 || s->State == 4;
    case 0: case 1: case 2: case 7: case 12: case 13: case 23: return s->State == 1;
    default: return 0;
  }
}

void NetMsg_AddPlayerState(StrategyBlock* player) {
  if (NetGame.State != 2 || !player || !player->DynPtr) return;
  NetGame.Species = Kez.PlayerSpecies;
  const DynBlock* dyn = player->DynPtr;
  const Vector& imp = dyn->Impulse;
  const bool throttle = ExtrapolateMovement && NetGame.SendInterval &&
                        Fixed(uint32_t(PlayerStateClock) - uint32_t(LastFull.Time)) < QuarterSecond && imp.x == 0 && imp.y == 0 && imp.z == 0 &&
                        Vector_Distance(&dyn->Position, &LastFull.Position) < 101 &&
                        CurrentWeaponId() == LastFull.Weapon;
  if (throttle) {
    NetMsg_AddPlayerStateShort(player);
    return;
  }
  AddFullPlayerState(player);
  LastFull = {dyn->Position, dyn->Angles, PlayerStateClock, CurrentWeaponId(), dyn->Angles};
}

void NetMsg_AddPlayerStateShort(StrategyBlock* player) {
  if (NetGame.State != 2 || !player || !player->DynPtr) return;
  const Euler& e = player->DynPtr->Angles;
  const bool turned = !SameEuler(e, LastFull.LastSentOrientation);
  const int type = turned ? NetMsg_PlayerStateTurn : NetMsg_PlayerStateShort;
  NetMsgWriter w(UnreliableBlock, type, NetMsg_BaseSize(type));
  if (!w.Ok()) return;
  int primary, secondary;
  FiringBytes(&primary, &secondary);
  const bool alive = PlayerAlive();
  const int mayRespawn = alive ? 1 : Multiplayer_CanRespawn();
  w.I16(ElevationOf(Player()));
  w.U8(Multiplayer_LocalWeaponFiring());
  w.U8(primary);
  w.U8(secondary);
  w.U8(alive);
  w.U8((player->Damage.Status & 1) | (DiscThrown() ? 2 : 0) | (mayRespawn ? 4 : 0));
  const int cloak = CloakLevel();
  w.U8(cloak >= 65535 ? 255 : cloak / 256);
  if (turned) {
    w.Orientation(e);
    LastFull.LastSentOrientation = e;
  }
}

void NetMsg_AddObjectUpdate(StrategyBlock* object) {
  if (NetGame.State != 2 || !object || !object->DynPtr) return;
  const int type = object->BehaviourType;
  NetMsgWriter w(type == 32 ? ReliableBlock : UnreliableBlock, NetMsg_ObjectUpdate,
                 NetMsg_BaseSize(NetMsg_ObjectUpdate));
  if (!w.Ok()) return;
  w.PositionAndOrientation(object->DynPtr->Position, object->DynPtr->Angles);
  w.ObjectId(object);
  w.U8(type);
  int sub1 = 255, sub2 = 0, event = 0;
  void* data = object->DataPtr;
  switch (data ? type : 0) {
    case 39: {
      auto* d = static_cast<InanimateData*>(data);
      sub1 = d->Kind & 255;
      sub2 = d->Subtype & 255;
      break;
    }
    case 34: {
      auto* d = static_cast<DiscData*>(data);
      event = d->State & DiscState_Stuck ? 1 : TakeOnce(&d->State, DiscState_Bounced, 2);
      break;
    }
    case 69:
      event = TakeOnce(&static_cast<SkeeterDiscData*>(data)->Flags, SkeeterFlag_Bounced, 2);
      break;
    case 42:
      event = TakeOnce(&static_cast<FlareData*>(data)->Flags, FlareFlag_StuckEvent, 1);
      break;
    case 27:
    case 47:
      event = static_cast<ProjectileData*>(data)->Flag != 0;
      break;
    default:
      break;
  }
  w.U8(sub1);
  w.U8(sub2);
  w.U8(event);
}

void NetMsg_AddObjectRemoved(StrategyBlock* object) {
  if (NetGame.State != 2 || !object) return;
  NetMsgWriter w(ReliableBlock, NetMsg_ObjectRemoved, NetMsg_BaseSize(NetMsg_ObjectRemoved));
  w.ObjectId(object);
}

namespace {
void AddSentryState(StrategyBlock* sentry) {
  if (!sentry->DynPtr) return;
  NetMsgWriter w(UnreliableBlock, NetMsg_SentryState, NetMsg_BaseSize(NetMsg_SentryState));
  if (!w.Ok()) return;
  w.PositionAndOrientation(sentry->DynPtr->Position, sentry->DynPtr->Angles);
  w.ObjectId(sentry);
  const auto* d = static_cast<const SentryGunStatus*>(sentry->DataPtr);
  w.U8((d && d->MuzzleFlash ? 1 : 0) | (d && d->State != 0 ? 2 : 0));
}
}  // namespace

void NetMsg_AddAimPoint(const Vector* point, const Vector* direction, const DisplayBlock* target) {
  if (NetGame.State != 2 || !point || !direction) return;
  NetMsgWriter w(ReliableBlock, NetMsg_AimPoint, NetMsg_BaseSize(NetMsg_AimPoint));
  if (!w.Ok()) return;
  Matrix m;
  MakeOrientationFromDirection(direction, &m);
  Euler e;
  Matrix_ToEuler(&m, &e);
  w.PositionAndOrientation(*point, e);
  int32_t aimed = 0;
  if (target && target->Strategy) {
    int32_t sub1, sub2;
    const int32_t kind = NetGhost_Kind(target->Strategy, &sub1, &sub2);
    const auto* g = static_cast<const NetGhostData*>(target->Strategy->DataPtr);
    if (NetGhost_IsPlayerKind(kind) && g && g->ObjectId == -1) aimed = g->Owner;
  }
  w.I32(aimed);
}

void NetMsg_AddCreatureState(StrategyBlock* creature) {
  if (NetGame.State != 2 || !creature || !creature->DynPtr || creature->BehaviourType != 4) return;
  auto* c = static_cast<OzrakStatus*>(creature->DataPtr);
  if (!c) return;
  const DynBlock* dyn = creature->DynPtr;
  const int32_t speed = Clamp(Vector_ApproxLength(&dyn->Velocity), 0, 65535);
  // The facing the receiver reads its velocity along.
  Matrix m;
  Matrix_FromEuler(&dyn->Angles, &m);
  const Vector facing{m.m31, m.m32, m.m33};
  const Vector& imp = dyn->Impulse;
  if (ExtrapolateMovement && NetGame.SendInterval &&
      Fixed(uint32_t(PlayerStateClock) - uint32_t(c->NetSentTime)) < QuarterSecond && imp.x == 0 && imp.y == 0 &&
      imp.z == 0 && std::abs(speed - c->NetSentSpeed) <= 500 && Vector_Dot(&facing, &c->NetSentFacing) >= 64000)
    return;
  c->NetSentTime = PlayerStateClock;
  c->NetSentSpeed = speed;
  c->NetSentFacing = facing;
  NetMsgWriter w(UnreliableBlock, NetMsg_CreatureState, NetMsg_BaseSize(NetMsg_CreatureState));
  if (!w.Ok()) return;
  w.ObjectId(creature);
  w.PositionAndOrientation(dyn->Position, dyn->Angles);
  w.U8(c->Model.SequenceType);
  w.U8(c->Model.SequenceSubtype);
  w.U16(c->Model.SequenceLength == -1 ? 65535u : unsigned(c->Model.SequenceLength >> 8));
  w.U8(creature->Damage.Status & 1);
  w.U8(c->Kind);
  w.U16(unsigned(speed));
  w.U8(dyn->Flags >> 1 & 1);
}

void NetMsg_AddCreatureSequence(StrategyBlock* creature, int type, int subtype, Fixed length, Fixed tween) {
  if (NetGame.State != 2 || !creature) return;
  NetMsgWriter w(ReliableBlock, NetMsg_CreatureSequence, NetMsg_BaseSize(NetMsg_CreatureSequence));
  w.ObjectId(creature);
  w.U8(type);
  w.U8(subtype);
  w.U16(length == -1 ? 65535u : unsigned(length >> 8));
  w.U16(tween == -1 ? 65535u : unsigned(tween >> 8));
}

void NetMsg_AddNpcKilled(StrategyBlock* creature, int32_t deathCode, Fixed lifetime, Fixed impact,
                         const DamageProfile* profile) {
  if (NetGame.State != 2 || !creature) return;
  const auto* c = creature->BehaviourType == 4 ? static_cast<const OzrakStatus*>(creature->DataPtr) : nullptr;
  const int species = c ? Clamp(c->Kind, 0, 2) : 0;
  NetPlayerSlot* killerSlot = nullptr;
  if (int s = Multiplayer_FindSlotById(LastAttackerDPID); s >= 0) killerSlot = &NetGame.Slots[s];
  const DPID killer = killerSlot ? LastAttackerDPID : DPID_None;
  if (killerSlot) ++killerSlot->NpcKills[species];
  AiLimit_NoteNpcKilled();
  const int glyph = Multiplayer_WeaponGlyph(profile);
  Multiplayer_ShowNpcKillText(killer, species, glyph);
  NetMsgWriter w(ReliableBlock, NetMsg_NpcKilled, NetMsg_BaseSize(NetMsg_NpcKilled));
  w.ObjectId(creature);
  w.I32(deathCode);
  w.I32(lifetime);
  w.I32(impact);
  w.I32(killer);
  w.I32(killerSlot ? killerSlot->NpcKills[species] : 0);
  w.U8(species);
  w.U8(glyph);
}

void NetMsg_AddCreaturePlaced(StrategyBlock* creature, int moduleIndex, int secondIndex, int flag) {
  if (NetGame.State != 2 || !creature) return;
  const auto* c = creature->BehaviourType == 4 ? static_cast<const OzrakStatus*>(creature->DataPtr) : nullptr;
  NetMsgWriter w(ReliableBlock, NetMsg_CreaturePlaced, NetMsg_BaseSize(NetMsg_CreaturePlaced));
  w.ObjectId(creature);
  w.U16(unsigned(moduleIndex));
  w.U16(unsigned(secondIndex));
  w.U8(flag);
  w.U8(c ? c->Kind : 0);
}

void NetMsg_AddHierarchyChange(StrategyBlock* object, Fixed sectionLoss, int32_t seed) {
  if (NetGame.State != 2 || !object) return;
  NetMsgWriter w(ReliableBlock, NetMsg_CorpseSection, NetMsg_BaseSize(NetMsg_CorpseSection));
  w.ObjectId(object);
  w.I32(sectionLoss);
  w.I32(seed);
}

void NetMsg_AddCorpseDeath(int sequence, StrategyBlock* corpse) {
  if (NetGame.State != 2 || !corpse) return;
  NetMsgWriter w(ReliableBlock, NetMsg_CorpseDeath, NetMsg_BaseSize(NetMsg_CorpseDeath));
  w.ObjectId(corpse);
  w.I32(sequence);
}

void NetMsg_AddFrameObjects() {
  if (NetGame.State != 2) return;
  NetMsg_AddFrameTime();
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    switch (sb->BehaviourType) {
      case 1: case 2: case 3:
        NetMsg_AddPlayerState(sb);
        break;
      case 4:
        if (sb->DisplayPtr) NetMsg_AddCreatureState(sb);
        break;
      case 19:
        AddSentryState(sb);
        break;
      case 39: {
        const auto* d = static_cast<const InanimateData*>(sb->DataPtr);
        if (d && d->FromDisc) NetMsg_AddObjectUpdate(sb);
        break;
      }
      case 42: {
        const auto* d = static_cast<const FlareData*>(sb->DataPtr);
        if (!sb->DynPtr) break;
        if (!(sb->DynPtr->Flags & DynFlag_Frozen) || (d && (d->Flags & FlareFlag_Stuck))) NetMsg_AddObjectUpdate(sb);
        break;
      }
      case 27: case 29: case 31: case 33: case 34: case 35: case 41: case 43: case 44: case 47: case 48: case 57:
      case 69: case 70:
        NetMsg_AddObjectUpdate(sb);
        break;
      default:
        break;
    }
  }
}

int NetMsg_ObjectUpdateKind(int behaviourType) {
  switch (behaviourType) {
    case 27: case 29: case 31: case 32: case 33: case 34: case 35: case 39: case 41: case 42: case 43: case 44:
    case 47: case 48: case 57: case 69: case 70:
      return behaviourType;
    default:
      return -1;
  }
}

void NetMsg_ResetStateThrottle() { LastFull = FullStateReference{{}, {}, 0, -1, {}}; }

// ------------------------------------------------------------- handlers

namespace {

bool Spectating(DPID sender) { return SpectatorView && SpectatedDPID == sender; }

int GhostKindOfSpecies(int species) { return species + GhostKind_Marine; }

// The ghost's extrapolation restarts when its velocity jumps; its time base
// is the sender's play time.
void FollowVelocity(StrategyBlock* ghost, const Vector& velocity, int32_t jump, DPID sender) {
  auto* g = static_cast<NetGhostData*>(ghost->DataPtr);
  Vector diff;
  Vector_Sub(&velocity, &g->ReceivedVelocity, &diff);
  if (Vector_ApproxLength(&diff) > jump) g->ExtrapolationTime = -ONE_FIXED;
  g->ReceivedVelocity = velocity;
  if (ghost->DynPtr) ghost->DynPtr->Velocity = velocity;
  if (const NetPlayerSlot* slot = SlotOf(sender)) {
    if (slot->PlayTime < g->OwnerPlayTimeAtUpdate)
      g->ExtrapolationTime = -ONE_FIXED;
    else
      g->ExtrapolationTime -= slot->PlayTime - g->OwnerPlayTimeAtUpdate;
    g->OwnerPlayTimeAtUpdate = slot->PlayTime;
  }
}

// Gravity along the ghost's own down axis while world gravity is off.
void FollowGravity(StrategyBlock* ghost, int worldGravity) {
  DynBlock* dyn = ghost->DynPtr;
  if (!dyn) return;
  dyn->Flags = worldGravity ? dyn->Flags | DynFlag_WorldGravity : dyn->Flags & ~DynFlag_WorldGravity;
  if (worldGravity || dyn->GravityDirection.x != 0 || dyn->GravityDirection.z != 0 ||
      dyn->GravityDirection.y != ONE_FIXED)
    return;
  Matrix m;
  Matrix_FromEuler(&dyn->Angles, &m);
  dyn->GravityDirection = {m.m21, m.m22, m.m23};
  dyn->Impulse = {};
}

}  // namespace

void NetMsg_HandlePlayerState(DPID sender, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const int type = m[0];
  NetPlayerSlot* slot = SlotOf(sender);
  Vector pos{};
  Euler e{};
  int bits = 0, code = 0, weapon = -1, cloak = 0, elevation = 0, firing = 0, primary = 0, secondary = 0;
  int alive = 0, burning = 0, disc = 0, mayRespawn = 0, status = 0, weaponFiring = 0, hitSound = 31;
  int invulnerable = 0, worldGravity = 0, landing = 0;
  Vector velocity{};
  if (type == NetMsg_PlayerState) {
    bits = r.U8();
    r.PositionAndOrientation(&pos, &e);
    code = r.U8();
    weapon = r.U8();
    cloak = int(r.U16());
    elevation = r.I16();
    firing = r.U8();
    primary = r.U8();
    secondary = r.U8();
    alive = r.U8();
    burning = r.U8();
    disc = r.U8();
    mayRespawn = r.U8();
    status = r.U8();
    weaponFiring = r.U8();
    hitSound = r.U8();
    invulnerable = r.U8();
    worldGravity = r.U8();
    velocity.x = r.I16() * 100;
    velocity.y = r.I16() * 100;
    velocity.z = r.I16() * 100;
    landing = r.U8();
    if (slot) slot->LastPosition = pos;
  } else {
    elevation = r.I16();
    firing = r.U8();
    primary = r.U8();
    secondary = r.U8();
    alive = r.U8();
    const int flags = r.U8();
    burning = flags & 1;
    disc = flags >> 1 & 1;
    mayRespawn = flags >> 2 & 1;
    cloak = r.U8() * 256;
    if (type == NetMsg_PlayerStateTurn) e = r.Orientation();
  }
  if (!r.Ok() || NetGame.State != 2 || !slot) return;
  slot->Flags = uint8_t((alive ? NetSlot_Alive : 0) | (mayRespawn ? NetSlot_MayRespawn : 0));
  if (type == NetMsg_PlayerState) {
    // Species 3 names no table row: the slot keeps its own.
    if ((bits >> 2 & 3) < 3) slot->Species = bits >> 2 & 3;
    if ((bits >> 4) <= 8) slot->CharacterSubtype = bits >> 4;
  }
  StrategyBlock* ghost = NetGhost_Find(sender, -1);
  const int species = bits & 3;
  if (type == NetMsg_PlayerState && species > 2) return;
  if (ghost && type == NetMsg_PlayerState) {
    if (NetGhost_Kind(ghost, nullptr, nullptr) != GhostKindOfSpecies(species)) {
      NetGhost_Remove(ghost);
      return;
    }
  }
  if (ghost && !Spectating(sender) && SpectatedDPID == DPID_None && ghost->DisplayPtr)
    ghost->DisplayPtr->Flags &= ~DBFlag_NotDrawn;
  const int shownFiring = Spectating(sender) ? 0 : firing;
  if (!ghost) {
    if (type != NetMsg_PlayerState || !alive) return;
    ghost = NetGhost_Create(sender, -1, GhostKindOfSpecies(species), 0, 0, &pos, &e);
    if (!ghost) return;
    NetGhost_SetWeaponAndElevation(ghost, weapon, elevation);
    NetGhost_UpdateMuzzleFlash(ghost, shownFiring);
    NetGhost_UpdateWeaponSound(ghost, weapon, primary, secondary);
    NetGhost_SetVorrakCloak(ghost, cloak);
    NetGhost_SetBurning(ghost, burning);
  } else {
    if (!alive && slot->Species == 2) {
      NetGhost_Remove(ghost);
      return;
    }
    auto* g = static_cast<NetGhostData*>(ghost->DataPtr);
    NetGhost_SetWeaponAndElevation(ghost, type == NetMsg_PlayerState ? weapon : g->Weapon, elevation);
    if (type == NetMsg_PlayerState)
      NetGhost_Update(ghost, &pos, &e, code, weaponFiring);
    else if (type == NetMsg_PlayerStateTurn && ghost->DynPtr)
      NetGhost_Update(ghost, &ghost->DynPtr->Position, &e, -1, 0);
    NetGhost_UpdateMuzzleFlash(ghost, shownFiring);
    if (type == NetMsg_PlayerState) NetGhost_UpdateWeaponSound(ghost, weapon, primary, secondary);
    NetGhost_SetVorrakCloak(ghost, cloak);
    NetGhost_SetBurning(ghost, burning);
    if (disc) NetGhost_ShowDisc(ghost, 1);
  }
  if (type == NetMsg_PlayerState && alive) {
    auto* g = static_cast<NetGhostData*>(ghost->DataPtr);
    g->Flags = invulnerable ? g->Flags | GhostFlag_Invulnerable : g->Flags & ~GhostFlag_Invulnerable;
    FollowVelocity(ghost, velocity, 1000, sender);
    if (g->Kind == GhostKind_Ozrak) FollowGravity(ghost, worldGravity);
    const Vector* at = ghost->DynPtr ? &ghost->DynPtr->Position : nullptr;
    if (hitSound != 31 && at) {
      if (g->Kind == GhostKind_Marine) Voice_PlayMarine(hitSound, 0, 0, nullptr, at);
      if (g->Kind == GhostKind_Vorrak) {
        if (hitSound == 9)
          GameSound_Start(49, "d", at);
        else
          Voice_PlayVorrak(hitSound, 0, 0, nullptr, at);
      }
      if (g->Kind == GhostKind_Ozrak) Voice_PlayOzrak(hitSound, 0, 0, nullptr, at);
    }
    if (landing && at) {
      if (g->Kind == GhostKind_Marine) GameSound_Start(166, "d", at);
      if (g->Kind == GhostKind_Vorrak) GameSound_Start(167, "d", at);
    }
  }
  if (Spectating(sender) && type == NetMsg_PlayerState) {
    if (StrategyBlock* own = Dynamics_PlayerObject(); own && own->DynPtr) {
      own->DynPtr->Position = own->DynPtr->PrevPosition = pos;
      own->DynPtr->Angles = e;
    }
    if (PlayerStatusPtr) {
      PlayerStatusPtr->ViewPitch = elevation;
      PlayerStatusPtr->Crouched = status != 0;
    }
    if (ghost->DisplayPtr) ghost->DisplayPtr->Flags |= DBFlag_NotDrawn;
  }
}

void NetMsg_HandleObjectUpdate(DPID sender, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  Vector pos;
  Euler e;
  r.PositionAndOrientation(&pos, &e);
  const int32_t id = r.I32();
  const int type = r.U8();
  const int sub1 = r.U8(), sub2 = r.U8(), event = r.U8();
  if (!r.Ok() || NetGame.State != 2) return;
  if (NetMsg_ObjectUpdateKind(type) < 0) return;
  StrategyBlock* ghost = NetGhost_Find(sender, id);
  if (!ghost) {
    if (type == 57) return;
    ghost = NetGhost_Create(sender, id, type, sub1, sub2, &pos, &e);
    if (ghost && type == 34) NetGhost_ShowDisc(NetGhost_Find(sender, -1), 0);
    return;
  }
  if (event && ghost->DynPtr) {
    const Vector* at = &ghost->DynPtr->Position;
    const int pitch = int(Random_Next() % 512) - 255;
    const auto* g = static_cast<const NetGhostData*>(ghost->DataPtr);
    switch (g->Kind) {
      case 34:
        if (event == 1) NetGhost_DiscToPickup(ghost);
        if (event == 2) GameSound_Start(133, "dp", at, pitch);
        break;
      case 69:
        if (event == 2) GameSound_Start(188, "dp", at, pitch);
        break;
      case 42:
        if (g->SoundHandles[0] == -1) GameSound_Start(113, "d", at);
        break;
      case 27:
      case 47:
        GameSound_Start(112, "dp", at, pitch);
        break;
      default:
        break;
    }
  }
  NetGhost_Update(ghost, &pos, &e, -1, 0);
}

void NetMsg_HandleObjectRemoved(DPID sender, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const int32_t id = r.I32();
  if (!r.Ok() || NetGame.State != 2) return;
  if (StrategyBlock* ghost = NetGhost_Find(sender, id)) NetGhost_Remove(ghost);
}

void NetMsg_HandleSentryState(DPID sender, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  Vector pos;
  Euler e;
  r.PositionAndOrientation(&pos, &e);
  const int32_t id = r.I32();
  const int bits = r.U8();
  if (!r.Ok() || NetGame.State != 2) return;
  StrategyBlock* ghost = NetGhost_Find(sender, id);
  if (ghost)
    NetGhost_Update(ghost, &pos, &e, -1, 0);
  else
    ghost = NetGhost_Create(sender, id, 19, 255, 0, &pos, &e);
  if (!ghost) return;
  NetGhost_SetSentryMuzzleFlash(ghost, bits & 1);
  NetGhost_SetSentryFiringSound(ghost, bits & 1);
}

void NetMsg_HandleAimPoint(DPID sender, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  Vector point;
  Euler e;
  r.PositionAndOrientation(&point, &e);
  const DPID aimed = r.I32();
  const int index = Multiplayer_FindSlotById(sender);
  if (!r.Ok() || NetGame.State != 2 || index < 0) return;
  NetAimRecord& aim = NetGame.Slots[index].Aim;
  Matrix rot;
  Matrix_FromEuler(&e, &rot);
  static constexpr Vector Offsets[3] = {{0, -50, 0}, {43, 25, 0}, {-43, 25, 0}};
  aim.Point = point;
  for (int i = 0; i < 3; ++i) {
    Vector v = Offsets[i];
    Vector_Rotate(&v, &rot);
    Vector_Add(&point, &v);
    aim.Dots[i] = v;
  }
  aim.Target = aimed;
}

void NetMsg_HandleCreatureState(DPID sender, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const int32_t id = r.I32();
  Vector pos;
  Euler e;
  r.PositionAndOrientation(&pos, &e);
  const int seqType = r.U8(), seqSub = r.U8();
  const unsigned length = r.U16();
  const int burning = r.U8(), kind = r.U8();
  const int speed = int(r.U16());
  const int worldGravity = r.U8();
  if (!r.Ok() || NetGame.State != 2 || kind > 2) return;
  StrategyBlock* ghost = NetGhost_Find(sender, id);
  if (!ghost) {
    ghost = NetGhost_Create(sender, id, GhostKind_Creature, 255, kind, &pos, &e);
    if (!ghost) return;
  } else {
    NetGhost_SetBurning(ghost, burning);
    NetGhost_MoveCreature(ghost, &pos, &e, seqType, seqSub, length == 65535 ? -1 : int32_t(length << 8));
  }
  if (Multiplayer_FindSlotById(sender) < 0) return;
  Matrix rot;
  Matrix_FromEuler(&e, &rot);
  Vector velocity = {Fixed_Mul(rot.m31, speed), Fixed_Mul(rot.m32, speed), Fixed_Mul(rot.m33, speed)};
  FollowVelocity(ghost, velocity, 1500, sender);
  FollowGravity(ghost, worldGravity);
}

void NetMsg_HandleCreatureSequence(DPID sender, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const int32_t id = r.I32();
  const int type = r.U8(), subtype = r.U8();
  const unsigned length = r.U16(), tween = r.U16();
  if (!r.Ok() || NetGame.State != 2) return;
  StrategyBlock* ghost = NetGhost_Find(sender, id);
  if (!ghost) return;
  NetGhost_SetSequence(ghost, type, subtype, length == 65535 ? -1 : int32_t(length << 8),
                       tween == 65535 ? -1 : int32_t(tween << 8));
}

void NetMsg_HandleNpcKilled(DPID sender, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const int32_t id = r.I32();
  const int32_t a = r.I32(), b = r.I32(), c = r.I32();
  const DPID killer = r.I32();
  const int32_t count = r.I32();
  const int species = r.U8() & 3;
  const int glyph = r.U8();
  if (!r.Ok() || NetGame.State != 2 || species > 2) return;
  Multiplayer_ShowNpcKillText(killer, species, glyph);
  if (int s = Multiplayer_FindSlotById(killer); s >= 0) NetGame.Slots[s].NpcKills[species] = count;
  if (StrategyBlock* ghost = NetGhost_Find(sender, id)) NetGhost_KillCreature(ghost, a, b, c);
}

void NetMsg_HandleCreaturePlaced(DPID sender, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const int32_t id = r.I32();
  const int moduleIndex = int(r.U16()), second = int(r.U16());
  const int flag = r.U8(), kind = r.U8();
  if (!r.Ok() || NetGame.State != 2 || kind > 2 || !AIModules || moduleIndex >= NumAIModules) return;
  const AIModule* ai = &AIModules[moduleIndex];
  Vector offset;
  if (flag == 0) {
    if (!FarModuleLocs || second >= FarModuleLocs[moduleIndex].Count || !FarModuleLocs[moduleIndex].Positions) return;
    offset = FarModuleLocs[moduleIndex].Positions[second];
  } else if (flag == 1) {
    if (second >= NumAIModules) return;
    const AIModuleEntry* entry = FarModuleLocs_FindEntry(ai, &AIModules[second]);
    if (!entry) return;
    offset = entry->Position;
  } else {
    return;
  }
  Vector pos = ai->Position;
  Vector_Add(&offset, &pos);
  const Euler none{};
  StrategyBlock* ghost = NetGhost_Find(sender, id);
  if (!ghost) ghost = NetGhost_Create(sender, id, GhostKind_Creature, 255, kind, &pos, &none);
  if (!ghost || !ghost->DynPtr) return;
  auto* g = static_cast<NetGhostData*>(ghost->DataPtr);
  g->Flags |= GhostFlag_Parked;
  DynBlock* dyn = ghost->DynPtr;
  dyn->Position = dyn->PrevPosition = pos;
  dyn->Velocity = dyn->Impulse = {};
  if (ghost->DisplayPtr) {
    DisplayBlock_Free(ghost->DisplayPtr);
    ghost->DisplayPtr = nullptr;
  }
}

void NetMsg_HandleCorpseSection(DPID sender, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const int32_t id = r.I32();
  const int32_t loss = r.I32();
  const int32_t seed = r.I32();
  if (!r.Ok() || NetGame.State != 2) return;
  StrategyBlock* ghost = NetGhost_Find(sender, id);
  if (!ghost || NetGhost_Kind(ghost, nullptr, nullptr) != GhostKind_Corpse) return;
  HModelController* model = ghost->DisplayPtr ? ghost->DisplayPtr->HModel : nullptr;
  if (!model || !model->SectionRoot) return;
  // The section-loss chance the sender cut with, within its range.
  const Fixed chance = Clamp(loss, -ONE_FIXED, ONE_FIXED);
  Random_Seed2(uint32_t(seed));
  if (chance > 0)
    HModel_SeverRandomSections(ghost, model->SectionRoot, chance);
  else if (chance < 0)
    HModel_ZeroRandomHealth(model->SectionRoot, -chance);
}

void NetMsg_HandleCorpseDeath(DPID sender, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  const int32_t id = r.I32();
  const int32_t sequence = r.I32();
  if (!r.Ok() || NetGame.State != 2) return;
  if (StrategyBlock* ghost = NetGhost_Find(sender, id)) NetGhost_PlayDeathSequence(ghost, sequence);
}
