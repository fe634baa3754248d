// Movies of the demo data and test movies, encoded through FFmpeg's
// libraries: a moving bar with the frame number over a dark background (or
// one plain colour), with a stereo tone of 440 Hz on the left and 880 Hz on
// the right (16-bit, 64-bit float or Vorbis samples). FFV1 in Matroska is
// lossless, so test pictures compare exactly; the kit's own movies are
// Theora or VP8 with Vorbis in Ogg or WebM.
//   kezdata movie OUT WxH FRAMES [ffv1] [plain] [pcm|pcm64|vorbis|none]
// (a size of 0x0: sound only).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "kezdata.h"

namespace {

// None leaves the stream out altogether. Ffv1 is the one choice that keeps exact RGB values, as
// the other two go through YUV420P.
enum class KitVideo { None, Theora, Vp8, Ffv1 };
enum class KitAudio { None, Pcm, PcmDouble, Vorbis };

// Width and Height matter only when Video is not None; a sound-only movie sets both to 0 and still
// needs Frames for its length.
struct KitMovie {
  int Width = 320, Height = 240;
  int Frames = 30;  // the sound lasts as long as the frames would
  KitVideo Video = KitVideo::Theora;
  KitAudio Audio = KitAudio::Vorbis;
  bool Plain = false;  // one colour, no bar and no number
  int Channels = 2;    // channel c carries a tone of 440 x (c + 1) Hz
};

// The sample rate divides evenly by this, giving 1470 samples for each picture, so sound and
// pictures end at exactly the same time.
constexpr int KitFps = 30;
constexpr int KitSampleRate = 44100;
constexpr uint8_t PlainColour[3] = {204, 102, 52};

// Digits 0..9 in a 3 x 5 grid, bit 14 the top left.
constexpr uint16_t DigitGlyphs[10] = {0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9,
                                      0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF};

// The right and bottom edges (x1, y1) are exclusive. Nothing is clipped here, so callers must keep
// the rectangle inside the picture or the copy runs outside the buffer.
void Fill(std::vector<uint8_t>& rgb, int w, int x0, int y0, int x1, int y1, const uint8_t* colour) {
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) std::memcpy(&rgb[(size_t(y) * w + x) * 3], colour, 3);
}

// Frame n: the bar's left edge is at 2n, wrapping, so a lossless picture
// tells which frame it is.
void DrawFrame(const KitMovie& m, int n, std::vector<uint8_t>& rgb) {
  static const uint8_t background[3] = {24, 40, 72}, bar[3] = {240, 240, 240}, digits[3] = {255, 220, 0};
  const int w = m.Width, h = m.Height;
  rgb.assign(size_t(w) * h * 3, 0);
  if (m.Plain) {
    Fill(rgb, w, 0, 0, w, h, PlainColour);
    return;
  }
  Fill(rgb, w, 0, 0, w, h, background);
  const int barWidth = std::max(4, w / 16);
  // A picture no wider than the bar gets none, which also keeps the modulo below from dividing by
  // zero. At width 320 the bar is 20 wide and wraps at 300, so frame 149 has it at 298 and frame
  // 150 at 0 again.
  if (w > barWidth) {
    const int x = (2 * n) % (w - barWidth);
    Fill(rgb, w, x, 0, x + barWidth, h, bar);
  }
  // The digits grow with the picture: height 240 gives a scale of 5, so a digit is 15 x 25 pixels,
  // the first starts at (10, 10) and the next one 20 pixels further right.
  const int scale = std::max(1, h / 48);
  const std::string number = std::to_string(n);
  for (size_t d = 0; d < number.size(); d++) {
    const uint16_t glyph = DigitGlyphs[number[d] - '0'];
    for (int gy = 0; gy < 5; gy++)
      for (int gx = 0; gx < 3; gx++) {
        // Rows run from the top and columns from the left as the bit number falls: gy 1, gx 2
        // reads bit 14 - 3 - 2 = 9.
        if (!(glyph >> (14 - gy * 3 - gx) & 1)) continue;
        const int x = scale * (2 + int(d) * 4 + gx), y = scale * (2 + gy);
        // A dot that would stick out is dropped whole, because Fill does not clip; a long number
        // in a tiny picture loses its right part.
        if (x + scale <= w && y + scale <= h) Fill(rgb, w, x, y, x + scale, y + scale, digits);
      }
  }
}

