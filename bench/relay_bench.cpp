// The relay's costs.
//
// CoreForwarding: kezrelay's rules passing datagrams in memory between 256
// rooms of a host and seven clients (clients to their host and back), with
// the clock moving on; at most 1 us a datagram: 256 rooms of eight players
// at 30 frames a second are about 100000 datagrams a second.
//
// StreamThroughRelay / RoundTripThroughRelay: a client and a host of the
// session layer over UDP on 127.0.0.1, one pair meeting through a kezrelay
// process, the other directly, timed in the same run: reliable messages of
// the given size streamed from the client to the host (messages a second,
// and the relay path's rate against the direct one's), and a small message
// echoed back (the round trip, and its ratio to the direct one's). The relay
// adds a hop through another process each way.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "net/relay.h"
#include "net/session.h"
#include "pair_timing.h"
#include "relay_core.h"

extern char** environ;

namespace {

// ------------------------------------------------------------ in memory

void CoreForwarding(benchmark::State& state) {
  constexpr int Rooms = 256, Clients = 7, Payload = 100;
  RelayCore core(RelayCoreConfig{Rooms, 3});
  uint32_t now = 0;
  RelayOutput out;
  auto datagram = [](uint8_t kind, uint32_t value) {
    std::vector<uint8_t> d(NetRelayHeaderBytes + Payload, 0x5A);
    NetRelay_WriteHeader(kind, value, d.data());
    return d;
  };
  // Each room's host, its code, and its clients' first forwards.
  struct Member {
    NetAddress From;
    std::vector<uint8_t> Bytes;
  };
  std::vector<Member> traffic;
  for (uint32_t r = 0; r < Rooms; ++r) {
    const NetAddress host{0x0A000000 + r, 27015};
    const std::vector<uint8_t> open = datagram(RelayKind_Open, 0);
    if (!core.Handle(host, open.data(), NetRelayHeaderBytes, now, &out)) {
      state.SkipWithError("the relay opened no room");
      return;
    }
    const uint32_t code = core.CodeHostedBy(host);
    for (uint32_t c = 1; c <= Clients; ++c) {
      const NetAddress client{0x0B000000 + r * 8 + c, 40000};
      traffic.push_back({client, datagram(RelayKind_Forward, code)});
      traffic.push_back({host, datagram(RelayKind_Forward, c)});
    }
  }
  for (const Member& m : traffic) core.Handle(m.From, m.Bytes.data(), int(m.Bytes.size()), now, &out);
  size_t forwarded = 0, i = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int k = 0; k < 1024; ++k) {
      const Member& m = traffic[i];
      forwarded += core.Handle(m.From, m.Bytes.data(), int(m.Bytes.size()), now, &out) ? 1 : 0;
      if (++i == traffic.size()) {
        i = 0;
        now += 33;
        core.Expire(now);
      }
    }
  }
  const double datagrams = double(state.iterations()) * 1024;
  state.SetItemsProcessed(int64_t(datagrams));
  state.counters["ns_per_datagram"] = kez_bench::Seconds(start, std::chrono::steady_clock::now()) * 1e9 / datagrams;
  state.counters["forwarded"] = double(forwarded) / datagrams;
  state.counters["rooms"] = core.RoomCount();
  state.counters["clients"] = core.ClientCount();
}

// ------------------------------------------------------------ over UDP

