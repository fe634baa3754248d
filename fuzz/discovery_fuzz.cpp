// Discovery datagrams from up to sixteen sources into a browsing machine's
// query socket and into a host's discovery socket, with the clock stepping
// between: whatever arrives, the game list keeps at most ten entries, one
// per host, each with a port and a terminated name of at most 39
// characters, and the host answers only queries, each with one well-formed
// answer.
//
// The input is a list of records. Each begins with a byte: its low four
// bits pick the source (machine 10.0.1.N), bit 4 the target (0 the
// browser, 1 the host's discovery socket), and the high three bits the
// clock step that follows (StepsMs); then a 16-bit little-endian length and
// that many bytes (or what is left). After each record the browser takes a
// browse step and the host polls. The browser asks the host directly and
// starts with the address of source 3 typed in. `kezdata corpus discovery`
// writes seeds in this form.
#include <cstdint>
#include <cstring>

#include "alloc_bound.h"
#include "net/hosting.h"
#include "net_records.h"

namespace {

constexpr uint32_t HostIp = 0x0A000001, BrowserIp = 0x0A000002, SourceIp = 0x0A000100;
constexpr uint32_t StepsMs[8] = {0, 1, 5, 30, 250, 1000, 5000, 30001};

void Quiet(const char*) {}

uint32_t Word(const uint8_t* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }

// What a source hears back can only be the host's answer to a query.
void CheckAnswers(DatagramSocket& source, const NetSession& host) {
  uint8_t buffer[256];
  NetAddress from;
  for (int n; (n = source.Receive(buffer, sizeof buffer, &from)) >= 0;) {
    if (n < NetDiscoveryAnswerBytes || n > NetDiscoveryAnswerMaxBytes) __builtin_trap();
    if (std::memcmp(buffer, "DZEK", 4) || Word(buffer + 4) != 2) __builtin_trap();
    if (Word(buffer + 8) != host.GameSocket->BoundPort() || Word(buffer + 12) != uint32_t(host.PeerCount + 1))
      __builtin_trap();
  }
}

void CheckList(const NetSession& browser) {
  if (browser.SessionCount < 0 || browser.SessionCount > NetMaxSessions) __builtin_trap();
  for (int i = 0; i < browser.SessionCount; ++i) {
    const NetSessionEntry& e = browser.SessionList[i];
    if (e.Address.Port == 0 || e.GameCode != 0 || strnlen(e.Name, sizeof e.Name) > NetListNameChars) __builtin_trap();
    for (int k = 0; k < i; ++k)
      if (browser.SessionList[k].Address.Ip == e.Address.Ip) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ManualClock clock(0xFFFFF000);
  MemoryNetwork network;
  NetSession host(network.Machine(HostIp), clock), browser(network.Machine(BrowserIp), clock);
  host.Printer = browser.Printer = Quiet;
  host.StartHost("Fuzzed Den");
  browser.Config.DirectedQueries = true;
  browser.Config.QueryTargets = {{HostIp, NetDiscoveryPort}};
  browser.StartBrowse("10.0.1.3");
  std::unique_ptr<DatagramSocket> sources[16];
  for (int i = 0; i < 16; ++i) sources[i] = network.Machine(SourceIp + uint32_t(i)).Open(0);
  if (!host.DiscoverySocket || !browser.DiscoverySocket) __builtin_trap();
  const NetAddress targets[2] = {{BrowserIp, browser.DiscoverySocket->BoundPort()}, {HostIp, NetDiscoveryPort}};

  // Nothing a datagram brings may make the sessions allocate much.
  fuzz_bound::Guard bound(1, 4096);
  NetRecords records(data, size);
  uint8_t op;
  size_t length;
  while (records.Next(&op, &length)) {
    const uint8_t* bytes = records.Take(&length);
    sources[op & 15]->SendTo(targets[op >> 4 & 1], bytes, length);
    clock.Advance(StepsMs[op >> 5]);
    browser.BrowseLan();
    host.Poll();
    CheckList(browser);
    for (auto& s : sources) CheckAnswers(*s, host);
  }
  return 0;
}
