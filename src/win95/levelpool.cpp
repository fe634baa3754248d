#include "win95/levelpool.h"

void LevelPool_FreeAll() {
  // stand-in
}
