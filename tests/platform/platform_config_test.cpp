// The platform keys of config.cfg: reading, rewriting, and the relay
// setting with its status text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform_config.h"
#include "platform/videomodes.h"
#include "test_support.h"
#include "win95/gamefiles.h"

namespace {

namespace fs = std::filesystem;

// A user directory with the marker files of a game-data directory.
class PlatformConfig : public ::testing::Test {
 protected:
  // The empty marker files let InitGameDirectories take the temporary directory as game data, so
  // they and KEZ_DATA must be in place before the call. KEZ_RELAY is unset so that a value from
  // the developer's shell cannot override the relay tests.
  void SetUp() override {
    for (const char* marker : {"kez_huds/ozrak.lof", "kez_lofs/temple.lof", "fastfile/ffinfo.txt"})
      kez_test::WriteFile(dir / marker, "");
    setenv("KEZ_DATA", dir.path().c_str(), 1);
    unsetenv("KEZ_RELAY");
    InitGameDirectories("nightspire", nullptr);
    Config_ResetPlatformSettings();
    // Rows 1, 6 and 11 usable; with no display known the default is row 11.
    for (VideoModeRow& row : VideoModeTable) row.Usable = 0;
    // In the cases below row 1 is 640x480, row 6 is 1280x960 and row 11 is 1920x1080.
    for (int i : {1, 6, 11}) VideoModeTable[i].Usable = 1;
    CurrentVideoMode = 11;
  }
  // The settings are globals and the variables belong to the process, so both would otherwise
  // carry over into later tests.
  void TearDown() override {
    Config_ResetPlatformSettings();
    unsetenv("KEZ_RELAY");
    unsetenv("KEZ_DATA");  // the folder goes with the test
  }
  std::string Config() const { return kez_test::ReadFile(dir / "config.cfg"); }
  void SetConfig(const std::string& text) const { kez_test::WriteFile(dir / "config.cfg", text); }

