// Movie playback without a display: the demuxer's game-file I/O, the sound
// gain, the full-screen player and the menu background drawing on a canvas
// in place of the menu surface, and the in-level video screens. Movies are
// made by the demo data kit; FFV1 pictures are lossless, so they compare
// exactly.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/shapelist.h"
#include "frontend/cheatmodes.h"
#include "image/rendertexture.h"
#include "image/texlib.h"
#include "kez/gamesound.h"
#include "kez/win95/imageload.h"
#include "support/movie_files.h"
#include "platform/events.h"
#include "platform/frametimer.h"
#include "platform/input_script.h"
#include "platform/menu_surface.h"
#include "platform/movie.h"
#include "platform/platform_config.h"
#include "test_support.h"
#include "win95/random.h"

namespace {

uint32_t FakeNow;
uint32_t MovieFakeClock() { return FakeNow; }

// ---------------------------------------------------------------- I/O

TEST(MovieIo, SeekAnswersTheLengthAndTakesForceAsNoDirection) {
  kez_test::TempDir dir;
  kez_test::WriteFile(dir / "f.bin", std::string(1000, 'x'));
  FILE* f = std::fopen((dir / "f.bin").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fseek(f, 100, SEEK_SET), 0);
  EXPECT_EQ(FMV_IoSeek(f, 0, AVSEEK_SIZE), 1000);
  EXPECT_EQ(std::ftell(f), 100) << "the size query must not move";
  struct {
    int64_t offset;
    int whence;
    int64_t position;  // -1: refused
  } rows[] = {
      {10, SEEK_SET | AVSEEK_FORCE, 10},  // not "from the end"
      {5, SEEK_CUR, 15},
      {5, SEEK_CUR | AVSEEK_FORCE, 20},
      {-1, SEEK_END, 999},
      {-2000, SEEK_SET, -1},
      {0, 7, -1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.whence);
    const long before = std::ftell(f);
    EXPECT_EQ(FMV_IoSeek(f, r.offset, r.whence), r.position);
    if (r.position < 0) {
      EXPECT_EQ(std::ftell(f), before);
    }
  }
  uint8_t buffer[8];
  EXPECT_EQ(FMV_IoRead(f, buffer, 8), 1);
  EXPECT_EQ(FMV_IoRead(f, buffer, 8), AVERROR_EOF);
  std::fclose(f);
}

// ---------------------------------------------------------------- gain

TEST(MovieSound, GainComesFromTheMovieAndSoundVolumes) {
  struct {
    int movie, sound;
    float gain;
  } rows[] = {{128, 127, 1.0f}, {64, 127, 0.191426f}, {128, 0, 0.00001f}, {0, 127, 0.00001f}};
  for (const auto& r : rows) {
    MovieVolume = r.movie;
    SoundVolume = r.sound;
    EXPECT_FLOAT_EQ(FMV_SoundGain(), r.gain) << r.movie << ", " << r.sound;
  }
  MovieVolume = 128;
  SoundVolume = 127;
}

// ---------------------------------------------------------------- menu surface

constexpr int MovieW = 640, MovieH = 480;
constexpr uint16_t Untouched = 0x1234;

// Runs each test in a game-data folder of its own, drawing on a canvas.
class MovieCanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kez_test::UseAsGameData(Dir);
    Pixels.assign(MovieW * MovieH, Untouched);
    MenuCanvas canvas = {Pixels.data(), MovieW, MovieH, MovieW * 2};
    MenuGfx_SetCanvas(&canvas);
    MenuBackgroundVideo = 1;
  }
  void TearDown() override {
    FMV_StopMenuBackground();
    MenuBackgroundVideo = 0;
    FMV_UpdateMenuBackground();  // forgets a failed opening
    MenuBackgroundVideo = 1;
    MenuGfx_SetCanvas(nullptr);
    FMV_SetClock(nullptr);
  }

  // The pixels that are not the plain colour inside the rectangle or not
  // black outside it.
  int WrongPixels(int x0, int y0, int w, int h) const {
    int wrong = 0;
    for (int y = 0; y < MovieH; y++)
      for (int x = 0; x < MovieW; x++) {
        const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
        wrong += Pixels[y * MovieW + x] != (inside ? PlainRgb565 : 0);
      }
    return wrong;
  }
  // The frame number of a 640 x 480 kit picture on the canvas.
  int FrameShown() const {
    std::vector<uint8_t> rgba(MovieW * 4);
    for (int x = 0; x < MovieW; x++) {
      const uint16_t p = Pixels[(MovieH - 1) * MovieW + x];
      rgba[4 * x] = (uint8_t)Rgb565_Red(p);
      rgba[4 * x + 1] = (uint8_t)Rgb565_Green(p);
      rgba[4 * x + 2] = (uint8_t)Rgb565_Blue(p);
    }
    return KitFrameNumber(rgba.data(), MovieW, 1, MovieW * 4);
  }

  kez_test::TempDir Dir;
  std::vector<uint16_t> Pixels;
};

