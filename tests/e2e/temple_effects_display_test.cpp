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
#include "wave_capture.h"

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
  kez_test::TempDir out;
  const std::string capture = out / "capture.wav";
  kez_test::ScriptOptions options;
  options.env = kez_test::WaveWriterSettings(out.path(), capture);
  const kez_test::ScriptedRun r = kez_test::PlayScript(IntoTheShrineScript, options);
  kez_test::ExpectCleanExit(r);
  kez_test::TracePoint at;
  ASSERT_TRUE(kez_test::PositionAt(r.log, "in the shrine", &at));
  EXPECT_GT(at.x, TempleEffectsDoorBX);
  EXPECT_EQ(kez_test::CountLines(r.log, "CONSOLE: The shrine is reached"), 1);
  // The level ends as the player steps in, and its sounds fade out over
  // the next 30 frames; the page is left ten frames in, with the sounds
  // still two thirds up. Ten frames take a quarter of a second or more of
  // the machine's time here: the last quarter of a second heard before the
  // sound stops is heard in the shrine. The writer goes on writing silence
  // until the device closes, which a busy machine can put off: that
  // silence is passed over.
  kez_test::WaveCapture c;
  ASSERT_TRUE(kez_test::ReadWaveCapture(kez_test::ReadFile(capture), &c));
  const size_t frames = c.Frames(), second = size_t(c.rate), step = second / 100;
  ASSERT_GT(frames, 3 * second);
  size_t end = frames;
  while (end > 2 * second && kez_test::WaveRms(c, end - step, end) < 0.001) end -= step;
  EXPECT_GT(kez_test::WaveRms(c, end - second / 4, end), 0.02) << (frames - end) * 1000 / second << " ms of silence at the end";
}

}  // namespace
