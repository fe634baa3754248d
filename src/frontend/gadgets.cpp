#include "frontend/gadgets.h"

#include <algorithm>
#include <vector>

#include "frontend/console.h"
#include "win95/logfile.h"
#include "win95/scstring.h"

namespace {

HUDGadget* CurrentHUD;

std::vector<void (*)(const char*)>& PrintObservers() {
  static std::vector<void (*)(const char*)> observers;
  return observers;
}

}  // namespace

HUDGadget::HUDGadget() { CurrentHUD = this; }

HUDGadget::~HUDGadget() {
  if (CurrentHUD == this) CurrentHUD = nullptr;
}

HUDGadget* HUDGadget::Current() { return CurrentHUD; }

void RootGadget::Create() {
  // stand-in
}

void RootGadget_RefreshForLevel() {
  // stand-in
}

void RootGadget_ClearTextReport() {
  // stand-in
}

void RootGadget_RenderHUD() {
  // stand-in
}

void Console_PrintLine(SCString* line) {
  if (!line) return;
  Log_Printf("CONSOLE: %s", line->Text());
  // A copy: an observer may add or remove observers.
  const std::vector<void (*)(const char*)> observers = PrintObservers();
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

void Console_OpenSay() {
  // stand-in: the console opens; the line comes with the line editor.
  if (!Console_HasFocus()) Console_ToggleFocus();
}

void Console_OpenSaySpecies() {
  // stand-in: the console opens; the line comes with the line editor.
  if (!Console_HasFocus()) Console_ToggleFocus();
}
