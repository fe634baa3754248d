// The front end as a new player sees it on a 640x480 screen: the intro's
// still picture fading in, the profile list, a profile made, the main menu
// the species and options pages drawn, and the credits after Quit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/scripted_run.h"
#include "test_support.h"

namespace {

using kez_test::Picture;

using kez_test::Golden;
using kez_test::GoldenIn;

// The red of the golden pixels of a band, added up.
long GoldenLight(const Picture& p, int y0, int y1) {
  long sum = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = 0; x < p.width; ++x)
      if (Golden(p, x, y)) sum += p.At(x, p.height - 1 - y)[2];
  return sum;
}

long Sum(const Picture& p) {
  long s = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) s += p.At(x, y)[0] + p.At(x, y)[1] + p.At(x, y)[2];
  return s;
}

// The front end played by the script on a 640x480 screen of its own, on
// the kit in data; the run has ended cleanly, returning from main.
kez_test::ScriptedRun PlayFrontEnd(const std::string& script, const kez_test::TempDir& data, int shots) {
  kez_test::ScriptOptions options;
  options.menus = true;
  options.dataDir = data.path();
  options.shots = shots;
  options.tracePlayer = false;
  options.screen = "640x480";
  kez_test::ScriptedRun run = kez_test::PlayScript(script, options);
  kez_test::ExpectCleanExit(run);
  EXPECT_EQ(kez_test::CountLines(run.log, "EXIT: returning from main"), 1);
  return run;
}

TEST(FrontEnd, IntroProfileMainMenuSpeciesPageAndCredits) {
  kez_test::TempDir data;
  ASSERT_EQ(kez_test::PutKitInto(data.path()), "");
  kez_test::WriteFile(data / "config.cfg", "#INTROMOVIES 0\n#MENUVIDEO 0\n");
  const std::string script =
      "m7 shot\nm31 shot\n"  // the still picture at 0.2 s and 1 s
      "m50 press Space\n"    // the still picture runs on
      "m100 press Return\n"  // ends the intro after its still picture
      "m110 shot\n"          // the profile list
      "m115 press Return\nm120 type Tester\nm125 press Return\nm130 press Return\n"
      // Options: a shot, then the menu background video off.
      "m140 press Down\nm142 press Down\nm144 press Down\nm146 press Down\nm148 press Down\nm152 press Return\n"
      "m160 shot\n"
      "m164 press Down\nm166 press Down\nm168 press Down\nm170 press Down\nm172 press Down\nm174 press Down\n"
      "m176 press Down\nm180 press Right\nm186 press Escape\n"
      "m200 shot\n"                                       // the main menu
      "m210 press Return\nm230 shot\nm240 press Escape\n"  // the species page
      "m250 press Up\nm256 press Return\n"                 // Quit
      "m280 shot\nm295 shot\nm310 press Space\n";          // the credits
  const kez_test::ScriptedRun run = PlayFrontEnd(script, data, 8);
  std::vector<Picture> shots(run.shots.size());
  for (size_t i = 0; i < shots.size(); ++i) {
    ASSERT_TRUE(kez_test::ReadBmp(run.shots[i], &shots[i])) << "shot " << i;
    ASSERT_EQ(shots[i].width, 640) << i;
    ASSERT_EQ(shots[i].height, 480) << i;
  }
  EXPECT_GT(Sum(shots[1]), Sum(shots[0]));
  // The profile list: "New Profile" in the intro font round y 220.
  EXPECT_GT(GoldenIn(shots[2], 200, 215, 440, 255), 50);
  // The main menu: its title round (320, 70), nine rows from y 145 and the
  // selected first row far brighter than the next.
  EXPECT_GT(GoldenIn(shots[4], 220, 70, 420, 102), 50);
  for (int r = 0; r < 9; ++r) EXPECT_GT(GoldenIn(shots[4], 150, 150 + 30 * r, 490, 168 + 30 * r), 10) << "row " << r;
  EXPECT_GE(GoldenLight(shots[4], 150, 168), 3 * GoldenLight(shots[4], 180, 198));
  // The species page: its pictures between the title and the help text.
  int lit = 0;
  for (int y = 141; y < 420; ++y)
    for (int x = 270; x < 370; ++x) lit += shots[5].At(x, 479 - y)[1] > 100;
  EXPECT_GT(lit, 200);
  // The options page: its labels left of the centre, in rows of 19 from y 147.
  int labels = 0;
  for (int y = 147; y < 147 + 14 * 19; ++y)
    for (int x = 30; x < 311; ++x) labels += shots[3].At(x, 479 - y)[1] > 40;
  EXPECT_GT(labels, 500);
  // The credits, over the still background, move only within their band.
  int moved = 0, outside = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const uint8_t *a = shots[6].At(x, 479 - y), *b = shots[7].At(x, 479 - y);
      if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) continue;
      ++moved;
      if (y < 60 || y > 415) ++outside;
    }
  EXPECT_GT(moved, 100);
  EXPECT_EQ(outside, 0);
}

// The intro's logo movies on screen, by menu frames of the fixed frame
// time: the still picture's 91 frames, then the first movie (60 frames of
// the kit's blue ground, a white bar moving 2 pixels a frame in its 320
// columns); a key ends it and the second starts from its own first frame;
// after it the titles, which a key ends, and the profile list.
TEST(FrontEnd, TheLogoMoviesPlayOnScreenAndAKeyGoesOnToTheNext) {
  kez_test::TempDir data;
  ASSERT_EQ(kez_test::PutKitInto(data.path()), "");
  kez_test::WriteFile(data / "config.cfg", "#MENUVIDEO 0\n");
  const std::string script =
      "m110 shot\n"          // the first movie, 18 frames in
      "m120 press Space\n"   // on to the second
      "m130 shot\n"          // its 9th frame
      "m200 press Return\n"  // ends the titles
      "m210 shot\n"          // the profile list
      // A profile, the main menu's Quit, the credits ended by a key.
      "m215 press Return\nm220 type Tester\nm225 press Return\nm230 press Return\n"
      "m250 press Up\nm256 press Return\nm290 press Space\nm400 press Space\n";
  const kez_test::ScriptedRun run = PlayFrontEnd(script, data, 3);
  std::vector<Picture> shots(run.shots.size());
  for (size_t i = 0; i < shots.size(); ++i) ASSERT_TRUE(kez_test::ReadBmp(run.shots[i], &shots[i])) << "shot " << i;
  ASSERT_EQ(shots.size(), 3u);
  // Both movie shots are mostly the movie's ground, (24, 40, 72).
  auto ground = [](const Picture& p) {
    int n = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const uint8_t* bgr = p.At(x, y);
        n += std::abs(bgr[2] - 24) <= 10 && std::abs(bgr[1] - 40) <= 10 && std::abs(bgr[0] - 72) <= 10;
      }
    return n;
  };
  // The bar's left edge on the screen's bottom row: 4 pixels a movie frame.
  auto bar = [](const Picture& p) {
    for (int x = 0; x < p.width; ++x)
      if (p.At(x, 0)[0] > 160 && p.At(x, 0)[1] > 160 && p.At(x, 0)[2] > 160) return x;
    return -1;
  };
  for (int i : {0, 1}) EXPECT_GT(ground(shots[i]), shots[i].width * shots[i].height / 2) << "shot " << i;
  EXPECT_NEAR(bar(shots[0]), 4 * 18, 6);
  EXPECT_NEAR(bar(shots[1]), 4 * 9, 6);
  // The profile list: "New Profile" in the intro font round y 220.
  EXPECT_GT(GoldenIn(shots[2], 200, 215, 440, 255), 50);
}

}  // namespace
