// Sequence playback: quaternions, starting and tweening sequences, the
// per-frame timers, keyframe steps with their events and sounds, and the
// interpolation of offsets and orientations.
#include <cmath>
#include <cstdlib>

#include "engine/shapeanim.h"
#include "engine/view.h"
#include "kez/hmodel.h"
#include "platform/frametimer.h"
#include "win95/fail.h"
#include "win95/trig_tables.h"

// ---- quaternions ------------------------------------------------------------------

void Quat_PackToKeyframe(const Quat* q, int16_t out[4]) {
  // A packed component is half the Fixed one, so 1.0 (65536) would become 32768, one too many for
  // int16_t, and is held at 32767. Minus 1.0 shifts to -32768 and fits.
  auto pack = [](Fixed v) -> int16_t {
    if (v >= 65536) return 32767;
    if (v < -65536) return -32768;
    return (int16_t)(v >> 1);
  };
  out[0] = pack(q->x);
  out[1] = pack(q->y);
  out[2] = pack(q->z);
  out[3] = pack(q->w);
}

// Doubling undoes the halving in Quat_PackToKeyframe, but 1.0 was packed as 32767 and comes back
// as 65534, so an unpacked quaternion may fall just short of unit length. Blend normalises after
// mixing two of them.
void Quat_UnpackFromKeyframe(const HModelKeyframe* k, Quat* out) {
  *out = {k->QW * 2, k->QX * 2, k->QY * 2, k->QZ * 2};
}

// For unit quaternions this is the cosine of the angle between them in 16.16. A quaternion and its
// negative are the same turn, so a result below 0 means that one of the pair needs its sign
// changed before blending.
Fixed Quat_Dot(const Quat* a, const Quat* b) {
  return Fixed_Mul(a->w, b->w) + Fixed_Mul(a->x, b->x) + Fixed_Mul(a->y, b->y) + Fixed_Mul(a->z, b->z);
}

// The sum is made in doubles because the squares of 16.16 components reach about 2^32 for a unit
// quaternion, more than 32 bits hold.
void Quat_Normalise(Quat* q) {
  double w = q->w, x = q->x, y = q->y, z = q->z;
  double length = std::sqrt(w * w + x * x + y * y + z * z);
  // A zero quaternion has no direction to scale; it is left as it is, since dividing by its length
  // would give values that cannot be converted to Fixed.
  if (length == 0) return;
  auto scale = [length](double c) { return (Fixed)Round_HalfAway(c * 65536.0 / length); };
  *q = {scale(w), scale(x), scale(y), scale(z)};
}

// The product is built in r and copied last, so out may be the same object as a or b; callers here
// multiply in place. Normalising each product keeps rounding from piling up along a chain of
// turns.
void Quat_Multiply(const Quat* a, const Quat* b, Quat* out) {
  const Vector av{a->x, a->y, a->z}, bv{b->x, b->y, b->z};
  Vector cross;
  Vector_Cross(&av, &bv, &cross);
  Quat r;
  r.w = Fixed_Mul(a->w, b->w) - Vector_Dot(&av, &bv);
  r.x = Fixed_Mul(a->w, bv.x) + Fixed_Mul(b->w, av.x) + cross.x;
  r.y = Fixed_Mul(a->w, bv.y) + Fixed_Mul(b->w, av.y) + cross.y;
  r.z = Fixed_Mul(a->w, bv.z) + Fixed_Mul(b->w, av.z) + cross.z;
  Quat_Normalise(&r);
  *out = r;
}

// The case is chosen so that the division by s stays well conditioned: with a trace above 0, s is
// above 1, and otherwise the largest diagonal element picks x, y or z as the component taken from
// the root.
void Quat_FromMatrix(const Matrix* mf, Quat* out) {
  const double m11 = mf->m11 / 65536.0, m12 = mf->m12 / 65536.0, m13 = mf->m13 / 65536.0;
  const double m21 = mf->m21 / 65536.0, m22 = mf->m22 / 65536.0, m23 = mf->m23 / 65536.0;
  const double m31 = mf->m31 / 65536.0, m32 = mf->m32 / 65536.0, m33 = mf->m33 / 65536.0;
  double w, x, y, z;
  const double trace = m11 + m22 + m33;
  if (trace > 0) {
    double s = std::sqrt(trace + 1);
    x = (m23 - m32) / (2 * s);
    y = (m31 - m13) / (2 * s);
    z = (m12 - m21) / (2 * s);
    // The component from the root is taken negative in each of the four cases. An identity matrix
    // has trace 3, so s is 2 and w is -1: the result is {-65536, 0, 0, 0}, the same turn as
    // IdentityQuat with the other sign. TweenAngle evens out such signs.
    w = -s / 2;
  } else if (m11 >= m22 && m11 >= m33) {
    double s = std::sqrt(1 + m11 - m22 - m33);
    x = -s / 2;
    y = -(m12 + m21) / (2 * s);
    z = -(m13 + m31) / (2 * s);
    w = (m23 - m32) / (2 * s);
  } else if (m22 >= m33) {
    double s = std::sqrt(1 + m22 - m11 - m33);
    y = -s / 2;
    x = -(m12 + m21) / (2 * s);
    z = -(m23 + m32) / (2 * s);
    w = (m31 - m13) / (2 * s);
  } else {
    double s = std::sqrt(1 + m33 - m11 - m22);
    z = -s / 2;
    x = -(m13 + m31) / (2 * s);
    y = -(m23 + m32) / (2 * s);
    w = (m12 - m21) / (2 * s);
  }
  Quat q{(Fixed)(w * 65536), (Fixed)(x * 65536), (Fixed)(y * 65536), (Fixed)(z * 65536)};
  Quat_Normalise(&q);
  *out = q;
}

