/*
 * Sorts the frame's on-screen blocks into rooms and objects and feeds them through the transform
 * to the polygon emitter. RenderVisibleModules builds SortedModules and ObjectEntries, then
 * DrawRoom passes blocks to RenderDisplayBlock, which fills CurrentObject and TransformedVertices
 * and calls OutputShapePolygons. A block with an HModel goes to DOHMODEL instead, and
 * RenderSectionDisplayBlock draws one section with the state set for the whole model. That state
 * is global and describes one block at a time, so setup, light collection, transform and output
 * must finish in that order before the next block starts.
 */
#include "engine/draworder.h"

#include <cmath>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/decals.h"
#include "engine/emit.h"
#include "engine/module.h"
#include "engine/particles.h"
#include "engine/primitives.h"
#include "engine/shapeanim.h"
#include "engine/trails.h"
#include "engine/vertexlight.h"
#include "engine/view.h"
#include "frontend/cheatmodes.h"
#include "kez/bh_corpse.h"
#include "kez/bh_debris.h"
#include "kez/bh_inanimate.h"
#include "npc/npc_access.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/hmodel.h"
#include "kez/hmodel_draw.h"
#include "kez/input_requests.h"
#include "kez/strategy.h"
#include "net/ghost_anim.h"
#include "net/ghosts.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "platform/port_stubs.h"
#include "platform/render_world.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

ModuleEntry SortedModules[MaxVisibleModules];
int NumSortedModules;
ObjectEntry ObjectEntries[750];
int NumObjectEntries;
int MirroredDrawing;
int32_t WireframeMode;
ModelCentreRecord ModelCentre;
Euler ObjectViewEuler;

namespace {

ModuleEntry ModuleEntries[MaxVisibleModules];

// Per axis: how far the box [min, max] around o lies from 0.
int32_t AxisGap(int32_t o, int32_t min, int32_t max) {
  // The sums are widened to 64 bits for the test, so a distant box cannot wrap to the wrong side.
  // With o = 100, min = -20 and max = 30 the box spans 80 to 130 and the gap is 80; with o = -100
  // it spans -120 to -70 and the gap is -70.
  if ((int64_t)max + o < 0) return max + o;
  if ((int64_t)min + o > 0) return min + o;
  return 0;
}

bool Within(int32_t v, int32_t min, int32_t max) { return v >= min && v <= max; }

// Containment is tested with the view, but distance is measured from the player. A player inside a
// box that does not hold the view gives gaps of 0 and so a key of 0, still above ViewerInsideKey.
int32_t RoomKey(const Module* m, const Vector& view, const Vector& player) {
  const Vector& p = m->WorldPosition;
  if (Within(view.x - p.x, m->MinX, m->MaxX) && Within(view.y - p.y, m->MinY, m->MaxY) &&
      Within(view.z - p.z, m->MinZ, m->MaxZ))
    return ViewerInsideKey;
  Vector gap{AxisGap(p.x - player.x, m->MinX, m->MaxX), AxisGap(p.y - player.y, m->MinY, m->MaxY),
             AxisGap(p.z - player.z, m->MinZ, m->MaxZ)};
  return Vector_Length(&gap);
}

// The object's bounding cube touches the room's box on every axis.
bool Overlaps(const Module* m, const DisplayBlock* b) {
  const Vector& p = m->WorldPosition;
  // The sums are 64-bit against wrapping. Faces that just touch count, so an object on the
  // boundary of two rooms matches both.
  const int64_t r = b->Radius;
  auto axis = [r](int64_t c, int64_t base, int32_t min, int32_t max) { return c + r >= base + min && c - r <= base + max; };
  return axis(b->Position.x, p.x, m->MinX, m->MaxX) && axis(b->Position.y, p.y, m->MinY, m->MaxY) &&
         axis(b->Position.z, p.z, m->MinZ, m->MaxZ);
}

// The block's position relative to the view, rotated as the float
// transform rotates.
void ViewSpacePosition(DisplayBlock* block, const ViewDescriptorBlock* vdb) {
  Vector_Sub(&block->Position, &vdb->ViewPosition, &block->ViewPosition);
  Vector_Rotate(&block->ViewPosition, &vdb->ViewMatrix);
}

// A second, reflected copy of the block; the block is left as it was.
void DrawReflected(DisplayBlock* block, ViewDescriptorBlock* vdb) {
  // The second View_MirrorObject call undoes the first, but ViewPosition is recomputed in between
  // and has to come back from this copy.
  const Vector viewPosition = block->ViewPosition;
  View_MirrorObject(block);
  ViewSpacePosition(block, vdb);
  MirroredDrawing = 1;
  RenderDisplayBlock(block, vdb);
  MirroredDrawing = 0;
  View_MirrorObject(block);
  block->ViewPosition = viewPosition;
}

// The room goes first so that its objects are drawn over it. The object list is scanned once per
// room, and an entry still at ModuleIndexNone matches no room.
void DrawRoom(int index, ViewDescriptorBlock* vdb) {
  DisplayBlock* room = SortedModules[index].Block;
  CheckWireFrameMode(WireframeMode & 1);
  RenderDisplayBlock(room, vdb);
  if (MirrorActive) DrawReflected(room, vdb);
  CheckWireFrameMode(WireframeMode & 2);
  for (int i = NumObjectEntries - 1; i >= 0; --i) {
    if (ObjectEntries[i].ModuleIndex != index) continue;
    DisplayBlock* object = ObjectEntries[i].Block;
    RenderDisplayBlock(object, vdb);
    if (MirrorActive && !object->HModel) DrawReflected(object, vdb);
  }
  Render_SpecialWaterModule(room->OwnerModule);
}

}  // namespace

