#pragma once
// SCString: an immutable, reference-counted text that knows its size in
// each of the six indexed fonts, so text gadgets and menus lay text out
// without measuring again. Every live string is in one list (newest first)
// so the cached sizes can be refreshed when a font comes or goes.
// The string table holds the language texts.
#include <cstddef>

#include "win95/indexed_font.h"
#include "win95/list_template.h"
#include "win95/refcount.h"

class SCString : public RefCountObject {
 public:
  // A copy of the text.
  explicit SCString(const char* text);
  static SCString* FromUnsigned(unsigned value);  // "%i"
  static SCString* FromFloat(float value);        // "%6f"
  // At most the first n characters of the text.
  static SCString* FromTextMax(const char* text, int n);
  // Joins, in order; the sizes are added up, not measured again.
  static SCString* Concat2(SCString* a, SCString* b);
  static SCString* Concat3(SCString* a, SCString* b, SCString* c);
  static SCString* Concat4(SCString* a, SCString* b, SCString* c, SCString* d);
  static SCString* Concat5(SCString* a, SCString* b, SCString* c, SCString* d, SCString* e);

  // Runs the text as a console line (the console's interpreter, in the
  // front end, defines it).
  void ProcessCommandLine();

  const char* Text() const { return text; }
  int Length() const { return length; }
  FontExtent Extent(int slot) const { return extents[slot]; }
  bool CanRenderFully(int slot) const { return fullyRenderable[slot]; }

  // Re-measures every live string in the slot (0 where the slot is empty).
  static void UpdateFontCaches(int slot);

  // New lists of new strings (one reference each, for the caller to
  // release): the blank-separated words of a text, and this text's lines
  // wrapped to a first and a following width.
  static List<SCString*>* SplitWords(const char* text);
  List<SCString*>* WordWrap(IndexedFont* font, int firstWidth, int followingWidth);

  // The newest live string; the others follow through Next().
  static SCString* LiveListHead() { return liveHead; }
  SCString* Next() const { return next; }

 protected:
  ~SCString() override;  // Destroy: frees the text, leaves the live list

 private:
  SCString(const char* text, size_t length);
  SCString(const SCString& a, const SCString& b);
  void Allocate(size_t length);
  void Measure(int slot);
  void Link();

  char* text = nullptr;
  int length = 0;
  FontExtent extents[IndexedFontSlots] = {};
  bool fullyRenderable[IndexedFontSlots] = {};
  size_t size = 0;
  SCString* next = nullptr;
  SCString* prev = nullptr;

  static SCString* liveHead;
};

constexpr int StringTableSize = 1356;

// Makes a string of the text in the next table entry; false (and a
// diagnostic) when the table is full.
bool StringTable_Add(const char* text);
// The entry with one more reference for the caller to release; an empty
// string for an index outside the table.
SCString* StringTable_Get(int index);
int StringTable_Count();
// Releases every entry (tests, and a reload of the texts).
void StringTable_Reset();
