#pragma once
// Per-frame dynamics and collision reports.
#include <cstdint>

#include "kez/dynblocks.h"
#include "win95/fixed.h"

struct DamageProfile;
struct StrategyBlock;

// One contact of one object in the current frame.
struct CollisionReport {
  StrategyBlock* Obstacle;  // null for scenery
  Vector Normal;            // from the obstacle towards the reporting object
  Vector Position;          // the mover's position after the move that made the contact
  CollisionReport* Next;
};

constexpr int MaxCollisionReports = 400;

// This frame's movers, sorted so that the list ends with the largest key.
extern StrategyBlock* DynamicsMovers[MaxDynBlocks];
extern int NumDynamicsMovers;
// Gravity per frame, the tumbling flag (cheat mode 19) and the player's
// vertical speed, as the last preparation left them.
extern int32_t GravityPerFrame;
extern int TumblingGravity;
extern int32_t PlayerVerticalSpeed;

// The falling damage profile.
extern const DamageProfile FallingDamageProfile;

// The local player's object (through its display block), or null.
StrategyBlock* Dynamics_PlayerObject();

// Moves every object with a dynamics block and a display block; once per game frame.
void Dynamics_UpdateAll();
// The report budget back to 400.
void DynBlock_ResetReports();
// A report appended to the block's list, or null when the frame's budget is spent.
CollisionReport* Dynamics_AddCollisionReport(DynBlock* block);
void Dynamics_PrepareFrame();
void Dynamics_ApplyGravity(DynBlock* block);
void Dynamics_AlignToVector(DynBlock* block, const Vector* target);
void Dynamics_AlignToGravity(DynBlock* block);
void Dynamics_TurnVectorTowards(Vector* v, const Vector* target, const Vector* fallback);
// One collision pass; 1 when it collided or stepped up.
int Dynamics_BoxMovePass(StrategyBlock* sb);
void Dynamics_MovePusher(StrategyBlock* sb);
int Dynamics_TryStepUp(StrategyBlock* sb);
void Dynamics_TryPlayerStandUp(StrategyBlock* sb);

// Reports, movers and the collision state back to their start (level start, tests).
void Dynamics_Reset();