struct FitRow {
  const char* size;
  int x, y, w, h;
};
const FitRow FitRows[] = {
    {"320x240", 0, 0, 640, 480},
    {"640x272", 0, 104, 640, 272},
    {"480x640", 140, 0, 360, 480},
};

TEST_F(MovieCanvasTest, FullScreenMoviesFitTheMenuSurface) {
  for (const FitRow& r : FitRows) {
    SCOPED_TRACE(r.size);
    ASSERT_TRUE(MakeMovie(Dir, "fmvs/fit.bik", r.size, 2, {"ffv1", "plain", "none"}));
    std::fill(Pixels.begin(), Pixels.end(), Untouched);
    FMV_PlayBlocking("fmvs/fit.bik");
    EXPECT_EQ(WrongPixels(r.x, r.y, r.w, r.h), 0);
  }
}

TEST_F(MovieCanvasTest, TheMenuBackgroundFitsTheMenuSurface) {
  for (const FitRow& r : FitRows) {
    SCOPED_TRACE(r.size);
    ASSERT_TRUE(MakeMovie(Dir, "fmvs/menubackground.bik", r.size, 2, {"ffv1", "plain", "none"}));
    FMV_StopMenuBackground();
    std::fill(Pixels.begin(), Pixels.end(), Untouched);
    EXPECT_EQ(FMV_UpdateMenuBackground(), 1);
    EXPECT_EQ(WrongPixels(r.x, r.y, r.w, r.h), 0);
  }
}

TEST_F(MovieCanvasTest, AMovieNameIsFoundLowerCased) {
  ASSERT_TRUE(MakeMovie(Dir, "fmvs/logos.bik", "320x240", 2, {"ffv1", "plain", "none"}));
  FMV_PlayBlocking("FMVS/Logos.BIK");
  EXPECT_EQ(WrongPixels(0, 0, MovieW, MovieH), 0);
}

// A missing file, a text file and a movie without pictures play nothing:
// the player returns at once, says nothing and leaves the surface alone.
TEST_F(MovieCanvasTest, AMovieThatCannotPlayReturnsAtOnceWithoutOutput) {
  kez_test::WriteFile(Dir / "fmvs/text.bik", "this is no movie\n");
  ASSERT_TRUE(MakeMovie(Dir, "fmvs/sound.bik", "0x0", 15, {"vorbis"}));
  for (const char* name : {"fmvs/missing.bik", "fmvs/text.bik", "fmvs/sound.bik"}) {
    SCOPED_TRACE(name);
    GotAnyKey = 1;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const auto t0 = std::chrono::steady_clock::now();
    FMV_PlayBlocking(name);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The sound-only movie lasts 15 s: playing any of it would take seconds.
    EXPECT_LT(ms.count(), 5000);
    EXPECT_EQ(std::count(Pixels.begin(), Pixels.end(), Untouched), MovieW * MovieH);
    EXPECT_EQ(GotAnyKey, 0);
  }
}