// ---- keyframe lists ---------------------------------------------------------------

namespace {

// Stepping past the end leads back to the first keyframe, whether the end is marked by the flag or
// by a null link, so the result is null only if first is.
HModelKeyframe* NextKeyframe(HModelKeyframe* k, HModelKeyframe* first) {
  return (k->Flags & KeyframeFlag_Last) || !k->Next ? first : k->Next;
}

// The number of keyframes from first to the last one. Every walk takes at
// most this many steps, so a sequence whose durations are all 0 stops.
int KeyframeCount(const HModelKeyframe* first) {
  // The count ends at the last flag, at a link back to first or at a null link. The limit of 65536
  // stops a list that links back to some keyframe other than first.
  int n = 0;
  for (const HModelKeyframe* k = first; k && n < 65536; k = k->Next) {
    ++n;
    if ((k->Flags & KeyframeFlag_Last) || k->Next == first) break;
  }
  return n;
}

// KeyframeCount's walk with the durations of the keyframes it passes added
// on the way: all of them, and all but the last.
struct KeyframeSpan {
  int Count;
  int32_t Total, BeforeLast;
};
// Durations of 100, 200 and 300 give a Count of 3, a Total of 600 and a BeforeLast of 300. PoseAt
// wraps by the total, while EvaluateDelta spreads its timer over the span before the last
// keyframe.
KeyframeSpan SpanOfKeyframes(const HModelKeyframe* first) {
  int n = 0;
  // Unsigned sums wrap round on overflow, which signed ones may not do in C++.
  uint32_t total = 0, last = 0;
  for (const HModelKeyframe* k = first; k && n < 65536; k = k->Next) {
    ++n;
    total += k->Duration;
    last = k->Duration;
    if ((k->Flags & KeyframeFlag_Last) || k->Next == first) break;
  }
  return {n, (int32_t)total, (int32_t)(total - last)};
}

// The fraction f is 16.16, so 32768 between 100 and 200 gives 150. The product is taken in 64 bits
// because the difference times f soon passes 32.
int32_t Lerp(int32_t a, int32_t b, int32_t f) { return a + (int32_t)(((int64_t)(b - a) * f) >> 16); }

void LerpOffsets(const HModelKeyframe* k, const HModelKeyframe* n, int32_t f, Vector* out) {
  Vector a, b;
  HModel_UnpackKeyframeOffset(k, &a);
  HModel_UnpackKeyframeOffset(n, &b);
  *out = {Lerp(a.x, b.x, f), Lerp(a.y, b.y, f), Lerp(a.z, b.z, f)};
}

// The pose of a sequence at a timer.
void PoseAt(HModelSequence* seq, int32_t timer, Vector* offset, Quat* q) {
  // This works from the timer alone and leaves the section's stored keyframe, start and events
  // untouched, so a tween target can be looked up without playing the sequence.
  HModelKeyframe* first = seq->FirstKeyframe;
  const KeyframeSpan span = SpanOfKeyframes(first);
  const int count = span.Count;
  const int32_t total = span.Total;
  HModelKeyframe* k = first;
  int32_t r = timer;
  // Both ends are wrapped into the sequence: with a total of 600, a timer of 750 becomes 150 and
  // one of -50 becomes 550. A total of 0 is left out because the remainder would divide by it.
  if (total > 0 && (r >= total || r < 0)) r = ((r % total) + total) % total;
  // Whole durations are taken off until the rest lies inside one keyframe. With 100, 200 and 300,
  // a rest of 150 ends 50 into the second. If all durations are 0, count steps lead round to the
  // first again.
  for (int i = 0; i < count && r >= k->Duration; ++i) {
    r -= k->Duration;
    k = NextKeyframe(k, first);
  }
  if (r < 0) r = 0;
  // DurationScale turns the time spent in the keyframe into the 16.16 fraction that both the
  // offset and the turn are interpolated by.
  int32_t f = (int32_t)(((int64_t)r * k->DurationScale) >> 16);
  LerpOffsets(k, NextKeyframe(k, first), f, offset);
  HModel_SlerpKeyframes(k, f, q);
}

void FirstPose(HModelKeyframe* k, Vector* offset, Quat* q) {
  HModel_UnpackKeyframeOffset(k, offset);
  Quat_UnpackFromKeyframe(k, q);
}

// The frame flags and sound of a keyframe reached.
void KeyframeEvents(HModelController* c, HModelKeyframe* k, const Vector* at) {
  // Frame flags are gathered with OR, so those of several keyframes passed in one step all survive
  // until HModel_SetSequence clears them. HModelFlag_NoKeyframeSounds silences the sound but not
  // the flags.
  if (!(k->Flags & KeyframeFlag_Events)) return;
  c->KeyframeFlags |= k->FrameFlags;
  if (k->Sound && !(c->Flags & HModelFlag_NoKeyframeSounds)) HModel_PlayKeyframeSound(k->Sound, at);
}

void ClearAfterTween(HModelController* c) {
  c->AfterTweenType = -1;
  c->AfterTweenSubtype = -1;
  c->AfterTweenLength = 65536;
  c->AfterTweenTimer = 0;
}

// A length below 1 means the sequence's own.
Fixed ResolvedLength(const HModelController* c, int type, int subtype, Fixed length) {
  return length >= 1 ? length : HModel_NaturalLength(c->TemplateRoot, type, subtype);
}

const Quat IdentityQuat = {65536, 0, 0, 0};

}  // namespace

