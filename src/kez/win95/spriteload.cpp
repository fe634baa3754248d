#include "kez/win95/spriteload.h"

#include <string>
#include <vector>

#include "chunkfile/bmpnames.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/shapechunks.h"
#include "chunkfile/spritechunks.h"
#include "engine/clip.h"
#include "engine/shapeanim.h"
#include "engine/shapelist.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/shapeload.h"
#include "kez/win95/shapenames.h"
#include "win95/gamefiles.h"
#include "win95/levelpool.h"
#include "win95/mem.h"

namespace {

constexpr int32_t MaxSpriteBitmap = 0xFFFF;
constexpr int32_t MaxSpriteAction = 4095;

template <class T>
T* PoolArray(size_t n) {
  return static_cast<T*>(LevelPool_Alloc((n ? n : 1) * sizeof(T)));
}

int SignificantBits(int32_t value) {
  int bits = 0;
  for (uint32_t v = uint32_t(value); v; v >>= 1) ++bits;
  return bits;
}

// The sprite's level images by bitmap number (AllocMem), or null.
int32_t* LoadSpriteImages(Chunk_With_Children* header, int32_t* highest) {
  *highest = -1;
  auto* list = dynamic_cast<Bitmap_List_Store_Chunk*>(header->FindChild("BMPLSTST"));
  if (!list) return nullptr;
  int32_t top = 0;
  for (const BMP_Name& b : list->bmps)
    if (b.index >= 0 && b.index <= MaxSpriteBitmap) top = std::max(top, b.index);
  auto* table = static_cast<int32_t*>(AllocMem(size_t(top + 1) * sizeof(int32_t)));
  if (!table) return nullptr;
  for (int32_t i = 0; i <= top; ++i) table[i] = -1;
  if (!EnvironmentFileChunk && LofCopyHandle) EnvironmentFileChunk = LofCopyHandle->FileChunk;
  auto* name = dynamic_cast<LOF_Name_Chunk*>(header->FindChild("LOFFNAME"));
  for (const BMP_Name& b : list->bmps) {
    if ((b.flags & 0x800) || b.index < 0 || b.index > MaxSpriteBitmap) continue;
    std::string path = (b.flags & 0x1000000) || !name ? b.filename : name->name + "\\" + b.filename;
    int slot = LoadLofImageByFlags(path.c_str(), uint32_t(b.flags));
    if (slot != -1) table[b.index] = slot;
  }
  *highest = top;
  return table;
}

// One direction entry: four corners' u, v (Fixed texels), then their x, y offsets.
void FillEntry(int32_t* words, const int32_t* record, float scale, bool mirrored) {
  int32_t cx = record[1], cy = record[2];
  for (int n = 0; n < 4; ++n) {
    int k = mirrored ? 3 - n : n;
    int32_t u = record[3 + 2 * k], v = record[4 + 2 * k];
    words[2 * n] = int32_t(uint32_t(u) << 16);
    words[2 * n + 1] = int32_t(uint32_t(v) << 16);
    words[8 + 2 * n] = TruncateToInt32(double(mirrored ? cx - u : u - cx) * scale);
    words[9 + 2 * n] = TruncateToInt32(double(v - cy) * scale);
  }
}

TxAnimSequence* BuildAction(const Sprite_Action_Chunk* action, const Sprite_Bitmap_Scale_Chunk* scales,
                            const int32_t* images, int32_t highestImage) {
  int32_t d = action->directions, p = action->pictures;
  int32_t n = d == 1 ? 1 : 2 * d;
  int32_t entries = n * p;
  int32_t frames = action->frame_count + 1;
  auto* seq = PoolArray<TxAnimSequence>(1);
  auto* records = PoolArray<TxAnimFrame>(size_t(frames));
  if (!seq || !records) return nullptr;
  seq->Flags = 1;
  seq->NumFrames = frames;
  seq->Frames = records;
  seq->Length = Fixed(action->frame_count * 65536);
  seq->Speed = action->frame_time ? Fixed(65536000 / action->frame_time) : Fixed(0x80000);
  seq->NumViews = entries;
  seq->ElevationShift = 12 - SignificantBits(p);
  seq->AzimuthShift = d <= 1 ? 12 : 12 - SignificantBits(d);
  for (int32_t f = 0; f < frames; ++f) {
    int32_t from = f < action->frame_count ? f : 0;  // the last frame repeats the first
    TxAnimFrame& frame = records[f];
    frame.Scale = 65536;
    frame.NumUVs = 4;
    frame.ViewUVs = PoolArray<int32_t*>(size_t(entries));
    frame.ViewImages = PoolArray<int32_t>(size_t(entries));
    if (!frame.ViewUVs || !frame.ViewImages) return nullptr;
    for (int32_t e = 0; e < entries; ++e) {
      frame.ViewUVs[e] = PoolArray<int32_t>(16);
      if (!frame.ViewUVs[e]) return nullptr;
      frame.ViewImages[e] = -1;
    }
    for (int32_t i = 0; i < n; i += 2) {
      int32_t j = (n - 1 + i) % n;
      bool mirrored = i > n / 2 && (action->flags & 1);
      for (int32_t pic = 0; pic < p; ++pic) {
        const int32_t* record = action->Frame(i / 2, pic, from);
        if (!record) continue;
        int32_t bitmap = record[0];
        // A bitmap the sprite's table does not hold shows no image.
        int32_t image = images && bitmap >= 0 && bitmap <= highestImage ? images[bitmap] : -1;
        float scale = scales->Scale(bitmap);
        for (int32_t at : {i * p + pic, j * p + pic}) {
          frame.ViewImages[at] = image;
          FillEntry(frame.ViewUVs[at], record, scale, mirrored);
        }
      }
    }
  }
  return seq;
}

}  // namespace

