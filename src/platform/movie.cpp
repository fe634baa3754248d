#include "platform/movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/shapelist.h"
#include "frontend/cheatmodes.h"
#include "kez/gamesound.h"
#include "platform/events.h"
#include "platform/gamepad.h"
#include "platform/gl_setup.h"
#include "platform/menu_surface.h"
#include "platform/platform_config.h"
#include "platform/render_batch.h"
#include "platform/sdl_layer.h"
#include "platform/sound_openal.h"
#include "platform/window.h"
#include "win95/gamefiles.h"
#include "win95/random.h"

int MovieVolume = 128;
int LevelVideoScreensOption = 1;
MovieStream MenuBackgroundMovie;
MovieStream IntroSoundMovie;
VideoScreen VideoScreens[MaxVideoScreens];
int NumVideoScreens;
int32_t VideoScreenLightColour[3];

namespace {

constexpr int MenuWidth = 640;
constexpr int MenuHeight = 480;
constexpr int DefaultMoviePeriodMs = 33;
constexpr int DefaultScreenPeriodMs = 70;
// Decoded pictures larger than this are refused rather than allocated.
constexpr int64_t MaxMoviePixels = 4096 * 4096;
// The blocking player never waits longer than this for one frame: a
// timestamp far ahead re-bases its clock instead of freezing the window.
constexpr uint32_t MaxFrameWaitMs = 1000;
constexpr int BackgroundPacketsPerUpdate = 128;
constexpr int IntroSoundPacketsPerUpdate = 64;
constexpr int IntroSoundQueueLimit = 65536;
constexpr uint32_t ScreenPauseMs = 250;
constexpr int ScreenCatchUpFrames = 8;

MillisecondClock Clock = Platform_Milliseconds;
uint32_t Now() { return Clock(); }
// Whether tick a has reached tick b (the clock may wrap).
bool Reached(uint32_t a, uint32_t b) { return (int32_t)(a - b) >= 0; }

void UploadToTexture(RenderTexture* texture, const uint8_t* rgba) {
  if (!texture || !texture->GLName || !GL.glTexSubImage2D) return;
  if (texture->PaddedWidth < VideoScreenSide || texture->PaddedHeight < VideoScreenSide) return;
  GL_BindTextureCached(texture);
  GL.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, VideoScreenSide, VideoScreenSide, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  Texture_GenerateMipmaps();
}
VideoScreenUploader Uploader = UploadToTexture;

// The RGBA picture of the full-screen player and the menu background, and
// the 640 x 480 images they put on the menu surface.
uint8_t ScaledPicture[MenuWidth * MenuHeight * 4];
uint16_t MovieScreen[MenuWidth * MenuHeight];

struct {
  uint16_t Staging[MenuWidth * MenuHeight];
  int Ready;   // a frame has been produced since the movie was opened
  int Failed;  // opening failed; not tried again while the option stays on
} Background;

bool ScreensUpdatedBefore;
uint32_t LastScreenUpdate;

// Scratch for sound frames that must be rearranged before queuing.
uint8_t* AudioScratch;
size_t AudioScratchBytes;

// ---------------------------------------------------------------- opening

enum class Use { FullScreen, Background, Screen, SoundOnly };

void LowerName(const char* name, char out[64]) {
  size_t n = 0;
  for (; name[n] && n < 63; n++) out[n] = (char)std::tolower((unsigned char)name[n]);
  out[n] = 0;
}

int FirstStream(const AVFormatContext* format, AVMediaType type) {
  for (unsigned i = 0; i < format->nb_streams; i++)
    if (format->streams[i]->codecpar->codec_type == type) return (int)i;
  return -1;
}

AVCodecContext* OpenDecoder(const AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  if (!decoder) return nullptr;
  decoder->max_pixels = MaxMoviePixels;
  if (avcodec_parameters_to_context(decoder, stream->codecpar) < 0 || avcodec_open2(decoder, codec, nullptr) < 0)
    avcodec_free_context(&decoder);
  return decoder;
}

// The scaler aborts the program on a pixel format it does not know, which
// a damaged file can claim.
bool ScalableFormat(int format) { return format >= 0 && sws_isSupportedInput((AVPixelFormat)format) > 0; }

// The picture's size on the 640 x 480 menu surface: full width, or full
// height for pictures taller than 4:3.
bool FitToMenu(int64_t width, int64_t height, int* w, int* h) {
  int64_t fw = MenuWidth, fh = (height * MenuWidth + width / 2) / width;
  if (fh > MenuHeight) {
    fh = MenuHeight;
    fw = std::min<int64_t>((width * MenuHeight + height / 2) / height, MenuWidth);
  }
  *w = (int)fw;
  *h = (int)fh;
  return fw >= 1 && fh >= 1;
}

bool OpenVideo(MovieStream* s, Use use) {
  AVFormatContext* format = s->Input.Format;
  int index = FirstStream(format, AVMEDIA_TYPE_VIDEO);
  if (index < 0) return false;
  s->VideoDecoder = OpenDecoder(format->streams[index]);
  if (!s->VideoDecoder) return false;
  const int width = s->VideoDecoder->width, height = s->VideoDecoder->height;
  if (width <= 0 || height <= 0 || (int64_t)width * height > MaxMoviePixels) return false;
  if (use == Use::Screen) {
    s->TargetWidth = VideoScreenSide;
    s->TargetHeight = VideoScreenPictureRows;
  } else if (!FitToMenu(width, height, &s->TargetWidth, &s->TargetHeight)) {
    return false;
  }
  if (!ScalableFormat(s->VideoDecoder->pix_fmt)) return false;
  s->Scaler = sws_getContext(width, height, s->VideoDecoder->pix_fmt, s->TargetWidth, s->TargetHeight,
                             AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  s->VideoFrame = av_frame_alloc();
  if (!s->Scaler || !s->VideoFrame) return false;
  s->VideoIndex = index;
  return true;
}

PlatformAudioFormat StreamFormat(AVSampleFormat format) {
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8: return PlatformAudioFormat::U8;
    case AV_SAMPLE_FMT_S32: return PlatformAudioFormat::S32LE;
    case AV_SAMPLE_FMT_FLT: return PlatformAudioFormat::F32LE;
    default: return PlatformAudioFormat::S16LE;
  }
}

// A missing decoder or device leaves the movie silent.
void OpenAudio(MovieStream* s) {
  AVFormatContext* format = s->Input.Format;
  int index = FirstStream(format, AVMEDIA_TYPE_AUDIO);
  if (index < 0) return;
  s->AudioDecoder = OpenDecoder(format->streams[index]);
  s->AudioFrame = s->AudioDecoder ? av_frame_alloc() : nullptr;
  if (s->AudioFrame) {
    const AVCodecContext* d = s->AudioDecoder;
    s->Audio = Sdl_OpenAudioStream(d->sample_rate, d->ch_layout.nb_channels, StreamFormat(d->sample_fmt));
  }
  if (!s->Audio) {
    av_frame_free(&s->AudioFrame);
    avcodec_free_context(&s->AudioDecoder);
    return;
  }
  s->AudioIndex = index;
  s->AudioRate = s->AudioDecoder->sample_rate;
  s->AudioChannels = s->AudioDecoder->ch_layout.nb_channels;
  s->AudioSampleFormat = s->AudioDecoder->sample_fmt;
  Sdl_ResumeAudioStream(s->Audio);
  Sdl_SetAudioStreamGain(s->Audio, FMV_SoundGain());
}

bool OpenStream(MovieStream* s, const char* name, Use use) {
  char lower[64];
  LowerName(name, lower);
  FMV_CloseStream(s);
  if (!FfmpegInput_Open(&s->Input, lower, FILELOC_DATA)) return false;
  s->Packet = av_packet_alloc();
  bool ok = s->Packet != nullptr;
  if (ok && use != Use::SoundOnly) ok = OpenVideo(s, use);
  if (ok) {
    OpenAudio(s);
    if (use == Use::SoundOnly) ok = s->Audio != nullptr;
  }
  if (!ok) {
    FMV_CloseStream(s);
    return false;
  }
  const AVRational rate = s->VideoIndex >= 0 ? s->Input.Format->streams[s->VideoIndex]->avg_frame_rate : AVRational{0, 1};
  if (rate.num > 0 && rate.den > 0)
    s->PeriodMs = (int32_t)std::min<int64_t>(1000LL * rate.den / rate.num, INT32_MAX);
  else
    s->PeriodMs = use == Use::Screen ? DefaultScreenPeriodMs : DefaultMoviePeriodMs;
  s->Start = s->NextDue = Now();
  s->Open = 1;
  return true;
}

// ---------------------------------------------------------------- sound

uint8_t* Scratch(size_t bytes) {
  if (AudioScratchBytes < bytes) {
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(AudioScratch, bytes));
    if (!grown) return nullptr;
    AudioScratch = grown;
    AudioScratchBytes = bytes;
  }
  return AudioScratch;
}

