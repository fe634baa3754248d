// Fitting sprite frames to the opaque part of their images.
#include <algorithm>
#include <cstdint>

#include "engine/clip.h"
#include "engine/shapeanim.h"
#include "engine/shapelist.h"
#include "win95/fixed.h"

int FindOpaqueTexelBounds(const LevelImageRecord* record, int n, const int32_t* uvs, TexelBounds* opaque,
                          TexelBounds* uvBounds) {
  if (!record || !record->PixelMemory || n <= 0 || !uvs) return 0;
  TexelBounds uv = {0x40000000, 0x40000000, -0x40000000, -0x40000000};
  for (int i = 0; i < n; ++i) {
    uv.MinU = std::min(uv.MinU, uvs[2 * i]);
    uv.MaxU = std::max(uv.MaxU, uvs[2 * i]);
    uv.MinV = std::min(uv.MinV, uvs[2 * i + 1]);
    uv.MaxV = std::max(uv.MaxV, uvs[2 * i + 1]);
  }
  *uvBounds = uv;
  const TexelBounds whole = {uv.MinU >> 16, uv.MinV >> 16, uv.MaxU >> 16, uv.MaxV >> 16};

  // The scan stays inside the image whatever the coordinates say.
  const int u0 = std::max(whole.MinU, 0), u1 = std::min(whole.MaxU, record->Width - 1);
  const int v0 = std::max(whole.MinV, 0), v1 = std::min(whole.MaxV, record->Height - 1);
  TexelBounds found = {u1 + 1, v1 + 1, u0 - 1, v0 - 1};
  for (int v = v0; v <= v1; ++v) {
    const uint8_t* row = record->PixelMemory + size_t(v) * size_t(record->Width);
    for (int u = u0; u <= u1; ++u) {
      if (!row[u]) continue;
      found.MinU = std::min(found.MinU, u);
      found.MaxU = std::max(found.MaxU, u);
      found.MinV = std::min(found.MinV, v);
      found.MaxV = std::max(found.MaxV, v);
    }
  }
  *opaque = found.MinU <= found.MaxU ? found : whole;
  return 1;
}

static bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Fits one frame's first four u, v pairs and the x, y behind its pairs.
// A frame whose coordinates span no width or height is left alone.
static void FitFrame(const LevelImageRecord* record, int32_t* uvs, int numUVs, const int32_t* xs, const int32_t* ys,
                     int32_t spriteWidth, int32_t spriteHeight) {
  TexelBounds opaque, uv;
  if (!FindOpaqueTexelBounds(record, numUVs, uvs, &opaque, &uv)) return;
  const int64_t uvWidth = int64_t(uv.MaxU) - uv.MinU, uvHeight = int64_t(uv.MaxV) - uv.MinV;
  const int64_t opaqueWidth = (int64_t(opaque.MaxU) - opaque.MinU) * 65536;
  const int64_t opaqueHeight = (int64_t(opaque.MaxV) - opaque.MinV) * 65536;
  // Centres in 16.16 with integer halving.
  const int64_t shiftU = (int64_t(opaque.MinU) * 65536 + int64_t(opaque.MaxU) * 65536) / 2 - (int64_t(uv.MinU) + uv.MaxU) / 2;
  const int64_t shiftV = (int64_t(opaque.MinV) * 65536 + int64_t(opaque.MaxV) * 65536) / 2 - (int64_t(uv.MinV) + uv.MaxV) / 2;
  if (uvWidth == 0 || uvHeight == 0) return;
  for (int64_t v : {uvWidth, uvHeight, opaqueWidth, opaqueHeight, shiftU, shiftV})
    if (!FitsInt32(v)) return;

  const int32_t left = opaque.MinU * 65536, right = opaque.MaxU * 65536;
  const int32_t top = opaque.MinV * 65536, bottom = opaque.MaxV * 65536;
  const int32_t corners[8] = {left, top, left, bottom, right, bottom, right, top};
  std::copy(corners, corners + 8, uvs);

  int32_t* xy = uvs + 2 * numUVs;
  const int32_t offsetX = Fixed_MulDiv(int32_t(shiftU), spriteWidth, int32_t(uvWidth));
  const int32_t offsetY = Fixed_MulDiv(int32_t(shiftV), spriteHeight, int32_t(uvHeight));
  for (int k = 0; k < 4; ++k) {
    xy[2 * k] = Fixed_MulDiv(xs[k], int32_t(opaqueWidth), int32_t(uvWidth)) + offsetX;
    xy[2 * k + 1] = Fixed_MulDiv(ys[k], int32_t(opaqueHeight), int32_t(uvHeight)) + offsetY;
  }
}

void FitSpriteToOpaqueTexels(shapeheader* shape) {
  if (shape->NumItems < 1 || !shape->UVTables) return;
  const PolygonItem* item = shape->Items[0];
  if (!(item->PolyFlags & PolyFlag_TxAnim) || PolygonItem_VertexCount(item) != 4) return;
  int32_t xs[4], ys[4];
  for (int k = 0; k < 4; ++k) {
    if (item->Vertices[k] >= shape->NumPoints) return;
    const Vector& p = (*shape->Points)[item->Vertices[k]];
    xs[k] = p.x;
    ys[k] = p.y;
  }
  const int32_t width = *std::max_element(xs, xs + 4) - *std::min_element(xs, xs + 4);
  const int32_t height = *std::max_element(ys, ys + 4) - *std::min_element(ys, ys + 4);

  const bool views = shape->Flags & ShapeFlag_SpriteViews;
  const TxAnimHeader* header = static_cast<const TxAnimHeader*>(shape->UVTables[uint32_t(item->Colour) >> 16]);
  for (int s = 0; header && s < header->NumSequences; ++s) {
    const TxAnimSequence* sequence = header->Sequences[s];
    if (!sequence) continue;
    for (int f = 0; f < sequence->NumFrames; ++f) {
      TxAnimFrame& frame = sequence->Frames[f];
      if (frame.NumUVs < 4) continue;
      for (int v = 0; v < (views ? sequence->NumViews : 1); ++v) {
        int32_t* uvs = views ? (frame.ViewUVs ? frame.ViewUVs[v] : nullptr) : frame.UVs;
        int32_t image = views ? (frame.ViewImages ? frame.ViewImages[v] : -1) : frame.Image;
        if (uvs && image >= 0 && image < NumLevelImages) FitFrame(LevelImages[image], uvs, frame.NumUVs, xs, ys, width, height);
      }
    }
  }
}
