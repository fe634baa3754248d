#include "kez/movement.h"

#include "kez/input_requests.h"
#include "kez/player.h"

void Player_ResetMovement(StrategyBlock* sb) {
  // stand-in: the requests, the crouch and the view pitch; the movement's
  // own state comes with the movement.
  Player_ClearInputRequests(sb);
  if (PlayerStatusPtr) {
    PlayerStatusPtr->Crouched = 0;
    PlayerStatusPtr->ViewPitch = 0;
  }
}