void RenderVisibleModules(ViewDescriptorBlock* vdb) {
  if (!vdb) return;
  const Vector player = PlayerDisplayBlock ? PlayerDisplayBlock->Position : vdb->ViewPosition;
  int numModules = 0;
  NumObjectEntries = 0;
  NumSortedModules = 0;
  for (int i = NumOnScreenBlocks - 1; i >= 0; --i) {
    DisplayBlock* block = OnScreenBlocks[i];
    const Module* m = block->OwnerModule;
    // Blocks without a module are the ordinary objects; a module flagged Module_DrawnAmongObjects
    // joins them and is then given a room by overlap as they are.
    if (!m || (m->Flags & Module_DrawnAmongObjects)) {
      ObjectEntries[NumObjectEntries++] = {block, ModuleIndexNone};
      continue;
    }
    if (numModules == MaxVisibleModules) {
      TracePrint("MAX_NUMBER_OF_VISIBLE_MODULES (%d) exceeded!\n", MaxVisibleModules);
      TracePrint("Possibly outside the environment!\n");
      // Nothing of the world this frame, last frame's translucent polygons included.
      TranslucentList_Clear();
      return;
    }
    ModuleEntries[numModules++] = {block, RoomKey(m, vdb->ViewPosition, player)};
  }
  TracePrint("numvismods %d\n", numModules);
  TracePrint("numvisobjs %d\n", NumObjectEntries);

  // Selection: the farthest left goes to the back of the sorted range.
  for (int left = numModules; left > 0; --left) {
    // The comparison starts from 0, so keys of 0 or ViewerInsideKey cannot win; when no others are
    // left, entry 0 is taken. For keys 500, inside, 200 the first goes to slot 2, 200 to slot 1
    // and the inside room to slot 0.
    int best = -1;
    int32_t bestKey = 0;
    for (int j = left - 1; j >= 0; --j)
      if (ModuleEntries[j].Key > bestKey) best = j, bestKey = ModuleEntries[j].Key;
    if (best < 0) best = 0;
    SortedModules[left - 1] = ModuleEntries[best];
    ModuleEntries[best] = ModuleEntries[left - 1];
  }
  NumSortedModules = numModules;

  // Rooms are tried nearest first and the search stops at the first overlap. An object straddling
  // rooms 1 and 4 gets 1, and with rooms drawn from the highest index down it comes after both, so
  // neither is drawn over it.
  for (int i = NumObjectEntries - 1; i >= 0; --i)
    for (int k = 0; k < numModules; ++k)
      if (Overlaps(SortedModules[k].Block->OwnerModule, ObjectEntries[i].Block)) {
        ObjectEntries[i].ModuleIndex = k;
        break;
      }

  CheckWireFrameMode(WireframeMode & 2);
  MirroredDrawing = 0;
  TranslucentList_Clear();
  // Cheat mode 10, which gives ordinary textured polygons half alpha, reverses the order to
  // nearest first.
  if (ActiveCheatMode == 10)
    for (int k = 0; k < numModules; ++k) DrawRoom(k, vdb);
  else
    for (int k = numModules - 1; k >= 0; --k) DrawRoom(k, vdb);

  // Objects that no room took were not drawn, yet their models still have their keyframes
  // advanced.
  for (int i = 0; i < NumObjectEntries; ++i)
    if (ObjectEntries[i].ModuleIndex == ModuleIndexNone && ObjectEntries[i].Block->HModel)
      HModel_AdvanceKeyframes(ObjectEntries[i].Block->HModel);

  if (MirrorActive) {
    MirroredDrawing = 1;
    MirrorSelf_Draw();
    MirroredDrawing = 0;
  }
}

