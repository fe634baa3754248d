/*
 * Keeps two tables that mirror each other: Rooms by game code, and Roles by the sender's packed
 * address, so a datagram's origin alone decides whether it acts as host, client or newcomer.
 * Handle dispatches each datagram; Open and Forward add members to both tables, CloseRoom and
 * FreeClient take them out of both. Handle never ages anything, so the caller must also run Expire
 * at intervals, on the same millisecond clock. Nothing is locked: all calls belong on one thread.
 */
#include "relay_core.h"

#include <cstring>

namespace {

// The unsigned subtraction wraps, so the gap stays right when the 32-bit clock rolls over: now 5
// and then 0xFFFFFFFB give 10. A then slightly ahead of now comes out negative and so counts as
// not idle.
int32_t Elapsed(uint32_t now, uint32_t then) { return int32_t(now - then); }

}  // namespace

RelayCore::RelayCore(const RelayCoreConfig& config) : Config(config), RandomState(config.Seed) {
  if (Config.MaxRooms < 0) Config.MaxRooms = 0;
}

// Returns true in every case, so handlers can pass its result straight on. The payload length is
// not checked here: it fits Bytes because Handle has already bounded the whole datagram.
bool RelayCore::Reply(const NetAddress& to, uint8_t kind, uint32_t value, const uint8_t* payload, int length,
                      RelayOutput* out) {
  out->To = to;
  NetRelay_WriteHeader(kind, value, out->Bytes);
  if (length > 0) std::memcpy(out->Bytes + NetRelayHeaderBytes, payload, size_t(length));
  out->Length = NetRelayHeaderBytes + (length > 0 ? length : 0);
  return true;
}

bool RelayCore::Handle(const NetAddress& from, const uint8_t* bytes, int length, uint32_t now, RelayOutput* out) {
  NetRelayHeader h;
  if (length > NetRelayMaxDatagram || !NetRelay_ReadHeader(bytes, length, &h)) return false;
  // Tested before the kind, so even a leave, which otherwise gets no answer, draws the version
  // error.
  if (h.Version != NetRelayVersion) return Reply(from, RelayKind_Error, RelayError_Version, nullptr, 0, out);
  switch (h.Kind) {
    case RelayKind_Open:
      return Open(from, h.Value, now, out);
    case RelayKind_Forward:
      return Forward(from, h.Value, bytes + NetRelayHeaderBytes, length - NetRelayHeaderBytes, now, out);
    case RelayKind_HostLeaves: {
      auto role = Roles.find(Key(from));
      // The header's value is ignored: the room comes from the sender's address, so a host can
      // close only its own.
      if (role != Roles.end() && role->second.Tag == 0) CloseRoom(role->second.Code);
      return false;
    }
    case RelayKind_ClientLeaves: {
      auto role = Roles.find(Key(from));
      if (role != Roles.end() && role->second.Tag != 0) FreeClient(from);
      return false;
    }
    case RelayKind_Probe:
      return Reply(from, RelayKind_ProbeAnswer, h.Value, nullptr, 0, out);
    default:
      return false;
  }
}

bool RelayCore::Open(const NetAddress& from, uint32_t value, uint32_t now, RelayOutput* out) {
  auto role = Roles.find(Key(from));
  if (role != Roles.end()) {
    if (role->second.Tag == 0) {
      Room& room = Rooms.at(role->second.Code);
      if (value == room.Code) {
        room.LastHeard = now;
        return Reply(from, RelayKind_GameOpen, room.Code, nullptr, 0, out);
      }
      // The code is passed by value and so outlives the room it is read from; role and room dangle
      // after this call and must not be used again.
      CloseRoom(room.Code);
    } else {
      // A client's address now hosts.
      FreeClient(from);
    }
  }
  // Counted after the sender's old room is gone, so at a limit of 256 a host that starts over
  // drops the count to 255 and gets in.
  if (int(Rooms.size()) >= Config.MaxRooms) return Reply(from, RelayKind_Error, RelayError_NoRooms, nullptr, 0, out);
  const uint32_t code = FreshCode();
  Room& room = Rooms[code];
  room.Code = code;
  room.Host = from;
  room.LastHeard = now;
  room.NextTag = 1;
  room.Clients.reserve(RelayRoomClients);
  Roles[Key(from)] = {code, 0};
  return Reply(from, RelayKind_GameOpen, code, nullptr, 0, out);
}

bool RelayCore::Forward(const NetAddress& from, uint32_t value, const uint8_t* payload, int length, uint32_t now,
                        RelayOutput* out) {
  auto role = Roles.find(Key(from));
  if (role != Roles.end() && role->second.Tag == 0) {
    // The host, to one of its clients.
    Room& room = Rooms.at(role->second.Code);
    // Set before the tag is looked up, so a forward to a client that has left still keeps the room
    // alive.
    room.LastHeard = now;
    for (const Client& c : room.Clients)
      if (c.Tag == value) return Reply(c.Address, RelayKind_Forward, room.Code, payload, length, out);
    return false;
  }
  auto found = Rooms.find(value);
  // Comes before any change to the sender's role, so a wrong code leaves a client in its present
  // game.
  if (found == Rooms.end()) return Reply(from, RelayKind_Error, RelayError_NoGame, nullptr, 0, out);
  Room& room = found->second;
  uint32_t tag = 0;
  if (role != Roles.end() && role->second.Code == room.Code) {
    tag = role->second.Tag;
    for (Client& c : room.Clients)
      if (c.Tag == tag) c.LastHeard = now;
  } else {
    if (role != Roles.end()) FreeClient(from);  // it moves to another game
    // A client moving here has already given up its old place, and a full room leaves it in
    // neither game.
    if (int(room.Clients.size()) >= RelayRoomClients)
      return Reply(from, RelayKind_Error, RelayError_GameFull, nullptr, 0, out);
    tag = TakeTag(room);
    room.Clients.push_back({from, tag, now});
    Roles[Key(from)] = {room.Code, tag};
  }
  return Reply(room.Host, RelayKind_Forward, tag, payload, length, out);
}

