#include "kez/stats.h"

#include <cstring>

#include "kez/gameflow.h"

LevelStatsRecord LevelStats;

void LevelStats_Reset() {
  // stand-in: the counting operations come with their Part.
  std::memset(&LevelStats, 0, sizeof LevelStats);
  Kez.PlayHours = 0;
  Kez.PlayMinutes = 0;
  Kez.PlaySeconds = 0;
}
