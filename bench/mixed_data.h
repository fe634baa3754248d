#pragma once
// Mixed data as level and save files hold: text, records of small numbers,
// runs and noise, the same for every run.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kez_bench {

inline std::vector<uint8_t> MakeMixedData(size_t size) {
    std::vector<uint8_t> d;
    d.reserve(size + 512);
    std::mt19937 rng(42);
    while (d.size() < size) {
      switch (rng() % 4) {
        case 0: {  // text
          std::string line = "object " + std::to_string(rng() % 5000) + " module temple_" +
                             std::to_string(rng() % 40) + " strategy door flags 0x" + std::to_string(rng() % 256) + "\n";
          d.insert(d.end(), line.begin(), line.end());
          break;
        }
        case 1:  // little-endian records of small values
          for (int i = 0; i < 64; ++i) {
            uint32_t v = rng() % 2048;
            for (int b = 0; b < 4; ++b) d.push_back(uint8_t(v >> (8 * b)));
          }
          break;
        case 2:  // a run
          d.insert(d.end(), 64 + rng() % 256, uint8_t(rng() % 4 == 0 ? 0xFF : 0));
          break;
        default:  // noise
          for (int i = 0; i < 96; ++i) d.push_back(uint8_t(rng()));
      }
    }
    return d;
}


}  // namespace kez_bench
