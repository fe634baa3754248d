// The seed corpora of the relay fuzz targets: relay datagrams into a host
// and a client that use the relay (fuzz/relay_client_fuzz.cpp), and
// datagrams from sixteen sources into kezrelay's rules
// (fuzz/relay_server_fuzz.cpp), with clock steps between.
#include <cstdint>
#include <string>

#include "kezdata.h"
#include "net/relay.h"
#include "net/session.h"

namespace {

std::string U16(size_t v) { return Kit_U16(v); }

std::string Relay(int kind, uint32_t value, const std::string& payload = "") {
  uint8_t header[NetRelayHeaderBytes];
  NetRelay_WriteHeader(uint8_t(kind), value, header);
  return std::string(reinterpret_cast<const char*>(header), sizeof header) + payload;
}

std::string Session(int kind, int flags, int32_t a, uint32_t b, DPID from, DPID to, const std::string& payload = "") {
  return Kit_SessionDatagram(kind, flags, a, b, from, to, payload);
}

// ------------------------------------------------------- relay_client

// Sources and targets of the client target's records, and its clock steps.
enum ClientSource { FromRelay = 0, FromNeighbour = 1, FromStranger = 2 };
enum ClientTarget { ToHost = 0, ToClient = 4 };
enum ClientStep { C0 = 0, C1 = 1, C50 = 4, C250 = 8, C1001 = 11, C5000 = 12, C10000 = 13, C30001 = 14 };

std::string ToSession(ClientSource source, ClientTarget target, ClientStep step, const std::string& datagram) {
  return char(source | target | step << 4) + U16(datagram.size()) + datagram;
}

std::string Sends(ClientTarget who, size_t length, ClientStep step) { return char(who | 8 | step << 4) + U16(length); }

bool WriteClientCorpus(const std::string& dir) {
  const std::string join = Session(NetKind_JoinRequest, 0, 0, 0, 0, 0, "Rae");
  const std::string welcome = Session(NetKind_Welcome, 0, 2, 0, 0, 0);
  const std::string hello = Session(NetKind_Reliable, 3, 0, 0, 2, 20, "hello");
  // The host's game opens, a relayed client joins and talks, and leaves.
  const std::string host = ToSession(FromRelay, ToHost, C0, Relay(RelayKind_GameOpen, 5)) +
                           ToSession(FromRelay, ToHost, C1, Relay(RelayKind_Forward, 1, join)) +
                           ToSession(FromRelay, ToHost, C50, Relay(RelayKind_Forward, 1, hello)) +
                           ToSession(FromRelay, ToHost, C50, Relay(RelayKind_Forward, 0x10002, join)) +
                           Sends(ToHost, 3000, C250) +
                           ToSession(FromRelay, ToHost, C50, Relay(RelayKind_Forward, 1, Session(NetKind_Ack, 0, 3, 0, 0, 0))) +
                           ToSession(FromRelay, ToHost, C10000, Relay(RelayKind_GameOpen, 9)) +
                           ToSession(FromRelay, ToHost, C1, Relay(RelayKind_Forward, 1, Session(NetKind_Goodbye, 0, 0, 0, 0, 0)));
  // The client is welcomed through the relay and hears its host.
  const std::string client =
      ToSession(FromRelay, ToClient, C1, Relay(RelayKind_Forward, 0, welcome)) +
      ToSession(FromRelay, ToClient, C1, Relay(RelayKind_Forward, 0, Session(NetKind_Reliable, 3, 0, 0, 1, 2, "hi"))) +
      Sends(ToClient, 16384, C50) +
      ToSession(FromRelay, ToClient, C50, Relay(RelayKind_Forward, 7, Session(NetKind_Unreliable, 16, 0, 0, 1, 20, "u"))) +
      ToSession(FromRelay, ToClient, C30001, Relay(RelayKind_Forward, 0, Session(NetKind_KeepAlive, 0, 0, 0, 0, 0)));
  // Errors and refusals, before and after a confirmation.
  std::string errors;
  for (uint32_t code : {1u, 2u, 3u, 4u, 7u, 0u, 0xFFFFFFFFu}) {
    errors += ToSession(FromRelay, ToClient, C1, Relay(RelayKind_Error, code));
    errors += ToSession(FromRelay, ToHost, C250, Relay(RelayKind_Error, code));
  }
  errors += ToSession(FromRelay, ToHost, C5000, Relay(RelayKind_GameOpen, 33554432));
  // What is no relay traffic, or no whole session datagram.
  const std::string odd =
      ToSession(FromNeighbour, ToHost, C0, Relay(RelayKind_GameOpen, 2)) +
      ToSession(FromNeighbour, ToHost, C1, join) + ToSession(FromStranger, ToClient, C1, welcome) +
      ToSession(FromRelay, ToHost, C1, join) + ToSession(FromRelay, ToHost, C1, Relay(RelayKind_Forward, 3)) +
      ToSession(FromRelay, ToHost, C1, Relay(RelayKind_Forward, 3, join.substr(0, 23))) +
      ToSession(FromRelay, ToHost, C1, Relay(RelayKind_Forward, 3, join + std::string(1180, 'x'))) +
      ToSession(FromRelay, ToHost, C1, Relay(RelayKind_GameOpen, 0)) +
      ToSession(FromRelay, ToHost, C1, Relay(RelayKind_GameOpen, 33554433)) +
      ToSession(FromRelay, ToClient, C1, Relay(RelayKind_GameOpen, 2)) +
      ToSession(FromRelay, ToHost, C1, Relay(RelayKind_ProbeAnswer, 1)) +
      ToSession(FromRelay, ToHost, C1, Relay(RelayKind_Forward, 1).substr(0, 11)) +
      ToSession(FromRelay, ToClient, C5000, "");
  // A silent relay: the host's twenty opens and the client's join running
  // out.
  std::string silent;
  for (int i = 0; i < 24; ++i) silent += ToSession(FromStranger, ToHost, C250, "");
  silent += ToSession(FromStranger, ToClient, C1001, "");
  return Kit_WriteText(dir + "/host.bin", host) && Kit_WriteText(dir + "/client.bin", client) &&
         Kit_WriteText(dir + "/errors.bin", errors) && Kit_WriteText(dir + "/odd.bin", odd) &&
         Kit_WriteText(dir + "/silent.bin", silent);
}

// ------------------------------------------------------- relay_server

enum ServerStep { S0 = 0, S1 = 1, S1000 = 4, S29999 = 7, S30000 = 8, S60000 = 10 };

std::string ToRelay(int source, ServerStep step, const std::string& datagram) {
  return char(source | step << 4) + U16(datagram.size()) + datagram;
}

bool WriteServerCorpus(const std::string& dir) {
  // Two rooms; seven clients of the first and an eighth refused; forwards
  // both ways; leaves. Forward values 1 and 2 name the rooms opened first
  // and second (the target's convention).
  std::string rooms = ToRelay(0, S0, Relay(RelayKind_Open, 0)) + ToRelay(1, S1, Relay(RelayKind_Open, 0));
  for (int c = 2; c <= 9; ++c) rooms += ToRelay(c, S1, Relay(RelayKind_Forward, 1, "join" + std::to_string(c)));
  rooms += ToRelay(10, S1, Relay(RelayKind_Forward, 2, "other")) + ToRelay(0, S1, Relay(RelayKind_Forward, 3, "back")) +
           ToRelay(0, S1, Relay(RelayKind_Forward, 99, "lost")) + ToRelay(1, S1, Relay(RelayKind_Forward, 1, "to B")) +
           ToRelay(4, S1, Relay(RelayKind_ClientLeaves, 0)) + ToRelay(11, S1, Relay(RelayKind_Forward, 1, "late")) +
           ToRelay(0, S1000, Relay(RelayKind_Open, 1)) + ToRelay(1, S1, Relay(RelayKind_HostLeaves, 0)) +
           ToRelay(10, S1, Relay(RelayKind_Forward, 2, "gone"));
  // The room table fills (four rooms), a host starts over, a restart's
  // unknown code.
  std::string full;
  for (int h = 0; h < 6; ++h) full += ToRelay(h, S1, Relay(RelayKind_Open, 0));
  full += ToRelay(0, S1, Relay(RelayKind_Open, 0)) + ToRelay(12, S1, Relay(RelayKind_Open, 77777)) +
          ToRelay(13, S1, Relay(RelayKind_Forward, 0, "no code"));
  // Ageing: a host that speaks only in forwards, a quiet client, a quiet room.
  const std::string ageing = ToRelay(0, S0, Relay(RelayKind_Open, 0)) +
                             ToRelay(12, S1, Relay(RelayKind_Forward, 1, "a")) +
                             ToRelay(13, S29999, Relay(RelayKind_Forward, 1, "b")) +
                             ToRelay(0, S29999, Relay(RelayKind_Forward, 2, "keep")) +
                             ToRelay(13, S30000, Relay(RelayKind_Forward, 1, "c")) +
                             ToRelay(0, S60000, Relay(RelayKind_Forward, 1, "late")) +
                             ToRelay(12, S1, Relay(RelayKind_Forward, 1, "again"));
  // Probes, other versions, and what is answered with nothing.
  std::string other;
  for (uint8_t kind = 0; kind <= 9; ++kind) other += ToRelay(kind, S1, Relay(kind, 0x51));
  std::string version2 = Relay(RelayKind_Open, 0);
  version2[5] = 2;
  other += ToRelay(14, S1, version2) + ToRelay(15, S1, Relay(RelayKind_Probe, 7).substr(0, 11)) +
           ToRelay(15, S1, "KEZU" + Relay(RelayKind_Probe, 7).substr(4)) +
           ToRelay(15, S1, Relay(RelayKind_Forward, 1, std::string(1201, 'x')));
  return Kit_WriteText(dir + "/rooms.bin", rooms) && Kit_WriteText(dir + "/full.bin", full) &&
         Kit_WriteText(dir + "/ageing.bin", ageing) && Kit_WriteText(dir + "/other.bin", other);
}

}  // namespace

bool Kit_CorpusRelayClient(const std::string& dir) { return WriteClientCorpus(dir); }
bool Kit_CorpusRelayServer(const std::string& dir) { return WriteServerCorpus(dir); }
