#pragma once
// The relay server of internet games and its probe.

// Sets the relay server (host[:port], at most 47 characters; empty for none).
void Net_SetRelayServer(const char* name);
// Starts measuring the relay's answer time on the probe thread.
void Net_StartRelayProbe(const char* name, int repeat);
// 0 none, 1 probing, 2 answered (milliseconds set), 3 no answer, 4 name not found.
int Net_GetRelayProbeStatus(int* milliseconds);
