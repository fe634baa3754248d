/*
 * Turns world-space effects and overlays into textured or coloured polygons: particles, flares,
 * decals, explosion spheres, stars, sky layers, mirror panes and a few HUD pieces. A drawing
 * function moves its points into view space, fills the shared ClipInputBuffer with positions,
 * texture coordinates and colours, and passes the result to RenderWorld, either whole or after the
 * clip chain has cut it into ClipOutputBuffer. Both buffers and ClipVertexCount are globals, so
 * one polygon must be emitted before the next is filled in. The sphere tables, the stars and the
 * sky layers are made ahead of use: BuildSphereTables and StarField_Init must have run before
 * their drawing functions, while the sky makes its layers on its first draw.
 */
#include "engine/primitives.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/decals.h"
#include "engine/particles.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "frontend/cheatmodes.h"
#include "kez/hits.h"
#include "kez/hud.h"
#include "kez/hud_draw.h"
#include "kez/input_requests.h"
#include "platform/frametimer.h"
#include "platform/render_batch.h"
#include "platform/render_world.h"
#include "platform/window.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

// Filled by BuildSphereTables with coordinates where 65536 is the radius. Its rings hold 1, 4, 8,
// 12, 16, 20, 24 points and back down to 1, 146 in all.
Vector SphereVertices[SpherePoints];
int32_t SphereTriangleTable[SphereTriangles][3];
int32_t SphereU[SpherePoints];
int32_t SphereV[SpherePoints];
Star Stars[NumStars];
// The sky's colour in the ordinary view; SkyLayers_Tile replaces it in vision modes 2 to 5.
int32_t SkyRed = 200, SkyGreen = 200, SkyBlue = 200;
SkyLayer SkyLayers[3];
int SkyLayersMade;

