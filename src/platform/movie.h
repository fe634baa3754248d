#pragma once
// Movie playback: full-screen movies, the menu background, the intro sound
// and the in-level video screens. Movies are decoded through FFmpeg from
// game files (any container and codec FFmpeg reads, whatever the name's
// extension); their sound goes to an audio stream of the platform layer.
// A missing or broken movie costs only its picture and sound: nothing is
// printed, and the callers carry on.
#include <cstdint>

#include "platform/ffmpeg_io.h"
#include "platform/frametimer.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct PlatformAudioStream;
struct LevelImageRecord;
struct RenderTexture;

// One movie being played: closed, or open with its decoders ready.
// Closing is always safe (FMV_CloseStream).
struct MovieStream {
  FfmpegInput Input;  // the game file, its I/O context and the demuxer
  int32_t VideoIndex = -1;  // -1: no video
  AVCodecContext* VideoDecoder = nullptr;
  SwsContext* Scaler = nullptr;  // to 8-bit RGBA at the target size
  AVFrame* VideoFrame = nullptr;
  AVPacket* Packet = nullptr;
  int32_t Open = 0;
  int32_t PeriodMs = 0;  // frame period
  uint32_t NextDue = 0;  // ticks of the millisecond clock
  uint32_t Start = 0;
  int32_t AudioIndex = -1;  // -1: no sound
  AVCodecContext* AudioDecoder = nullptr;
  AVFrame* AudioFrame = nullptr;
  PlatformAudioStream* Audio = nullptr;
  // The picture's size after scaling.
  int32_t TargetWidth = 0;
  int32_t TargetHeight = 0;
  // What the audio stream was opened for; decoded frames that differ are dropped.
  int32_t AudioRate = 0;
  int32_t AudioChannels = 0;
  int32_t AudioSampleFormat = -1;
};

// Settings of the user profile.
extern int MovieVolume;              // 0..128
extern int LevelVideoScreensOption;  // 0 or 1

extern MovieStream MenuBackgroundMovie;
extern MovieStream IntroSoundMovie;

// ---- in-level video screens
constexpr int MaxVideoScreens = 10;
constexpr int VideoScreenSide = 128;          // the texture is 128 x 128 RGBA
constexpr int VideoScreenPictureRows = 96;    // the movie or noise fills the top rows
constexpr int VideoScreenPixels = VideoScreenSide * VideoScreenPictureRows;
constexpr int VideoScreenNoiseBytes = 16384;  // 8-bit noise indices at the buffer's start
constexpr int VideoScreenBufferBytes = VideoScreenNoiseBytes + VideoScreenSide * VideoScreenSide * 4;

struct VideoScreen {
  LevelImageRecord* Image;  // the level image whose texture is the screen
  int32_t InUse;
  int32_t MessageNumber;
  uint8_t Palette[256][4];  // red, green, blue, spare: the noise colours
  uint8_t* Buffer;          // VideoScreenBufferBytes, zeroed when allocated
  uint8_t* Rgba;            // Buffer + VideoScreenNoiseBytes: the texture's image
  MovieStream Stream;
};
extern VideoScreen VideoScreens[MaxVideoScreens];
extern int NumVideoScreens;
// The average red, green and blue (0..255, times 256) of the picture of the
// screen updated last.
extern int32_t VideoScreenLightColour[3];

// ---- the four uses
// Plays a movie full screen in the menu surface until it ends or a key or
// button goes down (not one already down as it starts); null or "" does
// nothing. The intro sound pauses meanwhile. GotAnyKey is clear on return.
void FMV_PlayBlocking(const char* name);

// The looping menu background ("fmvs/menubackground.bik"), while
// MenuBackgroundVideo is on. A failed opening is not retried until the
// option has been off.
void InitMainMenusBackdrop();
// Once per menu frame: 1 when the menu surface holds a background frame.
int FMV_UpdateMenuBackground();
void FMV_StopMenuBackground();

// The looping sound of the menus ("fmvs/introsound.smk").
void FMV_StartIntroSound();
void FMV_UpdateIntroSound();  // once per menu frame
void FMV_StopIntroSound();

// Video screens: level images whose name contains "FMVs" (the first 10).
void FMV_FindScreenTextures();  // after the level images are loaded
// Shows "fmvs/message<number>.smk" on every screen (not in a cheat mode, and
// only with LevelVideoScreensOption on).
void FMV_StartScreenMessage(int number);
void FMV_UpdateScreenTextures();  // once per frame
void FMV_StopScreenVideos();      // level start and restart
void FMV_ReleaseScreenTextures(); // level end
// The message number of the last screen in use and 0, or 0 and 0.
void FMV_GetScreenMessageState(int* number, int* spare);

// ---- the steps of the uses, for the tests and the fuzz target
// Opens the menu background movie fitted into 640 x 480; 1 on success.
int FMV_OpenVideoStream(const char* name);
// Opens the sound of a movie only; 1 when its audio stream could be made.
int FMV_OpenAudioStream(MovieStream* stream, const char* name);
// Opens a screen's movie scaled to 128 x 96; 1 on success.
int FMV_OpenScreenStream(VideoScreen* screen, const char* name);
// 1 when a new background frame was drawn or the last one drawn again, else 0.
int FMV_DecodeBackgroundFrame();
// 1 for a new frame in the screen's picture, 0 when none was due (or a read
// failed), -1 at the end of the movie.
int FMV_DecodeScreenFrame(VideoScreen* screen);
void FMV_CloseStream(MovieStream* stream);

// The gain of movie sound from MovieVolume and SoundVolume.
float FMV_SoundGain();

// The millisecond clock the players read; tests put a fake in its place
// (null restores the real one).
void FMV_SetClock(MillisecondClock clock);
// Puts a screen's 128 x 128 RGBA image into its texture; the default binds
// the texture, replaces its image and regenerates its mipmaps. Tests and
// benchmarks put their own in place (null restores the default).
typedef void (*VideoScreenUploader)(RenderTexture* texture, const uint8_t* rgba);
void FMV_SetScreenUploader(VideoScreenUploader upload);
