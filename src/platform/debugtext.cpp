/*
 * Formats a message into one shared buffer and appends its characters to DebugGlyphs as positioned
 * glyphs, moving the cursor from which the next print goes on; the trace print hands its text to a
 * hook instead.
 */
#include "platform/debugtext.h"

#include <cstdarg>
#include <cstdio>

#include "engine/shapelist.h"
#include "platform/fonts.h"
#include "platform/window.h"

int DebugTextX, DebugTextY;
DebugGlyph DebugGlyphs[MaxDebugGlyphs];
int NumDebugGlyphs;
int DebugTextOverflow;

static char DebugLine[1024];

static int LayOut(const char* text, int& x, int& y, int leftMargin) {
  int breaks = 0;
  for (int i = 0; i < MaxDebugTextChars && text[i]; i++) {
    uint8_t c = (uint8_t)text[i];
    if (c == '\n') {
      y += 15;
      x = leftMargin;
      breaks++;
      continue;
    }
    // A glyph outside the screen's height or past the full array is dropped and flagged, but the
    // cursor still advances, so later text keeps its place.
    if (y >= 0 && y <= ScreenGeometry.Height - 10 && NumDebugGlyphs < MaxDebugGlyphs)
      DebugGlyphs[NumDebugGlyphs++] = {c, x, y};
    else
      DebugTextOverflow = 1;
    x += FontWidthTable[c];
    // At width 640, an advance to 633 wraps and one to 632 does not.
    if (x > ScreenGeometry.Width - 8) {
      y += 15;
      x = leftMargin;
      breaks++;
    }
  }
  return breaks;
}

int DebugText_Print(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(DebugLine, sizeof DebugLine, format, ap);
  va_end(ap);
  int breaks = DebugLine[0] ? LayOut(DebugLine, DebugTextX, DebugTextY, 0) : 0;
  DebugLine[0] = 0;
  return breaks;
}

void (*TracePrintHook)(const char* text) = nullptr;

int TracePrint(const char* format, ...) {
  if (!TracePrintHook || !format) return 0;
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  TracePrintHook(text);
  return 0;
}
