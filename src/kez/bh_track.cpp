/*
 * Moves objects along a chain of timed points and plays the sounds that go with the motion. Set-up
 * turns level chunks into a controller in level pool memory and derives the per-point values that
 * interpolation needs. Each frame the update adds the frame time to Timer, and Track_Advance turns
 * Timer and CurrentPoint into a pose for the owner's dynamics block. The object behaviour sits on
 * top: requests and network states only store RequestedState, which the next update carries out
 * before it sends the requests of the points passed. Flags is shared by every stage.
 */
#include "kez/bh_track.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <limits>

#include "chunkfile/objchunks.h"
#include "engine/dblocks.h"
#include "kez/bh_debris.h"
#include "kez/bh_dispatch.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gamesound.h"
#include "kez/hmodel.h"
#include "kez/psndproj.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/objsetup.h"
#include "platform/frametimer.h"
#include "win95/gamefiles.h"
#include "win95/levelpool.h"
#include "win95/mem.h"
#include "win95/trig_tables.h"

namespace {

// No constructor runs, so T must be a type for which all zero bytes are a valid start. A failed
// allocation sets AllocationFailed and returns null, which the callers must test.
template <class T>
T* PoolArray(size_t n) {
  auto* p = static_cast<T*>(LevelPool_Alloc(n * sizeof(T)));
  if (!p) {
    AllocationFailed = 1;
    return nullptr;
  }
  std::memset(static_cast<void*>(p), 0, n * sizeof(T));
  return p;
}

// Reads three consecutive integers. A track point keeps nine in one array, so callers pass offset
// 0 for the start, 3 for the end and 6 for the pivot.
Vector ScaledPoint(const int32_t* v) {
  const ChunkVector s = ChunkVector_Scale(ChunkVector{v[0], v[1], v[2]}, WorldScale);
  return {s.x, s.y, s.z};
}

// 1 / d in Fixed, saturating for durations below 2.
Fixed Reciprocal(Fixed d) {
  if (d <= 0) return 0;
  // 1.0 in Fixed is 1 << 16, so the quotient needs 1 << 32 on top: d = 131072 (2.0) gives 32768
  // (0.5). The division is done in 64 bits and clamped because tiny durations exceed 32 bits.
  const int64_t r = (int64_t(1) << 32) / d;
  return r > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : Fixed(r);
}

// A quaternion and its negation are the same rotation. Flipping the sign only decides which way
// round an interpolation travels.
Quat Negated(const Quat& q) { return {-q.w, -q.x, -q.y, -q.z}; }
// This is the inverse only for unit quaternions.
Quat Conjugate(const Quat& q) { return {q.w, -q.x, -q.y, -q.z}; }

// Mixes component by component, with 64-bit products because two Fixed values overflow 32 bits.
// The result is generally not of unit length, so the callers normalise it.
Quat Weighted(const Quat& a, Fixed wa, const Quat& b, Fixed wb) {
  auto mix = [&](Fixed x, Fixed y) { return Fixed((int64_t(x) * wa + int64_t(y) * wb) >> 16); };
  return {mix(a.w, b.w), mix(a.x, b.x), mix(a.y, b.y), mix(a.z, b.z)};
}

// Takes the fraction t of an angle and wraps it into the 4096-entry sine table: t = 32768 (0.5) of
// 1024 gives 512.
Angle ScaledAngle(Fixed t, Angle angle) { return Angle((int64_t(t) * angle) >> 16) & 4095; }

// A sound name that stays inside the sound folder.
bool SoundNameStaysInside(const std::string& name) {
  // Refuses empty names, names that start at a root and names with a colon, which could select a
  // drive.
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return false;
  size_t start = 0;
  // Both slash styles separate parts, and only a part that is exactly two dots is refused:
  // "a/../b" fails while "a..b" passes. The <= lets a name ending in a slash yield one last empty
  // part, which is harmless.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// The flag says that the sound is wanted, not that a voice is playing: a loop out of reach keeps
// the flag with Handle at -1.
bool Sounding(const TrackSound* s) { return s && (s->Flags & TrackSoundFlag_Sounding); }

// Points at the live position, so the value seen through it follows the moves Track_Advance makes.
// Null when there is no owner or the owner has no dynamics block.
Vector* OwnerPosition(TrackController* track) {
  return track->Owner && track->Owner->DynPtr ? &track->Owner->DynPtr->Position : nullptr;
}

}  // namespace

// ------------------------------------------------------------------ set-up

void SetupTrackSounds(const Object_Chunk* object, TrackSound** start, TrackSound** loop, TrackSound** end) {
  if (!object) return;
  for (const Chunk* c = object->children; c; c = c->NextSibling()) {
    const auto* chunk = dynamic_cast<const Object_Track_Sound_Chunk*>(c);
    if (!chunk) continue;
    // The chunk's first value picks the slot: 0 loop, 1 start, 2 end. Other values are ignored,
    // and where two chunks name the same slot the first one that loads keeps it.
    TrackSound** slot = chunk->values[0] == 0 ? loop : chunk->values[0] == 1 ? start : chunk->values[0] == 2 ? end : nullptr;
    if (!slot || *slot) continue;
    if (!SoundNameStaysInside(chunk->sound_name)) {
      dx_strf_log("track sound %s leaves the sound folder\n", chunk->sound_name.c_str());
      continue;
    }
    std::string name = chunk->sound_name;
    if (CurrentSoundDirectory && *CurrentSoundDirectory) name = std::string(CurrentSoundDirectory) + "\\" + name;
    loaded_sound* loaded = GetLoadedSound(name.c_str());
    if (!loaded) continue;
    TrackSound* s = PoolArray<TrackSound>(1);
    if (!s) return;
    s->MinDistance = TruncateToInt32(double(chunk->values[1]) * WorldScale);
    s->MaxDistance = TruncateToInt32(double(chunk->values[2]) * WorldScale);
    s->Volume = chunk->values[3];
    s->Pitch = chunk->values[4];
    s->Sound = loaded;
    // The pool memory is zeroed, so the "no voice" value has to be set explicitly; 0 would pass
    // for a real handle.
    s->Handle = -1;
    s->Flags = (chunk->values[5] & 1) ? TrackSoundFlag_Looping : 0;
    *slot = s;
  }
}

// Returns null when the object has no track chunk, the chunk has no points or memory runs out.
// Owner is left null here, and until TrackObject_Init sets it Track_Advance has nothing to move.
TrackController* SetupTrackController(const Object_Chunk* object) {
  const auto* chunk = object ? dynamic_cast<const Object_Track_Chunk2*>(object->FindChild("OBJTRAK2")) : nullptr;
  if (!chunk || chunk->points.empty()) return nullptr;
  const size_t n = chunk->points.size();
  auto* track = PoolArray<TrackController>(1);
  TrackPoint* points = track ? PoolArray<TrackPoint>(n) : nullptr;
  if (!points) return nullptr;
  track->Flags = TrackFlag_FixedOrientation;
  track->Timer = chunk->value;
  track->NumPoints = int32_t(n);
  track->Points = points;
  const Fixed first = ChunkQuat_ToFixed(chunk->points[0].orient).w;
  for (size_t i = 0; i < n; ++i) {
    const ChunkTrackPoint& c = chunk->points[i];
    TrackPoint& p = points[i];
    p.StartOrientation = ChunkQuat_ToFixed(c.orient);
    p.EndOrientation = ChunkQuat_ToFixed(c.orient2);
    p.StartPosition = ScaledPoint(&c.vectors[0]);
    const Vector endPosition = ScaledPoint(&c.vectors[3]);
    // The end is kept as an offset from the start, so a straight segment's position is simply
    // start plus t times Displacement.
    Vector_Sub(&endPosition, &p.StartPosition, &p.Displacement);
    p.PivotOffset = ScaledPoint(&c.vectors[6]);
    // At least 1, because Track_Advance divides by this duration and by the sum of all durations.
    p.Duration = c.value1 > 0 ? c.value1 : 1;
    // Kept as laid down: every component against the first one stored.
    for (const Quat* q : {&p.StartOrientation, &p.EndOrientation})
      if (q->w != first || q->x != first || q->y != first || q->z != first) track->Flags &= ~TrackFlag_FixedOrientation;
  }
  // The second byte holds a separate set of options. With flags 0x0205 both the loop and bounce
  // bits are set and loop wins, while option 2 makes the track play from the start.
  const uint32_t flags = uint32_t(chunk->flags), options = (flags >> 8) & 0xFF;
  if (flags & 1)
    track->Flags |= TrackFlag_Loop;
  else if (flags & 4)
    track->Flags |= TrackFlag_Bounce;
  if (options & 2) track->Flags |= TrackFlag_Playing;
  // The smooth path takes its shape from neighbouring points, so tracks of one or two points stay
  // straight. Track_PrepareSpline and Track_Advance repeat this test and must agree with it.
  if ((options & 8) && n > 2) track->Flags |= TrackFlag_Smooth;
  SetupTrackSounds(object, &track->StartSound, &track->LoopSound, &track->EndSound);
  if (track->LoopSound) {
    track->LoopSound->Flags &= ~TrackSoundFlag_Sounding;
    // The loop sound is only marked here, not started. The first Track_FrameUpdate finds it marked
    // without a handle and starts it if the player is within reach.
    if (track->Flags & TrackFlag_Playing) track->LoopSound->Flags |= TrackSoundFlag_Sounding;
  }
  Track_PrepareSpline(track);
  // From here on the timer and the set-up flags record the starting state that Track_Reset
  // restores, so they are taken after all the options have been applied.
  track->ResetTimer = track->Timer;
  if (track->Flags & TrackFlag_Playing) track->Flags |= TrackFlag_PlayingAtSetup;
  if (track->Flags & TrackFlag_Reverse) track->Flags |= TrackFlag_ReverseAtSetup;
  return track;
}

// ------------------------------------------------------------ interpolation

QuatAngleAxis Quat_AngleAndAxis(const Quat& q) {
  QuatAngleAxis r{};
  // For a unit quaternion w is the cosine of half the turn, so this is the half angle, in 4096ths
  // of a full turn.
  r.angle = Angle_ArcCos(q.w);
  const Fixed s = SineTable[size_t(r.angle & 4095)];
  // With a zero sine there is no direction to recover, and the axis stays at zero instead of
  // dividing by zero.
  if (s != 0) r.axis = {Fixed_Div(q.x, s), Fixed_Div(q.y, s), Fixed_Div(q.z, s)};
  return r;
}

// Blends two unit rotations along the shorter arc, with t running from 0 to 65536. Neither input
// is changed; b is flipped in a copy.
void Quat_Slerp(const Quat* a, const Quat* b, Quat* out, Fixed t) {
  Quat other = *b;
  Fixed dot = Quat_Dot(a, b);
  // A negative dot product means the two quaternions lie more than a quarter turn apart on the
  // sphere, so the negated one gives the shorter way to the same rotation.
  if (dot <= 0) {
    other = Negated(other);
    dot = -dot;
  }
  Fixed wa, wb;
  // Above about 0.9994 the angle is under 2 degrees and its sine close to zero, so plain linear
  // weights are used. This also keeps a dot product rounded past 1.0 away from acos, which would
  // return NaN.
  if (dot > 65499) {
    wa = ONE_FIXED - t;
    wb = t;
  } else {
    // The weights in double precision: a table angle (a 4096th of a turn)
    // would put the smooth tracks' nested slerps tens of units off.
    const double angle = std::acos(dot / 65536.0), s = std::sin(angle), u = t / 65536.0;
    // At a dot product near 0 and t = 0.5 the angle is 90 degrees and both weights come to sin 45
    // / sin 90, or 46341 in Fixed.
    wa = Fixed(std::lround(std::sin((1 - u) * angle) / s * 65536.0));
    wb = Fixed(std::lround(std::sin(u * angle) / s * 65536.0));
  }
  *out = Weighted(*a, wa, other, wb);
  // Linear weights cut across the arc and the Fixed rounding adds its own error, so the length is
  // restored here.
  Quat_Normalise(out);
}

// Slerp for straight tracks, using the angle and inverse sine that Track_PrepareSpline stored. It
// makes no sign test, because preparation has already flipped EndOrientation to the near side.
void Track_LerpOrientation(const TrackPoint* p, Fixed t, Quat* out) {
  Fixed wa = ONE_FIXED - t, wb = t;
  // A zero angle means the two ends are equal to within the table's resolution, and the linear
  // weights are then close enough. Otherwise an angle of 1024 at t = 0.5 looks up entry 512 and
  // gives both ends a weight of about 0.707.
  if (p->OrientationAngle != 0) {
    wa = Fixed_Mul(SineTable[size_t(ScaledAngle(ONE_FIXED - t, p->OrientationAngle))], p->OneOverSinAngle);
    wb = Fixed_Mul(SineTable[size_t(ScaledAngle(t, p->OrientationAngle))], p->OneOverSinAngle);
  }
  *out = Weighted(p->StartOrientation, wa, p->EndOrientation, wb);
  Quat_Normalise(out);
}

// Spherical cubic blend for smooth tracks: one slerp between the end orientations, one between the
// control orientations, then a slerp between the two results. It needs the controls from
// Track_PrepareSegments.
void Track_SlerpOrientation(const TrackPoint* p, Fixed t, Quat* out) {
  Quat outer, inner;
  Quat_Slerp(&p->StartOrientation, &p->EndOrientation, &outer, t);
  Quat_Slerp(&p->ControlOrientation, &p->NextControlOrientation, &inner, t);
  // The share of the controls is 2t(1 - t): 0 at both ends, so the curve passes exactly through
  // the stored orientations, and 32768 (one half) at t = 0.5.
  int64_t h = 2 * ((int64_t(t) * (ONE_FIXED - t)) >> 16);
  if (h < 0) h = 0;
  if (h > ONE_FIXED) h = ONE_FIXED;
  Quat_Slerp(&outer, &inner, out, Fixed(h));
}

// Catmull-Rom curve through SplinePositions[1] at t = 0 and [2] at t = 1, with the outer two
// shaping the tangents. The sum is twice the offset from p1, hence the halving at the end: for 0,
// 100, 200, 300 at t = 0.5 it is 100, which gives 150.
void Track_SplinePosition(const TrackPoint* p, Fixed t, Vector* out) {
  const int64_t t2 = (int64_t(t) * t) >> 16, t3 = (t2 * t) >> 16;
  auto axis = [&](int32_t Vector::*c) {
    const int64_t p0 = p->SplinePositions[0].*c, p1 = p->SplinePositions[1].*c, p2 = p->SplinePositions[2].*c,
                  p3 = p->SplinePositions[3].*c;
    const int64_t sum = (((p2 - p0) * t) >> 16) + (((2 * p0 - 5 * p1 + 4 * p2 - p3) * t2) >> 16) +
                        (((3 * p1 - p0 - 3 * p2 + p3) * t3) >> 16);
    return int32_t(p1 + sum / 2);
  };
  *out = {axis(&Vector::x), axis(&Vector::y), axis(&Vector::z)};
}

namespace {

// log(q) and exp(v) for the control orientations, worked out once at
// set-up in double precision: table angles (a 4096th of a turn) would put
// the controls tens of units off.
void QuatLog(const Quat& q, double out[3]) {
  // Rounding can leave w slightly outside -1 to 1, where acos returns NaN.
  const double w = std::max(-1.0, std::min(1.0, q.w / 65536.0));
  const double angle = std::acos(w), s = std::sin(angle);
  // The result is the axis times the half angle in radians, so the Fixed scale is divided out as
  // well. A sine near zero gives a zero vector instead of a division by almost nothing.
  const double k = s > 1e-9 ? angle / s / 65536.0 : 0.0;
  out[0] = q.x * k;
  out[1] = q.y * k;
  out[2] = q.z * k;
}

Quat QuatExp(const double v[3]) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector is the identity rotation, and returning early avoids dividing by its length.
  if (length == 0) return {ONE_FIXED, 0, 0, 0};
  const double s = std::sin(length) / length * 65536.0;
  Quat r = {Fixed(std::lround(std::cos(length) * 65536.0)), Fixed(std::lround(s * v[0])), Fixed(std::lround(s * v[1])),
            Fixed(std::lround(s * v[2]))};
  Quat_Normalise(&r);
  return r;
}

}  // namespace

