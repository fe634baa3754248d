/*
 * Builds the sessions, sockets and crafted datagrams the session tests run on, all in one process
 * and on a clock that moves only when told. RawLink pairs one session with a bare socket, so a
 * test writes and reads the raw bytes, while SessionGroup runs a host and real clients against
 * each other. Nothing runs in the background: datagrams are read and peers serviced only inside a
 * poll, so a test sends, steps the clock and then drains what arrived. Sessions print into
 * LineCapture objects, which must outlive them.
 */
#include "net_test_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace kez_test {

// The returned function keeps a pointer to this capture, so the capture must neither move nor die
// while a session prints through it. Text is held until its newline comes: "ab" and then "c\nd"
// give the line "abc" and leave "d" waiting.
std::function<void(const char*)> LineCapture::Sink() {
  return [this](const char* text) {
    Partial_ += text;
    size_t end;
    while ((end = Partial_.find('\n')) != std::string::npos) {
      Lines_.push_back(Partial_.substr(0, end));
      Partial_.erase(0, end + 1);
    }
  };
}

bool LineCapture::Has(const std::string& line) const {
  return std::find(Lines_.begin(), Lines_.end(), line) != Lines_.end();
}

StderrCapture::StderrCapture() {
  // Text buffered before the capture must reach the real standard error, not the file.
  std::fflush(stderr);
  File_ = std::tmpfile();
  // With no temporary file nothing is redirected: Saved_ stays -1 and Text() answers an empty
  // string.
  if (!File_) return;
  Saved_ = dup(2);
  dup2(fileno(File_), 2);
}

StderrCapture::~StderrCapture() {
  Text();
  if (File_) std::fclose(File_);
}

// Only the first call does the work; it sets Saved_ back to -1, so later calls and the destructor
// just get the stored text. The flush has to come before the descriptor is restored, or buffered
// output would miss the file.
std::string StderrCapture::Text() {
  if (Saved_ < 0) return Text_;
  std::fflush(stderr);
  dup2(Saved_, 2);
  close(Saved_);
  Saved_ = -1;
  std::rewind(File_);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, File_)) > 0) Text_.append(buffer, n);
  return Text_;
}

static void PutWord(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
}

// Nothing is checked here, so tests can also build datagrams a session must refuse. The four words
// follow the eight leading bytes and the payload starts at byte 24.
std::string DatagramBytes(uint8_t kind, uint8_t flags, int32_t a, uint32_t b, int32_t sender, int32_t addressee,
                          const std::string& payload) {
  std::string s = "KEZU";
  s.push_back(char(kind));
  s.push_back(char(flags));
  s.push_back(char(1));
  s.push_back(char(0));
  PutWord(s, uint32_t(a));
  PutWord(s, b);
  PutWord(s, uint32_t(sender));
  PutWord(s, uint32_t(addressee));
  return s + payload;
}

std::string Words(std::initializer_list<int32_t> words) {
  std::string s;
  for (int32_t w : words) PutWord(s, uint32_t(w));
  return s;
}

std::vector<ReceivedMessage> DrainIncoming(NetSession& session) {
  std::vector<ReceivedMessage> out;
  while (NetIncomingMessage* m = session.TakeIncoming()) {
    // The bytes are copied with their explicit length, so zero bytes survive, and before the
    // message is freed, which is the taker's duty.
    out.push_back({m->Sender, m->Addressee, m->System,
                   std::string(reinterpret_cast<const char*>(m->Bytes()), size_t(m->Length))});
    NetIncomingMessage_Free(m);
  }
  return out;
}

std::vector<ReceivedMessage> GameMessages(const std::vector<ReceivedMessage>& messages) {
  std::vector<ReceivedMessage> out;
  for (const ReceivedMessage& m : messages)
    if (!m.System) out.push_back(m);
  return out;
}

RawPeer::RawPeer(MemoryNetwork& network, uint32_t ip, uint16_t port)
    : Ip_(ip), Socket_(network.Machine(ip).Open(port)) {}

void RawPeer::Send(const NetAddress& to, const std::string& bytes) { Socket_->SendTo(to, bytes.data(), bytes.size()); }

std::vector<std::string> RawPeer::ReceiveAll() {
  std::vector<std::string> out;
  std::string buffer(65536, '\0');
  NetAddress from;
  // Only a negative result means nothing is waiting; an empty datagram returns 0 and is kept as an
  // empty string.
  for (int n; (n = Socket_->Receive(buffer.data(), buffer.size(), &from)) >= 0;)
    out.push_back(buffer.substr(0, size_t(n)));
  return out;
}

// Passes every call on to the real socket and reports to its CaptureNetwork, which must outlive it
// because even the destructor may lower the owner's count.
class CaptureNetwork::Socket : public DatagramSocket {
 public:
  Socket(CaptureNetwork& owner, std::unique_ptr<DatagramSocket> inner) : Owner_(owner), Inner_(std::move(inner)) {
    ++Owner_.OpenSockets;
  }
  ~Socket() override { Close(); }
  bool SendTo(const NetAddress& to, const void* data, size_t length) override {
    if (!Inner_) return false;
    // Noted before the real send, so a datagram counts as sent even when that send fails.
    Owner_.Sent.push_back({to, std::string(static_cast<const char*>(data), length)});
    return Inner_->SendTo(to, data, length);
  }
  int Receive(void* buffer, size_t capacity, NetAddress* from) override {
    return Inner_ ? Inner_->Receive(buffer, capacity, from) : -1;
  }
  uint16_t BoundPort() const override { return Inner_ ? Inner_->BoundPort() : 0; }
  bool AllowBroadcast() override { return Inner_ && Inner_->AllowBroadcast(); }
  void Close() override {
    // Keeps OpenSockets right when an explicit Close is followed by the destructor's.
    if (!Inner_) return;
    Inner_.reset();
    --Owner_.OpenSockets;
  }

