// The seed corpus of the message block fuzz target
// (fuzz/message_block_fuzz.cpp): a choice byte (role, sender, state), then
// one block written by the program's own builders: every game-control
// message, every other type at its base size through the message writer
// (types 12, 15 and 33 also with every optional part), a block holding one
// of each, and blocks cut short.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kez/bh_inanimate.h"
#include "kez/bh_plift.h"
#include "kez/damage.h"
#include "kez/dynblocks.h"
#include "kez/strategy.h"
#include "kez/weapons.h"
#include "kez/gameflow.h"
#include "kezdata.h"
#include "net/netmsg.h"
#include "net/netmsg_block.h"

namespace {

// The target's first byte.
enum Role { Host = 0, Client = 1 };
enum Sender { FromHost = 0, FromPlayer2 = 1, FromPlayer7 = 2, FromSystem = 3, FromPlayer9 = 4, FromStranger = 5 };
enum State { SetUp = 0, Playing = 1, Over = 2 };
char Choice(Role role, Sender sender, State state) { return char(role | sender << 1 | state << 4); }

// A game as the target sets it up: this machine the host or client 2.
void SetUpGame(bool client) {
  Multiplayer_ResetLayer();
  Kez.NetworkMode = client ? 2 : 1;
  LocalDPID = client ? 2 : 1;
  NetGame.State = 2;
  NetGame.GameType = 1;
  const char* names[4] = {"Ann", "Bob", "Cy", "Dee"};
  const DPID ids[4] = {1, 2, 7, 9};
  for (int i = 0; i < 4; ++i) {
    NetPlayerSlot& s = NetGame.Slots[i];
    s.DPID = ids[i];
    std::strncpy(s.Name, names[i], 12);
    s.Species = i % 3;
    s.Started = 1;
    s.Score = 100 * i - 50;
    s.KillsOfSlot[(i + 1) % 4] = i + 1;
    s.NpcKills[i % 3] = 2;
    s.Flags = NetSlot_Alive | NetSlot_MayRespawn;
  }
  NetGame.TeamScores[1] = 300;
  NetGame.ElapsedTime = 75 * ONE_FIXED;
  FrameTimeAccumulator = 2184;
}

// What the builders wrote into the reliable block, which is emptied.
std::string Written() {
  const std::string block(reinterpret_cast<const char*>(ReliableBlock.Bytes), size_t(ReliableBlock.Used));
  NetBlocks_Empty();
  return block;
}

// One message of the type at its base size, zero after the type byte, or
// with every optional part of types 12, 15 and 33 flagged.
void AddPlain(int type, bool everything) {
  int size = NetMsg_BaseSize(type);
  int flagsAt = 0, flags = 0;
  if (everything && type == NetMsg_GhostDamage) size = 49, flagsAt = 11, flags = 5;
  if (everything && type == NetMsg_InanimateDamage) size = 36, flagsAt = 11, flags = 2;
  if (everything && type == NetMsg_SectionDamage) size = 42, flagsAt = 7, flags = 4;
  NetMsgWriter w(ReliableBlock, type, size);
  for (int at = 1; at < size; ++at) w.U8(flags && at >= flagsAt && at < flagsAt + flags ? 1 : 0);
}

// Every game-control message the builders of this machine's role write.
void AddControlMessages() {
  NetMsg_AddGameStatus();
  NetMsg_AddPlayerChoice();
  DamageProfile blow{};
  blow.Id = 0;
  LastAttackerDPID = 7;
  NetMsg_AddPlayerKilled(nullptr, &blow);
  NetMsg_AddFinalScores();
  NetMsg_AddScoreRow(2);
  NetMsg_AddChat("hello there", 0);
  NetMsg_AddChat("marines only", 1);
  NetMsg_AddNewRound(1234);
  NetMsg_AddOzrakChosen(7, 99);
  NetMsg_AddChosenPlayer(9);
  NetMsg_AddCountdown(255);
  NetMsg_AddCountdown(3);
  NetMsg_AddLastMarine(2);
  NetMsg_AddHuntedTakeOver(2);
  NetMsg_AddPickupRespawn();
  NetMsg_AddScoreCell(1, 3);
  NetMsg_AddScoreCell(8, 2);
  NetMsg_AddFrameTime();
  NetMsg_AddTeamScores();
  NetMsg_AddLeaving();
}

// An object of this machine for the builders that name one: behaviour
// type, name word 2 = id, at a place.
struct KitObject {
  StrategyBlock Block{};
  DynBlock Dyn{};
  KitObject(int type, int32_t id, Vector at) {
    Block.BehaviourType = type;
    std::memcpy(Block.Name.bytes, "kit.", 4);
    std::memcpy(Block.Name.bytes + 4, &id, 4);
    Dyn.Position = at;
    Dyn.Angles = {1024, 2048, 4095};
    Dyn.Velocity = {3000, -12000, 0};
    Block.DynPtr = &Dyn;
  }
};

// Every state, damage, world and effect message this machine's builders
// write, each with the values of one object or effect.
void AddObjectMessages() {
  const Vector at = {1200, -3400, 5600}, far = {5000000, -5000000, 0}, normal = {0, -65536, 0};
  KitObject player(1, -1, far), rocket(29, 41, at), corpse(57, 42, at), lever(16, 43, at), lift(18, 44, at),
      pickup(39, 45, at);
  PlatformLiftStatus liftData{};
  liftData.State = PlatformLift_MovingUp;
  lift.Block.DataPtr = &liftData;
  InanimateData pickupData{};
  pickupData.Kind = 2;
  pickupData.Subtype = 7;
  pickup.Block.DataPtr = &pickupData;
  NetMsg_AddPlayerState(&player.Block);
  NetMsg_AddObjectUpdate(&rocket.Block);
  NetMsg_AddObjectUpdate(&pickup.Block);
  NetMsg_AddObjectRemoved(&rocket.Block);
  NetMsg_AddAimPoint(&at, &normal, nullptr);
  NetMsg_AddCreatureSequence(&rocket.Block, 3, 2, -1, 3 * ONE_FIXED);
  NetMsg_AddCreaturePlaced(&rocket.Block, 0, 1, 1);
  NetMsg_AddHierarchyChange(&corpse.Block, -ONE_FIXED / 2, 12345);
  NetMsg_AddCorpseDeath(4, &corpse.Block);
  DamageProfile odd = AmmoTemplates[5].Profiles[1];
  odd.EffectBits ^= 1 << 8;
  NetMsg_AddSectionDamage(&rocket.Block, &odd, 3 * ONE_FIXED, 7, &normal);
  NetMsg_AddSectionDamage(&rocket.Block, &FlameDamageProfile, ONE_FIXED, -1, nullptr);
  NetMsg_AddInanimateDamage(&pickup.Block, &odd, 2 * ONE_FIXED);
  NetMsg_AddInanimateDestroyed(&pickup.Block);
  NetMsg_AddOperateSwitch(&lever.Block);
  NetMsg_AddLiftState(&lift.Block);
  NetMsg_AddLiftRequest(&lift.Block);
  NetMsg_AddPickupTaken(&pickup.Block.Name);
  NetMsg_AddDroppedWeapon(&pickup.Block.Name, 7, &at);
  NetMsg_AddDecal(1, &normal, &at, 0);
  NetMsg_AddExplosion(&at, 1);
  NetMsg_AddParticleBurst(&at, 99);
  NetMsg_AddLineEffect(&at, &far, 3);
  NetMsg_AddOzrakVoice(2, 17, 300, &at);
  NetMsg_AddSound(186, &at, 1);
  NetMsg_AddSwitchStates();
  NetMsg_AddPlacedObjectStates();
}

// A ghost damage message (type 12) with every optional part, for owner 2's
// player and for player 9's object.
std::string GhostDamage(DPID owner, int32_t id, int ammo) {
  std::string m(1, char(NetMsg_GhostDamage));
  auto i32 = [&m](int32_t v) { m.append(reinterpret_cast<const char*>(&v), 4); };
  auto i16 = [&m](int16_t v) { m.append(reinterpret_cast<const char*>(&v), 2); };
  i32(owner);
  i32(id);
  i16(int16_t(ammo));
  m += std::string("\1\1\1\1\1", 5);
  for (int k = 0; k < 6; ++k) i16(int16_t(40 * k));
  m += std::string("\1\2\1\1\1\0\1", 7);
  i32(2 * ONE_FIXED);
  i16(3);
  m += "\5\6";
  i16(100);
  i16(-200);
  i16(0);
  return m;
}

// Little-endian message bytes.
struct Bytes {
  std::string b;
  Bytes& U8(int v) { b += char(v); return *this; }
  Bytes& I16(int v) { const int16_t x = int16_t(v); b.append(reinterpret_cast<const char*>(&x), 2); return *this; }
  Bytes& I32(int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); return *this; }
  // A position in the temple's hall and a turn.
  Bytes& At(int32_t x, int turn = 0) { return I32(x).I16(0).I32(-500).I16(turn).I32(0).I16(0); }
};

