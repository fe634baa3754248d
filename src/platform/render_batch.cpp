#include "platform/render_batch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/lights.h"
#include "engine/shapelist.h"
#include "frontend/cheatmodes.h"
#include "platform/gl_setup.h"
#include "platform/window.h"

RenderBatchState RenderBatch;
int TextureFilteringOption;
int AnisotropicFilteringOption;
int NpotTextureMipmapsOption;
ImageScaleTableState ImageScaleTable;

// The texture settings last applied to the level textures, with the
// multisample count in use (it can take the anisotropy away); -1 so the
// first frame applies them.
static int AppliedTextureSettings[4] = {-1, -1, -1, -1};

// --------------------------------------------------------------- triangles

// First-pass triangles of a polygon of n vertices, as offsets from its
// first vertex. Not a plain fan: the order keeps the long diagonals of
// clipped polygons where the emitters expect them.
struct FanTable {
  int Count;
  uint8_t Triangles[MaxFanVertices - 2][3];
};
static const FanTable FanTables[MaxFanVertices + 1] = {
    {0, {}},
    {0, {}},
    {0, {}},
    {1, {{0, 2, 1}}},
    {2, {{0, 2, 3}, {0, 1, 2}}},
    {3, {{0, 1, 4}, {1, 3, 4}, {1, 2, 3}}},
    {4, {{0, 4, 5}, {0, 3, 4}, {0, 2, 3}, {0, 1, 2}}},
    {5, {{0, 5, 6}, {0, 4, 5}, {0, 3, 4}, {0, 2, 3}, {0, 1, 2}}},
    {6, {{0, 6, 7}, {0, 5, 6}, {0, 4, 5}, {0, 3, 4}, {0, 2, 3}, {0, 1, 2}}},
    {7, {{0, 7, 8}, {0, 6, 7}, {0, 5, 6}, {0, 4, 5}, {0, 3, 4}, {0, 2, 3}, {0, 1, 2}}},
};

static int FanTriangleCount(int n) { return n >= 3 && n <= MaxFanVertices ? FanTables[n].Count : 0; }

// Appends the triangles of an n-vertex polygon whose first vertex is base;
// answers the new count.
static int AppendFan(uint16_t (*list)[3], int count, int n, int base) {
  if (n == 0) return count;
  if (n < 3 || n > MaxFanVertices) {
    std::fprintf(stderr, "DrawTriangles_T2F_C4UB_V4F: vertices = %d\n", n);
    return count;
  }
  const FanTable& fan = FanTables[n];
  for (int t = 0; t < fan.Count; t++, count++)
    for (int i = 0; i < 3; i++) list[count][i] = (uint16_t)(base + fan.Triangles[t][i]);
  return count;
}

void Render_EmptyBatch() {
  RenderBatch.VertexCount = 0;
  RenderBatch.TriangleCount = 0;
  RenderBatch.SecondPassTriangleCount = 0;
}

void DrawTriangles_T2F_C4UB_V4F(int n, int k, int customTriangles, int noSecondPass, RenderTexture* texture,
                                int mode, int filter) {
  RenderBatchState& b = RenderBatch;
  int secondPass = noSecondPass ? 0 : FanTriangleCount(k);
  // Rejected sizes still reserve their vertices: the caller writes them anyway.
  int firstPassReserve = customTriangles ? customTriangles : n - 2;
  if (b.VertexCount + n >= BatchCapacity || b.TriangleCount + firstPassReserve >= BatchCapacity ||
      b.SecondPassTriangleCount + secondPass >= BatchCapacity)
    Render_FlushBatch();

  if (texture != KEEP_TEXTURE) GL_BindTextureCached(texture);
  if (mode != KEEP_MODE && mode != b.CurrentMode) {
    Render_FlushBatch();
    SetTranslucencyMode(mode);
    b.CurrentMode = mode;
  }
  if (filter != KEEP_FILTER) GL_SetFilterMode(filter);

  int base = b.VertexCount;
  if (!customTriangles) b.TriangleCount = AppendFan(b.Triangles, b.TriangleCount, n, base);
  if (!noSecondPass) b.SecondPassTriangleCount = AppendFan(b.SecondPassTriangles, b.SecondPassTriangleCount, k, base);
}

// ------------------------------------------------------------------ blending

