// Track controllers: advancing through segments, the interpolations, the
// start sound's hold, the set-up from level chunks, the save sub-block, and
// the track object's point requests and network state.
#include "kez/bh_track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/objchunks.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/savegame.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/objsetup.h"
#include "platform/frametimer.h"
#include "support/object_world.h"
#include "win95/levelpool.h"
#include "win95/mem.h"
#include "win95/trig_tables.h"

using namespace kez_test;

namespace {

// A track of n straight segments of one second along x, 1000 units each.
struct TestTrack {
  // track.Points points into this vector, so a TestTrack must not be copied or have points added
  // once it is built.
  std::vector<TrackPoint> points;
  TrackController track{};
  explicit TestTrack(int n, uint32_t flags) : points(size_t(n)) {
    for (int i = 0; i < n; ++i) {
      TrackPoint& p = points[size_t(i)];
      p.StartOrientation = p.EndOrientation = {ONE_FIXED, 0, 0, 0};
      p.StartPosition = {1000 * i, 0, 0};
      p.Displacement = {1000, 0, 0};
      p.Duration = ONE_FIXED;
    }
    track.NumPoints = n;
    track.Points = points.data();
    // Orientation is held fixed unless a test clears the flag. A test that does so, or that
    // changes the points, has to call Track_PrepareSpline again.
    track.Flags = flags | TrackFlag_FixedOrientation;
    Track_PrepareSpline(&track);
  }
};

TEST(TrackAdvance, EndsBouncesWrapsAndRunsBackwards) {
  const struct {
    const char* what;
    uint32_t flags;
    int point;
    Fixed timer;
    int wantPoint;
    Fixed wantTimer;
    uint32_t wantFlags;  // of playing and reverse
  } cases[] = {
      {"end stop sets reverse", TrackFlag_Playing, 2, ONE_FIXED + ONE_FIXED / 2, 2, ONE_FIXED, TrackFlag_Reverse},
      {"bounce keeps the excess", TrackFlag_Playing | TrackFlag_Bounce, 2, ONE_FIXED + ONE_FIXED / 4, 2, 3 * ONE_FIXED / 4,
       TrackFlag_Playing | TrackFlag_Reverse},
      {"bounce past a whole segment", TrackFlag_Playing | TrackFlag_Bounce, 2, 5 * ONE_FIXED / 2, 1, ONE_FIXED / 2,
       TrackFlag_Playing | TrackFlag_Reverse},
      {"wrap", TrackFlag_Playing | TrackFlag_Loop, 2, ONE_FIXED + ONE_FIXED / 4, 0, ONE_FIXED / 4, TrackFlag_Playing},
      {"many rounds", TrackFlag_Playing | TrackFlag_Loop, 0, 300 * ONE_FIXED + ONE_FIXED / 4, 0, ONE_FIXED / 4, TrackFlag_Playing},
      {"backwards at 0 stops", TrackFlag_Playing | TrackFlag_Reverse, 0, -ONE_FIXED / 4, 0, 0, 0},
      {"backwards wraps", TrackFlag_Playing | TrackFlag_Reverse | TrackFlag_Loop, 0, -ONE_FIXED / 4, 2, 3 * ONE_FIXED / 4,
       TrackFlag_Playing | TrackFlag_Reverse},
      {"backwards bounce", TrackFlag_Playing | TrackFlag_Reverse | TrackFlag_Bounce, 0, -ONE_FIXED / 4, 0, ONE_FIXED / 4,
       TrackFlag_Playing},
      {"inside stays", TrackFlag_Playing, 1, ONE_FIXED / 2, 1, ONE_FIXED / 2, TrackFlag_Playing},
  };
  // The segments last 1.0 each, and a timer outside 0 to 1.0 is the overshoot to resolve. The
  // bounce from 2.5 on point 2 is 1.5 past the end: 1.0 of it runs back over segment 2 and the
  // other 0.5 ends halfway into segment 1. The 300.25 of the many rounds is 100 laps of three
  // segments plus 0.25. Running backwards, -0.25 wraps to 0.75 on the last point or bounces to
  // 0.25.
  for (const auto& c : cases) {
    TestTrack t(3, c.flags);
    t.track.CurrentPoint = c.point;
    t.track.Timer = c.timer;
    Track_Advance(&t.track);
    EXPECT_EQ(t.track.CurrentPoint, c.wantPoint) << c.what;
    EXPECT_EQ(t.track.Timer, c.wantTimer) << c.what;
    EXPECT_EQ(t.track.Flags & (TrackFlag_Playing | TrackFlag_Reverse), c.wantFlags) << c.what;
  }
}

TEST(TrackAdvance, PlacesTheOwnerAlongTheSegment) {
  TestTrack t(2, TrackFlag_Playing);
  StrategyBlock owner{};
  DynBlock dyn{};
  owner.DynPtr = &dyn;
  t.track.Owner = &owner;
  t.track.CurrentPoint = 1;
  t.track.Timer = ONE_FIXED / 4;
  Track_Advance(&t.track);
  // Segment 1 starts at 1000 and a quarter of its 1000 units is added, giving 1250.
  EXPECT_EQ(dyn.Position.x, 1250);
}

TEST(TrackInterpolation, CatmullRomSplineAtHalfway) {
  TrackPoint p{};
  // The curve runs from the second value to the third, while the outer two just bend it. Halfway
  // it is (-p0 + 9 p1 + 9 p2 - p3) / 16, here (9000 - 3000) / 16 = 375. A straight line would give
  // 500.
  const int32_t xs[4] = {0, 0, 1000, 3000};
  for (int i = 0; i < 4; ++i) p.SplinePositions[i] = {xs[i], 0, -xs[i]};
  Vector out;
  Track_SplinePosition(&p, ONE_FIXED / 2, &out);
  EXPECT_EQ(out.x, 375);
  EXPECT_EQ(out.z, -375);
  Track_SplinePosition(&p, 0, &out);
  EXPECT_EQ(out.x, 0);
  Track_SplinePosition(&p, ONE_FIXED, &out);
  EXPECT_EQ(out.x, 1000);
}

TEST(TrackInterpolation, SlerpHalfwayToAQuarterTurn) {
  // 46341 is 65536 times the cosine of 45 degrees. A quaternion holds half the angle, so this is a
  // quarter turn about y, and halfway along it the half angle is pi / 8.
  const Quat identity = {ONE_FIXED, 0, 0, 0}, quarter = {46341, 0, 46341, 0};
  Quat out;
  Quat_Slerp(&identity, &quarter, &out, ONE_FIXED / 2);
  const double c = std::cos(M_PI / 8) * 65536, s = std::sin(M_PI / 8) * 65536;
  EXPECT_NEAR(out.w, c, 8);
  EXPECT_NEAR(out.y, s, 8);
  EXPECT_NEAR(out.x, 0, 8);
  // The other sign of the end takes the short way too.
  const Quat negated = {-46341, 0, -46341, 0};
  Quat_Slerp(&identity, &negated, &out, ONE_FIXED / 2);
  EXPECT_NEAR(out.w, c, 8);
  EXPECT_NEAR(out.y, s, 8);
  // The stored-angle form agrees.
  TestTrack t(1, 0);
  // The flag has to be cleared and the end set before the spline is prepared, since that call
  // works out the angle that Track_LerpOrientation reads.
  t.track.Flags &= ~TrackFlag_FixedOrientation;
  t.points[0].EndOrientation = quarter;
  Track_PrepareSpline(&t.track);
  Track_LerpOrientation(&t.points[0], ONE_FIXED / 2, &out);
  EXPECT_NEAR(out.w, c, 8);
  EXPECT_NEAR(out.y, s, 8);
}

// A double-precision model of the smooth track's orientation.
struct DQuat {
  // The order matters: Log reaches x, y and z by indexing from x.
  double w, x, y, z;
};
DQuat Mul(const DQuat& a, const DQuat& b) {
  return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}
double Dot(const DQuat& a, const DQuat& b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }
DQuat Neg(const DQuat& q) { return {-q.w, -q.x, -q.y, -q.z}; }
DQuat Slerp(DQuat a, DQuat b, double t) {
  double d = Dot(a, b);
  // q and -q are the same rotation, so a negative dot product means the long way round, and
  // flipping one end takes the short way.
  if (d < 0) b = Neg(b), d = -d;
  double wa = 1 - t, wb = t;
  // Close to parallel the sine in the divisor goes to zero, so plain linear weights are kept and
  // the result is brought back to unit length below.
  if (d < 0.9999) {
    const double th = std::acos(d);
    wa = std::sin((1 - t) * th) / std::sin(th);
    wb = std::sin(t * th) / std::sin(th);
  }
  DQuat r = {wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z};
  const double l = std::sqrt(Dot(r, r));
  return {r.w / l, r.x / l, r.y / l, r.z / l};
}
void Log(const DQuat& q, double v[3]) {
  // Rounding can push w just past 1, where acos gives no number. The result is the rotation axis
  // times half the angle, and zero for no rotation; Exp turns it back.
  const double th = std::acos(std::max(-1.0, std::min(1.0, q.w))), s = std::sin(th);
  for (int i = 0; i < 3; ++i) v[i] = s > 1e-9 ? th * (&q.x)[i] / s : 0;
}
DQuat Exp(const double v[3]) {
  const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l == 0) return {1, 0, 0, 0};
  return {std::cos(l), std::sin(l) * v[0] / l, std::sin(l) * v[1] / l, std::sin(l) * v[2] / l};
}
DQuat AboutY(double radians) { return {std::cos(radians / 2), 0, std::sin(radians / 2), 0}; }
Quat ToFixed(const DQuat& q) {
  return {Fixed(q.w * 65536), Fixed(q.x * 65536), Fixed(q.y * 65536), Fixed(q.z * 65536)};
}

