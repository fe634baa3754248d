#include "engine/shapelist.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/clip.h"
#include "engine/shapeanim.h"
#include "kez/win95/imageload.h"
#include "platform/mainloop.h"
#include "platform/port_stubs.h"
#include "platform/render_batch.h"
#include "win95/mem.h"

shapeheader** MainShapeList;
int MainShapeListCapacity;

// ---- the built-in shape: a box standing on y = 0 --------------------------------------

static Vector BoxPoints[8] = {
    {-300, 0, -300},     {300, 0, -300},     {300, 0, 300},     {-300, 0, 300},
    {-300, -2000, -300}, {300, -2000, -300}, {300, -2000, 300}, {-300, -2000, 300},
};
static Vector BoxNormals[6] = {
    {0, 65536, 0}, {0, -65536, 0}, {0, 0, -65536}, {65536, 0, 0}, {0, 0, 65536}, {-65536, 0, 0},
};
static Vector* BoxPointArray = BoxPoints;
static Vector* BoxNormalArray = BoxNormals;
// Grey, untextured, facing out.
static PolygonItem BoxItems[6] = {
    {PolygonType_Untextured, 0, 0, 0x808080, {0, 1, 2, 3, -1}},
    {PolygonType_Untextured, 3, 0, 0x808080, {4, 7, 6, 5, -1}},
    {PolygonType_Untextured, 6, 0, 0x808080, {0, 4, 5, 1, -1}},
    {PolygonType_Untextured, 9, 0, 0x808080, {1, 5, 6, 2, -1}},
    {PolygonType_Untextured, 12, 0, 0x808080, {2, 6, 7, 3, -1}},
    {PolygonType_Untextured, 15, 0, 0x808080, {3, 7, 4, 0, -1}},
};
static PolygonItem* BoxItemPointers[6] = {&BoxItems[0], &BoxItems[1], &BoxItems[2],
                                          &BoxItems[3], &BoxItems[4], &BoxItems[5]};
static ShapeInstruction BoxInstructions[6] = {
    {0, 8, &BoxPointArray}, {2, 6, &BoxNormalArray}, {1, 8, &BoxPointArray},
    {3, 8, nullptr},        {4, 6, BoxItemPointers}, {7, 0, nullptr},
};
static shapeheader BuiltInBox = {
    8, 6, 0, &BoxPointArray, BoxItemPointers, &BoxNormalArray, nullptr, nullptr, nullptr, nullptr, nullptr,
    2045,  // the farthest corner, rounded up
    300, -300, 0, -2000, 300, -300, BoxInstructions, nullptr, nullptr, 0,
};

// ---- the main shape list ---------------------------------------------------------------

int ShapeList_Init() {
  if (!MainShapeList) {
    MainShapeList = static_cast<shapeheader**>(std::calloc(ShapeListInitialSlots, sizeof(shapeheader*)));
    if (!MainShapeList) std::exit(ShapeListExitStatus);
    MainShapeListCapacity = ShapeListInitialSlots;
    for (int i = 0; i < ShapeListBuiltInSlots; ++i) MainShapeList[i] = &BuiltInBox;
  }
  return ShapeListBuiltInSlots;
}

void ShapeList_Grow() {
  int capacity = MainShapeListCapacity + ShapeListGrowth;
  void* grown = std::realloc(MainShapeList, sizeof(shapeheader*) * size_t(capacity));
  if (!grown) std::exit(ShapeListExitStatus);
  MainShapeList = static_cast<shapeheader**>(grown);
  for (int i = MainShapeListCapacity; i < capacity; ++i) MainShapeList[i] = nullptr;
  MainShapeListCapacity = capacity;
}

void ShapeList_Reset() {
  std::free(MainShapeList);
  MainShapeList = nullptr;
  MainShapeListCapacity = 0;
}

// ---- shape-name tables ------------------------------------------------------------

List<ShapeInMSL*> ShapeTableByIndex[ShapeTableBuckets];
List<ShapeInMSL*> ShapeTableByName[ShapeTableBuckets];
List<ShapeInMSL*> ShapeTableByPointer[ShapeTableBuckets];
List<Shape_Fragment_Type*> FragmentTypeList;
List<ShapeInMSL*> ShapeInMSLList;

int ShapeTable_IndexBucket(int index) { return index & (ShapeTableBuckets - 1); }

int ShapeTable_NameBucket(const char* name) {
  unsigned sum = 0;
  for (const char* c = name; c && *c; ++c) {
    unsigned char b = static_cast<unsigned char>(*c);
    sum += (b >= 'a' && b <= 'z') ? b - 'a' + 'A' : b;
  }
  return int(sum & (ShapeTableBuckets - 1));
}

