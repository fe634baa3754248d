// Relay datagrams into a host whose game is open on the relay and into a
// client joining by code, from the relay's address and port, from the
// relay's machine on another port, and from a stranger, with the clock
// stepping between: whatever arrives, no session crashes, hands its game a
// message longer than 16384 bytes or a forged system message, keeps a code
// its players could not type, or sends the relay anything but well-formed
// relay datagrams (opens, forwards to a tag or under the code, leaves).
//
// The input is a list of records. Each begins with a byte: its low two bits
// pick the source (0 and 3 the relay, 1 the relay's machine on another
// port, 2 a stranger), bit 2 the target (0 the host, 1 the client), bit 3
// makes the record a message the target's game sends to everyone instead
// of a datagram, and the high four bits the clock step that follows
// (StepsMs); then a 16-bit little-endian length and that many bytes (or
// what is left), or for a message its length alone. After each record the
// host polls and the client drives its join (or polls once joined).
// `kezdata corpus relay_client` writes seeds in this form.
#include <cstdint>
#include <cstring>
#include <vector>

#include "alloc_bound.h"
#include "net/relay.h"
#include "net/session.h"
#include "net_records.h"

namespace {

constexpr uint32_t HostIp = 0x0A000001, ClientIp = 0x0A000002, RelayIp = 0x0A000063, StrangerIp = 0x0A000032;
constexpr uint32_t ClientCode = 2;
constexpr uint32_t StepsMs[16] = {0, 1, 5, 20, 50, 100, 200, 249, 250, 500, 1000, 1001, 5000, 10000, 30001, 60000};

void Quiet(const char*) {}

void CheckIncoming(NetSession& session) {
  while (NetIncomingMessage* m = session.TakeIncoming()) {
    if (m->Length < 0 || m->Length > NetMaxMessage) __builtin_trap();
    if (m->System != (m->Sender == DPID_System)) __builtin_trap();
    NetIncomingMessage_Free(m);
  }
}

void CheckRelayState(const NetSession& s) {
  if (s.GameCode > NetMaxGameCode) __builtin_trap();
  if (s.LastRelayError < RelayError_HostSilent || s.LastRelayError > RelayError_Unknown) __builtin_trap();
  if (s.PeerCount < 0 || s.PeerCount > NetMaxPeers) __builtin_trap();
  if (s.Mode == NetMode_Client && s.RelayConfirmed) __builtin_trap();
}

// What the sessions sent the relay: relay datagrams of the kinds a session
// sends, each carrying a whole session datagram when it forwards.
void CheckSentToRelay(DatagramSocket& relay, const NetAddress& host) {
  uint8_t buffer[NetRelayMaxDatagram + 64];
  NetAddress from;
  for (int n; (n = relay.Receive(buffer, sizeof buffer, &from)) >= 0;) {
    NetRelayHeader h;
    if (!NetRelay_ReadHeader(buffer, n, &h) || h.Version != NetRelayVersion || n > NetRelayMaxDatagram)
      __builtin_trap();
    const bool fromHost = from == host;
    switch (h.Kind) {
      case RelayKind_Open:
        if (!fromHost || n != NetRelayHeaderBytes || h.Value > NetMaxGameCode) __builtin_trap();
        break;
      case RelayKind_Forward: {
        NetHeader inner;
        if (!NetHeader_Read(buffer + NetRelayHeaderBytes, n - NetRelayHeaderBytes, &inner)) __builtin_trap();
        if (fromHost ? h.Value > 0xFFFF : h.Value != ClientCode) __builtin_trap();
        break;
      }
      case RelayKind_HostLeaves:
      case RelayKind_ClientLeaves:
        if (n != NetRelayHeaderBytes || h.Value != 0 || (h.Kind == RelayKind_HostLeaves) != fromHost) __builtin_trap();
        break;
      default:
        __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ManualClock clock(0xFFFFF000);
  MemoryNetwork network;
  Net_SetRelayServer("10.0.0.99:27017");
  auto relay = network.Machine(RelayIp).Open(NetRelayPort);
  auto neighbour = network.Machine(RelayIp).Open(0);
  auto stranger = network.Machine(StrangerIp).Open(0);
  NetSession host(network.Machine(HostIp), clock), client(network.Machine(ClientIp), clock);
  host.Printer = client.Printer = Quiet;
  host.StartHost("Fuzzed Den");
  client.JoinSession({}, ClientCode, "fuzz");
  if (!host.RelayInUse || !client.RelayInUse) __builtin_trap();
  const NetAddress targets[2] = {{HostIp, host.GameSocket->BoundPort()}, {ClientIp, client.GameSocket->BoundPort()}};
  const NetAddress hostAddress = targets[0];
  DatagramSocket* sources[4] = {relay.get(), neighbour.get(), stranger.get(), relay.get()};
  std::vector<uint8_t> message(NetMaxMessage + 100);
  for (size_t i = 0; i < message.size(); ++i) message[i] = uint8_t(i * 13 + 5);

  // Nothing a datagram brings may make the sessions allocate much.
  fuzz_bound::Guard bound(1, sizeof(NetSessionPeer));
  NetRecords records(data, size);
  uint8_t op;
  size_t length;
  while (records.Next(&op, &length)) {
    NetSession& target = op & 4 ? client : host;
    if (op & 8) {
      if (length > message.size()) length = message.size();
      target.SendToPeers(nullptr, target.LocalDPID, DPID_AllPlayers, length & 1, message.data(), int(length));
    } else {
      const uint8_t* bytes = records.Take(&length);
      sources[op & 3]->SendTo(targets[op >> 2 & 1], bytes, length);
    }
    clock.Advance(StepsMs[op >> 4]);
    host.Poll();
    if (client.NetJoinState == NetJoin_Waiting)
      client.DriveJoin();
    else
      client.Poll();
    for (NetSession* s : {&host, &client}) {
      CheckIncoming(*s);
      CheckRelayState(*s);
    }
    CheckSentToRelay(*relay, hostAddress);
    for (DatagramSocket* s : {neighbour.get(), stranger.get()}) {
      uint8_t buffer[NetRelayMaxDatagram + 64];
      while (s->Receive(buffer, sizeof buffer, nullptr) >= 0) {
      }
    }
  }
  host.Shutdown();
  client.Shutdown();
  CheckSentToRelay(*relay, hostAddress);
  return 0;
}
