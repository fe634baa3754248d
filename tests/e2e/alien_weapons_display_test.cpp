// The temple played as a Vorrak and as an Ozrak with their weapons driven by
// a frame-stamped input script: the wrist blade strikes and winds up, holds
// and strikes again, then each further weapon is raised and fired; the claws
// swipe, and the tail winds up and strikes. The screenshots show each weapon
// in the hands, and a weapon that acts moves. Each run leaves the level by
// itself and ends cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/scripted_run.h"

namespace {

using kez_test::Picture;

// Raised by frame 40; a primary strike, then the secondary held for a
// second (the wind-up, the held pose) and let go. Then the speargun, the
// ion cannon, the pistol and the disc (keys 2, 3, 5, 6), each shown raised
// and again just after the primary went down. The pistol is chosen while
// the ion cannon is still ready and is up about 60 frames later; it takes
// 1.2 s each way, so the disc is chosen once the pistol is idle and shown
// 55 frames on. The pistol is not fired; the healing kit (key 4) refuses
// at full health.
const char* const VorrakScript =
    "load press Return\n"
    "1 log start\n"
    "40 shot\n"
    "40 log primary\n"
    "41 down MouseLeft\n"
    "43 shot\n"
    "44 up MouseLeft\n"
    "70 log secondary\n"
    "71 down MouseRight\n"
    "101 up MouseRight\n"
    "130 press 2\n"
    "160 shot\n"
    "161 down MouseLeft\n"
    "165 shot\n"
    "167 up MouseLeft\n"
    "190 press 3\n"
    "220 shot\n"
    "221 down MouseLeft\n"
    "225 shot\n"
    "227 up MouseLeft\n"
    "250 press 5\n"
    "320 shot\n"
    "320 log pistol shown\n"
    "325 press 6\n"
    "380 shot\n"
    "380 log disc shown\n"
    "381 down MouseLeft\n"
    "385 shot\n"
    "387 up MouseLeft\n"
    "410 log done\n"
    "411 press Escape\n"
    "413 press Up\n"
    "415 press Return\n"
    "417 press Down\n"
    "419 press Return\n";

// The claws raised, swiping, then the tail held poised and let go.
const char* const OzrakScript =
    "load press Return\n"
    "1 log start\n"
    "40 shot\n"
    "40 log primary\n"
    "41 down MouseLeft\n"
    "45 shot\n"
    "46 up MouseLeft\n"
    "70 log secondary\n"
    "71 down MouseRight\n"
    "95 shot\n"
    "101 up MouseRight\n"
    "130 log done\n"
    "131 press Escape\n"
    "133 press Up\n"
    "135 press Return\n"
    "137 press Down\n"
    "139 press Return\n";

// Where the hands' model shows, the disc riding above the hand included:
// right of the centre, above the Ozrak's bars and left of the Vorrak's
// segments.
constexpr int ModelX0 = 300, ModelX1 = 590, ModelRow0 = 240, ModelRow1 = 460;

// The walls behind are bricks, well redder than green and a little greener
// than blue, and grey mortar and ceiling; the weapons show their own colours,
// none of which is so: other coloured pixels are the model's.
// The hands are dimly lit, so a few levels of difference count.
bool ModelColour(const uint8_t* bgr) {
  const int b = bgr[0], g = bgr[1], r = bgr[2];
  const bool brick = r > g && g > b && r * 9 > g * 10 && g * 2 < b * 3;
  return std::max({r, g, b}) - std::min({r, g, b}) >= 3 && !brick;
}

std::vector<bool> ModelPixels(const Picture& p) {
  std::vector<bool> mask;
  for (int row = ModelRow0; row < ModelRow1; ++row)
    for (int x = ModelX0; x < ModelX1; ++x) mask.push_back(ModelColour(p.At(x, p.height - 1 - row)));
  return mask;
}

// Pixels of the model region bluer and greener than red: the colour of the
// Vorrak's speargun and the Ozrak's tail.
int TealPixels(const Picture& p) {
  int n = 0;
  for (int row = ModelRow0; row < ModelRow1; ++row)
    for (int x = ModelX0; x < ModelX1; ++x) {
      const uint8_t* bgr = p.At(x, p.height - 1 - row);
      n += bgr[0] >= bgr[2] + 3 && bgr[1] >= bgr[2] + 3;
    }
  return n;
}

int Count(const std::vector<bool>& mask) {
  int n = 0;
  for (bool b : mask) n += b;
  return n;
}

int Changed(const std::vector<bool>& a, const std::vector<bool>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

struct SpeciesCase {
  const char* species;
  const char* speciesLine;
  const char* script;
  int shots;
  // Shots of the same weapon standing and acting, which must differ.
  std::vector<std::pair<int, int>> acting;
  // Shots of different weapons raised, which must differ.
  std::vector<std::pair<int, int>> different;
  // A shot of a teal weapon, raised after the level's light came up.
  int tealShot;
  // Weapons that must have come up and gone idle before a script mark.
  std::vector<std::pair<int, const char*>> idleBefore;
};

const SpeciesCase Cases[] = {
    // 0, 1 wrist blade; 2, 3 speargun; 4, 5 ion cannon; 6 pistol; 7, 8 disc.
    {"vorrak", "species=1", VorrakScript, 9, {{0, 1}, {2, 3}, {4, 5}, {7, 8}}, {{0, 2}, {2, 4}, {4, 6}, {6, 7}}, 2,
     {{12, "SCRIPT: pistol shown"}, {15, "SCRIPT: disc shown"}}},
    // 0 the claws, 1 swiping, 2 the tail poised.
    {"ozrak", "species=2", OzrakScript, 3, {{0, 1}, {0, 2}}, {}, 2, {}},
};

class AlienWeapons : public ::testing::TestWithParam<SpeciesCase> {};

TEST_P(AlienWeapons, EachWeaponIsRaisedAndActsInTheHands) {
  const SpeciesCase& c = GetParam();
  kez_test::ScriptOptions options;
  options.species = c.species;
  options.shots = c.shots;
  options.tracePlayer = true;  // the weapon machine's state lines
  options.screen = "640x480";
  const kez_test::ScriptedRun run = kez_test::PlayScript(c.script, options);
  kez_test::ExpectCleanExit(run);
  EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
  EXPECT_EQ(kez_test::CountLinesStarting(run.log, "LEVEL: env=0 " + std::string(c.speciesLine)), 1);
  for (const char* mark : {"SCRIPT: primary", "SCRIPT: secondary", "SCRIPT: done", "EXIT: returning from main"})
    EXPECT_EQ(kez_test::CountLines(run.log, mark), 1) << mark;
  // A shot meant to show a weapon raised comes after it went idle.
  auto lineOf = [&run](const std::string& line) { return std::find(run.log.begin(), run.log.end(), line) - run.log.begin(); };
  for (auto [weapon, mark] : c.idleBefore) {
    EXPECT_LT(lineOf("WEAPON: weapon " + std::to_string(weapon) + " state 0"), lineOf(mark)) << mark;
  }

  std::vector<std::vector<bool>> models;
  for (int i = 0; i < c.shots; ++i) {
    Picture p;
    ASSERT_TRUE(kez_test::ReadBmp(run.shots[i], &p)) << "shot " << i;
    models.push_back(ModelPixels(p));
    // The weapon's kit colour shows.
    if (i == c.tealShot) {
      EXPECT_GT(TealPixels(p), 3000) << "shot " << i;
    }
    // A weapon in the hands fills a good part of the corner.
    EXPECT_GT(Count(models.back()), 5000) << "shot " << i;
  }
  for (auto [a, b] : c.acting) EXPECT_GT(Changed(models[a], models[b]), 200) << "shots " << a << ", " << b;
  for (auto [a, b] : c.different) EXPECT_GT(Changed(models[a], models[b]), 200) << "shots " << a << ", " << b;
}

INSTANTIATE_TEST_SUITE_P(EachAlien, AlienWeapons, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<SpeciesCase>& info) {
                           return std::string(info.param.species);
                         });

}  // namespace