// ---- starting sequences -----------------------------------------------------------

void HModel_SetSequence(HModelController* c, int type, int subtype, Fixed length) {
  c->SequenceType = type;
  c->SequenceSubtype = subtype;
  c->SequenceLength = ResolvedLength(c, type, subtype, length);
  // The speed is the share of the 0 to 65536 timer covered per unit of time: a length of 131072
  // gives 32768, so a FrameTime of 6554 moves the timer by 3277.
  c->SequenceSpeed = Fixed_Div(65536, c->SequenceLength);
  c->Timer = 0;
  // The clearing has to come before HModel_StartSectionsOnSequence below, which adds the flags of
  // each section's first keyframe.
  c->KeyframeFlags = 0;
  c->Flags = (c->Flags & ~0x1Au) | 0x5u;
  ClearAfterTween(c);
  // The sections' shape animations run at the resolved length too, so that a
  // length of 0 cannot give them a frame time of 0.
  HModel_StartSectionsOnSequence(c->SectionRoot, type, subtype, c->SequenceLength);
}

// The part every tween start shares: sequence, tween length and after-tween.
static void StartTween(HModelController* c, Fixed tweenTime, int type, int subtype, Fixed lengthAfter, int loopAfter,
                       uint32_t flagsOff, uint32_t flagsOn) {
  c->SequenceType = type;
  c->SequenceSubtype = subtype;
  // During the tween the sequence length and speed are those of the tween itself; the length
  // wanted afterwards waits in AfterTweenLength until HModel_AdvanceTimers makes the switch.
  c->SequenceLength = tweenTime;
  // A tween time below 1 gets a speed of 0 instead of a division by zero; FinishEmptyTween then
  // completes the tween at once.
  c->SequenceSpeed = tweenTime >= 1 ? Fixed_Div(65536, tweenTime) : 0;
  c->Timer = 0;
  c->AfterTweenType = type;
  c->AfterTweenSubtype = subtype;
  c->AfterTweenLength = lengthAfter;
  c->AfterTweenTimer = 0;
  c->Flags = (c->Flags & ~flagsOff) | flagsOn;
  if (loopAfter)
    c->Flags |= HModelFlag_LoopAfterTween;
  else
    c->Flags &= ~HModelFlag_LoopAfterTween;
  c->Flags &= ~0xC0u;
}

// A tween of no time has run its course at once; the next advance switches.
static void FinishEmptyTween(HModelController* c, Fixed tweenTime) {
  // This has to follow StartTween, which resets the timer and flags that are set here.
  if (tweenTime >= 1) return;
  c->Timer = 0x10000;
  c->Flags = (c->Flags & ~HModelFlag_Tweening) | HModelFlag_TweenFinished;
}

void HModel_TweenToSequence(HModelController* c, Fixed tweenTime, int type, int subtype, Fixed lengthAfter,
                            int loopAfter) {
  StartTween(c, tweenTime, type, subtype, lengthAfter, loopAfter, 0x12, 0xD);
  HModel_SetupTween(c->SectionRoot, type, subtype, tweenTime, 0);
  FinishEmptyTween(c, tweenTime);
}

void HModel_TweenToSequenceReversed(HModelController* c, Fixed tweenTime, int type, int subtype, Fixed lengthAfter,
                                    int loopAfter) {
  StartTween(c, tweenTime, type, subtype, lengthAfter, loopAfter, 0x10, 0xF);
  // StartTween has just put 0 here. The value 0xFFFF starts the sequence at its end once the tween
  // is over, and HModel_UpdateTweenTarget also reads it as a request for the last keyframe.
  c->AfterTweenTimer = 0xFFFF;
  HModel_SetupTween(c->SectionRoot, type, subtype, tweenTime, 1);
  FinishEmptyTween(c, tweenTime);
}

void HModel_TweenToSequenceAt(HModelController* c, Fixed tweenTime, int type, int subtype, Fixed lengthAfter,
                              int32_t startTimer, int loopAfter) {
  StartTween(c, tweenTime, type, subtype, lengthAfter, loopAfter, 0x12, 0xD);
  int32_t t = startTimer;
  // The stored timer is brought below 65536, so 70000 becomes 4464. HModel_SetupTweenAt still gets
  // the start timer as passed, because PoseAt wraps it by the durations of each section's own
  // sequence.
  if (t >= 65536) t %= 65536;
  c->AfterTweenTimer = t;
  HModel_SetupTweenAt(c->SectionRoot, type, subtype, tweenTime, startTimer);
  FinishEmptyTween(c, tweenTime);
}

