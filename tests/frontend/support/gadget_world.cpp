/*
 * Runs the gadgets against recorders. The GadgetCalls hooks are plain functions, so they reach the
 * living GadgetWorld through the file-wide World pointer, which serves one world at a time. Each
 * Frame sets the frame time, updates the console and then draws, leaving that frame's fills,
 * scalings and text to be read, while sounds pile up over the world's whole life.
 */
#include "gadget_world.h"

#include <cstring>

#include "frontend/console.h"
#include "frontend/daemons.h"
#include "frontend/profiles.h"
#include "kez/gameflow.h"
#include "platform/frametimer.h"
#include "win95/scstring.h"

namespace kez_test {
namespace {

GadgetWorld* World;
int NextSoundHandle;

void RecordFill(const ScreenRect& rect, int red, int green, int blue, int alpha) {
  World->fills.push_back({rect, red, green, blue, alpha});
}
void RecordScale(float scale, float x, float y) { World->scales.push_back({scale, x, y}); }
void RecordStart(int index, const char* options, int32_t* handle) {
  *handle = NextSoundHandle++;
  World->sounds.push_back("start " + std::to_string(index) + " " + options + " -> " + std::to_string(*handle));
}
void RecordHalt(int handle) { World->sounds.push_back("halt " + std::to_string(handle)); }

}  // namespace

FixedWidthFont::FixedWidthFont(int charWidth) : IndexedFont(GadgetFontIndex), width(charWidth) {
  SCString::UpdateFontCaches(GadgetFontIndex);
}

void FixedWidthFont::RenderString(const ScreenPos& pos, const ScreenRect& clip, int, const SCString* text) {
  strings.push_back({text->Text(), pos, clip});
}

int FixedWidthFont::RenderChar(ScreenPos& pos, const ScreenRect& clip, int, char c) {
  // The position is noted before it moves: at width 10, a character drawn at x 5 is kept with 5,
  // and 15 is returned.
  chars.push_back({std::string(1, c), pos, clip});
  pos.x += width;
  return pos.x;
}

int FixedWidthFont::RenderCharRandomColour(ScreenPos& pos, const ScreenRect& clip, char c) {
  return RenderChar(pos, clip, 0, c);
}

FontExtent FixedWidthFont::GetStringExtentN(const char* text, int n) {
  return {width * static_cast<int>(strnlen(text, static_cast<size_t>(n))), 17};
}

FontExtent FixedWidthFont::GetStringExtent(const char* text) {
  return {width * static_cast<int>(std::strlen(text)), 17};
}

FontSlotKeeper::FontSlotKeeper() : saved(IndexedFontTable[GadgetFontIndex]) {}

// GadgetWorld declares its keeper before its font, so this runs after the font is destroyed and
// has the last word on the slot.
FontSlotKeeper::~FontSlotKeeper() {
  IndexedFontTable[GadgetFontIndex] = saved;
  SCString::UpdateFontCaches(GadgetFontIndex);
}

GadgetWorld::GadgetWorld(int width, int height, int charWidth) : font(charWidth) {
  // Set before the hooks and the gadgets, since the recorders write through World without checking
  // it.
  World = this;
  NextSoundHandle = 0;
  GadgetCalls = {RecordFill, RecordScale, RecordStart, RecordHalt};
  Kez.GameMode = 0;
  MessageTimeout = 0;
  MessageTextSize = 0;
  UnscaledFrameTime = 0;
  ConsoleScreenRect = {0, 0, width, height};
  RootGadget::Create();
  RootGadget_RefreshForLevel();
}

GadgetWorld::~GadgetWorld() {
  RootGadget_Destroy();
  Gadgets_ResetServices();
  MessageTimeout = 0;
  MessageTextSize = 0;
  UnscaledFrameTime = 0;
  World = nullptr;
}

void GadgetWorld::Frame(Fixed seconds) {
  UnscaledFrameTime = seconds;
  Console_FrameUpdate();
  // Cleared after the console's update, so only what the drawing asks for is left.
  fills.clear();
  scales.clear();
  font.strings.clear();
  font.chars.clear();
  RootGadget_RenderHUD();
}

void GadgetWorld::TypeAll() {
  // Caps the wait at 100000 frames, about 1000 seconds of fed time, so text that never finishes
  // can't hang a test.
  for (int guard = 0; guard < 100000; ++guard) {
    TextReportGadget& r = Report();
    const bool typing = r.ShownCount() != 0 && !r.Shown(r.ShownCount() - 1)->Finished();
    if (!typing && r.PendingCount() == 0) return;
    Frame(Ms(10));
  }
}

OzrakHUDGadget& GadgetWorld::Hud() { return *dynamic_cast<OzrakHUDGadget*>(HUDGadget::Current()); }

std::vector<Fill> GadgetWorld::FillsOf(int red, int green, int blue) const {
  std::vector<Fill> out;
  for (const Fill& f : fills)
    if (f.red == red && f.green == green && f.blue == blue) out.push_back(f);
  return out;
}

}  // namespace kez_test
