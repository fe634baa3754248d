#include "net/netmsg.h"

void NetMsg_AddParticleBurst(const Vector* point, int32_t seed) {
  // stand-in: no outgoing message block yet.
}
