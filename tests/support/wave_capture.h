#pragma once
// What OpenAL Soft's wave writer captured of a program's sound output: the
// settings that make it write a file, and the samples read back.
#include <cstddef>
#include <string>
#include <vector>

namespace kez_test {

struct WaveCapture {
  int channels = 0, rate = 0, bits = 0;
  bool isFloat = false;
  std::string data;
  size_t Frames() const { return channels > 0 && bits > 0 ? data.size() / (size_t(bits) / 8 * size_t(channels)) : 0; }
};

// The environment settings ("NAME=value") under which OpenAL Soft writes
// its output to capturePath; its configuration file goes into dir.
std::vector<std::string> WaveWriterSettings(const std::string& dir, const std::string& capturePath);

// The writer's file: WAVE_FORMAT_EXTENSIBLE (or plain PCM), float or 16-bit samples.
bool ReadWaveCapture(const std::string& bytes, WaveCapture* c);

// The root mean square of the samples of frames [first, last); -1 for none.
double WaveRms(const WaveCapture& c, size_t first, size_t last);

}  // namespace kez_test