// One sample of a format the audio stream cannot take, as signed 16-bit.
int16_t ToS16(AVSampleFormat packed, const uint8_t* p) {
  if (packed == AV_SAMPLE_FMT_DBL) {
    double v;
    std::memcpy(&v, p, 8);
    v = v * 32767.0;
    return (int16_t)(v > 32767.0 ? 32767 : v < -32768.0 ? -32768 : v);
  }
  int64_t v;  // AV_SAMPLE_FMT_S64
  std::memcpy(&v, p, 8);
  return (int16_t)(v >> 48);
}

// Queues a decoded frame in the packed layout the stream was opened with.
void QueueAudioFrame(MovieStream* s, const AVFrame* f) {
  const AVSampleFormat format = (AVSampleFormat)f->format;
  const int channels = f->ch_layout.nb_channels;
  if (!s->Audio || format != s->AudioSampleFormat || channels != s->AudioChannels || f->sample_rate != s->AudioRate ||
      f->nb_samples <= 0 || channels <= 0)
    return;
  const AVSampleFormat packed = av_get_packed_sample_fmt(format);
  const bool planar = av_sample_fmt_is_planar(format);
  const size_t bps = (size_t)av_get_bytes_per_sample(format);
  const size_t samples = (size_t)f->nb_samples * (size_t)channels;
  // Formats the stream takes as they are; the others become signed 16-bit.
  const bool native = packed == AV_SAMPLE_FMT_U8 || packed == AV_SAMPLE_FMT_S16 || packed == AV_SAMPLE_FMT_S32 ||
                      packed == AV_SAMPLE_FMT_FLT;
  const size_t outBps = native ? bps : 2;
  if (samples * outBps > (size_t)INT32_MAX) return;
  if (native && !planar) {
    Sdl_PutAudioStreamData(s->Audio, f->data[0], (int)(samples * bps));
    return;
  }
  uint8_t* out = Scratch(samples * outBps);
  if (!out) return;
  for (int n = 0; n < f->nb_samples; n++)
    for (int c = 0; c < channels; c++) {
      const uint8_t* in = planar ? f->extended_data[c] + (size_t)n * bps : f->data[0] + ((size_t)n * channels + c) * bps;
      uint8_t* to = out + ((size_t)n * channels + c) * outBps;
      if (native) {
        std::memcpy(to, in, bps);
      } else {
        int16_t v = ToS16(packed, in);
        std::memcpy(to, &v, 2);
      }
    }
  Sdl_PutAudioStreamData(s->Audio, out, (int)(samples * outBps));
}

