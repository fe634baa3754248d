/*
 * Starts a network game from one line of text in the KEZ_NET_START environment variable, in place
 * of choices made in the menus. NetAutostart_Parse turns the text into a plan, and
 * NetAutostart_Run hosts or joins by it, waits for the players or the host, then sets the level
 * and MenuState. An empty string from Run, Host or Join means success; other text is the reason
 * for failing. After a hosted start NetAutostart_Pump has to be called during play, because it
 * marks the host's row started, which the joining programs wait for.
 */
#include "net/net_autostart.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "frontend/menus.h"
#include "kez/gameflow.h"
#include "kez/win95/levelnames.h"
#include "net/mpconfig.h"
#include "net/netmsg.h"
#include "net/session_facade.h"
#include "win95/gamefiles.h"

namespace {

// A host started by the test start marks its own row started once it plays.
bool HostRowPending;

int CharacterOf(const std::string& species) {
  if (species == "marine") return 0;
  if (species == "vorrak") return 1;
  if (species == "ozrak") return 2;
  return -1;
}

// A player name as the menus' field takes it: 1..12 printable characters.
bool NameFits(const std::string& name) {
  if (name.empty() || name.size() > size_t(PlayerNameChars)) return false;
  for (unsigned char c : name)
    if (c < 33 || c > 126) return false;
  return true;
}

// Lets the parser store the reason and answer false in one return; error must not be null.
bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

int FilledSlots() {
  int n = 0;
  for (const NetPlayerSlot& slot : NetGame.Slots) n += slot.DPID != 0;
  return n;
}

bool HostStarted() {
  const int slot = Multiplayer_FindSlotById(DPID_Host);
  return slot >= 0 && NetGame.Slots[slot].Started;
}

bool ListsLocalPlayer() { return LocalDPID != DPID_None && Multiplayer_FindSlotById(LocalDPID) >= 0; }

// One lobby frame: what the set-up and waiting pages pump and send.
void LobbyFrame(void (*wait)()) {
  // A null wait runs the frames without a pause.
  Multiplayer_PumpIncoming();
  Multiplayer_FlushOutgoing();
  if (wait) wait();
}

bool ConfigReadable(const std::string& name) {
  // MPConfig_Load returns silently when it cannot read the file, so that is tested here first. The
  // .cfg ending matches because NetAutostart_Run clears SkirmishMode beforehand.
  if (!MPFile_NameIsSafe(name.c_str())) return false;
  const std::string path = "mpconfig/" + name + ".cfg";
  FILE* f = GameFile_Open(path.c_str(), FILEMODE_READONLY, FILELOC_USER);
  if (!f) return false;
  GameFile_Close(f);
  return true;
}

std::string Host(const NetAutostartPlan& plan, int maxFrames, void (*wait)()) {
  if (!ConfigReadable(plan.Config)) return "no multiplayer configuration \"" + plan.Config + "\"";
  // Loaded before hosting, since it sets the session name, game type and level handed to
  // DirectPlay_HostGame.
  MPConfig_Load(plan.Config.c_str());
  Kez.Difficulty = 1;
  if (!DirectPlay_HostGame(PlayerNameText, SessionNameText, plan.Character, NetGame.GameType, NetGame.LevelNumber))
    return "the game could not be hosted";
  for (int frame = 0; FilledSlots() < plan.Players; ++frame) {
    if (frame >= maxFrames) {
      DirectPlay_Disconnect();
      return "only " + std::to_string(FilledSlots()) + " of " + std::to_string(plan.Players) + " players joined";
    }
    LobbyFrame(wait);
  }
  return "";
}

std::string Join(const NetAutostartPlan& plan, int maxFrames, void (*wait)()) {
  std::snprintf(JoinAddressText, sizeof JoinAddressText, "%s", plan.Address.c_str());
  DirectPlay_EnumConnections();
  DirectPlay_JoinGame();
  // One count runs through finding the game, connecting and being listed, so these share
  // maxFrames; waiting for the host to start has its own. With the 2700 frames and 33 ms sleeps of
  // NetAutostart_MainMenus, each budget is about 89 seconds.
  int frame = 0;
  for (;; ++frame) {
    DirectPlay_UpdateSessions();
    if (SessionTableCount > 0) break;
    if (frame >= maxFrames) {
      DirectPlay_Disconnect();
      return "no game found";
    }
    if (wait) wait();
  }
  if (!DirectPlay_ConnectToSession(0, PlayerNameText)) return "could not connect to the game found";
  for (;; ++frame) {
    const int result = DirectPlay_PollConnect();
    if (result == DpConnect_Connected) break;
    if (result == DpConnect_Failed) return "the host refused or did not answer";
    if (frame >= maxFrames) {
      DirectPlay_Disconnect();
      return "the host did not answer in time";
    }
    if (wait) wait();
  }
  // The waiting page: the choice sent until the host's status lists us.
  const int c = plan.Character;
  NetGame.NextSpecies = Kez.PlayerSpecies = c;
  NetGame.CharacterSubtype = 0;
  Kez.Difficulty = 1;
  // step begins at 0 so that the choice goes out on the first pass and then at 30, 60 and so on,
  // whatever frame has reached. Kez.NetworkMode 1, the mode NetAutostart_Pump requires of a host,
  // also ends the wait.
  for (int step = 0; !ListsLocalPlayer(); ++frame, ++step) {
    if (frame >= maxFrames || Kez.NetworkMode == 1) {
      DirectPlay_Disconnect();
      return "the host's status never listed this player";
    }
    if (step % 30 == 0) NetMsg_AddPlayerChoice();
    LobbyFrame(wait);
  }
  // Deaths count only once the host plays: wait until its row is started.
  for (int waited = 0; !HostStarted(); ++waited) {
    if (waited >= maxFrames || Kez.NetworkMode == 1) {
      DirectPlay_Disconnect();
      return "the host never started the game";
    }
    LobbyFrame(wait);
  }
  return "";
}

void LobbyWait() { std::this_thread::sleep_for(std::chrono::milliseconds(33)); }

}  // namespace

