// The vision modes' steps: modes, tints, texts and sounds, drawn in the
// game's window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kez/gameflow_services.h"
#include "kez/input_requests.h"
#include "kez/player.h"
#include "../platform/support/level_window.h"
#include "sound_fixture.h"

namespace {

// VisionMode and VisionFlash are globals that outlive a test, so they are put back to 0 in
// TearDown and cannot colour the next one.
class Vision : public SoundFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenLevelWindow(640, 480));
    SoundFixture::SetUp();
    for (int s : {18, 122, 182, 183}) Load(s);
    GameSoundsEnabled = 1;
    VisionMode = 0;
  }
  void TearDown() override {
    VisionMode = 0;
    VisionFlash = 0;
    Flow_ResetServices();
    SoundFixture::TearDown();
  }
  static bool Playing(int index) {
    for (const ActiveSound& r : ActiveSounds)
      if (r.SoundIndex == index) return true;
    return false;
  }
};

TEST_F(Vision, TheVorrakCyclesFourModesWithASoundAndAFlash) {
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    // Cleared before each step, so the check below sees a flash set by this step and not one left
    // over.
    VisionFlash = 0;
    VisionMode_CycleVorrak();
    seen.push_back(VisionMode);
    EXPECT_EQ(VisionFlash, ONE_FIXED);
  }
  EXPECT_EQ(seen, (std::vector<int>{3, 4, 5, 0}));
  EXPECT_TRUE(Playing(18));
}

TEST_F(Vision, TheMarineIntensifierTogglesOncePerPressWithTextAndSound) {
  // Static because the hook is a plain function pointer, whose lambda cannot capture a local;
  // cleared because its contents survive a repeated run.
  static std::vector<std::string> shown;
  shown.clear();
  Flow.Hud_ShowMessage = [](const char* text) { shown.push_back(text); };
  Flow.Text_Get = [](int id) { return id == 1036 ? "ON" : id == 1037 ? "OFF" : "?"; };
  PlayerStatus p{};
  p.Status = PlayerStatus_Alive;
  PlayerStatus* saved = PlayerStatusPtr;
  PlayerStatusPtr = &p;
  // With the latch at 1 the next press counts; while the key stays down, a second call changes
  // nothing.
  VisionKeyLatch = 1;
  p.Requests = Request_SpeciesKey;
  Hud_MarineVision();
  EXPECT_EQ(VisionMode, 2);
  EXPECT_EQ(ScreenTint, 0x8000ff00u);
  EXPECT_TRUE(Playing(182));
  Hud_MarineVision();  // still held: no change
  EXPECT_EQ(VisionMode, 2);
  // One update without the key arms the latch again, so the next press switches back to 0.
  p.Requests = 0;
  Hud_MarineVision();
  p.Requests = Request_SpeciesKey;
  Hud_MarineVision();
  EXPECT_EQ(VisionMode, 0);
  EXPECT_EQ(ScreenTint, 0x80ffffffu);
  EXPECT_TRUE(Playing(183));
  EXPECT_EQ(shown, (std::vector<std::string>{"ON", "OFF"}));
  // p is on the stack, so the global pointer must not keep its address after the test.
  PlayerStatusPtr = saved;
}

}  // namespace