// Derives the curve data of a smooth track in three passes. The split matters: the first pass
// copies neighbours' orientations before the second may change their signs, and the third reads
// controls that the second must have finished for the following point.
void Track_PrepareSegments(TrackController* track) {
  const int n = track->NumPoints;
  TrackPoint* pts = track->Points;
  for (int i = 0; i < n; ++i) {
    TrackPoint& p = pts[i];
    p.OneOverDuration = Reciprocal(p.Duration);
    p.PreviousOrientation = pts[i > 0 ? i - 1 : 0].StartOrientation;
    const Vector own = p.StartPosition;
    Vector end = own;
    Vector_Add(&p.Displacement, &end);
    // The first point has no predecessor and stands in for its own, which flattens the start of
    // the curve.
    p.SplinePositions[0] = i > 0 ? pts[i - 1].StartPosition : own;
    p.SplinePositions[1] = own;
    if (i == n - 1) {
      // The last segment runs to its own end, and that end also serves as the point beyond it.
      // Elsewhere a segment ends at the next point's start, and its own Displacement plays no part
      // in the curve.
      p.SplinePositions[2] = p.SplinePositions[3] = end;
    } else {
      p.SplinePositions[2] = pts[i + 1].StartPosition;
      if (i == n - 2)
        p.SplinePositions[3] = [&] {
          // The segment before the last has only one start position after it, so the track's final
          // end serves as the fourth point. With four points, segment 2 uses the starts of 1, 2
          // and 3 and then the end of 3.
          Vector last = pts[n - 1].StartPosition;
          Vector_Add(&pts[n - 1].Displacement, &last);
          return last;
        }();
      else
        p.SplinePositions[3] = pts[i + 2].StartPosition;
    }
  }
  for (int i = 0; i < n; ++i) {
    TrackPoint& p = pts[i];
    // The signs are aligned before the logarithms are taken, so that the differences below measure
    // the short way round.
    if (Quat_Dot(&p.StartOrientation, &p.PreviousOrientation) < 0) p.StartOrientation = Negated(p.StartOrientation);
    if (Quat_Dot(&p.StartOrientation, &p.EndOrientation) < 0) p.EndOrientation = Negated(p.EndOrientation);
    // Multiplying by the inverse expresses the following and preceding orientations relative to
    // this one, so that their logarithms can be added.
    const Quat inverse = Conjugate(p.StartOrientation);
    Quat toNext, toPrevious;
    Quat_Multiply(&inverse, &p.EndOrientation, &toNext);
    Quat_Multiply(&inverse, &p.PreviousOrientation, &toPrevious);
    double a[3], b[3];
    QuatLog(toNext, a);
    QuatLog(toPrevious, b);
    // The standard control point: minus a quarter of the two relative rotations added together. In
    // a steady turn they cancel and the control equals StartOrientation; on the first point the
    // previous rotation is its own, so only the forward part remains.
    const double v[3] = {-(a[0] + b[0]) / 4, -(a[1] + b[1]) / 4, -(a[2] + b[2]) / 4};
    const Quat e = QuatExp(v);
    Quat_Multiply(&p.StartOrientation, &e, &p.ControlOrientation);
  }
  // The last point has no successor, so its own end orientation closes the curve.
  for (int i = 0; i < n; ++i)
    pts[i].NextControlOrientation = i + 1 < n ? pts[i + 1].ControlOrientation : pts[i].EndOrientation;
}

