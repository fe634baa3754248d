#include "net/netmsg.h"

void NetMsg_AddParticleBurst(const Vector* point, int32_t seed) {
  // stand-in: no outgoing message block yet.
}

void NetMsg_AddDecal(int kind, const Vector* normal, const Vector* centre, int moduleIndex) {
  // stand-in
}

void NetMsg_AddExplosion(const Vector* point, int kind) {
  // stand-in
}

void NetMsg_AddObjectUpdate(StrategyBlock* object) {
  // stand-in
}

void NetMsg_AddAimPoint(const Vector* point, const Vector* direction, const DisplayBlock* target) {
  // stand-in
}

void NetMsg_AddSectionDamage(StrategyBlock* object, const DamageProfile* profile, Fixed multiplier, int sectionId,
                             const Vector* direction) {
  // stand-in
}

void NetMsg_AddLiftState(StrategyBlock* lift) {
  // stand-in
}

void NetMsg_AddLiftRequest(StrategyBlock* lift) {
  // stand-in
}

int32_t SwitchChecksum;

void NetMsg_AddSwitchStates() {
  // stand-in
}

void NetMsg_AddPlacedObjectStates() {
  // stand-in
}
