// The relay probe on its own thread, over real UDP on 127.0.0.1: against
// kezrelay, against a port that never answers, against a name with nothing
// to look up, a newer probe replacing an older one, and a program ending
// while a probe runs. The tests wait on the probe's status, never on the
// clock; only the silent port takes its three seconds.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "frontend/option_texts.h"
#include "net/relay.h"
#include "platform/platform_config.h"
#include "support/relay_test_support.h"

using namespace kez_test;

namespace {

// A bare UDP socket on 127.0.0.1 that the test speaks through.
class LoopbackSocket {
 public:
  LoopbackSocket() : Fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof sa;
    bind(Fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    getsockname(Fd, reinterpret_cast<sockaddr*>(&sa), &length);
    Port = ntohs(sa.sin_port);
  }
  ~LoopbackSocket() { close(Fd); }
  std::string Name() const { return "127.0.0.1:" + std::to_string(Port); }
  // The next datagram within ms, or nothing.
  bool Receive(std::string* bytes, sockaddr_in* from, int ms) {
    pollfd p{Fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buffer[2048];
    socklen_t length = sizeof *from;
    const ssize_t n = recvfrom(Fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(from), &length);
    if (n < 0) return false;
    bytes->assign(buffer, size_t(n));
    return true;
  }
  void Send(const sockaddr_in& to, const std::string& bytes) {
    sendto(Fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  int Fd;
  uint16_t Port = 0;
};

uint32_t ValueOf(const std::string& datagram) { return LittleEndian(datagram, 8, 4); }

int WaitWhileProbing(int* ms) {
  int status = 1;
  WaitUntil([&] { return (status = Net_GetRelayProbeStatus(ms)) != 1; });
  return status;
}

bool ProbeThreadNamed() {
  DIR* tasks = opendir("/proc/self/task");
  bool found = false;
  while (dirent* e = tasks ? readdir(tasks) : nullptr) {
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    found = found || (std::getline(comm, name) && name == "relayprobe");
  }
  if (tasks) closedir(tasks);
  return found;
}

class RelayProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    Net_ResetRelayLookup();
    WaitUntil([] { return Net_RelayProbesRunning() == 0; });
  }
  void TearDown() override {
    Net_StartRelayProbe("", 0);
    WaitUntil([] { return Net_RelayProbesRunning() == 0; });
    Config_ResetPlatformSettings();
  }
};

uint64_t FakeNow;

TEST_F(RelayProbe, KezrelayAnswersAndTheRelayOptionShowsTheTime) {
  TempDir dir;
  RelayProcess relay(dir);
  ASSERT_NE(relay.Port, 0) << relay.Process.Stderr();
  Config_ResetPlatformSettings();
  Relay.Now = [] { return FakeNow; };
  FakeNow = 0;
  RelaySettingMode = 2;
  std::snprintf(RelayCustomHost, sizeof RelayCustomHost, "%s", relay.Name().c_str());
  EXPECT_STREQ(OptionText_Get(1629), "Checking...");
  FakeNow = 800;  // the choice has settled: the probe starts
  EXPECT_STREQ(OptionText_Get(1629), "Checking...");
  int ms = -1;
  EXPECT_EQ(WaitWhileProbing(&ms), 2);
  EXPECT_GE(ms, 0);
  EXPECT_LT(ms, 1000);
  EXPECT_TRUE(std::regex_match(std::string(OptionText_Get(1629)), std::regex("Online \\([0-9]+ ms\\)")))
      << OptionText_Get(1629);
  EXPECT_EQ(relay.Process.Stop(), 0);
  EXPECT_TRUE(CleanRun(relay.Process.Stderr())) << relay.Process.Stderr();
}

TEST_F(RelayProbe, APortThatNeverAnswersIsGivenThreeSecondAttemptsAndAnswersFromElsewhereDoNotCount) {
  LoopbackSocket silent, impostor;
  Net_StartRelayProbe(silent.Name().c_str(), 0);
  EXPECT_EQ(Net_GetRelayProbeStatus(nullptr), 1);
  std::vector<uint32_t> values;
  std::string bytes;
  sockaddr_in from;
  for (int i = 0; i < 3 && silent.Receive(&bytes, &from, 60000); ++i) {
    EXPECT_EQ(bytes.substr(0, 8), RelayBytes(RelayKind_Probe, 0).substr(0, 8));
    values.push_back(ValueOf(bytes));
    // The right answer, from the wrong address.
    impostor.Send(from, RelayBytes(RelayKind_ProbeAnswer, values.back()));
  }
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0] % 16, 0u);
  EXPECT_EQ(values[1], values[0] + 1);
  EXPECT_EQ(values[2], values[0] + 2);
  int ms = -1;
  EXPECT_EQ(WaitWhileProbing(&ms), 3);
  EXPECT_EQ(ms, 0);
  EXPECT_FALSE(silent.Receive(&bytes, &from, 0));

  // A repeated probe keeps the last result visible while it runs.
  Net_StartRelayProbe(silent.Name().c_str(), 1);
  EXPECT_EQ(Net_GetRelayProbeStatus(nullptr), 3);
  ASSERT_TRUE(silent.Receive(&bytes, &from, 60000));
  EXPECT_EQ(ValueOf(bytes), values[0] + 16);
  // Answered by the relay itself it counts (each attempt is answered, so a
  // slow machine that misses one second still sees the next one answered).
  silent.Send(from, RelayBytes(RelayKind_ProbeAnswer, ValueOf(bytes)));
  while (Net_RelayProbesRunning() > 0)
    if (silent.Receive(&bytes, &from, 50)) silent.Send(from, RelayBytes(RelayKind_ProbeAnswer, ValueOf(bytes)));
  EXPECT_EQ(Net_GetRelayProbeStatus(&ms), 2);
}

TEST_F(RelayProbe, NothingToLookUpAndNoNameAtAll) {
  Net_StartRelayProbe(":27017", 0);
  int ms = -1;
  EXPECT_EQ(WaitWhileProbing(&ms), 4);
  EXPECT_EQ(ms, 0);
  Net_StartRelayProbe("  ", 0);
  EXPECT_EQ(Net_GetRelayProbeStatus(&ms), 0);
  EXPECT_EQ(Net_RelayProbesRunning(), 0);
}

TEST_F(RelayProbe, ANewerProbeWinsAndTheOlderOnesLateAnswerIsDiscarded) {
  LoopbackSocket relay;
  Net_StartRelayProbe(relay.Name().c_str(), 0);
  std::string probe;
  sockaddr_in from;
  ASSERT_TRUE(relay.Receive(&probe, &from, 60000));
  EXPECT_TRUE(ProbeThreadNamed());
  Net_StartRelayProbe("relay.nightspire.invalid", 0);
  int ms = -1;
  ASSERT_EQ(WaitWhileProbing(&ms), 4);
  // The first probe's answer comes late: its thread ends without a word.
  relay.Send(from, RelayBytes(RelayKind_ProbeAnswer, ValueOf(probe)));
  EXPECT_TRUE(WaitUntil([] { return Net_RelayProbesRunning() == 0; }));
  EXPECT_EQ(Net_GetRelayProbeStatus(&ms), 4);
}

TEST(RelayProbeDeathTest, AProgramMayEndWhileAProbeRuns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LoopbackSocket silent;
        Net_StartRelayProbe(silent.Name().c_str(), 0);
        std::string probe;
        sockaddr_in from;
        silent.Receive(&probe, &from, 60000);
        std::exit(Net_RelayProbesRunning() == 1 ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
