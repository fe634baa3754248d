#pragma once
// Music streamed from Ogg tracks: cd_tracks/track01.ogg onward in the
// game-data directory, decoded through FFmpeg and streamed into one OpenAL
// source of the back end's context through four queued buffers.
#include <cstdint>

#include "platform/ffmpeg_io.h"

struct AVCodecContext;
struct AVPacket;
struct AVFrame;

enum : int {
  MUSIC_BUFFERS = 4,
  MUSIC_CHUNK_FRAMES = 22050,  // the most frames one buffer holds
};

// The one music stream.
struct MusicStream {
  uint32_t Source;
  int MusicSourceReady;
  uint32_t Buffers[MUSIC_BUFFERS];
  int BuffersReady;
  FfmpegInput Input;
  AVCodecContext* Decoder;
  AVPacket* Packet;
  AVFrame* Frame;
  int StreamIndex;  // -1 none
  int Channels;     // the decoder's
  int SampleRate;
  int SampleFormat;   // the decoder's AVSampleFormat
  int OutChannels;    // 1, or 2 (tracks of more channels give their first two)
  int AlFormat;       // AL_FORMAT_MONO16 or AL_FORMAT_STEREO16
  int16_t* Pcm;       // OutChannels x MUSIC_CHUNK_FRAMES samples
  int PcmChannels;
  int Loop;
  int FrameInHand;
  int FrameOffset;  // frames of the frame in hand already converted
  int Draining;     // the decoder was told that the input ended
  int HeardSinceRewind;  // frames came since the track opened or last rewound
};

extern MusicStream Music;
extern int MusicPlaying;
extern int MusicVolume;         // 0..127; the profile copies it
extern int AppliedMusicVolume;  // the volume of the gain last applied, -1 at start

void Music_Init();
void Music_InitIfNeeded();
int Music_IsReady();
int Music_IsPlaying();
// Non-zero when cd_tracks/track01.ogg can be opened.
int Music_TracksPresent();
void Music_PlayTrack(int track, int loop);
void Music_PlayTrackOnce(int track);
void Music_PlayTrackLooped(int track);
void Music_Stop();
void Music_Shutdown();
// Once per frame from the game sound update: the music volume and the stream.
void Music_ApplyVolume();
void Music_Update();
void Music_SetVolume(int volume);

// The stream's steps. name is a game-file name in the data directory.
int Music_OpenTrack(const char* name, int loop);
int Music_DecodeChunk();
int Music_Rewind();
void Music_CloseDecoder();

// One float sample as a 16-bit one: clamped to -1..1, times 32767, truncated.
int16_t Music_FloatToS16(float sample);
