// The OpenAL back end: its pure parts, the recording OpenAL (EFX failures,
// call orders, sources) and OpenAL Soft's null device.
#include "platform/sound_openal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/view.h"
#include "kez/gamesound.h"
#include "platform/frametimer.h"
#include "platform/mainloop.h"
#include "support/recording_al.h"
#include "support/wav_bytes.h"
#include "win95/logfile.h"

namespace {

using recording_al::Al;
using recording_al::SourceOf;
using namespace wav_bytes;

// ------------------------------------------------------------------ pure

TEST(SoundPitch, RatesShiftByOctavesAndFractions) {
  // 1536 units make an octave, so the rate is multiplied by 2^((to - from) / 1536): 768 up gives
  // 22050 * 1.414 = 31183, and 128 is a semitone. Results are held between 100 and 100000: 50000
  // two octaves up would be 200000, and 200 four octaves down 12.5. A rate of 99 or a starting
  // pitch of 6145 is refused with 0.
  struct Case {
    int rate, from, to, expected;
  } cases[] = {
      {22050, 0, -1536, 11025},  {22050, 0, 768, 31183},    {22050, 0, 1536, 44100}, {50000, 0, 3072, 100000},
      {200, 0, -6144, 100},      {22050, 0, 9000, 100000},  {22050, 5, 5, 22050},    {99, 0, 0, 0},
      {22050, 6145, 0, 0},       {22050, -128, 0, 23361},   {22050, 0, -128, 20812},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SoundBackend_PitchToRate(c.rate, c.from, c.to), c.expected) << c.rate << " " << c.from << " " << c.to;
}

TEST(SoundPitch, ASamplePitchIsClampedAndShiftsItsRate) {
  GameSound_ResetState();
  // The offset of -128 is a semitone down, which takes the rate from 22050 to 20812.
  GameSounds[3] = {1, 0, 127, -128, 0, 22050, nullptr, 1};
  SoundBackend_ApplySamplePitch(3);
  EXPECT_EQ(GameSounds[3].Rate, 20812);
  GameSounds[3].PitchOffset = 7000;
  // The call above overwrote the rate, so it is set again before the second shift. The offset of
  // 7000 is cut to 6144, four octaves; 22050 * 16 then exceeds the limit and becomes 100000.
  GameSounds[3].Rate = 22050;
  SoundBackend_ApplySamplePitch(3);
  EXPECT_EQ(GameSounds[3].PitchOffset, 6144);
  EXPECT_EQ(GameSounds[3].Rate, 100000);
  // No expectation follows these two: the test is that the calls return for such indices.
  SoundBackend_ApplySamplePitch(-1);
  SoundBackend_ApplySamplePitch(801);
  GameSound_ResetState();
}

TEST(SoundGain, VolumesIndexTheTableClamped) {
  struct Case {
    int volume;
    float gain;
  } cases[] = {{-1, 0.00001f}, {0, 0.00001f}, {50, 0.110917f}, {71, 0.253805f}, {95, 0.504081f}, {127, 1.0f},
               {1000, 1.0f}};
  // Volumes below 0 read entry 0 and those above 127 read entry 127.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(SoundBackend_VolumeToGain(c.volume), c.gain) << c.volume;
  // The table must rise strictly, so that each step of volume is louder than the one before.
  for (int v = 1; v < 128; v++) EXPECT_GT(SoundGainTable[v], SoundGainTable[v - 1]) << v;
}

// A parse of an image held in a block of exactly its size, so the address
// checker sees any read past it.
int Parse(const std::string& image, WavFormat* f = nullptr, uint32_t* length = nullptr) {
  std::vector<uint8_t> exact(image.begin(), image.end());
  WavFormat format{};
  const uint8_t* data = nullptr;
  uint32_t n = 0;
  int ok = SoundBackend_ParseWav(exact.data(), exact.size(), &format, &data, &n);
  // Checked for accepted images alone, since data and n have no meaning after a refusal.
  if (ok && (data < exact.data() || data + n > exact.data() + exact.size())) ADD_FAILURE() << "data outside the image";
  if (f) *f = format;
  if (length) *length = n;
  return ok;
}

TEST(SoundWav, ChunksAreWalkedFmtFirstThenData) {
  // 16-bit stereo is 4 bytes a frame, and 44100 frames a second make 176400 bytes.
  const std::string fmt = Fmt(1, 2, 44100, 16, 176400);
  const std::string data = Chunk("data", std::string(12, '\x11'));
  // Chunks are stepped over by their stated length alone, so an odd chunk without a pad byte is
  // accepted. The search for data goes forward from fmt, so the reverse order fails. In the case
  // of data past the end the cut leaves the data header whole, claiming 12 bytes with 4 present.
  struct Case {
    const char* what;
    std::string image;
    int parses;
  } cases[] = {
      {"plain", Riff(fmt + data), 1},
      {"LIST between", Riff(fmt + Chunk("LIST", "INFOabcd") + data), 1},
      {"odd chunk, no pad", Riff(fmt + Chunk("junk", "abc") + data), 1},
      {"fmt of 18 bytes", Riff(Fmt(1, 2, 44100, 16, 176400, 18) + data), 1},
      {"data before fmt", Riff(data + fmt), 0},
      {"no data", Riff(fmt), 0},
      {"not RIFF", "RIFX" + Riff(fmt + data).substr(4), 0},
      {"not WAVE", Riff(fmt + data).replace(8, 4, "AVI "), 0},
      {"fmt under 16 bytes", Riff(Fmt(1, 2, 44100, 16, 176400, 14) + data), 0},
      {"data past the end", Riff(fmt + data).substr(0, 8 + 4 + fmt.size() + 8 + 4), 0},
      {"RIFF size past the buffer", Riff(fmt + data).substr(0, 30), 0},
      {"fmt past the end", Riff(fmt).substr(0, 24), 0},
      {"header only", "RIFF", 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    WavFormat f;
    uint32_t length = 0;
    EXPECT_EQ(Parse(c.image, &f, &length), c.parses) << c.what;
    if (c.parses) {
      EXPECT_EQ(f.FormatTag, 1) << c.what;
      EXPECT_EQ(f.Channels, 2) << c.what;
      EXPECT_EQ(f.SampleRate, 44100u) << c.what;
      EXPECT_EQ(f.AverageBytesPerSecond, 176400u) << c.what;
      EXPECT_EQ(f.BlockAlign, 4) << c.what;
      EXPECT_EQ(f.BitsPerSample, 16) << c.what;
      EXPECT_EQ(length, 12u) << c.what;
    }
  }
}

// --------------------------------------------------- the recording OpenAL

std::vector<std::string> OpenalLogLines;
void OpenalCaptureWrite(const char* line) { OpenalLogLines.push_back(line); }
const char* OpenalNoBasePath() { return nullptr; }
void OpenalNoChain(LogOutputFunction, LogOutputFunction*, void**) {}
// Of the three functions only the writer does anything: there is no base path and no output to
// chain to, so the log ends up in OpenalLogLines.
const LogBackend OpenalCaptureLog = {OpenalNoBasePath, OpenalNoChain, OpenalCaptureWrite};

class RecordedBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recording_al::Install();
    OpenalLogLines.clear();
    Log_SetBackend(&OpenalCaptureLog);
  }
  void TearDown() override {
    Log_SetBackend(nullptr);
    recording_al::Uninstall();
  }
  // Compares whole lines, so a changed word or number in a message fails the test.
  bool Logged(const std::string& line) {
    for (const std::string& l : OpenalLogLines)
      if (l == line) return true;
    return false;
  }
  bool Called(const std::string& call) {
    for (const std::string& c : Al().Calls)
      if (c == call) return true;
    return false;
  }
};

