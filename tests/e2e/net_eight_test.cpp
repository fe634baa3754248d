// Eight players on one machine: eight kezheadless processes, each on a kit
// copy of its own, play the kit's capstone deathmatch in the temple, over
// the local network (run A) or through kezrelay with every process's
// datagrams lost, doubled and delayed (run B). Each writes its report at
// exit; the test holds the eight reports against each other and against the
// host's log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/scripted_run.h"
#include "test_support.h"

using namespace kez_test;

namespace net_eight_test {

namespace fs = std::filesystem;

constexpr int Players = 8;
// Only a broken run comes near this: the game's own time limit is a minute.
constexpr int LimitSeconds = 400;

struct Child {
  pid_t pid = -1;
  std::string errPath;
  int status = -1;
};

Child Spawn(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& outPath, const std::string& errPath) {
  Child c;
  c.errPath = errPath;
  c.pid = fork();
  if (c.pid == 0) {
    const int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    dup2(o, 1);
    dup2(e, 2);
    dup2(in, 0);
    for (const std::string& kv : env) {
      const size_t eq = kv.find('=');
      setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
    }
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return c;
}

// Waits for the first match of pattern in the file; "" when the process
// ended or the limit passed first.
std::smatch WaitForMatch(const std::string& path, const std::regex& pattern, pid_t pid, std::string* text) {
  std::smatch m;
  for (int i = 0; i < LimitSeconds * 10; ++i) {
    *text = ReadFile(path);
    if (std::regex_search(*text, m, pattern)) return m;
    if (waitpid(pid, nullptr, WNOHANG) != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

// Waits for every child, killing any still running at the limit.
void WaitAll(std::vector<Child>& children) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(LimitSeconds);
  for (Child& c : children) {
    while (c.status < 0) {
      int status = 0;
      const pid_t done = waitpid(c.pid, &status, WNOHANG);
      if (done == c.pid) {
        c.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else if (std::chrono::steady_clock::now() > end) {
        kill(c.pid, SIGKILL);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  }
}

struct Row {
  int dpid = 0, species = 0, score = 0, against = 0, other = 0;
  int kills[Players] = {};
  bool operator==(const Row& o) const {
    return dpid == o.dpid && species == o.species && score == o.score && against == o.against && other == o.other &&
           std::equal(kills, kills + Players, o.kills);
  }
};

struct Death {
  int killer = 0, cause = 0;
  double elapsed = 0;
};

struct Report {
  bool read = false;
  int dpid = 0, state = -1;
  std::map<int, Row> slots;  // by slot index
  std::vector<int> ghosts, seen;
  std::vector<Death> deaths;
  double end = 0;
  long frames = 0;
  unsigned long long sent = 0, retransmissions = 0;
};

Report ReadReport(const std::string& path) {
  Report r;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string key, word;
    w >> key;
    if (key == "dpid") {
      w >> r.dpid;
    } else if (key == "slot") {
      int index;
      Row row;
      w >> index >> word >> row.dpid >> word >> row.species >> word;
      for (int& k : row.kills) w >> k;
      w >> word >> row.score >> word >> row.against >> word >> row.other;
      if (w && index >= 0 && index < Players) r.slots[index] = row;
    } else if (key == "ghosts") {
      for (int d; w >> d;) r.ghosts.push_back(d);
    } else if (key == "seen") {
      for (int d; w >> d;) r.seen.push_back(d);
    } else if (key == "death") {
      Death d;
      w >> word >> d.killer >> word >> d.cause >> word >> d.elapsed;
      r.deaths.push_back(d);
    } else if (key == "end") {
      w >> r.end;
    } else if (key == "frames") {
      w >> r.frames;
    } else if (key == "sent") {
      w >> r.sent;
    } else if (key == "retransmissions") {
      w >> r.retransmissions;
    } else if (key == "state") {
      w >> r.state;
      r.read = true;
    }
  }
  return r;
}

struct Outcome {
  std::vector<Child> children;
  std::vector<Report> reports;
  std::string hostErr;
  std::string reportTexts;  // shown when a check fails
  std::string logTails;     // likewise: the end of each process's log
};

struct Setup {
  bool relay = false;
  std::string lossy;  // "LOSS,DUP,DELAYMS", or "" for none
  int seed = 11;      // process i plays with seed + i
};

// The last lines of a log, each indented under a heading.
std::string TailOf(const std::string& heading, const std::string& text, int lines) {
  size_t at = text.size();
  for (int n = 0; n <= lines && at != std::string::npos && at > 0; ++n) at = text.rfind('\n', at - 1);
  const std::string tail = at == std::string::npos ? text : text.substr(at + 1);
  std::string out = "--- " + heading + "\n";
  std::istringstream in(tail);
  for (std::string line; std::getline(in, line);) out += "  " + line + "\n";
  return out;
}

// The host, then seven clients once it has said where it is.
Outcome PlayDeathmatch(const TempDir& dir, const Setup& setup) {
  Outcome o;
  const std::vector<std::string> species = {"marine", "marine", "marine", "marine",
                                            "marine", "marine", "vorrak", "ozrak"};
  std::vector<std::string> common = {"ALSOFT_DRIVERS=null", "KEZ_NET_AUTOPILOT=duel", "KEZ_NET_PORTS=0,0"};
  // The relay's own port, free when asked for.
  Child relay;
  if (setup.relay) {
    relay = Spawn(KEZ_KEZRELAY_EXE, {"--bind", "127.0.0.1:0"}, {}, dir / "relay.out", dir / "relay.err");
    std::string text;
    const std::smatch m =
        WaitForMatch(dir / "relay.out", std::regex("listening on 127\\.0\\.0\\.1:([0-9]+)"), relay.pid, &text);
    if (m.size() != 2) {
      ADD_FAILURE() << "kezrelay did not start: " << text << ReadFile(dir / "relay.err");
      kill(relay.pid, SIGKILL);
      waitpid(relay.pid, nullptr, 0);
      return o;
    }
    common.push_back("KEZ_RELAY=127.0.0.1:" + m[1].str());
  } else {
    common.push_back("KEZ_RELAY=");
  }
  auto start = [&](int i, const std::string& how, std::vector<std::string> env) {
    const std::string kit = dir / ("kit" + std::to_string(i));
    std::error_code ec;
    fs::copy(KitDir(), kit, fs::copy_options::recursive, ec);
    EXPECT_FALSE(ec) << ec.message();
    env.insert(env.end(), common.begin(), common.end());
    env.push_back("KEZ_NET_START=" + how);
    std::vector<std::string> args = {"--data",   kit, "--log", kit, "--report", dir / ("report" + std::to_string(i)),
                                     "--seed", std::to_string(setup.seed + i)};
    if (!setup.lossy.empty()) args.insert(args.end(), {"--lossy", setup.lossy});
    o.children.push_back(Spawn(KEZ_KEZHEADLESS_EXE, args, env, dir / ("out" + std::to_string(i)),
                               dir / ("err" + std::to_string(i))));
  };
  start(0, "host capstone marine 8 Ann", {});
  std::string text;
  const std::regex where = setup.relay ? std::regex("net: internet game open, code ([A-Z0-9]+)")
                                       : std::regex("net: hosting on UDP [0-9]+ \\(host DPID 1\\), discovery on ([0-9]+)");
  const std::smatch m = WaitForMatch(dir / "err0", where, o.children[0].pid, &text);
  if (m.size() == 2) {
    for (int i = 1; i < Players; ++i) {
      const std::string name = "P" + std::to_string(i);
      if (setup.relay)
        start(i, "code " + m[1].str() + " " + species[i] + " " + name, {});
      else
        start(i, "lan " + species[i] + " " + name, {"KEZ_NET_QUERY=127.0.0.1:" + m[1].str()});
    }
  } else {
    ADD_FAILURE() << "the host never said where it is:\n" << text;
  }
  WaitAll(o.children);
  if (setup.relay) {
    kill(relay.pid, SIGTERM);
    waitpid(relay.pid, nullptr, 0);
  }
  o.hostErr = ReadFile(dir / "err0");
  for (int i = 0; i < int(o.children.size()); ++i) {
    const std::string path = dir / ("report" + std::to_string(i));
    o.reports.push_back(ReadReport(path));
    o.reportTexts += "--- report " + std::to_string(i) + "\n" + ReadFile(path);
    o.logTails += TailOf("log " + std::to_string(i), ReadFile(dir / ("kit" + std::to_string(i)) + "/kez_log.txt"), 25);
    o.logTails += TailOf("stderr " + std::to_string(i), ReadFile(dir / ("err" + std::to_string(i))), 10);
  }
  return o;
}

// Kills, agreed or not, in the host's final table.
int KillsIn(const Outcome& o) {
  if (o.reports.empty()) return 0;
  int kills = 0;
  for (const auto& [index, row] : o.reports[0].slots)
    for (int v = 0; v < Players; ++v) kills += v != index ? row.kills[v] : 0;
  return kills;
}

// What every run must show: clean exits, everyone seen by everyone, one
// final table, at least one kill, a finished game, and the kills each
// victim reported found in the table.
void ExpectAgreedGame(const Outcome& o) {
  ASSERT_EQ(o.children.size(), size_t(Players));
  for (int i = 0; i < Players; ++i) {
    SCOPED_TRACE("process " + std::to_string(i));
    const std::string err = ReadFile(o.children[i].errPath);
    EXPECT_EQ(o.children[i].status, 0) << err;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
    ASSERT_TRUE(o.reports[i].read);
    EXPECT_EQ(o.reports[i].state, 8);
  }
  std::set<int> dpids;
  for (const Report& r : o.reports) dpids.insert(r.dpid);
  ASSERT_EQ(dpids.size(), size_t(Players));
  for (const Report& r : o.reports) {
    SCOPED_TRACE("DPID " + std::to_string(r.dpid));
    // The score limit may end the game before every player crossed every
    // other's sight: each must have had the seven others' ghosts in its level.
    std::set<int> ghosts(r.ghosts.begin(), r.ghosts.end());
    for (int d : dpids)
      if (d != r.dpid) EXPECT_TRUE(ghosts.count(d)) << "never had the ghost of DPID " << d;
    EXPECT_FALSE(r.seen.empty()) << "saw nobody";
    EXPECT_EQ(r.slots.size(), size_t(Players));
  }
  const Report& host = o.reports[0];
  for (const Report& r : o.reports) {
    for (const auto& [index, row] : host.slots) {
      const auto it = r.slots.find(index);
      ASSERT_TRUE(it != r.slots.end()) << "DPID " << r.dpid << " lacks slot " << index;
      EXPECT_TRUE(it->second == row) << "DPID " << r.dpid << " slot " << index;
    }
  }
  int top = 0;
  std::map<int, int> slotOf;
  for (const auto& [index, row] : host.slots) {
    slotOf[row.dpid] = index;
    top = std::max(top, row.score);
  }
  EXPECT_GE(KillsIn(o), 1);
  EXPECT_TRUE(top >= 300 || host.end >= 60.0) << "top score " << top << " after " << host.end << " s";
  // Each victim's deaths by cell: the table holds at least those before the
  // last 3 s and never more than all of them.
  for (const Report& v : o.reports) {
    SCOPED_TRACE("victim DPID " + std::to_string(v.dpid));
    const int vs = slotOf[v.dpid];
    std::map<int, int> early, all;  // by killer slot; -1 OtherDeaths
    for (const Death& d : v.deaths) {
      const int cell = d.cause >= 3                                 ? -1
                       : d.killer == 0 || d.killer == v.dpid         ? vs
                       : slotOf.count(d.killer) ? slotOf[d.killer] : vs;
      ++all[cell];
      if (d.elapsed < host.end - 3.0) ++early[cell];
    }
    for (int cell = -1; cell < Players; ++cell) {
      const int table = cell < 0 ? host.slots.at(vs).other : host.slots.count(cell) ? host.slots.at(cell).kills[vs] : 0;
      EXPECT_GE(table, early[cell]) << "killer slot " << cell;
      EXPECT_LE(table, all[cell]) << "killer slot " << cell;
    }
  }
}

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The host's lines of each client that joined: DPIDs 2..8, player counts 2..8.
void ExpectSevenJoined(const std::string& hostErr, const std::regex& joined) {
  std::set<int> ids, counts;
  for (std::sregex_iterator it(hostErr.begin(), hostErr.end(), joined), end; it != end; ++it) {
    ids.insert(std::stoi((*it)[1].str()));
    counts.insert(std::stoi((*it)[2].str()));
  }
  EXPECT_EQ(ids, (std::set<int>{2, 3, 4, 5, 6, 7, 8})) << hostErr;
  EXPECT_EQ(counts, (std::set<int>{2, 3, 4, 5, 6, 7, 8})) << hostErr;
}

// A minute in which no bot killed another checks nothing of the kills'
// agreement: its reports and logs are shown and the game is played once
// more with other seeds (shared starts and timing then fall otherwise).
Outcome PlayUntilAKill(const TempDir& first, const TempDir& second, Setup setup) {
  Outcome o = PlayDeathmatch(first, setup);
  bool clean = o.reports.size() == size_t(Players);
  for (const Child& c : o.children) clean = clean && c.status == 0;
  if (!clean || KillsIn(o) > 0) return o;
  std::fprintf(stderr, "no kill in the first game; its reports and logs, then a game with other seeds:\n%s%s",
               o.reportTexts.c_str(), o.logTails.c_str());
  setup.seed += 100;
  return PlayDeathmatch(second, setup);
}

TEST(NetEight, EightPlayersOnTheLocalNetworkAgreeOnEveryKill) {
  ASSERT_FALSE(KitDir().empty()) << KitError();
  TempDir dir, again;
  const Outcome o = PlayUntilAKill(dir, again, {});
  ExpectAgreedGame(o);
  if (::testing::Test::HasFailure()) std::fprintf(stderr, "%s%s", o.reportTexts.c_str(), o.logTails.c_str());
  ExpectSevenJoined(o.hostErr, std::regex("net: client 127\\.0\\.0\\.1:[0-9]+ joined, assigned DPID ([0-9]) \\(([0-9]) players\\)"));
}

TEST(NetEight, EightPlayersThroughTheRelayAgreeOnEveryKill) {
  ASSERT_FALSE(KitDir().empty()) << KitError();
  TempDir dir, again;
  const Outcome o = PlayUntilAKill(dir, again, {true, ""});
  ExpectAgreedGame(o);
  EXPECT_EQ(CountOf(o.hostErr, "net: internet game open, code"), 1) << o.hostErr;
  ExpectSevenJoined(o.hostErr, std::regex("net: client relay tag [0-9]+ joined, assigned DPID ([0-9]) \\(([0-9]) players\\)"));
  if (::testing::Test::HasFailure()) std::fprintf(stderr, "%s%s", o.reportTexts.c_str(), o.logTails.c_str());
}

// Run B as players far apart meet it: every process loses a fifth of what
// it sends, doubles some and delays each datagram by up to 200 ms. The
// logs' ends are shown on failure. The 3 s the kill check leaves out is
// tight here: a victim's clock follows the host's whole seconds as the
// game status brings them, so it runs a second or more behind the host's
// (the status comes last on the busiest link), and its kill message must
// still cross under loss.
TEST(NetEight, EightPlayersThroughTheRelayAgreeOnEveryKillDespiteLoss) {
  ASSERT_FALSE(KitDir().empty()) << KitError();
  TempDir dir;
  const Outcome o = PlayDeathmatch(dir, {true, "20,5,200"});
  ExpectAgreedGame(o);
  unsigned long long retransmissions = 0;
  for (const Report& r : o.reports) retransmissions += r.retransmissions;
  EXPECT_GT(retransmissions, 0u);
  if (!o.reports.empty())
    std::printf("lossy run: %.1f s played, host sent %llu bytes, %llu retransmissions in all\n", o.reports[0].end,
                o.reports[0].sent, retransmissions);
  if (::testing::Test::HasFailure()) std::fprintf(stderr, "%s%s", o.reportTexts.c_str(), o.logTails.c_str());
}

}  // namespace net_eight_test