// Fills in the derived fields and has to run before the first Track_Advance. Smooth tracks get
// spline positions and control orientations, the others a slerp angle and inverse sine per point,
// so the two kinds leave different fields filled.
void Track_PrepareSpline(TrackController* track) {
  if (!track) return;
  if ((track->Flags & TrackFlag_Smooth) && track->NumPoints > 2) {
    Track_PrepareSegments(track);
    return;
  }
  for (int i = 0; i < track->NumPoints; ++i) {
    TrackPoint& p = track->Points[i];
    p.OneOverDuration = Reciprocal(p.Duration);
    // Track_Advance returns before it reads any orientation while this flag is set, so the angles
    // are not worked out.
    if (track->Flags & TrackFlag_FixedOrientation) continue;
    Fixed dot = Quat_Dot(&p.StartOrientation, &p.EndOrientation);
    // After the flip the dot product is not negative, which keeps the angle within a quarter turn
    // (0 to 1024) and its sine at zero only for angle 0.
    if (dot < 0) {
      p.EndOrientation = Negated(p.EndOrientation);
      dot = -dot;
    }
    p.OrientationAngle = Angle_ArcCos(dot);
    const Fixed s = SineTable[size_t(p.OrientationAngle & 4095)];
    p.OneOverSinAngle = s ? Fixed_Div(ONE_FIXED, s) : 0;
  }
}

