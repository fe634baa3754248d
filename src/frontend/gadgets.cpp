/*
 * Draws the message report and console line over the game, and sends typed keys and printed lines
 * to them. RootGadget_RenderHUD goes from the root to its display, which draws the report and
 * then, with console focus, the entry line. Printing takes another path: Console_PrintLine logs,
 * tells the observers, then hands the line to the display in CurrentHUD, which the display's
 * constructor and destructor maintain. The root owns the display, and the display owns its report
 * and line.
 */
#include "frontend/gadgets.h"

#include <algorithm>
#include <vector>

#include "frontend/console.h"
#include "frontend/daemons.h"
#include "frontend/lineeditor.h"
#include "frontend/teletype.h"
#include "kez/gameflow.h"
#include "kez/gamesound.h"
#include "platform/render_2d.h"
#include "win95/logfile.h"
#include "win95/scstring.h"

namespace {

HUDGadget* CurrentHUD;
RootGadget* Root;

// A quarter of full alpha, whatever the root is given.
constexpr int RootAlpha = 64 * 256;
// The console line's background fades in and out at this rate a second.
constexpr Fixed LineFadeSpeed = ONE_FIXED * 3 / 4;
constexpr int MaxLineRows = 5;
// The console line's cursor in insert mode.
constexpr int InsertCursorWidth = 2;

// Built on first use, so an observer can be added from another file's static initialiser.
std::vector<void (*)(const char*)>& PrintObservers() {
  static std::vector<void (*)(const char*)> observers;
  return observers;
}

void StartSound(int index, const char* options, int32_t* handle) { GameSound_Start(index, options, handle); }

const GadgetServices RealGadgetServices = {
    &ScreenRect::FillTranslucent,
    &Render_SetScreenScale,
    &StartSound,
    &GameSound_Halt,
};

bool Inside(const ScreenRect& inner, const ScreenRect& outer) {
  return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

OzrakHUDGadget* CurrentOzrakHUD() { return dynamic_cast<OzrakHUDGadget*>(HUDGadget::Current()); }

void OpenConsoleWith(const char* text) {
  // Toggling a console that already has focus would close it.
  if (!Console_HasFocus()) Console_ToggleFocus();
  if (OzrakHUDGadget* hud = CurrentOzrakHUD()) hud->ConsoleLine().Editor().SetLine(text);
}

}  // namespace

GadgetServices GadgetCalls = RealGadgetServices;

void Gadgets_ResetServices() { GadgetCalls = RealGadgetServices; }

IndexedFont* Gadget_Font() { return IndexedFontTable[GadgetFontIndex]; }

int Gadget_LineHeight() {
  IndexedFont* font = Gadget_Font();
  return font ? font->GetHeight() : 0;
}

// Rectangles that do not meet come out inverted, not zeroed: x ranges 0 to 10 and 20 to 30 give 20
// to 10, which Gadget_IsEmpty reports as empty.
ScreenRect Gadget_Intersect(const ScreenRect& a, const ScreenRect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// ------------------------------------------------------- heads-up display

HUDGadget::HUDGadget() { CurrentHUD = this; }

HUDGadget::~HUDGadget() {
  // A newer display may have taken over already, and its pointer must survive the old one's
  // deletion.
  if (CurrentHUD == this) CurrentHUD = nullptr;
}

HUDGadget* HUDGadget::Current() { return CurrentHUD; }

HUDGadget* HUDGadget_Make() { return new OzrakHUDGadget; }

OzrakHUDGadget::OzrakHUDGadget() : report(new TextReportGadget), line(new TextEntryGadget) {}

OzrakHUDGadget::~OzrakHUDGadget() {
  delete line;
  delete report;
}

void OzrakHUDGadget::Render(const ScreenPos&, const ScreenRect& clip, int alpha) {
  report->TrimLines();
  const ScreenPos origin = report->Origin(clip);
  report->Render(origin, clip, alpha);
  if (Console_HasFocus()) {
    report->ShowNow();
    // Placed below all 20 report rows: with a 12-pixel font, 240 pixels under the report's origin.
    line->Render({origin.x, origin.y + TextReportRows * Gadget_LineHeight()}, clip, alpha);
  } else {
    // Called on every frame without focus; once the fade is at zero this leaves its daemon
    // stopped.
    line->FadeOut();
  }
}

void OzrakHUDGadget::AddTextReport(SCString* text) { report->AddMessage(text); }
void OzrakHUDGadget::ClearTextReports() { report->ReleasePendingLines(); }
void OzrakHUDGadget::CharTyped(char c) { line->Editor().CharTyped(c); }
void OzrakHUDGadget::Key_Backspace() { line->Editor().Key_Backspace(); }
void OzrakHUDGadget::Key_End() { line->Editor().Key_End(); }
void OzrakHUDGadget::Key_Home() { line->Editor().Key_Home(); }
void OzrakHUDGadget::Key_Left() { line->Editor().Key_Left(); }
void OzrakHUDGadget::Key_HistoryPrev() { line->Editor().History_SelectPrv(); }
void OzrakHUDGadget::Key_Right() { line->Editor().Key_Right(); }
void OzrakHUDGadget::Key_HistoryNext() { line->Editor().History_SelectNxt(); }
void OzrakHUDGadget::Key_Delete() { line->Editor().Key_Delete(); }
void OzrakHUDGadget::Key_Complete() { line->Editor().Completion_SelectNxt(); }

// ------------------------------------------------------- the console line

TextEntryGadget::TextEntryGadget()
    : fade(new AcyclicFixedSpeedHoming(0, 0, LineFadeSpeed)), editor(new KEZTextInputState) {}

TextEntryGadget::~TextEntryGadget() {
  delete fade;
  delete editor;
}

// Runs down at 0.75 a second, so a full background needs 4/3 of a second; reopened after 2/3, it
// climbs again from one half.
void TextEntryGadget::FadeOut() { fade->SetTarget_FixP(0); }

void TextEntryGadget::Render(const ScreenPos& position, const ScreenRect& clip, int alpha) {
  fade->SetTarget_FixP(ONE_FIXED);
  IndexedFont* font = Gadget_Font();
  if (!font) return;
  const int h = font->GetHeight();
  const int widest = font->GetMaxCharWidth();
  const char* text = editor->Text();
  const int count = editor->Count();

  // A new row once no more than the widest character's width is left.
  int rows = 1;
  // This has to break rows where the drawing loop below does. With characters 10 wide and a widest
  // of 15, 28 of them leave 20 and the 29th leaves 10, so the 30th starts a row.
  for (int i = 0, budget = GadgetColumnWidth; i < count; ++i) {
    budget -= font->GetCharWidth(text[i]);
    if (budget <= widest) {
      ++rows;
      budget = GadgetColumnWidth;
    }
  }
  rows = std::min(rows, MaxLineRows);

  const ScreenRect back =
      Gadget_Intersect({position.x, position.y, position.x + GadgetColumnWidth, position.y + rows * h}, clip);
  // Two Fixed factors make 32 fractional bits, and dropping 24 leaves a scale of 256: the root's
  // 16384 at full fade gives 64, while a full alpha gives 256 and is clamped to 255.
  const int64_t backAlpha = int64_t{alpha} * fade->ValueFixP() >> 24;
  GadgetCalls.Fill(back, 191, 191, 0, static_cast<int>(std::clamp<int64_t>(backAlpha, 0, 255)));

  ScreenPos pen = position;
  // One turn beyond the last character, so a cursor at the end of the text is drawn too.
  for (int i = 0; i <= count; ++i) {
    if (i == editor->Cursor()) {
      // A block over the character in overwrite mode (15 pixels past the
      // end), a bar before it in insert mode.
      const int width = !TextInputState::OverwriteMode ? InsertCursorWidth
                        : i < count                   ? font->GetCharWidth(text[i])
                                                      : widest;
      const ScreenRect cursor = Gadget_Intersect({pen.x, pen.y, pen.x + width, pen.y + h}, back);
      // The fill comes before the character, which is then drawn over the block. Its alpha does
      // not follow the fade: 16384 / 384 is 42 from the first frame.
      if (!Gadget_IsEmpty(cursor) && Inside(cursor, ConsoleScreenRect))
        GadgetCalls.Fill(cursor, 255, 255, 255, std::clamp(alpha / 384, 0, 255));
    }
    // Characters past the background's last row are cut away.
    if (i == count || pen.y >= back.y1) break;
    font->RenderChar(pen, back, alpha, text[i]);
    if (pen.x >= position.x + GadgetColumnWidth - widest) {
      pen.x = position.x;
      pen.y += h;
    }
  }
}

// ------------------------------------------------------------------ root

RootGadget::RootGadget() { Root = this; }

RootGadget::~RootGadget() {
  delete hud;
  if (Root == this) Root = nullptr;
}

void RootGadget::Create() {
  // The constructor stores the object in Root, so the result of new is not lost, and a second call
  // makes nothing.
  if (!Root) new RootGadget;
}

RootGadget* RootGadget::Instance() { return Root; }

void RootGadget::Render(const ScreenPos& position, const ScreenRect& clip, int) {
  if (hud) hud->Render(position, clip, RootAlpha);
}

void RootGadget::RecreateHUD() {
  // The old display is gone before the new one registers itself. In other game modes the pointer
  // stays null, and printed lines reach only the log and the observers.
  delete hud;
  hud = nullptr;
  if (Kez.GameMode == 0) hud = HUDGadget_Make();
}

void RootGadget_RefreshForLevel() {
  if (Root) Root->RecreateHUD();
}

void RootGadget_ClearTextReport() {
  if (OzrakHUDGadget* hud = CurrentOzrakHUD()) hud->Report().ForgetLines();
}

void RootGadget_RenderHUD() {
  if (Root) Root->Render({0, 0}, ConsoleScreenRect, ONE_FIXED);
}

void RootGadget_Destroy() { delete Root; }

// ---------------------------------------------------------------- printing

void Console_PrintLine(SCString* line) {
  if (!line) return;
  Log_Printf("CONSOLE: %s", line->Text());
  // A copy: an observer may add or remove observers.
  const std::vector<void (*)(const char*)> observers = PrintObservers();
  // An observer removed during this loop still gets the present line; one added waits for the
  // next.
  for (auto* observer : observers) observer(line->Text());
  if (HUDGadget* hud = HUDGadget::Current()) hud->AddTextReport(line);
}

void Console_PrintText(const char* text) {
  if (!text) return;
  SCString* line = new SCString(text);
  Console_PrintLine(line);
  line->Release();
}

void Console_AddPrintObserver(void (*observer)(const char*)) {
  auto& observers = PrintObservers();
  if (observer && std::find(observers.begin(), observers.end(), observer) == observers.end())
    observers.push_back(observer);
}

void Console_RemovePrintObserver(void (*observer)(const char*)) {
  auto& observers = PrintObservers();
  observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

void Console_OpenSay() { OpenConsoleWith("SAY "); }

void Console_OpenSaySpecies() { OpenConsoleWith("SAY_SPECIES "); }