// A player's full state: species, place, code, weapon, elevation, firing.
std::string FullState(int species, int32_t x, int code, int weapon, int elevation, int firing, int alive = 1) {
  Bytes m;
  m.U8(3).U8(species | species << 2).At(x, 64).U8(code).U8(weapon).I16(firing ? 300 : 0).I16(elevation);
  m.U8(firing).U8(firing).U8(0).U8(alive).U8(0).U8(0).U8(1).U8(0).U8(firing).U8(31).U8(0).U8(1);
  return m.I16(30).I16(0).I16(-5).U8(0).b;
}

// The life of every ghost kind, as player 9's machine reports it: made,
// moved with its events, animated, killed and removed.
std::vector<std::pair<std::string, std::string>> GhostLives() {
  std::vector<std::pair<std::string, std::string>> out;
  const std::string header(NetBlockHeaderBytes, '\0');
  for (int kind : {19, 27, 29, 31, 32, 33, 34, 35, 39, 41, 42, 43, 44, 47, 48, 69, 70}) {
    std::string block = header;
    for (int step = 0; step < 3; ++step) {
      if (kind == 19) {
        block += Bytes().U8(NetMsg_SentryState).At(100 * step, 512 * step).I32(500).U8(step & 1).b;
        continue;
      }
      block += Bytes().U8(NetMsg_ObjectUpdate).At(100 * step).I32(500 + kind).U8(kind).U8(2).U8(7).U8(step).b;
    }
    block += Bytes().U8(NetMsg_ObjectRemoved).I32(kind == 19 ? 500 : 500 + kind).b;
    out.push_back({"ghost_kind_" + std::to_string(kind), block});
  }
  for (int species = 0; species < 3; ++species) {
    std::string block = header;
    int x = 0;
    for (int code : {12, 4, 18, 0, 10, 16, 1, 40, 43, 200})
      block += FullState(species, x += 50, code, species == 0 ? 24 : species == 1 ? 15 : 255, 100 * code - 900,
                         code & 1);
    block += Bytes().U8(4).I16(3072).U8(0).U8(0).U8(0).U8(1).U8(1).U8(40).b;
    block += Bytes().U8(5).I16(-2048).U8(1).U8(1).U8(0).U8(1).U8(0).U8(0).I16(5).I16(6).I16(7).b;
    block += Bytes().U8(6).I32(88).I32(2).I32(species).I32(1).U8(0).b;
    block += Bytes().U8(NetMsg_CorpseDeath).I32(88).I32(2).b;
    block += Bytes().U8(NetMsg_CorpseSection).I32(88).I32(ONE_FIXED / 2).I32(7).b;
    out.push_back({"ghost_player_" + std::to_string(species), block});
  }
  for (int subtype = 0; subtype < 3; ++subtype) {
    std::string block = header;
    for (int step = 0; step < 3; ++step)
      block += Bytes().U8(NetMsg_CreatureState).I32(600).At(200 * step, 300).U8(2).U8(step).I16(-1).U8(step == 2)
                   .U8(subtype).I16(4000).U8(1).b;
    block += Bytes().U8(NetMsg_CreatureSequence).I32(600).U8(2).U8(20).I16(256).I16(32).b;
    block += Bytes().U8(NetMsg_CreatureSequence).I32(600).U8(250).U8(250).I16(-1).I16(-1).b;
    block += Bytes().U8(NetMsg_NpcKilled).I32(600).I32(subtype).I32(4 * ONE_FIXED).I32(ONE_FIXED / 4).I32(9).I32(1)
                 .U8(2).U8(0).b;
    block += Bytes().U8(NetMsg_CreaturePlaced).I32(601).I16(0).I16(0).U8(0).U8(subtype).b;
    block += Bytes().U8(NetMsg_NpcKilled).I32(601).I32(0).I32(ONE_FIXED).I32(0).I32(9).I32(2).U8(2).U8(0).b;
    block += Bytes().U8(NetMsg_ObjectRemoved).I32(600).b;
    out.push_back({"ghost_creature_" + std::to_string(subtype), block});
  }
  return out;
}

}  // namespace

