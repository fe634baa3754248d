// The player's free camera: the keys move it along its view, the mouse and
// the arrow keys turn it.
#include "kez/player.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/dblocks.h"
#include "kez/strategy.h"
#include "platform/events.h"
#include "platform/frametimer.h"
#include "support/object_world.h"

namespace {

class FreeCamera : public kez_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    std::memset(KeyState, 0, sizeof KeyState);
    MouseVelocityX = MouseVelocityY = 0;
    FrameTime = 65536;  // one second
    block_ = DisplayBlock_Alloc();
    sb_ = StrategyBlock_TakeLinked(nullptr, nullptr, block_);
    Player_Setup(sb_, 1);
  }
  void TearDown() override {
    std::memset(KeyState, 0, sizeof KeyState);
    MouseVelocityX = MouseVelocityY = 0;
    FrameTime = 4096;
    ObjectWorld::TearDown();
  }
  Vector Step() {
    const Vector before = block_->Position;
    Behaviour_RunFrame(sb_);
    return {block_->Position.x - before.x, block_->Position.y - before.y, block_->Position.z - before.z};
  }
  DisplayBlock* block_ = nullptr;
  StrategyBlock* sb_ = nullptr;
};

TEST_F(FreeCamera, KeysMoveAlongTheViewAndTurnIt) {
  ASSERT_EQ(sb_->BehaviourType, 1);
  struct Case {
    int key;
    Vector moved;
  } cases[] = {{33, {0, 0, 1400}}, {KEY_UP, {0, 0, 1400}}, {29, {0, 0, -1400}}, {KEY_DOWN, {0, 0, -1400}},
               {14, {1400, 0, 0}}, {11, {-1400, 0, 0}}, {KEY_LEFT, {0, 0, 0}}};
  for (const Case& c : cases) {
    block_->Position = {};
    block_->Angles = {};
    KeyState[c.key] = 1;
    const Vector v = Step();
    KeyState[c.key] = 0;
    EXPECT_NEAR(v.x, c.moved.x, 2) << c.key;
    EXPECT_NEAR(v.y, c.moved.y, 2) << c.key;
    EXPECT_NEAR(v.z, c.moved.z, 2) << c.key;
  }
  // A quarter turn to the right, then ahead is along x.
  block_->Angles = {};
  KeyState[KEY_RIGHT] = 1;
  FrameTime = 65536 * 1024 / 1536;
  Step();
  KeyState[KEY_RIGHT] = 0;
  EXPECT_NEAR(block_->Angles.y, 1024, 1);
  FrameTime = 65536;
  block_->Position = {};
  KeyState[33] = 1;
  const Vector v = Step();
  // Within the trigonometric tables' rounding over 1400 units.
  EXPECT_NEAR(std::abs(v.x), 1400, 16);
  EXPECT_NEAR(v.z, 0, 16);
}

TEST_F(FreeCamera, TheMouseLooksUpAndDownNoFurtherThanTheLimit) {
  MouseVelocityY = 100000;
  Step();
  const int32_t pitch = block_->Angles.x;
  EXPECT_TRUE(pitch == 960 || pitch == 4096 - 960) << pitch;
  MouseVelocityY = -100000;
  Step();
  Step();
  EXPECT_EQ((block_->Angles.x + pitch) & 4095, 0);  // the other limit
}

}  // namespace
