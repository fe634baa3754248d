#include "net/relay.h"

#include <cstring>

#include "net/session.h"

char NetRelayServer[NetRelayNameChars + 1];

void Net_SetRelayServer(const char* name) {
  std::strncpy(NetRelayServer, name ? name : "", NetRelayNameChars);
  NetRelayServer[NetRelayNameChars] = 0;
}

bool Net_RelayConfigured() { return NetRelayServer[std::strspn(NetRelayServer, " \t")] != 0; }

int Net_ResolveRelay(const char* name, NetAddress* out) {
  // stand-in: no relay is reached yet, so games stay on the local network.
  return 0;
}

uint32_t Net_GameCodeFromText(const char* text) {
  // stand-in: no text reads as a game code yet.
  return 0;
}

void Net_GameCodeToText(uint32_t code, char out[6]) {
  // stand-in
  std::memcpy(out, "AAAAA", 6);
}

const char* Net_RelayErrorString(int code) {
  switch (code) {
    case 1:
      return "no game with that code";
    case 2:
      return "that game is full";
    case 3:
      return "the relay has no free rooms";
    case 4:
      return "the relay runs a different version";
    case -1:
      return "no answer from the relay server";
    case -2:
      return "the host did not answer";
    default:
      return "unknown relay error";
  }
}

const char* Net_LastRelayErrorText() {
  const int32_t error = Net_GameSession().LastRelayError;
  return error ? Net_RelayErrorString(error) : nullptr;
}

void Net_StartRelayProbe(const char* name, int repeat) {
  // stand-in
}

int Net_GetRelayProbeStatus(int* milliseconds) {
  // stand-in: no probe has run.
  if (milliseconds) *milliseconds = 0;
  return 0;
}

bool NetSession::RelaySend(const NetAddress& to, const void* datagram, int length) {
  // stand-in: no relay is ever in use yet.
  return false;
}

int NetSession::HandleRelayDatagram(uint8_t* datagram, int* length, NetAddress* from) {
  // stand-in: no relay is ever in use yet; whatever it sends is used up.
  return 0;
}

void NetSession::SendToRelay(int kind, uint32_t value, const void* payload, int length) {
  // stand-in: no relay is ever in use yet.
}

void NetSession::RelayUpkeep() {
  // stand-in: no relay is ever in use yet.
}
