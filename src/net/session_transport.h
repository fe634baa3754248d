#pragma once
// What the session layer needs of the machine: datagram sockets from a
// socket factory, and a millisecond clock. The game runs over POSIX UDP and
// the platform's tick; sessions of one process meet over a MemoryNetwork,
// and a LossyNetwork in front of either loses, repeats, reorders and delays
// what is sent, against whichever clock the sessions use.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// An IPv4 address and UDP port, both in host byte order. Address 0 names a
// peer reached through the relay.
struct NetAddress {
  uint32_t Ip = 0;
  uint16_t Port = 0;
  friend bool operator==(const NetAddress&, const NetAddress&) = default;
};

constexpr uint32_t NetLoopbackIp = 0x7F000001;   // 127.0.0.1
constexpr uint32_t NetBroadcastIp = 0xFFFFFFFF;  // 255.255.255.255

// The dotted form of an address ("192.168.0.7"); out holds 16 bytes.
void NetIp_Format(uint32_t ip, char out[16]);
// Reads a dotted IPv4 address (four decimal numbers 0..255, nothing else).
bool NetIp_Parse(const char* text, uint32_t* ip);

class DatagramSocket {
 public:
  virtual ~DatagramSocket() = default;
  // Sends one datagram; false when the system refused it (nothing is retried).
  // Inside a batch the datagram is only queued (and true returned).
  virtual bool SendTo(const NetAddress& to, const void* data, size_t length) = 0;
  // Between BeginBatch and the matching EndBatch (they nest) a socket may
  // hold its sends and hand them to the system together when the outermost
  // batch ends, in the order they were made: the same datagrams, fewer system
  // calls. Closing the socket sends what is held first. A socket that does
  // not batch sends each at once.
  virtual void BeginBatch() {}
  virtual void EndBatch() {}
  // Takes the next pending datagram into buffer: the bytes read (a datagram
  // longer than capacity is cut to capacity), or -1 when none is pending.
  // Having handed out the last of a look that found fewer than it could
  // take, a socket may answer -1 once without looking again: a loop that
  // reads until -1 costs one look, not two. The call after looks again.
  virtual int Receive(void* buffer, size_t capacity, NetAddress* from) = 0;
  // The port the socket is bound to.
  virtual uint16_t BoundPort() const = 0;
  // Allows sends to broadcast addresses; false when refused.
  virtual bool AllowBroadcast() = 0;
  // Closes the socket at once (the destructor does too); later calls fail.
  virtual void Close() = 0;
};

struct NetSocketOptions {
  bool ReuseAddress = false;
  int ReceiveBufferBytes = 0;  // 0 keeps the system's size
};

// The socket factory.
class DatagramNetwork {
 public:
  virtual ~DatagramNetwork() = default;
  // A socket bound to port (0: any free port); null when it cannot be made.
  virtual std::unique_ptr<DatagramSocket> Open(uint16_t port, const NetSocketOptions& options = {}) = 0;
  // The directed broadcast address of each local interface that is up, is
  // not a loopback and has an IPv4 address (at most 32); none by default.
  virtual std::vector<uint32_t> DirectedBroadcasts() { return {}; }
};

constexpr int NetMaxInterfaces = 32;

struct ifaddrs;
// The directed broadcast addresses (address | ~mask) of an interface list as
// getifaddrs reports it: interfaces that are up, not loopbacks, with a
// non-zero IPv4 address; at most 32.
std::vector<uint32_t> NetDirectedBroadcasts(const ifaddrs* list);

class NetClock {
 public:
  virtual ~NetClock() = default;
  // Milliseconds; only differences (modulo 2^32) mean anything.
  virtual uint32_t NowMs() = 0;
};

// ------------------------------------------------------------------ POSIX

