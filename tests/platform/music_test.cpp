// Music streamed from the kit's Ogg tracks on OpenAL Soft's null device,
// which plays the queued buffers in real time on its own thread.
#include "platform/music.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <AL/al.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "kez/gamesound.h"
#include "support/kit_data.h"
#include "support/wav_bytes.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(MusicSamples, FloatSamplesAreClampedScaledAndTruncated) {
  // Scaling is by 32767 with truncation towards zero: 0.5 gives 16383.5 and so 16383, -0.25 gives
  // -8191.75 and so -8191. Clamping comes first, so -1.5 ends at -32767, not -32768, and a NaN
  // becomes silence.
  const struct {
    float In;
    int16_t Out;
  } cases[] = {{0.5f, 16383}, {-0.25f, -8191}, {1.5f, 32767}, {-1.5f, -32767}, {0.0f, 0}, {1.0f, 32767}, {NAN, 0}};
  for (const auto& c : cases) EXPECT_EQ(Music_FloatToS16(c.In), c.Out) << c.In;
}

class MusicTest : public ::testing::Test {
 protected:
  // The kit is made once and shared by the suite. Tests copy its tracks into their own directory
  // and leave the kit's files as they are.
  static void SetUpTestSuite() { kit = new KitData; }
  static void TearDownTestSuite() {
    delete kit;
    kit = nullptr;
  }
  // The driver variable has to be set before SoundSys_Start opens the device, or a real sound card
  // could be used. MusicVolume is a global that the gain test leaves at -5, so it is set again for
  // each test.
  void SetUp() override {
    ASSERT_TRUE(kit->Made);
    setenv("ALSOFT_DRIVERS", "null", 1);
    kez_test::UseAsGameData(dir);
    for (int t = 1; t <= 3; t++) PutKitTrack(t, t);
    SoundSys_Start();
    ASSERT_TRUE(SoundSys_IsStarted());
    MusicVolume = 127;
  }
  // Shutting the sound system down must take the music source with it, even when a test ends with
  // a track still playing.
  void TearDown() override {
    SoundSys_Shutdown();
    EXPECT_FALSE(Music_IsReady());
  }

