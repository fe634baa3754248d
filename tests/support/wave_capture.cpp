/*
 * Has OpenAL Soft write a program's sound to a file and measures how loud it was. A test runs the
 * program under the settings, passes the finished file's bytes to ReadWaveCapture, and gives the
 * filled WaveCapture to WaveRms, which does not check the sample format again.
 */
#include "wave_capture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "test_support.h"

namespace kez_test {

std::vector<std::string> WaveWriterSettings(const std::string& dir, const std::string& capturePath) {
  const std::string conf = dir + "/alsoft.conf";
  WriteFile(conf, "[general]\ndrivers = wave\n\n[wave]\nfile = " + capturePath + "\n");
  return {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + conf};
}

bool ReadWaveCapture(const std::string& bytes, WaveCapture* c) {
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") || bytes.compare(8, 4, "WAVE")) return false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    std::string id = bytes.substr(at, 4);
    size_t size = LittleEndian(bytes, at + 4, 4);
    if (id == "fmt " && at + 24 <= bytes.size()) {
      int tag = (int)LittleEndian(bytes, at + 8, 2);
      c->channels = (int)LittleEndian(bytes, at + 10, 2);
      c->rate = (int)LittleEndian(bytes, at + 12, 4);
      c->bits = (int)LittleEndian(bytes, at + 22, 2);
      // The extensible tag 0xFFFE leaves the real format to the sub-format field, 24 bytes into
      // the chunk body; 3 there means float.
      if (tag == 0xFFFE && at + 8 + 26 <= bytes.size()) tag = (int)LittleEndian(bytes, at + 8 + 24, 2);
      c->isFloat = tag == 3;
    } else if (id == "data") {
      // The sizes may be left unwritten: take what the file holds.
      c->data = bytes.substr(at + 8, std::min(size, bytes.size() - at - 8));
      // The scan ends at the data chunk, so a format chunk placed after it is not seen.
      return c->channels > 0 && c->rate > 0 && (c->bits == 16 || (c->bits == 32 && c->isFloat));
    }
    // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return false;
}

double WaveRms(const WaveCapture& c, size_t first, size_t last) {
  size_t bytesPerSample = (size_t)c.bits / 8, frameBytes = bytesPerSample * (size_t)c.channels;
  double sum = 0;
  size_t n = 0;
  // Only whole frames count, so last may lie past the end: 10 bytes of 16-bit stereo give frames 0
  // and 1.
  for (size_t f = first; f < last && (f + 1) * frameBytes <= c.data.size(); f++) {
    for (int ch = 0; ch < c.channels; ch++) {
      const char* p = c.data.data() + f * frameBytes + (size_t)ch * bytesPerSample;
      double v;
      if (c.isFloat) {
        float x;
        std::memcpy(&x, p, 4);
        v = x;
      } else {
        int16_t x;
        std::memcpy(&x, p, 2);
        v = x / 32768.0;
      }
      sum += v * v;
      n++;
    }
  }
  return n ? std::sqrt(sum / (double)n) : -1;
}

}  // namespace kez_test