namespace {

// The shape a block is drawn with this frame (morph frames, shape animation).
shapeheader* ShapeOfBlock(DisplayBlock* block) {
  // A morph replaces the ordinary shape lookup. Its first header serves for the Drawable check and
  // the output, while TransformMorphedVertices fetches both headers again to blend them; null
  // means there are no frames to draw.
  if (block->Morph) {
    MorphFrames frames;
    if (!MorphControl_GetFrames(&frames, block)) return nullptr;
    return frames.FirstHeader;
  }
  shapeheader* shape = block->ShapeHeader ? block->ShapeHeader : GetShapeListEntry(block->ShapeIndex);
  if (shape && block->ShapeAnim && !(block->ShapeAnim->Flags & ShapeAnimFlag_Frozen))
    ShapeAnim_ApplyFrame(block->ShapeAnim, block);
  return shape;
}

// The upper bound is the size of the arrays indexed by point number, such as TransformedVertices.
// A shape with 0 points passes, one with a null point table does not.
bool Drawable(const shapeheader* shape) {
  return shape && shape->Points && *shape->Points && shape->NumPoints >= 0 && shape->NumPoints <= MaxShapePoints;
}

// Steps 5 to 7 of drawing a block: texture animations, the pipeline's
// object, the object-to-view rotation.
void SetupBlock(DisplayBlock* block, shapeheader* shape, ViewDescriptorBlock* vdb) {
  UpdateTextureAnimations(block);
  Global_VDB_Ptr = vdb;
  ShapePipeline_SetupObject(block, shape, vdb);
  Matrix toView;
  Matrix_Multiply(&vdb->ViewMatrix, &block->Orientation, &toView);
  Matrix_ToEuler(&toView, &ObjectViewEuler);
}

// CurrentObject.Points is filled by ShapePipeline_SetupObject, so SetupBlock has to run before
// this.
ShapeInstruction TransformRecord(const shapeheader* shape) {
  return ShapeInstruction{0, shape->NumPoints, CurrentObject.Points};
}

void TransformBlockVertices(DisplayBlock* block, shapeheader* shape) {
  const ShapeInstruction record = TransformRecord(shape);
  if (block->Morph)
    TransformMorphedVertices(&record);
  else
    TransformShapeVertices(&record);
}

bool IsFading(const DisplayBlock* block) {
  // 65536 still counts as fading here, but TransformFadingSection then scales by exactly 1 and the
  // section keeps its shape. The emitter's own test stops below 65536 and draws it opaque.
  return (block->Flags4 & DBFlag4_Visibility) && block->Flags2 <= 65536;
}

// Sections of a fading model shrink toward the bottom of its box and spread
// sideways as they fade.
void TransformFadingSection(DisplayBlock* block, shapeheader* shape) {
  const Vector* points = CurrentObject.Points;
  // c is the visibility in 16.16 and e the sideways scale, which grows from 1.0 to 1.5 as c falls
  // from 65536 to 0. At c = 32768, e is 81920, or 1.25, and the vertical distance to the box
  // bottom is halved.
  const int64_t c = block->Flags2;
  const int64_t e = 98304 - c / 2;
  const int64_t g = ModelCentre.BoxBottomY;
  for (int i = 0; i < shape->NumPoints; ++i) {
    Vector r;
    Vector_RotateInto(&points[i], &block->Orientation, &r);
    // The sideways scale acts on the offset from the section's own position, but the vertical one
    // on the distance to the bottom of the whole model, so its sections sink to one common level.
    // The products need 64 bits: an offset of 32768 times 65536 no longer fits 32.
    Vector world{(int32_t)(r.x * e / 65536 + block->Position.x), (int32_t)(g + (block->Position.y + r.y - g) * c / 65536),
                 (int32_t)(r.z * e / 65536 + block->Position.z)};
    TransformPointToView(&world);
    TransformedVertices[i] = world;
  }
}

bool IsSparklingPickup(const StrategyBlock* sb) {
  if (!sb || sb->BehaviourType != 39 || !sb->DataPtr) return false;
  return static_cast<const InanimateData*>(sb->DataPtr)->Kind == 15;
}

// The ring of 63 sparkles around a field charge.
void DrawPickupSparkles(const DisplayBlock* block) {
  const int32_t T = ElapsedTimeUnits;
  RenderWorld.Render_DecalOffsetOn();
  for (int i = 0; i < 63; ++i) {
    const int32_t d = i - CosineTable[((T / 16 + 64) * i) & 4095] / 1024;
    // Neighbours stand 64 steps apart in a table of 4096, so the 63 sparkles cover 0 to 3968 of a
    // turn. Adding T turns the ring, and the mask wraps the sum, negative values included.
    const int32_t a = (64 * i + d + T - 280) & 4095;
    Vector p{CosineTable[a] / 512, d - 280, SineTable[a] / 512};
    Vector_Rotate(&p, &block->Orientation);
    Vector_Add(&block->Position, &p);
    Particle sparkle{};
    sparkle.Kind = 4;
    sparkle.Position = p;
    sparkle.Size = 40;
    // Subtracting 0xFFFF81 wraps around to adding 0xFF00007F. The top byte becomes FF, the next
    // two range from 00 to 7F and the lowest from 7F to FE, with no carry between bytes because 7F
    // + 7F is FE.
    sparkle.Colour = (uint32_t)(Random_Next() & 0x7F7F7F) - 0xFFFF81u;
    Particle_Draw(&sparkle);
  }
  RenderWorld.Render_DecalOffsetOff();
}

}  // namespace