 private:
  CaptureNetwork& Owner_;
  std::unique_ptr<DatagramSocket> Inner_;
};

std::unique_ptr<DatagramSocket> CaptureNetwork::Open(uint16_t port, const NetSocketOptions& options) {
  // The options are noted even when the open fails, whereas OpenSockets counts only sockets that
  // were really opened.
  Opened.push_back(options);
  std::unique_ptr<DatagramSocket> inner = Inner_.Open(port, options);
  if (!inner) return nullptr;
  return std::make_unique<Socket>(*this, std::move(inner));
}

RawLink::RawLink(Role role, uint32_t clockStart)
    : Clock(clockStart), Raw(Network, RawIp), Session(Network.Machine(SessionIp), Clock) {
  Session.Printer = Lines.Sink();
  std::unique_ptr<DatagramSocket> socket = Network.Machine(SessionIp).Open(0);
  // The host side goes through a real join request from the raw peer. The client side has its id
  // and state set directly, so no welcome is exchanged.
  if (role == AsHost) {
    Session.BeginHost(std::move(socket));
    Send(DatagramBytes(NetKind_JoinRequest, 0, 0, 0, 0, 0, "raw"));
    Session.ReceiveDatagrams();
    DrainIncoming(Session);
  } else {
    Session.BeginClient(std::move(socket), Raw.Address());
    Session.LocalDPID = 2;
    Session.NetJoinState = NetJoin_Connected;
  }
  // Throws away what the setup sent and printed, so a test sees only its own traffic.
  Sent();
  Lines.Clear();
}

void RawLink::Poll() {
  Session.ReceiveDatagrams();
  Session.ServicePeers();
}

// However large ms is, the clock makes one jump and the session is polled once.
void RawLink::Step(uint32_t ms) {
  Clock.Advance(ms);
  Poll();
}

SessionGroup::SessionGroup(int clients, uint32_t clockStart, const LossSettings* loss, uint64_t seed)
    : Clock(clockStart) {
  for (int m = 0; m <= clients; ++m) {
    // The sinks point at these captures, and a deque leaves its elements in place as it grows at
    // the end.
    Lines_.emplace_back();
    if (loss)
      Lossy_.push_back(std::make_unique<LossyNetwork>(Network.Machine(TestHostIp + uint32_t(m)), Clock, *loss,
                                                      seed * 1000 + uint64_t(m)));
  }
  Host_ = std::make_unique<NetSession>(MachineNetwork(0), Clock);
  Host_->Printer = Lines_[0].Sink();
  Host_->BeginHost(MachineNetwork(0).Open(0));
  for (int i = 0; i < clients; ++i) {
    Clients_.push_back(std::make_unique<NetSession>(MachineNetwork(i + 1), Clock));
    NetSession& c = *Clients_.back();
    c.Printer = Lines_[size_t(i) + 1].Sink();
    c.BeginClient(MachineNetwork(i + 1).Open(0), HostAddress());
  }
}

SessionGroup::~SessionGroup() = default;

DatagramNetwork& SessionGroup::MachineNetwork(int machine) {
  if (!Lossy_.empty()) return *Lossy_[size_t(machine)];
  return Network.Machine(TestHostIp + uint32_t(machine));
}

NetAddress SessionGroup::HostAddress() const { return {TestHostIp, Host_->GameSocket->BoundPort()}; }

void SessionGroup::RequestJoin(int i, const std::string& name) {
  // The state is set before the request goes out, and a client without its one peer sends nothing.
  NetSession& c = Client(i);
  c.NetJoinState = NetJoin_Waiting;
  if (c.PeerCount == 1)
    c.SendControl(c.Peers[0], NetKind_JoinRequest, 0, 0, name.data(), int(std::min<size_t>(name.size(), 12)));
}

bool SessionGroup::JoinAll() {
  for (int i = 0; i < int(Clients_.size()); ++i) {
    NetSession& c = Client(i);
    // Time here is the group's clock, in steps of 10 ms. Requests go out at 0, 250 and so on up to
    // 4750, so a lossy network gets 20 chances before the wait fails at 5000.
    for (int t = 0; c.LocalDPID == 0; t += 10) {
      if (t >= 5000) return false;
      if (t % 250 == 0) RequestJoin(i, "player" + std::to_string(i + 1));
      Step(10);
    }
    c.NetJoinState = NetJoin_Connected;
  }
  return true;
}

// The host goes first, so what a client sends in one poll is read by the host in the next at the
// earliest.
void SessionGroup::Poll() {
  Host_->ReceiveDatagrams();
  Host_->ServicePeers();
  for (auto& c : Clients_) {
    c->ReceiveDatagrams();
    c->ServicePeers();
  }
}

void SessionGroup::Step(uint32_t ms) {
  Clock.Advance(ms);
  Poll();
}

}  // namespace kez_test
