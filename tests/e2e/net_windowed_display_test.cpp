// Two windowed games, each on an X server and a kit copy of its own, play
// the kit's capstone deathmatch over the loopback network on the game's own
// ports: the host waits for one player, the client joins it by address, and
// both autopilots turn to face the other player.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/scripted_run.h"
#include "test_support.h"

namespace net_windowed_test {

using namespace kez_test;

struct Windowed {
  ProcessResult result;
  std::vector<std::string> log;
  std::string shot;  // the first screenshot (kez00.bmp), "" when none
};

bool LogHas(const std::string& path, const std::string& prefix) {
  for (const std::string& l : SplitLines(ReadFile(path)))
    if (l.rfind(prefix, 0) == 0) return true;
  return false;
}

// The autopilot's status line comes once every 150 frames in play; a
// minute's game (the capstone's limit) holds at most twelve, so a log with
// more has played it out.
bool PlayedOut(const std::string& path) { return CountLinesStarting(SplitLines(ReadFile(path)), "BOT: at ") > 12; }

// The host ("host capstone marine 2 Ann") and, once the host's menus have
// handed over to the network start (which hosts at once; the join's
// requests go on for seconds), the client ("join 127.0.0.1 marine Bob").
// Both are asked to quit once done(hostLog, clientLog) holds, or once
// either game ended or played its minute out; the bound only catches a
// stuck run.
void PlayPair(const std::function<bool(const std::string&, const std::string&)>& done, Windowed out[2]) {
  // Every pair plays on the game's own ports: a pair in another shard waits
  // for this one to end.
  struct PortsLock {
    int fd = open("/tmp/nightspire_net_windowed.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    PortsLock() {
      if (fd >= 0) flock(fd, LOCK_EX);
    }
    ~PortsLock() {
      if (fd >= 0) close(fd);
    }
  } ports;
  TempDir dir;
  std::string kits[2], games[2], logs[2];
  std::unique_ptr<PrivateXServer> servers[2];
  for (int i = 0; i < 2; ++i) {
    const std::string home = dir / (i == 0 ? "host" : "client");
    kits[i] = home + "/kit";
    std::filesystem::create_directories(kits[i]);
    ASSERT_EQ(PutKitInto(kits[i]), "");
    games[i] = CopyGameInto(home);
    logs[i] = home + "/kez_log.txt";
    servers[i] = std::make_unique<PrivateXServer>(SmallScreen);
    ASSERT_FALSE(servers[i]->Display().empty()) << "no X server";
  }
  std::atomic<bool> clientEnded{false};
  const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(6);
  auto finished = [&] {
    return done(logs[0], logs[1]) || clientEnded || LogHas(logs[0], "EXIT: ") || LogHas(logs[1], "EXIT: ") ||
           PlayedOut(logs[0]) || PlayedOut(logs[1]) || std::chrono::steady_clock::now() > bound;
  };
  auto until = [](const std::function<bool()>& end) {
    while (!end()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return false;
  };
  // The game's own ports; the client asks the host alone, never by broadcast.
  auto envOf = [&](int i, const std::string& start) {
    return std::vector<std::string>{"KEZ_DATA",
                                    "KEZ_NET_PORTS",
                                    "ALSOFT_DRIVERS=null",
                                    "KEZ_FIXED_FRAME_MS=33",
                                    "KEZ_RANDOM_SEED=" + std::to_string(i + 1),
                                    "KEZ_RELAY=",
                                    "KEZ_NET_QUERY=127.0.0.1:27016",
                                    "KEZ_NET_AUTOPILOT=face",
                                    "KEZ_NET_START=" + start,
                                    "DISPLAY=" + servers[i]->Display()};
  };
  std::future<void> client;
  out[0].result = RunGameWhile(games[0], {"-p", kits[0], "-w"}, envOf(0, "host capstone marine 2 Ann"), [&] {
    until([&] { return LogHas(logs[0], "BOOT: Kez_MainMenus returned") || finished(); });
    if (!finished())
      client = std::async(std::launch::async, [&] {
        out[1].result = RunGameWhile(games[1], {"-p", kits[1], "-w"}, envOf(1, "join 127.0.0.1 marine Bob"),
                                     [&] { return until(finished); });
        clientEnded = true;
      });
    return until(finished);
  });
  clientEnded = true;
  if (client.valid()) client.wait();
  // KEZ_TEST_KEEP_LOGS=DIR keeps each game's log and picture there.
  const char* keep = std::getenv("KEZ_TEST_KEEP_LOGS");
  for (int i = 0; i < 2; ++i) {
    const std::string text = ReadFile(logs[i]);
    out[i].log = SplitLines(text);
    out[i].shot = ReadFile(kits[i] + "/kez00.bmp");
    if (keep && *keep) {
      const std::string name = std::string(keep) + "/NetWindowed." + (i == 0 ? "host" : "client");
      WriteFile(name + ".txt", text);
      if (!out[i].shot.empty()) WriteFile(name + ".bmp", out[i].shot);
    }
  }
}

const char* const Names[2] = {"host", "client"};

// Both games start the level over the network, the host as the host
// (network 1) and the client as a client (2), the host's player meets the
// client's, and both quit cleanly when asked.
TEST(NetWindowed, AHostAndAClientPlayTheCapstoneInWindowsOfTheirOwn) {
  Windowed games[2];
  PlayPair(
      [](const std::string& host, const std::string& client) {
        return LogHas(host, "CONSOLE: Bob has entered the game") && LogHas(client, "LEVEL: env=");
      },
      games);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(Names[i]);
    EXPECT_EQ(games[i].result.exitStatus, 0) << games[i].result.err;
    EXPECT_EQ(games[i].result.err.find("Sanitizer"), std::string::npos) << games[i].result.err;
    EXPECT_EQ(CountLines(games[i].log, "LEVEL: env=0 species=0 network=" + std::to_string(i + 1)), 1)
        << games[i].result.err;
  }
  EXPECT_EQ(CountLines(games[0].log, "CONSOLE: Bob has joined"), 1);
  EXPECT_EQ(CountLines(games[0].log, "CONSOLE: Bob has entered the game"), 1);
}

// The kit's marine slot skins: slot 0 magenta, slot 1 cyan (chest full,
// pelvis half bright). Shaded, each keeps its hue: the two lit channels
// close to each other and well above the third. A figure by the hall's
// walls, far from its light, shows its skin at no more than about 55 of
// 255; the floor of 24 only keeps the hue of near-black pixels out (the
// temple shows neither hue at any brightness).
bool SkinHue(int slot, const uint8_t* bgr) {
  const int b = bgr[0], g = bgr[1], r = bgr[2];
  const int one = slot == 0 ? r : g, dark = slot == 0 ? g : r;
  return one >= 24 && b >= 24 && std::abs(one - b) * 4 <= std::max(one, b) && dark * 3 < std::min(one, b);
}

// Pixels of the slot's skin within the middle fifth of the picture, both ways.
int CentreSkinPixels(const std::string& bmp, int slot) {
  Picture p;
  if (!ReadBmp(bmp, &p)) return -1;
  int n = 0;
  for (int y = p.height * 2 / 5; y < p.height * 3 / 5; ++y)
    for (int x = p.width * 2 / 5; x < p.width * 3 / 5; ++x) n += SkinHue(slot, p.At(x, y));
  return n;
}

// Each autopilot faces the other player and takes a picture: the other's
// slot skin lies in its centre.
TEST(NetWindowed, EachFacesTheOtherAndSeesItsSkin) {
  Windowed games[2];
  PlayPair(
      [](const std::string& host, const std::string& client) {
        return LogHas(host, "BOT: sighted") && LogHas(client, "BOT: sighted");
      },
      games);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(Names[i]);
    EXPECT_EQ(games[i].result.exitStatus, 0) << games[i].result.err;
    // The host sees the client (DPID 2, slot 1), the client the host.
    EXPECT_EQ(CountLines(games[i].log, "BOT: sighted DPID " + std::to_string(2 - i)), 1) << games[i].result.err;
    EXPECT_GT(CentreSkinPixels(games[i].shot, 1 - i), 0);
  }
}

}  // namespace net_windowed_test
