#include "frontend/daemons.h"

void Daemon::Maintain() {
  // stand-in
}
