#pragma once
// Daemons: small objects that change a value over time (fades, scrolls,
// flashes, time-outs), advanced together once per game frame.
//
// Every running daemon is linked into one active list, threaded through the
// daemons themselves; a daemon becoming active goes to the head. The walk of
// Daemon::Maintain survives any daemon stopping or deleting itself or
// another one on the way, and daemons linked during the walk first move in
// the next frame. Values are signed 32-bit; a Fixed value has 16 fractional
// bits.
#include <cstdint>

#include "win95/fixed.h"

class Daemon {
 public:
  // Linked at the head of the active list when active.
  explicit Daemon(bool active);
  virtual void Activity() = 0;
  // Unlinks an active daemon; the walk goes on past it.
  virtual ~Daemon();
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  void SetActive(bool active);
  void Start() { SetActive(true); }
  void Stop() { SetActive(false); }
  bool IsActive() const { return active != 0; }

  // Advances every active daemon by the frame's step: the real (unscaled)
  // frame time, capped at half a second. Once per game frame.
  static void Maintain();

  // The frame's step in Fixed seconds (a periodic trigger may lower it for
  // the daemons after it), and the scale of real time (1.0).
  static Fixed Step;
  static Fixed TimeScale;
  // The active list's head and length (tests, benchmarks).
  static Daemon* Head() { return head; }
  static int ActiveCount();
  Daemon* NextActive() const { return next; }

 private:
  uint8_t active;
  Daemon* next = nullptr;
  Daemon* prev = nullptr;

  static Daemon* head;
  // The daemon the walk visits next, and the one it is advancing.
  static Daemon* walkCursor;
  static Daemon* current;
};

// A daemon with an integer value its owner reads.
class CoordinateWithStrategy : public Daemon {
 public:
  using Daemon::Daemon;
  virtual void SetValue(int v) { value = v; }
  int Value() const { return value; }

 protected:
  int value = 0;
};

// A value kept in Fixed too, moving at a velocity (Fixed units a second).
// The plain setters set both forms and neither start nor stop the daemon.
class CoordinateWithVelocity : public CoordinateWithStrategy {
 public:
  using CoordinateWithStrategy::CoordinateWithStrategy;
  void SetValue(int v) override;
  // The integer value follows, rounded toward zero.
  virtual void SetValueFixP(Fixed f);
  Fixed ValueFixP() const { return valueFixP; }
  Fixed Velocity() const { return velocity; }

 protected:
  Fixed velocity = 0;
  Fixed valueFixP = 0;
};

// A value between a minimum and a maximum.
class PulsingCoordinate : public CoordinateWithVelocity {
 public:
  PulsingCoordinate(int minimum, int maximum, Fixed velocity, bool active);

 protected:
  int minimum, maximum;
  Fixed minimumFixP, maximumFixP;
};

// Runs from the minimum to the maximum and back, reflected at each end.
class CyclicPulsingCoordinate : public PulsingCoordinate {
 public:
  // Starts at the minimum heading for the maximum.
  CyclicPulsingCoordinate(int minimum, int maximum, Fixed velocity, bool active);
  void Activity() override;

 private:
  bool risingToMaximum = true;
};

// A value homing on a target; the setters make it active exactly when the
// value is not on the target.
class HomingCoordinate : public CoordinateWithVelocity {
 public:
  using CoordinateWithVelocity::CoordinateWithVelocity;
  void SetValue(int v) override;
  void SetValueFixP(Fixed f) override;
  int Target() const { return target; }

 protected:
  int target = 0;
  Fixed targetFixP = 0;
  Fixed speed = 0;
};

// Covers the distance to its target in a quarter second.
class AcyclicHomingCoordinate : public HomingCoordinate {
 public:
  AcyclicHomingCoordinate(int start, int target);
  void SetTarget(int t);
  void Activity() override;
};

// Homes on its target at a fixed speed (Fixed units a second).
class AcyclicFixedSpeedHoming : public CoordinateWithVelocity {
 public:
  AcyclicFixedSpeedHoming(int start, int target, Fixed speed);
  void SetTarget_FixP(Fixed f);
  void Activity() override;
  Fixed TargetFixP() const { return targetFixP; }

 private:
  int target;
  Fixed targetFixP;
  Fixed speed;
};

class TriggerDaemon : public Daemon {
 public:
  using Daemon::Daemon;
  virtual void Triggered() = 0;
};

// Fires once for every period (Fixed seconds) of real time that passes.
// A firing hands the rest of the frame's step on, so the daemons after it
// in the walk advance only by what is left. A period of zero or below
// fires once and stops.
class PulsingTriggerDaemon : public TriggerDaemon {
 public:
  PulsingTriggerDaemon(bool active, Fixed period);
  void Activity() override;
  void SetCountdown(Fixed countdown) { this->countdown = countdown; }
  Fixed Countdown() const { return countdown; }
  Fixed Period() const { return period; }

 private:
  Fixed period;
  Fixed countdown;
};
