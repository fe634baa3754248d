#include "frontend/menu_lists.h"

#include <cstdint>
#include <initializer_list>

#include "frontend/menus.h"
#include "frontend/profiles.h"
#include "kez/gameflow.h"

namespace {
constexpr MenuElement EndRow{MEK_End, 0, 0, nullptr, 0, nullptr, 0, 0, 0};
}  // namespace

MenuElement SessionRowElements[MaxSessionRows + 2] = {EndRow};
MenuElement ConnectionTypeElements[MaxConnectionTypeRows + 2] = {EndRow};
MenuElement JoystickRowElements[14] = {EndRow};
MenuElement KeyBindingElements[MaxKeyBindingRows + 1] = {EndRow};
MenuElement VrControlElements[16] = {EndRow};
MenuElement VrComfortElements[13] = {EndRow};
MenuElement AddressRowElements[MaxListRows + 1] = {EndRow};
MenuElement ConfigRowElements[MaxListRows + 1] = {EndRow};
int32_t ConnectStage;

void Menus_CountProfiles() {
  const int count = Profiles_Count();
  MenuTable[6].Elements[0].Parameter = count;
  SelectedProfileIndex = count > 0 ? 1 : 0;
}

void Menus_BuildMultiplayerTypeRows() {
  // stand-in
}

int Menus_SingleGameTypeValue() {
  const MenuElement* rows = ConnectionTypeElements;
  if (rows[0].Kind != MEK_ConnectionTypeRow || rows[1].Kind != MEK_End) return -1;
  return static_cast<int>(reinterpret_cast<intptr_t>(rows[0].Value));
}

void Menus_BuildSessionRows() {
  // stand-in
}

void Menus_BuildAddressList() {
  // stand-in
}

void Menus_BuildSpeciesOptionRows() {
  // stand-in
}

void Menus_BuildKeyBindingRows(int species) {
  // stand-in
}

void Menus_SetSpeciesControllerRow() {
  static const int32_t labels[3] = {777, 773, 775};
  const int species = Kez.PlayerSpecies >= 0 && Kez.PlayerSpecies <= 2 ? Kez.PlayerSpecies : 0;
  for (int menu : {38, 39})
    for (MenuElement* e = MenuTable[menu].Elements; e->Kind != MEK_End; ++e)
      if (e->Kind == MEK_Link && e->Parameter >= 40 && e->Parameter <= 42) {
        e->Label = labels[species];
        e->Parameter = 40 + species;
        break;
      }
}

void Menus_BuildSpeciesFilteredRows(int menu) {
  // stand-in
}

void Menus_SetConnectText(const char* error) {
  // stand-in
}

void Menus_MarkNoCdMusic() {
  // stand-in
}
