// Peers: joining, ids, announcements, and who may say what.
#include <gtest/gtest.h>

#include "support/net_test_support.h"
#include "test_support.h"

using namespace kez_test;

namespace {

// Checks who a session lets in and whose word it takes. Hand-built datagrams from raw peers, or
// sends from a group of real sessions, cross an in-memory network and take effect when the
// receiving session is polled. The tests then compare the replies, the printed lines and the
// queued messages with exact expectations. Queues are drained before a forged send where joining
// has already filled them, so that what is counted afterwards comes from that send alone.
std::string Welcome(int32_t id) { return DatagramBytes(NetKind_Welcome, 0, id, 0, 0, 0); }

}  // namespace

TEST(SessionJoin, ClientIdsSkip18And20AndAreNeverGivenTwice) {
  ManualClock clock;
  MemoryNetwork network;
  NetSession host(network.Machine(TestHostIp), clock);
  LineCapture lines;
  host.Printer = lines.Sink();
  host.BeginHost(network.Machine(TestHostIp).Open(0));
  // Starting at 17 makes four joins step over both reserved ids: 17, then 19 past 18, then 21 past
  // 20, then 22.
  host.NextDPID = 17;
  const NetAddress address{TestHostIp, host.GameSocket->BoundPort()};
  std::vector<std::unique_ptr<RawPeer>> raws;
  for (int i = 0; i < 8; ++i) raws.push_back(std::make_unique<RawPeer>(network, 0x0A000010 + uint32_t(i)));
  // Returns everything the peer received, so comparing it with a one-element vector also shows
  // that no second reply was sent.
  auto join = [&](int i, const std::string& name) {
    raws[size_t(i)]->Send(address, DatagramBytes(NetKind_JoinRequest, 0, 0, 0, 0, 0, name));
    host.ReceiveDatagrams();
    return raws[size_t(i)]->ReceiveAll();
  };

  const int32_t ids[] = {17, 19, 21, 22};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(join(i, i == 0 ? "" : "p"), std::vector<std::string>{Welcome(ids[i])});
  EXPECT_TRUE(lines.Has("net: client 10.0.0.16:49152 joined, assigned DPID 17 (2 players)"));
  EXPECT_TRUE(lines.Has("net: + player DPID 17 'player'"));
  // The player count includes the host: four clients and the host make 5.
  EXPECT_TRUE(lines.Has("net: client 10.0.0.19:49152 joined, assigned DPID 22 (5 players)"));

  // A lost welcome: the same request gets the same id, and nothing else happens.
  lines.Clear();
  EXPECT_EQ(join(1, "p"), std::vector<std::string>{Welcome(19)});
  EXPECT_TRUE(lines.Lines().empty());
  EXPECT_EQ(host.PeerCount, 4);

  // Leaving and coming back gives a new id.
  raws[1]->Send(address, DatagramBytes(NetKind_Goodbye, 0, 0, 0, 0, 0));
  host.ReceiveDatagrams();
  EXPECT_EQ(lines.Lines(), (std::vector<std::string>{"net: DPID 19 said goodbye", "net: - player DPID 19"}));
  // The counter stood at 23 after handing out 22, and the freed 19 is not used again.
  EXPECT_EQ(join(1, "p"), std::vector<std::string>{Welcome(23)});

  // Seven clients fill the game; the eighth is told so and not admitted.
  for (int i = 4; i < 7; ++i) join(i, "p");
  // Clients 0 to 3 are all in after the rejoin, so three more make seven.
  EXPECT_EQ(host.PeerCount, 7);
  EXPECT_EQ(join(7, "p"), std::vector<std::string>{DatagramBytes(NetKind_GameFull, 0, 0, 0, 0, 0)});
  EXPECT_EQ(host.PeerCount, 7);
}

TEST(SessionJoin, APlayerIsAnnouncedWithItsNameInTheMessage) {
  struct Case {
    const char* name;
    std::string text;
  };
  // A null or empty name falls back to "player", and a 16-letter name is cut to its first 12.
  const Case cases[] = {{nullptr, "player"}, {"", "player"}, {"Kim", "Kim"}, {"abcdefghijklmnop", "abcdefghijkl"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RawLink link(RawLink::AsHost);
    link.Session.AnnouncePlayer(3, c.name);
    EXPECT_EQ(link.Lines.Lines(), std::vector<std::string>{"net: + player DPID 3 '" + c.text + "'"});
    std::vector<ReceivedMessage> got = DrainIncoming(link.Session);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].System);
    EXPECT_EQ(got[0].Sender, 18);
    EXPECT_EQ(got[0].Addressee, 1);
    std::string name = c.text;
    // The name fills a fixed 13 bytes, padded with zeros: "Kim" is followed by ten, and a
    // 12-letter name still keeps one terminator.
    name.resize(13, '\0');
    EXPECT_EQ(got[0].Bytes, Words({3, 3, 4, 0, 24, 0}) + name);
  }
}

