#include "win95/random.h"

void Random_Init() {
  // stand-in
}
