/*
 * Builds strings whose sizes are known from birth, and keeps the language texts in a fixed table.
 * Construction allocates, fills in the characters, sets the extent and renderability for each font
 * slot, then links the string at the head of the live list; destruction unlinks it. When a slot's
 * font changes, UpdateFontCaches walks that list and measures again. The factories, the splitter
 * and the wrapper hand out new strings with one reference, while the table keeps its own reference
 * to each entry until StringTable_Reset.
 */
#include "win95/scstring.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win95/fail.h"

SCString* SCString::liveHead = nullptr;

void SCString::Allocate(size_t n) {
  size = n + 1;
  text = static_cast<char*>(std::malloc(size));
  if (!text) FatalErrorExit("out of memory for a string of %zu characters", n);
  length = int(n);
}

void SCString::Link() {
  next = liveHead;
  prev = nullptr;
  if (liveHead) liveHead->prev = this;
  liveHead = this;
}

void SCString::Measure(int slot) {
  // The font is looked up afresh on each call, so the table must already hold the new font, or
  // null, when UpdateFontCaches runs.
  IndexedFont* font = IndexedFontTable[slot];
  if (!font) {
    extents[slot] = {0, 0};
    fullyRenderable[slot] = false;
    return;
  }
  extents[slot] = font->GetStringExtent(text);
  fullyRenderable[slot] = font->CanRenderFully(text);
}

SCString::SCString(const char* source, size_t n) {
  Allocate(n);
  if (n) std::memcpy(text, source, n);
  text[n] = 0;
  // Measure hands text to the font without a length, so the NUL must be in place first.
  for (int slot = 0; slot < IndexedFontSlots; ++slot) Measure(slot);
  Link();
}

SCString::SCString(const char* source) : SCString(source ? source : "", source ? std::strlen(source) : 0) {}

SCString::SCString(const SCString& a, const SCString& b) {
  Allocate(size_t(a.length) + size_t(b.length));
  std::memcpy(text, a.text, a.length);
  // The extra byte brings b's NUL along.
  std::memcpy(text + a.length, b.text, b.length + 1);
  for (int slot = 0; slot < IndexedFontSlots; ++slot) {
    // Widths of 30 and 12 give 42 without a font call; the height is a's.
    extents[slot] = {a.extents[slot].width + b.extents[slot].width, a.extents[slot].height};
    fullyRenderable[slot] = a.fullyRenderable[slot] && b.fullyRenderable[slot];
  }
  Link();
}

SCString::~SCString() {
  std::free(text);
  if (prev)
    prev->next = next;
  else
    liveHead = next;
  if (next) next->prev = prev;
}

SCString* SCString::FromUnsigned(unsigned value) {
  char buffer[16];
  // Values above INT_MAX print as negative: 4294967295 gives "-1".
  std::snprintf(buffer, sizeof buffer, "%i", int(value));
  return new SCString(buffer);
}

SCString* SCString::FromFloat(float value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%6f", double(value));
  return new SCString(buffer);
}

SCString* SCString::FromTextMax(const char* source, int n) {
  if (!source || n < 0) return new SCString("");
  // strnlen looks at no more than n bytes, so the source needs no NUL within them.
  size_t len = strnlen(source, size_t(n));
  return new SCString(source, len);
}

SCString* SCString::Concat2(SCString* a, SCString* b) { return new SCString(*a, *b); }

SCString* SCString::Concat3(SCString* a, SCString* b, SCString* c) {
  SCString* ab = Concat2(a, b);
  SCString* r = Concat2(ab, c);
  // Drops the creation reference of the intermediate string, which destroys it; the arguments keep
  // their references.
  ab->Release();
  return r;
}

SCString* SCString::Concat4(SCString* a, SCString* b, SCString* c, SCString* d) {
  SCString* abc = Concat3(a, b, c);
  SCString* r = Concat2(abc, d);
  abc->Release();
  return r;
}

SCString* SCString::Concat5(SCString* a, SCString* b, SCString* c, SCString* d, SCString* e) {
  SCString* abcd = Concat4(a, b, c, d);
  SCString* r = Concat2(abcd, e);
  abcd->Release();
  return r;
}

void SCString::UpdateFontCaches(int slot) {
  if (slot < 0 || slot >= IndexedFontSlots) return;
  for (SCString* s = liveHead; s; s = s->next) s->Measure(slot);
}

List<SCString*>* SCString::SplitWords(const char* source) {
  auto* words = new List<SCString*>;
  const char* p = source ? source : "";
  while (*p) {
    while (*p == ' ') ++p;
    const char* start = p;
    while (*p && *p != ' ') ++p;
    // Trailing blanks leave p at start, so they add no empty word.
    if (p > start) words->AddTail(new SCString(start, size_t(p - start)));
  }
  return words;
}

List<SCString*>* SCString::WordWrap(IndexedFont* font, int firstWidth, int followingWidth) {
  auto* lines = new List<SCString*>;
  int limit = firstWidth;
  int lineStart = 0;
  int taken = 0;
  int lastBreak = -1;  // just after the last blank that followed a character of the line
  auto emit = [&](int from, int to) { lines->AddTail(new SCString(text + from, size_t(to - from))); };
  while (text[lineStart + taken]) {
    char c = text[lineStart + taken];
    // Without a break to return to, an overlong word stays whole. With one unit per character and
    // a limit of 4, "ab cd" overflows at 'd': "ab " is emitted, 'c' carries over as taken = 1, and
    // 'd' is looked at again under followingWidth.
    if (lastBreak >= 0 && font->GetStringExtentN(text + lineStart, taken + 1).width > limit) {
      emit(lineStart, lastBreak);
      taken = lineStart + taken - lastBreak;
      lineStart = lastBreak;
      lastBreak = -1;
      limit = followingWidth;
      continue;
    }
    if (c == ' ' && taken == 0) {
      ++lineStart;  // a blank at the start of a line is dropped
    } else if (c == '\n') {
      ++taken;
      emit(lineStart, lineStart + taken);
      lineStart += taken;
      taken = 0;
      lastBreak = -1;
      limit = followingWidth;
    } else {
      ++taken;
      if (c == ' ') lastBreak = lineStart + taken;
    }
  }
  // Runs even when nothing is left, so an empty text, or one ending in a newline, yields a last
  // empty line.
  emit(lineStart, lineStart + taken);
  return lines;
}

// ---- the string table ----

static SCString* StringTable[StringTableSize];
static int StringTableCount;

bool StringTable_Add(const char* text) {
  if (StringTableCount >= StringTableSize) {
    dx_strf_log("string table full: text %d refused", StringTableCount + 1);
    return false;
  }
  StringTable[StringTableCount++] = new SCString(text);
  return true;
}

SCString* StringTable_Get(int index) {
  if (index < 0 || index >= StringTableCount) return new SCString("");
  // Both paths give the caller one reference to release.
  StringTable[index]->AddRef();
  return StringTable[index];
}

int StringTable_Count() { return StringTableCount; }

void StringTable_Reset() {
  for (int i = 0; i < StringTableCount; ++i) {
    // A string that a caller still holds outlives the table entry.
    StringTable[i]->Release();
    StringTable[i] = nullptr;
  }
  StringTableCount = 0;
}