// The order of the tests matters: raw PCM or FFV1 forces Matroska whatever the other stream is,
// and only then does VP8 select WebM. Theora, and Vorbis on its own, fall through to Ogg.
const char* ContainerOf(const KitMovie& m) {
  if (m.Video == KitVideo::Ffv1 || m.Audio == KitAudio::Pcm || m.Audio == KitAudio::PcmDouble) return "matroska";
  if (m.Video == KitVideo::Vp8) return "webm";
  return "ogg";
}

// One encoder and the stream it feeds.
struct KitEncoder {
  // Stays null when the movie lacks this stream, which is how Encode knows to skip it.
  AVCodecContext* Context = nullptr;
  // Owned by the output context and freed with it, so FreeEncoder leaves it alone.
  AVStream* Stream = nullptr;
  AVFrame* Frame = nullptr;
  int64_t Next = 0;  // the next frame's time in the encoder's time base
  bool Done = false;
};

// Both calls accept a pointer that is already null, so this also suits an encoder that was never
// set up or failed halfway.
void FreeEncoder(KitEncoder& e) {
  av_frame_free(&e.Frame);
  avcodec_free_context(&e.Context);
}

// Good for one movie per object: Write does not reset the contexts or the Next counters. Streams
// are added first, then the header is written, Encode feeds both encoders to their end, and the
// trailer closes the file; whatever stage fails, the destructor releases what was made.
class MovieWriter {
 public:
  ~MovieWriter() {
    FreeEncoder(Video);
    FreeEncoder(Audio);
    sws_freeContext(Scaler);
    if (Output) {
      if (Output->pb) avio_closep(&Output->pb);
      avformat_free_context(Output);
    }
  }

  bool Write(const std::string& path, const KitMovie& m) {
    Movie = m;
    // The movie is built beside its final name and renamed only when complete, so a failed encode
    // leaves an earlier file at path as it was.
    const std::string temp = path + ".tmp";
    std::error_code ec;
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    // The container is given by name, not taken from the path, since a name ending in .bik may
    // hold Ogg or WebM.
    if (avformat_alloc_output_context2(&Output, nullptr, ContainerOf(m), nullptr) < 0 || !Output) return Fail(path);
    // Keeps volatile data out of the container, so that repeated runs are not made to differ by
    // it.
    Output->flags |= AVFMT_FLAG_BITEXACT;
    // Sound half a second ahead of the pictures it belongs to, so a player
    // that reads as it shows never waits for sound.
    Output->audio_preload = AV_TIME_BASE / 2;
    // Both streams must exist with their codec parameters filled in before the header is written,
    // as the header describes them.
    if ((m.Video != KitVideo::None && !AddVideo()) || (m.Audio != KitAudio::None && !AddAudio())) return Fail(path);
    if (avio_open(&Output->pb, temp.c_str(), AVIO_FLAG_WRITE) < 0) return Fail(path);
    bool ok = avformat_write_header(Output, nullptr) >= 0 && Encode() && av_write_trailer(Output) >= 0;
    // Closing flushes buffered bytes, so its failure counts as well. It stands before "&& ok" so
    // that the file is closed even when encoding failed, ahead of the rename or removal.
    ok = avio_closep(&Output->pb) >= 0 && ok;
    if (ok) std::filesystem::rename(temp, path, ec);
    if (!ok || ec) {
      std::remove(temp.c_str());
      return Fail(path);
    }
    return true;
  }

 private:
  bool Fail(const std::string& path) {
    std::fprintf(stderr, "kezdata: cannot encode %s\n", path.c_str());
    return false;
  }