// A timestamp far ahead of the clock (here: the clock jumps back an hour
// during the movie) costs at most a second's wait, not a frozen window.
TEST_F(MovieCanvasTest, AFrameFarInTheFutureDoesNotFreezeThePlayer) {
  ASSERT_TRUE(MakeMovie(Dir, "fmvs/jump.bik", "64x48", 10, {"ffv1", "none"}));
  static int calls;
  calls = 0;
  FMV_SetClock([]() -> uint32_t { return Platform_Milliseconds() - (++calls > 4 ? 3600000u : 0u); });
  const auto t0 = std::chrono::steady_clock::now();
  FMV_PlayBlocking("fmvs/jump.bik");
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  EXPECT_GE(ms.count(), 900);
  EXPECT_LT(ms.count(), 5000);
  EXPECT_NE(std::count(Pixels.begin(), Pixels.end(), Untouched), MovieW * MovieH);
}

// With a fixed frame time a menu frame is one step of the movie, however
// long the frame took: a key pressed on the sixth pump (five steps in)
// leaves the last picture due by then.
TEST_F(MovieCanvasTest, WithAFixedFrameTimeEachMenuFrameIsOneStepOfTheMovie) {
  ASSERT_TRUE(MakeMovie(Dir, "fmvs/steps.bik", "640x480", 20, {"ffv1", "none"}));
  struct {
    int stepMs, frame;
  } rows[] = {{50, 7}, {20, 3}, {100, 15}};
  std::vector<InputScriptStep> steps;
  std::string error;
  ASSERT_TRUE(InputScript_Parse("m6 press Space\n", &steps, &error)) << error;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.stepMs);
    FrameTimer_UseFixedStep(r.stepMs);
    InputScript_Use(steps);
    FMV_PlayBlocking("fmvs/steps.bik");
    EXPECT_EQ(FrameShown(), r.frame);
  }
  FrameTimer_UseFixedStep(0);
  InputScript_Use({});
}

TEST_F(MovieCanvasTest, AFailedBackgroundIsNotRetriedUntilTheOptionGoesOffAndOn) {
  EXPECT_EQ(FMV_UpdateMenuBackground(), 0);
  ASSERT_TRUE(MakeMovie(Dir, "fmvs/menubackground.bik", "320x240", 2, {"ffv1", "plain", "none"}));
  EXPECT_EQ(FMV_UpdateMenuBackground(), 0);
  InitMainMenusBackdrop();
  EXPECT_EQ(FMV_UpdateMenuBackground(), 0);
  EXPECT_EQ(std::count(Pixels.begin(), Pixels.end(), Untouched), MovieW * MovieH);
  MenuBackgroundVideo = 0;
  EXPECT_EQ(FMV_UpdateMenuBackground(), 0);
  MenuBackgroundVideo = 1;
  EXPECT_EQ(FMV_UpdateMenuBackground(), 1);
  EXPECT_EQ(WrongPixels(0, 0, MovieW, MovieH), 0);
}

// The background shows each frame when it is due, draws the last one again
// in between, and starts over at the end.
TEST_F(MovieCanvasTest, TheBackgroundAdvancesWithTheClockAndLoops) {
  ASSERT_TRUE(MakeMovie(Dir, "fmvs/menubackground.bik", "640x480", 4, {"ffv1", "none"}));
  FakeNow = 1000;
  FMV_SetClock(MovieFakeClock);
  // Two updates every 34 ms: the second finds nothing due and draws the
  // same frame again, except where the first met the end of the file: it
  // started over and drew the last frame once more, so frame 0 is due.
  std::vector<int> shown;
  for (int step = 0; step < 10; step++) {
    for (int twice = 0; twice < 2; twice++) {
      std::fill(Pixels.begin(), Pixels.end(), Untouched);
      ASSERT_EQ(FMV_UpdateMenuBackground(), 1);
      shown.push_back(FrameShown());
    }
    FakeNow += 34;
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3, 3, 0, 1, 1, 2, 2, 3, 3, 3, 0, 1, 1}));
}

// ---------------------------------------------------------------- video screens

// Uploads seen by the screens, by texture.
std::vector<std::pair<RenderTexture*, std::vector<uint8_t>>> Uploads;
void RecordUpload(RenderTexture* texture, const uint8_t* rgba) {
  Uploads.emplace_back(texture, std::vector<uint8_t>(rgba, rgba + VideoScreenSide * VideoScreenSide * 4));
}