TEST(SessionForgery, AClientSpeaksOnlyForItself) {
  SessionGroup group(2);
  ASSERT_TRUE(group.JoinAll());
  DrainIncoming(group.Host());
  DrainIncoming(group.Client(1));
  const DPID forger = group.Client(0).LocalDPID;
  // Among these, 1 is the host's id, 18 is the sender of system messages and 20 is the addressee
  // used in these sends.
  for (DPID claimed : {1, 18, 0, 20, 3}) {
    for (bool reliable : {true, false}) {
      SCOPED_TRACE(claimed);
      group.Client(0).SendToPeers(nullptr, claimed, 20, reliable, "forged", 6);
      group.Poll();
      group.Poll();
      for (NetSession* s : {&group.Host(), &group.Client(1)}) {
        std::vector<ReceivedMessage> got = DrainIncoming(*s);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_FALSE(got[0].System);
        // A forged sender does not lose the message; it arrives under the id of the client that
        // really sent it.
        EXPECT_EQ(got[0].Sender, forger);
        EXPECT_EQ(got[0].Bytes, "forged");
      }
    }
  }
}

TEST(SessionForgery, AClientTakesNoMessageFromIdsNoPlayerHas) {
  SessionGroup group(1);
  ASSERT_TRUE(group.JoinAll());
  DrainIncoming(group.Client(0));
  for (DPID from : {0, 18, 20, 1, 5}) {
    SCOPED_TRACE(from);
    group.Host().SendToPeers(nullptr, from, 20, true, "m", 1);
    group.Poll();
    std::vector<ReceivedMessage> got = DrainIncoming(group.Client(0));
    // 5 passes although the group is just a host and one client, so the client judges whether an
    // id could be a player's, not whether someone holds it.
    ASSERT_EQ(got.size(), from == 1 || from == 5 ? 1u : 0u);
    if (!got.empty()) {
      EXPECT_FALSE(got[0].System);
    }
  }
}

TEST(SessionForgery, OnlyTheHostWelcomesAndOnlyOnce) {
  RawLink link(RawLink::AsClient);
  NetSession& s = link.Session;
  // Id 0 together with the waiting state is how a client stands before its welcome; both are
  // needed for the later welcome to count.
  s.LocalDPID = 0;
  s.NetJoinState = NetJoin_Waiting;
  RawPeer stranger(link.Network, 0x0A000077);
  // These come from the host's own address, so the id alone must rule them out.
  for (int32_t id : {0, 1, 18, 20}) link.Send(Welcome(id));
  // Here the id is acceptable and only the source address is wrong.
  stranger.Send(link.SessionAddress(), Welcome(5));
  stranger.Send(link.SessionAddress(), DatagramBytes(NetKind_GameFull, 0, 0, 0, 0, 0));
  s.ReceiveDatagrams();
  EXPECT_EQ(s.LocalDPID, 0);
  EXPECT_EQ(s.NetJoinState, NetJoin_Waiting);
  link.Send(Welcome(5));
  // Both welcomes are queued before one receive pass; the first sets id 5 and ends the waiting, so
  // 6 changes nothing and prints no second line.
  link.Send(Welcome(6));
  s.ReceiveDatagrams();
  EXPECT_EQ(s.LocalDPID, 5);
  EXPECT_EQ(link.Lines.Lines(), std::vector<std::string>{"net: assigned DPID 5 by host"});

  // A host takes no welcome at all.
  RawLink host(RawLink::AsHost);
  host.Send(Welcome(7));
  host.Session.ReceiveDatagrams();
  EXPECT_EQ(host.Session.LocalDPID, 1);
}

TEST(SessionForgery, GameFullCountsOnlyWhileWaitingForTheWelcome) {
  for (int state : {NetJoin_Idle, NetJoin_Connected, NetJoin_Waiting}) {
    SCOPED_TRACE(state);
    RawLink link(RawLink::AsClient);
    link.Session.NetJoinState = state;
    link.Send(DatagramBytes(NetKind_GameFull, 0, 0, 0, 0, 0));
    link.Session.ReceiveDatagrams();
    const bool waiting = state == NetJoin_Waiting;
    // Outside the waiting state the datagram must leave the state, the error and the printed lines
    // untouched.
    EXPECT_EQ(link.Session.NetJoinState, waiting ? NetJoin_Failed : state);
    EXPECT_EQ(link.Session.LastRelayError, waiting ? 2 : 0);
    EXPECT_EQ(link.Lines.Has("net: the game is full"), waiting);
  }
}

TEST(SessionGlobal, TheNetFunctionsActOnTheGameSessionAndPrintToStandardError) {
  NetSession& game = Net_GameSession();
  LocalDPID = 7;
  EXPECT_EQ(game.LocalDPID, 7);
  StderrCapture capture;
  Net_AnnouncePlayer(5, "");
  EXPECT_EQ(capture.Text(), "net: + player DPID 5 'player'\n");
  std::vector<ReceivedMessage> got = DrainIncoming(game);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].System);
  EXPECT_EQ(got[0].Addressee, 7);
  // The game session is shared by the whole process, so its id goes back to 0 for whatever test
  // runs next.
  LocalDPID = 0;
}