  // Last step for both streams. The caller must have set every codec field by now, because
  // avcodec_open2 reads them, and the flags set here must also precede it.
  bool Open(KitEncoder& e, const AVCodec* codec) {
    // Some containers store the codec's setup data once in their own header rather than in the
    // packets; the encoder has to be told before it opens.
    if (Output->oformat->flags & AVFMT_GLOBALHEADER) e.Context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    e.Context->flags |= AV_CODEC_FLAG_BITEXACT;
    e.Stream = avformat_new_stream(Output, nullptr);
    e.Frame = av_frame_alloc();
    if (!e.Stream || !e.Frame || avcodec_open2(e.Context, codec, nullptr) < 0 ||
        avcodec_parameters_from_context(e.Stream->codecpar, e.Context) < 0)
      return false;
    // Only a request: writing the header may pick another time base for the stream, which is why
    // Drain rescales each packet.
    e.Stream->time_base = e.Context->time_base;
    return true;
  }

  bool AddVideo() {
    const char* name = Movie.Video == KitVideo::Ffv1 ? "ffv1" : Movie.Video == KitVideo::Vp8 ? "libvpx" : "libtheora";
    // Looked up by encoder name, so an FFmpeg build without that library makes the whole write
    // fail here.
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec || !(Video.Context = avcodec_alloc_context3(codec))) return false;
    AVCodecContext* c = Video.Context;
    c->width = Movie.Width;
    c->height = Movie.Height;
    c->time_base = AVRational{1, KitFps};
    c->framerate = AVRational{KitFps, 1};
    // BGR0 only reorders the RGB bytes, so nothing is lost ahead of FFV1. YUV420P halves the
    // colour resolution both ways, hence the even sizes Kit_MovieCommand asks for.
    c->pix_fmt = Movie.Video == KitVideo::Ffv1 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P;
    // At most one second between key frames, which bounds how far a reader must decode after a
    // seek.
    c->gop_size = KitFps;
    if (Movie.Video != KitVideo::Ffv1) c->bit_rate = 600000;
    if (Movie.Video == KitVideo::Vp8) {
      av_opt_set(c->priv_data, "deadline", "realtime", 0);
      av_opt_set_int(c->priv_data, "cpu-used", 8, 0);
    }
    // Source and target sizes are equal, so this converts the pixel format without resizing.
    Scaler = sws_getContext(Movie.Width, Movie.Height, AV_PIX_FMT_RGB24, Movie.Width, Movie.Height, c->pix_fmt,
                            SWS_POINT, nullptr, nullptr, nullptr);
    if (!Scaler || !Open(Video, codec)) return false;
    Video.Stream->avg_frame_rate = AVRational{KitFps, 1};
    return true;
  }

  bool AddAudio() {
    // The sample format goes with the encoder and also decides the memory layout: S16 and DBL are
    // interleaved in one plane, FLTP has a plane for each channel. SendAudioFrame has a branch for
    // each, so a new row may need one there too.
    static const struct {
      KitAudio Audio;
      const char* Encoder;
      AVSampleFormat Format;
    } encoders[] = {{KitAudio::Pcm, "pcm_s16le", AV_SAMPLE_FMT_S16},
                    {KitAudio::PcmDouble, "pcm_f64le", AV_SAMPLE_FMT_DBL},
                    {KitAudio::Vorbis, "libvorbis", AV_SAMPLE_FMT_FLTP}};
    // The result is used without a check against the end: Write calls this only when Audio is not
    // None, and every other value has a row. A new KitAudio value needs its row here.
    const auto* e = std::find_if(std::begin(encoders), std::end(encoders),
                                 [&](const auto& row) { return row.Audio == Movie.Audio; });
    const AVCodec* codec = avcodec_find_encoder_by_name(e->Encoder);
    if (!codec || !(Audio.Context = avcodec_alloc_context3(codec))) return false;
    AVCodecContext* c = Audio.Context;
    c->sample_rate = KitSampleRate;
    c->sample_fmt = e->Format;
    av_channel_layout_default(&c->ch_layout, Movie.Channels);
    // One tick is one sample, so Next and the frame times are plain sample counts.
    c->time_base = AVRational{1, KitSampleRate};
    if (Movie.Audio == KitAudio::Vorbis) c->bit_rate = 96000;
    return Open(Audio, codec);
  }

  // Multiplies before dividing, in 64 bits: 45 frames give 45 x 44100 / 30 = 66150 samples.
  int64_t TotalSamples() const { return int64_t(Movie.Frames) * KitSampleRate / KitFps; }

  // Writes out all packets the encoder has ready. An encoder may hold frames back, so one call can
  // yield none or several; EAGAIN (wants more input) and EOF (fully flushed) are the two normal
  // ends.
  bool Drain(KitEncoder& e) {
    AVPacket* packet = av_packet_alloc();
    if (!packet) return false;
    int r;
    while ((r = avcodec_receive_packet(e.Context, packet)) >= 0) {
      // From the encoder's ticks to the stream's: with a stream counting milliseconds, frame 3 at
      // 1/30 s becomes 100.
      av_packet_rescale_ts(packet, e.Context->time_base, e.Stream->time_base);
      packet->stream_index = e.Stream->index;
      // The muxer takes over the packet's data and leaves it blank, so the same packet serves the
      // next round. A write error becomes EIO, which the final test does not accept as a normal
      // end.
      if (av_interleaved_write_frame(Output, packet) < 0) r = AVERROR(EIO);
      if (r < 0) break;
    }
    av_packet_free(&packet);
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF;
  }

  bool SendVideoFrame() {
    AVFrame* f = Video.Frame;
    if (Video.Next >= Movie.Frames) {
      Video.Done = true;
      // A null frame tells the encoder that input is over, and Drain then collects the packets it
      // still held.
      return avcodec_send_frame(Video.Context, nullptr) >= 0 && Drain(Video);
    }
    // The encoder may still hold the previous buffer, so each picture gets a new one.
    // Unreferencing also clears the format and size, which must be set again before the buffer is
    // allocated.
    av_frame_unref(f);
    f->format = Video.Context->pix_fmt;
    f->width = Movie.Width;
    f->height = Movie.Height;
    if (av_frame_get_buffer(f, 0) < 0) return false;
    DrawFrame(Movie, int(Video.Next), Picture);
    // Packed RGB uses just the first plane, with rows of Width x 3 bytes and no padding, as
    // DrawFrame lays them out.
    const uint8_t* in[4] = {Picture.data(), nullptr, nullptr, nullptr};
    const int inStride[4] = {Movie.Width * 3, 0, 0, 0};
    sws_scale(Scaler, in, inStride, 0, Movie.Height, f->data, f->linesize);
    f->pts = Video.Next++;
    return avcodec_send_frame(Video.Context, f) >= 0 && Drain(Video);
  }

  bool SendAudioFrame() {
    AVCodecContext* c = Audio.Context;
    const int64_t left = TotalSamples() - Audio.Next;
    if (left <= 0) {
      Audio.Done = true;
      return avcodec_send_frame(c, nullptr) >= 0 && Drain(Audio);
    }
    // PCM encoders report a frame size of 0 and take any length, so 1024 is used. Only the last
    // frame is shorter: 1470 samples go as 1024 and then 446.
    const int size = c->frame_size > 0 ? c->frame_size : 1024;
    const int n = int(std::min<int64_t>(size, left));
    AVFrame* f = Audio.Frame;
    av_frame_unref(f);
    f->format = c->sample_fmt;
    f->sample_rate = c->sample_rate;
    f->nb_samples = n;
    if (av_channel_layout_copy(&f->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(f, 0) < 0) return false;
    for (int i = 0; i < n; i++) {
      // Time comes from the sample's position in the whole movie, so the wave runs on without a
      // click from one frame to the next.
      const double t = double(Audio.Next + i) / KitSampleRate;
      const int channels = Movie.Channels;
      for (int ch = 0; ch < channels; ch++) {
        // Half amplitude keeps 16-bit values near 16384 at their peak, well inside the range.
        const double tone = 0.5 * std::sin(2 * std::numbers::pi * 440 * (ch + 1) * t);
        if (c->sample_fmt == AV_SAMPLE_FMT_S16) {
          const int16_t v = int16_t(std::lrint(tone * 32767));
          std::memcpy(f->data[0] + (size_t(i) * channels + ch) * 2, &v, 2);
        } else if (c->sample_fmt == AV_SAMPLE_FMT_DBL) {
          std::memcpy(f->data[0] + (size_t(i) * channels + ch) * 8, &tone, 8);
        } else {
          const float v = float(tone);
          std::memcpy(f->data[ch] + size_t(i) * 4, &v, 4);
        }
      }
    }
    f->pts = Audio.Next;
    Audio.Next += n;
    return avcodec_send_frame(c, f) >= 0 && Drain(Audio);
  }

  // Feeds whichever stream is behind, so the muxer gets both in step.
  bool Encode() {
    // A stream the movie lacks counts as finished from the start, so the loop neither waits for it
    // nor touches its null context.
    Video.Done = !Video.Context;
    Audio.Done = !Audio.Context;
    while (!Video.Done || !Audio.Done) {
      // A tie goes to the picture. With PCM, picture 0 goes first, then samples up to 1024;
      // picture 1 is due at sample 1470, so sound goes again up to 2048 before it. The Done tests
      // come first because the comparison reads both contexts.
      const bool videoFirst =
          Audio.Done || (!Video.Done && av_compare_ts(Video.Next, Video.Context->time_base, Audio.Next,
                                                      Audio.Context->time_base) <= 0);
      if (!(videoFirst ? SendVideoFrame() : SendAudioFrame())) return false;
    }
    return true;
  }

  KitMovie Movie;
  AVFormatContext* Output = nullptr;
  SwsContext* Scaler = nullptr;
  KitEncoder Video, Audio;
  // Kept between frames so that DrawFrame can reuse its storage.
  std::vector<uint8_t> Picture;
};

