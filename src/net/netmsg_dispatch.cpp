// Message blocks: the sizes of the 52 message types, the writer and reader
// every message goes through, the walk over a received block, and the
// game-control messages (status, choices, deaths, scores, chat, rounds).
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "frontend/console.h"
#include "kez/bh_inanimate.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gamesound.h"
#include "kez/messages.h"
#include "kez/mission.h"
#include "kez/scream.h"
#include "kez/strategy.h"
#include "kez/weapons.h"
#include "net/gametypes.h"
#include "net/ghosts.h"
#include "net/mp_display.h"
#include "net/netmsg_block.h"
#include "net/session_facade.h"

namespace {

// Sizes with the type byte; 12, 15, 33 and 22 at their smallest.
constexpr uint16_t BaseSizes[NetMsgTypeCount] = {
    110, 2,  1,  45, 9,  15, 18, 1,  449, 58, 26, 27, 16, 5,  9,  13, 9,  9,  10, 9,  24, 33, 3,  17, 17, 29,
    23,  9,  5,  10, 32, 11, 27, 11, 18,  9,  9,  5,  2,  5,  5,  1,  25, 1,  15, 13, 9,  10, 3,  13, 11, 18,
};

// Applied only when the host (DPID 1) sent them.
constexpr int HostOnlyTypes[] = {0, 8, 9, 18, 28, 29, 36, 37, 38, 39, 40, 43, 44, 47, 49};

// Saturates instead of wrapping, so a count of 300 is sent as 255 rather than as 44.
uint8_t Byte255(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Applied both when writing and when reading, so a decoded position lies within the limit whatever
// four bytes arrived for an axis.
int32_t ClampPosition(int32_t v) {
  return v < -NetPositionLimit ? -NetPositionLimit : v > NetPositionLimit ? NetPositionLimit : v;
}

// Claims the room at once by advancing Used, which counts the block header too. The caller must
// therefore ask for exactly the length NetMsg_Size will later work out, or the receiver loses its
// place in the block.
uint8_t* Reserve(NetMessageBlock& block, int size) {
  // Used is range-checked before it is subtracted, so the remaining space cannot be negative and
  // the comparison cannot overflow. A refused request leaves the block as it was.
  if (size < 1 || block.Used < NetBlockHeaderBytes || block.Used > NetBlockBytes || size > NetBlockBytes - block.Used)
    return nullptr;
  uint8_t* at = block.Bytes + block.Used;
  // A field that the builder leaves unwritten goes out as 0, not as bytes of an earlier message.
  std::memset(at, 0, size_t(size));
  block.Used += size;
  return at;
}

bool IsClient() { return Kez.NetworkMode == 2; }
bool IsHost() { return Kez.NetworkMode == 1; }

// Gives a pointer into NetGame.Slots, so changes made through it are changes to the game state;
// null when the id has no slot.
NetPlayerSlot* SlotOf(DPID id) {
  const int slot = Multiplayer_FindSlotById(id);
  return slot < 0 ? nullptr : &NetGame.Slots[slot];
}

// What a client learns of a player's name: the session layer is asked
// (first for the size of its answer, then for the name record).
void AskName(DPID id, char (&name)[13]) {
  // Cleared first, so each early return below leaves an empty name rather than the one of the
  // slot's previous player.
  std::memset(name, 0, sizeof name);
  uint32_t size = 0;
  const int first = IDirectPlayX_GetPlayerName(1, id, nullptr, &size);
  // The reported size must cover the structure that is read below and must fit the 64-byte buffer;
  // otherwise the second call is not made.
  if ((first != 0 && first != 17) || size < sizeof(NetLocalName) || size > 64) return;
  // Aligned for the strictest type because the bytes are read as a NetLocalName. ShortName is a
  // pointer, so the text is copied out before the record goes out of scope.
  alignas(NetLocalName) uint8_t record[64] = {};
  if (IDirectPlayX_GetPlayerName(1, id, record, &size) != 0) return;
  const char* given = reinterpret_cast<const NetLocalName*>(record)->ShortName;
  if (given) std::strncpy(name, given, NetNameChars);
}

}  // namespace

// ---------------------------------------------------------------- sizes

int NetMsg_BaseSize(int type) {
  // An unknown type counts as one byte, which lets the walk over a block still move forward.
  return type >= 0 && type < NetMsgTypeCount && type != NetMsg_Nothing ? BaseSizes[type] : 1;
}

// Messages carry no length of their own, so this result is what finds the start of the next one.
// It must agree byte for byte with what the builders reserve.
int NetMsg_Size(const uint8_t* m, int avail) {
  if (!m || avail < 1) return -1;
  const int type = m[0];
  int size = NetMsg_BaseSize(type);
  // Besides refusing a cut-off message, this guarantees that the flag bytes tested below are
  // within the block, since they all lie inside the smallest size of their type.
  if (size > avail) return -1;
  auto opt = [m](int at, int bytes) { return m[at] ? bytes : 0; };
  switch (type) {
    case NetMsg_GhostDamage:
      // Each nonzero flag byte adds its optional part. With only flags 11 and 13 set the message
      // is 16 + 19 + 2 = 37 bytes; with all five set it is 49.
      size += opt(11, NetProfileBytes) + opt(12, 4) + opt(13, 2) + opt(14, 2) + opt(15, 6);
      break;
    case NetMsg_InanimateDamage:
      size += opt(11, NetProfileBytes) + opt(12, 4);
      break;
    case NetMsg_SectionDamage:
      size += opt(7, NetProfileBytes) + opt(8, 4) + opt(9, 2) + opt(10, 6);
      break;
    case NetMsg_Chat: {
      // The flag, then at most 253 characters and their NUL.
      const int end = avail < 3 + NetChatMaxChars ? avail : 3 + NetChatMaxChars;
      // The text starts at index 2, after the type and the flag. For "hi" the NUL is at index 4,
      // so the size is 5.
      for (int i = 2; i < end; ++i)
        if (m[i] == 0) return i + 1;
      // With 256 bytes present but no NUL, the message still gets a size so that the walk can go
      // on; HandleChat then refuses it because its last byte is not 0.
      return avail >= 3 + NetChatMaxChars ? 3 + NetChatMaxChars : -1;
    }
    default:
      break;
  }
  // Checked again because the optional parts may reach past the block even when the smallest size
  // fitted.
  return size <= avail ? size : -1;
}

bool NetMsg_HostOnly(int type) {
  for (int t : HostOnlyTypes)
    if (t == type) return true;
  return false;
}

NetMessageBlock& NetMsg_BlockFor(int type) {
  switch (type) {
    case NetMsg_PlayerState:
    case NetMsg_PlayerStateShort:
    case NetMsg_PlayerStateTurn:
    case NetMsg_ObjectUpdate:
    case NetMsg_SentryState:
    case NetMsg_CreatureState:
      return UnreliableBlock;
    default:
      return ReliableBlock;
  }
}

// ---------------------------------------------------- shared encodings

int32_t NetMsg_ObjectId(const StrategyBlock* object) {
  if (!object) return 0;
  // Bytes 4 to 7 of the name are put together one by one, so the id does not depend on the
  // machine's byte order or on alignment. Bytes 1, 2, 0, 0 give 513.
  const auto* b = reinterpret_cast<const uint8_t*>(object->Name.bytes) + 4;
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

const DamageProfile* NetMsg_TemplateProfile(int id) {
  if (id < 0 || id >= NumAmmoTemplates) return nullptr;
  // A difficulty outside 0 to 3 falls back to column 1, which keeps the index inside the row.
  const int difficulty = Kez.Difficulty >= 0 && Kez.Difficulty <= 3 ? Kez.Difficulty : 1;
  return &AmmoTemplates[id].Profiles[difficulty];
}

// A profile that is left out is rebuilt by the receiver from its own row, so both machines need
// the same ammunition table and the same Kez.Difficulty for the damage to match.
bool NetMsg_ProfileTravels(const DamageProfile* profile) {
  // Flame damage (id 64) is always the one built-in profile.
  if (profile && profile->Id == FlameDamageProfile.Id) return false;
  return !profile || !DamageProfile_Equal(profile, NetMsg_TemplateProfile(profile->Id));
}

// Delegates so that Reserve runs once and its single result sets both the writer's range and Ok_.
NetMsgWriter::NetMsgWriter(NetMessageBlock& block, int type, int size)
    : NetMsgWriter(Reserve(block, size), type, size) {}

NetMsgWriter::NetMsgWriter(uint8_t* room, int type, int size)
    : W_(room, room ? size_t(size) : 0), Ok_(room != nullptr) {
  // The type byte takes the first byte of the room, so the size passed in must include it.
  // Builders write only the fields after it.
  if (Ok_) U8(type);
}

void NetMsgWriter::Position(const Vector& p) {
  I32(ClampPosition(p.x));
  I32(ClampPosition(p.y));
  I32(ClampPosition(p.z));
}

void NetMsgWriter::Orientation(const Euler& e) {
  // The mask wraps the angle into 0 to 4095 and the shift leaves 0 to 255, so up to 15 units are
  // lost. An angle of 1000 is sent as 62 and read back as 992; -16 wraps to 4080, is sent as 255
  // and comes back as 4080.
  I16((e.x & 4095) >> 4);
  I16((e.y & 4095) >> 4);
  I16((e.z & 4095) >> 4);
}

void NetMsgWriter::PositionAndOrientation(const Vector& p, const Euler& e) {
  I32(ClampPosition(p.x));
  I16((e.x & 4095) >> 4);
  I32(ClampPosition(p.y));
  I16((e.y & 4095) >> 4);
  I32(ClampPosition(p.z));
  I16((e.z & 4095) >> 4);
}

// Uses the same test as ProfileFlag and Profile, so the size reserved, the flag and the bytes
// written agree as long as the profile does not change in between.
int NetMsg_ProfileBytes(const DamageProfile& profile) { return NetMsg_ProfileTravels(&profile) ? NetProfileBytes : 0; }

int NetMsg_MultiplierBytes(Fixed multiplier) { return multiplier != ONE_FIXED ? 4 : 0; }

// Six int16 amounts and seven single bytes make the 19 bytes. The id is not among them, as
// DamageId sends it separately.
void NetMsgWriter::Profile(const DamageProfile& profile) {
  if (!NetMsg_ProfileTravels(&profile)) return;
  for (int16_t amount : profile.Amount) I16(amount);
  // The packed effect bits are spread over one byte per field. For 725 the seven bytes are 5, 2,
  // 0, 3, 0, 1, 0, and NetMsgReader::Profile packs them back into 725. Widths and shifts here must
  // match its Masks and Shifts.
  const uint32_t e = profile.EffectBits;
  U8(e & 7);
  U8(e >> 3 & 3);
  U8(e >> 5 & 1);
  U8(e >> 6 & 3);
  U8(e >> 8 & 1);
  U8(e >> 9 & 1);
  U8(e >> 10 & 1);
}

// Skips the type byte, so the first read gives the first field. A size of zero or less becomes an
// empty range, from which every read answers 0.
NetMsgReader::NetMsgReader(const uint8_t* message, int size) : R_(message, size > 0 ? size_t(size) : 0) { R_.Skip(1); }

Vector NetMsgReader::Position() {
  Vector p;
  p.x = ClampPosition(I32());
  p.y = ClampPosition(I32());
  p.z = ClampPosition(I32());
  return p;
}

Euler NetMsgReader::Orientation() {
  Euler e;
  // The mask after the shift keeps the angle within 0 to 4095 for any int16 received, negative
  // ones included.
  e.x = (I16() << 4) & 4095;
  e.y = (I16() << 4) & 4095;
  e.z = (I16() << 4) & 4095;
  return e;
}

void NetMsgReader::PositionAndOrientation(Vector* p, Euler* e) {
  p->x = ClampPosition(I32());
  e->x = (I16() << 4) & 4095;
  p->y = ClampPosition(I32());
  e->y = (I16() << 4) & 4095;
  p->z = ClampPosition(I32());
  e->z = (I16() << 4) & 4095;
}

bool NetMsgReader::Profile(int id, bool full, DamageProfile* out) {
  *out = DamageProfile{};
  if (!full) {
    // The flame id is tried before the table because ProfileTravels never lets that profile travel
    // whole; both sides must treat it alike.
    const DamageProfile* row = id == FlameDamageProfile.Id ? &FlameDamageProfile : NetMsg_TemplateProfile(id);
    if (row) *out = *row;
    return row != nullptr;
  }
  for (int16_t& amount : out->Amount) amount = int16_t(I16());
  static constexpr int Shifts[7] = {0, 3, 5, 6, 8, 9, 10};
  static constexpr uint32_t Masks[7] = {7, 3, 1, 3, 1, 1, 1};
  // Each byte is masked to its field's width before shifting, so an oversized value cannot spill
  // into the neighbouring field.
  for (int i = 0; i < 7; ++i) out->EffectBits |= (uint32_t(U8()) & Masks[i]) << Shifts[i];
  out->Id = id;
  return true;
}

// ------------------------------------------------------------- builders

void NetMsg_AddGameStatus() {
  const NetGameState& g = NetGame;
  // The fields below have no tags or lengths: HandleGameStatus reads them back purely by position.
  // Any field added, removed or moved here needs the same change there and in BaseSizes.
  NetMsgWriter w(ReliableBlock, NetMsg_GameStatus, BaseSizes[NetMsg_GameStatus]);
  if (!w.Ok()) return;
  for (const NetPlayerSlot& slot : g.Slots) {
    w.I32(slot.DPID);
    // Species takes the low two bits and the subtype the six above. Species 1 with subtype 8 gives
    // 33, which decodes as 33 & 3 = 1 and 33 >> 2 = 8.
    w.U8((slot.Species & 3) | (slot.CharacterSubtype & 63) << 2);
    w.U8(slot.Started);
  }
  w.U8(g.GameType);
  w.U8(g.LevelNumber);
  w.I32(g.ScoreLimit);
  w.U8(g.TimeLimit);
  w.U8(g.InvulnerableTime);
  w.U8(g.LivesLimit);
  for (int32_t lost : g.TeamLivesLost) w.U8(Byte255(lost));
  w.U8(g.PickupRespawnTime);
  w.I32(g.PickupRespawnScoreStep);
  // Only whole seconds of the 16.16 clock are sent, which is why the client tolerates a small
  // difference before it sets its own.
  w.I16(g.ElapsedTime >> 16);
  for (int32_t v : g.SpeciesKillValue) w.U8(v);
  w.U8(g.BaseKillValue);
  w.U8(g.ScaleKillsByRatio);
  w.U8(g.UseSpeciesKillValues);
  for (int32_t v : g.NpcKillValue) w.U8(v);
  w.U8(g.SendDecals);
  for (int32_t v : g.AllowWeapon) w.U8(v);
  for (int32_t v : g.LevelOptions) w.U8(v);
  for (int32_t v : g.AllowWeaponMore) w.U8(v);
  for (int32_t v : g.CharacterLimit) w.U8(v);
  w.U8(g.SharedTeamLives);
  w.U8(g.GameSpeed);
  // State 8 is the finished game. The client ends its game or starts a new round from this flag
  // alone.
  w.U8(g.State == 8 ? 1 : 0);
  w.U8(g.LightingOption);
  w.U8(g.NoTeamDamage);
  w.U8(g.FallingDamage);
  w.U8(g.PistolInfiniteAmmo);
  w.U8(g.AllowPistols);
}

// Optional hook, called with the killer and the cause when the local player's death is reported;
// null means nobody is listening.
void (*NetLocalDeathObserver)(DPID killer, int cause);

void NetMsg_AddPlayerChoice() {
  NetMsgWriter w(ReliableBlock, NetMsg_PlayerChoice, BaseSizes[NetMsg_PlayerChoice]);
  // Packs three bits of species, four of subtype and the started flag into one byte. Species 2,
  // subtype 5, started gives 2 + 40 + 128 = 170, which HandlePlayerChoice splits again.
  w.U8((NetGame.Species & 7) | (NetGame.CharacterSubtype & 15) << 3 | (NetGame.Started ? 0x80 : 0));
}

void NetMsg_AddPlayerKilled(StrategyBlock* corpse, const DamageProfile* profile) {
  if (NetGame.State != 2) return;
  // A killer without a slot leaves the victim to blame.
  DPID killer = LastAttackerDPID;
  const NetPlayerSlot* killerSlot = SlotOf(killer);
  if (!killerSlot) killer = DPID_None;
  // The test for DPID_None comes first and covers the missing slot, so killerSlot is not followed
  // when it is null.
  int cause = killer == DPID_None || killer == LocalDPID ? NetGame.Species : killerSlot->Species;
  // The cause starts as the killer's species, 0 to 2, and these profile ids replace it with 3, 4
  // or 5. HandlePlayerKilled rejects causes above 5, so a new value needs its range widened too.
  switch (profile ? profile->Id : -1) {
    case 32: case 35: case 36: cause = 3; break;
    case 37: case 38: case 39: cause = 4; break;
    case 40: case 41: case 42: cause = 5; break;
    default: break;
  }
  const int glyph = Multiplayer_WeaponGlyph(profile);
  NetMsgWriter w(ReliableBlock, NetMsg_PlayerKilled, BaseSizes[NetMsg_PlayerKilled]);
  w.ObjectId(corpse);
  w.I32(killer);
  w.I32(NetGame.Species);
  w.I32(cause);
  w.U8(glyph);
  // From here on the work is local and does not depend on whether the message found room, so the
  // death is still shown and, on the host, recorded.
  Multiplayer_ShowPlayerDeathText(killer, LocalDPID, cause, glyph);
  if (NetLocalDeathObserver) NetLocalDeathObserver(killer, cause);
  // Only the host tallies kills; clients take their scores from the host's score messages.
  if (IsHost()) Multiplayer_RecordKill(LocalDPID, killer, NetGame.Species, cause);
}

// The message is just its type byte, which the constructor writes, so the temporary writer needs
// no further calls.
void NetMsg_AddLeaving() { NetMsgWriter(ReliableBlock, NetMsg_Leaving, BaseSizes[NetMsg_Leaving]); }

void NetMsg_AddFinalScores() {
  NetMsgWriter w(ReliableBlock, NetMsg_FinalScores, BaseSizes[NetMsg_FinalScores]);
  const NetPlayerSlot* slots = NetGame.Slots;
  // Goes field by field across all slots, unlike a score row, which holds one slot whole.
  // HandleFinalScores loops in the same order.
  for (int i = 0; i < NetMaxPlayers; ++i)
    for (int32_t kills : slots[i].KillsOfSlot) w.I32(kills);
  for (int i = 0; i < NetMaxPlayers; ++i) w.I32(slots[i].Score);
  for (int i = 0; i < NetMaxPlayers; ++i) w.I32(slots[i].ScoreAgainst);
  for (int i = 0; i < NetMaxPlayers; ++i)
    for (int32_t kills : slots[i].NpcKills) w.I32(kills);
  for (int i = 0; i < NetMaxPlayers; ++i) w.I32(slots[i].OtherDeaths);
}

void NetMsg_AddScoreRow(int slot) {
  if (slot < 0 || slot >= NetMaxPlayers) return;
  const NetPlayerSlot& s = NetGame.Slots[slot];
  NetMsgWriter w(ReliableBlock, NetMsg_ScoreRow, BaseSizes[NetMsg_ScoreRow]);
  w.U8(slot);
  for (int32_t kills : s.KillsOfSlot) w.I32(kills);
  w.I32(s.Score);
  w.I32(s.ScoreAgainst);
  for (int32_t kills : s.NpcKills) w.I32(kills);
  w.I32(s.OtherDeaths);
}

void NetMsg_AddChat(const char* text, int speciesOnly) {
  if (Console_HasFocus()) Console_ToggleFocus();
  if (NetGame.State != 2 || !text) return;
  // Scanning one character past the limit is enough to tell a line that fits from one that is too
  // long. Empty and overlong lines are dropped, not shortened.
  const size_t n = strnlen(text, NetChatMaxChars + 1);
  if (n < 1 || n > size_t(NetChatMaxChars)) return;
  // The three extra bytes are the type, the flag and the NUL, so "hi" takes 5 bytes.
  NetMsgWriter w(ReliableBlock, NetMsg_Chat, int(n) + 3);
  if (!w.Ok()) return;
  w.U8(speciesOnly ? 1 : 0);
  w.Raw(text, n);
  w.U8(0);
  const NetPlayerSlot* own = SlotOf(LocalDPID);
  // The sender shows its own line directly, in the same form HandleChat gives it on the receiving
  // machines. It gets here only if the message had room.
  std::snprintf(MessageText, sizeof MessageText, "%s: %s", own ? own->Name : "", text);
  Multiplayer_Announce(MessageText);
}

// Only queues the message; the round on this machine is not started here. Receivers hand the seed
// to Multiplayer_StartNewRound.
void NetMsg_AddNewRound(int32_t seed) {
  NetMsgWriter w(ReliableBlock, NetMsg_NewRound, BaseSizes[NetMsg_NewRound]);
  w.I32(seed);
}

void NetMsg_AddOzrakChosen(DPID id, int32_t seed) {
  NetMsgWriter w(ReliableBlock, NetMsg_OzrakChosen, BaseSizes[NetMsg_OzrakChosen]);
  w.I32(id);
  w.I32(seed);
}

namespace {
// Fits only types whose whole message is the type byte and one id, 5 bytes in BaseSizes.
void AddIdMessage(int type, DPID id) {
  NetMsgWriter w(ReliableBlock, type, BaseSizes[type]);
  w.I32(id);
}
}  // namespace

void NetMsg_AddChosenPlayer(DPID id) { AddIdMessage(NetMsg_ChosenPlayer, id); }
void NetMsg_AddLastMarine(DPID id) { AddIdMessage(NetMsg_LastMarine, id); }
void NetMsg_AddHuntedTakeOver(DPID id) { AddIdMessage(NetMsg_HuntedTakeOver, id); }

void NetMsg_AddCountdown(int number) {
  NetMsgWriter w(ReliableBlock, NetMsg_Countdown, BaseSizes[NetMsg_Countdown]);
  w.U8(number);
}

void NetMsg_AddPickupRespawn() { NetMsgWriter(ReliableBlock, NetMsg_PickupRespawn, BaseSizes[NetMsg_PickupRespawn]); }

void NetMsg_AddScoreCell(int killerSlot, int victimSlot) {
  // A killer slot equal to NetMaxPlayers is allowed and means a death that no player's slot
  // caused. It selects OtherDeaths instead of a cell of the kill table, here and in
  // HandleScoreCell.
  if (killerSlot < 0 || killerSlot > NetMaxPlayers || victimSlot < 0 || victimSlot >= NetMaxPlayers) return;
  const NetPlayerSlot& victim = NetGame.Slots[victimSlot];
  NetMsgWriter w(ReliableBlock, NetMsg_ScoreCell, BaseSizes[NetMsg_ScoreCell]);
  w.U8(killerSlot);
  w.U8(victimSlot);
  if (killerSlot < NetMaxPlayers) {
    const NetPlayerSlot& killer = NetGame.Slots[killerSlot];
    w.I32(killer.KillsOfSlot[victimSlot]);
    w.I32(killer.Score);
  } else {
    w.I32(victim.OtherDeaths);
    w.I32(0);  // not read
  }
  w.I32(victim.ScoreAgainst);
}

void NetMsg_AddFrameTime() {
  NetMsgWriter w(ReliableBlock, NetMsg_FrameTime, BaseSizes[NetMsg_FrameTime]);
  // Without room the accumulator is kept, so the time not yet reported is added to a later message
  // instead of being lost.
  if (!w.Ok()) return;
  w.U16(uint32_t(FrameTimeAccumulator) & 0xFFFF);
  FrameTimeAccumulator = 0;
}

void NetMsg_AddTeamScores() {
  NetMsgWriter w(ReliableBlock, NetMsg_TeamScores, BaseSizes[NetMsg_TeamScores]);
  for (int32_t score : NetGame.TeamScores) w.I32(score);
}

// ------------------------------------------------------------- handlers

namespace {

// The host's status, on a client: slots, settings, the clock and the end
// of the game.
void HandleGameStatus(DPID, const uint8_t* m, int size) {
  if (!IsClient()) return;
  NetGameState& g = NetGame;
  NetMsgReader r(m, size);
  // All entries are read and checked into this temporary array before a slot is touched, so one
  // bad entry rejects the whole status and leaves the game state unchanged.
  struct Entry {
    DPID Id;
    int Species, Subtype, Started;
  } entries[NetMaxPlayers];
  for (Entry& e : entries) {
    e.Id = r.I32();
    const int bits = r.U8();
    e.Species = bits & 3;
    e.Subtype = bits >> 2;
    e.Started = r.U8();
    // Species and characters index tables: no slot takes one outside them.
    if (e.Species > 2 || e.Subtype > 8) return;
  }
  for (int i = 0; i < NetMaxPlayers; ++i) {
    const Entry& e = entries[i];
    NetPlayerSlot& slot = g.Slots[i];
    // Compared before the slot is overwritten, since the announcements depend on the difference
    // between the old and new contents.
    const bool changed = e.Id != slot.DPID || e.Started != slot.Started;
    // Must come before the slot changes: the entry's new id is DPID_None, and only the slot still
    // knows who left.
    if (g.State == 2 && changed && e.Id == DPID_None) Multiplayer_AnnounceLeft(slot.DPID);
    if (e.Id != slot.DPID) {
      if (e.Id != DPID_None)
        AskName(e.Id, slot.Name);
      else
        std::memset(slot.Name, 0, sizeof slot.Name);
    }
    slot.DPID = e.Id;
    slot.Species = e.Species;
    slot.CharacterSubtype = e.Subtype;
    slot.Started = uint8_t(e.Started);
    // The arrival is announced after the slot holds the new id and name. A player with Started set
    // is announced as entering the game, otherwise as having joined.
    if (g.State == 2 && changed && e.Id != DPID_None) {
      if (e.Started)
        Multiplayer_AnnounceEnteredGame(e.Id);
      else
        Multiplayer_AnnounceJoined(e.Id);
    }
  }
  g.GameType = r.U8();
  // The host's level, so both load the same one.
  g.LevelNumber = r.U8();
  g.ScoreLimit = r.I32();
  g.TimeLimit = r.U8();
  g.InvulnerableTime = r.U8();
  g.LivesLimit = r.U8();
  for (int32_t& lost : g.TeamLivesLost) lost = r.U8();
  g.PickupRespawnTime = r.U8();
  g.PickupRespawnScoreStep = r.I32();
  const int hostSeconds = r.I16();
  for (int32_t& v : g.SpeciesKillValue) v = r.U8();
  g.BaseKillValue = r.U8();
  g.ScaleKillsByRatio = r.U8();
  g.UseSpeciesKillValues = r.U8();
  for (int32_t& v : g.NpcKillValue) v = r.U8();
  g.SendDecals = r.U8();
  for (int32_t& v : g.AllowWeapon) v = r.U8();
  for (int32_t& v : g.LevelOptions) v = r.U8();
  for (int32_t& v : g.AllowWeaponMore) v = r.U8();
  for (int32_t& v : g.CharacterLimit) v = r.U8();
  g.SharedTeamLives = r.U8();
  g.GameSpeed = r.U8();
  const bool over = r.U8() != 0;
  r.U8();  // the lighting stays this machine's own
  g.NoTeamDamage = r.U8();
  g.FallingDamage = r.U8();
  g.PistolInfiniteAmmo = r.U8();
  g.AllowPistols = r.U8();
  // A pending speed change waits until this machine has a slot of its own. It comes after the
  // slots and GameSpeed were stored above, so it uses the values just received.
  if (g.GameSpeedPending && Multiplayer_FindSlotById(LocalDPID) >= 0) {
    Multiplayer_ApplyGameSpeed();
    g.GameSpeedPending = 0;
  }
  // Worked out in 64 bits, because the difference of two distant 32-bit clocks could overflow.
  const int64_t host = int64_t(hostSeconds) * ONE_FIXED;
  const int64_t drift = host - g.ElapsedTime;
  // The host's fraction of a second was cut off, so differences up to one second are left alone to
  // keep the clock from jumping. At 100.9 a received 100 changes nothing; at 102.0 it sets the
  // clock back to 100. A finished game always takes the host's time.
  if (drift > ONE_FIXED || drift < -ONE_FIXED || g.State == 8) g.ElapsedTime = Fixed(host);
  // Only a running game can be ended and only a finished one restarted, so repeated statuses with
  // the same flag do nothing further.
  if (over && g.State == 2)
    g.State = 8;
  else if (!over && g.State == 8)
    Multiplayer_StartNewRound(0);
}

// A player's choice, on the host.
void HandlePlayerChoice(DPID sender, const uint8_t* m, int size) {
  NetPlayerSlot* slot = SlotOf(sender);
  if (!IsHost() || !slot) return;
  NetMsgReader r(m, size);
  const int bits = r.U8();
  const int species = bits & 7, subtype = bits >> 3 & 15, started = bits >> 7;
  if (species > 2 || subtype > 8) return;
  // Taken before Started is overwritten, so the entry is announced on the change from not started
  // to started, not on each later choice.
  const bool entered = started && !slot->Started;
  slot->Species = species;
  slot->CharacterSubtype = subtype;
  slot->Started = uint8_t(started);
  if (NetGame.State == 2 && entered) Multiplayer_AnnounceEnteredGame(sender);
}

void HandlePlayerKilled(DPID sender, const uint8_t* m, int size) {
  if (NetGame.State != 2 || !SlotOf(sender)) return;
  StrategyBlock* ghost = NetGhost_Find(sender, -1);
  if (!ghost) return;
  NetMsgReader r(m, size);
  const int32_t corpse = r.I32();
  const DPID killer = r.I32();
  const int32_t species = r.I32();
  const int32_t cause = r.I32();
  const int glyph = r.U8();
  // The message is refused as a whole before anything is killed, shown or recorded.
  if (species < 0 || species > 2 || cause < 0 || cause > 5) return;
  Vector at = {};
  const bool placed = ghost->DynPtr != nullptr;
  // Copied before NetGhost_KillPlayer, so the death voice does not depend on what that call leaves
  // of the ghost. Without a dynamics block the voice gets no position.
  if (placed) at = ghost->DynPtr->Position;
  NetGhost_KillPlayer(ghost, corpse);
  Multiplayer_ShowPlayerDeathText(killer, sender, cause, glyph);
  if (IsHost()) Multiplayer_RecordKill(sender, killer, species, cause);
  const Vector* where = placed ? &at : nullptr;
  if (species == 0) Voice_PlayMarine(3, 0, 0, nullptr, where);
  if (species == 1) Voice_PlayVorrak(2, 0, 0, nullptr, where);
  if (species == 2) Voice_PlayOzrak(3, 0, 0, nullptr, where);
}

void HandleLeaving(DPID sender, const uint8_t*, int) {
  if (NetGame.State == 2 || NetGame.State == 8) NetGhost_RemoveAllOfPlayer(sender);
  // Announced while the slot still holds the player's id and name; Multiplayer_ResetSlot has to
  // come last.
  Multiplayer_AnnounceLeft(sender);
  Multiplayer_ResetSlot(sender);
}

void HandleFinalScores(DPID, const uint8_t* m, int size) {
  if (!IsClient() || NetGame.State != 2) return;
  NetMsgReader r(m, size);
  NetPlayerSlot* slots = NetGame.Slots;
  for (int i = 0; i < NetMaxPlayers; ++i)
    for (int32_t& kills : slots[i].KillsOfSlot) kills = r.I32();
  for (int i = 0; i < NetMaxPlayers; ++i) slots[i].Score = r.I32();
  for (int i = 0; i < NetMaxPlayers; ++i) slots[i].ScoreAgainst = r.I32();
  for (int i = 0; i < NetMaxPlayers; ++i)
    for (int32_t& kills : slots[i].NpcKills) kills = r.I32();
  for (int i = 0; i < NetMaxPlayers; ++i) slots[i].OtherDeaths = r.I32();
  // Ends the game on the client. Later score messages are then ignored, because their handlers
  // require state 2.
  NetGame.State = 8;
}

void HandleScoreRow(DPID, const uint8_t* m, int size) {
  if (!IsClient() || NetGame.State != 2) return;
  NetMsgReader r(m, size);
  const int index = r.U8();
  if (index >= NetMaxPlayers) return;
  NetPlayerSlot& s = NetGame.Slots[index];
  for (int32_t& kills : s.KillsOfSlot) kills = r.I32();
  s.Score = r.I32();
  s.ScoreAgainst = r.I32();
  for (int32_t& kills : s.NpcKills) kills = r.I32();
  s.OtherDeaths = r.I32();
}

void HandleChat(DPID sender, const uint8_t* m, int size) {
  const NetPlayerSlot* slot = SlotOf(sender);
  // A text cut short of its NUL (254 bytes scanned), or an empty one, is
  // not shown.
  if (NetGame.State != 2 || !slot || size < 4 || m[size - 1] != 0) return;
  const bool speciesOnly = m[1] != 0;
  // Every receiver gets the line and filters it here, by the sender's species as this machine's
  // slot table has it.
  if (speciesOnly && slot->Species != NetGame.Species) return;
  std::snprintf(MessageText, sizeof MessageText, "%s: %s", slot->Name, reinterpret_cast<const char*>(m + 2));
  Multiplayer_Announce(MessageText);
  static constexpr int Sounds[3] = {106, 108, 107};
  if (slot->Species >= 0 && slot->Species < 3) GameSound_Start(Sounds[slot->Species], "");
}

void HandleNewRound(DPID, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  Multiplayer_StartNewRound(r.I32());
}

void HandleOzrakChosen(DPID, const uint8_t* m, int size) {
  NetMsgReader r(m, size);
  // Read in its own statement because C++ does not fix the order in which arguments are evaluated,
  // and the id comes before the seed.
  const DPID id = r.I32();
  Multiplayer_ChosenBecomesOzrak(id, r.I32());
}

void HandleChosenPlayer(DPID, const uint8_t* m, int size) {
  Multiplayer_AnnounceChosenPlayer(NetMsgReader(m, size).I32());
}

void HandleCountdown(DPID, const uint8_t* m, int size) { Multiplayer_ShowCountdown(NetMsgReader(m, size).U8()); }

void HandleLastMarine(DPID, const uint8_t* m, int size) { Multiplayer_AnnounceLastMarine(NetMsgReader(m, size).I32()); }

void HandleHuntedTakeOver(DPID, const uint8_t* m, int size) {
  Multiplayer_TakeOverSpecies(NetMsgReader(m, size).I32());
}

void HandlePickupRespawn(DPID, const uint8_t*, int) {
  if (NetGame.State != 2 && NetGame.State != 8) return;
  Pickup_RespawnAll();
  Mission_ShowMessage(646);
}

void HandleScoreCell(DPID, const uint8_t* m, int size) {
  if (!IsClient() || NetGame.State != 2) return;
  NetMsgReader r(m, size);
  const int killer = r.U8(), victim = r.U8();
  if (killer > NetMaxPlayers || victim >= NetMaxPlayers) return;
  // All three values are read before the branch, so ScoreAgainst comes from the right place even
  // when the score in the middle is unused.
  const int32_t cell = r.I32(), score = r.I32(), against = r.I32();
  NetPlayerSlot& v = NetGame.Slots[victim];
  if (killer < NetMaxPlayers) {
    NetGame.Slots[killer].KillsOfSlot[victim] = cell;
    NetGame.Slots[killer].Score = score;
  } else {
    v.OtherDeaths = cell;
  }
  v.ScoreAgainst = against;
}

void HandleFrameTime(DPID sender, const uint8_t* m, int size) {
  NetPlayerSlot* slot = SlotOf(sender);
  if (NetGame.State != 2 || !slot) return;
  // A clock compared by difference: it wraps rather than overflow.
  slot->PlayTime = Fixed(uint32_t(slot->PlayTime) + NetMsgReader(m, size).U16());
}

void HandleTeamScores(DPID, const uint8_t* m, int size) {
  if (!IsClient() || NetGame.State != 2) return;
  NetMsgReader r(m, size);
  for (int32_t& score : NetGame.TeamScores) score = r.I32();
}

typedef void (*NetMsgHandler)(DPID sender, const uint8_t* message, int size);

// The handler of each type; a type without one is walked over. Type 41
// (leave the level) has none: no machine sends it.
const NetMsgHandler Handlers[NetMsgTypeCount] = {
    /* 0 */ HandleGameStatus,
    /* 1 */ HandlePlayerChoice,
    /* 2 */ nullptr,
    /* 3 */ NetMsg_HandlePlayerState,
    /* 4 */ NetMsg_HandlePlayerState,
    /* 5 */ NetMsg_HandlePlayerState,
    /* 6 */ HandlePlayerKilled,
    /* 7 */ HandleLeaving,
    /* 8 */ HandleFinalScores,
    /* 9 */ HandleScoreRow,
    /* 10 */ nullptr,
    /* 11 */ NetMsg_HandleObjectUpdate,
    /* 12 */ NetMsg_HandleGhostDamage,
    /* 13 */ NetMsg_HandleObjectRemoved,
    /* 14 */ NetMsg_HandlePickupTaken,
    /* 15 */ NetMsg_HandleInanimateDamage,
    /* 16 */ NetMsg_HandleInanimateDestroyed,
    /* 17 */ NetMsg_HandleOperateSwitch,
    /* 18 */ NetMsg_HandleLiftState,
    /* 19 */ NetMsg_HandleLiftRequest,
    /* 20 */ NetMsg_HandleSentryState,
    /* 21 */ NetMsg_HandleDecal,
    /* 22 */ HandleChat,
    /* 23 */ NetMsg_HandleExplosion,
    /* 24 */ NetMsg_HandleParticleBurst,
    /* 25 */ NetMsg_HandleLineEffect,
    /* 26 */ NetMsg_HandleAimPoint,
    /* 27 */ NetMsg_HandleGhostIgnited,
    /* 28 */ HandleNewRound,
    /* 29 */ NetMsg_HandlePlacedObjects,
    /* 30 */ NetMsg_HandleCreatureState,
    /* 31 */ NetMsg_HandleCreatureSequence,
    /* 32 */ NetMsg_HandleNpcKilled,
    /* 33 */ NetMsg_HandleSectionDamage,
    /* 34 */ NetMsg_HandleCreatureVoice,
    /* 35 */ NetMsg_HandleGhostPickedUp,
    /* 36 */ HandleOzrakChosen,
    /* 37 */ HandleChosenPlayer,
    /* 38 */ HandleCountdown,
    /* 39 */ HandleLastMarine,
    /* 40 */ HandleHuntedTakeOver,
    /* 41 */ nullptr,
    /* 42 */ NetMsg_HandleDroppedWeapon,
    /* 43 */ HandlePickupRespawn,
    /* 44 */ HandleScoreCell,
    /* 45 */ NetMsg_HandleCorpseSection,
    /* 46 */ NetMsg_HandleCorpseDeath,
    /* 47 */ NetMsg_HandleSwitchStates,
    /* 48 */ HandleFrameTime,
    /* 49 */ HandleTeamScores,
    /* 50 */ NetMsg_HandleCreaturePlaced,
    /* 51 */ NetMsg_HandleSound,
};

// Needs one complete message as measured by NetMsg_Size, so m[0] exists and size covers the fields
// of its type.
void Apply(DPID sender, const uint8_t* m, int size) {
  const int type = m[0];
  if (type >= NetMsgTypeCount) return;
  // Handlers such as HandleNewRound ignore their sender and rely on this test.
  if (NetMsg_HostOnly(type) && sender != DPID_Host) return;
  const NetMsgHandler handler = Handlers[type];
  if (handler) handler(sender, m, size);
}

}  // namespace

// Walks the messages in the order they were written and applies each before measuring the next, so
// an earlier one can change the state that a later handler sees.
void Multiplayer_HandleMessageBlock(DPID sender, const void* block, int size) {
  if (!block || size <= NetBlockHeaderBytes || NetGame.State == 3 || NetGame.State == 4) return;
  const auto* bytes = static_cast<const uint8_t*>(block);
  for (int at = NetBlockHeaderBytes; at < size;) {
    const int n = NetMsg_Size(bytes + at, size - at);
    // Without a valid size the start of the next message is unknown, so the rest of the block is
    // dropped. Messages already applied stay applied.
    if (n < 0) return;
    Apply(sender, bytes + at, n);
    // The size is at least 1 here, so the loop ends even on unknown types.
    at += n;
  }
}
