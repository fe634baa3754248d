#include "kez/bh_lift.h"

void Lift_ArriveAfterEnvironmentChange() {
  // stand-in
}
