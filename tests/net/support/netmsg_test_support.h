#pragma once
// Helpers for the game message layer's tests: the layer on a clean record
// with the game's session on an in-memory network, another machine's
// session beside it, and messages laid out byte by byte apart from the
// program's writer.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "kez/gameflow.h"
#include "net/netmsg.h"
#include "net/session.h"
#include "net/session_transport.h"
#include "net_test_support.h"

namespace kez_test {

// Little-endian fields.
std::string U8(int v);
std::string I16(int v);
std::string I32(int32_t v);
// One message: its type byte and payload.
std::string Msg(int type, const std::string& payload = "");
// A block: ten zero header bytes, then the messages.
std::string Block(std::initializer_list<std::string> messages);
std::string Block(const std::vector<std::string>& messages);

// The message types of a block, walked with the sizes of the types the
// tests send (the program's own walk is what they test).
std::vector<int> TypesIn(const std::string& block);

// Another machine: a session of its own on the network, as a host or as a
// client of the game's session.
class PeerMachine {
 public:
  PeerMachine(MemoryNetwork& network, ManualClock& clock);
  NetSession& Session() { return *Session_; }
  // Joins the game's session hosting at 127.0.0.1:27015 as name; false
  // when no welcome came.
  bool JoinGame(const char* name);
  // Hosts at 127.0.0.1:27015 for the game's session to join.
  bool Host();
  // Every game block received since the last call (system messages
  // dropped), and their types in order.
  struct Received {
    DPID Sender;
    std::string Bytes;
  };
  std::vector<Received> Take();
  std::vector<int> TakeTypes();
  // Sends a block to everyone.
  void Send(const std::string& block, bool reliable = true);
  void Poll() { Session_->Poll(); }

 private:
  ManualClock& Clock_;
  LineCapture Lines_;
  std::unique_ptr<NetSession> Session_;
};

// The layer on a clean record: no network game, state 0, the test texts
// loaded, TimeScale 1.0, frames of 1/30 s, the game's session made anew on
// an in-memory network, and every line the game shows captured.
class NetGameTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // This machine as the host (DPID 1) or as a client (DPID 2) of a network
  // game in that state, without any session (nothing is sent).
  void AsHost(int state);
  void AsClient(int state);
  // Occupies a slot.
  NetPlayerSlot& Seat(int slot, DPID id, const char* name, int species = 0);
  // A block from the sender, applied.
  void Receive(DPID sender, const std::string& block);
  // The messages in the reliable block, after its header.
  std::string ReliableMessages() const;
  // The lines the game showed since the test began (or the last Clear).
  static std::vector<std::string>& Shown();
  // The game's session hosting with the local name; the other machines
  // join it.
  void HostGame(const char* name = "Ann", int choice = 0, int gameType = 0);
  // The game's session joins the peer's game (the menus' way, set-up
  // included); false when it was not let in.
  bool JoinPeer(PeerMachine& host);
  // Polls the game's session and every peer a few times, so what was sent
  // arrives.
  void Exchange(std::initializer_list<PeerMachine*> peers);

  ManualClock Clock;
  MemoryNetwork Network;
  LineCapture GameLines;
  GameState SavedKez{};
};

}  // namespace kez_test
