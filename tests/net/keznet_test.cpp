// Two copies of the game's session in two processes on 127.0.0.1: a host
// found by discovery, a client that joins it and has 200 messages of 0 to
// 16384 bytes echoed back, and two such pairs side by side. Every port is
// one the system chose; the client asks only the host's discovery port.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <regex>
#include <thread>

#include "test_support.h"

extern char** environ;

using namespace kez_test;

namespace {

// A keznet process whose output goes to files of dir.
class Keznet {
 public:
  Keznet(const TempDir& dir, const std::string& name, const std::vector<std::string>& args,
         const std::vector<std::string>& env)
      : Out(dir / (name + ".out")), Err(dir / (name + ".err")) {
    std::vector<std::string> argv = {KEZ_KEZNET_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envv;
    for (char** e = environ; *e; ++e) {
      const std::string item = *e;
      if (item.rfind("KEZ_NET_", 0) != 0 && item.rfind("KEZ_RELAY=", 0) != 0) envv.push_back(item);
    }
    envv.insert(envv.end(), env.begin(), env.end());
    envv.push_back("KEZ_RELAY=");
    auto pointers = [](std::vector<std::string>& v) {
      std::vector<char*> p;
      for (std::string& s : v) p.push_back(s.data());
      p.push_back(nullptr);
      return p;
    };
    std::vector<char*> a = pointers(argv), e = pointers(envv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&Pid, a[0], &actions, nullptr, a.data(), e.data()) != 0) Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Keznet() {
    if (Pid > 0 && Status < 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
  }
  // The exit status once the process ended; -1 while it runs.
  int Poll() {
    int status;
    if (Pid > 0 && Status < 0 && waitpid(Pid, &status, WNOHANG) == Pid)
      Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return Status;
  }
  std::string Stdout() const { return ReadFile(Out); }
  std::string Stderr() const { return ReadFile(Err); }

  pid_t Pid = -1;
  int Status = -1;

 private:
  std::string Out, Err;
};

// Waits for something with a generous limit, so a stuck run ends the test
// rather than hanging it.
template <class F>
bool WaitFor(F done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The discovery port a hosting keznet prints, once it did; empty when it
// ended first.
std::string DiscoveryPort(Keznet& host) {
  if (host.Pid <= 0) return "";
  const std::regex hosting("net: hosting on UDP ([0-9]+) \\(host DPID 1\\), discovery on ([0-9]+)\n");
  std::smatch m;
  std::string err;
  if (!WaitFor([&] {
        err = host.Stderr();
        return std::regex_search(err, m, hosting) || host.Poll() >= 0;
      }))
    return "";
  return m.size() == 3 ? m[2].str() : "";
}

bool Clean(const std::string& err) {
  return err.find("Sanitizer") == std::string::npos && err.find("runtime error") == std::string::npos;
}

}  // namespace

TEST(Keznet, TwoPairsOfProcessesFindJoinAndEchoSideBySide) {
  TempDir dir;
  const std::vector<std::string> ports = {"KEZ_NET_PORTS=0,0"};
  std::vector<std::unique_ptr<Keznet>> hosts, clients;
  for (int pair = 0; pair < 2; ++pair)
    hosts.push_back(std::make_unique<Keznet>(dir, "host" + std::to_string(pair), std::vector<std::string>{"host", "Den"},
                                             ports));
  for (int pair = 0; pair < 2; ++pair) {
    Keznet& host = *hosts[size_t(pair)];
    const std::string discovery = DiscoveryPort(host);
    ASSERT_FALSE(discovery.empty()) << host.Stderr();
    std::vector<std::string> env = ports;
    env.push_back("KEZ_NET_QUERY=127.0.0.1:" + discovery);
    clients.push_back(std::make_unique<Keznet>(dir, "client" + std::to_string(pair),
                                               std::vector<std::string>{"join", "lan", "Bob", "200"}, env));
  }
  for (auto* group : {&clients, &hosts})
    for (auto& p : *group) EXPECT_TRUE(WaitFor([&] { return p->Poll() >= 0; }));

  for (int pair = 0; pair < 2; ++pair) {
    SCOPED_TRACE(pair);
    Keznet& host = *hosts[size_t(pair)];
    Keznet& client = *clients[size_t(pair)];
    EXPECT_EQ(client.Status, 0) << client.Stderr();
    EXPECT_EQ(host.Status, 0) << host.Stderr();
    EXPECT_EQ(client.Stdout(), "keznet: 200 messages came back intact\n");
    const std::string clientErr = client.Stderr(), hostErr = host.Stderr();
    EXPECT_TRUE(Clean(clientErr)) << clientErr;
    EXPECT_TRUE(Clean(hostErr)) << hostErr;
    EXPECT_NE(clientErr.find("net: found host at 127.0.0.1\n"), std::string::npos) << clientErr;
    EXPECT_NE(clientErr.find("net: assigned DPID 2 by host\n"), std::string::npos) << clientErr;
    EXPECT_TRUE(std::regex_search(hostErr, std::regex("net: client 127\\.0\\.0\\.1:[0-9]+ joined, assigned DPID 2 "
                                                      "\\(2 players\\)\nnet: \\+ player DPID 2 'Bob'\n")))
        << hostErr;
    EXPECT_NE(hostErr.find("net: DPID 2 said goodbye\n"), std::string::npos) << hostErr;
  }
}

TEST(Keznet, AJoinedGamesSlotTableIsTheHosts) {
  TempDir dir;
  const std::vector<std::string> ports = {"KEZ_NET_PORTS=0,0"};
  Keznet host(dir, "host", {"host", "Den", "--game", "2"}, ports);
  const std::string discovery = DiscoveryPort(host);
  ASSERT_FALSE(discovery.empty()) << host.Stderr();
  Keznet client(dir, "client", {"join", "lan", "Bob", "--game", "2"},
                {"KEZ_NET_PORTS=0,0", "KEZ_NET_QUERY=127.0.0.1:" + discovery});
  for (Keznet* p : {&client, &host}) EXPECT_TRUE(WaitFor([&] { return p->Poll() >= 0; }));
  ASSERT_EQ(client.Status, 0) << client.Stderr();
  ASSERT_EQ(host.Status, 0) << host.Stderr();
  EXPECT_TRUE(Clean(client.Stderr())) << client.Stderr();
  EXPECT_TRUE(Clean(host.Stderr())) << host.Stderr();
  // Names travel only in the join request: a client knows none.
  const std::regex name(" name '[^']*'");
  const std::string hostTable = host.Stdout(), clientTable = client.Stdout();
  EXPECT_EQ(std::regex_replace(clientTable, name, ""), std::regex_replace(hostTable, name, ""));
  EXPECT_NE(hostTable.find("slot 0: DPID 1 species 0 subtype 0 started 0 name 'host'\n"), std::string::npos)
      << hostTable;
  EXPECT_NE(hostTable.find("slot 1: DPID 2 species 1 subtype 0 started 0 name 'Bob'\n"), std::string::npos)
      << hostTable;
  EXPECT_NE(clientTable.find("slot 1: DPID 2 species 1 subtype 0 started 0 name ''\n"), std::string::npos)
      << clientTable;
}
