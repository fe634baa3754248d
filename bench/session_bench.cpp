// Reliable messages between two sessions over UDP on 127.0.0.1, against a
// plain UDP loop moving the same payloads in the same number of datagrams:
// datagrams per second on each side, their ratio, and the bytes each
// message costs beyond its payload (headers and the acknowledgements it
// causes). Both sides are bound by system calls; the session is to keep at
// least half the plain rate, and a 100-byte message is to cost at most 48
// bytes more. Eight players at 30 frames a second put about 3000 datagrams
// a second through a host.
//
// IdleHostPoll: the poll a host runs every frame, with seven idle clients
// joined (discovery, game datagrams and the upkeep of seven peers); at most
// 20 us, a small part of a 16.7 ms frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/session.h"
#include "pair_timing.h"

namespace {

constexpr int Rounds = 16;  // batches per timed iteration

struct Link {
  PosixUdpNetwork udp{NetLoopbackIp};
  PlatformNetClock clock;
  NetSession host{udp, clock}, client{udp, clock};
  std::unique_ptr<DatagramSocket> plainFrom, plainTo;

  Link() {
    NetSocketOptions options;
    options.ReceiveBufferBytes = 1 << 20;
    host.Printer = client.Printer = [](const char*) {};
    host.BeginHost(udp.Open(0, options));
    client.BeginClient(udp.Open(0, options), {NetLoopbackIp, host.GameSocket->BoundPort()});
    plainFrom = udp.Open(0, options);
    plainTo = udp.Open(0, options);
    if (!host.GameSocket || !client.GameSocket || !plainFrom || !plainTo) {
      std::fprintf(stderr, "session_bench: no UDP sockets on 127.0.0.1\n");
      std::exit(1);
    }
    client.SendControl(client.Peers[0], NetKind_JoinRequest, 0, 0, "bench", 5);
    for (int i = 0; i < 100000 && client.LocalDPID == 0; ++i) Poll();
    host.ClearIncoming();
  }

  void Poll() {
    host.ReceiveDatagrams();
    host.ServicePeers();
    client.ReceiveDatagrams();
    client.ServicePeers();
  }
};

int FragmentsOf(int size) { return size == 0 ? 1 : (size + NetMaxPayload - 1) / NetMaxPayload; }

void SessionVsPlain(benchmark::State& state) {
  static Link link;
  const int size = int(state.range(0));
  const int fragments = FragmentsOf(size);
  // About 64 KiB a batch, well inside the receive buffer.
  const int batch = std::max(1, 65536 / (fragments * NetMaxDatagram));
  const std::string message(size_t(size), 'm');
  char buffer[NetReadBufferBytes];
  NetSessionStats hostBefore = link.host.Stats, clientBefore = link.client.Stats;
  long messages = 0;

  auto session = [&] {
    for (int r = 0; r < Rounds; ++r) {
      for (int i = 0; i < batch; ++i)
        link.client.SendToPeers(nullptr, link.client.LocalDPID, DPID_AllPlayers, true, message.data(), size);
      for (int got = 0; got < batch;) {
        link.Poll();
        while (NetIncomingMessage* m = link.host.TakeIncoming()) {
          ++got;
          NetIncomingMessage_Free(m);
        }
      }
    }
    messages += long(Rounds) * batch;
  };
  auto plain = [&] {
    const NetAddress to{NetLoopbackIp, link.plainTo->BoundPort()};
    for (int r = 0; r < Rounds; ++r) {
      for (int i = 0; i < batch; ++i)
        for (int f = 0; f < fragments; ++f) {
          int piece = f < fragments - 1 ? NetMaxPayload : size - f * NetMaxPayload;
          link.plainFrom->SendTo(to, message.data() + f * NetMaxPayload, size_t(piece));
        }
      for (int got = 0; got < batch * fragments;)
        if (link.plainTo->Receive(buffer, sizeof buffer, nullptr) >= 0) ++got;
    }
  };
  kez_bench::TimePair(state, session, plain);

  const double datagrams = double(Rounds) * batch * fragments;
  state.counters["datagrams_per_s"] = datagrams / (state.counters["ours_ms"] / 1e3);
  state.counters["plain_datagrams_per_s"] = datagrams / (state.counters["peer_ms"] / 1e3);
  state.counters["rate_vs_plain"] = state.counters["ratio"] > 0 ? 1 / state.counters["ratio"] : 0;
  const double sent = double(link.host.Stats.BytesSent - hostBefore.BytesSent) +
                      double(link.client.Stats.BytesSent - clientBefore.BytesSent);
  state.counters["overhead_bytes_per_message"] = messages ? sent / double(messages) - size : 0;
  state.counters["retransmissions"] = double(link.client.Stats.Retransmissions - clientBefore.Retransmissions);
}

void IdleHostPoll(benchmark::State& state) {
  PosixUdpNetwork udp(NetLoopbackIp);
  ManualClock clock;
  auto quiet = [](const char*) {};
  NetSession host(udp, clock);
  host.Printer = quiet;
  host.Config.GamePort = host.Config.DiscoveryPort = 0;
  if (!host.StartHost("bench")) {
    state.SkipWithError("no UDP sockets on 127.0.0.1");
    return;
  }
  std::vector<std::unique_ptr<NetSession>> clients;
  for (int i = 0; i < NetMaxPeers; ++i) {
    clients.push_back(std::make_unique<NetSession>(udp, clock));
    NetSession& c = *clients.back();
    c.Printer = quiet;
    c.JoinSession({NetLoopbackIp, host.GameSocket->BoundPort()}, 0, "idle");
    for (int k = 0; k < 100000 && c.NetJoinState == NetJoin_Waiting; ++k) {
      host.Poll();
      c.DriveJoin();
    }
    if (c.NetJoinState != NetJoin_Connected) {
      state.SkipWithError("a client could not join");
      return;
    }
  }
  host.ClearIncoming();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    host.Poll();
    state.SetIterationTime(kez_bench::Seconds(t0, std::chrono::steady_clock::now()));
    // A frame passes; the clients keep their links alive meanwhile.
    clock.Advance(16);
    for (auto& c : clients) c->Poll();
  }
  // Still seven: nobody timed out while the clock ran.
  state.counters["peers"] = host.PeerCount;
}

}  // namespace

BENCHMARK(IdleHostPoll)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

BENCHMARK(SessionVsPlain)
    ->Arg(100)
    ->Arg(1176)
    ->Arg(16384)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
