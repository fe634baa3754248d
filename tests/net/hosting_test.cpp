// Hosting, joining and shutting down: sockets, the join exchange seen from
// both sides, and what a shutdown leaves.
#include <gtest/gtest.h>

#include "net/hosting.h"
#include "net/relay.h"
#include "support/net_test_support.h"

using namespace kez_test;

namespace {

constexpr uint32_t Loopback = NetLoopbackIp;

// Sessions on one machine of an in-memory network, the way two copies of
// the game meet on 127.0.0.1.
struct Machine {
  // Capture is built from Network, so Network must stay declared before it: members are
  // constructed in the order of their declaration.
  Machine() : Capture(Network.Machine(Loopback)) {}
  std::unique_ptr<NetSession> Make(LineCapture& lines) {
    auto s = std::make_unique<NetSession>(Capture, Clock);
    s->Printer = lines.Sink();
    return s;
  }
  ManualClock Clock;
  MemoryNetwork Network;
  CaptureNetwork Capture;
};

// A host on the default ports and a client that has not joined yet.
struct HostAndClient : Machine {
  // The line captures are declared before the sessions because Make takes a sink from them.
  // StartHost's result is kept for the tests to check, as a fatal gtest assertion cannot be used
  // in a constructor.
  HostAndClient() : Host(Make(HostLines)), Client(Make(ClientLines)) { Hosted = Host->StartHost("Kez Game"); }
  LineCapture HostLines, ClientLines;
  std::unique_ptr<NetSession> Host, Client;
  bool Hosted;
};

// The client's port is not fixed, so expected lines that name it are put together from the port it
// was really given.
std::string Port(const NetSession& s) { return std::to_string(s.GameSocket->BoundPort()); }

}  // namespace

TEST(Hosting, AHostBindsItsPortsAndASecondOneOnTheSamePortFails) {
  Machine m;
  LineCapture firstLines, secondLines;
  auto first = m.Make(firstLines);
  ASSERT_TRUE(first->StartHost("One"));
  // The game socket is opened first, the discovery socket second. The game port is not shared,
  // which makes a second host on it fail; the discovery port is, so two hosts on one machine can
  // both answer there.
  ASSERT_EQ(m.Capture.Opened.size(), 2u);
  EXPECT_EQ(m.Capture.Opened[0].ReceiveBufferBytes, 1048576);
  EXPECT_FALSE(m.Capture.Opened[0].ReuseAddress);
  EXPECT_TRUE(m.Capture.Opened[1].ReuseAddress);
  EXPECT_EQ(first->Mode, NetMode_Host);
  EXPECT_EQ(first->LocalDPID, 1);
  EXPECT_TRUE(first->SessionOpen);

  auto second = m.Make(secondLines);
  // Counted before the attempt, so an equal count after it shows that the failed start left no
  // socket open.
  const int open = m.Capture.OpenSockets;
  EXPECT_FALSE(second->StartHost("Two"));
  EXPECT_EQ(second->Mode, NetMode_None);
  EXPECT_EQ(m.Capture.OpenSockets, open);
  EXPECT_TRUE(secondLines.Lines().empty());

  // With a relay named, the second takes any free port, and its discovery
  // answers name that port.
  Net_SetRelayServer("127.0.0.1:9");
  // The relay setting is global. The result is kept and the setting cleared before the assertion,
  // which could otherwise leave the test with the relay still named for those after it.
  const bool hosted = second->StartHost("Two");
  Net_SetRelayServer("");
  ASSERT_TRUE(hosted);
  const uint16_t port = second->GameSocket->BoundPort();
  EXPECT_NE(port, NetGamePort);
  EXPECT_EQ(secondLines.Lines(), std::vector<std::string>{"net: hosting on UDP " + std::to_string(port) +
                                                          " (host DPID 1), discovery on 27016"});
  RawPeer asker(m.Network, Loopback);
  // Both hosts share the discovery port, but just the second is polled, so there is one answer to
  // expect. Its middle word carries the port that was really bound.
  asker.Send({Loopback, NetDiscoveryPort}, "DZEK" + Words({1}));
  second->Poll();
  EXPECT_EQ(asker.ReceiveAll(), std::vector<std::string>{"DZEK" + Words({2, port, 1}) + "Two"});
}

TEST(Hosting, AHostWhoseDiscoveryPortIsTakenRunsWithoutDiscovery) {
  Machine m;
  // Holds the port for the whole test. Joining does not need discovery: a client that knows the
  // game port is still welcomed, with id 2.
  auto squatter = m.Network.Machine(Loopback).Open(NetDiscoveryPort);
  LineCapture lines;
  auto host = m.Make(lines);
  ASSERT_TRUE(host->StartHost("Kez Game"));
  EXPECT_FALSE(host->DiscoverySocket);
  EXPECT_EQ(lines.Lines(), std::vector<std::string>{"net: hosting on UDP 27015 (host DPID 1), discovery on 27016"});
  RawPeer client(m.Network, Loopback);
  client.Send({Loopback, NetGamePort}, DatagramBytes(NetKind_JoinRequest, 0, 0, 0, 0, 0, "Cy"));
  host->Poll();
  EXPECT_EQ(client.ReceiveAll(), std::vector<std::string>{DatagramBytes(NetKind_Welcome, 0, 2, 0, 0, 0)});
}

