// LAN discovery: the host's answers, the browsing machine's queries and
// the list of games it builds from the answers.
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "net/hosting.h"
#include "support/net_test_support.h"

using namespace kez_test;

namespace {

// Addresses are in host byte order, so 0x0A000001 reads as 10.0.0.1.
constexpr uint32_t HostIp = 0x0A000001, BrowserIp = 0x0A000002;

// Four letters and one word, 8 bytes together; the word 1 marks a query, where an answer has 2.
std::string Query() { return "DZEK" + Words({1}); }
// The fixed part is 4 + 3 * 4 = 16 bytes. The name follows without a terminator, so its length is
// whatever remains of the datagram.
std::string Answer(int32_t port, int32_t players, const std::string& name) {
  return "DZEK" + Words({2, port, players}) + name;
}

// Session is built from Capture and Clock, and members are built in the order they are declared,
// so both must stay above it. Lines stands above it too, so that the sink's target outlives the
// session that prints to it.
struct Browser {
  explicit Browser(MemoryNetwork& network) : Capture(network.Machine(BrowserIp)), Session(Capture, Clock) {
    Session.Printer = Lines.Sink();
  }
  // Dereferences the discovery socket, so the tests call it only after StartBrowse. The port is
  // the one actually bound, which is where the fake hosts have to send their answers.
  NetAddress Address() const { return {BrowserIp, Session.DiscoverySocket->BoundPort()}; }
  ManualClock Clock;
  CaptureNetwork Capture;
  LineCapture Lines;
  NetSession Session;
};

}  // namespace

TEST(Discovery, TheHostAnswersAQueryWithItsPortPlayersAndName) {
  ManualClock clock;
  MemoryNetwork network;
  NetSession host(network.Machine(HostIp), clock);
  LineCapture lines;
  host.Printer = lines.Sink();
  ASSERT_TRUE(host.StartHost("Kez Game"));
  EXPECT_EQ(lines.Lines(), std::vector<std::string>{"net: hosting on UDP 27015 (host DPID 1), discovery on 27016"});
  RawPeer asker(network, 0x0A000009), client(network, 0x0A00000A);
  const NetAddress discovery{HostIp, NetDiscoveryPort};
  // One query, one poll, then whatever came back; an empty result means the host stayed silent.
  auto ask = [&](const std::string& query) {
    asker.Send(discovery, query);
    host.Poll();
    return asker.ReceiveAll();
  };

  uint8_t query[NetDiscoveryQueryBytes];
  ASSERT_EQ(NetDiscovery_WriteQuery(query), 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(query), 8), Query());
  const std::vector<std::string> first = ask(Query());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], Answer(27015, 1, "Kez Game"));
  EXPECT_EQ(first[0].size(), 24u);

  // A joined client counts; a longer query still asks.
  client.Send({HostIp, NetGamePort}, DatagramBytes(NetKind_JoinRequest, 0, 0, 0, 0, 0, "c"));
  // Takes the join in a poll of its own, before the next query is sent, so the count of 2 (host
  // and client) does not hang on the order in which one poll reads its sockets.
  host.Poll();
  EXPECT_EQ(ask(Query() + std::string(300, 'x')), std::vector<std::string>{Answer(27015, 2, "Kez Game")});

  // In turn: one byte short, a wrong last letter, an answer's kind, an unknown kind, another magic
  // and an empty datagram. None may draw a reply.
  for (const std::string& bad : {Query().substr(0, 7), "DZEJ" + Words({1}), "DZEK" + Words({2}), "DZEK" + Words({0}),
                                 "KEZU" + Words({1}), std::string()}) {
    SCOPED_TRACE(bad.size());
    EXPECT_TRUE(ask(bad).empty());
  }

  // A long session name goes out as its first 39 characters.
  const std::string fifty(50, 'n');
  // Hosting again on the same session starts the count afresh: the client that joined above is
  // gone, and the answer below says 1 player.
  ASSERT_TRUE(host.StartHost(fifty.c_str()));
  EXPECT_EQ(std::string(host.SessionName), fifty);
  EXPECT_EQ(ask(Query()), std::vector<std::string>{Answer(27015, 1, fifty.substr(0, 39))});
}

