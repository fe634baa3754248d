// The network test start: what KEZ_NET_START accepts, and how a start that
// cannot be made fails, over the game's session on an in-memory network.
#include <gtest/gtest.h>

#include <string>

#include "frontend/menus.h"
#include "kez/gameflow.h"
#include "net/mpconfig.h"
#include "net/net_autostart.h"
#include "net/netmsg.h"
#include "net/relay.h"
#include "net/session_facade.h"
#include "support/net_test_support.h"
#include "test_support.h"

using namespace kez_test;

namespace net_autostart_test {

// The loop stops after the error check for a rejected text, so those rows rely on the defaults in
// Case and give only text and ok. An accepted row must fill every field, because all six plan
// members are compared.
TEST(NetAutostartParse, ReadsEachFormAndRejectsBadTexts) {
  struct Case {
    const char* text;
    bool ok;
    NetAutostartKind kind = NetAutostartKind::Lan;
    int character = 0, players = 1;
    const char* config = "";
    const char* address = "";
    const char* name = "";
  };
  // The rows pin the limits: players run from 1 to 8, so 0 and 9 fail, and 2x fails because the
  // whole word must be a number. A name of 13 characters and an address of 16 are too long, and a
  // config that names a path is refused. Repeated and outer blanks are skipped. The character
  // words marine, vorrak and ozrak give 0, 1 and 2.
  const Case cases[] = {
      {"host capstone marine 8 Ann", true, NetAutostartKind::Host, 0, 8, "capstone", "", "Ann"},
      {"host capstone ozrak 1 Bo", true, NetAutostartKind::Host, 2, 1, "capstone", "", "Bo"},
      {"lan vorrak Cy", true, NetAutostartKind::Lan, 1, 1, "", "", "Cy"},
      {" join  127.0.0.1 marine Bob ", true, NetAutostartKind::Join, 0, 1, "", "127.0.0.1", "Bob"},
      {"code K7QX2 ozrak Dee", true, NetAutostartKind::Code, 2, 1, "", "K7QX2", "Dee"},
      {"", false},
      {"skirmish marine Ann", false},
      {"host capstone marine 9 Ann", false},
      {"host capstone marine 0 Ann", false},
      {"host capstone marine 2x Ann", false},
      {"host ../up marine 2 Ann", false},
      {"host capstone marine 2", false},
      {"lan alien Ann", false},
      {"lan marine", false},
      {"lan marine ThirteenChars", false},
      {"join 127.0.0.1 marine", false},
      {"join 1234567890123456 marine Bob", false},
      {"code K7QX2 marine Dee extra", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NetAutostartPlan plan;
    std::string error;
    ASSERT_EQ(NetAutostart_Parse(c.text, &plan, &error), c.ok) << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(plan.Kind, c.kind);
    EXPECT_EQ(plan.Character, c.character);
    EXPECT_EQ(plan.Players, c.players);
    EXPECT_EQ(plan.Config, c.config);
    EXPECT_EQ(plan.Address, c.address);
    EXPECT_EQ(plan.Name, c.name);
  }
}

class NetAutostartRun : public ::testing::Test {
 protected:
  NetAutostartRun() : Capture(Network.Machine(NetLoopbackIp)) {}
  void SetUp() override {
    UseAsGameData(dir_);
    SessionFacade_Reset();
    Multiplayer_ResetLayer();
    Net_SetRelayServer("");
    LocalDPID = 0;
    MenuState = 0;
    // The session must be installed before the next two lines, which set the printer and config on
    // the session that Net_GameSession() returns.
    Net_UseGameSession(&Capture, &Clock);
    Net_GameSession().Printer = Lines.Sink();
    Net_GameSession().Config.DirectedQueries = true;
  }
  void TearDown() override {
    DirectPlay_Disconnect();
    // TearDown runs before the fixture's members are destroyed, so the session lets go of Capture
    // and Clock while both still exist.
    Net_UseGameSession(nullptr, nullptr);
    SessionFacade_Reset();
    Multiplayer_ResetLayer();
    LocalDPID = 0;
    MenuState = 0;
  }
  // Returns the empty string when the game started and the reason otherwise. The parse is checked
  // with EXPECT_TRUE because a fatal ASSERT cannot be used in a function that returns a value.
  std::string Run(const char* text, int frames) {
    NetAutostartPlan plan;
    std::string error;
    EXPECT_TRUE(NetAutostart_Parse(text, &plan, &error)) << error;
    return NetAutostart_Run(plan, frames, nullptr);
  }

  TempDir dir_;
  ManualClock Clock;
  // Must stay declared before Capture: members are built in declaration order, and Capture's
  // initialiser calls Network.Machine().
  MemoryNetwork Network;
  CaptureNetwork Capture;
  LineCapture Lines;
};

TEST_F(NetAutostartRun, AStartThatCannotBeMadeSaysWhyAndLeavesTheMenusAlone) {
  // The saved configuration lets the second case get past the lookup that stops the first, so it
  // fails on the player count instead. The host counts itself, hence 1 of 3.
  MPConfig_Save("two");
  struct Case {
    const char* text;
    const char* why;
  };
  const Case cases[] = {
      {"host missing marine 2 Ann", "no multiplayer configuration \"missing\""},
      {"host two marine 3 Ann", "only 1 of 3 players joined"},
      {"lan marine Bob", "no game found"},
      {"join 127.0.0.1 marine Bob", "the host did not answer in time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Run(c.text, 20), c.why);
    EXPECT_EQ(MenuState, 0);
    EXPECT_EQ(NetGame.Started, 0);
    // Closes whatever the case opened, so that the game hosted by the second case is not there for
    // the lan search after it.
    DirectPlay_Disconnect();
  }
}

TEST_F(NetAutostartRun, AHostAloneStartsAtOnceWithItsStartedFlagAndTheConfiguredGame) {
  NetGame.ScoreLimit = 300;
  NetGame.TimeLimit = 1;
  MPConfig_Save("solo");
  // The reset comes between the save and the start, so the limits of 300 and 1 checked below have
  // to come from the saved configuration.
  Multiplayer_ResetLayer();
  EXPECT_EQ(Run("host solo vorrak 1 Ann", 5), "");
  EXPECT_EQ(MenuState, 3);
  EXPECT_EQ(NetGame.Started, 1);
  EXPECT_EQ(NetGame.ScoreLimit, 300);
  EXPECT_EQ(NetGame.TimeLimit, 1);
  EXPECT_EQ(Kez.NetworkMode, 1);
  EXPECT_EQ(Kez.PlayerSpecies, 1);
  EXPECT_STREQ(PlayerNameText, "Ann");
  EXPECT_EQ(NetGame.Slots[0].DPID, LocalDPID);
  // Its own row is marked started once it plays.
  EXPECT_EQ(NetGame.Slots[0].Started, 0);
  // This pump runs before State is 2 and must leave the row alone. Only the pump after State
  // becomes 2 sets Started.
  NetAutostart_Pump();
  EXPECT_EQ(NetGame.Slots[0].Started, 0);
  NetGame.State = 2;
  NetAutostart_Pump();
  EXPECT_EQ(NetGame.Slots[0].Started, 1);
}

}  // namespace net_autostart_test
