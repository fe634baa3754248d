#pragma once
// The near Ozrak: the creature with a display block, its sequences, its
// posture and its strikes.
#include <cstdint>

#include "win95/fixed.h"

struct StrategyBlock;

// One frame of an Ozrak with a display block.
void NearOzrak_Update(StrategyBlock* sb);

// The steps the far machine shares: the dying creature fades while its
// state timer runs down; the dormant, awakening and taunting ones have
// their model positioned from the dynamics while far.
void Ozrak_DyingFade(StrategyBlock* sb);
void Ozrak_StepDormant(StrategyBlock* sb);
void Ozrak_StepAwakening(StrategyBlock* sb);
void Ozrak_StepTaunting(StrategyBlock* sb);

// Plays (type, subtype): the requested length is kept (1.0 for a length
// below 1, which plays the natural length) and divided by the sequence's
// time factor; a tween above 0 tweens into it and loops after. Reported to
// the other machines in a network game.
void Ozrak_PlaySequence(StrategyBlock* sb, int type, int subtype, Fixed length, Fixed tween);
// The same with a 0.25 s tween.
void Ozrak_TweenSequence(StrategyBlock* sb, int type, int subtype, Fixed length);

// 1 when the creature should crawl: not upright, in a crawl space, a leg or
// both feet lost, a flagged waypoint link ahead for a climber, or its
// crawl preference; never while attacking or with both arms lost.
int NearOzrak_ShouldCrawl(StrategyBlock* sb);
// The target is the player (not an Ozrak), or its module is one the
// creature's module sees.
int NearOzrak_TargetVisible(StrategyBlock* sb);
// A strike at the target: the close strike at a touching target it faces
// along its gravity, else a random attack row for its wounds and posture.
void Ozrak_StartStrike(StrategyBlock* sb);
