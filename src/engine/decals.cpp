#include "engine/decals.h"

#include "engine/vision_colours.h"

FixedDecal FixedDecals[MaxFixedDecals];
int32_t FixedDecalsNextFree;
int32_t NumFixedDecals;

// A row from texel coordinates, the sizes, growth, variants, mode and alpha,
// the colour of each vision mode and the flags.
static constexpr DecalDesc Row(int u0, int v0, int u1, int v1, int32_t minSize, int32_t maxSize, int32_t growth,
                               int32_t variants, int variantWidth, int32_t mode, uint8_t alpha, const VisionColours& rgb,
                               uint8_t flags) {
  DecalDesc row{u0 << 16, v0 << 16, u1 << 16, v1 << 16, minSize, maxSize, growth, variants, variantWidth << 16,
                mode, alpha, {}, {}, {}, flags};
  SetVisionColours(row, rgb);
  return row;
}

const DecalDesc DecalDescTable[NumDecalKinds] = {
    Row(0, 0, 127, 95, 3000, 3000, 0, 0, 0, 1, 0x60, {0xFFFFFF, 0xFFFFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x000000}, 0),  // 0 large patch
    Row(0, 64, 63, 127, 20, 200, 200, 0, 0, 2, 0xFF, {0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x000000}, 0),  // 1 scorch mark
    Row(224, 224, 255, 255, 32, 32, 0, 0, 0, 2, 0xFF, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x000000}, 0),  // 2 bullet hole
    Row(0, 224, 31, 255, 20, 400, 100, 3, 32, 4, 0x80, {0x00FF00, 0x00FF00, 0xC0FFC0, 0x00FFFF, 0xFF0000, 0x000000}, 2),  // 3 green splat
    Row(0, 64, 63, 127, 20, 400, 100, 0, 0, 4, 0x80, {0xFFFF00, 0xFFFF00, 0x00FF00, 0x808080, 0x808080, 0x000000}, 3),  // 4 yellow splat
    Row(0, 224, 31, 255, 20, 400, 100, 4, 32, 2, 0xFF, {0x40C0C0, 0x40C0C0, 0xFFC0FF, 0x007070, 0x007070, 0x000000}, 2),  // 5 red splat
    Row(0, 224, 31, 255, 20, 400, 100, 3, 32, 4, 0x80, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x000000}, 3),  // 6 white splat
    Row(0, 0, 63, 63, 20, 20, 0, 0, 0, 4, 0xFF, {0xFF0000, 0xFF0000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x000000}, 0),  // 7 laser dot
    Row(0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0x40, {0xFFFFC0, 0xFFFFC0, 0xFFFFC0, 0xFFFFC0, 0x000000, 0x000000}, 0),  // 8 empty
    Row(0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0x20, {0xFFFFC0, 0xFFFFC0, 0xFFFFC0, 0xFFFFC0, 0x000000, 0x000000}, 0),  // 9 empty
};

int32_t DecalRingCapacity = 1024;
uint32_t DetailFeatureBits = 0x1F;
Fixed ModelDetailFactor = 0x10000;
int32_t EffectSizeThreshold = 0;
int32_t ExplosionSmokeCounts[2] = {10, 5};

void Decals_SaveBlock() {
  // stand-in
}

void Decals_LoadBlock(const uint8_t* block) {
  // stand-in
}

void DetailLevels_SetMax() {
  // stand-in
}

void Decal_Add(int kind, const Vector* normal, const Vector* centre, int32_t moduleIndex) {
  // stand-in
}

void Decals_Grow() {
  // stand-in
}

void Decals_Draw() {
  // stand-in
}

void Decals_Clear() {
  // stand-in
}

void SectionDecals_Draw(DisplayBlock* block, HModelSection* section) {
  // stand-in
}
