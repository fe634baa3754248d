/*
 * Plays one music track at a time by decoding it in chunks and keeping an OpenAL source's buffer
 * queue filled. Music_PlayTrack opens the track, fills the queue and starts the source;
 * Music_Update must then run regularly to refill each buffer the source has finished. Samples pass
 * from FFmpeg packets to decoded frames, then as 16-bit PCM through one shared buffer into OpenAL.
 * The global Music holds all of this state, and a frame only partly used waits there for the next
 * chunk. Playback ends when a refill yields nothing and the queue runs empty, which closes the
 * decoder and clears MusicPlaying.
 */
#include "platform/music.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "win95/gamefiles.h"
#include "win95/mem.h"

// StreamIndex must start at -1 because 0 is a valid stream number; everything else starts zeroed.
MusicStream Music = [] {
  MusicStream m{};
  m.StreamIndex = -1;
  return m;
}();
int MusicPlaying;
int MusicVolume = 127;
// Matches no volume in 0..127, so the first Music_ApplyVolume always goes through.
int AppliedMusicVolume = -1;

// Volume 127 gives gain 1.0 and 64 about 0.5; values outside the range are clamped.
static float GainOf(int volume) { return std::clamp((float)volume / 127.0f, 0.0f, 1.0f); }

static void TrackName(int track, char* out, size_t size) { std::snprintf(out, size, "cd_tracks/track%02d.ogg", track); }

// ------------------------------------------------------------------ source

void Music_Init() {
  if (Music.MusicSourceReady) return;
  // The music plays in the back end's context; without one there is none.
  if (!alcGetCurrentContext()) return;
  // Clears any older error, so that the checks below speak only of these calls.
  alGetError();
  ALuint source = 0;
  alGenSources(1, &source);
  if (alGetError() != AL_NO_ERROR) return;
  ALuint buffers[MUSIC_BUFFERS] = {};
  alGenBuffers(MUSIC_BUFFERS, buffers);
  if (alGetError() != AL_NO_ERROR) {
    // The source goes too, so a failed start leaves nothing behind and a later call can try again
    // from scratch.
    alDeleteSources(1, &source);
    return;
  }
  alSourcef(source, AL_GAIN, 1.0f);
  alSourcef(source, AL_PITCH, 1.0f);
  alSource3f(source, AL_POSITION, 0, 0, 0);
  alSource3f(source, AL_VELOCITY, 0, 0, 0);
  // Relative to the listener at position zero, so the music is neither panned nor faded as the
  // listener moves.
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  Music.Source = source;
  std::copy(buffers, buffers + MUSIC_BUFFERS, Music.Buffers);
  Music.MusicSourceReady = 1;
  Music.BuffersReady = 1;
}

void Music_InitIfNeeded() {
  if (!Music.MusicSourceReady) Music_Init();
}

int Music_IsReady() { return Music.MusicSourceReady; }
int Music_IsPlaying() { return MusicPlaying; }

// Only track 1 is tried, and it is closed again at once.
int Music_TracksPresent() {
  const char* data = GameDir_DataPath();
  if (!data || !data[0]) return 0;
  char name[64];
  TrackName(1, name, sizeof name);
  FILE* f = GameFile_Open(name, FILEMODE_READONLY, FILELOC_DATA);
  if (!f) return 0;
  GameFile_Close(f);
  return 1;
}

// Stops the source and takes every buffer off its queue.
static void Detach() {
  if (!Music.MusicSourceReady) return;
  alSourceStop(Music.Source);
  // Setting buffer 0 empties the whole queue, which OpenAL allows only on a stopped source. The
  // buffers stay allocated and can be filled again.
  alSourcei(Music.Source, AL_BUFFER, 0);
}

void Music_Stop() {
  Detach();
  Music_CloseDecoder();
}

