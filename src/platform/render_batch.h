#pragma once
// The batch renderer: one CPU-side triangle batch that is handed to GL in
// as few draw calls as possible, the textures it draws with, and the
// frame's begin and end steps.
#include <cstddef>
#include <cstdint>

#include "image/rendertexture.h"
#include "win95/fixed.h"

// The batch's GL vertex, handed to GL from client memory with a stride of 32.
struct BatchVertex {
  float x, y, z, w;     // clip space
  float u, v;           // 0..1 over the padded texture
  uint8_t Colour[4];    // red, green, blue, alpha
  uint8_t Specular[4];  // the second pass's colour
};
static_assert(sizeof(BatchVertex) == 32);
static_assert(offsetof(BatchVertex, Colour) == 24 && offsetof(BatchVertex, Specular) == 28);

// The blend function of a polygon, 0..6.
typedef int32_t TranslucencyMode;
enum : TranslucencyMode {
  TRANSLUCENCY_OPAQUE = 0,
  TRANSLUCENCY_ALPHA_BLEND = 1,
  TRANSLUCENCY_DARKEN = 2,  // darken by the source colour
  TRANSLUCENCY_MULTIPLY = 3,
  TRANSLUCENCY_ADDITIVE = 4,
  TRANSLUCENCY_INVERT = 5,
  TRANSLUCENCY_KEEP_DESTINATION = 6,
};

// How the bound texture is filtered: 0 nearest, 1 as the settings say.
typedef int32_t FilterMode;
enum : FilterMode { FILTER_NEAREST = 0, FILTER_CONFIGURED = 1 };

// "Keep what is current" for the texture, mode and filter arguments.
inline RenderTexture* const KEEP_TEXTURE = reinterpret_cast<RenderTexture*>(static_cast<intptr_t>(-1));
constexpr int KEEP_MODE = -1;
constexpr int KEEP_FILTER = -1;

constexpr int BatchCapacity = 2048;
// The largest polygon a fan is drawn for (a quad clipped by all five planes).
constexpr int MaxFanVertices = 9;

// The one batch. At most BatchCapacity - 1 vertices and triangles are ever
// held; the next free vertex is Vertices[VertexCount] (see
// Render_VertexWritePosition).
struct RenderBatchState {
  BatchVertex Vertices[BatchCapacity];
  int32_t VertexCount;
  uint16_t Triangles[BatchCapacity][3];
  int32_t TriangleCount;
  uint16_t SecondPassTriangles[BatchCapacity][3];
  int32_t SecondPassTriangleCount;
  TranslucencyMode CurrentMode;
  FilterMode CurrentFilter;
  RenderTexture* BoundTexture;  // last bound to texture unit 0, or null
};
extern RenderBatchState RenderBatch;

// Texture settings of the user profile: filtering 0 trilinear, 1 bilinear,
// 2 nearest; anisotropy 0 = 16, 1 = 8, 2 = 4, 3 = 2, 4 = off (others 16);
// mipmaps for padded textures 0 no, 1 yes.
extern int TextureFilteringOption;
extern int AnisotropicFilteringOption;
extern int NpotTextureMipmapsOption;

// Prepares the batch for a polygon of n vertices (3..9) that the caller
// writes next at Render_VertexWritePosition(), adding n to VertexCount.
// texture: a texture, null for none or KEEP_TEXTURE; mode: a
// TranslucencyMode or KEEP_MODE; filter: a FilterMode or KEEP_FILTER.
// k: vertices of the second-pass (specular) fan, 0 for none; noSecondPass
// suppresses it. customTriangles: the caller appends that many first-pass
// triangles itself instead of the fan.
void DrawTriangles_T2F_C4UB_V4F(int n, int k, int customTriangles, int noSecondPass, RenderTexture* texture,
                                int mode, int filter);
inline BatchVertex* Render_VertexWritePosition() { return &RenderBatch.Vertices[RenderBatch.VertexCount]; }

// Draws and empties the batch.
void Render_FlushBatch();
// Empties the batch without drawing.
void Render_EmptyBatch();
// Enables the three vertex attributes and points them at the batch, the
// colour attribute at colourOffset (the colour or the specular colour).
void Render_PointAttributesAtBatch(size_t colourOffset);

// The GL blend function of a mode's first pass (no flush, no bookkeeping).
void SetTranslucencyMode(int mode);
void GL_BindTextureCached(RenderTexture* texture);
void GL_SetFilterMode(int mode);
// Sets the filtering of the texture now bound to GL from the settings.
void GL_ApplyTextureFilter(const RenderTexture* texture);

// Uploads pixels (the record's own when null) into a GL texture enlarged to
// powers of two and frees them; answers the GL name, 0 on failure.
uint32_t CreateOGLTexture(RenderTexture* texture, uint8_t* pixels);
// Keeps a pixel buffer in the record (texture kept in memory only).
// Regenerates the mipmaps of the texture bound to GL.
void Texture_GenerateMipmaps();
// Deletes the GL texture, frees the pixels and the record; null is ignored.
void Texture_Release(RenderTexture* texture);

// Rectangles in screen pixels (or texels): x1, y1 exclusive.
struct RenderRect {
  int32_t x0, y0, x1, y1;
};
// One opaque textured quad in screen pixels; uv in texels.
void Render_ScreenImageQuad(const RenderRect& rect, RenderTexture* texture, const RenderRect& uv);
// One untextured opaque rectangle; colour 0xAARRGGBB.
void Render_FilledRect(uint32_t colour, int x0, int y0, int x1, int y1);
// Flushes, then clears the colour buffer to colour (0xAARRGGBB).
void Render_ClearColour(uint32_t colour);
// Depth writes on and the depth buffer cleared (no flush).
void Render_ClearDepth();
void Render_FlushAndClearDepth();

void Render_BeginFrame();
void Render_EndFrame();

// Scale of an image whose texel rectangles were laid out for another width.
constexpr int MaxImageScales = 8;
struct ImageScaleEntry {
  int32_t Image;
  int32_t ReferenceWidth;
};
struct ImageScaleTableState {
  ImageScaleEntry Entries[MaxImageScales];
  int32_t Count;
};
extern ImageScaleTableState ImageScaleTable;
void Render_SetImageScale(int image, int referenceWidth);
// 65536 without an entry or texture, else texture width / reference width.
Fixed Render_GetImageScale(int image);
