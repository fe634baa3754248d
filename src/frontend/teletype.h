#pragma once
// The text report: the block of message lines that drops down from the top
// of the screen. Every printed message is word-wrapped to the 300-pixel
// column; each line is typed out by a teletype gadget, with a typing sound
// and a block cursor, while later lines wait their turn. Each typed line
// stays for the message period, after which the block scrolls up by a line;
// once the last line has stayed that long the whole block goes. While the
// console is open the whole block of 20 lines stays in view.
#include <cstdint>

#include "frontend/daemons.h"
#include "frontend/gadgets.h"
#include "win95/list_template.h"

class TeletypeGadget;
class TextReportGadget;

// Reveals its line at 12288 pixels a second of real time.
class TeletypeDaemon : public Daemon {
 public:
  TeletypeDaemon(TeletypeGadget* gadget, Fixed width);
  // Halts a typing sound still playing.
  ~TeletypeDaemon() override;
  void Activity() override;

  TeletypeGadget* gadget;
  bool finished = false;
  Fixed width;         // the line's width, Fixed pixels
  Fixed revealed = 0;  // Fixed pixels
  int32_t soundHandle = -1;
};

// One line of a report, typed out.
class TeletypeGadget : public Gadget {
 public:
  // Holds a reference to the line and starts its typing (and sound).
  TeletypeGadget(TextReportGadget* report, SCString* line);
  ~TeletypeGadget() override;
  void Render(const ScreenPos& position, const ScreenRect& clip, int alpha) override;

  TextReportGadget* Report() const { return report; }
  const SCString* Line() const { return line; }
  bool Finished() const { return daemon->finished; }
  // The revealed width in whole pixels.
  int Revealed() const { return daemon->revealed >> 16; }
  const TeletypeDaemon& Typing() const { return *daemon; }

 private:
  TextReportGadget* report;
  SCString* line;
  TeletypeDaemon* daemon;
};

// The report's top y: hidden above the screen at the start.
class TextReportDaemon_Scroll : public AcyclicHomingCoordinate {
 public:
  using AcyclicHomingCoordinate::AcyclicHomingCoordinate;
};

// Hides the whole block once the last line has stayed the message period.
class TextReportDaemon_Disappear : public PulsingTriggerDaemon {
 public:
  TextReportDaemon_Disappear(TextReportGadget* report, Fixed period);
  void Triggered() override;

 private:
  TextReportGadget* report;
};

// The flashing of the final cursor (0..1, four times a second).
class CheesyDaemon_Flash : public CyclicPulsingCoordinate {
 public:
  using CyclicPulsingCoordinate::CyclicPulsingCoordinate;
};

// The final cursor shows while this is above zero.
class CheesyDaemon_Lifetime : public AcyclicFixedSpeedHoming {
 public:
  using AcyclicFixedSpeedHoming::AcyclicFixedSpeedHoming;
};

class TextReportGadget : public Gadget {
 public:
  TextReportGadget();
  // Its lines, daemons and timers go, typing sounds are halted and the
  // shared visible count is reset.
  ~TextReportGadget() override;
  void Render(const ScreenPos& origin, const ScreenRect& clip, int alpha) override;

  // Every printed text comes here.
  void AddMessage(SCString* message);
  // A teletype has revealed its whole line.
  void LineFinished();
  // Runs the line timers down; before each drawing.
  void TrimLines();
  ScreenPos Origin(const ScreenRect& clip) const;
  ScreenPos Size() const;
  // Holds the whole block in view (every frame while the console is open).
  void ShowNow();
  // Hides the block and forgets the line timers (the console closes); the
  // shown lines stay for the next opening.
  void ForgetLines();
  // Drops the lines still waiting to be typed.
  void ReleasePendingLines();

  int PendingCount() const { return pendingLines.Count(); }
  int ShownCount() const { return shownLines.Count(); }
  const TeletypeGadget* Shown(int index) const { return shownLines.At(index); }
  int TimerCount() const { return lineTimers.Count(); }
  Fixed Timer(int index) const { return lineTimers.At(index); }
  const TextReportDaemon_Scroll& Scroll() const { return *scroll; }
  const TextReportDaemon_Disappear& Disappear() const { return *disappear; }
  const CheesyDaemon_Lifetime& Lifetime() const { return *lifetime; }

  // Wrapped lines added and not yet timed out, shared by the reports.
  static int VisibleCount;
  // Lines waiting to be typed beyond this drop the oldest waiting one.
  static constexpr int MaxPendingLines = 128;
  // 5 seconds, 10 or 20 by MessageTimeout (0, 1, 2; others 5), Fixed.
  static Fixed MessagePeriod();

 private:
  void AddLine(SCString* line);
  void RecomputeScrollTarget();

  List<SCString*> pendingLines;
  List<TeletypeGadget*> shownLines;
  List<Fixed> lineTimers;
  CheesyDaemon_Flash* flash;
  CheesyDaemon_Lifetime* lifetime;
  TextReportDaemon_Scroll* scroll;
  TextReportDaemon_Disappear* disappear;
};
