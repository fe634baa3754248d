// The entry points the menus and the message layer call: their traces,
// result codes and what they drive, over the game's session made anew on an
// in-memory network and a fake clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "net/hosting.h"
#include "net/netmsg.h"
#include "net/relay.h"
#include "net/session_facade.h"
#include "support/net_test_support.h"

using namespace kez_test;

namespace {

constexpr uint32_t SessionFacadeLoopback = NetLoopbackIp;

class Facade : public ::testing::Test {
 protected:
  Facade() : Capture(Network.Machine(SessionFacadeLoopback)) {}
  void SetUp() override {
    SessionFacade_Reset();
    Net_SetRelayServer("");
    NetGame.SkirmishMode = 0;
    LocalDPID = 0;
    Net_UseGameSession(&Capture, &Clock);
    Game().Printer = Lines.Sink();
  }
  void TearDown() override {
    Net_UseGameSession(nullptr, nullptr);
    SessionFacade_Reset();
    NetGame.SkirmishMode = 0;
    LocalDPID = 0;
  }
  NetSession& Game() { return Net_GameSession(); }
  // A session in the test on the same machine, as another copy of the game.
  std::unique_ptr<NetSession> Other(LineCapture& lines) {
    auto s = std::make_unique<NetSession>(Network.Machine(SessionFacadeLoopback), Clock);
    s->Printer = lines.Sink();
    return s;
  }
  // The game's session as a host with a raw client joined as DPID 2.
  std::unique_ptr<RawPeer> HostWithRawClient() {
    EXPECT_EQ(DirectPlay_HostGame("Ann", "", 0, 0, 0), 1);
    auto raw = std::make_unique<RawPeer>(Network, SessionFacadeLoopback);
    raw->Send({SessionFacadeLoopback, NetGamePort}, DatagramBytes(NetKind_JoinRequest, 0, 0, 0, 0, 0, "raw"));
    Net_Poll();
    raw->ReceiveAll();
    Game().ClearIncoming();
    Lines.Clear();
    Capture.Sent.clear();
    return raw;
  }
  // Browses for JoinAddressText and connects to the first game listed.
  int Connect(const std::vector<NetAddress>& queryTargets = {}) {
    Game().Config.DirectedQueries = true;
    Game().Config.QueryTargets = queryTargets;
    DirectPlay_JoinGame();
    DirectPlay_UpdateSessions();
    return DirectPlay_ConnectToSession(0, PlayerNameText);
  }

  ManualClock Clock;
  MemoryNetwork Network;
  CaptureNetwork Capture;
  LineCapture Lines;
};

int PollUntilSettled(ManualClock& clock, NetSession* host, int stepMs) {
  for (int i = 0; i < 100000; ++i) {
    if (host) host->Poll();
    int r = DirectPlay_PollConnect();
    if (r != DpConnect_Waiting) return r;
    clock.Advance(uint32_t(stepMs));
  }
  return -1;
}

}  // namespace

TEST_F(Facade, AHostedGameTracesEachEntryPointAndAnnouncesTheHost) {
  EXPECT_EQ(DpExtInit(0, 0, 0), 1);
  EXPECT_EQ(DirectPlay_HostGame("Ann", "Kez Game", 0, 0, 14), 1);
  EXPECT_EQ(LocalDPID, 1);
  EXPECT_STREQ(LocalPlayerName.ShortName, "Ann");
  EXPECT_STREQ(LocalPlayerName.LongName, "Ann");
  EXPECT_EQ(LocalPlayerName.Size, 24u);
  DPID from = 0, to = 0;
  void* data = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(DpExt_Receive(&from, &to, &data, &length), 0);
  EXPECT_EQ(from, DPID_System);
  EXPECT_EQ(to, 1);
  EXPECT_EQ(std::string(static_cast<char*>(data), 8), Words({3, 1}));
  EXPECT_EQ(DpExt_Receive(&from, &to, &data, &length), 1);
  EXPECT_EQ(IDirectPlayX_GetPlayerName(1, 2, nullptr, nullptr), 1);
  EXPECT_EQ(DirectPlay_ConnectingToLobbiedGame("Ann"), 0);
  EXPECT_EQ(DirectPlay_Disconnect(), 1);
  EXPECT_EQ(LocalDPID, 0);
  EXPECT_FALSE(Game().SessionOpen);
  EXPECT_EQ(Capture.OpenSockets, 0);
  DpExtUnInit();
  EXPECT_EQ(Lines.Lines(), (std::vector<std::string>{
                               "DpExtInit(0, 0, 0)",
                               "DirectPlay_HostGame(Ann, Kez Game, 0, 0, 14)",
                               "net: hosting on UDP 27015 (host DPID 1), discovery on 27016",
                               // The message layer's set-up starts the session layer.
                               "DpExtInit(0, 0, 0)",
                               "net: + player DPID 1 'Ann'",
                               "IDirectPlayX_GetPlayerName(1, 2, (nil), (nil))",
                               "DirectPlay_ConnectingToLobbiedGame(Ann)",
                               "DirectPlay_Disconnect()",
                               "DpExtUnInit()",
                           }));
}