void RenderDisplayBlock(DisplayBlock* block, ViewDescriptorBlock* vdb) {
  if (!block || !vdb) return;
  if (block->ShapeIndex == 0 && block->Sfx) return;
  StrategyBlock* sb = block->Strategy;
  if (sb) block->Flags4 = (block->Flags4 & ~DBFlag4_Burning) | ((sb->Damage.Status & 1) ? DBFlag4_Burning : 0);
  shapeheader* shape = ShapeOfBlock(block);
  CurrentVertexLight = VertexLight_Choose();
  // A model may lack a drawable shape of its own because its sections bring theirs.
  if (!block->HModel && !Drawable(shape)) return;
  SetupBlock(block, shape, vdb);
  // A model's sections shimmer and glow about the model's centre, not their own.
  ObjectViewCentre = block->ViewPosition;
  // OutputShapePolygons uses the heat colours when this count is above 0, so points of the
  // previous object must be gone before this one is drawn.
  NumHeatPoints = 0;

  if (block->HModel) {
    ModelCentre.ViewPosition = block->ViewPosition;
    ModelCentre.BoxBottomY = sb && sb->DynPtr ? sb->DynPtr->Corners[0].y : block->Position.y;
    if (sb) {
      if (VisionMode == 0 && Kez.PlayerSpecies == 2) HModel_DrawKindGlow(block);
      if (VisionMode == 3) HModel_ProveAndCapture(block);
    }
    DOHMODEL(block->HModel, block);
    return;
  }

  // Output lights and clips the vertices, so the lights must be collected and TransformedVertices
  // filled before it.
  Light_CollectForObject(block);
  TransformBlockVertices(block, shape);
  OutputShapePolygons(shape);
  Sfx_UpdateObject(block);
  if (IsSparklingPickup(sb)) DrawPickupSparkles(block);
}

void RenderDisplayBlock_GlobalView(DisplayBlock* block) {
  if (NumActiveVDBs > 0) RenderDisplayBlock(block, ActiveVDBs[0]);
}

// ObjectViewCentre, ModelCentre, the heat points and CurrentVertexLight are left as
// RenderDisplayBlock set them for the model, so that effects run on from one section to the next.
void RenderSectionDisplayBlock(DisplayBlock* block, ViewDescriptorBlock* vdb) {
  if (!block || !vdb) return;
  SphereTestFunction partlyInside = FrustumClip.SpherePartlyInside ? FrustumClip.SpherePartlyInside
                                                                   : Frustum_SpherePartlyInside;
  if (!partlyInside(block)) return;
  shapeheader* shape = block->ShapeHeader ? block->ShapeHeader : GetShapeListEntry(block->ShapeIndex);
  if (!Drawable(shape)) return;
  SetupBlock(block, shape, vdb);
  const bool objectModel = block->Strategy != nullptr;
  // Cheat modes 7 and 20 drop the polygons of sections that belong to an object, and mode 20 draws
  // the burning effect in their place. Sections without a Strategy are drawn as usual, and
  // Sfx_UpdateObject runs either way.
  if (!((ActiveCheatMode == 7 || ActiveCheatMode == 20) && objectModel)) {
    Light_CollectForObject(block);
    if (IsFading(block))
      TransformFadingSection(block, shape);
    else
      TransformBlockVertices(block, shape);
    OutputShapePolygons(shape);
  } else if (ActiveCheatMode == 20) {
    Sfx_BurningObject(block);
  }
  Sfx_UpdateObject(block);
}