TEST(TrackInterpolation, SmoothOrientationFollowsADoubleModel) {
  // Five angles serve four points, each ending where the next one starts. The steps are uneven on
  // purpose: with equal steps the two logarithms below cancel at the inner points, and the control
  // values would add nothing to the test.
  const double turns[5] = {0, 0.6, 1.1, 1.9, 2.4};  // radians about y, point by point
  TestTrack t(4, TrackFlag_Smooth);
  t.track.Flags &= ~TrackFlag_FixedOrientation;
  std::vector<DQuat> start, end, control;
  for (int i = 0; i < 4; ++i) {
    start.push_back(AboutY(turns[i]));
    end.push_back(AboutY(turns[i + 1]));
    t.points[size_t(i)].StartOrientation = ToFixed(start.back());
    t.points[size_t(i)].EndOrientation = ToFixed(end.back());
  }
  Track_PrepareSpline(&t.track);
  for (int i = 0; i < 4; ++i) {
    // The control orientation leans away from the mean of the steps to both neighbours. At point 1
    // the half angles are 0.25 forwards and -0.3 backwards, so v is 0.0125 and the control lies at
    // 0.625 rad instead of 0.6. Point 0 has no predecessor and uses itself, which makes that step
    // zero.
    const DQuat q = start[size_t(i)], prev = start[size_t(i > 0 ? i - 1 : 0)], inv = {q.w, -q.x, -q.y, -q.z};
    double a[3], b[3];
    Log(Mul(inv, end[size_t(i)]), a);
    Log(Mul(inv, prev), b);
    const double v[3] = {-(a[0] + b[0]) / 4, -(a[1] + b[1]) / 4, -(a[2] + b[2]) / 4};
    control.push_back(Mul(q, Exp(v)));
  }
  for (int i = 0; i < 4; ++i) {
    // The last segment has no following point, so its own end orientation takes the place of the
    // next control.
    const DQuat next = i < 3 ? control[size_t(i + 1)] : end[size_t(i)];
    for (double tt : {0.25, 0.5, 0.8}) {
      // The outer blend weight 2t(1 - t) is zero at both ends of a segment, so the curve still
      // meets the stored orientations there. At t = 0.25 it is 0.375.
      const DQuat want =
          Slerp(Slerp(start[size_t(i)], end[size_t(i)], tt), Slerp(control[size_t(i)], next, tt), 2 * tt * (1 - tt));
      Quat got;
      Track_SlerpOrientation(&t.points[size_t(i)], Fixed(tt * 65536), &got);
      // Either sign of a quaternion is a correct answer, so the model is given the sign of the
      // result. Turns about y leave x and z at zero, which is why w and y are enough.
      const double sign = got.w * want.w + got.y * want.y < 0 ? -1 : 1;
      EXPECT_NEAR(got.w, sign * want.w * 65536, 16) << i << " " << tt;
      EXPECT_NEAR(got.y, sign * want.y * 65536, 16) << i << " " << tt;
    }
  }
}