// ------------------------------------------------------------------ motion

void Track_Advance(TrackController* track) {
  // Brings Timer back into the range of one point, changing CurrentPoint, direction and Playing on
  // the way, then writes the pose. It doesn't test Playing, so set-up and loading call it just to
  // place the owner.
  if (!track || track->NumPoints <= 0 || !track->Points) return;
  const int n = track->NumPoints;
  if (track->CurrentPoint < 0 || track->CurrentPoint >= n) track->CurrentPoint = 0;
  TrackPoint* pts = track->Points;
  // A looping track passes whole rounds at once.
  if (track->Flags & TrackFlag_Loop) {
    int64_t total = 0;
    for (int i = 0; i < n; ++i) total += pts[i].Duration;
    // Takes off whole rounds but leaves at least 1, so landing exactly on a point's end stays
    // there. With a total of 100, a Timer of 250 becomes 50 and 200 becomes 100.
    if (track->Timer > total) track->Timer = Fixed(track->Timer - ((int64_t(track->Timer) - 1) / total) * total);
    // The same for running backwards: with a total of 100, -250 becomes -50. The loop below then
    // has at most about one round to walk.
    if (track->Timer < -total) track->Timer = Fixed(track->Timer + (int64_t(-track->Timer) / total) * total);
  }
  for (;;) {
    const TrackPoint& p = pts[track->CurrentPoint];
    // Strictly greater, so a Timer equal to Duration still belongs to this point. The walk ends
    // once Timer lies between 0 and Duration, both included.
    if (track->Timer > p.Duration) {
      const Fixed excess = track->Timer - p.Duration;
      if (track->CurrentPoint + 1 < n) {
        ++track->CurrentPoint;
        track->Timer = excess;
      } else if (track->Flags & TrackFlag_Loop) {
        track->CurrentPoint = 0;
        track->Timer = excess;
      } else if (track->Flags & TrackFlag_Bounce) {
        track->Flags |= TrackFlag_Reverse;
        // The overshoot is reflected: with a Duration of 100, a Timer of 130 becomes 70 heading
        // back. If the overshoot is longer than the point, Timer turns negative and the next pass
        // steps back further.
        track->Timer = p.Duration - excess;
      } else {
        // A track that neither loops nor bounces stops exactly at its end with Reverse set, so the
        // next plain start runs it back. TrackObject_Update and TrackObject_GetState also read
        // Reverse to tell which end it rests at.
        track->Flags &= ~TrackFlag_Playing;
        track->Flags |= TrackFlag_Reverse;
        track->Timer = p.Duration;
      }
    } else if (track->Timer < 0) {
      if (track->CurrentPoint > 0) {
        --track->CurrentPoint;
        // Timer is negative here, so adding the earlier point's duration counts back from its end:
        // -30 with a duration of 100 becomes 70.
        track->Timer += pts[track->CurrentPoint].Duration;
      } else if (track->Flags & TrackFlag_Loop) {
        track->CurrentPoint = n - 1;
        track->Timer += pts[n - 1].Duration;
      } else if (track->Flags & TrackFlag_Bounce) {
        track->Flags &= ~TrackFlag_Reverse;
        track->Timer = -track->Timer;
      } else {
        // Back at the start the track stops facing forwards, the mirror of the stop at the far
        // end.
        track->Flags &= ~(TrackFlag_Playing | TrackFlag_Reverse);
        track->Timer = 0;
      }
    } else {
      break;
    }
  }
  const TrackPoint& p = pts[track->CurrentPoint];
  // The fraction of the point covered, worked out in 64 bits because Timer times 65536 overflows
  // 32: Timer 32768 of Duration 131072 gives 16384, a quarter.
  Fixed t = Fixed(int64_t(track->Timer) * ONE_FIXED / p.Duration);
  if (t > ONE_FIXED) t = ONE_FIXED;
  DynBlock* dyn = track->Owner ? track->Owner->DynPtr : nullptr;
  // Smooth tracks set position and orientation straight from the curves; PivotOffset is not
  // applied to them.
  if ((track->Flags & TrackFlag_Smooth) && n > 2) {
    Quat q;
    Track_SlerpOrientation(&p, t, &q);
    Vector position;
    Track_SplinePosition(&p, t, &position);
    if (dyn) {
      Matrix_FromQuat(&q, &dyn->Orientation);
      dyn->Position = position;
    }
    return;
  }
  Vector position = {p.StartPosition.x + Fixed_Mul(p.Displacement.x, t), p.StartPosition.y + Fixed_Mul(p.Displacement.y, t),
                     p.StartPosition.z + Fixed_Mul(p.Displacement.z, t)};
  // Only the position moves. The orientation the owner already has is kept, and PivotOffset is not
  // applied.
  if (track->Flags & TrackFlag_FixedOrientation) {
    if (dyn) dyn->Position = position;
    return;
  }
  Quat q;
  Track_LerpOrientation(&p, t, &q);
  Matrix m;
  Matrix_FromQuat(&q, &m);
  Vector pivot;
  // The offset is turned by the new orientation before it is added, so the interpolated position
  // is the path of the pivot and the object swings around it.
  Vector_RotateInto(&p.PivotOffset, &m, &pivot);
  Vector_Add(&pivot, &position);
  if (dyn) {
    dyn->Orientation = m;
    dyn->Position = position;
  }
}

