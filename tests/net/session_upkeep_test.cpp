// Keeping links alive, dropping dead ones, and the backlog behind a full
// send window.
#include <gtest/gtest.h>

#include "support/net_test_support.h"
#include "test_support.h"

using namespace kez_test;

TEST(SessionUpkeep, AKeepAliveFollowsMoreThanASecondOfSilence) {
  RawLink link(RawLink::AsHost);  // the welcome went out at 0
  std::vector<uint32_t> keepAlives;
  // The clock moves one millisecond at a time so that the exact moment shows. At 1000 the silence
  // since the send at 0 is not yet more than a second, so 1001 is the first hit. That send
  // restarts the count, which gives 1001 + 1001 = 2002.
  for (uint32_t t = 1; t <= 2100; ++t) {
    link.Step(1);
    for (const std::string& d : link.Sent())
      if (d == DatagramBytes(NetKind_KeepAlive, 0, 0, 0, 0, 0)) keepAlives.push_back(t);
  }
  EXPECT_EQ(keepAlives, (std::vector<uint32_t>{1001, 2002}));
}

TEST(SessionUpkeep, ThirtySecondsWithoutAWordDropTheLink) {
  struct Case {
    RawLink::Role role;
    std::vector<std::string> lines;
    std::string message;
    DPID addressee;
  };
  const Case cases[] = {
      {RawLink::AsHost, {"net: DPID 2 timed out", "net: - player DPID 2"}, Words({19, 2, 4}), 1},
      {RawLink::AsClient, {"net: DPID 1 timed out"}, Words({7}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    RawLink link(c.role, 0xFFFF0000);  // the clock wraps on the way
    link.Step(30000);
    EXPECT_EQ(link.Session.PeerCount, 1);
    EXPECT_TRUE(link.Lines.Lines().empty());
    // Exactly 30000 ms of silence is still allowed; this one millisecond more is what drops the
    // link.
    link.Step(1);
    EXPECT_EQ(link.Session.PeerCount, 0);
    EXPECT_EQ(link.Lines.Lines(), c.lines);
    std::vector<ReceivedMessage> got = DrainIncoming(link.Session);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].System);
    EXPECT_EQ(got[0].Sender, 18);
    EXPECT_EQ(got[0].Addressee, c.addressee);
    EXPECT_EQ(got[0].Bytes, c.message);
  }
}

TEST(SessionBacklog, EightMebibytesWaitAndOneMoreByteDropsTheLink) {
  RawLink link(RawLink::AsHost);  // the raw client acknowledges nothing
  NetSession& s = link.Session;
  NetSessionPeer& peer = link.Peer();
  const std::string big(NetMaxMessage, 'b');
  // Each message is 14 fragments, so 73 of them use sequences 0 to 1021. The next ones wait whole
  // in the backlog, which is why NextSendSequence stays at 1022 below.
  for (int i = 0; i < 73; ++i) s.SendToPeers(nullptr, 1, 20, true, big.data(), int(big.size()));
  EXPECT_EQ(peer.NextSendSequence, 1022u);
  EXPECT_EQ(peer.BacklogHead, nullptr);
  // 512 * 16384 = 8388608 bytes: exactly at the limit, and still accepted.
  for (int i = 0; i < 512; ++i) s.SendToPeers(nullptr, 1, 20, true, big.data(), int(big.size()));
  EXPECT_EQ(peer.NextSendSequence, 1022u);
  EXPECT_EQ(peer.BacklogBytes, 8388608u);
  EXPECT_EQ(peer.BacklogFragments, 512u * 14);
  EXPECT_TRUE(link.Lines.Lines().empty());
  // The link goes inside this call, and the printed count leaves out the message that went over.
  // The peer reference named that link, so the checks below use s instead.
  s.SendToPeers(nullptr, 1, 20, true, big.data(), int(big.size()));
  EXPECT_EQ(s.PeerCount, 0);
  EXPECT_EQ(link.Lines.Lines(),
            (std::vector<std::string>{"net: DPID 2 has 8388608 bytes waiting unacknowledged; dropping the link",
                                      "net: - player DPID 2"}));
  std::vector<ReceivedMessage> got = DrainIncoming(s);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Bytes, Words({19, 2, 4}));
}

TEST(SessionBacklog, WaitingMessagesLeaveInOrderAsTheWindowOpens) {
  SessionGroup group(1);
  ASSERT_TRUE(group.JoinAll());
  DrainIncoming(group.Client(0));
  std::vector<std::string> sent;
  // Even the shortest message, 16384 - 79 = 16305 bytes, takes 14 fragments, so 80 of them make
  // 1120, more than the 1022 sent at once in the test above. Neighbours differ in length and
  // letter, so a swap would show.
  for (int i = 0; i < 80; ++i) {
    sent.push_back(std::string(NetMaxMessage - i, char('a' + i % 26)));
    group.Host().SendToPeers(nullptr, 1, 20, true, sent.back().data(), int(sent.back().size()));
  }
  EXPECT_NE(group.Host().Peers[0]->BacklogHead, nullptr);
  std::vector<std::string> got;
  for (int step = 0; step < 20 && got.size() < sent.size(); ++step) {
    group.Step(1);
    for (const ReceivedMessage& m : GameMessages(DrainIncoming(group.Client(0)))) got.push_back(m.Bytes);
  }
  EXPECT_TRUE(got == sent);
}