TEST(TrackSounds, AStartSoundHoldsTheTrackUntilItEnds) {
  TestTrack t(2, 0);
  TrackSound start{};
  start.Handle = -1;
  t.track.StartSound = &start;
  FrameTime = ONE_FIXED / 10;
  Track_Start(&t.track);
  EXPECT_TRUE(t.track.Flags & TrackFlag_StartSoundHolds);
  start.Handle = 7;  // as if the device played it
  // Two frames of 0.1 s pass while the sound plays, and the timer must not move.
  Track_FrameUpdate(&t.track);
  Track_FrameUpdate(&t.track);
  EXPECT_EQ(t.track.Timer, 0);
  start.Handle = -1;  // ended
  // The frame that finds the sound ended also moves the track, so the timer has 0.1 s at once and
  // no frame is lost.
  Track_FrameUpdate(&t.track);
  EXPECT_FALSE(t.track.Flags & TrackFlag_StartSoundHolds);
  EXPECT_EQ(t.track.Timer, ONE_FIXED / 10);
}

// ---- set-up from the level chunks ----

class TrackSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllChunkCreators();
    LevelPool_FreeAll();
    // With a scale of 1 the chunk's coordinates come through unchanged, and the tests can compare
    // them directly.
    WorldScale = 1.0;
    root = std::make_unique<Object_Chunk>(nullptr);
  }
  Object_Track_Chunk2* AddTrack(std::initializer_list<int32_t> durations, int32_t flags) {
    auto* chunk = new Object_Track_Chunk2(root.get());
    int i = 0;
    for (int32_t d : durations) {
      ChunkTrackPoint p;
      p.orient = p.orient2 = ChunkQuat{0, 0, 0, 1};
      // The chunk stores a start and an end position, x at index 0 and 3, where the controller
      // keeps a start and a displacement. Point 1 runs from 100 to 200, hence the displacement of
      // 100.
      p.vectors[0] = 100 * i;
      p.vectors[3] = 100 * (i + 1);
      p.value1 = d;
      chunk->points.push_back(p);
      ++i;
    }
    chunk->flags = flags;
    return chunk;
  }
  std::unique_ptr<Object_Chunk> root;
};

