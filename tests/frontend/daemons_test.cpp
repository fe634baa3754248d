// Daemons: the capped real-time step, homing, pulsing and periodic
// triggers, and the walk of the active list while daemons come and go.
#include "frontend/daemons.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/frametimer.h"

namespace {

// Gives 16.16 fixed point, cut off toward zero: 0.3 becomes 19660, not 19660.8. The tests also use
// it for positions and values, not only for times.
constexpr Fixed Seconds(double s) { return static_cast<Fixed>(s * 65536); }

class Daemons : public ::testing::Test {
 protected:
  // The active list is shared by the whole program, so a daemon left over from elsewhere would be
  // moved along with the test's own. A fatal check here keeps the test body from running at all.
  void SetUp() override { ASSERT_EQ(Daemon::ActiveCount(), 0); }
  // A test's local daemons are destroyed before this runs, so the count also checks that
  // destruction takes a daemon off the list, even one that was still active.
  void TearDown() override {
    UnscaledFrameTime = 0;
    ::TimeScale = ONE_FIXED;
    EXPECT_EQ(Daemon::ActiveCount(), 0);
  }
  // Every frame gets the same unscaled time, which stays set afterwards until the next call or
  // TearDown.
  static void Frames(int n, Fixed step) {
    UnscaledFrameTime = step;
    for (int i = 0; i < n; ++i) Daemon::Maintain();
  }
};

// Notes its visits; runs a deed on its first visit.
std::vector<std::string> Visits;
class Probe : public Daemon {
 public:
  explicit Probe(std::string name) : Daemon(true), name_(std::move(name)) {}
  void Activity() override {
    Visits.push_back(name_);
    // The deed is moved out of the member before it runs, because it may delete this very Probe;
    // the running function then lives in a temporary and not in the freed object. Emptying the
    // member also limits it to one run.
    if (deed) std::exchange(deed, nullptr)();
  }
  std::function<void()> deed;