  kez_test::TempDir dir;
};

// One pair of input files and the settings expected after loading them. A null file is absent,
// which is not the same as an empty one.
struct ParseCase {
  const char* name;
  const char* config;     // null: no config.cfg
  const char* tempVideo;  // null: no kez_tempvideo.cfg
  int videoMode;
  int mirror, intro, menuVideo;
  // The server name in effect: empty when the relay is off.
  const char* relay;
  // 0 is the built-in relay, 1 is off and 2 is a custom host.
  int relayMode;
};

TEST_F(PlatformConfig, ParsesEveryKeyAsTheTableSays) {
  const std::string def = DefaultRelayServer;
  const std::string longName(60, 'h');
  // The cases keep bare pointers into these strings, so the strings must live as long as the
  // table.
  const std::string defLine = "#RELAY " + def + "\n";
  // Keys 255 characters into a long comment line are not line starts.
  const std::string comment = "#" + std::string(254, 'c');
  // Each comment is 255 characters, so a reader that takes lines in pieces of that size would see
  // the key at the start of a piece. The mirror line at the end is a real one and must still be
  // found, hence a mirror of 2 with the other settings at their defaults.
  const std::string hidden = comment + "#INTROMOVIES 0\n" + comment + "#MENUVIDEO 0\r\n" + comment +
                             "#RELAY 127.0.0.1:9\n#DESKTOPMIRROR 2\n";
  const std::string longLast = std::string(600, ' ') + "\n#MENUVIDEO 0";
  const std::string longBlank = std::string(300, ' ') + "\n" + std::string(300, ' ') + "\n6\n";
  // The oversized numbers are chosen to look valid if cut to 32 bits: 4294967296 would become 0,
  // 4294967298 would become 2, 4294968576 would become the width 1280 and 4294967302 would become
  // row 6. Each must be ignored, which leaves the default or the earlier valid line.
  const ParseCase cases[] = {
      {"keys inside a long comment", hidden.c_str(), nullptr, 11, 2, 1, 1, def.c_str(), 0},
      {"a last line without a line feed after a long one", longLast.c_str(), nullptr, 11, 0, 1, 0, def.c_str(), 0},
      {"temp video after long blank lines", nullptr, longBlank.c_str(), 6, 0, 1, 1, def.c_str(), 0},
      {"no file", nullptr, nullptr, 11, 0, 1, 1, def.c_str(), 0},
      {"lower-case key", "#videomode 1280 960\n", nullptr, 6, 0, 1, 1, def.c_str(), 0},
      {"tab after key", "#VIDEOMODE\t640 480\r\n", nullptr, 1, 0, 1, 1, def.c_str(), 0},
      {"no blank after key", "#VIDEOMODE640 480\n", nullptr, 11, 0, 1, 1, def.c_str(), 0},
      {"size not in table", "#VIDEOMODE 1000 700\n", nullptr, 11, 0, 1, 1, def.c_str(), 0},
      {"row not usable", "#VIDEOMODE 2560 1440\n", nullptr, 11, 0, 1, 1, def.c_str(), 0},
      {"last naming a row wins", "#VIDEOMODE 640 480\n#VIDEOMODE 1280 960\n#VIDEOMODE 9 9\n", nullptr, 6, 0, 1, 1,
       def.c_str(), 0},
      {"temp video fallback", "BIND a b\n", "6\n", 6, 0, 1, 1, def.c_str(), 0},
      {"temp video out of range", nullptr, "29", 11, 0, 1, 1, def.c_str(), 0},
      {"config wins over temp video", "#VIDEOMODE 640 480\n", "6", 1, 0, 1, 1, def.c_str(), 0},
      {"out of range keeps the earlier value", "#INTROMOVIES 0\n#INTROMOVIES 5\n", nullptr, 11, 0, 0, 1,
       def.c_str(), 0},
      {"last valid wins", "#DESKTOPMIRROR 2\n#DESKTOPMIRROR 3\n#DESKTOPMIRROR x\n#MenuVideo 0\n", nullptr, 11, 3,
       1, 0, def.c_str(), 0},
      // Numbers that do not fit an int are ignored, never wrapped into range.
      {"intro movies past int", "#INTROMOVIES 4294967296\n", nullptr, 11, 0, 1, 1, def.c_str(), 0},
      {"mirror past int", "#DESKTOPMIRROR 4294967298\n#MENUVIDEO -4294967296\n", nullptr, 11, 0, 1, 1,
       def.c_str(), 0},
      {"video width past int", "#VIDEOMODE 640 480\n#VIDEOMODE 4294968576 960\n", nullptr, 1, 0, 1, 1, def.c_str(),
       0},
      {"temp video past int", nullptr, "4294967302\n", 11, 0, 1, 1, def.c_str(), 0},
      {"relay dash is off", "#RELAY -\n", nullptr, 11, 0, 1, 1, "", 1},
      {"relay trimmed custom", "#relay \t  my.host:1234 \t\r\n", nullptr, 11, 0, 1, 1, "my.host:1234", 2},
      {"relay default", defLine.c_str(), nullptr, 11, 0, 1, 1, def.c_str(), 0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files go first, so that a case with a null entry does not read what the case before it
    // wrote.
    fs::remove(dir / "config.cfg");
    fs::remove(dir / "kez_tempvideo.cfg");
    if (c.config) SetConfig(c.config);
    if (c.tempVideo) kez_test::WriteFile(dir / "kez_tempvideo.cfg", c.tempVideo);
    Config_ResetPlatformSettings();
    Config_LoadPlatformSettings();
    EXPECT_EQ(CurrentVideoMode, c.videoMode);
    EXPECT_EQ(DesktopMirror, c.mirror);
    EXPECT_EQ(IntroMovies, c.intro);
    EXPECT_EQ(MenuBackgroundVideo, c.menuVideo);
    EXPECT_STREQ(RelayServerName, c.relay);
    EXPECT_EQ(RelaySettingMode, c.relayMode);
    // The custom host is compared in custom mode only; the table says nothing about it in the
    // other modes.
    if (c.relayMode == 2) {
      EXPECT_STREQ(RelayCustomHost, c.relay);
    }
  }

  // A relay name is cut to 47 characters.
  SetConfig("#RELAY " + longName + "\n");
  Config_ResetPlatformSettings();
  Config_LoadPlatformSettings();
  EXPECT_EQ(std::string(RelayServerName), longName.substr(0, 47));
}

TEST_F(PlatformConfig, LoadSavedFallsBackToTheDefaultForAnUnusableRow) {
  SetConfig("#VIDEOMODE 1920 1080\n");
  VideoModeTable[11].Usable = 0;  // the display lacks 1920x1080
  // The current mode is neither the saved row nor the expected one. Ending on row 6 shows that the
  // default was picked afresh from the usable rows 1 and 6, and that the mode in use was not
  // simply kept.
  CurrentVideoMode = 1;
  VideoMode_LoadSaved();
  EXPECT_EQ(CurrentVideoMode, 6);
}

TEST_F(PlatformConfig, KeyLinesNeedTheKeyThenABlankOrTab) {
  const std::pair<const char*, bool> cases[] = {
      {"#RELAY x", true},   {"#relay\tx", true}, {"#ReLaY  x", true}, {"#RELAYx", false},
      {"#RELAY", false},    {" #RELAY x", false}, {"RELAY x", false},  {"#RELA x", false},
  };
  // The key must start in the first column, in any letter case, and a blank or tab must follow it.
  // A bare "#RELAY" is therefore no key line, nor is a longer word that begins with a key.
  for (const auto& [line, expected] : cases) EXPECT_EQ(Config_IsRelayLine(line), expected) << line;
  EXPECT_TRUE(Config_IsDesktopMirrorLine("#desktopmirror 1"));
  EXPECT_TRUE(Config_IsIntroMoviesLine("#IntroMovies 0"));
  EXPECT_TRUE(Config_IsMenuVideoLine("#MENUVIDEO\t0"));
  EXPECT_FALSE(Config_IsMenuVideoLine("#MENUVIDEOS 0"));
}

TEST_F(PlatformConfig, SaveKeepsOtherLinesByteForByteAndReplacesThePlatformLines) {
  // The text mixes both kinds of line ending and leaves the last line open. The file is not loaded
  // here: a save takes the settings from the globals, so the old 640 480 and relay lines go
  // because the globals hold the defaults.
  SetConfig(
      "#This file generated by KEZ\r\n"
      "BIND KEY_A FORWARD\r\n"
      "#VIDEOMODE 640 480\n"
      "# a comment of the user's\n"
      "#relay old.host\n"
      "\n"
      "BIND KEY_B BACK");
  kez_test::WriteFile(dir / "kez_tempvideo.cfg", "3");

  // Everything at its default: no platform line at all.
  ASSERT_TRUE(Config_SavePlatformSettings());
  // The open last line gains a line feed, so that a platform line added later starts on a line of
  // its own. The carriage returns of the kept lines stay.
  EXPECT_EQ(Config(),
            "#This file generated by KEZ\r\n"
            "BIND KEY_A FORWARD\r\n"
            "# a comment of the user's\n"
            "\n"
            "BIND KEY_B BACK\n");
  // A successful save also removes the temporary video file.
  EXPECT_FALSE(fs::exists(dir / "kez_tempvideo.cfg"));

  // Every setting away from its default: the lines in the writers' order.
  CurrentVideoMode = 1;
  DesktopMirror = 2;
  IntroMovies = 0;
  MenuBackgroundVideo = 0;
  // An empty server name is what a save writes as "#RELAY -". RelaySettingMode is not touched
  // here, so the line comes from the name and not from the mode.
  RelayServerName[0] = 0;
  ASSERT_TRUE(Config_SavePlatformSettings());
  const std::string expected =
      "#This file generated by KEZ\r\n"
      "BIND KEY_A FORWARD\r\n"
      "# a comment of the user's\n"
      "\n"
      "BIND KEY_B BACK\n"
      "#VIDEOMODE 640 480\n"
      "#DESKTOPMIRROR 2\n"
      "#INTROMOVIES 0\n"
      "#MENUVIDEO 0\n"
      "#RELAY -\n";
  EXPECT_EQ(Config(), expected);

  // What was saved reads back as the same settings; saving again changes nothing.
  Config_ResetPlatformSettings();
  // Row 11 is set first so that the row 1 checked below can only have come from the file.
  CurrentVideoMode = 11;
  Config_LoadPlatformSettings();
  EXPECT_EQ(CurrentVideoMode, 1);
  EXPECT_EQ(DesktopMirror, 2);
  EXPECT_EQ(IntroMovies, 0);
  EXPECT_EQ(MenuBackgroundVideo, 0);
  EXPECT_EQ(RelaySettingMode, 1);
  ASSERT_TRUE(Config_SavePlatformSettings());
  // Saving again must replace the platform lines and not add a second set below them.
  EXPECT_EQ(Config(), expected);
  EXPECT_FALSE(fs::exists(dir / "config.cfg.tmp"));
}

TEST_F(PlatformConfig, SaveWithoutAFileWritesOnlyThePlatformLines) {
  // The mode is left alone: a name that differs from the built-in relay is enough to get a line
  // written.
  strcpy(RelayServerName, "custom.host:1");
  ASSERT_TRUE(Config_SavePlatformSettings());
  EXPECT_EQ(Config(), "#RELAY custom.host:1\n");
}

TEST_F(PlatformConfig, SaveLeavesAFileOverTheSizeLimitUntouched) {
  IntroMovies = 0;
  // 0xFFFFF is 1048575 bytes, the largest file still rewritten; one byte more is refused. The text
  // ends in a line feed, so the new line follows it with nothing put between.
  std::string limit(0xFFFFF, 'x');
  limit[0xFFFFF - 1] = '\n';
  SetConfig(limit);
  ASSERT_TRUE(Config_SavePlatformSettings());  // exactly at the limit: rewritten
  EXPECT_EQ(Config(), limit + "#INTROMOVIES 0\n");

  std::string over(0x100000, 'x');
  SetConfig(over);
  kez_test::WriteFile(dir / "kez_tempvideo.cfg", "3");
  EXPECT_FALSE(Config_SavePlatformSettings());
  EXPECT_EQ(Config(), over);
  // The temporary video file stays when the save is refused, since its mode has not reached
  // config.cfg.
  EXPECT_TRUE(fs::exists(dir / "kez_tempvideo.cfg"));
}

TEST_F(PlatformConfig, AFailedWriteLosesNothing) {
  const std::string original = "BIND KEY_A FORWARD\n#INTROMOVIES 0\n";
  // With intro movies at the default, a save that worked would drop the #INTROMOVIES line. Finding
  // the original text afterwards thus proves that nothing was written over it.
  IntroMovies = 1;
  struct Failure {
    const char* name;
    // Sets up the obstacle at the path the save uses for its temporary file.
    void (*make)(const std::string& temp);
  };
  // Opening a link to /dev/full works and the writes then fail, while a directory in the file's
  // place fails at the opening. The two cases cover both stages of writing the temporary file.
  const Failure failures[] = {
      // Every write fails as on a full disk.
      {"disk full", [](const std::string& temp) { fs::create_symlink("/dev/full", temp); }},
      // The temporary file cannot be created.
      {"cannot create", [](const std::string& temp) { fs::create_directory(temp); }},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    SetConfig(original);
    kez_test::WriteFile(dir / "kez_tempvideo.cfg", "3");
    f.make(dir / "config.cfg.tmp");
    EXPECT_FALSE(Config_SavePlatformSettings());
    EXPECT_EQ(Config(), original);
    EXPECT_TRUE(fs::exists(dir / "kez_tempvideo.cfg"));
    // Clears the link or directory so that the next case can put its own obstacle at the same
    // path. For the link this removes the link itself and not the device.
    fs::remove_all(dir / "config.cfg.tmp");
  }
}

// ------------------------------------------------------------------ relay

struct FakeNet {
  // The clock in milliseconds; it moves only when a test sets it, so the waits are checked to the
  // millisecond without sleeping.
  static inline uint64_t now;
  // The probe state and the round-trip time that the fake reports back.
  static inline int status, ms;
  // Each probe sent, as the host name and the repeat flag: 0 for the first probe of a target, 1
  // for a later one.
  static inline std::vector<std::pair<std::string, int>> probes;
  // The server names handed to the network, in order.
  static inline std::vector<std::string> servers;
  // The members are static and outlast a test, so they are cleared before the fake functions go
  // into Relay. The functions need no captures, as they work on static members alone.
  static void Install() {
    now = 0;
    status = 0;
    ms = 0;
    probes.clear();
    servers.clear();
    Relay = {[] { return now; }, [](const char* name, int repeat) { probes.emplace_back(name, repeat); },
             [](int* out) {
               *out = ms;
               return status;
             },
             [](const char* name) { servers.emplace_back(name); }};
  }
};

using Probe = std::pair<std::string, int>;

TEST_F(PlatformConfig, RelayStatusWaitsForEditsToSettleAndReprobesAnAnswer) {
  FakeNet::Install();
  RelaySettingMode = 2;
  strcpy(RelayCustomHost, "  a.host");

  FakeNet::status = 2;  // an earlier target's answer must not show while waiting
  // This first call at time 0 notices the new target and starts the wait of 800 ms.
  EXPECT_STREQ(Relay_StatusText(), "Checking...");
  FakeNet::now = 799;
  EXPECT_STREQ(Relay_StatusText(), "Checking...");
  EXPECT_TRUE(FakeNet::probes.empty());

  FakeNet::now = 800;
  FakeNet::status = 1;
  EXPECT_STREQ(Relay_StatusText(), "Checking...");
  // The probe goes out at exactly 800 ms, with the leading blanks of the host name removed.
  EXPECT_EQ(FakeNet::probes, (std::vector<Probe>{{"a.host", 0}}));

  FakeNet::status = 2;
  FakeNet::ms = 37;
  // One millisecond short of the next probe, which is due 15000 ms after the first: 800 + 15000 =
  // 15800.
  FakeNet::now = 15799;
  EXPECT_STREQ(Relay_StatusText(), "Online (37 ms)");
  EXPECT_EQ(FakeNet::probes.size(), 1u);
  FakeNet::now = 15800;
  Relay_StatusText();
  EXPECT_EQ(FakeNet::probes.back(), Probe("a.host", 1));
  FakeNet::now = 30799;
  Relay_StatusText();
  // The following probe would be due at 15800 + 15000 = 30800, so at 30799 there are still two.
  EXPECT_EQ(FakeNet::probes.size(), 2u);

  // Typing restarts the wait at every change.
  strcpy(RelayCustomHost, "b.h");
  FakeNet::now = 40000;
  EXPECT_STREQ(Relay_StatusText(), "Checking...");
  strcpy(RelayCustomHost, "b.host");
  FakeNet::now = 40500;
  EXPECT_STREQ(Relay_StatusText(), "Checking...");
  // The wait counts from the second edit at 40500 and ends at 41300. Had it counted from the first
  // edit at 40000, a probe would already have gone out at 40800.
  FakeNet::now = 41299;
  Relay_StatusText();
  EXPECT_EQ(FakeNet::probes.size(), 2u);
  FakeNet::now = 41300;
  Relay_StatusText();
  EXPECT_EQ(FakeNet::probes.back(), Probe("b.host", 0));
}

TEST_F(PlatformConfig, RelayStatusTexts) {
  // The unknown status 7 gets the same text as 0.
  const std::pair<int, const char*> cases[] = {
      {0, "Off (LAN)"}, {1, "Checking..."}, {2, "Online (120 ms)"}, {3, "No Answer"}, {4, "Address Not Found"},
      {7, "Off (LAN)"},
  };
  FakeNet::Install();
  FakeNet::ms = 120;
  // The first call starts the wait at time 0, so that by 800 it is over and the status is shown
  // instead of the waiting text.
  Relay_StatusText();
  FakeNet::now = 800;  // the default relay, probed
  for (const auto& [status, text] : cases) {
    FakeNet::status = status;
    EXPECT_STREQ(Relay_StatusText(), text) << status;
  }

  // Relay off: nothing to check while the choice settles.
  RelaySettingMode = 1;
  FakeNet::status = 0;
  // Only 200 ms have passed since the last call, so the new choice is still settling. With the
  // relay off the text must not be "Checking..." even then.
  FakeNet::now = 1000;
  EXPECT_STREQ(Relay_StatusText(), "Off (LAN)");
  // A blank custom host means the built-in relay.
  RelaySettingMode = 2;
  strcpy(RelayCustomHost, "   ");
  // This call starts the wait for the new target and the one at 5800 ends it, which sends a first
  // probe, with flag 0, to the built-in relay.
  FakeNet::now = 5000;
  Relay_StatusText();
  FakeNet::now = 5800;
  Relay_StatusText();
  EXPECT_EQ(FakeNet::probes.back(), Probe(DefaultRelayServer, 0));
}

TEST_F(PlatformConfig, ApplyingTheRelaySettingSavesChangesAndTheEnvironmentOverrides) {
  FakeNet::Install();
  RelaySettingMode = 1;
  Relay_ApplySetting();
  EXPECT_STREQ(RelayServerName, "");
  // The name last saved is kept up to date along with the file.
  EXPECT_STREQ(RelayNameAtSave, "");
  EXPECT_EQ(Config(), "#RELAY -\n");
  EXPECT_EQ(FakeNet::servers, std::vector<std::string>{""});

  // A blank custom host falls back to the built-in relay.
  RelaySettingMode = 2;
  strcpy(RelayCustomHost, "  \t ");
  Relay_ApplySetting();
  // The mode itself goes back to 0, so the setting no longer claims a custom host that does not
  // exist.
  EXPECT_EQ(RelaySettingMode, 0);
  EXPECT_STREQ(RelayServerName, DefaultRelayServer);
  // The built-in relay is the default and has no line, so the earlier "#RELAY -" goes and nothing
  // is left in the file.
  EXPECT_EQ(Config(), "");
  EXPECT_EQ(FakeNet::servers.back(), DefaultRelayServer);

  RelaySettingMode = 2;
  strcpy(RelayCustomHost, "  my.relay:9 ");
  // The variable changes what the network is given and nothing else: the trimmed custom host still
  // goes into the setting and the file.
  setenv("KEZ_RELAY", "env.relay:5", 1);
  Relay_ApplySetting();
  EXPECT_STREQ(RelayCustomHost, "my.relay:9");
  EXPECT_STREQ(RelayServerName, "my.relay:9");
  EXPECT_EQ(Config(), "#RELAY my.relay:9\n");
  EXPECT_EQ(FakeNet::servers.back(), "env.relay:5");
}

TEST_F(PlatformConfig, StartUpHandsTheRelaySettingToTheNetworkUnlessTheEnvironmentNamesOne) {
  FakeNet::Install();
  Config_LoadPlatformSettings();  // no config.cfg: the built-in relay
  SetConfig("#RELAY my.relay:9\n");
  Config_LoadPlatformSettings();
  // A variable that is set but empty still counts as an override and hands the network an empty
  // name; it is not treated as unset.
  setenv("KEZ_RELAY", "", 1);
  Config_LoadPlatformSettings();
  // One entry for each of the three loads, in order, so each load hands over a server exactly
  // once.
  EXPECT_EQ(FakeNet::servers, (std::vector<std::string>{DefaultRelayServer, "my.relay:9", ""}));
  // The override reaches the network only: the setting, and what a save
  // writes, keep the player's choice.
  EXPECT_STREQ(RelayServerName, "my.relay:9");
  EXPECT_TRUE(Config_SavePlatformSettings());
  EXPECT_EQ(Config(), "#RELAY my.relay:9\n");
}

}  // namespace
