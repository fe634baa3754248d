#pragma once
// Human NPCs: marines, civilians and androids (behaviour types 9 and 10).

struct StrategyBlock;

// 1 when the NPC carries an android's weapon row.
int Marine_IsAndroid(const StrategyBlock* sb);