bool NetAutostart_Parse(const char* text, NetAutostartPlan* plan, std::string* error) {
  std::istringstream in(text ? text : "");
  std::vector<std::string> w;
  for (std::string word; in >> word;) w.push_back(word);
  NetAutostartPlan p;
  const std::string kind = w.empty() ? "" : w[0];
  // The position of the species word, used only after the word count is checked. "host Config1
  // vorrak 3 Ann" has it at 2 and gives Character 1, Players 3 and the name Ann. The caller's plan
  // is written only when everything has passed.
  size_t species = 0;
  if (kind == "host") {
    if (w.size() != 5) return Fail(error, "\"host CONFIG SPECIES PLAYERS NAME\" expected");
    p.Kind = NetAutostartKind::Host;
    p.Config = w[1];
    if (!MPFile_NameIsSafe(p.Config.c_str())) return Fail(error, "\"" + p.Config + "\" is not a configuration name");
    species = 2;
    char* end = nullptr;
    const long players = std::strtol(w[3].c_str(), &end, 10);
    // For "3x" strtol stops at the x, so *end is not NUL and the word is refused. A number too
    // large for long is clamped and fails the range test.
    if (*end || players < 1 || players > NetMaxPlayers)
      return Fail(error, "PLAYERS \"" + w[3] + "\" is not 1.." + std::to_string(NetMaxPlayers));
    p.Players = int(players);
  } else if (kind == "lan") {
    if (w.size() != 3) return Fail(error, "\"lan SPECIES NAME\" expected");
    p.Kind = NetAutostartKind::Lan;
    species = 1;
  } else if (kind == "join" || kind == "code") {
    if (w.size() != 4) return Fail(error, "\"" + kind + (kind == "join" ? " ADDRESS" : " CODE") + " SPECIES NAME\" expected");
    p.Kind = kind == "join" ? NetAutostartKind::Join : NetAutostartKind::Code;
    p.Address = w[1];
    // Refused here because Join would cut a longer address to the buffer, which also holds the
    // NUL.
    if (p.Address.size() >= sizeof JoinAddressText) return Fail(error, "\"" + p.Address + "\" is too long");
    species = 2;
  } else {
    return Fail(error, "\"" + kind + "\" is not host, lan, join or code");
  }
  p.Character = CharacterOf(w[species]);
  if (p.Character < 0) return Fail(error, "species \"" + w[species] + "\" is not marine, vorrak or ozrak");
  p.Name = w.back();
  if (!NameFits(p.Name)) return Fail(error, "name \"" + p.Name + "\" is not 1..12 printable characters");
  *plan = p;
  return true;
}

void NetAutostart_Pump() {
  if (!HostRowPending || Kez.NetworkMode != 1 || NetGame.State != 2) return;
  // The host's status carries the row to the clients waiting for it.
  if (const int own = Multiplayer_FindSlotById(LocalDPID); own >= 0) NetGame.Slots[own].Started = 1;
  HostRowPending = false;
}

bool NetAutostart_Requested() { return std::getenv("KEZ_NET_START") != nullptr; }

std::string NetAutostart_Run(const NetAutostartPlan& plan, int maxFrames, void (*wait)()) {
  std::snprintf(PlayerNameText, sizeof PlayerNameText, "%s", plan.Name.c_str());
  SkirmishFlag = 0;
  NetGame.SkirmishMode = 0;
  DpExtInit(0, 0, 0);
  const std::string failed =
      plan.Kind == NetAutostartKind::Host ? Host(plan, maxFrames, wait) : Join(plan, maxFrames, wait);
  if (!failed.empty()) return failed;
  NetGame.Started = 1;
  HostRowPending = plan.Kind == NetAutostartKind::Host;
  NetMsg_AddPlayerChoice();
  Multiplayer_FlushOutgoing();
  // LevelNumber is a row of the game type's own list, and co-op (type 4) numbers its levels
  // separately.
  if (NetGame.GameType == 4)
    SetLevelFromCoopList(NetGame.LevelNumber);
  else
    SetLevelFromMultiplayerList(NetGame.LevelNumber);
  MenuState = 3;
  return "";
}

int NetAutostart_MainMenus() {
  static int entries;
  // Only the first entry to the menus starts a game; later ones answer 0.
  if (entries++) return 0;
  NetAutostartPlan plan;
  std::string why;
  // The game is started only after a good parse. The variable has to be set by now: a null text
  // counts as no words, which ends the program with code 2.
  if (!NetAutostart_Parse(std::getenv("KEZ_NET_START"), &plan, &why) ||
      !(why = NetAutostart_Run(plan, 90 * 30, LobbyWait)).empty()) {
    std::fprintf(stderr, "net: autostart: %s\n", why.c_str());
    std::exit(2);
  }
  return 1;
}
