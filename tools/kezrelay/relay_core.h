#pragma once
// The rules of kezrelay, our relay server, apart from its socket: each
// datagram received (its sender and the time) gives at most one datagram to
// send. The game fixes only the datagrams a relay must answer (src/net/
// relay.h); the rules below are our own reading of what those answers ask:
//
// - Rooms. An open (kind 1) with value 0 from an address that hosts nothing
//   makes a room under a fresh random code (1..33554432, unique) and is
//   answered with game-open (kind 2). An open with its room's code from the
//   room's host keeps the room and is answered the same way. An open naming
//   a code the relay does not hold (say after a restart), or held by
//   another host, makes a fresh room, whose new code the host then
//   announces; so does any other open from a room's host (a host that
//   started over). With the room table full the open gets error 3.
// - Clients. A forward (kind 3) from an address that hosts nothing names a
//   game code: an unknown code gets error 1; a new client address gets the
//   room's next free tag (1..65535, handed out in turn, so a tag just freed
//   is not given straight to a newcomer the host might take for the one
//   that left), and its datagram reaches the host as a forward carrying the
//   tag. A room's eighth client gets error 2.
// - The host's forward (value = a tag) goes to that client; a host's leave
//   (kind 4) closes its room, a client's leave (kind 5) frees its tag.
// - Ageing. A room whose host has sent nothing for 30 s is dropped (a host
//   holds its room with opens, but every datagram it sends counts: a host
//   busy forwarding sends no opens), and so is a client silent for 60 s.
// - A probe (kind 7) is answered with kind 8 and the same value; a datagram
//   with the magic and another version gets error 4.
// - Nothing is answered without the magic (or shorter than a header, or
//   longer than a header and 1200 bytes); nothing is forwarded outside its
//   room; no answer is longer than the datagram that caused it; rooms and
//   clients are bounded (--max-rooms, seven clients a room).
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "net/relay.h"
#include "net/session_transport.h"

struct RelayCoreConfig {
  int MaxRooms = 256;
  uint64_t Seed = 1;  // of the game codes
};

constexpr int RelayRoomClients = 7;
constexpr uint32_t RelayRoomIdleMs = 30000;
constexpr uint32_t RelayClientIdleMs = 60000;
constexpr uint32_t RelayMaxTag = 65535;

// A datagram the relay sends.
struct RelayOutput {
  NetAddress To;
  int Length = 0;
  uint8_t Bytes[NetRelayMaxDatagram];
};

class RelayCore {
 public:
  explicit RelayCore(const RelayCoreConfig& config = {});

  // One datagram from an address at time now (ms): true, and what goes out
  // in out, when it is answered or forwarded.
  bool Handle(const NetAddress& from, const uint8_t* bytes, int length, uint32_t now, RelayOutput* out);
  // Drops the rooms and clients that have been quiet too long.
  void Expire(uint32_t now);

  int RoomCount() const { return int(Rooms.size()); }
  int ClientCount() const;
  // The code of the room an address hosts, or 0; of the room it is in as
  // host or client, or 0; the tag of a client, or 0.
  uint32_t CodeHostedBy(const NetAddress& host) const;
  uint32_t CodeOf(const NetAddress& member) const;
  uint32_t TagOf(const NetAddress& client) const;
  // The tables agree with each other and keep their bounds.
  bool Consistent() const;

 private:
  struct Client {
    NetAddress Address;
    uint32_t Tag;
    uint32_t LastHeard;
  };
  struct Room {
    uint32_t Code;
    NetAddress Host;
    uint32_t LastHeard;  // from the host
    uint32_t NextTag;
    std::vector<Client> Clients;
  };
  // What an address is to the relay: a room's host (tag 0) or a client.
  struct Role {
    uint32_t Code;
    uint32_t Tag;
  };
  static uint64_t Key(const NetAddress& a) { return uint64_t(a.Ip) << 16 | a.Port; }

  bool Open(const NetAddress& from, uint32_t value, uint32_t now, RelayOutput* out);
  bool Forward(const NetAddress& from, uint32_t value, const uint8_t* payload, int length, uint32_t now,
               RelayOutput* out);
  void CloseRoom(uint32_t code);
  void FreeClient(const NetAddress& client);
  uint32_t FreshCode();
  uint32_t TakeTag(Room& room);
  static bool Reply(const NetAddress& to, uint8_t kind, uint32_t value, const uint8_t* payload, int length,
                    RelayOutput* out);

  RelayCoreConfig Config;
  uint64_t RandomState;
  std::unordered_map<uint32_t, Room> Rooms;
  std::unordered_map<uint64_t, Role> Roles;
};