void DecodeAudioPacket(MovieStream* s, const AVPacket* packet) {
  if (!s->AudioDecoder || avcodec_send_packet(s->AudioDecoder, packet) < 0) return;
  while (avcodec_receive_frame(s->AudioDecoder, s->AudioFrame) >= 0) {
    QueueAudioFrame(s, s->AudioFrame);
    av_frame_unref(s->AudioFrame);
  }
}

// ---------------------------------------------------------------- pictures

// The next due time from the frame just shown: start + its presentation
// time + the period (one period on when it has no time at all).
void SetNextDue(MovieStream* s, const AVFrame* f) {
  int64_t ts = f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) {
    s->NextDue += (uint32_t)s->PeriodMs;
    return;
  }
  int64_t ms = av_rescale_q(ts, s->Input.Format->streams[s->VideoIndex]->time_base, AVRational{1, 1000});
  s->NextDue = s->Start + (uint32_t)ms + (uint32_t)s->PeriodMs;
}

// Scales a decoded frame (from its own size and format, which a damaged
// stream may change) to the target size in RGBA.
bool ScaleFrame(MovieStream* s, const AVFrame* f, uint8_t* out, int stride) {
  if (f->width <= 0 || f->height <= 0 || !ScalableFormat(f->format)) return false;
  s->Scaler = sws_getCachedContext(s->Scaler, f->width, f->height, (AVPixelFormat)f->format, s->TargetWidth,
                                   s->TargetHeight, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!s->Scaler) return false;
  uint8_t* planes[4] = {out, nullptr, nullptr, nullptr};
  int strides[4] = {stride, 0, 0, 0};
  return sws_scale(s->Scaler, f->data, f->linesize, 0, f->height, planes, strides) > 0;
}