// ---- timers -----------------------------------------------------------------------

static int32_t Wrap(int32_t t) { return ((t % 65536) + 65536) % 65536; }

void HModel_AdvanceTimers(HModelController* c) {
  const int32_t d = Fixed_Mul(FrameTime, c->SequenceSpeed);
  // A tween that reached its end on an earlier call is replaced here by the sequence it led to.
  // The target pose has thus had the frame in between to be shown in full.
  if ((c->Flags & HModelFlag_TweenFinished) && !(c->Flags & HModelFlag_Tweening)) {
    // These are copied first because HModel_SetSequence clears the after-tween fields and resets
    // the timer.
    const int type = c->AfterTweenType, subtype = c->AfterTweenSubtype;
    const int32_t afterTimer = c->AfterTweenTimer;
    // HModel_SetSequence rewrites several flag bits, so the direction is remembered and put back
    // afterwards; a reversed tween depends on it to play its sequence backwards.
    const uint32_t wasBackwards = c->Flags & HModelFlag_Backwards;
    // The after-tween sequence starts as a set sequence does.
    HModel_SetSequence(c, type, subtype, c->AfterTweenLength);
    c->Flags |= wasBackwards;
    c->Timer = afterTimer;
    if (c->Flags & HModelFlag_LoopAfterTween)
      c->Flags |= HModelFlag_Looped;
    else
      c->Flags &= ~HModelFlag_Looped;
    if (c->Flags & HModelFlag_StopAfterTween) c->Flags &= ~HModelFlag_Playing;
    c->Flags &= ~0x98u;
  }
  if (c->Flags & HModelFlag_Playing) {
    const bool tween = c->Flags & (HModelFlag_Tweening | HModelFlag_TweenFinished);
    // A tween runs forwards even when the sequence after it is to run backwards, since its timer
    // measures progress towards the target.
    if ((c->Flags & HModelFlag_Backwards) && !tween) {
      c->Timer -= d;
      // Running backwards, a looped sequence that passes 0 goes on from the top, so -100 becomes
      // 65436, while one that does not loop rests at 0.
      if (c->Timer < 0) c->Timer = (c->Flags & HModelFlag_Looped) ? Wrap(c->Timer) : 0;
    } else {
      c->Timer += d;
      if (c->Timer >= 0x10000) {
        if (tween) {
          // A tween stops at a full 0x10000, a weight of exactly 1.0 for its target. A sequence
          // without looping stops at 0xFFFF instead, inside its own range.
          c->Timer = 0x10000;
          c->Flags = (c->Flags & ~HModelFlag_Tweening) | HModelFlag_TweenFinished;
        } else {
          c->Timer = (c->Flags & HModelFlag_Looped) ? Wrap(c->Timer) : 0xFFFF;
        }
      }
    }
  }
  for (HModelDelta* delta = c->Deltas; delta; delta = delta->Next) {
    // A delta of length 0 is passed over along with those not both playing and active; its timer
    // stays where it was set.
    if (delta->Length == 0 || !(delta->Flags & DeltaFlag_Playing) || !(delta->Flags & DeltaFlag_Active)) continue;
    delta->Timer += Fixed_Mul(FrameTime, delta->Speed);
    if (delta->Timer >= 0x10000) delta->Timer = (delta->Flags & DeltaFlag_Looped) ? delta->Timer - 65536 : 0xFFFF;
  }
}

// ---- sections on a sequence -------------------------------------------------------

static void ResetSectionState(HModelSection* s, HModelSequence* seq) {
  s->Sequence = seq;
  s->Keyframe = seq ? seq->FirstKeyframe : nullptr;
  s->KeyframeStart = 0;
  // The value -1 means that no timer is forced, so HModel_StepKeyframes follows the one it is
  // given.
  s->ForcedTimer = -1;
  s->PrevTimer = 0;
  s->BloodTimer = 0;
}

