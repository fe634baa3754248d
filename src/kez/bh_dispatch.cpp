#include "kez/bh_dispatch.h"

void Behaviours_ResolveTargetNames() {
  // stand-in
}