void RenderSectionWithMirror(DisplayBlock* block) {
  if (!block || NumActiveVDBs <= 0) return;
  ViewDescriptorBlock* vdb = ActiveVDBs[0];
  RenderSectionDisplayBlock(block, vdb);
  // A section without a Strategy, such as one of the player's own first-person model, gets no
  // reflection.
  if (!MirrorActive || !block->Strategy) return;
  const Vector viewPosition = block->ViewPosition;
  View_MirrorObject(block);
  ViewSpacePosition(block, vdb);
  RenderSectionDisplayBlock(block, vdb);
  View_MirrorObject(block);
  block->ViewPosition = viewPosition;
}

namespace {

// Object space to view space through a block's orientation and position,
// in double, then the view rows; the terms as double once per shape.
struct ObjectToView {
  // Three consecutive entries are the factors of one world axis: M[0] to M[2] yield x, M[3] to
  // M[5] y and M[6] to M[8] z.
  double M[9];  // m11, m21, m31, m12, m22, m32, m13, m23, m33
  double P[3];
  double X[4], Y[4], Z[4];
};

ObjectToView ObjectToViewOf(const DisplayBlock& block) {
  const Matrix& m = block.Orientation;
  const ViewTransform& t = ViewTransformRows;
  ObjectToView o{{(double)m.m11, (double)m.m21, (double)m.m31, (double)m.m12, (double)m.m22, (double)m.m32,
                  (double)m.m13, (double)m.m23, (double)m.m33},
                 {(double)block.Position.x, (double)block.Position.y, (double)block.Position.z}, {}, {}, {}};
  for (int i = 0; i < 4; ++i) o.X[i] = t.X[i], o.Y[i] = t.Y[i], o.Z[i] = t.Z[i];
  return o;
}

Vector ToView(const ObjectToView& o, const Vector& p) {
  const double x = p.x, y = p.y, z = p.z;
  // Matrix entries are 16.16, so 65536 is 1.0 and the division brings the sum back to world units.
  // Keep the order of the additions: floating-point sums depend on it, and the wider versions
  // repeat it to get identical results.
  const double wx = (x * o.M[0] + y * o.M[1] + z * o.M[2]) / 65536.0 + o.P[0];
  const double wy = (x * o.M[3] + y * o.M[4] + z * o.M[5]) / 65536.0 + o.P[1];
  const double wz = (x * o.M[6] + y * o.M[7] + z * o.M[8]) / 65536.0 + o.P[2];
  return {(int32_t)Round_HalfAway(o.X[0] * wx + o.X[1] * wy + o.X[2] * wz + o.X[3]),
          (int32_t)Round_HalfAway(o.Y[0] * wx + o.Y[1] * wy + o.Y[2] * wz + o.Y[3]),
          (int32_t)Round_HalfAway(o.Z[0] * wx + o.Z[1] * wy + o.Z[2] * wz + o.Z[3])};
}

#if defined(__SSE2__)
// ToView for two points at once: the same operations in the same order, so
// the same results. Rounding takes the int32 truncation; a lane it cannot
// hold (out of range or not a number) leaves the pair to ToView.
bool ToViewPair(const ObjectToView& o, const Vector* p, Vector* out) {
  const __m128d x = _mm_setr_pd(p[0].x, p[1].x), y = _mm_setr_pd(p[0].y, p[1].y), z = _mm_setr_pd(p[0].z, p[1].z);
  const auto dot = [&x, &y, &z](const double* r) {
    return _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(r[0])), _mm_mul_pd(y, _mm_set1_pd(r[1]))),
                      _mm_mul_pd(z, _mm_set1_pd(r[2])));
  };
  const __m128d scale = _mm_set1_pd(1.0 / 65536.0);  // exact, as the division by 65536
  const __m128d wx = _mm_add_pd(_mm_mul_pd(dot(o.M), scale), _mm_set1_pd(o.P[0]));
  const __m128d wy = _mm_add_pd(_mm_mul_pd(dot(o.M + 3), scale), _mm_set1_pd(o.P[1]));
  const __m128d wz = _mm_add_pd(_mm_mul_pd(dot(o.M + 6), scale), _mm_set1_pd(o.P[2]));
  // _mm_cvttpd_epi32 answers INT32_MIN for NaN and for values outside int32. A genuine INT32_MIN
  // is caught too, which merely sends the pair through ToView.
  const __m128i invalid = _mm_set1_epi32(INT32_MIN);
  bool ok = true;
  const auto row = [&](const double* r) {
    const __m128d v = _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(r[0]), wx), _mm_mul_pd(_mm_set1_pd(r[1]), wy)),
                                            _mm_mul_pd(_mm_set1_pd(r[2]), wz)),
                                 _mm_set1_pd(r[3]));
    const __m128i i = _mm_cvttpd_epi32(v);
    ok = ok && (_mm_movemask_epi8(_mm_cmpeq_epi32(i, invalid)) & 0xFF) == 0;
    // f is what truncation cut off, with the sign of v. For v = 2.5, i is 2, f is 0.5 and up is
    // -1, so adjust is 1 and the result 3; for v = -2.5, i is -2, down is -1 and the result is -3.
    const __m128d f = _mm_sub_pd(v, _mm_cvtepi32_pd(i));
    const __m128i up = _mm_castpd_si128(_mm_cmpge_pd(f, _mm_set1_pd(0.5)));
    const __m128i down = _mm_castpd_si128(_mm_cmple_pd(f, _mm_set1_pd(-0.5)));
    // The masks' low halves in the two low lanes: -1 where true.
    const __m128i adjust = _mm_sub_epi32(_mm_shuffle_epi32(down, _MM_SHUFFLE(3, 3, 2, 0)),
                                         _mm_shuffle_epi32(up, _MM_SHUFFLE(3, 3, 2, 0)));
    return _mm_add_epi32(i, adjust);
  };
  const __m128i vx = row(o.X), vy = row(o.Y), vz = row(o.Z);
  if (!ok) return false;
  out[0] = {_mm_cvtsi128_si32(vx), _mm_cvtsi128_si32(vy), _mm_cvtsi128_si32(vz)};
  out[1] = {_mm_cvtsi128_si32(_mm_srli_si128(vx, 4)), _mm_cvtsi128_si32(_mm_srli_si128(vy, 4)),
            _mm_cvtsi128_si32(_mm_srli_si128(vz, 4))};
  return true;
}
#endif

