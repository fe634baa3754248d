/*
 * Decides whether points, polygons, decals and bounding spheres lie in the view frustum, and cuts
 * polygons that cross its planes. The outcodes of the current object's transformed points are
 * computed first, and polygons are then classified from those stored codes, while triangles, quads
 * and decals are classified straight from the input buffer. A polygon to be cut goes through the
 * near plane and then four side planes, bouncing between two global buffers that share one vertex
 * count. A table of function pointers selects the normal or the wide side planes for all of these
 * steps, so outcodes, clippers and sphere tests must come from the same mode. Everything works
 * through globals, one object and one polygon at a time.
 */
#include "engine/clip.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/decals.h"
#include "engine/dblocks.h"
#include "engine/emit.h"
#include "engine/module.h"
#include "engine/shapeanim.h"

// A convex polygon gains at most one vertex per plane, so a quad cut by all five planes ends with
// at most 4 + 5 = 9 vertices, the size of each buffer.
ClipVertex ClipInputBuffer[ClipBufferSize];
ClipVertex ClipOutputBuffer[ClipBufferSize];
int ClipVertexCount;
// Zero until a mode is set; ClassifyPoints and ClipPolygon_Chain check for that and fall back to
// the normal set.
FrustumClipSet FrustumClip;

// ---- outcodes ----------------------------------------------------------------------

namespace {

// Factor is the slope of the side planes: 1 keeps |x| <= z, 3 keeps |x| <= 3z. With Factor 1 the
// point (150, 0, 100) fails only x <= z and gets 31 - 2 = 29; with Factor 3 it gets 31.
template <int Factor>
int Outcode(const Vector* v) {
  // Widened before the multiply, since z * 3 and -w can both leave the int32 range.
  const int64_t x = v->x, y = v->y, w = (int64_t)v->z * Factor;
  int code = v->z > 3 ? Outcode_Near : 0;
  if (x <= w) code |= Outcode_PosX;
  if (x >= -w) code |= Outcode_NegX;
  if (y <= w) code |= Outcode_PosY;
  if (y >= -w) code |= Outcode_NegY;
  return code;
}

#if defined(__SSE2__)
// Outcode<1> of four points at once. The int32 compares are the int64 ones
// but for -z, which wraps at z = INT32_MIN: no x or y is at least 2^31.
void FourOutcodes(const Vector* p, uint8_t* out) {
  // The four points' twelve words in three loads, sorted into x, y and z by
  // shuffles (which move the bits unchanged).
  static_assert(sizeof(Vector) == 12);
  const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(p));      // x0 y0 z0 x1
  const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(p) + 4);  // y1 z1 x2 y2
  const __m128 c = _mm_loadu_ps(reinterpret_cast<const float*>(p) + 8);  // z2 x3 y3 z3
  const __m128i x = _mm_castps_si128(_mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0)));
  const __m128i y = _mm_castps_si128(_mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                                                    _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i z = _mm_castps_si128(_mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)), c, _MM_SHUFFLE(3, 0, 2, 0)));
  // x >= -z is computed below as not (-z > x). For z = INT32_MIN the negation wraps back to
  // INT32_MIN and that test would wrongly pass, so negZHolds clears those lanes.
  const __m128i negZ = _mm_sub_epi32(_mm_setzero_si128(), z);
  const __m128i negZHolds = _mm_andnot_si128(_mm_cmpeq_epi32(z, _mm_set1_epi32(INT32_MIN)), _mm_set1_epi32(-1));
  const auto bit = [](__m128i mask, int code) { return _mm_and_si128(mask, _mm_set1_epi32(code)); };
  const auto notBit = [](__m128i mask, int code) { return _mm_andnot_si128(mask, _mm_set1_epi32(code)); };
  __m128i code = bit(_mm_cmpgt_epi32(z, _mm_set1_epi32(3)), Outcode_Near);
  code = _mm_or_si128(code, notBit(_mm_cmpgt_epi32(x, z), Outcode_PosX));
  code = _mm_or_si128(code, bit(_mm_andnot_si128(_mm_cmpgt_epi32(negZ, x), negZHolds), Outcode_NegX));
  code = _mm_or_si128(code, notBit(_mm_cmpgt_epi32(y, z), Outcode_PosY));
  code = _mm_or_si128(code, bit(_mm_andnot_si128(_mm_cmpgt_epi32(negZ, y), negZHolds), Outcode_NegY));
  // Codes never exceed 31, so the two saturating packs narrow them to bytes unchanged, with point
  // 0 in the lowest byte.
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(code, code), _mm_setzero_si128());
  const int32_t four = _mm_cvtsi128_si32(bytes);
  std::memcpy(out, &four, 4);
}
#endif