TEST_F(RecordedBackendTest, EveryReverbFailureLogsItsLineAndTheGamePlaysOn) {
  struct Case {
    const char* what;
    // Sets the failure on the recording's state. It has to run before SoundSys_Start, which is
    // when the failing calls are made.
    void (*arrange)(recording_al::State&);
    const char* line;
    int ready;
  } cases[] = {
      {"no EFX", [](recording_al::State& s) { s.NoEfx = true; },
       "OPENAL: no ALC_EXT_EFX, environmental reverb unavailable", 0},
      {"entry point missing", [](recording_al::State& s) { s.MissingEntryPoint = "alFilterf"; },
       "OPENAL: EFX entry points missing, environmental reverb unavailable", 0},
      {"no effect objects", [](recording_al::State& s) { s.FailEffectObjects = true; },
       "OPENAL: could not create the reverb effect/slot", 0},
      {"no low-pass", [](recording_al::State& s) { s.FailLowpass = true; },
       "OPENAL: no lowpass filter, environmental reverb unavailable", 0},
      {"no reverb type", [](recording_al::State& s) { s.FailEaxReverb = s.FailStandardReverb = true; },
       "OPENAL: no reverb effect type, environmental reverb unavailable", 0},
      {"standard reverb only", [](recording_al::State& s) { s.FailEaxReverb = true; },
       "OPENAL: environmental reverb ready (standard reverb)", 1},
      {"all there", [](recording_al::State&) {}, "OPENAL: environmental reverb ready (EAX reverb)", 1},
  };
  for (const Case& c : cases) {
    // A new recording for each case: the last one sets no failure and would not find the EAX
    // reverb if flags from earlier cases were still set.
    recording_al::Install();
    OpenalLogLines.clear();
    c.arrange(Al());
    SoundSys_Start();
    EXPECT_TRUE(SoundSys_IsStarted()) << c.what;
    EXPECT_EQ(ReverbReady, c.ready) << c.what;
    EXPECT_TRUE(Logged(c.line)) << c.what;
    // The last records get sources too, so losing the reverb costs no voices.
    EXPECT_NE(ActiveSounds[119].Source, 0u) << c.what;
    // Without a reverb, environments change nothing and the game carries on.
    SoundBackend_SetEnvironment(3, 0.5f);
    EXPECT_EQ(CurrentReverbEnvironment, c.ready ? 3u : REVERB_ENVIRONMENT_NONE) << c.what;
    SoundSys_Shutdown();
    EXPECT_TRUE(Logged("OPENAL: device closed")) << c.what;
    EXPECT_FALSE(Al().DeviceOpen) << c.what;
    // Checked as well where the set-up broke off part way: objects made before the failure have to
    // be released by the shutdown.
    EXPECT_TRUE(Al().Effects.empty() && Al().Slots.empty() && Al().Filters.empty()) << c.what;
  }
}