// The scaled picture as RGB 5-6-5, centred on black in a 640 x 480 image.
void ComposeMenuImage(uint16_t* image, const uint8_t* rgba, int w, int h) {
  std::fill(image, image + MenuWidth * MenuHeight, 0);
  const int x0 = (MenuWidth - w) / 2, y0 = (MenuHeight - h) / 2;
  for (int y = 0; y < h; y++) {
    const uint8_t* p = rgba + (size_t)y * w * 4;
    uint16_t* row = image + (size_t)(y0 + y) * MenuWidth + x0;
    for (int x = 0; x < w; x++, p += 4) row[x] = (uint16_t)((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
  }
}

// A frame the video decoder already holds, or the next one it gives for the
// packet; false when none came out.
bool ReceiveVideoFrame(MovieStream* s, const AVPacket* packet) {
  if (packet && avcodec_send_packet(s->VideoDecoder, packet) < 0) return false;
  return avcodec_receive_frame(s->VideoDecoder, s->VideoFrame) >= 0;
}

// Back to the start of the file, for the players that loop.
void Rewind(MovieStream* s, int streamIndex) {
  av_seek_frame(s->Input.Format, streamIndex, 0, AVSEEK_FLAG_BACKWARD);
  if (s->VideoDecoder) avcodec_flush_buffers(s->VideoDecoder);
  if (s->AudioDecoder) avcodec_flush_buffers(s->AudioDecoder);
}

// ---------------------------------------------------------------- full screen

void WaitUntilDue(MovieStream* s) {
  uint32_t waited = 0;
  for (;;) {
    const int32_t ahead = (int32_t)(s->NextDue - Now());
    if (ahead <= 2) return;
    if (waited >= MaxFrameWaitMs) {
      s->Start -= (uint32_t)ahead;
      s->NextDue -= (uint32_t)ahead;
      return;
    }
    const uint32_t step = std::min<uint32_t>((uint32_t)ahead, MaxFrameWaitMs - waited);
    Sdl_Delay(step);
    waited += step;
  }
}

// Shows one decoded frame; true when a key or button ends the movie.
bool ShowFullScreenFrame(MovieStream* s, bool* armed) {
  WaitUntilDue(s);
  if (ScaleFrame(s, s->VideoFrame, ScaledPicture, s->TargetWidth * 4)) {
    ComposeMenuImage(MovieScreen, ScaledPicture, s->TargetWidth, s->TargetHeight);
    MenuGfx_CopyImage(MovieScreen, MenuWidth, MenuHeight);
  }
  SetNextDue(s, s->VideoFrame);
  av_frame_unref(s->VideoFrame);
  Platform_PresentMenuScreen();
  Platform_PumpEvents();
  Platform_ReadAnalogInput();
  // A key already down as the movie starts must not skip it: only a key
  // seen after a frame without any counts.
  if (GotAnyKey) return *armed;
  *armed = true;
  return false;
}

// With a fixed frame time every presented menu frame is one step of the
// movie's time, however long it took: the movie lasts the same number of
// menu frames on every run. A picture stays up until the next one's time;
// pictures that share a step replace each other unseen.
struct FixedStepPlayer {
  uint32_t StepMs;
  uint32_t ClockMs = 0;  // the movie time of the next presentation
  int64_t LastFrameMs = -1;
  bool Composed = false;
};

// The frame's time from the movie's start in milliseconds; a frame without
// a timestamp follows the last one by the frame period.
int64_t FrameMs(const MovieStream* s, const AVFrame* f, int64_t last) {
  const int64_t ts = f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) return last < 0 ? 0 : last + s->PeriodMs;
  return av_rescale_q(ts, s->Input.Format->streams[s->VideoIndex]->time_base, AVRational{1, 1000});
}

// One fixed-step menu frame of the picture composed last; true when a key
// or button ends the movie.
bool PresentFixedStep(FixedStepPlayer* p, bool* armed) {
  Platform_PresentMenuScreen();
  Platform_PumpEvents();
  Platform_ReadAnalogInput();
  p->ClockMs += p->StepMs;
  if (GotAnyKey) return *armed;
  *armed = true;
  return false;
}

bool ShowFixedStepFrame(MovieStream* s, FixedStepPlayer* p, bool* armed) {
  const int64_t at = FrameMs(s, s->VideoFrame, p->LastFrameMs);
  p->LastFrameMs = at;
  while (p->Composed && at > int64_t(p->ClockMs))
    if (PresentFixedStep(p, armed)) {
      av_frame_unref(s->VideoFrame);
      return true;
    }
  if (ScaleFrame(s, s->VideoFrame, ScaledPicture, s->TargetWidth * 4)) {
    ComposeMenuImage(MovieScreen, ScaledPicture, s->TargetWidth, s->TargetHeight);
    MenuGfx_CopyImage(MovieScreen, MenuWidth, MenuHeight);
    p->Composed = true;
  }
  av_frame_unref(s->VideoFrame);
  return false;
}

void PlayFullScreen(MovieStream* s) {
  bool armed = false, stop = false;
  const int step = FrameTimer_FixedStepMs();
  FixedStepPlayer fixed{uint32_t(step)};
  GotAnyKey = 0;
  while (!stop && av_read_frame(s->Input.Format, s->Packet) >= 0) {
    if (s->Packet->stream_index == s->AudioIndex) {
      DecodeAudioPacket(s, s->Packet);
    } else if (s->Packet->stream_index == s->VideoIndex && avcodec_send_packet(s->VideoDecoder, s->Packet) >= 0) {
      while (!stop && avcodec_receive_frame(s->VideoDecoder, s->VideoFrame) >= 0)
        stop = step > 0 ? ShowFixedStepFrame(s, &fixed, &armed) : ShowFullScreenFrame(s, &armed);
    }
    av_packet_unref(s->Packet);
  }
  // The last picture has its step too.
  if (!stop && fixed.Composed) PresentFixedStep(&fixed, &armed);
}

// ---------------------------------------------------------------- screens

void AverageIntoLightColour(const uint8_t* rgba) {
  int32_t sum[3] = {0, 0, 0};
  for (int p = 0; p < VideoScreenPixels; p++)
    for (int c = 0; c < 3; c++) sum[c] += rgba[p * 4 + c];
  for (int c = 0; c < 3; c++) VideoScreenLightColour[c] = sum[c] / 48;
}

uint32_t NextNoise(uint32_t x) { return x * 1664525u + 1013904223u; }

// Noise: 8-bit indices from a linear congruential sequence, lit by the
// screen's palette until now, drawn through a fresh palette. The indices,
// the light's counts and the picture come out of one pass.
void ShowNoise(VideoScreen& v) {
  uint32_t x = (uint32_t)Random_Next();
  uint32_t y = (uint32_t)Random_Next();
  uint8_t texels[256][4];
  for (auto& t : texels) {
    y = NextNoise(y);
    t[0] = (uint8_t)y;
    t[1] = (uint8_t)(y >> 8);
    t[2] = (uint8_t)(y >> 16);
    t[3] = 255;
  }
  // One count table per byte of a value, so the counts do not wait on each other.
  int32_t counts[4][256] = {};
  uint8_t* out = v.Rgba;
  for (int k = 0; k < VideoScreenPixels / 4; k++, out += 16) {
    x = NextNoise(x);
    std::memcpy(v.Buffer + 4 * k, &x, 4);
    for (int b = 0; b < 4; b++) {
      const uint8_t index = (uint8_t)(x >> (8 * b));
      counts[b][index]++;
      std::memcpy(out + 4 * b, texels[index], 4);
    }
  }
  int32_t sum[3] = {0, 0, 0};
  for (int i = 0; i < 256; i++) {
    const int32_t n = counts[0][i] + counts[1][i] + counts[2][i] + counts[3][i];
    for (int c = 0; c < 3; c++) sum[c] += n * v.Palette[i][c];
  }
  for (int c = 0; c < 3; c++) VideoScreenLightColour[c] = sum[c] / 48;
  for (int i = 0; i < 256; i++) std::memcpy(v.Palette[i], texels[i], 3);
  Uploader(v.Image ? v.Image->Texture : nullptr, v.Rgba);
}

bool NameHasScreenMark(const LevelImageRecord& image) {
  std::string_view name(image.FileName, strnlen(image.FileName, sizeof image.FileName));
  return name.find("FMVs") != std::string_view::npos;
}

}  // namespace

