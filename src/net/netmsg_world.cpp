#include "net/netmsg.h"

void NetMsg_AddDecal(int kind, const Vector* normal, const Vector* centre, int moduleIndex) {
  // stand-in
}
