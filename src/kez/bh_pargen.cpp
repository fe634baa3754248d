#include "kez/bh_pargen.h"

void SetupParticleGenerators() {
  // stand-in
}
