/*
 * Lays out relay datagrams by hand, runs the relay's rules over an in-memory socket, and starts
 * real programs with their output captured in files. A ToolProcess spawns its program on
 * construction. Poll, Stop and the destructor then share Pid and Status, where a Status of -1
 * means no exit has been collected yet. RelayProcess builds on this and learns its port from the
 * captured output.
 */
#include "relay_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <thread>

extern char** environ;

namespace kez_test {

// The header is 12 bytes, with value little-endian: 0x01020304 goes out as 04 03 02 01.
std::string RelayBytes(uint8_t kind, uint32_t value, const std::string& payload, uint8_t version) {
  std::string s = "KEZR";
  s.push_back(char(kind));
  s.push_back(char(version));
  s.append(2, '\0');
  for (int i = 0; i < 4; ++i) s.push_back(char(value >> (8 * i)));
  return s + payload;
}

MemoryRelay::MemoryRelay(MemoryNetwork& network, uint32_t ip, NetClock& clock, const RelayCoreConfig& config)
    : Core(config), Ip_(ip), Clock_(clock), Socket_(network.Machine(ip).Open(NetRelayPort)) {}

std::vector<std::string> MemoryRelay::Pump() {
  std::vector<std::string> seen;
  // The spare 64 bytes let a datagram somewhat over the limit reach Core with its excess length
  // showing.
  uint8_t buffer[NetRelayMaxDatagram + 64];
  NetAddress from;
  RelayOutput out;
  Core.Expire(Clock_.NowMs());
  // A length of zero is still a datagram and is handled; only a negative result ends the loop.
  for (int n; (n = Socket_->Receive(buffer, sizeof buffer, &from)) >= 0;) {
    seen.emplace_back(reinterpret_cast<char*>(buffer), size_t(n));
    if (Core.Handle(from, buffer, n, Clock_.NowMs(), &out)) Socket_->SendTo(out.To, out.Bytes, size_t(out.Length));
  }
  return seen;
}

ToolProcess::ToolProcess(const TempDir& dir, const std::string& name, const std::string& program,
                         const std::vector<std::string>& args, const std::vector<std::string>& env)
    : Out_(dir / (name + ".out")), Err_(dir / (name + ".err")) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envv;
  for (char** e = environ; *e; ++e) {
    const std::string item = *e;
    if (item.rfind("KEZ_NET_", 0) != 0 && item.rfind("KEZ_RELAY=", 0) != 0) envv.push_back(item);
  }
  envv.push_back("KEZ_RELAY=");
  // A later entry of the same name wins over the empty relay above.
  for (const std::string& item : env) {
    const std::string name = item.substr(0, item.find('=') + 1);
    // Lookups commonly return the first entry of a name, so the earlier one is erased, not just
    // followed.
    envv.erase(std::remove_if(envv.begin(), envv.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
               envv.end());
    envv.push_back(item);
  }
  // The pointers borrow the strings' storage, so argv and envv must stay unchanged until the
  // spawn.
  auto pointers = [](std::vector<std::string>& v) {
    std::vector<char*> p;
    for (std::string& s : v) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  };
  std::vector<char*> a = pointers(argv), e = pointers(envv);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, Out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, Err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (posix_spawn(&Pid, a[0], &actions, nullptr, a.data(), e.data()) != 0) Pid = -1;
  posix_spawn_file_actions_destroy(&actions);
}

ToolProcess::~ToolProcess() {
  // Once Status is set the process has been reaped and its number may belong to another, so no
  // signal is sent.
  if (Pid > 0 && Status < 0) {
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
  }
}

int ToolProcess::Poll() {
  int status;
  // Exit code 3 gives 3; death by SIGTERM (15) gives 143.
  if (Pid > 0 && Status < 0 && waitpid(Pid, &status, WNOHANG) == Pid)
    Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return Status;
}

int ToolProcess::Stop() {
  if (Pid > 0 && Status < 0) {
    kill(Pid, SIGTERM);
    int status;
    if (waitpid(Pid, &status, 0) == Pid) Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return Status;
}

bool WaitUntil(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool CleanRun(const std::string& err) {
  return err.find("Sanitizer") == std::string::npos && err.find("runtime error") == std::string::npos;
}

RelayProcess::RelayProcess(const TempDir& dir, const std::vector<std::string>& args)
    : Process(dir, "kezrelay", KEZ_KEZRELAY_EXE, [&] {
        std::vector<std::string> a = {"--bind", "127.0.0.1:0"};
        a.insert(a.end(), args.begin(), args.end());
        return a;
      }()) {
  // The closing newline keeps a half-written port number from matching.
  const std::regex listening("kezrelay: listening on 127\\.0\\.0\\.1:([0-9]+)\n");
  std::smatch m;
  // Declared outside the lambda because m keeps iterators into this string.
  std::string out;
  WaitUntil([&] {
    out = Process.Stdout();
    return std::regex_search(out, m, listening) || Process.Poll() >= 0;
  });
  // A match has two entries, the whole line and the port; without one Port stays 0.
  if (m.size() == 2) Port = uint16_t(std::stoi(m[1].str()));
}

}  // namespace kez_test