TEST_F(TrackSetup, ReadsFlagsAndRepairsDurations) {
  // Durations of 0 and -5 both become 1, the smallest positive fixed-point step, while a proper
  // duration is kept.
  AddTrack({0, -5, ONE_FIXED}, 1 | (2 << 8) | (8 << 8));
  TrackController* track = SetupTrackController(root.get());
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->NumPoints, 3);
  EXPECT_EQ(track->Points[0].Duration, 1);
  EXPECT_EQ(track->Points[1].Duration, 1);
  EXPECT_EQ(track->Points[2].Duration, ONE_FIXED);
  EXPECT_EQ(track->Points[1].Displacement.x, 100);
  // Identity orientations differ from the first stored value: orientation is interpolated.
  EXPECT_EQ(track->Flags, uint32_t(TrackFlag_Loop | TrackFlag_Playing | TrackFlag_Smooth | TrackFlag_PlayingAtSetup));
  // Zero-length segments neither hang nor divide by zero.
  track->Timer = 40 * ONE_FIXED;
  Track_Advance(track);
  EXPECT_GE(track->Timer, 0);
  EXPECT_LE(track->Timer, track->Points[track->CurrentPoint].Duration);
}

TEST_F(TrackSetup, NoChunkOrNoPointsGivesNoController) {
  EXPECT_EQ(SetupTrackController(root.get()), nullptr);
  // A chunk without points is a case apart from having no chunk, and gives no controller either.
  AddTrack({}, 0);
  EXPECT_EQ(SetupTrackController(root.get()), nullptr);
}

