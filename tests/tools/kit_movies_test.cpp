// The demo data's movies, read back through FFmpeg's own demuxer: each
// named movie with the codecs, size and length the kit promises, the intro
// sound without pictures, and the temple's video-screen texture.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Probe fills one of these for each file. The defaults double as the failure answer: opened stays
// false unless both the container and its stream information could be read, so the tests assert it
// before they trust the other fields.
struct MovieInfo {
  bool opened = false;
  std::string video, audio;  // codec names, "" when absent
  int width = 0, height = 0;
  double seconds = 0;
};

MovieInfo Probe(const std::string& path) {
  MovieInfo info;
  AVFormatContext* f = nullptr;
  // A failed avformat_open_input frees the context and leaves f null, so this early return has
  // nothing to close. Past this point each path must reach avformat_close_input.
  if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) return info;
  if (avformat_find_stream_info(f, nullptr) >= 0) {
    info.opened = true;
    for (unsigned i = 0; i < f->nb_streams; i++) {
      const AVCodecParameters* p = f->streams[i]->codecpar;
      // The empty() checks make the first stream of each kind count. A second video or audio
      // stream would not replace the names and size already recorded.
      if (p->codec_type == AVMEDIA_TYPE_VIDEO && info.video.empty()) {
        info.video = avcodec_get_name(p->codec_id);
        info.width = p->width;
        info.height = p->height;
      } else if (p->codec_type == AVMEDIA_TYPE_AUDIO && info.audio.empty()) {
        info.audio = avcodec_get_name(p->codec_id);
      }
    }
    // FFmpeg gives the container's duration in units of 1/AV_TIME_BASE second, so 500000 becomes
    // 0.5. An unknown duration is a negative value and turns into 0, which fails the length checks
    // below.
    info.seconds = f->duration > 0 ? double(f->duration) / AV_TIME_BASE : 0;
  }
  avformat_close_input(&f);
  return info;
}

TEST(KitMovies, TheDemoDataHoldsEveryMovieTheGameNames) {
  kez_test::TempDir dir;
  ASSERT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", dir.path()}).exitStatus, 0);
  for (const char* name : {"logos.bik", "ulvane.smk", "marineintro.bik", "ozrakintro.bik", "vorrakintro.bik",
                           "marineoutro.bik", "vorrakoutro.bik", "ozrakoutro.bik", "menubackground.bik",
                           "message1.smk"}) {
    SCOPED_TRACE(name);
    const MovieInfo m = Probe(dir / (std::string("fmvs/") + name));
    ASSERT_TRUE(m.opened);
    // Either video codec passes, while the sound has to be Vorbis in every movie.
    EXPECT_TRUE(m.video == "theora" || m.video == "vp8") << m.video;
    EXPECT_EQ(m.audio, "vorbis");
    EXPECT_GT(m.width, 0);
    EXPECT_LE(m.width, 320);
    EXPECT_LE(m.height, 240);
    EXPECT_GE(m.seconds, 0.95);
    EXPECT_LE(m.seconds, 3.1);
  }
  const MovieInfo sound = Probe(dir / "fmvs/introsound.smk");
  ASSERT_TRUE(sound.opened);
  EXPECT_EQ(sound.video, "");
  EXPECT_EQ(sound.audio, "vorbis");

  // The shrine's screen: a 128 x 128 BMP in a folder named for the screens.
  const std::string bmp = kez_test::ReadFile(dir / "graphics/kez/temple/FMVs/shrine.bmp");
  // The height field ends at byte 22 + 4 = 26, so this assertion keeps both header reads below
  // inside the string.
  ASSERT_GE(bmp.size(), 26u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(kez_test::LittleEndian(bmp, 18, 4), 128u);
  EXPECT_EQ(kez_test::LittleEndian(bmp, 22, 4), 128u);
}

TEST(KitMovies, TestMoviesHaveTheAskedCodecsAndSize) {
  kez_test::TempDir dir;
  // Each row holds what follows "movie" and the path on the command line, then the codec names
  // FFmpeg should report. The third row names no codecs and so pins the defaults, Theora and
  // Vorbis; the fourth asks for 0x0 and gets sound without pictures. An empty name means the
  // stream must be absent.
  struct {
    std::vector<std::string> args;
    const char* video;
    const char* audio;
  } rows[] = {
      {{"64x48", "15", "ffv1", "pcm"}, "ffv1", "pcm_s16le"},
      {{"64x48", "15", "ffv1", "plain", "none"}, "ffv1", ""},
      {{"64x48", "15"}, "theora", "vorbis"},
      {{"0x0", "15", "pcm"}, "", "pcm_s16le"},
  };
  int n = 0;
  for (const auto& r : rows) {
    const std::string path = dir / ("m" + std::to_string(n++) + ".bik");
    std::vector<std::string> args = {"movie", path};
    args.insert(args.end(), r.args.begin(), r.args.end());
    ASSERT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, args).exitStatus, 0) << path;
    const MovieInfo m = Probe(path);
    ASSERT_TRUE(m.opened);
    EXPECT_EQ(m.video, r.video);
    EXPECT_EQ(m.audio, r.audio);
    // A row without video has an empty string here, so its first character is zero and the size
    // checks are skipped.
    if (*r.video) {
      EXPECT_EQ(m.width, 64);
      EXPECT_EQ(m.height, 48);
    }
    EXPECT_NEAR(m.seconds, 0.5, 0.05);
  }
  // Each command line breaks one rule: no count, a count of zero, a width of 1, neither pictures
  // nor sound, and an unknown last word. All must end with status 2, and the last argument is
  // printed to tell which one did not.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"movie", dir / "x.bik", "64x48"},
           {"movie", dir / "x.bik", "64x48", "0"},
           {"movie", dir / "x.bik", "1x48", "4"},
           {"movie", dir / "x.bik", "0x0", "4", "none"},
           {"movie", dir / "x.bik", "64x48", "4", "loud"},
       })
    EXPECT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, bad).exitStatus, 2) << bad.back();
}

}  // namespace