bool WriteMovie(const std::string& path, const KitMovie& m) {
  // This setting is global to the process; it limits FFmpeg's own messages to errors.
  av_log_set_level(AV_LOG_ERROR);
  MovieWriter writer;
  return writer.Write(path, m);
}

// Plain and Channels keep their defaults; callers that want others set them afterwards.
KitMovie Movie(int w, int h, int frames, KitVideo video, KitAudio audio) {
  KitMovie m;
  m.Width = w;
  m.Height = h;
  m.Frames = frames;
  m.Video = video;
  m.Audio = audio;
  return m;
}

}  // namespace

bool Kit_WriteOggTone(const std::string& path, int channels, double seconds) {
  // The length is rounded to whole frames of 1/30 s and is at least one: 0.01 s rounds to 0 and
  // becomes 1 frame, or 1470 samples.
  KitMovie m = Movie(0, 0, std::max(1, int(std::lround(seconds * KitFps))), KitVideo::None, KitAudio::Vorbis);
  m.Channels = channels;
  return WriteMovie(path, m);
}

// The movies the menus, the intro and the missions play.
bool Kit_WriteMovies(const std::string& dir) {
  const std::string f = dir + "/fmvs/";
  const KitVideo theora = KitVideo::Theora;
  const KitAudio vorbis = KitAudio::Vorbis;
  struct {
    const char* Name;
    KitMovie Movie;
  } movies[] = {
      {"logos.bik", Movie(320, 240, 60, theora, vorbis)},
      {"ulvane.smk", Movie(320, 240, 45, theora, vorbis)},
      {"marineintro.bik", Movie(320, 240, 45, theora, vorbis)},
      {"ozrakintro.bik", Movie(320, 240, 45, theora, vorbis)},
      {"vorrakintro.bik", Movie(320, 240, 45, theora, vorbis)},
      {"marineoutro.bik", Movie(320, 240, 30, theora, vorbis)},
      {"vorrakoutro.bik", Movie(320, 240, 30, theora, vorbis)},
      {"ozrakoutro.bik", Movie(320, 240, 30, theora, vorbis)},
      {"menubackground.bik", Movie(320, 240, 90, KitVideo::Vp8, vorbis)},
      {"introsound.smk", Movie(0, 0, 60, KitVideo::None, vorbis)},
      {"message1.smk", Movie(128, 96, 60, theora, vorbis)},
  };
  // Stops at the first failure; movies already written stay.
  for (const auto& m : movies)
    if (!WriteMovie(f + m.Name, m.Movie)) return false;
  return true;
}