void Track_FrameUpdate(TrackController* track) {
  if (!track || !(track->Flags & TrackFlag_Playing)) return;
  const Vector* at = OwnerPosition(track);
  // While the start sound lasts the track stands still although Playing is set. In the frame it
  // finishes, the loop sound takes over and the motion begins at once.
  if (track->Flags & TrackFlag_StartSoundHolds) {
    if (track->StartSound) TrackSound_Update(track->StartSound, at);
    if (Sounding(track->StartSound)) return;
    track->Flags &= ~TrackFlag_StartSoundHolds;
    if (track->LoopSound) TrackSound_Start(track->LoopSound, at);
  }
  Fixed step = FrameTime;
  // Speed is a Fixed factor on time: 32768 runs the track at half pace.
  if (track->Flags & TrackFlag_TimedBySpeed) step = Fixed_Mul(step, track->Speed);
  track->Timer += (track->Flags & TrackFlag_Reverse) ? -step : step;
  Track_Advance(track);
  at = OwnerPosition(track);
  if (!track->LoopSound) return;
  // Track_Advance clears Playing when the track reaches an end, so the flag has to be tested again
  // after the move.
  if (track->Flags & TrackFlag_Playing) {
    TrackSound_Update(track->LoopSound, at);
  } else {
    TrackSound_Stop(track->LoopSound);
    if (track->EndSound) TrackSound_Start(track->EndSound, at);
  }
}

// Does nothing on a playing track. Timer, CurrentPoint and Reverse are left alone, so a stopped
// track carries on from where it stands, in the direction it was left with.
void Track_Start(TrackController* track) {
  if (!track || (track->Flags & TrackFlag_Playing)) return;
  track->Flags |= TrackFlag_Playing;
  const Vector* at = OwnerPosition(track);
  if (track->StartSound) {
    track->Flags |= TrackFlag_StartSoundHolds;
    TrackSound_Start(track->StartSound, at);
  } else if (track->LoopSound) {
    TrackSound_Start(track->LoopSound, at);
  }
}

// Keeps the place and direction, so Track_Start can resume. The pending hold is cleared too, since
// the start sound it waits for is halted here.
void Track_Stop(TrackController* track) {
  if (!track || !(track->Flags & TrackFlag_Playing)) return;
  track->Flags &= ~(TrackFlag_Playing | TrackFlag_StartSoundHolds);
  if (track->LoopSound) TrackSound_Stop(track->LoopSound);
  if (track->StartSound) TrackSound_Stop(track->StartSound);
  if (track->EndSound) TrackSound_Start(track->EndSound, OwnerPosition(track));
}

// Restores the state recorded at set-up and silences the sounds without playing the end sound. The
// owner isn't moved here; its pose follows at the next Track_Advance.
void Track_Reset(TrackController* track) {
  if (!track) return;
  for (TrackSound* s : {track->StartSound, track->LoopSound, track->EndSound})
    if (s) TrackSound_Stop(s);
  track->Timer = track->ResetTimer;
  track->CurrentPoint = 0;
  track->Flags &= ~(TrackFlag_Playing | TrackFlag_Reverse | TrackFlag_StartSoundHolds);
  if (track->Flags & TrackFlag_PlayingAtSetup) track->Flags |= TrackFlag_Playing;
  if (track->Flags & TrackFlag_ReverseAtSetup) track->Flags |= TrackFlag_Reverse;
  // Only marked again, as at set-up; the next frame update starts the voice.
  if ((track->Flags & TrackFlag_PlayingAtSetup) && track->LoopSound) track->LoopSound->Flags |= TrackSoundFlag_Sounding;
}

// ------------------------------------------------------------------ sounds

namespace {

bool WithinReach(const TrackSound* sound, const Vector* position) {
  // Without a player or a position there is no distance to measure, and the sound counts as within
  // reach.
  if (!PlayerDisplayBlock || !position) return true;
  return Vector_Distance(&PlayerDisplayBlock->Position, position) <= sound->MaxDistance;
}

void StartGameSound(TrackSound* sound, const Vector* position) {
  SoundPositionRecord record{};
  if (position) record.Position = *position;
  record.InnerRange = sound->MinDistance;
  record.OuterRange = sound->MaxDistance;
  const bool looping = sound->Flags & TrackSoundFlag_Looping;
  // The address of Handle is passed, not its value, so the sound system can store the new handle
  // in the TrackSound itself. The TrackSound must therefore stay in place.
  GameSound_Start(sound->Sound->Slot, looping ? "nvpel" : "nvpe", &record, int(sound->Volume), int(sound->Pitch),
                  &sound->Handle);
  const int slot = sound->Sound->Slot;
  // The slot is checked before it indexes the table; one outside the range gives a length of 0.
  sound->Remaining = slot >= 0 && slot < GAME_SOUND_COUNT ? GameSounds[slot].Length : 0;
}

}  // namespace

void TrackSound_Start(TrackSound* sound, const Vector* position) {
  if (!sound) return;
  // Marked before the early returns below, so a loop that is out of reach now is still started by
  // TrackSound_Update when the player comes near.
  sound->Flags |= TrackSoundFlag_Sounding;
  // A sound that already has a voice is not started again, which keeps repeated calls from
  // layering it.
  if (sound->Handle != -1 || !sound->Sound) return;
  // Only loops wait for the player. A one-shot is started at any distance, since nothing would
  // start it later.
  if ((sound->Flags & TrackSoundFlag_Looping) && !WithinReach(sound, position)) return;
  StartGameSound(sound, position);
}

void TrackSound_Stop(TrackSound* sound) {
  if (!sound) return;
  sound->Flags &= ~TrackSoundFlag_Sounding;
  if (sound->Handle != -1) GameSound_Halt(sound->Handle);
  sound->Handle = -1;
  sound->Remaining = 0;
}

void TrackSound_Update(TrackSound* sound, const Vector* position) {
  if (!Sounding(sound)) return;
  // Remaining is kept for the save block and decides nothing here; for a loop it may run below
  // zero.
  sound->Remaining -= FrameTime;
  if (sound->Flags & TrackSoundFlag_Looping) {
    // A loop gives up its voice beyond MaxDistance and gets a new one on return. Sounding stays
    // set throughout, so the loop is still known to be wanted.
    if (WithinReach(sound, position)) {
      if (sound->Handle == -1) {
        if (sound->Sound) StartGameSound(sound, position);
      } else if (position) {
        GameSound_MoveTo(sound->Handle, position);
      }
    } else if (sound->Handle != -1) {
      GameSound_Halt(sound->Handle);
      sound->Handle = -1;
    }
  } else if (sound->Handle == -1) {
    // A one-shot counts as finished once its Handle reads -1. Clearing the flag is what releases a
    // track held by its start sound.
    sound->Flags &= ~TrackSoundFlag_Sounding;
  }
}

// --------------------------------------------------------------- save block

