#pragma once
// Game message types, their sizes, and the one writer and reader of a
// message: little-endian fields, positions clamped to +-4100000,
// orientations as Angle >> 4, objects by the second word of their name,
// damage profiles left out when they equal their ammunition's row.
#include <cstddef>
#include <cstdint>

#include "kez/damage.h"
#include "kez/savegame.h"
#include "net/netmsg.h"

struct StrategyBlock;

constexpr int NetMsgTypeCount = 52;

enum NetMsgType : uint8_t {
  NetMsg_GameStatus = 0,
  NetMsg_PlayerChoice = 1,
  NetMsg_Nothing = 2,
  NetMsg_PlayerState = 3,
  NetMsg_PlayerStateShort = 4,
  NetMsg_PlayerStateTurn = 5,
  NetMsg_PlayerKilled = 6,
  NetMsg_Leaving = 7,
  NetMsg_FinalScores = 8,
  NetMsg_ScoreRow = 9,
  NetMsg_Reserved = 10,
  NetMsg_ObjectUpdate = 11,
  NetMsg_GhostDamage = 12,
  NetMsg_ObjectRemoved = 13,
  NetMsg_PickupTaken = 14,
  NetMsg_InanimateDamage = 15,
  NetMsg_InanimateDestroyed = 16,
  NetMsg_OperateSwitch = 17,
  NetMsg_LiftState = 18,
  NetMsg_LiftRequest = 19,
  NetMsg_SentryState = 20,
  NetMsg_Decal = 21,
  NetMsg_Chat = 22,
  NetMsg_Explosion = 23,
  NetMsg_ParticleBurst = 24,
  NetMsg_LineEffect = 25,
  NetMsg_AimPoint = 26,
  NetMsg_GhostIgnited = 27,
  NetMsg_NewRound = 28,
  NetMsg_PlacedObjects = 29,
  NetMsg_CreatureState = 30,
  NetMsg_CreatureSequence = 31,
  NetMsg_NpcKilled = 32,
  NetMsg_SectionDamage = 33,
  NetMsg_CreatureVoice = 34,
  NetMsg_GhostPickedUp = 35,
  NetMsg_OzrakChosen = 36,
  NetMsg_ChosenPlayer = 37,
  NetMsg_Countdown = 38,
  NetMsg_LastMarine = 39,
  NetMsg_HuntedTakeOver = 40,
  NetMsg_LeaveLevel = 41,
  NetMsg_DroppedWeapon = 42,
  NetMsg_PickupRespawn = 43,
  NetMsg_ScoreCell = 44,
  NetMsg_CorpseSection = 45,
  NetMsg_CorpseDeath = 46,
  NetMsg_SwitchStates = 47,
  NetMsg_FrameTime = 48,
  NetMsg_TeamScores = 49,
  NetMsg_CreaturePlaced = 50,
  NetMsg_Sound = 51,
};

// A chat line: at most 253 characters, then its NUL.
constexpr int NetChatMaxChars = 253;
// Positions travel clamped to this on every axis.
constexpr int32_t NetPositionLimit = 4100000;
// The bytes of a full damage profile: six amounts, seven effect fields.
constexpr int NetProfileBytes = 19;

// The size of a type's message, type byte included: for types 12, 15, 33
// and 22 the smallest; 1 for type 2 and for types above 51.
int NetMsg_BaseSize(int type);
// The size of the message that starts at m, with avail bytes left in its
// block (at least 1); -1 when it reaches past them (for a chat line: when
// no NUL comes within its 254 text bytes before the block ends).
int NetMsg_Size(const uint8_t* m, int avail);
// Types that only the host sends: applied only from DPID 1.
bool NetMsg_HostOnly(int type);
// The block a type travels in: the player, creature, sentry and object
// states go unreliable (an object update of an impaled object goes
// reliable; its builder says so).
NetMessageBlock& NetMsg_BlockFor(int type);

// The object id of an object: the second word of its name (0 for none).
int32_t NetMsg_ObjectId(const StrategyBlock* object);
// The ammunition row's profile at Kez.Difficulty, or null for an id
// outside the table.
const DamageProfile* NetMsg_TemplateProfile(int id);
// Whether a profile travels whole: not when it equals its row's.
bool NetMsg_ProfileTravels(const DamageProfile* profile);
// The bytes a profile and a multiplier add to a message beyond their flags.
int NetMsg_ProfileBytes(const DamageProfile& profile);
int NetMsg_MultiplierBytes(Fixed multiplier);

