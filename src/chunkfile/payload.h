#pragma once
// The payload cursor and the size computation shared by every leaf chunk.
//
// Reading: a PayloadReader walks one chunk's payload (little-endian int32,
// uint16, float, double, 8-byte names, padded texts, raw bytes, counts of
// records). Every read is checked against the bytes left; the first read
// that does not fit fails the reader for good, answers zeros, and moves
// nothing. A creator reads all its fields, then asks ReadExactly(): a
// malformed payload, or one with bytes left after its fields (which a
// write would drop), never reaches the chunk's fields, and
// CreateFromPayload keeps it as a raw chunk (written back unchanged) with a
// dx_error.log line.
//
// Writing: a leaf class describes its payload once, in WritePayload, through
// a PayloadWriter. Payload_Chunk runs that description twice, first with a
// counting writer (ComputeSize) and then with one that stores the bytes
// (FillBuffer), so a chunk's size and its bytes cannot disagree. The storing
// writer is bounded by the size the counting pass produced.
//
// Pad rules: the usual padded text takes PaddedTextLength(n) bytes for n
// characters: the text, its NUL, and zero bytes up to the next multiple of
// four (n + 1 rounded up to 4). Classes with a pad rule of their own write
// the text with TextUnpadded and pad with ZerosTo/PadTo. Pad bytes are
// always written as zeros.
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "chunkfile/chunk.h"

constexpr int64_t PaddedTextLength(int64_t n) { return (n + 4) & ~int64_t(3); }
constexpr int64_t RoundUp4(int64_t n) { return (n + 3) & ~int64_t(3); }

