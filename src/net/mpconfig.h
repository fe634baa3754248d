#pragma once
// Multiplayer configuration, address files and custom levels.

// Adds the custom levels of kez_lofs/custom/ to the level lists.
void CustomLevels_BuildList();
// The bare name of a custom row of a level list (list kind 0 multiplayer,
// 4 co-op), or "" for a built-in row; the text lives until the next call.
const char* CustomLevels_GetBareName(int row, int listKind);

// The texts the configuration and address pages edit.
constexpr int ConfigNameChars = 20;
constexpr int ConfigDescriptionChars = 200;
constexpr int AddressNameChars = 20;
extern char ConfigNameText[ConfigNameChars + 1];
extern char ConfigDescriptionText[ConfigDescriptionChars + 1];
extern char AddressNameText[AddressNameChars + 1];

// Multiplayer configurations: the game settings saved under a name.
void MPConfig_Load(const char* name);
void MPConfig_Save(const char* name);
// Fills the configuration list's rows; answers how many were found.
int MPConfig_BuildList();
void MPConfig_LoadByIndex(int index);
void MPConfig_Delete(const char* name);
// Addresses: JoinAddressText saved under AddressNameText, and read back.
void AddressFile_Save();
void AddressFile_Load(const char* name);
// Fills the address list's rows; answers how many were found.
int AddressFile_BuildList();
