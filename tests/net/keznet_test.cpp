// Copies of the game's session in processes on 127.0.0.1: a host found by
// discovery, a client that joins it and has 200 messages of 0 to 16384 bytes
// echoed back, and two such pairs side by side; a joined game's slot table;
// and a host reached through kezrelay by its game code, with a client on
// the local network beside the one that came through the relay. Every port
// is one the system chose; the clients ask only their host's discovery
// port, or the relay.
#include <gtest/gtest.h>

#include <regex>

#include "support/relay_test_support.h"

using namespace kez_test;

namespace {

// keznet with the given arguments and environment.
std::unique_ptr<ToolProcess> Keznet(const TempDir& dir, const std::string& name, const std::vector<std::string>& args,
                                    const std::vector<std::string>& env) {
  return std::make_unique<ToolProcess>(dir, name, KEZ_KEZNET_EXE, args, env);
}

// The discovery port a hosting keznet prints, once it did; empty when it
// ended first.
std::string DiscoveryPort(ToolProcess& host) {
  // Without a positive Pid there is no process to wait on, so the empty string comes back at once
  // and the caller's ASSERT reports it.
  if (host.Pid <= 0) return "";
  const std::regex hosting("net: hosting on UDP ([0-9]+) \\(host DPID 1\\), discovery on ([0-9]+)\n");
  std::smatch m;
  // The match results in m hold iterators into this string, so it is declared outside the lambda
  // and has to stay untouched until m[2].str() has copied the port. Each poll replaces the text,
  // but the search that follows refills m from the new text.
  std::string err;
  // The exit of the host ends the wait as well as the line does, so a host that dies early does
  // not cost the whole timeout.
  if (!WaitUntil([&] {
        err = host.Stderr();
        return std::regex_search(err, m, hosting) || host.Poll() >= 0;
      }))
    return "";
  // A match gives three entries: the whole line, the game's UDP port and the discovery port. A
  // failed search leaves m empty, which is how an early exit is told from success.
  return m.size() == 3 ? m[2].str() : "";
}

}  // namespace

TEST(Keznet, TwoPairsOfProcessesFindJoinAndEchoSideBySide) {
  TempDir dir;
  // The same setting can go to all four processes because 0 asks for a free port. Fixed numbers
  // would collide as soon as the second host started.
  const std::vector<std::string> ports = {"KEZ_NET_PORTS=0,0"};
  std::vector<std::unique_ptr<ToolProcess>> hosts, clients;
  // Both hosts are up before either client starts, so the two sessions really overlap.
  for (int pair = 0; pair < 2; ++pair) hosts.push_back(Keznet(dir, "host" + std::to_string(pair), {"host", "Den"}, ports));
  for (int pair = 0; pair < 2; ++pair) {
    ToolProcess& host = *hosts[size_t(pair)];
    const std::string discovery = DiscoveryPort(host);
    ASSERT_FALSE(discovery.empty()) << host.Stderr();
    std::vector<std::string> env = ports;
    // Both games are called "Den", so the name cannot tell them apart. Giving each client the port
    // its own host printed is what keeps the pairs from mixing.
    env.push_back("KEZ_NET_QUERY=127.0.0.1:" + discovery);
    clients.push_back(Keznet(dir, "client" + std::to_string(pair), {"join", "lan", "Bob", "200"}, env));
  }
  // The exit codes and logs below are read after these waits, when no process is still writing.
  for (auto* group : {&clients, &hosts})
    for (auto& p : *group) EXPECT_TRUE(WaitUntil([&] { return p->Poll() >= 0; }));

  for (int pair = 0; pair < 2; ++pair) {
    SCOPED_TRACE(pair);
    ToolProcess& host = *hosts[size_t(pair)];
    ToolProcess& client = *clients[size_t(pair)];
    EXPECT_EQ(client.Status, 0) << client.Stderr();
    EXPECT_EQ(host.Status, 0) << host.Stderr();
    EXPECT_EQ(client.Stdout(), "keznet: 200 messages came back intact\n");
    const std::string clientErr = client.Stderr(), hostErr = host.Stderr();
    EXPECT_TRUE(CleanRun(clientErr)) << clientErr;
    EXPECT_TRUE(CleanRun(hostErr)) << hostErr;
    EXPECT_NE(clientErr.find("net: found host at 127.0.0.1\n"), std::string::npos) << clientErr;
    EXPECT_NE(clientErr.find("net: assigned DPID 2 by host\n"), std::string::npos) << clientErr;
    // The client's port differs from run to run and is matched as digits. The two log lines must
    // follow each other directly: DPID 1 is the host, so its first client becomes DPID 2 and makes
    // the count 2.
    EXPECT_TRUE(std::regex_search(hostErr, std::regex("net: client 127\\.0\\.0\\.1:[0-9]+ joined, assigned DPID 2 "
                                                      "\\(2 players\\)\nnet: \\+ player DPID 2 'Bob'\n")))
        << hostErr;
    EXPECT_NE(hostErr.find("net: DPID 2 said goodbye\n"), std::string::npos) << hostErr;
  }
}