// A level image table of 14 images, 11 of them named as screens.
class VideoScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kez_test::UseAsGameData(Dir);
    std::memcpy(SavedImages, LevelImages, sizeof SavedImages);
    SavedCount = NumLevelImages;
    for (int i = 0; i < 14; i++) {
      Records[i] = {};
      const bool screen = i != 0 && i != 5 && i != 9;
      std::snprintf(Records[i].FileName, sizeof Records[i].FileName, "graphics/kez/temple/%s%d.bmp",
                    screen ? "FMVs/screen" : "wall", i);
      Records[i].Texture = &Textures[i];
      LevelImages[i] = &Records[i];
    }
    NumLevelImages = 14;
    ActiveCheatMode = 22;
    LevelVideoScreensOption = 1;
    Random_InitFromTicks(1234);
    FakeNow = 1000;
    FMV_SetClock(MovieFakeClock);
    FMV_SetScreenUploader(RecordUpload);
    Uploads.clear();
    FMV_FindScreenTextures();
  }
  void TearDown() override {
    FMV_ReleaseScreenTextures();
    FMV_SetScreenUploader(nullptr);
    FMV_SetClock(nullptr);
    std::memcpy(LevelImages, SavedImages, sizeof SavedImages);
    NumLevelImages = SavedCount;
    ActiveCheatMode = 22;
    LevelVideoScreensOption = 1;
  }
  // The message movie: 128 x 96, lossless, frames numbered by the bar.
  void MakeMessage(int frames) { ASSERT_TRUE(MakeMovie(Dir, "fmvs/message1.smk", "128x96", frames, {"ffv1", "none"})); }
  static int FrameOf(const VideoScreen& v) {
    return KitFrameNumber(v.Rgba, VideoScreenSide, VideoScreenPictureRows, VideoScreenSide * 4);
  }
  static bool PictureIsOpaque(const VideoScreen& v) {
    for (int p = 0; p < VideoScreenPixels; p++)
      if (v.Rgba[p * 4 + 3] != 255) return false;
    return true;
  }

  kez_test::TempDir Dir;
  LevelImageRecord* SavedImages[MaxLevelImages];
  int SavedCount = 0;
  LevelImageRecord Records[14];
  RenderTexture Textures[14] = {};
};

TEST_F(VideoScreenTest, TheFirstTenImagesNamedForScreensBecomeScreens) {
  ASSERT_EQ(NumVideoScreens, 10);
  int image = 0;
  for (int s = 0; s < 10; s++, image++) {
    while (image == 0 || image == 5 || image == 9) image++;
    EXPECT_EQ(VideoScreens[s].Image, &Records[image]) << s;
    EXPECT_EQ(VideoScreens[s].InUse, 1);
    ASSERT_NE(VideoScreens[s].Buffer, nullptr);
    EXPECT_EQ(VideoScreens[s].Rgba, VideoScreens[s].Buffer + VideoScreenNoiseBytes);
  }
  EXPECT_EQ(image, 13) << "the 11th screen image stays an ordinary texture";
}

// In a cheat mode, or with the option off, a message leaves the noise.
TEST_F(VideoScreenTest, AMessageInACheatModeOrWithTheOptionOffKeepsTheNoise) {
  MakeMessage(4);
  struct {
    int cheatMode, option;
  } rows[] = {{3, 1}, {22, 0}};
  for (const auto& r : rows) {
    ActiveCheatMode = r.cheatMode;
    LevelVideoScreensOption = r.option;
    FMV_StartScreenMessage(1);
    for (int s = 0; s < NumVideoScreens; s++) EXPECT_EQ(VideoScreens[s].Stream.Open, 0);
    Uploads.clear();
    FMV_UpdateScreenTextures();
    EXPECT_EQ(Uploads.size(), 10u);
    for (int s = 0; s < NumVideoScreens; s++) {
      EXPECT_TRUE(PictureIsOpaque(VideoScreens[s]));
      EXPECT_NE(std::memcmp(VideoScreens[s].Rgba, VideoScreens[(s + 1) % 10].Rgba, VideoScreenPixels * 4), 0);
    }
  }
}

