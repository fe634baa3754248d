#include "kez/player_status.h"

#include "kez/gameflow.h"
#include "kez/player.h"

void Player_FrameStatus() {
  // stand-in
}

void Player_ResetCloak() {
  // stand-in: the record's fields; the cloak's counters come with the status step.
  if (PlayerStatus* p = PlayerStatusPtr) {
    p->CloakBits &= ~(PlayerCloak_On | PlayerCloak_GivenAway);
    p->FieldCharge = 30 * ONE_FIXED;
    p->GiveAwayTimer = 0;
    p->IonCannonCharge = 0;
    p->CloakEffectiveness = 0;
  }
}

void SelfDestruct_Start(int seconds) {
  if (Kez.SelfDestructCountdown == -1) Kez.SelfDestructCountdown = seconds * ONE_FIXED;
}

void Player_ThrowFlare() {
  // stand-in
}

void Player_RequestTaunt() {
  // stand-in
}
