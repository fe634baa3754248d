// The kit's NPC, weapon and placed-machine model files as lof-dump shows
// them: each names itself and its hierarchy, and the NPCs walk, stand, and
// die and strike as their species' sequence tables name.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(KezdataNpcModels, EveryModelFileShowsItsHierarchyAndSequences) {
  kez_test::TempDir dir;
  ASSERT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", dir.path()}).exitStatus, 0);
  struct Case {
    const char* file;
    const char* hierarchy;
    const char* walk;   // the walk's "sequence type/subtype" text, or the one sequence of a machine
    const char* stand;  // null for a machine
    size_t sections;    // of each hierarchy
    size_t hierarchies;
    size_t deaths, strikes;  // the distinct sequences the species' tables name
    size_t sequences;        // of each section, these and the rest of its kind's keys
    // The humans' files hold a hierarchy for each weapon row (the marine's
    // also those of the other players' figures), each with its own gun,
    // muzzle and clip sections, whose roots carry the rows' own keys as
    // well, and every section the elevation, minigun and hit deltas: their
    // sections and sequences counted over the file.
    size_t allSections = 0, allSequences = 0;
  } cases[] = {
      {"hnpcmarine.lof", "marine with assault rifle", "sequence 5/0 \"run\"", "sequence 7/0 \"stand\"", 0, 0, 17, 0, 0,
       402, 13218},
      {"hnpcozrak.lof", "ozrak", "sequence 0/0 \"walk\"", "sequence 2/0 \"stand\"", 17, 1, 10, 13, 44},
      {"hnpcclutcher.lof", "Template", "sequence 4/1 \"run\"", "sequence 4/0 \"wait\"", 5, 1, 0, 0, 7},
      {"queen.lof", "Template", "sequence 17/1 \"walk\"", "sequence 16/0 \"pose\"", 29, 1, 1, 6, 22},
      {"hnpc_civvie.lof", "TEMPLATE", "sequence 5/0 \"walk\"", "sequence 7/0 \"stand\"", 0, 0, 17, 0, 0, 170, 4370},
      {"hnpcvorr_ozrak.lof", "TEMPLATE", "sequence 0/0 \"walk\"", "sequence 2/0 \"stand\"", 17, 1, 10, 13, 44},
      {"hnpc_mekrax.lof", "mekrbasic", "sequence 21/18 \"walk\"", "sequence 21/13 \"pose\"", 16, 1, 5, 0, 19},
      {"hnpcwarden.lof", "Template", "sequence 0/0 \"walk\"", "sequence 2/0 \"stand\"", 17, 1, 10, 13, 44},
      {"disk.lof", "Disk", "sequence 7/33 \"spin\"", nullptr, 1, 1, 0, 0, 1},
      {"mdisk.lof", "Mdisk", "sequence 7/33 \"spin\"", nullptr, 1, 1, 0, 0, 1},
      {"dropship.lof", "dropship", "sequence 0/0 \"idle\"", nullptr, 4, 1, 0, 0, 1},
      {"huntership.lof", "huntership", "sequence 0/0 \"idle\"", nullptr, 4, 1, 0, 0, 1},
      {"hunterskiff.lof", "hunterskiff", "sequence 0/0 \"idle\"", nullptr, 3, 1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto r = kez_test::RunProcess(KEZ_KEZDATA_EXE, {"lof-dump", dir / (std::string("kez_huds/") + c.file)});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_NE(r.out.find("\"" + std::string(c.hierarchy) + "\"\n"), std::string::npos) << r.out;
    const size_t sections = c.allSections ? c.allSections : c.sections * c.hierarchies;
    EXPECT_EQ(Count(r.out, "OBJHIERD"), sections);
    EXPECT_EQ(Count(r.out, " linked"), sections);  // every section draws its object's shape
    EXPECT_EQ(Count(r.out, c.walk), sections);
    EXPECT_EQ(Count(r.out, "OBASEQHD"), c.allSections ? c.allSequences : sections * c.sequences);
    if (c.stand) EXPECT_EQ(Count(r.out, c.stand), sections);
    EXPECT_EQ(Count(r.out, "\"death\""), sections * c.deaths);
    EXPECT_EQ(Count(r.out, "\"strike\""), sections * c.strikes);
  }
  // The sentry gun's four sections each carry its idle, firing, pan and tilt.
  auto sentry = kez_test::RunProcess(KEZ_KEZDATA_EXE, {"lof-dump", dir / "kez_huds/sentry.lof"});
  ASSERT_EQ(sentry.exitStatus, 0) << sentry.err;
  EXPECT_EQ(Count(sentry.out, "OBJHIERD"), 4u);
  for (const char* seq : {"sequence 21/13 \"idle\"", "sequence 21/2 \"fire\"", "sequence 21/3 \"pan\"",
                          "sequence 21/4 \"tilt\""})
    EXPECT_EQ(Count(sentry.out, seq), 4u) << seq;
  // The temple places the drop ship (row 0) with its one looping sequence.
  auto temple = kez_test::RunProcess(KEZ_KEZDATA_EXE, {"lof-dump", dir / "kez_lofs/temple.lof"});
  ASSERT_EQ(temple.exitStatus, 0);
  EXPECT_NE(temple.out.find("placed model row 0"), std::string::npos) << temple.out;
  EXPECT_NE(temple.out.find("sequence 0: 0/0 4000 ms flags 3"), std::string::npos);
}

}  // namespace
