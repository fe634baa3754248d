/*
 * Advances vertex animations on display blocks, moves morphs between two shapes, works out
 * animated texture coordinates, and walks a shape's polygons with any morph applied. A vertex
 * animation is started on its control, counted down by the frame time, and at its end either
 * finishes or hands over to a queued start; a separate call points the shape header at the current
 * frame. The morph weight decides how the walker blends the points of two shapes. The walker is a
 * single static state: a setup call selects the shape, then the current polygon is read and
 * stepped past until none is left.
 */
#include "engine/shapeanim.h"

#include <algorithm>
#include <cstdlib>

#include "engine/dblocks.h"
#include "engine/shapelist.h"
#include "platform/debugtext.h"
#include "engine/view.h"
#include "platform/frametimer.h"
#include "win95/trig_tables.h"

// ---- shape animation ---------------------------------------------------------------

// A frame time below 1 would never lift the timer above 0.
static Fixed StepTime(Fixed frameTime) { return frameTime < 1 ? 1 : frameTime; }

void ShapeAnim_DefaultStartParams(ShapeAnimStartParams* params) {
  params->FrameTime = 8192;
  // Flags is changed in place, so it must hold a defined value on entry, and its other bits
  // survive. SequenceIndex is not touched and remains the caller's to set.
  params->Flags = (params->Flags | ShapeAnimStart_Whole) & ~(ShapeAnimStart_Backwards | ShapeAnimStart_Stop);
}

void ShapeAnim_BindToShape(ShapeAnimControl* control, const shapeheader* shape) {
  // Frozen and the cleared Running bit each make ShapeAnim_UpdateObject return early, so nothing
  // moves until ShapeAnim_Start succeeds. With a null shape the table is null and ShapeAnim_Start
  // answers 0.
  control->Flags |= ShapeAnimFlag_Frozen;
  control->Queued.Flags = ShapeAnimFlag_Frozen;
  control->State &= ~ShapeAnimState_Running;
  control->SequenceTable = shape ? shape->AnimSequences : nullptr;
}

int ShapeAnim_Start(ShapeAnimControl* control, const ShapeAnimStartParams* params) {
  ShapeAnimHeader* table = control->SequenceTable;
  // All tests come before the first write to the control, so a refused start leaves a running
  // animation undisturbed.
  if (!table || params->SequenceIndex < 0 || params->SequenceIndex >= table->NumSequences) return 0;
  ShapeAnimSequence* sequence = &table->Sequences[params->SequenceIndex];
  const int count = sequence->FrameCount;
  if (count <= 0 || !sequence->Frames) return 0;
  const bool backwards = params->Flags & ShapeAnimStart_Backwards;
  int start = params->StartFrame, end = params->EndFrame;
  // Whole overrides the given frames. With 8 frames it runs 0 to 7, or 7 to 0 backwards.
  if (params->Flags & ShapeAnimStart_Whole) {
    start = backwards ? count - 1 : 0;
    end = backwards ? 0 : count - 1;
  } else if (start < 0 || start >= count || end < 0 || end >= count) {
    return 0;
  }

  // A new start discards whatever was waiting in the queue.
  control->Queued.Flags = ShapeAnimFlag_Frozen;
  control->State = (control->State | ShapeAnimState_Running) & ~ShapeAnimState_Finished;
  control->SequenceIndex = params->SequenceIndex;
  // The start flags for Backwards and Stop have the same values as the control's flags (0x2 and
  // 0x4), so they are copied without translation. Changing one enum means changing the other.
  // Stepped is cleared because the new sequence has not passed a frame yet.
  control->Flags = (control->Flags & ~(ShapeAnimFlag_Backwards | ShapeAnimFlag_Stop | ShapeAnimFlag_Frozen |
                                       ShapeAnimFlag_EndNow | ShapeAnimFlag_StopSoon | ShapeAnimFlag_Stepped)) |
                   (params->Flags & (ShapeAnimStart_Backwards | ShapeAnimStart_Stop));
  control->Sequence = sequence;
  control->StartFrame = start;
  control->EndFrame = end;
  control->FrameTime = params->FrameTime;
  // A full timer gives the start frame its whole display time before the first step.
  control->Timer = params->FrameTime;
  control->CurrentFrame = start;
  return 1;
}

