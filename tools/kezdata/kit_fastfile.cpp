// Fast-file archives: the writer (the game itself only reads them) and the
// ff-pack / ff-list commands.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "kezdata.h"
#include "win95/ffstdio.h"

// Shifting out each byte makes the result independent of the host's byte order: 0x01020304 is
// written as 04 03 02 01.
static void PutLE32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += (char)((v >> (8 * i)) & 0xFF);
}

// Collects directory and data side by side, because the 20-byte header needs both sizes before
// either can be written. Offsets and sizes are stored in 32 bits, so the data must stay below 4
// GiB.
std::string Kit_BuildFastFile(const std::vector<KitFastFileEntry>& entries) {
  std::string directory, data;
  for (const KitFastFileEntry& e : entries) {
    // Each entry ends on a multiple of 4, so start is aligned too. From start 0, a 5-letter name
    // needs 8 + 5 + 1 = 14 bytes, and (0 + 12 + 5) & ~3 pads that to 16.
    size_t start = directory.size();
    // The size of the data so far is this entry's offset, so it must be taken before the bytes are
    // appended.
    PutLE32(directory, (uint32_t)data.size());
    PutLE32(directory, (uint32_t)e.Bytes.size());
    directory += e.Name;
    directory += '\0';
    // Pad to the next entry: the first multiple of 4 after the name's zero.
    directory.resize((start + 12 + e.Name.size()) & ~(size_t)3, '\0');
    data += e.Bytes;
  }
  std::string out = "UFFL";
  PutLE32(out, 0);
  PutLE32(out, (uint32_t)entries.size());
  PutLE32(out, (uint32_t)directory.size());
  PutLE32(out, (uint32_t)data.size());
  return out + directory + data;
}

static bool ReadWhole(const char* path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kezdata: cannot read %s\n", path);
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The inputs are all read before the archive is written, so an unreadable one leaves OUT
// untouched. Entries are named by the path exactly as typed. Exit code 2 means wrong usage, 1 a
// failed read or write.
int Kit_FastFilePackCommand(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kezdata ff-pack OUT FILE...\n");
    return 2;
  }
  std::vector<KitFastFileEntry> entries;
  for (int i = 2; i < argc; ++i) {
    KitFastFileEntry e{argv[i], ""};
    if (!ReadWhole(argv[i], e.Bytes)) return 1;
    entries.push_back(std::move(e));
  }
  return Kit_WriteText(argv[1], Kit_BuildFastFile(entries)) ? 0 : 1;
}

int Kit_FastFileListCommand(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kezdata ff-list ARCHIVE\n");
    return 2;
  }
  std::string bytes;
  if (!ReadWhole(argv[1], bytes)) return 1;
  FFHeaderI archive;
  // ReadImage answers null on success and otherwise the message to print.
  if (const char* error = archive.ReadImage(bytes.data(), bytes.size())) {
    std::fprintf(stderr, "kezdata: %s: %s\n", argv[1], error);
    return 1;
  }
  for (int i = 0; i < archive.EntryCount(); ++i) {
    const FFDataI& e = archive.Entry(i);
    // The offset is counted from the start of the data block, as in the directory, not from the
    // start of the archive.
    std::printf("%zu %zu %s\n", (size_t)(e.Data - archive.DataBlock()), e.Length, e.Name.c_str());
  }
  return 0;
}