// The noise lights the room with the colours the screen showed before.
TEST_F(VideoScreenTest, NoiseLightsWithThePreviousPalette) {
  FMV_UpdateScreenTextures();
  const VideoScreen& v = VideoScreens[0];  // updated last
  EXPECT_EQ(VideoScreenLightColour[0] | VideoScreenLightColour[1] | VideoScreenLightColour[2], 0)
      << "the palette starts all zero";
  uint8_t before[256][4];
  std::memcpy(before, v.Palette, sizeof before);
  FMV_UpdateScreenTextures();
  int32_t sum[3] = {};
  for (int p = 0; p < VideoScreenPixels; p++)
    for (int c = 0; c < 3; c++) sum[c] += before[v.Buffer[p]][c];
  for (int c = 0; c < 3; c++) EXPECT_EQ(VideoScreenLightColour[c], sum[c] / 48) << c;
  for (int p = 0; p < VideoScreenPixels; p++) ASSERT_EQ(std::memcmp(v.Rgba + p * 4, v.Palette[v.Buffer[p]], 3), 0);
}

TEST_F(VideoScreenTest, AMessagePlaysOnEveryScreenThenTheNoiseComesBack) {
  MakeMessage(3);
  FMV_StartScreenMessage(1);
  int number = -1, spare = -1;
  FMV_GetScreenMessageState(&number, &spare);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(spare, 0);
  for (int frame = 0; frame < 3; frame++) {
    Uploads.clear();
    FMV_UpdateScreenTextures();
    ASSERT_EQ(Uploads.size(), 10u);
    for (int s = 0; s < NumVideoScreens; s++) {
      SCOPED_TRACE(s);
      const VideoScreen& v = VideoScreens[s];
      EXPECT_EQ(FrameOf(v), frame);
      EXPECT_TRUE(PictureIsOpaque(v));
      EXPECT_EQ(v.Rgba[VideoScreenPixels * 4], 0) << "the rows below the picture stay as they were";
    }
    EXPECT_EQ(Uploads.back().first, VideoScreens[0].Image->Texture);
    int32_t sum[3] = {};
    for (int p = 0; p < VideoScreenPixels; p++)
      for (int c = 0; c < 3; c++) sum[c] += VideoScreens[0].Rgba[p * 4 + c];
    for (int c = 0; c < 3; c++) EXPECT_EQ(VideoScreenLightColour[c], sum[c] / 48);
    FakeNow += 34;
  }
  // The end: noise from the next frame on.
  std::vector<uint8_t> last(VideoScreens[0].Rgba, VideoScreens[0].Rgba + VideoScreenPixels * 4);
  FMV_UpdateScreenTextures();
  EXPECT_EQ(VideoScreens[0].Stream.Open, 0);
  EXPECT_NE(std::memcmp(last.data(), VideoScreens[0].Rgba, last.size()), 0);
  EXPECT_TRUE(PictureIsOpaque(VideoScreens[0]));
}

TEST_F(VideoScreenTest, StoppingTheScreensClearsTheMessageState) {
  MakeMessage(3);
  FMV_StartScreenMessage(1);
  FMV_UpdateScreenTextures();
  int number = -1, spare = -1;
  FMV_GetScreenMessageState(&number, &spare);
  EXPECT_EQ(number, 1);
  FMV_StopScreenVideos();
  FMV_GetScreenMessageState(&number, &spare);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(spare, 0);
  for (int s = 0; s < NumVideoScreens; s++) EXPECT_EQ(VideoScreens[s].Stream.Open, 0);
}

// After a long gap (a pause, a loading screen) the movie goes on with the
// frame after the last one shown instead of racing to catch up.
TEST_F(VideoScreenTest, AfterAGapTheMovieGoesOnWhereItStopped) {
  MakeMessage(20);
  FMV_StartScreenMessage(1);
  for (int frame = 0; frame < 3; frame++) {
    FMV_UpdateScreenTextures();
    ASSERT_EQ(FrameOf(VideoScreens[0]), frame);
    FakeNow += 34;
  }
  FakeNow += 2000;
  int last = 2;
  for (int step = 0; step < 4; step++) {
    FMV_UpdateScreenTextures();
    const int shown = FrameOf(VideoScreens[0]);
    EXPECT_TRUE(shown == last || shown == last + 1) << "frame " << shown << " after " << last;
    last = shown;
    FakeNow += 34;
  }
  EXPECT_GE(last, 4);
}