TEST_F(RecordedBackendTest, AnErrorAfterTheListenerSetUpEndsTheProgram) {
  // The reverb set-up clears what is pending before it makes its objects,
  // so the listener's error shows when there is no EFX to set up.
  Al().FailListener = true;
  Al().NoEfx = true;
  // The call ends the process, so the test library runs it in a child and compares the exit code
  // and what was written to stderr. The pattern is a regular expression, hence the escaped
  // brackets and dots.
  EXPECT_EXIT(SoundSys_Start(), ::testing::ExitedWithCode(1), "alListenerfv\\(\\) error = \\.\\.\\.");
}

TEST_F(RecordedBackendTest, WithSoundSwitchedOffNothingIsOpened) {
  SoundEnabled = 0;
  SoundSys_Start();
  EXPECT_FALSE(SoundSys_IsStarted());
  // Not even the device is opened: the recording holds no call at all.
  EXPECT_TRUE(Al().Calls.empty());
}

// ALC_FREQUENCY 44100, ALC_SYNC 0, and ALC_MAX_AUXILIARY_SENDS 1 only with EFX.
TEST_F(RecordedBackendTest, TheContextAsksForOneSendOnlyWithEfx) {
  SoundSys_Start();
  EXPECT_TRUE(Called("create context 4103=44100 4105=0 131075=1"));
  EXPECT_EQ(Al().DistanceModel, AL_NONE);
  // OpenAL takes the facing vector first and the up vector after it: the listener starts out
  // looking along +z with -y as up.
  const float facing[6] = {0, 0, 1, 0, -1, 0};
  for (int i = 0; i < 6; i++) EXPECT_EQ(Al().Orientation[i], facing[i]);
  SoundSys_Shutdown();
  recording_al::Install();
  Al().NoEfx = true;
  SoundSys_Start();
  EXPECT_TRUE(Called("create context 4103=44100 4105=0"));
}

