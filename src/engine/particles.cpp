#include "engine/particles.h"

#include "engine/vision_colours.h"

// A row from texel coordinates, the size, mode and alpha, the colour of each
// vision mode and the flags.
static constexpr ParticleDesc Row(int u0, int v0, int u1, int v1, int32_t size, int32_t mode, uint8_t alpha,
                                  const VisionColours& rgb, uint8_t flags) {
  ParticleDesc row{u0 << 16, v0 << 16, u1 << 16, v1 << 16, size, mode, alpha, {}, {}, {}, flags};
  SetVisionColours(row, rgb);
  return row;
}

const ParticleDesc ParticleDescTable[NumParticleKinds] = {
    Row(0, 64, 63, 127, 200, 4, 0x80, {0x00FF00, 0x00FF00, 0xFFFFFF, 0xFFFFFF, 0xFF0000, 0x000000}, 0),  // 0
    Row(0, 64, 63, 127, 50, 4, 0x80, {0xFFFF00, 0xFFFF00, 0x00FF00, 0x1000FF, 0xFFFFFF, 0x000000}, 1),  // 1
    Row(0, 63, 63, 127, 50, 2, 0xFF, {0x00FFFF, 0x00FFFF, 0x004000, 0x004040, 0x00FFFF, 0x000000}, 0),  // 2
    Row(0, 63, 63, 127, 50, 4, 0xFF, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x000000}, 1),  // 3
    Row(64, 64, 127, 127, 200, 4, 0xFF, {0xFFC080, 0xFFFFFF, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x000000}, 0),  // 4
    Row(64, 0, 127, 63, 800, 4, 0xFF, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x000000}, 0),  // 5
    Row(0, 64, 63, 127, 80, 4, 0x40, {0xC8E6FF, 0xC8E6FF, 0x00F000, 0x000078, 0x000000, 0x000000}, 1),  // 6
    Row(0, 64, 63, 127, 1600, 4, 0x20, {0x6482FF, 0xC8E6FF, 0xF0F0F0, 0x787878, 0x787878, 0x787878}, 0),  // 7
    Row(0, 130, 28, 157, 200, 2, 0xFF, {0x404040, 0x404040, 0x404040, 0x404040, 0x404040, 0x000000}, 0),  // 8
    Row(128, 0, 195, 63, 200, 4, 0x40, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFF0040, 0x404000, 0x000000}, 0),  // 9
    Row(0, 130, 28, 157, 100, 4, 0x40, {0x808080, 0x808080, 0x808080, 0x808080, 0x404000, 0x000000}, 0),  // 10
    Row(0, 130, 28, 157, 100, 2, 0xFF, {0x404040, 0x404040, 0x404040, 0x404040, 0x404040, 0x000000}, 0),  // 11
    Row(128, 0, 195, 63, 32, 4, 0x40, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFF0040, 0x404000, 0x000000}, 1),  // 12
    Row(64, 0, 191, 63, 0, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0x8040FF, 0x804000, 0x008000}, 0),  // 13
    Row(64, 0, 191, 63, 0, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0x8040FF, 0x804000, 0x008000}, 0),  // 14
    Row(64, 0, 191, 63, 0, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0x8040FF, 0x804000, 0x008000}, 0),  // 15
    Row(0, 0, 63, 63, 0, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0x8040FF, 0x804000, 0x008000}, 0),  // 16
    Row(0, 0, 48, 63, 800, 4, 0xFF, {0xFF8040, 0xFF8040, 0xFFFFFF, 0x8040FF, 0x804000, 0x008000}, 0),  // 17
    Row(64, 0, 191, 63, 800, 4, 0xFF, {0xFF8040, 0xFF8040, 0xFFFFFF, 0x8040FF, 0x804000, 0x008000}, 0),  // 18
    Row(64, 0, 191, 63, 800, 4, 0xFF, {0xFF8040, 0xFF8040, 0xFFFFFF, 0x8040FF, 0x804000, 0x008000}, 0),  // 19
    Row(1, 1, 64, 64, 25, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x000000}, 0),  // 20
    Row(1, 1, 64, 64, 25, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0xFF0000, 0xFFFFFF, 0x000000}, 0),  // 21
    Row(224, 192, 255, 223, 50, 4, 0xFF, {0xFFFFFF, 0x404040, 0x404040, 0x404040, 0x404040, 0x000000}, 0),  // 22
    Row(224, 192, 255, 223, 50, 4, 0xFF, {0xFFFFFF, 0x404040, 0x404040, 0x404040, 0x404040, 0x004000}, 0),  // 23
    Row(64, 64, 127, 127, 50, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00}, 0),  // 24
    Row(32, 0, 32, 63, 50, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00}, 0),  // 25
    Row(192, 224, 223, 255, 50, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00}, 0),  // 26
    Row(32, 0, 32, 63, 16, 4, 0x40, {0xFFFF40, 0xFF8040, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x000000}, 0),  // 27
    Row(64, 64, 127, 127, 200, 4, 0xFF, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00}, 2),  // 28
    Row(64, 64, 127, 127, 200, 4, 0xFF, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00}, 4),  // 29
    Row(64, 64, 127, 127, 100, 1, 0xFF, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00}, 0),  // 30
    Row(128, 64, 191, 127, 1000, 4, 0xFF, {0x808080, 0x404040, 0x404040, 0x404040, 0x004000, 0x000000}, 1),  // 31
    Row(224, 160, 255, 191, 500, 4, 0xFF, {0xFFFFFF, 0x404040, 0x404040, 0x404040, 0x404000, 0x00FF00}, 0),  // 32
    Row(64, 128, 127, 191, 2000, 4, 0xFF, {0xFFFFFF, 0x404040, 0x404040, 0x404040, 0x404000, 0x00FF00}, 0),  // 33
    Row(1, 1, 64, 64, 25, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00}, 0),  // 34
    Row(1, 1, 64, 64, 25, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00}, 0),  // 35
    Row(64, 64, 127, 127, 100, 1, 0xFF, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00}, 0),  // 36
    Row(64, 64, 127, 127, 50, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00}, 0),  // 37
    Row(64, 0, 191, 63, 0, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0x8040FF, 0x804000, 0x008000}, 0),  // 38
};

int NumBloodParticles = 0;

void Particle_Make(const Vector* position, const Vector* velocity, int kind) {
  // stand-in: no pool yet; only the blood count is kept.
  if (kind >= 0 && kind <= 3 && NumBloodParticles <= 500) ++NumBloodParticles;
}

void Particles_MakeSparkShower(const Matrix* orientation, const Vector* position) {
  // stand-in
}

void Particles_MakeDecalSparks(const Matrix* orientation, const Vector* position) {
  // stand-in
}

void Particles_Reset() {
  // stand-in
  NumBloodParticles = 0;
}

void Particles_SaveBlock() {
  // stand-in
}

void Particles_LoadBlock(const uint8_t* block) {
  // stand-in
}

void Particles_DrawBeyondDepth(int32_t depth) {
  // stand-in
  (void)depth;
}