void HModel_StartSectionsOnSequence(HModelSection* s, int type, int subtype, Fixed length) {
  if (!s) return;
  HModelSequence* seq = HModel_FindSequence(type, subtype, s->Template);
  ResetSectionState(s, seq);
  s->TweenFlags = 0;
  s->PrevWorldPosition = {0, 0, 0};
  // The first keyframe is reached by starting, not by a step, so its events are raised here. Its
  // sound also needs a valid world position to be played from.
  if (s->Keyframe && s->Controller && (s->Keyframe->Flags & KeyframeFlag_Events)) {
    s->Controller->KeyframeFlags |= s->Keyframe->FrameFlags;
    if (s->Keyframe->Sound && (s->Flags & HSectionFlag_PositionValid) &&
        !(s->Controller->Flags & HModelFlag_NoKeyframeSounds))
      HModel_PlayKeyframeSound(s->Keyframe->Sound, &s->WorldPosition);
  }
  if (s->ShapeAnim && s->ShapeAnim->SequenceTable) {
    // The table index joins type and subtype: type 0 with subtype 3 gives 3, while type 1 begins
    // at 65536. An index outside the table starts no shape animation.
    const int index = (type << 16) + subtype;
    const ShapeAnimHeader* table = s->ShapeAnim->SequenceTable;
    // A sequence without frames has no frame time to give; nothing starts.
    if (index >= 0 && index < table->NumSequences && table->Sequences[index].FrameCount > 0) {
      ShapeAnimStartParams params;
      ShapeAnim_DefaultStartParams(&params);
      params.SequenceIndex = index;
      // The frames share the sequence's length evenly: a length of 65536 over 16 frames gives 4096
      // each.
      params.FrameTime = length / table->Sequences[index].FrameCount;
      ShapeAnim_Start(s->ShapeAnim, &params);
    }
  }
  // A cut-off section is itself started, but the sections below it keep what they were doing. The
  // tween set-up stops at the same place.
  if (s->Flags & HSectionFlag_CutOff) return;
  for (HModelSection* c = s->FirstChild; c; c = c->NextSibling) HModel_StartSectionsOnSequence(c, type, subtype, length);
}

// ---- delta sequences --------------------------------------------------------------

namespace {

// The pose of a delta for a section. With a slot, a pose found before for
// the same template, key and timer is given again; a walk that passes a
// keyframe with events is never kept, so a pose given again would have
// played none.
void EvaluateDelta(HModelSection* s, HModelDelta* delta, HModelDeltaPose* slot, Vector* offset, Quat* out) {
  const int32_t key = HModel_SequenceKey(delta->Type, delta->Subtype);
  if (slot && slot->Template && slot->Template == s->Template && slot->Key == key && slot->Timer == delta->Timer) {
    *offset = slot->Offset;
    *out = slot->Orientation;
    // The previous timer moves on here as well, or the next walk would take keyframes already
    // passed for new ones.
    delta->PrevTimer = delta->Timer;
    return;
  }
  HModelSequence* seq = HModel_FindSequence(delta->Type, delta->Subtype, s->Template);
  if (!seq || !seq->FirstKeyframe) {
    *offset = {0, 0, 0};
    *out = IdentityQuat;
    delta->PrevTimer = delta->Timer;
    return;
  }
  HModelKeyframe* first = seq->FirstKeyframe;
  const KeyframeSpan span = SpanOfKeyframes(first);
  const int count = span.Count;
  const int32_t e = span.BeforeLast;
  HModelKeyframe* k = first;
  // The delta's 0 to 65536 timer covers the time up to the start of the last keyframe, so its end
  // is the last pose and not a blend back to the first. With durations 100, 200 and 300 the span
  // is 300, and a timer of 32768 gives 150.
  int32_t h = (int32_t)(((int64_t)delta->Timer * e) >> 16);
  int32_t l = (int32_t)(((int64_t)delta->PrevTimer * e) >> 16);
  HModelController* c = s->Controller;
  bool events = false;
  for (int i = 0; i < count && h >= k->Duration; ++i) {
    HModelKeyframe* n = NextKeyframe(k, first);
    h -= k->Duration;
    l -= k->Duration;
    events |= (n->Flags & KeyframeFlag_Events) != 0;
    // Here l is the previous time measured from the start of n, so a value below 1 means that n
    // had not been passed before. Going from 80 to 150 with a keyframe at 100 leaves l at -20 and
    // raises its events; from 120 it would be 20 and raise none.
    if (l < 1 && c) KeyframeEvents(c, n, &s->PrevWorldPosition);
    k = n;
  }
  int32_t f = (int32_t)(((int64_t)h * k->DurationScale) >> 16);
  LerpOffsets(k, NextKeyframe(k, first), f, offset);
  HModel_SlerpKeyframes(k, f, out);
  if (slot && !events) *slot = {s->Template, key, delta->Timer, *offset, *out};
  delta->PrevTimer = delta->Timer;
}

bool SameQuat(const Quat& a, const Quat& b) { return a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z; }

// The matrix of base turned by each of the turns in order. The composition
// is a function of the values alone, so the section keeps the last one with
// the values it was made from: a pose held still asks the same again.
void ComposeOrientation(HModelKeptOrientation* kept, Quat base, const Quat* turns, int count, Matrix* out) {
  // The count is stored plus one, so that a Count of 0 matches no request, not even one without
  // turns.
  bool same = kept->Count == count + 1 && SameQuat(kept->Base, base);
  for (int j = 0; same && j < count; ++j) same = SameQuat(kept->Turns[j], turns[j]);
  if (same) {
    *out = kept->Orientation;
    return;
  }
  kept->Count = count + 1;
  kept->Base = base;
  for (int j = 0; j < count; ++j) {
    // Nothing checks the room in Turns here; the caller must pass no more than SectionKeptTurns
    // turns.
    kept->Turns[j] = turns[j];
    // Each turn goes on the left of what has been composed so far. Quaternion products depend on
    // order, so the turns must stay in the order of the delta chain.
    Quat_Multiply(&turns[j], &base, &base);
  }
  Matrix_FromQuat(&base, out);
  kept->Orientation = *out;
}

// The slot of the i-th delta of the chain, null past the kept ones.
HModelDeltaPose* DeltaPoseSlot(HModelSection* s, int i) {
  // The index counts inactive deltas too, as the callers step it for every link, so a delta keeps
  // its slot when others are switched on or off.
  return i < SectionDeltaPoses ? &s->DeltaPoses[i] : nullptr;
}

}  // namespace

