// Unreliable messages: newest wins, none twice, none ahead of the reliable
// ones sent before it, and fragments that do not add up are dropped.
#include <gtest/gtest.h>

#include "support/net_test_support.h"

using namespace kez_test;

namespace {

std::string Unreliable(int32_t sequence, int count, int index, uint32_t watermark, const std::string& bytes) {
  return DatagramBytes(NetKind_Unreliable, uint8_t(count * 16 + index), sequence, watermark, 2, 20, bytes);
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
      {"reliable fragment 0 arrives, the overtaker is not held",
       DatagramBytes(NetKind_Reliable, 3, 0, 0, 2, 20, "r0"),
       {"r0"}},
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
