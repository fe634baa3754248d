// The multiplayer overlay and score table drawn into a recording text
// renderer on a 640 x 480 screen, and the texts the game's events show.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kez/damage.h"
#include "kez/player.h"
#include "net/gametypes.h"
#include "net/mp_display.h"
#include "platform/events.h"
#include "platform/frametimer.h"
#include "platform/window.h"
#include "support/netmsg_test_support.h"

using namespace kez_test;

namespace {

// One call to the text renderer. The defaulted comparison covers all five fields, so a test can
// compare a draw, or a whole run of draws, in one step.
struct Drawn {
  char how;  // 'L' left, 'C' centred, 'V' vertical, 'O' overlay
  std::string text;
  int x, y;
  uint32_t colour;
  bool operator==(const Drawn&) const = default;
};

// The drawing callbacks are plain functions without a context argument, so they need a record they
// can reach from anywhere. SetUp empties it, or draws from one test would be counted in the next.
std::vector<Drawn>& Recorded() {
  static std::vector<Drawn> drawn;
  return drawn;
}
void Left(const char* t, int x, int y, uint32_t c) { Recorded().push_back({'L', t, x, y, c}); }
void Centred(const char* t, int x, int y, uint32_t c) { Recorded().push_back({'C', t, x, y, c}); }
void Vertical(const char* t, int x, int y, uint32_t c) { Recorded().push_back({'V', t, x, y, c}); }
// An overlay has no text or position, so its fade is kept in x. The second argument is dropped.
void RecordOverlay(Fixed fade, uint32_t) { Recorded().push_back({'O', "", fade, 0, 0}); }

constexpr uint32_t White = 0xffffffff, Red = 0xffff0000, Green = 0xff00ff00;

// Puts the recording functions, a 640 x 480 screen and a living player in place of the globals the
// overlay reads, then puts the screen and the player pointer back.
class Overlay : public NetGameTest {
 protected:
  void SetUp() override {
    NetGameTest::SetUp();
    MultiplayerDraw = {Left, Centred, Vertical, RecordOverlay};
    Multiplayer_ResetOverlay();
    Recorded().clear();
    kept_ = ScreenGeometry;
    ScreenGeometry.Width = 640;
    ScreenGeometry.Height = 480;
    status_.Status = PlayerStatus_Alive;
    keptStatus_ = PlayerStatusPtr;
    PlayerStatusPtr = &status_;
    ScoreTableTimer = 0;
  }
  void TearDown() override {
    // The global points at a member of this fixture, so it has to be put back before the fixture
    // is destroyed.
    PlayerStatusPtr = keptStatus_;
    ScreenGeometry = kept_;
    Multiplayer_ResetDrawing();
    ScoreTableTimer = 0;
    AnyKeyPressedThisFrame = 0;
    NetGameTest::TearDown();
  }
  // Returns the first draw with this text, whatever its kind. The pointer goes stale when more is
  // recorded or the record is cleared.
  const Drawn* Find(const std::string& text) const {
    for (const Drawn& d : Recorded())
      if (d.text == text) return &d;
    return nullptr;
  }
  ScreenGeometryBlock kept_{};
  PlayerStatus status_{};
  PlayerStatus* keptStatus_ = nullptr;
};

TEST_F(Overlay, TextsTakeThePlayersNamesAndDropOtherPlaceholders) {
  EXPECT_STREQ(Multiplayer_FormatText("%1 / %2 / %3", "Ann", "Bob"), "Ann / Bob / ");
  // A percent sign with no digit after it stays as it is, and a null name is accepted.
  EXPECT_STREQ(Multiplayer_FormatText("100% %1%", "Ann", nullptr), "100% Ann%");
  struct Case {
    int ammo, glyph;
  };
  // Ammo 1 stands for those without a glyph, which give 0, as a null profile does.
  for (const Case& c : {Case{16, 155}, Case{47, 142}, Case{62, 143}, Case{0, 177}, Case{1, 0}, Case{66, 137}}) {
    DamageProfile profile{};
    profile.Id = c.ammo;
    EXPECT_EQ(Multiplayer_WeaponGlyph(&profile), c.glyph) << c.ammo;
  }
  EXPECT_EQ(Multiplayer_WeaponGlyph(nullptr), 0);
}

TEST_F(Overlay, TheScoreLineAndTheTimeLeft) {
  AsHost(2);
  NetGame.TimeLimit = 255;
  // The limit counts minutes and the elapsed time is fixed-point seconds: 255 minutes are 15300
  // seconds, and 15300 less 90 is 15210, or 04:13:30. The half second checks that a part of a
  // second does not take another one off.
  NetGame.ElapsedTime = 90 * ONE_FIXED + ONE_FIXED / 2;
  Multiplayer_DrawOverlay();
  ASSERT_EQ(Recorded().size(), 2u);
  EXPECT_EQ(Recorded()[0], (Drawn{'L', "Score : 0", 5, 0, White}));
  EXPECT_EQ(Recorded()[1], (Drawn{'L', "Time : 04:13:30", 5, 20, White}));
  // No score can be made: no score line; no limit: no time.
  Recorded().clear();
  NetGame.BaseKillValue = 0;
  NetGame.TimeLimit = 0;
  Multiplayer_DrawOverlay();
  EXPECT_TRUE(Recorded().empty());
  // A score is shown whatever the settings.
  NetGame.Slots[0].Score = -3;
  Multiplayer_DrawOverlay();
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Recorded()[0].text, "Score : -3");
}

