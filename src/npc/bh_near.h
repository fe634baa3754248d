#pragma once
// The near Ozrak: the creature with a display block, its sequences, its
// posture and its strikes.
#include <cstdint>

#include "win95/fixed.h"

struct AIModule;
struct StrategyBlock;

// One frame of an Ozrak with a display block.
void NearOzrak_Update(StrategyBlock* sb);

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

// 1 when a route of at most 4 AI-module steps through modules seen from the
// creature's own (Ozrak-only passages allowed) leads to the target's AI
// module; never for an Ozrak player.
int NearOzrak_TargetReachable(StrategyBlock* sb);
// Whether the creature must crawl now for its wounds.
int NearOzrak_MustCrawl(const StrategyBlock* sb);

// Sequences: the run (0, 0) or the crawl (1, n) with the run speed for it;
// the stand (2, 0) or crouch (3, 0) unless already playing; the stand while
// it barely moved, else the move sequence; the crawl subtype for its
// posture and wounds (0, 13 or 14).
void Ozrak_PlayMoveSequence(StrategyBlock* sb);
void NearOzrak_StandSequence(StrategyBlock* sb);
void NearOzrak_UpdateMoveSequence(StrategyBlock* sb);
int NearOzrak_CrawlSequenceIndex(StrategyBlock* sb);

// The strike ammunition of the kind for the Ozrak's claw (32), tail (35)
// or bite (36); any other id as it is.
int NearOzrak_StrikeAmmoId(int32_t kind, int ammo);
// Deals the strikes whose keyframes the model passed this frame to a target
// closer than 3000.
void NearOzrak_Attack(StrategyBlock* sb);
// A taunt the model has: 1 when it started (state Taunting).
int NearOzrak_StartTaunt(StrategyBlock* sb);
// Keeps a pounce going while the target stays in reach and sight, turning
// toward it; else back to Approaching.
void NearOzrak_CheckPounce(StrategyBlock* sb);
void NearOzrak_RollPouncePreference(StrategyBlock* sb);
// Approaching from a standstill: the move sequence, a fresh max speed.
void NearOzrak_EnterApproaching(StrategyBlock* sb);
// The target faces the creature with a flame weapon firing.
int NearOzrak_FacedByFlamer(StrategyBlock* sb);
// The attack (4) and taunt (5) voices, while the voice handle is free.
void NearOzrak_PlayAttackSound(StrategyBlock* sb);
void NearOzrak_PlayTauntVoice(StrategyBlock* sb);

// The state steps. The dying creature fades while its state timer runs
// down; the dormant, awakening and taunting steps serve far creatures too,
// their model positioned from the dynamics while far.
void NearOzrak_StateApproaching(StrategyBlock* sb);
void NearOzrak_StateHunting(StrategyBlock* sb);
void NearOzrak_StateWandering(StrategyBlock* sb);
void NearOzrak_StateRetreating(StrategyBlock* sb);
void NearOzrak_StateAttacking(StrategyBlock* sb);
void NearOzrak_StatePouncing(StrategyBlock* sb);
void Ozrak_DyingFade(StrategyBlock* sb);
void Ozrak_StepDormant(StrategyBlock* sb);
void Ozrak_StepAwakening(StrategyBlock* sb);
void Ozrak_StepTaunting(StrategyBlock* sb);

// The creature's state becomes s (traced when it changes).
void Ozrak_SetState(StrategyBlock* sb, int32_t s);
// A missing entry point from the creature's AI module into `into`: the
// diagnostic (with the module names when naming, the source position),
// written once while the same creature meets the same pair.
void Ozrak_ReportMissingEntry(StrategyBlock* sb, const AIModule* into, int naming, int line);
