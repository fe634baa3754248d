// What network games need of the kit: the temple's start positions, the
// temple again as a custom level, and the heads-up font's weapon and
// species glyphs of the kill texts and the score table.
#include "kit_multiplayer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "chunkfile/levelobjchunks.h"
#include "kezdata.h"
#include "kit_glyphs.h"
#include "net/mpconfig.h"
#include "net/netmsg.h"
#include "win95/gamefiles.h"

namespace {

// Network starts: kind 0 with bit 30 set, and the marks of every species
// that may start there.
constexpr uint32_t NetworkStartFlag = 0x40000000u;
constexpr uint32_t AllSpeciesMarks = 0x800u | 0x1000u | 0x2000u;

// The cell of a character of the heads-up font: 16 x 16, ink from column 2
// and rows 1..15.
void CellOf(unsigned code, int* left, int* top) {
  *left = int(code % 16) * 16;
  *top = int(code / 16 - 2) * 16;
}

void ClearCell(KitCoverage& c, unsigned code) {
  int left, top;
  CellOf(code, &left, &top);
  for (int y = top; y < top + 16; ++y)
    for (int x = left; x < left + 16; ++x)
      if (x >= 0 && y >= 0 && x < c.Width && y < c.Height) c.Value[size_t(y) * size_t(c.Width) + size_t(x)] = 0;
}

void Fill(KitCoverage& c, unsigned code, int x0, int y0, int x1, int y1) {
  int left, top;
  CellOf(code, &left, &top);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (x >= 2 && x <= 15 && y >= 1 && y <= 15) c.Put(left + x, top + y, 230);
}

// A gun seen from the side: a body, a barrel whose length and height tell
// the weapons apart, a grip, and for some a drum or a second barrel.
void Weapon(KitCoverage& c, unsigned code, int variant) {
  const int barrel = 4 + variant % 7, thick = 1 + variant % 3;
  Fill(c, code, 2, 7, 8, 9);                          // body
  Fill(c, code, 8, 8 - thick / 2, 8 + barrel - 4, 8 + (thick - 1) / 2);  // barrel
  Fill(c, code, 3, 10, 4, 13);                        // grip
  if (variant % 2) Fill(c, code, 5, 10, 7, 12);       // drum or magazine
  if (variant >= 11) Fill(c, code, 8, 4, 12, 5);      // a second barrel above
}

}  // namespace

void Kit_AddNetworkStarts(Chunk_With_Children* specialObjects, const std::vector<KitNetworkStart>& starts) {
  for (const KitNetworkStart& s : starts) {
    auto* start = new KEZ_Generator_Chunk(specialObjects);
    start->location[0] = s.Position.x;
    start->location[1] = s.Position.y;
    start->location[2] = s.Position.z;
    start->kind = 0;
    start->flags = NetworkStartFlag | AllSpeciesMarks;
    // Facing the point given: angles of 4096 to the turn, 0 along +z.
    const double dx = double(s.FacingPoint.x) - s.Position.x, dz = double(s.FacingPoint.z) - s.Position.z;
    const int angle = int(std::lround(std::atan2(dx, dz) * 4096.0 / (2.0 * M_PI)));
    start->value = (angle % 4096 + 4096) % 4096;
    start->name = s.Name;
  }
}

bool Kit_WriteCustomTemple(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir + "/kez_lofs/custom", ec);
  const std::string from = dir + "/kez_lofs/temple.lof", to = dir + "/kez_lofs/custom/temple.lof";
  if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec)) {
    std::fprintf(stderr, "kezdata: cannot write %s\n", to.c_str());
    return false;
  }
  return true;
}

void Kit_DrawMultiplayerGlyphs(KitCoverage& c) {
  for (unsigned code = 137; code <= 158; ++code) {
    ClearCell(c, code);
    Weapon(c, code, int(code - 137));
  }
  for (unsigned code = 176; code <= 178; ++code) ClearCell(c, code);
  // Ozrak (176): a low body with a long curved tail.
  Fill(c, 176, 2, 9, 9, 11);
  Fill(c, 176, 9, 7, 11, 9);
  Fill(c, 176, 11, 5, 13, 7);
  Fill(c, 176, 3, 12, 3, 14);
  Fill(c, 176, 7, 12, 7, 14);
  // Marine (177): a head over shoulders.
  Fill(c, 177, 7, 2, 10, 5);
  Fill(c, 177, 4, 7, 13, 9);
  Fill(c, 177, 6, 10, 11, 15);
  // Vorrak (178): a crested head with mandibles, a V.
  for (int i = 0; i < 6; ++i) {
    Fill(c, 178, 3 + i, 2 + 2 * i, 4 + i, 3 + 2 * i);
    Fill(c, 178, 13 - i, 2 + 2 * i, 14 - i, 3 + 2 * i);
  }
}