// Little-endian fields at p, for records taken whole (PayloadReader::Take).
inline uint32_t LoadUInt32(const char* p) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
inline int32_t LoadInt32(const char* p) { return int32_t(LoadUInt32(p)); }
inline float LoadFloat(const char* p) {
  uint32_t u = LoadUInt32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

class PayloadReader {
 public:
  PayloadReader(const char* data, int64_t length) : base(data), len(length < 0 ? 0 : length) {}
  // Over the payload of a raw chunk whose size was checked by its container.
  explicit PayloadReader(const char* raw)
      : PayloadReader(raw + ChunkHeaderSize, int64_t(RawChunkSize(raw)) - ChunkHeaderSize) {}

  bool Ok() const { return ok; }
  // Every read fitted and the payload was used up to its last byte.
  bool ReadExactly() const { return ok && pos == len; }
  void Fail() { ok = false; }
  int64_t Offset() const { return pos; }
  int64_t Remaining() const { return ok ? len - pos : 0; }
  bool AtEnd() const { return pos == len; }

  int32_t Int32() { return int32_t(UInt32()); }
  // Taken straight from the payload: a level's load reads millions.
  uint32_t UInt32() {
    if (!Need(4)) return 0;
    uint32_t v = LoadUInt32(base + pos);
    pos += 4;
    return v;
  }
  uint16_t UInt16() {
    unsigned char b[2] = {};
    Bytes(b, 2);
    return uint16_t(b[0] | b[1] << 8);
  }
  int16_t Int16() { return int16_t(UInt16()); }
  float Float() {
    uint32_t u = UInt32();
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  double Double() {
    uint64_t lo = UInt32();
    uint64_t hi = UInt32();
    uint64_t u = lo | hi << 32;
    double d;
    std::memcpy(&d, &u, 8);
    return d;
  }
  // n bytes into out (zeros on failure).
  void Bytes(void* out, int64_t n) {
    if (!Need(n)) {
      if (n > 0) std::memset(out, 0, size_t(n));
      return;
    }
    std::memcpy(out, base + pos, size_t(n));
    pos += n;
  }
  void Skip(int64_t n) {
    if (Need(n)) pos += n;
  }
  // The next n bytes in place (the cursor moves past them), or null and
  // the reader failed when they do not fit: a run of fixed-size records
  // checked once and decoded with the Load functions below.
  const char* Take(int64_t n) {
    if (!Need(n)) return nullptr;
    const char* at = base + pos;
    pos += n;
    return at;
  }
  // An 8-byte identifier field, terminated in out.
  void Name8(char out[9]) {
    Bytes(out, 8);
    out[8] = 0;
  }
  // A fixed field of n bytes holding a text of up to n characters
  // (terminated in out, which holds n + 1).
  void FixedText(char* out, int64_t n) {
    Bytes(out, n);
    out[n > 0 ? n : 0] = 0;
    if (n > 0) out[strnlen(out, size_t(n))] = 0;
  }
  // A NUL-terminated text followed by zero pad up to PaddedTextLength; the
  // NUL must lie inside the payload. A text that ends the payload may lack
  // its pad bytes.
  std::string Text() { return std::string(TextView()); }
  // A NUL-terminated text without pad (the cursor stops after the NUL).
  std::string TextUnpadded() { return std::string(TextViewUnpadded()); }
  // The same texts as views into the payload, for fields that copy them
  // where they keep them: no string is made on the way.
  std::string_view TextView() {
    std::string_view s = TextViewUnpadded();
    if (ok) {
      int64_t pad = PaddedTextLength(int64_t(s.size())) - int64_t(s.size()) - 1;
      pos += pad < len - pos ? pad : len - pos;
    }
    return s;
  }
  std::string_view TextViewUnpadded() {
    if (!ok || pos >= len) {
      ok = false;
      return {};
    }
    const void* nul = std::memchr(base + pos, 0, size_t(len - pos));
    if (!nul) {
      ok = false;
      return {};
    }
    int64_t n = static_cast<const char*>(nul) - (base + pos);
    std::string_view s(base + pos, size_t(n));
    pos += n + 1;
    return s;
  }
  // Moves the cursor to the next multiple of 4 counted from `from`
  // (clamped to the end of the payload).
  void AlignFrom(int64_t from) {
    if (!ok) return;
    int64_t to = from + RoundUp4(pos - from);
    pos = to < len ? to : len;
  }
  // A record count: fails unless 0 <= n and n records of recordSize bytes
  // fit in what is left.
  int32_t Count(int64_t recordSize) {
    int32_t n = Int32();
    if (ok && (n < 0 || (recordSize > 0 && n > Remaining() / recordSize))) ok = false;
    return ok ? n : 0;
  }

 private:
  bool Need(int64_t n) {
    if (!ok || n < 0 || n > len - pos) {
      ok = false;
      return false;
    }
    return true;
  }

  const char* base;
  int64_t len;
  int64_t pos = 0;
  bool ok = true;
};

class PayloadWriter {
 public:
  // A counting writer: stores nothing, only adds up sizes.
  PayloadWriter() = default;
  // A storing writer over capacity bytes.
  PayloadWriter(char* out, int64_t capacity) : dst(out), cap(capacity) {}

  int64_t Size() const { return pos; }
  // False when a storing writer was asked to write past its capacity.
  bool Ok() const { return ok; }

  void Int32(int32_t v) { UInt32(uint32_t(v)); }
  void UInt32(uint32_t v) {
    unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Bytes(b, 4);
  }
  void UInt16(uint16_t v) {
    unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
    Bytes(b, 2);
  }
  void Int16(int16_t v) { UInt16(uint16_t(v)); }
  void Float(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    UInt32(u);
  }
  void Double(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    UInt32(uint32_t(u));
    UInt32(uint32_t(u >> 32));
  }
  void Bytes(const void* src, int64_t n) {
    if (n <= 0) return;
    if (dst) {
      if (n > cap - pos) {
        ok = false;
        return;
      }
      std::memcpy(dst + pos, src, size_t(n));
    }
    pos += n;
  }
  void Zeros(int64_t n) {
    if (n <= 0) return;
    if (dst) {
      if (n > cap - pos) {
        ok = false;
        return;
      }
      std::memset(dst + pos, 0, size_t(n));
    }
    pos += n;
  }
  // An 8-byte identifier field, zero-filled after the text.
  void Name8(const char* name) { FixedText(name, 8); }
  // A text in a fixed field of n bytes, zero-filled, unterminated when n long.
  void FixedText(const char* text, int64_t n) {
    int64_t l = text ? int64_t(strnlen(text, size_t(n))) : 0;
    Bytes(text, l);
    Zeros(n - l);
  }
  // Text, NUL and zero pad: PaddedTextLength(length) bytes (null = empty).
  void Text(const char* text) {
    int64_t n = text ? int64_t(std::strlen(text)) : 0;
    Bytes(text, n);
    Zeros(PaddedTextLength(n) - n);
  }
  void Text(const std::string& text) { Text(text.c_str()); }
  // Text and its NUL, no pad.
  void TextUnpadded(const char* text) {
    int64_t n = text ? int64_t(std::strlen(text)) : 0;
    Bytes(text, n);
    Zeros(1);
  }
  // Zero pad up to the next multiple of 4 counted from `from`.
  void AlignFrom(int64_t from) { Zeros(RoundUp4(pos - from) - (pos - from)); }

 private:
  char* dst = nullptr;
  int64_t cap = 0;
  int64_t pos = 0;
  bool ok = true;
};

// Base of every leaf chunk class: the payload is described once, in
// WritePayload, and both the size and the bytes come from it.
class Payload_Chunk : public Chunk {
 public:
  using Chunk::Chunk;

  int64_t ComputeSize() final {
    PayloadWriter counter;
    WritePayload(counter);
    int64_t size = ChunkHeaderSize + counter.Size();
    chunk_size = StoredChunkSize(size);
    return size;
  }
  void FillBuffer(char* out) final {
    FillHeader(out);
    PayloadWriter w(out + ChunkHeaderSize, chunk_size - ChunkHeaderSize);
    WritePayload(w);
  }

 protected:
  virtual void WritePayload(PayloadWriter& w) const = 0;
};

// Keeps a chunk whose payload could not be read as a raw chunk under
// parent and notes it in dx_error.log.
Chunk* KeepMalformedChunkRaw(Chunk_With_Children* parent, const char* raw);

// Builds an empty, unattached T(nullptr) and runs read(chunk, cursor) on
// the payload. A payload that does not read exactly gives a raw chunk
// instead, as does one whose fields cannot be allocated; otherwise
// commit(chunk) runs and the chunk joins parent.
template <class T, class Read, class Commit>
Chunk* CreateReadChunk(Chunk_With_Children* parent, const char* raw, Read read, Commit commit) {
  T* chunk = new (std::nothrow) T(nullptr);
  if (!chunk) return nullptr;
  PayloadReader r(raw);
  try {
    read(*chunk, r);
  } catch (const std::bad_alloc&) {
    r.Fail();
  }
  if (!r.ReadExactly()) {
    delete chunk;
    return KeepMalformedChunkRaw(parent, raw);
  }
  commit(*chunk);
  if (parent) parent->AppendChild(chunk);
  return chunk;
}

// The creator of a leaf class T whose T::ReadPayload fills the chunk from
// the cursor.
template <class T>
Chunk* CreateFromPayload(Chunk_With_Children* parent, const char* raw) {
  return CreateReadChunk<T>(
      parent, raw, [](T& chunk, PayloadReader& r) { chunk.ReadPayload(r); }, [](T&) {});
}