int load_lof_sprite_data(shapeheader** slot, Chunk_With_Children* header, int slotIndex) {
  auto* pc = dynamic_cast<Chunk_With_Children*>(header->FindChild("SPRITEPC"));
  auto* size = dynamic_cast<Sprite_Size_Chunk*>(header->FindChild("SPRISIZE"));
  auto* extent = dynamic_cast<Sprite_Extent_Chunk*>(header->FindChild("SPREXTEN"));
  auto* scales = dynamic_cast<Sprite_Bitmap_Scale_Chunk*>(header->FindChild("SPRBMPSC"));
  if (!pc || !size || !scales) return 0;

  auto* shape = PoolArray<shapeheader>(1);
  auto* points = PoolArray<Vector>(4);
  auto* normals = PoolArray<Vector>(4);
  auto* item = PoolArray<PolygonItem>(1);
  auto* items = PoolArray<PolygonItem*>(1);
  auto* tables = PoolArray<Vector*>(3);
  auto* instructions = PoolArray<ShapeInstruction>(6);
  auto* uvTables = PoolArray<void*>(1);
  auto* actions = PoolArray<TxAnimHeader>(1);
  if (!shape || !points || !normals || !item || !items || !tables || !instructions || !uvTables || !actions) return 0;
  *slot = shape;

  if (auto* name = dynamic_cast<LOF_Name_Chunk*>(header->FindChild("LOFFNAME")))
    ShapeInMSLList.AddTail(new ShapeInMSL(shape, name->name.c_str(), slotIndex));
  int32_t highestImage = -1;
  int32_t* images = LoadSpriteImages(header, &highestImage);

  shape->NumPoints = 4;
  shape->NumItems = 1;
  shape->Flags = 0x18400;
  shape->Radius = size->radius;
  if (extent) {
    shape->MaxX = TruncateToInt32(extent->maxx);
    shape->MinX = TruncateToInt32(extent->minx);
    shape->MaxY = TruncateToInt32(extent->maxy);
    shape->MinY = TruncateToInt32(extent->miny);
  } else {
    shape->MaxX = TruncateToInt32(size->half_width);
    shape->MinX = TruncateToInt32(-size->half_width);
    shape->MaxY = TruncateToInt32(size->half_height);
    shape->MinY = TruncateToInt32(-size->half_height);
  }
  shape->MaxZ = 501;
  shape->MinZ = -501;
  points[0] = {shape->MaxX, shape->MinY, 0};
  points[1] = {shape->MaxX, shape->MaxY, 0};
  points[2] = {shape->MinX, shape->MaxY, 0};
  points[3] = {shape->MinX, shape->MinY, 0};
  for (int i = 0; i < 4; ++i) normals[i] = {0, 0, 65536};
  *item = {5, 0, 0x40000024 | ((size->flags & 1) ? 0x2 : 0) | ((size->flags & 2) ? 0x10 : 0), 0, {0, 1, 2, 3, -1}};
  items[0] = item;
  SetShapeArrays(shape, tables, points, normals, normals, items, uvTables, instructions, 14);

  std::vector<Sprite_Action_Chunk*> list;
  int32_t highestAction = -1;
  for (Chunk* c = pc->children; c; c = c->next) {
    auto* action = c->HasId("SPRACTIO") ? dynamic_cast<Sprite_Action_Chunk*>(c) : nullptr;
    if (!action || action->action < 0 || action->action > MaxSpriteAction) continue;
    list.push_back(action);
    highestAction = std::max(highestAction, action->action);
  }
  auto* sequences = PoolArray<TxAnimSequence*>(size_t(highestAction + 1));
  if (!sequences) {
    FreeMem(images);
    return 1;
  }
  for (int32_t a = 0; a <= highestAction; ++a) sequences[a] = PoolArray<TxAnimSequence>(1);
  for (Sprite_Action_Chunk* action : list)
    if (TxAnimSequence* seq = BuildAction(action, scales, images, highestImage)) sequences[action->action] = seq;
  actions->NumSequences = highestAction + 1;
  actions->Sequences = sequences;
  uvTables[0] = actions;
  FreeMem(images);
  return 1;
}

int load_lof_sprite(Chunk* spriteHeader) {
  auto* header = dynamic_cast<Chunk_With_Children*>(spriteHeader);
  if (!header) return -1;
  int slot = ShapeList_AllocSlot();
  if (!load_lof_sprite_data(&MainShapeList[slot], header, slot)) {
    ShapeList_FreeSlot(slot);
    return -1;
  }
  FinalisePolygonTypes(MainShapeList[slot]);
  if (LofCopyHandle) LofCopyHandle->ShapeIndices.AddTail(slot);
  return slot;
}
