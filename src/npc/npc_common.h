#pragma once
// What NPCs and other watchers share: sight of a target (and, from
// bh_ais.h, whether a target is still valid or dead or dying).
#include <cstdint>

#include "npc/bh_ais.h"

struct StrategyBlock;
struct StrategyBlockName;

// Whether the viewer can see the target: module visibility while either is
// far, else its kind's view cone and one ray of at most 50000 from 1500
// units up the viewer's own up axis.
int Npc_TargetVisible(StrategyBlock* viewer, StrategyBlock* target, int spare);

// The frame-time factor of a slowed enemy kind (65536 full speed).
Fixed Npc_SpeedFactor(int type);
