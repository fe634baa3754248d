#pragma once
// The entry points the menus and the game message layer call to host,
// browse, join, leave, send and receive, with the names and result codes
// of an older peer-to-peer game networking interface. Each prints its name
// and arguments to standard error, then drives the game's session.
#include <cstdint>

#include "frontend/menus.h"
#include "net/session.h"

// Results of DirectPlay_PollConnect.
enum { DpConnect_Failed = 0, DpConnect_Connected = 25, DpConnect_Waiting = 32 };
// Results of DpExt_Send.
enum { DpSend_Sent = 0, DpSend_NoSession = 1, DpSend_HostLost = 12, DpSend_TooLong = 16 };
// The LocalDPID of a skirmish (no network).
constexpr DPID SkirmishDPID = 100;

// The hosted session's name (at most 63 characters), "Kez Game" until the
// host is given one.
extern char NetSessionName[NetSessionNameChars + 1];
// The text typed to join: a dotted IPv4 address or a game code (at most 15
// characters). The local player's name is the menus' PlayerNameText.
extern char JoinAddressText[16];

// The local player's name record; hosting and joining point both names at
// the player name the menus pass.
struct NetLocalName {
  uint32_t Size;  // 24
  const char* ShortName;
  const char* LongName;
};
extern NetLocalName LocalPlayerName;

// Set by DirectPlay_EnumConnections.
extern int ConnectionsEnumerated;

// One row of the menus' session table per entry of the session list.
struct NetSessionRow {
  char Name[NetListNameChars + 1];
  int32_t Number;  // the entry's number, counted from 1
  int32_t Valid;   // 1
};
extern NetSessionRow SessionTable[NetMaxSessions];
extern int SessionTableCount;  // the rows last written

int DpExtInit(int a, int b, int c);
int DirectPlay_HostGame(const char* playerName, const char* sessionName, int choice, int gameType, int level);
int DirectPlay_JoinGame();
int DirectPlay_EnumConnections();
// 1 when the session layer offers the connection type (0: UDP, for the
// local network, a typed address or a game code; the only one), once the
// connections were enumerated; the menus build one row per type offered.
int DirectPlay_ConnectionTypeAvailable(int type);
int DirectPlay_UpdateSessions();
int DirectPlay_ConnectToSession(int index, const char* playerName);
int DirectPlay_PollConnect();
int DirectPlay_ConnectingToLobbiedGame(const char* playerName);
// flags bit 0: reliable. The session handle is not read.
int DpExt_Send(int session, DPID from, DPID to, uint32_t flags, const void* data, uint32_t length);
// 0 and the next message (its bytes valid until the next call), or 1 when
// none is waiting; polls the session first either way.
int DpExt_Receive(DPID* from, DPID* to, void** data, uint32_t* length);
int IDirectPlayX_GetPlayerName(int session, DPID id, void* name, void* size);
int DirectPlay_Disconnect();
void DpExtUnInit();

// Tests: the facade's globals back to how a run starts.
void SessionFacade_Reset();
