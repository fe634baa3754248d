// Reliable delivery: ordering, acknowledgements, retransmission times and
// the backlog behind a full window.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/net_test_support.h"
#include "test_support.h"

using namespace kez_test;

namespace {

int Kind(const std::string& d) { return uint8_t(d[4]); }
int32_t ValueA(const std::string& d) { return int32_t(LittleEndian(d, 8, 4)); }

// A one-fragment reliable message from the raw client.
std::string Fragment(int32_t sequence, const std::string& bytes) {
  return DatagramBytes(NetKind_Reliable, NetFlag_First | NetFlag_Last, sequence, 0, 2, 20, bytes);
}

std::string Ack(int32_t next, uint32_t mask) { return DatagramBytes(NetKind_Ack, 0, next, mask, 0, 0); }

std::vector<int32_t> SequencesOfKind(const std::vector<std::string>& datagrams, int kind) {
  std::vector<int32_t> out;
  for (const std::string& d : datagrams)
    if (Kind(d) == kind) out.push_back(ValueA(d));
  return out;
}

// The sends of a retransmission of these sequences while the send window
// starts at base: those an acknowledgement can name go twice.
std::vector<int32_t> Resent(const std::vector<int32_t>& sequences, int32_t base) {
  std::vector<int32_t> out;
  for (int32_t s : sequences) {
    out.push_back(s);
    if (s - base < 33) out.push_back(s);
  }
  return out;
}

std::vector<int32_t> Range(int32_t from, int32_t to) {
  std::vector<int32_t> v;
  for (int32_t i = from; i < to; ++i) v.push_back(i);
  return v;
}

std::vector<std::string> Bytes(const std::vector<ReceivedMessage>& messages) {
  std::vector<std::string> out;
  for (const ReceivedMessage& m : messages) out.push_back(m.Bytes);
  return out;
}

}  // namespace

TEST(SessionReliable, EarlyFragmentsWaitForTheGapAndDuplicatesOnlyAskForAnAck) {
  RawLink link(RawLink::AsHost);
  for (int32_t s : {2, 1, 3}) link.Send(Fragment(s, "m" + std::to_string(s)));
  link.Poll();
  EXPECT_TRUE(DrainIncoming(link.Session).empty());
  // Held: 1, 2 and 3, past the expected 0.
  EXPECT_EQ(link.Sent(), std::vector<std::string>{Ack(0, 7)});

  link.Send(Fragment(0, "m0"));
  link.Poll();
  EXPECT_EQ(Bytes(DrainIncoming(link.Session)), (std::vector<std::string>{"m0", "m1", "m2", "m3"}));
  EXPECT_EQ(link.Sent(), std::vector<std::string>{Ack(4, 0)});

  link.Send(Fragment(1, "again"));
  link.Poll();
  EXPECT_TRUE(DrainIncoming(link.Session).empty());
  EXPECT_EQ(link.Sent(), std::vector<std::string>{Ack(4, 0)});

  // 1028 lies past the window and is not held in the slot that 4 needs.
  link.Send(Fragment(1028, "far"));
  for (int32_t s : {5, 4}) link.Send(Fragment(s, "m" + std::to_string(s)));
  link.Poll();
  EXPECT_EQ(Bytes(DrainIncoming(link.Session)), (std::vector<std::string>{"m4", "m5"}));
}