namespace {

// Twice the x of the mirror plane, so a reflection is one subtraction. The plane is at x = -5596:
// a point at -5000 goes to -6192, 596 units from it on the other side.
constexpr int32_t MirrorPlaneTwice = -11192;

ClipVertex ViewVertex(const Vector& v, int32_t u, int32_t tv) {
  ClipVertex c{};
  c.X = v.x, c.Y = v.y, c.Z = v.z;
  c.U = u, c.V = tv;
  return c;
}

// Keeps the low byte of each channel and clears the specular part, so a reused vertex carries no
// old highlight.
void SetColour(ClipVertex& v, int r, int g, int b, int a) {
  v.R = (uint8_t)r, v.G = (uint8_t)g, v.B = (uint8_t)b, v.A = (uint8_t)a;
  v.SpecularR = v.SpecularG = v.SpecularB = 0;
}

// The n vertices of the input buffer, classified; emitted at once when
// wholly inside, else after the clip chain.
template <class Emit>
void ClassifyAndEmit(int n, bool textured, Emit emit) {
  // Only 3 is taken as a triangle; any other n is classified as a quad, so callers pass 3 or 4 and
  // fill that many vertices first.
  const int answer = n == 3 ? ClipBuffer_ClassifyTriangle() : ClipBuffer_ClassifyQuad();
  if (answer == Clip_Reject) return;
  if (answer == Clip_Inside) {
    emit(ClipInputBuffer, n);
    return;
  }
  // The chain takes its vertex count from this global and leaves the new count there. Cutting a
  // corner off a quad gives five vertices, so emit must use the count it is handed and not assume
  // n.
  ClipVertexCount = n;
  if (ClipPolygon_Chain(textured)) emit(ClipOutputBuffer, ClipVertexCount);
}

// Always through the clip chain.
template <class Emit>
void ClipAndEmit(int n, bool textured, Emit emit) {
  ClipVertexCount = n;
  if (ClipPolygon_Chain(textured)) emit(ClipOutputBuffer, ClipVertexCount);
}

// A textured polygon of one of the display's images.
PolygonItem ImageItem(int32_t image) {
  PolygonItem item{};
  item.PolyType = PolygonType_Textured;
  // A textured item carries its image number in Colour; a negative number, an image that was not
  // found, falls back to MissingImageIndex.
  item.Colour = image >= 0 ? image : MissingImageIndex;
  item.Vertices[0] = item.Vertices[1] = item.Vertices[2] = item.Vertices[3] = item.Vertices[4] = -1;
  return item;
}

// A polygon whose vertex alphas are used.
PolygonItem TranslucentItem() {
  PolygonItem item{};
  item.PolyType = PolygonType_Untextured;
  item.PolyFlags = PolyFlag_Translucent;
  return item;
}

// Kinds drawn as a streak from Position to Offset. For them Offset must be a world point, since
// Particle_Draw moves it into view space like Position.
bool IsLineKind(int32_t kind) {
  switch (kind) {
    case 0: case 1: case 2: case 7: case 17: case 20: case 21: case 22: case 23: case 25: case 26: case 27:
    case 34: case 35: return true;
    default: return false;
  }
}

// For these kinds Offset.x is a starting angle and Offset.y a turning speed, not a place.
bool IsSpinningKind(int32_t kind) { return kind == 12 || kind == 13 || kind == 31 || kind == 38; }

Vector ToView(Vector v) {
  TransformPointToView(&v);
  return v;
}

// The four corners of a particle's quad in the input buffer, texture
// rectangle set; then classified, clipped and emitted as the particle.
void EmitParticleQuad(const Particle* particle, const ParticleDesc& desc) {
  // The corners must be placed with SetCorner first, because it clears the whole vertex, texture
  // coordinates included. No vertex colour is set here; the colour travels with the particle given
  // to the renderer.
  ClipInputBuffer[0].U = desc.U0, ClipInputBuffer[0].V = desc.V0;
  ClipInputBuffer[1].U = desc.U1, ClipInputBuffer[1].V = desc.V0;
  ClipInputBuffer[2].U = desc.U1, ClipInputBuffer[2].V = desc.V1;
  ClipInputBuffer[3].U = desc.U0, ClipInputBuffer[3].V = desc.V1;
  ClassifyAndEmit(4, true, [&](const ClipVertex* v, int n) {
    RenderWorld.Render_ParticlePolygon(particle, v, n, desc.Mode);
  });
}

// Takes 64-bit sums so that a position plus a size cannot overflow while being added; they are
// narrowed only here.
void SetCorner(int i, int64_t x, int64_t y, int32_t z) {
  ClipVertex& c = ClipInputBuffer[i];
  c = ClipVertex{};
  c.X = (int32_t)x, c.Y = (int32_t)y, c.Z = z;
}

Vector Mirrored(Vector v) {
  v.x = MirrorPlaneTwice - v.x;
  return v;
}

// Whether four world points lie wholly beyond one plane of the view, as
// their outcodes would answer, found a row of the view transform at a time:
// z alone shows most of those behind the view, x those beside it. Otherwise
// view holds all four in view space.
bool QuadOutsideView(const Vector corners[4], Vector view[4], int factor) {
  if (factor == 0) {  // a frustum of its own: its outcodes answer
    for (int i = 0; i < 4; ++i) view[i] = View_PointToView(corners[i]);
    return ClipPoints_Classify(view, 4) == Clip_Reject;
  }
  // Depth comes first because the side tests compare against it. The near limit is z > 3, and one
  // corner in front of it is enough to keep the quad.
  bool behind = true;
  for (int i = 0; i < 4; ++i) {
    view[i].z = View_ApplyRow(ViewTransformRows.Z, corners[i]);
    behind &= view[i].z <= 3;
  }
  if (behind) return true;
  // Wholly past either side plane of an axis, that coordinate found for all four.
  auto pastEitherSide = [&](const float* row, int32_t Vector::*axis) {
    // All four corners must be past the same side. With a factor of 1 and every z at 100, four x
    // values of 150 reject the quad, but two at 150 and two at -150 do not, since the quad may
    // cross the view between them.
    bool high = true, low = true;
    for (int i = 0; i < 4; ++i) {
      const int32_t c = view[i].*axis = View_ApplyRow(row, corners[i]);
      const int64_t w = int64_t(view[i].z) * factor;
      high &= c > w;
      low &= c < -w;
    }
    return high || low;
  };
  // The y row is skipped when x already rejects, so view is complete only when the answer is
  // false.
  return pastEitherSide(ViewTransformRows.X, &Vector::x) || pastEitherSide(ViewTransformRows.Y, &Vector::y);
}

// The outcode factor of the frustum: 1 normal, 3 wide, 0 one of its own.
int OutcodeFactor() {
  // The factor times z is the limit for the sizes of x and y. A missing outcode function counts as
  // the normal frustum; an unrecognised one gives 0, which turns off the shortcuts built on the
  // factor.
  const OutcodeFunction outcode = FrustumClip.Outcode;
  return outcode == ClipOutcode_Wide ? 3 : !outcode || outcode == ClipOutcode_Normal ? 1 : 0;
}

#if defined(__SSE2__)
// The four corners' outcode answer with all three rows of the view
// transform applied to the four at once: the same float sums in the same
// order as View_ApplyRow, rounded half away from zero as it rounds (the
// truncated part of a float is exact, and so its remainder). Null when a
// coordinate is 2^28 or more (or not a number), where 3z could overflow:
// the plain path answers those.
std::optional<int> ClassifyQuadFour(const Vector c[4], Vector view[4], int factor) {
  const __m128 px = _mm_cvtepi32_ps(_mm_setr_epi32(c[0].x, c[1].x, c[2].x, c[3].x));
  const __m128 py = _mm_cvtepi32_ps(_mm_setr_epi32(c[0].y, c[1].y, c[2].y, c[3].y));
  const __m128 pz = _mm_cvtepi32_ps(_mm_setr_epi32(c[0].z, c[1].z, c[2].z, c[3].z));
  // Starts as all ones and is narrowed by each apply call, so it may be read only after all three
  // rows are done.
  __m128 inRange = _mm_castsi128_ps(_mm_set1_epi32(-1));
  auto apply = [&](const float* r) {
    const __m128 f = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(r[0]), px), _mm_mul_ps(_mm_set1_ps(r[1]), py)),
                                           _mm_mul_ps(_mm_set1_ps(r[2]), pz)),
                                _mm_set1_ps(r[3]));
    // Clearing the sign bit gives the absolute value, and the comparison is false for a value that
    // is not a number, so that lane fails too.
    inRange = _mm_and_ps(inRange, _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), f), _mm_set1_ps(0x1p28f)));
    const __m128i i = _mm_cvttps_epi32(f);
    const __m128 part = _mm_sub_ps(f, _mm_cvtepi32_ps(i));
    // A true comparison is -1 as an integer, so subtracting up adds one and adding down takes one
    // away: 2.5 truncates to 2 and becomes 3, -2.5 truncates to -2 and becomes -3.
    const __m128i up = _mm_castps_si128(_mm_cmpge_ps(part, _mm_set1_ps(0.5f)));
    const __m128i down = _mm_castps_si128(_mm_cmple_ps(part, _mm_set1_ps(-0.5f)));
    return _mm_add_epi32(_mm_sub_epi32(i, up), down);
  };
  const __m128i x = apply(ViewTransformRows.X), y = apply(ViewTransformRows.Y), z = apply(ViewTransformRows.Z);
  if (_mm_movemask_ps(inRange) != 15) return std::nullopt;
  auto mask = [](__m128i m) { return _mm_movemask_ps(_mm_castsi128_ps(m)); };
  // Three times a value below 2^28 stays under 2^31, which is why the range check has to come
  // before this sum.
  const __m128i w = factor == 3 ? _mm_add_epi32(_mm_add_epi32(z, z), z) : z;
  const __m128i minusW = _mm_sub_epi32(_mm_setzero_si128(), w);
  // One bit per corner, set when it is in front of the near limit; the four side masks below are
  // the reverse, set when the corner is outside. A corner exactly on a side plane counts as
  // inside.
  const int near = mask(_mm_cmpgt_epi32(z, _mm_set1_epi32(3)));
  const int highX = mask(_mm_cmpgt_epi32(x, w)), lowX = mask(_mm_cmpgt_epi32(minusW, x));
  const int highY = mask(_mm_cmpgt_epi32(y, w)), lowY = mask(_mm_cmpgt_epi32(minusW, y));
  // Rejected when some plane has no corner inside it.
  if (near == 0 || highX == 15 || lowX == 15 || highY == 15 || lowY == 15) return Clip_Reject;
  alignas(16) int32_t xs[4], ys[4], zs[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(xs), x);
  _mm_store_si128(reinterpret_cast<__m128i*>(ys), y);
  _mm_store_si128(reinterpret_cast<__m128i*>(zs), z);
  for (int i = 0; i < 4; ++i) view[i] = {xs[i], ys[i], zs[i]};
  // Inside needs every corner within every plane. Anything else is Partly, even a quad that passes
  // the view diagonally without touching it, and is left to the clip chain.
  return near == 15 && (highX | lowX | highY | lowY) == 0 ? Clip_Inside : Clip_Partly;
}
#endif

