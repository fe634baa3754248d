// LOF files: reading plain images, error codes, lookups and saving.
#include "chunkfile/chunkfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/hierchunks.h"
#include "chunkfile/lockable.h"
#include "chunkfile/navchunks.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/shapechunks.h"
#include "support/level_builder.h"
#include "support/lof_builder.h"
#include "test_support.h"
#include "win95/gamefiles.h"

using namespace lofb;

namespace {

std::string Sample() {
  return Plain(Ck("LOFFNAME", Text("temple")) + Ck("LOFVERIN", I32(3)) +
               Ck("ULVENUMS", Header("ENUMHEAD", 0, "owner", 41) + Ck("BMPENUMS", I32(1) + I32(2) + Text("") + I32(0))) +
               Ck("RAWTHING", "abcd"));
}

TEST(FileChunk, ReadsPlainImagesAndReportsErrors) {
  RegisterAllChunkCreators();
  std::string good = Sample();
  std::string offByOne = good;
  PutI32(offByOne, 8, int32_t(good.size()) + 1);
  std::string shortBy = good;
  PutI32(shortBy, 8, int32_t(good.size()) - 1);
  struct Case {
    const char* name;
    std::string image;
    int error;
    bool children;
  } cases[] = {
      {"good", good, 0, true},
      {"header only", Plain(""), 0, false},
      {"size one too big", offByOne, -2, false},
      {"size one too small", shortBy, -2, false},
      {"unknown magic", "ULVINFF3" + good.substr(8), -2, false},
      {"empty", "", -1, false},
      {"7 bytes", good.substr(0, 7), -1, false},
      {"magic only", good.substr(0, 8), -1, false},
      {"size field cut", good.substr(0, 11), -1, false},
  };
  for (const Case& c : cases) {
    File_Chunk f(c.image.data(), c.image.size());
    EXPECT_EQ(f.error_code, c.error) << c.name;
    EXPECT_EQ(f.children != nullptr, c.children) << c.name;
  }
}

TEST(FileChunk, SmallChunksOfTheFileRoundTrip) {
  RegisterAllChunkCreators();
  std::string image = Sample();
  File_Chunk f(image.data(), image.size());
  ASSERT_EQ(f.error_code, 0);
  auto* name = dynamic_cast<LOF_Name_Chunk*>(f.FindChild("LOFFNAME"));
  auto* version = dynamic_cast<LOF_Version_Num_Chunk*>(f.FindChild("LOFVERIN"));
  ASSERT_NE(name, nullptr);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(name->name, "temple");
  EXPECT_EQ(version->version, 3);
  EXPECT_EQ(name->ComputeSize(), 12 + 8);
  EXPECT_EQ(version->ComputeSize(), 16);
  EXPECT_EQ(Written(&f), image);
}

// The chunks of a read file share one block of memory; chunks taken out of
// the tree, or added to it later, must each still come and go on their own.
TEST(FileChunk, ChunksOfAReadTreeCanBeDeletedAndReplaced) {
  RegisterAllChunkCreators();
  std::string image = Sample();
  auto f = std::make_unique<File_Chunk>(image.data(), image.size());
  ASSERT_EQ(f->error_code, 0);
  delete f->FindChild("LOFVERIN");
  delete f->FindChild("ULVENUMS");  // a container and its children
  (new LOF_Version_Num_Chunk(f.get()))->version = 5;
  auto* spare = new LOF_Name_Chunk(f.get());
  delete spare;
  EXPECT_EQ(Written(f.get()), Plain(Ck("LOFFNAME", Text("temple")) + Ck("RAWTHING", "abcd") + Ck("LOFVERIN", I32(5))));
  // A second file read while the first lives keeps its own chunks.
  File_Chunk other(image.data(), image.size());
  f.reset();
  EXPECT_EQ(Written(&other), image);
}

// Packed files are read a block of top-level chunks at a time (from a file,
// a window of its packed bytes at a time); the file must still read as if
// it had been unpacked whole first.
TEST(FileChunk, PackedFilesReadAsIfUnpackedWhole) {
  RegisterAllChunkCreators();
  kez_test::TempDir dir;
  kez_test::UseAsGameData(dir);
  // Bytes that barely pack: their stream spans several read windows, and
  // the one chunk holding them is unpacked over several of them.
  std::string scattered(400000, 0);
  uint32_t seed = 12345;
  for (char& c : scattered) c = char((seed = seed * 1103515245u + 12345u) >> 23);
  const std::string wide = Plain(Ck("LOFFNAME", Text("temple")) + Ck("RAWTHING", scattered));
  std::string wideBreak = Packed(wide);
  wideBreak.resize(316 + (wideBreak.size() - 316) / 2 / 4 * 4);  // the stream ends after several windows
  PutI32(wideBreak, 8, int32_t(wideBreak.size() - 316));
  std::string statedTooLong = Packed(wide);
  PutI32(statedTooLong, 8, int32_t(statedTooLong.size() - 316 + 4));  // the stream runs past the file
  const std::string big = Ck("BIGTHING", std::string(300000, 'x'));  // more than one block
  const std::string plain = Plain(Ck("LOFFNAME", Text("temple")) + big + Ck("LOFVERIN", I32(3)));
  std::string longer = Packed(plain);
  PutI32(longer, 12, int32_t(plain.size()) + 4);  // the stream ends before the stated length
  std::string overrun = plain;
  PutI32(overrun, 12 + 20 + 8, 400000);  // the big chunk runs past the file
  // Chunks of 100 bytes over several blocks, most of them split between two.
  std::string small;
  for (int i = 0; i < 3000; ++i) small += Ck("RAWTHING", std::string(88, char('a' + i % 26)));
  const std::string many = Plain(small);
  std::string lateOverrun = many;
  PutI32(lateOverrun, 12 + 2999 * 100 + 8, 101);  // the last chunk runs past the file
  std::string lateBreak = Packed(many);
  lateBreak.resize(lateBreak.size() - 8);  // the stream ends inside the last block
  PutI32(lateBreak, 8, int32_t(lateBreak.size() - 316));
  struct Case {
    const char* name;
    std::string image;
    int error;
    int children;
    const std::string* written;  // what a clean read writes back
  } cases[] = {
      {"good", Packed(plain), 0, 3, &plain},
      {"stream short of its length", longer, -2, 0, nullptr},
      {"second chunk overruns", Packed(overrun), -2, 1, nullptr},
      {"many chunks over several blocks", Packed(many), 0, 3000, &many},
      {"the last of many chunks overruns", Packed(lateOverrun), -2, 2999, nullptr},
      {"the stream breaks in a late block", lateBreak, -2, 0, nullptr},
      {"a large chunk over several windows", Packed(wide), 0, 2, &wide},
      {"the stream breaks after several windows", wideBreak, -2, 0, nullptr},
      {"the stream is stated longer than the file", statedTooLong, -2, 0, nullptr},
      {"a header cut short", Packed(plain).substr(0, 200), -2, 0, nullptr},
  };
  for (const Case& c : cases) {
    kez_test::WriteFile(dir / "kez_lofs/packed.lof", c.image);
    for (bool fromFile : {false, true}) {
      auto f = fromFile ? std::make_unique<File_Chunk>("kez_lofs/packed.lof")
                        : std::make_unique<File_Chunk>(c.image.data(), c.image.size());
      std::string where = std::string(c.name) + (fromFile ? " (file)" : " (memory)");
      EXPECT_EQ(f->error_code, c.error) << where;
      EXPECT_TRUE(f->WasPacked()) << where;
      int n = 0;
      for (Chunk* k = f->children; k; k = k->next) ++n;
      EXPECT_EQ(n, c.children) << where;
      if (c.written) {
        EXPECT_EQ(Written(f.get()), *c.written) << where;
      }
    }
  }
}

// A level large enough to be unpacked while it is read: objects before the
// environment, shapes and objects in turn (some locked, some sharing a
// shape id, some naming a later shape), an AI module master with slaves
// and a hierarchy naming objects before and after it.
std::string LargeLevel() {
  auto object = [](int index, int shapeIndex, int32_t flags, const std::string& extra) {
    return Ck("ULOBJECT", ObjectHeader(flags, index, shapeIndex, "room" + std::to_string(index)) + extra);
  };
  auto shape = [](int id, int32_t flags) {
    return Ck("ULVSHAPE", ShapeHeader(id, 0, 0, {"room"}, 1, flags) + Ck("SHPFNAME", Text("room" + std::to_string(id))));
  };
  const std::string hierarchy = Ck("OBJCHIER", Ck("OBJHIERD", I32(1) + I32(7) + Text("room41")) +
                                                   Ck("OBJHIERD", I32(0) + Text("room5")));
  std::string level = object(100000, 5, 1, hierarchy) + object(100001, 2000, 0, "");
  level += Ck("ULVENVDT", Header("ENDTHEAD", 0, "", 1) + Ck("LOFFNAME", Text("temple")));
  for (int i = 0; i < 2500; ++i) {
    std::string extra;
    if (i == 10) extra = Ck("MODULEDT", Ck("AIMODMAS", ""));
    if (i == 20 || i == 30 || i == 1400) extra = Ck("MODULEDT", Ck("AIMODSLA", I32(10)));
    if (i == 40) extra = hierarchy;
    level += shape(i == 700 ? 3 : i, i % 3 == 0 ? 1 : 0) + object(i, i % 50 == 0 ? i + 1 : i, i % 4 == 0 ? 1 : 0, extra);
  }
  return Plain(level);
}

// Each top-level chunk of a tree on a line: objects with their id, lock,
// shape and the chunks their hierarchy and AI module name, shapes with
// their lock and users, each chunk by its place (-1: none).
std::vector<std::string> Describe(File_Chunk& f) {
  std::map<const Chunk*, int> place;
  int n = 0;
  for (Chunk* c = f.children; c; c = c->next) place[c] = n++;
  auto at = [&](const Chunk* c) { return c ? place.count(c) ? place[c] : -2 : -1; };
  std::vector<std::string> lines;
  for (Chunk* c = f.children; c; c = c->next) {
    std::string line = c->Identifier();
    if (auto* o = dynamic_cast<Object_Chunk*>(c)) {
      char id[2 * sizeof o->ObjectId().bytes + 1];
      for (size_t i = 0; i < sizeof o->ObjectId().bytes; ++i)
        std::snprintf(id + 2 * i, 3, "%02x", unsigned(uint8_t(o->ObjectId().bytes[i])));
      line += " id " + std::string(id) + " lock " + std::to_string(o->external_lock) + " shape " +
              std::to_string(at(o->GetShape()));
      std::vector<Chunk*> inner;
      for (Chunk* k = o->children; k; k = k->next)
        if (auto* box = dynamic_cast<Chunk_With_Children*>(k))
          for (Chunk* j = box->children; j; j = j->next) inner.push_back(j);
      for (Chunk* j : inner) {
        if (auto* h = dynamic_cast<Object_Hierarchy_Data_Chunk*>(j)) line += " names " + std::to_string(at(h->object));
        if (auto* m = dynamic_cast<AI_Module_Master_Chunk*>(j))
          for (int i = 0; i < m->modules.Count(); ++i) line += " slave " + std::to_string(at(m->modules.At(i)));
      }
    } else if (auto* s = dynamic_cast<Shape_Chunk*>(c)) {
      line += " lock " + std::to_string(s->external_lock);
      if (Shape_Header_Chunk* h = s->GetHeader())
        for (int i = 0; i < h->users.Count(); ++i) line += " user " + std::to_string(at(h->users.At(i)));
    }
    lines.push_back(line);
  }
  return lines;
}

// Shapes and objects in turn, each object naming the shape just before
// it, in a packed level large enough to be unpacked while it is read; a
// shape or object put in at index i by its own id (-1: none).
std::string RisingLevel(int duplicateAt, int duplicateId, int earlyAt, int earlyNames) {
  auto object = [](int index, int shapeIndex) {
    return Ck("ULOBJECT", ObjectHeader(0, index, shapeIndex, "room" + std::to_string(index)));
  };
  auto shape = [](int id) {
    return Ck("ULVSHAPE", ShapeHeader(id, 0, 0, {"room"}, 1, 0) + Ck("SHPFNAME", Text("room" + std::to_string(id))));
  };
  std::string level = Ck("ULVENVDT", Header("ENDTHEAD", 0, "", 1) + Ck("LOFFNAME", Text("temple")));
  for (int i = 0; i < 2500; ++i) {
    if (i == duplicateAt) level += shape(duplicateId);
    level += shape(i) + object(i, i == earlyAt ? earlyNames : i);
  }
  return Plain(level);
}

// Its packed form is unpacked on a second thread, and its shapes and
// objects are processed as they are read unless they reach beyond
// themselves or no environment has come yet, and linked as read while
// their shapes came first: every link (and each shape's users in order),
// lock and name must end as when the plain image is processed whole at
// the end.
TEST(FileChunk, PackedLevelsEndAsIfProcessedWhole) {
  RegisterAllChunkCreators();
  kez_test::TempDir dir;
  kez_test::UseAsGameData(dir);
  struct Case {
    const char* name;
    std::string plain;
  } cases[] = {
      {"mixed", LargeLevel()},
      // Objects 0 to 999 linked as read; then a second shape 700 takes the
      // object from the first.
      {"a later shape takes an id", RisingLevel(1000, 700, -1, 0)},
      // Object 1200 names shape 1300, not read yet: object 1300, after its
      // shape, is listed after it; object 1201 is linked at the end.
      {"an object names a later shape", RisingLevel(-1, 0, 1200, 1300)},
  };
  for (const Case& c : cases) {
    ASSERT_GT(c.plain.size(), size_t(512) << 10) << c.name;
    const std::string packed = Packed(c.plain);
    kez_test::WriteFile(dir / "kez_lofs/level.lof", packed);
    File_Chunk whole(c.plain.data(), c.plain.size());
    ASSERT_EQ(whole.error_code, 0) << c.name;
    const std::vector<std::string> expected = Describe(whole);
    // The fixtures exercise what they are meant to.
    if (c.name == std::string("mixed")) {
      // (Objects 0, 1, 2 ... sit at 4, 6, 8 ..., their shapes just before them.)
      EXPECT_EQ(expected[0].find("id 0000000000000000"), std::string::npos) << expected[0];
      EXPECT_NE(expected[0].find("lock 1 shape 13 names 86 names 14"), std::string::npos) << expected[0];
      EXPECT_NE(expected[84].find("names 86 names 14"), std::string::npos) << expected[84];
      EXPECT_NE(expected[24].find("slave 44 slave 64 slave 2804"), std::string::npos) << expected[24];
      EXPECT_NE(expected[5].find("lock 0 user 4 user 6"), std::string::npos) << expected[5];
      EXPECT_EQ(expected[9].find("user"), std::string::npos) << expected[9];  // id 3 is held by the later shape
      EXPECT_NE(expected[1403].find("user 10"), std::string::npos) << expected[1403];
    } else if (c.name == std::string("a later shape takes an id")) {
      // (Shape i at 1 + 2i, object i after it; the second shape 700 at 2001.)
      EXPECT_EQ(expected[1401], "ULVSHAPE lock 0") << expected[1401];
      EXPECT_NE(expected[2001].find("user 1402"), std::string::npos) << expected[2001];
    } else {
      EXPECT_NE(expected[2601].find("user 2402 user 2602"), std::string::npos) << expected[2601];
    }
    for (bool fromFile : {false, true}) {
      auto f = fromFile ? std::make_unique<File_Chunk>("kez_lofs/level.lof")
                        : std::make_unique<File_Chunk>(packed.data(), packed.size());
      ASSERT_EQ(f->error_code, 0) << c.name << " " << fromFile;
      EXPECT_EQ(Describe(*f), expected) << c.name << " " << fromFile;
      EXPECT_EQ(Written(f.get()), c.plain) << c.name << " " << fromFile;
    }
  }
}

TEST(FileChunk, ObjectTableWithoutObjects) {
  RegisterAllChunkCreators();
  std::string image = Sample();
  File_Chunk f(image.data(), image.size());
  EXPECT_EQ(f.GetObjectByIndex(0), nullptr);
  EXPECT_EQ(f.GetObjectByIndex(-1), nullptr);
}

// Game files are found in the data directory under any letter case, and the
// tree remembers the full path it was read from.
TEST(FileChunk, ReadsGameFilesFromTheDataDirectory) {
  RegisterAllChunkCreators();
  kez_test::TempDir dir;
  kez_test::UseAsGameData(dir);
  kez_test::WriteFile(dir / "kez_lofs/Level.lof", Sample());

  File_Chunk f("KEZ_LOFS\\level.LOF");
  EXPECT_EQ(f.error_code, 0);
  EXPECT_EQ(f.GetFileName(), dir.path() + "/kez_lofs/Level.lof");
  EXPECT_EQ(f.CountChildren("ULVENUMS"), 1);

  File_Chunk missing("kez_lofs/nothing.lof");
  EXPECT_EQ(missing.error_code, -1);
  EXPECT_EQ(missing.children, nullptr);
  File_Chunk outside("../kez_lofs/Level.lof");
  EXPECT_EQ(outside.error_code, -1);
}

TEST(FileChunk, TemporaryPathIsBesideTheTarget) {
  struct Case {
    const char* path;
    const char* temporary;
  } cases[] = {
      {"kez_lofs/temple.lof", "kez_lofs/~temp~temple.lof"},
      {"/data/kez_lofs/temple.lof", "/data/kez_lofs/~temp~temple.lof"},
      {"kez_lofs\\temple.lof", "kez_lofs\\~temp~temple.lof"},
      {"c:temple.lof", "c:~temp~temple.lof"},
      {"temple.lof", "~temp~temple.lof"},
      {"kez_lofs/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LofTemporaryPath(c.path), c.temporary) << c.path;
}

}  // namespace