template <int Factor>
void ShapeOutcodes() {
  // Fills VertexOutcodes from TransformedVertices, so it must run after the current object's
  // points are transformed and before PolygonItem_Classify reads the codes. Without a shape the
  // old codes stay.
  const shapeheader* shape = CurrentObject.Shape;
  if (!shape) return;
  const int n = shape->NumPoints < MaxShapePoints ? shape->NumPoints : MaxShapePoints;
  int i = 0;
#if defined(__SSE2__)
  // Only the normal planes have a four-point form. With n = 10 it covers points 0 to 7 and the
  // loop below does 8 and 9; the wide form does all points there.
  if constexpr (Factor == 1)
    for (; i + 3 < n; i += 4) FourOutcodes(TransformedVertices + i, VertexOutcodes + i);
#endif
  for (; i < n; ++i) VertexOutcodes[i] = (uint8_t)Outcode<Factor>(&TransformedVertices[i]);
}

}  // namespace

int ClipOutcode_Normal(const Vector* v) { return Outcode<1>(v); }
int ClipOutcode_Wide(const Vector* v) { return Outcode<3>(v); }
void ComputeVertexOutcodes() { ShapeOutcodes<1>(); }
void ComputeVertexOutcodesWide() { ShapeOutcodes<3>(); }

// ---- classification ------------------------------------------------------------------

namespace {

// A bit missing from orCode means every vertex is outside that one plane, so nothing can be
// visible. A bit missing from andCode means at least one vertex is outside. The test is
// conservative: a polygon past a corner, with no single plane excluding all its vertices, still
// answers Clip_Partly.
int AnswerFor(int orCode, int andCode) {
  if (orCode != Outcode_Inside) return Clip_Reject;
  return andCode == Outcode_Inside ? Clip_Inside : Clip_Partly;
}

// The point blended by the current object's morph; false when its frames
// cannot give it. Apart, so that the common case needs no frame of its own.
[[gnu::noinline]] bool MorphedObjectPoint(int index, Vector* out) {
  MorphFrames frames;
  // The index must fit both frames, because the blend reads the same point from each.
  if (!MorphControl_GetFrames(&frames, CurrentObject.Block) || !frames.FirstHeader || !frames.SecondHeader ||
      !frames.FirstHeader->Points || !frames.SecondHeader->Points || index >= frames.FirstHeader->NumPoints ||
      index >= frames.SecondHeader->NumPoints)
    return false;
  const Vector& a = (*frames.FirstHeader->Points)[index];
  const Vector& b = (*frames.SecondHeader->Points)[index];
  *out = {Morph_Blend(a.x, b.x, frames.Weight), Morph_Blend(a.y, b.y, frames.Weight),
          Morph_Blend(a.z, b.z, frames.Weight)};
  return true;
}

// The object-space point of the current object, through its morph when it has one.
Vector ObjectPoint(int index) {
  Vector p;
  // Most objects have no morph: no frames to ask for.
  if (CurrentObject.Block && CurrentObject.Block->Morph && MorphedObjectPoint(index, &p)) return p;
  // Also reached when the morph gives no frames, so the back-face test then uses the unblended
  // point.
  return CurrentObject.Points ? CurrentObject.Points[index] : Vector{0, 0, 0};
}

// The answer for count points, the i-th point(i).
template <class Point>
int ClassifyPoints(int count, Point point) {
  // With no points orCode stays 0 and the answer is Clip_Reject.
  int orCode = 0, andCode = Outcode_Inside;
  for (int i = 0; i < count; ++i) {
    const Vector v = point(i);
    const int code = FrustumClip.Outcode ? FrustumClip.Outcode(&v) : ClipOutcode_Normal(&v);
    orCode |= code;
    andCode &= code;
  }
  return AnswerFor(orCode, andCode);
}

int ClassifyBuffer(int count) {
  // The clippers take their vertex count from here, so classifying a buffer also prepares it for
  // ClipPolygon_Chain.
  ClipVertexCount = count;
  return ClassifyPoints(count, [](int i) { return Vector{ClipInputBuffer[i].X, ClipInputBuffer[i].Y, ClipInputBuffer[i].Z}; });
}

}  // namespace

