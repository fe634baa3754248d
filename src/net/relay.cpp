#include "net/relay.h"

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