// The blend factors (source, destination) of each mode's two passes. The
// specular pass of modes 5 and 6 has no blend of its own and is additive.
struct ModeBlend {
  GLenum First[2];
  GLenum Second[2];
  bool SecondUnsupported;
};
static const ModeBlend ModeBlends[7] = {
    {{GL_ONE, GL_ZERO}, {GL_ONE, GL_ONE}, false},
    {{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, {GL_SRC_ALPHA, GL_ONE}, false},
    {{GL_ZERO, GL_ONE_MINUS_SRC_COLOR}, {GL_ONE_MINUS_DST_COLOR, GL_ONE}, false},
    {{GL_ZERO, GL_SRC_COLOR}, {GL_DST_COLOR, GL_ONE}, false},
    {{GL_SRC_ALPHA, GL_ONE}, {GL_SRC_ALPHA, GL_ONE}, false},
    {{GL_ONE_MINUS_DST_COLOR, GL_ZERO}, {GL_SRC_ALPHA, GL_ONE}, true},
    {{GL_ZERO, GL_ONE}, {GL_SRC_ALPHA, GL_ONE}, true},
};
// Cheat modes 9 and 10 make opaque polygons see-through.
static const ModeBlend SeeThroughOpaque = {
    {GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA}, {GL_ONE_MINUS_SRC_ALPHA, GL_ONE}, false};

// The blend of a mode as things stand, or null for an invalid mode.
static const ModeBlend* BlendOf(int mode) {
  if (mode < 0 || mode > TRANSLUCENCY_KEEP_DESTINATION) return nullptr;
  if (mode == TRANSLUCENCY_OPAQUE && (ActiveCheatMode == 9 || ActiveCheatMode == 10)) return &SeeThroughOpaque;
  return &ModeBlends[mode];
}

void SetTranslucencyMode(int mode) {
  const ModeBlend* blend = BlendOf(mode);
  if (!blend) {
    std::fprintf(stderr, "SetTranslucencyMode: invalid blend mode %d\n", mode);
    return;
  }
  GL.glBlendFunc(blend->First[0], blend->First[1]);
}

// The blend function of the specular pass.
static void SetSecondPassTranslucencyMode(int mode) {
  const ModeBlend* blend = BlendOf(mode);
  if (!blend) {
    std::fprintf(stderr, "SetSecondPassTranslucencyMode: invalid blend mode %d\n", mode);
    return;
  }
  if (blend->SecondUnsupported)
    std::fprintf(stderr, "SetSecondPassTranslucencyMode: unsupported blend mode %d\n", mode);
  GL.glBlendFunc(blend->Second[0], blend->Second[1]);
}

// --------------------------------------------------------------------- flush

// Points aColor at one of the two colours of the batch's vertices.
static void PointColourAtBatch(size_t colourOffset) {
  const char* base = reinterpret_cast<const char*>(RenderBatch.Vertices);
  GL.glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(BatchVertex), base + colourOffset);
}

void Render_PointAttributesAtBatch(size_t colourOffset) {
  const char* base = reinterpret_cast<const char*>(RenderBatch.Vertices);
  const GLsizei stride = sizeof(BatchVertex);
  GL.glEnableVertexAttribArray(0);
  GL.glEnableVertexAttribArray(1);
  GL.glEnableVertexAttribArray(2);
  GL.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, base + offsetof(BatchVertex, x));
  GL.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, base + offsetof(BatchVertex, u));
  PointColourAtBatch(colourOffset);
}

void Render_FlushBatch() {
  RenderBatchState& b = RenderBatch;
  if (b.TriangleCount > 0 || b.SecondPassTriangleCount > 0) {
    // Client-side arrays: no buffer or vertex-array object may be bound.
    GL.glBindBuffer(GL_ARRAY_BUFFER, 0);
    GL.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    GL.glBindVertexArray(0);
    Render_PointAttributesAtBatch(offsetof(BatchVertex, Colour));
    GL.glUniform1i(GameProgram.uNoTexture, b.BoundTexture ? 0 : 1);
    if (b.TriangleCount > 0) {
      GL.glUniform1i(GameProgram.uSpecularPass, 0);
      GL.glDrawElements(GL_TRIANGLES, 3 * b.TriangleCount, GL_UNSIGNED_SHORT, b.Triangles);
    }
    if (b.SecondPassTriangleCount > 0) {
      // Only the colour changes: the other attributes still point at the batch.
      SetSecondPassTranslucencyMode(b.CurrentMode);
      PointColourAtBatch(offsetof(BatchVertex, Specular));
      GL.glUniform1i(GameProgram.uSpecularPass, 1);
      GL.glDrawElements(GL_TRIANGLES, 3 * b.SecondPassTriangleCount, GL_UNSIGNED_SHORT, b.SecondPassTriangles);
      PointColourAtBatch(offsetof(BatchVertex, Colour));
      GL.glUniform1i(GameProgram.uSpecularPass, 0);
      SetTranslucencyMode(b.CurrentMode);
    }
  }
  // Always, so rejected polygons' vertices never pile up past the array.
  Render_EmptyBatch();
}