// The block takes the sequence's radius and extents.
static void TakeSequenceExtents(DisplayBlock* block, const ShapeAnimSequence* sequence) {
  // Without a sequence the block keeps the extents it has.
  if (!sequence) return;
  block->Radius = sequence->Radius;
  block->MaxX = sequence->MaxX;
  block->MinX = sequence->MinX;
  block->MaxY = sequence->MaxY;
  block->MinY = sequence->MinY;
  block->MaxZ = sequence->MaxZ;
  block->MinZ = sequence->MinZ;
}

int ShapeAnim_StartOnObject(DisplayBlock* block, const ShapeAnimStartParams* params) {
  if (!block->ShapeAnim || !ShapeAnim_Start(block->ShapeAnim, params)) return 0;
  TakeSequenceExtents(block, block->ShapeAnim->Sequence);
  return 1;
}

// Adds one frame time per frame passed, so a long game frame skips animation frames instead of
// slowing the animation. With Timer at -10000 and FrameTime 8192, the first pass leaves -1808 and
// the second 6384, two frames further on.
void ShapeAnim_Step(ShapeAnimControl* control) {
  if (control->Timer > 0) return;
  const int count = control->Sequence ? control->Sequence->FrameCount : 0;
  if (count <= 0) return;
  const int direction = (control->Flags & ShapeAnimFlag_Backwards) ? -1 : 1;
  do {
    control->Timer += StepTime(control->FrameTime);
    control->Flags |= ShapeAnimFlag_Stepped;
    control->CurrentFrame += direction;
    // Wrapping is at the sequence's first and last frames, not at StartFrame and EndFrame, so a
    // looping animation runs through the whole sequence even when it was started on a part of it.
    if (control->CurrentFrame >= count) control->CurrentFrame = 0;
    if (control->CurrentFrame < 0) control->CurrentFrame = count - 1;
  } while (control->Timer <= 0 &&
           !(control->CurrentFrame == control->EndFrame && (control->Flags & (ShapeAnimFlag_Stop | ShapeAnimFlag_StopSoon))));
}

// Only pointers are switched; no points are copied. They are written through the shape header, so
// blocks sharing that header see whichever frame was applied last, and so does Shape_SetupPoints.
void ShapeAnim_ApplyFrame(const ShapeAnimControl* control, DisplayBlock* block) {
  const ShapeAnimSequence* sequence = control->Sequence;
  shapeheader* shape = block->ShapeHeader;
  if (!sequence || !shape || control->CurrentFrame < 0 || control->CurrentFrame >= sequence->FrameCount) return;
  const ShapeAnimFrame& frame = sequence->Frames[control->CurrentFrame];
  if (shape->Points) *shape->Points = frame.Points;
  if (shape->Normals) *shape->Normals = frame.Normals;
}

// The end of a sequence: finished, or the queued start taken over with the
// time left over.
static void EndSequence(ShapeAnimControl* control, DisplayBlock* block) {
  ShapeAnimQueuedStart& queued = control->Queued;
  // Frozen in the queue means nothing is waiting. The control then keeps its current frame and is
  // marked finished.
  if (queued.Flags & ShapeAnimFlag_Frozen) {
    control->State = (control->State & ~ShapeAnimState_Running) | ShapeAnimState_Finished;
    return;
  }
  queued.Timer = control->Timer;
  control->FrameTime = queued.FrameTime;
  control->SequenceIndex = queued.SequenceIndex;
  control->StartFrame = queued.StartFrame;
  control->EndFrame = queued.EndFrame;
  // The queued flags replace the control's completely, including Stepped and the stop bits of the
  // sequence that just ended.
  control->Flags = queued.Flags;
  control->Sequence = queued.Sequence;
  control->CurrentFrame = queued.CurrentFrame;
  // The leftover is zero or negative, so it shortens the first queued frame. A leftover of -1000
  // with FrameTime 8192 gives 7192, and the step below does nothing; a leftover of -10000 gives
  // -1808, and the step moves on one frame.
  control->Timer = queued.Timer + StepTime(control->FrameTime);
  ShapeAnim_Step(control);
  TakeSequenceExtents(block, control->Sequence);
}