TEST(Keznet, AJoinedGamesSlotTableIsTheHosts) {
  TempDir dir;
  const std::vector<std::string> ports = {"KEZ_NET_PORTS=0,0"};
  ToolProcess host(dir, "host", KEZ_KEZNET_EXE, {"host", "Den", "--game", "2"}, ports);
  const std::string discovery = DiscoveryPort(host);
  ASSERT_FALSE(discovery.empty()) << host.Stderr();
  ToolProcess client(dir, "client", KEZ_KEZNET_EXE, {"join", "lan", "Bob", "--game", "2"},
                     {"KEZ_NET_PORTS=0,0", "KEZ_NET_QUERY=127.0.0.1:" + discovery});
  for (ToolProcess* p : {&client, &host}) EXPECT_TRUE(WaitUntil([&] { return p->Poll() >= 0; }));
  // These are ASSERTs because the tables compared below mean nothing if either process failed
  // before printing its own.
  ASSERT_EQ(client.Status, 0) << client.Stderr();
  ASSERT_EQ(host.Status, 0) << host.Stderr();
  EXPECT_TRUE(CleanRun(client.Stderr())) << client.Stderr();
  EXPECT_TRUE(CleanRun(host.Stderr())) << host.Stderr();
  // Names travel only in the join request: a client knows none.
  const std::regex name(" name '[^']*'");
  const std::string hostTable = host.Stdout(), clientTable = client.Stdout();
  // With the name cut out, "slot 1: DPID 2 species 1 subtype 0 started 0 name 'Bob'" becomes "slot
  // 1: DPID 2 species 1 subtype 0 started 0" on both sides, so the rest of the two tables must
  // agree byte for byte.
  EXPECT_EQ(std::regex_replace(clientTable, name, ""), std::regex_replace(hostTable, name, ""));
  EXPECT_NE(hostTable.find("slot 0: DPID 1 species 0 subtype 0 started 0 name 'host'\n"), std::string::npos)
      << hostTable;
  EXPECT_NE(hostTable.find("slot 1: DPID 2 species 1 subtype 0 started 0 name 'Bob'\n"), std::string::npos)
      << hostTable;
  // The client's own row has no name either, although 'Bob' was given on its command line.
  EXPECT_NE(clientTable.find("slot 1: DPID 2 species 1 subtype 0 started 0 name ''\n"), std::string::npos)
      << clientTable;
}

