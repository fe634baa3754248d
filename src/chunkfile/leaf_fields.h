#pragma once
// Field helpers shared by the leaf chunk classes: runs of int32 values and
// counted int32 lists, read through the payload cursor and written through
// the payload writer.
#include <cstdint>
#include <vector>

#include "chunkfile/payload.h"
#include "chunkfile/shapechunks.h"

// A reader may hold a payload's records in memory in wider form (a short
// record padded to a full stride, say), but in at most this many times the
// payload's own bytes, so that a few bytes on file never ask for gigabytes.
constexpr int64_t MaxPayloadWidening = 8;

// Fails r unless count records of bytesEach bytes in memory stay within
// MaxPayloadWidening times r's payload; answers r.Ok().
inline bool WidenedFits(PayloadReader& r, int64_t count, int64_t bytesEach) {
  int64_t payload = r.Offset() + r.Remaining();
  if (count < 0 || bytesEach < 0 || (bytesEach > 0 && count > MaxPayloadWidening * payload / bytesEach)) r.Fail();
  return r.Ok();
}

inline void ReadInt32s(PayloadReader& r, int32_t* v, int n) {
  for (int i = 0; i < n; ++i) v[i] = r.Int32();
}

inline void WriteInt32s(PayloadWriter& w, const int32_t* v, int n) {
  for (int i = 0; i < n; ++i) w.Int32(v[i]);
}

// A count, then that many int32 values; the count must fit the payload.
inline void ReadCountedInt32s(PayloadReader& r, std::vector<int32_t>& v) {
  int32_t n = r.Count(4);
  v.resize(size_t(n));
  for (int32_t& x : v) x = r.Int32();
}

inline void WriteCountedInt32s(PayloadWriter& w, const std::vector<int32_t>& v) {
  w.Int32(int32_t(v.size()));
  for (int32_t x : v) w.Int32(x);
}

// n values already counted (the count was read elsewhere).
inline void ReadInt32List(PayloadReader& r, std::vector<int32_t>& v, int32_t n) {
  v.assign(size_t(n > 0 ? n : 0), 0);
  for (int32_t& x : v) x = r.Int32();
}

inline void WriteInt32List(PayloadWriter& w, const std::vector<int32_t>& v) {
  for (int32_t x : v) w.Int32(x);
}

inline void ReadVector(PayloadReader& r, ChunkVector& v) {
  v.x = r.Int32();
  v.y = r.Int32();
  v.z = r.Int32();
}

inline void WriteVector(PayloadWriter& w, const ChunkVector& v) {
  w.Int32(v.x);
  w.Int32(v.y);
  w.Int32(v.z);
}
