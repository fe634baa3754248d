#pragma once
// Helpers for the relay tests: relay datagrams laid out byte by byte, a
// relay (kezrelay's rules) on an in-memory network, and programs of the
// tree (keznet, kezrelay) run as processes.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/session_transport.h"
#include "relay_core.h"
#include "test_support.h"

namespace kez_test {

// A relay datagram built apart from the game's own writer.
std::string RelayBytes(uint8_t kind, uint32_t value, const std::string& payload = "", uint8_t version = 1);

// kezrelay's rules on a machine of a MemoryNetwork, answering on the
// relay's port at the clock's time.
class MemoryRelay {
 public:
  MemoryRelay(MemoryNetwork& network, uint32_t ip, NetClock& clock, const RelayCoreConfig& config = {});
  NetAddress Address() const { return {Ip_, Socket_->BoundPort()}; }
  // Handles every datagram waiting (and ages the rooms): each answer or
  // forward leaves at once. The datagrams handled, oldest first.
  std::vector<std::string> Pump();

  RelayCore Core;

 private:
  uint32_t Ip_;
  NetClock& Clock_;
  std::unique_ptr<DatagramSocket> Socket_;
};

// A program run in the background, its output going to files of a
// directory. The environment is this process's, without KEZ_NET_ and
// KEZ_RELAY settings, plus env (KEZ_RELAY empty unless env names one).
class ToolProcess {
 public:
  ToolProcess(const TempDir& dir, const std::string& name, const std::string& program,
              const std::vector<std::string>& args, const std::vector<std::string>& env = {});
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;
  // The exit status once the process ended (128 + signal when killed); -1
  // while it runs.
  int Poll();
  // Asks the process to end (SIGTERM) and waits for it.
  int Stop();
  std::string Stdout() const { return ReadFile(Out_); }
  std::string Stderr() const { return ReadFile(Err_); }

  pid_t Pid = -1;
  int Status = -1;

 private:
  std::string Out_, Err_;
};

// Waits for done() with a generous limit, so a stuck run ends the test
// rather than hanging it; false at the limit.
bool WaitUntil(const std::function<bool()>& done);

// No sanitizer report in a process's error output.
bool CleanRun(const std::string& err);

// kezrelay started on 127.0.0.1 and a free port; Port is 0 when it did not
// come up.
struct RelayProcess {
  explicit RelayProcess(const TempDir& dir, const std::vector<std::string>& args = {});
  std::string Name() const { return "127.0.0.1:" + std::to_string(Port); }
  ToolProcess Process;
  uint16_t Port = 0;
};

}  // namespace kez_test
