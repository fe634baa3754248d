// Unreliable messages: newest wins among one sender's, none twice, none
// ahead of the reliable ones their sender sent before them (held until those
// come), and fragments that do not add up are dropped.
#include <gtest/gtest.h>

#include "support/net_test_support.h"
#include "test_support.h"

using namespace kez_test;

namespace {

std::string Unreliable(int32_t sequence, int count, int index, uint32_t watermark, const std::string& bytes,
                       DPID sender = 2) {
  return DatagramBytes(NetKind_Unreliable, uint8_t(count * 16 + index), sequence, watermark, sender, 20, bytes);
}

std::vector<std::string> Delivered(NetSession& session) {
  std::vector<std::string> got;
  for (const ReceivedMessage& m : DrainIncoming(session)) got.push_back(m.Bytes);
  return got;
}

}  // namespace

TEST(SessionUnreliable, OnlyTheNewestCompleteMessageBehindTheReliableOnesIsDelivered) {
  RawLink link(RawLink::AsHost);
  const std::string a(NetMaxPayload, 'a'), b(NetMaxPayload, 'b'), c(NetMaxPayload, 'c'), d(NetMaxPayload, 'd');
  struct Step {
    const char* what;
    std::string datagram;
    std::vector<std::string> delivered;
  };
  const Step steps[] = {
      {"overtakes reliable fragment 0", Unreliable(0, 1, 0, 1, "u0"), {}},
      {"reliable fragment 0 arrives, and the overtaker after it",
       DatagramBytes(NetKind_Reliable, 3, 0, 0, 2, 20, "r0"),
       {"r0", "u0"}},
      {"newest so far", Unreliable(5, 1, 0, 1, "u5"), {"u5"}},
      {"older after newer", Unreliable(4, 1, 0, 1, "u4"), {}},
      {"the same again", Unreliable(5, 1, 0, 1, "u5"), {}},
      {"first half of 20", Unreliable(20, 2, 0, 1, a), {}},
      {"first half of 21 replaces it", Unreliable(21, 2, 0, 1, b), {}},
      {"second half of 20 is too old", Unreliable(20, 2, 1, 1, "A"), {}},
      {"second half of 21", Unreliable(21, 2, 1, 1, "B"), {b + "B"}},
      {"first of two", Unreliable(30, 2, 0, 1, c), {}},
      {"a fragment counting three", Unreliable(30, 3, 1, 1, d), {}},
      {"second of two", Unreliable(30, 2, 1, 1, "C"), {c + "C"}},
      {"a short first fragment", Unreliable(40, 2, 0, 1, std::string(NetMaxPayload - 1, 'e')), {}},
      {"the last fragment cannot complete it", Unreliable(40, 2, 1, 1, "E"), {}},
      {"index 2 of 2", DatagramBytes(NetKind_Unreliable, 0x22, 41, 1, 2, 20, "x"), {}},
      {"flags under 16 count one fragment: index 15", DatagramBytes(NetKind_Unreliable, 0x0F, 42, 1, 2, 20, "y"), {}},
      {"flags 0: a whole message", DatagramBytes(NetKind_Unreliable, 0, 43, 1, 2, 20, "one"), {"one"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    link.Send(s.datagram);
    link.Session.ReceiveDatagrams();
    std::vector<std::string> got;
    for (const ReceivedMessage& m : DrainIncoming(link.Session)) got.push_back(m.Bytes);
    EXPECT_EQ(got, s.delivered);
  }
}

TEST(SessionUnreliable, HeldMessagesWaitPerSenderAndTheNewestOfEachGoes) {
  // A client: its host forwards the messages of every player.
  RawLink link(RawLink::AsClient);
  DrainIncoming(link.Session);
  struct Step {
    const char* what;
    std::string datagram;
    std::vector<std::string> delivered;
  };
  const Step steps[] = {
      {"player 4's waits for reliable 0 and 1", Unreliable(3, 1, 0, 2, "4a", 4), {}},
      {"player 5's waits for reliable 0", Unreliable(4, 1, 0, 1, "5a", 5), {}},
      {"player 4's newer one waits too", Unreliable(5, 1, 0, 2, "4b", 4), {}},
      {"a repeat of a held one", Unreliable(5, 1, 0, 2, "4b", 4), {}},
      {"player 6's needs nothing, though older than those held", Unreliable(2, 1, 0, 0, "6a", 6), {"6a"}},
      {"reliable 0: player 5's may go", DatagramBytes(NetKind_Reliable, 3, 0, 0, 1, 20, "r0"), {"r0", "5a"}},
      {"reliable 1: only the newest of player 4's", DatagramBytes(NetKind_Reliable, 3, 1, 0, 1, 20, "r1"),
       {"r1", "4b"}},
      {"player 4's superseded one again", Unreliable(3, 1, 0, 2, "4a", 4), {}},
      {"player 6's older than its delivered one", Unreliable(1, 1, 0, 0, "6z", 6), {}},
      {"player 6's newer one, older than others delivered", Unreliable(3, 1, 0, 0, "6b", 6), {"6b"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    link.Send(s.datagram);
    link.Session.ReceiveDatagrams();
    EXPECT_EQ(Delivered(link.Session), s.delivered);
  }
  EXPECT_EQ(link.Peer().HeldCount, 0);
  EXPECT_EQ(link.Peer().HeldBytes, 0u);
}

TEST(SessionUnreliable, PastTheBoundHeldMessagesAreThinnedNotCutFromTheOldest) {
  // Players 4 and 5 send a state every frame, and player 4 a reliable
  // message too; two of those are lost for longer than the bound holds
  // states. When the first comes, a state from just before the second must
  // still be there to go.
  constexpr int States = NetMaxHeldUnreliable + 100;
  RawLink two(RawLink::AsClient);
  DrainIncoming(two.Session);
  constexpr int Gap = 50;
  for (int k = 0; k < States; ++k) {
    two.Send(Unreliable(2 * k, 1, 0, uint32_t(k + 1), "4:" + std::to_string(k), 4));
    two.Send(Unreliable(2 * k + 1, 1, 0, uint32_t(k + 1), "5:" + std::to_string(k), 5));
    if (k != 0 && k != Gap) two.Send(DatagramBytes(NetKind_Reliable, 3, k, 0, 4, 20, "r"));
  }
  two.Session.ReceiveDatagrams();
  EXPECT_LE(two.Peer().HeldCount, NetMaxHeldUnreliable);
  two.Send(DatagramBytes(NetKind_Reliable, 3, 0, 0, 4, 20, "r"));
  two.Session.ReceiveDatagrams();
  int newest4 = -1, newest5 = -1;
  for (const std::string& m : Delivered(two.Session)) {
    if (m.rfind("4:", 0) == 0) newest4 = std::stoi(m.substr(2));
    if (m.rfind("5:", 0) == 0) newest5 = std::stoi(m.substr(2));
  }
  // States up to Gap - 1 have watermarks up to Gap, all in.
  EXPECT_GE(newest4, Gap - 5);
  EXPECT_LE(newest4, Gap - 1);
  EXPECT_GE(newest5, Gap - 5);
  EXPECT_LE(newest5, Gap - 1);
}

TEST(SessionUnreliable, TheWatermarkIsWhereTheSendersOwnLastReliableMessageEnds) {
  RawLink link(RawLink::AsHost);
  NetSession& s = link.Session;
  auto watermarkOf = [&](DPID from) {
    s.SendToPeers(nullptr, from, 20, false, "u", 1);
    std::vector<std::string> sent = link.Sent();
    return sent.empty() ? ~0u : uint32_t(LittleEndian(sent.back(), 12, 4));
  };
  auto reliable = [&](DPID from, int count) {
    for (int i = 0; i < count; ++i) s.SendToPeers(nullptr, from, 20, true, "r", 1);
    link.Sent();
  };
  EXPECT_EQ(watermarkOf(1), 0u);
  reliable(1, 3);
  EXPECT_EQ(watermarkOf(1), 3u);
  EXPECT_EQ(watermarkOf(5), 0u) << "a sender with no reliable message waits for none";
  reliable(5, 2);
  EXPECT_EQ(watermarkOf(5), 5u);
  EXPECT_EQ(watermarkOf(1), 3u) << "another sender's reliable messages are not waited for";
  // The window fills: player 5's next message waits in the backlog, and its
  // unreliable ones wait for where it will end; the host's do not.
  reliable(1, NetWindowSlots - 5);
  reliable(5, 1);
  ASSERT_NE(link.Peer().BacklogHead, nullptr);
  EXPECT_EQ(watermarkOf(5), uint32_t(NetWindowSlots) + 1);
  EXPECT_EQ(watermarkOf(1), uint32_t(NetWindowSlots));
  // A sender never noted waits for no more than the acknowledged base.
  link.Send(DatagramBytes(NetKind_Ack, 0, NetWindowSlots, 0, 0, 0));
  s.ReceiveDatagrams();
  EXPECT_EQ(watermarkOf(7), uint32_t(NetWindowSlots));
}
