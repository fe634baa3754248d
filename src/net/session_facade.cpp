/*
 * Turns menu and message-layer calls into operations on the one session that Net_GameSession
 * returns, and reports the outcome as small integer codes. DpExtInit applies settings from the
 * environment. After that a run either hosts, or browses, refreshes the session table, connects by
 * row index and polls until the join ends. Messages then pass through DpExt_Send and DpExt_Receive
 * until the session is shut down. The globals below are shared with the menus, while the receive
 * buffer and its run flag stay private here.
 */
#include "net/session_facade.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/gametypes.h"
#include "net/hosting.h"
#include "net/netmsg.h"
#include "net/relay.h"

char NetSessionName[NetSessionNameChars + 1] = "Kez Game";
char JoinAddressText[16];
// Both name pointers stay null until a host or connect call sets them. They point at the caller's
// text rather than at a copy, so that text has to outlive its use here.
NetLocalName LocalPlayerName = {sizeof(NetLocalName), nullptr, nullptr};
int ConnectionsEnumerated;
NetSessionRow SessionTable[NetMaxSessions];
int SessionTableCount;

namespace {

// Where DpExt_Receive copies each message; valid until the next call.
uint8_t ReceiveBuffer[NetMaxMessage];
// A run of DpExt_Receive calls until one finds nothing (the game's read of
// a frame) answers discovery queries once, at its start: they are rare, and
// each look at that socket is a system call.
bool ReceiveRunOpen;

// Stands in for a null name in the log calls, where a %s must not be given a null pointer.
const char* Text(const char* s) { return s ? s : ""; }

// A decimal number lo..hi filling the whole text.
bool ReadPort(const std::string& text, long lo, uint16_t* port) {
  // The five-character limit keeps the value at 99999 or less, so strtol cannot overflow and the
  // range test below settles the rest: "65536" is refused there, "00080" reads as 80. Signs and
  // spaces fail the digit test.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  long v = std::strtol(text.c_str(), nullptr, 10);
  if (v < lo || v > 65535) return false;
  *port = uint16_t(v);
  return true;
}

// KEZ_NET_PORTS=GAME,DISCOVERY (0: any free port).
void ReadPortsSetting(NetSession& s, const char* value) {
  const std::string text = value;
  const size_t comma = text.find(',');
  uint16_t game, discovery;
  // Both halves are read into locals before either is stored, so a bad second number leaves the
  // first port unchanged too. "7000,0" gives 7000 and 0; "1,2,3" fails because the second half,
  // "2,3", holds a comma.
  if (comma == std::string::npos || !ReadPort(text.substr(0, comma), 0, &game) ||
      !ReadPort(text.substr(comma + 1), 0, &discovery)) {
    s.Print("net: KEZ_NET_PORTS '%s' is not GAME,DISCOVERY (0: any free port); ports %d and %d kept\n", value,
            s.Config.GamePort, s.Config.DiscoveryPort);
    return;
  }
  s.Config.GamePort = game;
  s.Config.DiscoveryPort = discovery;
}

// KEZ_NET_QUERY=ADDR:PORT[,...]: browse queries go to these alone, never
// to a broadcast address, even when none of them reads.
void ReadQuerySetting(NetSession& s, const char* value) {
  s.Config.DirectedQueries = true;
  s.Config.QueryTargets.clear();
  const std::string text = value;
  // The bound is <= so that an item after a trailing comma is still looked at. It is empty, so it
  // gets reported and skipped. After the last item, at becomes size + 1 and the loop ends.
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    at = end + 1;
    const size_t colon = item.rfind(':');
    NetAddress target;
    if (colon == std::string::npos || !NetIp_Parse(item.substr(0, colon).c_str(), &target.Ip) ||
        !ReadPort(item.substr(colon + 1), 1, &target.Port)) {
      s.Print("net: KEZ_NET_QUERY target '%s' is not ADDRESS:PORT; not asked\n", item.c_str());
      continue;
    }
    // The limit is tested after parsing, so malformed items do not use up places; later good ones
    // are reported and dropped.
    if (int(s.Config.QueryTargets.size()) >= NetMaxInterfaces) {
      s.Print("net: KEZ_NET_QUERY names more than %d targets; '%s' not asked\n", NetMaxInterfaces, item.c_str());
      continue;
    }
    s.Config.QueryTargets.push_back(target);
  }
}

}  // namespace

