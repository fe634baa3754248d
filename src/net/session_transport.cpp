/*
 * Carries datagrams for the session through one non-blocking socket interface with three
 * implementations: POSIX UDP, queues inside the process, and a wrapper that loses, duplicates,
 * delays and reorders what another network sends. A network object opens sockets, and the caller
 * then sends and receives on them, with -1 from Receive meaning nothing to hand out. Addresses and
 * ports are in host byte order except where they meet the system calls. The in-memory and lossy
 * sockets point back to the network that opened them, so that network must outlive them or they
 * must be closed first.
 */
#include "net/session_transport.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "platform/sdl_layer.h"

void NetIp_Format(uint32_t ip, char out[16]) {
  std::snprintf(out, 16, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
}

bool NetIp_Parse(const char* text, uint32_t* ip) {
  in_addr a;
  if (!text || inet_pton(AF_INET, text, &a) != 1) return false;
  *ip = ntohl(a.s_addr);
  return true;
}

// ------------------------------------------------------------------ POSIX

namespace {

// Owns one non-blocking descriptor, with Fd at -1 once closed. Both directions save system calls:
// sends made inside a batch are held and go out together, and one receive call fills an inbox that
// later Receive calls empty.
class PosixSocket : public DatagramSocket {
 public:
  PosixSocket(int fd, uint16_t port) : Fd(fd), Port(port) {}
  ~PosixSocket() override { Close(); }

  bool SendTo(const NetAddress& to, const void* data, size_t length) override {
    if (Fd < 0) return false;
    const sockaddr_in sa = SocketAddress(to);
    if (BatchDepth > 0) {
      const uint8_t* bytes = static_cast<const uint8_t*>(data);
      // Records an offset instead of a pointer because HeldBytes may move as it grows. It is taken
      // before the insert: after a first datagram of 100 bytes, the second starts at 100. The
      // bytes are copied, so the caller may reuse its buffer, and true here means held, not sent.
      Held.push_back({sa, HeldBytes.size(), length});
      HeldBytes.insert(HeldBytes.end(), bytes, bytes + length);
      return true;
    }
    ssize_t sent;
    // Only an interrupted call is retried. A full send buffer makes the non-blocking call fail,
    // and the caller gets false.
    do {
      sent = sendto(Fd, data, length, 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    } while (sent < 0 && errno == EINTR);
    return sent == ssize_t(length);
  }

  void BeginBatch() override { ++BatchDepth; }

  void EndBatch() override {
    // Batches nest, and only the outermost end sends. An end without a begin is ignored.
    if (BatchDepth > 0 && --BatchDepth == 0) SendHeld();
  }

  // Hands out the inbox one datagram at a time and asks the system only when it is used up. With 5
  // datagrams pending, the first call takes all 5, the next four come from memory, the sixth
  // returns -1 without a system call, and the seventh looks again.
  int Receive(void* buffer, size_t capacity, NetAddress* from) override {
    if (Fd < 0) return -1;
    if (NextTaken == Taken) {
      if (Drained) {
        Drained = false;
        return -1;
      }
      if (!TakePending()) return -1;
    }
    const TakenDatagram& d = Inbox[NextTaken++];
    // A datagram longer than capacity loses its tail, and the returned length is the cut one. An
    // empty datagram returns 0, which is distinct from the -1 for none.
    const size_t n = std::min(capacity, d.Length);
    if (n) std::memcpy(buffer, Slot(NextTaken - 1), n);
    if (from) *from = {ntohl(d.From.sin_addr.s_addr), ntohs(d.From.sin_port)};
    return int(n);
  }

  uint16_t BoundPort() const override { return Port; }

  bool AllowBroadcast() override {
    int on = 1;
    return Fd >= 0 && setsockopt(Fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
  }

  void Close() override {
    if (Fd < 0) return;
    // Held sends go out while the descriptor is still open, even in the middle of a batch.
    // Received datagrams not yet handed out are dropped.
    SendHeld();
    close(Fd);
    Fd = -1;
    NextTaken = Taken = 0;
    Drained = false;
  }

 private:
  // Every datagram UDP over IPv4 can carry fits a slot whole, so a datagram
  // is cut only to the capacity of the Receive that hands it out.
  static constexpr size_t SlotBytes = 65536;
  // The inbox takes 32 * 65536 bytes, 2 MiB for each socket that receives.
  static constexpr int InboxSlots = 32;

  struct HeldDatagram {
    sockaddr_in To;
    size_t Offset, Length;
  };
  struct TakenDatagram {
    sockaddr_in From;
    size_t Length;
  };

  static sockaddr_in SocketAddress(const NetAddress& to) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(to.Port);
    sa.sin_addr.s_addr = htonl(to.Ip);
    return sa;
  }

  uint8_t* Slot(int i) { return InboxBytes.get() + size_t(i) * SlotBytes; }

  // Sends what the batch held, in order. A datagram the system refuses is
  // passed over and the rest still go, as separate sends would have it.
  void SendHeld() {
    // Bounds the header arrays on the stack: 150 held datagrams go as 64, 64 and 22 when the
    // system takes them all.
    constexpr size_t Chunk = 64;
    mmsghdr messages[Chunk];
    iovec parts[Chunk];
    size_t at = 0;
    while (at < Held.size() && Fd >= 0) {
      const size_t n = std::min(Chunk, Held.size() - at);
      for (size_t i = 0; i < n; ++i) {
        HeldDatagram& h = Held[at + i];
        // Pointers into HeldBytes are formed only now, when no further datagram can be appended
        // and move the storage.
        parts[i] = {HeldBytes.data() + h.Offset, h.Length};
        messages[i] = {};
        messages[i].msg_hdr.msg_name = &h.To;
        messages[i].msg_hdr.msg_namelen = sizeof h.To;
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
      }
      // May accept fewer than asked. The next round then starts at the first one not accepted, and
      // if that is refused outright the call returns -1 and the loop steps over it. An interrupted
      // call repeats with the same position.
      const int sent = sendmmsg(Fd, messages, unsigned(n), 0);
      if (sent > 0)
        at += size_t(sent);
      else if (!(sent < 0 && errno == EINTR))
        ++at;  // the first one was refused
    }
    Held.clear();
    HeldBytes.clear();
  }

  // Takes every pending datagram the inbox holds room for; false when none is pending.
  bool TakePending() {
    // Overwrites the inbox, so it may only be called once the datagrams taken before were handed
    // out.
    NextTaken = Taken = 0;
    // Allocated on the first receive, so a socket that only sends never pays for it. If memory is
    // short the caller sees nothing pending, and a later call tries again.
    if (!InboxBytes) InboxBytes.reset(new (std::nothrow) uint8_t[SlotBytes * InboxSlots]);
    if (!InboxBytes) return false;
    mmsghdr messages[InboxSlots];
    iovec parts[InboxSlots];
    for (int i = 0; i < InboxSlots; ++i) {
      parts[i] = {Slot(i), SlotBytes};
      messages[i] = {};
      messages[i].msg_hdr.msg_name = &Inbox[i].From;
      messages[i].msg_hdr.msg_namelen = sizeof Inbox[i].From;
      messages[i].msg_hdr.msg_iov = &parts[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    for (int errors = 0;;) {
      const int got = recvmmsg(Fd, messages, InboxSlots, 0, nullptr);
      if (got > 0) {
        for (int i = 0; i < got; ++i) Inbox[i].Length = messages[i].msg_len;
        Taken = got;
        // A full inbox may have left more waiting, so only a short count lets the next empty
        // Receive skip the system call.
        Drained = got < InboxSlots;
        return true;
      }
      if (got == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return false;
      // A refused earlier send (or a batch's send refused part-way) is
      // reported on a later receive; it says nothing about the datagrams
      // still waiting.
      if (errno != EINTR && ++errors > 4) return false;
    }
  }

  int Fd;
  uint16_t Port;
  int BatchDepth = 0;
  std::vector<HeldDatagram> Held;
  std::vector<uint8_t> HeldBytes;
  std::unique_ptr<uint8_t[]> InboxBytes;
  TakenDatagram Inbox[InboxSlots] = {};
  int Taken = 0, NextTaken = 0;
  // The last look took all that was pending.
  bool Drained = false;
};

}  // namespace

std::unique_ptr<DatagramSocket> PosixUdpNetwork::Open(uint16_t port, const NetSocketOptions& options) {
  // Non-blocking, so that neither Receive nor a send can stall the caller; close-on-exec keeps the
  // descriptor out of programs this process starts.
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  int on = 1;
  // Has to come before bind, which is where address reuse is decided.
  bool ok = !options.ReuseAddress || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
  if (ok && options.ReceiveBufferBytes > 0) {
    // The system may grant less than asked; that is not a failure.
    int size = options.ReceiveBufferBytes;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(BindIp);
  ok = ok && bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  socklen_t len = sizeof sa;
  // Reads back the bound address, since with port 0 the system picks the port and BoundPort must
  // report the real one.
  ok = ok && getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0;
  std::unique_ptr<DatagramSocket> socket;
  if (ok) socket.reset(new (std::nothrow) PosixSocket(fd, ntohs(sa.sin_port)));
  // The descriptor belongs to the PosixSocket once that exists. On any earlier failure, or when
  // the allocation fails, it is closed here.
  if (!socket) close(fd);
  return socket;
}

std::vector<uint32_t> NetDirectedBroadcasts(const ifaddrs* list) {
  std::vector<uint32_t> out;
  for (const ifaddrs* i = list; i && int(out.size()) < NetMaxInterfaces; i = i->ifa_next) {
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    // An interface entry may come without an address or a netmask, so both pointers are tested
    // before use.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask) continue;
    const uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    const uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
    if (address != 0) out.push_back(address | ~mask);
  }
  return out;
}

std::vector<uint32_t> PosixUdpNetwork::DirectedBroadcasts() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::vector<uint32_t> out = NetDirectedBroadcasts(list);
  freeifaddrs(list);
  return out;
}

// Cut to 32 bits, so it wraps after about 49.7 days. Times must be compared by their difference,
// as LossyNetwork::Release does.
uint32_t PlatformNetClock::NowMs() { return uint32_t(Sdl_GetTicks()); }

// ----------------------------------------------------------------- memory

struct MemoryNetwork::Endpoint {
  NetAddress Address;
  bool ReuseAddress = false;
  struct Datagram {
    NetAddress From;
    std::vector<uint8_t> Bytes;
  };
  std::deque<Datagram> Queue;
};

class MemoryNetwork::MachineNetwork : public DatagramNetwork {
 public:
  MachineNetwork(MemoryNetwork& owner, uint32_t ip) : Owner(owner), Ip(ip) {}
  std::unique_ptr<DatagramSocket> Open(uint16_t port, const NetSocketOptions& options = {}) override;

  MemoryNetwork& Owner;
  uint32_t Ip;
  // Counted per machine, so two machines can each hand out the same port number.
  uint16_t NextEphemeral = 49152;
};

class MemoryNetwork::Socket : public DatagramSocket {
 public:
  Socket(MemoryNetwork& owner, const NetAddress& address, bool reuse) : Owner(&owner) {
    End.Address = address;
    End.ReuseAddress = reuse;
    // Registers the address of a member, so the socket must stay where it was built until Close
    // takes the entry out.
    Owner->Bound.push_back(&End);
  }
  ~Socket() override { Close(); }

  bool SendTo(const NetAddress& to, const void* data, size_t length) override {
    if (!Owner) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (to.Ip == NetBroadcastIp) {
      if (!Broadcast) return false;
      // Reaches matching ports on all machines of this network, the sender's own socket included
      // if it is bound to that port.
      for (Endpoint* e : Owner->Bound)
        if (e->Address.Port == to.Port) e->Queue.push_back({End.Address, {bytes, bytes + length}});
      return true;
    }
    NetAddress target = to;
    // Loopback becomes the sender's own machine address, because endpoints are matched by exact
    // address and port.
    if (target.Ip == NetLoopbackIp) target.Ip = End.Address.Ip;
    // Of sockets sharing an address, the last one bound takes the datagram.
    for (auto it = Owner->Bound.rbegin(); it != Owner->Bound.rend(); ++it)
      if ((*it)->Address == target) {
        (*it)->Queue.push_back({End.Address, {bytes, bytes + length}});
        break;
      }
    // True even when nobody is bound at the target: as with UDP, the sender does not learn that
    // nothing arrived.
    return true;
  }

  int Receive(void* buffer, size_t capacity, NetAddress* from) override {
    if (!Owner || End.Queue.empty()) return -1;
    Endpoint::Datagram& d = End.Queue.front();
    size_t n = std::min(capacity, d.Bytes.size());
    if (n) std::memcpy(buffer, d.Bytes.data(), n);
    if (from) *from = d.From;
    End.Queue.pop_front();
    return int(n);
  }

  uint16_t BoundPort() const override { return End.Address.Port; }

  bool AllowBroadcast() override {
    Broadcast = Owner != nullptr;
    return Broadcast;
  }

  void Close() override {
    if (!Owner) return;
    auto& bound = Owner->Bound;
    // The list entry must go before End is destroyed, or later sends would follow a dangling
    // pointer.
    bound.erase(std::remove(bound.begin(), bound.end(), &End), bound.end());
    End.Queue.clear();
    Owner = nullptr;
  }

 private:
  MemoryNetwork* Owner;
  Endpoint End;
  bool Broadcast = false;
};

std::unique_ptr<DatagramSocket> MemoryNetwork::MachineNetwork::Open(uint16_t port, const NetSocketOptions& options) {
  // Two sockets may share a port on one machine only if both asked for reuse; one request alone is
  // not enough.
  auto inUse = [&](uint16_t p, bool reuse) {
    for (const Endpoint* e : Owner.Bound)
      if (e->Address.Ip == Ip && e->Address.Port == p && !(reuse && e->ReuseAddress)) return true;
    return false;
  };
  if (port == 0) {
    // 49152 to 65535 is 16384 ports, so each is tried at most once. The loop ends on a free port
    // or with all of them taken, and the test after it tells which.
    for (int tries = 0; tries < 16384 && (port == 0 || inUse(port, false)); ++tries) {
      port = NextEphemeral;
      NextEphemeral = NextEphemeral == 65535 ? 49152 : NextEphemeral + 1;
    }
    if (inUse(port, false)) return nullptr;
  } else if (inUse(port, options.ReuseAddress)) {
    return nullptr;
  }
  return std::unique_ptr<DatagramSocket>(new Socket(Owner, {Ip, port}, options.ReuseAddress));
}

MemoryNetwork::MemoryNetwork() = default;
// Defined after MachineNetwork because deleting the owned machines needs the complete type.
MemoryNetwork::~MemoryNetwork() = default;

// Creates the machine on first use and returns the same one afterwards. The reference stays valid
// as Machines grows, since the vector holds pointers to separately allocated objects.
DatagramNetwork& MemoryNetwork::Machine(uint32_t ip) {
  for (auto& m : Machines)
    if (m->Ip == ip) return *m;
  Machines.push_back(std::make_unique<MachineNetwork>(*this, ip));
  return *Machines.back();
}

size_t MemoryNetwork::Pending() const {
  size_t n = 0;
  for (const Endpoint* e : Bound) n += e->Queue.size();
  return n;
}

// ------------------------------------------------------------------ lossy

class LossyNetwork::Socket : public DatagramSocket {
 public:
  Socket(LossyNetwork& owner, std::unique_ptr<DatagramSocket> inner) : Owner(&owner), Inner(std::move(inner)) {}
  ~Socket() override { Close(); }

  bool SendTo(const NetAddress& to, const void* data, size_t length) override {
    if (!Owner) return false;
    Owner->Hold(this, to, data, length);
    // Lets a datagram with no delay leave within the same call. The result is true even if the
    // datagram was chosen to be lost.
    Owner->Release();
    return true;
  }
  int Receive(void* buffer, size_t capacity, NetAddress* from) override {
    if (!Owner) return -1;
    Owner->Release();
    return Inner->Receive(buffer, capacity, from);
  }
  uint16_t BoundPort() const override { return Inner ? Inner->BoundPort() : 0; }
  bool AllowBroadcast() override { return Inner && Inner->AllowBroadcast(); }
  void Close() override {
    if (!Owner) return;
    // Held datagrams point at this socket, so they must go before it does; those not yet due are
    // never sent.
    Owner->Forget(this);
    Owner = nullptr;
    Inner.reset();
  }

  LossyNetwork* Owner;
  std::unique_ptr<DatagramSocket> Inner;
};

LossyNetwork::LossyNetwork(DatagramNetwork& inner, NetClock& clock, const LossSettings& settings, uint64_t seed)
    : Inner(inner), Clock(clock), Settings(settings), State(seed) {
  // A window of at least 1 and a maximum delay no lower than the minimum keep the ranges passed to
  // Random valid.
  if (Settings.ReorderWindow < 1) Settings.ReorderWindow = 1;
  if (Settings.MaxDelayMs < Settings.MinDelayMs) Settings.MaxDelayMs = Settings.MinDelayMs;
}

LossyNetwork::~LossyNetwork() = default;

std::unique_ptr<DatagramSocket> LossyNetwork::Open(uint16_t port, const NetSocketOptions& options) {
  std::unique_ptr<DatagramSocket> inner = Inner.Open(port, options);
  if (!inner) return nullptr;
  return std::unique_ptr<DatagramSocket>(new Socket(*this, std::move(inner)));
}

uint32_t LossyNetwork::Random(uint32_t bound) {
  // splitmix64: the same seed gives the same run on every machine.
  uint64_t z = (State += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // A bound of 0 returns 0 but still advances the state, so the sequence depends only on the
  // number of draws.
  return bound ? uint32_t(z % bound) : 0;
}

void LossyNetwork::Hold(Socket* from, const NetAddress& to, const void* data, size_t length) {
  // Random(100) gives 0 to 99, so 0 percent never loses, 100 always does, and 10 loses on 0 to 9.
  if (Random(100) < uint32_t(Settings.LossPercent)) {
    ++Lost;
    return;
  }
  int copies = 1;
  if (Random(100) < uint32_t(Settings.DuplicatePercent)) {
    copies = 2;
    ++Duplicated;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint32_t now = Clock.NowMs();
  for (int c = 0; c < copies; ++c) {
    // Both ends are included: 20 and 50 draw from Random(31), giving 20 to 50 ms. Copies of a
    // duplicate draw separately and can arrive well apart.
    uint32_t delay = Settings.MinDelayMs + Random(Settings.MaxDelayMs - Settings.MinDelayMs + 1);
    HeldDatagrams.push_back({from, to, now + delay, {bytes, bytes + length}});
  }
}

void LossyNetwork::Release() {
  // Stops a nested call from working on the list while the outer one is still walking it by index.
  if (Releasing) return;
  Releasing = true;
  uint32_t now = Clock.NowMs();
  std::vector<size_t> due;
  // The signed difference survives the clock's wrap: with now at 0xFFFFFFF0 and Due at 0x10 it is
  // -32, so the datagram is not yet due.
  for (size_t i = 0; i < HeldDatagrams.size(); ++i)
    if (int32_t(now - HeldDatagrams[i].Due) >= 0) due.push_back(i);
  std::vector<bool> sent(HeldDatagrams.size(), false);
  while (!due.empty()) {
    // Picks among the oldest few still due. With a window of 3 and four due, the fourth cannot go
    // first; a window of 1 keeps the order in which they were held.
    size_t pick = Random(uint32_t(std::min<size_t>(due.size(), size_t(Settings.ReorderWindow))));
    HeldDatagram& d = HeldDatagrams[due[pick]];
    if (d.From && d.From->Inner) d.From->Inner->SendTo(d.To, d.Bytes.data(), d.Bytes.size());
    // Counts datagrams passed on, whether or not the inner socket accepted them.
    ++Delivered;
    sent[due[pick]] = true;
    due.erase(due.begin() + long(pick));
  }
  // Unsent entries are closed up in their old order only after the sending, because due holds
  // indices that an earlier removal would shift.
  size_t k = 0;
  for (size_t i = 0; i < HeldDatagrams.size(); ++i)
    if (!sent[i]) {
      if (k != i) HeldDatagrams[k] = std::move(HeldDatagrams[i]);
      ++k;
    }
  HeldDatagrams.resize(k);
  Releasing = false;
}

void LossyNetwork::Forget(Socket* socket) {
  for (HeldDatagram& d : HeldDatagrams)
    if (d.From == socket) d.From = nullptr;
  HeldDatagrams.erase(std::remove_if(HeldDatagrams.begin(), HeldDatagrams.end(),
                                     [](const HeldDatagram& d) { return d.From == nullptr; }),
                      HeldDatagrams.end());
}