// Leaves ClipVertexCount alone; the caller must set it when it later copies the points into the
// input buffer.
int ClipPoints_Classify(const Vector* points, int count) {
  return ClassifyPoints(count, [points](int i) { return points[i]; });
}

int PolygonItem_Classify(const PolygonItem* item) {
  const shapeheader* shape = CurrentObject.Shape;
  if (!item || !shape || (item->PolyFlags & PolyFlag_Hidden)) return Clip_Reject;
  const int count = PolygonItem_VertexCount(item);
  // Set even when the polygon is rejected further down, but not when the first test above rejects
  // it.
  ClipVertexCount = count;
  int orCode = 0, andCode = Outcode_Inside;
  // The same limit as in ShapeOutcodes, so no code is read that was not computed for this shape.
  const int limit = shape->NumPoints < MaxShapePoints ? shape->NumPoints : MaxShapePoints;
  for (int i = 0; i < count; ++i) {
    const int v = item->Vertices[i];
    // Indices come from level files.
    if (v >= limit) return Clip_Reject;
    orCode |= VertexOutcodes[v];
    andCode &= VertexOutcodes[v];
  }
  if (count == 0 || orCode != Outcode_Inside) return Clip_Reject;
  // The back-face test is done in object space against the viewer's position there, so the stored
  // normal needs no rotation. One vertex is enough, as it lies in the polygon's plane. A dot
  // product of exactly zero, a polygon seen edge-on, is kept.
  if (!(shape->Flags & ShapeFlag_NoBackFace) && !(item->PolyFlags & PolyFlag_NoBackFace) && shape->Normals &&
      *shape->Normals) {
    const Vector p = ObjectPoint(item->Vertices[0]);
    Vector toPoint;
    Vector_Sub(&p, &CurrentObject.ViewerLocal, &toPoint);
    if (Vector_Dot(&toPoint, Shape_ItemNormal(shape, item)) > 0) return Clip_Reject;
  }
  return AnswerFor(orCode, andCode);
}

int ClipBuffer_ClassifyTriangle() { return ClassifyBuffer(3); }
int ClipBuffer_ClassifyQuad() { return ClassifyBuffer(4); }

// The decal's four corners must already be in ClipInputBuffer; the decal itself only supplies the
// module to check.
int Decal_ClassifyQuad(const Decal* decal) {
  if (!decal || !Module_IndexDrawn(decal->ModuleIndex)) return Clip_Reject;
  return ClassifyBuffer(4);
}

// ---- clippers -----------------------------------------------------------------------

