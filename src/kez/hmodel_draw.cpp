// Per-frame positioning and drawing of hierarchical models: the entry
// passes, the recursive section step (transform, level of detail, drawing,
// bleeding), keyframe advancing, heat capture points and position checks.
#include "kez/hmodel_draw.h"

#include <cstring>
#include <functional>

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/decals.h"
#include "engine/draworder.h"
#include "engine/emit.h"
#include "engine/particles.h"
#include "engine/primitives.h"
#include "engine/shapeanim.h"
#include "engine/view.h"
#include "frontend/cheatmodes.h"
#include "kez/damage.h"
#include "kez/dynblocks.h"
#include "kez/gamesound.h"
#include "kez/hits.h"
#include "kez/hmodel.h"
#include "kez/strategy.h"
#include "platform/frametimer.h"
#include "platform/render_world.h"
#include "win95/fail.h"
#include "win95/random.h"

// Turns a controller's timer into world transforms for a tree of sections, draws them and makes
// the hurt ones bleed. The frame's first pass through Positioning advances the timers, then
// ProcessSection walks down from the root, a child building on its parent's position and
// orientation. Later passes in that frame shift the stored positions and reuse them. FrameStamp
// against FrameCounter tells the two cases apart, so it is written only when the walk is over. The
// globals here carry the current object to the level of detail, the blood kind and the log lines,
// and must be set before the walk.
StrategyBlock* HModel_DiagStrategy = nullptr;
HModelController* HModel_DiagController = nullptr;
DisplayBlock* HModel_DiagBlock = nullptr;

