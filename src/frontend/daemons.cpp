/*
 * Advances timed values and periodic triggers once per frame through one doubly linked list of
 * running daemons. Maintain works out the shared Step and calls Activity down the list;
 * coordinates move by velocity times Step, and the homing ones unlink themselves on arrival. A
 * pulsing trigger takes time out of Step itself, so list order matters to the daemons behind it. A
 * coordinate's integer and Fixed forms have to change together.
 */
#include "frontend/daemons.h"

#include <cstdlib>

#include "platform/frametimer.h"

Fixed Daemon::Step;
Fixed Daemon::TimeScale = ONE_FIXED;
Daemon* Daemon::head;
Daemon* Daemon::walkCursor;
Daemon* Daemon::current;

namespace {

constexpr Fixed MaxStep = ONE_FIXED / 2;

// velocity x step, both Fixed.
Fixed Move(Fixed velocity, Fixed step) { return static_cast<Fixed>(int64_t{velocity} * step / ONE_FIXED); }

// Compares sizes only, so the move must already point at the target. The distance is 64-bit
// because the difference of two Fixed values can need 33 bits.
bool Covers(Fixed move, int64_t distance) { return std::llabs(move) >= std::llabs(distance); }

}  // namespace

// ------------------------------------------------------------ the list

Daemon::Daemon(bool activeFlag) : active(0) {
  if (activeFlag) SetActive(true);
}

Daemon::~Daemon() {
  SetActive(false);
  if (current == this) current = nullptr;
}

void Daemon::SetActive(bool on) {
  // Both branches test the flag, so starting a running daemon or stopping an idle one changes
  // nothing, and a running one keeps its place in the list.
  if (on && !active) {
    prev = nullptr;
    next = head;
    if (head) head->prev = this;
    head = this;
    active = 1;
  } else if (!on && active) {
    if (walkCursor == this) walkCursor = next;
    if (prev)
      prev->next = next;
    else
      head = next;
    if (next) next->prev = prev;
    next = prev = nullptr;
    active = 0;
  }
}

int Daemon::ActiveCount() {
  int n = 0;
  for (const Daemon* d = head; d; d = d->next) ++n;
  return n;
}

void Daemon::Maintain() {
  // The product stays in 64 bits until it is capped, so a long frame cannot wrap: two seconds at
  // scale 1.0 give a Step of 0.5.
  const int64_t step = int64_t{TimeScale} * UnscaledFrameTime / ONE_FIXED;
  Step = static_cast<Fixed>(step > MaxStep ? MaxStep : step);
  // The cursor is fixed before each daemon runs, and moved on by Stop when it
  // names the daemon being unlinked, so any daemon may go during the walk.
  for (Daemon* d = head; d; d = walkCursor) {
    walkCursor = d->next;
    current = d;
    d->Activity();
  }
  // A nested Maintain would leave this null and end the outer walk early, so no Activity may call
  // it.
  walkCursor = nullptr;
  current = nullptr;
}

// --------------------------------------------------------- coordinates

void CoordinateWithVelocity::SetValue(int v) {
  value = v;
  valueFixP = v * ONE_FIXED;
}

void CoordinateWithVelocity::SetValueFixP(Fixed f) {
  valueFixP = f;
  value = f / ONE_FIXED;
}

PulsingCoordinate::PulsingCoordinate(int minimumValue, int maximumValue, Fixed velocityFixP, bool activeFlag)
    : CoordinateWithVelocity(activeFlag),
      minimum(minimumValue),
      maximum(maximumValue),
      minimumFixP(minimumValue * ONE_FIXED),
      maximumFixP(maximumValue * ONE_FIXED) {
  velocity = velocityFixP;
}

CyclicPulsingCoordinate::CyclicPulsingCoordinate(int minimumValue, int maximumValue, Fixed velocityFixP,
                                                 bool activeFlag)
    : PulsingCoordinate(minimumValue, maximumValue, velocityFixP, activeFlag) {
  SetValue(minimumValue);
}