// ---------------------------------------------------------------- streams

void FMV_SetClock(MillisecondClock clock) { Clock = clock ? clock : Platform_Milliseconds; }
void FMV_SetScreenUploader(VideoScreenUploader upload) { Uploader = upload ? upload : UploadToTexture; }

float FMV_SoundGain() {
  return SoundBackend_VolumeToGain(MovieVolume * 127 / 128) * SoundBackend_VolumeToGain(SoundVolume);
}

void FMV_CloseStream(MovieStream* s) {
  Sdl_DestroyAudioStream(s->Audio);
  s->Audio = nullptr;
  av_frame_free(&s->AudioFrame);
  avcodec_free_context(&s->AudioDecoder);
  s->AudioIndex = -1;
  s->PeriodMs = 0;
  s->NextDue = 0;
  av_packet_free(&s->Packet);
  av_frame_free(&s->VideoFrame);
  sws_freeContext(s->Scaler);
  s->Scaler = nullptr;
  avcodec_free_context(&s->VideoDecoder);
  FfmpegInput_Close(&s->Input);
  s->VideoIndex = -1;
  s->Open = 0;
}

// ---------------------------------------------------------------- full screen

void FMV_PlayBlocking(const char* name) {
  if (!name || !name[0]) return;
  if (IntroSoundMovie.Open) Sdl_PauseAudioStream(IntroSoundMovie.Audio);
  MovieStream movie;
  if (OpenStream(&movie, name, Use::FullScreen)) PlayFullScreen(&movie);
  FMV_CloseStream(&movie);
  GotAnyKey = 0;
  if (IntroSoundMovie.Open) Sdl_ResumeAudioStream(IntroSoundMovie.Audio);
}