namespace {

// t is a 16.16 fraction from 0 (a) to 65536 (b). The difference is taken in 64 bits, as two int32
// values can lie up to 2^32 apart. Lerp(10, 20, 32768) gives 15.
inline int32_t Lerp(int32_t a, int32_t b, int64_t t) { return (int32_t)(a + ((int64_t)b - a) * t / 65536); }
inline uint8_t LerpByte(uint8_t a, uint8_t b, int64_t t) { return (uint8_t)(a + ((int32_t)b - a) * t / 65536); }

// Everything but x, y and z of the new vertex; u and v only when carried.
template <bool Textured>
void LerpAttributes(const ClipVertex& p, const ClipVertex& q, int64_t t, ClipVertex& out) {
  if (Textured) {
    out.U = Lerp(p.U, q.U, t);
    out.V = Lerp(p.V, q.V, t);
  }
  out.R = LerpByte(p.R, q.R, t);
  out.G = LerpByte(p.G, q.G, t);
  out.B = LerpByte(p.B, q.B, t);
  out.A = LerpByte(p.A, q.A, t);
  out.SpecularR = LerpByte(p.SpecularR, q.SpecularR, t);
  out.SpecularG = LerpByte(p.SpecularG, q.SpecularG, t);
  out.SpecularB = LerpByte(p.SpecularB, q.SpecularB, t);
}

// The new vertex goes into the slot as a whole only for the textured form;
// the untextured form leaves the slot's u and v as they were.
template <bool Textured>
void Store(ClipVertex& slot, const ClipVertex& v) {
  if (Textured) {
    slot = v;
  } else {
    // w here holds the slot's V, not a depth.
    const int32_t u = slot.U, w = slot.V;
    slot = v;
    slot.U = u;
    slot.V = w;
  }
}

// Planes: D(v) >= 0 keeps v; Place sets x, y and z of the crossing.
struct NearPlane {
  static int64_t D(const ClipVertex& v) { return (int64_t)v.Z - 4; }  // z > 3
  static void Place(const ClipVertex& p, const ClipVertex& q, int64_t t, ClipVertex& out) {
    out.X = Lerp(p.X, q.X, t);
    out.Y = Lerp(p.Y, q.Y, t);
    // Set outright instead of interpolated, so rounding cannot leave the new vertex in front of
    // the plane.
    out.Z = 4;
  }
};

// Axis 0 x, 1 y; Sign -1 keeps c >= -F z, +1 keeps c <= F z.
template <int Axis, int Sign, int Factor>
struct SidePlane {
  static int32_t C(const ClipVertex& v) { return Axis == 0 ? v.X : v.Y; }
  // Positive inside and negative outside. For x = 150, z = 100, the +x plane gives 100 - 150 = -50
  // with Factor 1 and 300 - 150 = 150 with Factor 3.
  static int64_t D(const ClipVertex& v) {
    const int64_t fz = (int64_t)v.Z * Factor;
    return Sign < 0 ? C(v) + fz : fz - C(v);
  }
  static void Place(const ClipVertex& p, const ClipVertex& q, int64_t t, ClipVertex& out) {
    const int32_t c = Lerp(C(p), C(q), t);
    if (Axis == 0) {
      out.X = c;
      out.Y = Lerp(p.Y, q.Y, t);
    } else {
      out.Y = c;
      out.X = Lerp(p.X, q.X, t);
    }
    // Depth is derived from the clipped coordinate to put the vertex on the plane: c = -300 with
    // Sign -1 and Factor 3 gives 100.
    out.Z = c / (Sign * Factor);  // truncates toward zero
  }
};

// Sutherland-Hodgman over one plane. Writes never pass the buffer: a quad
// from level data need not be convex, and a crossed one gains more than one
// vertex per plane.
template <typename Plane, bool Textured>
void ClipAgainst(const ClipVertex* in, ClipVertex* out) {
  // in and out must be different buffers, because later edges, and the last one's return to in[0],
  // still read vertices after output has been written.
  const int n = ClipVertexCount < ClipBufferSize ? ClipVertexCount : ClipBufferSize;
  int written = 0;
  for (int i = 0; i < n && written < ClipBufferSize; ++i) {
    const ClipVertex& p = in[i];
    const ClipVertex& q = in[i + 1 < n ? i + 1 : 0];
    const int64_t dp = Plane::D(p), dq = Plane::D(q);
    if (dp >= 0) out[written++] = p;
    if ((dp >= 0) != (dq >= 0) && written < ClipBufferSize) {
      // The signs differ here, so the divisor is never zero and t stays within 0 to 65536. With dp
      // = 30 and dq = -10, t is 30 * 65536 / 40 = 49152, three quarters of the way to q. A vertex
      // exactly on the plane followed by one outside gives t = 0 and is written twice.
      const int64_t t = dp * 65536 / (dp - dq);
      // Starts from the slot's contents because the untextured form does not compute u and v.
      ClipVertex v = out[written];
      Plane::Place(p, q, t, v);
      LerpAttributes<Textured>(p, q, t, v);
      Store<Textured>(out[written++], v);
    }
  }
  ClipVertexCount = written;
}

using NegX = SidePlane<0, -1, 1>;
using PosY = SidePlane<1, 1, 1>;
using NegY = SidePlane<1, -1, 1>;
using PosX = SidePlane<0, 1, 1>;
using WideNegX = SidePlane<0, -1, 3>;
using WidePosY = SidePlane<1, 1, 3>;
using WideNegY = SidePlane<1, -1, 3>;
using WidePosX = SidePlane<0, 1, 3>;

}  // namespace