TEST_F(Facade, TheSessionNameIsKeptWhenNoneIsGivenAndCutAt63) {
  struct Case {
    std::string given, kept;
  };
  const std::string seventy(70, 's');
  for (const Case& c : {Case{"", "Kez Game"}, Case{"Den", "Den"}, Case{seventy, seventy.substr(0, 63)}}) {
    SessionFacade_Reset();
    ASSERT_EQ(DirectPlay_HostGame("Ann", c.given.c_str(), 0, 0, 0), 1);
    EXPECT_EQ(std::string(NetSessionName), c.kept);
    EXPECT_EQ(std::string(Game().SessionName), c.kept);
  }
}

TEST_F(Facade, ASkirmishHostsWithoutANetwork) {
  NetGame.SkirmishMode = 1;
  EXPECT_EQ(DirectPlay_HostGame("Ann", "Kez Game", 0, 1, 2), 1);
  EXPECT_EQ(LocalDPID, SkirmishDPID);
  EXPECT_TRUE(Capture.Opened.empty());
  EXPECT_TRUE(Lines.Lines().empty());
  EXPECT_EQ(Game().Mode, NetMode_None);
}

TEST_F(Facade, HostingOnAPortInUseFails) {
  LineCapture otherLines;
  auto other = Other(otherLines);
  other->Config.GamePort = 27100;
  ASSERT_TRUE(other->StartHost("First"));
  Game().Config.GamePort = 27100;
  EXPECT_EQ(DirectPlay_HostGame("Ann", "Second", 0, 0, 0), 0);
  EXPECT_EQ(Lines.Lines(), (std::vector<std::string>{"DirectPlay_HostGame(Ann, Second, 0, 0, 0)",
                                                     "net: failed to start host on port 27100"}));
  EXPECT_EQ(Game().Mode, NetMode_None);
}

TEST_F(Facade, SendAnswersByTheSessionItHas) {
  const std::string full(NetMaxMessage + 1, 'm');
  EXPECT_EQ(DpExt_Send(0, 1, 20, 1, full.data(), 5), DpSend_NoSession);
  std::unique_ptr<RawPeer> raw = HostWithRawClient();
  EXPECT_EQ(DpExt_Send(1, 1, 20, 1, full.data(), NetMaxMessage + 1), DpSend_TooLong);
  EXPECT_TRUE(Capture.Sent.empty());
  EXPECT_EQ(DpExt_Send(1, 1, 20, 1, full.data(), NetMaxMessage), DpSend_Sent);
  const std::vector<std::string> got = raw->ReceiveAll();
  ASSERT_EQ(got.size(), 14u);
  for (const std::string& d : got) EXPECT_EQ(d[4], NetKind_Reliable);
  EXPECT_EQ(DpExt_Send(1, 1, 20, 0, full.data(), 100), DpSend_Sent);
  ASSERT_EQ(raw->ReceiveAll().size(), 1u);
}

TEST_F(Facade, AClientWhoseHostTimedOutCannotSend) {
  LineCapture hostLines;
  auto host = Other(hostLines);
  ASSERT_TRUE(host->StartHost("Den"));
  std::strcpy(JoinAddressText, "127.0.0.1");
  ASSERT_EQ(Connect(), 1);
  EXPECT_EQ(PollUntilSettled(Clock, host.get(), 10), DpConnect_Connected);
  EXPECT_EQ(DpExt_Send(1, 2, 20, 1, "hi", 2), DpSend_Sent);
  Clock.Advance(30001);
  DPID from, to;
  void* data;
  uint32_t length;
  while (DpExt_Receive(&from, &to, &data, &length) == 0) {
  }
  EXPECT_TRUE(Lines.Has("net: DPID 1 timed out"));
  EXPECT_EQ(DpExt_Send(1, 2, 20, 1, "hi", 2), DpSend_HostLost);
}

