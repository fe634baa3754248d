#include "net/netmsg.h"

NetGameState NetGame;
int32_t NetApplyingMessage;
int32_t NetLandingSoundPending;
DPID IgniterDPID;
DPID LastAttackerDPID;
int32_t LastHitSectionId = -1;

void Multiplayer_InitHostGame(int choice, int gameType, int level) {
  // stand-in
}

void Multiplayer_InitJoinedGame() {
  // stand-in
}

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

void NetMsg_AddObjectRemoved(StrategyBlock* object) {
  // stand-in
}

void NetMsg_AddPickupTaken(const StrategyBlockName* name) {
  // stand-in
}

void NetMsg_AddGhostPickedUp(StrategyBlock* ghost) {
  // stand-in
}

void NetMsg_AddInanimateDamage(StrategyBlock* object, const DamageProfile* profile, Fixed multiplier) {
  // stand-in
}

void NetMsg_AddNpcKilled(StrategyBlock* creature, int32_t deathCode, Fixed lifetime, Fixed impact,
                         const DamageProfile* profile) {
  // stand-in
}

void NetMsg_AddCreatureSequence(StrategyBlock* creature, int type, int subtype, Fixed length, Fixed tween) {
  // stand-in
}

void NetMsg_AddCreaturePlaced(StrategyBlock* creature, int moduleIndex, int secondIndex, int flag) {
  // stand-in
}

void NetMsg_AddOzrakVoice(int category, int voiceId, int value, const Vector* position) {
  // stand-in
}

void NetMsg_AddPlayerKilled(StrategyBlock* corpse, const DamageProfile* profile) {
  // stand-in
}

void NetMsg_AddCorpseDeath(int sequence, StrategyBlock* corpse) {
  // stand-in
}

void NetMsg_AddChat(const char* text, int speciesOnly) {
  // stand-in
}