// kezrelay on 127.0.0.1, for the whole run.
class RelayServer {
 public:
  RelayServer() {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    char* argv[] = {const_cast<char*>(KEZ_KEZRELAY_EXE), const_cast<char*>("--bind"),
                    const_cast<char*>("127.0.0.1:0"), nullptr};
    if (posix_spawn(&Pid, argv[0], &actions, nullptr, argv, environ) != 0) Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    char c;
    while (Pid > 0 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    std::smatch m;
    if (std::regex_search(line, m, std::regex("listening on (127\\.0\\.0\\.1:[0-9]+)"))) Name = m[1].str();
  }
  ~RelayServer() {
    if (Pid > 0) {
      kill(Pid, SIGTERM);
      waitpid(Pid, nullptr, 0);
    }
  }
  pid_t Pid = -1;
  std::string Name;
};

// A host and a client joined either through the relay or directly.
struct Pair {
  explicit Pair(const std::string& relay) {
    host.Printer = client.Printer = [](const char*) {};
    host.Config.GamePort = host.Config.DiscoveryPort = 0;
    Net_SetRelayServer(relay.c_str());
    if (!host.StartHost("bench")) return;
    // Until the relay opened the game, or twenty opens went unanswered.
    while (!relay.empty() && !host.RelayConfirmed && host.LastRelayError == 0) host.Poll();
    const uint32_t code = host.GameCode;
    if (!relay.empty() && !code) return;
    client.JoinSession(relay.empty() ? NetAddress{NetLoopbackIp, host.GameSocket->BoundPort()} : NetAddress{}, code,
                       "bench");
    Net_SetRelayServer("");
    // The join gives up by itself after 5 s.
    while (client.NetJoinState == NetJoin_Waiting) {
      host.Poll();
      client.DriveJoin();
    }
    host.ClearIncoming();
    Ready = client.NetJoinState == NetJoin_Connected;
  }
  void Poll() {
    host.Poll();
    client.Poll();
  }
  PosixUdpNetwork udp{NetLoopbackIp};
  PlatformNetClock clock;
  NetSession host{udp, clock}, client{udp, clock};
  bool Ready = false;
};

struct Links {
  Links() : relayed(server.Name), direct("") {}
  RelayServer server;
  Pair relayed, direct;
};

// Made on first use; at exit it ends the relay process.
Links& TheLinks() {
  static Links links;
  return links;
}

void StreamThroughRelay(benchmark::State& state) {
  Links& links = TheLinks();
  if (!links.relayed.Ready || !links.direct.Ready) {
    state.SkipWithError("no relay or no link on 127.0.0.1");
    return;
  }
  const int size = int(state.range(0));
  const int batch = std::max(1, 32768 / std::max(size, NetMaxPayload));
  const std::string message(size_t(size), 'm');
  auto stream = [&](Pair& p) {
    return [&p, &message, batch, size] {
      for (int i = 0; i < batch; ++i) p.client.SendToPeers(nullptr, p.client.LocalDPID, DPID_Host, true, message.data(), size);
      for (int got = 0; got < batch;) {
        p.Poll();
        while (NetIncomingMessage* m = p.host.TakeIncoming()) {
          ++got;
          NetIncomingMessage_Free(m);
        }
      }
    };
  };
  auto relayed = stream(links.relayed);
  auto direct = stream(links.direct);
  kez_bench::TimePair(state, relayed, direct);
  state.counters["messages_per_s"] = batch / (state.counters["ours_ms"] / 1e3);
  state.counters["direct_messages_per_s"] = batch / (state.counters["peer_ms"] / 1e3);
  state.counters["rate_vs_direct"] = state.counters["ratio"] > 0 ? 1 / state.counters["ratio"] : 0;
}

void RoundTripThroughRelay(benchmark::State& state) {
  Links& links = TheLinks();
  if (!links.relayed.Ready || !links.direct.Ready) {
    state.SkipWithError("no relay or no link on 127.0.0.1");
    return;
  }
  auto echo = [](Pair& p) {
    return [&p] {
      p.client.SendToPeers(nullptr, p.client.LocalDPID, DPID_Host, true, "ping", 4);
      for (bool back = false; !back;) {
        p.Poll();
        while (NetIncomingMessage* m = p.host.TakeIncoming()) {
          p.host.SendToPeers(nullptr, DPID_Host, m->Sender, true, m->Bytes(), m->Length);
          NetIncomingMessage_Free(m);
        }
        while (NetIncomingMessage* m = p.client.TakeIncoming()) {
          back = true;
          NetIncomingMessage_Free(m);
        }
      }
    };
  };
  auto relayed = echo(links.relayed);
  auto direct = echo(links.direct);
  kez_bench::TimePair(state, relayed, direct);
  state.counters["round_trip_us"] = state.counters["ours_ms"] * 1e3;
  state.counters["direct_round_trip_us"] = state.counters["peer_ms"] * 1e3;
}

}  // namespace

BENCHMARK(CoreForwarding)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(StreamThroughRelay)->Arg(100)->Arg(16384)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(RoundTripThroughRelay)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);
