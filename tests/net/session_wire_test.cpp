// The session's datagrams byte by byte: the header, fragmentation and the
// header test every datagram must pass.
#include <gtest/gtest.h>

#include "support/net_test_support.h"
#include "test_support.h"

using namespace kez_test;

namespace {

// The bytes repeat only every 256, and 1176, the payload of a full fragment, is no multiple of
// that. Each of the first 14 fragments therefore starts at a different point of the pattern, and
// joining them in the wrong order changes the result.
std::string Pattern(int length, int seed) {
  std::string s(size_t(length), '\0');
  for (int i = 0; i < length; ++i) s[size_t(i)] = char(i * 7 + seed);
  return s;
}

int SessionWireKind(const std::string& d) { return uint8_t(d[4]); }
int Flags(const std::string& d) { return uint8_t(d[5]); }
// Bytes 8 to 11 hold the sequence in both reliable and unreliable datagrams.
int32_t SessionWireValueA(const std::string& d) { return int32_t(LittleEndian(d, 8, 4)); }

}  // namespace

TEST(SessionWire, MessagesAreLaidOutByteForByte) {
  // A client welcomed as DPID 2 sends to everyone (20).
  RawLink link(RawLink::AsClient);
  NetSession& s = link.Session;
  s.SendToPeers(nullptr, 2, 20, true, "hi", 2);
  s.SendToPeers(nullptr, 2, 20, true, "", 0);
  s.SendToPeers(nullptr, 2, 20, false, "", 0);
  std::vector<std::string> sent = link.Sent();
  ASSERT_EQ(sent.size(), 3u);
  // The length 8 is needed because the literal ends in a zero byte, which would otherwise be lost.
  // Flags 3 mark a fragment that is both first (1) and last (2). With four words behind it the
  // header is 8 + 16 = 24 bytes, so "hi" makes 26.
  const std::string hi = std::string("KEZU\x01\x03\x01\x00", 8) + Words({0, 0, 2, 20}) + "hi";
  EXPECT_EQ(sent[0].size(), 26u);
  EXPECT_EQ(sent[0], hi);
  // An empty message still goes out as one fragment and uses up a sequence, here 1.
  EXPECT_EQ(sent[1], DatagramBytes(NetKind_Reliable, 3, 1, 0, 2, 20));
  // The unreliable one carries the reliable watermark: two fragments sent.
  EXPECT_EQ(sent[2], DatagramBytes(NetKind_Unreliable, 16, 0, 2, 2, 20));
  EXPECT_EQ(sent[2].size(), 24u);
}

TEST(SessionWire, TheLargestReliableMessageIsFourteenFragmentsRejoinedWhole) {
  RawLink link(RawLink::AsHost);
  const std::string message = Pattern(NetMaxMessage, 3);
  link.Session.SendToPeers(nullptr, 1, 20, true, message.data(), int(message.size()));
  std::vector<std::string> sent = link.Sent();
  // A datagram of 1200 bytes less the 24 of its header carries 1176. Thirteen of those hold 15288
  // bytes, which leaves 16384 - 15288 = 1096 for the fourteenth.
  ASSERT_EQ(sent.size(), 14u);
  for (int i = 0; i < 14; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(SessionWireKind(sent[size_t(i)]), NetKind_Reliable);
    EXPECT_EQ(sent[size_t(i)].size(), i < 13 ? 1200u : 24u + 1096u);
    EXPECT_EQ(Flags(sent[size_t(i)]), i == 0 ? 1 : i == 13 ? 2 : 0);
    EXPECT_EQ(SessionWireValueA(sent[size_t(i)]), i);
  }
  // The same fragments coming back from the raw client rejoin byte for byte
  // (as its message: the host names the sender).
  for (const std::string& d : sent) link.Send(d);
  link.Session.ReceiveDatagrams();
  std::vector<ReceivedMessage> got = DrainIncoming(link.Session);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Sender, 2);
  EXPECT_EQ(got[0].Bytes, message);

  // One byte more could never be rejoined: nothing goes, nothing waits.
  const std::string tooLong(NetMaxMessage + 1, 'x');
  // 16385 bytes would still fit in 14 fragments (15288 + 1097), so it is the byte length that gets
  // this message refused, not the fragment count.
  link.Session.SendToPeers(nullptr, 1, 20, true, tooLong.data(), int(tooLong.size()));
  EXPECT_TRUE(link.Sent().empty());
  EXPECT_EQ(link.Peer().BacklogHead, nullptr);
}

