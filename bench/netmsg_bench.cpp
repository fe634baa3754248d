// A host's heaviest inbound frame of game messages: seven full 3072-byte
// blocks, one from each client, of status, score-row, chat and frame-time
// messages, walked by the dispatcher, then one flush with the status and a
// score row due (no session: the blocks are written and discarded). The
// target is at most 35 microseconds, under the ~50 us of a temple frame.
// The chat lines are for another species, so the walk sizes and checks each
// one without printing it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "net/ghosts.h"
#include "net/netmsg.h"
#include "net/netmsg_block.h"
#include "platform/frametimer.h"
#include "win95/logfile.h"

namespace {

void Quiet(const char*) {}
const LogBackend QuietLog = {nullptr, nullptr, Quiet};

// A client's block: its messages, as its builders write them, until full.
std::vector<uint8_t> ClientBlock(DPID client) {
  Multiplayer_ResetLayer();
  Kez.NetworkMode = 1;
  LocalDPID = client;
  NetGame.State = 2;
  for (int i = 0; i < NetMaxPlayers; ++i) NetGame.Slots[i].DPID = i + 1;
  const std::string line(60, 'c');
  for (int n = 0; ReliableBlock.Used < NetBlockBytes - 3; ++n) {
    const int before = ReliableBlock.Used;
    switch (n % 4) {
      case 0: NetMsg_AddGameStatus(); break;
      case 1: NetMsg_AddScoreRow(n % NetMaxPlayers); break;
      case 2: NetMsg_AddChat(line.c_str(), 1); break;
      case 3: NetMsg_AddFrameTime(); break;
    }
    if (ReliableBlock.Used == before) NetMsg_AddFrameTime();
  }
  std::vector<uint8_t> block(ReliableBlock.Bytes, ReliableBlock.Bytes + ReliableBlock.Used);
  NetBlocks_Empty();
  return block;
}

void HostInboundFrame(benchmark::State& state) {
  Log_SetBackend(&QuietLog);
  std::vector<std::vector<uint8_t>> blocks;
  for (DPID client = 2; client <= 8; ++client) blocks.push_back(ClientBlock(client));
  // The host: eight players, itself a marine, every client a Vorrak.
  Multiplayer_ResetLayer();
  Kez.NetworkMode = 1;
  LocalDPID = 1;
  NetGame.State = 2;
  NetGame.GameType = 1;
  for (int i = 0; i < NetMaxPlayers; ++i) {
    NetGame.Slots[i].DPID = i + 1;
    NetGame.Slots[i].Species = i == 0 ? 0 : 1;
  }
  FrameTime = UnscaledFrameTime = 2 * ONE_FIXED;  // a score row due every flush
  long messages = 0;
  for (const auto& b : blocks)
    for (size_t at = NetBlockHeaderBytes; at < b.size(); ++messages)
      at += size_t(NetMsg_Size(b.data() + at, int(b.size() - at)));
  for (auto _ : state) {
    for (size_t i = 0; i < blocks.size(); ++i)
      Multiplayer_HandleMessageBlock(DPID(i + 2), blocks[i].data(), int(blocks[i].size()));
    NetGame.StatusTimer = -1;
    Multiplayer_FlushOutgoing();
    benchmark::DoNotOptimize(NetGame.Slots[1].PlayTime);
  }
  state.counters["messages"] = double(messages);
  state.counters["bytes"] = double(blocks.size() * blocks[0].size());
  Multiplayer_ResetLayer();
  LocalDPID = 0;
  Kez = GameState{};
}

// A world of the local player and 60 rockets in flight, each with a name.
struct ProjectileWorld {
  PlayerStatus Status{};
  StrategyBlock* Player = nullptr;
  std::vector<StrategyBlock*> Rockets;
  ProjectileWorld() {
    StrategyBlock_InitPool();
    DynBlock_InitPool();
    for (WeaponSlot& s : Status.Slots) s.WeaponId = -1;
    Status.Slots[0].WeaponId = 7;
    Status.Status = PlayerStatus_Alive;
    PlayerStatusPtr = &Status;
    Player = StrategyBlock_Take();
    Player->BehaviourType = 1;
    Player->DynPtr = DynBlock_Take(DynTemplate_Player);
    for (int i = 0; i < 60; ++i) {
      StrategyBlock* sb = StrategyBlock_Take();
      sb->BehaviourType = 29;
      sb->DynPtr = DynBlock_Take(DynTemplate_Projectile);
      sb->DynPtr->Position = {i * 1000, 200, -i * 300};
      sb->DynPtr->Angles = {i * 64, 1024, 0};
      const int32_t id = 100 + i;
      std::memcpy(sb->Name.bytes + 4, &id, 4);
      Rockets.push_back(sb);
    }
  }
  ~ProjectileWorld() {
    StrategyBlock_DestroyAll();
    PlayerStatusPtr = nullptr;
  }
};

// An eight-player game in play on this machine, the host or a client.
void PlayingAs(DPID id) {
  Multiplayer_ResetLayer();
  Kez.NetworkMode = id == 1 ? 1 : 2;
  LocalDPID = id;
  NetGame.State = 2;
  for (int i = 0; i < NetMaxPlayers; ++i) {
    NetGame.Slots[i].DPID = i + 1;
    NetGame.Slots[i].Flags = NetSlot_Alive | NetSlot_MayRespawn;
  }
}

// A frame of states: seven clients' unreliable blocks, each a player state
// and 60 object updates, applied to their ghosts, then this machine's
// flush of its own player and 60 rockets. The target is at most 100
// microseconds.
void StatesFrame(benchmark::State& state) {
  Log_SetBackend(&QuietLog);
  ProjectileWorld world;
  std::vector<std::vector<uint8_t>> blocks;
  for (DPID client = 2; client <= 8; ++client) {
    PlayingAs(client);
    NetMsg_AddFrameObjects();
    blocks.emplace_back(UnreliableBlock.Bytes, UnreliableBlock.Bytes + UnreliableBlock.Used);
  }
  PlayingAs(1);
  // The ghosts exist from the first frame on.
  for (size_t i = 0; i < blocks.size(); ++i)
    Multiplayer_HandleMessageBlock(DPID(i + 2), blocks[i].data(), int(blocks[i].size()));
  FrameTime = UnscaledFrameTime = ONE_FIXED / 60;
  for (auto _ : state) {
    for (size_t i = 0; i < blocks.size(); ++i)
      Multiplayer_HandleMessageBlock(DPID(i + 2), blocks[i].data(), int(blocks[i].size()));
    NetGame.StatusTimer = ONE_FIXED;
    Multiplayer_FlushOutgoing();
    benchmark::DoNotOptimize(UnreliableBlock.Used);
  }
  state.counters["ghosts"] = double(NumActiveStrategyBlocks - 61);
  state.counters["bytes"] = double(blocks.size() * blocks[0].size());
  Multiplayer_ResetLayer();
  LocalDPID = 0;
  Kez = GameState{};
}

}  // namespace

BENCHMARK(HostInboundFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(StatesFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