TEST_F(Facade, ReceiveOnAnEmptyQueueStillKeepsTheLinkUp) {
  std::unique_ptr<RawPeer> raw = HostWithRawClient();
  ASSERT_EQ(DpExt_Send(1, 1, 20, 1, "ping", 4), DpSend_Sent);
  ASSERT_EQ(raw->ReceiveAll().size(), 1u);
  Clock.Advance(200);
  DPID from, to;
  void* data;
  uint32_t length;
  EXPECT_EQ(DpExt_Receive(&from, &to, &data, &length), 1);
  // The fragment the link waits for goes again, twice.
  EXPECT_EQ(raw->ReceiveAll(), std::vector<std::string>(2, DatagramBytes(NetKind_Reliable, 3, 0, 0, 1, 20, "ping")));
  // A message from the client is taken, acknowledged in the same poll and
  // copied out whole.
  raw->Send({SessionFacadeLoopback, NetGamePort}, DatagramBytes(NetKind_Reliable, 3, 0, 0, 2, 20, "pong"));
  ASSERT_EQ(DpExt_Receive(&from, &to, &data, &length), 0);
  EXPECT_EQ(from, 2);
  EXPECT_EQ(to, 20);
  EXPECT_EQ(std::string(static_cast<char*>(data), length), "pong");
  EXPECT_EQ(raw->ReceiveAll(), std::vector<std::string>{DatagramBytes(NetKind_Ack, 0, 1, 0, 0, 0)});
}

// A run of reads until one finds nothing hands out what a poll queued in
// order, reads what came meanwhile before it ends, acknowledges each batch
// once and answers a discovery query at its start.
TEST_F(Facade, AReadRunTakesWhatCameDuringItAndAnswersDiscoveryOnce) {
  std::unique_ptr<RawPeer> raw = HostWithRawClient();
  RawPeer asker(Network, SessionFacadeLoopback);
  uint8_t query[NetDiscoveryQueryBytes];
  const std::string queryBytes(reinterpret_cast<const char*>(query), size_t(NetDiscovery_WriteQuery(query)));
  const NetAddress game{SessionFacadeLoopback, NetGamePort}, discovery{SessionFacadeLoopback, NetDiscoveryPort};
  for (int s = 0; s < 3; ++s) raw->Send(game, DatagramBytes(NetKind_Reliable, 3, s, 0, 2, 20, "m" + std::to_string(s)));
  asker.Send(discovery, queryBytes);
  DPID from, to;
  void* data;
  uint32_t length;
  std::vector<std::string> got;
  for (int i = 0; DpExt_Receive(&from, &to, &data, &length) == 0; ++i) {
    got.emplace_back(static_cast<char*>(data), length);
    if (i == 0) {
      EXPECT_EQ(asker.ReceiveAll().size(), 1u);
      raw->Send(game, DatagramBytes(NetKind_Reliable, 3, 3, 0, 2, 20, "m3"));
      asker.Send(discovery, queryBytes);
    }
  }
  EXPECT_EQ(got, (std::vector<std::string>{"m0", "m1", "m2", "m3"}));
  EXPECT_EQ(raw->ReceiveAll(),
            (std::vector<std::string>{DatagramBytes(NetKind_Ack, 0, 3, 0, 0, 0), DatagramBytes(NetKind_Ack, 0, 4, 0, 0, 0)}));
  // The query sent during the run waits for the next one.
  EXPECT_TRUE(asker.ReceiveAll().empty());
  EXPECT_EQ(DpExt_Receive(&from, &to, &data, &length), 1);
  EXPECT_EQ(asker.ReceiveAll().size(), 1u);
}

