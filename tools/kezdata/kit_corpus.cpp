#include <cstdio>
#include <cstring>
#include <filesystem>

#include "kezdata.h"

bool Kit_CorpusBmp(const std::string& dir);
bool Kit_CorpusPnm(const std::string& dir);
bool Kit_CorpusIlbm(const std::string& dir);

// Seed corpora of the fuzz targets, by target name.
static const KitCorpus Corpora[] = {
    {"bmp", Kit_CorpusBmp},
    {"pnm", Kit_CorpusPnm},
    {"ilbm", Kit_CorpusIlbm},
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