// Unlike EndSequence, this neither sets Finished nor looks at the queue. With Running cleared,
// later updates return early.
static void StopAtEnd(ShapeAnimControl* control) {
  control->State &= ~ShapeAnimState_Running;
  control->Flags &= ~(ShapeAnimFlag_StopSoon | ShapeAnimFlag_Stepped);
}

void ShapeAnim_UpdateObject(DisplayBlock* block) {
  ShapeAnimControl* control = block->ShapeAnim;
  if (!control || !(control->State & ShapeAnimState_Running) || (control->Flags & ShapeAnimFlag_Frozen)) return;
  control->Timer -= FrameTime;
  if (control->Timer > 0) return;

  auto has = [control](int32_t bits) { return (control->Flags & bits) == bits; };
  const bool atEnd = control->CurrentFrame == control->EndFrame;
  // This handles an end frame that was reached earlier and has now been shown for its full time.
  // Stepped is required so that a sequence whose start and end frames are equal goes round once
  // instead of ending at once. EndNow ends it at any frame, but still only once the timer has run
  // out.
  if ((atEnd && has(ShapeAnimFlag_Stepped | ShapeAnimFlag_Stop)) || has(ShapeAnimFlag_EndNow)) {
    EndSequence(control, block);
    control->Queued.Flags = ShapeAnimFlag_Frozen;
  } else if (atEnd && has(ShapeAnimFlag_StopSoon | ShapeAnimFlag_Stepped)) {
    StopAtEnd(control);
  } else {
    ShapeAnim_Step(control);
    // A timer above 0 means the frame just reached still has time to be shown, so its end is left
    // to a later update. Going on from here means the end frame's time was already used up in this
    // one step.
    if (control->Timer > 0 || control->CurrentFrame != control->EndFrame) return;
    // The queue stays as it is here, so a queued start is taken again at
    // every later end.
    if (has(ShapeAnimFlag_Stepped | ShapeAnimFlag_Stop))
      EndSequence(control, block);
    else if (has(ShapeAnimFlag_StopSoon | ShapeAnimFlag_Stepped))
      StopAtEnd(control);
  }
}

void ShapeAnim_UpdateAll() {
  for (int i = 0; i < NumActiveDisplayBlocks; ++i) ShapeAnim_UpdateObject(ActiveDisplayBlocks[i]);
}

// ---- morphing --------------------------------------------------------------------------

int MorphControl_GetFrames(MorphFrames* out, const DisplayBlock* block) {
  *out = MorphFrames{};
  const MorphControl* morph = block ? block->Morph : nullptr;
  const MorphFrameTable* table = morph && morph->Header ? morph->Header->FrameTable : nullptr;
  // FrameIndex is unsigned, so the upper bound is the only one to test. out is already zeroed when
  // this answers 0.
  if (!table || !table->Frames || morph->FrameIndex >= table->NumFrames) return 0;
  const MorphFrame& frame = table->Frames[morph->FrameIndex];
  out->Weight = morph->Weight;
  // The two weights add up to 65536, so at the full weight of 65535 this is 1, not 0.
  out->OneMinusWeight = 65536 - morph->Weight;
  out->FirstShape = frame.FirstShape;
  out->SecondShape = frame.SecondShape;
  out->FirstHeader = GetShapeListEntry(frame.FirstShape);
  out->SecondHeader = GetShapeListEntry(frame.SecondShape);
  return 1;
}

