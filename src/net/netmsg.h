#pragma once
// The game message layer and the network game record.
#include <cstdint>

#include "win95/fixed.h"

struct StrategyBlock;

struct NetGameState {
  int32_t State;         // 2 while playing
  int32_t SkirmishMode;  // non-zero for a skirmish on one machine
  int32_t LevelOptions[5];  // level switches 0/1 handed to level loading
};

extern NetGameState NetGame;

// A player's id in the session.
typedef int32_t DPID;
// The local player's id.
extern DPID LocalDPID;

// Reads every pending session message.
void Multiplayer_PumpIncoming();
// The network input and output steps of a game frame.
void Multiplayer_PumpIncomingInGame();
void Multiplayer_FlushOutgoing();
// The player's slot 0..7, or -1 when no slot has that id.
int Multiplayer_FindSlotById(DPID id);
// Message type 45: a corpse's section change with the seed that repeats it.
void NetMsg_AddHierarchyChange(StrategyBlock* object, Fixed sectionLoss, int32_t seed);
