// Many messages over a network that loses, repeats, reorders and delays,
// while the clock wraps.
#include <gtest/gtest.h>

#include "support/net_test_support.h"
#include "test_support.h"

using namespace kez_test;

namespace {

// splitmix64, for the message sizes.
uint64_t Next(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Reliable message k: 'R', k, then bytes that depend on k (cut to its size).
std::string ReliableMessage(int k, int size) {
  std::string s(size_t(size), '\0');
  for (int i = 0; i < size; ++i) s[size_t(i)] = char(i * 13 + k * 7);
  std::string head = "R" + Words({k});
  for (size_t i = 0; i < head.size() && i < s.size(); ++i) s[i] = head[i];
  return s;
}

// Unreliable message u: 'U', u, the number of reliable messages sent before
// it, and filler.
std::string UnreliableMessage(int u, int reliableBefore, int size) {
  std::string s = "U" + Words({u, reliableBefore});
  s.resize(size_t(size), 'u');
  return s;
}

// What one receiver has seen of client A's messages.
struct Receiver {
  int reliable = 0;
  int lastUnreliable = -1;
  int unreliable = 0;
  std::vector<int> sizes;

  void Take(const std::vector<ReceivedMessage>& messages, DPID from) {
    for (const ReceivedMessage& m : messages) {
      if (m.System) continue;
      ASSERT_EQ(m.Sender, from);
      if (m.Bytes.size() >= 9 && m.Bytes[0] == 'U') {
        int u = int(LittleEndian(m.Bytes, 1, 4));
        int before = int(LittleEndian(m.Bytes, 5, 4));
        // Never twice, never older after newer, never ahead of the reliable
        // messages sent before it.
        ASSERT_GT(u, lastUnreliable);
        ASSERT_LE(before, reliable);
        lastUnreliable = u;
        ++unreliable;
      } else {
        ASSERT_LT(size_t(reliable), sizes.size());
        ASSERT_EQ(m.Bytes, ReliableMessage(reliable, sizes[size_t(reliable)])) << reliable;
        ++reliable;
      }
    }
  }
};

}  // namespace

TEST(SessionSoak, TwoThousandMessagesCrossALossyNetworkOnceEachInOrder) {
  LossSettings loss;
  loss.LossPercent = 30;
  loss.DuplicatePercent = 10;
  loss.ReorderWindow = 8;
  loss.MinDelayMs = 0;
  loss.MaxDelayMs = 200;
  SessionGroup group(2, 0xFFFFF000, &loss, 7);
  ASSERT_TRUE(group.JoinAll());
  NetSession& a = group.Client(0);
  const DPID aId = a.LocalDPID;
  DrainIncoming(group.Host());
  DrainIncoming(group.Client(1));

  constexpr int Messages = 2000;
  uint64_t random = 99;
  Receiver host, b;
  std::vector<int> sizes;
  const int edges[] = {0, 1, NetMaxPayload - 1, NetMaxPayload, NetMaxPayload + 1, NetMaxMessage};
  int unreliableSent = 0;
  for (int step = 0; step < 200000 && b.reliable < Messages; ++step) {
    if (int(sizes.size()) < Messages && a.Peers[0]->BacklogHead == nullptr) {
      int k = int(sizes.size());
      int size = k < 6 ? edges[k] : int(Next(random) % (NetMaxMessage + 1));
      sizes.push_back(size);
      host.sizes = b.sizes = sizes;
      std::string m = ReliableMessage(k, size);
      a.SendToPeers(nullptr, aId, 20, true, m.data(), int(m.size()));
    }
    if (step % 3 == 0) {
      std::string u = UnreliableMessage(unreliableSent++, int(sizes.size()), 9 + int(Next(random) % 3000));
      a.SendToPeers(nullptr, aId, 20, false, u.data(), int(u.size()));
    }
    group.Step(5);
    host.Take(DrainIncoming(group.Host()), aId);
    b.Take(DrainIncoming(group.Client(1)), aId);
    if (HasFatalFailure()) return;
  }
  // Once the reliable stream is through, unreliable messages pass too
  // (those that no newer one overtakes).
  for (int step = 0; step < 400; ++step) {
    if (step % 3 == 0) {
      std::string u = UnreliableMessage(unreliableSent++, int(sizes.size()), 20);
      a.SendToPeers(nullptr, aId, 20, false, u.data(), int(u.size()));
    }
    group.Step(5);
    host.Take(DrainIncoming(group.Host()), aId);
    b.Take(DrainIncoming(group.Client(1)), aId);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(host.reliable, Messages);
  EXPECT_EQ(b.reliable, Messages);
  EXPECT_GT(b.unreliable, 0);
  EXPECT_LE(b.unreliable, host.unreliable);
  EXPECT_LT(host.unreliable, unreliableSent);
  EXPECT_EQ(group.Host().PeerCount, 2);
  EXPECT_GT(a.Stats.Retransmissions, 0u);
}
