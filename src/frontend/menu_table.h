#pragma once
// The menu table: every page of the front end and of the in-game menu, and
// the rows each page shows.
#include <cstdint>

#include "win95/fixed.h"

// What a menu row is (what choosing it does is in menu_elements.cpp).
enum MenuElementKind : uint32_t {
  MEK_Link = 0,
  MEK_PictureLink = 1,
  MEK_Slider = 3,
  MEK_ProfileChoice = 4,
  MEK_OzrakEpisodeChoice = 5,
  MEK_MarineEpisodeChoice = 6,
  MEK_VorrakEpisodeChoice = 7,
  MEK_HostGame = 8,
  MEK_StartNetworkGame = 9,
  MEK_JoinGame = 10,
  MEK_Quit = 11,
  MEK_TextField = 12,
  MEK_TextDisplay = 13,
  MEK_DescriptionField = 14,
  MEK_OptionList = 15,
  MEK_OptionDisplay = 16,
  MEK_CharacterRow = 17,
  MEK_LevelChoice = 18,
  MEK_LevelDisplay = 19,
  MEK_CheatModeChoice = 20,
  MEK_CheatSpeciesChoice = 21,
  MEK_CheatLevelChoice = 22,
  MEK_NumberField = 23,
  MEK_NumberDisplay = 24,
  MEK_SessionRow = 25,
  MEK_ConnectionTypeRow = 26,
  MEK_VideoModeChoice = 27,
  MEK_ApplyVideoMode = 28,
  MEK_KeyBindingRow = 29,
  MEK_UseTheseSettings = 30,
  MEK_DefaultSettings = 31,
  MEK_End = 32,
  MEK_Resume = 33,
  MEK_RestartMission = 34,
  MEK_StartCheatMode = 38,
  MEK_ConfigRow = 40,
  MEK_SaveConfig = 41,
  MEK_DeleteConfig = 42,
  MEK_DefaultGameSettings = 43,
  MEK_StartWithDifficulty = 44,
  MEK_AddressRow = 45,
  MEK_DeleteProfile = 46,
  MEK_AcceptOptions = 47,
  MEK_ResetControllerActions = 48,
  MEK_ResetGamepadButtons = 49,
  MEK_ResetCheats = 50,
  MEK_SaveSlot = 51,
  MEK_LoadSlot = 52,
  MEK_SaveAndQuit = 53,
};

struct MenuElement {
  uint32_t Kind;
  int32_t Label;      // a text id; for a picture link a menu-graphic index
  int32_t Parameter;  // link target; highest value; a text field's length
  void* Value;        // the bound setting: an int32, or a text buffer
  int32_t Choices;    // first choice text id, or a number field's unit text
  const char* const* ChoiceStrings;  // level rows: the choice names
  int32_t Help;       // text id shown while the row is selected
  int32_t ZeroText;   // text id a number field shows for 0
  Fixed Brightness;   // homed by the drawing
};

struct MenuDescriptor {
  int32_t BigFont;  // 1 large font (rows of 30 pixels), 0 small (19)
  int32_t Title;    // text id, 0 none
  MenuElement* Elements;  // ended by a row of kind MEK_End; null: built at run time
  int32_t EscapeMenu;
};

constexpr int NumMenus = 59;
// A row as the table writes it: its help and its first choice (or unit)
// text follow from its kind and label.
MenuElement MenuTable_Row(uint32_t kind, int32_t label, int32_t parameter = 0, void* value = nullptr);
extern MenuDescriptor MenuTable[NumMenus];