TEST(SessionWire, UnreliableMessagesHaveAFragmentLimitOnBothSides) {
  RawLink link(RawLink::AsHost);
  NetSession& s = link.Session;
  NetSessionPeer& peer = link.Peer();
  // 15 * 1176 = 17640, so this length needs a sixteenth fragment. The count sits in the upper four
  // bits of the flags, where 15 is the largest value.
  const std::string tooLong(17641, 'x');
  EXPECT_EQ(s.SendUnreliable(&peer, 1, 20, "a", 1), 0);
  EXPECT_EQ(s.SendUnreliable(&peer, 1, 20, tooLong.data(), int(tooLong.size())), -1);
  EXPECT_EQ(s.SendUnreliable(&peer, 1, 20, "b", 1), 0);
  std::vector<std::string> sent = link.Sent();
  ASSERT_EQ(sent.size(), 2u);
  // The refused message still took a sequence.
  EXPECT_EQ(SessionWireValueA(sent[0]), 0);
  EXPECT_EQ(SessionWireValueA(sent[1]), 2);

  // Fifteen fragments cross, but a message over 16384 bytes is not taken;
  // fourteen fragments of 16384 bytes are.
  const std::string fifteen = Pattern(17640, 5), fourteen = Pattern(NetMaxMessage, 9);
  ASSERT_EQ(s.SendUnreliable(&peer, 1, 20, fifteen.data(), int(fifteen.size())), 0);
  ASSERT_EQ(s.SendUnreliable(&peer, 1, 20, fourteen.data(), int(fourteen.size())), 0);
  sent = link.Sent();
  ASSERT_EQ(sent.size(), 29u);
  // Flags are count * 16 + index, so the fifteen fragments run from 240 to 254.
  EXPECT_EQ(Flags(sent[0]), 15 * 16);
  EXPECT_EQ(Flags(sent[14]), 15 * 16 + 14);
  for (const std::string& d : sent) link.Send(d);
  s.ReceiveDatagrams();
  std::vector<ReceivedMessage> got = DrainIncoming(s);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Bytes, fourteen);
}

TEST(SessionWire, DatagramsFailingTheHeaderTestAreIgnored) {
  RawLink link(RawLink::AsHost);
  // The cases derive from this datagram or carry its sequence 0 with a longer payload. Since the
  // good one is still delivered at the end, none of them used up that sequence.
  const std::string good = DatagramBytes(NetKind_Reliable, 3, 0, 0, 2, 20, "x");
  auto with = [&](size_t at, char c) {
    std::string d = good;
    d[at] = c;
    return d;
  };
  struct Case {
    const char* what;
    std::string datagram;
  };
  const Case cases[] = {
      {"23 bytes", good.substr(0, 23)},
      {"another magic", with(3, 'V')},
      {"version 2", with(6, 2)},
      {"kind 0", with(4, 0)},
      {"kind 9", with(4, 9)},
      {"1201 bytes", DatagramBytes(NetKind_Reliable, 3, 0, 0, 2, 20, std::string(1177, 'x'))},
      {"cut at 1264 bytes", DatagramBytes(NetKind_Reliable, 3, 0, 0, 2, 20, std::string(1300, 'x'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without moving the clock, a datagram wrongly counted as heard would leave LastReceiveTime at
    // the same value and go unnoticed.
    link.Clock.Advance(10);
    uint32_t heard = link.Peer().LastReceiveTime;
    link.Send(c.datagram);
    link.Session.ReceiveDatagrams();
    EXPECT_TRUE(DrainIncoming(link.Session).empty());
    EXPECT_EQ(link.Peer().LastReceiveTime, heard);
  }
  link.Send(good);
  link.Session.ReceiveDatagrams();
  std::vector<ReceivedMessage> got = DrainIncoming(link.Session);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Bytes, "x");
}