// Position is kept, so a morph reversed halfway goes back from where it stands. Clearing Finished
// lets the caller wait for the new end.
void MorphCtrl_Close(MorphControl* ctrl, Fixed speed) {
  if (!ctrl) return;
  ctrl->Mode = MorphMode_Closing;
  ctrl->Speed = speed;
  ctrl->Finished = 0;
}

void MorphCtrl_Open(MorphControl* ctrl, Fixed speed) {
  if (!ctrl) return;
  ctrl->Mode = MorphMode_Opening;
  ctrl->Speed = speed;
  ctrl->Finished = 0;
}

void MorphCtrl_Update(MorphControl* ctrl) {
  if (!ctrl) return;
  // Both factors are 16.16, so the product needs 64 bits before the shift. A speed of 65536 with a
  // FrameTime of 16384 moves Position by 16384, a quarter of the way.
  const int64_t step = (int64_t(ctrl->Speed) * FrameTime) >> 16;
  int64_t position = ctrl->Position;
  if (ctrl->Mode == MorphMode_Closing) {
    position += step;
    if (position >= ONE_FIXED) {
      position = ONE_FIXED;
      ctrl->Finished = 1;
    }
  } else if (ctrl->Mode == MorphMode_Opening) {
    position -= step;
    if (position <= 0) {
      position = 0;
      ctrl->Finished = 1;
    }
  }
  // Under any other mode Position does not move, but it is still brought into range and the weight
  // still recomputed.
  if (position < 0) position = 0;
  if (position > ONE_FIXED) position = ONE_FIXED;
  ctrl->Position = Fixed(position);
  const int64_t weight = ONE_FIXED - position;
  // At Position 0 the weight would be 65536, which would wrap to 0 in 16 bits and show the first
  // shape instead of the second.
  ctrl->Weight = uint16_t(weight > 65535 ? 65535 : weight);
}

int32_t Morph_Blend(int32_t a, int32_t b, int32_t weight) {
  if (weight == 0 || a == b) return a;
  // 65535 counts as full weight. The division below would fall short: from 0 to 100 it gives 99.
  if (weight == 65535) return b;
  return int32_t(a + (int64_t(b) - a) * weight / 65536);
}

// ---- texture animation ---------------------------------------------------------------

// F's value, or F's and N's weighted by 65536 - t and t.
static int32_t BlendValue(int32_t first, int32_t next, Fixed t) {
  return first == next ? first : Fixed_SumOfProductsDiv(first, ONE_FIXED - t, next, t, ONE_FIXED);
}

// Angles further apart than half a turn are blended the short way round.
static Angle BlendAngle(Angle first, Angle next, Fixed t) {
  if (first == next) return first;
  // Both angles are moved into -2048..2047 so that the blend crosses zero. Halfway from 4000 to
  // 100 becomes halfway from -96 to 100, which is 2, not 2050. The final mask brings negative
  // results back into 0..4095.
  if (std::abs(first - next) >= 2048) {
    first = (first & 4095) >= 2048 ? (first & 4095) - 4096 : (first & 4095);
    next = (next & 4095) >= 2048 ? (next & 4095) - 4096 : (next & 4095);
  }
  return Fixed_SumOfProductsDiv(first, ONE_FIXED - t, next, t, ONE_FIXED) & 4095;
}

