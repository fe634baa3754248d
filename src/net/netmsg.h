#pragma once
// The game message layer and the network game record.
#include <cstdint>

struct NetGameState {
  int32_t State;         // 2 while playing
  int32_t SkirmishMode;  // non-zero for a skirmish on one machine
};

extern NetGameState NetGame;

// Reads every pending session message.
void Multiplayer_PumpIncoming();
