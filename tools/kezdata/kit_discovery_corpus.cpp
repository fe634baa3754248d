// The seed corpus of the discovery fuzz target (fuzz/discovery_fuzz.cpp):
// records of datagrams from sixteen sources to a browsing machine and to a
// host's discovery socket, with clock steps between.
#include <cstdint>
#include <string>

#include "kezdata.h"
#include "net/hosting.h"

namespace {

// ToHost is bit 4, so it can be combined with a source number of 0 to 15 without touching its
// bits.
enum Target { ToBrowser = 0, ToHost = 16 };

// The first byte packs the source in bits 0 to 3, the target in bit 4 and the clock step in bits 5
// to 7, so step must stay within 0 to 7. Record(11, ToHost, 5, ...) gives 11 + 16 + 160 = 187. The
// length follows in two bytes, low byte first, which limits a datagram to 65535 bytes.
std::string Record(int source, Target target, int step, const std::string& bytes) {
  const size_t n = bytes.size();
  return std::string(1, char(source | target | step << 5)) + char(n & 255) + char(n >> 8 & 255) + bytes;
}

std::string Query() {
  uint8_t q[NetDiscoveryQueryBytes];
  return std::string(reinterpret_cast<char*>(q), size_t(NetDiscovery_WriteQuery(q)));
}

// Port 0x12345 reaches the writer as 0x2345, and the patch below puts the lost upper half back as
// bytes 1 and 0. The answer must be at least 12 bytes long for that.
std::string Answer(uint32_t port, int players, const std::string& name) {
  uint8_t a[NetDiscoveryAnswerMaxBytes];
  std::string s(reinterpret_cast<char*>(a), size_t(NetDiscovery_WriteAnswer(uint16_t(port), players, name.c_str(), a)));
  // The port field holds 32 bits; only the low 16 count.
  s[10] = char(port >> 16 & 255);
  s[11] = char(port >> 24 & 255);
  return s;
}

}  // namespace

bool Kit_CorpusDiscovery(const std::string& dir) {
  std::string hosts;
  // Twelve well-formed answers from different sources, with ports 27015 to 27026 and 1 to 12
  // players.
  for (int i = 0; i < 12; ++i) hosts += Record(i, ToBrowser, 1, Answer(27015 + uint32_t(i), i + 1, "Game " + std::to_string(i)));
  // Source 0 answers twice with a changed port and name. The others bring a port above 16 bits,
  // long and empty names, an answer cut to 15 bytes and a query where an answer is expected.
  const std::string answers = Record(0, ToBrowser, 0, Answer(27015, 2, "Den")) +
                              Record(0, ToBrowser, 1, Answer(0, 3, "Den again")) +
                              Record(1, ToBrowser, 2, Answer(0x12345, 1, std::string(60, 'n'))) +
                              Record(2, ToBrowser, 3, Answer(27015, 1, "")) +
                              Record(3, ToBrowser, 4, Answer(27100, 1, "Typed")) +
                              Record(4, ToBrowser, 1, Answer(27015, 1, "cut").substr(0, 15)) +
                              Record(5, ToBrowser, 1, Query()) +
                              Record(6, ToBrowser, 1, Answer(27015, 1, std::string(300, 'w')));
  // Whole queries are mixed with one cut to 7 bytes, one with 200 extra bytes, an answer sent to
  // the host and a bare four-letter text.
  const std::string queries = Record(7, ToHost, 0, Query()) + Record(8, ToHost, 1, Query().substr(0, 7)) +
                              Record(9, ToHost, 2, Query() + std::string(200, 'q')) +
                              Record(10, ToHost, 3, Answer(27015, 1, "x")) + Record(11, ToHost, 5, Query()) +
                              Record(12, ToHost, 7, "DZEK") + Record(15, ToHost, 6, Query());
  return Kit_WriteText(dir + "/answers.bin", answers) && Kit_WriteText(dir + "/hosts.bin", hosts) &&
         Kit_WriteText(dir + "/queries.bin", queries);
}