int ShapeTable_PointerBucket(const void* shape) {
  uintptr_t value = reinterpret_cast<uintptr_t>(shape);
  while (value >= ShapeTableBuckets) value = (value & (ShapeTableBuckets - 1)) ^ (value >> 6);
  return int(value);
}

// ---- the level image table -----------------------------------------------------------

static LevelImageRecord LevelImageStore[MaxLevelImages];
LevelImageRecord* LevelImages[MaxLevelImages];
int NumLevelImages;

int FindLevelImage(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < NumLevelImages; ++i)
    if (strcasecmp(LevelImages[i]->FileName, name) == 0) return i;
  return -1;
}

LevelImageRecord* NewLevelImageRecord() {
  if (NumLevelImages >= MaxLevelImages) return nullptr;
  LevelImageRecord* record = &LevelImageStore[NumLevelImages];
  *record = LevelImageRecord{};
  LevelImages[NumLevelImages++] = record;
  return record;
}

static void ReleaseRecordTextures(LevelImageRecord* record) {
  Texture_Release(record->Surface);
  Texture_Release(record->Texture);
  record->Surface = nullptr;
  record->Texture = nullptr;
  record->TextureValid = 0;
}

void ReleaseLevelImages() {
  for (int i = 0; i < NumLevelImages; ++i) {
    LevelImageRecord* record = LevelImages[i];
    if (record->Handle) {
      if (record->Surface)
        ATRemoveSurface(record->Surface);
      else
        ATRemoveTexture(record->Texture);
      record->Handle = nullptr;
    }
    FreeMem(record->PixelMemory);
    record->PixelMemory = nullptr;
    ReleaseRecordTextures(record);
    LevelImages[i] = nullptr;
  }
  NumLevelImages = 0;
}

int ReleaseLevelTextures() {
  for (int i = 0; i < NumLevelImages; ++i) ReleaseRecordTextures(LevelImages[i]);
  return 1;
}

// ---- loading the images of the loaded shapes ----------------------------------------------

// The image path buffer: "kez/" and a name of at most 139 characters.
constexpr size_t LevelImagePathSize = 144;

int LoadLevelImages() {
  ReleaseLevelImages();
  int flags = InGameDisplay ? ImageLoad_TextureFromGraphics : ImageLoad_NoImageFromGraphics;
  for (int slot = 0; slot < MainShapeListCapacity && MainShapeList[slot]; ++slot) {
    shapeheader* shape = MainShapeList[slot];
    for (int i = 0; shape->TextureNames && shape->TextureNames[i]; ++i) {
      char path[LevelImagePathSize];
      int written = std::snprintf(path, sizeof path, "kez/%s", shape->TextureNames[i]);
      int index = (written > 0 && size_t(written) < sizeof path) ? load_image_to_table(path, flags) : -1;
      Shape_RemapImageIndex(shape, index, i);
    }
    if ((shape->Flags & ShapeFlag_NoBackFace) && (shape->Flags & ShapeFlag_FitSprite)) FitSpriteToOpaqueTexels(shape);
  }
  return 1;
}

static bool RemappedType(int32_t type) { return (type >= 5 && type <= 7) || type == 9 || (type >= 21 && type <= 25); }

// An unresolved image word naming position i becomes the new index.
static void RemapImageWord(int32_t* word, int32_t newIndex, int i) {
  if ((*word & 0x8000) && (*word & ~0x8000) == i) *word = newIndex;
}

void Shape_RemapImageIndex(shapeheader* shape, int newIndex, int namePosition) {
  for (int k = 0; k < shape->NumItems; ++k) {
    PolygonItem* item = shape->Items[k];
    if (!RemappedType(item->PolyType)) continue;
    if ((item->PolyFlags & PolyFlag_TxAnim) && shape->UVTables) {
      const TxAnimHeader* header = static_cast<const TxAnimHeader*>(shape->UVTables[uint32_t(item->Colour) >> 16]);
      for (int s = 0; header && s < header->NumSequences; ++s) {
        const TxAnimSequence* sequence = header->Sequences[s];
        for (int f = 0; sequence && f < sequence->NumFrames; ++f) {
          TxAnimFrame& frame = sequence->Frames[f];
          if (!(shape->Flags & ShapeFlag_SpriteViews))
            RemapImageWord(&frame.Image, newIndex, namePosition);
          else
            for (int v = 0; frame.ViewImages && v < sequence->NumViews; ++v)
              RemapImageWord(&frame.ViewImages[v], newIndex, namePosition);
        }
      }
    }
    // Only the low half names the image; the high half (the polygon's
    // texture table) stays, also when the image is missing.
    if ((item->Colour & 0x8000) && (item->Colour & 0x7FFF) == namePosition) {
      int32_t low = newIndex < 0 ? MissingImageIndex : newIndex & 0xFFFF;
      item->Colour = int32_t((uint32_t(item->Colour) & 0xFFFF0000u) | uint32_t(low));
    }
  }
}
