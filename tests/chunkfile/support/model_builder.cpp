/*
 * Builds the bytes of model-related chunks and checks single chunks through a read and write
 * cycle. Small helpers produce payloads or records, which ModelFixture wraps and nests with Ck
 * into one image covering several chunk families. ModelContainers belongs to that image: it names
 * the chunks a walk must enter to reach the nested ones. Many fields hold counting numbers instead
 * of zeros, so a field that is dropped or swapped on writing shows up in the byte comparison.
 */
#include "model_builder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "chunkfile/chunkfile.h"
#include "lof_builder.h"

namespace lofb {

std::string Float32(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return I32(int32_t(u));
}

std::string Float64(double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  // I32 handles one word at a time, so the low half is written before the high half.
  return I32(int32_t(uint32_t(u))) + I32(int32_t(uint32_t(u >> 32)));
}

std::string Counting(int32_t first, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += I32(first + i);
  return s;
}

std::string AnimData(int32_t number, const std::string& name, int32_t flags) {
  std::string p = I32(number) + Ints({flags, 2, 3, 4}) + name + '\0';
  // The formula gives the whole chunk's size, hence the minus 12 for the header. "idle" gives 42
  // rounded down to 40, a payload of 28 bytes, of which 25 are filled. The result always exceeds
  // the filled part, so resize only appends zeros and never cuts the name.
  p.resize(((name.size() + 38) & ~size_t(3)) - 12, '\0');
  return p;
}

std::string Keyframe(float qw, int32_t x, int32_t time, int32_t flags) {
  // Four floats, four integers and the flags make nine words; entries can therefore follow each
  // other without padding.
  return Float32(0) + Float32(0) + Float32(0) + Float32(qw) + Ints({x, 0, 0, time}) + I32(flags);
}

std::string FrameRecord(int32_t x, int32_t frameNumber, std::initializer_list<int32_t> tail) {
  return Float32(0) + Float32(0) + Float32(0) + Float32(1) + Ints({x, 0, 0, 0, frameNumber, 0}) + Ints(tail);
}

// The two closing zeros are the counts of links and of named values, which makes this the shortest
// entry, 13 words or 52 bytes.
std::string Waypoint(int32_t flags, int32_t value) { return Counting(1, 9) + Ints({flags, value, 0, 0}); }

void ExpectLeafRoundTrip(const std::string& container, const std::string& chunk, bool raw, int64_t size,
                         const std::string& what) {
  std::string image = Plain(Ck(container, chunk));
  auto f = ReadLof(image);
  ASSERT_EQ(f->error_code, 0) << what;
  auto* box = dynamic_cast<Chunk_With_Children*>(f->children);
  // Both pointers are tested before use, since a container that was not read as one, or that came
  // out empty, would otherwise be dereferenced below. Only the first child is examined, so the
  // chunk argument should hold a single chunk.
  ASSERT_TRUE(box && box->children) << what;
  EXPECT_EQ(box->children->IsRawChunk() != 0, raw) << what;
  // A size of 0 or less skips this check and leaves the raw test and the byte comparison.
  if (size > 0) {
    EXPECT_EQ(box->children->ComputeSize(), size) << what;
  }
  EXPECT_EQ(Written(f.get()), image) << what;
}

std::string ModelFixture() {
  // The first frame in the file carries number 1 and the second number 0, so file order and frame
  // number differ on purpose in this data and a rewrite must keep the file order.
  std::string frame0 = Ck("ANIFRADT", AnimData(1, "b")) + Ck("SHPRAWVT", Ints({1, 2, 3})) +
                       Ck("SHPPNORM", Float32(0) + Float32(0) + Float32(1));
  std::string frame1 = Ck("ANIFRADT", AnimData(0, "a", 4)) + Ck("SHPRAWVT", Ints({4, 5, 6})) +
                       Ck("SHPPNORM", Float32(1) + Float32(0) + Float32(0));
  std::string anim = Ck("ANIMSEQU", Ck("ANISEQDT", AnimData(0, "idle")) + Ck("ANIMFRAM", frame0) +
                                        Ck("ANIMFRAM", frame1)) +
                     Ck("ANSHCEN2", Ints({1, 2, 3, 0, 0})) + Ck("PNOTINBB", Ints({0, 0, 0})) +
                     Ck("TEXTANIM", Ints({1, 0, 0, 1, 3, 1, 9}) + Ints({2, 0, 1, 0, 0}) + Ints({11}) +
                                        Counting(0, 6)) +
                     Ck("ASALTTEX", "") +
                     Ck("SHPFRAGS", Ck("FRAGDATA", Ints({3, 0, 0, 1})) + Ck("FRAGLOCN", Counting(1, 7)) +
                                        Ck("SHPFRGTP", Text("glass") + Ints({1, 2}))) +
                     Ck("SHPEXTFL", Ck("SHPEXTFN", Ints({1, 2, 3}) + Text("o.lof")) +
                                        Ck("EXTOBJNM", I32(0) + Text("door")) + Ck("LOFFNAME", Text("o"))) +
                     Ck("SHPPRPRO", Ints({1, 9, 100, 1, 55})) + Ck("SHPPCINF", Ints({4, 1, 7, 8, 9})) +
                     Ck("CONSTYPE", I32(3));
  // The two frames cover both tail cases: {1, 2} is a count of one with the value 2, and {0} is a
  // count of zero with nothing after it.
  std::string sequence = Ck("OBANSEQC", Ck("OBASEQHD", Ints({0, 5, 2, 1, 7}) + Text("walk")) +
                                            Ck("OBASEQTM", I32(900)) + Ck("OBASEQSP", Ints({1, 2, 3})) +
                                            Ck("OBASEQFL", I32(1)) + Ck("OBASEQFR", FrameRecord(5, 0, {1, 2})) +
                                            Ck("OBASEQFR", FrameRecord(6, 1, {0})));
  // One OBJCHIER sits inside another, "head" under "body", so reading it takes recursion. The two
  // keyframes have times 0 and 32768, and the second has every flag bit set.
  std::string hierarchy = Ck(
      "OBJCHIER",
      Ck("OBHIERNM", Text("model")) + Ck("OBJHIERD", Ints({1, 9}) + Text("body")) +
          Ck("HIERBBOX", Ints({-1, -2, -3, 1, 2, 3})) + Ck("HIDEGDIS", Ints({2, 100, 200})) +
          Ck("OBANSEQS", sequence) +
          Ck("OBJCHIER", Ck("OBJHIERD", Ints({0}) + Text("head")) +
                             Ck("OBANALLS", I32(1) + Ints({2, 5, 2, 800}) + Keyframe(1, 1, 0, 0) +
                                                Keyframe(1, 2, 32768, -1))));
  // The replaced name "head" is the one given to the inner hierarchy node above.
  std::string sets = Ck("OBHALTSH", I32(1) + Text("alt") + I32(1) + Text("head") + Text("helmet") +
                                        Ints({0, 0, 0, 0})) +
                     Ck("HSETCOLL", I32(1) + Text("all") + Ints({1, 1, 0, 0}));
  // "NORMALLT" fills its 8-byte field exactly and has no NUL, so the next word follows directly.
  // In SHPVTINT the 2 is the count for the values 7 and 8.
  std::string lights = Ck("LIGHTSET", Ck("LTSETHDR", std::string("NORMALLT") + I32(0)) + Ck("AMBIENCE", I32(40)) +
                                          Ck("STDLIGHT", Counting(-5, 21))) +
                       Ck("LITSCALE", Ints({1, 2}) + Float32(2) + Float32(3) + I32(3) + Float32(4) + Float32(5) + Ints({4, 5, 6, 7})) +
                       Ck("PLOBJLIT", Counting(100, 15) + Ints({1, 42})) +
                       Ck("SHPVTINT", std::string("NORMALLT") + Ints({0, 2, 7, 8}));
  // In SOUNDOB2 each of the two strings takes 8 bytes with its NUL, so the payload stays a
  // multiple of 4 without padding.
  std::string sounds = Ck("INDSOUND", I32(3) + Text("boom") + Counting(10, 5) + Ints({1, 9})) +
                       Ck("SOUNDOB2", Counting(1, 10) + "speaker" + '\0' + "hum.wav" + '\0') +
                       Ck("SOUNDEXD", Ck("SOUNDNAM", Text("extra")));
  std::string sprite = Ck(
      "SPRIHEAD",
      Ck("SPRITEPC", Ck("SPRACTIO", Ints({7, 1, 2, 1, 1, 80}) + Counting(0, 22)) + Ck("SPRXXXXX", "raw!")) +
          Ck("SPRBMPCE", Ints({1, 5, 6, 7, 8, 9})) + Ck("SPRBMPSC", I32(1) + Float32(1.5f)) +
          Ck("SPREXTEN", Float64(-1) + Float64(1) + Float64(-2) + Float64(2) + Ints({0, 1})) +
          Ck("SPRISIZE", Float64(1) + Float64(300) + Float64(150) + Ints({400, 1})) + Ck("SPRITVER", I32(2)));
  // WAYPOINT holds three entries of varying length. The middle one has one link (2, 0) and one
  // named value, "abc" with 3, so the third entry is found only if the second's length is worked
  // out correctly.
  std::string nav = Ck("CAMORIGN", Counting(7, 15)) +
                    Ck("WAYPOINT", I32(3) + Waypoint(0, 0) + Counting(1, 9) + Ints({0x40000000, 1, 1, 2, 0, 1}) +
                                       Text("abc") + I32(3) + Waypoint(0, 2)) +
                    Ck("AIMODMAS", "") + Ck("AIMODSLA", I32(0));
  return Plain(anim + hierarchy + sets + lights + sounds + sprite + nav);
}

const std::vector<std::string>& ModelContainers() {
  // OBJCHIER appears once although it nests, because the walk compares names at every level.
  // ASALTTEX is listed too; it is empty here, so entering it yields no children.
  static const std::vector<std::string> c = {"ANIMSEQU", "ANIMFRAM", "ASALTTEX", "SHPFRAGS", "SHPEXTFL",
                                             "OBJCHIER", "OBANSEQS", "OBANSEQC", "LIGHTSET", "SOUNDEXD",
                                             "SPRIHEAD", "SPRITEPC"};
  return c;
}

}  // namespace lofb
