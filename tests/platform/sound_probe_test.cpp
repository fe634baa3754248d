// Kit sounds, music and voices played by the sound probe through OpenAL
// Soft's wave writer: the captured output holds the sound while it plays
// and silence after it ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/kit_data.h"
#include "test_support.h"

namespace {

struct Capture {
  int channels = 0, rate = 0, bits = 0;
  bool isFloat = false;
  std::string data;
};

// The wave writer's file: WAVE_FORMAT_EXTENSIBLE (or plain PCM), float or 16-bit samples.
bool ReadCapture(const std::string& bytes, Capture* c) {
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") || bytes.compare(8, 4, "WAVE")) return false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    std::string id = bytes.substr(at, 4);
    size_t size = kez_test::LittleEndian(bytes, at + 4, 4);
    if (id == "fmt " && at + 24 <= bytes.size()) {
      int tag = (int)kez_test::LittleEndian(bytes, at + 8, 2);
      c->channels = (int)kez_test::LittleEndian(bytes, at + 10, 2);
      c->rate = (int)kez_test::LittleEndian(bytes, at + 12, 4);
      c->bits = (int)kez_test::LittleEndian(bytes, at + 22, 2);
      if (tag == 0xFFFE && at + 8 + 26 <= bytes.size()) tag = (int)kez_test::LittleEndian(bytes, at + 8 + 24, 2);
      c->isFloat = tag == 3;
    } else if (id == "data") {
      // The sizes may be left unwritten: take what the file holds.
      c->data = bytes.substr(at + 8, std::min(size, bytes.size() - at - 8));
      return c->channels > 0 && c->rate > 0 && (c->bits == 16 || (c->bits == 32 && c->isFloat));
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

// The root mean square of the samples of frames [first, last).
double Rms(const Capture& c, size_t first, size_t last) {
  size_t bytesPerSample = (size_t)c.bits / 8, frameBytes = bytesPerSample * (size_t)c.channels;
  double sum = 0;
  size_t n = 0;
  for (size_t f = first; f < last && (f + 1) * frameBytes <= c.data.size(); f++) {
    for (int ch = 0; ch < c.channels; ch++) {
      const char* p = c.data.data() + f * frameBytes + (size_t)ch * bytesPerSample;
      double v;
      if (c.isFloat) {
        float x;
        std::memcpy(&x, p, 4);
        v = x;
      } else {
        int16_t x;
        std::memcpy(&x, p, 2);
        v = x / 32768.0;
      }
      sum += v * v;
      n++;
    }
  }
  return n ? std::sqrt(sum / (double)n) : -1;
}

// The device writes from the moment it opens; the sound starts once the
// files are in, which a busy machine may delay. The first frame heard.
size_t Onset(const Capture& c, size_t frames) {
  const size_t window = (size_t)c.rate / 100;
  size_t onset = 0;
  while (onset + window <= frames && Rms(c, onset, onset + window) < 1e-3) onset += window;
  return onset;
}

// The probe run on the kit's data with OpenAL Soft's wave writer.
class SoundProbe : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit = new KitData; }
  static void TearDownTestSuite() {
    delete kit;
    kit = nullptr;
  }

  // Runs the probe with the arguments after the data directory and reads its capture.
  void Probe(const std::vector<std::string>& args, Capture* c, size_t* frames) {
    ASSERT_TRUE(kit->Made);
    std::string capture = out / "capture.wav";
    kez_test::WriteFile(out / "alsoft.conf", "[general]\ndrivers = wave\n\n[wave]\nfile = " + capture + "\n");
    std::vector<std::string> all{kit->Dir.path()};
    all.insert(all.end(), args.begin(), args.end());
    kez_test::ProcessResult r = kez_test::RunProcess(
        KEZ_SOUND_PROBE_EXE, all, {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + (out / "alsoft.conf"), "KEZ_DATA"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    ASSERT_TRUE(ReadCapture(kez_test::ReadFile(capture), c));
    *frames = c->data.size() / ((size_t)c->bits / 8 * (size_t)c->channels);
  }

  static KitData* kit;
  kez_test::TempDir out;
};

KitData* SoundProbe::kit;

// What one probe run must capture: at least the run's length (in
// thousandths of a second), the sound within the first seconds (a busy
// machine may be slow to start the probe while the device already writes)
// and loud enough over a window after it starts, and silence over the last
// 0.2 s.
struct Heard {
  std::vector<std::string> Args;
  int RunMs, WindowMs;
  double Loudness;
};

void ExpectHeardThenSilence(const Capture& c, size_t frames, const Heard& h) {
  ASSERT_GE(frames, (size_t)c.rate * (size_t)h.RunMs / 1000) << "the capture is shorter than the run";
  size_t onset = Onset(c, frames);
  ASSERT_LT(onset, (size_t)c.rate * 3) << "nothing was heard in the first seconds";
  ASSERT_LE(onset + (size_t)c.rate * (size_t)h.WindowMs / 1000, frames) << "the sound started too late to be judged";
  EXPECT_GT(Rms(c, onset, onset + (size_t)c.rate * (size_t)h.WindowMs / 1000), h.Loudness);
  EXPECT_LT(Rms(c, frames - (size_t)c.rate / 5, frames), 1e-4);
}

TEST_F(SoundProbe, ALoopedKitSoundIsHeardAndSilenceFollowsItsHalt) {
  Capture c;
  size_t frames = 0;
  ASSERT_NO_FATAL_FAILURE(Probe({}, &c, &frames));
  ExpectHeardThenSilence(c, frames, {{}, 700, 300, 0.05});
}

TEST_F(SoundProbe, AKitMusicTrackIsHeardUntilItIsStoppedAndAVoiceDiesAway) {
  const Heard runs[] = {{{"music", "1"}, 1300, 700, 0.1}, {{"voice", "vorrak", "1", "4"}, 500, 50, 0.05}};
  for (const Heard& h : runs) {
    SCOPED_TRACE(h.Args[0]);
    Capture c;
    size_t frames = 0;
    ASSERT_NO_FATAL_FAILURE(Probe(h.Args, &c, &frames));
    ExpectHeardThenSilence(c, frames, h);
  }
}

}  // namespace
