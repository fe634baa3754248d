#pragma once
// What NPCs and other watchers share: sight of a target and whether an
// object is dead or dying.
#include <cstdint>

struct StrategyBlock;
struct StrategyBlockName;

// Whether the viewer can see the target: module visibility while either is
// far, else its kind's view cone and one ray of at most 50000 from 1500
// units up the viewer's own up axis.
int Npc_TargetVisible(StrategyBlock* viewer, StrategyBlock* target, int spare);
// The object still carries the name and is not dead or dying.
int Npc_TargetStillValid(const StrategyBlock* sb, const StrategyBlockName& name);
// 1 when the object is marked for destruction or, by its type, dead or dying.
int Object_IsDeadOrDying(const StrategyBlock* sb);
