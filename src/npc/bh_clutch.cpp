#include "npc/bh_clutch.h"

void Clutcher_FollowPlayerFace(StrategyBlock* clutcher) {
  // stand-in
  (void)clutcher;
}
