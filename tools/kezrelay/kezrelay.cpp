// kezrelay: a relay server for internet games, so that players who cannot
// reach each other meet under a five-character game code.
//
//   kezrelay [--bind ADDR:PORT] [--max-rooms N]
//
// Listens on UDP ADDR:PORT (0.0.0.0:27017 by default; port 0 takes any
// free port), keeps at most N rooms (256 by default) and prints
// "kezrelay: listening on ADDR:PORT" with the port bound before anything
// else. One thread, one socket, a poll loop; the rules are relay_core.h's.
// Ends (0) on SIGINT or SIGTERM.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "relay_core.h"

namespace {

// What the relay's socket asks the system to buffer (it may grant less).
constexpr int RelayReceiveBufferBytes = 4 * 1048576;

volatile std::sig_atomic_t Stop = 0;

void OnSignal(int) { Stop = 1; }

int Usage() {
  std::fprintf(stderr, "usage: kezrelay [--bind ADDR:PORT] [--max-rooms N]\n");
  return 2;
}

// A decimal number lo..hi filling the whole text.
bool ReadNumber(const std::string& text, long lo, long hi, long* out) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ReadBind(const std::string& text, NetAddress* out) {
  const size_t colon = text.rfind(':');
  long port;
  if (colon == std::string::npos || !NetIp_Parse(text.substr(0, colon).c_str(), &out->Ip) ||
      !ReadNumber(text.substr(colon + 1), 0, 65535, &port))
    return false;
  out->Port = uint16_t(port);
  return true;
}

uint32_t NowMs() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

int main(int argc, char** argv) {
  NetAddress bind{0, NetRelayPort};
  RelayCoreConfig config;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    long rooms;
    if (arg == "--bind" && ReadBind(argv[i + 1], &bind)) {
      ++i;
    } else if (arg == "--max-rooms" && ReadNumber(argv[i + 1], 0, 1000000, &rooms)) {
      config.MaxRooms = int(rooms);
      ++i;
    } else {
      return Usage();
    }
  }
  // Codes differ from run to run, so a restarted relay does not hand out
  // the codes of the games it forgot.
  std::random_device entropy;
  config.Seed = uint64_t(entropy()) << 32 ^ entropy();
  RelayCore core(config);

  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Every game's traffic comes through this one socket, in bursts of a
  // frame's datagrams from each machine: with the system's small default a
  // moment off the processor loses datagrams by the hundred.
  if (fd >= 0) {
    int size = RelayReceiveBufferBytes;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(bind.Port);
  sa.sin_addr.s_addr = htonl(bind.Ip);
  socklen_t length = sizeof sa;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
    char ip[16];
    NetIp_Format(bind.Ip, ip);
    std::fprintf(stderr, "kezrelay: cannot listen on %s:%d: %s\n", ip, bind.Port, std::strerror(errno));
    return 1;
  }
  char ip[16];
  NetIp_Format(ntohl(sa.sin_addr.s_addr), ip);
  std::printf("kezrelay: listening on %s:%d\n", ip, ntohs(sa.sin_port));
  std::fflush(stdout);

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  // A datagram longer than any relay datagram reads as too long.
  uint8_t buffer[NetRelayMaxDatagram + 64];
  RelayOutput out;
  uint32_t lastExpiry = NowMs();
  while (!Stop) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) > 0) {
      for (;;) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n =
            recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
          if (errno == EINTR || errno == ECONNREFUSED) continue;
          break;
        }
        const NetAddress sender{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
        if (!core.Handle(sender, buffer, int(n), NowMs(), &out)) continue;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(out.To.Port);
        to.sin_addr.s_addr = htonl(out.To.Ip);
        sendto(fd, out.Bytes, size_t(out.Length), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      }
    }
    const uint32_t now = NowMs();
    if (now - lastExpiry >= 1000) {
      core.Expire(now);
      lastExpiry = now;
    }
  }
  close(fd);
  return 0;
}
