/*
 * Creates and frees texture records and their pixel buffers, and holds the single upload hook
 * through which textures reach GL.
 */
#include "image/rendertexture.h"

#include <cstdlib>

static RenderTextureUploadHook UploadHook = nullptr;

RenderTexture* RenderTexture_Allocate() { return new RenderTexture{}; }

uint8_t* RenderTexture_AllocatePixels(size_t bytes) {
  // Zero bytes still asks for one, so a null answer means only that memory ran out.
  return static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
}

void RenderTexture_FreePixels(uint8_t* pixels) { std::free(pixels); }

void RenderTexture_FreeInMemory(RenderTexture* texture) {
  if (!texture) return;
  RenderTexture_FreePixels(texture->Pixels);
  delete texture;
}

void RenderTexture_SetUploadHook(RenderTextureUploadHook hook) { UploadHook = hook; }

RenderTextureUploadHook RenderTexture_GetUploadHook() { return UploadHook; }

void Texture_AttachPixels(RenderTexture* texture, uint8_t* pixels) {
  texture->Pixels = pixels;
  texture->GLName = 0;
}