namespace {

constexpr int MaxCapturePoints = 10;
// The amount of BloodTimer one particle uses up, so a smaller value bleeds faster. Bleed cuts it
// to 2000 in cheat mode 4 and doubles it for a hurt section that still has health.
constexpr Fixed BloodInterval = 10000;
// Compared with greater-than before a section bleeds: 499 live particles still let it start, 500
// do not.
constexpr int MaxBloodParticlesToBleed = 499;
constexpr int SparkSound = 64;

// The section as a display block for the renderer; one is enough, since
// sections are drawn one at a time.
DisplayBlock SectionBlock;

// The do-while makes the two calls one statement, so DX works as the body of an if or else without
// braces.
#define DX(...)                        \
  do {                                 \
    dx_line_log(__LINE__, __FILE__);   \
    dx_strf_log(__VA_ARGS__);          \
  } while (0)

void ObjectTypeDiagnostic(bool withNearFar) {
  if (!HModel_DiagStrategy) {
    DX("Misplaced object has no SBptr.\n");
    return;
  }
  DX("Misplaced object is of type %d\n", HModel_DiagStrategy->BehaviourType);
  if (withNearFar) DX("%s", HModel_DiagStrategy->DisplayPtr ? "Object is Near.\n" : "Object is Far.\n");
}

void VectorLine(const char* format, const Vector& v) { DX(format, v.x, v.y, v.z); }

// The entry of the level-of-detail table for the object's depth.
shapeheader* ChooseDetail(shapeheader* shape) {
  // Without a table, a view or an object with dynamics there is no depth to judge by, and the full
  // shape is kept.
  if (!shape->DetailTable || shape->NumDetailEntries < 1 || !Global_VDB_Ptr || !HModel_DiagStrategy ||
      !HModel_DiagStrategy->DynPtr)
    return shape;
  Vector v;
  // The depth is that of the object, not of the section, so all sections of a model are judged at
  // the same distance.
  Vector_ToViewSpace(&HModel_DiagStrategy->DynPtr->Position, &Global_VDB_Ptr->ViewPosition,
                     &Global_VDB_Ptr->ViewMatrix, &v);
  const int32_t z = v.z;
  const int32_t u = (int32_t)(z * ZoomDepthScale + (z >= 0 ? 0.5f : -0.5f));
  // 65536 stands for one. With ModelDetailFactor at 65536 and ZoomDepthScale at 0.5 the factor is
  // 32768, and an object 4000 deep counts as 2000.
  const int32_t factor = (int32_t)(ModelDetailFactor * ZoomDepthScale);
  int32_t depth = factor == 65536 ? z : Fixed_Mul(z, factor);
  if (depth < 1) depth = 1;
  const ShapeDetailEntry* table = shape->DetailTable;
  const int n = shape->NumDetailEntries;
  const ShapeDetailEntry* chosen = nullptr;
  // A first entry with flag 0 is judged on the zoomed depth alone, without ModelDetailFactor, and
  // must be strictly nearer than it. When it fails, the search below starts at entry 1.
  if (table[0].Flag == 0 && table[0].Distance < u) {
    chosen = &table[0];
  } else {
    // The first match wins, so distances have to fall along the table. With flagged entries at
    // 5000, 2000 and 500, a depth of 3000 picks the second; a depth of 100 matches none and takes
    // the last.
    for (int i = table[0].Flag == 0 ? 1 : 0; i < n && !chosen; ++i)
      if (table[i].Distance <= depth) chosen = &table[i];
    if (!chosen) chosen = &table[n - 1];
  }
  // An entry the loader left empty draws the full shape.
  return chosen->Shape ? chosen->Shape : shape;
}

// The skeleton cheat: a bone from the section back to its parent's joint and
// a dot at the joint, over the model's polygons.
void DrawBone(const HModelSection* s, const Vector& parentPosition, int32_t radius) {
  Particle bone{};
  bone.Kind = 25;
  bone.Position = s->WorldPosition;
  bone.Offset = parentPosition;
  bone.Size = 30;
  bone.Colour = 0xFFFFFFFFu;
  RenderWorld.Render_DecalOffsetOn();
  Particle_Draw(&bone);
  bone.Kind = 3;
  bone.Size = radius / 8;
  Particle_Draw(&bone);
  RenderWorld.Render_DecalOffsetOff();
}

void DrawSection(HModelController* c, HModelSection* s, const Vector& pp, DisplayBlock* object) {
  shapeheader* shape = ChooseDetail(s->Shape);
  DisplayBlock& b = SectionBlock;
  // The block is shared by all sections, so it is cleared to keep one section's fields from
  // reaching the next.
  std::memset(&b, 0, sizeof b);
  b.ShapeIndex = s->ShapeIndex;
  b.ShapeHeader = shape;
  b.Position = s->WorldPosition;
  b.Orientation = s->WorldOrientation;
  b.Flags = 0x20020;
  if (object) {
    b.Flags2 = object->Flags2;
    b.Flags4 = object->Flags4;
  }
  // The mask has two bits and either is enough, so a template marked only as a heat point also
  // counts as a heat source here.
  if (s->Template && (s->Template->Flags & HTemplateFlag_HeatSource)) b.Flags4 |= DBFlag4_HeatSource;
  b.Strategy = HModel_DiagStrategy;
  b.TxAnims = s->TxAnims;
  b.ShapeAnim = s->ShapeAnim;
  b.Radius = shape->Radius;
  b.MaxX = shape->MaxX, b.MinX = shape->MinX, b.MaxY = shape->MaxY;
  b.MinY = shape->MinY, b.MaxZ = shape->MaxZ, b.MinZ = shape->MinZ;
  s->ViewPosition = s->WorldPosition;
  TransformPointToView(&s->ViewPosition);
  // The stamp records that this controller drew something this frame; ProcessSection reads it
  // before clearing a Drawn flag.
  s->Flags |= HSectionFlag_Drawn;
  c->DrawStamp = FrameCounter;
  if (s->ShapeAnim) ShapeAnim_UpdateObject(&b);
  // Every section but the root: its parent's joint is not the object's position.
  if (ActiveCheatMode == 7 && object && !Vector_Equal(pp, object->Position)) DrawBone(s, pp, b.Radius);
  RenderSectionWithMirror(&b);
}

// Each axis falls in -512..511, so all three can be zero at once.
Vector Jitter() {
  return {(Random_Next() & 1023) - 512, (Random_Next() & 1023) - 512, (Random_Next() & 1023) - 512};
}

// The direction is taken by value because it is normalised in place; it should not be zero.
void SparkShower(HModelSection* s, Vector v) {
  Vector_NormaliseFixed(&v);
  Matrix o;
  MakeOrientationFromDirection(&v, &o);
  Particles_MakeSparkShower(&o, &s->WorldPosition);
  GameSound_Start(SparkSound, "d", &s->WorldPosition);
}

// Sparks or blood particles from a stump or a severed piece; the direction
// is the bleed direction in world axes, pointing the way the blood flies.
void BleedAlong(HModelSection* s, const Vector& dir, Fixed m, bool sparks, int kind) {
  s->BloodTimer += FrameTime;
  // A direction of length 65536 shrinks to 2048, about four times the largest jitter on an axis,
  // so the spray scatters but keeps its heading.
  const Vector base{dir.x >> 5, dir.y >> 5, dir.z >> 5};
  if (sparks) {
    while (15 * m < s->BloodTimer) {
      Vector j = Jitter();
      SparkShower(s, {base.x + j.x, base.y + j.y, base.z + j.z});
      s->BloodTimer -= 15 * m;
    }
    return;
  }
  const int scale = ActiveCheatMode == 4 ? 2 : 1;
  // Time left over carries to the next frame: with m at 10000 and 25000 on the timer, two
  // particles are made and 5000 remains.
  while (m < s->BloodTimer) {
    Vector j = Jitter();
    Vector v{(base.x + j.x) * scale, (base.y + j.y) * scale, (base.z + j.z) * scale};
    // Kind 40 makes no particle, yet the timer still runs down, so the loop ends.
    if (kind != 40) Particle_Make(&s->WorldPosition, &v, kind);
    s->BloodTimer -= m;
  }
}

void Bleed(HModelController* c, HModelSection* s) {
  if ((c->Flags & HModelFlag_NoBleeding) || NumBloodParticles > MaxBloodParticlesToBleed || !s->Template) return;
  const uint32_t tflags = s->Template->Flags;
  // The mask joins the three blood flags and the sparks flag; a template with none of them does
  // not bleed.
  if (!(tflags & 0x78)) return;
  const Vector& bd = s->Template->BleedDirection;
  const bool hasDirection = bd.x || bd.y || bd.z;
  // With a zero bleed direction a stump or severed piece is treated like a whole section and
  // bleeds by its health.
  const bool stump = (s->Flags & HSectionFlag_CutOff) && hasDirection;
  const bool severed = (s->Flags & HSectionFlag_Severed) && hasDirection;
  // Most sections of most models are whole and unhurt: nothing to work out.
  if (!stump && !severed && s->Health >= (s->Template->Damage.Health << 16)) return;
  Fixed m = ActiveCheatMode == 4 ? BloodInterval / 5 : BloodInterval;
  const bool sparks = tflags & HTemplateFlag_Sparks;
  int kind = 13;
  if (tflags & HTemplateFlag_BleedsObjectKind)
    kind = Object_BloodKind(HModel_DiagStrategy);
  else if (tflags & HTemplateFlag_BleedsKind1)
    kind = 1;
  else if (tflags & HTemplateFlag_BleedsKind0)
    kind = 0;
  Vector r;
  // r is filled only for the two branches that read it. The stump negates it, so the two sides of
  // a cut spray opposite ways.
  if (stump || severed) Vector_RotateInto(&bd, &s->WorldOrientation, &r);
  if (stump) {
    BleedAlong(s, {-r.x, -r.y, -r.z}, m, sparks, kind);
  } else if (severed) {
    BleedAlong(s, r, m, sparks, kind);
  } else {
    // With health left the interval doubles, from 10000 to 20000, so a section at zero health
    // bleeds twice as fast.
    if (s->Health != 0) m *= 2;
    s->BloodTimer += FrameTime;
    if (sparks) {
      while (15 * m < s->BloodTimer) {
        Vector v;
        // A zero vector has no direction to normalise, so it is drawn again.
        do v = Jitter();
        while (v.x == 0 && v.y == 0 && v.z == 0);
        SparkShower(s, v);
        s->BloodTimer -= 15 * m;
      }
      return;
    }
    while (m < s->BloodTimer) {
      Vector v = Jitter();
      if (kind != 40) Particle_Make(&s->WorldPosition, &v, kind);
      s->BloodTimer -= m;
    }
  }
}

// The sequence a section plays for (type, subtype). The section keeps the
// one the same search found when its sequence started (the first of its
// key, else the template's first); while that is still of the key asked
// for, the search would find it again. A key the search found no sequence
// of is noted with the template searched: the search would give the first
// again.
HModelSequence* SequenceOf(HModelSection* s, int type, int subtype) {
  const HModelSectionTemplate* t = s->Template;
  HModelSequence* seq = s->Sequence;
  const int32_t key = HModel_SequenceKey(type, subtype);
  const std::less<const HModelSequence*> before;
  // The range test rejects a kept sequence that belongs to another template. std::less is used
  // because the plain operator gives no dependable order for pointers into different arrays.
  if (seq && t && t->Sequences && !before(seq, t->Sequences) && before(seq, t->Sequences + t->NumSequences) &&
      seq->Key == key)
    return seq;
  if (t && s->FirstOnlyTemplate == t && s->FirstOnlyKey == key) return t->Sequences;
  seq = HModel_FindSequence(type, subtype, t);
  if (seq && seq == t->Sequences && seq->Key != key) {
    s->FirstOnlyTemplate = t;
    s->FirstOnlyKey = key;
  }
  return seq;
}

// Whether this pass is the first of the frame for the controller.
bool FirstPass(const HModelController* c) { return c->FrameStamp != FrameCounter; }

// pp and mp are the parent's world position and orientation, or the object's own for the root.
void ProcessSection(HModelController* c, HModelSection* s, const Vector& pp, const Matrix& mp,
                    const float* parentRemainder, int32_t t, int type, int subtype, int draw, DisplayBlock* object) {
  if (s->Controller != c) {
    DX("Wrong Controller assert in PROCESS_SECTION.w\n");
    HModel_WriteSectionDiagnostics(s);
  }
  // A finished tween leaves the timer at 0x10000, which is held to 0xFFFF here; children receive
  // the held value.
  const int32_t f = t < 0 ? 0 : (t > 0xFFFF ? 0xFFFF : t);
  const bool first = FirstPass(c);
  Vector offset = s->LocalOffset;
  // Later passes of a frame skip this block unless the section's position was invalidated, so
  // keyframes are not evaluated twice.
  if (first || !(s->Flags & HSectionFlag_PositionValid)) {
    s->PrevWorldPosition = s->WorldPosition;
    Matrix orientation;
    const bool root = s == c->SectionRoot;
    if (s->TweenFlags & 1) {
      if (c->Deltas) {
        HModel_UpdateTweenTarget(c, s, 1);
        c->Flags |= HModelFlag_TweenWithDeltas;
      } else if (c->Flags & HModelFlag_TweenWithDeltas) {
        HModel_UpdateTweenTarget(c, s, 0);
        c->Flags &= ~HModelFlag_TweenWithDeltas;
      }
      // Moves from the start by f / 65536 of the way: half time, 32768, with a delta of 640 adds
      // 320.
      offset = {s->TweenStartOffset.x + Fixed_Mul(f, s->TweenOffsetDelta.x),
                s->TweenStartOffset.y + Fixed_Mul(f, s->TweenOffsetDelta.y),
                s->TweenStartOffset.z + Fixed_Mul(f, s->TweenOffsetDelta.z)};
      Quat q;
      HModel_SlerpTween(s, f, &q);
      Matrix_FromQuat(&q, &orientation);
      // Removes rounding errors from the conversion, which the matrix products would otherwise
      // hand down to the children.
      Matrix_Orthonormalise(&orientation);
    } else {
      HModelSequence* seq = SequenceOf(s, type, subtype);
      // Only the root is held at the start of its sequence; its children still get f.
      const int32_t timer = root && (c->Flags & HModelFlag_RootTimerZero) ? 0 : f;
      NEW_ANALYSE_KEYFRAME_DATA(c, s, seq ? seq->FirstKeyframe : nullptr, timer, &offset, &orientation);
    }
    if (root) {
      // These come after the pose is worked out, so they override a tween as well as a sequence.
      if (c->Flags & HModelFlag_RootOffsetZero) offset = {0, 0, 0};
      if (c->Flags & HModelFlag_RootIdentity) orientation = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
    }
    s->LocalOffset = offset;
    s->LocalOrientation = orientation;
    // The rotation works in place, so a copy is turned and the local offset stays as it was.
    Vector rotated = offset;
    Vector_Rotate(&rotated, &mp);
    s->WorldPosition = {pp.x + rotated.x, pp.y + rotated.y, pp.z + rotated.z};
    Matrix_Multiply(&mp, &s->LocalOrientation, &s->WorldOrientation);
    // Repeats the rotation in floating point to recover the fraction that whole-number positions
    // lose. With a parent at 100 and remainder 0.25, a turned offset of 10.5 and a stored position
    // of 110, the remainder is 0.75. It passes to the children, so the loss is tracked along the
    // whole chain.
    const double ox = offset.x, oy = offset.y, oz = offset.z;
    const double fx = (ox * mp.m11 + oy * mp.m21 + oz * mp.m31) / 65536.0;
    const double fy = (ox * mp.m12 + oy * mp.m22 + oz * mp.m32) / 65536.0;
    const double fz = (ox * mp.m13 + oy * mp.m23 + oz * mp.m33) / 65536.0;
    const float zero[3] = {0, 0, 0};
    const float* pr = parentRemainder ? parentRemainder : zero;
    s->PositionRemainder[0] = (float)(pr[0] + pp.x + fx - s->WorldPosition.x);
    s->PositionRemainder[1] = (float)(pr[1] + pp.y + fy - s->WorldPosition.y);
    s->PositionRemainder[2] = (float)(pr[2] + pp.z + fz - s->WorldPosition.z);
    s->Flags |= HSectionFlag_PositionValid;
  }
  if (HModel_OutOfRange(&s->WorldPosition)) {
    DX("Tests in PROCESS_SECTION.\n");
    ObjectTypeDiagnostic(true);
    HModel_WriteSectionDiagnostics(s);
    VectorLine("Diagnostic Vector %d,%d,%d\n", offset);
    VectorLine("Parent Orientation Matrix: %d,%d,%d\n", {mp.m11, mp.m12, mp.m13});
    VectorLine("Parent Orientation Matrix: %d,%d,%d\n", {mp.m21, mp.m22, mp.m23});
    VectorLine("Parent Orientation Matrix: %d,%d,%d\n", {mp.m31, mp.m32, mp.m33});
    VectorLine("Parent Position %d,%d,%d\n", pp);
    VectorLine("This Position %d,%d,%d\n", s->WorldPosition);
  }
  if (!(s->Flags & HSectionFlag_CutOff))
    for (HModelSection* ch = s->FirstChild; ch; ch = ch->NextSibling)
      ProcessSection(c, ch, s->WorldPosition, s->WorldOrientation, s->PositionRemainder, f, type, subtype, draw,
                     object);
  if (s->Shape && !(s->Flags & HSectionFlag_Hidden) && draw) {
    DrawSection(c, s, pp, object);
  } else if (c->DrawStamp != FrameCounter) {
    // Reached only while the controller has drawn nothing this frame, so proving a model after
    // drawing it keeps its Drawn flags.
    s->Flags &= ~HSectionFlag_Drawn;
  }
  // Bleeding goes with the frame's first pass, so a model proven and then
  // drawn in one frame bleeds once.
  if (first) Bleed(c, s);
}

// Selects only the wording of the log; whether sections are drawn depends on the draw argument.
enum class Pass { Draw, Prove, ProveFar };

void Positioning(HModelController* c, const Vector& p, const Matrix& m, int draw, Pass pass, StrategyBlock* sb,
                 DisplayBlock* block) {
  HModel_DiagStrategy = sb;
  HModel_DiagController = c;
  HModel_DiagBlock = block;
  if (!c || !c->SectionRoot) return;
  if (HModel_OutOfRange(&p)) {
    DX("%s", pass == Pass::Draw ? "Tests in DOHMODEL.\n"
                          : (pass == Pass::Prove ? "Tests in PROVEHMODEL.\n" : "Tests in PROVEHMODEL_FAR.\n"));
    ObjectTypeDiagnostic(false);
    DX("It was playing sequence: %d,%d\n", c->SequenceType, c->SequenceSubtype);
  }
  if (!FirstPass(c)) {
    if (!Vector_Equal(p, c->LastPosition)) {
      Vector d;
      // Moves the finished pose by the object's movement since the last pass. A changed
      // orientation is not applied this way; it reaches a section only when that section is
      // recomputed.
      Vector_Sub(&p, &c->LastPosition, &d);
      HModel_ShiftSections(c->SectionRoot, &d);
    }
  } else {
    // Cleared before the timers and keyframes advance, so the flags gathered belong to this frame
    // alone.
    c->KeyframeFlags = 0;
    HModel_AdvanceTimers(c);
  }
  ProcessSection(c, c->SectionRoot, p, m, nullptr, c->Timer, c->SequenceType, c->SequenceSubtype, draw, block);
  // Stamped after the walk, because every section tests for the first pass to decide on
  // positioning and bleeding.
  c->FrameStamp = FrameCounter;
  c->LastPosition = p;
}

// Reads stored world positions, so the model must have been positioned beforehand.
void CaptureRecursive(HModelSection* s) {
  if (!(s->Flags & HSectionFlag_CutOff))
    for (HModelSection* c = s->FirstChild; c; c = c->NextSibling) CaptureRecursive(c);
  if (!s->Template || !(s->Template->Flags & HTemplateFlag_HeatPoint)) return;
  // Further points of the model are dropped.
  if (NumHeatPoints >= MaxCapturePoints) return;
  Vector v = s->WorldPosition;
  TransformPointToView(&v);
  HeatPoints[NumHeatPoints++] = v;
}

void StepRecursive(HModelController* c, HModelSection* s) {
  // A tweening section is moving between poses and has no current keyframe to step.
  if (!(s->TweenFlags & 1)) {
    HModelSequence* seq = SequenceOf(s, c->SequenceType, c->SequenceSubtype);
    if (seq && seq->FirstKeyframe) HModel_StepKeyframes(c, s, seq->FirstKeyframe, c->Timer);
  }
  if (s->Flags & HSectionFlag_CutOff) return;
  for (HModelSection* ch = s->FirstChild; ch; ch = ch->NextSibling) StepRecursive(c, ch);
}

void VerifyRecursive(HModelController* c, HModelSection* s, const Vector& parent, const char* code) {
  if (HModel_OutOfRange(&s->WorldPosition)) {
    DX("Tests in VERIFY_POSITIONS_RECURSION.\n");
    if (code)
      DX("Call code %s\n", code);
    else
      DX("No call code!\n");
    ObjectTypeDiagnostic(true);
    DX("Name of section: %s\n", s->Template && s->Template->SectionName ? s->Template->SectionName : "");
    DX("It was playing sequence: %d,%d\n", c->SequenceType, c->SequenceSubtype);
    DX("Sequence Timer = %d\n", c->Timer);
    // Shifts the two tween bits down: 1 is tweening, 2 is finished, 3 is both.
    DX("Tweening flags %d\n", (int)((c->Flags >> 3) & 3));
    VectorLine("Parent Position %d,%d,%d\n", parent);
    VectorLine("This Position %d,%d,%d\n", s->WorldPosition);
  }
  // Goes below cut-off sections too, unlike ProcessSection, which leaves those positions as they
  // were.
  for (HModelSection* ch = s->FirstChild; ch; ch = ch->NextSibling) VerifyRecursive(c, ch, s->WorldPosition, code);
}

}  // namespace

