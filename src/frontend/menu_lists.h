#pragma once
// Menu lists built at run time: the rows of the pages whose content depends
// on the profiles, the sessions found, the saved addresses and configurations,
// the species and the options of this build. A page's rows stay valid until
// its list is next rebuilt.
#include <cstdint>

#include "frontend/menu_table.h"

// The arrays the run-time pages show (each ended by a MEK_End row).
constexpr int MaxSessionRows = 10;
constexpr int MaxConnectionTypeRows = 4;
constexpr int MaxKeyBindingRows = 34;
constexpr int MaxListRows = 32;
extern MenuElement SessionRowElements[MaxSessionRows + 2];
extern MenuElement ConnectionTypeElements[MaxConnectionTypeRows + 2];
extern MenuElement JoystickRowElements[14];
extern MenuElement KeyBindingElements[MaxKeyBindingRows + 1];
extern MenuElement VrControlElements[16];
extern MenuElement VrComfortElements[13];
extern MenuElement AddressRowElements[MaxListRows + 1];
extern MenuElement ConfigRowElements[MaxListRows + 1];
// The marine key page's copy of AutoWeaponChange, kept by its accept row.
extern int32_t WorkingAutoWeaponChange;
// The connection notice's stage (menu 32).
extern int32_t ConnectStage;

// Menu 6: the row's maximum is the number of profiles; the newest (row 1)
// is chosen when there is one, else the new-profile entry (row 0).
void Menus_CountProfiles();
// Menu 23: one row per connection type the session layer offers.
void Menus_BuildMultiplayerTypeRows();
// The connection type of menu 23's only row, or -1 when it has another
// number of rows or its row is no connection-type row.
int Menus_SingleGameTypeValue();
// Menu 19: one row per session found.
void Menus_BuildSessionRows();
// Menu 21: its rows, the last dropped when no address is saved.
void Menus_BuildAddressList();
// Menu 34: the gamepad rows (in-game, those of the player's species).
void Menus_BuildSpeciesOptionRows();
// Menus 40..42: the key-binding rows of a species (0 marine, 1 Vorrak, 2 Ozrak).
void Menus_BuildKeyBindingRows(int species);
// Menus 38 and 39: the key-binding link points at the player's species' page.
void Menus_SetSpeciesControllerRow();
// Menus 51 and 58: the rows of the template (in-game, filtered).
void Menus_BuildSpeciesFilteredRows(int menu);
// Menu 32's notice: an error text, or null for the connection stage.
void Menus_SetConnectText(const char* error);
// Replaces the music-volume rows by "No CD music found".
void Menus_MarkNoCdMusic();
