// Kit sounds, music and voices played by the sound probe through OpenAL
// Soft's wave writer: the captured output holds the sound while it plays
// and silence after it ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/kit_data.h"
#include "test_support.h"
#include "wave_capture.h"

namespace {

using Capture = kez_test::WaveCapture;

// The device writes from the moment it opens; the sound starts once the
// files are in, which a busy machine may delay. The first frame heard.
size_t Onset(const Capture& c, size_t frames) {
  const size_t window = (size_t)c.rate / 100;
  size_t onset = 0;
  while (onset + window <= frames && kez_test::WaveRms(c, onset, onset + window) < 1e-3) onset += window;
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
    std::vector<std::string> env = kez_test::WaveWriterSettings(out.path(), capture);
    env.push_back("KEZ_DATA");
    std::vector<std::string> all{kit->Dir.path()};
    all.insert(all.end(), args.begin(), args.end());
    kez_test::ProcessResult r = kez_test::RunProcess(KEZ_SOUND_PROBE_EXE, all, env);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    ASSERT_TRUE(kez_test::ReadWaveCapture(kez_test::ReadFile(capture), c));
    *frames = c->Frames();
  }

  static KitData* kit;
  kez_test::TempDir out;
};

KitData* SoundProbe::kit;

// What one probe run must capture: at least the run's length (in
// thousandths of a second), the sound heard (however late a busy machine
// starts it while the device already writes) and loud enough over a window
// after it starts, and silence over the last 0.2 s.
struct Heard {
  std::vector<std::string> Args;
  int RunMs, WindowMs;
  double Loudness;
};

void ExpectHeardThenSilence(const Capture& c, size_t frames, const Heard& h) {
  ASSERT_GE(frames, (size_t)c.rate * (size_t)h.RunMs / 1000) << "the capture is shorter than the run";
  size_t onset = Onset(c, frames);
  ASSERT_LT(onset, frames) << "nothing was heard";
  ASSERT_LE(onset + (size_t)c.rate * (size_t)h.WindowMs / 1000, frames) << "the sound started too late to be judged";
  EXPECT_GT(kez_test::WaveRms(c, onset, onset + (size_t)c.rate * (size_t)h.WindowMs / 1000), h.Loudness);
  EXPECT_LT(kez_test::WaveRms(c, frames - (size_t)c.rate / 5, frames), 1e-4);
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