void HModel_EvaluateDelta(HModelSection* s, HModelDelta* delta, Vector* offset, Quat* out) {
  EvaluateDelta(s, delta, nullptr, offset, out);
}

// ---- tweens -----------------------------------------------------------------------

// Steps 3 and 4 of a tween set-up: the offset to cover and the angle.
static void TweenAngle(HModelSection* s) {
  Vector_Sub(&s->TweenTargetOffset, &s->TweenStartOffset, &s->TweenOffsetDelta);
  Fixed c = Quat_Dot(&s->TweenTargetQuat, &s->TweenStartQuat);
  // Of the two signs for the same turn, the one nearer the start is chosen, so the tween goes the
  // short way round. A start of -65536 in w and a target of 65536 have a dot of -65536; the target
  // is negated and the angle comes out as 0.
  if (c < 0) {
    Quat& t = s->TweenTargetQuat;
    t = {-t.w, -t.x, -t.y, -t.z};
    c = -c;
  }
  s->TweenAngle = Angle_ArcCos(c);
  // With a sine of 0 there is no cosecant. Angle and cosecant both set to 0 tell HModel_SlerpTween
  // to use linear weights instead.
  if (SineTable[s->TweenAngle & 0xFFF] != 0) {
    s->TweenCosecant = CosecantTable_Get(s->TweenAngle);
  } else {
    s->TweenAngle = 0;
    s->TweenCosecant = 0;
  }
}

// Shared by both tween set-ups: the target is already in place.
static void StartSectionTween(HModelSection* s, HModelSequence* seq, Fixed tweenTime) {
  TweenAngle(s);
  s->TweenSpeed = tweenTime >= 1 ? Fixed_Div(65536, tweenTime) : 0;
  ResetSectionState(s, seq);
  s->TweenFlags |= 1;
}

static void TweenStart(HModelSection* s) {
  // The start is the pose the section has at this moment, so a tween may begin in the middle of a
  // sequence or of another tween without a jump.
  s->TweenStartOffset = s->LocalOffset;
  Quat_FromMatrix(&s->LocalOrientation, &s->TweenStartQuat);
}

// The tween of a section and, unless it is cut off, of its subtree; target
// puts the pose to tween to from a sequence with keyframes in place.
template <class Target>
static void SetupTweenTree(HModelSection* s, int type, int subtype, Fixed tweenTime, const Target& target) {
  if (!s) return;
  TweenStart(s);
  HModelSequence* seq = HModel_FindSequence(type, subtype, s->Template);
  if (seq && seq->FirstKeyframe) {
    target(seq, s);
  } else {
    // A section with no keyframes for the sequence tweens to no offset and no turn, the same rest
    // pose that NEW_ANALYSE_KEYFRAME_DATA gives it afterwards.
    s->TweenTargetOffset = {0, 0, 0};
    s->TweenTargetQuat = IdentityQuat;
  }
  StartSectionTween(s, seq, tweenTime);
  if (s->Flags & HSectionFlag_CutOff) return;
  for (HModelSection* c = s->FirstChild; c; c = c->NextSibling) SetupTweenTree(c, type, subtype, tweenTime, target);
}

void HModel_SetupTween(HModelSection* s, int type, int subtype, Fixed tweenTime, int toLast) {
  SetupTweenTree(s, type, subtype, tweenTime, [toLast](HModelSequence* seq, HModelSection* sec) {
    FirstPose(toLast && seq->LastKeyframe ? seq->LastKeyframe : seq->FirstKeyframe, &sec->TweenTargetOffset,
              &sec->TweenTargetQuat);
  });
}

void HModel_SetupTweenAt(HModelSection* s, int type, int subtype, Fixed tweenTime, int32_t timer) {
  SetupTweenTree(s, type, subtype, tweenTime, [timer](HModelSequence* seq, HModelSection* sec) {
    PoseAt(seq, timer, &sec->TweenTargetOffset, &sec->TweenTargetQuat);
  });
}

