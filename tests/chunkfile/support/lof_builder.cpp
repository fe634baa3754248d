/*
 * Provides the primitives from which the LOF images are put together, plus the bridge to the
 * program's own reader, writer and packer. Ck is the centre: it stores a size that counts its own
 * 12-byte header, and Walk relies on that size to step from one chunk to the next. Multi-byte
 * values are split and joined by shifts, so the images do not depend on the host's byte order.
 */
#include "lof_builder.h"

#include <algorithm>
#include <cstdlib>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "win95/huffman.h"

namespace lofb {

std::string I32(int32_t v) {
  uint32_t u = uint32_t(v);
  // Shifting the unsigned copy keeps negative values well defined: -2 gives FE FF FF FF.
  return std::string{char(u & 0xFF), char(u >> 8 & 0xFF), char(u >> 16 & 0xFF), char(u >> 24 & 0xFF)};
}

std::string U16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }

std::string Ints(std::initializer_list<int32_t> values) {
  std::string s;
  for (int32_t v : values) s += I32(v);
  return s;
}

std::string B8(char c) { return std::string(8, c); }

std::string Id(const std::string& id) {
  std::string s = id.substr(0, 8);
  s.resize(8, '\0');
  return s;
}

std::string Text(const std::string& s) {
  std::string t = s;
  // The NUL is added before padding, so a length that is already a multiple of 4 still grows:
  // "cfg" takes 4 bytes, "room" takes 8.
  t.push_back('\0');
  while (t.size() % 4) t.push_back('\0');
  return t;
}

std::string Ck(const std::string& id, const std::string& payload) {
  // The payload goes in as given, without padding; a payload of 4 bytes stores the size 16.
  return Id(id) + I32(int32_t(12 + payload.size())) + payload;
}

std::string Plain(const std::string& children) { return Ck("ULVINFF2", children); }

std::string Packed(const std::string& plain) {
  size_t n = 0;
  uint8_t* image = HuffmanPackBuffer(plain.data(), plain.size(), &n);
  // A null result gives an empty string, and freeing null does nothing.
  std::string s(reinterpret_cast<char*>(image), image ? n : 0);
  std::free(image);
  return s;
}

std::string Header(const std::string& id, int32_t flags, const std::string& owner, int32_t version) {
  std::string o = owner.substr(0, 16);
  o.resize(16, '\0');
  return Ck(id, I32(flags) + o + I32(version));
}

// Overwrites four bytes in place, so the image keeps its length as long as at + 4 lies within it.
void PutI32(std::string& image, size_t at, int32_t v) { image.replace(at, 4, I32(v)); }

int32_t GetI32(const std::string& image, size_t at) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(image.data() + at);
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

static void Walk(const std::string& image, size_t at, const std::vector<std::string>& containers,
                 std::vector<size_t>& out) {
  out.push_back(at);
  std::string id = image.substr(at, 8);
  id = id.substr(0, id.find('\0'));
  // The root at offset 0 is entered whatever its name. Identifiers shorter than 8 bytes were cut
  // at their first NUL above, so "OBINTDT" matches its list entry.
  if (at != 0 && std::find(containers.begin(), containers.end(), id) == containers.end()) return;
  size_t end = at + size_t(GetI32(image, at + 8));
  // Stored sizes must be at least 12, because the loop advances by them. Offsets come out parent
  // first, then its children in file order.
  for (size_t c = at + 12; c + 12 <= end; c += size_t(GetI32(image, c + 8))) Walk(image, c, containers, out);
}

std::vector<size_t> ChunkOffsets(const std::string& image, const std::vector<std::string>& containers) {
  std::vector<size_t> out;
  Walk(image, 0, containers, out);
  return out;
}

std::string Written(Chunk* chunk) {
  char* block = chunk->MakeBuffer();
  if (!block) return std::string();
  // The length is passed explicitly because the block can contain zero bytes.
  std::string s(block, size_t(chunk->chunk_size));
  delete[] block;
  return s;
}

std::unique_ptr<File_Chunk> ReadLof(const std::string& image) {
  // Creators have to be registered before the constructor parses the image.
  RegisterAllChunkCreators();
  return std::make_unique<File_Chunk>(image.data(), image.size());
}

}  // namespace lofb
