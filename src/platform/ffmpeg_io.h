#pragma once
// FFmpeg's demuxer reading a game file through the game-file layer.
//
// Movies and music open their files by game-file name (the layer's
// location rules and case retries apply) and hand FFmpeg a custom I/O
// context over the open file, so the container is recognised by its bytes,
// never by its name: FfmpegInput_Open opens the file, allocates the
// 32768-byte I/O buffer and the I/O context (read-only, with FMV_IoRead and
// FMV_IoSeek), attaches it to a new format context flagged as custom I/O,
// opens the input without a file name and reads the stream information.
// FfmpegInput_Close releases all of it and is safe on a closed or
// half-opened input. FFmpeg's own log stays quiet.
#include <cstdint>
#include <cstdio>

struct AVIOContext;
struct AVFormatContext;

struct FfmpegInput {
  FILE* File = nullptr;
  AVIOContext* Io = nullptr;          // owns its buffer
  AVFormatContext* Format = nullptr;  // open and probed while the input is open
};

constexpr int FfmpegIoBufferBytes = 32768;

// Opens the game file name (read-only, at the location) and the demuxer
// over it; false, with everything released, when the file is missing or
// its bytes are no container FFmpeg reads.
bool FfmpegInput_Open(FfmpegInput* input, const char* name, int location);
void FfmpegInput_Close(FfmpegInput* input);

// The callbacks of the I/O context; opaque is the FILE*.
// Reads up to size bytes; AVERROR_EOF when nothing could be read.
int FMV_IoRead(void* opaque, uint8_t* buffer, int size);
// whence AVSEEK_SIZE answers the file's length and leaves the position
// alone; else SEEK_SET, SEEK_CUR or SEEK_END (FFmpeg's AVSEEK_FORCE bit
// ignored) and the new position. -1 on failure or another whence.
int64_t FMV_IoSeek(void* opaque, int64_t offset, int whence);
