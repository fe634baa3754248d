#include "net/relay.h"

#include "net/session.h"

void Net_SetRelayServer(const char* name) {
  // stand-in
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
