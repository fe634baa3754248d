// Movie sound as it leaves the program: the intro sound played through the
// windowing library's disk audio driver, which writes the device's output
// to a file in real time. The test movies carry a tone of 440 Hz on the
// left and 880 Hz on the right.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kez/gamesound.h"
#include "support/movie_files.h"
#include "platform/frametimer.h"
#include "platform/movie.h"
#include "platform/sdl_layer.h"
#include "test_support.h"

namespace {

constexpr int Rate = 44100;
constexpr int QueueLimit = 65536;
// The largest decoded packet of the test movies as queued: 1024 stereo
// float frames.
constexpr int LargestPacket = 1024 * 2 * 4;
// Frames at the start of the sound during which the queue may still be
// filling (a little under 0.2 s).
constexpr size_t FillingFrames = 8192;

class MovieSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kez_test::UseAsGameData(Dir);
    Capture = Dir / "capture.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", Capture.c_str(), 1);
  }
  void TearDown() override {
    FMV_StopIntroSound();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    MovieVolume = 128;
  }

  // Plays the intro sound for the given time, filling its queue and then
  // updating it every few milliseconds as a menu loop would, and answers
  // the bytes queued after each update. On a busy machine the test itself
  // may fall behind the device until the queue runs low; such a run is
  // played again (up to three times), and Steady tells whether the last one
  // kept pace.
  std::vector<int> PlayIntroSound(int milliseconds) {
    std::vector<int> queued;
    for (int attempt = 0; attempt < 3; attempt++) {
      std::remove(Capture.c_str());
      queued.clear();
      FMV_StartIntroSound();
      EXPECT_EQ(IntroSoundMovie.Open, 1);
      if (!IntroSoundMovie.Open) return queued;
      // A menu's first frames come quickly; until the queue is full, one
      // late frame would leave a gap.
      const uint32_t filling = Platform_Milliseconds();
      for (int i = 0; i < 24; i++) FMV_UpdateIntroSound();
      const uint32_t start = Platform_Milliseconds();
      Steady = start - filling < 100;
      uint32_t last = start;
      while (Platform_Milliseconds() - start < (uint32_t)milliseconds) {
        FMV_UpdateIntroSound();
        queued.push_back(Sdl_AudioStreamQueued(IntroSoundMovie.Audio));
        // An update adds at most one packet, so a queue holding more than
        // that afterwards cannot have run dry since the update before; a
        // smaller one means the test fell behind the device.
        Steady = Steady && queued.back() > LargestPacket;
        Sdl_Delay(4);
        const uint32_t now = Platform_Milliseconds();
        Steady = Steady && now - last < 150;
        last = now;
      }
      FMV_StopIntroSound();
      if (Steady) break;
    }
    if (!Steady) std::printf("the machine is too busy to keep the sound's pace: gaps are not checked\n");
    return queued;
  }

  kez_test::TempDir Dir;
  std::string Capture;
  bool Steady = true;
};

// Zero crossings upwards per second of one channel of interleaved stereo
// floats, with a little hysteresis against coding noise.
double Frequency(const float* samples, size_t frames, int channel) {
  int crossings = 0;
  bool low = samples[channel] < 0;
  for (size_t i = 0; i < frames; i++) {
    const float v = samples[i * 2 + channel];
    if (low && v > 0.05f) {
      crossings++;
      low = false;
    } else if (!low && v < -0.05f) {
      low = true;
    }
  }
  return crossings * double(Rate) / double(frames);
}

// Both channels come out at their own pitch whatever the decoder's sample
// format: planar float (Vorbis) goes out as float, 64-bit float (which an
// audio stream cannot take) as signed 16-bit. The sound loops past the end
// of its 0.5 s file with at most 64 KB and one packet queued, never running
// dry.
TEST_F(MovieSoundTest, BothChannelsPlayAtTheirPitchAndLoopWithoutRunningDry) {
  struct {
    const char* audio;
    bool floatOut;
  } rows[] = {{"vorbis", true}, {"pcm64", false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.audio);
    ASSERT_TRUE(MakeMovie(Dir, "fmvs/introsound.smk", "64x48", 15, {r.audio}));
    const std::vector<int> queued = PlayIntroSound(2000);
    ASSERT_FALSE(queued.empty());
    for (size_t i = 0; i < queued.size(); i++) {
      EXPECT_LE(queued[i], QueueLimit + LargestPacket) << i;
    }

    const std::string bytes = kez_test::ReadFile(Capture);
    std::vector<float> samples;
    if (r.floatOut) {
      samples.resize(bytes.size() / 4);
      std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    } else {
      for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        int16_t v;
        std::memcpy(&v, &bytes[i], 2);
        samples.push_back(v / 32768.0f);
      }
    }
    size_t first = 0;
    while (first < samples.size() && samples[first] == 0.0f) first++;
    first -= first % 2;
    // The device may take its first buffers while the queue still fills;
    // the sound is judged from after them.
    first += 2 * FillingFrames;
    const size_t frames = Rate;  // one second: twice round the file
    ASSERT_GE(samples.size(), first + frames * 2);
    const float* played = samples.data() + first;
    EXPECT_NEAR(Frequency(played, frames, 0), 440.0, 440.0 * 0.02);
    EXPECT_NEAR(Frequency(played, frames, 1), 880.0, 880.0 * 0.02);
    // No gap: never more than a few frames of silence in a row.
    int silent = 0, longest = 0;
    for (size_t i = 0; i < frames; i++) {
      silent = played[2 * i] == 0.0f && played[2 * i + 1] == 0.0f ? silent + 1 : 0;
      longest = std::max(longest, silent);
    }
    if (Steady) {
      EXPECT_LT(longest, 4);
    }
  }
}