// ------------------------------------------------------------------ textures

// Sets the bound GL texture's filtering for the current filter mode.
static void ApplyFilterMode(RenderTexture* texture) {
  if (RenderBatch.CurrentFilter == FILTER_NEAREST) {
    GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Some drivers filter anisotropically whatever the filter: nearest
    // must stay texel-exact.
    if (AnisotropicFilteringAvailable) GL.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
  } else {
    GL_ApplyTextureFilter(texture);
  }
  texture->FilterTag = RenderBatch.CurrentFilter;
}

void GL_BindTextureCached(RenderTexture* texture) {
  RenderBatchState& b = RenderBatch;
  if (texture == b.BoundTexture) return;
  Render_FlushBatch();
  if (!texture) {
    GL.glBindTexture(GL_TEXTURE_2D, 0);
  } else {
    GL.glBindTexture(GL_TEXTURE_2D, texture->GLName);
    if (texture->FilterTag != b.CurrentFilter) ApplyFilterMode(texture);
  }
  b.BoundTexture = texture;
}

void GL_SetFilterMode(int mode) {
  RenderBatchState& b = RenderBatch;
  b.CurrentFilter = mode;
  if (b.BoundTexture && b.BoundTexture->FilterTag != mode) {
    Render_FlushBatch();
    ApplyFilterMode(b.BoundTexture);
  }
}

static float AnisotropyLevel(int option) {
  switch (option) {
    case 1:
      return 8.0f;
    case 2:
      return 4.0f;
    case 3:
      return 2.0f;
    case 4:
      return 1.0f;
    default:
      return 16.0f;
  }
}

void GL_ApplyTextureFilter(const RenderTexture* texture) {
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, TextureFilteringOption == 2 ? GL_NEAREST : GL_LINEAR);
  bool mipmapped = !(texture && texture->Padded && NpotTextureMipmapsOption == 0);
  GLint minFilter;
  switch (TextureFilteringOption) {
    case 1:
      minFilter = mipmapped ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
      break;
    case 2:
      minFilter = GL_NEAREST;
      break;
    default:
      minFilter = mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
      break;
  }
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  if (AnisotropicFilteringAvailable) {
    GLfloat maximum = 1.0f;
    GL.glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
    float level = AnisotropyLevel(AnisotropicFilteringOption);
    if (AnisotropyStallsMultisample && Platform_MultisampleCount() > 0 && !MSAATarget.Failed) level = 1.0f;
    if (level > maximum) level = maximum;
    if (level < 1.0f) level = 1.0f;
    GL.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, level);
  }
}

