#pragma once
// Special primitives built in view space: sprites, flares, decals,
// explosions, the sky and the stars, the mirror, and display pieces in 3D.
#include <cstdint>

#include "engine/explosions.h"
#include "win95/fixed.h"

struct ClipVertex;
struct Decal;
struct DisplayBlock;
struct Particle;

// One particle as a sprite or a streak.
void Particle_Draw(const Particle* particle);
// Kinds 30 and 36: a cross of two triangles along the particle's direction.
void Particle_DrawOrientedQuad(const Particle* particle);
// The quad of four world corners with their 16.16 texel coordinates and
// colours, as a textured polygon of the level image, in the mode.
void DrawTexturedWorldQuad(const Vector corners[4], const int32_t uvs[4][2], const uint32_t colours[4], int32_t image,
                           int mode);
// A glow of fixed screen size at a world point; nothing nearer than 64.
void DrawFlareSprite(const Vector* point, uint32_t colour);
// One decal, and its reflection while the mirror is on.
void Decal_DrawQuad(const Decal* decal);
// One volumetric explosion, with the cloud image.
void VolExplosion_Draw(const VolExplosion* explosion);

// The geodesic sphere: an octahedron with 36 triangles a face, on the unit sphere.
constexpr int SphereTriangles = 288;
extern Vector SphereVertices[SpherePoints];
extern int32_t SphereTriangleTable[SphereTriangles][3];
// Per vertex: azimuth (u) and elevation (v) texture coordinates, 16.16 texels.
extern int32_t SphereU[SpherePoints];
extern int32_t SphereV[SpherePoints];
void BuildSphereTables();

// The star field drawn behind sky rooms in starry levels.
constexpr int NumStars = 500;
struct Star {
  Vector Direction;  // Fixed unit vector
  uint32_t Colour;   // alpha in the top byte
  Angle Angles[2];   // kept, not drawn
};
extern Star Stars[NumStars];
// Makes the 500 stars at level start.
void StarField_Init();
void RenderStarField();

// The sky colour of the normal view (SKY_RED, SKY_GREEN, SKY_BLUE), 0..255.
extern int32_t SkyRed, SkyGreen, SkyBlue;
// The drifting offsets of the three cloud layers, 16.16 texels.
struct SkyLayer {
  int32_t U, V;
  int32_t SpeedU, SpeedV;
};
extern SkyLayer SkyLayers[3];
// 0 until the layers are made, the first time the sky is drawn.
extern int SkyLayersMade;
// The four view-space corners of one cloud tile (l, m from -10 to 10) of a
// layer, with texture coordinates, colour and alpha.
void SkyLayers_Tile(int layer, int l, int m, ClipVertex corners[4]);
void RenderSkyLayers();

// The mirror of one level: reflects a block in the plane x = -5596
// (applied twice it restores the block).
void View_MirrorObject(DisplayBlock* block);
void Mirror_DrawPaneA();
void Mirror_DrawPaneB();

// Display pieces drawn in 3D.
void View_DrawTimedOverlayBox(Fixed countdown);
void Hud_DrawWeaponBarGauge(int32_t value, const Vector* position, const Matrix* matrix);
void Hud_DrawLockOnTriangle(Angle angle, Fixed progress, int locked);