TEST_F(Facade, JoiningThroughTheListAsTheMenusDo) {
  LineCapture hostLines;
  auto host = Other(hostLines);
  host->Config.DiscoveryPort = 27200;
  ASSERT_TRUE(host->StartHost("Den"));
  std::strcpy(PlayerNameText, "Bob");
  Game().Config.DirectedQueries = true;
  Game().Config.QueryTargets = {{SessionFacadeLoopback, 27200}};
  EXPECT_EQ(DirectPlay_UpdateSessions(), 0);
  EXPECT_EQ(DirectPlay_JoinGame(), 1);
  EXPECT_EQ(DirectPlay_UpdateSessions(), 0);
  host->Poll();
  EXPECT_EQ(DirectPlay_UpdateSessions(), 1);
  EXPECT_EQ(DirectPlay_UpdateSessions(), 0);
  ASSERT_EQ(SessionTableCount, 1);
  EXPECT_STREQ(SessionTable[0].Name, "Den");
  EXPECT_EQ(SessionTable[0].Number, 1);
  EXPECT_EQ(SessionTable[0].Valid, 1);

  EXPECT_EQ(DirectPlay_ConnectToSession(5, "Bob"), 0);
  EXPECT_EQ(DirectPlay_ConnectToSession(-1, "Bob"), 0);
  ASSERT_EQ(DirectPlay_ConnectToSession(0, "Bob"), 1);
  EXPECT_FALSE(Game().Browsing);
  EXPECT_EQ(DirectPlay_PollConnect(), DpConnect_Waiting);
  host->Poll();
  EXPECT_EQ(DirectPlay_PollConnect(), DpConnect_Connected);
  EXPECT_EQ(LocalDPID, 2);
  const std::string client = "127.0.0.1:" + std::to_string(Game().GameSocket->BoundPort());
  EXPECT_EQ(Lines.Lines(), (std::vector<std::string>{
                               "DirectPlay_JoinGame() (browse LAN)",
                               "net: browsing LAN for games (UDP 27016)",
                               "net: found host at 127.0.0.1",
                               "DirectPlay_ConnectToSession(5, Bob)",
                               "net: ConnectToSession: bad session index",
                               "DirectPlay_ConnectToSession(-1, Bob)",
                               "net: ConnectToSession: bad session index",
                               "DirectPlay_ConnectToSession(0, Bob)",
                               "net: joining 127.0.0.1:27015...",
                               "net: assigned DPID 2 by host",
                               "DpExtInit(0, 0, 0)",
                           }));
  EXPECT_TRUE(hostLines.Has("net: client " + client + " joined, assigned DPID 2 (2 players)"));
  EXPECT_TRUE(hostLines.Has("net: + player DPID 2 'Bob'"));

  // Leaving: two goodbyes, one line on the host.
  DirectPlay_Disconnect();
  host->Poll();
  int said = 0;
  for (const std::string& line : hostLines.Lines()) said += line == "net: DPID 2 said goodbye";
  EXPECT_EQ(said, 1);
}

TEST_F(Facade, ASilentHostEndsTheJoinAfterFiveSeconds) {
  RawPeer silent(Network, 0x0A000009, NetGamePort);
  const std::string address = "10.0.0.9";
  std::strcpy(JoinAddressText, address.c_str());
  std::strcpy(PlayerNameText, "Bob");
  ASSERT_EQ(Connect(), 1);
  std::vector<uint32_t> requests;
  int result = DpConnect_Waiting;
  while (result == DpConnect_Waiting) {
    for (const std::string& d : silent.ReceiveAll())
      if (d[4] == NetKind_JoinRequest) requests.push_back(Clock.Now);
    Clock.Advance(1);
    result = DirectPlay_PollConnect();
    ASSERT_LE(Clock.Now, 6000u);
  }
  EXPECT_EQ(result, DpConnect_Failed);
  EXPECT_EQ(Clock.Now, 5001u);
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0], 0u);
  for (size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i] - requests[i - 1], 251u);
  EXPECT_EQ(requests.back(), 4769u);
  EXPECT_TRUE(Lines.Has("net: no answer from host"));
  EXPECT_EQ(Game().NetJoinState, NetJoin_Idle);  // closed by the facade
  EXPECT_EQ(Game().Mode, NetMode_None);
  EXPECT_EQ(Capture.OpenSockets, 0);
  EXPECT_EQ(Net_LastRelayErrorText(), nullptr);
}