static int NextPowerOfTwo(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

// Larger images than this are refused: their padded size would not fit.
constexpr int MaxTextureSide = 1 << 15;

// The image in the top-left corner of a padded buffer, each row's last
// texel repeated to the right and the last row repeated below, so that
// filtering at the image's edges never pulls in empty texels. Null when
// the buffer cannot be had.
static uint8_t* PaddedCopy(const uint8_t* pixels, int width, int height, int paddedWidth, int paddedHeight) {
  size_t rowBytes = (size_t)paddedWidth * 4;
  uint8_t* padded = static_cast<uint8_t*>(std::calloc((size_t)paddedHeight, rowBytes));
  if (!padded) return nullptr;
  for (int y = 0; y < height; y++) {
    uint8_t* row = padded + y * rowBytes;
    std::memcpy(row, pixels + (size_t)y * width * 4, (size_t)width * 4);
    for (int x = width; x < paddedWidth; x++) std::memcpy(row + (size_t)x * 4, row + (size_t)(width - 1) * 4, 4);
  }
  for (int y = height; y < paddedHeight; y++) std::memcpy(padded + y * rowBytes, padded + (height - 1) * rowBytes, rowBytes);
  return padded;
}

uint32_t CreateOGLTexture(RenderTexture* texture, uint8_t* pixels) {
  uint8_t* buffer = pixels ? pixels : texture ? texture->Pixels : nullptr;
  if (!texture || !buffer) {
    std::fprintf(stderr, "CreateOGLTexture - null buffer\n");
    return 0;
  }
  const int width = texture->Width, height = texture->Height;
  if (width < 1 || height < 1 || width > MaxTextureSide || height > MaxTextureSide) {
    std::fprintf(stderr, "CreateOGLTexture - bad size %dx%d\n", width, height);
    // The pixels stay with the record, which frees them on release; a
    // different buffer the record held is done with.
    if (buffer != texture->Pixels) {
      std::free(texture->Pixels);
      Texture_AttachPixels(texture, buffer);
    }
    return 0;
  }

  // Invisible texels turn black, so filtering never bleeds their colour.
  const size_t texels = (size_t)width * height;
  for (size_t i = 0; i < texels; i++) {
    uint8_t* t = buffer + i * 4;
    if (t[3] == 0) t[0] = t[1] = t[2] = 0;
  }

  const int paddedWidth = NextPowerOfTwo(width), paddedHeight = NextPowerOfTwo(height);
  texture->Padded = paddedWidth != width || paddedHeight != height;
  texture->PaddedWidth = paddedWidth;
  texture->PaddedHeight = paddedHeight;

  Render_FlushBatch();
  GLuint name = 0;
  GL.glGenTextures(1, &name);
  GL.glBindTexture(GL_TEXTURE_2D, name);
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  if (!GL.glGenerateMipmap) GL.glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
  if (!texture->Padded) {
    GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
  } else if (uint8_t* padded = PaddedCopy(buffer, width, height, paddedWidth, paddedHeight)) {
    GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, paddedWidth, paddedHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, padded);
    std::free(padded);
  } else {
    GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, paddedWidth, paddedHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GL.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
  }
  if (GL.glGenerateMipmap) GL.glGenerateMipmap(GL_TEXTURE_2D);

  // A record uploaded again lets go of its earlier GL texture.
  if (texture->GLName && texture->GLName != name) GL.glDeleteTextures(1, &texture->GLName);
  texture->GLName = name;
  texture->FilterTag = FILTER_CONFIGURED;
  texture->UScale = 1.0f / (float)paddedWidth;
  texture->VScale = 1.0f / (float)paddedHeight;
  GL_ApplyTextureFilter(texture);

  // GL's binding follows the batch's record again.
  RenderTexture* bound = RenderBatch.BoundTexture;
  GL.glBindTexture(GL_TEXTURE_2D, bound ? bound->GLName : 0);
  // Both the uploaded buffer and a different one the record held are done with.
  if (texture->Pixels && texture->Pixels != buffer) std::free(texture->Pixels);
  texture->Pixels = nullptr;
  std::free(buffer);
  return name;
}

void Texture_GenerateMipmaps() {
  if (GL.glGenerateMipmap) GL.glGenerateMipmap(GL_TEXTURE_2D);
}

void Texture_Release(RenderTexture* texture) {
  if (!texture) return;
  // A freed record must never stay in the binding cache: a new record may
  // be allocated at the same address and would then never be bound.
  if (texture == RenderBatch.BoundTexture) GL_BindTextureCached(nullptr);
  if (texture->GLName) GL.glDeleteTextures(1, &texture->GLName);
  std::free(texture->Pixels);
  delete texture;
}

// ---------------------------------------------------------------- 2D quads

static float ClipX(float px) {
  float cx = ScreenGeometry.CentreX > 0 ? (float)ScreenGeometry.CentreX : 1.0f;
  return (px - cx) / cx;
}

static float ClipY(float py) {
  float cy = ScreenGeometry.CentreY > 0 ? (float)ScreenGeometry.CentreY : 1.0f;
  return -(py - cy) / cy;
}

static void Set2DVertex(BatchVertex& v, float px, float py, float u, float tv, const uint8_t colour[4]) {
  v = BatchVertex{ClipX(px), ClipY(py), -1.0f, 1.0f, u, tv, {colour[0], colour[1], colour[2], colour[3]}, {0, 0, 0, 0}};
}

void Render_ScreenImageQuad(const RenderRect& rect, RenderTexture* texture, const RenderRect& uv) {
  DrawTriangles_T2F_C4UB_V4F(4, 0, 0, 1, texture, TRANSLUCENCY_OPAQUE, KEEP_FILTER);
  const float us = texture ? texture->UScale : 0.0f, vs = texture ? texture->VScale : 0.0f;
  const float u0 = uv.x0 * us, u1 = uv.x1 * us, v0 = uv.y0 * vs, v1 = uv.y1 * vs;
  static const uint8_t white[4] = {255, 255, 255, 255};
  BatchVertex* v = Render_VertexWritePosition();
  Set2DVertex(v[0], (float)rect.x0, (float)rect.y0, u0, v0, white);
  Set2DVertex(v[1], (float)rect.x1, (float)rect.y0, u1, v0, white);
  Set2DVertex(v[2], (float)rect.x1, (float)rect.y1, u1, v1, white);
  Set2DVertex(v[3], (float)rect.x0, (float)rect.y1, u0, v1, white);
  RenderBatch.VertexCount += 4;
}