TEST_F(Overlay, ARelayErrorIsAnnouncedOnce) {
  AsHost(2);
  Net_GameSession().LastRelayError = 3;
  for (int frame = 0; frame < 5; ++frame) Multiplayer_DrawOverlay();
  EXPECT_EQ(Shown(), std::vector<std::string>{"Internet game unavailable: the relay has no free rooms"});
  // A client announces nothing.
  Multiplayer_ResetOverlay();
  // The reset made the overlay forget that it had announced the error, so it is the client's mode
  // that keeps it quiet here. The one text counted is still the host's.
  Kez.NetworkMode = 2;
  Multiplayer_DrawOverlay();
  EXPECT_EQ(Shown().size(), 1u);
  // The session outlives this test, so an error left in it could be announced in another.
  Net_GameSession().LastRelayError = 0;
}

TEST_F(Overlay, TheScoreTableLaysOutNamesKillsAndScores) {
  AsHost(2);
  NetPlayerSlot& ann = NetGame.Slots[0];
  NetPlayerSlot& bob = Seat(1, 2, "Bob", 1);
  ann.KillsOfSlot[0] = 1;  // a suicide
  ann.KillsOfSlot[1] = 4;
  ann.Score = 300;
  ann.ScoreAgainst = -100;
  bob.KillsOfSlot[0] = 2;
  ScoreTableTimer = 5 * ONE_FIXED;
  Multiplayer_DrawOverlay();
  EXPECT_EQ(ScoreTableTimer, 5 * ONE_FIXED - UnscaledFrameTime);
  std::vector<Drawn> heads;
  for (const Drawn& d : Recorded())
    if (d.how == 'V') heads.push_back(d);
  // Player columns start at x 120 and are 20 apart; the two totals follow at 170 and 200.
  EXPECT_EQ(heads, (std::vector<Drawn>{{'V', "Ann", 120, 150, White},
                                       {'V', "Bob", 140, 150, White},
                                       {'V', "For", 170, 150, White},
                                       {'V', "Against", 200, 150, White}}));
  // Ann's kill of herself is red and her kills of Bob are green. The totals are coloured by sign:
  // 300 green, -100 red.
  const std::vector<Drawn> annRow = {{'C', "Ann", 50, 160, White}, {'C', "\xB1", 100, 160, White},
                                     {'C', "1", 120, 160, Red},    {'C', "4", 140, 160, Green},
                                     {'C', "300", 170, 160, Green}, {'C', "-100", 200, 160, Red}};
  // Searching for the six draws as one run fixes their order within the row but not where the row
  // falls in the recording.
  auto at = std::search(Recorded().begin(), Recorded().end(), annRow.begin(), annRow.end());
  EXPECT_NE(at, Recorded().end());
  const Drawn* bobName = Find("Bob");
  ASSERT_NE(bobName, nullptr);
  const Drawn* bobRow = nullptr;
  // Find("Bob") would stop at the vertical column head, so the row's name is picked out by its
  // centred drawing. It lies 20 below Ann's row, at 180.
  for (const Drawn& d : Recorded())
    if (d.how == 'C' && d.text == "Bob") bobRow = &d;
  ASSERT_NE(bobRow, nullptr);
  EXPECT_EQ(bobRow->y, 180);
  EXPECT_NE(Find("\xB2"), nullptr);  // the Vorrak's glyph
}

TEST_F(Overlay, TheBottomLineAfterTheEndAndForTheDead) {
  AsHost(8);
  NetGame.HuntedHoldTimer = 3 * ONE_FIXED;
  int frames = 0;
  // Each draw takes one frame off the three-second hold, and 90 to 92 draws for it mean about a
  // thirtieth of a second each. Clearing the record first makes Find look at the latest frame
  // alone, and the limit of 200 stops the loop if the text does not come.
  while (!Find("Any key: next round") && frames < 200) {
    Recorded().clear();
    Multiplayer_DrawOverlay();
    ++frames;
  }
  EXPECT_GE(frames, 90);
  EXPECT_LE(frames, 92);
  EXPECT_EQ(*Find("Any key: next round"), (Drawn{'C', "Any key: next round", 320, 460, White}));
  // The overlay comes first in the frame, so the texts are drawn on top of it.
  EXPECT_EQ(Recorded()[0].how, 'O');
  // A key starts the next round and tells the others.
  AnyKeyPressedThisFrame = 1;
  // Emptying the blocks first makes the byte checked below the start of what the key press sent.
  NetBlocks_Empty();
  Multiplayer_DrawOverlay();
  EXPECT_EQ(NetGame.State, 2);
  EXPECT_EQ(ReliableMessages().substr(0, 1), U8(28));
  AnyKeyPressedThisFrame = 0;
  // A client waits for the host.
  Recorded().clear();
  AsClient(8);
  Multiplayer_DrawOverlay();
  EXPECT_NE(Find("Waiting for host"), nullptr);
  // The dead: no lives left where lives count, else the way back.
  struct Case {
    int type, lives, others;
    const char* text;
  };
  // With type 0, one death against a limit of 1 uses up the lives, while a limit of 2 leaves one.
  // Type 2 pays no heed to the limit, and a limit of 0 means there is none.
  for (const Case& c : {Case{0, 1, 1, "No lives left"}, Case{0, 2, 1, "Operate: back"}, Case{2, 1, 1, "Operate: back"},
                        Case{0, 0, 1, "Operate: back"}}) {
    SCOPED_TRACE(c.text);
    Recorded().clear();
    AsHost(2);
    NetGame.Slots[0].Flags = 0;
    NetGame.Slots[0].OtherDeaths = c.others;
    NetGame.GameType = c.type;
    NetGame.LivesLimit = c.lives;
    status_.Status = 0;
    Multiplayer_DrawOverlay();
    EXPECT_NE(Find(c.text), nullptr);
  }
}

}  // namespace