// Seeds of the movie reader: each codec and container the kit writes, sound
// alone, and damaged copies.
bool Kit_WriteMovieCorpus(const std::string& dir) {
  const KitMovie seeds[] = {
      Movie(64, 48, 4, KitVideo::Ffv1, KitAudio::Pcm),
      Movie(64, 48, 4, KitVideo::Theora, KitAudio::Vorbis),
      Movie(64, 48, 4, KitVideo::Vp8, KitAudio::Vorbis),
      Movie(0, 0, 4, KitVideo::None, KitAudio::Vorbis),
  };
  // Matched to seeds by index, so both lists and the loop's count must change together.
  const char* const names[] = {"ffv1_pcm.mkv", "theora_vorbis.ogg", "vp8_vorbis.webm", "vorbis.ogg"};
  for (int i = 0; i < 4; i++) {
    const std::string path = dir + "/" + names[i];
    KitInputFile input;
    if (!WriteMovie(path, seeds[i]) || !input.Open(path)) return false;
    const std::vector<uint8_t> bytes(input.Data(), input.Data() + input.Size());
    const size_t half = bytes.size() / 2;
    std::vector<uint8_t> flipped = bytes;
    // The first half stays intact and every 97th byte after it changes, since XOR with a nonzero
    // value alters any byte. For 1000 bytes those are 500, 597, 694, 791, 888 and 985.
    for (size_t k = half; k < flipped.size(); k += 97) flipped[k] ^= 0x5A;
    if (!Kit_WriteFile(dir + "/truncated_" + names[i], bytes.data(), half) ||
        !Kit_WriteFile(dir + "/damaged_" + names[i], flipped.data(), flipped.size()))
      return false;
  }
  return Kit_WriteText(dir + "/text.bik", "not a movie\n");
}