// ---------------------------------------------------------------- menu background

int FMV_OpenVideoStream(const char* name) {
  Background.Ready = 0;
  return OpenStream(&MenuBackgroundMovie, name, Use::Background) ? 1 : 0;
}

void InitMainMenusBackdrop() {
  if (!MenuBackgroundVideo || MenuBackgroundMovie.Open || Background.Failed) return;
  if (!FMV_OpenVideoStream("fmvs/menubackground.bik")) Background.Failed = 1;
}

int FMV_DecodeBackgroundFrame() {
  MovieStream* s = &MenuBackgroundMovie;
  if (!s->Open) return 0;
  if (Reached(Now(), s->NextDue)) {
    for (int i = 0; i < BackgroundPacketsPerUpdate; i++) {
      bool frame = ReceiveVideoFrame(s, nullptr);
      if (!frame) {
        const int r = av_read_frame(s->Input.Format, s->Packet);
        if (r == AVERROR_EOF) {
          Rewind(s, s->VideoIndex);
          s->Start = s->NextDue = Now();
          break;
        }
        if (r < 0) break;
        if (s->Packet->stream_index == s->AudioIndex)
          DecodeAudioPacket(s, s->Packet);
        else if (s->Packet->stream_index == s->VideoIndex)
          frame = ReceiveVideoFrame(s, s->Packet);
        av_packet_unref(s->Packet);
      }
      if (!frame) continue;
      const bool scaled = ScaleFrame(s, s->VideoFrame, ScaledPicture, s->TargetWidth * 4);
      if (scaled) ComposeMenuImage(Background.Staging, ScaledPicture, s->TargetWidth, s->TargetHeight);
      SetNextDue(s, s->VideoFrame);
      av_frame_unref(s->VideoFrame);
      if (!scaled) break;
      Background.Ready = 1;
      MenuGfx_CopyImage(Background.Staging, MenuWidth, MenuHeight);
      return 1;
    }
  }
  if (!Background.Ready) return 0;
  MenuGfx_CopyImage(Background.Staging, MenuWidth, MenuHeight);
  return 1;
}

