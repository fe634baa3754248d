#pragma once
// Sprites: a header container with one platform sprite chunk (whose actions
// are read without the registry) and the sprite's description chunks.
#include <cstdint>
#include <vector>

#include "chunkfile/chunk.h"
#include "chunkfile/payload.h"

class Sprite_Header_Chunk : public Chunk_With_Children {
 public:
  explicit Sprite_Header_Chunk(Chunk_With_Children* parent) : Chunk_With_Children(parent, "SPRIHEAD") {}
};

// SPRITEPC, SPRITEPS, SPRITESA: SPRACTIO children become actions, any other
// child stays raw.
class Platform_Sprite_Chunk : public Chunk_With_Children {
 public:
  using Chunk_With_Children::Chunk_With_Children;
  void ReadActions(const char* raw);
};

class PC_Sprite_Chunk : public Platform_Sprite_Chunk {
 public:
  explicit PC_Sprite_Chunk(Chunk_With_Children* parent) : Platform_Sprite_Chunk(parent, "SPRITEPC") {}
};

class Playstation_Sprite_Chunk : public Platform_Sprite_Chunk {
 public:
  explicit Playstation_Sprite_Chunk(Chunk_With_Children* parent) : Platform_Sprite_Chunk(parent, "SPRITEPS") {}
};

class Saturn_Sprite_Chunk : public Platform_Sprite_Chunk {
 public:
  explicit Saturn_Sprite_Chunk(Chunk_With_Children* parent) : Platform_Sprite_Chunk(parent, "SPRITESA") {}
};

constexpr int SpriteFrameWords = 11;  // bitmap number, centre x, y, four corners' u, v

// SPRACTIO: one animation action: a directions x b pictures x c frames.
class Sprite_Action_Chunk : public Payload_Chunk {
 public:
  explicit Sprite_Action_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "SPRACTIO") {}
  void ReadPayload(PayloadReader& r);
  // The frame record (SpriteFrameWords values) of direction i, picture j, frame k.
  const int32_t* Frame(int i, int j, int k) const;

  int32_t action = 0;
  int32_t directions = 0, pictures = 0, frame_count = 0;
  int32_t flags = 0;  // bit 0: mirror
  int32_t frame_time = 0;
  std::vector<int32_t> frames;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Sprite_Bitmap_Centre_Chunk : public Payload_Chunk {
 public:
  explicit Sprite_Bitmap_Centre_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "SPRBMPCE") {}
  void ReadPayload(PayloadReader& r);

  std::vector<int32_t> centres;  // n records of four values
  int32_t value = 0;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Sprite_Bitmap_Scale_Chunk : public Payload_Chunk {
 public:
  explicit Sprite_Bitmap_Scale_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "SPRBMPSC") {}
  void ReadPayload(PayloadReader& r);
  // The scale of bitmap i as a float (the word's bits).
  float Scale(int i) const;

  std::vector<int32_t> scales;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Sprite_Extent_Chunk : public Payload_Chunk {
 public:
  explicit Sprite_Extent_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "SPREXTEN") {}
  void ReadPayload(PayloadReader& r);

  double minx = 0, maxx = 0, miny = 0, maxy = 0;
  int32_t values[2] = {};

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Sprite_Size_Chunk : public Payload_Chunk {
 public:
  explicit Sprite_Size_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "SPRISIZE") {}
  void ReadPayload(PayloadReader& r);

  double scale = 0;
  double half_height = 0, half_width = 0;
  int32_t radius = 0;
  int32_t flags = 0;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Sprite_Version_Number_Chunk : public Payload_Chunk {
 public:
  explicit Sprite_Version_Number_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "SPRITVER") {}
  void ReadPayload(PayloadReader& r) { version = r.Int32(); }

  int32_t version = 0;

 protected:
  void WritePayload(PayloadWriter& w) const override { w.Int32(version); }
};

void RegisterSpriteChunkCreators();
