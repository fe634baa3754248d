#include "kez/player_status.h"

void Player_FrameStatus() {
  // stand-in
}