TEST(SessionAck, SelectiveAcknowledgementFreesWithoutMovingTheBase) {
  RawLink link(RawLink::AsHost);
  // The receiving side: 0, 2 and 4 held acknowledge as A 1, B 5.
  for (int32_t s : {0, 2, 4}) link.Send(Fragment(s, "x"));
  link.Poll();
  EXPECT_EQ(link.Sent(), std::vector<std::string>{Ack(1, 5)});

  // The sending side: fragments 0..4 out, that acknowledgement back.
  NetSession& s = link.Session;
  for (int i = 0; i < 5; ++i) s.SendToPeers(nullptr, 1, 20, true, "y", 1);
  link.Sent();
  link.Send(Ack(1, 5));
  s.ReceiveDatagrams();
  NetSessionPeer& peer = link.Peer();
  EXPECT_EQ(peer.SendBase, 1u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(peer.SendWindow[i].Datagram != nullptr, i == 1 || i == 3) << i;
  link.Step(200);
  EXPECT_EQ(SequencesOfKind(link.Sent(), NetKind_Reliable), Resent({1, 3}, 1));

  // An acknowledgement of more than was ever sent is ignored whole.
  link.Send(Ack(6, 1));
  s.ReceiveDatagrams();
  EXPECT_EQ(peer.SendBase, 1u);
  EXPECT_NE(peer.SendWindow[1].Datagram, nullptr);
}

TEST(SessionAck, ALateAcknowledgementFreesOnlyTheFragmentItNames) {
  RawLink link(RawLink::AsHost);
  NetSession& s = link.Session;
  for (int i = 0; i < 1000; ++i) s.SendToPeers(nullptr, 1, 20, true, "a", 1);
  link.Send(Ack(1000, 0));
  s.ReceiveDatagrams();
  for (int i = 0; i < 100; ++i) s.SendToPeers(nullptr, 1, 20, true, "b", 1);
  link.Sent();
  // An old acknowledgement, arriving late, names 52: its slot now holds 1076.
  link.Send(Ack(51, 1));
  s.ReceiveDatagrams();
  link.Step(200);
  // Every one of them goes again, 1076 among them.
  EXPECT_EQ(SequencesOfKind(link.Sent(), NetKind_Reliable), Resent(Range(1000, 1100), 1000));
}

TEST(SessionAck, FragmentsNoAcknowledgementCanNameYetBackOff) {
  RawLink link(RawLink::AsHost);
  NetSession& s = link.Session;
  for (int i = 0; i < 100; ++i) s.SendToPeers(nullptr, 1, 20, true, "c", 1);
  link.Sent();
  // Nothing came back: every fragment goes again on its first time-out.
  link.Step(200);
  EXPECT_EQ(SequencesOfKind(link.Sent(), NetKind_Reliable), Resent(Range(0, 100), 0));
  // 0 is missing and 1..32 are held. What lies past them may be held too,
  // and no acknowledgement can say so before the gap fills: it waits a
  // second after its last send, while 0 keeps its time-out.
  link.Send(Ack(0, 0xFFFFFFFFu));
  s.ReceiveDatagrams();
  link.Step(400);
  EXPECT_EQ(SequencesOfKind(link.Sent(), NetKind_Reliable), Resent({0}, 0));
  link.Step(600);
  std::vector<int32_t> expected = Range(33, 100);
  expected.insert(expected.begin(), 0);
  EXPECT_EQ(SequencesOfKind(link.Sent(), NetKind_Reliable), Resent(expected, 0));
  // The gap filled and 50 is next: 50 and the 32 after it are named or go
  // again on the usual time-out; those further on wait two seconds now.
  link.Send(Ack(50, 5));
  s.ReceiveDatagrams();
  link.Step(500);
  expected = Range(50, 83);
  expected.erase(expected.begin() + 3);  // 53, named
  expected.erase(expected.begin() + 1);  // 51, named
  EXPECT_EQ(SequencesOfKind(link.Sent(), NetKind_Reliable), Resent(expected, 50));
  link.Step(1500);
  std::vector<int32_t> late = SequencesOfKind(link.Sent(), NetKind_Reliable);
  EXPECT_TRUE(std::find(late.begin(), late.end(), 83) != late.end());
}

TEST(SessionRtt, RetransmissionsWithoutASampleComeAt200_600_1100And1600) {
  RawLink link(RawLink::AsHost);
  link.Session.SendToPeers(nullptr, 1, 20, true, "z", 1);
  std::vector<uint32_t> times;
  for (uint32_t t = 0; t <= 1700; ++t) {
    for (int32_t s : SequencesOfKind(link.Sent(), NetKind_Reliable))
      if (s == 0) times.push_back(t);
    link.Step(1);
  }
  // Each time twice, as the fragment the link waits for.
  EXPECT_EQ(times, (std::vector<uint32_t>{0, 200, 200, 600, 600, 1100, 1100, 1600, 1600}));
  // The acknowledgement of a fragment sent more than once says nothing of
  // the round trip.
  link.Send(Ack(1, 0));
  link.Session.ReceiveDatagrams();
  EXPECT_EQ(link.Peer().SmoothedRtt, 0u);
}

TEST(SessionRtt, SamplesSetTheSmoothedRoundTripAndTheTimeOut) {
  struct Case {
    std::vector<uint32_t> samples;
    std::vector<uint32_t> smoothed;
    std::vector<uint32_t> timeouts;  // of the next fragment sent after each sample
  };
  const Case cases[] = {
      {{30, 110}, {30, 40}, {80, 100}},
      {{5}, {5}, {40}},
      {{300}, {300}, {500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples[0]);
    RawLink link(RawLink::AsHost);
    NetSessionPeer& peer = link.Peer();
    link.Session.SendToPeers(nullptr, 1, 20, true, "r", 1);
    EXPECT_EQ(peer.SendWindow[0].Timeout, 200u);
    for (size_t i = 0; i < c.samples.size(); ++i) {
      // Fragment i is out; its acknowledgement comes after the sample's time.
      link.Clock.Advance(c.samples[i]);
      link.Send(Ack(int32_t(i) + 1, 0));
      link.Session.ReceiveDatagrams();
      EXPECT_EQ(peer.SmoothedRtt, c.smoothed[i]);
      link.Session.SendToPeers(nullptr, 1, 20, true, "r", 1);
      EXPECT_EQ(peer.SendWindow[i + 1].Timeout, c.timeouts[i]);
    }
  }
}
