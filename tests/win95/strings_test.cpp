// Reference-counted strings with per-font sizes, the string table,
// byte strings and the C-string helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win95/bytestring.h"
#include "win95/scstring.h"
#include "win95/strutil.h"

namespace {

// Every character 3 wide and 10 high, except 'W' (9 wide, 14 high) and
// 'i' (1 wide); '~' cannot be drawn.
class TestFont : public IndexedFont {
 public:
  // The caches are refreshed here because virtual calls reach this class's measuring methods only
  // once the base constructor has finished.
  explicit TestFont(int index) : IndexedFont(index) { SCString::UpdateFontCaches(index); }
  void RenderString(const ScreenPos&, const ScreenRect&, int, const SCString*) override {}
  void RenderStringUnused(const ScreenPos&, const ScreenRect&, int, const SCString*) override {}
  int RenderChar(ScreenPos& pos, const ScreenRect&, int, char) override { return pos.x; }
  int RenderCharRandomColour(ScreenPos& pos, const ScreenRect&, char) override { return pos.x; }
  FontExtent GetCharExtent(char c) override { return {GetCharWidth(c), c == 'W' ? 14 : 10}; }
  // Widths add up and the tallest character gives the height, so "Wi" is 10 wide and 14 high. It
  // stops at n characters or at the NUL, whichever comes first.
  FontExtent GetStringExtentN(const char* text, int n) override {
    FontExtent e = {0, 0};
    for (int i = 0; i < n && text[i]; ++i) {
      FontExtent c = GetCharExtent(text[i]);
      e.width += c.width;
      if (c.height > e.height) e.height = c.height;
    }
    return e;
  }
  // The huge count stands for no limit; the NUL ends the text.
  FontExtent GetStringExtent(const char* text) override { return GetStringExtentN(text, 1 << 30); }
  bool CanRender(char c) override { return c != '~'; }
  int GetMaxCharWidth() override { return 9; }
  int GetCharWidth(char c) override { return c == 'W' ? 9 : c == 'i' ? 1 : 3; }
  int GetHeight() override { return 14; }
};

// Uses up the list: each text is copied before its string is released, and the list is then
// deleted. The caller must not touch the list afterwards.
std::vector<std::string> Texts(List<SCString*>* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->Count(); ++i) {
    out.push_back(list->At(i)->Text());
    list->At(i)->Release();
  }
  delete list;
  return out;
}

// Compares addresses only and never reads through s, so it may be asked about a string that has
// already been destroyed.
bool IsLive(SCString* s) {
  for (SCString* p = SCString::LiveListHead(); p; p = p->Next())
    if (p == s) return true;
  return false;
}

TEST(SCStringTest, MeasuresInEachFontAndJoinsWithoutMeasuring) {
  TestFont font(2);
  SCString* w19 = new SCString("WWi");
  SCString* i1 = new SCString("i");
  // "WWi" is 9 + 9 + 1 = 19 wide and "i" adds 1, which gives the 20 expected below.
  SCString* wide = SCString::Concat2(w19, i1);
  SCString* nine = new SCString("abc");
  EXPECT_EQ(wide->Extent(2).width, 20);
  EXPECT_EQ(nine->Extent(2).width, 9);
  EXPECT_EQ(nine->Extent(1).width, 0);  // no font in slot 1

  SCString* joined = SCString::Concat2(wide, nine);
  EXPECT_STREQ(joined->Text(), "WWiiabc");
  EXPECT_EQ(joined->Extent(2).width, 29);
  EXPECT_EQ(joined->Extent(2).height, 14);  // the first string's height
  SCString* other = SCString::Concat2(nine, wide);
  EXPECT_EQ(other->Extent(2).height, 10);

  SCString* tilde = new SCString("a~");
  EXPECT_FALSE(tilde->CanRenderFully(2));
  EXPECT_TRUE(nine->CanRenderFully(2));
  // A joined string can be drawn only if both of its parts can.
  SCString* mixed = SCString::Concat2(nine, tilde);
  EXPECT_FALSE(mixed->CanRenderFully(2));

  SCString* five = SCString::Concat5(nine, nine, tilde, nine, nine);
  EXPECT_STREQ(five->Text(), "abcabca~abcabc");
  // Four times "abc" at 9 each plus "a~" at 6 makes 42. The '~' counts 3 like other characters
  // although it cannot be drawn.
  EXPECT_EQ(five->Extent(2).width, 4 * 9 + 6);
  EXPECT_EQ(five->Length(), 14);
  // Joining leaves its inputs with the caller, so inputs and results are all released here. A
  // string left over would break the later tests that expect an empty live list.
  for (SCString* s : {w19, i1, wide, nine, joined, other, tilde, mixed, five}) s->Release();
}