// Roles go first because their keys are read from the room. Members are not told; a client's next
// forward with this code gets the no-game error.
void RelayCore::CloseRoom(uint32_t code) {
  auto found = Rooms.find(code);
  if (found == Rooms.end()) return;
  for (const Client& c : found->second.Clients) Roles.erase(Key(c.Address));
  Roles.erase(Key(found->second.Host));
  Rooms.erase(found);
}

void RelayCore::FreeClient(const NetAddress& client) {
  auto role = Roles.find(Key(client));
  if (role == Roles.end() || role->second.Tag == 0) return;
  auto room = Rooms.find(role->second.Code);
  if (room != Rooms.end()) {
    std::vector<Client>& clients = room->second.Clients;
    for (size_t i = 0; i < clients.size(); ++i)
      if (clients[i].Tag == role->second.Tag) {
        clients.erase(clients.begin() + long(i));
        break;
      }
  }
  // Last, because the loop above still reads the tag through this iterator.
  Roles.erase(role);
}

uint32_t RelayCore::FreshCode() {
  for (;;) {
    // splitmix64
    uint64_t z = (RandomState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The added 1 keeps 0 free, which CodeOf and CodeHostedBy return for no room.
    const uint32_t code = uint32_t(z % NetMaxGameCode) + 1;
    if (!Rooms.count(code)) return code;
  }
}

// NextTag moves on even past a tag in use. With clients 1 and 2 and NextTag 65535, the calls give
// 65535, then 3. It ends because a room holds far fewer clients than there are tags.
uint32_t RelayCore::TakeTag(Room& room) {
  for (;;) {
    const uint32_t tag = room.NextTag;
    room.NextTag = tag >= RelayMaxTag ? 1 : tag + 1;
    bool used = false;
    for (const Client& c : room.Clients) used = used || c.Tag == tag;
    if (!used) return tag;
  }
}

void RelayCore::Expire(uint32_t now) {
  // Collected first and removed after the loop, since CloseRoom and FreeClient erase from the
  // containers being walked.
  std::vector<uint32_t> quietRooms;
  std::vector<NetAddress> quietClients;
  for (const auto& [code, room] : Rooms) {
    if (Elapsed(now, room.LastHeard) >= int32_t(RelayRoomIdleMs)) {
      quietRooms.push_back(code);
      continue;
    }
    for (const Client& c : room.Clients)
      if (Elapsed(now, c.LastHeard) >= int32_t(RelayClientIdleMs)) quietClients.push_back(c.Address);
  }
  for (uint32_t code : quietRooms) CloseRoom(code);
  for (const NetAddress& a : quietClients) FreeClient(a);
}

int RelayCore::ClientCount() const {
  int n = 0;
  for (const auto& entry : Rooms) n += int(entry.second.Clients.size());
  return n;
}

uint32_t RelayCore::CodeHostedBy(const NetAddress& host) const {
  auto role = Roles.find(Key(host));
  return role != Roles.end() && role->second.Tag == 0 ? role->second.Code : 0;
}

uint32_t RelayCore::CodeOf(const NetAddress& member) const {
  auto role = Roles.find(Key(member));
  return role != Roles.end() ? role->second.Code : 0;
}

// A host and an unknown address both give 0; CodeOf tells them apart.
uint32_t RelayCore::TagOf(const NetAddress& client) const {
  auto role = Roles.find(Key(client));
  return role != Roles.end() ? role->second.Tag : 0;
}

bool RelayCore::Consistent() const {
  if (int(Rooms.size()) > Config.MaxRooms) return false;
  size_t roles = 0;
  for (const auto& [code, room] : Rooms) {
    if (code != room.Code || code < 1 || code > NetMaxGameCode) return false;
    if (room.Clients.size() > size_t(RelayRoomClients)) return false;
    auto host = Roles.find(Key(room.Host));
    if (host == Roles.end() || host->second.Code != code || host->second.Tag != 0) return false;
    ++roles;
    for (const Client& c : room.Clients) {
      for (const Client& other : room.Clients)
        if (&other != &c && other.Tag == c.Tag) return false;
      auto role = Roles.find(Key(c.Address));
      if (c.Tag < 1 || c.Tag > RelayMaxTag || role == Roles.end() || role->second.Code != code ||
          role->second.Tag != c.Tag)
        return false;
      ++roles;
    }
  }
  // The loops prove that each member has its own matching role; equal counts then rule out
  // leftover roles. Two rooms with three clients and one make 6, so a seventh role fails.
  return roles == Roles.size();
}