void Music_Shutdown() {
  // Comes first because OpenAL refuses to delete buffers still attached to a source.
  Music_Stop();
  if (Music.BuffersReady) alDeleteBuffers(MUSIC_BUFFERS, Music.Buffers);
  if (Music.MusicSourceReady) alDeleteSources(1, &Music.Source);
  std::fill(Music.Buffers, Music.Buffers + MUSIC_BUFFERS, 0u);
  Music.Source = 0;
  Music.BuffersReady = 0;
  Music.MusicSourceReady = 0;
  FreeMem(Music.Pcm);
  Music.Pcm = nullptr;
  Music.PcmChannels = 0;
  AppliedMusicVolume = -1;
}

// Cheap to call every frame: the source is touched only when the volume has changed since it was
// last applied.
void Music_ApplyVolume() {
  if (MusicVolume == AppliedMusicVolume) return;
  if (Music.MusicSourceReady) alSourcef(Music.Source, AL_GAIN, GainOf(MusicVolume));
  AppliedMusicVolume = MusicVolume;
}

void Music_SetVolume(int volume) {
  MusicVolume = volume;
  if (Music.MusicSourceReady) alSourcef(Music.Source, AL_GAIN, GainOf(MusicVolume));
  AppliedMusicVolume = MusicVolume;
}

// Uploads frames of the PCM buffer into a buffer and queues it; false when
// OpenAL refuses them.
static bool Queue(ALuint buffer, int frames) {
  alGetError();
  // The size is in bytes: a full stereo chunk is 22050 * 2 * 2 = 88200. OpenAL copies the data, so
  // Pcm is free for the next chunk on return.
  alBufferData(buffer, Music.AlFormat, Music.Pcm, frames * Music.OutChannels * 2, Music.SampleRate);
  if (alGetError() != AL_NO_ERROR) return false;
  alSourceQueueBuffers(Music.Source, 1, &buffer);
  return alGetError() == AL_NO_ERROR;
}

void Music_PlayTrack(int track, int loop) {
  Music_InitIfNeeded();
  if (!Music.MusicSourceReady) return;
  Detach();
  Music_CloseDecoder();
  char name[64];
  TrackName(track, name, sizeof name);
  if (!Music_OpenTrack(name, loop)) return;
  int queued = 0;
  // A short track may fill fewer than four buffers. At 44100 Hz a full buffer lasts half a second,
  // so four give Music_Update two seconds of slack.
  for (int b = 0; b < MUSIC_BUFFERS; b++) {
    int frames = Music_DecodeChunk();
    if (frames < 1 || !Queue(Music.Buffers[b], frames)) break;
    queued++;
  }
  if (!queued) {
    Music_CloseDecoder();
    return;
  }
  // Set only now, since Music_CloseDecoder, which opening a track also calls, clears it.
  MusicPlaying = 1;
  alSourcePlay(Music.Source);
  // Applied directly because Music_ApplyVolume skips a volume it has already recorded, even one
  // recorded before the source existed.
  alSourcef(Music.Source, AL_GAIN, GainOf(MusicVolume));
}

void Music_PlayTrackOnce(int track) { Music_PlayTrack(track, 0); }
void Music_PlayTrackLooped(int track) { Music_PlayTrack(track, 1); }

void Music_Update() {
  if (!MusicPlaying || !Music.MusicSourceReady) return;
  ALint processed = 0;
  alGetSourcei(Music.Source, AL_BUFFERS_PROCESSED, &processed);
  for (; processed > 0; processed--) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(Music.Source, 1, &buffer);
    int frames = Music_DecodeChunk();
    // With no frames left the buffer stays off the queue, so the queue shrinks as the track's tail
    // plays out.
    if (frames > 0) Queue(buffer, frames);
  }
  ALint queued = 0, state = AL_STOPPED;
  alGetSourcei(Music.Source, AL_BUFFERS_QUEUED, &queued);
  alGetSourcei(Music.Source, AL_SOURCE_STATE, &state);
  // A source that used up its queue before this update has stopped by itself and needs starting
  // again. A paused one is left alone.
  if (queued > 0 && state != AL_PLAYING && state != AL_PAUSED) alSourcePlay(Music.Source);
  if (queued == 0) Music_CloseDecoder();
}