TEST(Discovery, BrowsingAsksEveryThirtiethStepByBroadcastOrOnlyTheNamedTargets) {
  MemoryNetwork network;
  Browser b(network);
  b.Capture.Broadcasts = {0x0A0000FF, 0xC0A801FF};
  b.Session.StartBrowse("");
  EXPECT_EQ(b.Lines.Lines(), std::vector<std::string>{"net: browsing LAN for games (UDP 27016)"});
  std::vector<int> steps;
  for (int step = 0; step <= 95; ++step) {
    // Emptied before each step, so that what is found afterwards was sent by this step alone.
    b.Capture.Sent.clear();
    EXPECT_FALSE(b.Session.BrowseLan());
    if (b.Capture.Sent.empty()) continue;
    steps.push_back(step);
    ASSERT_EQ(b.Capture.Sent.size(), 3u);
    const NetAddress targets[] = {{NetBroadcastIp, 27016}, {0x0A0000FF, 27016}, {0xC0A801FF, 27016}};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(b.Capture.Sent[size_t(i)].To, targets[i]);
      EXPECT_EQ(b.Capture.Sent[size_t(i)].Bytes, Query());
    }
  }
  EXPECT_EQ(steps, (std::vector<int>{0, 30, 60, 90}));

  // Named targets take every query; no broadcast goes out, even with none named.
  for (const std::vector<NetAddress>& targets :
       {std::vector<NetAddress>{{NetLoopbackIp, 5000}, {NetLoopbackIp, 5001}}, std::vector<NetAddress>{}}) {
    Browser d(network);
    d.Capture.Broadcasts = {0x0A0000FF};
    d.Session.Config.DirectedQueries = true;
    d.Session.Config.QueryTargets = targets;
    d.Session.StartBrowse("");
    // Steps 0 to 60 include the asking steps 0, 30 and 60, hence three rounds: 6 sends for two
    // targets, 0 for none.
    for (int step = 0; step < 61; ++step) d.Session.BrowseLan();
    ASSERT_EQ(d.Capture.Sent.size(), 3 * targets.size());
    // With no targets the size check above has already shown Sent to be empty, so the modulo by
    // zero is never reached.
    for (size_t i = 0; i < d.Capture.Sent.size(); ++i) EXPECT_EQ(d.Capture.Sent[i].To, targets[i % targets.size()]);
  }
}

TEST(Discovery, AnswersMakeOneEntryPerHostAndAtMostTen) {
  MemoryNetwork network;
  Browser b(network);
  b.Session.StartBrowse("");
  std::vector<std::unique_ptr<RawPeer>> hosts;
  for (int i = 0; i < 11; ++i) hosts.push_back(std::make_unique<RawPeer>(network, 0x0A000101 + uint32_t(i)));

  hosts[0]->Send(b.Address(), Answer(27015, 2, "Alpha"));
  EXPECT_TRUE(b.Session.BrowseLan());
  hosts[0]->Send(b.Address(), Answer(27020, 3, "Alpha Two"));
  // False because nothing new was listed. Entries are matched by IP alone, so the changed port and
  // name overwrite the first entry.
  EXPECT_FALSE(b.Session.BrowseLan());
  ASSERT_EQ(b.Session.SessionCount, 1);
  EXPECT_EQ(b.Session.SessionList[0].Address, (NetAddress{0x0A000101, 27020}));
  EXPECT_STREQ(b.Session.SessionList[0].Name, "Alpha Two");
  EXPECT_EQ(b.Lines.Lines(), (std::vector<std::string>{"net: browsing LAN for games (UDP 27016)",
                                                       "net: found host at 10.0.1.1"}));

  for (int i = 1; i < 11; ++i) hosts[size_t(i)]->Send(b.Address(), Answer(27015, 1, "h" + std::to_string(i)));
  EXPECT_TRUE(b.Session.BrowseLan());
  EXPECT_EQ(b.Session.SessionCount, NetMaxSessions);
  EXPECT_STREQ(b.Session.SessionList[9].Name, "h9");
  EXPECT_FALSE(b.Lines.Has("net: found host at 10.0.1.11"));
  // A listed host is still heard when the list is full.
  hosts[0]->Send(b.Address(), Answer(27015, 1, "Alpha Three"));
  b.Session.BrowseLan();
  EXPECT_STREQ(b.Session.SessionList[0].Name, "Alpha Three");
}

