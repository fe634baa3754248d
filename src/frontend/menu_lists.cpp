#include "frontend/menu_lists.h"

void Menus_MarkNoCdMusic() {
  // stand-in
}