// ----------------------------------------------------------------- decoder

int Music_OpenTrack(const char* name, int loop) {
  Music_CloseDecoder();
  if (!FfmpegInput_Open(&Music.Input, name, FILELOC_DATA)) return 0;
  AVFormatContext* format = Music.Input.Format;
  // Takes the first audio stream; the loop relies on Music_CloseDecoder having reset StreamIndex
  // to -1.
  for (unsigned i = 0; i < format->nb_streams && Music.StreamIndex < 0; i++)
    if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) Music.StreamIndex = (int)i;
  const AVCodec* codec =
      Music.StreamIndex < 0 ? nullptr : avcodec_find_decoder(format->streams[Music.StreamIndex]->codecpar->codec_id);
  if (codec) Music.Decoder = avcodec_alloc_context3(codec);
  if (!Music.Decoder ||
      avcodec_parameters_to_context(Music.Decoder, format->streams[Music.StreamIndex]->codecpar) < 0 ||
      avcodec_open2(Music.Decoder, codec, nullptr) < 0) {
    Music_CloseDecoder();
    return 0;
  }
  Music.Channels = Music.Decoder->ch_layout.nb_channels;
  Music.SampleRate = Music.Decoder->sample_rate;
  Music.SampleFormat = Music.Decoder->sample_fmt;
  Music.Packet = av_packet_alloc();
  Music.Frame = av_frame_alloc();
  if (Music.Channels < 1 || Music.SampleRate < 1 || !Music.Packet || !Music.Frame) {
    Music_CloseDecoder();
    return 0;
  }
  // A track of more channels than stereo plays its first two as stereo.
  Music.OutChannels = Music.Channels == 1 ? 1 : 2;
  Music.AlFormat = Music.OutChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  // The PCM buffer outlives the decoder and is replaced only when the output channel count
  // changes.
  if (!Music.Pcm || Music.PcmChannels != Music.OutChannels) {
    FreeMem(Music.Pcm);
    Music.Pcm = (int16_t*)AllocMem((size_t)Music.OutChannels * MUSIC_CHUNK_FRAMES * sizeof(int16_t));
    Music.PcmChannels = Music.Pcm ? Music.OutChannels : 0;
    if (!Music.Pcm) {
      Music_CloseDecoder();
      return 0;
    }
  }
  Music.Loop = loop;
  Music.FrameInHand = 0;
  Music.FrameOffset = 0;
  Music.Draining = 0;
  Music.HeardSinceRewind = 0;
  return 1;
}

// Also cleans up after a half-finished opening: FFmpeg's free functions accept null and null the
// pointer they are given. Pcm and the OpenAL queue are untouched.
void Music_CloseDecoder() {
  av_frame_free(&Music.Frame);
  av_packet_free(&Music.Packet);
  avcodec_free_context(&Music.Decoder);
  FfmpegInput_Close(&Music.Input);
  Music.StreamIndex = -1;
  Music.FrameInHand = 0;
  Music.FrameOffset = 0;
  Music.Draining = 0;
  MusicPlaying = 0;
}

int Music_Rewind() {
  if (!Music.Decoder || Music.StreamIndex < 0) return 0;
  if (av_seek_frame(Music.Input.Format, Music.StreamIndex, 0, AVSEEK_FLAG_BACKWARD) < 0) return 0;
  // Drops what the decoder still holds and ends its draining state, in which it would accept no
  // more packets.
  avcodec_flush_buffers(Music.Decoder);
  if (Music.FrameInHand) av_frame_unref(Music.Frame);
  Music.FrameInHand = 0;
  Music.FrameOffset = 0;
  Music.Draining = 0;
  Music.HeardSinceRewind = 0;
  return 1;
}

// A looping track starts again from the top, unless nothing was heard since
// it last did: a track that yields no sound would otherwise be rewound for ever.
static bool LoopAgain() { return Music.Loop && Music.HeardSinceRewind && Music_Rewind(); }