void Track_SaveBlock(const TrackController* track) {
  if (!track) return;
  // Nothing is written when no room can be reserved.
  uint8_t* out = SaveBlock_Reserve(TrackSaveBlockBytes);
  if (!out) return;
  SaveWriter w(out, TrackSaveBlockBytes);
  w.Header(3, TrackSaveBlockBytes);
  w.I32(track->Timer);
  w.I32(track->Speed);
  w.I32(track->CurrentPoint);
  const uint32_t f = track->Flags;
  // The saved bits have their own layout instead of copying Flags. Loop, bounce and smooth are
  // left out, because they come from the level data at set-up.
  uint32_t bits = (f & TrackFlag_Playing ? 1u : 0) | (f & TrackFlag_Reverse ? 2u : 0) |
                  (f & TrackFlag_FixedOrientation ? 4u : 0) | (f & TrackFlag_TimedBySpeed ? 8u : 0);
  if (Sounding(track->StartSound)) bits |= 0x10;
  if (Sounding(track->LoopSound)) bits |= 0x20;
  if (Sounding(track->EndSound)) bits |= 0x40;
  w.U32(bits);
  // A missing sound still writes a 0, so the block keeps its fixed size. Track_LoadBlock reads in
  // this same order: start, loop, end.
  for (const TrackSound* s : {track->StartSound, track->LoopSound, track->EndSound}) w.I32(s ? s->Remaining : 0);
  for (const TrackSound* s : {track->StartSound, track->LoopSound, track->EndSound})
    if (s) GameSound_SaveAttached(&s->Handle);
}

void Track_LoadBlock(const uint8_t* block, TrackController* track) {
  if (!block || !track) return;
  SaveReader r(block, TrackSaveBlockBytes);
  // Type and size are checked first, and the point index further down, before any field is stored,
  // so a block that doesn't fit leaves the track as it was.
  if (r.I32() != 3 || r.I32() != TrackSaveBlockBytes) return;
  const Fixed timer = r.I32(), speed = r.I32();
  const int32_t current = r.I32();
  const uint32_t bits = r.U32();
  if (current < 0 || current >= track->NumPoints) return;
  track->Timer = timer;
  track->Speed = speed;
  track->CurrentPoint = current;
  // Only the flags held in the block are cleared; the rest keep their values from set-up.
  track->Flags &= ~(TrackFlag_Playing | TrackFlag_Reverse | TrackFlag_FixedOrientation | TrackFlag_TimedBySpeed);
  if (bits & 1) track->Flags |= TrackFlag_Playing;
  if (bits & 2) track->Flags |= TrackFlag_Reverse;
  if (bits & 4) track->Flags |= TrackFlag_FixedOrientation;
  if (bits & 8) track->Flags |= TrackFlag_TimedBySpeed;
  // Places the owner at the loaded spot, and brings a Timer outside the point's range back into
  // it.
  Track_Advance(track);
  const uint32_t soundBits[3] = {0x10, 0x20, 0x40};
  TrackSound* sounds[3] = {track->StartSound, track->LoopSound, track->EndSound};
  for (int i = 0; i < 3; ++i) {
    // Read even when the track lacks this sound, or the values after it would go to the wrong
    // sounds.
    const Fixed remaining = r.I32();
    if (!sounds[i]) continue;
    sounds[i]->Flags &= ~TrackSoundFlag_Sounding;
    if (bits & soundBits[i]) sounds[i]->Flags |= TrackSoundFlag_Sounding;
    sounds[i]->Remaining = remaining;
  }
  // Attached voices are loaded in the order Track_SaveBlock wrote them.
  for (TrackSound* s : sounds)
    if (s) GameSound_LoadAttached(&s->Handle);
}

// ------------------------------------------------------------- track object

void* TrackObject_Init(StrategyBlock* sb, void* levelTemplate) {
  const auto* t = static_cast<const TrackObjectTemplate*>(levelTemplate);
  if (!sb || !t) return nullptr;
  auto* data = static_cast<TrackObjectData*>(AllocMem(sizeof(TrackObjectData)));
  if (!data) {
    AllocationFailed = 1;
    return nullptr;
  }
  *data = TrackObjectData{};
  data->BehaviourType = 54;
  sb->Name = t->OwnName;
  sb->ShapeIndex = t->ShapeIndex;
  data->Track = t->Track;
  // The controller belongs to the template data and is shared, not copied. Without this link its
  // motion would reach no object.
  if (data->Track) data->Track->Owner = sb;
  if (DynBlock* dyn = sb->DynPtr) {
    // The previous values are set to the current ones so that the placement doesn't look like
    // movement.
    dyn->Position = dyn->PrevPosition = t->Position;
    dyn->Angles = dyn->PrevAngles = t->Orientation;
    Matrix_FromEuler(&t->Orientation, &dyn->Orientation);
    dyn->PrevOrientation = dyn->Orientation;
  }
  data->TxAnimList = MakeTxAnimList(t->ShapeIndex);
  if (t->NumPointRequestLists > 0 && t->PointRequestLists) {
    data->PointRequestLists = static_cast<TrackPointRequestList*>(AllocMem(sizeof(TrackPointRequestList) * size_t(t->NumPointRequestLists)));
    if (!data->PointRequestLists) {
      AllocationFailed = 1;
      FreeMem(data);
      return nullptr;
    }
    data->NumPointRequestLists = t->NumPointRequestLists;
    for (int i = 0; i < t->NumPointRequestLists; ++i) {
      const TrackPointRequestListTemplate& src = t->PointRequestLists[i];
      TrackPointRequestList& dst = data->PointRequestLists[i];
      // Count and Entries start out empty and are filled only once the memory is there, so a list
      // with no requests or a failed allocation is simply walked as empty.
      dst.PointIndex = src.PointIndex;
      dst.Count = 0;
      dst.Entries = nullptr;
      if (src.Count <= 0 || !src.Requests) continue;
      dst.Entries = static_cast<TrackPointRequest*>(AllocMem(sizeof(TrackPointRequest) * size_t(src.Count)));
      if (!dst.Entries) {
        AllocationFailed = 1;
        continue;
      }
      dst.Count = src.Count;
      for (int j = 0; j < src.Count; ++j)
        dst.Entries[j] = {src.Requests[j].TargetName, nullptr, src.Requests[j].Request, src.Requests[j].Flags};
    }
  }
  data->DeathRequest = t->DeathRequest;
  data->DeathTargetName = t->DeathTargetName;
  if (const ToughnessRecord* row = Toughness_FindById(11)) {
    // Health is the table value times Strength, in Fixed: a row value of 5 with Strength 3 gives
    // 15.0, or 983040. A negative Strength counts as 0.
    sb->Damage.Health = row->Health * ONE_FIXED * (t->Strength > 0 ? t->Strength : 0);
    sb->Damage.Armour = row->Armour * ONE_FIXED;
    sb->Damage.ToughnessFlags = uint32_t(row->ToughnessFlags);
  }
  // Strength of 21 and up means damage never destroys the object. Below that Integrity is 100 per
  // step, so 20 gives 2000, with a floor of 1.
  if (t->Strength >= 21) {
    data->Indestructible = 1;
    sb->Integrity = 100;
  } else {
    sb->Integrity = t->Strength < 1 ? 1 : t->Strength * 100;
  }
  // Done last, so that the pose of the track's starting point replaces the one copied from the
  // template. An object without a track keeps the template's.
  Track_Advance(data->Track);
  return data;
}