  void PutKitTrack(int kitTrack, int as) {
    kez_test::WriteFile(dir / Track(as), kez_test::ReadFile(kit->Dir / Track(kitTrack)));
  }
  static std::string Track(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "cd_tracks/track%02d.ogg", n);
    return name;
  }
  // Runs the per-frame update at about 100 frames a second until the track
  // ends or the time is up; answers the time it ran.
  static double RunFor(double seconds) {
    const auto start = Clock::now();
    // The loop ends as soon as MusicPlaying drops, so a result below the limit means the track
    // ended by itself. If nothing is playing on entry it returns at once with nearly zero.
    while (MusicPlaying && Clock::now() - start < std::chrono::duration<double>(seconds)) {
      Music_Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
  static ALint BufferValue(int b, ALenum what) {
    // OpenAL writes nothing to the destination when a query fails, so -1 stays and fails the
    // comparisons in the tests.
    ALint v = -1;
    alGetBufferi(Music.Buffers[b], what, &v);
    return v;
  }
  static ALint SourceValue(ALenum what) {
    ALint v = -1;
    alGetSourcei(Music.Source, what, &v);
    return v;
  }
  // The largest left and right sample of the chunk last decoded.
  static void Peaks(int frames, int* left, int* right) {
    *left = *right = 0;
    // Pcm is read as interleaved pairs: frame i has its left sample at i * 2 and its right one at
    // i * 2 + 1. The caller must not ask for more frames than the last chunk filled.
    for (int i = 0; i < frames; i++) {
      *left = std::max(*left, std::abs((int)Music.Pcm[i * 2]));
      *right = std::max(*right, std::abs((int)Music.Pcm[i * 2 + 1]));
    }
  }

  kez_test::TempDir dir;
  static KitData* kit;
};

KitData* MusicTest::kit;

TEST_F(MusicTest, MonoAndStereoTracksQueueSixteenBitBuffersOfTheirChannels) {
  const struct {
    int Track, Channels;
  } cases[] = {{2, 1}, {1, 2}};
  for (const auto& c : cases) {
    // The second track starts while the first is still playing. A queue of exactly MUSIC_BUFFERS
    // afterwards shows that the first track's buffers were taken off before the new ones went on.
    Music_PlayTrackOnce(c.Track);
    ASSERT_EQ(MusicPlaying, 1) << c.Track;
    EXPECT_EQ(Music.AlFormat, c.Channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
    EXPECT_EQ(SourceValue(AL_BUFFERS_QUEUED), MUSIC_BUFFERS);
    for (int b = 0; b < MUSIC_BUFFERS; b++) {
      EXPECT_EQ(BufferValue(b, AL_CHANNELS), c.Channels) << c.Track;
      EXPECT_EQ(BufferValue(b, AL_BITS), 16) << c.Track;
      EXPECT_EQ(BufferValue(b, AL_FREQUENCY), 44100) << c.Track;
      EXPECT_GT(BufferValue(b, AL_SIZE), 0) << c.Track;
    }
    EXPECT_EQ(SourceValue(AL_SOURCE_STATE), AL_PLAYING);
  }
  Music_Stop();
  EXPECT_EQ(MusicPlaying, 0);
  EXPECT_EQ(SourceValue(AL_BUFFERS_QUEUED), 0);
  EXPECT_EQ(Music.Decoder, nullptr);
}

TEST_F(MusicTest, ALoopedTrackPlaysOnAndASinglePlayEndsAfterItsLength) {
  Music_PlayTrackLooped(3);  // 0.3 s
  ASSERT_EQ(MusicPlaying, 1);
  // One second is more than three passes of the 0.3 s track, so it must have been rewound to be
  // still playing.
  RunFor(1.0);
  EXPECT_EQ(MusicPlaying, 1);
  EXPECT_EQ(SourceValue(AL_SOURCE_STATE), AL_PLAYING);

  // Timed from the start of play: the source runs while the first buffers are decoded.
  const auto start = Clock::now();
  Music_PlayTrackOnce(3);
  ASSERT_EQ(MusicPlaying, 1);
  RunFor(5.0);
  const double ran = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(MusicPlaying, 0);
  // The lower bound is a little under the 0.3 s length to allow for timing. The upper one is
  // RunFor's limit, so reaching it would mean the track never ended.
  EXPECT_GE(ran, 0.25);
  EXPECT_LT(ran, 5.0);
  EXPECT_EQ(Music.Decoder, nullptr);
}

TEST_F(MusicTest, ATruncatedTrackEndsEarly) {
  const std::string whole = kez_test::ReadFile(kit->Dir / Track(1));  // 2 s
  // Cut at a page: the demuxer opens what is left and the sound stops short.
  const size_t page = whole.find("OggS", whole.size() / 2);
  ASSERT_NE(page, std::string::npos);
  kez_test::WriteFile(dir / Track(6), whole.substr(0, page));
  Music_PlayTrackOnce(6);
  ASSERT_EQ(MusicPlaying, 1);
  EXPECT_LT(RunFor(10.0), 1.9);
  EXPECT_EQ(MusicPlaying, 0);
  // Cut inside a page: whether the demuxer takes the file or not, the
  // sound stops short.
  for (size_t cut : {page + 40, whole.size() * 2 / 3}) {
    kez_test::WriteFile(dir / Track(6), whole.substr(0, cut));
    Music_PlayTrackOnce(6);
    // There is no check that play began: if the demuxer refuses the file, RunFor returns at once
    // and the bound still holds.
    EXPECT_LT(RunFor(10.0), 1.9) << cut;
    EXPECT_EQ(MusicPlaying, 0) << cut;
  }
}

TEST_F(MusicTest, AWavFileNamedAsATrackPlaysThroughTheSixteenBitPath) {
  // The file has an .ogg name but WAV contents, so it plays only if the format is told from the
  // contents.
  kez_test::WriteFile(dir / Track(4), wav_bytes::Pcm(2, 16, 22050, 4 * 22050));
  Music_PlayTrackOnce(4);
  ASSERT_EQ(MusicPlaying, 1);
  // Packed 16-bit samples are already what OpenAL takes, so the float conversion is not needed
  // here.
  EXPECT_EQ(Music.SampleFormat, AV_SAMPLE_FMT_S16);
  EXPECT_EQ(BufferValue(0, AL_FREQUENCY), 22050);
  EXPECT_EQ(BufferValue(0, AL_CHANNELS), 2);
  // The constant sample of the image comes through unchanged.
  EXPECT_EQ(Music.Pcm[0], 0x4040);
  EXPECT_EQ(Music.Pcm[1], 0x4040);
}

TEST_F(MusicTest, ATrackOfMoreThanTwoChannelsPlaysItsFirstTwoAsStereo) {
  ASSERT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, {"track", dir / Track(5), "3", "1"}).exitStatus, 0);
  Music_PlayTrackOnce(5);
  ASSERT_EQ(MusicPlaying, 1);
  EXPECT_EQ(Music.Channels, 3);
  EXPECT_EQ(BufferValue(0, AL_CHANNELS), 2);
  // Two channels of two bytes each for a full chunk: the third channel must not count towards the
  // size.
  EXPECT_EQ(BufferValue(0, AL_SIZE), MUSIC_CHUNK_FRAMES * 2 * 2);
  int left, right;
  Peaks(MUSIC_CHUNK_FRAMES, &left, &right);
  EXPECT_GT(left, 8000);
  EXPECT_GT(right, 8000);
}

