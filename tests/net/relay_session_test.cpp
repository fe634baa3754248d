// Sessions through the relay on an in-memory network and a fake clock: the
// host's opens and their cadence, the relay's answers and errors, forwards
// both ways, joining by code, and leaving. The relay is either kezrelay's
// rules (MemoryRelay) or a bare socket a test speaks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>

#include "net/hosting.h"
#include "net/relay.h"
#include "net/session_facade.h"
#include "support/net_test_support.h"
#include "support/relay_test_support.h"

using namespace kez_test;

namespace {

constexpr uint32_t RelaySessionHostIp = 0x0A000001, ClientIp = 0x0A000002, LanIp = 0x0A000003, RelayIp = 0x0A000063;
const NetAddress RelayAt{RelayIp, NetRelayPort};

// Five characters and a terminator. The tests below pin the mapping: 2 is AAAAB and 33 is AAABA,
// as when the code minus one is written in base 32 with A for zero.
std::string CodeText(uint32_t code) {
  char text[6];
  Net_GameCodeToText(code, text);
  return text;
}

// The relay named as 10.0.0.99:27017, a host on 10.0.0.1 and a client on
// 10.0.0.2, each printing to its own capture.
class Relayed : public ::testing::Test {
 protected:
  Relayed() : Host(Network.Machine(RelaySessionHostIp), Clock), Client(Network.Machine(ClientIp), Clock) {
    Host.Printer = HostLines.Sink();
    Client.Printer = ClientLines.Sink();
  }
  // The relay's name is set through a free function and not on a session, so Host and Client share
  // it, and TearDown has to clear it again.
  void SetUp() override {
    Net_ResetRelayLookup();
    Net_SetRelayServer("10.0.0.99:27017");
  }
  void TearDown() override { Net_SetRelayServer(""); }

  // The relay kinds and values a bare relay socket received, in order.
  static std::vector<std::pair<int, uint32_t>> Kinds(const std::vector<std::string>& datagrams) {
    std::vector<std::pair<int, uint32_t>> out;
    for (const std::string& d : datagrams) {
      NetRelayHeader h;
      // A datagram without a readable relay header is dropped from the result, so the list can be
      // shorter than the input.
      if (NetRelay_ReadHeader(reinterpret_cast<const uint8_t*>(d.data()), int(d.size()), &h))
        out.emplace_back(h.Kind, h.Value);
    }
    return out;
  }
  // Steps the clock in 50 ms polls of the host until time end, noting when
  // the bare relay saw an open.
  std::vector<uint32_t> OpenTimes(RawPeer& relay, uint32_t end) {
    std::vector<uint32_t> times;
    // The end is included: from 0 with end 1000 the polls fall at 50, 100 and so on up to 1000.
    // Other kinds received on the way are drained and lost, so check those before calling this.
    while (Clock.Now < end) {
      Clock.Advance(50);
      Host.Poll();
      for (const auto& [kind, value] : Kinds(relay.ReceiveAll()))
        if (kind == RelayKind_Open) times.push_back(Clock.Now);
    }
    return times;
  }
  // Valid only while Host has its game socket, so call it after StartHost has succeeded.
  NetAddress HostAddress() const { return {RelaySessionHostIp, Host.GameSocket->BoundPort()}; }