void Render_FilledRect(uint32_t colour, int x0, int y0, int x1, int y1) {
  if (y0 >= y1) return;
  DrawTriangles_T2F_C4UB_V4F(4, 0, 0, 1, nullptr, TRANSLUCENCY_OPAQUE, KEEP_FILTER);
  const uint8_t c[4] = {(uint8_t)(colour >> 16), (uint8_t)(colour >> 8), (uint8_t)colour, (uint8_t)(colour >> 24)};
  const float left = (float)x0, top = (float)y0, right = (float)(x1 - 1), bottom = (float)(y1 - 1);
  BatchVertex* v = Render_VertexWritePosition();
  Set2DVertex(v[0], left, top, 0, 0, c);
  Set2DVertex(v[1], right, top, 0, 0, c);
  Set2DVertex(v[2], right, bottom, 0, 0, c);
  Set2DVertex(v[3], left, bottom, 0, 0, c);
  RenderBatch.VertexCount += 4;
}

void Render_ClearColour(uint32_t colour) {
  Render_FlushBatch();
  GL.glClearColor((float)((colour >> 16) & 0xFF) / 255.0f, (float)((colour >> 8) & 0xFF) / 255.0f,
                  (float)(colour & 0xFF) / 255.0f, (float)(colour >> 24) / 255.0f);
  GL.glClear(GL_COLOR_BUFFER_BIT);
}

void Render_ClearDepth() {
  GL.glDepthMask(GL_TRUE);
  GL.glClear(GL_DEPTH_BUFFER_BIT);
}

void Render_FlushAndClearDepth() {
  Render_FlushBatch();
  Render_ClearDepth();
}

// ------------------------------------------------------------------ frames

void Render_BeginFrame() {
  int settings[4] = {TextureFilteringOption, AnisotropicFilteringOption, NpotTextureMipmapsOption,
                     MSAATarget.Failed ? 0 : Platform_MultisampleCount()};
  if (std::memcmp(settings, AppliedTextureSettings, sizeof settings) != 0) {
    Render_FlushBatch();
    for (int i = 0; i < NumLevelImages && i < MaxLevelImages; i++) {
      RenderTexture* texture = LevelImages[i] ? LevelImages[i]->Texture : nullptr;
      if (!texture || !texture->GLName) continue;
      GL.glBindTexture(GL_TEXTURE_2D, texture->GLName);
      GL_ApplyTextureFilter(texture);
      texture->FilterTag = FILTER_CONFIGURED;
    }
    GL.glBindTexture(GL_TEXTURE_2D, 0);
    RenderBatch.BoundTexture = nullptr;
    std::memcpy(AppliedTextureSettings, settings, sizeof settings);
  }
  GL_SetFilterMode(FILTER_CONFIGURED);
  Render_UseGameProgramForFrame();
  Render_SetupMSAATarget();
}

void Render_EndFrame() {
  Lights_RemoveTransient();
  Render_FlushBatch();
}

// ------------------------------------------------------------- image scale

void Render_SetImageScale(int image, int referenceWidth) {
  if (image < 0 || referenceWidth <= 0) return;
  ImageScaleTableState& t = ImageScaleTable;
  for (int i = 0; i < t.Count; i++) {
    if (t.Entries[i].Image == image) {
      t.Entries[i].ReferenceWidth = referenceWidth;
      return;
    }
  }
  if (t.Count < MaxImageScales) t.Entries[t.Count++] = {image, referenceWidth};
}

Fixed Render_GetImageScale(int image) {
  const ImageScaleTableState& t = ImageScaleTable;
  for (int i = 0; i < t.Count; i++) {
    if (t.Entries[i].Image != image) continue;
    if (image >= NumLevelImages || image >= MaxLevelImages || !LevelImages[image]) return ONE_FIXED;
    const RenderTexture* texture = LevelImages[image]->Texture;
    if (!texture || texture->Width == 0) return ONE_FIXED;
    int64_t scale = (int64_t)texture->Width * ONE_FIXED / t.Entries[i].ReferenceWidth;
    return scale > INT32_MAX ? INT32_MAX : scale < INT32_MIN ? INT32_MIN : (Fixed)scale;
  }
  return ONE_FIXED;
}