void CyclicPulsingCoordinate::Activity() {
  valueFixP += Move(velocity, Step);
  value = valueFixP / ONE_FIXED;
  const Fixed end = risingToMaximum ? maximumFixP : minimumFixP;
  const Fixed d = end - valueFixP;
  // Past the end, d has the opposite sign to velocity, and end + d mirrors the overshoot: with a
  // maximum of 10, a value of 10.25 gives d = -0.25 and becomes 9.75.
  if ((velocity > 0 && d < 0) || (velocity < 0 && d > 0)) {
    SetValueFixP(end + d);
    risingToMaximum = !risingToMaximum;
    velocity = -velocity;
  }
}

void HomingCoordinate::SetValue(int v) {
  CoordinateWithVelocity::SetValue(v);
  SetActive(value != target);
}

void HomingCoordinate::SetValueFixP(Fixed f) {
  CoordinateWithVelocity::SetValueFixP(f);
  SetActive(value != target);
}

AcyclicHomingCoordinate::AcyclicHomingCoordinate(int start, int targetValue) : HomingCoordinate(start != targetValue) {
  value = start;
  valueFixP = start * ONE_FIXED;
  velocity = 0;
  target = targetValue;
  targetFixP = targetValue * ONE_FIXED;
  speed = (targetValue - start) * ONE_FIXED * 4;
}

void AcyclicHomingCoordinate::SetTarget(int t) {
  target = t;
  targetFixP = t * ONE_FIXED;
  // Four times the distance a second: there in a quarter second.
  speed = Fixed_Div(targetFixP - valueFixP, ONE_FIXED / 4);
  SetActive(t != value);
}

void AcyclicHomingCoordinate::Activity() {
  velocity = speed;
  // From 0 to 100 the speed is 400 a second: steps of 0.1 reach 40 and 80, and the third, with 20
  // left against a move of 40, lands exactly on 100.
  const Fixed move = Move(speed, Step);
  if (Covers(move, int64_t{targetFixP} - valueFixP)) {
    SetValue(target);
    velocity = 0;
    Stop();
    return;
  }
  valueFixP += move;
  value = valueFixP / ONE_FIXED;
}

AcyclicFixedSpeedHoming::AcyclicFixedSpeedHoming(int start, int targetValue, Fixed speedFixP)
    : CoordinateWithVelocity(start != targetValue),
      target(targetValue),
      targetFixP(targetValue * ONE_FIXED),
      speed(speedFixP) {
  value = start;
  valueFixP = start * ONE_FIXED;
  velocity = targetValue > start ? speedFixP : -speedFixP;
}

void AcyclicFixedSpeedHoming::SetTarget_FixP(Fixed f) {
  target = f / ONE_FIXED;
  targetFixP = f;
  // The direction is chosen anew from the present value, so a target changed half way turns the
  // movement round without a jump.
  velocity = valueFixP < f ? speed : -speed;
  SetActive(f != valueFixP);
}

void AcyclicFixedSpeedHoming::Activity() {
  const Fixed move = Move(velocity, Step);
  if (Covers(move, int64_t{targetFixP} - valueFixP)) {
    SetValueFixP(targetFixP);
    velocity = 0;
    Stop();
    return;
  }
  valueFixP += move;
  value = valueFixP / ONE_FIXED;
}

// ------------------------------------------------------------ triggers

PulsingTriggerDaemon::PulsingTriggerDaemon(bool activeFlag, Fixed periodFixP)
    : TriggerDaemon(activeFlag), period(periodFixP), countdown(periodFixP) {}

void PulsingTriggerDaemon::Activity() {
  if (Step <= 0) return;
  // With a period of 1.0, a countdown of 0.25 and a Step of 0.5, it fires once, leaves 0.25 in
  // Step for later daemons and ends with a countdown of 0.75.
  while (Step >= countdown) {
    // A countdown already past (set below zero) is due now and takes nothing.
    if (countdown > 0) Step -= countdown;
    // Reloaded before the call, so a countdown set inside Triggered is the one that stands.
    countdown = period;
    Triggered();
    // A period of nothing would fire for ever within the one frame.
    if (period <= 0) {
      Stop();
      return;
    }
    if (Step <= 0) return;
  }
  countdown -= Step;
}
