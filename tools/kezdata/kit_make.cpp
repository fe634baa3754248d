/*
 * Builds the whole demo data set under one directory by running a fixed table of writer functions,
 * one after another. Each writer gets the same root directory and answers whether it succeeded.
 * The command returns 0 when the table is done, 1 on a failure and 2 on wrong usage.
 */
#include <cstdio>
#include <filesystem>

#include "kezdata.h"

// A new writer needs this same signature and an entry in Writers; declaring it alone does not run
// it.
bool Kit_WriteTempleLevel(const std::string& dir);
bool Kit_WriteOzrakModel(const std::string& dir);
bool Kit_WriteMarineModel(const std::string& dir);
bool Kit_WriteNpcModels(const std::string& dir);
bool Kit_WriteConfig(const std::string& dir);
bool Kit_WriteFastFiles(const std::string& dir);
bool Kit_WriteTextures(const std::string& dir);
bool Kit_WriteLevelImages(const std::string& dir);
bool Kit_WriteEffectImages(const std::string& dir);
bool Kit_WriteHudFiles(const std::string& dir);
bool Kit_WriteMenuGraphics(const std::string& dir);
bool Kit_WriteSounds(const std::string& dir);
bool Kit_WriteMovies(const std::string& dir);
bool Kit_WriteMusic(const std::string& dir);
bool Kit_WriteVoiceBanks(const std::string& dir);
bool Kit_WriteLanguage(const std::string& dir);
bool Kit_WriteHudImages(const std::string& dir);
bool Kit_WriteCredits(const std::string& dir);
bool Kit_WriteNetworkConfigs(const std::string& dir);

// The writers of the demo data, in the order they run.
static const KitWriter Writers[] = {
    Kit_WriteTempleLevel,
    Kit_WriteHiveLevel,
    Kit_WriteHangarLevel,
    Kit_WriteOzrakModel,
    Kit_WriteMarineModel,
    Kit_WriteNpcModels,
    Kit_WriteConfig,
    Kit_WriteFastFiles,
    Kit_WriteTextures,
    Kit_WriteLevelImages,
    Kit_WriteEffectImages,
    Kit_WriteHudFiles,
    Kit_WriteMenuGraphics,
    Kit_WriteSounds,
    Kit_WriteMovies,
    Kit_WriteMusic,
    Kit_WriteVoiceBanks,
    Kit_WriteLanguage,
    Kit_WriteHudImages,
    Kit_WriteCredits,
    Kit_WriteNetworkConfigs,
};

int Kit_MakeCommand(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kezdata make DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  std::error_code ec;
  // An existing directory leaves ec clear, so a repeated run goes on into it; the return value
  // would be false there, hence the test on ec.
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "kezdata: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  // Null entries are skipped. The first writer to answer false ends the run, and what earlier ones
  // wrote stays on disk.
  for (KitWriter w : Writers)
    if (w && !w(dir)) return 1;
  return 0;
}
