// Datagrams from up to sixteen sources into kezrelay's rules, with a fake
// clock stepping between: whatever arrives, the relay's tables agree with
// each other and keep their bounds (four rooms here, seven clients a room),
// every datagram it sends is a relay datagram no longer than the one that
// caused it, and it sends only to the sender or to a member of the sender's
// own room.
//
// The input is a list of records. Each begins with a byte: its low four
// bits pick the source (machine 10.0.2.N; sources 12..15 share machine
// 10.0.2.12 on four ports), the high four bits the clock step that follows
// (StepsMs); then a 16-bit little-endian length and that many bytes (or
// what is left). So that inputs can name rooms whose random codes they
// cannot know, an open, or a forward from a source that hosts no room,
// whose value is 1..16 has it replaced by the code of the relay's room
// opened in that place (1 the first), once there is one. `kezdata corpus relay_server` writes seeds in this form.
#include <cstdint>
#include <cstring>
#include <vector>

#include "alloc_bound.h"
#include "net_records.h"
#include "relay_core.h"

namespace {

constexpr uint32_t StepsMs[16] = {0, 1, 5, 100, 1000, 5000, 10000, 29999, 30000, 59999, 60000, 1, 0, 2, 250, 70000};

NetAddress Source(int i) {
  return i < 12 ? NetAddress{0x0A000200u + uint32_t(i), 4000} : NetAddress{0x0A00020Cu, uint16_t(4000 + i)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RelayCore relay(RelayCoreConfig{4, 99});
  uint32_t now = 0xFFFF0000;
  // A room holds a few small records; nothing grows with the datagrams.
  fuzz_bound::Guard bound(1, 64);
  RelayOutput out;
  std::vector<uint32_t> opened;
  uint8_t datagram[NetRelayMaxDatagram + 1];
  NetRecords records(data, size);
  uint8_t op;
  size_t length;
  while (records.Next(&op, &length)) {
    const uint8_t* bytes = records.Take(&length);
    const NetAddress from = Source(op & 15);
    NetRelayHeader in;
    if (length <= sizeof datagram && NetRelay_ReadHeader(bytes, int(length), &in) && in.Value >= 1 &&
        in.Value <= opened.size() &&
        (in.Kind == RelayKind_Open || (in.Kind == RelayKind_Forward && relay.CodeHostedBy(from) == 0))) {
      std::memcpy(datagram, bytes, length);
      const uint32_t code = opened[in.Value - 1];
      for (int i = 0; i < 4; ++i) datagram[8 + i] = uint8_t(code >> (8 * i));
      bytes = datagram;
    }
    if (relay.Handle(from, bytes, int(length), now, &out)) {
      NetRelayHeader h;
      if (out.Length > int(length) || out.Length < NetRelayHeaderBytes ||
          !NetRelay_ReadHeader(out.Bytes, out.Length, &h) || h.Version != NetRelayVersion)
        __builtin_trap();
      if (!(out.To == from)) {
        // A forward: to the host of the sender's room, or from a host to
        // one of its clients.
        if (h.Kind != RelayKind_Forward) __builtin_trap();
        const uint32_t room = relay.CodeOf(from);
        const bool toHost = relay.TagOf(from) != 0 && relay.CodeHostedBy(out.To) == room;
        const bool toClient = relay.CodeHostedBy(from) == room && relay.TagOf(out.To) != 0 && relay.CodeOf(out.To) == room;
        if (room == 0 || (!toHost && !toClient)) __builtin_trap();
      } else if (h.Kind == RelayKind_GameOpen && opened.size() < 16) {
        opened.push_back(h.Value);
      }
    }
    now += StepsMs[op >> 4];
    relay.Expire(now);
    if (!relay.Consistent() || relay.RoomCount() > 4 || relay.ClientCount() > 4 * RelayRoomClients) __builtin_trap();
  }
  return 0;
}