TEST(SCStringTest, FontsComingAndGoingRefreshEveryLiveString) {
  SCString* s = new SCString("abcd");
  EXPECT_EQ(s->Extent(4).width, 0);
  {
    TestFont font(4);
    EXPECT_EQ(s->Extent(4).width, 12);
    EXPECT_TRUE(s->CanRenderFully(4));
    {
      TestFont replacement(4);  // takes the slot; the old font leaving must not clear it
    }
    // The slot does not fall back to the first font, although that one is still alive until the
    // end of the outer block.
    EXPECT_EQ(IndexedFontTable[4], nullptr);
    EXPECT_EQ(s->Extent(4).width, 0);
    // Refreshing for a slot without a font has to be harmless.
    SCString::UpdateFontCaches(4);
  }
  TestFont* first = new TestFont(4);
  TestFont* second = new TestFont(4);
  delete first;  // no longer in its slot: the slot stays
  EXPECT_EQ(IndexedFontTable[4], second);
  EXPECT_EQ(s->Extent(4).width, 12);
  delete second;
  EXPECT_EQ(s->Extent(4).width, 0);
  EXPECT_FALSE(s->CanRenderFully(4));
  s->Release();
}

TEST(SCStringTest, ConstructorsAndTheLiveList) {
  const struct {
    SCString* s;
    const char* text;
  } cases[] = {
      {SCString::FromUnsigned(42), "42"},
      {SCString::FromFloat(1.5f), "1.500000"},
      {SCString::FromTextMax("hello", 3), "hel"},
      {SCString::FromTextMax("hi", 10), "hi"},
      {new SCString(""), ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.s->Text(), c.text);
    EXPECT_EQ(c.s->Length(), int(std::string(c.text).size()));
  }
  SCString* newest = new SCString("newest");
  // New strings enter the live list at its head.
  EXPECT_EQ(SCString::LiveListHead(), newest);
  // The count goes from 1 to 2 and back to 1, so the string stays alive. The second Release below
  // takes it to 0 and out of the list.
  newest->AddRef();
  newest->Release();
  EXPECT_TRUE(IsLive(newest));
  newest->Release();
  EXPECT_FALSE(IsLive(newest));
  for (const auto& c : cases) c.s->Release();
  // The live list is shared by the whole process, so this also fails if an earlier test forgot to
  // release a string.
  EXPECT_EQ(SCString::LiveListHead(), nullptr);
}

TEST(SCStringTest, SplitWords) {
  const struct {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"  ab   cd", {"ab", "cd"}},
      {"one", {"one"}},
      {" a b ", {"a", "b"}},
      {"", {}},
      {"    ", {}},
  };
  // A run of spaces separates like a single one, and spaces at either end give no empty words.
  for (const auto& c : cases) EXPECT_EQ(Texts(SCString::SplitWords(c.text)), c.words) << '"' << c.text << '"';
}

TEST(SCStringTest, WordWrap) {
  TestFont font(0);  // 3 pixels a character
  // The first width limits the opening line, the second every line after it. "aa bb " measures 18
  // and stays together at a limit of 18, while "aaa bbb " measures 24 and is split at 21. A word
  // wider than its limit is kept whole on its own line. A newline stays with the line it ends, and
  // one at the end of the text adds an empty line.
  const struct {
    const char* text;
    int first, following;
    std::vector<std::string> lines;
  } cases[] = {
      {"ab\ncd", 100, 100, {"ab\n", "cd"}},
      {"aaa bbb ccc", 21, 12, {"aaa ", "bbb ", "ccc"}},
      {"abcdefghij kl", 9, 9, {"abcdefghij ", "kl"}},
      {"  ab", 100, 100, {"ab"}},
      {"ab\n", 100, 100, {"ab\n", ""}},
      {"one two three", 100, 100, {"one two three"}},
      {"aa bb cc dd", 15, 6, {"aa ", "bb ", "cc ", "dd"}},
      {"aa bb cc", 18, 100, {"aa bb ", "cc"}},
  };
  for (const auto& c : cases) {
    SCString* s = new SCString(c.text);
    EXPECT_EQ(Texts(s->WordWrap(&font, c.first, c.following)), c.lines) << '"' << c.text << '"';
    s->Release();
  }
}

