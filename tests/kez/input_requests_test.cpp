// The player's controls turned into requests, the vision modes, the key
// tables of default.cfg and the view reset.
#include "kez/input_requests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/view.h"
#include "frontend/console.h"
#include "frontend/menus.h"
#include "kez/dynblocks.h"
#include "kez/player.h"
#include "platform/events.h"
#include "platform/gamepad.h"
#include "platform/window.h"
#include "support/object_world.h"
#include "test_support.h"

namespace {

class Input : public kez_test::ObjectWorld {
 protected:
  // The dynamics pool is set up before the player is built, and PlayerStatusPtr is read only after
  // Player_Setup.
  void SetUp() override {
    ObjectWorld::SetUp();
    DynBlock_InitPool();
    Clear();
    block_ = DisplayBlock_Alloc();
    sb_ = StrategyBlock_TakeLinked(nullptr, nullptr, block_);
    Player_Setup(sb_, 1);
    p_ = PlayerStatusPtr;
  }
  void TearDown() override {
    Clear();
    if (Console_HasFocus()) Console_ToggleFocus();
    MenuState = 0;  // a pause menu a test opened takes no later test's keys
    Kez.PlayerSpecies = 0;
    ObjectWorld::TearDown();
  }
  // Puts every control at rest. An axis rests at 32768, the middle of its range, and the hat at
  // -1, because 0 already means up.
  static void Clear() {
    std::memset(KeyState, 0, sizeof KeyState);
    std::memset(KeyPressedThisFrame, 0, sizeof KeyPressedThisFrame);
    MouseVelocityX = MouseVelocityY = 0;
    ControllerPresent = 0;
    JoystickX = JoystickY = JoystickRudder = JoystickAxis3 = JoystickAxis4 = 32768;
    JoystickHat = -1;
  }
  // Holds the keys for a single read and then releases them. Mouse, hat and newly pressed keys are
  // left alone, so a test sets those beforehand and they last until it changes them.
  uint32_t Read(std::initializer_list<int> held) {
    for (int k : held) KeyState[k] = 1;
    Player_ReadInputRequests(sb_);
    for (int k : held) KeyState[k] = 0;
    return p_->Requests;
  }
  DisplayBlock* block_ = nullptr;
  StrategyBlock* sb_ = nullptr;
  PlayerStatus* p_ = nullptr;
};

constexpr int KeyQ = 27, KeyZ = 36, KeyW = 33, Key3 = 4, Key7 = 8, RightAlt = 56, KeyPeriod = 51, Space = 52;

// Running is the default, so Request_Run appears in results where no run key is held. With 3 and 7
// both down the weapon field reads 7, since 0xE0000 is 7 << 17.
TEST_F(Input, KeysSetTheirBitsAndRequests) {
  EXPECT_EQ(Read({KeyQ, KeyZ}), Request_Run | Request_LookUp);  // look up wins
  EXPECT_EQ(p_->LookRequest, -ONE_FIXED);
  EXPECT_EQ(Read({KeyZ}), Request_Run | Request_LookDown);
  EXPECT_EQ(Read({Key3, Key7}) & Request_WeaponMask, 0xE0000u);
  EXPECT_EQ(Read({KeyW}), Request_Run | Request_Forward);
  EXPECT_EQ(p_->ForwardRequest, ONE_FIXED);
  EXPECT_EQ(Read({53}), 0u);  // walk clears run
}

TEST_F(Input, HatAndMouseAddToTheRequests) {
  ControllerPresent = 1;
  // The hat is in hundredths of a degree, so 9000 is 90 degrees to the right, or 1024 of the 4096
  // units in a turn. The sine there is 65535, one short of 1.0.
  JoystickHat = 9000;
  EXPECT_EQ(Read({}), Request_Run | Request_StrafeRight);
  EXPECT_EQ(p_->StrafeRequest, 65535);  // the sine table's entry 1024
  JoystickHat = 0;
  EXPECT_EQ(Read({}), Request_Run | Request_LookUp);
  EXPECT_EQ(p_->LookRequest, -ONE_FIXED);
  JoystickHat = -1;
  // A flick turns past 1.0, but strafing by turning stops at 1.0.
  MouseVelocityX = 4096;
  Read({});
  EXPECT_GT(p_->TurnRequest, ONE_FIXED);
  EXPECT_TRUE(p_->Status & PlayerStatus_MouseTurn);
  EXPECT_TRUE(Read({RightAlt}) & Request_StrafeModifier);
  EXPECT_EQ(p_->TurnRequest, ONE_FIXED);
  MouseVelocityX = -16;
  EXPECT_TRUE(Read({}) & Request_TurnLeft);
  EXPECT_EQ(p_->TurnRequest, -16 * 64);
}

// The keys held here would ask for forward, operate and a weapon, and none of the three gets
// through. Running stays on because it needs no key.
TEST_F(Input, WithTheConsoleOpenKeysSetNothingButTheMouseStillActs) {
  Console_ToggleFocus();
  MouseVelocityY = -10;
  EXPECT_EQ(Read({KeyW, Space, Key3}), Request_Run | Request_LookUp);
  EXPECT_TRUE(p_->Status & PlayerStatus_MouseLook);
  // The console key closes it again.
  KeyPressedThisFrame[82] = 1;
  Read({});
  EXPECT_FALSE(Console_HasFocus());
}

TEST_F(Input, ADeadPlayerSetsNoSpeciesBitsButStillOperates) {
  EXPECT_TRUE(Read({84}) & Request_SpeciesKey);
  // Only the alive bit is cleared, so the difference between the two reads comes from death alone:
  // key 84 loses its effect while Space still operates.
  p_->Status &= ~PlayerStatus_Alive;
  EXPECT_EQ(Read({84, Space}), Request_Run | Request_Operate);
}

TEST_F(Input, TheEscapeKeyOpensThePauseMenu) {
  KeyPressedThisFrame[0] = 1;
  Read({});
  EXPECT_TRUE(kez_test::SpineLogged("MENU: in-game (pause) menu opened"));
  EXPECT_TRUE(Menus_InGameMenuActive());
  // While it is open the keys go to the menu, not to the player.
  KeyPressedThisFrame[0] = 0;
  EXPECT_FALSE(Read({KeyW, Space}) & (Request_Forward | Request_Operate));
}

class DefaultTables : public ::testing::Test {
 protected:
  void SetUp() override { kez_test::UseAsGameData(dir_); }
  // The default tables are global, so values read from a test's file would otherwise reach later
  // tests.
  void TearDown() override { KeyTables_Reset(); }
  kez_test::TempDir dir_;
};

// The file holds one 32-byte block per species. 96 bytes replace all three, while 40 bytes hold
// one whole block and 8 bytes over, so species 1 and 2 keep the built-in keys. The secondary
// tables do not come from the file at all.
TEST_F(DefaultTables, DefaultCfgReplacesOnlyWholePrimaryBlocks) {
  EXPECT_EQ(BuiltInKeyTables[0][0][0], 33);
  EXPECT_EQ(BuiltInKeyTables[1][1][21], 123);
  EXPECT_EQ(BuiltInKeyTables[2][0][16], 84);
  struct Case {
    size_t bytes;
    int blocksRead;
  } cases[] = {{96, 3}, {40, 1}, {0, 0}};
  for (const Case& c : cases) {
    KeyTables_Reset();
    std::string file;
    // Fills block 0 with 200, block 1 with 201 and block 2 with 202, so a value tells which block
    // it was read from.
    for (size_t i = 0; i < c.bytes; ++i) file += char(200 + i / 32);
    kez_test::WriteFile(dir_ / "default.cfg", file);
    LoadDefaultKeyTables();
    for (int s = 0; s < 3; ++s) {
      const uint8_t expected = s < c.blocksRead ? uint8_t(200 + s) : BuiltInKeyTables[s][0][5];
      EXPECT_EQ(DefaultKeyTables[s][0][5], expected) << c.bytes << " " << s;
      EXPECT_EQ(DefaultKeyTables[s][1][5], BuiltInKeyTables[s][1][5]);
    }
  }
}

class ViewReset : public kez_test::ObjectWorld {
 protected:
  void TearDown() override {
    Kez.PlayerSpecies = 0;
    ScreenGeometry = saved_;
    InitialiseVDBs();
    ObjectWorld::TearDown();
  }
  // Initialised when the fixture is constructed, before a test can change the screen size.
  ScreenGeometryBlock saved_ = ScreenGeometry;
};

// The vertical projection is half the height and the horizontal one 4/3 of that: 450 gives 225 and
// 300, even though the screen is 800 wide. Species 2 gets half of both, 160 and 120 at 640 x 480.
// The wide screen and species 2 both need the wide clipping.
TEST_F(ViewReset, ProjectionAndClippingFollowTheSpeciesAndTheScreen) {
  struct Case {
    int species, w, h;
    int32_t x, y;
    bool wide;
  } cases[] = {{0, 640, 480, 320, 240, false}, {0, 800, 450, 300, 225, true}, {2, 640, 480, 160, 120, true},
               {1, 640, 480, 320, 240, false}};
  for (const Case& c : cases) {
    InitialiseVDBs();
    Vdb_Alloc();
    Kez.PlayerSpecies = c.species;
    ScreenGeometry.Width = c.w;
    ScreenGeometry.Height = c.h;
    // Starts from a mode other than 0, so that the reset to 0 can be seen.
    VisionMode = 3;
    Player_ResetVisionAndView();
    ASSERT_NE(Global_VDB_Ptr, nullptr);
    EXPECT_EQ(Global_VDB_Ptr->ProjectionX, c.x) << c.species << " " << c.w;
    EXPECT_EQ(Global_VDB_Ptr->ProjectionY, c.y) << c.species << " " << c.w;
    EXPECT_EQ(FrustumClip.Outcode == ClipOutcode_Wide, c.wide) << c.species << " " << c.w;
    EXPECT_EQ(VisionMode, 0);
    EXPECT_EQ(ScreenTint, 0x80ffffffu);
  }
  // TearDown does not restore the clip mode, so it is set back here for later tests.
  SetFrustumClipMode(0);
}

}  // namespace
