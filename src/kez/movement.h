#pragma once
// The player's movement.
#include <cstdint>

#include "win95/fixed.h"

struct DynBlock;
struct StrategyBlock;

// The Ozrak player's wall climbing, kept across frames.
struct PlayerClimbState {
  int32_t Climbing;
  int32_t OnWall;            // its gravity has turned away from world down since it began
  Fixed AttachWindow;        // time left in which a wall may still be grabbed
  int32_t AttachWindowOpen;  // the jump control is still held since it opened the window
  Fixed AirTime;             // in the air while climbing
  Fixed DetachTimer;         // time given to reach a wall once climbing began
  int32_t JumpSpeed;         // this frame's jump speed, for the push against a wall
  int32_t JumpWasDown;       // the jump control in the previous frame
};
extern PlayerClimbState ClimbState;
// 1 once the crouch control has been released since the last crouch change.
extern int32_t CrouchLatch;
// Time spent moving forward or back without looking up or down.
extern Fixed CentreViewTimer;

// The profile's climbing-hold and automatic view-centring settings (0 off);
// the centring is a word of the profile's control settings, which hold it.
extern int32_t ClimbingHold;
extern int32_t& AutoCentreView;

// The whole per-frame movement of the living player: its controls read,
// then Player_MoveByRequests.
void Player_UpdateAlive(StrategyBlock* sb);
// The movement from the requests already in the status record.
void Player_MoveByRequests(StrategyBlock* sb);
// Requests cleared, standing, the view level, the climbing and crouch
// latches back to their start: at set-up, respawn and a species change.
void Player_ResetMovement(StrategyBlock* sb);
// 1 with the surface normal of a wall the block touches, or one that the
// ray along direction from the view meets within reach; else 0.
int Player_FindWallContact(DynBlock* block, const Vector* direction, Vector* normalOut);
