// keznet: a small driver of the game's session, through the entry points
// the menus and the message layer call.
//
//   keznet host [NAME [PLAYERS]]
//       hosts a game named NAME (the game's default name without one) and
//       echoes every message to the player who sent it, reliable or not as
//       it came; ends (0) once PLAYERS players (1 without it) have joined
//       and every one of them has left, or (1) when nobody joined within
//       two minutes.
//   keznet join ADDRESS|lan NAME COUNT
//   keznet join code CODE NAME COUNT
//       lists the game at ADDRESS, the first one the local network answers
//       with, or the internet game of the code (through the relay KEZ_RELAY
//       names), joins it as NAME, sends the host COUNT messages of growing
//       sizes from 0 to 16384 bytes, reliable and unreliable in turn (an
//       unreliable one again when no echo came within half a second), checks
//       each echo byte for byte, and ends 0 when all came back.
//   keznet host [NAME] --game SECONDS
//   keznet join ADDRESS|lan|code CODE NAME --game SECONDS
//       the game message layer instead of echoes: the host sets up a game
//       and the player joining chooses the Vorrak, as the menus would; both
//       pump and flush 30 times a second and, SECONDS after the join, print
//       the slot table ("slot I: DPID D species S subtype T started F name
//       'N'"). The player leaves SECONDS later; the host runs on until
//       everyone who joined has left.
//
// KEZ_NET_PORTS, KEZ_NET_QUERY and KEZ_RELAY act as in the game; stderr
// carries the session's lines.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/netmsg.h"
#include "net/relay.h"
#include "net/session_facade.h"
#include "platform/frametimer.h"