// Sends the requests attached to one boundary of the track. Boundary i is the start of point i,
// and the index equal to the number of points stands for the far end.
void TrackObject_SendPointRequests(StrategyBlock* sb, int32_t point, int backwards) {
  auto* data = sb ? static_cast<TrackObjectData*>(sb->DataPtr) : nullptr;
  if (!data || !data->PointRequestLists) return;
  for (int i = 0; i < data->NumPointRequestLists; ++i) {
    const TrackPointRequestList& list = data->PointRequestLists[i];
    if (list.PointIndex != point) continue;
    for (int j = 0; j < list.Count; ++j) {
      const TrackPointRequest& e = list.Entries[j];
      // Bit 1 of an entry's Flags sends it on the way forwards, bit 2 on the way back. With bit 4
      // the way back sends the opposite word: 0 becomes 1 and anything else becomes 0.
      if (!backwards) {
        if (e.Flags & 1) Behaviour_SendRequest(e.Target, e.Request, sb);
      } else if (e.Flags & 2) {
        Behaviour_SendRequest(e.Target, (e.Flags & 4) ? (e.Request == 0 ? 1 : 0) : e.Request, sb);
      }
    }
  }
}

void TrackObject_Update(StrategyBlock* sb) {
  auto* data = sb ? static_cast<TrackObjectData*>(sb->DataPtr) : nullptr;
  if (!data) return;
  // Attached again whenever the display block has no list of its own, as a newly made one would.
  if (sb->DisplayPtr && data->TxAnimList && !sb->DisplayPtr->TxAnims) sb->DisplayPtr->TxAnims = data->TxAnimList;
  if (Kez.NetworkMode != 0) {
    // Must come before RequestedState is cleared below. A request in a network game starts a hold
    // of 5.0, during which TrackObject_SetState ignores incoming states; it runs down on unscaled
    // time.
    if (data->RequestedState != TrackRequest_None)
      data->NetworkHold = 5 * ONE_FIXED;
    else
      data->NetworkHold = data->NetworkHold > UnscaledFrameTime ? data->NetworkHold - UnscaledFrameTime : 0;
  }
  TrackController* track = data->Track;
  if (!track) {
    data->RequestedState = TrackRequest_None;
    return;
  }
  switch (data->RequestedState) {
    case TrackRequest_Start:
      Track_Start(track);
      break;
    case TrackRequest_Stop:
      Track_Stop(track);
      break;
    case TrackRequest_StartForwards:
      // Track_Start does nothing on a playing track, but changing the flag first turns a moving
      // one round at once.
      track->Flags &= ~TrackFlag_Reverse;
      Track_Start(track);
      break;
    case TrackRequest_StartBackwards:
      track->Flags |= TrackFlag_Reverse;
      Track_Start(track);
      break;
    default:
      break;
  }
  data->RequestedState = TrackRequest_None;
  if (!(track->Flags & TrackFlag_Playing)) return;
  // Place and direction are noted before the move, because one long frame can pass several points
  // and the walk below has to start from where the track was.
  int index = track->CurrentPoint;
  bool backwards = track->Flags & TrackFlag_Reverse;
  Track_FrameUpdate(track);
  const int n = track->NumPoints;
  const bool loop = track->Flags & TrackFlag_Loop;
  const bool nowBackwards = track->Flags & TrackFlag_Reverse;
  // Each step moves the index by one or turns; a walk of more than two
  // rounds cannot happen, and the bound keeps a bad state from spinning.
  for (int steps = 0; (index != track->CurrentPoint || backwards != nowBackwards) && steps < 4 * n + 4; ++steps) {
    // Replays the route from the old place to the new one. With three points and a bounce, going
    // from point 1 forwards to point 1 backwards sends list 2 forwards, turns at the end, then
    // sends list 2 backwards.
    if (!backwards) {
      ++index;
      if (index >= n) {
        if (loop) {
          // Crossing the seam of a loop passes two boundaries at once, the far end and the start,
          // so both lists are sent.
          TrackObject_SendPointRequests(sb, n, 0);
          index = 0;
          TrackObject_SendPointRequests(sb, 0, 0);
        } else {
          index = n - 1;
          backwards = true;
        }
      } else {
        TrackObject_SendPointRequests(sb, index, 0);
      }
    } else {
      // Going back, the boundary crossed is the start of the point being left, so its list is sent
      // before the index drops.
      TrackObject_SendPointRequests(sb, index, 1);
      --index;
      if (index < 0) {
        if (loop) {
          TrackObject_SendPointRequests(sb, n, 1);
          index = n - 1;
        } else {
          index = 0;
          backwards = false;
        }
      }
    }
  }
  if (!(track->Flags & TrackFlag_Playing)) {
    // Track_Advance leaves Reverse set after stopping at the far end and clear after stopping at
    // the start, so the flag tells which end was reached.
    if (track->Flags & TrackFlag_Reverse)
      TrackObject_SendPointRequests(sb, n, 0);
    else
      TrackObject_SendPointRequests(sb, 0, 1);
  }
}

void TrackObject_OnDamage(StrategyBlock* sb) {
  auto* data = sb ? static_cast<TrackObjectData*>(sb->DataPtr) : nullptr;
  // Health has already been reduced when this runs; the function only checks whether it is used
  // up. Objects are not destroyed this way in a network game.
  if (!data || Kez.NetworkMode != 0 || data->Indestructible || sb->Damage.Health > 0) return;
  // The death request goes out and the debris is made while the object is still whole; marking it
  // destroyed comes last.
  if (data->DeathTarget) Behaviour_SendRequest(data->DeathTarget, data->DeathRequest, sb);
  Debris_FragmentObject(sb);
  StrategyBlock_MarkDestroyed(sb);
}

