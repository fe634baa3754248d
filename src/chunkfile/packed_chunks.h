#pragma once
// The top-level chunks of a packed LOF image, unpacked whole into a block
// of several chunks at a time, so the unpacked image never exists whole and
// the unpacker runs over long stretches rather than chunk by chunk.
#include <cstdint>
#include <cstdio>
#include <memory>

struct PackedChunkBlock {
  const char* bytes = nullptr;  // whole chunks back to back
  int64_t length = 0;
};

class PackedChunkStream {
 public:
  // What became of the stream once every block was taken.
  enum Status {
    Sound,          // every top-level chunk unpacked
    BadStructure,   // a top-level chunk's size did not fit the image (the stream itself was sound)
    BrokenStream,   // the stream is malformed (the image fails whole)
    OutOfMemory,    // unpacking memory could not be had (the image fails whole)
    ReadFailed,     // the file could not be read to the stream's end (the image fails whole)
  };

  PackedChunkStream();
  ~PackedChunkStream();
  PackedChunkStream(const PackedChunkStream&) = delete;
  PackedChunkStream& operator=(const PackedChunkStream&) = delete;

  // Starts over image (which must stay in place until Finish); false when
  // it cannot start, Finish then tells why.
  bool Begin(const char* image, int64_t length);
  // The same over an open file of length bytes positioned at the image's
  // start (it must stay open until Finish): the packed bytes are read a
  // window at a time, so they are never held whole either.
  bool Begin(FILE* file, int64_t length);
  // The unpacked image's length (its own header included).
  int64_t ImageLength() const;
  // The next block, valid until the next call; false when there is none left.
  bool Next(PackedChunkBlock& block);
  // The stream's status; the rest of the stream is unpacked (and checked)
  // even when blocks were left untaken.
  Status Finish();

 private:
  struct State;
  bool Start(const char* image, int64_t length, FILE* file);
  std::unique_ptr<State> state;
};