// Neither advances the timers nor stamps the frame, and leaves the globals as the last pass set
// them. With no display block, no object flags are copied and no bones are drawn.
void PROCESS_SECTION(HModelController* controller, HModelSection* section, const Vector* position,
                     const Matrix* orientation, int32_t timer, int type, int subtype, int draw) {
  if (!controller || !section || !position || !orientation) return;
  ProcessSection(controller, section, *position, *orientation, nullptr, timer, type, subtype, draw, nullptr);
}

void DOHMODEL(HModelController* controller, DisplayBlock* block) {
  if (!block) return;
  // A block marked as not drawn is still advanced and positioned.
  const int draw = (block->Flags & DBFlag_NotDrawn) ? 0 : 1;
  Positioning(controller, block->Position, block->Orientation, draw, Pass::Draw, DisplayBlock_StrategyBlock(block),
              block);
}

void PROVEHMODEL(HModelController* controller, DisplayBlock* block) {
  if (!block) return;
  Positioning(controller, block->Position, block->Orientation, 0, Pass::Prove, DisplayBlock_StrategyBlock(block),
              block);
}

void PROVEHMODEL_FAR(HModelController* controller, StrategyBlock* sb) {
  if (!sb || !sb->DynPtr) return;
  Positioning(controller, sb->DynPtr->Position, sb->DynPtr->Orientation, 0, Pass::ProveFar, sb, nullptr);
}