TEST(Discovery, AnAnswerIsReadWithinItsBytes) {
  struct Case {
    const char* what;
    std::string answer;
    bool listed;
    uint16_t port;
    std::string name;
  };
  const std::string fifty(50, 'q');
  // The port is cut to 16 bits before it is tested for zero: 0x12345 becomes 0x2345, while 0x10000
  // becomes 0 and so falls back to 27015. The padded query and the other magic are both 16 bytes
  // long, so they pass for length and must be refused for their content; 15 bytes is one short of
  // the fixed part.
  const Case cases[] = {
      {"plain", Answer(27015, 1, "Den"), true, 27015, "Den"},
      {"port 0", Answer(0, 1, "Den"), true, 27015, "Den"},
      {"port above 16 bits", Answer(0x12345, 1, "Den"), true, 0x2345, "Den"},
      {"port 0 in the low bits", Answer(0x10000, 1, ""), true, 27015, ""},
      {"no name", Answer(27015, 1, ""), true, 27015, ""},
      {"long name", Answer(27015, 1, fifty), true, 27015, fifty.substr(0, 39)},
      {"cut by the read", Answer(27015, 1, std::string(200, 'z')), true, 27015, std::string(39, 'z')},
      {"15 bytes", Answer(27015, 1, "").substr(0, 15), false, 0, ""},
      {"a query", Query() + std::string(8, '\0'), false, 0, ""},
      {"other magic", "KEZU" + Words({2, 27015, 1}), false, 0, ""},
  };
  // A new network and browser for each case, since an entry left from the last one would turn a
  // new listing into an update.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryNetwork network;
    Browser b(network);
    b.Session.StartBrowse("");
    RawPeer host(network, 0x0A000101);
    host.Send(b.Address(), c.answer);
    EXPECT_EQ(b.Session.BrowseLan(), c.listed);
    ASSERT_EQ(b.Session.SessionCount, c.listed ? 1 : 0);
    // An unlisted case has no entry to look at; its port and name are only fillers.
    if (!c.listed) continue;
    EXPECT_EQ(b.Session.SessionList[0].Address, (NetAddress{0x0A000101, c.port}));
    EXPECT_EQ(b.Session.SessionList[0].GameCode, 0u);
    EXPECT_EQ(std::string(b.Session.SessionList[0].Name), c.name);
  }
}

TEST(Discovery, ATypedAddressIsListedAtOnceAndAnAnswerFromItRenamesIt) {
  MemoryNetwork network;
  // Only a complete dotted address is taken: too few parts, a part above 255, a host name or a
  // trailing space each leave the list empty.
  for (const char* text : {"", "192.168.1", "192.168.1.256", "host.example", "192.168.1.20 ", "AAAAB"}) {
    SCOPED_TRACE(text);
    Browser b(network);
    b.Session.StartBrowse(text);
    EXPECT_EQ(b.Session.SessionCount, 0);
  }
  Browser b(network);
  b.Session.StartBrowse("192.168.1.20");
  ASSERT_EQ(b.Session.SessionCount, 1);
  // No port was typed, so the entry gets 27015 until an answer supplies the real one.
  EXPECT_EQ(b.Session.SessionList[0].Address, (NetAddress{0xC0A80114, 27015}));
  EXPECT_STREQ(b.Session.SessionList[0].Name, "192.168.1.20");
  RawPeer host(network, 0xC0A80114);
  host.Send(b.Address(), Answer(27100, 4, "Den"));
  EXPECT_FALSE(b.Session.BrowseLan());
  ASSERT_EQ(b.Session.SessionCount, 1);
  EXPECT_EQ(b.Session.SessionList[0].Address, (NetAddress{0xC0A80114, 27100}));
  EXPECT_STREQ(b.Session.SessionList[0].Name, "Den");
  // The typed entry already held this IP, so the answer counts as an update and no host is
  // announced as found.
  EXPECT_FALSE(b.Lines.Has("net: found host at 192.168.1.20"));
}