namespace {

bool SameBytes(const void* data, uint32_t length, const std::vector<uint8_t>& expected) {
  return length == expected.size() && (length == 0 || std::memcmp(data, expected.data(), length) == 0);
}

using Clock = std::chrono::steady_clock;

// Reliability travels in the message's first byte, so the host can echo
// each message as it came.
constexpr char ReliableMark = 'R', UnreliableMark = 'U';

void Nap() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

int32_t Word(const void* data, uint32_t length, int index) {
  if (length < uint32_t(index + 1) * 4) return 0;
  const uint8_t* b = static_cast<const uint8_t*>(data) + index * 4;
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

int Fail(const char* why) {
  std::fprintf(stderr, "keznet: %s\n", why);
  DpExtUnInit();
  return 1;
}

int Host(const char* name, int players) {
  DpExtInit(0, 0, 0);
  std::strcpy(PlayerNameText, "host");
  if (!DirectPlay_HostGame(PlayerNameText, name, 0, 0, 0)) return 1;
  const Clock::time_point start = Clock::now();
  int joined = 0, present = 0;
  for (;;) {
    DPID from, to;
    void* data;
    uint32_t length;
    while (DpExt_Receive(&from, &to, &data, &length) == 0) {
      if (from == DPID_System) {
        const int32_t kind = Word(data, length, 0), id = Word(data, length, 1);
        if (kind == NetSystem_PlayerCreated && id != LocalDPID) {
          ++joined;
          ++present;
        } else if (kind == NetSystem_PlayerRemoved) {
          --present;
        }
        continue;
      }
      const bool reliable = length == 0 || static_cast<const char*>(data)[0] == ReliableMark;
      // The receive buffer is overwritten by the next receive only.
      DpExt_Send(1, LocalDPID, from, reliable ? 1 : 0, data, length);
    }
    if (joined >= players && present <= 0) break;
    if (joined == 0 && Seconds(start) > 120) return Fail("nobody joined within two minutes");
    Nap();
  }
  std::printf("keznet: %d player(s) came and left\n", joined);
  DpExtUnInit();
  return 0;
}

std::vector<uint8_t> Message(int index, uint32_t size) {
  std::vector<uint8_t> m(size);
  for (uint32_t k = 0; k < size; ++k) m[k] = uint8_t(index * 31 + k * 7 + 1);
  if (size) m[0] = index % 2 == 0 ? ReliableMark : UnreliableMark;
  return m;
}

// Lists the game: the typed address at once (waiting a moment for its
// host's answer, which names its real port), the code's internet game at
// once, or the first one found.
bool FindGame(bool lan, bool code) {
  DirectPlay_EnumConnections();
  if (!DirectPlay_ConnectionTypeAvailable(0)) return false;
  DirectPlay_JoinGame();
  const Clock::time_point start = Clock::now();
  for (;;) {
    DirectPlay_UpdateSessions();
    // A code is listed at once, or not at all (no relay named).
    if (code) return SessionTableCount > 0;
    if (SessionTableCount > 0) {
      if (lan || std::strcmp(SessionTable[0].Name, JoinAddressText) != 0 || Seconds(start) > 1) return true;
    }
    if (Seconds(start) > 30) return false;
    Nap();
  }
}

// Finds the game at address ("lan", or a game code with code set) and
// joins it as name: 0, or what Fail answered.
int FindAndJoin(const char* address, bool code, const char* name) {
  DpExtInit(0, 0, 0);
  const bool lan = !code && std::strcmp(address, "lan") == 0;
  if (std::strlen(name) >= sizeof PlayerNameText || (!lan && std::strlen(address) >= sizeof JoinAddressText)) {
    return Fail("a name or address longer than 15 characters");
  }
  std::strcpy(PlayerNameText, name);
  std::strcpy(JoinAddressText, lan ? "" : address);
  if (!FindGame(lan, code)) return Fail("no game found");
  if (!DirectPlay_ConnectToSession(0, PlayerNameText)) return Fail("the join did not start");
  int r;
  while ((r = DirectPlay_PollConnect()) == DpConnect_Waiting) Nap();
  if (r != DpConnect_Connected) {
    const char* why = Net_LastRelayErrorText();
    return Fail(why ? why : "the join failed");
  }
  return 0;
}

int Join(const char* address, bool code, const char* name, int count) {
  if (const int failed = FindAndJoin(address, code, name)) return failed;

  std::vector<uint32_t> sizes;
  for (int i = 0; i < count; ++i)
    sizes.push_back(count == 1 ? 0 : uint32_t(uint64_t(i) * NetMaxMessage / uint64_t(count - 1)));
  for (int i = 0; i < count; ++i) {
    const std::vector<uint8_t> message = Message(i, sizes[size_t(i)]);
    const bool reliable = i % 2 == 0;
    const Clock::time_point start = Clock::now();
    Clock::time_point sent = start;
    if (DpExt_Send(1, LocalDPID, DPID_Host, reliable, message.data(), uint32_t(message.size())) != 0)
      return Fail("the host is gone");
    bool echoed = false;
    while (!echoed) {
      DPID from, to;
      void* data;
      uint32_t length;
      while (!echoed && DpExt_Receive(&from, &to, &data, &length) == 0) {
        if (from == DPID_System) {
          if (Word(data, length, 0) == NetSystem_SessionLost) return Fail("the host is gone");
          continue;
        }
        if (SameBytes(data, length, message)) {
          echoed = true;
          continue;
        }
        // A late echo of an unreliable message sent twice.
        bool earlier = false;
        for (int k = 0; k < i && !earlier; ++k) {
          earlier = SameBytes(data, length, Message(k, sizes[size_t(k)]));
        }
        if (!earlier) {
          std::fprintf(stderr, "keznet: message %d (%u bytes) came back as %u other bytes\n", i,
                       unsigned(message.size()), unsigned(length));
          return Fail("an echo differs");
        }
      }
      if (echoed) break;
      if (Seconds(start) > 30) {
        std::fprintf(stderr, "keznet: message %d (%u bytes) did not come back\n", i, unsigned(message.size()));
        return Fail("an echo is missing");
      }
      if (!reliable && Seconds(sent) > 0.5) {
        sent = Clock::now();
        DpExt_Send(1, LocalDPID, DPID_Host, 0, message.data(), uint32_t(message.size()));
      }
      Nap();
    }
  }
  std::printf("keznet: %d messages came back intact\n", count);
  DirectPlay_Disconnect();
  DpExtUnInit();
  return 0;
}

// One frame of the message layer at 30 frames a second.
void GameFrame() {
  FrameTime = UnscaledFrameTime = ONE_FIXED / 30;
  Multiplayer_PumpIncoming();
  Multiplayer_FlushOutgoing();
  std::this_thread::sleep_for(std::chrono::microseconds(33333));
}

void PrintSlots() {
  for (int i = 0; i < NetMaxPlayers; ++i) {
    const NetPlayerSlot& s = NetGame.Slots[i];
    std::printf("slot %d: DPID %d species %d subtype %d started %d name '%s'\n", i, s.DPID, s.Species,
                s.CharacterSubtype, s.Started, s.Name);
  }
  std::fflush(stdout);
}

int OthersInGame() {
  int n = 0;
  for (const NetPlayerSlot& s : NetGame.Slots) n += s.DPID != 0 && s.DPID != LocalDPID;
  return n;
}

int HostGame(const char* name, double seconds) {
  DpExtInit(0, 0, 0);
  std::strcpy(PlayerNameText, "host");
  if (!DirectPlay_HostGame(PlayerNameText, name, 0, 0, 0)) return 1;
  const Clock::time_point start = Clock::now();
  Clock::time_point joined{};
  bool printed = false;
  for (;;) {
    GameFrame();
    if (joined == Clock::time_point{}) {
      if (OthersInGame() > 0) joined = Clock::now();
      if (OthersInGame() == 0 && Seconds(start) > 120) return Fail("nobody joined within two minutes");
      continue;
    }
    if (!printed && Seconds(joined) >= seconds) {
      PrintSlots();
      printed = true;
    }
    if (printed && OthersInGame() == 0) break;
    if (Seconds(joined) > seconds + 120) return Fail("the players did not leave");
  }
  DpExtUnInit();
  return 0;
}

int JoinGame(const char* address, bool code, const char* name, double seconds) {
  if (const int failed = FindAndJoin(address, code, name)) return failed;
  NetGame.Species = NetGame.NextSpecies = 1;
  const Clock::time_point joined = Clock::now();
  bool printed = false;
  // As long again before leaving, so the host prints its table while this
  // player is still in the game.
  while (Seconds(joined) < 2 * seconds) {
    NetMsg_AddPlayerChoice();
    GameFrame();
    if (!printed && Seconds(joined) >= seconds) {
      PrintSlots();
      printed = true;
    }
  }
  DirectPlay_Disconnect();
  DpExtUnInit();
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: keznet host [NAME [PLAYERS]]\n"
               "       keznet host [NAME] --game SECONDS\n"
               "       keznet join ADDRESS|lan|code CODE NAME COUNT\n"
               "       keznet join ADDRESS|lan|code CODE NAME --game SECONDS\n");
  return 2;
}

// The SECONDS of "--game SECONDS", or -1 when they are not a number 0..3600.
double GameSeconds(const char* text) {
  char* end;
  const double v = std::strtod(text, &end);
  return *end || end == text || !(v >= 0 && v <= 3600) ? -1 : v;
}

// A whole decimal number lo..hi, or -1.
long Number(const char* text, long lo, long hi) {
  char* end;
  const long v = std::strtol(text, &end, 10);
  return *text && !*end && v >= lo && v <= hi ? v : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool game = argc >= 4 && !std::strcmp(argv[argc - 2], "--game");
  // "join code CODE NAME ..." names a game code where "join ADDRESS NAME ..."
  // names an address.
  const bool join = argc >= 2 && !std::strcmp(argv[1], "join");
  const bool code = join && argc >= 3 && !std::strcmp(argv[2], "code");
  // The arguments before the count or "--game SECONDS": "join", perhaps
  // "code", the address or code, the name.
  const int named = game ? argc - 2 : argc - 1;
  if (join && named != (code ? 5 : 4)) return Usage();
  if (game) {
    const double seconds = GameSeconds(argv[argc - 1]);
    if (seconds < 0) return Usage();
    if (!std::strcmp(argv[1], "host") && argc <= 5) return HostGame(argc == 5 ? argv[2] : "", seconds);
    if (join) return JoinGame(argv[named - 2], code, argv[named - 1], seconds);
    return Usage();
  }
  if (argc >= 2 && !std::strcmp(argv[1], "host") && argc <= 4) {
    const long players = argc == 4 ? Number(argv[3], 1, NetMaxPeers) : 1;
    if (players < 0) return Usage();
    return Host(argc >= 3 ? argv[2] : "", int(players));
  }
  if (join) {
    const long count = Number(argv[argc - 1], 1, NetMaxMessage + 1);
    if (count < 0) return Usage();
    return Join(argv[named - 2], code, argv[named - 1], int(count));
  }
  return Usage();
}
