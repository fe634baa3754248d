#pragma once
// Helpers for the session tests: sessions of one process over a
// MemoryNetwork (optionally lossy) and a ManualClock, crafted datagrams,
// and captures of what sessions print.
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "net/session.h"
#include "net/session_transport.h"

namespace kez_test {

// The lines a session prints (through its Printer), without their newlines.
class LineCapture {
 public:
  std::function<void(const char*)> Sink();
  const std::vector<std::string>& Lines() const { return Lines_; }
  bool Has(const std::string& line) const;
  void Clear() { Lines_.clear(); }

 private:
  std::vector<std::string> Lines_;
  std::string Partial_;
};

// What the process writes to standard error while the capture lives.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  // Ends the capture and answers what was written.
  std::string Text();

 private:
  int Saved_ = -1;
  std::FILE* File_ = nullptr;
  std::string Text_;
};

// A datagram laid out byte by byte, apart from the session's own writer.
std::string DatagramBytes(uint8_t kind, uint8_t flags, int32_t a, uint32_t b, int32_t sender, int32_t addressee,
                          const std::string& payload = "");
// Little-endian 32-bit words.
std::string Words(std::initializer_list<int32_t> words);

struct ReceivedMessage {
  DPID Sender;
  DPID Addressee;
  bool System;
  std::string Bytes;
};
// Takes every message waiting in the session's incoming queue.
std::vector<ReceivedMessage> DrainIncoming(NetSession& session);
// The messages of a drain that are not system messages.
std::vector<ReceivedMessage> GameMessages(const std::vector<ReceivedMessage>& messages);

// A bare socket on a machine of the network, for sending crafted datagrams
// and reading what a session sends.
class RawPeer {
 public:
  RawPeer(MemoryNetwork& network, uint32_t ip, uint16_t port = 0);
  NetAddress Address() const { return {Ip_, Socket_->BoundPort()}; }
  void Send(const NetAddress& to, const std::string& bytes);
  // Every datagram waiting, oldest first.
  std::vector<std::string> ReceiveAll();

 private:
  uint32_t Ip_;
  std::unique_ptr<DatagramSocket> Socket_;
};

// One session whose only peer is a RawPeer, so a test sees every byte the
// session sends and crafts every byte it reads. As a host, the raw peer has
// joined as DPID 2; as a client, the raw peer is its host and the session
// has been welcomed as DPID 2.
class RawLink {
 public:
  enum Role { AsHost, AsClient };
  explicit RawLink(Role role, uint32_t clockStart = 0);

  NetSessionPeer& Peer() { return *Session.Peers[0]; }
  NetAddress SessionAddress() const { return {SessionIp, Session.GameSocket->BoundPort()}; }
  // The raw peer sends bytes to the session.
  void Send(const std::string& bytes) { Raw.Send(SessionAddress(), bytes); }
  // What the session sent to the raw peer since the last call.
  std::vector<std::string> Sent() { return Raw.ReceiveAll(); }
  // The session reads, then keeps up its peers.
  void Poll();
  void Step(uint32_t ms);

  static constexpr uint32_t SessionIp = 0x0A000001;
  static constexpr uint32_t RawIp = 0x0A000009;
  ManualClock Clock;
  MemoryNetwork Network;
  RawPeer Raw;
  LineCapture Lines;
  NetSession Session;
};

// A socket factory over another that notes every datagram its sockets send
// and every socket it opens, and reports the directed broadcast addresses
// a test gives it. Broadcasts reach only the in-memory network below.
class CaptureNetwork : public DatagramNetwork {
 public:
  explicit CaptureNetwork(DatagramNetwork& inner) : Inner_(inner) {}
  std::unique_ptr<DatagramSocket> Open(uint16_t port, const NetSocketOptions& options = {}) override;
  std::vector<uint32_t> DirectedBroadcasts() override { return Broadcasts; }

  struct Datagram {
    NetAddress To;
    std::string Bytes;
  };
  std::vector<Datagram> Sent;
  std::vector<NetSocketOptions> Opened;
  std::vector<uint32_t> Broadcasts;
  // Sockets opened and not yet closed.
  int OpenSockets = 0;

 private:
  class Socket;
  DatagramNetwork& Inner_;
};

// Machine addresses of a SessionGroup: the host, then each client.
constexpr uint32_t TestHostIp = 0x0A000001;  // 10.0.0.1
inline uint32_t TestClientIp(int i) { return TestHostIp + 1 + uint32_t(i); }

// A hosting session and its clients on one MemoryNetwork and one clock,
// each machine optionally behind a LossyNetwork of its own.
class SessionGroup {
 public:
  explicit SessionGroup(int clients, uint32_t clockStart = 0, const LossSettings* loss = nullptr,
                        uint64_t seed = 1);
  ~SessionGroup();

  NetSession& Host() { return *Host_; }
  NetSession& Client(int i) { return *Clients_[size_t(i)]; }
  LineCapture& HostLines() { return Lines_[0]; }
  LineCapture& ClientLines(int i) { return Lines_[size_t(i) + 1]; }
  NetAddress HostAddress() const;
  // Sends client i's join request as a joining client does (its name, at
  // most 12 bytes).
  void RequestJoin(int i, const std::string& name);
  // Joins every client in turn (resending the request every 250 ms while
  // no welcome came); false when one was not welcomed within 5 s.
  bool JoinAll();
  // One poll of every session: read, then upkeep.
  void Poll();
  // The clock moves on by ms, then every session polls.
  void Step(uint32_t ms);

  ManualClock Clock;
  MemoryNetwork Network;

 private:
  DatagramNetwork& MachineNetwork(int machine);
  std::vector<std::unique_ptr<LossyNetwork>> Lossy_;
  std::deque<LineCapture> Lines_;
  std::unique_ptr<NetSession> Host_;
  std::vector<std::unique_ptr<NetSession>> Clients_;
};

}  // namespace kez_test
