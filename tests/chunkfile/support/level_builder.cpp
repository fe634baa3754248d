/*
 * Builds level chunks as byte strings and checks that parsing and rewriting them changes nothing.
 * Numbers become little-endian words, words are joined into payloads, and Ck puts an identifier
 * and a size in front. A finished chunk can itself be part of a payload, which is how containers
 * nest. LevelFixture joins four such top-level chunks into one file image, and LevelContainers
 * names the ones a walk has to enter. The round-trip check goes the other way: parse, inspect the
 * tree, write, compare.
 */
#include "level_builder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "chunkfile/chunkfile.h"

#include "lof_builder.h"

namespace lofb {

// Copies the bit pattern through memcpy, which avoids an aliasing violation, and lets I32 fix the
// byte order. 1.0f is 0x3F800000, so it yields 00 00 80 3F.
std::string F32(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return I32(int32_t(u));
}

std::string F64(double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  // The low word goes first to keep all eight bytes little-endian: 2.0 gives seven zero bytes and
  // then 0x40.
  return I32(int32_t(uint32_t(u))) + I32(int32_t(uint32_t(u >> 32)));
}

std::string ShapeHeader(int32_t fileId, int32_t points, int32_t polys, const std::vector<std::string>& names,
                        int32_t version, int32_t flags) {
  // The explicit length 16 keeps the zeros after "owner"; without it the string would end at the
  // first NUL and shift every later field. The fixed part comes to 68 bytes.
  std::string p = I32(flags) + std::string("owner\0\0\0\0\0\0\0\0\0\0\0", 16) + I32(fileId) + I32(points) +
                  I32(polys) + F32(1.5f) + I32(10) + I32(-10) + I32(20) + I32(-20) + I32(30) + I32(-30) +
                  I32(version) + I32(int32_t(names.size()));
  std::string texts;
  // Names are packed back to back with one NUL each, and the block is padded once at the end,
  // unlike Text, which pads each string. {"room"} takes 5 bytes and grows to 8, so the chunk is 12
  // + 68 + 8 = 88 bytes.
  for (const std::string& n : names) texts += n + std::string(1, '\0');
  while (texts.size() % 4) texts.push_back('\0');
  return Ck("SHPHEAD1", p + texts);
}

std::string Poly(int32_t type, int32_t normal, uint32_t colour, const std::vector<int32_t>& verts) {
  std::string s = I32(type) + I32(normal) + I32(0x40) + I32(int32_t(colour));
  // Writes exactly five slots, so a record is 36 bytes whatever the vertex count. {0, 1, 2}
  // becomes 0, 1, 2, -1, -1, and entries past the fifth are dropped.
  for (size_t i = 0; i < 5; ++i) s += I32(i < verts.size() ? verts[i] : -1);
  return s;
}

std::string ObjectHeader(int32_t flags, int32_t index, int32_t shapeIndex, const std::string& name,
                         int32_t version) {
  return Ck("OBJHEAD1", I32(flags) + std::string(16, '\0') + I32(100) + I32(-200) + I32(300) + F32(0.5f) +
                            F32(-0.5f) + F32(0.25f) + F32(1.0f) + I32(index) + I32(version) + I32(shapeIndex) +
                            Text(name));
}

void ExpectTypedRoundTrip(const std::string& image, int64_t size, const std::string& what) {
  auto f = ReadLof(image);
  // A failed ASSERT leaves this function but not the calling test, which carries on with its next
  // statement.
  ASSERT_EQ(f->error_code, 0) << what;
  auto* box = dynamic_cast<Chunk_With_Children*>(f->children);
  ASSERT_NE(box, nullptr) << what;
  // An empty container must stop here: the loop below would pass without checking anything, and
  // last_child is dereferenced after it.
  ASSERT_NE(box->last_child, nullptr) << what;
  for (Chunk* k = box->children; k; k = k->next) EXPECT_FALSE(k->IsRawChunk()) << what;
  EXPECT_EQ(box->last_child->ComputeSize(), size) << what;
  EXPECT_EQ(Written(f.get()), image) << what;
}

std::string LevelFixture() {
  // Payloads must end on a multiple of 4 by hand, since Ck adds no padding. In ENVPALET the count
  // 2 is followed by six bytes and two zeros, making 16. Strings with inner NULs, such as the two
  // packed into 8 bytes in GMODHEAD, need their length given.
  std::string env = Ck(
      "ULVENVDT",
      Header("ENDTHEAD", 0, "", 1) + Ck("LOFFNAME", Text("temple")) + Ck("ENVSDSCL", F64(2.0)) +
          Ck("ENVACOUS", I32(3) + F32(0.5f) + I32(7)) + Ck("SOUNDDIR", Text("temple")) +
          Ck("ENVPALET", I32(2) + I32(0) + "\x01\x02\x03\x04\x05\x06" + std::string(2, '\0')) +
          Ck("ENVTXLIT", I32(2) + I32(2) + std::string(20, '\0') + I32(0) + "abcd") +
          Ck("CLRLOOKP", I32(1) + std::string(28, '\0') + Text("lookup")) +
          Ck("RANTEXID", Text("hnpcmarine") + I32(2) + I32(4) + I32(5) + I32(0) + I32(0)) +
          Ck("GAMEMODE", Ck("GMODHEAD", I32(0) + std::string(16, '\0') + std::string("dark\0x\0\0", 8)) +
                             Ck("LOFCHILD", std::string(12, '\0') + Text("f") + I32(1) + Text("child") + I32(1) +
                                                I32(2) + I32(0x00300004) + Text("img"))) +
          Ck("PRSETPAL", std::string(20, '\0') + I32(1) + I32(1) + std::string(16, '\0') + "\x09\x08\x07" +
                             std::string("p\0\0", 3) + std::string(2, '\0')) +
          Ck("TLTCONFG", I32(1) + I32(2) + I32(1) + std::string(16, '\0') + Text("cfg") + I32(1) +
                             std::string(48, '\x05')) +
          Ck("SPECLOBJ", ""));
  // The counts in the header have to agree with the chunks after it: 4 points give 12 coordinate
  // words and 48 bytes of vertex normals, and 2 polygons give two normals and two records. The
  // points form a flat 10 by 10 square, and the UV entries of 3 and 4 pairs match the triangle and
  // the quad.
  std::string shape = Ck(
      "ULVSHAPE",
      ShapeHeader(0, 4, 2, {"room"}) +
          Ck("SHPRAWVT", I32(0) + I32(0) + I32(0) + I32(10) + I32(0) + I32(0) + I32(10) + I32(10) + I32(0) + I32(0) +
                             I32(10) + I32(0)) +
          Ck("SHPVNORM", std::string(48, '\0')) + Ck("SHPPNORM", F32(0) + F32(0) + F32(1) + F32(0) + F32(0) + F32(1)) +
          Ck("SHPPOLYS", Poly(5, 0, 0x10000, {0, 1, 2}) + Poly(5, 1, 0x10001, {0, 2, 3, 1})) +
          Ck("SHPUVCRD", I32(2) + I32(3) + std::string(24, '\0') + I32(4) + std::string(32, '\0')) +
          Ck("SHPTEXFN", I32(2) + std::string("a\0bc\0\0\0\0", 8)) + Ck("SHPFNAME", Text("room")) +
          Ck("SHPMRGDT", I32(-1) + I32(-1)) + Ck("SHPCENTR", I32(5) + I32(5) + I32(0) + F32(1.5f)) +
          Ck("SUBSHAPE", Ck("SUBSHPHD", I32(0) + I32(-1) + I32(1) + I32(0) + F32(0) + std::string(24, '\0')) +
                             Ck("SHPRAWVT", I32(1) + I32(2) + I32(3))));
  // Shape index 0 equals the file id in the shape header above. OBJNOTES holds its four characters
  // with no NUL, so that chunk is 16 bytes long.
  std::string module = Ck(
      "ULOBJECT",
      ObjectHeader(0, 0, 0, "room") +
          Ck("MODULEDT", Ck("VMDARRAY", I32(1) + I32(0) + I32(0) + I32(0) + I32(0)) +
                             Ck("ADJMDLEP", I32(1) + I32(1) + I32(5) + I32(0) + I32(5) + I32(0)) +
                             Ck("MODFLAGS", I32(1) + I32(0)) + Ck("MODZONE", I32(2) + I32(0)) +
                             Ck("MODACOUS", I32(-1) + F32(-1.0f) + I32(0))) +
          Ck("OBJPRJDT", Ck("MAPBLOCK", std::string(20, 'a') + std::string(100, '\0') + std::string(84, '\x01')) +
                             Ck("STRATEGY", std::string("strat", 5) + std::string(115, '\0') + I32(9))) +
          Ck("OBINTDT", Ck("OBJNOTES", "note")));
  std::string placed = Ck(
      "ULOBJECT",
      ObjectHeader(0x400, 1, -1, "door") +
          Ck("OBJTRAK2", I32(1) + F32(1) + F32(2) + F32(3) + F32(4) + F32(5) + F32(6) + F32(7) + F32(8) +
                             std::string(44, '\x02') + I32(int32_t(0x80000000u)) + I32(0)) +
          Ck("TRAKSOUN", std::string(24, '\0') + Text("hum")) +
          Ck("ALTLOCAT", I32(1) + I32(0) + I32(1) + std::string(36, '\x03')));
  return Plain(env + shape + module + placed);
}

const std::vector<std::string>& LevelContainers() {
  // The list is built on the first call and lives until the program ends, so the returned
  // reference stays valid. A container added to the fixture has to be added here too, or a walk
  // records it but skips its children.
  static const std::vector<std::string> c = {"ULVENVDT", "GAMEMODE", "SPECLOBJ", "ULVSHAPE", "SUBSHAPE",
                                             "ULOBJECT", "MODULEDT", "OBJPRJDT", "OBINTDT"};
  return c;
}

}  // namespace lofb
