#pragma once
// Voice bank images built byte by byte for the tests, independent of the
// parser and of the demo data kit.
#include <cstdint>
#include <string>
#include <vector>

namespace voice_bank_bytes {

inline std::string Int(int32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; i++) out[(size_t)i] = (char)(uint8_t)((uint32_t)v >> (8 * i));
  return out;
}

struct Entry {
  std::string Name;
  int32_t Pitch = 0;
  int32_t Volume = 100;
};
using Slot = std::vector<Entry>;

// One slot's bytes: its count and entries.
inline std::string SlotBytes(const Slot& slot) {
  std::string out = Int((int32_t)slot.size());
  for (const Entry& e : slot) out += e.Name + std::string(1, '\0') + Int(e.Pitch) + Int(e.Volume);
  return out;
}

// A bank of voices x categories slots given in voice-major order (missing
// slots are empty).
inline std::string Bank(int32_t voices, int32_t categories, const std::vector<Slot>& slots) {
  std::string out = "MARSOUND" + Int(voices) + Int(categories);
  for (int32_t i = 0; i < voices * categories; i++) out += SlotBytes(i < (int32_t)slots.size() ? slots[(size_t)i] : Slot{});
  return out;
}

}  // namespace voice_bank_bytes