// The outcode answer for four world points; unless rejected, view holds
// them in view space.
int ClassifyQuad(const Vector corners[4], Vector view[4]) {
  // Tries the four-at-once test first when the frustum has a factor. When that gives no answer,
  // the plain path computes all the view points again, so nothing half done is kept.
  const int factor = OutcodeFactor();
#if defined(__SSE2__)
  if (factor != 0)
    if (const std::optional<int> answer = ClassifyQuadFour(corners, view, factor)) return *answer;
#endif
  if (QuadOutsideView(corners, view, factor)) return Clip_Reject;
  return ClipPoints_Classify(view, 4);
}

}  // namespace

// ---- particles, flares, decals ---------------------------------------------------

void Particle_Draw(const Particle* particle) {
  // The kind indexes the table below, so it is checked before use.
  if (!particle || particle->Kind < 0 || particle->Kind >= NumParticleKinds) return;
  const ParticleDesc& desc = ParticleDescTable[particle->Kind];
  const Vector p = ToView(particle->Position);
  const int64_t s = particle->Size;
  if (IsLineKind(particle->Kind)) {
    const Vector q = ToView(particle->Offset);
    const int64_t dx = (int64_t)q.x - p.x, dy = (int64_t)q.y - p.y;
    // 87381/65536 is about 4/3, the ratio of height to width used for view space sizes in this
    // code: a size of 100 gives 133.
    const int64_t h = s * 87381 / 65536;
    // The streak is widened across its longer screen direction and lengthened along it. With p.x
    // 0, q.x 500 and size 10 it runs from -10 to 510; with the ends swapped, out changes sign so
    // it still grows outwards. Each end keeps its own depth.
    if (std::llabs(dx) > std::llabs(dy)) {
      const int64_t out = dx > 0 ? s : -s;
      const int64_t x1 = p.x - out, x2 = q.x + out;
      SetCorner(0, x1, p.y - h, p.z);
      SetCorner(1, x2, q.y - h, q.z);
      SetCorner(2, x2, q.y + h, q.z);
      SetCorner(3, x1, p.y + h, p.z);
    } else {
      // Coinciding ends land here with dy at 0, where h is still added at both ends, so the
      // particle shows as a box and not as nothing.
      const int64_t out = dy >= 0 ? h : -h;
      const int64_t y1 = p.y - out, y2 = q.y + out;
      SetCorner(0, p.x - s, y1, p.z);
      SetCorner(1, q.x - s, y2, q.z);
      SetCorner(2, q.x + s, y2, q.z);
      SetCorner(3, p.x + s, y1, p.z);
    }
  } else {
    int32_t corners[4][2] = {{(int32_t)-s, (int32_t)-s}, {(int32_t)s, (int32_t)-s}, {(int32_t)s, (int32_t)s},
                             {(int32_t)-s, (int32_t)s}};
    int32_t turn = 0;
    // Angles have 4096 steps to a turn. Kind 4 takes a new random angle at each draw. A spinning
    // kind works from the clock: Offset.x 4000 and Offset.y 512 give 4512 after 65536 time units,
    // which wraps to 416.
    if (particle->Kind == 4)
      turn = Random_Next() & 4095;
    else if (IsSpinningKind(particle->Kind))
      turn = (int32_t)(particle->Offset.x + (int64_t)particle->Offset.y * ElapsedTimeUnits / 65536) & 4095;
    // The turn is made on the square around zero and the 4/3 stretch comes after it; the other way
    // round the shape would distort as it spins.
    for (int i = 0; i < 4; ++i) {
      if (turn) Vector2_Rotate(corners[i], turn);
      SetCorner(i, (int64_t)p.x + corners[i][0], (int64_t)p.y + (int64_t)corners[i][1] * 4 / 3, p.z);
    }
  }
  EmitParticleQuad(particle, desc);
}

