// The assault rifle's grenade in the running game, driven by a
// frame-stamped input script at a fixed frame time (33 ms). The marine
// runs through door_a into the hall, facing the hall's far (+x) wall across
// the whole hall (toward its +z end, away from the crate and the barrels),
// and fires one grenade with the right button; a few frames later the
// blast lights the middle of the picture, where the far wall is, while the
// player stands unhurt at the hall's other end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/scripted_run.h"

namespace {

const char* const GrenadeScript =
    "load press Return\n"
    "9 down Right\n"
    "22 up Right\n"
    "26 down W\n"
    "31 up W\n"
    "50 down W\n"
    "58 up W\n"
    "75 shot\n"
    "76 press MouseRight\n"
    "80 shot\n"
    "80 log blast\n"
    "84 press Escape\n"
    "86 press Up\n"
    "88 press Return\n"
    "90 press Down\n"
    "92 press Return\n";

// The mean brightness (0..255) of the picture's middle third.
double MiddleBrightness(const kez_test::Picture& p) {
  double sum = 0;
  size_t n = 0;
  for (int y = p.height / 3; y < 2 * p.height / 3; ++y)
    for (int x = p.width / 3; x < 2 * p.width / 3; ++x, ++n) {
      const uint8_t* c = p.At(x, y);
      sum += (c[0] + c[1] + c[2]) / 3.0;
    }
  return n ? sum / double(n) : 0;
}

int HealthOf(const std::string& line) {
  int x, y, z, ground, crouched, health;
  return std::sscanf(line.c_str(), "PLAYER: at %d %d %d ground %d crouched %d health %d", &x, &y, &z, &ground,
                     &crouched, &health) == 6
             ? health
             : -1;
}

TEST(Grenade, TheRiflesGrenadeBlastsAtTheHallsFarWall) {
  const kez_test::ScriptedRun r = kez_test::PlayScript(GrenadeScript);
  kez_test::ExpectCleanExit(r);

  // Fired from the hall's -x end, facing the far wall 5000 and more away.
  kez_test::TracePoint at;
  ASSERT_TRUE(kez_test::PositionAt(r.log, "blast", &at));
  EXPECT_GT(at.x, 2000);
  EXPECT_LT(at.x, 3500);
  // Unhurt up to the picture: the blast was not at the player.
  std::vector<int> health;
  for (const std::string& l : r.log) {
    if (l == "SCRIPT: blast") break;
    if (HealthOf(l) >= 0) health.push_back(HealthOf(l));
  }
  ASSERT_FALSE(health.empty());
  EXPECT_EQ(health.back(), health.front());

  kez_test::Picture before, blast;
  ASSERT_TRUE(kez_test::ReadBmp(r.shots[0], &before));
  ASSERT_TRUE(kez_test::ReadBmp(r.shots[1], &blast));
  EXPECT_GT(MiddleBrightness(blast), 2 * MiddleBrightness(before));
  EXPECT_GT(MiddleBrightness(blast), 80);
}

}  // namespace