TEST(Keznet, ARelayClientJoinsByCodeThroughKezrelayAndALanClientJoinsTheSameGame) {
  TempDir dir;
  RelayProcess relay(dir);
  ASSERT_NE(relay.Port, 0) << relay.Process.Stderr();
  const std::string relayEnv = "KEZ_RELAY=" + relay.Name();
  // The extra 2 goes with the two clients this host serves. The host takes local discovery and the
  // relay at the same time, so its log is waited on twice: for the discovery port, then for the
  // code.
  auto host = Keznet(dir, "host", {"host", "Den", "2"}, {"KEZ_NET_PORTS=0,0", relayEnv});
  const std::string discoveryPort = DiscoveryPort(*host);
  ASSERT_FALSE(discoveryPort.empty()) << host->Stderr();
  std::smatch open;
  std::string err;
  // The code is five characters from an alphabet without I, O, 0 and 1, so K7PQ2 matches and KO7P2
  // does not.
  const std::regex opened("net: internet game open, code ([A-HJ-NP-Z2-9]{5})\n");
  ASSERT_TRUE(WaitUntil([&] {
    err = host->Stderr();
    return std::regex_search(err, open, opened) || host->Poll() >= 0;
  }));
  ASSERT_EQ(open.size(), 2u) << err;
  const std::string code = open[1].str();

  // This client gets no discovery address, just the relay and the code.
  auto relayClient = Keznet(dir, "relayclient", {"join", "code", code, "Rae", "200"}, {relayEnv});
  // The local client starts after the host has logged this join, which fixes the numbering: DPID 2
  // came through the relay and DPID 3 over the local network. Started together, the two could swap
  // and the checks below would fail at random. An early exit of either process also ends the wait.
  ASSERT_TRUE(WaitUntil([&] {
    err = host->Stderr();
    return err.find("net: client relay tag 1 joined, assigned DPID 2 (2 players)\n") != std::string::npos ||
           host->Poll() >= 0 || relayClient->Poll() >= 0;
  }));
  auto lanClient = Keznet(dir, "lanclient", {"join", "lan", "Lan", "200"},
                          {"KEZ_NET_PORTS=0,0", "KEZ_NET_QUERY=127.0.0.1:" + discoveryPort});
  for (ToolProcess* p : {relayClient.get(), lanClient.get(), host.get()})
    EXPECT_TRUE(WaitUntil([&] { return p->Poll() >= 0; }));

  const std::string hostErr = host->Stderr(), relayErr = relayClient->Stderr(), lanErr = lanClient->Stderr();
  EXPECT_EQ(host->Status, 0) << hostErr;
  EXPECT_EQ(relayClient->Status, 0) << relayErr;
  EXPECT_EQ(lanClient->Status, 0) << lanErr;
  for (ToolProcess* client : {relayClient.get(), lanClient.get()})
    EXPECT_EQ(client->Stdout(), "keznet: 200 messages came back intact\n");
  for (const std::string* e : {&hostErr, &relayErr, &lanErr}) EXPECT_TRUE(CleanRun(*e)) << *e;
  EXPECT_NE(relayErr.find("net: joining game " + code + " via relay " + relay.Name() + "...\n"), std::string::npos)
      << relayErr;
  EXPECT_NE(relayErr.find("net: assigned DPID 2 by host\n"), std::string::npos) << relayErr;
  EXPECT_NE(lanErr.find("net: assigned DPID 3 by host\n"), std::string::npos) << lanErr;
  // The game was opened once, and both players left it.
  size_t opens = 0;
  // Moving one character past each hit lets the next find go on to a later line instead of
  // returning the same one.
  for (size_t at = 0; (at = hostErr.find("net: internet game open", at)) != std::string::npos; ++at) ++opens;
  EXPECT_EQ(opens, 1u) << hostErr;
  EXPECT_NE(hostErr.find("net: DPID 2 said goodbye\n"), std::string::npos) << hostErr;
  EXPECT_NE(hostErr.find("net: DPID 3 said goodbye\n"), std::string::npos) << hostErr;

  // The relay is stopped once its users have exited, and its log is read after that, so lines
  // written while it shuts down are checked too.
  EXPECT_EQ(relay.Process.Stop(), 0);
  EXPECT_TRUE(CleanRun(relay.Process.Stderr())) << relay.Process.Stderr();
}
