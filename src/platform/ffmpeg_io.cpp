/*
 * Lets FFmpeg read a container through an open game file. FfmpegInput_Open builds the file, the
 * I/O context and the format context in that order, each resting on the one before.
 * FfmpegInput_Close takes them down in reverse and skips what was never made, so each failure
 * after the file is open can end in it.
 */
#include "platform/ffmpeg_io.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <sys/stat.h>

#include "win95/gamefiles.h"

int FMV_IoRead(void* opaque, uint8_t* buffer, int size) {
  FILE* file = static_cast<FILE*>(opaque);
  if (!file || !buffer || size <= 0) return AVERROR_EOF;
  size_t got = std::fread(buffer, 1, (size_t)size, file);
  // A short read is passed on as it is; FFmpeg does not accept 0 from this callback, so an empty
  // read becomes AVERROR_EOF.
  return got == 0 ? AVERROR_EOF : (int)got;
}

int64_t FMV_IoSeek(void* opaque, int64_t offset, int whence) {
  FILE* file = static_cast<FILE*>(opaque);
  if (!file) return -1;
  if (whence & AVSEEK_SIZE) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0) return -1;
    return (int64_t)st.st_size;
  }
  // FFmpeg may add AVSEEK_FORCE to any of the three; it is no direction.
  whence &= ~AVSEEK_FORCE;
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
  if (fseeko(file, (off_t)offset, whence) != 0) return -1;
  return (int64_t)ftello(file);
}

bool FfmpegInput_Open(FfmpegInput* input, const char* name, int location) {
  // Lets an open input be reused, but the fields must already hold null or live handles.
  FfmpegInput_Close(input);
  if (!name || !name[0]) return false;
  // Damaged files are normal input here; their diagnostics are noise.
  av_log_set_level(AV_LOG_QUIET);

  input->File = GameFile_Open(name, FILEMODE_READONLY, location);
  if (!input->File) return false;
  uint8_t* buffer = static_cast<uint8_t*>(av_malloc(FfmpegIoBufferBytes));
  if (buffer) input->Io = avio_alloc_context(buffer, FfmpegIoBufferBytes, 0, input->File, FMV_IoRead, nullptr, FMV_IoSeek);
  if (!input->Io) {
    // No context owns the buffer yet, so FfmpegInput_Close would not free it.
    av_free(buffer);
    FfmpegInput_Close(input);
    return false;
  }
  AVFormatContext* format = avformat_alloc_context();
  if (!format) {
    FfmpegInput_Close(input);
    return false;
  }
  format->pb = input->Io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // On failure the demuxer frees the format context, not the I/O context.
  if (avformat_open_input(&format, nullptr, nullptr, nullptr) < 0) {
    FfmpegInput_Close(input);
    return false;
  }
  // Stored only on success, so Close never sees a context already freed.
  input->Format = format;
  if (avformat_find_stream_info(format, nullptr) < 0) {
    FfmpegInput_Close(input);
    return false;
  }
  return true;
}

void FfmpegInput_Close(FfmpegInput* input) {
  if (input->Format) avformat_close_input(&input->Format);
  if (input->Io) {
    // Freed through the context because FFmpeg may have replaced the original buffer;
    // avio_context_free leaves it alone.
    av_freep(&input->Io->buffer);
    avio_context_free(&input->Io);
  }
  if (input->File) {
    GameFile_Close(input->File);
    input->File = nullptr;
  }
}
