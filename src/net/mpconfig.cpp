/*
 * Keeps network game setups and join addresses as small named files in the user folder, and merges
 * custom level files with the built-in levels into one name table per kind of game.
 * CustomLevels_BuildList has to run before a configuration is loaded, because MPConfig_Load turns
 * a stored level name into a row of those tables. Loading and saving pass the NetGame settings and
 * text buffers through one fixed field order, read by FieldReader and written with PutI32. The
 * list builders fill name vectors whose characters the menu rows point at, and functions taking an
 * index refer to the list built last.
 */
#include "net/mpconfig.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/menu_lists.h"
#include "frontend/menu_table.h"
#include "frontend/menus.h"
#include "frontend/texts.h"
#include "net/gametypes.h"
#include "net/netmsg.h"
#include "net/session_facade.h"
#include "win95/gamefiles.h"
#include "win95/logfile.h"

char CustomLevelName[CustomLevelNameChars + 1];
char ConfigNameText[ConfigNameChars + 1];
char ConfigDescriptionText[ConfigDescriptionChars + 1];
char AddressNameText[AddressNameChars + 1];

namespace {

// Rows below these counts are built-in levels, so the first custom level is row 14 of the
// multiplayer table and row 13 of the co-op one. Their names are texts 703..716 and 717..729.
constexpr int MultiplayerBuiltInRows = 14;
constexpr int CoopBuiltInRows = 13;
// Lengths stored with their NUL: a description of at most 200 characters,
// a custom level name of at most 39.
constexpr int32_t DescriptionBytesMax = ConfigDescriptionChars + 1;
constexpr int32_t LevelNameBytesMax = CustomLevelNameChars + 1;
// The session name is stored in 13 bytes whatever its buffer holds.
constexpr int SessionNameBytes = 13;
// Larger than any file the program writes.
constexpr size_t ConfigFileBytesMax = 4096;

// ------------------------------------------------------------- the lists

std::vector<std::string> ConfigNames, ConfigDisplayNames, AddressNames;
// One description is remembered, keyed by name because an index may mean another file after the
// list is rebuilt. Cached without Present records that none was found, so asking again does not
// reopen the file.
std::string CachedDescriptionName, CachedDescription;
bool DescriptionCached = false, DescriptionPresent = false;

// Rows owns the text and Pointers borrows from it, so a change to Rows calls for Pointers to be
// built again.
struct LevelTable {
  std::vector<std::string> Rows;
  std::vector<const char*> Pointers;  // null-ended, for the menu rows
};
LevelTable MultiplayerTable, CoopTable;
bool CustomLevelsBuilt = false;
char BareName[64];

LevelTable& TableOf(int gameType) { return gameType == 4 ? CoopTable : MultiplayerTable; }
int BuiltInRowsOf(int gameType) { return gameType == 4 ? CoopBuiltInRows : MultiplayerBuiltInRows; }

// A directory entry's name up to its last full stop.
std::string StemOf(const char* fileName) {
  const char* dot = std::strrchr(fileName, '.');
  return dot ? std::string(fileName, size_t(dot - fileName)) : std::string(fileName);
}

const char* ConfigEnding() { return NetGame.SkirmishMode ? "skirmish_cfg" : "cfg"; }

// The path of a named file in a user folder, or false for a name that could
// leave the folder or match other files.
bool NamedPath(const char* folder, const char* name, const char* ending, std::string& path) {
  if (!MPFile_NameIsSafe(name)) {
    Log_Printf("WARNING: \"%s\" is not a name a %s file may have", name ? name : "", folder);
    return false;
  }
  path = std::string(folder) + "/" + name + "." + ending;
  return true;
}

// The built-in configurations "Config1".."Config7": their digit, else 0.
int BuiltInDigit(const std::string& name) {
  // The match is exact: "Config3" gives 3, while "config3", "Config8" and "Config10" give 0 and
  // count as ordinary names.
  if (name.size() == 7 && name.compare(0, 6, "Config") == 0 && name[6] >= '1' && name[6] <= '7') return name[6] - '0';
  return 0;
}

// A whole small file of the user directory; false when it cannot be read.
bool ReadUserFile(const std::string& path, std::string& bytes) {
  FILE* f = GameFile_Open(path.c_str(), FILEMODE_READONLY, FILELOC_USER);
  if (!f) return false;
  bytes.clear();
  char buffer[512];
  size_t got;
  while (bytes.size() < ConfigFileBytesMax && (got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
  GameFile_Close(f);
  if (bytes.size() > ConfigFileBytesMax) bytes.resize(ConfigFileBytesMax);
  return true;
}

// Writes a user file through a temporary one renamed over it, making its
// folder when it is missing; a failure keeps the old file and says so.
void WriteUserFile(const char* folder, const std::string& path, const std::string& bytes) {
  FILE* f = GameFile_BeginReplace(path.c_str());
  if (!f) {
    GameDir_Create(folder);
    f = GameFile_BeginReplace(path.c_str());
  }
  if (!f) {
    Log_Printf("WARNING: %s cannot be written", path.c_str());
    return;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  if (!GameFile_EndReplace(path.c_str(), f)) Log_Printf("WARNING: %s was not written; the old file is kept", path.c_str());
}

// Low byte first whatever the machine's own order, as FieldReader::I32 reads it back: 300 goes out
// as 44, 1, 0, 0 and -1 as four bytes of 255.
void PutI32(std::string& out, int32_t v) {
  const uint32_t u = uint32_t(v);
  const char b[4] = {char(u & 255), char(u >> 8 & 255), char(u >> 16 & 255), char(u >> 24 & 255)};
  out.append(b, 4);
}

// Reads fields in order until the file ends; a field past the end keeps
// its value, and so does every field after it.
struct FieldReader {
  const std::string& Bytes;
  size_t Pos = 0;
  bool Ended = false;

  bool Take(void* out, size_t n) {
    // Pos must not pass the size, or the unsigned subtraction would wrap and let the read through.
    // A field cut short is not read in part, and Ended then refuses later, smaller fields that
    // might still fit.
    if (Ended || Bytes.size() - Pos < n) {
      Ended = true;
      return false;
    }
    std::memcpy(out, Bytes.data() + Pos, n);
    Pos += n;
    return true;
  }
  bool I32(int32_t& field) {
    uint8_t b[4];
    if (!Take(b, 4)) return false;
    field = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
  }
  // A length-prefixed text of 1..limit bytes (its NUL counted) into a
  // buffer of limit bytes. A length out of range, or past the end, ends the
  // reading there.
  bool Text(char* out, int32_t limit, const char* what, const std::string& path) {
    int32_t n = 0;
    if (!I32(n)) return false;
    if (n < 1 || n > limit || Bytes.size() - Pos < size_t(n)) {
      Log_Printf("WARNING: %s: the %s length %d does not fit; the rest keeps its defaults", path.c_str(), what, n);
      Ended = true;
      return false;
    }
    // The copy stops at the first NUL, yet Pos moves by all n bytes so the next field stays
    // aligned. As n is at most limit, the NUL written at out[chars] lands inside the buffer.
    const size_t chars = strnlen(Bytes.data() + Pos, size_t(n - 1));
    std::memcpy(out, Bytes.data() + Pos, chars);
    out[chars] = 0;
    Pos += size_t(n);
    return true;
  }
};

// The rows borrow the characters of values, so whoever clears or refills that vector has to call
// this again before the menu uses the rows. Names beyond MaxListRows are left out, and the end row
// follows the last one, so rows needs room for MaxListRows + 1 elements.
void ReplaceRows(MenuElement* rows, uint32_t kind, int32_t parameter, const std::vector<std::string>& values,
                 int32_t help) {
  size_t n = 0;
  for (; n < values.size() && n < size_t(MaxListRows); ++n)
    rows[n] = MenuElement{kind, 0, parameter, const_cast<char*>(values[n].c_str()), 0, nullptr, help, 0, 0};
  rows[n] = MenuElement{MEK_End, 0, 0, nullptr, 0, nullptr, 0, 0, 0};
}

void ForgetDescription() {
  DescriptionCached = DescriptionPresent = false;
  CachedDescriptionName.clear();
  CachedDescription.clear();
}

void BuildTable(LevelTable& table, int firstText, int builtIn, const std::vector<std::string>& custom) {
  table.Rows.clear();
  for (int i = 0; i < builtIn; ++i) {
    if (i < 5) {
      table.Rows.emplace_back(Text_Get(firstText + i));
    } else {
      char row[256];
      std::snprintf(row, sizeof row, "%s (%s)", Text_Get(firstText + i), Text_Get(1350));
      table.Rows.emplace_back(row);
    }
  }
  for (const std::string& row : custom) table.Rows.push_back(row);
  // Pointers are taken only once Rows is complete, since a growing vector moves its strings and
  // short strings carry their characters with them.
  table.Pointers.clear();
  for (const std::string& row : table.Rows) table.Pointers.push_back(row.c_str());
  table.Pointers.push_back(nullptr);
}

}  // namespace

bool MPFile_NameIsSafe(const char* name) {
  if (!name || !name[0] || name[0] == '.') return false;
  for (const char* p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 32 || c == 127 || std::strchr("/\\:*?", c)) return false;
  }
  return true;
}

// ------------------------------------------------------- custom levels

void CustomLevels_BuildList() {
  if (CustomLevelsBuilt) return;
  CustomLevelsBuilt = true;
  std::vector<std::string> custom;
  if (GameDirScan* scan = GameDir_OpenScan("kez_lofs/custom", "*.lof", FILELOC_DATA)) {
    while (const GameDirEntry* entry = GameDir_NextEntry(scan)) {
      if (entry->Attributes & FILEATTR_DIRECTORY) continue;
      // Text 1351 in brackets marks a custom row. CustomLevels_FindByName builds the same form to
      // compare and CustomLevels_GetBareName strips it, so the three must keep one format.
      custom.push_back(StemOf(entry->Name) + " (" + Text_Get(1351) + ")");
    }
    GameDir_CloseScan(scan);
  } else {
    GameDir_Create("kez_lofs/custom");
  }
  BuildTable(MultiplayerTable, 703, MultiplayerBuiltInRows, custom);
  BuildTable(CoopTable, 717, CoopBuiltInRows, custom);
  // The first row labelled 565 in each menu is changed. Its Parameter becomes the number of the
  // last level row, 15 with two custom levels (14 + 2 - 1), and its names are borrowed from
  // MultiplayerTable.
  for (int menu : {24, 25, 26}) {
    for (MenuElement* e = MenuTable[menu].Elements; e && e->Kind != MEK_End; ++e) {
      if (e->Label != 565) continue;
      e->Parameter = MultiplayerBuiltInRows + int32_t(custom.size()) - 1;
      e->ChoiceStrings = MultiplayerTable.Pointers.data();
      break;
    }
  }
}

int CustomLevels_FindByName(const char* bareName, int gameType) {
  if (!bareName) return -1;
  const LevelTable& table = TableOf(gameType);
  char wanted[256];
  std::snprintf(wanted, sizeof wanted, "%s (%s)", bareName, Text_Get(1351));
  for (size_t row = size_t(BuiltInRowsOf(gameType)); row < table.Rows.size(); ++row)
    if (strcasecmp(table.Rows[row].c_str(), wanted) == 0) return int(row);
  return -1;
}

const char* CustomLevels_GetBareName(int row, int gameType) {
  BareName[0] = 0;
  const LevelTable& table = TableOf(gameType);
  // A negative row already falls under the built-in test, so the cast sees only numbers from 13
  // up.
  if (row < BuiltInRowsOf(gameType) || size_t(row) >= table.Rows.size()) return BareName;
  std::snprintf(BareName, sizeof BareName, "%s", table.Rows[size_t(row)].c_str());
  // Cutting at the last bracket keeps brackets in the level's own name: "Pit (old) (X)", with X
  // for text 1351, gives "Pit (old)".
  if (char* open = std::strrchr(BareName, '('); open && open > BareName && open[-1] == ' ') open[-1] = 0;
  return BareName;
}

int CustomLevels_RowCount(int gameType) { return int(TableOf(gameType).Rows.size()); }

const char* const* CustomLevels_LevelNames(int gameType) {
  const LevelTable& table = TableOf(gameType);
  return table.Rows.empty() ? nullptr : table.Pointers.data();
}

void CustomLevels_Reset() {
  CustomLevelsBuilt = false;
  MultiplayerTable = {};
  CoopTable = {};
}

// ------------------------------------------------------ configurations

void MPConfig_Load(const char* name) {
  std::string path, bytes;
  // Nothing is changed until the file has been read, so a refused name or a missing file leaves
  // the current settings, not the defaults.
  if (!NamedPath("mpconfig", name, ConfigEnding(), path) || !ReadUserFile(path, bytes)) return;
  NetGameState& g = NetGame;
  Multiplayer_SetDefaultGameSettings();
  CustomLevelName[0] = 0;
  FieldReader r{bytes};
  // This is the file's order and has to match MPConfig_Save: character limits 2, 1, 0 come in
  // reverse, 3 to 9 follow, and 10 and 11 stand after the description.
  for (int32_t* field : {&g.GameType, &g.LevelNumber, &g.ScoreLimit, &g.TimeLimit, &g.InvulnerableTime,
                         &g.SpeciesKillValue[0], &g.SpeciesKillValue[1], &g.SpeciesKillValue[2], &g.BaseKillValue,
                         &g.ScaleKillsByRatio, &g.UseSpeciesKillValues, &g.CharacterLimit[2], &g.CharacterLimit[1],
                         &g.CharacterLimit[0]})
    r.I32(*field);
  for (int i = 3; i <= 9; ++i) r.I32(g.CharacterLimit[i]);
  for (int32_t& allow : g.AllowWeapon) r.I32(allow);
  for (int32_t& option : g.LevelOptions) r.I32(option);
  char session[SessionNameBytes];
  // The 13 bytes are taken whole or not at all. The NUL is set in the local copy first, so a
  // stored name without one still ends inside SessionNameText.
  if (r.Take(session, sizeof session)) {
    session[SessionNameChars] = 0;
    std::memcpy(SessionNameText, session, SessionNameChars + 1);
  }
  for (int32_t* field : {&g.LivesLimit, &g.SharedTeamLives, &g.PickupRespawnScoreStep, &g.PickupRespawnTime,
                         &g.NpcKillValue[0], &g.NpcKillValue[1], &g.NpcKillValue[2], &g.GameSpeed})
    r.I32(*field);
  // The later fields are found only by stepping over the description, so when its length is
  // refused they keep their defaults and no custom level is chosen.
  if (r.Text(ConfigDescriptionText, DescriptionBytesMax, "description", path)) {
    for (int32_t* field : {&g.LightingOption, &g.NoTeamDamage, &g.FallingDamage, &g.CharacterLimit[10],
                           &g.CharacterLimit[11], &g.AllowWeaponMore[0], &g.AllowWeaponMore[1],
                           &g.PistolInfiniteAmmo, &g.AllowPistols})
      r.I32(*field);
    r.Text(CustomLevelName, LevelNameBytesMax, "custom level name", path);
  }
  // A custom level's row depends on the files present in the folder, so its name overrides the
  // stored number. GameType has to be loaded by now, as it picks the table. When the level is not
  // found, row 0 is used and the name is cleared so that the two agree.
  if (CustomLevelName[0]) {
    g.LevelNumber = CustomLevels_FindByName(CustomLevelName, g.GameType);
    if (g.LevelNumber < 0) {
      g.LevelNumber = 0;
      CustomLevelName[0] = 0;
    }
  }
}

void MPConfig_Save(const char* name) {
  std::string path;
  if (!NamedPath("mpconfig", name, ConfigEnding(), path)) return;
  const NetGameState& g = NetGame;
  std::string out;
  for (int32_t v : {g.GameType, g.LevelNumber, g.ScoreLimit, g.TimeLimit, g.InvulnerableTime, g.SpeciesKillValue[0],
                    g.SpeciesKillValue[1], g.SpeciesKillValue[2], g.BaseKillValue, g.ScaleKillsByRatio,
                    g.UseSpeciesKillValues, g.CharacterLimit[2], g.CharacterLimit[1], g.CharacterLimit[0]})
    PutI32(out, v);
  for (int i = 3; i <= 9; ++i) PutI32(out, g.CharacterLimit[i]);
  for (int32_t allow : g.AllowWeapon) PutI32(out, allow);
  for (int32_t option : g.LevelOptions) PutI32(out, option);
  // Only the name goes out: whatever its buffer holds after the NUL is
  // written as zeros.
  char session[SessionNameBytes] = {};
  std::memcpy(session, SessionNameText, strnlen(SessionNameText, SessionNameChars));
  out.append(session, sizeof session);
  for (int32_t v : {g.LivesLimit, g.SharedTeamLives, g.PickupRespawnScoreStep, g.PickupRespawnTime, g.NpcKillValue[0],
                    g.NpcKillValue[1], g.NpcKillValue[2], g.GameSpeed})
    PutI32(out, v);
  // The stored length counts the NUL, so an empty description goes out as length 1 and one zero
  // byte; FieldReader::Text refuses a length of 0.
  const size_t description = strnlen(ConfigDescriptionText, ConfigDescriptionChars);
  PutI32(out, int32_t(description + 1));
  out.append(ConfigDescriptionText, description);
  out.push_back(0);
  for (int32_t v : {g.LightingOption, g.NoTeamDamage, g.FallingDamage, g.CharacterLimit[10], g.CharacterLimit[11],
                    g.AllowWeaponMore[0], g.AllowWeaponMore[1], g.PistolInfiniteAmmo, g.AllowPistols})
    PutI32(out, v);
  const size_t level = strnlen(CustomLevelName, CustomLevelNameChars);
  PutI32(out, int32_t(level + 1));
  out.append(CustomLevelName, level);
  out.push_back(0);
  WriteUserFile("mpconfig", path, out);
  // The file just written may be the one whose description is cached.
  ForgetDescription();
}

int MPConfig_BuildList() {
  // Both vectors are filled in step so that one index serves both: ConfigNames holds the name to
  // load by, ConfigDisplayNames the one the menu shows.
  ConfigNames.clear();
  ConfigDisplayNames.clear();
  GameDirScan* scan = GameDir_OpenScan("mpconfig", NetGame.SkirmishMode ? "*.skirmish_cfg" : "*.cfg", FILELOC_USER);
  if (!scan) {
    GameDir_Create("mpconfig");
    ReplaceRows(ConfigRowElements, MEK_ConfigRow, 24, ConfigDisplayNames, 1331);
    return 0;
  }
  while (const GameDirEntry* entry = GameDir_NextEntry(scan)) {
    if (entry->Attributes & FILEATTR_DIRECTORY) continue;
    const std::string name = StemOf(entry->Name);
    const int digit = BuiltInDigit(name);
    ConfigNames.push_back(name);
    ConfigDisplayNames.push_back(digit ? Text_Get(1285 + digit) : name);
  }
  GameDir_CloseScan(scan);
  // This has to follow the last push_back, because growth can move the names the rows point at.
  ReplaceRows(ConfigRowElements, MEK_ConfigRow, 24, ConfigDisplayNames, 1331);
  return ConfigNames.empty() ? 0 : 1;
}

const char* MPConfig_GetDescription(int index) {
  if (index < 0 || size_t(index) >= ConfigNames.size()) return nullptr;
  const std::string& name = ConfigNames[size_t(index)];
  if (DescriptionCached && CachedDescriptionName == name) return DescriptionPresent ? CachedDescription.c_str() : nullptr;
  ForgetDescription();
  // Marked before the file is tried, so the early returns below leave "no description" remembered
  // for this name.
  DescriptionCached = true;
  CachedDescriptionName = name;
  if (const int digit = BuiltInDigit(name)) {
    CachedDescription = Text_Get(1292 + digit);
    DescriptionPresent = true;
    return CachedDescription.c_str();
  }
  std::string path, bytes;
  if (!NamedPath("mpconfig", name.c_str(), ConfigEnding(), path) || !ReadUserFile(path, bytes)) return nullptr;
  FieldReader r{bytes};
  // The count of bytes MPConfig_Save writes ahead of the description's length; a field added or
  // removed there moves it. The size test has to come before Text, because FieldReader needs Pos
  // to lie within the bytes.
  r.Pos = 169;
  if (bytes.size() < r.Pos) return nullptr;
  char text[DescriptionBytesMax];
  if (!r.Text(text, DescriptionBytesMax, "description", path)) return nullptr;
  CachedDescription = text;
  DescriptionPresent = true;
  return CachedDescription.c_str();
}

void MPConfig_LoadByIndex(int index) {
  if (index >= 0 && size_t(index) < ConfigNames.size()) MPConfig_Load(ConfigNames[size_t(index)].c_str());
}

void MPConfig_Delete(int index) {
  if (index < 0 || size_t(index) >= ConfigNames.size()) return;
  std::string path;
  // The lists keep the name, so the other indexes still mean the same entries until
  // MPConfig_BuildList runs again. Loading the deleted entry meanwhile finds no file and changes
  // nothing.
  if (NamedPath("mpconfig", ConfigNames[size_t(index)].c_str(), ConfigEnding(), path)) GameFile_Delete(path.c_str());
}

int MPConfig_Count() { return int(ConfigNames.size()); }

const char* MPConfig_Name(int index) {
  return index >= 0 && size_t(index) < ConfigNames.size() ? ConfigNames[size_t(index)].c_str() : nullptr;
}

// ------------------------------------------------------------ addresses

void AddressFile_Save(const char* name, const char* address) {
  if (!name || !name[0] || !address || !address[0]) return;
  std::string path;
  if (!NamedPath("ip_address", name, "IP Address", path)) return;
  WriteUserFile("ip_address", path, std::string(address) + '\0');
}

void AddressFile_Load(const char* name) {
  if (!name || !name[0]) return;
  std::string path;
  if (!NamedPath("ip_address", name, "IP Address", path)) return;
  FILE* f = GameFile_Open(path.c_str(), FILEMODE_READONLY, FILELOC_USER);
  if (!f) return;
  char text[sizeof JoinAddressText] = {};
  const size_t got = std::fread(text, 1, sizeof text, f);
  GameFile_Close(f);
  // A longer file is cut to the buffer and ended here, and one saved without a NUL is ended by the
  // zeroed buffer. JoinAddressText is then cleared whole, so a shorter address leaves no tail of
  // the former one.
  text[sizeof text - 1] = 0;
  std::memset(JoinAddressText, 0, sizeof JoinAddressText);
  std::memcpy(JoinAddressText, text, got < sizeof text ? got : sizeof text);
  JoinAddressText[sizeof JoinAddressText - 1] = 0;
}

int AddressFile_BuildList() {
  AddressNames.clear();
  GameDirScan* scan = GameDir_OpenScan("ip_address", "*.IP Address", FILELOC_USER);
  if (!scan) {
    GameDir_Create("ip_address");
    // The old rows pointed at the names just dropped.
    ReplaceRows(AddressRowElements, MEK_AddressRow, 19, AddressNames, 551);
    return 0;
  }
  while (const GameDirEntry* entry = GameDir_NextEntry(scan))
    if (!(entry->Attributes & FILEATTR_DIRECTORY)) AddressNames.push_back(StemOf(entry->Name));
  GameDir_CloseScan(scan);
  ReplaceRows(AddressRowElements, MEK_AddressRow, 19, AddressNames, 551);
  return AddressNames.empty() ? 0 : 1;
}

int AddressFile_Count() { return int(AddressNames.size()); }

const char* AddressFile_Name(int index) {
  // The pointer belongs to the list and lasts until AddressFile_BuildList runs again.
  return index >= 0 && size_t(index) < AddressNames.size() ? AddressNames[size_t(index)].c_str() : nullptr;
}