// The passes alternate buffers: near reads input, -x output, +y input, -y output, +x input. Run in
// this order, each reads what the last one wrote, and the fifth leaves the result in the output
// buffer. Skipping or swapping a pass would read a stale buffer with the new count.
void ClipPolygon_Near() { ClipAgainst<NearPlane, false>(ClipInputBuffer, ClipOutputBuffer); }
void ClipPolygonTex_Near() { ClipAgainst<NearPlane, true>(ClipInputBuffer, ClipOutputBuffer); }
void ClipPolygon_NegX() { ClipAgainst<NegX, false>(ClipOutputBuffer, ClipInputBuffer); }
void ClipPolygon_PosY() { ClipAgainst<PosY, false>(ClipInputBuffer, ClipOutputBuffer); }
void ClipPolygon_NegY() { ClipAgainst<NegY, false>(ClipOutputBuffer, ClipInputBuffer); }
void ClipPolygon_PosX() { ClipAgainst<PosX, false>(ClipInputBuffer, ClipOutputBuffer); }
void ClipPolygonTex_NegX() { ClipAgainst<NegX, true>(ClipOutputBuffer, ClipInputBuffer); }
void ClipPolygonTex_PosY() { ClipAgainst<PosY, true>(ClipInputBuffer, ClipOutputBuffer); }
void ClipPolygonTex_NegY() { ClipAgainst<NegY, true>(ClipOutputBuffer, ClipInputBuffer); }
void ClipPolygonTex_PosX() { ClipAgainst<PosX, true>(ClipInputBuffer, ClipOutputBuffer); }
// The wide set has no near clipper of its own, since z = 4 does not depend on the side slope.
void ClipPolygonWide_NegX() { ClipAgainst<WideNegX, false>(ClipOutputBuffer, ClipInputBuffer); }
void ClipPolygonWide_PosY() { ClipAgainst<WidePosY, false>(ClipInputBuffer, ClipOutputBuffer); }
void ClipPolygonWide_NegY() { ClipAgainst<WideNegY, false>(ClipOutputBuffer, ClipInputBuffer); }
void ClipPolygonWide_PosX() { ClipAgainst<WidePosX, false>(ClipInputBuffer, ClipOutputBuffer); }
void ClipPolygonTexWide_NegX() { ClipAgainst<WideNegX, true>(ClipOutputBuffer, ClipInputBuffer); }
void ClipPolygonTexWide_PosY() { ClipAgainst<WidePosY, true>(ClipInputBuffer, ClipOutputBuffer); }
void ClipPolygonTexWide_NegY() { ClipAgainst<WideNegY, true>(ClipOutputBuffer, ClipInputBuffer); }
void ClipPolygonTexWide_PosX() { ClipAgainst<WidePosX, true>(ClipInputBuffer, ClipOutputBuffer); }