void HModel_UpdateTweenTarget(HModelController* c, HModelSection* s, int withDeltas) {
  HModelSequence* seq = HModel_FindSequence(c->AfterTweenType, c->AfterTweenSubtype, s->Template);
  if (!seq || !seq->FirstKeyframe) {
    s->TweenTargetOffset = {0, 0, 0};
    s->TweenTargetQuat = IdentityQuat;
  } else if (c->AfterTweenTimer == 0xFFFF && seq->LastKeyframe) {
    FirstPose(seq->LastKeyframe, &s->TweenTargetOffset, &s->TweenTargetQuat);
  } else if (c->AfterTweenTimer == 0) {
    FirstPose(seq->FirstKeyframe, &s->TweenTargetOffset, &s->TweenTargetQuat);
  } else {
    PoseAt(seq, c->AfterTweenTimer, &s->TweenTargetOffset, &s->TweenTargetQuat);
  }
  // The deltas are laid on the target as NEW_ANALYSE_KEYFRAME_DATA lays them on a sequence's pose,
  // so the end of the tween agrees with the first pose after it.
  if (withDeltas) {
    int i = 0;
    for (HModelDelta* d = c->Deltas; d; d = d->Next, ++i) {
      if (!(d->Flags & DeltaFlag_Active)) continue;
      Vector o;
      Quat q;
      EvaluateDelta(s, d, DeltaPoseSlot(s, i), &o, &q);
      Vector_Add(&o, &s->TweenTargetOffset);
      Quat_Multiply(&q, &s->TweenTargetQuat, &s->TweenTargetQuat);
    }
  }
  // The target has just been rewritten, so its sign, the offset to cover and the angle must be
  // worked out afresh.
  TweenAngle(s);
}

// ---- keyframe steps ---------------------------------------------------------------

int32_t HModel_StepKeyframes(HModelController* c, HModelSection* s, HModelKeyframe* first, int32_t t) {
  if (!first) return 0;
  int32_t r = s->ForcedTimer != -1 ? s->ForcedTimer : t;
  // A time before the stored keyframe means that the timer has looped, been reset or run
  // backwards. The list links forwards only, so the search begins again at the first keyframe.
  if (!s->Keyframe || r < s->KeyframeStart) {
    s->KeyframeStart = 0;
    s->Keyframe = first;
    KeyframeEvents(c, first, &s->WorldPosition);
  }
  r -= s->KeyframeStart;
  // The count bounds the walks; most frames step no keyframe at all, so it
  // is taken only once a step is due.
  int count = -1;
  auto within = [&count, first](int i) {
    if (count < 0) count = KeyframeCount(first);
    return i < count;
  };
  const bool backwards = c->Flags & HModelFlag_Backwards;
  // The stored start lets the walk go on from the last frame's place. With durations 100, 200 and
  // 300, the second keyframe starts at 100; a time of 350 leaves 250, steps once, and ends 50 into
  // the third with a start of 300.
  for (int i = 0; r >= s->Keyframe->Duration && within(i); ++i) {
    HModelKeyframe* n = NextKeyframe(s->Keyframe, first);
    r -= s->Keyframe->Duration;
    s->KeyframeStart += s->Keyframe->Duration;
    // When running backwards these steps only find the place again after a restart from the first
    // keyframe, so they raise no events.
    if (!backwards) KeyframeEvents(c, n, &s->WorldPosition);
    s->Keyframe = n;
  }
  if (backwards) {
    int32_t back = s->PrevTimer - s->KeyframeStart;
    HModelKeyframe* w = s->Keyframe;
    for (int i = 0; back >= w->Duration && within(i); ++i) {
      back -= w->Duration;
      KeyframeEvents(c, s->Keyframe, &s->WorldPosition);
      w = NextKeyframe(w, first);
    }
  }
  // The last keyframe would blend towards the first. A sequence that does not loop holds the last
  // pose instead, with a time of 0 into it.
  if ((s->Keyframe->Flags & KeyframeFlag_Last) && !(c->Flags & HModelFlag_Looped)) r = 0;
  s->PrevTimer = t;
  return r;
}

bool HModel_OutOfRange(const Vector* v) {
  auto out = [](int32_t c) { return c < -999999 || c > 999999; };
  return out(v->x) || out(v->y) || out(v->z);
}

static void SectionDiagnostics(const HModelSection* s) {
  const HModelController* c = s->Controller;
  dx_line_log(__LINE__, __FILE__);
  dx_strf_log("Name of section: %s\n", s->Template && s->Template->SectionName ? s->Template->SectionName : "");
  if (!c) return;
  dx_line_log(__LINE__, __FILE__);
  dx_strf_log("It was playing sequence: %d,%d\n", c->SequenceType, c->SequenceSubtype);
  dx_line_log(__LINE__, __FILE__);
  dx_strf_log("Sequence Timer = %d\n", c->Timer);
  dx_line_log(__LINE__, __FILE__);
  dx_strf_log("Tweening flags %d\n", (int)((c->Flags >> 3) & 3));
}

void HModel_WriteSectionDiagnostics(const HModelSection* s) { SectionDiagnostics(s); }