#if defined(__x86_64__)
// ToViewPair's steps for four points at once, on a processor with AVX2
// (and without fused multiply-adds, which would round differently).
__attribute__((target("avx2"))) __m256d Dot4(__m256d x, __m256d y, __m256d z, const double* r) {
  // The target attribute allows AVX2 here in a build for older processors, so these functions must
  // be reached only on a processor that has it.
  return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, _mm256_set1_pd(r[0])), _mm256_mul_pd(y, _mm256_set1_pd(r[1]))),
                       _mm256_mul_pd(z, _mm256_set1_pd(r[2])));
}

__attribute__((target("avx2"))) __m256d World4(__m256d x, __m256d y, __m256d z, const double* r, double p) {
  return _mm256_add_pd(_mm256_mul_pd(Dot4(x, y, z, r), _mm256_set1_pd(1.0 / 65536.0)), _mm256_set1_pd(p));
}

// A view row rounded half away from zero; lanes the truncation cannot hold
// are marked in bad.
__attribute__((target("avx2"))) __m128i Row4(__m256d wx, __m256d wy, __m256d wz, const double* r, __m128i* bad) {
  const __m256d v = _mm256_add_pd(Dot4(wx, wy, wz, r), _mm256_set1_pd(r[3]));
  const __m128i i = _mm256_cvttpd_epi32(v);
  *bad = _mm_or_si128(*bad, _mm_cmpeq_epi32(i, _mm_set1_epi32(INT32_MIN)));
  const __m256d f = _mm256_sub_pd(v, _mm256_cvtepi32_pd(i));
  const __m256d one = _mm256_set1_pd(1.0);
  // ANDing a compare mask with 1.0 leaves 1.0 or 0.0, so up - down is 1, 0 or -1 and converts
  // exactly.
  const __m256d up = _mm256_and_pd(_mm256_cmp_pd(f, _mm256_set1_pd(0.5), _CMP_GE_OQ), one);
  const __m256d down = _mm256_and_pd(_mm256_cmp_pd(f, _mm256_set1_pd(-0.5), _CMP_LE_OQ), one);
  return _mm_add_epi32(i, _mm256_cvttpd_epi32(_mm256_sub_pd(up, down)));
}