int DpExtInit(int a, int b, int c) {
  NetSession& s = Net_GameSession();
  s.Print("DpExtInit(%d, %d, %d)\n", a, b, c);
  // An unset variable leaves its setting as it was. The environment is read only in this call, so
  // a later change to it goes unnoticed until the next DpExtInit.
  if (const char* relay = std::getenv("KEZ_RELAY")) Net_SetRelayServer(relay);
  if (const char* ports = std::getenv("KEZ_NET_PORTS")) ReadPortsSetting(s, ports);
  if (const char* query = std::getenv("KEZ_NET_QUERY")) ReadQuerySetting(s, query);
  return 1;
}

// Returns 1 once the game is set up, or 0 when the network host cannot start. A skirmish takes the
// fixed SkirmishDPID and skips the network start and the announcement. On failure the new session
// name is already stored, but LocalPlayerName and the game setup have not been touched.
int DirectPlay_HostGame(const char* playerName, const char* sessionName, int choice, int gameType, int level) {
  NetSession& s = Net_GameSession();
  Multiplayer_ComputeFreeCharacters(0);
  if (NetGame.SkirmishMode) {
    LocalDPID = SkirmishDPID;
  } else {
    s.Print("DirectPlay_HostGame(%s, %s, %d, %d, %d)\n", Text(playerName), Text(sessionName), choice, gameType,
            level);
    if (sessionName && *sessionName) {
      // strncpy writes no terminator when the name fills the limit, so the next line adds it. A
      // null or empty name keeps the previous one.
      std::strncpy(NetSessionName, sessionName, NetSessionNameChars);
      NetSessionName[NetSessionNameChars] = 0;
    }
    if (!Net_StartHost()) {
      s.Print("net: failed to start host on port %d\n", s.Config.GamePort);
      return 0;
    }
  }
  LocalPlayerName.ShortName = LocalPlayerName.LongName = playerName;
  Multiplayer_InitHostGame(choice, gameType, level);
  if (!NetGame.SkirmishMode) Net_AnnouncePlayer(LocalDPID, playerName);
  return 1;
}

int DirectPlay_JoinGame() {
  Net_GameSession().Print("DirectPlay_JoinGame() (browse LAN)\n");
  Net_StartBrowse();
  return 1;
}

int DirectPlay_EnumConnections() {
  Net_GameSession().Print("DirectPlay_EnumConnections()\n");
  ConnectionsEnumerated = 1;
  return 1;
}

int DirectPlay_ConnectionTypeAvailable(int type) { return ConnectionsEnumerated && type == 0 ? 1 : 0; }

// Returns 1 when the menus should redraw: BrowseLan reported something, or the number of rows
// differs from the last refresh. Going from 3 sessions to 2 returns 1 even if BrowseLan returned
// false. When not browsing, the table stays as it was.
int DirectPlay_UpdateSessions() {
  NetSession& s = Net_GameSession();
  if (!s.Browsing) return 0;
  const bool found = s.BrowseLan();
  const int previous = SessionTableCount;
  for (int i = 0; i < s.SessionCount; ++i) {
    NetSessionRow& row = SessionTable[i];
    // Copies the full row width whatever the name's length, then forces a terminator into the last
    // byte.
    std::memcpy(row.Name, s.SessionList[i].Name, sizeof row.Name);
    row.Name[NetListNameChars] = 0;
    row.Number = i + 1;
    row.Valid = 1;
  }
  // Rows past this count keep their old contents, Valid included, so readers must stop at the
  // count.
  SessionTableCount = s.SessionCount;
  return s.SessionCount != previous || found ? 1 : 0;
}

int DirectPlay_ConnectToSession(int index, const char* playerName) {
  NetSession& s = Net_GameSession();
  s.Print("DirectPlay_ConnectToSession(%d, %s)\n", index, Text(playerName));
  // The index counts from 0, unlike the row's Number: index 0 is the row numbered 1.
  if (index < 0 || index >= s.SessionCount) {
    s.Print("net: ConnectToSession: bad session index\n");
    return 0;
  }
  LocalPlayerName.ShortName = LocalPlayerName.LongName = playerName;
  // A copy, so the address and code stay good whatever joining does to the session list.
  const NetSessionEntry entry = s.SessionList[index];
  Net_JoinSession(entry.Address, entry.GameCode);
  if (s.NetJoinState == NetJoin_Failed) {
    s.Print("net: could not start connect\n");
    return 0;
  }
  return 1;
}

