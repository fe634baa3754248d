// The in-process networks the session tests run on.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/net_test_support.h"
#include "test_support.h"

using namespace kez_test;

TEST(MemoryNetwork, SocketsBindSendAndCutLikeUdp) {
  MemoryNetwork network;
  DatagramNetwork& one = network.Machine(0x0A000001);
  DatagramNetwork& two = network.Machine(0x0A000002);
  auto a = one.Open(0), b = two.Open(0), c = one.Open(0);
  ASSERT_TRUE(a && b && c);
  EXPECT_NE(a->BoundPort(), c->BoundPort());
  EXPECT_EQ(one.Open(a->BoundPort()), nullptr);
  NetSocketOptions reuse;
  reuse.ReuseAddress = true;
  auto d = one.Open(27016, reuse), e = one.Open(27016, reuse);
  EXPECT_TRUE(d && e);

  // A long datagram is cut to the reader's buffer; the source is the sender's.
  const std::string long2000(2000, 'l');
  ASSERT_TRUE(a->SendTo({0x0A000002, b->BoundPort()}, long2000.data(), long2000.size()));
  char buffer[NetReadBufferBytes];
  NetAddress from;
  EXPECT_EQ(b->Receive(buffer, sizeof buffer, &from), NetReadBufferBytes);
  EXPECT_EQ(from, (NetAddress{0x0A000001, a->BoundPort()}));
  EXPECT_EQ(b->Receive(buffer, sizeof buffer, &from), -1);

  // 127.0.0.1 stays on the machine; an address nobody holds loses the datagram.
  ASSERT_TRUE(a->SendTo({NetLoopbackIp, c->BoundPort()}, "x", 1));
  EXPECT_EQ(c->Receive(buffer, sizeof buffer, &from), 1);
  a->SendTo({0x0A000003, 1234}, "y", 1);
  EXPECT_EQ(network.Pending(), 0u);

  // Broadcast needs permission, then reaches every socket on the port.
  auto f = two.Open(27016);
  EXPECT_FALSE(a->SendTo({NetBroadcastIp, 27016}, "z", 1));
  ASSERT_TRUE(a->AllowBroadcast());
  EXPECT_TRUE(a->SendTo({NetBroadcastIp, 27016}, "z", 1));
  EXPECT_EQ(network.Pending(), 3u);

  // A closed socket frees its port.
  const uint16_t port = b->BoundPort();
  b.reset();
  EXPECT_NE(two.Open(port), nullptr);
}

namespace {

// Sends 0..n-1 through a lossy network with the given settings, releases
// everything, and answers the numbers as they arrived.
std::vector<int> SendThrough(const LossSettings& settings, uint64_t seed, int n) {
  ManualClock clock;
  MemoryNetwork network;
  LossyNetwork lossy(network.Machine(0x0A000001), clock, settings, seed);
  auto from = lossy.Open(0);
  auto to = network.Machine(0x0A000002).Open(0);
  for (int i = 0; i < n; ++i) from->SendTo({0x0A000002, to->BoundPort()}, Words({i}).data(), 4);
  clock.Advance(settings.MaxDelayMs);
  lossy.Release();
  EXPECT_EQ(lossy.Held(), 0u);
  std::vector<int> got;
  char buffer[16];
  while (to->Receive(buffer, sizeof buffer, nullptr) >= 0) got.push_back(int(LittleEndian(std::string(buffer, 4), 0, 4)));
  return got;
}

}  // namespace

TEST(LossyNetwork, DatagramsWaitTheirDelayAndOneSeedGivesOneRun) {
  ManualClock clock;
  MemoryNetwork network;
  LossSettings late;
  late.MinDelayMs = late.MaxDelayMs = 50;
  LossyNetwork lossy(network.Machine(0x0A000001), clock, late, 1);
  auto from = lossy.Open(0);
  auto to = network.Machine(0x0A000002).Open(0);
  from->SendTo({0x0A000002, to->BoundPort()}, "d", 1);
  char buffer[4];
  clock.Advance(49);
  lossy.Release();
  EXPECT_EQ(to->Receive(buffer, sizeof buffer, nullptr), -1);
  clock.Advance(1);
  from->Receive(buffer, sizeof buffer, nullptr);  // any use of the network releases what is due
  EXPECT_EQ(to->Receive(buffer, sizeof buffer, nullptr), 1);

  LossSettings rough;
  rough.LossPercent = 30;
  rough.DuplicatePercent = 10;
  rough.ReorderWindow = 8;
  rough.MaxDelayMs = 200;
  const std::vector<int> first = SendThrough(rough, 5, 2000);
  EXPECT_EQ(SendThrough(rough, 5, 2000), first);
  EXPECT_NE(SendThrough(rough, 6, 2000), first);
  std::vector<int> distinct = first;
  std::sort(distinct.begin(), distinct.end());
  const size_t copies = distinct.size();
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_GT(copies, distinct.size());                    // some came twice
  EXPECT_NEAR(double(distinct.size()) / 2000, 0.7, 0.05);  // about 30 % lost
  EXPECT_FALSE(std::is_sorted(first.begin(), first.end()));
  for (int v : first) ASSERT_TRUE(v >= 0 && v < 2000);

  // Released together, a datagram overtakes at most seven sent before it.
  LossSettings together;
  together.ReorderWindow = 8;
  together.MinDelayMs = together.MaxDelayMs = 10;
  const std::vector<int> shuffled = SendThrough(together, 3, 500);
  ASSERT_EQ(shuffled.size(), 500u);
  EXPECT_FALSE(std::is_sorted(shuffled.begin(), shuffled.end()));
  for (size_t j = 0; j < shuffled.size(); ++j) EXPECT_LE(shuffled[j], int(j) + 7) << j;
}
