#pragma once
// The relay server of internet games, game codes and the relay probe.
//
// Relay datagrams (little-endian): the four characters "KEZR", the kind
// (NetRelayKind), version 1, two zero bytes, a 32-bit value, then at most
// 1200 payload bytes (a forward carries one whole session datagram).
#include <cstdint>

struct NetAddress;

constexpr int NetRelayNameChars = 47;
constexpr int NetRelayHeaderBytes = 12;
constexpr int NetRelayMaxPayload = 1200;
constexpr int NetRelayMaxDatagram = NetRelayHeaderBytes + NetRelayMaxPayload;
constexpr uint8_t NetRelayVersion = 1;
// The relay's port when its name gives none (or no usable one).
constexpr uint16_t NetRelayPort = 27017;
// Game codes run 1..33554432: five characters of 32 letters and digits.
constexpr uint32_t NetMaxGameCode = 33554432;
// The host's opens: every 250 ms until the relay confirms the game, every
// 10 s after; 20 unanswered ones mean the relay does not answer.
constexpr uint32_t NetRelayOpenMs = 250;
constexpr uint32_t NetRelayHoldMs = 10000;
constexpr int NetRelayMissLimit = 20;

enum NetRelayKind : uint8_t {
  RelayKind_Open = 1,          // host to relay: open the game (value: its code, 0 for a new one)
  RelayKind_GameOpen = 2,      // relay to host: the game is open under the code in value
  RelayKind_Forward = 3,       // a session datagram either way (value: a client's tag, or the code)
  RelayKind_HostLeaves = 4,    // host to relay
  RelayKind_ClientLeaves = 5,  // client to relay
  RelayKind_Error = 6,         // relay to host or client: error code in value
  RelayKind_Probe = 7,         // probe to relay (value: generation * 16 + attempt)
  RelayKind_ProbeAnswer = 8,   // relay to probe: the value echoed
};

// The relay's error codes (1..4) and the session's own (-1, -2). A relay
// code outside 1..4 is kept as RelayError_Unknown.
enum : int32_t {
  RelayError_NoGame = 1,
  RelayError_GameFull = 2,
  RelayError_NoRooms = 3,
  RelayError_Version = 4,
  RelayError_Unknown = 5,
  RelayError_NoAnswer = -1,
  RelayError_HostSilent = -2,
};

struct NetRelayHeader {
  uint8_t Kind = 0;
  uint8_t Version = NetRelayVersion;
  uint32_t Value = 0;
};

// Writes a relay header (12 bytes) into out.
void NetRelay_WriteHeader(uint8_t kind, uint32_t value, uint8_t* out);
// Reads the header of a datagram: false when it is shorter than 12 bytes or
// lacks the magic (version and kind are as read, unchecked).
bool NetRelay_ReadHeader(const uint8_t* datagram, int length, NetRelayHeader* header);

// The relay server as host[:port], as the network layer uses it; empty for
// none (local network only).
extern char NetRelayServer[NetRelayNameChars + 1];

// Sets the relay server (host[:port], at most 47 characters; empty for none).
void Net_SetRelayServer(const char* name);
// True when the relay server's name holds more than blanks.
bool Net_RelayConfigured();
// Looks the relay's name up: 1 and its IPv4 address and port, or 0 (and a
// "net: cannot resolve relay" line, once while the same name keeps
// failing). Blanks at both ends are ignored; the port follows the last ':'
// when it is a number 1..65535, else it is 27017. The game thread waits at
// most 100 ms for a name server: a lookup that takes longer goes on in the
// background, and its answer serves the next call for that name.
int Net_ResolveRelay(const char* name, NetAddress* out);
// The value of a typed game code (blanks and '-' skipped, letters in either
// case), or 0 when the text is no code.
uint32_t Net_GameCodeFromText(const char* text);
// The five characters of a game code, terminated.
void Net_GameCodeToText(uint32_t code, char out[6]);
// 1 and the game's code (five characters, terminated) once the relay has
// opened the host's game or welcomed the client through it; else 0.
int Net_GetGameCodeText(char* buffer);

// The text of a relay error code, and of the game session's last one (null
// while there is none).
const char* Net_RelayErrorString(int code);
const char* Net_LastRelayErrorText();

// The game session's relay traffic (NetSession's methods).
void Net_SendToRelay(int kind, uint32_t value, const void* payload, int length);
int Net_HandleRelayDatagram(uint8_t* datagram, int* length, NetAddress* from);

// Starts measuring the relay's answer time on a thread of its own; with
// repeat set the last result stays visible while it runs. Only the newest
// probe's result counts.
void Net_StartRelayProbe(const char* name, int repeat);
// 0 none, 1 probing, 2 answered (milliseconds set), 3 no answer, 4 name not found.
int Net_GetRelayProbeStatus(int* milliseconds);

// Tests: probe threads still running; the name lookup (null: the system's,
// else one that answers for names that are not dotted addresses); the
// lookup's memory (the failure last announced, the late answer kept) cleared.
int Net_RelayProbesRunning();
void Net_SetRelayLookup(bool (*lookup)(const char* host, uint32_t* ip));
void Net_ResetRelayLookup();