__attribute__((target("avx2"))) bool ToViewQuad(const ObjectToView& o, const Vector* p, Vector* out) {
  const __m256d x = _mm256_cvtepi32_pd(_mm_setr_epi32(p[0].x, p[1].x, p[2].x, p[3].x));
  const __m256d y = _mm256_cvtepi32_pd(_mm_setr_epi32(p[0].y, p[1].y, p[2].y, p[3].y));
  const __m256d z = _mm256_cvtepi32_pd(_mm_setr_epi32(p[0].z, p[1].z, p[2].z, p[3].z));
  const __m256d wx = World4(x, y, z, o.M, o.P[0]), wy = World4(x, y, z, o.M + 3, o.P[1]),
                wz = World4(x, y, z, o.M + 6, o.P[2]);
  __m128i bad = _mm_setzero_si128();
  alignas(16) int32_t vx[4], vy[4], vz[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(vx), Row4(wx, wy, wz, o.X, &bad));
  _mm_store_si128(reinterpret_cast<__m128i*>(vy), Row4(wx, wy, wz, o.Y, &bad));
  _mm_store_si128(reinterpret_cast<__m128i*>(vz), Row4(wx, wy, wz, o.Z, &bad));
  // bad gathers the marks of the three rows, so one unusable coordinate rejects the four points
  // together, before out is written.
  if (_mm_movemask_epi8(bad)) return false;
  for (int k = 0; k < 4; ++k) out[k] = {vx[k], vy[k], vz[k]};
  return true;
}
#endif

}  // namespace

ShapePointWidth ShapePoints_Widest() {
#if defined(__x86_64__)
  // This runs in the initialiser of ShapePointsAtOnce, before main, so the processor information
  // is set up explicitly before it is queried.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return ShapePointWidth::Four;
#endif
#if defined(__SSE2__)
  return ShapePointWidth::Two;
#else
  return ShapePointWidth::One;
#endif
}

ShapePointWidth ShapePointsAtOnce = ShapePoints_Widest();

void TransformShapeVertices(const ShapeInstruction* record) {
  const DisplayBlock* block = CurrentObject.Block;
  const Vector* points = static_cast<const Vector*>(record->Data);
  const int count = record->Count < MaxShapePoints ? record->Count : MaxShapePoints;
  if (!block || !points) return;
  // These points are offset by ViewPosition without rotation, and y is stretched by 4/3: point y
  // 30 and view y 60 give 120. The sum is 64-bit so that multiplying by 4 cannot wrap.
  if (block->Flags & DBFlag_ViewSpaceShape) {
    const Vector& v = block->ViewPosition;
    for (int i = 0; i < count; ++i)
      TransformedVertices[i] = {v.x + points[i].x, (int32_t)(((int64_t)points[i].y + v.y) * 4 / 3), points[i].z + v.z};
    return;
  }
  const ObjectToView o = ObjectToViewOf(*block);
  // The loops below share i, and each starts where the one before stopped. With 11 points and
  // width Four, eight go in fours, two as a pair and the last alone.
  int i = 0;
#if defined(__x86_64__)
  if (ShapePointsAtOnce == ShapePointWidth::Four)
    for (; i + 3 < count; i += 4)
      if (!ToViewQuad(o, points + i, TransformedVertices + i))
        for (int k = i; k < i + 4; ++k) TransformedVertices[k] = ToView(o, points[k]);
#endif
#if defined(__SSE2__)
  if (ShapePointsAtOnce != ShapePointWidth::One)
    for (; i + 1 < count; i += 2)
      if (!ToViewPair(o, points + i, TransformedVertices + i)) {
        TransformedVertices[i] = ToView(o, points[i]);
        TransformedVertices[i + 1] = ToView(o, points[i + 1]);
      }
#endif
  for (; i < count; ++i) TransformedVertices[i] = ToView(o, points[i]);
}

namespace {
// After a blend CurrentObject.Points refers to this buffer, so its contents hold until the next
// blended morph overwrites them.
Vector MorphPointBuffer[MaxShapePoints];
}

void TransformMorphedVertices(const ShapeInstruction* record) {
  DisplayBlock* block = CurrentObject.Block;
  MorphFrames frames;
  if (!block || !MorphControl_GetFrames(&frames, block) || !Drawable(frames.FirstHeader)) return;
  const shapeheader* first = frames.FirstHeader;
  const shapeheader* second = frames.SecondHeader;
  int count = record && record->Count < first->NumPoints ? record->Count : first->NumPoints;
  const Vector* a = *first->Points;
  const Vector* points = a;
  // The second shape must have the first's points to be blended with it.
  const bool matching = Drawable(second) && second->NumPoints >= count;
  // At the end weights 0 and 65535 one shape's points are used directly, without blending. A
  // second shape that does not match leaves the first one in use at any weight.
  if (frames.Weight == 65535 && matching) {
    points = *second->Points;
  } else if (frames.Weight != 0 && matching) {
    const Vector* b = *second->Points;
    for (int i = 0; i < count; ++i)
      MorphPointBuffer[i] = {Morph_Blend(a[i].x, b[i].x, frames.Weight), Morph_Blend(a[i].y, b[i].y, frames.Weight),
                             Morph_Blend(a[i].z, b[i].z, frames.Weight)};
    points = MorphPointBuffer;
  }
  CurrentObject.Points = const_cast<Vector*>(points);
  for (int i = 0; i < count; ++i) {
    Vector p = points[i];
    Vector_Add(&block->Position, &p);
    TransformPointToView(&p);
    TransformedVertices[i] = p;
  }
}