int FMV_UpdateMenuBackground() {
  if (MenuBackgroundVideo) {
    InitMainMenusBackdrop();
    return FMV_DecodeBackgroundFrame();
  }
  Background.Failed = 0;
  if (MenuBackgroundMovie.Open) {
    FMV_CloseStream(&MenuBackgroundMovie);
    Background.Ready = 0;
  }
  return 0;
}

void FMV_StopMenuBackground() {
  FMV_CloseStream(&MenuBackgroundMovie);
  Background.Ready = 0;
}

// ---------------------------------------------------------------- intro sound

int FMV_OpenAudioStream(MovieStream* stream, const char* name) {
  return OpenStream(stream, name, Use::SoundOnly) ? 1 : 0;
}

void FMV_StartIntroSound() {
  if (!IntroSoundMovie.Open) FMV_OpenAudioStream(&IntroSoundMovie, "fmvs/introsound.smk");
}

void FMV_UpdateIntroSound() {
  MovieStream* s = &IntroSoundMovie;
  if (!s->Open) return;
  Sdl_SetAudioStreamGain(s->Audio, FMV_SoundGain());
  if (Sdl_AudioStreamQueued(s->Audio) > IntroSoundQueueLimit) return;
  for (int i = 0; i < IntroSoundPacketsPerUpdate; i++) {
    const int r = av_read_frame(s->Input.Format, s->Packet);
    if (r == AVERROR_EOF) {
      Rewind(s, s->AudioIndex);
      return;
    }
    if (r < 0) return;
    const bool audio = s->Packet->stream_index == s->AudioIndex;
    if (audio) DecodeAudioPacket(s, s->Packet);
    av_packet_unref(s->Packet);
    if (audio) return;
  }
}

void FMV_StopIntroSound() { FMV_CloseStream(&IntroSoundMovie); }

// ---------------------------------------------------------------- video screens

int FMV_OpenScreenStream(VideoScreen* screen, const char* name) {
  return OpenStream(&screen->Stream, name, Use::Screen) ? 1 : 0;
}

int FMV_DecodeScreenFrame(VideoScreen* screen) {
  MovieStream* s = &screen->Stream;
  if (!s->Open || !screen->Rgba) return 0;
  if (s->PeriodMs > 0 && !Reached(Now(), s->NextDue)) return 0;
  while (!ReceiveVideoFrame(s, nullptr)) {
    const int r = av_read_frame(s->Input.Format, s->Packet);
    if (r == AVERROR_EOF) return -1;
    if (r < 0) return 0;
    bool frame = false;
    if (s->Packet->stream_index == s->AudioIndex)
      DecodeAudioPacket(s, s->Packet);
    else if (s->Packet->stream_index == s->VideoIndex)
      frame = ReceiveVideoFrame(s, s->Packet);
    av_packet_unref(s->Packet);
    if (frame) break;
  }
  const bool scaled = ScaleFrame(s, s->VideoFrame, screen->Rgba, VideoScreenSide * 4);
  SetNextDue(s, s->VideoFrame);
  av_frame_unref(s->VideoFrame);
  if (!scaled) return 0;
  for (int p = 0; p < VideoScreenPixels; p++) screen->Rgba[p * 4 + 3] = 255;
  return 1;
}