// Non-blocking UDP sockets bound to bindIp (0: every local address); a
// receive that reports a refused earlier send is passed over. Batched sends
// go out through sendmmsg, and receives take what is pending through
// recvmmsg, handing it out one datagram a call.
class PosixUdpNetwork : public DatagramNetwork {
 public:
  explicit PosixUdpNetwork(uint32_t bindIp = 0) : BindIp(bindIp) {}
  std::unique_ptr<DatagramSocket> Open(uint16_t port, const NetSocketOptions& options = {}) override;
  std::vector<uint32_t> DirectedBroadcasts() override;

 private:
  uint32_t BindIp;
};

// The platform's millisecond tick, cut to 32 bits.
class PlatformNetClock : public NetClock {
 public:
  uint32_t NowMs() override;
};

// A clock that moves only when told to.
class ManualClock : public NetClock {
 public:
  explicit ManualClock(uint32_t start = 0) : Now(start) {}
  uint32_t NowMs() override { return Now; }
  void Advance(uint32_t ms) { Now += ms; }
  uint32_t Now;
};

// ----------------------------------------------------------------- memory

// Machines of one process exchanging datagrams through queues. Each machine
// has an address of its own; a send to 127.0.0.1 stays on the sending
// machine, one to 255.255.255.255 (allowed by AllowBroadcast) reaches every
// socket bound to its port. A send to an address nobody is bound to is lost,
// as UDP's are. The network must outlive its sockets.
class MemoryNetwork {
 public:
  MemoryNetwork();
  ~MemoryNetwork();
  MemoryNetwork(const MemoryNetwork&) = delete;
  MemoryNetwork& operator=(const MemoryNetwork&) = delete;

  // The socket factory of the machine at ip (made on first use).
  DatagramNetwork& Machine(uint32_t ip);
  // Datagrams sent and not yet received, over every socket.
  size_t Pending() const;

  struct Endpoint;
  class MachineNetwork;
  class Socket;

 private:
  std::vector<std::unique_ptr<MachineNetwork>> Machines;
  std::vector<Endpoint*> Bound;
};

// ------------------------------------------------------------------ lossy

struct LossSettings {
  int LossPercent = 0;       // each datagram sent is lost with this chance
  int DuplicatePercent = 0;  // each one kept is sent twice with this chance
  int ReorderWindow = 1;     // a due datagram may be overtaken by up to this many - 1 later due ones
  uint32_t MinDelayMs = 0;   // each copy waits a delay drawn from MinDelayMs..MaxDelayMs
  uint32_t MaxDelayMs = 0;
};

// A decorator over another socket factory. What its sockets send is held
// here and handed to the inner socket once its delay has passed on the
// clock; every send or receive on any of its sockets (or Release) hands over
// what is due, in a shuffled order bounded by the reorder window. One seed
// gives one run.
class LossyNetwork : public DatagramNetwork {
 public:
  LossyNetwork(DatagramNetwork& inner, NetClock& clock, const LossSettings& settings, uint64_t seed);
  ~LossyNetwork() override;
  std::unique_ptr<DatagramSocket> Open(uint16_t port, const NetSocketOptions& options = {}) override;
  std::vector<uint32_t> DirectedBroadcasts() override { return Inner.DirectedBroadcasts(); }

  // Hands every held datagram whose time has come to its socket.
  void Release();
  size_t Held() const { return HeldDatagrams.size(); }
  uint64_t Lost = 0, Duplicated = 0, Delivered = 0;

  class Socket;

 private:
  struct HeldDatagram {
    Socket* From;
    NetAddress To;
    uint32_t Due;
    std::vector<uint8_t> Bytes;
  };
  uint32_t Random(uint32_t bound);
  void Hold(Socket* from, const NetAddress& to, const void* data, size_t length);
  void Forget(Socket* socket);

  DatagramNetwork& Inner;
  NetClock& Clock;
  LossSettings Settings;
  uint64_t State;
  std::vector<HeldDatagram> HeldDatagrams;
  bool Releasing = false;
};
