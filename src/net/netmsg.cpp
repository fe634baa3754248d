#include "net/netmsg.h"

NetGameState NetGame;

void Multiplayer_PumpIncoming() {
  // stand-in
}
