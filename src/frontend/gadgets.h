#pragma once
// Gadgets: the screen elements that show the console and the message lines
// over the game. One root gadget lives for the whole program and owns the
// heads-up display gadget of the current level, through which console
// lines are printed and typed keys reach the console's line. The heads-up
// display gadget owns the message report (teletype.h) and the console line.
#include <cstdint>

#include "win95/fixed.h"
#include "win95/indexed_font.h"

class SCString;
class KEZTextInputState;
class AcyclicFixedSpeedHoming;
class TextReportGadget;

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

// The console's line: its editor, drawn with a background that fades in
// while the console is open.
class TextEntryGadget : public Gadget {
 public:
  TextEntryGadget();
  ~TextEntryGadget() override;
  void Render(const ScreenPos& position, const ScreenRect& clip, int alpha) override;
  // The console is closed: the background fades back out.
  void FadeOut();
  KEZTextInputState& Editor() { return *editor; }
  const AcyclicFixedSpeedHoming& Fade() const { return *fade; }

 private:
  AcyclicFixedSpeedHoming* fade;
  KEZTextInputState* editor;
};

// The heads-up display gadget of every species: the message report and,
// below it while the console is open, the console line.
class OzrakHUDGadget : public HUDGadget {
 public:
  OzrakHUDGadget();
  ~OzrakHUDGadget() override;
  void Render(const ScreenPos& position, const ScreenRect& clip, int alpha) override;
  void AddTextReport(SCString* line) override;
  void ClearTextReports() override;
  void CharTyped(char c) override;
  void Key_Backspace() override;
  void Key_End() override;
  void Key_Home() override;
  void Key_Left() override;
  void Key_HistoryPrev() override;
  void Key_Right() override;
  void Key_HistoryNext() override;
  void Key_Delete() override;
  void Key_Complete() override;

  TextReportGadget& Report() { return *report; }
  TextEntryGadget& ConsoleLine() { return *line; }

 private:
  TextReportGadget* report;
  TextEntryGadget* line;
};

// A new heads-up display gadget for the level, whatever the species.
HUDGadget* HUDGadget_Make();

class RootGadget : public Gadget {
 public:
  // Makes the program's root gadget (console start-up); once.
  static void Create();
  // The root gadget, or null before the console's start-up.
  static RootGadget* Instance();
  ~RootGadget() override;
  // Whatever alpha it is given, it hands a quarter of full alpha down.
  void Render(const ScreenPos& position, const ScreenRect& clip, int alpha) override;
  // The old heads-up display gadget goes; a new one comes in the normal
  // game mode (Kez.GameMode 0) only.
  void RecreateHUD();
  HUDGadget* HUD() const { return hud; }

 private:
  RootGadget();
  HUDGadget* hud = nullptr;
};

// At every level start: a new heads-up display gadget for the level.
void RootGadget_RefreshForLevel();
// Forgets the message lines shown (the console closes).
void RootGadget_ClearTextReport();
// Draws the console and the message lines over the game.
void RootGadget_RenderHUD();
// Deletes the root gadget and its heads-up display gadget (tests).
void RootGadget_Destroy();

// Console output. Each line is logged as "CONSOLE: " and the line, goes to
// every print observer, and is shown by the current heads-up display
// gadget; without one it is not shown.
void Console_PrintLine(SCString* line);
void Console_PrintText(const char* text);
// Observers see every printed line (tests). Adding one twice is one.
void Console_AddPrintObserver(void (*observer)(const char* line));
void Console_RemovePrintObserver(void (*observer)(const char* line));

// The say keys: open the console (unless the in-game menu is up) with
// "SAY " or "SAY_SPECIES " on its line.
void Console_OpenSay();
void Console_OpenSaySpecies();

// ------------------------------------------------------ shared by gadgets

// The width of the report's column and of the console line, in pixels.
constexpr int GadgetColumnWidth = 300;
// Rows of the report.
constexpr int TextReportRows = 20;
// The heads-up display font the gadgets draw with.
constexpr int GadgetFontIndex = 3;

// The font (null before the console's start-up) and its line height.
IndexedFont* Gadget_Font();
int Gadget_LineHeight();
ScreenRect Gadget_Intersect(const ScreenRect& a, const ScreenRect& b);
inline bool Gadget_IsEmpty(const ScreenRect& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

// What the gadgets call in the renderer and the sound system, through one
// table so that tests can record the fills and sounds and run without GL.
// It starts out holding the real functions.
struct GadgetServices {
  void (*Fill)(const ScreenRect& rect, int red, int green, int blue, int alpha);
  void (*SetScreenScale)(float scale, float centreX, float centreY);
  // A game sound with its option letters; handle receives its record.
  void (*StartSound)(int index, const char* options, int32_t* handle);
  void (*HaltSound)(int handle);
};
extern GadgetServices GadgetCalls;
void Gadgets_ResetServices();
