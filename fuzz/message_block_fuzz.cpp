// One received block of game messages, on a host or a client of a game of
// four players (DPIDs 1 the host, 2, 7 and 9, the last one's player ghost
// present): whatever the block, the walk stays inside it, no slot takes a
// species or character outside the tables, and a sender other than the host
// changes neither the settings nor the state of the game.
//
// The input's first byte chooses: bit 0 the role (0 host, 1 client), bits
// 1..3 the sender (0: 1, 1: 2, 2: 7, 3: 18, 4: 9, else 99), bits 4..5 the
// state (0: 1, 1: 2, 2 and 3: 8). The rest is the block, header included.
// `kezdata corpus message_block` writes seeds in this form.
//
// Every input meets the kit's temple freshly loaded, its objects and the
// player made as at level start, so that the handlers find real switches,
// lifts, pickups, lights and modules; the level goes again after the input.
// The kit's game-data directory (`kezdata make DIR`) is named by
// KEZ_FUZZ_KIT_DIR.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "alloc_bound.h"
#include "kez/gameflow.h"
#include "kez/strategy.h"
#include "net/ghosts.h"
#include "net/netmsg.h"
#include "net/session.h"
#include "kit_stage.h"
#include "kit_temple_stage.h"
#include "win95/logfile.h"

namespace {

void Quiet(const char*) {}
const LogBackend QuietLog = {nullptr, nullptr, Quiet};

constexpr DPID Senders[8] = {1, 2, 7, 18, 9, 99, 99, 99};
constexpr int States[4] = {1, 2, 8, 8};

// The same world before every input: the temple with its objects, and the
// ghosts of player 9 (its player and a creature) and of player 7 (an
// object of its own).
void StageTemple() {
  fuzz_kit::StageTemple("fuzz_message_block");
  const Vector at{};
  const Euler e{};
  NetGhost_Create(9, -1, GhostKind_Ozrak, 0, 0, &at, &e);
  NetGhost_Create(9, 0, GhostKind_Creature, 255, 0, &at, &e);
  NetGhost_Create(7, 0, 34, 255, 0, &at, &e);
}

void Seat(int slot, DPID id, const char* name, int species) {
  NetPlayerSlot& s = NetGame.Slots[slot];
  s.DPID = id;
  std::strncpy(s.Name, name, 12);
  s.Species = species;
  s.Started = 1;
  s.Flags = NetSlot_Alive | NetSlot_MayRespawn;
}

// The record from the game type on: the settings and the rules' state.
const uint8_t* Settings() { return reinterpret_cast<const uint8_t*>(&NetGame.GameType); }
constexpr size_t SettingsBytes = sizeof(NetGameState) - offsetof(NetGameState, GameType);
// Every machine counts the team lives its players lose, from whoever died.
constexpr size_t LivesAt = offsetof(NetGameState, TeamLivesLost) - offsetof(NetGameState, GameType);
constexpr size_t LivesBytes = sizeof NetGame.TeamLivesLost;

// Whether a message from sender left the settings and the rest of the
// rules' state as they were.
bool SettingsKept(const uint8_t* before) {
  const uint8_t* now = Settings();
  return std::memcmp(before, now, LivesAt) == 0 &&
         std::memcmp(before + LivesAt + LivesBytes, now + LivesAt + LivesBytes, SettingsBytes - LivesAt - LivesBytes) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The lines shown and the session layer's traces go nowhere.
  static const bool quiet = [] {
    Log_SetBackend(&QuietLog);
    Net_GameSession().Printer = Quiet;
    return true;
  }();
  (void)quiet;
  fuzz_kit::UseDirectory("fuzz_message_block");
  StageTemple();
  Multiplayer_ResetLayer();
  const int difficulty = Kez.Difficulty;
  Kez = GameState{};
  Kez.Difficulty = difficulty;
  const bool client = data[0] & 1;
  const DPID sender = Senders[data[0] >> 1 & 7];
  Kez.NetworkMode = client ? 2 : 1;
  LocalDPID = client ? 2 : 1;
  NetGame.State = States[data[0] >> 4 & 3];
  NetGame.GameType = 3;
  NetGame.ElapsedTime = 100 * ONE_FIXED;
  Seat(0, 1, "Ann", 0);
  Seat(1, 2, "Bob", 1);
  Seat(2, 7, "Cy", 2);
  Seat(3, 9, "Dee", 2);
  uint8_t settings[SettingsBytes];
  std::memcpy(settings, Settings(), SettingsBytes);
  const int state = NetGame.State;

  fuzz_bound::Guard bound(size, 4);
  Multiplayer_HandleMessageBlock(sender, data + 1, int(size - 1));

  for (const NetPlayerSlot& s : NetGame.Slots)
    if (s.Species < 0 || s.Species > 2 || s.CharacterSubtype < 0 || s.CharacterSubtype > 8 || s.Name[12] != 0)
      __builtin_trap();
  if (sender != DPID_Host && (NetGame.State != state || !SettingsKept(settings)))
    __builtin_trap();
  if (std::memchr(MessageText, 0, sizeof MessageText) == nullptr) __builtin_trap();
  // Received effects never echo, and nothing is left applying.
  if (NetApplyingMessage != 0 || NetEffectReportsOff != 0) __builtin_trap();
  StrategyBlock_RemoveMarked();
  KitTemple_ClearObjects();
  KitTemple_Unload();
  return 0;
}
