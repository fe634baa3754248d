#include <cstdio>
#include <cstring>
#include <filesystem>

#include "kezdata.h"

bool Kit_CorpusBmp(const std::string& dir);
bool Kit_CorpusPnm(const std::string& dir);
bool Kit_CorpusIlbm(const std::string& dir);

bool Kit_WriteUnpackCorpus(const std::string& dir);
std::vector<KitFastFileEntry> Kit_DemoGraphicsFiles();

// Archives: the demo one, an empty one and a few broken ones.
static bool WriteFastFileCorpus(const std::string& dir) {
  std::string demo = Kit_BuildFastFile(Kit_DemoGraphicsFiles());
  std::string pastData = demo;
  pastData[20] = (char)0x7F;  // the first entry's offset now lies past the data block
  return Kit_WriteText(dir + "/demo.ffl", demo) && Kit_WriteText(dir + "/empty.ffl", Kit_BuildFastFile({})) &&
         Kit_WriteText(dir + "/one.ffl", Kit_BuildFastFile({{"abc", "xyz"}})) &&
         Kit_WriteText(dir + "/truncated.ffl", demo.substr(0, demo.size() - 5)) &&
         Kit_WriteText(dir + "/header.ffl", demo.substr(0, 13)) && Kit_WriteText(dir + "/past_data.ffl", pastData);
}

bool Kit_WriteLevelCorpus(const std::string& dir);
bool Kit_WriteSaveGameCorpus(const std::string& dir);
bool Kit_CorpusWav(const std::string& dir);
bool Kit_CorpusPreload(const std::string& dir);
bool Kit_WriteMovieCorpus(const std::string& dir);

static bool WriteLofCorpus(const std::string& dir) { return Kit_WriteLofCorpus(dir) && Kit_WriteLevelCorpus(dir); }

// Module maps for the visibility fuzz target, in its byte layout (see
// fuzz/vislist_fuzz.cpp): the temple with its door shut and open, a list
// that branches back on itself, an empty map and two maps.
static bool WriteVislistCorpus(const std::string& dir) {
  auto temple = [](uint8_t doorFlags) {
    return std::string{0, 5, 0, char(doorFlags), 0x40, 0x40, 0,
                       // entrance: hall, door (branch to the yard), shrine, yard
                       4, 0, 2, 0, 0, 1, 1, 1, 3, 0, 3, 2, 0, 0, 4, 3, 0,
                       char(255), 1, 0, 0, 5, 0, char(255), 0,
                       0, 0, 0, 0, 0, 2};
  };
  const std::string cyclic{0, 2, 0, 0, 2, 0, 1, 0, 0, 1, 1, 1, 0, char(255), 0, 0};
  const std::string twoMaps{1, 2, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  return Kit_WriteText(dir + "/temple_shut.bin", temple(0)) &&
         Kit_WriteText(dir + "/temple_open.bin", temple(4)) && Kit_WriteText(dir + "/cyclic.bin", cyclic) &&
         Kit_WriteText(dir + "/empty.bin", std::string(2, '\0')) && Kit_WriteText(dir + "/two_maps.bin", twoMaps);
}

// Seed corpora of the fuzz targets, by target name.
static const KitCorpus Corpora[] = {
    {"ffarchive", WriteFastFileCorpus},
    {"bmp", Kit_CorpusBmp},
    {"pnm", Kit_CorpusPnm},
    {"ilbm", Kit_CorpusIlbm},
    {"unpack", Kit_WriteUnpackCorpus},
    {"lof", WriteLofCorpus},
    {"vislist", WriteVislistCorpus},
    {"savegame", Kit_WriteSaveGameCorpus},
    {"wav", Kit_CorpusWav},
    {"preload", Kit_CorpusPreload},
    {"movie", Kit_WriteMovieCorpus},
    {"levelcopy", Kit_WriteLevelCorpus},
};

int Kit_CorpusCommand(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kezdata corpus NAME DIR\n");
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(argv[2], ec);
  for (const KitCorpus& c : Corpora)
    if (c.Name && !std::strcmp(c.Name, argv[1])) return c.Write(argv[2]) ? 0 : 1;
  std::fprintf(stderr, "kezdata: no corpus named '%s'\n", argv[1]);
  return 1;
}
