#pragma once
// The main shape list, the shape-name tables and the level image table.
#include <cstdint>

#include "win95/list_template.h"

struct shapeheader;
struct RenderTexture;
struct ShapeInMSL;
struct Shape_Fragment_Type;

// ---- main shape list --------------------------------------------------------------

extern shapeheader** MainShapeList;
extern int MainShapeListCapacity;

constexpr int ShapeListInitialSlots = 750;
constexpr int ShapeListGrowth = 50;
constexpr int ShapeListBuiltInSlots = 14;
// Exit status when the list cannot be had or grown.
constexpr int ShapeListExitStatus = 476003;

// Creates the list once (750 slots, 14 built-in shapes); answers 14, the
// first slot for loaded shapes.
int ShapeList_Init();
// Grows the list by 50 empty slots; ends the program when memory runs out.
void ShapeList_Grow();
// GetShapeListEntry (platform/debugtext.h) reads a slot with its bounds checked.
// Frees the list, so the next ShapeList_Init builds it afresh (tests).
void ShapeList_Reset();

// ---- shape-name tables ---------------------------------------------------------------

constexpr int ShapeTableBuckets = 64;
// Named shapes by slot index, by name (case-insensitive) and by shape
// address; the loader fills and empties them.
extern List<ShapeInMSL*> ShapeTableByIndex[ShapeTableBuckets];
extern List<ShapeInMSL*> ShapeTableByName[ShapeTableBuckets];
extern List<ShapeInMSL*> ShapeTableByPointer[ShapeTableBuckets];
extern List<Shape_Fragment_Type*> FragmentTypeList;
extern List<ShapeInMSL*> ShapeInMSLList;

int ShapeTable_IndexBucket(int index);
// The sum of the name's upper-cased bytes, & 63.
int ShapeTable_NameBucket(const char* name);
// The address folded to 6 bits.
int ShapeTable_PointerBucket(const void* shape);

// ---- level image table -------------------------------------------------------------

// One loaded level image; textured polygons name it by its index.
struct LevelImageRecord {
  int32_t Width;
  uint8_t* PixelMemory;    // one byte a texel (0 transparent), rows of Width bytes; owned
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

// The low half of a colour word whose image could not be loaded: outside the
// table, so it names no image.
constexpr int32_t MissingImageIndex = 0xFFFF;

// The index of the first record whose file name equals name ignoring case, or -1.
int FindLevelImage(const char* name);
// The next record, zeroed and counted; null when all 400 are in use.
LevelImageRecord* NewLevelImageRecord();
// Releases every level image, then loads the texture names of every shape
// from slot 0 up to the first empty slot and resolves their image numbers,
// then fits sprite frames; answers 1.
int LoadLevelImages();
// Resolves the image numbers of a shape naming its texture at position
// namePosition; newIndex -1 (a failed load) names no image.
void Shape_RemapImageIndex(shapeheader* shape, int newIndex, int namePosition);
// Frees every record's images and memory; the table is empty afterwards.
void ReleaseLevelImages();
// Releases only the surfaces and textures, keeping the records.
int ReleaseLevelTextures();

// A rectangle of texture space, both ends included.
struct TexelBounds {
  int32_t MinU, MinV, MaxU, MaxV;
};
// The opaque texels of a record within n u, v pairs: uvBounds gets the
// bounds of the pairs (16.16 texels), opaque the whole-texel bounds of the
// non-zero texels inside them (the scan is clamped to the image). Without
// an opaque texel, opaque takes the whole-texel part of the UV bounds.
// Answers 0 when the record keeps no texels.
int FindOpaqueTexelBounds(const LevelImageRecord* record, int n, const int32_t* uvs, TexelBounds* opaque,
                          TexelBounds* uvBounds);
// Fits every frame of a sprite shape to the opaque part of its image.
void FitSpriteToOpaqueTexels(shapeheader* shape);