TEST_F(RecordedBackendTest, EaxAndStandardReverbsReceiveTheirParametersInOrder) {
  const std::vector<ALenum> eax = {
      AL_EAXREVERB_DENSITY,           AL_EAXREVERB_DIFFUSION,         AL_EAXREVERB_GAIN,
      AL_EAXREVERB_GAINHF,            AL_EAXREVERB_GAINLF,            AL_EAXREVERB_DECAY_TIME,
      AL_EAXREVERB_DECAY_HFRATIO,     AL_EAXREVERB_DECAY_LFRATIO,     AL_EAXREVERB_REFLECTIONS_GAIN,
      AL_EAXREVERB_REFLECTIONS_DELAY, AL_EAXREVERB_REFLECTIONS_PAN,   AL_EAXREVERB_LATE_REVERB_GAIN,
      AL_EAXREVERB_LATE_REVERB_DELAY, AL_EAXREVERB_LATE_REVERB_PAN,   AL_EAXREVERB_ECHO_TIME,
      AL_EAXREVERB_ECHO_DEPTH,        AL_EAXREVERB_MODULATION_TIME,   AL_EAXREVERB_MODULATION_DEPTH,
      AL_EAXREVERB_AIR_ABSORPTION_GAINHF, AL_EAXREVERB_HFREFERENCE,   AL_EAXREVERB_LFREFERENCE,
      AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, AL_EAXREVERB_DECAY_HFLIMIT};
  const std::vector<ALenum> standard = {
      AL_REVERB_DENSITY,          AL_REVERB_DIFFUSION,          AL_REVERB_GAIN,
      AL_REVERB_GAINHF,           AL_REVERB_DECAY_TIME,         AL_REVERB_DECAY_HFRATIO,
      AL_REVERB_REFLECTIONS_GAIN, AL_REVERB_REFLECTIONS_DELAY,  AL_REVERB_LATE_REVERB_GAIN,
      AL_REVERB_LATE_REVERB_DELAY, AL_REVERB_AIR_ABSORPTION_GAINHF, AL_REVERB_ROOM_ROLLOFF_FACTOR,
      AL_REVERB_DECAY_HFLIMIT};
  for (bool eaxFails : {false, true}) {
    recording_al::Install();
    Al().FailEaxReverb = eaxFails;
    SoundSys_Start();
    ASSERT_TRUE(ReverbReady);
    SoundBackend_SetEnvironment(8, 0.25f);
    const recording_al::Effect& e = Al().Effects[ReverbEffect];
    // The whole list has to match, so the parameters are sent once, in this order, and start-up
    // sends none before the environment is set.
    EXPECT_EQ(e.Order, eaxFails ? standard : eax);
    EXPECT_FLOAT_EQ(e.Values.at(eaxFails ? AL_REVERB_LATE_REVERB_GAIN : AL_EAXREVERB_LATE_REVERB_GAIN), 0.5f);
    // A slot is recorded as a pair: its gain first, then the effect attached to it. The mix goes
    // to the slot's gain and leaves the effect's own values alone.
    EXPECT_EQ(Al().Slots[ReverbSlot].second, (ALint)ReverbEffect);
    EXPECT_FLOAT_EQ(Al().Slots[ReverbSlot].first, 0.25f);
    EXPECT_TRUE(Logged("OPENAL: reverb environment 8, mix 0.25"));
    SoundSys_Shutdown();
  }
}

TEST_F(RecordedBackendTest, ResetTakesTheEffectOffTheSlotAndTheSendToZero) {
  SoundSys_Start();
  SoundBackend_SetEnvironment(2, 0.8f);
  SoundBackend_ResetEnvironment();
  EXPECT_EQ(CurrentReverbEnvironment, REVERB_ENVIRONMENT_NONE);
  EXPECT_EQ(Al().Slots[ReverbSlot].second, AL_EFFECT_NULL);
  EXPECT_FLOAT_EQ(Al().Slots[ReverbSlot].first, 0.0f);
  // The same environment after a reset is applied again.
  size_t before = Al().Effects[ReverbEffect].Order.size();
  SoundBackend_SetEnvironment(2, 0.8f);
  // The list grows if parameters were sent again. It would stay as it was if the reset had left
  // environment 2 noted as current.
  EXPECT_GT(Al().Effects[ReverbEffect].Order.size(), before);
}

TEST_F(RecordedBackendTest, RecordsPastAFailedSourceHaveNoneAndTheirSoundsEndAtOnce) {
  Al().SourcesBeforeFailure = 5;
  SoundSys_Start();
  ASSERT_TRUE(SoundSys_IsStarted());
  // The five sources go to records 0 to 4; the rest are left with 0, and the sound system still
  // counts as started.
  for (int i = 0; i < ACTIVE_SOUND_COUNT; i++) EXPECT_EQ(ActiveSounds[i].Source != 0, i < 5) << i;
  GameSounds[1] = {1, 0, 127, 0, 0, 22050, nullptr, 1};
  SoundAl.GenBuffers(1, &GameSounds[1].Buffer);
  // Six starts fill records 0 to 5. The sixth is counted as an instance although its record has no
  // source, and the next update retires it, which brings the count from 6 to 5.
  for (int i = 0; i < 6; i++) GameSound_Start(1, "");
  EXPECT_EQ(GameSounds[1].Instances, 6);
  GameSound_FrameUpdate();
  EXPECT_EQ(GameSounds[1].Instances, 5);
  EXPECT_EQ(ActiveSounds[5].SoundIndex, SOUND_NONE);
}

