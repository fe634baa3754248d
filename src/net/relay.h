#pragma once
// The relay server of internet games, game codes and the relay probe.
#include <cstdint>

struct NetAddress;

constexpr int NetRelayNameChars = 47;

// The relay server as host[:port]; empty for none (local network only).
extern char NetRelayServer[NetRelayNameChars + 1];

// Sets the relay server (host[:port], at most 47 characters; empty for none).
void Net_SetRelayServer(const char* name);
// True when the relay server's name holds more than blanks.
bool Net_RelayConfigured();
// Looks the relay's name up: 1 and its IPv4 address and port, or 0.
int Net_ResolveRelay(const char* name, NetAddress* out);
// The value of a typed game code, or 0 when the text is no code.
uint32_t Net_GameCodeFromText(const char* text);
// The five characters of a game code, terminated.
void Net_GameCodeToText(uint32_t code, char out[6]);

// The text of a relay error code, and of the game session's last one (null
// while there is none).
const char* Net_RelayErrorString(int code);
const char* Net_LastRelayErrorText();

// Starts measuring the relay's answer time on the probe thread.
void Net_StartRelayProbe(const char* name, int repeat);
// 0 none, 1 probing, 2 answered (milliseconds set), 3 no answer, 4 name not found.
int Net_GetRelayProbeStatus(int* milliseconds);