// The corners, texture coordinates and 0xAARRGGBB colours are matched by index, and the corners
// must go round the quad in order.
void DrawTexturedWorldQuad(const Vector corners[4], const int32_t uvs[4][2], const uint32_t colours[4], int32_t image,
                           int mode) {
  const PolygonItem item = ImageItem(image);
  for (int i = 0; i < 4; ++i) {
    ClipInputBuffer[i] = ViewVertex(ToView(corners[i]), uvs[i][0], uvs[i][1]);
    const uint32_t c = colours[i];
    SetColour(ClipInputBuffer[i], (c >> 16) & 255, (c >> 8) & 255, c & 255, c >> 24);
  }
  ClassifyAndEmit(4, true, [&](const ClipVertex* v, int n) { RenderWorld.Render_GouraudTexturedPolygon(&item, v, n, mode); });
}

// Draws two crossed triangles that share their tip at Position, like a dart. With matrix rows of
// length 65536, the base centre is 128 units behind the tip along the third row, and each base
// reaches 16 units either way along the first or second row.
void Particle_DrawOrientedQuad(const Particle* particle) {
  if (!particle) return;
  Matrix m;
  MakeOrientationFromDirection(&particle->Offset, &m);
  const Vector r1{m.m11, m.m12, m.m13}, r2{m.m21, m.m22, m.m23}, r3{m.m31, m.m32, m.m33};
  const Vector& p = particle->Position;
  const Vector c{p.x - r3.x / 512, p.y - r3.y / 512, p.z - r3.z / 512};
  auto along = [&c](const Vector& r, int sign) {
    return Vector{c.x + sign * (r.x / 4096), c.y + sign * (r.y / 4096), c.z + sign * (r.z / 4096)};
  };
  const Vector triangles[2][3] = {{along(r1, 1), along(r1, -1), p}, {p, along(r2, 1), along(r2, -1)}};
  const uint32_t colour = particle->Colour;
  const PolygonItem item = TranslucentItem();
  for (const auto& t : triangles) {
    for (int i = 0; i < 3; ++i) {
      ClipInputBuffer[i] = ViewVertex(ToView(t[i]), 0, 0);
      SetColour(ClipInputBuffer[i], (colour >> 16) & 255, (colour >> 8) & 255, colour & 255, colour >> 24);
    }
    ClassifyAndEmit(3, false, [&](const ClipVertex* v, int n) { RenderWorld.Render_GouraudPolygon(&item, v, n, 1); });
  }
}

// Draws a sprite whose screen size does not depend on distance. The point is projected to a fixed
// depth of 65536 and the quad is built there. Nothing is drawn without a view, with a zero
// projection, which would be divided by, or when the point is nearer than 64.
void DrawFlareSprite(const Vector* point, uint32_t colour) {
  const ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  if (!point || !vdb || vdb->ProjectionX == 0 || vdb->ProjectionY == 0) return;
  const Vector v = ToView(*point);
  if (v.z < 64) return;
  // Dividing by z with 65536 as one gives the x and y that lie on the same sight line at depth
  // 65536: x 100 at z 400 becomes 16384.
  const int64_t cx = Fixed_Div(v.x, v.z), cy = Fixed_Div(v.y, v.z);
  // At depth 65536 this half width projects to an eighth of the screen width, 80 pixels on a 640
  // pixel screen, so the flare spans a quarter of the screen.
  const int64_t hw = (int64_t)ScreenGeometry.Width * 8192 / vdb->ProjectionX;
  const int64_t hh = (int64_t)ScreenGeometry.Height * 8192 * 4 / 3 / vdb->ProjectionY;
  SetCorner(0, cx - hw, cy - hh, 65536);
  SetCorner(1, cx + hw, cy - hh, 65536);
  SetCorner(2, cx + hw, cy + hh, 65536);
  SetCorner(3, cx - hw, cy + hh, 65536);
  // A temporary particle outside the pool; it serves to carry the kind, position and colour to the
  // renderer.
  Particle flare{};
  flare.Kind = 28;
  flare.Position = *point;
  flare.Colour = colour;
  // A copy, since the texture rectangle is changed for this draw and the table is constant.
  ParticleDesc desc = ParticleDescTable[28];
  desc.U0 = 192 << 16, desc.U1 = 255 << 16, desc.V0 = 0, desc.V1 = 63 << 16;
  EmitParticleQuad(&flare, desc);
}

