#pragma once
// The inputs of the network targets: a list of records, each an op byte
// and a 16-bit little-endian length, then that many bytes (or what is
// left) when the record carries bytes.
#include <cstddef>
#include <cstdint>

class NetRecords {
 public:
  NetRecords(const uint8_t* data, size_t size) : Data(data), Size(size) {}
  // The next record's op byte and length; false at the end of the input.
  bool Next(uint8_t* op, size_t* length) {
    if (Size - Pos < 3) return false;
    *op = Data[Pos];
    *length = size_t(Data[Pos + 1] | Data[Pos + 2] << 8);
    Pos += 3;
    return true;
  }
  // The bytes of the record just read: its length, cut to what is left.
  const uint8_t* Take(size_t* length) {
    if (*length > Size - Pos) *length = Size - Pos;
    const uint8_t* bytes = Data + Pos;
    Pos += *length;
    return bytes;
  }

 private:
  const uint8_t* Data;
  size_t Size;
  size_t Pos = 0;
};
