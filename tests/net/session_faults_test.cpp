// Running out of memory, and peers dropped while messages are on their way.
#include <gtest/gtest.h>

#include "alloc_watch.h"
#include "support/net_test_support.h"

using namespace kez_test;

TEST(SessionFaults, AMessageWhoseFragmentsCannotAllBeStoredWaitsAndArrivesWhole) {
  SessionGroup group(1);
  ASSERT_TRUE(group.JoinAll());
  DrainIncoming(group.Client(0));
  std::string message(NetMaxMessage, '\0');
  for (size_t i = 0; i < message.size(); ++i) message[i] = char(i * 31 + 1);
  NetSession& host = group.Host();
  const uint64_t sentBefore = host.Stats.DatagramsSent;
  // The fifth of fourteen fragment buffers cannot be had.
  FailNthAllocation(4);
  host.SendToPeers(nullptr, 1, 20, true, message.data(), int(message.size()));
  ASSERT_TRUE(StopFailingAllocations());
  EXPECT_EQ(host.Stats.DatagramsSent, sentBefore);
  EXPECT_EQ(host.Peers[0]->NextSendSequence, 0u);
  EXPECT_NE(host.Peers[0]->BacklogHead, nullptr);
  for (int i = 0; i < 3; ++i) group.Step(1);
  std::vector<ReceivedMessage> got = GameMessages(DrainIncoming(group.Client(0)));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Bytes, message);
}

TEST(SessionFaults, ABacklogEntryThatCannotBeMadeDropsTheLink) {
  RawLink link(RawLink::AsHost);
  const std::string big(NetMaxMessage, 'b');
  for (int i = 0; i < 73; ++i) link.Session.SendToPeers(nullptr, 1, 20, true, big.data(), int(big.size()));
  FailNthAllocation(0);
  link.Session.SendToPeers(nullptr, 1, 20, true, big.data(), int(big.size()));
  ASSERT_TRUE(StopFailingAllocations());
  EXPECT_EQ(link.Session.PeerCount, 0);
  EXPECT_TRUE(link.Lines.Has("net: DPID 2 has 0 bytes waiting unacknowledged; dropping the link"));
}

TEST(SessionFaults, APeerDroppedWhileAForwardGoesToItLeavesTheOthersServed) {
  SessionGroup group(2);
  ASSERT_TRUE(group.JoinAll());
  NetSession& host = group.Host();
  const DPID b = group.Client(0).LocalDPID;
  // A third client, raw, so its fragments can arrive out of order.
  RawPeer a(group.Network, 0x0A000050);
  a.Send(group.HostAddress(), DatagramBytes(NetKind_JoinRequest, 0, 0, 0, 0, 0, "a"));
  host.ReceiveDatagrams();
  const std::vector<std::string> welcome = a.ReceiveAll();
  ASSERT_EQ(welcome.size(), 1u);
  const DPID aId = DPID(uint8_t(welcome[0][8]));
  DrainIncoming(host);
  DrainIncoming(group.Client(1));

  // Client b reads nothing: its window fills and its backlog reaches the limit.
  const std::string big(NetMaxMessage, 'q');
  for (int i = 0; i < 585; ++i) host.SendToPeers(nullptr, 1, b, true, big.data(), int(big.size()));
  ASSERT_EQ(host.Peers[0]->BacklogBytes, NetBacklogLimit);

  // a's second message comes first and is held; the first fills the gap,
  // and forwarding it to b drops b in the middle of the walk.
  a.Send(group.HostAddress(), DatagramBytes(NetKind_Reliable, 3, 1, 0, aId, 20, "second"));
  a.Send(group.HostAddress(), DatagramBytes(NetKind_Reliable, 3, 0, 0, aId, 20, "first"));
  host.ReceiveDatagrams();
  EXPECT_TRUE(group.HostLines().Has("net: DPID " + std::to_string(b) +
                                    " has 8388608 bytes waiting unacknowledged; dropping the link"));
  EXPECT_EQ(host.PeerCount, 2);
  for (NetSession* s : {&host, &group.Client(1)}) {
    s->ReceiveDatagrams();
    std::vector<ReceivedMessage> got = GameMessages(DrainIncoming(*s));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Bytes, "first");
    EXPECT_EQ(got[1].Bytes, "second");
    EXPECT_EQ(got[0].Sender, aId);
  }
}
