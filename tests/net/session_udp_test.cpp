// Two sessions over real UDP sockets on 127.0.0.1, on ports the system
// chose, so runs side by side do not meet.
#include <gtest/gtest.h>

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