int TxAnim_ComputeUVs(TxAnimHeader* header, int32_t* out, PolygonItem* polygon, const DisplayBlock* block) {
  if (!header || header->CurrentSequence < 0 || header->CurrentSequence >= header->NumSequences) return 0;
  TxAnimSequence* sequence = header->Sequences[header->CurrentSequence];
  if (!sequence || sequence->NumFrames <= 0 || !sequence->Frames) return 0;
  // The clamped position is stored back into the sequence. A Length of 0 gives position 0.
  sequence->Position = std::max(std::min(sequence->Position, sequence->Length - 1), 0);
  const int f = std::min(sequence->Position >> 16, sequence->NumFrames - 1);
  // The last frame blends towards frame 0. With 3 frames and a position of 2.5 (163840), f is 2, n
  // is 0 and t is 32768.
  const int n = f + 1 < sequence->NumFrames ? f + 1 : 0;
  const Fixed t = sequence->Position & 0xFFFF;
  const TxAnimFrame& frame = sequence->Frames[f];
  const TxAnimFrame& next = sequence->Frames[n];

  const int32_t *uvs, *nextUVs;
  int32_t image;
  // The shape's flag decides which members of the frame's unions are valid: per-view lists for
  // sprites, a single list and image otherwise.
  if (block && block->ShapeHeader && (block->ShapeHeader->Flags & ShapeFlag_SpriteViews)) {
    if (sequence->NumViews <= 0 || !frame.ViewUVs || !next.ViewUVs || !frame.ViewImages) return 0;
    int view = SpriteFrame_SelectByViewAngle(sequence, block);
    if (view < 0 || view >= sequence->NumViews) view = 0;
    uvs = frame.ViewUVs[view];
    nextUVs = next.ViewUVs[view];
    image = frame.ViewImages[view];
  } else {
    uvs = frame.UVs;
    nextUVs = next.UVs;
    image = frame.Image;
  }
  // The image index takes the low 16 bits of Colour and the high 16 bits are kept. This happens
  // before the coordinate check, so the image changes even when 0 is returned.
  polygon->Colour = int32_t((uint32_t(polygon->Colour) & 0xFFFF0000u) | (uint32_t(image) & 0xFFFFu));
  const int count = std::min(frame.NumUVs, TxAnimMaxUVPairs);
  if (!uvs || count <= 0) return 0;

  // Only the coordinates depend on the Interpolate flag; rotation, scale and their centres are
  // blended either way. A next frame with fewer pairs is not blended, as its list would be read
  // past the end.
  const bool blend = (sequence->Flags & TxAnimFlag_Interpolate) && nextUVs && next.NumUVs >= count;
  for (int i = 0; i < 2 * count; ++i)
    out[i] = blend ? Fixed_SumOfProductsDiv(uvs[i], ONE_FIXED - t, nextUVs[i], t, ONE_FIXED) : uvs[i];

  const Angle angle = BlendAngle(frame.Rotation, next.Rotation, t);
  const Fixed scale = BlendValue(frame.Scale, next.Scale, t);
  const int64_t cu = BlendValue(frame.RotationCentreU, next.RotationCentreU, t);
  const int64_t cv = BlendValue(frame.RotationCentreV, next.RotationCentreV, t);
  const int64_t su = BlendValue(frame.ScaleCentreU, next.ScaleCentreU, t);
  const int64_t sv = BlendValue(frame.ScaleCentreV, next.ScaleCentreV, t);
  // Rotation comes first and scaling acts on the rotated coordinates, each about its own centre,
  // so swapping them can change the result. A quarter turn (1024) takes a point 10 texels along u
  // from the centre to 10 texels along v. The 64-bit values keep the 16.16 products from
  // overflowing.
  for (int i = 0; i < count; ++i) {
    int64_t u = out[2 * i], v = out[2 * i + 1];
    if (angle) {
      const int64_t c = CosineTable[angle & 4095], s = SineTable[angle & 4095];
      const int64_t du = u - cu, dv = v - cv;
      u = ((c * du) >> 16) - ((s * dv) >> 16) + cu;
      v = ((s * du) >> 16) + ((c * dv) >> 16) + cv;
    }
    if (scale != ONE_FIXED) {
      u = su + ((scale * (u - su)) >> 16);
      v = sv + ((scale * (v - sv)) >> 16);
    }
    out[2 * i] = int32_t(u);
    out[2 * i + 1] = int32_t(v);
  }
  return count;
}