namespace {

// Runs the program's own writers in a scratch data directory under dir and
// answers the files they wrote, by name.
bool StageWrites(const std::string& dir, const std::function<void()>& write) {
  const std::string stage = dir + "/.stage";
  std::error_code ec;
  for (const char* folder : {"kez_huds", "kez_lofs", "fastfile"}) std::filesystem::create_directories(stage + "/" + folder, ec);
  for (const char* marker : {"kez_huds/ozrak.lof", "kez_lofs/temple.lof", "fastfile/ffinfo.txt"})
    if (!Kit_WriteFile(stage + "/" + marker, "", 0)) return false;
  InitGameDirectories("kezdata", stage.c_str());
  write();
  return true;
}

bool Collect(const std::string& dir, const char* folder, const std::vector<std::pair<std::string, std::string>>& files) {
  bool ok = true;
  std::error_code ec;
  for (const auto& [from, to] : files)
    ok = ok && std::filesystem::copy_file(dir + "/.stage/" + folder + "/" + from, dir + "/" + to,
                                          std::filesystem::copy_options::overwrite_existing, ec);
  std::filesystem::remove_all(dir + "/.stage", ec);
  return ok;
}

}  // namespace

bool Kit_CorpusMPConfig(const std::string& dir) {
  const bool staged = StageWrites(dir, [] {
    Multiplayer_ResetLayer();
    std::snprintf(ConfigDescriptionText, sizeof ConfigDescriptionText, "x");
    MPConfig_Save("defaults");
    ConfigDescriptionText[0] = 0;
    MPConfig_Save("empty");
    NetGame.GameType = 4;
    std::snprintf(ConfigDescriptionText, sizeof ConfigDescriptionText, "Co-op in the temple");
    std::snprintf(CustomLevelName, sizeof CustomLevelName, "temple");
    MPConfig_Save("custom");
    CustomLevelName[0] = 0;
    NetGame.SkirmishMode = 1;
    MPConfig_Save("skirmish");
    NetGame.SkirmishMode = 0;
  });
  if (!staged ||
      !Collect(dir, "mpconfig", {{"defaults.cfg", "defaults.cfg"}, {"empty.cfg", "empty.cfg"},
                                 {"custom.cfg", "custom.cfg"}, {"skirmish.skirmish_cfg", "skirmish.cfg"}}))
    return false;
  // Cut after the fixed fields, and a description length past the end.
  std::string bytes;
  if (FILE* f = std::fopen((dir + "/defaults.cfg").c_str(), "rb")) {
    char buffer[512];
    bytes.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
    std::fclose(f);
  }
  if (bytes.size() < 173) return false;
  std::string longer = bytes;
  longer[169] = char(0x88);
  longer[170] = char(0x13);
  return Kit_WriteFile(dir + "/short.cfg", bytes.data(), 169) && Kit_WriteFile(dir + "/long_n.cfg", longer.data(), longer.size());
}

bool Kit_CorpusAddress(const std::string& dir) {
  const bool staged = StageWrites(dir, [] {
    AddressFile_Save("lan", "192.168.0.7");
    AddressFile_Save("long", "12345678901234567890");
  });
  return staged && Collect(dir, "ip_address", {{"lan.IP Address", "lan"}, {"long.IP Address", "long"}}) &&
         Kit_WriteFile(dir + "/names", std::string("a\0b.c\0../x\0", 11).data(), 11);
}

bool Kit_WriteNetworkConfigs(const std::string& dir) {
  // The eight-player deathmatch the network tests play: the temple's custom
  // row, 300 points or a minute, 100 a kill whoever falls, 2 s of protection.
  const bool staged = StageWrites(dir, [] {
    Multiplayer_ResetLayer();
    NetGameState& g = NetGame;
    g.GameType = 0;
    g.LevelNumber = 14;
    g.ScoreLimit = 300;
    g.TimeLimit = 1;
    g.BaseKillValue = 100;
    g.UseSpeciesKillValues = 0;
    g.ScaleKillsByRatio = 0;
    g.InvulnerableTime = 2;
    std::snprintf(ConfigDescriptionText, sizeof ConfigDescriptionText, "Eight in the temple");
    std::snprintf(CustomLevelName, sizeof CustomLevelName, "temple");
    MPConfig_Save("capstone");
    CustomLevelName[0] = ConfigDescriptionText[0] = 0;
  });
  std::error_code ec;
  std::filesystem::create_directories(dir + "/mpconfig", ec);
  return staged && Collect(dir, "mpconfig", {{"capstone.cfg", "mpconfig/capstone.cfg"}});
}
