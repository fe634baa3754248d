#include "frontend/menus.h"

int Kez_MainMenus() {
  // stand-in: no game to start.
  return 0;
}

int Menus_InGameMenuActive() {
  // stand-in
  return 0;
}

int Menus_RunInGameFrame() {
  // stand-in
  return 0;
}
