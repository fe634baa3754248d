#pragma once
// Menu drawing: the current page, row by row and kind by kind, in the front
// end on the 640x480 menu surface and in the in-game menu with the
// renderer's menu primitives, with one layout for both.
#include <cstddef>
#include <cstdint>

#include "win95/fixed.h"

struct MenuElement;

// The current page as its menu draws it (the standard page, the lists, the
// set-up window ...), without the help line.
void Menus_DrawCurrentPage();
// The standard page of the current menu.
void Menus_DrawWithDescription();
// One row of the current menu at height y.
void Menus_DrawElement(MenuElement* element, int row, int y);
// The special pages.
void Menus_DrawEpisodeChoice();
void Menus_DrawProfileList();
void Menus_DrawBindingMenu();
void Menus_DrawSaveSlots();
void Menus_DrawMultiplayerSetup();
// The selected row's help text at the bottom of the screen (front end).
void Menus_DrawHelpText();
// The frame-rate text of the menus, when ShowFps is on.
void Menus_DrawFrameRate();
// Points the five description lines at an episode's texts (species 0
// marine, 1 Vorrak, 2 Ozrak); blank empties them.
void Menus_SetEpisodeDescription(int episode, int species);
void Menus_BlankEpisodeDescription();
// Draws the five description lines centred at height y.
void Menus_DrawEpisodeDescription(int y, Fixed brightness);
// The summary of the multiplayer game about to start, as the description.
void Menus_DescribeMultiplayerGame();
// Appends a text to the shortest of the three summary lines.
void Menus_AppendSummaryText(const char* text);
// The name of a game key index 0..255; "" for an index without one.
const char* Menus_KeyName(int key);

// The value a choice row (kinds 15..22) shows; *highlight is set for a
// binding that another action of its species shares.
void Menus_ChoiceValueText(const MenuElement* e, char* out, size_t size, bool* highlight);

// Text in the current menu's font: the intro font in a big-font menu, else
// the large menu font (front end) or the small font (in-game). Highlighted
// text is red at full brightness.
int Menus_DrawTextInFont(const char* text, int x, int y, Fixed brightness, int align, int highlight);
int Menus_TextWidth(const char* text);

// Lets MenuListScroll relax towards 0 by one frame.
void Menus_RelaxListScroll();
// The slider knob's x for a value on a screen of width w.
int Menus_SliderKnobX(int w, int value, int maximum);
// The window of consecutive rows the set-up pages show around the selected
// row, packed into 255 pixels: rows first..last.
void Menus_SetupWindow(const int* heights, int count, int selected, int* first, int* last);

// One brightness per entry of the episode and profile lists.
constexpr int MaxListEntries = 256;
extern Fixed MenuListBrightness[MaxListEntries];
// The five lines of the description block (never null).
extern const char* EpisodeDescription[5];
constexpr int SummaryLineChars = 100;
extern char SummaryLines[3][SummaryLineChars];