void Decal_DrawQuad(const Decal* decal) {
  if (!decal || decal->Kind < 0 || decal->Kind >= NumDecalKinds) return;
  // A decal in a room not drawn is rejected before its corners are moved
  // into view.
  if (!Module_IndexDrawn(decal->ModuleIndex)) return;
  const DecalDesc& desc = DecalDescTable[decal->Kind];
  // The variant moves the rectangle along U only, so the variants of a kind lie side by side in
  // the image.
  const int32_t u0 = decal->VariantOffset + desc.U0, u1 = decal->VariantOffset + desc.U1;
  const int32_t uvs[4][2] = {{u0, desc.V0}, {u1, desc.V0}, {u1, desc.V1}, {u0, desc.V1}};
  // The second pass draws the reflection while the mirror is active. Rejection continues the loop
  // and does not return, because the reflection can be in view when the decal itself is not.
  for (int pass = 0; pass < (MirrorActive ? 2 : 1); ++pass) {
    // A decal outside the view is rejected before its vertices are made.
    Vector mirrored[4], view[4];
    const Vector* corners = decal->Corners;
    if (pass) {
      for (int i = 0; i < 4; ++i) mirrored[i] = Mirrored(decal->Corners[i]);
      corners = mirrored;
    }
    // Set before classifying because the clip chain at the end of the pass reads it; the earlier
    // pass may have left another count.
    ClipVertexCount = 4;
    const int answer = ClassifyQuad(corners, view);
    if (answer == Clip_Reject) continue;
    for (int i = 0; i < 4; ++i) ClipInputBuffer[i] = ViewVertex(view[i], uvs[i][0], uvs[i][1]);
    if (answer == Clip_Inside) {
      RenderWorld.Render_DecalPolygon(decal, ClipInputBuffer, 4, desc.Mode);
      continue;
    }
    if (ClipPolygon_Chain(true)) RenderWorld.Render_DecalPolygon(decal, ClipOutputBuffer, ClipVertexCount, desc.Mode);
  }
}

// ---- explosions ------------------------------------------------------------------

namespace {

// The pole of each hemisphere, its rings 15 degrees apart, the equator shared.
struct SphereBuilder {
  std::map<std::pair<int, int>, int> index;  // (colatitude step 0..12, longitude in 1/24ths of its ring) -> vertex
  int count = 0;

  // Returns the index of a ring point, making it on first request, so neighbouring triangles share
  // vertices. k counts steps of that ring's own points and wraps: ring 2 has 8 points, so k = 8 is
  // point 0 again and the last quarter closes on the first.
  int Vertex(int ring, int k) {
    const int points = ring == 0 || ring == 12 ? 1 : 4 * (ring <= 6 ? ring : 12 - ring);
    k %= points;
    auto key = std::make_pair(ring, k);
    auto found = index.find(key);
    if (found != index.end()) return found->second;
    // Theta is measured from the +y pole. Ring 3 is at 45 degrees, so its point 0 is (46341,
    // 46341, 0).
    const double theta = ring * M_PI / 12.0, phi = 2.0 * M_PI * k / points;
    Vector& v = SphereVertices[count];
    v = {(int32_t)std::lround(std::sin(theta) * std::cos(phi) * 65536.0), (int32_t)std::lround(std::cos(theta) * 65536.0),
         (int32_t)std::lround(std::sin(theta) * std::sin(phi) * 65536.0)};
    // Texture coordinates follow the angles. A full turn of 4096 steps times 8192 makes U span
    // 33554432, the amount VolExplosion_Draw adds at the seam.
    SphereV[count] = Angle_ArcCos(v.y) * 16384;
    SphereU[count] = Angle_ArcTan(v.z, v.x) * 8192;
    index[key] = count;
    return count++;
  }
};

}  // namespace

// Builds the sphere from eight triangular patches, four quarters above the equator and four below.
// Band i of a patch has 2i - 1 triangles, 36 in a patch and 288 in all. Vertices are numbered in
// order of first use, and an explosion's Positions are indexed by the same numbers, so changing
// the loop order renumbers them.
void BuildSphereTables() {
  SphereBuilder b;
  int t = 0;
  auto add = [&t](int a, int c, int d) {
    SphereTriangleTable[t][0] = a, SphereTriangleTable[t][1] = c, SphereTriangleTable[t][2] = d;
    ++t;
  };
  for (int q = 0; q < 4; ++q)
    for (int i = 1; i <= 6; ++i) {
      // Upper octant: ring i - 1 (i points) above ring i (i + 1 points).
      auto A = [&](int j) { return b.Vertex(i - 1, q * (i - 1) + j); };
      // B(i) is the first point of the next quarter, which is how adjoining quarters come to share
      // an edge.
      auto B = [&](int j) { return b.Vertex(i, q * i + j); };
      for (int j = 0; j < i; ++j) add(A(j), B(j + 1), B(j));
      // Fills the gaps between the triangles above; the first band starts at the pole and has
      // none.
      for (int j = 0; j + 1 < i; ++j) add(A(j), A(j + 1), B(j + 1));
      // Lower octant, mirrored: ring 12 - (i - 1) below ring 12 - i.
      auto C = [&](int j) { return b.Vertex(12 - (i - 1), q * (i - 1) + j); };
      auto D = [&](int j) { return b.Vertex(12 - i, q * i + j); };
      // The last two corners are swapped compared with the upper half, because mirroring reverses
      // the winding and this turns it back.
      for (int j = 0; j < i; ++j) add(C(j), D(j), D(j + 1));
      for (int j = 0; j + 1 < i; ++j) add(C(j), D(j + 1), C(j + 1));
    }
}

