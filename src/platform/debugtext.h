#pragma once
// On-screen debug text and the trace print.
#include <cstdint>

struct shapeheader;

struct DebugGlyph {
  uint8_t Character;
  int32_t X;
  int32_t Y;
};

constexpr int MaxDebugGlyphs = 2000;
constexpr int MaxDebugTextChars = 100;

extern int DebugTextX, DebugTextY;  // the cursor, in screen pixels
extern DebugGlyph DebugGlyphs[MaxDebugGlyphs];
extern int NumDebugGlyphs;
extern int DebugTextOverflow;

// Lays the formatted message out at the cursor; answers the line breaks made.
int DebugText_Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Diagnostic prints that go nowhere, except to the hook when one is set
// (tests watch them there).
int TracePrint(const char* format, ...);
extern void (*TracePrintHook)(const char* text);
// The main shape list (engine/shapelist.h).
extern shapeheader** MainShapeList;
extern int MainShapeListCapacity;
// The main shape list entry of that index, or null when out of range.
// Inline: the ray tests look a block's shape up for every block they pass.
inline shapeheader* GetShapeListEntry(int index) {
  if (index < 0 || index >= MainShapeListCapacity || !MainShapeList) return nullptr;
  return MainShapeList[index];
}