// Takes the output path in argv[1], so optional words begin at argv[4]. Answers 0 when written, 1
// when encoding failed and 2 for bad arguments.
int Kit_MovieCommand(int argc, char** argv) {
  KitMovie m;
  m.Video = KitVideo::Theora;
  m.Audio = KitAudio::Vorbis;
  // A size of 0x0 makes a movie of sound only.
  bool ok = argc >= 4 && std::sscanf(argv[2], "%dx%d", &m.Width, &m.Height) == 2 &&
            std::sscanf(argv[3], "%d", &m.Frames) == 1 &&
            ((m.Width >= 2 && m.Height >= 2) || (m.Width == 0 && m.Height == 0)) && m.Width <= 4096 &&
            m.Height <= 4096 && m.Frames >= 1 && m.Frames <= 10000;
  // Words may come in any order and a later one wins: "pcm vorbis" gives Vorbis. An unknown word
  // ends the loop and leads to the usage text.
  for (int i = 4; ok && i < argc; i++) {
    const std::string word = argv[i];
    if (word == "ffv1")
      m.Video = KitVideo::Ffv1;
    else if (word == "plain")
      m.Plain = true;
    else if (word == "pcm")
      m.Audio = KitAudio::Pcm;
    else if (word == "pcm64")
      m.Audio = KitAudio::PcmDouble;
    else if (word == "vorbis")
      m.Audio = KitAudio::Vorbis;
    else if (word == "none")
      m.Audio = KitAudio::None;
    else
      ok = false;
  }
  // Overrides an ffv1 word too, as there is no picture to encode. With "none" as well, no stream
  // would be left, which the next test refuses.
  if (m.Width == 0) m.Video = KitVideo::None;
  if (!ok || (m.Video == KitVideo::None && m.Audio == KitAudio::None)) {
    std::fprintf(stderr, "usage: kezdata movie OUT WxH FRAMES [ffv1] [plain] [pcm|pcm64|vorbis|none]\n");
    return 2;
  }
  // FFV1 is exempt because its pixels keep full colour resolution; a sound-only size of 0x0 passes
  // as even.
  if (m.Video != KitVideo::Ffv1 && (m.Width % 2 || m.Height % 2)) {
    std::fprintf(stderr, "kezdata: Theora pictures need an even width and height\n");
    return 2;
  }
  return WriteMovie(argv[1], m) ? 0 : 1;
}
