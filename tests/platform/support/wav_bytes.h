#pragma once
// RIFF WAVE images built byte by byte for the sound tests, independent of
// the parser and of the demo data kit.
#include <cstdint>
#include <string>

namespace wav_bytes {

inline std::string LE(uint32_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += (char)((v >> (8 * i)) & 0xFF);
  return out;
}

inline std::string Chunk(const char* id, const std::string& payload) {
  return std::string(id, 4) + LE((uint32_t)payload.size(), 4) + payload;
}

// A "fmt " chunk; size pads or cuts the 16-byte payload.
inline std::string Fmt(int tag, int channels, uint32_t rate, int bits, uint32_t bytesPerSecond, int size = 16) {
  std::string f = LE((uint32_t)tag, 2) + LE((uint32_t)channels, 2) + LE(rate, 4) + LE(bytesPerSecond, 4) +
                  LE((uint32_t)(channels * bits / 8), 2) + LE((uint32_t)bits, 2);
  f.resize((size_t)size, '\0');
  return Chunk("fmt ", f);
}

inline std::string Riff(const std::string& chunks) { return "RIFF" + LE((uint32_t)(4 + chunks.size()), 4) + "WAVE" + chunks; }

// A PCM image of dataBytes bytes of a constant sample.
inline std::string Pcm(int channels, int bits, uint32_t rate, size_t dataBytes) {
  return Riff(Fmt(1, channels, rate, bits, rate * (uint32_t)(channels * bits / 8)) +
              Chunk("data", std::string(dataBytes, '\x40')));
}

}  // namespace wav_bytes
