#pragma once
// The record of one texture: an RGBA image kept in memory and/or uploaded
// to GL. The image library creates these records; the renderer uploads,
// filters and releases them. The record lives here, below both, so the
// image library needs nothing from the renderer.
#include <cstddef>
#include <cstdint>

struct RenderTexture {
  // width x height texels of red, green, blue, alpha bytes, rows top first.
  // Present until the texture is uploaded (the upload frees it), or for as
  // long as the owner keeps the texture in memory only (GLName 0).
  // Allocated with RenderTexture_AllocatePixels.
  uint8_t* Pixels;
  uint32_t GLName;  // 0 = not uploaded
  int32_t Width;
  int32_t Height;
  int32_t Padded;  // 1 when the GL texture had to be larger than the image
  int32_t PaddedWidth;
  int32_t PaddedHeight;
  float UScale;  // 1 / PaddedWidth
  float VScale;  // 1 / PaddedHeight
  int32_t Transparent;  // copied from the source image; not read by the renderer
  int32_t FlagBit;      // 8 or 0, copied from the load flags
  int32_t FilterTag;    // the filter mode last applied to the GL parameters
};

// A zeroed record (allocated with new; the renderer's Texture_Release, or
// RenderTexture_FreeInMemory for one never uploaded, frees it).
RenderTexture* RenderTexture_Allocate();

// Pixel buffers are malloc blocks, so whichever side frees them agrees.
uint8_t* RenderTexture_AllocatePixels(size_t bytes);
void RenderTexture_FreePixels(uint8_t* pixels);

// Frees a record that has no GL texture, with its pixels. Used by owners of
// in-memory surfaces and by tools; a record with a GL name goes through the
// renderer's Texture_Release instead.
void RenderTexture_FreeInMemory(RenderTexture* texture);

// The GL upload: uploads pixels (the record's own when null) into the
// record, frees the buffer, and answers the GL name (0 on failure). The
// renderer installs its CreateOGLTexture here at start-up. With no hook
// installed, a texture request keeps its pixels in the record and GL name
// 0, exactly like a surface; tools and tests run that way.
typedef uint32_t (*RenderTextureUploadHook)(RenderTexture* texture, uint8_t* pixels);
void RenderTexture_SetUploadHook(RenderTextureUploadHook hook);
RenderTextureUploadHook RenderTexture_GetUploadHook();

// Keeps a pixel buffer in the record (texture kept in memory only: GL name 0).
void Texture_AttachPixels(RenderTexture* texture, uint8_t* pixels);