bool Kit_CorpusMessageBlock(const std::string& dir) {
  struct Seed {
    std::string name;
    std::string bytes;
  };
  std::vector<Seed> seeds;
  const GameState savedKez = Kez;
  const DPID savedId = LocalDPID;

  // The host's control messages, each alone and all in one block, as a
  // client hears them from the host and from a player.
  SetUpGame(true);
  AddControlMessages();
  const std::string all = Written();
  seeds.push_back({"control_from_host", Choice(Client, FromHost, Playing) + all});
  seeds.push_back({"control_from_player", Choice(Client, FromPlayer2, Playing) + all});
  seeds.push_back({"control_game_over", Choice(Client, FromHost, Over) + all});
  // And one block per message, walked on each.
  const std::string header = all.substr(0, NetBlockHeaderBytes);
  auto eachMessage = [&](const std::string& block, const std::string& name, char choice, const std::string& hostName,
                         char hostChoice) {
    int n = 0;
    for (size_t at = NetBlockHeaderBytes; at < block.size(); ++n) {
      const int size = NetMsg_Size(reinterpret_cast<const uint8_t*>(block.data()) + at, int(block.size() - at));
      if (size <= 0) break;
      const std::string one = header + block.substr(at, size_t(size));
      seeds.push_back({name + std::to_string(n), choice + one});
      seeds.push_back({hostName + std::to_string(n), hostChoice + one});
      at += size_t(size);
    }
  };
  eachMessage(all, "control_", Choice(Client, FromHost, Playing), "control_host_", Choice(Host, FromPlayer9, Playing));
  // A player's choice and death as the host hears them.
  SetUpGame(false);
  NetGame.Species = 2;
  NetGame.Started = 1;
  NetMsg_AddPlayerChoice();
  seeds.push_back({"choice_to_host", Choice(Host, FromPlayer2, SetUp) + Written()});

  // The state, damage, world and effect messages as their builders write
  // them, as a client hears them from the host and from player 9, and one
  // block per message.
  SetUpGame(false);
  AddObjectMessages();
  // The states travel in the other block; here they lead the one block.
  const std::string states(reinterpret_cast<const char*>(UnreliableBlock.Bytes) + NetBlockHeaderBytes,
                           size_t(UnreliableBlock.Used - NetBlockHeaderBytes));
  const std::string objects = Written().insert(NetBlockHeaderBytes, states);
  seeds.push_back({"objects_from_host", Choice(Client, FromHost, Playing) + objects});
  seeds.push_back({"objects_from_player", Choice(Client, FromPlayer9, Playing) + objects});
  seeds.push_back({"objects_to_host", Choice(Host, FromPlayer9, Playing) + objects});
  eachMessage(objects, "object_", Choice(Client, FromPlayer9, Playing), "object_host_",
              Choice(Host, FromPlayer2, Playing));
  // Damage to the local player (from 9), to player 9's creature (from 7),
  // and a flame blow without its profile.
  seeds.push_back({"damage_local", Choice(Client, FromPlayer9, Playing) + header + GhostDamage(2, -1, 16)});
  seeds.push_back({"damage_third", Choice(Client, FromPlayer7, Playing) + header + GhostDamage(9, 0, 0)});
  seeds.push_back({"damage_flame", Choice(Host, FromPlayer9, Playing) + header + char(NetMsg_GhostDamage) +
                                       std::string("\1\0\0\0\xFF\xFF\xFF\xFF\x40\0", 10) +
                                       std::string(5, '\0')});

  // Every other type at its base size, and the damage types in full.
  std::string plain = std::string(NetBlockHeaderBytes, '\0');
  for (int type = 0; type < NetMsgTypeCount; ++type) {
    for (bool everything : {false, true}) {
      if (everything && type != NetMsg_GhostDamage && type != NetMsg_InanimateDamage && type != NetMsg_SectionDamage)
        continue;
      AddPlain(type, everything);
      const std::string block = Written();
      plain += block.substr(NetBlockHeaderBytes);
      seeds.push_back({"type_" + std::to_string(type) + (everything ? "_full" : ""),
                       Choice(type % 2 ? Client : Host, type % 3 ? FromPlayer9 : FromHost, Playing) + block});
    }
  }
  seeds.push_back({"every_type", Choice(Client, FromHost, Playing) + plain});
  seeds.push_back({"every_type_from_system", Choice(Host, FromSystem, Playing) + plain});
  seeds.push_back({"every_type_from_stranger", Choice(Client, FromStranger, SetUp) + plain});
  // Cut short: inside a status, inside a full damage message, a chat line
  // without its end, and nothing but a header.
  seeds.push_back({"cut_status", Choice(Client, FromHost, Playing) + all.substr(0, 60)});
  seeds.push_back({"cut_plain", Choice(Host, FromPlayer7, Playing) + plain.substr(0, plain.size() - 7)});
  seeds.push_back({"open_chat", Choice(Client, FromPlayer9, Playing) + std::string(NetBlockHeaderBytes, '\0') +
                                    char(NetMsg_Chat) + std::string(1, '\0') + std::string(300, 'c')});
  seeds.push_back({"header_only", Choice(Client, FromHost, Playing) + std::string(NetBlockHeaderBytes, '\0')});
  // Ghosts of every kind through their lives, from player 9.
  for (const auto& [name, block] : GhostLives()) seeds.push_back({name, Choice(Client, FromPlayer9, Playing) + block});

  Multiplayer_ResetLayer();
  Kez = savedKez;
  LocalDPID = savedId;
  for (const Seed& s : seeds)
    if (!Kit_WriteText(dir + "/" + s.name + ".bin", s.bytes)) return false;
  return true;
}
