/*
 * Loads and saves sprite data: platform sprites with their actions, and the chunks that describe
 * centres, scales, extents and sizes. A platform sprite walks its own payload and builds its
 * children directly, while the leaf chunks are filled from a payload reader. The frames of an
 * action lie in one flat list, whose length follows from three counts; these are checked against
 * the bytes left before anything is read, and Frame turns three indices back into a position.
 */
#include "chunkfile/spritechunks.h"

#include <cstring>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/leaf_fields.h"

// The container loop's checks over the payload, without the registry.
void Platform_Sprite_Chunk::ReadActions(const char* raw) {
  const char* payload = raw + ChunkHeaderSize;
  // The length comes from the chunk's own size field, so raw must really hold that many bytes; the
  // checks below only keep the children inside it.
  int64_t length = int64_t(RawChunkSize(raw)) - ChunkHeaderSize;
  int64_t cursor = 0;
  while (cursor < length) {
    if (length - cursor < ChunkHeaderSize) {
      MarkCurrentFileMalformed();
      return;
    }
    int64_t c = RawChunkSize(payload + cursor);
    // The lower bound also keeps the loop moving: a size of 0 would leave cursor where it is for
    // ever. Children made before a bad one stay attached.
    if (c < ChunkHeaderSize || c > length - cursor) {
      MarkCurrentFileMalformed();
      return;
    }
    const char* child = payload + cursor;
    CreateChildOfSize(c, [&]() -> Chunk* {
      // The tag is the first 8 bytes of the child and is compared by length, as it has no NUL
      // after it to rely on.
      return std::memcmp(child, "SPRACTIO", 8) == 0 ? CreateFromPayload<Sprite_Action_Chunk>(this, child)
                                                     : MakeRawChunk(this, child);
    });
    cursor += c;
  }
}

template <class T>
static Chunk* CreatePlatformSprite(Chunk_With_Children* parent, const char* raw) {
  // The nothrow form gives null when memory runs out, and that null is passed on to the caller.
  T* chunk = new (std::nothrow) T(parent);
  if (chunk) chunk->ReadActions(raw);
  return chunk;
}

void Sprite_Action_Chunk::ReadPayload(PayloadReader& r) {
  action = r.Int32();
  directions = r.Int32();
  pictures = r.Int32();
  frame_count = r.Int32();
  flags = r.Int32();
  frame_time = r.Int32();
  if (!r.Ok()) return;
  const int64_t recordBytes = SpriteFrameWords * 4;
  // The counts are tested by division so that no product can overflow. With 440 bytes left there
  // is room for 10 records: 2 directions, 5 pictures and 1 frame pass, but 2 frames fail because
  // 10 > 10 / 2. A zero count skips its division and leads to an empty list.
  int64_t most = r.Remaining() / recordBytes;
  if (directions < 0 || pictures < 0 || frame_count < 0 ||
      (pictures && directions > most / pictures) ||
      (frame_count && int64_t(directions) * pictures > most / frame_count)) {
    r.Fail();
    return;
  }
  int64_t n = int64_t(directions) * pictures * frame_count * SpriteFrameWords;
  ReadInt32List(r, frames, int32_t(n));
}

void Sprite_Action_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(action);
  w.Int32(directions);
  w.Int32(pictures);
  w.Int32(frame_count);
  w.Int32(flags);
  w.Int32(frame_time);
  WriteInt32List(w, frames);
}

const int32_t* Sprite_Action_Chunk::Frame(int i, int j, int k) const {
  if (i < 0 || j < 0 || k < 0 || i >= directions || j >= pictures || k >= frame_count) return nullptr;
  // Frames vary fastest, then pictures, then directions. With 2 directions, 3 pictures and 4
  // frames, Frame(1, 2, 3) is record (1 * 3 + 2) * 4 + 3 = 23, at word 253 of 264.
  size_t at = ((size_t(i) * size_t(pictures) + size_t(j)) * size_t(frame_count) + size_t(k)) * SpriteFrameWords;
  // The counts are public and can be changed apart from the list, so the end of the record is
  // checked against the real size too.
  return at + SpriteFrameWords <= frames.size() ? &frames[at] : nullptr;
}

void Sprite_Bitmap_Centre_Chunk::ReadPayload(PayloadReader& r) {
  int32_t n = r.Count(16);
  ReadInt32List(r, centres, n * 4);
  value = r.Int32();
}

void Sprite_Bitmap_Centre_Chunk::WritePayload(PayloadWriter& w) const {
  // Keep centres a multiple of four long: the count is in whole records, while the list is written
  // in full.
  w.Int32(int32_t(centres.size() / 4));
  WriteInt32List(w, centres);
  w.Int32(value);
}

void Sprite_Bitmap_Scale_Chunk::ReadPayload(PayloadReader& r) { ReadCountedInt32s(r, scales); }

void Sprite_Bitmap_Scale_Chunk::WritePayload(PayloadWriter& w) const { WriteCountedInt32s(w, scales); }

float Sprite_Bitmap_Scale_Chunk::Scale(int i) const {
  if (i < 0 || size_t(i) >= scales.size()) return 0;
  float f;
  // Copying the bits avoids reading an int32 through a float pointer; the word 0x3F800000 gives
  // 1.0. An index out of range has already returned 0.
  std::memcpy(&f, &scales[size_t(i)], 4);
  return f;
}

void Sprite_Extent_Chunk::ReadPayload(PayloadReader& r) {
  minx = r.Double();
  maxx = r.Double();
  miny = r.Double();
  maxy = r.Double();
  ReadInt32s(r, values, 2);
}

void Sprite_Extent_Chunk::WritePayload(PayloadWriter& w) const {
  w.Double(minx);
  w.Double(maxx);
  w.Double(miny);
  w.Double(maxy);
  WriteInt32s(w, values, 2);
}

void Sprite_Size_Chunk::ReadPayload(PayloadReader& r) {
  scale = r.Double();
  half_height = r.Double();
  half_width = r.Double();
  radius = r.Int32();
  flags = r.Int32();
}

void Sprite_Size_Chunk::WritePayload(PayloadWriter& w) const {
  w.Double(scale);
  w.Double(half_height);
  w.Double(half_width);
  w.Int32(radius);
  w.Int32(flags);
}

void RegisterSpriteChunkCreators() {
  RegisterChunkCreator("SPRIHEAD", nullptr, CreateContainerFromData<Sprite_Header_Chunk>);
  RegisterChunkCreator("SPRITEPC", "SPRIHEAD", CreatePlatformSprite<PC_Sprite_Chunk>);
  RegisterChunkCreator("SPRITEPS", "SPRIHEAD", CreatePlatformSprite<Playstation_Sprite_Chunk>);
  RegisterChunkCreator("SPRITESA", "SPRIHEAD", CreatePlatformSprite<Saturn_Sprite_Chunk>);
  RegisterChunkCreator("SPRACTIO", nullptr, CreateFromPayload<Sprite_Action_Chunk>);
  RegisterChunkCreator("SPRBMPCE", nullptr, CreateFromPayload<Sprite_Bitmap_Centre_Chunk>);
  RegisterChunkCreator("SPRBMPSC", nullptr, CreateFromPayload<Sprite_Bitmap_Scale_Chunk>);
  RegisterChunkCreator("SPREXTEN", nullptr, CreateFromPayload<Sprite_Extent_Chunk>);
  RegisterChunkCreator("SPRISIZE", nullptr, CreateFromPayload<Sprite_Size_Chunk>);
  RegisterChunkCreator("SPRITVER", nullptr, CreateFromPayload<Sprite_Version_Number_Chunk>);
}
