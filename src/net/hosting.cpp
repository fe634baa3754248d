#include <algorithm>
#include <cstring>

#include "net/session.h"

void NetSession::HandleJoinRequest(const NetAddress& from, const uint8_t* datagram, int length) {
  // A client whose welcome was lost asks again and is told the same id.
  if (NetSessionPeer* known = FindPeer(from)) {
    SendControl(known, NetKind_Welcome, known->DPID, 0, nullptr, 0);
    return;
  }
  if (PeerCount >= NetMaxPeers) {
    uint8_t full[NetHeaderBytes];
    NetHeader h;
    h.Kind = NetKind_GameFull;
    NetHeader_Write(h, full);
    SendRawTo(from, full, sizeof full);
    return;
  }
  const DPID id = TakeNextDPID();
  NetSessionPeer* peer = NewPeer(from, id);
  if (!peer) return;
  char name[NetNameChars + 1] = {};
  std::memcpy(name, datagram + NetHeaderBytes, size_t(std::min(length - NetHeaderBytes, NetNameChars)));
  if (from.Ip == 0) {
    Print("net: client relay tag %d joined, assigned DPID %d (%d players)\n", from.Port, id, PeerCount + 1);
  } else {
    char ip[16];
    NetIp_Format(from.Ip, ip);
    Print("net: client %s:%d joined, assigned DPID %d (%d players)\n", ip, from.Port, id, PeerCount + 1);
  }
  AnnouncePlayer(id, name);
  SendControl(peer, NetKind_Welcome, id, 0, nullptr, 0);
}