TEST_F(TrackSetup, ASoundNameLeavingTheSoundFolderLoadsNothing) {
  for (const char* name : {"..\\..\\secret.wav", "/etc/passwd", "c:\\x.wav", "a/../../b.wav"}) {
    auto* s = new Object_Track_Sound_Chunk(root.get());
    s->values[0] = 1;
    s->sound_name = name;
  }
  TrackSound *start = nullptr, *loop = nullptr, *end = nullptr;
  SetupTrackSounds(root.get(), &start, &loop, &end);
  EXPECT_EQ(start, nullptr);
}

// ---- the track object ----

class TrackObjects : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    Sent.clear();
    BehaviourTable[60].Request = [](StrategyBlock*, BehaviourRequest r, StrategyBlock*) { Sent.push_back(r); };
  }
  void TearDown() override {
    // Puts back the type 60 request hook that SetUp replaced, so that it does not reach other
    // tests. The network mode is reset for the same reason.
    BehaviourTable_Reset();
    Kez.NetworkMode = 0;
    ObjectWorld::TearDown();  // destroys the object while its track lives
  }
  // A track object on a test track, with a request list at each point
  // 0..n sending (point << 1) | 1 both ways.
  StrategyBlock* Make(int n, uint32_t flags) {
    t = std::make_unique<TestTrack>(n, flags);
    StrategyBlock* target = MakeObject(60);
    std::memcpy(target->Name.bytes, "target01", 8);
    // Both vectors get their full size before the loop, because each list keeps the address of its
    // request and a later resize could move it.
    requests.resize(size_t(n + 1));
    lists.resize(size_t(n + 1));
    // A track of n segments has n + 1 points to pass, the end of the last one included.
    for (int i = 0; i <= n; ++i) {
      requests[size_t(i)] = {target->Name, 3, (i << 1) | 1};
      lists[size_t(i)] = {i, 1, &requests[size_t(i)]};
    }
    TrackObjectTemplate tt{};
    std::memcpy(tt.OwnName.bytes, "trackob1", 8);
    tt.ShapeIndex = -1;
    tt.Track = &t->track;
    tt.NumPointRequestLists = n + 1;
    tt.PointRequestLists = lists.data();
    tt.Strength = 21;
    StrategyBlock* sb = MakeObject(54);
    // The set-up function is called directly here, so its result has to be stored by hand before
    // the targets are resolved. The target object already has its name by then.
    sb->DataPtr = TrackObject_Init(sb, &tt);
    TrackObject_ResolveTargets(sb);
    return sb;
  }
  static std::vector<int32_t> Sent;
  std::unique_ptr<TestTrack> t;
  std::vector<TrackPointRequestListTemplate> lists;
  std::vector<TrackPointRequestTemplate> requests;
  TrackSound sounds[3] = {};
};
std::vector<int32_t> TrackObjects::Sent;

TEST_F(TrackObjects, AWrapSendsEveryPassedPointInOrder) {
  StrategyBlock* sb = Make(4, TrackFlag_Playing | TrackFlag_Loop);
  // The track stands at 2.6 and moves 2.5 to 5.1, which on four segments is 1.1 after the wrap. It
  // passes points 3 and 4, then 0 and 1, and (point << 1) | 1 makes these 7, 9, 1 and 3.
  t->track.CurrentPoint = 2;
  t->track.Timer = 6 * ONE_FIXED / 10;
  FrameTime = 5 * ONE_FIXED / 2;
  TrackObject_Update(sb);
  EXPECT_EQ(t->track.CurrentPoint, 1);
  EXPECT_EQ(Sent, (std::vector<int32_t>{7, 9, 1, 3}));
}

