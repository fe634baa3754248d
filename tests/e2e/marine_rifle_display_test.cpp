// The marine's assault rifle in the running game, driven by a frame-stamped
// input script at a fixed frame time (33 ms), with OpenAL Soft's wave
// writer as the sound device. The marine turns from the start to face the
// entrance's -x wall 1000 away; once the rifle is raised and the level's
// light has come up the frame is photographed, the left button is held for a second (30 frames) and the
// frame photographed again once the flash has gone: the rounds have marked
// the wall around the aim point in the middle, and the capture holds sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/scripted_run.h"
#include "test_support.h"

namespace {

const char* const MarineRifleScript =
    "load press Return\n"
    "9 down Left\n"
    "26 up Left\n"
    "70 shot\n"
    "72 down MouseLeft\n"
    "102 up MouseLeft\n"
    "112 shot\n"
    "114 press Escape\n"
    "116 press Up\n"
    "118 press Return\n"
    "120 press Down\n"
    "122 press Return\n";

// The rifle's kit colour is green: pixels well greener than red and blue
// are the rifle's, which the brick walls never have.
double WeaponShare(const kez_test::Picture& p, int y0, int y1) {
  size_t hits = 0, n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < p.width; ++x, ++n) {
      const uint8_t* bgr = p.At(x, y);
      hits += bgr[1] > 16 && bgr[1] * 2 > bgr[2] * 3 && bgr[1] * 2 > bgr[0] * 3;
    }
  return n ? double(hits) / double(n) : 0;
}

// The share of the pixels of the square of side 2 half around (cx, cy)
// that differ by more than a little.
double Changed(const kez_test::Picture& a, const kez_test::Picture& b, int cx, int cy, int half) {
  int changed = 0;
  for (int y = cy - half; y < cy + half; ++y)
    for (int x = cx - half; x < cx + half; ++x) {
      const uint8_t *p = a.At(x, y), *q = b.At(x, y);
      changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
    }
  return half > 0 ? changed / (4.0 * half * half) : 0;
}

// The loudest 10 ms of a wave writer's capture (RMS of its samples, 1.0 full
// scale); -1 when the file is not a capture this reads.
double LoudestWindow(const std::string& bytes) {
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") || bytes.compare(8, 4, "WAVE")) return -1;
  int channels = 0, rate = 0, bits = 0, tag = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const size_t size = kez_test::LittleEndian(bytes, at + 4, 4);
    if (id == "fmt " && at + 32 <= bytes.size()) {
      tag = int(kez_test::LittleEndian(bytes, at + 8, 2));
      channels = int(kez_test::LittleEndian(bytes, at + 10, 2));
      rate = int(kez_test::LittleEndian(bytes, at + 12, 4));
      bits = int(kez_test::LittleEndian(bytes, at + 22, 2));
      if (tag == 0xFFFE && at + 34 <= bytes.size()) tag = int(kez_test::LittleEndian(bytes, at + 32, 2));
    } else if (id == "data") {
      if (channels <= 0 || rate <= 0 || !((bits == 16 && tag == 1) || (bits == 32 && tag == 3))) return -1;
      // The sizes may be left unwritten: take what the file holds.
      const size_t end = std::min(bytes.size(), at + 8 + (size ? size : bytes.size()));
      const size_t sample = size_t(bits) / 8, window = size_t(rate) / 100 * size_t(channels);
      double loudest = 0, sum = 0;
      size_t n = 0;
      for (size_t p = at + 8; p + sample <= end; p += sample) {
        double v;
        if (bits == 32) {
          float f;
          std::memcpy(&f, bytes.data() + p, 4);
          v = f;
        } else {
          int16_t s;
          std::memcpy(&s, bytes.data() + p, 2);
          v = s / 32768.0;
        }
        sum += v * v;
        if (++n == window) loudest = std::max(loudest, std::sqrt(sum / double(n))), sum = 0, n = 0;
      }
      return loudest;
    }
    at += 8 + size + (size & 1);
  }
  return -1;
}

TEST(MarineRifle, RaisedItShowsFiredItMarksTheWallAndIsHeard) {
  kez_test::TempDir dir;
  const std::string capture = dir / "capture.wav";
  kez_test::WriteFile(dir / "alsoft.conf", "[general]\ndrivers = wave\n\n[wave]\nfile = " + capture + "\n");
  kez_test::ScriptOptions options;
  options.env = {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + (dir / "alsoft.conf")};
  const kez_test::ScriptedRun r = kez_test::PlayScript(MarineRifleScript, options);
  kez_test::ExpectCleanExit(r);

  kez_test::Picture raised, fired;
  ASSERT_TRUE(kez_test::ReadBmp(r.shots[0], &raised));
  ASSERT_TRUE(kez_test::ReadBmp(r.shots[1], &fired));
  // The rifle shows in its green in the lower half of the frame, not the upper.
  EXPECT_GT(WeaponShare(raised, 0, raised.height / 2), 0.02);
  EXPECT_LT(WeaponShare(raised, raised.height / 2, raised.height), 0.001);
  // Holes around the aim point (the rounds spread by up to 5 degrees, some
  // twelfth of the picture's height at this distance): in the square of a
  // ninth of the height each way, more than 50 pixels in 240 x 240. The wall
  // away from it is as it was.
  const int h = raised.height;
  EXPECT_GT(Changed(raised, fired, raised.width / 2, h / 2, h / 9), 50.0 / (240 * 240));
  EXPECT_EQ(Changed(raised, fired, raised.width / 4, h * 3 / 4, h / 27), 0);

  EXPECT_GT(LoudestWindow(kez_test::ReadFile(capture)), 1e-3);
}

}  // namespace