TEST_F(MusicTest, TracksThatCannotBeHadPlayNothing) {
  kez_test::WriteFile(dir / Track(7), "not a track at all\n");
  kez_test::WriteFile(dir / Track(8), wav_bytes::Pcm(1, 16, 22050, 0));  // no sound to loop
  // Missing, not a track, silent, and numbers no track list holds.
  for (int track : {9, 7, 8, -1, 99999}) {
    Music_PlayTrackLooped(track);
    EXPECT_EQ(MusicPlaying, 0) << track;
    EXPECT_EQ(Music.Decoder, nullptr) << track;
    EXPECT_EQ(SourceValue(AL_BUFFERS_QUEUED), 0) << track;
  }
}

TEST_F(MusicTest, WithoutMusicAtStartUpNoSourceExistsUntilOneIsAskedFor) {
  EXPECT_FALSE(Music_IsReady());
  // Without a source these three calls must do nothing, and above all must not create one.
  Music_Update();
  Music_Stop();
  Music_ApplyVolume();
  EXPECT_FALSE(Music_IsReady());
  Music_InitIfNeeded();
  ASSERT_TRUE(Music_IsReady());
  const uint32_t source = Music.Source;
  Music_InitIfNeeded();
  // A second call keeps the source it finds; a new one would leave the old one behind.
  EXPECT_EQ(Music.Source, source);
  Music_PlayTrackOnce(1);
  EXPECT_EQ(MusicPlaying, 1);
}

TEST_F(MusicTest, TheGainFollowsTheMusicVolume) {
  Music_Init();
  ALfloat gain = -1;
  Music_SetVolume(64);
  alGetSourcef(Music.Source, AL_GAIN, &gain);
  EXPECT_NEAR(gain, 64.0f / 127.0f, 1e-5);
  // A volume above 127 is held at full gain, yet AppliedMusicVolume records the 300 as given, not
  // the clamped value.
  MusicVolume = 300;
  Music_ApplyVolume();
  alGetSourcef(Music.Source, AL_GAIN, &gain);
  EXPECT_FLOAT_EQ(gain, 1.0f);
  EXPECT_EQ(AppliedMusicVolume, 300);
  MusicVolume = -5;
  Music_ApplyVolume();
  alGetSourcef(Music.Source, AL_GAIN, &gain);
  EXPECT_FLOAT_EQ(gain, 0.0f);
}

TEST_F(MusicTest, TracksArePresentWhenTheFirstOneOpens) {
  EXPECT_TRUE(Music_TracksPresent());
  // Tracks 2 and 3 are still there, so track 1 alone decides the answer.
  std::remove((dir / Track(1)).c_str());
  EXPECT_FALSE(Music_TracksPresent());
}

}  // namespace