// Expects the polygon in ClipInputBuffer and its size in ClipVertexCount. Both buffers are
// overwritten, so the original vertices do not survive the call.
int ClipPolygon_Chain(bool textured) {
  if (!FrustumClip.NegX) SetFrustumClipMode(0);
  (textured ? ClipPolygonTex_Near : ClipPolygon_Near)();
  const ClipperFunction sides[4] = {
      textured ? FrustumClip.TexNegX : FrustumClip.NegX, textured ? FrustumClip.TexPosY : FrustumClip.PosY,
      textured ? FrustumClip.TexNegY : FrustumClip.NegY, textured ? FrustumClip.TexPosX : FrustumClip.PosX};
  for (ClipperFunction clip : sides) {
    // Fewer than three vertices is no polygon, so the remaining planes are skipped; the output
    // buffer then holds nothing usable.
    if (ClipVertexCount < 3) return 0;
    clip();
  }
  return ClipVertexCount >= 3 ? 1 : 0;
}

// ---- sphere tests ---------------------------------------------------------------------

namespace {

// A shape's radius takes precedence over the block's own, which serves blocks without a shape.
int32_t BlockRadius(const DisplayBlock* block) {
  return block->ShapeHeader ? block->ShapeHeader->Radius : block->Radius;
}

// The distance of a point from the plane x = F z is (x - F z) / sqrt(1 + F * F), so the radius is
// scaled by that root instead of dividing. Root is the root in 16.16: 92682 / 65536 is about
// 1.4142 for F = 1, and 207243 / 65536 about 3.1623 for F = 3. With r = 100 and F = 1, s is 141,
// so at z = 500 a centre at x = 641 passes and 642 fails. Spheres just outside a frustum edge can
// still pass.
template <int Factor, int64_t Root>
int PartlyInside(const DisplayBlock* block) {
  if (!block) return 0;
  const int64_t x = block->ViewPosition.x, y = block->ViewPosition.y, z = block->ViewPosition.z;
  const int64_t r = BlockRadius(block);
  if (z + r <= 3) return 0;
  const int64_t s = r * Root / 65536, w = z * Factor;
  if (s < x - w || s < -x - w) return 0;
  return s >= y - w && s >= -w - y;
}

// Fills the SphereInside slot of the wide set, where a sphere is thus never reported as needing no
// clipping.
int NeverWhollyInside(const DisplayBlock*) { return 0; }

}  // namespace

int Frustum_SpherePartlyInside(const DisplayBlock* block) { return PartlyInside<1, 92682>(block); }
int Frustum_SpherePartlyInsideWide(const DisplayBlock* block) { return PartlyInside<3, 207243>(block); }

// The sphere's nearest point must be past the near limit and its centre at least a radius inside
// each side plane. With r = 100 on the axis, z = 141 is the first depth that passes.
int Frustum_SphereInside(const DisplayBlock* block) {
  if (!block) return 0;
  const int64_t x = block->ViewPosition.x, y = block->ViewPosition.y, z = block->ViewPosition.z;
  const int64_t r = BlockRadius(block);
  if (z - r <= 3) return 0;
  const int64_t s = r * 92682 / 65536;
  if (z - x < s || z + x < s) return 0;
  return z - y >= s && z + y >= s;
}

// The initialisers are matched by position to the members of FrustumClipSet. The eight clippers
// share one type, so a swapped pair would still compile and clip against the wrong plane or
// buffer. Outcodes already stored are not recomputed, so switch modes before computing them for an
// object.
void SetFrustumClipMode(int mode) {
  if (mode == 1)
    FrustumClip = {ClipOutcode_Wide,        ComputeVertexOutcodesWide, ClipPolygonWide_NegX,
                   ClipPolygonWide_PosY,    ClipPolygonWide_NegY,      ClipPolygonWide_PosX,
                   ClipPolygonTexWide_NegX, ClipPolygonTexWide_PosY,   ClipPolygonTexWide_NegY,
                   ClipPolygonTexWide_PosX, Frustum_SpherePartlyInsideWide, NeverWhollyInside};
  else
    FrustumClip = {ClipOutcode_Normal,  ComputeVertexOutcodes, ClipPolygon_NegX,     ClipPolygon_PosY,
                   ClipPolygon_NegY,    ClipPolygon_PosX,      ClipPolygonTex_NegX,  ClipPolygonTex_PosY,
                   ClipPolygonTex_NegY, ClipPolygonTex_PosX,   Frustum_SpherePartlyInside, Frustum_SphereInside};
}
