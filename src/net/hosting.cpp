/*
 * Runs the life of a network game over UDP: hosting it, finding it on the local network, joining
 * it directly or through a relay, and closing it. Starting to host, browse or join first calls
 * Shutdown, so one session's sockets and peers are gone before the next opens its own. A browser
 * calls BrowseLan repeatedly, and its queries are answered by the host's Poll. A joining client
 * calls DriveJoin repeatedly, which polls, resends the request and settles NetJoinState. The Net_
 * functions at the end forward to the one game session.
 */
#include "net/hosting.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kez/savegame.h"
#include "net/relay.h"
#include "net/session_facade.h"

namespace {

constexpr uint8_t DiscoveryMagic[4] = {'D', 'Z', 'E', 'K'};
constexpr int32_t DiscoveryQuery = 1, DiscoveryAnswer = 2;
// The unsigned subtraction keeps the result right when the millisecond clock wraps: now 5 and then
// 0xFFFFFFFB give 10. A plain comparison of the two times would fail there.
int32_t Elapsed(uint32_t now, uint32_t then) { return int32_t(now - then); }

// A discovery datagram of the given kind: its magic and kind check out.
bool IsDiscovery(const uint8_t* bytes, int length, int32_t kind, int minimum) {
  // The minimum passed in must cover the 8 bytes of magic and kind, since both are read as soon as
  // this check passes.
  if (length < minimum) return false;
  SaveReader r(bytes, size_t(length));
  uint8_t magic[4];
  r.Raw(magic, 4);
  return std::memcmp(magic, DiscoveryMagic, 4) == 0 && r.I32() == kind;
}

void CopyText(char* out, size_t capacity, const char* text) {
  // strncpy leaves no terminator when the text fills the space, so the last byte is set by hand. A
  // null text becomes an empty one, and capacity must be at least 1.
  std::strncpy(out, text ? text : "", capacity - 1);
  out[capacity - 1] = 0;
}

}  // namespace

int NetDiscovery_WriteQuery(uint8_t out[NetDiscoveryQueryBytes]) {
  SaveWriter w(out, NetDiscoveryQueryBytes);
  w.Raw(DiscoveryMagic, 4);
  w.I32(DiscoveryQuery);
  return int(w.Used());
}

int NetDiscovery_WriteAnswer(uint16_t port, int32_t players, const char* name,
                             uint8_t out[NetDiscoveryAnswerMaxBytes]) {
  SaveWriter w(out, NetDiscoveryAnswerMaxBytes);
  w.Raw(DiscoveryMagic, 4);
  w.I32(DiscoveryAnswer);
  w.I32(port);
  w.I32(players);
  // The name comes last and without a terminator, so the receiver works out its length from the
  // size of the datagram. The bound keeps a long name inside the output buffer.
  w.Raw(name, strnlen(name, NetListNameChars));
  return int(w.Used());
}

// ---------------------------------------------------------------- hosting

std::unique_ptr<DatagramSocket> NetSession::OpenSocket(uint16_t port) {
  NetSocketOptions options;
  // Linux grants at most net.core.rmem_max (often 208 KiB), without a word;
  // what it grants is used.
  options.ReceiveBufferBytes = NetSocketReceiveBytes;
  return Network.Open(port, options);
}

bool NetSession::StartHost(const char* sessionName) {
  // Closing the old session first releases the game port, which the open below may need again.
  Shutdown();
  CopyText(SessionName, sizeof SessionName, sessionName);
  std::unique_ptr<DatagramSocket> socket = OpenSocket(Config.GamePort);
  // Players who come through the relay need no fixed port.
  if (!socket && Net_RelayConfigured()) socket = OpenSocket(0);
  if (!socket) return false;
  LastRelayError = 0;
  RelayAnswered = false;
  BeginHost(std::move(socket));
  NetAddress relay;
  // A relay that can't be resolved doesn't stop the hosting: the game then runs on for players who
  // reach it directly.
  if (Net_RelayConfigured() && ResolveRelay(&relay)) {
    RelayInUse = true;
    RelayAddress = relay;
    RelayMisses = 1;
    SendToRelay(RelayKind_Open, 0, nullptr, 0);
  }
  NetSocketOptions discovery;
  discovery.ReuseAddress = true;
  // Without it the host runs on, reachable by address and code.
  DiscoverySocket = Network.Open(Config.DiscoveryPort, discovery);
  Print("net: hosting on UDP %d (host DPID %d), discovery on %d\n", GameSocket->BoundPort(), DPID_Host,
        DiscoverySocket ? DiscoverySocket->BoundPort() : Config.DiscoveryPort);
  return true;
}