TEST(StringTableTest, HoldsTheTextsAndRefusesOverflow) {
  StringTable_Reset();
  // Each slot holds its own index as text, so a lookup that is off by one gives the wrong number.
  for (int i = 0; i < StringTableSize; ++i) ASSERT_TRUE(StringTable_Add(std::to_string(i).c_str()));
  EXPECT_FALSE(StringTable_Add("one too many"));
  EXPECT_EQ(StringTable_Count(), StringTableSize);

  SCString* s = StringTable_Get(1355);
  EXPECT_STREQ(s->Text(), "1355");
  // One reference belongs to the table and one to the caller, who must release it.
  EXPECT_EQ(s->RefCount(), 2);
  s->Release();
  // An index out of range gives an empty string, not null, and the caller releases it like any
  // other.
  for (int bad : {-1, StringTableSize, 100000}) {
    SCString* e = StringTable_Get(bad);
    EXPECT_STREQ(e->Text(), "");
    e->Release();
  }
  StringTable_Reset();
  EXPECT_EQ(StringTable_Count(), 0);
  // Reset has to drop the table's own references, or all its strings would still be listed here.
  EXPECT_EQ(SCString::LiveListHead(), nullptr);
}

TEST(ByteStringTest, ValueOperations) {
  ByteString s = ByteString::FromText("abcdef", 3);
  EXPECT_STREQ(s.CStr(), "abc");
  // Source and target are the same object, so the bytes must still be readable while the string
  // grows.
  s.Append(s);
  EXPECT_STREQ(s.CStr(), "abcabc");
  s.Assign(s);
  EXPECT_STREQ(s.CStr(), "abcabc");
  s.AppendText("");
  EXPECT_EQ(s.Length(), 6u);
  s.AppendText("!");
  EXPECT_STREQ(s.CStr(), "abcabc!");
  ByteString fill = ByteString::FromFill('z', 4);
  EXPECT_STREQ(fill.CStr(), "zzzz");
  ByteString copy = fill;
  // Changing the copy must leave the string it was made from alone.
  copy.AssignText("yy");
  EXPECT_STREQ(fill.CStr(), "zzzz");
  EXPECT_STREQ(copy.CStr(), "yy");
  ByteString empty;
  EXPECT_STREQ(empty.CStr(), "");
  // The count is an upper limit and the NUL ends the text earlier. The temporary lives until the
  // comparison is done, so its pointer is still good.
  EXPECT_STREQ(ByteString::FromText("ab", 10).CStr(), "ab");
}

TEST(ByteStringTest, CStrIsCachedUntilAChange) {
  ByteString s = ByteString::FromText("hello", 5);
  const char* first = s.CStr();
  // The same address shows that nothing was rebuilt. After a change an earlier pointer is used
  // here only for its address, not read.
  EXPECT_EQ(s.CStr(), first);
  s.AssignText("jello");  // same length, other bytes
  const char* second = s.CStr();
  EXPECT_NE(second, first);
  EXPECT_STREQ(second, "jello");
  s.AppendText("w");
  EXPECT_NE(s.CStr(), second);
  EXPECT_STREQ(s.CStr(), "jellow");
}

TEST(StrTest, Helpers) {
  char buf[8];
  // The size n includes the NUL: "abcd" needs 5, and with 4 it is cut to "abc" and reported as not
  // fitting. The text is terminated even when n is 1.
  const struct {
    size_t n;
    const char* text;
    const char* result;
    bool fitted;
  } bounded[] = {
      {4, "abcd", "abc", false},
      {5, "abcd", "abcd", true},
      {1, "abcd", "", false},
      {8, "", "", true},
  };
  for (const auto& c : bounded) {
    EXPECT_EQ(Str_CopyBounded(buf, c.n, c.text), c.fitted) << c.n << c.text;
    EXPECT_STREQ(buf, c.result);
  }
  // 3 + 4 characters and the NUL fill the 8 bytes exactly. The next join needs 9 and leaves an
  // empty string, not a shortened one as Str_CopyBounded does.
  EXPECT_TRUE(Str_JoinInto(buf, sizeof buf, "abc", "defg"));
  EXPECT_STREQ(buf, "abcdefg");
  EXPECT_FALSE(Str_JoinInto(buf, sizeof buf, "abcd", "efgh"));
  EXPECT_STREQ(buf, "");
  EXPECT_TRUE(Str_Copy(buf, sizeof buf, "seven77"));
  EXPECT_FALSE(Str_Copy(buf, sizeof buf, "eight888"));
  EXPECT_EQ(Str_SizeWithNul("abc"), 4u);
  EXPECT_EQ(Str_Length("abc"), 3u);
  EXPECT_TRUE(Str_IsEmpty(""));
  EXPECT_FALSE(Str_IsEmpty("x"));
  EXPECT_TRUE(Str_Equal("Ab", "Ab"));
  EXPECT_FALSE(Str_Equal("Ab", "ab"));
  EXPECT_TRUE(Str_EqualNoCase("TeMple", "temPLE"));
  // A text that is only the beginning of the other is not equal to it.
  EXPECT_FALSE(Str_EqualNoCase("temple", "temples"));
}

}  // namespace