// Pictures that change size within a movie (two movies chained in one Ogg
// file: 320 x 240, then 64 x 48) are each scaled from their own size.
TEST_F(VideoScreenTest, PicturesThatChangeSizeAreScaledFromTheirOwnSize) {
  ASSERT_TRUE(MakeMovie(Dir, "large.ogg", "320x240", 4, {"none"}));
  ASSERT_TRUE(MakeMovie(Dir, "small.ogg", "64x48", 4, {"none"}));
  kez_test::WriteFile(Dir / "fmvs/message1.smk",
                      kez_test::ReadFile(Dir / "large.ogg") + kez_test::ReadFile(Dir / "small.ogg"));
  VideoScreen& v = VideoScreens[0];
  ASSERT_EQ(FMV_OpenScreenStream(&v, "fmvs/message1.smk"), 1);
  auto barOnRow = [&](int y) {
    const uint8_t* row = v.Rgba + y * VideoScreenSide * 4;
    for (int x = 0; x < VideoScreenSide; x++)
      if (row[4 * x] > 160 && row[4 * x + 1] > 160 && row[4 * x + 2] > 160) return x;
    return -1;
  };
  std::vector<int> bars;
  for (int call = 0; call < 50; call++) {
    const int r = FMV_DecodeScreenFrame(&v);
    FakeNow += 1000;
    if (r < 0) break;
    if (r == 0) continue;
    SCOPED_TRACE(bars.size());
    bars.push_back(barOnRow(95));
    EXPECT_NEAR(barOnRow(60), bars.back(), 1) << "a straight bar";
    const uint8_t* background = v.Rgba + (50 * VideoScreenSide + 100) * 4;
    EXPECT_NEAR(background[0], 24, 16);
    EXPECT_NEAR(background[1], 40, 16);
    EXPECT_NEAR(background[2], 72, 16);
  }
  ASSERT_EQ(bars.size(), 8u);
  for (int n = 0; n < 4; n++) EXPECT_NEAR(bars[4 + n], 4 * n, 2) << "small frame " << n;
}

// The demo temple's shrine has a screen: its texture, loaded into the level
// image table as the level start loads it, is found by its folder's name.
TEST(VideoScreens, TheDemoTemplesShrineTextureIsAScreen) {
  kez_test::TempDir dir;
  ASSERT_EQ(kez_test::PutKitInto(dir.path()), "");
  kez_test::UseAsGameData(dir);
  QelRegisterAll();
  ReleaseLevelImages();
  ASSERT_EQ(load_image_to_table("kez/temple\\wall.bmp", ImageLoad_TextureFromGraphics), 0);
  ASSERT_EQ(load_image_to_table("kez/temple\\FMVs\\shrine.bmp", ImageLoad_TextureFromGraphics), 1);
  FMV_FindScreenTextures();
  ASSERT_EQ(NumVideoScreens, 1);
  EXPECT_EQ(VideoScreens[0].Image, LevelImages[1]);
  EXPECT_EQ(LevelImages[1]->Width, VideoScreenSide);
  EXPECT_EQ(LevelImages[1]->Height, VideoScreenSide);
  FMV_ReleaseScreenTextures();
  ReleaseLevelImages();
}

TEST_F(VideoScreenTest, ReleasingTheScreensFreesThem) {
  MakeMessage(3);
  FMV_StartScreenMessage(1);
  FMV_ReleaseScreenTextures();
  EXPECT_EQ(NumVideoScreens, 0);
  for (const VideoScreen& v : VideoScreens) {
    EXPECT_EQ(v.Buffer, nullptr);
    EXPECT_EQ(v.Stream.Open, 0);
    EXPECT_EQ(v.MessageNumber, 0);
  }
  Uploads.clear();
  FMV_UpdateScreenTextures();
  EXPECT_TRUE(Uploads.empty());
}

}  // namespace