void NetSession::AnswerDiscovery() {
  if (!DiscoverySocket || !GameSocket) return;
  uint8_t query[NetDiscoveryReadBytes];
  NetAddress from;
  // Reads until the socket has nothing more. An empty datagram gives 0, which is not the end, and
  // is then dropped as too short.
  for (int n; (n = DiscoverySocket->Receive(query, sizeof query, &from)) >= 0;) {
    if (!IsDiscovery(query, n, DiscoveryQuery, NetDiscoveryQueryBytes)) continue;
    uint8_t answer[NetDiscoveryAnswerMaxBytes];
    // The port actually bound: a host that fell back to a free port is
    // still found by its players on the network.
    const int length = NetDiscovery_WriteAnswer(GameSocket->BoundPort(), PeerCount + 1, SessionName, answer);
    DiscoverySocket->SendTo(from, answer, size_t(length));
  }
}

void NetSession::HandleJoinRequest(const NetAddress& from, const uint8_t* datagram, int length) {
  // A client whose welcome was lost asks again and is told the same id.
  if (NetSessionPeer* known = FindPeer(from)) {
    SendControl(known, NetKind_Welcome, known->DPID, 0, nullptr, 0);
    return;
  }
  if (PeerCount >= NetMaxPeers) {
    // The refused sender has no peer entry to send a control message through, so a bare header
    // goes straight to its address.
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
  // The datagram must be at least a header long, or the length left for the name would be
  // negative. The zeroed buffer has one byte more than is copied, so the name ends properly even
  // at full length.
  std::memcpy(name, datagram + NetHeaderBytes, size_t(std::min(length - NetHeaderBytes, NetNameChars)));
  // An address with Ip 0 stands for a client behind the relay, and its Port then holds the relay's
  // tag.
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

// --------------------------------------------------------------- browsing

void NetSession::StartBrowse(const char* joinAddressText) {
  Shutdown();
  DiscoverySocket = Network.Open(0);
  // Asking only named targets, the socket has no use for broadcasts.
  if (DiscoverySocket && !Config.DirectedQueries) DiscoverySocket->AllowBroadcast();
  Browsing = true;
  SessionCount = 0;
  // Starting at 0 makes the first BrowseLan send its query at once instead of waiting for a whole
  // interval.
  BrowsePollCounter = 0;
  const char* text = joinAddressText ? joinAddressText : "";
  uint32_t code = 0, ip = 0;
  // The text is tried as a game code first and as an IP address second, and 0 means it is no code.
  // Without a configured relay the code is not tried. Either way the entry is listed before
  // anything has answered.
  if (Net_RelayConfigured() && (code = Net_GameCodeFromText(text)) != 0) {
    NetSessionEntry& e = SessionList[SessionCount++];
    e = {};
    e.GameCode = code;
    char codeText[6];
    Net_GameCodeToText(code, codeText);
    std::snprintf(e.Name, sizeof e.Name, "Internet game %s", codeText);
  } else if (NetIp_Parse(text, &ip)) {
    NetSessionEntry& e = SessionList[SessionCount++];
    e = {};
    e.Address = {ip, NetGamePort};
    CopyText(e.Name, sizeof e.Name, text);
  }
  Print("net: browsing LAN for games (UDP %d)\n", Config.DiscoveryPort);
}

bool NetSession::BrowseLan() {
  const uint32_t step = BrowsePollCounter++;
  if (!Browsing || !DiscoverySocket) return false;
  // Queries go out on calls 0, NetBrowseQueryEvery, twice that and so on, while answers are
  // collected on every call that gets this far.
  if (step % NetBrowseQueryEvery == 0) {
    uint8_t query[NetDiscoveryQueryBytes];
    const size_t length = size_t(NetDiscovery_WriteQuery(query));
    if (Config.DirectedQueries) {
      for (const NetAddress& target : Config.QueryTargets) DiscoverySocket->SendTo(target, query, length);
    } else {
      DiscoverySocket->SendTo({NetBroadcastIp, Config.DiscoveryPort}, query, length);
      // Besides the general broadcast, the query goes to each directed broadcast address the
      // network layer reports.
      for (uint32_t ip : Network.DirectedBroadcasts()) DiscoverySocket->SendTo({ip, Config.DiscoveryPort}, query, length);
    }
  }
  bool found = false;
  uint8_t answer[NetDiscoveryReadBytes];
  NetAddress from;
  for (int n; (n = DiscoverySocket->Receive(answer, sizeof answer, &from)) >= 0;)
    if (TakeAnswer(from, answer, n)) found = true;
  return found;
}

bool NetSession::TakeAnswer(const NetAddress& from, const uint8_t* answer, int length) {
  if (!IsDiscovery(answer, length, DiscoveryAnswer, NetDiscoveryAnswerBytes)) return false;
  // Skips the magic and kind that IsDiscovery has checked. The port is sent as 32 bits and cut to
  // the low 16, and 0 is taken as the standard game port.
  SaveReader r(answer + 8, 4);
  uint16_t port = uint16_t(r.U32() & 0xFFFF);
  if (port == 0) port = NetGamePort;
  NetSessionEntry* entry = nullptr;
  for (int i = 0; i < SessionCount && !entry; ++i)
    if (SessionList[i].GameCode == 0 && SessionList[i].Address.Ip == from.Ip) entry = &SessionList[i];
  const bool added = !entry;
  if (added) {
    if (SessionCount >= NetMaxSessions) return false;
    entry = &SessionList[SessionCount++];
    char ip[16];
    NetIp_Format(from.Ip, ip);
    Print("net: found host at %s\n", ip);
  }
  // A row already listed is refreshed too. An entry made from a typed address thus gets the host's
  // real port and name, though the result is false because nothing was added.
  entry->Address = {from.Ip, port};
  entry->GameCode = 0;
  // Can't be negative, as IsDiscovery has required at least NetDiscoveryAnswerBytes.
  const int name = std::min(length - NetDiscoveryAnswerBytes, NetListNameChars);
  std::memcpy(entry->Name, answer + NetDiscoveryAnswerBytes, size_t(name));
  entry->Name[name] = 0;
  return added;
}

// ---------------------------------------------------------------- joining

void NetSession::JoinSession(const NetAddress& address, uint32_t gameCode, const char* playerName) {
  Shutdown();
  // Set after Shutdown, which makes the state idle, so that each early return below leaves the
  // join marked as failed.
  NetJoinState = NetJoin_Failed;
  std::unique_ptr<DatagramSocket> socket = OpenSocket(0);
  if (!socket) return;
  LastRelayError = 0;
  RelayAnswered = false;
  NetAddress host = address;
  if (gameCode) {
    NetAddress relay;
    if (!Net_RelayConfigured() || !ResolveRelay(&relay)) return;
    RelayInUse = true;
    RelayAddress = relay;
    GameCode = gameCode;
    host = {};
  }
  BeginClient(std::move(socket), host);
  // Must precede SendJoinRequest, which sends JoinName, as do the later resends.
  CopyText(JoinName, sizeof JoinName, playerName);
  SendJoinRequest();
  NetJoinState = NetJoin_Waiting;
  JoinStartTime = Clock.NowMs();
  if (gameCode) {
    char code[6];
    Net_GameCodeToText(gameCode, code);
    Print("net: joining game %s via relay %s...\n", code, NetRelayServer);
  } else {
    char ip[16];
    NetIp_Format(address.Ip, ip);
    Print("net: joining %s:%d...\n", ip, address.Port);
  }
}

void NetSession::SendJoinRequest() {
  if (Mode != NetMode_Client || PeerCount == 0) return;
  SendControl(Peers[0], NetKind_JoinRequest, 0, 0, JoinName, int(strnlen(JoinName, NetNameChars)));
  JoinRequestTime = Clock.NowMs();
}

void NetSession::DriveJoin() {
  if (NetJoinState != NetJoin_Waiting) return;
  Poll();
  // "Game full" or a relay error ended it already.
  if (NetJoinState != NetJoin_Waiting) return;
  // Tested before the time limit, so a welcome taken in by this very poll still counts even if the
  // limit has just passed.
  if (LocalDPID != DPID_None) {
    NetJoinState = NetJoin_Connected;
    return;
  }
  const uint32_t now = Clock.NowMs();
  if (PeerCount == 0 || Elapsed(now, JoinStartTime) > int32_t(NetJoinLimitMs)) {
    Print("net: no answer from host\n");
    // Keeps an error the relay has already reported. Otherwise the blame falls on the host if the
    // relay had answered, and on the relay if it had not.
    if (RelayInUse && LastRelayError == 0) LastRelayError = RelayAnswered ? RelayError_HostSilent : RelayError_NoAnswer;
    NetJoinState = NetJoin_Failed;
    return;
  }
  if (Elapsed(now, JoinRequestTime) > int32_t(NetJoinResendMs)) SendJoinRequest();
}

// ---------------------------------------------------------- poll and close

void NetSession::Poll(bool answerDiscovery) {
  if (Mode == NetMode_None || !GameSocket) return;
  if (Mode == NetMode_Host && answerDiscovery) AnswerDiscovery();
  // What the poll sends (forwards, acknowledgements, resends) goes out at
  // its end, in order.
  NetSendBatch batch(*this);
  ReceiveDatagrams();
  if (Mode == NetMode_Host && RelayInUse) RelayUpkeep();
  ServicePeers();
}

void NetSession::Shutdown() {
  while (PeerCount > 0) {
    NetSessionPeer* peer = Peers[PeerCount - 1];
    // Sent twice because UDP may lose one and nothing is left afterwards to resend it. RemovePeer
    // has to lower PeerCount for this loop to end.
    SendControl(peer, NetKind_Goodbye, 0, 0, nullptr, 0);
    SendControl(peer, NetKind_Goodbye, 0, 0, nullptr, 0);
    RemovePeer(PeerCount - 1, false);
  }
  if (RelayInUse) {
    // Reads Mode, so the reset of Mode has to stay below, as must the closing of the socket that
    // carries these messages.
    const int leave = Mode == NetMode_Host ? RelayKind_HostLeaves : RelayKind_ClientLeaves;
    SendToRelay(leave, 0, nullptr, 0);
    SendToRelay(leave, 0, nullptr, 0);
  }
  RelayInUse = false;
  RelayConfirmed = false;
  GameCode = 0;
  GameSocket.reset();
  DiscoverySocket.reset();
  NetJoinState = NetJoin_Idle;
  Browsing = false;
  ClearIncoming();
  Mode = NetMode_None;
  NextDPID = 2;
}

// ----------------------------------------------------- the game's session

std::unique_ptr<DatagramSocket> Net_OpenSocket(uint16_t port) { return Net_GameSession().OpenSocket(port); }
int Net_StartHost() { return Net_GameSession().StartHost(NetSessionName) ? 1 : 0; }
void Net_StartBrowse() { Net_GameSession().StartBrowse(JoinAddressText); }
int Net_BrowseLan() { return Net_GameSession().BrowseLan() ? 1 : 0; }
void Net_JoinSession(const NetAddress& address, uint32_t gameCode) {
  Net_GameSession().JoinSession(address, gameCode, PlayerNameText);
}
void Net_SendJoinRequest() { Net_GameSession().SendJoinRequest(); }
void Net_HandleJoinRequest(const NetAddress& from, const uint8_t* datagram, int length) {
  Net_GameSession().HandleJoinRequest(from, datagram, length);
}
void Net_Poll() { Net_GameSession().Poll(); }
void Net_Shutdown() { Net_GameSession().Shutdown(); }