void NEW_ANALYSE_KEYFRAME_DATA(HModelController* c, HModelSection* s, HModelKeyframe* first, int32_t timer,
                               Vector* offset, Matrix* orientation) {
  Quat q = IdentityQuat;
  *offset = {0, 0, 0};
  const char* heading = nullptr;
  if (!first) {
    // A section without sequences stays where its parent puts it.
  } else if (first->Flags & KeyframeFlag_Last) {
    // A single keyframe leaves nothing to interpolate, so its pose is used directly, without
    // stepping or raising events.
    FirstPose(first, offset, &q);
    heading = "Second Tests in NEW_ANALYSE_KEYFRAME_DATA.\n";
  } else {
    int32_t r = HModel_StepKeyframes(c, s, first, timer);
    HModelKeyframe* k = s->Keyframe;
    int32_t f = (int32_t)(((int64_t)r * k->DurationScale) >> 16);
    LerpOffsets(k, NextKeyframe(k, first), f, offset);
    HModel_SlerpKeyframes(k, f, &q);
    heading = "Third Tests in NEW_ANALYSE_KEYFRAME_DATA.\n";
  }
  // The deltas' turns wait to be composed while the section's kept
  // orientation has room for them; past that they are composed as they come.
  Quat turns[SectionKeptTurns];
  int pending = 0;  // -1 once past the room
  int i = 0;
  for (HModelDelta* d = c->Deltas; d; d = d->Next, ++i) {
    if (!(d->Flags & DeltaFlag_Active)) continue;
    Vector o;
    Quat dq;
    EvaluateDelta(s, d, DeltaPoseSlot(s, i), &o, &dq);
    Vector_Add(&o, offset);
    if (pending >= 0 && pending < SectionKeptTurns) {
      turns[pending++] = dq;
      continue;
    }
    // The chain has more turns than can be kept. Those waiting are applied first and in order,
    // then the present one, which gives the same product order as ComposeOrientation; from here on
    // each turn is applied at once.
    for (int j = 0; j < pending; ++j) Quat_Multiply(&turns[j], &q, &q);
    pending = -1;
    Quat_Multiply(&dq, &q, &q);
  }
  if (pending >= 0)
    ComposeOrientation(&s->KeptOrientation, q, turns, pending, orientation);
  else
    Matrix_FromQuat(&q, orientation);
  // A heading is set only when there is a first keyframe, which the report below goes on to
  // unpack.
  if (heading && HModel_OutOfRange(offset)) {
    dx_line_log(__LINE__, __FILE__);
    dx_strf_log("%s", heading);
    SectionDiagnostics(s);
    Vector p;
    HModel_UnpackKeyframeOffset(first, &p);
    dx_line_log(__LINE__, __FILE__);
    dx_strf_log("This Keyframe Position %d,%d,%d\n", p.x, p.y, p.z);
    dx_line_log(__LINE__, __FILE__);
    dx_strf_log("Output Offset %d,%d,%d\n", offset->x, offset->y, offset->z);
  }
}

// k x c + n x s, each keyframe component doubled, then normalised.
static void Blend(const Quat& a, const Quat& b, Fixed c, Fixed s, Quat* out) {
  Quat r{Fixed_Mul(a.w, c) + Fixed_Mul(b.w, s), Fixed_Mul(a.x, c) + Fixed_Mul(b.x, s),
         Fixed_Mul(a.y, c) + Fixed_Mul(b.y, s), Fixed_Mul(a.z, c) + Fixed_Mul(b.z, s)};
  // Rounded table values and linear weights leave the sum slightly off unit length, and a matrix
  // built from it would scale the section.
  Quat_Normalise(&r);
  *out = r;
}

static void SlerpWeights(Angle theta, Fixed cosecant, int32_t f, Fixed* c, Fixed* s) {
  *c = Fixed_Mul(cosecant, SineTable[(int32_t)(((int64_t)theta * (65536 - f)) >> 16) & 0xFFF]);
  *s = Fixed_Mul(cosecant, SineTable[(int32_t)(((int64_t)theta * f) >> 16) & 0xFFF]);
}

// The angle to the next keyframe is stored in the low bits of Flags, so no arc cosine is needed
// each frame. An angle of 0 means that the two turns are so close that plain linear weights serve.
void HModel_SlerpKeyframes(const HModelKeyframe* k, int32_t f, Quat* out) {
  // The last keyframe links back to the first (or to itself).
  const HModelKeyframe* n = k->Next ? k->Next : k;
  const Angle theta = k->Flags & KeyframeFlag_AngleMask;
  Fixed c, s;
  if (theta != 0) {
    SlerpWeights(theta, CosecantTable_Get(theta), f, &c, &s);
  } else {
    c = 65536 - f;
    s = f;
  }
  // Negating the weight of the next keyframe has the effect of negating its quaternion, the choice
  // of the shorter way that TweenAngle makes for tweens.
  if (k->Flags & KeyframeFlag_NegateNext) s = -s;
  Quat a, b;
  Quat_UnpackFromKeyframe(k, &a);
  Quat_UnpackFromKeyframe(n, &b);
  Blend(a, b, c, s, out);
}

void HModel_SlerpTween(const HModelSection* sec, int32_t f, Quat* out) {
  Fixed c, s;
  if (sec->TweenAngle == 0 && sec->TweenCosecant == 0) {
    c = 65536 - f;
    s = f;
  } else {
    SlerpWeights(sec->TweenAngle, sec->TweenCosecant, f, &c, &s);
  }
  Blend(sec->TweenStartQuat, sec->TweenTargetQuat, c, s, out);
}

void HModel_PlayKeyframeSound(HModelKeyframeSound* sound, const Vector* position) {
  if (!sound) return;
  // The position is written into the sound's own record, which is then handed over by address, so
  // it has to be set before the sound starts.
  sound->Position.Position = *position;
  if (Global_VDB_Ptr) GameSound_Start(sound->SoundIndex, "nvpm", &sound->Position, sound->Volume, sound->Pitch);
}