void VolExplosion_Draw(const VolExplosion* e) {
  if (!e) return;
  // The slot keeps no brightness or flag word of its own: its timer (1.0 to
  // 0) is the brightness and its collides word the flag.
  const int64_t b = e->Timer;
  // Without the flag the sphere darkens, with a grey that follows the timer: 32768 gives 128. With
  // it the sphere is alpha blended in white, in green for vision mode 2 or in red and blue for
  // modes 3 to 5, and only its alpha follows the timer.
  int mode = TRANSLUCENCY_DARKEN, r, g, bl;
  if (e->Collides) {
    mode = TRANSLUCENCY_ALPHA_BLEND;
    r = g = bl = 255;
    if (VisionMode == 2)
      r = 0, bl = 0;
    else if (VisionMode >= 3 && VisionMode <= 5)
      g = 0;
  } else {
    r = g = bl = (int)((b / 256) & 255);
  }
  const int alpha = (int)((b / 256) & 255);
  // Every point is transformed once and then shared by its triangles. The array is static and
  // rewritten on each call, so the function cannot run twice at the same time.
  static Vector view[SpherePoints];
  for (int i = 0; i < SpherePoints; ++i) view[i] = ToView(e->Positions[i]);
  const PolygonItem item = ImageItem(CloudyImage);
  for (const auto& tri : SphereTriangleTable) {
    int32_t u[3];
    int32_t maxU = INT32_MIN;
    // The largest U must be known before any corner is moved. On the equator the last point is
    // near 32156000 and the first at 0; the 0 becomes 33554432, one step further on, and the
    // texture does not run backwards across the triangle.
    for (int k = 0; k < 3; ++k) maxU = std::max(maxU, u[k] = SphereU[tri[k]]);
    for (int k = 0; k < 3; ++k) {
      // Across the seam: the low side moves up a texture width.
      if ((int64_t)maxU - u[k] >= 0x1C00001) u[k] += 33554432;
      // Slides the texture along V as the timer falls: the shift is 0 at 65536, -8388608 at half
      // and -16777216 at the end.
      const int32_t v = (int32_t)(b * 256 + SphereV[tri[k]] - 16777216);
      ClipInputBuffer[k] = ViewVertex(view[tri[k]], u[k], v);
      SetColour(ClipInputBuffer[k], r, g, bl, alpha);
    }
    ClipAndEmit(3, true, [&](const ClipVertex* v, int n) { RenderWorld.Render_GouraudTexturedPolygon(&item, v, n, mode); });
  }
}

// ---- stars and sky ---------------------------------------------------------------

void StarField_Init() {
  // The second generator is seeded from the first, so the directions depend on one draw of it,
  // while the colours and angles go on drawing from the first.
  Random_Seed2((uint32_t)Random_Next());
  for (Star& star : Stars) {
    const int32_t a = Random_Next2() & 4095;
    // An even spread of y with an even spread of angles covers the sphere evenly, without crowding
    // at the poles. The range is -65535 to 65536.
    const int32_t y = 65536 - (Random_Next2() & 131071);
    const double fy = y / 65536.0;
    const double f = std::sqrt(std::max(0.0, 1.0 - fy * fy));
    star.Direction = {(int32_t)std::lround(CosineTable[a] * f), y, (int32_t)std::lround(SineTable[a] * f)};
    // The subtraction borrows through the top byte, making alpha 255 and each channel 127 to 254:
    // a masked value of 0 gives 0xFF7F7F7F and 0x7F7F7F gives 0xFFFEFEFE.
    star.Colour = (uint32_t)(Random_Next() & 0x7F7F7F) - 0x808081u;
    star.Angles[0] = Random_Next() & 4095;
    star.Angles[1] = Random_Next() & 4095;
  }
}

void RenderStarField() {
  const ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  if (!vdb) return;
  ParticleDesc desc = ParticleDescTable[29];
  desc.U0 = 192 << 16, desc.U1 = 255 << 16, desc.V0 = 0, desc.V1 = 63 << 16;
  for (const Star& star : Stars) {
    // Stars are placed relative to the camera, so walking does not bring them closer and only
    // turning moves them on the screen.
    Vector p = vdb->ViewPosition;
    Vector_Add(&star.Direction, &p);
    const Vector v = ToView(p);
    // 341 is 256 times 4/3, the same stretch as for particles.
    SetCorner(0, (int64_t)v.x - 256, (int64_t)v.y - 341, v.z);
    SetCorner(1, (int64_t)v.x + 256, (int64_t)v.y - 341, v.z);
    SetCorner(2, (int64_t)v.x + 256, (int64_t)v.y + 341, v.z);
    SetCorner(3, (int64_t)v.x - 256, (int64_t)v.y + 341, v.z);
    Particle particle{};
    particle.Kind = 29;
    particle.Position = p;
    particle.Colour = star.Colour;
    EmitParticleQuad(&particle, desc);
  }
}

namespace {

void MakeSkyLayers() {
  auto random16 = [] { return (int64_t)(Random_Next() & 65535); };
  for (int i = 0; i < 3; ++i) {
    SkyLayer& s = SkyLayers[i];
    s.U = (int32_t)(random16() * 128);
    s.V = (int32_t)(random16() * 128);
    // The speeds are centred on zero and grow with the layer: layer 0 gets -262144 to 262136,
    // about 4 texels a second either way, and layer 2 three times that.
    s.SpeedU = (int32_t)(random16() * (8 * i + 8) - 262144LL * (i + 1));
    s.SpeedV = (int32_t)(random16() * (8 * i + 8) - 262144LL * (i + 1));
  }
  SkyLayersMade = 1;
}

}  // namespace

