#pragma once
// kezdata: the demo data kit and inspector. Each family of commands lives
// in its own kit_*.cpp file; main.cpp lists them.
#include <cstdint>
#include <string>
#include <vector>

// A command's entry point: argv[0] is the command's own name.
typedef int (*KezdataMain)(int argc, char** argv);

struct KezdataCommand {
  const char* Name;
  const char* Usage;
  KezdataMain Run;
};

// Writers of the demo game-data directory, run in order by `kezdata make`.
// Each answers true on success and prints its own error otherwise.
typedef bool (*KitWriter)(const std::string& dir);

// Seed-corpus writers of the fuzz targets, looked up by target name.
struct KitCorpus {
  const char* Name;
  bool (*Write)(const std::string& dir);
};

// Writes bytes to a file, creating its folders; false with a message on failure.
bool Kit_WriteFile(const std::string& path, const void* data, size_t size);
bool Kit_WriteText(const std::string& path, const std::string& text);

// Writes bytes to a temporary file beside the path and renames it over the
// path, so a failed write leaves no half-written file; false with a message.
bool Kit_WriteFileAtomic(const std::string& path, const void* data, size_t size);

// Reads a whole file; false with a message on failure.
bool Kit_ReadFile(const std::string& path, std::vector<uint8_t>* out);

// One member of a fast-file archive.
struct KitFastFileEntry {
  std::string Name;
  std::string Bytes;
};

// The bytes of a UFFL archive holding the entries in order.
std::string Kit_BuildFastFile(const std::vector<KitFastFileEntry>& entries);

// Seed corpus of the LOF reader: sample files plain and packed, and damaged ones.
bool Kit_WriteLofCorpus(const std::string& dir);
