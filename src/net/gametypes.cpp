#include "net/gametypes.h"

#include "net/netmsg.h"

int SpectatorView = 0;

void Multiplayer_ChooseStartPosition(StrategyBlock* player, int farFromOthers) {
  // stand-in
}

int Multiplayer_ComputeFreeCharacters(int excludeOthers) {
  // stand-in: no character limits yet.
  return 0;
}

void Multiplayer_Shutdown() {
  // stand-in
}

int Multiplayer_CanRespawn() {
  // stand-in: the local slot's may-respawn flag.
  const int slot = Multiplayer_FindSlotById(LocalDPID);
  return slot < 0 || (NetGame.Slots[slot].Flags & NetSlot_MayRespawn) ? 1 : 0;
}

void Multiplayer_SpectateNextPlayer() {
  // stand-in
  SpectatorView = 1;
}

void Multiplayer_StopSpectating() {
  // stand-in
  SpectatorView = 0;
}

void Multiplayer_ChooseRespawnCharacter() {
  // stand-in
}

void Multiplayer_DrawOverlay() {
  // stand-in
}

void Multiplayer_IdentifyPlayer() {
  // stand-in
}
