#include "kez/player.h"

#include "engine/dblocks.h"
#include "kez/bh_dispatch.h"
#include "kez/dynblocks.h"
#include "kez/strategy.h"
#include "kez/win95/placements.h"
#include "platform/events.h"
#include "platform/frametimer.h"

int EnemySpeedMarine = 10;
int EnemySpeedVorrak = 10;
int EnemySpeedOzrak = 10;

PlayerStatus* PlayerStatusPtr = nullptr;
Fixed CollapseScale = ONE_FIXED;

int Player_IsAlive() { return PlayerStatusPtr && (PlayerStatusPtr->Status & PlayerStatus_Alive) ? 1 : 0; }

void Player_Setup(StrategyBlock* sb, int behaviourType) {
  // stand-in: the player is a free camera at the level's start until the
  // player's own set-up arrives.
  if (!sb) return;
  sb->BehaviourType = behaviourType;
  // A living status, so the view stands upright at eye height.
  static PlayerStatus freeCamera;
  freeCamera = PlayerStatus{};
  freeCamera.Status = PlayerStatus_Alive;
  PlayerStatusPtr = &freeCamera;
  if (DisplayBlock* b = sb->DisplayPtr) {
    b->Position = PlayerStartPosition;
    b->Orientation = PlayerStartMatrix;
    Matrix_ToEuler(&b->Orientation, &b->Angles);
  }
}

namespace {

// Game key indices of the free camera's keys.
constexpr int KeyA = 11, KeyD = 14, KeyS = 29, KeyW = 33;
// A walking pace: the entrance room, 4000 units across, takes about three seconds.
constexpr int32_t FreeCameraSpeed = 1400;  // world units per second
constexpr int32_t FreeCameraTurn = 1536;   // angle units per second on the arrow keys
constexpr Angle PitchLimit = 960;          // a little short of straight up or down

int32_t PerFrame(int32_t perSecond) { return int32_t((int64_t)perSecond * FrameTime / 65536); }

Angle SignedAngle(Angle a) {
  a &= 4095;
  return a >= 2048 ? a - 4096 : a;
}

}  // namespace

void Player_FreeCameraFrame(StrategyBlock* sb) {
  // stand-in: mouse look and W/A/S/D or the arrow keys along the view, no
  // collision, until the player's movement arrives.
  DisplayBlock* b = sb ? sb->DisplayPtr : nullptr;
  if (!b) return;
  int turn = 0, forward = 0, strafe = 0;
  if (KeyState[KEY_LEFT]) --turn;
  if (KeyState[KEY_RIGHT]) ++turn;
  if (KeyState[KeyW] || KeyState[KEY_UP]) ++forward;
  if (KeyState[KeyS] || KeyState[KEY_DOWN]) --forward;
  if (KeyState[KeyD]) ++strafe;
  if (KeyState[KeyA]) --strafe;
  Angle yaw = b->Angles.y + PerFrame(MouseVelocityX * 4) + turn * PerFrame(FreeCameraTurn);
  Angle pitch = SignedAngle(b->Angles.x) + PerFrame(MouseVelocityY * 4);
  if (pitch > PitchLimit) pitch = PitchLimit;
  if (pitch < -PitchLimit) pitch = -PitchLimit;
  b->Angles = Euler{pitch & 4095, yaw & 4095, 0};
  Matrix_FromEuler(&b->Angles, &b->Orientation);
  Matrix_Transpose(&b->Orientation);
  // The rows are the view's own axes: x to the right, z ahead.
  const int32_t step = PerFrame(FreeCameraSpeed);
  const Matrix& m = b->Orientation;
  b->Position.x += Fixed_Mul(m.m31, forward * step) + Fixed_Mul(m.m11, strafe * step);
  b->Position.y += Fixed_Mul(m.m32, forward * step) + Fixed_Mul(m.m12, strafe * step);
  b->Position.z += Fixed_Mul(m.m33, forward * step) + Fixed_Mul(m.m13, strafe * step);
  if (DynBlock* d = sb->DynPtr) {
    d->PrevPosition = d->Position;
    d->Position = b->Position;
    d->Angles = b->Angles;
  }
}

const BehaviourFunctions PlayerBehaviour = {
    .Frame = Player_FreeCameraFrame,
};

int Player_CanSave() {
  // stand-in: there is no player yet.
  return 0;
}