TEST(Hosting, AJoinIsWelcomedOnceAndALostWelcomeGetsTheSameId) {
  HostAndClient m;
  ASSERT_TRUE(m.Hosted);
  auto& host = m.Host;
  auto& client = m.Client;
  LineCapture& hostLines = m.HostLines;
  LineCapture& clientLines = m.ClientLines;
  // The name is longer than the 12 characters a join carries, so the host sees "Bobby-the-lo".
  client->JoinSession({Loopback, NetGamePort}, 0, "Bobby-the-long-named");
  ASSERT_EQ(client->NetJoinState, NetJoin_Waiting);
  EXPECT_EQ(clientLines.Lines(), std::vector<std::string>{"net: joining 127.0.0.1:27015..."});
  ASSERT_FALSE(m.Capture.Sent.empty());
  EXPECT_EQ(m.Capture.Sent.back().Bytes, DatagramBytes(NetKind_JoinRequest, 0, 0, 0, 0, 0, "Bobby-the-lo"));

  host->Poll();
  EXPECT_EQ(hostLines.Lines(), (std::vector<std::string>{
                                   "net: hosting on UDP 27015 (host DPID 1), discovery on 27016",
                                   "net: client 127.0.0.1:" + Port(*client) + " joined, assigned DPID 2 (2 players)",
                                   "net: + player DPID 2 'Bobby-the-lo'"}));
  // The welcome is lost: the request goes again after 250 ms and is
  // answered with the same id.
  uint8_t lost[NetReadBufferBytes];
  // Reads the welcome straight off the client's socket, so DriveJoin never sees it and goes on
  // waiting.
  ASSERT_GE(client->GameSocket->Receive(lost, sizeof lost, nullptr), 0);
  // At exactly 250 ms nothing may go out yet. A request sent then would restart the wait, and the
  // count of one after the next millisecond would fail.
  m.Clock.Advance(250);
  client->DriveJoin();
  EXPECT_EQ(client->NetJoinState, NetJoin_Waiting);
  m.Clock.Advance(1);
  m.Capture.Sent.clear();
  client->DriveJoin();
  ASSERT_EQ(m.Capture.Sent.size(), 1u);
  EXPECT_EQ(m.Capture.Sent[0].Bytes[4], NetKind_JoinRequest);
  host->Poll();
  // The host knows the sender again: there is still one peer, and the three lines checked at the
  // end show that no second join was printed.
  EXPECT_EQ(host->PeerCount, 1);
  client->DriveJoin();
  EXPECT_EQ(client->NetJoinState, NetJoin_Connected);
  EXPECT_EQ(client->LocalDPID, 2);
  EXPECT_EQ(clientLines.Lines().back(), "net: assigned DPID 2 by host");
  EXPECT_EQ(hostLines.Lines().size(), 3u);
}

TEST(Hosting, ShutdownSaysGoodbyeClosesEverythingAndMayComeTwice) {
  HostAndClient m;
  ASSERT_TRUE(m.Hosted);
  auto& host = m.Host;
  auto& client = m.Client;
  LineCapture& hostLines = m.HostLines;
  client->JoinSession({Loopback, NetGamePort}, 0, "Bob");
  host->Poll();
  client->DriveJoin();
  ASSERT_EQ(client->NetJoinState, NetJoin_Connected);
  hostLines.Clear();

  m.Capture.Sent.clear();
  client->Shutdown();
  // The goodbye goes out twice, so losing one datagram does no harm. The host reports it once,
  // since the peer is gone when the second arrives.
  ASSERT_EQ(m.Capture.Sent.size(), 2u);
  for (const CaptureNetwork::Datagram& d : m.Capture.Sent) {
    EXPECT_EQ(d.To, (NetAddress{Loopback, NetGamePort}));
    EXPECT_EQ(d.Bytes, DatagramBytes(NetKind_Goodbye, 0, 0, 0, 0, 0));
  }
  host->Poll();
  EXPECT_EQ(hostLines.Lines(), (std::vector<std::string>{"net: DPID 2 said goodbye", "net: - player DPID 2"}));
  EXPECT_EQ(client->Mode, NetMode_None);
  EXPECT_EQ(client->NetJoinState, NetJoin_Idle);
  EXPECT_EQ(client->PeerCount, 0);
  EXPECT_FALSE(client->GameSocket);
  EXPECT_EQ(client->TakeIncoming(), nullptr);
  m.Capture.Sent.clear();
  client->Shutdown();
  EXPECT_TRUE(m.Capture.Sent.empty());

  // A host that ends and hosts again numbers its clients from 2 again.
  client->JoinSession({Loopback, NetGamePort}, 0, "Bob");
  host->Poll();
  ASSERT_EQ(host->PeerCount, 1);
  // While the host runs, an id is not given out again: 2 has left, so the newcomer gets 3. Hosting
  // anew starts the count over.
  EXPECT_EQ(host->Peers[0]->DPID, 3);
  host->Shutdown();
  host->Shutdown();
  EXPECT_EQ(m.Capture.OpenSockets, 1);  // the client's
  EXPECT_EQ(host->Mode, NetMode_None);
  ASSERT_TRUE(host->StartHost("Kez Game"));
  client->JoinSession({Loopback, NetGamePort}, 0, "Bob");
  host->Poll();
  ASSERT_EQ(host->PeerCount, 1);
  EXPECT_EQ(host->Peers[0]->DPID, 2);

  // A browsing machine closes its query socket too.
  LineCapture browserLines;
  auto browser = m.Make(browserLines);
  // Taken just before browsing starts, because the host and the client still have sockets open
  // here.
  const int open = m.Capture.OpenSockets;
  browser->StartBrowse("");
  EXPECT_EQ(m.Capture.OpenSockets, open + 1);
  browser->Shutdown();
  EXPECT_FALSE(browser->Browsing);
  EXPECT_EQ(m.Capture.OpenSockets, open);
}