TEST_F(TrackObjects, RunningBackwardsSendsBackwardRequestsAndStopsAtTheStart) {
  StrategyBlock* again = Make(3, TrackFlag_Playing | TrackFlag_Reverse);
  auto* data = static_cast<TrackObjectData*>(again->DataPtr);
  for (int i = 0; i < data->NumPointRequestLists; ++i) data->PointRequestLists[i].Entries[0].Flags = 2 | 4;  // backwards, inverted
  // From 1.5 a move of 2.0 backwards would go past the start, so the track stops at 0. The
  // inverted requests arrive as 0 for both points, so the list proves how many were sent but not
  // from which point.
  t->track.CurrentPoint = 1;
  t->track.Timer = ONE_FIXED / 2;
  FrameTime = 2 * ONE_FIXED;
  TrackObject_Update(again);
  EXPECT_FALSE(t->track.Flags & TrackFlag_Playing);
  // Point 1 then point 0 on the way, then point 0 again for stopping at the start.
  EXPECT_EQ(Sent, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(TrackObject_GetState(again), 1);
}

TEST_F(TrackObjects, AStateMessageWithinFiveSecondsOfARequestIsIgnored) {
  StrategyBlock* sb = Make(2, 0);
  auto* data = static_cast<TrackObjectData*>(sb->DataPtr);
  Kez.NetworkMode = 1;
  TrackObject_Request(sb, 0, nullptr);  // stop
  // Each update now counts one second. The first leaves four seconds of the hold, so the state
  // message is dropped; after five more the hold is over and the same message is taken.
  UnscaledFrameTime = ONE_FIXED;
  TrackObject_Update(sb);
  TrackObject_SetState(sb, 0);
  EXPECT_EQ(data->RequestedState, TrackRequest_None);
  for (int i = 0; i < 5; ++i) TrackObject_Update(sb);
  TrackObject_SetState(sb, 0);
  EXPECT_EQ(data->RequestedState, TrackRequest_StartForwards);
}

TEST_F(TrackObjects, SaveRoundTripsByteForByteAndRejectsAPointOutsideTheTrack) {
  StrategyBlock* sb = Make(3, TrackFlag_Playing | TrackFlag_Bounce);
  // No sound is playing, so the flags and the remaining time set below are plain data that has to
  // survive the round trip.
  for (TrackSound& s : sounds) s.Handle = -1;
  t->track.StartSound = &sounds[0];
  t->track.LoopSound = &sounds[1];
  t->track.EndSound = &sounds[2];
  sounds[1].Flags = TrackSoundFlag_Sounding | TrackSoundFlag_Looping;
  sounds[1].Remaining = 12345;
  t->track.CurrentPoint = 2;
  t->track.Timer = ONE_FIXED / 3;
  t->track.Speed = 777;
  SaveBuffer_Empty();
  TrackObject_Save(sb);
  const std::vector<uint8_t> first(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());
  ASSERT_GE(first.size(), size_t(TrackObjectSaveBlockBytes + TrackSaveBlockBytes));
  EXPECT_EQ(first[4], TrackObjectSaveBlockBytes);
  EXPECT_EQ(first[TrackObjectSaveBlockBytes], 3);

  // The saved values are wiped first, so that equal bytes in the second save can come just from
  // the load.
  t->track.CurrentPoint = 0;
  t->track.Timer = 0;
  t->track.Speed = 0;
  sounds[1].Flags = 0;
  // The object's load takes the track's sub-block from the load buffer, which therefore starts
  // behind the object's own block.
  SaveLoad_SetBuffer(first.data() + TrackObjectSaveBlockBytes, first.size() - TrackObjectSaveBlockBytes);
  TrackObject_Load(first.data());
  SaveBuffer_Empty();
  TrackObject_Save(sb);
  const std::vector<uint8_t> second(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());
  EXPECT_EQ(first, second);

  // A sub-block naming point 3 of three is ignored.
  std::vector<uint8_t> bad(first.begin() + TrackObjectSaveBlockBytes,
                           first.begin() + TrackObjectSaveBlockBytes + TrackSaveBlockBytes);
  // Byte 16 holds the current point, and three segments allow 0 to 2. The track is put on point 1,
  // which is neither this value nor the saved 2, so any write would show.
  bad[16] = 3;
  t->track.CurrentPoint = 1;
  Track_LoadBlock(bad.data(), &t->track);
  EXPECT_EQ(t->track.CurrentPoint, 1);
  // A block of another size is ignored.
  bad[16] = 0;
  bad[4] = 40;
  Track_LoadBlock(bad.data(), &t->track);
  EXPECT_EQ(t->track.CurrentPoint, 1);
}

}  // namespace