TEST_F(RecordedBackendTest, ASampleWithoutARateIsNotPitched) {
  SoundSys_Start();
  GameSounds[1] = {1, 0, 127, 0, 0, 0, nullptr, 1};  // marked loaded, never uploaded
  // The sound keeps the address of this handle and writes -1 through it when it is retired, so the
  // variable has to outlive the sound.
  int32_t h = -1;
  GameSound_Start(1, "ep", &h, 300);
  ASSERT_EQ(h, 0);
  // With a rate of 0 there is nothing to measure a pitch against: the call answers 0 and the
  // source keeps its pitch of 1.
  EXPECT_EQ(SoundBackend_SetChannelPitch(h, 300), 0);
  EXPECT_FLOAT_EQ(SourceOf(h).Pitch, 1.0f);
  GameSound_FrameUpdate();  // no buffer: the source stopped at once
  EXPECT_EQ(h, -1);
}

TEST_F(RecordedBackendTest, TheListenerFacesAlongTheViewMatrix) {
  SoundSys_Start();
  ViewDescriptorBlock view{};
  view.ViewMatrix = {65536, 32768, 16384, 0, -65536, 8192, 4096, 0, 65536};
  Global_VDB_Ptr = &view;
  GameSound_FrameUpdate();
  // The facing vector is the third number of each group of three in the matrix, divided by 65536:
  // 16384, 8192 and 65536 give 0.25, 0.125 and 1. The up vector is the second number of each
  // group, negated: 32768, -65536 and 0 give -0.5, 1 and 0.
  const float expected[6] = {0.25f, 0.125f, 1.0f, -0.5f, 1.0f, 0.0f};
  for (int i = 0; i < 6; i++) EXPECT_FLOAT_EQ(Al().Orientation[i], expected[i]) << i;
  // The block is a local of this test, so the global pointer must not outlive it.
  Global_VDB_Ptr = nullptr;
}

TEST_F(RecordedBackendTest, UnloadingASampleStopsItsSoundsAndFreesItsBuffer) {
  SoundSys_Start();
  GameSounds[4] = {1, 0, 127, 0, 0, 22050, nullptr, 1};
  SoundAl.GenBuffers(1, &GameSounds[4].Buffer);
  ALuint buffer = GameSounds[4].Buffer;
  int32_t h = -1;
  GameSound_Start(4, "e", &h);
  SoundBackend_UnloadSample(4);
  EXPECT_EQ(SourceOf(h).State, AL_STOPPED);
  // The source has to let go of the buffer before the buffer is deleted, as OpenAL refuses to
  // delete one that is still attached.
  EXPECT_EQ(SourceOf(h).Buffer, 0u);
  EXPECT_EQ(Al().Buffers.count(buffer), 0u);
  EXPECT_EQ(GameSounds[4].Buffer, 0u);
  EXPECT_EQ(GameSounds[4].Loaded, 0);
  EXPECT_EQ(ActiveSounds[h].SoundIndex, 4);  // retired by the next update
  GameSound_FrameUpdate();
  EXPECT_EQ(h, -1);
}

TEST_F(RecordedBackendTest, SamplesUploadInTheirFormatWithTheirLength) {
  SoundSys_Start();
  struct Case {
    int channels, bits;
    uint32_t rate;
    size_t bytes;
    ALenum format;
    // Seconds in 16.16 fixed point, rounded down: one second is 65536, and 50 stereo frames at
    // 22050 Hz give 148. The length counts all bytes of the data, partial frames too: 7 bytes at
    // 176400 a second give 2, although only the first 4 are uploaded.
    Fixed length;
  } cases[] = {
      {1, 8, 44100, 44100, AL_FORMAT_MONO8, 65536},    {1, 8, 44100, 1, AL_FORMAT_MONO8, 1},
      {2, 8, 22050, 100, AL_FORMAT_STEREO8, 148},       {1, 16, 22050, 44100, AL_FORMAT_MONO16, 65536},
      {2, 16, 44100, 4, AL_FORMAT_STEREO16, 1},        {2, 16, 44100, 7, AL_FORMAT_STEREO16, 2},
  };
  for (const Case& c : cases) {
    // An entry is a name ended by a null byte with the WAV image straight after it.
    std::string entry = std::string("x.wav") + '\0' + Pcm(c.channels, c.bits, c.rate, c.bytes);
    const uint8_t* start = (const uint8_t*)entry.data();
    // The answer is the address just past the entry, where a following one would begin.
    EXPECT_EQ(SoundBackend_LoadWavData(9, start, start + entry.size()), start + entry.size());
    GameSoundEntry& e = GameSounds[9];
    ASSERT_NE(e.Buffer, 0u);
    const recording_al::Buffer& b = Al().Buffers[e.Buffer];
    EXPECT_EQ(b.Format, c.format) << c.bits << "/" << c.channels;
    // Cut down to whole frames, so 7 bytes of 16-bit stereo become 4.
    EXPECT_EQ(b.Size, (ALsizei)(c.bytes - c.bytes % (c.channels * c.bits / 8))) << c.bytes;
    EXPECT_EQ(b.Frequency, (ALsizei)c.rate);
    EXPECT_EQ(e.Rate, (int)c.rate);
    EXPECT_EQ(e.Length, c.length) << c.bytes;
    EXPECT_STREQ(e.Name, "x.wav");
    // Slot 9 is used again by the next case, so its buffer is given back first.
    SoundBackend_UnloadSample(9);
  }
}

