// Session datagrams from two joined clients, from a stranger, and from the
// host to a client waiting for its welcome, with the clock stepping between:
// whatever arrives, no session crashes, hands its game a message longer
// than 16384 bytes, or lets a datagram pass for one of its own system
// messages.
//
// The input is a list of records. Each begins with a byte: its low three
// bits say what happens (0 a datagram from client A to the host, 1 from
// client B, 2 from a stranger, 3 from the host to the joining client; 4 the
// host's game sends a message to everyone, 5 the client's game sends one;
// 6 and 7 nothing), bit 3 makes that message reliable, and the high four
// bits pick the clock step that follows (StepsMs), after which both
// sessions poll. A datagram record goes on with a 16-bit little-endian
// length and that many bytes (or what is left); a message record with the
// 16-bit length of the message to send. `kezdata corpus session_datagram`
// writes seeds in this form.
#include <cstdint>
#include <cstring>
#include <vector>

#include "alloc_bound.h"
#include "net/session.h"

namespace {

constexpr uint32_t HostIp = 0x0A000001, AIp = 0x0A000002, BIp = 0x0A000003, StrangerIp = 0x0A000004;
constexpr uint32_t ClientIp = 0x0A000005, ClientsHostIp = 0x0A000006;
constexpr uint32_t StepsMs[16] = {0, 1, 5, 20, 50, 100, 199, 200, 250, 500, 1000, 1001, 5000, 10000, 30001, 60000};

void Quiet(const char*) {}

void Drain(DatagramSocket& socket) {
  uint8_t buffer[NetReadBufferBytes];
  while (socket.Receive(buffer, sizeof buffer, nullptr) >= 0) {
  }
}

// The game's side: takes every message and checks what the layer promises.
void CheckIncoming(NetSession& session) {
  while (NetIncomingMessage* m = session.TakeIncoming()) {
    if (m->Length < 0 || m->Length > NetMaxMessage) __builtin_trap();
    if (m->System != (m->Sender == DPID_System)) __builtin_trap();
    if (m->System && m->Length > NetPlayerCreatedBytes) __builtin_trap();
    if (!m->System && session.Mode == NetMode_Client && (m->Sender == DPID_None || m->Sender == DPID_AllPlayers))
      __builtin_trap();
    NetIncomingMessage_Free(m);
  }
}

void Join(NetSession& host, DatagramSocket& client, const char* name) {
  uint8_t request[NetHeaderBytes + 8];
  NetHeader h;
  h.Kind = NetKind_JoinRequest;
  NetHeader_Write(h, request);
  std::memcpy(request + NetHeaderBytes, name, std::strlen(name));
  client.SendTo({HostIp, host.GameSocket->BoundPort()}, request, NetHeaderBytes + std::strlen(name));
  host.ReceiveDatagrams();
  Drain(client);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ManualClock clock(0xFFFFF000);
  MemoryNetwork network;
  auto a = network.Machine(AIp).Open(0);
  auto b = network.Machine(BIp).Open(0);
  auto stranger = network.Machine(StrangerIp).Open(0);
  auto clientsHost = network.Machine(ClientsHostIp).Open(0);
  NetSession host(network.Machine(HostIp), clock), client(network.Machine(ClientIp), clock);
  host.Printer = client.Printer = Quiet;
  host.BeginHost(network.Machine(HostIp).Open(0));
  Join(host, *a, "alpha");
  Join(host, *b, "beta");
  client.BeginClient(network.Machine(ClientIp).Open(0), {ClientsHostIp, clientsHost->BoundPort()});
  client.NetJoinState = NetJoin_Waiting;
  CheckIncoming(host);

  // Whatever the input, nothing the sessions allocate outgrows a peer record.
  fuzz_bound::Guard bound(1, sizeof(NetSessionPeer));
  const NetAddress hostAddress{HostIp, host.GameSocket->BoundPort()};
  const NetAddress clientAddress{ClientIp, client.GameSocket->BoundPort()};
  DatagramSocket* sources[4] = {a.get(), b.get(), stranger.get(), clientsHost.get()};
  std::vector<uint8_t> message(NetMaxMessage + 2000);
  for (size_t i = 0; i < message.size(); ++i) message[i] = uint8_t(i * 7 + 1);
  size_t pos = 0;
  while (pos < size) {
    const uint8_t op = data[pos++];
    const int what = op & 7;
    size_t length = 0;
    if (what <= 5) {
      if (size - pos < 2) break;
      length = size_t(data[pos] | data[pos + 1] << 8);
      pos += 2;
    }
    if (what <= 3) {
      if (length > size - pos) length = size - pos;
      sources[what]->SendTo(what == 3 ? clientAddress : hostAddress, data + pos, length);
      pos += length;
    } else if (what <= 5) {
      if (length > message.size()) length = message.size();
      NetSession& sender = what == 4 ? host : client;
      sender.SendToPeers(nullptr, sender.LocalDPID, DPID_AllPlayers, op & 8, message.data(), int(length));
    }
    clock.Advance(StepsMs[op >> 4]);
    for (NetSession* s : {&host, &client}) {
      s->ReceiveDatagrams();
      s->ServicePeers();
      CheckIncoming(*s);
      if (s->PeerCount < 0 || s->PeerCount > NetMaxPeers) __builtin_trap();
    }
    for (DatagramSocket* s : sources) Drain(*s);
  }
  return 0;
}
