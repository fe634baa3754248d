// The seed corpus of the session datagram fuzz target
// (fuzz/session_datagram_fuzz.cpp): records of datagrams to a host with two
// joined clients and to a client waiting for its welcome, messages the
// sessions send, and clock steps between.
#include <cstdint>
#include <string>

#include "kezdata.h"
#include "net/session.h"

namespace {

// What a record does (the low three bits of its first byte).
enum What { FromA = 0, FromB = 1, FromStranger = 2, ToClient = 3, HostSends = 4, ClientSends = 5, Wait = 6 };
// Indices of the target's clock steps.
enum Step { Ms0 = 0, Ms1 = 1, Ms5 = 2, Ms200 = 7, Ms250 = 8, Ms1001 = 11, Ms30001 = 14, Ms60000 = 15 };

std::string U16(size_t v) { return Kit_U16(v); }

std::string Datagram(int kind, int flags, int32_t a, uint32_t b, DPID from, DPID to, const std::string& payload) {
  return Kit_SessionDatagram(kind, flags, a, b, from, to, payload);
}

// A record is one byte with what in its low bits and step in the high four, the datagram's length
// low byte first, then the datagram. ToClient with Ms200 gives 3 | 7 << 4 = 0x73.
std::string Send(What what, Step step, const std::string& datagram) {
  return char(what | step << 4) + U16(datagram.size()) + datagram;
}

// Only a length follows the first byte, no message bytes, and bit 3 marks a reliable send. A
// reliable HostSends of 3000 at Ms5 is 2C B8 0B.
std::string Message(What what, bool reliable, size_t length, Step step) {
  return char(what | (reliable ? 8 : 0) | step << 4) + U16(length);
}

std::string Control(int kind, int32_t a = 0, uint32_t b = 0, const std::string& payload = "") {
  return Datagram(kind, 0, a, b, 0, 0, payload);
}

std::string Reliable(int32_t sequence, int flags, DPID from, const std::string& bytes) {
  return Datagram(NetKind_Reliable, flags, sequence, 0, from, DPID_AllPlayers, bytes);
}

// The flags byte packs count in its high four bits and index in its low four, so both must stay
// below 16: part 1 of 2 is 0x21. The sender is fixed at 2, even in the datagram to the client.
std::string Unreliable(int32_t sequence, int count, int index, uint32_t watermark, const std::string& bytes) {
  return Datagram(NetKind_Unreliable, count * 16 + index, sequence, watermark, 2, DPID_AllPlayers, bytes);
}

}  // namespace

// Low byte first; bits above the sixteenth are dropped, so a longer length would wrap. The braces
// build the string from two chars, which keeps zero bytes.
std::string Kit_U16(size_t v) { return {char(v & 255), char(v >> 8 & 255)}; }

std::string Kit_SessionDatagram(int kind, int flags, int32_t a, uint32_t b, int32_t from, int32_t to,
                                const std::string& payload) {
  uint8_t header[NetHeaderBytes];
  NetHeader h;
  h.Kind = uint8_t(kind);
  h.Flags = uint8_t(flags);
  h.A = a;
  h.B = b;
  h.Sender = from;
  h.Addressee = to;
  NetHeader_Write(h, header);
  return std::string(reinterpret_cast<const char*>(header), sizeof header) + payload;
}

bool Kit_CorpusSessionDatagram(const std::string& dir) {
  const std::string full(NetMaxPayload, 'f');
  const std::string join = Send(FromStranger, Ms1, Control(NetKind_JoinRequest, 0, 0, "newbie")) +
                           Send(FromStranger, Ms1, Control(NetKind_JoinRequest, 0, 0, "newbie")) +
                           Send(FromStranger, Ms5, Control(NetKind_Goodbye)) +
                           Send(FromStranger, Ms5, Control(NetKind_JoinRequest)) +
                           Send(FromA, Ms1, Control(NetKind_JoinRequest, 0, 0, "alpha"));
  // B's sequence 1 comes before its 0, so the pieces arrive out of order. The one-piece message
  // has flags 3, B's first piece 1 and its last 2. Unreliable 0 comes again after 1, and the final
  // record names sender 18 although it comes from B.
  const std::string messages =
      Send(FromA, Ms1, Reliable(0, 3, 2, "hello")) + Send(FromB, Ms1, Reliable(1, 2, 3, "end")) +
      Send(FromB, Ms1, Reliable(0, 1, 3, full)) + Send(FromA, Ms1, Unreliable(0, 1, 0, 1, "u")) +
      Send(FromA, Ms0, Unreliable(1, 2, 0, 1, full)) + Send(FromA, Ms1, Unreliable(1, 2, 1, 1, "tail")) +
      Send(FromA, Ms1, Unreliable(0, 1, 0, 1, "old")) + Send(FromB, Ms200, Reliable(2, 3, 18, "forged"));
  const std::string acks = Message(HostSends, true, 3000, Ms5) + Send(FromA, Ms200, Control(NetKind_Ack, 1, 2)) +
                           Send(FromA, Ms1, Control(NetKind_Ack, 3, 0)) + Send(FromB, Ms1, Control(NetKind_Ack, 5, 1)) +
                           Message(HostSends, false, 100, Ms1) + Message(ClientSends, true, 50, Ms250) +
                           Send(FromB, Ms1, Control(NetKind_KeepAlive));
  // A second welcome with another number follows the first, and the game-full and goodbye records
  // reach a client already welcomed.
  const std::string client =
      Send(ToClient, Ms1, Control(NetKind_Welcome, 0)) + Send(ToClient, Ms1, Control(NetKind_Welcome, 2)) +
      Send(ToClient, Ms1, Reliable(0, 3, 1, "to you")) + Send(ToClient, Ms1, Reliable(1, 3, 18, "forged")) +
      Send(ToClient, Ms1, Unreliable(0, 1, 0, 2, "news")) + Send(ToClient, Ms1, Control(NetKind_KeepAlive)) +
      Message(ClientSends, true, 40, Ms1) + Send(ToClient, Ms1, Control(NetKind_Ack, 1, 0)) +
      Send(ToClient, Ms1, Control(NetKind_GameFull)) + Send(ToClient, Ms1, Control(NetKind_Goodbye));
  // A Wait record is its first byte alone, with no length. The second one is wrapped in a string
  // because adding two chars would give an int.
  const std::string timeout = char(Wait | Ms1001 << 4) + std::string(1, char(Wait | Ms30001 << 4)) +
                              Send(FromA, Ms60000, Control(NetKind_KeepAlive));
  std::string backlog;
  // Eighty reliable messages of the largest size pile up with no clock step or acknowledgement
  // between them; one acknowledgement follows at the end.
  for (int i = 0; i < 80; ++i) backlog += Message(HostSends, true, NetMaxMessage, Ms0);
  backlog += Send(FromA, Ms200, Control(NetKind_Ack, 14, 0xFFFF));
  return Kit_WriteText(dir + "/join.bin", join) && Kit_WriteText(dir + "/messages.bin", messages) &&
         Kit_WriteText(dir + "/acks.bin", acks) && Kit_WriteText(dir + "/client.bin", client) &&
         Kit_WriteText(dir + "/timeout.bin", timeout) && Kit_WriteText(dir + "/backlog.bin", backlog);
}