TEST(Discovery, DirectedBroadcastsComeFromInterfacesThatAreUpWithAnAddress) {
  std::vector<sockaddr_in> addresses;
  // The lambda hands out pointers into the vector, and a reallocation would leave them dangling.
  // The test adds 116 addresses, below the 200 reserved; raise this if the list grows.
  addresses.reserve(200);
  auto v4 = [&](uint32_t ip) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    addresses.push_back(a);
    return reinterpret_cast<sockaddr*>(&addresses.back());
  };
  sockaddr_in6 six{};
  six.sin6_family = AF_INET6;
  std::vector<ifaddrs> list(60);
  auto set = [&](size_t i, unsigned flags, sockaddr* address, sockaddr* mask) {
    list[i].ifa_flags = flags;
    list[i].ifa_addr = address;
    list[i].ifa_netmask = mask;
  };
  set(0, IFF_UP, v4(0xC0A80114), v4(0xFFFFFF00));                    // 192.168.1.20/24
  set(1, IFF_UP | IFF_LOOPBACK, v4(0x7F000001), v4(0xFF000000));     // the loopback
  set(2, 0, v4(0x0A000005), v4(0xFF000000));                         // down
  set(3, IFF_UP, reinterpret_cast<sockaddr*>(&six), nullptr);        // IPv6
  set(4, IFF_UP, v4(0), v4(0xFFFF0000));                             // no address yet
  set(5, IFF_UP, nullptr, nullptr);                                  // no address at all
  set(6, IFF_UP, v4(0x0A010203), v4(0xFFFF0000));                    // 10.1.2.3/16
  // These 53 and entries 0 and 6 are the usable ones, enough to show that the result stops at
  // NetMaxInterfaces.
  for (size_t i = 7; i < list.size(); ++i) set(i, IFF_UP, v4(0xAC100000 + uint32_t(i) * 256), v4(0xFFFFFF00));
  for (size_t i = 0; i + 1 < list.size(); ++i) list[i].ifa_next = &list[i + 1];

  const std::vector<uint32_t> got = NetDirectedBroadcasts(&list[0]);
  ASSERT_EQ(got.size(), size_t(NetMaxInterfaces));
  EXPECT_EQ(got[0], 0xC0A801FFu);
  EXPECT_EQ(got[1], 0x0A01FFFFu);
  EXPECT_EQ(got[2], 0xAC1007FFu);
  EXPECT_TRUE(NetDirectedBroadcasts(nullptr).empty());
}

TEST(Discovery, ABrowserFindsAHostOverRealSocketsOnLoopback) {
  PosixUdpNetwork udp(NetLoopbackIp);
  ManualClock clock;
  NetSession host(udp, clock), browser(udp, clock);
  LineCapture hostLines, browserLines;
  host.Printer = hostLines.Sink();
  browser.Printer = browserLines.Sink();
  // Port 0 lets the system pick free ports, so the test cannot clash with a running game. The real
  // numbers must then be read back through BoundPort.
  host.Config.GamePort = host.Config.DiscoveryPort = 0;
  ASSERT_TRUE(host.StartHost("Loop"));
  ASSERT_TRUE(host.DiscoverySocket);
  browser.Config.DirectedQueries = true;
  browser.Config.QueryTargets = {{NetLoopbackIp, host.DiscoverySocket->BoundPort()}};
  browser.StartBrowse("");
  // Real sockets may deliver late, so both sides take turns until the host is listed. The browser
  // asks again every thirtieth step, and the bound ends the loop if no answer comes.
  for (int i = 0; i < 20000 && browser.SessionCount == 0; ++i) {
    browser.BrowseLan();
    host.Poll();
  }
  ASSERT_EQ(browser.SessionCount, 1);
  // The answer must carry the port the system picked, not the configured 0, which a browser would
  // turn into 27015.
  EXPECT_EQ(browser.SessionList[0].Address, (NetAddress{NetLoopbackIp, host.GameSocket->BoundPort()}));
  EXPECT_STREQ(browser.SessionList[0].Name, "Loop");
  EXPECT_TRUE(browserLines.Has("net: found host at 127.0.0.1"));
}