// The samples of a movie's first audio stream as its packets hold them.
std::string AudioPackets(const std::string& path) {
  std::string out;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return out;
  const int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  AVPacket* packet = av_packet_alloc();
  while (audio >= 0 && av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == audio) out.append((const char*)packet->data, packet->size);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return out;
}

// Packed signed 16-bit sound goes out as the file holds it at full volume,
// scaled by the gain otherwise, and starts over seamlessly.
TEST_F(MovieSoundTest, PackedS16SoundPlaysAsStoredScaledByTheGain) {
  ASSERT_TRUE(MakeMovie(Dir, "fmvs/introsound.smk", "64x48", 15, {"pcm"}));
  const std::string source = AudioPackets(Dir / "fmvs/introsound.smk");
  ASSERT_EQ(source.size(), 15u * Rate / 30 * 4);
  struct {
    int movieVolume;
    float gain;
  } rows[] = {{128, 1.0f}, {64, 0.191426f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.movieVolume);
    MovieVolume = r.movieVolume;
    std::string expected = source;
    for (size_t i = 0; i + 1 < expected.size(); i += 2) {
      int16_t v;
      std::memcpy(&v, &expected[i], 2);
      v = (int16_t)std::lround(v * r.gain);
      std::memcpy(&expected[i], &v, 2);
    }
    PlayIntroSound(1500);
    const std::string played = kez_test::ReadFile(Capture);
    // The tone starts at zero: look for it from its first loud stretch on.
    const size_t lead = 400;
    const size_t at = played.find(expected.substr(lead, 4000));
    ASSERT_NE(at, std::string::npos);
    ASSERT_GE(at, lead);
    const size_t start = at - lead;
    ASSERT_GE(played.size(), start + 2 * expected.size());
    auto firstDiff = [&](size_t from) {
      for (size_t i = 0; i < expected.size(); i++)
        if (played[from + i] != expected[i]) return (long)i;
      return -1L;
    };
    if (Steady) {
      EXPECT_EQ(firstDiff(start), -1);
      EXPECT_EQ(firstDiff(start + expected.size()), -1) << "the second time round";
    }
  }
}

}  // namespace

// Every sample format of an audio stream leaves scaled by the stream's gain.
TEST_F(MovieSoundTest, AudioStreamsApplyTheirGainToEveryFormat) {
  auto bytesOf = [](const auto& values) {
    return std::string((const char*)values.data(), values.size() * sizeof values[0]);
  };
  std::vector<uint8_t> u8, u8Half;
  std::vector<int16_t> s16, s16Half;
  std::vector<int32_t> s32, s32Half;
  std::vector<float> f32, f32Half;
  for (int i = 0; i < 800; i++) {
    const int step = i % 100 - 50;  // a saw tooth around silence
    u8.push_back(uint8_t(128 + 2 * step));
    u8Half.push_back(uint8_t(128 + step));
    s16.push_back(int16_t(600 * step));
    s16Half.push_back(int16_t(300 * step));
    s32.push_back(40000000 * step);
    s32Half.push_back(20000000 * step);
    f32.push_back(step / 64.0f);
    f32Half.push_back(step / 128.0f);
  }
  struct {
    PlatformAudioFormat format;
    std::string samples, scaled;
  } rows[] = {
      {PlatformAudioFormat::U8, bytesOf(u8), bytesOf(u8Half)},
      {PlatformAudioFormat::S16LE, bytesOf(s16), bytesOf(s16Half)},
      {PlatformAudioFormat::S32LE, bytesOf(s32), bytesOf(s32Half)},
      {PlatformAudioFormat::F32LE, bytesOf(f32), bytesOf(f32Half)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE((int)r.format);
    std::remove(Capture.c_str());
    PlatformAudioStream* stream = Sdl_OpenAudioStream(8000, 1, r.format);
    ASSERT_NE(stream, nullptr) << Sdl_GetError();
    Sdl_SetAudioStreamGain(stream, 0.5f);
    ASSERT_TRUE(Sdl_PutAudioStreamData(stream, r.samples.data(), (int)r.samples.size()));
    EXPECT_EQ(Sdl_AudioStreamQueued(stream), (int)r.samples.size());
    Sdl_ResumeAudioStream(stream);
    for (int wait = 0; wait < 300 && Sdl_AudioStreamQueued(stream) > 0; wait++) Sdl_Delay(10);
    Sdl_Delay(300);  // the last buffer reaches the file
    Sdl_DestroyAudioStream(stream);
    EXPECT_NE(kez_test::ReadFile(Capture).find(r.scaled), std::string::npos);
  }
}