 private:
  std::string name_;
};

class CountingTrigger : public PulsingTriggerDaemon {
 public:
  using PulsingTriggerDaemon::PulsingTriggerDaemon;
  void Triggered() override { ++fired; }
  int fired = 0;
};

TEST_F(Daemons, AFrameMovesEveryDaemonByAtMostHalfASecondOfRealTime) {
  AcyclicFixedSpeedHoming toTen(0, 10, ONE_FIXED);
  CyclicPulsingCoordinate pulse(0, 10, ONE_FIXED, true);
  // A full second is cut to half a second, so at one unit a second both daemons reach 0.5.
  Frames(1, Seconds(1));
  EXPECT_EQ(Daemon::Step, Seconds(0.5));
  EXPECT_EQ(toTen.ValueFixP(), Seconds(0.5));
  EXPECT_EQ(pulse.ValueFixP(), Seconds(0.5));
  // The game's clock running at a quarter changes nothing.
  ::TimeScale = ONE_FIXED / 4;
  // A quarter second is under the cap and counts in full, from 0.5 to 0.75. Scaled by the game's
  // clock it would have added only 0.0625.
  Frames(1, Seconds(0.25));
  EXPECT_EQ(toTen.ValueFixP(), Seconds(0.75));
  EXPECT_EQ(pulse.ValueFixP(), Seconds(0.75));
}

TEST_F(Daemons, HomingCoversTheDistanceInAQuarterSecondThenLeavesTheList) {
  AcyclicHomingCoordinate scroll(-340, 0);
  EXPECT_TRUE(scroll.IsActive());
  // Eight frames of 1/64 s are half of the quarter second, so half of the 340 is covered. The
  // sixteenth frame arrives, and only then does the daemon leave the list.
  Frames(8, Seconds(1.0 / 64));
  EXPECT_EQ(scroll.Value(), -170);
  Frames(7, Seconds(1.0 / 64));
  EXPECT_TRUE(scroll.IsActive());
  Frames(1, Seconds(1.0 / 64));
  EXPECT_EQ(scroll.Value(), 0);
  EXPECT_EQ(scroll.Velocity(), 0);
  EXPECT_FALSE(scroll.IsActive());
  // A new target is again a quarter second away, from where it stands.
  scroll.SetTarget(-17);
  // Half of the new quarter second covers half of the 17, which gives -8.5.
  Frames(1, Seconds(0.125));
  EXPECT_EQ(scroll.ValueFixP(), Seconds(-8.5));
  Frames(1, Seconds(0.125));
  EXPECT_EQ(scroll.Value(), -17);
  EXPECT_FALSE(scroll.IsActive());
  scroll.SetTarget(-17);  // already there: stays out of the list
  EXPECT_FALSE(scroll.IsActive());
}

TEST_F(Daemons, CyclicPulsingReflectsAtBothEnds) {
  // At 4 units a second a frame of 1/16 s moves it by 0.25: up to 1 after four frames, back to 0
  // after eight, then rising again.
  CyclicPulsingCoordinate flash(0, 1, 4 * ONE_FIXED, true);
  const struct {
    int frames;
    Fixed value;
  } steps[] = {{2, Seconds(0.5)}, {2, Seconds(1)}, {2, Seconds(0.5)}, {2, 0}, {1, Seconds(0.25)}};
  int frame = 0;
  for (const auto& s : steps) {
    Frames(s.frames, Seconds(1.0 / 16));
    frame += s.frames;
    EXPECT_EQ(flash.ValueFixP(), s.value) << "after frame " << frame;
  }
  // Passing an end within a frame comes back by the overshoot.
  CyclicPulsingCoordinate wide(0, 1, 4 * ONE_FIXED, true);
  flash.Stop();
  Frames(1, Seconds(0.3));
  // The step covers 78640, which is 13104 past the end at 65536, so it comes back to 52432 and is
  // now falling.
  EXPECT_EQ(wide.ValueFixP(), ONE_FIXED - (4 * Seconds(0.3) - ONE_FIXED));
  EXPECT_LT(wide.Velocity(), 0);
  wide.Stop();
}

TEST_F(Daemons, FixedSpeedHomingStopsOnItsTargetEitherWay) {
  AcyclicFixedSpeedHoming fade(0, 0, ONE_FIXED * 3 / 4);
  EXPECT_FALSE(fade.IsActive());
  fade.SetTarget_FixP(ONE_FIXED);
  // Each frame adds about 0.075, so thirteen reach about 0.975. The fourteenth would pass 1 and
  // has to stop exactly on it.
  Frames(13, Seconds(0.1));
  EXPECT_LT(fade.ValueFixP(), ONE_FIXED);
  Frames(1, Seconds(0.1));
  EXPECT_EQ(fade.ValueFixP(), ONE_FIXED);
  EXPECT_EQ(fade.Value(), 1);
  EXPECT_FALSE(fade.IsActive());
  fade.SetTarget_FixP(0);
  Frames(1, Seconds(0.5));
  // Half a second at three quarters of a unit a second is 0.375, now downward.
  EXPECT_EQ(fade.ValueFixP(), ONE_FIXED - Seconds(0.375));
  // The setters move it without starting or stopping it.
  fade.SetValue(1);
  EXPECT_TRUE(fade.IsActive());
  EXPECT_EQ(fade.ValueFixP(), ONE_FIXED);
  fade.Stop();
  fade.SetValueFixP(Seconds(-0.5));
  EXPECT_FALSE(fade.IsActive());
  EXPECT_EQ(fade.Value(), 0);  // rounded toward zero
}

TEST_F(Daemons, APeriodicTriggerFiresOncePerPeriodAndHandsOnTheRestOfTheStep) {
  CountingTrigger fiveSeconds(true, Seconds(5));
  // Nine half-second frames make 4.5 s, just short of the period; the tenth completes it.
  Frames(9, Seconds(0.5));
  EXPECT_EQ(fiveSeconds.fired, 0);
  Frames(1, Seconds(0.5));
  EXPECT_EQ(fiveSeconds.fired, 1);
  fiveSeconds.Stop();

  // Visited first (linked last), the trigger leaves 0.3 s of a 0.5-s step
  // for the daemon after it.
  AcyclicFixedSpeedHoming after(0, 100, ONE_FIXED);
  CountingTrigger trigger(true, Seconds(1));
  trigger.SetCountdown(Seconds(0.2));
  Frames(1, Seconds(0.5));
  EXPECT_EQ(trigger.fired, 1);
  // The trigger fires 0.2 s into the step, and the remaining 0.3 s already counts against the next
  // period, leaving 0.7 s. The difference is written out because it is 19661, while Seconds(0.3)
  // is cut to 19660.
  EXPECT_EQ(trigger.Countdown(), Seconds(1) - (Seconds(0.5) - Seconds(0.2)));
  EXPECT_EQ(after.ValueFixP(), Seconds(0.5) - Seconds(0.2));
  trigger.Stop();
  after.Stop();
}

TEST_F(Daemons, ATriggerWithoutAPeriodFiresOnceAndStops) {
  for (Fixed period : {0, -ONE_FIXED}) {
    CountingTrigger trigger(true, period);
    Frames(1, Seconds(0.1));
    EXPECT_EQ(trigger.fired, 1) << period;
    // A trigger with no period uses up none of the step, so daemons visited after it would still
    // get the full 0.1 s.
    EXPECT_EQ(Daemon::Step, Seconds(0.1)) << period;
    EXPECT_FALSE(trigger.IsActive()) << period;
    Frames(1, Seconds(0.1));
    EXPECT_EQ(trigger.fired, 1) << period;
  }
}

TEST_F(Daemons, TheWalkSurvivesDaemonsLeavingAndComingDuringIt) {
  // Linked at the head, so visited newest first: d, c, b, a.
  struct Case {
    const char* what;
    std::vector<std::string> firstFrame, secondFrame;
  };
  // The text names the case in failure messages and also selects the deed below, so the two must
  // match letter for letter.
  const Case cases[] = {
      {"c deletes itself", {"d", "c", "b", "a"}, {"d", "b", "a"}},
      {"c deletes b, the next", {"d", "c", "a"}, {"d", "c", "a"}},
      {"c stops a", {"d", "c", "b"}, {"d", "c", "b"}},
      {"c starts e", {"d", "c", "b", "a"}, {"e", "d", "c", "b", "a"}},
      {"c stops and starts itself", {"d", "c", "b", "a"}, {"c", "d", "b", "a"}},
  };
  for (const Case& k : cases) {
    auto a = std::make_unique<Probe>("a");
    auto b = std::make_unique<Probe>("b");
    auto c = std::make_unique<Probe>("c");
    auto d = std::make_unique<Probe>("d");
    std::unique_ptr<Probe> e;
    const std::string what = k.what;
    if (what == "c deletes itself") c->deed = [&] { c.reset(); };
    // The neighbour due next is freed in the middle of the walk, so a walk that had noted b before
    // visiting c would step onto a deleted object.
    if (what == "c deletes b, the next") c->deed = [&] { b.reset(); };
    if (what == "c stops a") c->deed = [&] { a->Stop(); };
    // The new daemon is linked ahead of d, which the walk has already passed, so e waits until the
    // second frame.
    if (what == "c starts e") c->deed = [&] { e = std::make_unique<Probe>("e"); };
    // Starting again moves c to the head, behind the walk. It must not be visited twice in this
    // frame, and the visit to b must not be lost with its old place; in the next frame c comes
    // first.
    if (what == "c stops and starts itself") c->deed = [&] {
      c->Stop();
      c->Start();
    };
    Visits.clear();
    Frames(1, Seconds(0.01));
    EXPECT_EQ(Visits, k.firstFrame) << k.what;
    Visits.clear();
    Frames(1, Seconds(0.01));
    EXPECT_EQ(Visits, k.secondFrame) << k.what;
  }
}

}  // namespace
