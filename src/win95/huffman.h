#pragma once
// The ULVCLOF1 packed form: a canonical Huffman code over bytes with code
// lengths of at most 11 bits. Level files, save games and language files
// may be stored this way.
//
// Image layout (integers 32-bit little-endian):
//   0   "ULVCLOF1"
//   8   size of the bit stream in bytes (a multiple of 4)
//   12  unpacked length
//   16  eleven counts: codes of length 1..11
//   60  256 symbol bytes, least frequent first (the end symbol, the least
//       frequent of all, is not stored)
//   316 the bit stream: 32-bit words filled from bit 0 upwards, each code
//       most significant bit first
#include <cstddef>
#include <cstdint>

constexpr char HuffmanMagic[8] = {'U', 'L', 'V', 'C', 'L', 'O', 'F', '1'};
constexpr size_t HuffmanHeaderSize = 316;
constexpr int HuffmanMaxCodeLength = 11;

// True when the bytes start with the 8-byte magic.
bool Huffman_IsPacked(const void* data, size_t size);

// A newly malloc'ed packed image of the buffer (free it with free), its size
// in *imageSize when given; null when the length does not fit the header's
// 32-bit field or memory cannot be had.
uint8_t* HuffmanPackBuffer(const void* data, size_t length, size_t* imageSize = nullptr);

// A newly malloc'ed buffer with the unpacked bytes and 16 spare zero bytes
// (free it with free), its length in *length when given. Null for a
// malformed image of any kind (wrong magic, short image, impossible counts,
// a stream that ends before the stored length is reached) or when memory
// cannot be had; nothing outside the image is read.
uint8_t* HuffmanUnpackBuffer(const void* image, size_t imageSize, size_t* length = nullptr);

// Unpacking a piece at a time, for callers that pass the bytes on as they
// come (a tool writing a large file). Begin checks the header and builds
// the decoding tables; Next unpacks the next min(room, Remaining) bytes into
// out and answers how many, or 0 with Failed set for a malformed stream.
// The whole image must stay in place until the last call.
constexpr int HuffmanMultiBits = 12;
struct HuffmanUnpacker {
  uint16_t Table[1 << HuffmanMaxCodeLength];  // one code per lookup
  uint32_t Multi[1 << HuffmanMultiBits];      // up to three codes per lookup
  bool UseMulti;
  const uint8_t* Next;
  const uint8_t* StreamEnd;
  uint64_t Bits;
  int BitCount;
  uint64_t StreamSize;  // bytes of the bit stream stored in the image
  uint64_t Length;     // the unpacked length stored in the image
  uint64_t Remaining;  // bytes not yet handed out
  bool Failed;
};
bool HuffmanUnpack_Begin(HuffmanUnpacker* u, const void* image, size_t imageSize);
// For a stream read in pieces (a file too large to hold whole): BeginHeader
// checks the 316 header bytes against the image's full size (imageSize),
// then each piece of the bit stream is handed over with Input before Next
// unpacks from it, the unused rest of the previous piece in front. A piece
// must hold the bits of every byte asked for (a code takes at most 11 bits)
// unless it ends the stream: bits past a piece read as the stream's end.
bool HuffmanUnpack_BeginHeader(HuffmanUnpacker* u, const void* header, size_t imageSize);
void HuffmanUnpack_Input(HuffmanUnpacker* u, const void* bytes, size_t size);
size_t HuffmanUnpack_Next(HuffmanUnpacker* u, uint8_t* out, size_t room);

// Lowers the code lengths of a histogram (count[1..maxLength]; count[0]
// unused) so that none is longer than maxLength and the code space is used
// as fully as the counts allow. False when more codes than fit were given.
bool LimitCodeLengths(uint32_t* count, int maxLength);