void FMV_FindScreenTextures() {
  for (VideoScreen& v : VideoScreens) {
    FMV_CloseStream(&v.Stream);
    v.InUse = 0;
    v.Image = nullptr;
  }
  NumVideoScreens = 0;
  ScreensUpdatedBefore = false;
  for (int i = 0; i < NumLevelImages && i < MaxLevelImages && NumVideoScreens < MaxVideoScreens; i++) {
    LevelImageRecord* image = LevelImages[i];
    if (!image || !NameHasScreenMark(*image)) continue;
    VideoScreen& v = VideoScreens[NumVideoScreens];
    if (!v.Buffer) v.Buffer = static_cast<uint8_t*>(std::calloc(1, VideoScreenBufferBytes));
    if (!v.Buffer) continue;
    v.InUse = 1;
    v.Image = image;
    v.MessageNumber = 0;
    std::memset(v.Palette, 0, sizeof v.Palette);
    v.Rgba = v.Buffer + VideoScreenNoiseBytes;
    v.Stream.VideoIndex = -1;
    v.Stream.AudioIndex = -1;
    NumVideoScreens++;
  }
}

void FMV_StartScreenMessage(int number) {
  if (ActiveCheatMode != NoCheatMode || !LevelVideoScreensOption) return;
  char name[64];
  std::snprintf(name, sizeof name, "fmvs/message%d.smk", number);
  for (int i = NumVideoScreens - 1; i >= 0; i--) {
    VideoScreen& v = VideoScreens[i];
    if (!v.InUse) continue;
    v.MessageNumber = number;
    FMV_OpenScreenStream(&v, name);
  }
}

void FMV_UpdateScreenTextures() {
  const uint32_t now = Now();
  const int32_t gap = (int32_t)(now - LastScreenUpdate);
  // After a pause or a loading screen the movies go on where they were.
  if (ScreensUpdatedBefore && gap > (int32_t)ScreenPauseMs)
    for (int i = 0; i < NumVideoScreens; i++) {
      MovieStream& s = VideoScreens[i].Stream;
      if (!s.Open) continue;
      s.Start += (uint32_t)gap;
      s.NextDue += (uint32_t)gap;
    }
  ScreensUpdatedBefore = true;
  LastScreenUpdate = now;

  for (int i = NumVideoScreens - 1; i >= 0; i--) {
    VideoScreen& v = VideoScreens[i];
    if (!v.InUse || !v.Buffer) continue;
    if (v.Stream.Open) {
      int decoded = 0, r;
      while ((r = FMV_DecodeScreenFrame(&v)) > 0) {
        if (++decoded >= ScreenCatchUpFrames || !Reached(Now(), v.Stream.NextDue)) break;
      }
      if (decoded > 0) {
        AverageIntoLightColour(v.Rgba);
        Uploader(v.Image ? v.Image->Texture : nullptr, v.Rgba);
      }
      if (r >= 0) continue;
      FMV_CloseStream(&v.Stream);
    }
    ShowNoise(v);
  }
}

void FMV_StopScreenVideos() {
  for (int i = 0; i < NumVideoScreens; i++) {
    VideoScreen& v = VideoScreens[i];
    if (!v.InUse || !v.Stream.Open) continue;
    v.MessageNumber = 0;
    FMV_CloseStream(&v.Stream);
  }
}

void FMV_ReleaseScreenTextures() {
  for (VideoScreen& v : VideoScreens) {
    v.MessageNumber = 0;
    FMV_CloseStream(&v.Stream);
    std::free(v.Buffer);
    v.Buffer = nullptr;
    v.Rgba = nullptr;
    // The level's images go with the level: nothing may point at them.
    v.InUse = 0;
    v.Image = nullptr;
  }
  NumVideoScreens = 0;
}

void FMV_GetScreenMessageState(int* number, int* spare) {
  int last = 0;
  for (int i = 0; i < NumVideoScreens; i++)
    if (VideoScreens[i].InUse) last = VideoScreens[i].MessageNumber;
  if (number) *number = last;
  if (spare) *spare = 0;
}
