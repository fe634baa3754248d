#pragma once
// What NPCs and other watchers share: sight of a target (and, from
// bh_ais.h, whether a target is still valid or dead or dying).
#include <cstdint>

#include "kez/bh_ais.h"

struct StrategyBlock;
struct StrategyBlockName;

// Whether the viewer can see the target: module visibility while either is
// far, else its kind's view cone and one ray of at most 50000 from 1500
// units up the viewer's own up axis.
int Npc_TargetVisible(StrategyBlock* viewer, StrategyBlock* target, int spare);