int SpriteFrame_ViewIndex(const TxAnimSequence* sequence, Vector relative) {
  Vector_NormaliseFixed(&relative);
  // Elevation runs from 0 for y at +1.0 to 2048 for y at -1.0. The last value is pulled back to
  // 2047 to fit 11 bits; otherwise it would spill into the azimuth part of the index.
  Angle elevation = (1024 - Angle_ArcSin(relative.y)) & 4095;
  if (elevation == 2048) elevation = 2047;
  Angle azimuth = 0;
  // Straight above or below the object there is no horizontal direction to normalise, so azimuth
  // stays 0.
  if (relative.x != 0 || relative.z != 0) {
    Vector flat = {relative.x, 0, relative.z};
    Vector_NormaliseFixed(&flat);
    // Arcsine is used where z is the larger part and arccosine elsewhere, because each loses
    // precision near plus or minus 1.0. Both follow one scale: a viewer towards -z gives 0, -x
    // 1024, +z 2048 and +x 3072.
    if (std::abs(flat.z) > 46341)
      azimuth = flat.z < 0 ? Angle_ArcSin(-flat.x) : -Angle_ArcSin(-flat.x) - 2048;
    else
      azimuth = (flat.x < 0 ? -Angle_ArcCos(flat.z) : Angle_ArcCos(flat.z)) - 2048;
    azimuth &= 4095;
  }
  // Shifts beyond the angles' widths select nothing more.
  const int elevationShift = std::clamp(sequence->ElevationShift, 0, 11);
  const int azimuthShift = std::clamp(sequence->AzimuthShift, 0, 12);
  // Elevation fills the low bits and azimuth the bits above. With ElevationShift 9 and
  // AzimuthShift 10 there are 4 steps of each, so azimuth 2048 and elevation 1024 give 2 * 4 + 2 =
  // 10.
  return ((azimuth >> azimuthShift) << (11 - elevationShift)) + (elevation >> elevationShift);
}

int SpriteFrame_SelectByViewAngle(const TxAnimSequence* sequence, const DisplayBlock* block) {
  if (!Global_VDB_Ptr || !block) return 0;
  // Where the viewer stands, in the object's own space.
  Vector relative;
  Vector_ToViewSpace(&Global_VDB_Ptr->ViewPosition, &block->Position, &block->Orientation, &relative);
  return SpriteFrame_ViewIndex(sequence, relative);
}

// ---- polygon walker ---------------------------------------------------------------------

// The most points a morph can blend.
constexpr int MaxMorphPoints = 10000;
// One buffer serves all morphs, so blended points last only until the next blended setup.
static Vector MorphPoints[MaxMorphPoints];

// There is one walker, so a setup call made during a walk ends that walk. Callers must finish one
// shape before selecting another.
static struct {
  const shapeheader* Shape;    // whose polygons are walked
  const Vector* Points;        // the current (perhaps blended) points
  int32_t NumPoints;
  const Vector* Normals;       // the stored normals in use
  const Vector* SecondNormals; // while blending: the second frame's
  int Current;
} Walker;

void ShapeWalker_Reset() { Walker = {}; }

static int WalkShape(const shapeheader* shape, const Vector* points, const Vector* normals) {
  // Clearing first means a failed setup leaves nothing selected, not the previous shape, and that
  // each walk begins at polygon 0.
  Walker = {};
  if (!shape || !points || !normals) return 0;
  Walker.Shape = shape;
  Walker.Points = points;
  Walker.NumPoints = shape->NumPoints;
  Walker.Normals = normals;
  return shape->NumItems;
}

int Shape_SetupPoints(int shapeIndex) {
  const shapeheader* shape = GetShapeListEntry(shapeIndex);
  if (!shape || !shape->Points || !shape->Normals) return WalkShape(nullptr, nullptr, nullptr);
  return WalkShape(shape, *shape->Points, *shape->Normals);
}