// Appends one message: the constructor takes room for the whole message
// in the block, or none when it does not fit (Ok() false, and every write
// is dropped); each message is written field by field into its room.
class NetMsgWriter {
 public:
  NetMsgWriter(NetMessageBlock& block, int type, int size);
  bool Ok() const { return Ok_; }

  void U8(int v) { W_.U8(uint8_t(v)); }
  void I16(int v) { W_.I16(int16_t(v)); }
  void U16(unsigned v) { W_.U16(uint16_t(v)); }
  void I32(int32_t v) { W_.I32(v); }
  void Raw(const void* bytes, size_t n) { W_.Raw(bytes, n); }
  void Position(const Vector& p);
  void Orientation(const Euler& e);
  // x, orientation x, y, orientation y, z, orientation z.
  void PositionAndOrientation(const Vector& p, const Euler& e);
  void ObjectId(const StrategyBlock* object) { I32(NetMsg_ObjectId(object)); }
  // Damage: the ammunition id (int16) and whether the whole profile
  // follows, then, where the message puts them, its 19 bytes when it
  // travels.
  void DamageId(const DamageProfile& profile) { I16(profile.Id); }
  void ProfileFlag(const DamageProfile& profile) { U8(NetMsg_ProfileTravels(&profile) ? 1 : 0); }
  void Profile(const DamageProfile& profile);
  // A multiplier travels (a flag, then the int32) only when it is not 1.0.
  void MultiplierFlag(Fixed multiplier) { U8(multiplier != ONE_FIXED ? 1 : 0); }
  void Multiplier(Fixed multiplier) {
    if (multiplier != ONE_FIXED) I32(multiplier);
  }

 private:
  NetMsgWriter(uint8_t* room, int type, int size);
  SaveWriter W_;
  bool Ok_;
};

// Reads one message's fields after its type byte; reads past the message
// answer 0 and clear Ok().
class NetMsgReader {
 public:
  NetMsgReader(const uint8_t* message, int size);
  bool Ok() const { return R_.Ok(); }

  int U8() { return R_.U8(); }
  int I16() { return R_.I16(); }
  unsigned U16() { return R_.U16(); }
  int32_t I32() { return R_.I32(); }
  void Skip(size_t n) { R_.Skip(n); }
  Vector Position();
  Euler Orientation();
  void PositionAndOrientation(Vector* p, Euler* e);
  // The profile of the ammunition id: its 19 bytes when full (effect bits
  // above 10 are 0), else the row's; false, with *out cleared, when it is
  // not full and the id has no row.
  bool Profile(int id, bool full, DamageProfile* out);
  Fixed Multiplier(bool flagged) { return flagged ? I32() : ONE_FIXED; }

 private:
  SaveReader R_;
};

// The handlers of the state, damage, world and effect messages: each is
// given one whole message of its type (type byte first) and its sender.
#define NET_OBJECT_HANDLERS(X)                                                                                 \
  X(PlayerState) X(ObjectUpdate) X(ObjectRemoved) X(SentryState) X(AimPoint) X(CreatureState)                 \
  X(CreatureSequence) X(NpcKilled) X(CreaturePlaced) X(CorpseSection) X(CorpseDeath) X(GhostDamage)           \
  X(SectionDamage) X(InanimateDamage) X(InanimateDestroyed) X(OperateSwitch) X(LiftState) X(LiftRequest)       \
  X(SwitchStates) X(PlacedObjects) X(PickupTaken) X(GhostPickedUp) X(DroppedWeapon) X(GhostIgnited) X(Decal)   \
  X(Explosion) X(ParticleBurst) X(LineEffect) X(CreatureVoice) X(Sound)
#define NET_OBJECT_HANDLER_DECL(name) void NetMsg_Handle##name(DPID sender, const uint8_t* message, int size);
NET_OBJECT_HANDLERS(NET_OBJECT_HANDLER_DECL)
#undef NET_OBJECT_HANDLER_DECL
