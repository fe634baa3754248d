#pragma once
// The console's gadgets on a stand-in font, without GL or sound: the fills,
// scalings and sounds they ask for are recorded, and frames are fed with a
// set real frame time.
#include <string>
#include <vector>

#include "console_capture.h"
#include "frontend/gadgets.h"
#include "frontend/teletype.h"
#include "win95/fixed.h"
#include "win95/indexed_font.h"

namespace kez_test {

// Every character the same width, 17 pixels high, the widest 15; notes
// what it draws.
class FixedWidthFont : public IndexedFont {
 public:
  explicit FixedWidthFont(int charWidth);
  void RenderString(const ScreenPos& pos, const ScreenRect& clip, int alpha, const SCString* text) override;
  void RenderStringUnused(const ScreenPos&, const ScreenRect&, int, const SCString*) override {}
  int RenderChar(ScreenPos& pos, const ScreenRect& clip, int alpha, char c) override;
  int RenderCharRandomColour(ScreenPos& pos, const ScreenRect& clip, char c) override;
  FontExtent GetCharExtent(char) override { return {width, 17}; }
  FontExtent GetStringExtentN(const char* text, int n) override;
  FontExtent GetStringExtent(const char* text) override;
  bool CanRender(char) override { return true; }
  int GetMaxCharWidth() override { return 15; }
  int GetCharWidth(char) override { return width; }
  int GetHeight() override { return 17; }

  struct Drawn {
    std::string text;  // a string, or one character
    ScreenPos pos;
    ScreenRect clip;
  };
  std::vector<Drawn> strings, chars;
  int width;
};

struct Fill {
  ScreenRect rect;
  int red, green, blue, alpha;
};
struct Scale {
  float scale, x, y;
};
// "start 56 el -> 3" (the handle given), "halt 3".
using SoundCall = std::string;

// Keeps the program's own font of the gadgets' slot while a test puts its
// own there, and hands it back.
struct FontSlotKeeper {
  IndexedFont* saved;
  FontSlotKeeper();
  ~FontSlotKeeper();
};

// The root gadget with a heads-up display gadget for a level, on a screen
// of the given size, the console closed and its own symbols registered.
// While one lives, its recorders take the gadgets' calls.
class GadgetWorld {
 public:
  GadgetWorld(int width = 640, int height = 480, int charWidth = 10);
  ~GadgetWorld();
  GadgetWorld(const GadgetWorld&) = delete;
  GadgetWorld& operator=(const GadgetWorld&) = delete;

  // One game frame of `seconds` real time: the console's frame (daemons,
  // the typed keys) and the drawing, whose records replace the last.
  void Frame(Fixed seconds);
  void Frames(int n, Fixed seconds) {
    for (int i = 0; i < n; ++i) Frame(seconds);
  }
  // Frames of a hundredth of a second until nothing is typing any more.
  void TypeAll();

  OzrakHUDGadget& Hud();
  TextReportGadget& Report() { return Hud().Report(); }
  // The fills of the last frame in one colour.
  std::vector<Fill> FillsOf(int red, int green, int blue) const;

  ConsoleCapture console;
  FontSlotKeeper keeper;
  FixedWidthFont font;
  std::vector<Fill> fills;
  std::vector<Scale> scales;
  std::vector<SoundCall> sounds;
};

// Fixed seconds from a count of milliseconds (rounded down).
constexpr Fixed Ms(int ms) { return static_cast<Fixed>(int64_t{ms} * 65536 / 1000); }

}  // namespace kez_test