TEST_F(RecordedBackendTest, UnusableSamplesSayWhyAndGetNoBuffer) {
  SoundSys_Start();
  struct Case {
    std::string image;
    const char* reason;
  } cases[] = {
      {Riff(Fmt(1, 1, 22050, 8, 22050)), "file didn't parse"},
      {Riff(Fmt(3, 1, 22050, 32, 88200) + Chunk("data", "abcd")), "got format tag 3"},
      {Riff(Fmt(1, 3, 22050, 8, 66150) + Chunk("data", "abc")), "too many channels"},
      {Riff(Fmt(1, 1, 22050, 24, 66150) + Chunk("data", "abc")), "bad bit setup"},
  };
  for (const Case& c : cases) {
    std::string entry = std::string("bad.wav") + '\0' + c.image;
    const uint8_t* start = (const uint8_t*)entry.data();
    ::testing::internal::CaptureStdout();
    const uint8_t* next = SoundBackend_LoadWavData(9, start, start + entry.size());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string("WAV DEBUG: ") + c.reason + "\n");
    // The log names the sample.
    EXPECT_TRUE(Logged(std::string("OPENAL: sample bad.wav not loaded: ") + c.reason)) << c.reason;
    // A sample that is whole but unusable still moves the reader on, so entries after it can be
    // loaded. An entry that does not fit its buffer answers null, as the next test shows.
    EXPECT_EQ(next, start + entry.size());
    EXPECT_EQ(GameSounds[9].Buffer, 0u);
    EXPECT_EQ(GameSounds[9].Rate, 0);
  }
}

TEST_F(RecordedBackendTest, AnEntryRunningPastItsBufferIsNotLoaded) {
  SoundSys_Start();
  const std::string image = Pcm(1, 8, 22050, 10);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"name without its end", "abc"},
      {"image header cut", std::string("a.wav") + '\0' + image.substr(0, 7)},
      {"image cut", std::string("a.wav") + '\0' + image.substr(0, image.size() - 1)},
  };
  for (const Case& c : cases) {
    // A copy of exactly the entry's size, so a read past the cut leaves the block instead of
    // landing in the string's spare room.
    std::vector<uint8_t> exact(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(SoundBackend_LoadWavData(9, exact.data(), exact.data() + exact.size()), nullptr) << c.what;
    // The name is not kept either, even where it was complete and just the image was cut short.
    EXPECT_EQ(GameSounds[9].Name, nullptr) << c.what;
  }
}

// --------------------------------------------------------- the null device

class NullDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to be set before SoundSys_Start opens the device, since OpenAL Soft picks its driver
    // from this variable. The null driver needs no sound hardware.
    setenv("ALSOFT_DRIVERS", "null", 1);
    // Takes the recording out, so that the sound system drives the same real library that the
    // helpers below query.
    recording_al::Uninstall();
    SoundSys_Start();
    ASSERT_TRUE(SoundSys_IsStarted());
    ASSERT_TRUE(ReverbReady);
    // One second of 16-bit mono at 22050 Hz.
    std::string entry = std::string("tone.wav") + '\0' + Pcm(1, 16, 22050, 44100);
    const uint8_t* start = (const uint8_t*)entry.data();
    ASSERT_EQ(SoundBackend_LoadWavData(1, start, start + entry.size()), start + entry.size());
    // Loading the data leaves these two to the caller, so the fixture marks the slot as loaded and
    // gives it full volume.
    GameSounds[1].Loaded = 1;
    GameSounds[1].Volume = 127;
  }
  void TearDown() override { recording_al::Uninstall(); }
  static float SourceFloat(int record, ALenum param) {
    // Starts at a value no tested property has, so a query that fails does not pass for a result.
    float v = -1;
    alGetSourcef(ActiveSounds[record].Source, param, &v);
    return v;
  }
  static ALint SourceInt(int record, ALenum param) {
    ALint v = -1;
    alGetSourcei(ActiveSounds[record].Source, param, &v);
    return v;
  }
  static float EffectFloat(ALenum param) {
    // EFX functions are extensions, so their addresses are asked for at run time.
    auto get = (LPALGETEFFECTF)alGetProcAddress("alGetEffectf");
    float v = -1;
    get(ReverbEffect, param, &v);
    return v;
  }
  static float SlotGain() {
    auto get = (LPALGETAUXILIARYEFFECTSLOTF)alGetProcAddress("alGetAuxiliaryEffectSlotf");
    float v = -1;
    get(ReverbSlot, AL_EFFECTSLOT_GAIN, &v);
    return v;
  }
};

TEST_F(NullDeviceTest, AnOctaveUpIsTheLimitOfAPitchChange) {
  GameSounds[1].PitchOffset = 100;
  SoundBackend_ApplySamplePitch(1);
  int32_t h = -1;
  // A sound's pitch counts from its sample's own offset: 1636 - 100 is one octave, a factor of 2.
  GameSound_Start(1, "ep", &h, 100 + 1536);
  ASSERT_EQ(h, 0);
  EXPECT_FLOAT_EQ(SourceFloat(h, AL_PITCH), 2.0f);
  EXPECT_EQ(SourceInt(h, AL_SOURCE_STATE), AL_PLAYING);
  GameSound_ChangePitch(h, 100);
  EXPECT_FLOAT_EQ(SourceFloat(h, AL_PITCH), 1.0f);
  // One unit over the octave stops the sound instead of holding it at the limit. The handle stays
  // valid until the next frame update clears it.
  GameSound_ChangePitch(h, 100 + 1537);
  EXPECT_EQ(SourceInt(h, AL_SOURCE_STATE), AL_STOPPED);
  GameSound_FrameUpdate();
  EXPECT_EQ(h, -1);

  // Started beyond the octave, a sound is never played (at the pitch its
  // source had last); the frame update retires it.
  GameSound_Start(1, "ep", &h, 100 + 1537);
  ASSERT_EQ(h, 0);
  EXPECT_NE(SourceInt(h, AL_SOURCE_STATE), AL_PLAYING);
  GameSound_FrameUpdate();
  EXPECT_EQ(h, -1);
  EXPECT_EQ(GameSounds[1].Instances, 0);
}

TEST_F(NullDeviceTest, AHeadRelativeSoundPlaysAtThreeQuarters) {
  int32_t h = -1;
  GameSound_Start(1, "e", &h);
  // Three quarters of 127 is 95.25, cut to 95.
  EXPECT_EQ(ActiveSounds[h].Volume, 95);
  EXPECT_FLOAT_EQ(SourceFloat(h, AL_GAIN), SoundGainTable[95]);
  EXPECT_EQ(SourceInt(h, AL_SOURCE_RELATIVE), AL_TRUE);
  EXPECT_EQ(SourceInt(h, AL_SOURCE_STATE), AL_PLAYING);
}

// Under a fixed frame step a sound ends by the frames counted at its
// pitch, however soon or late the device's real-time mixing gets through
// it: the one-second tone lasts 31 frames of 33 ms, 16 an octave up; a loop
// never ends by frames.
TEST_F(NullDeviceTest, UnderAFixedFrameStepASoundEndsByTheFramesPlayedAtItsPitch) {
  FrameTimer_UseFixedStep(33);
  const struct {
    int pitch;
    const char* options;
    // 30 frames of 33 ms make 990 ms, just short of the second, and the 31st makes 1023. An octave
    // up the tone lasts 500 ms: 15 frames make 495 and the 16th 528.
    int frames;  // updates that leave it playing; the next one ends it
  } cases[] = {{0, "ep", 30}, {1536, "ep", 15}, {1536, "elp", 1000}};
  for (const auto& c : cases) {
    int32_t h = -1;
    GameSound_Start(1, c.options, &h, c.pitch);
    ASSERT_EQ(h, 0) << c.pitch << c.options;
    for (int f = 0; f < c.frames; ++f) {
      GameSound_FrameUpdate();
      ASSERT_EQ(h, 0) << c.pitch << c.options << " frame " << f;
    }
    GameSound_FrameUpdate();
    EXPECT_EQ(h, std::string(c.options) == "elp" ? 0 : -1) << c.pitch << c.options;
    // The loop is still playing here and would go on using the handle, which ends with this pass.
    if (h >= 0) GameSound_Halt(h);
  }
  // The step is global state, so it is set back for the tests that follow.
  FrameTimer_UseFixedStep(0);
}

