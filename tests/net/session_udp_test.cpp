// Two sessions over real UDP sockets on 127.0.0.1, on ports the system
// chose, so runs side by side do not meet; and those sockets' batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/net_test_support.h"

using namespace kez_test;

TEST(SessionUdp, MessagesCrossRealSocketsOnLoopback) {
  PosixUdpNetwork udp(NetLoopbackIp);
  ManualClock clock;
  NetSession host(udp, clock), client(udp, clock);
  NetSocketOptions options;
  options.ReceiveBufferBytes = 1 << 20;
  host.BeginHost(udp.Open(0, options));
  ASSERT_TRUE(host.GameSocket);
  const NetAddress hostAddress{NetLoopbackIp, host.GameSocket->BoundPort()};
  client.BeginClient(udp.Open(0, options), hostAddress);
  ASSERT_TRUE(client.GameSocket);
  EXPECT_NE(hostAddress.Port, 0);
  EXPECT_NE(client.GameSocket->BoundPort(), hostAddress.Port);
  LineCapture hostLines, clientLines;
  host.Printer = hostLines.Sink();
  client.Printer = clientLines.Sink();

  auto poll = [&] {
    clock.Advance(1);
    host.ReceiveDatagrams();
    host.ServicePeers();
    client.ReceiveDatagrams();
    client.ServicePeers();
  };
  client.SendControl(client.Peers[0], NetKind_JoinRequest, 0, 0, "udp", 3);
  for (int i = 0; i < 2000 && client.LocalDPID == 0; ++i) poll();
  ASSERT_EQ(client.LocalDPID, 2);
  DrainIncoming(host);

  std::string big(NetMaxMessage, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 5 + 1);
  client.SendToPeers(nullptr, 2, 20, true, big.data(), int(big.size()));
  for (int u = 0; u < 100; ++u) {
    std::string m = "u" + std::to_string(u);
    client.SendToPeers(nullptr, 2, 20, false, m.data(), int(m.size()));
  }
  std::vector<ReceivedMessage> got;
  for (int i = 0; i < 5000 && got.size() < 101; ++i) {
    poll();
    for (const ReceivedMessage& m : DrainIncoming(host)) got.push_back(m);
  }
  ASSERT_EQ(got.size(), 101u);
  EXPECT_EQ(got[0].Bytes, big);
  for (int u = 0; u < 100; ++u) EXPECT_EQ(got[size_t(u) + 1].Bytes, "u" + std::to_string(u));
  EXPECT_TRUE(hostLines.Has("net: client 127.0.0.1:" + std::to_string(client.GameSocket->BoundPort()) +
                            " joined, assigned DPID 2 (2 players)"));
}

namespace {

// Takes what socket receives until want datagrams came or a few seconds
// passed (loopback may hand a datagram over a little after the send).
std::vector<std::pair<NetAddress, std::string>> ReceiveAll(DatagramSocket& socket, size_t want, size_t capacity) {
  std::vector<std::pair<NetAddress, std::string>> got;
  std::vector<char> buffer(capacity + 1);
  for (int idle = 0; got.size() < want && idle < 2000;) {
    NetAddress from;
    const int n = socket.Receive(buffer.data(), capacity, &from);
    if (n < 0) {
      ++idle;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    got.push_back({from, std::string(buffer.data(), size_t(n))});
  }
  return got;
}

}  // namespace

// Batched sends leave in order when the outermost batch ends (or the socket
// closes), a refused one in the middle costing only itself; receives hand
// out one datagram a call, more than one system call's worth, cut to each
// call's capacity.
TEST(PosixUdpNetwork, BatchesSendInOrderAndReceivesOneAtATime) {
  PosixUdpNetwork udp(NetLoopbackIp);
  NetSocketOptions options;
  options.ReceiveBufferBytes = 1 << 20;
  auto a = udp.Open(0, options), b = udp.Open(0, options), c = udp.Open(0, options);
  ASSERT_TRUE(a && b && c);
  const NetAddress toC{NetLoopbackIp, c->BoundPort()};
  auto payload = [](int i) { return std::string(size_t(i * 7 % 1201), char('a' + i % 26)); };

  a->BeginBatch();
  a->BeginBatch();
  for (int i = 0; i < 150; ++i) {
    if (i == 70) EXPECT_TRUE(a->SendTo({NetLoopbackIp, 0}, "refused", 7));
    ASSERT_TRUE(a->SendTo(toC, payload(i).data(), payload(i).size()));
    if (i % 3 == 0) b->SendTo(toC, "b", 1);  // unbatched: goes at once
  }
  a->EndBatch();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto early = ReceiveAll(*c, 50, NetReadBufferBytes);
  ASSERT_EQ(early.size(), 50u);
  for (const auto& [from, bytes] : early) EXPECT_EQ(from, (NetAddress{NetLoopbackIp, b->BoundPort()}));
  a->EndBatch();
  const auto got = ReceiveAll(*c, 150, NetReadBufferBytes);
  ASSERT_EQ(got.size(), 150u);
  for (int i = 0; i < 150; ++i) {
    EXPECT_EQ(got[size_t(i)].first, (NetAddress{NetLoopbackIp, a->BoundPort()})) << i;
    EXPECT_EQ(got[size_t(i)].second, payload(i)) << i;
  }

  // Closing sends what a batch still holds; a closed socket neither sends
  // nor receives.
  a->BeginBatch();
  a->SendTo(toC, "last", 4);
  a->Close();
  EXPECT_FALSE(a->SendTo(toC, "after", 5));
  const auto last = ReceiveAll(*c, 1, NetReadBufferBytes);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].second, "last");

  // A datagram longer than the reader's buffer is cut to it, one waiting
  // behind it whole.
  const std::string whole = payload(171);
  b->SendTo(toC, whole.data(), whole.size());
  b->SendTo(toC, "tail", 4);
  const auto cut = ReceiveAll(*c, 2, 100);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].second, whole.substr(0, 100));
  EXPECT_EQ(cut[1].second, "tail");

  // Having handed out all it found, a socket may say none is pending once
  // without looking; the call after that looks again.
  b->SendTo(toC, "late", 4);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  char buffer[8];
  int n = c->Receive(buffer, sizeof buffer, nullptr);
  if (n < 0) n = c->Receive(buffer, sizeof buffer, nullptr);
  EXPECT_EQ(std::string(buffer, size_t(std::max(n, 0))), "late");
  c->Close();
  EXPECT_EQ(c->Receive(buffer, sizeof buffer, nullptr), -1);
}