  // Members are built in this order and destroyed in reverse. The sessions are given the clock,
  // the network and the captures' sinks, so they must stay last.
  ManualClock Clock;
  MemoryNetwork Network;
  LineCapture HostLines, ClientLines;
  NetSession Host, Client;
};

std::vector<uint32_t> Every(uint32_t from, uint32_t to, uint32_t step) {
  std::vector<uint32_t> v;
  // Both ends are included: Every(250, 1000, 250) is 250, 500, 750, 1000.
  for (uint32_t t = from; t <= to; t += step) v.push_back(t);
  return v;
}

TEST_F(Relayed, AHostOpensEvery250MsUntilConfirmedThenEvery10SecondsCountingForwards) {
  RawPeer relay(Network, RelayIp, NetRelayPort);
  ASSERT_TRUE(Host.StartHost("Den"));
  // The first open leaves inside StartHost, before a poll, which is why the relay socket has to
  // exist before the host starts.
  EXPECT_EQ(Kinds(relay.ReceiveAll()), (std::vector<std::pair<int, uint32_t>>{{RelayKind_Open, 0}}));
  EXPECT_EQ(OpenTimes(relay, 1000), Every(250, 1000, 250));
  char code[6];
  EXPECT_FALSE(Host.GameCodeText(code));

  relay.Send(HostAddress(), RelayBytes(RelayKind_GameOpen, 2));
  relay.Send(HostAddress(), RelayBytes(RelayKind_GameOpen, 2));
  Host.Poll();
  EXPECT_EQ(HostLines.Lines().back(), "net: internet game open, code AAAAB");
  ASSERT_TRUE(Host.GameCodeText(code));
  EXPECT_STREQ(code, "AAAAB");
  // The last quick open went out at 1000, so the slow ones follow at 11000 and 21000.
  EXPECT_EQ(OpenTimes(relay, 21000), (std::vector<uint32_t>{11000, 21000}));
  // Five opens had gone out when the confirmation came, at 0, 250, 500, 750 and 1000. The count
  // still stands there after the two later ones.
  EXPECT_EQ(Host.RelayMisses, 5);

  // A relay client joins at 25000: the welcome, a forward, restarts the
  // interval.
  OpenTimes(relay, 25000);
  relay.Send(HostAddress(), RelayBytes(RelayKind_Forward, 3, DatagramBytes(NetKind_JoinRequest, 0, 0, 0, 0, 0, "Rae")));
  Host.Poll();
  EXPECT_EQ(Kinds(relay.ReceiveAll()), (std::vector<std::pair<int, uint32_t>>{{RelayKind_Forward, 3}}));
  relay.Send(HostAddress(), RelayBytes(RelayKind_Forward, 3, DatagramBytes(NetKind_KeepAlive, 0, 0, 0, 0, 0)));
  // Counted from the open at 21000, the next would have been due at 31000. OpenTimes notes opens
  // alone, so the forwards sent in the meantime do not show here.
  EXPECT_EQ(OpenTimes(relay, 35000), std::vector<uint32_t>{}) << "keep-alives went to the client instead";
  // A new code from the relay is announced again.
  relay.Send(HostAddress(), RelayBytes(RelayKind_GameOpen, 33));
  Host.Poll();
  EXPECT_EQ(HostLines.Lines().back(), "net: internet game open, code AAABA");
  // Three game opens arrived but two lines were printed: the repeated AAAAB was not announced a
  // second time.
  EXPECT_EQ(std::count_if(HostLines.Lines().begin(), HostLines.Lines().end(),
                          [](const std::string& l) { return l.rfind("net: internet game open", 0) == 0; }),
            2);
}

TEST_F(Relayed, ASilentRelayIsReportedOnceAfterTwentyOpensAndStillAsked) {
  RawPeer relay(Network, RelayIp, NetRelayPort);
  ASSERT_TRUE(Host.StartHost("Den"));
  HostLines.Clear();
  ASSERT_EQ(Kinds(relay.ReceiveAll()).size(), 1u);
  // The open sent by StartHost was drained by the check above, so OpenTimes cannot see it and its
  // time is put in by hand.
  std::vector<uint32_t> times = {0};
  const std::vector<uint32_t> more = OpenTimes(relay, 4750);
  times.insert(times.end(), more.begin(), more.end());
  // From 0 to 4750 in steps of 250 makes twenty opens. The poll that sends the twentieth does not
  // yet report the silence; the one a millisecond later does.
  EXPECT_EQ(times, Every(0, 4750, 250));
  EXPECT_TRUE(HostLines.Lines().empty());
  EXPECT_EQ(Host.LastRelayError, 0);
  Clock.Advance(1);
  Host.Poll();
  EXPECT_EQ(HostLines.Lines(), std::vector<std::string>{"net: no answer from relay 10.0.0.99:27017"});
  EXPECT_EQ(Host.LastRelayError, RelayError_NoAnswer);
  // The clock now stands at 4751, so polls fall at 4801, 4851 and so on. The open due at 5000 is
  // therefore seen at 5001, and the later ones keep that extra millisecond.
  EXPECT_EQ(OpenTimes(relay, 6001), Every(5001, 6001, 250));
  EXPECT_EQ(HostLines.Lines().size(), 1u);
  // A late confirmation clears the error.
  relay.Send(HostAddress(), RelayBytes(RelayKind_GameOpen, 2));
  Host.Poll();
  EXPECT_EQ(Host.LastRelayError, 0);
}

TEST_F(Relayed, ARefusalBeforeTheConfirmationStopsTheOpensForGoodWhileLanPlayersJoin) {
  // Codes this side does not know count as refusals too.
  const std::pair<uint32_t, const char*> refusals[] = {
      {3, "the relay has no free rooms"}, {7, "unknown relay error"},        {0, "unknown relay error"},
      {0xFFFFFFFF, "unknown relay error"}, {0xFFFFFFFE, "unknown relay error"},
  };
  for (const auto& [value, text] : refusals) {
    SCOPED_TRACE(value);
    RawPeer relay(Network, RelayIp, NetRelayPort);
    ASSERT_TRUE(Host.StartHost("Den"));
    HostLines.Clear();
    relay.ReceiveAll();
    relay.Send(HostAddress(), RelayBytes(RelayKind_Error, value));
    // The refusal is sent twice but must be printed once.
    relay.Send(HostAddress(), RelayBytes(RelayKind_Error, value));
    Host.Poll();
    EXPECT_EQ(HostLines.Lines(), std::vector<std::string>{std::string("net: relay: ") + text});
    // The stored error must be positive whatever the relay sent: 0 would read as no error, and
    // 0xFFFFFFFF taken as a signed int would be -1.
    EXPECT_GT(Host.LastRelayError, 0);
    // The clock runs on from one refusal to the next, so the end is relative to the present time.
    // An absolute one would leave later rounds with nothing to poll.
    EXPECT_EQ(OpenTimes(relay, Clock.Now + 60000), std::vector<uint32_t>{});
    RawPeer lan(Network, LanIp);
    lan.Send(HostAddress(), DatagramBytes(NetKind_JoinRequest, 0, 0, 0, 0, 0, "Lan"));
    Host.Poll();
    // The host stays open to the local network after the refusal. The welcome comes back unwrapped
    // and assigns DPID 2, as the host itself is 1.
    EXPECT_EQ(lan.ReceiveAll(), std::vector<std::string>{DatagramBytes(NetKind_Welcome, 0, 2, 0, 0, 0)});
    Host.Shutdown();
  }
}

TEST_F(Relayed, OnlyTheRelaysAddressAndPortCarryRelayTraffic) {
  // The neighbour shares the relay's IP but gets another port, so a check on the IP alone would
  // confuse the two.
  RawPeer relay(Network, RelayIp, NetRelayPort), neighbour(Network, RelayIp);
  ASSERT_TRUE(Host.StartHost("Den"));
  HostLines.Clear();
  // From the relay's machine but another port: a game open is no relay
  // answer, a join request is a player on that machine.
  neighbour.Send(HostAddress(), RelayBytes(RelayKind_GameOpen, 2));
  neighbour.Send(HostAddress(), DatagramBytes(NetKind_JoinRequest, 0, 0, 0, 0, 0, "Nell"));
  // From the relay's port, an unwrapped session datagram is no player.
  relay.Send(HostAddress(), DatagramBytes(NetKind_JoinRequest, 0, 0, 0, 0, 0, "Sly"));
  Host.Poll();
  EXPECT_FALSE(Host.RelayConfirmed);
  EXPECT_FALSE(Host.RelayAnswered);
  // One peer means that Sly was turned away, and the address below proves that the one let in is
  // the neighbour.
  ASSERT_EQ(Host.PeerCount, 1);
  EXPECT_EQ(Host.Peers[0]->Address, neighbour.Address());
  EXPECT_EQ(HostLines.Lines().front(), "net: client 10.0.0.99:" + std::to_string(neighbour.Address().Port) +
                                           " joined, assigned DPID 2 (2 players)");
}

TEST_F(Relayed, AForwardMustCarryAWholeSessionDatagramAndItsTagIsTheLow16Bits) {
  RawPeer relay(Network, RelayIp, NetRelayPort);
  ASSERT_TRUE(Host.StartHost("Den"));
  relay.ReceiveAll();
  HostLines.Clear();
  const std::string join = DatagramBytes(NetKind_JoinRequest, 0, 0, 0, 0, 0, "Rae");
  // Each payload fails in its own way: empty, cut to 23 bytes, wrong first four bytes, too long,
  // and a kind of 9. None may create a player, print a line or draw a reply.
  const std::string bad[] = {
      "", join.substr(0, 23), "KEZX" + join.substr(4), join + std::string(1177, 'x'),
      DatagramBytes(9, 0, 0, 0, 0, 0),
  };
  for (const std::string& payload : bad) relay.Send(HostAddress(), RelayBytes(RelayKind_Forward, 5, payload));
  Host.Poll();
  EXPECT_EQ(Host.PeerCount, 0);
  EXPECT_TRUE(HostLines.Lines().empty());
  EXPECT_TRUE(relay.ReceiveAll().empty());

  // 0x70005 is 5 in its low 16 bits. The host must name the player by tag 5 and also send the
  // welcome back under 5, not under the full value.
  relay.Send(HostAddress(), RelayBytes(RelayKind_Forward, 0x70005, join));
  Host.Poll();
  EXPECT_EQ(HostLines.Lines().front(), "net: client relay tag 5 joined, assigned DPID 2 (2 players)");
  EXPECT_EQ(relay.ReceiveAll(),
            std::vector<std::string>{RelayBytes(RelayKind_Forward, 5, DatagramBytes(NetKind_Welcome, 0, 2, 0, 0, 0))});
}

TEST_F(Relayed, AGameOpenCountsOnlyOnAHostAndOnlyForACodeOfFiveCharacters) {
  RawPeer relay(Network, RelayIp, NetRelayPort);
  ASSERT_TRUE(Host.StartHost("Den"));
  HostLines.Clear();
  // Zero is no code, and the other two lie above the largest one, so none of them confirms the
  // game.
  for (uint32_t value : {0u, NetMaxGameCode + 1, 0xFFFFFFFFu}) relay.Send(HostAddress(), RelayBytes(2, value));
  Host.Poll();
  EXPECT_FALSE(Host.RelayConfirmed);
  // Being answered and being confirmed are separate states: a game open with an unusable code
  // still shows that the relay is there.
  EXPECT_TRUE(Host.RelayAnswered);
  EXPECT_TRUE(HostLines.Lines().empty());
  relay.Send(HostAddress(), RelayBytes(2, NetMaxGameCode));
  Host.Poll();
  EXPECT_EQ(HostLines.Lines(), std::vector<std::string>{"net: internet game open, code 99999"});

  // A client joining by code takes no game open.
  Client.JoinSession({}, 2, "Rae");
  ASSERT_EQ(Client.NetJoinState, NetJoin_Waiting);
  ClientLines.Clear();
  relay.Send({ClientIp, Client.GameSocket->BoundPort()}, RelayBytes(2, 9));
  Client.DriveJoin();
  EXPECT_FALSE(Client.RelayConfirmed);
  // The client keeps the code it is joining with; the 9 in the stray game open must not replace
  // it.
  EXPECT_EQ(Client.GameCode, 2u);
  EXPECT_TRUE(ClientLines.Lines().empty());
}

TEST_F(Relayed, AHostAndARelayClientPlayThroughKezrelaysRulesBesideALanClientAndLeave) {
  MemoryRelay relay(Network, RelayIp, Clock);
  ASSERT_TRUE(Host.StartHost("Den"));
  // The relay has to be pumped before the host polls: the pump takes in the open and answers it,
  // and the poll reads that answer.
  relay.Pump();
  Host.Poll();
  const uint32_t code = relay.Core.CodeHostedBy(HostAddress());
  ASSERT_NE(code, 0u);
  EXPECT_EQ(HostLines.Lines().back(), "net: internet game open, code " + CodeText(code));

  // The code typed in lower case with a dash is listed as an internet game.
  std::string typed = CodeText(code);
  for (char& c : typed) c = char(std::tolower(c));
  typed.insert(2, "-");
  Client.StartBrowse(typed.c_str());
  ASSERT_EQ(Client.SessionCount, 1);
  const NetSessionEntry entry = Client.SessionList[0];
  EXPECT_EQ(entry.GameCode, code);
  // A game found by code has no address. The join below passes the code along, and the relay finds
  // the host from it.
  EXPECT_EQ(entry.Address, NetAddress{});
  EXPECT_EQ(std::string(entry.Name), "Internet game " + CodeText(code));

  Client.JoinSession(entry.Address, entry.GameCode, "Rae");
  EXPECT_EQ(ClientLines.Lines().back(), "net: joining game " + CodeText(code) + " via relay 10.0.0.99:27017...");
  char text[6];
  // The code is known by now, but it is not given out until the join has succeeded, as the second
  // call below shows.
  EXPECT_FALSE(Client.GameCodeText(text));
  // One round carries a request the whole way: client to relay, host reads and answers, relay
  // passes it back, client reads. The limit of four keeps a broken join from looping forever.
  for (int i = 0; i < 4 && Client.NetJoinState == NetJoin_Waiting; ++i) {
    relay.Pump();
    Host.Poll();
    relay.Pump();
    Client.DriveJoin();
  }
  ASSERT_EQ(Client.NetJoinState, NetJoin_Connected);
  EXPECT_EQ(Client.LocalDPID, 2);
  EXPECT_TRUE(HostLines.Has("net: client relay tag 1 joined, assigned DPID 2 (2 players)"));
  ASSERT_TRUE(Client.GameCodeText(text));
  EXPECT_EQ(text, CodeText(code));

  // A player on the local network joins the same game.
  NetSession lan(Network.Machine(LanIp), Clock);
  LineCapture lanLines;
  lan.Printer = lanLines.Sink();
  // An address with code 0 is a direct join, without the relay.
  lan.JoinSession(HostAddress(), 0, "Lan");
  Host.Poll();
  lan.DriveJoin();
  ASSERT_EQ(lan.NetJoinState, NetJoin_Connected);
  EXPECT_TRUE(HostLines.Has("net: client 10.0.0.3:" + std::to_string(lan.GameSocket->BoundPort()) +
                            " joined, assigned DPID 3 (3 players)"));

  // The largest message each way, and one from the LAN player that the
  // host forwards to the relay client.
  std::string big(NetMaxMessage, '\0');
  // Because 7 is odd, the pattern runs through all 256 byte values before it repeats, so lost,
  // shifted or swapped pieces show up in the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + 1);
  Host.ClearIncoming();
  Client.ClearIncoming();
  Client.SendToPeers(nullptr, 2, DPID_Host, true, big.data(), int(big.size()));
  Host.SendToPeers(nullptr, 1, 2, true, big.data(), int(big.size()));
  lan.SendToPeers(nullptr, 3, DPID_AllPlayers, true, "hello", 5);
  for (int i = 0; i < 20; ++i) {
    Clock.Advance(10);
    relay.Pump();
    lan.Poll();
    Host.Poll();
    relay.Pump();
    Client.Poll();
  }
  const std::vector<ReceivedMessage> atHost = GameMessages(DrainIncoming(Host));
  const std::vector<ReceivedMessage> atClient = GameMessages(DrainIncoming(Client));
  ASSERT_EQ(atHost.size(), 2u);
  // The big message and the LAN player's may reach the host in either order, so each is checked by
  // its sender. The next line rules out two from the same one.
  for (const ReceivedMessage& m : atHost) EXPECT_EQ(m.Bytes, m.Sender == 2 ? big : "hello") << m.Sender;
  EXPECT_NE(atHost[0].Sender, atHost[1].Sender);
  ASSERT_EQ(atClient.size(), 2u);
  EXPECT_EQ(atClient[0].Bytes, big);
  EXPECT_EQ(atClient[1].Sender, 3);
  EXPECT_EQ(atClient[1].Bytes, "hello");

  // The client leaves: goodbyes through the relay, then two leaves.
  relay.Pump();
  Client.Shutdown();
  // The relay was emptied just before the shutdown, so this pump returns what the leaving client
  // sent and little else could be mistaken for it.
  const std::vector<std::string> fromClient = relay.Pump();
  ASSERT_GE(fromClient.size(), 4u);
  EXPECT_EQ(Kinds(fromClient).back(), (std::pair<int, uint32_t>{RelayKind_ClientLeaves, 0}));
  EXPECT_EQ(fromClient[fromClient.size() - 2], RelayBytes(RelayKind_ClientLeaves, 0));
  // The goodbye is a session datagram of kind 7, forwarded under the code so that the host gets
  // it. The leaves after it are for the relay itself and carry 0.
  EXPECT_EQ(fromClient[fromClient.size() - 3], RelayBytes(RelayKind_Forward, code, DatagramBytes(7, 0, 0, 0, 0, 0)));
  EXPECT_EQ(relay.Core.ClientCount(), 0);
  EXPECT_FALSE(Client.RelayInUse);
  EXPECT_EQ(Client.GameCode, 0u);
  Host.Poll();
  EXPECT_TRUE(HostLines.Has("net: DPID 2 said goodbye"));

  relay.Pump();
  Host.Shutdown();
  const std::vector<std::string> fromHost = relay.Pump();
  ASSERT_GE(fromHost.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(fromHost.end() - 2, fromHost.end()),
            std::vector<std::string>(2, RelayBytes(RelayKind_HostLeaves, 0)));
  EXPECT_EQ(relay.Core.RoomCount(), 0);
  EXPECT_FALSE(Host.RelayConfirmed);
  EXPECT_EQ(Host.GameCode, 0u);
  EXPECT_FALSE(Host.GameCodeText(text));
}

TEST_F(Relayed, ARelayThatDoesNotResolveLeavesTheHostOnTheLanAndFailsAJoinByCode) {
  Net_SetRelayServer(" :27017");
  ASSERT_TRUE(Host.StartHost("Den"));
  // A relay that cannot be resolved does not fail StartHost. The name is empty once the blank is
  // trimmed, hence the '' in the line below.
  EXPECT_FALSE(Host.RelayInUse);
  EXPECT_EQ(HostLines.Lines(), (std::vector<std::string>{"net: cannot resolve relay ''",
                                                         "net: hosting on UDP 27015 (host DPID 1), discovery on 27016"}));
  Client.JoinSession({}, 2, "Rae");
  // With neither an address nor a relay there is nowhere to send a request, so the join fails at
  // once and leaves no socket open.
  EXPECT_EQ(Client.NetJoinState, NetJoin_Failed);
  EXPECT_FALSE(Client.GameSocket);
  EXPECT_TRUE(ClientLines.Lines().empty());  // announced once already
}

// Joining by code through the menus' entry points, with the game's session
// on the in-memory network.
class CodeJoin : public Relayed {
 protected:
  void SetUp() override {
    Relayed::SetUp();
    SessionFacade_Reset();
    Net_UseGameSession(&Network.Machine(ClientIp), &Clock);
    // The printer is set after the session has been switched to the in-memory network, so that it
    // lands on the session the tests use.
    Net_GameSession().Printer = GameLines.Sink();
  }
  void TearDown() override {
    // The game session must let go of the network and the clock here, since both are members of
    // the fixture and are destroyed after TearDown.
    Net_UseGameSession(nullptr, nullptr);
    SessionFacade_Reset();
    Relayed::TearDown();
  }
  // Lists and joins the typed code; the first DirectPlay_PollConnect result
  // that is not "waiting", polling every millisecond while relay(now) runs.
  int Join(const char* code, const std::function<void()>& relay) {
    std::strcpy(JoinAddressText, code);
    DirectPlay_JoinGame();
    DirectPlay_UpdateSessions();
    // The update fills the table that the connect picks row 0 from. A result of -1 means that the
    // join did not get as far as waiting.
    if (SessionTableCount != 1 || !DirectPlay_ConnectToSession(0, "Rae")) return -1;
    int r;
    // The poll comes before the clock moves, so on return the clock shows the time of the poll
    // that decided the result.
    while ((r = DirectPlay_PollConnect()) == DpConnect_Waiting) {
      Clock.Advance(1);
      relay();
    }
    return r;
  }
  LineCapture GameLines;
};

TEST_F(CodeJoin, AnUnknownCodeIsRefusedByTheRelay) {
  MemoryRelay relay(Network, RelayIp, Clock);
  EXPECT_EQ(Join("AAAAB", [&] { relay.Pump(); }), DpConnect_Failed);
  EXPECT_TRUE(GameLines.Has("net: relay: no game with that code"));
  // The first poll at 0 still waits, the relay then runs at 1, and the second poll finds the
  // refusal. No timeout is involved.
  EXPECT_EQ(Clock.Now, 1u);
  ASSERT_NE(Net_LastRelayErrorText(), nullptr);
  EXPECT_STREQ(Net_LastRelayErrorText(), "no game with that code");
}

TEST_F(CodeJoin, ASilentRelayGivesUpAfter5000Ms) {
  RawPeer relay(Network, RelayIp, NetRelayPort);
  EXPECT_EQ(Join("AAAAB", [] {}), DpConnect_Failed);
  // At exactly 5000 the join is still waiting; the first poll beyond that gives up.
  EXPECT_EQ(Clock.Now, 5001u);
  EXPECT_TRUE(GameLines.Has("net: no answer from host"));
  EXPECT_STREQ(Net_LastRelayErrorText(), "no answer from the relay server");
  // Every request went to the relay as a forward under the code.
  const auto kinds = Kinds(relay.ReceiveAll());
  ASSERT_GE(kinds.size(), 20u);
  EXPECT_EQ(kinds.front(), (std::pair<int, uint32_t>{RelayKind_Forward, 2}));
}

TEST_F(CodeJoin, ARelayThatForwardedButBroughtNoWelcomeBlamesTheHost) {
  RawPeer relay(Network, RelayIp, NetRelayPort);
  bool answered = false;
  EXPECT_EQ(Join("AAAAB",
                 [&] {
                   for (const std::string& d : relay.ReceiveAll()) {
                     (void)d;
                     // One answer is enough. Later requests are drained and ignored, as from a
                     // host that has gone quiet.
                     if (answered) continue;
                     answered = true;
                     // A forwarded keep-alive proves that the relay works but is no welcome. It
                     // must neither end the wait nor lengthen it, so the time is still 5001 and
                     // just the blame changes.
                     relay.Send({ClientIp, Net_GameSession().GameSocket->BoundPort()},
                                RelayBytes(RelayKind_Forward, 0, DatagramBytes(NetKind_KeepAlive, 0, 0, 0, 0, 0)));
                   }
                 }),
            DpConnect_Failed);
  EXPECT_EQ(Clock.Now, 5001u);
  EXPECT_STREQ(Net_LastRelayErrorText(), "the host did not answer");
}

TEST_F(CodeJoin, WithoutARelayATypedCodeIsNoInternetGame) {
  // A name of blanks counts as no relay, so a well-formed code is not listed as a game.
  Net_SetRelayServer("  ");
  std::strcpy(JoinAddressText, "AAAAB");
  DirectPlay_JoinGame();
  DirectPlay_UpdateSessions();
  EXPECT_EQ(SessionTableCount, 0);
}

}  // namespace