// Heard from the listener at the origin (no view): full inside the inner
// range, falling off linearly to nothing at the outer, where a loop pauses
// and is heard no more until it comes back into reach.
TEST_F(NullDeviceTest, APlacedSoundIsHeardByItsDistanceAndNotOnceOutOfReach) {
  Global_VDB_Ptr = nullptr;
  const SoundPositionRecord where = {{500, 0, 0}, {0, 0, 0}, 1000, 8000};
  int32_t h = -1;
  GameSound_Start(1, "nel", &where, &h);
  ASSERT_EQ(h, 0);
  const struct {
    int32_t x;
    int heard;
  } cases[] = {{500, 127}, {-1000, 127}, {4500, 63}, {7000, 18}, {8000, 0}, {0, 127}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    const Vector at = {c.x, 0, 0};
    GameSound_MoveTo(h, &at);
    // The new place takes effect in the heard volume with the frame update, so the order of these
    // calls matters.
    GameSound_FrameUpdate();
    EXPECT_EQ(SoundBackend_HeardVolume(h), c.heard);
  }
  GameSound_Halt(h);
  EXPECT_EQ(SoundBackend_HeardVolume(h), 0);
  GameSound_Start(1, "e", &h);
  // A sound without a position has no distance to lose volume over, so it is heard at its three
  // quarters.
  EXPECT_EQ(SoundBackend_HeardVolume(h), 95);
}

TEST_F(NullDeviceTest, EnvironmentsMixesAndSettingsReachTheEffectAndSlot) {
  EXPECT_TRUE(EaxReverbInUse);
  // 27 is past the last environment, 26, and falls back to 0; a negative mix becomes 1. A mix
  // above 1, as in the next call, is cut to 1.
  SoundBackend_SetEnvironment(27, -1.0f);
  EXPECT_EQ(CurrentReverbEnvironment, 0u);
  EXPECT_FLOAT_EQ(ReverbMix, 1.0f);
  EXPECT_FLOAT_EQ(SlotGain(), 1.0f);
  SoundBackend_SetEnvironment(0, 1.5f);
  EXPECT_FLOAT_EQ(SlotGain(), 1.0f);

  ReverbMode = 1;
  // The environment is still 0, but the changed mode makes its preset apply afresh.
  SoundBackend_SetEnvironment(0, 0.5f);
  EXPECT_EQ(AppliedPresetMode, 1);
  EXPECT_NEAR(EffectFloat(AL_EAXREVERB_GAIN), 0.6324f, 1e-4);
  EXPECT_FLOAT_EQ(EffectFloat(AL_EAXREVERB_LATE_REVERB_GAIN), 0.5f);
  EXPECT_FLOAT_EQ(EffectFloat(AL_EAXREVERB_DECAY_TIME), 1.493f);
  EXPECT_FLOAT_EQ(EffectFloat(AL_EAXREVERB_DECAY_HFRATIO), 0.5f);
  EXPECT_FLOAT_EQ(SlotGain(), 0.5f);

  ReverbMode = 3;
  SoundBackend_SetEnvironment(0, 0.5f);
  // Mode 3 silences the reverb through the slot's gain and leaves the effect's parameters as mode
  // 1 set them.
  EXPECT_FLOAT_EQ(SlotGain(), 0.0f);
  EXPECT_EQ(AppliedPresetMode, 1);  // setting 3 alone applies no preset

  ReverbMode = 2;
  SoundBackend_SetEnvironment(26, 0.5f);
  EXPECT_FLOAT_EQ(EffectFloat(AL_EAXREVERB_LATE_REVERB_GAIN), 0.0f);
  EXPECT_FLOAT_EQ(EffectFloat(AL_EAXREVERB_DECAY_TIME), 0.1f);
  // The product is just under 1, the top of the range OpenAL allows for this gain.
  EXPECT_FLOAT_EQ(EffectFloat(AL_EAXREVERB_GAIN), 0.3162f * 3.1623f);
  // A parameter outside its range would have left an error pending here, so this covers the
  // presets applied above.
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

}  // namespace
