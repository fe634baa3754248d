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

#include "kez/gameflow.h"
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

}  // namespace

BENCHMARK(HostInboundFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