void HModel_ProveAndCapture(DisplayBlock* block) {
  if (!block || !block->HModel) return;
  PROVEHMODEL(block->HModel, block);
  // Restarts the list, so it holds this model's points only; HModel_CaptureSectionPoints appends
  // instead.
  NumHeatPoints = 0;
  if (block->HModel->SectionRoot) CaptureRecursive(block->HModel->SectionRoot);
}

void HModel_CaptureSectionPoints(HModelController* controller, HModelSection* section) {
  (void)controller;
  if (section) CaptureRecursive(section);
}

void HModel_AdvanceKeyframes(HModelController* controller) {
  // A model already positioned this frame has had its timers advanced, and a second advance would
  // run it too fast.
  if (!controller || controller->FrameStamp == FrameCounter) return;
  controller->KeyframeFlags = 0;
  HModel_AdvanceTimers(controller);
  if (controller->SectionRoot) StepRecursive(controller, controller->SectionRoot);
}

void HModel_VerifyPositions(StrategyBlock* sb, HModelController* controller, const char* callCode) {
  if (!sb || !sb->DynPtr || !controller || !controller->SectionRoot) return;
  // Set so that the object type lines in the log describe this object and not that of the last
  // pass.
  HModel_DiagStrategy = sb;
  HModel_DiagController = controller;
  VerifyRecursive(controller, controller->SectionRoot, sb->DynPtr->Position, callCode);
}