int Shape_SetupMorphedPoints(const DisplayBlock* block) {
  MorphFrames frames;
  if (!block->Morph || !MorphControl_GetFrames(&frames, block)) return Shape_SetupPoints(block->ShapeIndex);
  const shapeheader *first = frames.FirstHeader, *second = frames.SecondHeader;
  if (!first || !first->Points || !first->Normals) return WalkShape(nullptr, nullptr, nullptr);
  // The polygons are always the first shape's; a second shape of other
  // topology cannot be blended with them.
  const bool matching = second && second->Points && second->Normals && second->NumPoints >= first->NumPoints &&
                        second->NumItems >= first->NumItems;
  if (frames.Weight == 0 || !matching) return WalkShape(first, *first->Points, *first->Normals);
  // At full weight the second shape's points are used directly, with the first shape's polygons
  // indexing them.
  if (frames.Weight == 65535) return WalkShape(first, *second->Points, *second->Normals);
  // Too many points for the buffer: the first shape is walked unblended.
  if (first->NumPoints > MaxMorphPoints) return WalkShape(first, *first->Points, *first->Normals);
  const Vector *a = *first->Points, *b = *second->Points;
  for (int i = 0; i < first->NumPoints; ++i)
    MorphPoints[i] = {Morph_Blend(a[i].x, b[i].x, frames.Weight), Morph_Blend(a[i].y, b[i].y, frames.Weight),
                      Morph_Blend(a[i].z, b[i].z, frames.Weight)};
  int n = WalkShape(first, MorphPoints, *first->Normals);
  // This must follow WalkShape, which clears the whole walker. A non-null SecondNormals is what
  // tells PolygonNormal that the points are blended.
  Walker.SecondNormals = *second->Normals;
  return n;
}

PolygonItem* Shape_CurrentPolygonItem() {
  if (!Walker.Shape || Walker.Current >= Walker.Shape->NumItems) return nullptr;
  return Walker.Shape->Items[Walker.Current];
}

void Shape_NextPolygonItem() {
  if (Walker.Shape) ++Walker.Current;
}

static int PolygonVertices(const PolygonItem* item, Vector* out) {
  if (!item) return 0;
  const int count = PolygonItem_VertexCount(item);
  if (count < 3) return 0;
  for (int k = 0; k < count; ++k) {
    // One index past the shape's points rejects the whole polygon, though out may already hold its
    // earlier corners.
    if (item->Vertices[k] >= Walker.NumPoints) return 0;
    out[k] = Walker.Points[item->Vertices[k]];
  }
  return count;
}

static void PolygonNormal(const PolygonItem* item, Vector* out) {
  *out = {0, 0, 0};
  if (!item) return;
  // NormalOffset counts single components, three to a normal, so an offset of 12 selects normal 4.
  const int n = item->NormalOffset / 3;
  if (n < 0 || n >= Walker.Shape->NumItems) return;
  *out = Walker.Normals[n];
  if (!Walker.SecondNormals) return;
  const Vector& second = Walker.SecondNormals[n];
  // Equal normals in both shapes are taken as they are, which avoids computing a plane.
  if (out->x == second.x && out->y == second.y && out->z == second.z) return;
  // Between the two frames the stored normals fit neither: use the plane
  // of the blended points.
  Vector p[4];
  // If the corners cannot be read, the first shape's normal stands.
  if (PolygonVertices(item, p) >= 3) Vector_PlaneNormal(&p[0], &p[1], &p[2], out);
}

void Shape_CurrentPolygonNormal(Vector* out) { PolygonNormal(Shape_CurrentPolygonItem(), out); }

int Shape_CurrentPolygonVertices(Vector* out) { return PolygonVertices(Shape_CurrentPolygonItem(), out); }

int Shape_CurrentPolygonPlane(Vector* corners, Vector* normal) {
  const PolygonItem* item = Shape_CurrentPolygonItem();
  const int count = PolygonVertices(item, corners);
  // With no usable polygon, normal is left unwritten, so check the count before reading it.
  if (count >= 3) PolygonNormal(item, normal);
  return count;
}

int32_t PolygonItem_GetFlags(const PolygonItem* polygon) { return polygon->PolyFlags; }