// Packs motion and direction into 0 to 3: 0 running forwards, 2 running back, 1 at rest facing
// forwards, 3 at rest facing back. An object without a track reports 1.
int32_t TrackObject_GetState(StrategyBlock* sb) {
  auto* data = sb ? static_cast<TrackObjectData*>(sb->DataPtr) : nullptr;
  const TrackController* track = data ? data->Track : nullptr;
  if (!track) return 1;
  const bool reverse = track->Flags & TrackFlag_Reverse;
  if (track->Flags & TrackFlag_Playing) return reverse ? 2 : 0;
  return reverse ? 3 : 1;
}

void TrackObject_SetState(StrategyBlock* sb, int32_t state) {
  auto* data = sb ? static_cast<TrackObjectData*>(sb->DataPtr) : nullptr;
  const TrackController* track = data ? data->Track : nullptr;
  // A track that is moving or was recently asked to move keeps its own course, so a late message
  // can't pull it back.
  if (!track || data->NetworkHold > 0 || (track->Flags & TrackFlag_Playing)) return;
  const bool reverse = track->Flags & TrackFlag_Reverse, loop = track->Flags & TrackFlag_Loop;
  switch (state) {
    case 0:
      data->RequestedState = TrackRequest_StartForwards;
      break;
    case 2:
      data->RequestedState = TrackRequest_StartBackwards;
      break;
    case 1:
      // The sender rests at the start, so a track resting at the far end is sent back to match.
      // State 3 is the mirror case. Looping tracks have no end to rest at and are left alone.
      if (reverse && !loop) data->RequestedState = TrackRequest_StartBackwards;
      break;
    case 3:
      if (!reverse && !loop) data->RequestedState = TrackRequest_StartForwards;
      break;
    default:
      break;
  }
}

void TrackObject_Save(StrategyBlock* sb) {
  auto* data = sb ? static_cast<TrackObjectData*>(sb->DataPtr) : nullptr;
  if (!data || !data->Track) return;
  uint8_t* out = SaveBlock_Reserve(TrackObjectSaveBlockBytes);
  if (!out) return;
  SaveWriter w(out, TrackObjectSaveBlockBytes);
  StrategySaveHeader_Write(w, sb, TrackObjectSaveBlockBytes);
  w.I32(data->Indestructible);
  w.I32(data->RequestedState);
  ObjectDamage_Write(w, sb);
  // The track follows as a block of its own straight after the object's, which is where
  // TrackObject_Load looks for it.
  Track_SaveBlock(data->Track);
}

void TrackObject_Load(const uint8_t* block) {
  SaveReader r(block, TrackObjectSaveBlockBytes);
  // Finds the object the block belongs to, with 54 being the behaviour type set in
  // TrackObject_Init. Without a match nothing is loaded.
  StrategyBlock* sb = SaveBlock_FindObject(block, 54, TrackObjectSaveBlockBytes);
  auto* data = sb ? static_cast<TrackObjectData*>(sb->DataPtr) : nullptr;
  if (!data) return;
  r.Skip(StrategySaveHeaderBytes);
  const int32_t indestructible = r.I32(), requested = r.I32();
  // Checked before anything is stored, so a word outside the known requests leaves the object
  // untouched.
  if (requested < TrackRequest_None || requested > TrackRequest_StartBackwards) return;
  data->Indestructible = indestructible;
  data->RequestedState = requested;
  ObjectDamage_Read(r, sb);
  int32_t size = 0;
  // 3 is the type Track_SaveBlock writes in its header. If the block is missing or of another
  // size, the track keeps its present state.
  if (const uint8_t* sub = SaveBlock_TakeNext(3, &size); sub && size == TrackSaveBlockBytes)
    Track_LoadBlock(sub, data->Track);
}

void TrackObject_Request(StrategyBlock* sb, int32_t request, StrategyBlock* sender) {
  auto* data = static_cast<TrackObjectData*>(sb->DataPtr);
  if (!data) return;
  // Only stores the wish; TrackObject_Update acts on it, and a later request before then replaces
  // it. An off word stops the track whatever extra value it carries.
  if (!Request_On(request)) {
    data->RequestedState = TrackRequest_Stop;
    return;
  }
  // The extra value picks the direction: 0 keeps the present one, 1 forwards, 2 backwards. Other
  // values leave an earlier pending request in place.
  switch (Request_Extra(request)) {
    case 0:
      data->RequestedState = TrackRequest_Start;
      break;
    case 1:
      data->RequestedState = TrackRequest_StartForwards;
      break;
    case 2:
      data->RequestedState = TrackRequest_StartBackwards;
      break;
    default:
      break;
  }
}

void TrackObject_ResolveTargets(StrategyBlock* sb) {
  auto* data = static_cast<TrackObjectData*>(sb->DataPtr);
  if (!data) return;
  for (int i = 0; i < data->NumPointRequestLists && data->PointRequestLists; ++i) {
    TrackPointRequestList& list = data->PointRequestLists[i];
    // Targets are stored by name at Init and stay null until this runs, so it has to come before
    // the first point request is sent.
    for (int j = 0; j < list.Count && list.Entries; ++j)
      list.Entries[j].Target = StrategyBlock_FindByName(list.Entries[j].TargetName);
  }
  data->DeathTarget = StrategyBlock_FindByName(data->DeathTargetName);
}

namespace {

// Adapts the behaviour table's damage call; the hit details are dropped because
// TrackObject_OnDamage looks only at the remaining health.
void TrackObject_Damage(StrategyBlock* sb, const DamageProfile*, Fixed, uint32_t, HModelSection*, const Vector*,
                        const Vector*, DisplayBlock*) {
  TrackObject_OnDamage(sb);
}

void TrackObject_Destroy(StrategyBlock* sb) {
  auto* data = static_cast<TrackObjectData*>(sb->DataPtr);
  if (!data) return;
  // Halts any voices the track still holds. The controller itself isn't freed, since
  // SetupTrackController takes its memory from the level pool.
  Track_Reset(data->Track);
  FreeTxAnimList(data->TxAnimList);
  data->TxAnimList = nullptr;
  // The entries go before the array that holds the pointers to them.
  for (int i = 0; i < data->NumPointRequestLists && data->PointRequestLists; ++i) FreeMem(data->PointRequestLists[i].Entries);
  FreeMem(data->PointRequestLists);
  data->PointRequestLists = nullptr;
  data->NumPointRequestLists = 0;
}

}  // namespace

// Members not named here are zero-initialised, so the dispatcher sees no handler for them.
const BehaviourFunctions TrackObjectBehaviour = {
    .Init = TrackObject_Init,
    .Frame = TrackObject_Update,
    .Request = TrackObject_Request,
    .Damage = TrackObject_Damage,
    .Destroy = TrackObject_Destroy,
    .Save = TrackObject_Save,
    .Load = TrackObject_Load,
    .ResolveTargets = TrackObject_ResolveTargets,
};