// Fills the four corners of one sky tile, 2048 units wide and centred l and m tiles from the
// camera, so the sky moves along with the viewer.
void SkyLayers_Tile(int layer, int l, int m, ClipVertex corners[4]) {
  static const int alphas[3] = {255, 127, 63};
  const ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  const Vector camera = vdb ? vdb->ViewPosition : Vector{0, 0, 0};
  const SkyLayer& s = SkyLayers[layer];
  // The texture span of a tile doubles with each layer, 128, 256 and 512 texels, so higher layers
  // show a finer pattern.
  const int64_t T = (128LL << 16) << layer;
  // Offsets wrap: only their place within the texture matters.
  const int32_t u0 = (int32_t)(uint32_t)(s.U + l * T), u1 = (int32_t)(uint32_t)(s.U + (l + 1) * T);
  const int32_t v0 = (int32_t)(uint32_t)(s.V + m * T), v1 = (int32_t)(uint32_t)(s.V + (m + 1) * T);
  const int32_t cx = camera.x + l * 2048, cz = camera.z + m * 2048, y = camera.y - 1000;
  const Vector world[4] = {{cx - 1024, y, cz - 1024}, {cx + 1024, y, cz - 1024}, {cx + 1024, y, cz + 1024},
                           {cx - 1024, y, cz + 1024}};
  const int32_t uvs[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  int r = SkyRed, g = SkyGreen, b = SkyBlue;
  if (VisionMode == 2)
    r = 0, g = 255, b = 0;
  else if (VisionMode >= 3 && VisionMode <= 5)
    r = 0, g = 0, b = 255;
  for (int i = 0; i < 4; ++i) {
    corners[i] = ViewVertex(ToView(world[i]), uvs[i][0], uvs[i][1]);
    SetColour(corners[i], r & 255, g & 255, b & 255, alphas[layer]);
  }
}

void RenderSkyLayers() {
  if (!SkyLayersMade) MakeSkyLayers();
  // The layers move once per call, before any tile is drawn, so all tiles agree on the offset. A
  // second call in the same frame would move the clouds twice.
  for (SkyLayer& s : SkyLayers) {
    s.U = (int32_t)(uint32_t)(s.U + (int64_t)s.SpeedU * FrameTime / 65536);
    s.V = (int32_t)(uint32_t)(s.V + (int64_t)s.SpeedV * FrameTime / 65536);
  }
  const PolygonItem item = ImageItem(CloudyImage);
  // 21 by 21 tiles reach 21504 units from the camera on each side, and three layers make 1323
  // quads, each sent through the clip chain.
  for (int l = -10; l <= 10; ++l)
    for (int m = -10; m <= 10; ++m)
      for (int layer = 0; layer < 3; ++layer) {
        SkyLayers_Tile(layer, l, m, ClipInputBuffer);
        ClipAndEmit(4, true, [&](const ClipVertex* v, int n) {
          RenderWorld.Render_SkyPolygon(&item, v, n, TRANSLUCENCY_ADDITIVE);
        });
      }
}

// ---- the mirror ------------------------------------------------------------------

void View_MirrorObject(DisplayBlock* block) {
  if (!block) return;
  block->Position.x = MirrorPlaneTwice - block->Position.x;
  Matrix& m = block->Orientation;
  m.m11 = -m.m11, m.m21 = -m.m21, m.m31 = -m.m31;
}

namespace {

// Draws one rectangle in the mirror plane from y, z pairs given in order round its edge, blended
// by multiplying with what is already there.
void DrawMirrorPane(const int32_t (&yz)[4][2]) {
  const int32_t x = MirrorPlaneTwice / 2;
  const int32_t uvs[4][2] = {{0, 0}, {127 << 16, 0}, {127 << 16, 127 << 16}, {0, 127 << 16}};
  for (int i = 0; i < 4; ++i) {
    ClipInputBuffer[i] = ViewVertex(ToView(Vector{x, yz[i][0], yz[i][1]}), uvs[i][0], uvs[i][1]);
    SetColour(ClipInputBuffer[i], 255, 255, 255, 128);
  }
  const PolygonItem item = ImageItem(CloudyImage);
  ClipAndEmit(4, true, [&](const ClipVertex* v, int n) {
    RenderWorld.Render_GouraudTexturedPolygon(&item, v, n, TRANSLUCENCY_MULTIPLY);
  });
}

}  // namespace

void Mirror_DrawPaneA() {
  static const int32_t corners[4][2] = {{-932, -1872}, {-932, -702}, {1212, -702}, {1212, -1872}};
  DrawMirrorPane(corners);
}

void Mirror_DrawPaneB() {
  static const int32_t corners[4][2] = {{-592, 562}, {-592, 1344}, {140, 1344}, {140, 562}};
  DrawMirrorPane(corners);
}

// ---- display pieces in 3D --------------------------------------------------------

void View_DrawTimedOverlayBox(Fixed countdown) {
  const int32_t back = (65536 - countdown) / 16;
  const int32_t z0 = 0 - back, z1 = 4096 - back;
  const int grey = (countdown / 2048) & 255;
  // Top, right, left and bottom, each from its near edge to its far edge.
  const int32_t faces[4][2][2] = {{{-1024, -1024}, {1024, -1024}},
                                  {{1024, -1024}, {1024, 1024}},
                                  {{-1024, 1024}, {-1024, -1024}},
                                  {{1024, 1024}, {-1024, 1024}}};
  const PolygonItem item = ImageItem(TongueImage);
  for (const auto& f : faces) {
    // These corners are already in view space, so they are not transformed. The tube starts at or
    // behind the eye, so its sides need the near clipping.
    const Vector corners[4] = {{f[0][0], f[0][1], z0}, {f[1][0], f[1][1], z0}, {f[1][0], f[1][1], z1}, {f[0][0], f[0][1], z1}};
    const int32_t uvs[4][2] = {{0, 128 << 16}, {127 << 16, 128 << 16}, {127 << 16, 255 << 16}, {0, 255 << 16}};
    for (int i = 0; i < 4; ++i) {
      ClipInputBuffer[i] = ViewVertex(corners[i], uvs[i][0], uvs[i][1]);
      SetColour(ClipInputBuffer[i], grey, grey, grey, 255);
    }
    ClipAndEmit(4, true, [&](const ClipVertex* v, int n) {
      RenderWorld.Render_GouraudTexturedPolygon(&item, v, n, TRANSLUCENCY_ADDITIVE);
    });
  }
}

void Hud_DrawWeaponBarGauge(int32_t value, const Vector* position, const Matrix* matrix) {
  if (!position || !matrix) return;
  // The right end runs from -100 at value 0 to 90 at 65536, with 32768 giving -5, so the bar grows
  // from a fixed left end.
  const int32_t L = (int32_t)((int64_t)value * 190 / 65536 - 100);
  const Vector local[4] = {{-100, -1, -8}, {L, -1, -8}, {L, -1, 0}, {-100, -1, 0}};
  for (int i = 0; i < 4; ++i) {
    Vector p;
    // Rotation comes before the position is added, so the bar turns about its own origin and not
    // the world's.
    Vector_RotateInto(&local[i], matrix, &p);
    Vector_Add(position, &p);
    ClipInputBuffer[i] = ViewVertex(ToView(p), 0, 0);
    SetColour(ClipInputBuffer[i], 32, 0, 0, 255);
  }
  const PolygonItem item = TranslucentItem();
  ClassifyAndEmit(4, false, [&](const ClipVertex* v, int n) {
    RenderWorld.Render_GouraudPolygon(&item, v, n, TRANSLUCENCY_ADDITIVE);
  });
}

void Hud_DrawLockOnTriangle(Angle angle, Fixed progress, int locked) {
  const ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  if (!vdb || vdb->ProjectionX == 0 || vdb->ProjectionY == 0) return;
  int32_t corners[4][2] = {{-91, 63}, {91, 63}, {160, 103}, {-160, 103}};
  const bool mirrored = ActiveCheatMode == 6;
  for (auto& c : corners) {
    // The flip comes after the turn, so in cheat mode 6 the whole turned shape is mirrored; the
    // centre is flipped to match below.
    if (angle) Vector2_Rotate(c, angle);
    if (mirrored) c[0] = -c[0];
  }
  const int64_t left = 65536 - (int64_t)progress;
  // The depth shrinks with the square of what is left: 2048 at progress 0, 512 at 32768 and 0 at
  // 65536. The piece comes nearer and looks larger, slowing towards the end.
  const int64_t k = left * left / (1LL << 21);
  // HudAimPoint is in 1/65536 pixels, so Width * 32768 is the screen's middle. Scaling the offset
  // by k keeps the centre on the line towards the aim point as the depth changes.
  int64_t cx = ((int64_t)HudAimPoint[0] - ScreenGeometry.Width * 32768LL) / vdb->ProjectionX * k / 65536;
  const int64_t cy = ((int64_t)HudAimPoint[1] - ScreenGeometry.Height * 32768LL) / vdb->ProjectionY * k / 65536;
  if (mirrored) cx = -cx;
  const int32_t depth = (int32_t)std::lround((double)k * ZoomDepthScale);
  const int red = 255, other = locked ? 0 : 255;
  auto place = [&](int i, const int32_t (&c)[2], int64_t scale, int alpha) {
    ClipInputBuffer[i] = ViewVertex(Vector{(int32_t)(cx + c[0] * scale / 65536),
                                           (int32_t)(cy + (int64_t)c[1] * 4 / 3 * scale / 65536), depth},
                                    0, 0);
    SetColour(ClipInputBuffer[i], red, other, other, alpha);
  };
  for (int i = 0; i < 4; ++i) place(i, corners[i], 65536, 128);
  const PolygonItem item = TranslucentItem();
  auto emit = [&](const ClipVertex* v, int n) { RenderWorld.Render_GouraudPolygon(&item, v, n, TRANSLUCENCY_ADDITIVE); };
  ClipAndEmit(4, false, emit);
  if (!locked) return;
  // Once locked, a second quad runs from the outer edge at full scale, alpha 128, to a scaled copy
  // of that edge at alpha 0. The copy is at half size for progress 4096, meets the edge at 8192
  // and lies outside it from then on. It is filled in only after the first quad is emitted, since
  // both use the same buffer.
  const int64_t inner = 8LL * progress;
  place(0, corners[3], inner, 0);
  place(1, corners[2], inner, 0);
  place(2, corners[2], 65536, 128);
  place(3, corners[3], 65536, 128);
  ClipAndEmit(4, false, emit);
}
