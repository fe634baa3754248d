#pragma once
// Gadgets: the screen elements that show the console and the message lines
// over the game. One root gadget lives for the whole program and owns the
// heads-up display gadget of the current level, through which console
// lines are printed and typed keys reach the console's line.
#include "win95/indexed_font.h"

class SCString;

class Gadget {
 public:
  // alpha is Fixed.
  virtual void Render(const ScreenPos& position, const ScreenRect& clip, int alpha) = 0;
  virtual ~Gadget() = default;
  Gadget() = default;
  Gadget(const Gadget&) = delete;
  Gadget& operator=(const Gadget&) = delete;
};

// The heads-up display gadget: while one exists it is the current one.
class HUDGadget : public Gadget {
 public:
  HUDGadget();
  ~HUDGadget() override;
  virtual void AddTextReport(SCString* line) = 0;
  virtual void ClearTextReports() = 0;
  virtual void CharTyped(char c) = 0;
  virtual void Key_Backspace() = 0;
  virtual void Key_End() = 0;
  virtual void Key_Home() = 0;
  virtual void Key_Left() = 0;
  virtual void Key_HistoryPrev() = 0;
  virtual void Key_Right() = 0;
  virtual void Key_HistoryNext() = 0;
  virtual void Key_Delete() = 0;
  virtual void Key_Complete() = 0;
  virtual void Unused() {}

  // The current one, or null (in the menus, or in a level without one).
  static HUDGadget* Current();
};

class RootGadget : public Gadget {
 public:
  // Makes the program's root gadget (console start-up).
  static void Create();
};

// At every level start: a new heads-up display gadget for the level.
void RootGadget_RefreshForLevel();
// Forgets the message lines shown (the console closes).
void RootGadget_ClearTextReport();
// Draws the console and the message lines over the game.
void RootGadget_RenderHUD();

// Console output. Each line is logged as "CONSOLE: " and the line, goes to
// every print observer, and is shown by the current heads-up display
// gadget; without one it is not shown.
void Console_PrintLine(SCString* line);
void Console_PrintText(const char* text);
// Observers see every printed line (tests). Adding one twice is one.
void Console_AddPrintObserver(void (*observer)(const char* line));
void Console_RemovePrintObserver(void (*observer)(const char* line));

// The say keys: open the console with "SAY " or "SAY_SPECIES ".
void Console_OpenSay();
void Console_OpenSaySpecies();
