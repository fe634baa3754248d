// kezrelay's rules, driven datagram by datagram with a fake clock: rooms
// and their codes, clients and their tags, forwards within a room, errors,
// probes, and the ageing of quiet rooms and clients.
#include <gtest/gtest.h>

#include <set>

#include "../net/support/net_test_support.h"
#include "../net/support/relay_test_support.h"
#include "relay_core.h"

using namespace kez_test;

namespace {

NetAddress At(uint32_t machine, uint16_t port = 5000) { return {0x0A000000 + machine, port}; }

struct Sent {
  NetAddress To;
  std::string Bytes;
  friend bool operator==(const Sent&, const Sent&) = default;
};

class Relay {
 public:
  explicit Relay(int maxRooms = 256) : Core(RelayCoreConfig{maxRooms, 7}) {}
  // What one datagram makes the relay send: nothing, or one datagram.
  std::vector<Sent> Send(const NetAddress& from, const std::string& bytes) {
    RelayOutput out;
    if (!Core.Handle(from, reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()), Now, &out)) return {};
    EXPECT_LE(size_t(out.Length), bytes.size()) << "an answer longer than its cause";
    EXPECT_TRUE(Core.Consistent());
    return {{out.To, std::string(reinterpret_cast<char*>(out.Bytes), size_t(out.Length))}};
  }
  // Opens a room for host; its code (0 when refused).
  uint32_t Open(const NetAddress& host, uint32_t code = 0) {
    const std::vector<Sent> sent = Send(host, RelayBytes(RelayKind_Open, code));
    if (sent.size() != 1 || sent[0].Bytes[4] != RelayKind_GameOpen) return 0;
    return LittleEndian(sent[0].Bytes, 8, 4);
  }
  // A client's forward into the room of code; the tag the host saw, or 0.
  uint32_t Join(const NetAddress& client, uint32_t code, const std::string& payload = "hi") {
    const std::vector<Sent> sent = Send(client, RelayBytes(RelayKind_Forward, code, payload));
    if (sent.size() != 1 || sent[0].Bytes[4] != RelayKind_Forward) return 0;
    return LittleEndian(sent[0].Bytes, 8, 4);
  }
  void Advance(uint32_t ms) {
    Now += ms;
    Core.Expire(Now);
  }
  RelayCore Core;
  uint32_t Now = 0xFFFF0000;  // the clock wraps during the tests
};

std::vector<Sent> Error(const NetAddress& to, uint32_t code) { return {{to, RelayBytes(RelayKind_Error, code)}}; }

TEST(KezrelayCore, OpensMakeRoomsUnderUniqueCodesUpToTheLimit) {
  Relay r(64);
  std::set<uint32_t> codes;
  for (uint32_t i = 1; i <= 64; ++i) {
    const uint32_t code = r.Open(At(i));
    ASSERT_GE(code, 1u);
    ASSERT_LE(code, NetMaxGameCode);
    codes.insert(code);
  }
  EXPECT_EQ(codes.size(), 64u);
  EXPECT_EQ(r.Send(At(65), RelayBytes(RelayKind_Open, 0)), Error(At(65), RelayError_NoRooms));

  // The host holding its room; a host that starts over; a code the relay
  // does not hold (a restart) or that another host holds: fresh rooms.
  const uint32_t first = r.Core.CodeHostedBy(At(1));
  EXPECT_EQ(r.Open(At(1), first), first);
  const uint32_t renewed = r.Open(At(1), 0);
  EXPECT_NE(renewed, first);
  EXPECT_EQ(r.Core.RoomCount(), 64);
  r.Send(At(2), RelayBytes(RelayKind_HostLeaves, 0));
  EXPECT_EQ(r.Core.RoomCount(), 63);
  const uint32_t unknown = r.Open(At(66), 12345);
  EXPECT_NE(unknown, 0u);
  EXPECT_EQ(r.Core.CodeHostedBy(At(66)), unknown);
  r.Send(At(3), RelayBytes(RelayKind_HostLeaves, 0));
  const uint32_t taken = r.Open(At(67), renewed);
  EXPECT_NE(taken, 0u);
  EXPECT_NE(taken, renewed);
  EXPECT_EQ(r.Core.CodeHostedBy(At(1)), renewed);
  EXPECT_EQ(r.Core.RoomCount(), 64);
}

