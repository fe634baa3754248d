#include "net/netmsg.h"

void NetMsg_AddFrameObjects() {
  // stand-in: the frame time alone until the object states are sent.
  NetMsg_AddFrameTime();
}
