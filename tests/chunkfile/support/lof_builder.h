#pragma once
// Byte builders for LOF test fixtures, written independently of the
// program's writers so a layout mistake is not mirrored.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <memory>
#include <vector>

class Chunk;
class File_Chunk;

namespace lofb {

std::string I32(int32_t v);
std::string U16(uint16_t v);
// The values as int32 words back to back.
std::string Ints(std::initializer_list<int32_t> values);
// An 8-byte field of one repeated character.
std::string B8(char c);
// 8 identifier bytes, zero-padded.
std::string Id(const std::string& id);
// A padded text: the characters, a NUL, zeros up to a multiple of 4.
std::string Text(const std::string& s);
// id + size (12 + payload) + payload.
std::string Ck(const std::string& id, const std::string& payload);
// A plain file: "ULVINFF2" + size + top-level chunks.
std::string Plain(const std::string& children);
// A plain image in the packed form (through the program's packer).
std::string Packed(const std::string& plain);
// A 36-byte lockable header chunk.
std::string Header(const std::string& id, int32_t flags, const std::string& owner, int32_t version);

// Offsets of every chunk header in a plain image (the root at 0), found by
// walking the containers listed.
std::vector<size_t> ChunkOffsets(const std::string& image, const std::vector<std::string>& containers);

void PutI32(std::string& image, size_t at, int32_t v);
int32_t GetI32(const std::string& image, size_t at);

// The bytes the program writes for a chunk (MakeBuffer).
std::string Written(Chunk* chunk);
// Reads an image through File_Chunk with every creator registered.
std::unique_ptr<File_Chunk> ReadLof(const std::string& image);

}  // namespace lofb
