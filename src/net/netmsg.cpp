#include "net/netmsg.h"

NetGameState NetGame;
int32_t NetLandingSoundPending;
DPID LocalDPID;
DPID IgniterDPID;
DPID LastAttackerDPID;

void Multiplayer_PumpIncoming() {
  // stand-in
}

void Multiplayer_PumpIncomingInGame() {
  // stand-in
}

void Multiplayer_FlushOutgoing() {
  // stand-in
}

int Multiplayer_FindSlotById(DPID id) {
  // stand-in: the session's slot table is not built yet.
  return 0;
}

void NetMsg_AddHierarchyChange(StrategyBlock* object, Fixed sectionLoss, int32_t seed) {
  // stand-in
}
