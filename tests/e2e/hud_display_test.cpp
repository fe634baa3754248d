// The heads-up display of each species, seen in the running game at 640x480:
// the same scripted run is played with the display and with its frame
// skipped (KEZ_NO_HUD), and the two screenshots differ exactly where the
// display's pieces are drawn, in the pieces' own colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_run.h"

namespace {

using kez_test::Picture;

// Standing at the start, facing the wall ahead with nothing moving in sight,
// well after the episode description has faded.
const char* const HudScript =
    "load press Return\n"
    "90 shot\n"
    "91 press Escape\n"
    "93 press Up\n"
    "95 press Return\n"
    "97 press Down\n"
    "99 press Return\n";

// Screen pixels, rows counted from the top, the ends excluded.
struct Box {
  int x0, y0, x1, y1;
};

struct Colour {
  int r, g, b;
};

// Red, green, blue of screen pixel (x, row).
Colour PixelAt(const Picture& p, int x, int row) {
  const uint8_t* bgr = p.At(x, p.height - 1 - row);
  return {bgr[2], bgr[1], bgr[0]};
}

bool Same(Colour a, Colour b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

int DifferingPixels(const Picture& hud, const Picture& bare, Box box) {
  int n = 0;
  for (int row = box.y0; row < box.y1; ++row)
    for (int x = box.x0; x < box.x1; ++x) n += !Same(PixelAt(hud, x, row), PixelAt(bare, x, row));
  return n;
}

// Counts the pixels of a check and the first one that failed it.
struct Tally {
  int seen = 0, wrong = 0;
  std::string first;
  void Add(bool ok, int x, int row) {
    ++seen;
    if (ok) return;
    if (wrong++ == 0) first = std::to_string(x) + "," + std::to_string(row);
  }
};

// The marine's health digits are added in 0x5fb327: every channel the
// addition did not saturate grew by exactly that colour's part.
void ExpectMarineHealthDigits(const Picture& hud, const Picture& bare) {
  const Colour digit = {0x5f, 0xb3, 0x27};
  Tally t;
  for (int row = 23; row < 42; ++row)
    for (int x = 560; x < 640; ++x) {
      const Colour a = PixelAt(hud, x, row), b = PixelAt(bare, x, row);
      if (Same(a, b)) continue;
      t.Add((a.r == 255 || a.r - b.r == digit.r) && (a.g == 255 || a.g - b.g == digit.g) &&
                (a.b == 255 || a.b - b.b == digit.b),
            x, row);
    }
  EXPECT_GT(t.seen, 0);
  EXPECT_EQ(t.wrong, 0) << "first at " << t.first;
}

// The Vorrak's health segments (the left column) add blue alone.
void ExpectVorrakBlueHealth(const Picture& hud, const Picture& bare) {
  Tally t;
  for (int row = 0; row < 270; ++row)
    for (int x = 0; x < 45; ++x) {
      const Colour a = PixelAt(hud, x, row), b = PixelAt(bare, x, row);
      if (!Same(a, b)) t.Add(a.r == b.r && a.g == b.g && a.b > b.b, x, row);
    }
  EXPECT_GT(t.seen, 0);
  EXPECT_EQ(t.wrong, 0) << "first at " << t.first;
}

// The Ozrak's first bar is full red across the whole width (its lower rows:
// the top row is the bar's blended edge, and a dark line of the scene crosses
// its left end).
void ExpectOzrakRedBar(const Picture& hud, const Picture&) {
  Tally t;
  for (int row = 468; row < 480; ++row)
    for (int x = 0; x < 640; ++x) t.Add(PixelAt(hud, x, row).r == 255, x, row);
  EXPECT_EQ(t.wrong, 0) << "first at " << t.first;
}

struct HudSpeciesCase {
  const char* species;
  std::vector<Box> pieces;
  void (*colours)(const Picture& hud, const Picture& bare);
};

const HudSpeciesCase HudCases[] = {
    // The tracker, the health and armour panel, the crosshair.
    {"marine", {{0, 300, 240, 472}, {540, 0, 640, 90}, {310, 230, 331, 251}}, ExpectMarineHealthDigits},
    // The two columns of segments, the reticle.
    {"vorrak", {{0, 0, 45, 270}, {595, 0, 640, 270}, {304, 225, 322, 242}}, ExpectVorrakBlueHealth},
    // The bars along the bottom.
    {"ozrak", {{0, 460, 640, 480}}, ExpectOzrakRedBar},
};

class HudOnScreen : public ::testing::TestWithParam<HudSpeciesCase> {};

TEST_P(HudOnScreen, DiffersFromTheBareViewOnlyWhereItsPiecesAre) {
  const HudSpeciesCase& c = GetParam();
  kez_test::ScriptOptions options;
  options.species = c.species;
  options.shots = 1;
  options.tracePlayer = false;
  options.screen = "640x480";
  const kez_test::ScriptedRun withHud = kez_test::PlayScript(HudScript, options);
  options.env.push_back("KEZ_NO_HUD=1");
  const kez_test::ScriptedRun bare = kez_test::PlayScript(HudScript, options);
  kez_test::ExpectCleanExit(withHud);
  kez_test::ExpectCleanExit(bare);

  Picture hud, view;
  ASSERT_TRUE(kez_test::ReadBmp(withHud.shots[0], &hud));
  ASSERT_TRUE(kez_test::ReadBmp(bare.shots[0], &view));
  ASSERT_EQ(hud.width, 640);
  ASSERT_EQ(hud.height, 480);
  ASSERT_EQ(view.width, 640);
  ASSERT_EQ(view.height, 480);

  for (const Box& b : c.pieces)
    EXPECT_GT(DifferingPixels(hud, view, b), 0) << b.x0 << "," << b.y0 << " .. " << b.x1 << "," << b.y1;
  EXPECT_EQ(DifferingPixels(hud, view, {100, 100, 280, 200}), 0);
  c.colours(hud, view);
}

INSTANTIATE_TEST_SUITE_P(EachSpecies, HudOnScreen, ::testing::ValuesIn(HudCases),
                         [](const ::testing::TestParamInfo<HudSpeciesCase>& info) {
                           return std::string(info.param.species);
                         });

}  // namespace
