#include "kez/dynamics.h"

void Dynamics_UpdateAll() {
  // stand-in
}
