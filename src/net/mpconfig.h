#pragma once
// Multiplayer configuration, address files and custom levels.
#include <cstdint>

// --------------------------------------------------------- custom levels

// Once at start-up, after the game texts: finds the custom levels of
// kez_lofs/custom/, builds the level-name tables (built-in rows, then one
// row per custom level) and gives them to the level rows of menus 24..26.
void CustomLevels_BuildList();
// The row of a custom level (its bare name, any case) in the level table of
// the game type (4 co-op, any other multiplayer); -1 when there is none.
int CustomLevels_FindByName(const char* bareName, int gameType);
// The bare name of a custom row of a level table (game type 4 the co-op
// table), or "" for a built-in row; the text lives until the next call.
const char* CustomLevels_GetBareName(int row, int gameType);
// The rows of the level table of the game type, and its names (null
// before CustomLevels_BuildList).
int CustomLevels_RowCount(int gameType);
const char* const* CustomLevels_LevelNames(int gameType);
// Tests: forgets the tables, so the next CustomLevels_BuildList runs again.
void CustomLevels_Reset();

// The bare name of the custom level chosen for the network game; empty for
// a built-in level.
constexpr int CustomLevelNameChars = 39;
extern char CustomLevelName[CustomLevelNameChars + 1];

// The texts the configuration and address pages edit.
constexpr int ConfigNameChars = 20;
constexpr int ConfigDescriptionChars = 200;
constexpr int AddressNameChars = 20;
extern char ConfigNameText[ConfigNameChars + 1];
extern char ConfigDescriptionText[ConfigDescriptionChars + 1];
extern char AddressNameText[AddressNameChars + 1];

// Whether a configuration or address name may become a file name: not
// empty, no control byte, "/", "\", ":", "*" or "?", and not starting
// with ".".
bool MPFile_NameIsSafe(const char* name);

// ------------------------------------------------------ configurations

// The game settings saved under a name ("mpconfig/<name>.cfg", or
// ".skirmish_cfg" in a skirmish). Loading resets the settings to their
// defaults first; a short file leaves the rest at them.
void MPConfig_Load(const char* name);
void MPConfig_Save(const char* name);
// Rebuilds the configuration lists and their menu rows; 1 when there is any.
int MPConfig_BuildList();
// The description of the listed configuration, or null.
const char* MPConfig_GetDescription(int index);
void MPConfig_LoadByIndex(int index);
// Deletes the listed configuration's file; the lists stay as they are.
void MPConfig_Delete(int index);
// The listed names (file names without their ending), and how many.
int MPConfig_Count();
const char* MPConfig_Name(int index);

// ------------------------------------------------------------ addresses

// An address saved under a name ("ip_address/<name>.IP Address"), and read
// back into JoinAddressText (at most 15 characters).
void AddressFile_Save(const char* name, const char* address);
void AddressFile_Load(const char* name);
// Rebuilds the address list and its menu rows; 1 when there is any.
int AddressFile_BuildList();
int AddressFile_Count();
const char* AddressFile_Name(int index);
