#include "frontend/menu_draw.h"

void Menus_DrawCurrentPage() {
  // stand-in
}

void Menus_DrawHelpText() {
  // stand-in
}

void Menus_DrawFrameRate() {
  // stand-in
}

void Menus_SetEpisodeDescription() {
  // stand-in
}

void Menus_BlankEpisodeDescription() {
  // stand-in
}

void Menus_DrawEpisodeDescription(int y, int opacity) {
  // stand-in
}

void Menus_DescribeMultiplayerGame() {
  // stand-in
}