// ---- the creature's kind glow ----------------------------------------------------

namespace {
constexpr uint32_t GlowR = 0x20FF8080, GlowG = 0x2080FF80, GlowB = 0x208080FF;

// By the kind of a dead or remote character: 3 or 4 red, 2 or 7 green.
uint32_t GlowOfCharacterKind(int32_t kind) {
  if (kind == 3 || kind == 4) return GlowR;
  if (kind == 2 || kind == 7) return GlowG;
  return GlowB;
}
}  // namespace

// BehaviourType decides what DataPtr may be cast to. Missing data give blue for types 40 and 57,
// but no glow for a fragment of type 23.
uint32_t KindGlowColour(const StrategyBlock* sb) {
  if (!sb) return 0;
  switch (sb->BehaviourType) {
    case 4: return GlowR;
    case 7: return GlowG;
    case 9:
    case 10: return Npc_IsAndroid(sb) ? 0 : GlowB;
    case 19: return 0;
    case 23: {
      const auto* f = static_cast<const ModelFragmentStatus*>(sb->DataPtr);
      if (!f || f->OwnerKind == 19 || f->Synthetic) return 0;
      // A fragment takes the colour of its former owner. Unlike the outer switch, an owner outside
      // this list gets no glow instead of blue.
      switch (f->OwnerKind) {
        case 4: return GlowR;
        case 7: return GlowG;
        case 9:
        case 10: return GlowB;
        default: return 0;
      }
    }
    case 40: {
      const auto* g = static_cast<const NetGhostData*>(sb->DataPtr);
      if (!g) return GlowB;
      if (g->Kind == GhostKind_Corpse) return g->SubKind1 == 3 ? GlowR : g->SubKind1 == 2 ? GlowG : GlowB;
      if (g->Kind == 3 || g->Kind == 4) return GlowR;
      if (g->Kind == 2 || g->Kind == 7) return GlowG;
      return GlowB;
    }
    case 57: {
      const auto* c = static_cast<const CorpseStatus*>(sb->DataPtr);
      if (!c) return GlowB;
      if (c->Synthetic) return 0;
      return GlowOfCharacterKind(c->Kind);
    }
    default: return GlowB;
  }
}

void HModel_DrawKindGlow(DisplayBlock* block) {
  if (!block || !block->HModel) return;
  uint32_t colour = KindGlowColour(block->Strategy);
  if (!colour) return;
  if (IsFading(block)) {
    // Visibility scales the alpha byte alone: 0x20 is 32, and at Flags2 = 32768 it becomes 16.
    const uint32_t alpha = (uint32_t)(((int64_t)(colour >> 24) * block->Flags2) / 65536);
    colour = (colour & 0xFFFFFF) | (alpha << 24);
  }
  PROVEHMODEL(block->HModel, block);
  RenderWorld.Render_DecalOffsetOn();
  HModelSection_DrawGlow(block->HModel, block->HModel->SectionRoot, colour);
  RenderWorld.Render_DecalOffsetOff();
}

// Walks the section tree with children before their parent. A cut-off section keeps its children
// from glowing but still gets its own glow, while a section without a shape, or with a radius up
// to EffectSizeThreshold, draws nothing itself after its children are done.
void HModelSection_DrawGlow(HModelController* controller, HModelSection* section, uint32_t colour) {
  if (!section) return;
  if (!(section->Flags & HSectionFlag_CutOff))
    for (HModelSection* child = section->FirstChild; child; child = child->NextSibling)
      HModelSection_DrawGlow(controller, child, colour);
  const shapeheader* shape = section->Shape;
  if (!shape || shape->Radius <= EffectSizeThreshold) return;
  Particle glow{};
  glow.Kind = 4;
  glow.Position = section->WorldPosition;
  glow.Size = shape->Radius;
  glow.Colour = colour;
  Particle_Draw(&glow);
}
