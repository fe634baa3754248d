#pragma once
// The main shape list and the level image table.
#include <cstdint>

struct shapeheader;
struct RenderTexture;

extern shapeheader** MainShapeList;
extern int MainShapeListCapacity;

// One loaded level image; textured polygons name it by its index.
struct LevelImageRecord {
  int32_t Width;
  uint8_t* PixelMemory;    // one byte a texel, rows of Width bytes; owned
  RenderTexture* Surface;  // for software drawing; owned
  RenderTexture* Texture;  // for the renderer; owned
  int32_t TextureValid;    // cleared when the texture is released
  void* Handle;            // from the image loader, or null
  char FileName[132];      // resolved path, compared ignoring case
  int32_t Height;
};

constexpr int MaxLevelImages = 400;
// The records in use, by image number.
extern LevelImageRecord* LevelImages[MaxLevelImages];
extern int NumLevelImages;

// Creates the list once (750 slots, 14 built-in shapes); answers 14, the
// first slot for loaded shapes.
int ShapeList_Init();
void ReleaseLevelImages();
