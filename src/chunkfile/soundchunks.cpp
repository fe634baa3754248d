/*
 * Loads and saves indexed sounds and sounds placed in the level. Both are flat records read and
 * written in the same field order. A placed sound is the special case: its two names are stored
 * back to back without padding of their own, and one shared size formula tells the reader how many
 * zeros to skip and the writer how many to add.
 */
#include "chunkfile/soundchunks.h"

#include <algorithm>
#include <cstring>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/leaf_fields.h"
#include "chunkfile/shapelinks.h"

void Indexed_Sound_Chunk::ReadPayload(PayloadReader& r) {
  index = r.Int32();
  file_name = r.Text();
  inner_range = r.Int32();
  outer_range = r.Int32();
  ReadInt32s(r, values, 2);
  flags = r.Int32();
  ReadCountedInt32s(r, extra);
}

void Indexed_Sound_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(index);
  w.Text(file_name);
  w.Int32(inner_range);
  w.Int32(outer_range);
  WriteInt32s(w, values, 2);
  w.Int32(flags);
  WriteCountedInt32s(w, extra);
}

// The two texts and their NULs, then zeros up to
// ((a + b + 53) rounded down to 4) + 4 bytes of chunk (b counted as 1 when
// there is no sound name).
static int64_t SoundObjectTextBytes(int64_t a, int64_t b) {
  // Names of 5 and 3 characters sum to 61, round down to 60 and give a 64-byte chunk; with no
  // sound name the sum is 59 and the chunk 60 bytes. The 40 taken off below is the ten int32
  // fields stored before the texts.
  int64_t size = ((a + (b ? b : 1) + 53) & ~int64_t(3)) + 4;
  return size - ChunkHeaderSize - 40;
}

void Sound_Object_Chunk::ReadPayload(PayloadReader& r) {
  x = r.Int32();
  y = r.Int32();
  z = r.Int32();
  inner_range = r.Int32();
  outer_range = r.Int32();
  max_volume = r.Int32();
  pitch = r.Int32();
  flags = r.Int32();
  ReadInt32s(r, values, 2);
  int64_t start = r.Offset();
  object_name = r.TextUnpadded();
  sound_name = r.TextUnpadded();
  if (r.Ok()) {
    int64_t pad = SoundObjectTextBytes(int64_t(object_name.size()), int64_t(sound_name.size())) - (r.Offset() - start);
    // The minimum lets a chunk that ends before its full padding still load.
    r.Skip(std::min(pad, r.Remaining()));
  }
}

void Sound_Object_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(x);
  w.Int32(y);
  w.Int32(z);
  w.Int32(inner_range);
  w.Int32(outer_range);
  w.Int32(max_volume);
  w.Int32(pitch);
  w.Int32(flags);
  WriteInt32s(w, values, 2);
  w.TextUnpadded(object_name.c_str());
  w.TextUnpadded(sound_name.c_str());
  int64_t a = int64_t(object_name.size()), b = int64_t(sound_name.size());
  // The two + 1 terms are the NULs already written with the texts, so only the padding is left to
  // add.
  w.Zeros(SoundObjectTextBytes(a, b) - (a + 1) - (b + 1));
}

void Sound_Object_Chunk::ComputeObjectId(uint8_t out[8]) const { ObjectIdFromText(object_name, out); }

void RegisterSoundChunkCreators() {
  RegisterChunkCreator("INDSOUND", nullptr, CreateFromPayload<Indexed_Sound_Chunk>);
  RegisterChunkCreator("SOUNDOB2", nullptr, CreateFromPayload<Sound_Object_Chunk>);
  RegisterChunkCreator("SOUNDEXD", nullptr, CreateContainerFromData<Sound_Object_Extra_Data_Chunk>);
  RegisterChunkCreator("SOUNDNAM", nullptr, CreateFromPayload<Sound_Object_Extra_Name_Chunk>);
}