TEST_F(Facade, AFullGameTurnsTheEighthPlayerAway) {
  LineCapture hostLines;
  auto host = Other(hostLines);
  ASSERT_TRUE(host->StartHost("Den"));
  std::vector<std::unique_ptr<RawPeer>> seven;
  for (int i = 0; i < 7; ++i) {
    seven.push_back(std::make_unique<RawPeer>(Network, SessionFacadeLoopback));
    seven.back()->Send({SessionFacadeLoopback, NetGamePort}, DatagramBytes(NetKind_JoinRequest, 0, 0, 0, 0, 0, "p"));
  }
  host->Poll();
  ASSERT_EQ(host->PeerCount, 7);
  std::strcpy(JoinAddressText, "127.0.0.1");
  ASSERT_EQ(Connect(), 1);
  host->Poll();
  EXPECT_EQ(DirectPlay_PollConnect(), DpConnect_Failed);
  EXPECT_TRUE(Lines.Has("net: the game is full"));
  ASSERT_NE(Net_LastRelayErrorText(), nullptr);
  EXPECT_STREQ(Net_LastRelayErrorText(), "that game is full");
  EXPECT_EQ(Game().Mode, NetMode_None);
  EXPECT_EQ(host->PeerCount, 7);
}

TEST_F(Facade, OneConnectionTypeIsOfferedOnceEnumerated) {
  EXPECT_EQ(DirectPlay_ConnectionTypeAvailable(0), 0);
  DirectPlay_EnumConnections();
  EXPECT_EQ(ConnectionsEnumerated, 1);
  EXPECT_EQ(Lines.Lines(), std::vector<std::string>{"DirectPlay_EnumConnections()"});
  for (int type = -1; type <= 4; ++type) EXPECT_EQ(DirectPlay_ConnectionTypeAvailable(type), type == 0 ? 1 : 0);
}

TEST_F(Facade, TheTestSettingsAreReadFromTheEnvironment) {
  struct PortsCase {
    const char* text;
    uint16_t game, discovery;
  };
  const PortsCase ports[] = {{"0,0", 0, 0},          {"27100,27101", 27100, 27101}, {"", 27015, 27016},
                             {"1,2,3", 27015, 27016}, {"70000,1", 27015, 27016},     {"a,b", 27015, 27016},
                             {" 1,2", 27015, 27016},  {"-1,5", 27015, 27016}};
  for (const PortsCase& c : ports) {
    SCOPED_TRACE(c.text);
    Net_UseGameSession(&Capture, &Clock);
    Game().Printer = Lines.Sink();
    Lines.Clear();
    setenv("KEZ_NET_PORTS", c.text, 1);
    DpExtInit(0, 0, 0);
    EXPECT_EQ(Game().Config.GamePort, c.game);
    EXPECT_EQ(Game().Config.DiscoveryPort, c.discovery);
    EXPECT_EQ(Lines.Lines().size(), c.game == 27015 ? 2u : 1u);
  }
  unsetenv("KEZ_NET_PORTS");

  struct QueryCase {
    const char* text;
    std::vector<NetAddress> targets;
    size_t complaints;
  };
  const QueryCase queries[] = {
      {"127.0.0.1:5000", {{SessionFacadeLoopback, 5000}}, 0},
      {"127.0.0.1:5000,127.0.0.1:5001", {{SessionFacadeLoopback, 5000}, {SessionFacadeLoopback, 5001}}, 0},
      {"127.0.0.1:0,localhost:5,127.0.0.1,10.1.2.3:7", {{0x0A010203, 7}}, 3},
      {"", {}, 1},
  };
  for (const QueryCase& c : queries) {
    SCOPED_TRACE(c.text);
    Net_UseGameSession(&Capture, &Clock);
    Game().Printer = Lines.Sink();
    Lines.Clear();
    setenv("KEZ_NET_QUERY", c.text, 1);
    DpExtInit(0, 0, 0);
    EXPECT_TRUE(Game().Config.DirectedQueries);
    EXPECT_EQ(Game().Config.QueryTargets, c.targets);
    EXPECT_EQ(Lines.Lines().size(), 1 + c.complaints);
  }
  unsetenv("KEZ_NET_QUERY");

  setenv("KEZ_RELAY", std::string(60, 'r').c_str(), 1);
  DpExtInit(0, 0, 0);
  EXPECT_EQ(std::string(NetRelayServer), std::string(47, 'r'));
  setenv("KEZ_RELAY", "", 1);
  DpExtInit(0, 0, 0);
  EXPECT_STREQ(NetRelayServer, "");
  unsetenv("KEZ_RELAY");
}