TEST(KezrelayCore, ClientsGetTagsInTurnAndForwardsStayWithinTheirRoom) {
  Relay r;
  const NetAddress host = At(1), otherHost = At(2);
  const uint32_t code = r.Open(host), other = r.Open(otherHost);
  for (uint32_t i = 1; i <= 7; ++i) EXPECT_EQ(r.Join(At(10 + i), code), i);
  EXPECT_EQ(r.Send(At(18), RelayBytes(RelayKind_Forward, code, "x")), Error(At(18), RelayError_GameFull));
  EXPECT_EQ(r.Send(At(19), RelayBytes(RelayKind_Forward, code + 1 == other ? code + 2 : code + 1, "x")),
            Error(At(19), RelayError_NoGame));

  // A known client keeps its tag; its datagrams reach its host whole.
  EXPECT_EQ(r.Send(At(12), RelayBytes(RelayKind_Forward, code, std::string(1200, 'p'))),
            (std::vector<Sent>{{host, RelayBytes(RelayKind_Forward, 2, std::string(1200, 'p'))}}));
  // The host's forward goes to the tagged client; an unknown tag nowhere.
  EXPECT_EQ(r.Send(host, RelayBytes(RelayKind_Forward, 3, "back")),
            (std::vector<Sent>{{At(13), RelayBytes(RelayKind_Forward, code, "back")}}));
  EXPECT_TRUE(r.Send(host, RelayBytes(RelayKind_Forward, 8, "lost")).empty());
  // Another room's host cannot reach this room's clients.
  EXPECT_TRUE(r.Send(otherHost, RelayBytes(RelayKind_Forward, 3, "stray")).empty());

  // A client that leaves frees its tag; a client moving to another game
  // leaves the first.
  r.Send(At(13), RelayBytes(RelayKind_ClientLeaves, 0));
  EXPECT_EQ(r.Core.TagOf(At(13)), 0u);
  EXPECT_EQ(r.Join(At(14), other), 1u);
  EXPECT_EQ(r.Core.ClientCount(), 6);
  EXPECT_EQ(r.Join(At(20), code), 8u);
  // A host that leaves takes its clients' places with it.
  r.Send(host, RelayBytes(RelayKind_HostLeaves, 0));
  EXPECT_EQ(r.Core.ClientCount(), 1);
  EXPECT_EQ(r.Send(At(11), RelayBytes(RelayKind_Forward, code, "x")), Error(At(11), RelayError_NoGame));
}

TEST(KezrelayCore, AFreedTagIsGivenAgainOnceTheOthersHaveHadTheirTurn) {
  Relay r;
  const uint32_t code = r.Open(At(1));
  ASSERT_EQ(r.Join(At(2), code), 1u);
  for (uint32_t tag = 2; tag <= RelayMaxTag; ++tag) {
    const NetAddress client = At(3, uint16_t(tag));
    ASSERT_EQ(r.Join(client, code), tag);
    r.Send(client, RelayBytes(RelayKind_ClientLeaves, 0));
  }
  // Tag 1 is still held: the count starts over at 2.
  EXPECT_EQ(r.Join(At(4), code), 2u);
  EXPECT_EQ(r.Join(At(5), code), 3u);
}

TEST(KezrelayCore, QuietRoomsAndClientsAreDropped) {
  Relay r;
  const NetAddress host = At(1), busy = At(2), quiet = At(3);
  const uint32_t code = r.Open(host);
  r.Join(busy, code);
  r.Join(quiet, code);
  // The host speaks only in forwards: they hold the room as opens do.
  for (int i = 0; i < 4; ++i) {
    r.Advance(29999);
    r.Send(host, RelayBytes(RelayKind_Forward, 1, "keep"));
    r.Send(busy, RelayBytes(RelayKind_Forward, code, "keep"));
  }
  EXPECT_EQ(r.Core.RoomCount(), 1);
  EXPECT_EQ(r.Core.TagOf(busy), 1u);
  EXPECT_EQ(r.Core.TagOf(quiet), 0u);  // silent for 119996 ms
  EXPECT_EQ(r.Core.ClientCount(), 1);

  Relay t;
  const uint32_t c = t.Open(host);
  t.Join(quiet, c);
  t.Advance(29999);
  EXPECT_EQ(t.Core.RoomCount(), 1);
  t.Advance(1);
  EXPECT_EQ(t.Core.RoomCount(), 0);
  EXPECT_EQ(t.Core.TagOf(quiet), 0u);
  EXPECT_TRUE(t.Core.Consistent());

  Relay u;
  const uint32_t d = u.Open(host);
  u.Join(quiet, d);
  for (int i = 0; i < 2; ++i) {
    u.Advance(29999);
    u.Open(host, d);
  }
  u.Advance(1);
  EXPECT_EQ(u.Core.TagOf(quiet), 1u);
  u.Advance(1);  // 60000 ms since the client was heard
  EXPECT_EQ(u.Core.TagOf(quiet), 0u);
  EXPECT_EQ(u.Core.RoomCount(), 1);
}

TEST(KezrelayCore, ProbesEchoOtherVersionsAreRefusedAndTheRestIsIgnored) {
  Relay r;
  const NetAddress who = At(9);
  EXPECT_EQ(r.Send(who, RelayBytes(RelayKind_Probe, 0x51)),
            (std::vector<Sent>{{who, RelayBytes(RelayKind_ProbeAnswer, 0x51)}}));
  for (uint8_t kind : {1, 3, 7, 9})
    EXPECT_EQ(r.Send(who, RelayBytes(kind, 0, "", 2)), Error(who, RelayError_Version)) << int(kind);
  const std::string ignored[] = {
      RelayBytes(RelayKind_Probe, 1).substr(0, 11),
      "KEZU" + RelayBytes(RelayKind_Probe, 1).substr(4),
      RelayBytes(RelayKind_Forward, 1, std::string(1201, 'x')),
      RelayBytes(RelayKind_GameOpen, 1),
      RelayBytes(RelayKind_Error, 1),
      RelayBytes(RelayKind_ProbeAnswer, 1),
      RelayBytes(0, 1),
      RelayBytes(RelayKind_HostLeaves, 0),
      RelayBytes(RelayKind_ClientLeaves, 0),
  };
  for (const std::string& d : ignored) EXPECT_TRUE(r.Send(who, d).empty()) << d.size();
  EXPECT_EQ(r.Core.RoomCount(), 0);
}

}  // namespace
