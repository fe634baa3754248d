// The temple's lights, hazards and sounds in the running game, driven by a
// frame-stamped input script at a fixed frame time (33 ms; seventeen frames
// of an arrow key turn the player a quarter). At level start every kind of
// placed effect comes to life; the hall's lamp fades on at its switch; in
// the shrine, reached through door_b once the hall's lever is pulled, the
// shrine's sounds are heard.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/scripted_run.h"
#include "test_support.h"

namespace {

// From the start toward door_a's middle, through it, and along the route
// (+x) into the hall.
const char* const IntoTheHall =
    "load press Return\n"
    "9 down Right\n"
    "22 up Right\n"
    "26 down Up\n"
    "31 up Up\n"
    "51 down Right\n"
    "55 up Right\n"
    "56 down Up\n";

// Stop level with the lamp's switch, turn to the hall's +z wall and step
// up to it; a picture, the switch operated, and a picture 1.5 s later.
const std::string LampScript = std::string(IntoTheHall) +
                               "66 up Up\n"
                               "71 down Left\n"
                               "88 up Left\n"
                               "92 down Up\n"
                               "95 up Up\n"
                               "105 shot\n"
                               "106 press Space\n"
                               "106 log operated\n"
                               "151 shot\n"
                               "153 press Escape\n"
                               "155 press Up\n"
                               "157 press Return\n"
                               "159 press Down\n"
                               "161 press Return\n";

// From the hall on to its lever (a turn to the +z wall and the operate
// key), back along the route, a wait while door_b opens, and on through it
// into the shrine; its floor completes the level, and the page that follows
// is left a third of a second later.
const std::string IntoTheShrineScript = std::string(IntoTheHall) +
                                        "68 up Up\n"
                                        "80 down Left\n"
                                        "97 up Left\n"
                                        "106 press Space\n"
                                        "106 log operated\n"
                                        "110 down Right\n"
                                        "127 up Right\n"
                                        "161 down Up\n"
                                        "171 up Up\n"
                                        "172 log in the shrine\n"
                                        "182 press X\n"
                                        "230 press Escape\n"
                                        "232 press Up\n"
                                        "234 press Return\n"
                                        "236 press Down\n"
                                        "238 press Return\n";

// door_b's plane; the shrine lies beyond it.
constexpr int TempleEffectsDoorBX = 8000;

const kez_test::ScriptedRun& LampRun() {
  static const kez_test::ScriptedRun run = kez_test::PlayScript(LampScript, {.screen = kez_test::SmallScreen});
  return run;
}

// The mean of the three colour bytes over the picture's upper left quarter,
// where the lamp hangs (above and left of the player's view).
double UpperLeftBrightness(const kez_test::Picture& p) {
  double sum = 0;
  size_t n = 0;
  for (int y = p.height / 2; y < p.height; y += 2)
    for (int x = 0; x < p.width / 2; x += 2, ++n) {
      const uint8_t* c = p.At(x, y);
      sum += c[0] + c[1] + c[2];
    }
  return n ? sum / 3 / double(n) : 0;
}

TEST(TempleEffects, EveryPlacedKindOfEffectComesToLifeAtLevelStart) {
  const kez_test::ScriptedRun& r = LampRun();
  kez_test::ExpectCleanExit(r);
  const struct {
    int type;
    const char* what;
  } kinds[] = {{51, "the shrine's flicker"},       {52, "placed sounds"},        {54, "the censer on its track"},
               {55, "the fan"},                    {59, "the drop ship"},        {60, "the hall's fittings"},
               {61, "the power cable"},            {63, "the pit's death volume"}, {64, "the self-destruct timer"},
               {67, "the altar's fire and sparks"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.what);
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "OBJECTS: type %d count ", k.type);
    EXPECT_EQ(kez_test::CountLinesStarting(r.log, prefix), 1);
  }
}

TEST(TempleEffects, TheLampSwitchFadesTheHallsLampOn) {
  const kez_test::ScriptedRun& r = LampRun();
  kez_test::ExpectCleanExit(r);
  ASSERT_EQ(kez_test::CountLines(r.log, "SCRIPT: operated"), 1);
  kez_test::Picture before, after;
  ASSERT_TRUE(kez_test::ReadBmp(r.shots[0], &before));
  ASSERT_TRUE(kez_test::ReadBmp(r.shots[1], &after));
  // The pulsing fitting across the hall changes the picture by about one
  // level; the lamp on, by more than ten.
  EXPECT_GT(UpperLeftBrightness(after), UpperLeftBrightness(before) + 6)
      << UpperLeftBrightness(before) << " then " << UpperLeftBrightness(after);
}

TEST(TempleEffects, TheShrinesSoundsAreHeardInTheShrine) {
  const kez_test::ScriptedRun r = kez_test::PlayScript(IntoTheShrineScript, {.screen = kez_test::SmallScreen});
  kez_test::ExpectCleanExit(r);
  kez_test::TracePoint at;
  ASSERT_TRUE(kez_test::PositionAt(r.log, "in the shrine", &at));
  EXPECT_GT(at.x, TempleEffectsDoorBX);
  EXPECT_EQ(kez_test::CountLines(r.log, "CONSOLE: The shrine is reached"), 1);
  // What the game hears frame by frame, not what the device mixed in the
  // machine's own time: the shrine's hum and its swinging censer, faint at
  // the hall's lever, grow loud as the player steps into the shrine.
  const std::vector<kez_test::Heard> atLever = kez_test::HeardUntil(r.log, "SCRIPT: operated");
  const std::vector<kez_test::Heard> atShrine = kez_test::HeardUntil(r.log, "SCRIPT: in the shrine");
  ASSERT_FALSE(atLever.empty());
  ASSERT_GT(atShrine.size(), atLever.size());
  EXPECT_EQ(atShrine.back().master, 127);
  for (const char* sound : {"hum.wav", "censer_swing.wav"}) {
    SCOPED_TRACE(sound);
    const auto& lever = atLever.back().sounds;
    const auto& shrine = atShrine.back().sounds;
    ASSERT_TRUE(shrine.count(sound));
    EXPECT_GT(shrine.at(sound), 64);
    EXPECT_GT(shrine.at(sound), lever.count(sound) ? lever.at(sound) + 20 : 0);
  }
  // The level ends as the player steps in, and its sounds fade out over
  // the next 30 frames, a step every frame; the page is left ten frames
  // in, with them still heard two thirds up.
  const std::vector<kez_test::Heard> untilLeft = kez_test::HeardUntil(r.log, "EXIT: completed-level");
  std::vector<kez_test::Heard> fading;
  for (size_t i = atShrine.size(); i < untilLeft.size(); ++i)
    if (untilLeft[i].master < 127) fading.push_back(untilLeft[i]);
  ASSERT_EQ(fading.size(), 10u);
  for (size_t i = 1; i < fading.size(); ++i) EXPECT_LT(fading[i].master, fading[i - 1].master);
  EXPECT_GT(fading.back().master, 127 * 3 / 5);
  EXPECT_LT(fading.back().master, 127 * 3 / 4);
  EXPECT_TRUE(fading.back().sounds.count("hum.wav") && fading.back().sounds.count("censer_swing.wav"));
}

}  // namespace
