// The registry holds exactly the library's (identifier, parent) pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "chunkfile/chunk_registry.h"

namespace {

using Pair = std::pair<std::string, std::string>;  // parent "" = any

// A null parent means any parent. An identifier registered under several parents has a row for
// each of them: SHPRAWVT has three, for ULVSHAPE, SUBSHAPE and ANIMFRAM. The order of rows is
// free, because the test sorts both sides before comparing. A class added to or dropped from the
// registry needs its row changed here and the count in the test changed with it.
const std::pair<const char*, const char*> Expected[] = {
    {"LOFFNAME", nullptr}, {"LOFVERIN", nullptr}, {"ULVENUMS", nullptr}, {"ENUMHEAD", nullptr},
    {"BMPENUMS", nullptr}, {"RSPRITES", nullptr}, {"ASPRHEAD", nullptr}, {"ENDTHEAD", nullptr},
    {"DUMMYOBJ", nullptr}, {"DUMOBJDT", nullptr}, {"DUMOBJTX", nullptr}, {"FRAGTYPE", nullptr},
    {"FRGTYPDC", nullptr}, {"FRGTYPSC", nullptr}, {"FRGSOUND", nullptr}, {"ULVENVDT", nullptr},
    {"ENVPALET", nullptr}, {"ENVTXLIT", nullptr}, {"CLRLOOKP", nullptr}, {"GAMEMODE", nullptr},
    {"GMODHEAD", nullptr}, {"PRSETPAL", nullptr}, {"SETPALST", nullptr}, {"LOFCHILD", nullptr},
    {"TLTCONFG", nullptr}, {"ENVSDSCL", nullptr}, {"ENVACOUS", nullptr}, {"SOUNDDIR", nullptr},
    {"RANTEXID", nullptr}, {"SPECLOBJ", nullptr}, {"ULOBJECT", nullptr}, {"OBJHEAD1", nullptr}, {"OBINTDT", nullptr},
    {"MODULEDT", nullptr}, {"OBJPRJDT", nullptr}, {"OBJNOTES", nullptr}, {"OBJTRAK2", nullptr},
    {"TRAKSOUN", nullptr}, {"ALTLOCAT", nullptr}, {"VMDARRAY", nullptr}, {"ADJMDLEP", nullptr},
    {"MODACOUS", nullptr}, {"MODFLAGS", nullptr}, {"MODZONE", nullptr}, {"MAPBLOCK", nullptr}, {"STRATEGY", nullptr},
    {"KEZSTRAT", nullptr}, {"KEZEXSTR", nullptr}, {"VIOBJECT", nullptr}, {"VOBJPROP", nullptr},
    {"ULVSHAPE", nullptr}, {"SHPHEAD1", "ULVSHAPE"}, {"SUBSHAPE", nullptr}, {"SUBSHPHD", "SUBSHAPE"},
    {"SHPRAWVT", "ULVSHAPE"}, {"SHPRAWVT", "SUBSHAPE"}, {"SHPRAWVT", "ANIMFRAM"}, {"SHPVNORM", "ULVSHAPE"},
    {"SHPVNORM", "SUBSHAPE"}, {"SHPPNORM", "ULVSHAPE"}, {"SHPPNORM", "SUBSHAPE"}, {"SHPPNORM", "ANIMFRAM"},
    {"SHPPOLYS", "ULVSHAPE"}, {"SHPPOLYS", "SUBSHAPE"}, {"SHPPOLYS", "CONSHAPE"}, {"SHPUVCRD", "ULVSHAPE"},
    {"SHPUVCRD", "SUBSHAPE"}, {"SHPUVCRD", "CONSHAPE"}, {"SHPTEXFN", "ULVSHAPE"}, {"SHPTEXFN", "SUBSHAPE"},
    {"SHPMRGDT", "ULVSHAPE"}, {"SHPMRGDT", "SUBSHAPE"}, {"SHPCENTR", nullptr}, {"SHPFNAME", nullptr},
    {"ANIMSEQU", nullptr}, {"ANISEQDT", "ANIMSEQU"}, {"ANIMFRAM", "ANIMSEQU"}, {"ANIFRADT", "ANIMFRAM"},
    {"ANSHCEN2", nullptr}, {"ASALTTEX", nullptr}, {"SHPMORPH", "ULVSHAPE"}, {"SHPMORPH", "SUBSHAPE"},
    {"FRMMORPH", "SHPMORPH"}, {"SHPPCINF", nullptr}, {"SHPFRAGS", nullptr}, {"SHPFRGTP", nullptr},
    {"FRAGDATA", nullptr}, {"FRAGLOCN", nullptr}, {"SHPEXTFL", nullptr}, {"SHPEXTFN", nullptr},
    {"EXTOBJNM", nullptr}, {"SHPPRPRO", nullptr}, {"PNOTINBB", nullptr}, {"CONSTYPE", nullptr},
    {"TEXTANIM", nullptr}, {"OBANSEQS", nullptr}, {"OBANSEQC", nullptr}, {"OBASEQHD", nullptr},
    {"OBASEQFR", nullptr}, {"OBASEQTM", nullptr}, {"OBASEQSP", nullptr}, {"OBASEQFL", nullptr},
    {"OBANALLS", nullptr}, {"OBJCHIER", nullptr}, {"OBJHIERD", nullptr}, {"OBHIERNM", nullptr},
    {"OBHALTSH", nullptr}, {"HSETCOLL", nullptr}, {"HIDEGDIS", nullptr}, {"HIERBBOX", nullptr},
    {"STDLIGHT", nullptr}, {"LITSCALE", nullptr}, {"LIGHTSET", nullptr}, {"LTSETHDR", nullptr},
    {"AMBIENCE", nullptr}, {"PLOBJLIT", nullptr}, {"SHPVTINT", nullptr}, {"SOUNDOB2", nullptr},
    {"SOUNDEXD", nullptr}, {"SOUNDNAM", nullptr}, {"INDSOUND", nullptr}, {"SPRIHEAD", nullptr},
    {"SPRITEPC", "SPRIHEAD"}, {"SPRITEPS", "SPRIHEAD"}, {"SPRITESA", "SPRIHEAD"}, {"SPRACTIO", nullptr},
    {"SPRISIZE", nullptr}, {"SPREXTEN", nullptr}, {"SPRITVER", nullptr}, {"SPRBMPSC", nullptr},
    {"SPRBMPCE", nullptr}, {"CAMORIGN", nullptr}, {"WAYPOINT", nullptr}, {"AIMODMAS", nullptr},
    {"AIMODSLA", nullptr}, {"KEZDECAL", nullptr}, {"KEZENVIR", nullptr}, {"KEZGENER", nullptr},
    {"GENEXSET", nullptr}, {"KEZGENEX", nullptr}, {"KEZGENNM", nullptr}, {"GLOGENDC", nullptr},
    {"Q7GENDAT", nullptr}, {"PARGENER", nullptr}, {"PARGENDA", nullptr}, {"KEZSTART", nullptr},
    {"KEZCABLE", nullptr}, {"KEZPATH2", nullptr}, {"PLACHIER", nullptr}, {"PLACHIDT", nullptr},
    {"PLHISEQU", nullptr}, {"BMPNAMES", nullptr}, {"BMPLSTST", nullptr}, {"SHBMPNAM", nullptr},
    {"BMNAMVER", nullptr}, {"BMNAMEXT", nullptr}, {"BMPMD5ID", nullptr}, {"MATCHIMG", nullptr}
};

// Rebuilds an identifier from its two 32-bit words, lowest byte first and lo before hi: 0x46464F4C
// gives "LOFF". Zero bytes are skipped, so the seven-letter OBINTDT comes out without padding and
// a parent of two zero words becomes the empty string that stands for any parent.
std::string IdText(uint32_t lo, uint32_t hi) {
  std::string s;
  // The shift binds tighter than the mask, so the inner loop takes byte i of the word. The if both
  // declares the character and drops it when it is zero.
  for (uint32_t w : {lo, hi})
    for (int i = 0; i < 4; ++i)
      if (char c = char(w >> (8 * i) & 0xFF)) s.push_back(c);
  return s;
}

// Walks the whole hash table, turns both sides into sorted lists of pairs and reports the
// differences by name in both directions.
TEST(ChunkRegistry, HoldsExactlyTheLibrarysPairs) {
  // Registration has to come first, since the walk below reads the table through ChunkRegistry.
  RegisterAllChunkCreators();
  std::vector<Pair> registered, expected, missing, extra;
  // Going through the buckets by index and along next reaches the entries in hash order, which
  // says nothing about the table's order. An empty bucket ends the inner loop at once.
  for (uint32_t b = 0; b < ChunkRegistry->BucketCount(); ++b)
    for (auto* n = ChunkRegistry->Chain(b); n; n = n->next) {
      // Searching backwards from position 0 can match just at the start, so the test below is a
      // prefix check and an identifier with TST further in would still be compared.
      std::string id = IdText(n->value.id_lo, n->value.id_hi);
      // Other tests of this program register classes of their own, named TST*.
      if (id.rfind("TST", 0) != 0) registered.emplace_back(id, IdText(n->value.parent_lo, n->value.parent_hi));
    }
  // Null becomes "" here, the same spelling IdText gives for a zero parent. A std::string must not
  // be built from a null pointer.
  for (const auto& [id, parent] : Expected) expected.emplace_back(id, parent ? parent : "");
  // std::set_difference needs both ranges sorted by the same order.
  std::sort(registered.begin(), registered.end());
  std::sort(expected.begin(), expected.end());
  // Pairs of the table that the registry lacks.
  std::set_difference(expected.begin(), expected.end(), registered.begin(), registered.end(),
                      std::back_inserter(missing));
  // Duplicates count: a pair registered twice but listed once leaves one copy in extra.
  std::set_difference(registered.begin(), registered.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  // Guards the table itself against a row lost or added by accident, and stops before the reports,
  // which would mislead if the table were wrong.
  ASSERT_EQ(expected.size(), 158u);  // the table above
  // One failure for each pair names it directly, so nobody has to search two long printed vectors.
  for (const Pair& p : extra) ADD_FAILURE() << "unexpected registration " << p.first << " under '" << p.second << "'";
  for (const Pair& p : missing) ADD_FAILURE() << "missing registration " << p.first << " under '" << p.second << "'";
  // Holds exactly when missing and extra are both empty.
  EXPECT_EQ(registered, expected);
}

}  // namespace