// Gives the decoder its next packet, or the end-of-input mark; false when
// the track has nothing more to give.
static bool Feed() {
  for (;;) {
    int r = av_read_frame(Music.Input.Format, Music.Packet);
    if (r >= 0) {
      if (Music.Packet->stream_index != Music.StreamIndex) {
        av_packet_unref(Music.Packet);
        continue;
      }
      r = avcodec_send_packet(Music.Decoder, Music.Packet);
      av_packet_unref(Music.Packet);
      return r >= 0 || r == AVERROR(EAGAIN);
    }
    if (LoopAgain()) return true;
    // The end mark is sent once; after that the decoder only hands out the frames it has left.
    if (Music.Draining) return false;
    Music.Draining = 1;
    return avcodec_send_packet(Music.Decoder, nullptr) >= 0;
  }
}

int16_t Music_FloatToS16(float sample) {
  // NaN passes through clamp, and converting it to an integer is undefined.
  if (std::isnan(sample)) return 0;
  return (int16_t)(std::clamp(sample, -1.0f, 1.0f) * 32767.0f);
}

// Converts n frames of the frame in hand from its offset into the PCM buffer at frame out.
static void Convert(const AVFrame* f, int n, int out) {
  const int channels = f->ch_layout.nb_channels;
  int16_t* to = Music.Pcm + (size_t)out * Music.OutChannels;
  for (int i = 0; i < n; i++) {
    const int at = Music.FrameOffset + i;
    for (int c = 0; c < Music.OutChannels; c++) {
      // A mono frame in a stereo stream feeds both sides.
      const int from = c < channels ? c : 0;
      int16_t v = 0;
      switch (f->format) {
        case AV_SAMPLE_FMT_FLTP: v = Music_FloatToS16(((const float*)f->extended_data[from])[at]); break;
        case AV_SAMPLE_FMT_S16P: v = ((const int16_t*)f->extended_data[from])[at]; break;
        // Interleaved samples step by the frame's own channel count, not OutChannels: the right
        // sample of stereo frame 10 is at 10 * 2 + 1 = 21.
        case AV_SAMPLE_FMT_S16: v = ((const int16_t*)f->data[0])[(size_t)at * channels + from]; break;
        default: break;  // other sample formats play as silence
      }
      to[(size_t)i * Music.OutChannels + c] = v;
    }
  }
}

// Returns the frames written to Pcm; fewer than MUSIC_CHUNK_FRAMES means the track ended or
// decoding failed partway.
int Music_DecodeChunk() {
  if (!Music.Decoder || !Music.Pcm) return 0;
  int filled = 0;
  while (filled < MUSIC_CHUNK_FRAMES) {
    if (!Music.FrameInHand) {
      int r = avcodec_receive_frame(Music.Decoder, Music.Frame);
      if (r == AVERROR(EAGAIN)) {
        if (!Feed()) break;
        continue;
      }
      if (r == AVERROR_EOF) {
        // Reached after draining, for instance when a short looping track gave its first sound
        // only then.
        if (LoopAgain()) continue;
        break;
      }
      if (r < 0) break;
      if (Music.Frame->nb_samples <= 0 || Music.Frame->ch_layout.nb_channels < 1) {
        av_frame_unref(Music.Frame);
        continue;
      }
      Music.FrameInHand = 1;
      Music.FrameOffset = 0;
    }
    // With 1024-sample frames, 21 fill 21504 places and the 22nd gives 546; its other 478 wait in
    // hand for the next call.
    int n = std::min(Music.Frame->nb_samples - Music.FrameOffset, MUSIC_CHUNK_FRAMES - filled);
    Convert(Music.Frame, n, filled);
    filled += n;
    Music.FrameOffset += n;
    Music.HeardSinceRewind = 1;
    if (Music.FrameOffset >= Music.Frame->nb_samples) {
      av_frame_unref(Music.Frame);
      Music.FrameInHand = 0;
      Music.FrameOffset = 0;
    }
  }
  return filled;
}