// Meant to be called repeatedly while it returns DpConnect_Waiting. The state is read again after
// DriveJoin, so a join that completes in this call is reported at once. Stop polling after
// DpConnect_Connected, since a further call in that state would set up the joined game again.
int DirectPlay_PollConnect() {
  NetSession& s = Net_GameSession();
  if (s.NetJoinState == NetJoin_Waiting) s.DriveJoin();
  if (s.NetJoinState == NetJoin_Connected) {
    Multiplayer_InitJoinedGame();
    return DpConnect_Connected;
  }
  if (s.NetJoinState == NetJoin_Waiting) return DpConnect_Waiting;
  // Reached in any state but connected or waiting, so a failed join is torn down before the caller
  // hears of it.
  Net_Shutdown();
  return DpConnect_Failed;
}

int DirectPlay_ConnectingToLobbiedGame(const char* playerName) {
  Net_GameSession().Print("DirectPlay_ConnectingToLobbiedGame(%s)\n", Text(playerName));
  return 0;
}

int DpExt_Send(int session, DPID from, DPID to, uint32_t flags, const void* data, uint32_t length) {
  NetSession& s = Net_GameSession();
  // The order of the tests decides the code: an overlong message without a session gives
  // DpSend_NoSession. A client without peers has lost its host, while a host without peers still
  // gets DpSend_Sent.
  if (s.Mode == NetMode_None) return DpSend_NoSession;
  if (length > uint32_t(NetMaxMessage)) return DpSend_TooLong;
  if (s.Mode == NetMode_Client && s.PeerCount == 0) return DpSend_HostLost;
  s.SendToPeers(nullptr, from, to, (flags & 1) != 0, data, int(length));
  return DpSend_Sent;
}

int DpExt_Receive(DPID* from, DPID* to, void** data, uint32_t* length) {
  NetSession& s = Net_GameSession();
  // What one poll queued is handed out before the next: a poll reads every
  // pending datagram, so polling again for each message finds the socket
  // empty nearly always. The run still ends on a poll that found nothing,
  // so what arrived while the messages were handled is read in this run.
  NetIncomingMessage* m = s.TakeIncoming();
  if (!m) {
    s.Poll(!ReceiveRunOpen);
    ReceiveRunOpen = true;
    m = s.TakeIncoming();
  }
  if (!m) {
    ReceiveRunOpen = false;
    return 1;
  }
  // Cuts to the buffer's size. An empty message still counts as one: the call returns 0 with a
  // length of 0.
  const int n = std::min(m->Length, NetMaxMessage);
  if (n > 0) std::memcpy(ReceiveBuffer, m->Bytes(), size_t(n));
  if (from) *from = m->Sender;
  if (to) *to = m->Addressee;
  if (data) *data = ReceiveBuffer;
  if (length) *length = uint32_t(n);
  // The message taken from the queue is released here, after its fields and bytes were copied out.
  NetIncomingMessage_Free(m);
  return 0;
}

int IDirectPlayX_GetPlayerName(int session, DPID id, void* name, void* size) {
  Net_GameSession().Print("IDirectPlayX_GetPlayerName(%d, %d, %p, %p)\n", session, id, name, size);
  return 1;
}

int DirectPlay_Disconnect() {
  NetSession& s = Net_GameSession();
  s.Print("DirectPlay_Disconnect()\n");
  s.Shutdown();
  LocalDPID = DPID_None;
  s.SessionOpen = false;
  return 1;
}

void DpExtUnInit() {
  NetSession& s = Net_GameSession();
  s.Print("DpExtUnInit()\n");
  // Unlike DirectPlay_Disconnect, does not itself reset LocalDPID or SessionOpen.
  s.Shutdown();
}

void SessionFacade_Reset() {
  std::strcpy(NetSessionName, "Kez Game");
  JoinAddressText[0] = 0;
  LocalPlayerName = {sizeof(NetLocalName), nullptr, nullptr};
  ConnectionsEnumerated = 0;
  std::memset(SessionTable, 0, sizeof SessionTable);
  SessionTableCount = 0;
  // With the run closed, the next poll made by DpExt_Receive answers discovery queries again.
  ReceiveRunOpen = false;
}
