/*
 * Fills the rows of the menu pages whose content depends on run-time state, either by writing an
 * array that MenuTable points at or by patching rows of a fixed page in place. An array is written
 * from index 0 and closed with an end row, so a rebuild replaces what the page showed before. The
 * builder has to run again when the species, the game state or the found sessions change. Pages 40
 * to 42 share KeyBindingElements, so building one species' rows overwrites another's.
 */
#include "frontend/menu_lists.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "frontend/menus.h"
#include "frontend/profiles.h"
#include "kez/gameflow.h"
#include "frontend/console.h"
#include "frontend/texts.h"
#include "net/mpconfig.h"
#include "net/session_facade.h"
#include "platform/gamepad.h"

namespace {
constexpr MenuElement EndRow{MEK_End, 0, 0, nullptr, 0, nullptr, 0, 0, 0};

// Takes choices and help as given. The links 1556 to 1558 need this: through MenuTable_Row, label
// 1556 would get 1557 as its help, which is the next link's label.
constexpr MenuElement Row(uint32_t kind, int32_t label, int32_t parameter = 0, void* value = nullptr,
                          int32_t choices = 0, int32_t help = 0) {
  return MenuElement{kind, label, parameter, value, choices, nullptr, help, 0, 0};
}

MenuElement Option(uint32_t kind, int32_t label, int32_t highest, void* value) {
  return MenuTable_Row(kind, label, highest, value);
}

// Copies a template into a run-time array, leaving out the rows drop()
// names; ends it with an end row.
template <int N, typename Drop>
void CopyRows(const MenuElement* from, int count, MenuElement (&to)[N], Drop drop) {
  // The bound N - 1 keeps a slot for the end row, and rows beyond it are left out silently.
  // JoystickRowElements has 14 slots for 13 rows and the end, so one more row in its template
  // needs a larger array, or the accept row at the bottom is lost.
  int n = 0;
  for (int i = 0; i < count && n < N - 1; ++i)
    if (!drop(from[i].Label)) to[n++] = from[i];
  to[n] = EndRow;
}

// A species outside 0 to 2 counts as 0, so the result can index a three-entry table.
int Species() { return Kez.PlayerSpecies >= 0 && Kez.PlayerSpecies <= 2 ? Kez.PlayerSpecies : 0; }
bool InGameMenu() { return MenuState == 1; }

char ConnectErrorText[64];
const char* ConnectStrings[6];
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
int32_t WorkingAutoWeaponChange;

void Menus_CountProfiles() {
  const int count = Profiles_Count();
  MenuTable[6].Elements[0].Parameter = count;
  SelectedProfileIndex = count > 0 ? 1 : 0;
}

// A row's Value holds the type number itself, cast to a pointer, and must not be dereferenced.
// With no type available, a link to page 0 keeps the page from being empty.
void Menus_BuildMultiplayerTypeRows() {
  static const struct {
    int label, type;
  } types[] = {{552, 0}, {553, 1}, {555, 3}, {554, 2}};
  int n = 0;
  for (const auto& t : types)
    if (DirectPlay_ConnectionTypeAvailable(t.type))
      ConnectionTypeElements[n++] =
          Row(MEK_ConnectionTypeRow, t.label, 13, reinterpret_cast<void*>(static_cast<intptr_t>(t.type)), 0, 556);
  if (n == 0) ConnectionTypeElements[n++] = Row(MEK_Link, 557, 0, nullptr, 0, 558);
  ConnectionTypeElements[n] = EndRow;
}

// An end row or the link 557 in first place fails the first test. Type 0 is a valid answer, so
// callers must compare with -1, not with zero.
int Menus_SingleGameTypeValue() {
  const MenuElement* rows = ConnectionTypeElements;
  if (rows[0].Kind != MEK_ConnectionTypeRow || rows[1].Kind != MEK_End) return -1;
  return static_cast<int>(reinterpret_cast<intptr_t>(rows[0].Value));
}

// Rows point into SessionTable instead of copying it, so entry i must stay in place while its row
// is shown. At most 10 sessions get a row; with 12 found, the last two are left out.
void Menus_BuildSessionRows() {
  const int found = SessionTableCount < MaxSessionRows ? SessionTableCount : MaxSessionRows;
  int n = 0;
  for (int i = 0; i < found; ++i)
    SessionRowElements[n++] = Row(MEK_SessionRow, 0, 32, &SessionTable[i], 0, 562);
  // Escape and the link shown when no session is found share this target.
  const int back = ChosenConnectionType >= 0 ? 13 : 18;
  if (n == 0) SessionRowElements[n++] = Row(MEK_Link, 563, back, nullptr, 0, 564);
  SessionRowElements[n] = EndRow;
  MenuTable[19].EscapeMenu = back;
}

void Menus_BuildAddressList() {
  AddressNameText[0] = 0;
  const int saved = AddressFile_BuildList();
  // The static is initialised on the first call, before the next line can overwrite the slot, so
  // it keeps the link to page 22 and later calls can put it back.
  static MenuElement fourth = MenuTable[21].Elements[3];
  MenuTable[21].Elements[3] = saved > 0 ? fourth : EndRow;
}

void Menus_BuildSpeciesOptionRows() {
  const MenuElement rows[] = {
      Option(MEK_Slider, 1553, 20, &StickSensitivityY),
      Option(MEK_Slider, 1554, 20, &StickSensitivityX),
      Option(MEK_OptionList, 748, 1, &InvertStickY),
      Option(MEK_OptionList, 1570, 1, &SwapSticks),
      Option(MEK_Slider, 1502, 19, &DeadZoneLeftX),
      Option(MEK_Slider, 1610, 19, &DeadZoneLeftY),
      Option(MEK_Slider, 1574, 19, &DeadZoneRightX),
      Option(MEK_Slider, 1612, 19, &DeadZoneRightY),
      Row(MEK_Link, 1556, 55),
      Row(MEK_Link, 1557, 56),
      Row(MEK_Link, 1558, 57),
      Row(MEK_ResetGamepadButtons, 1504, 0, nullptr, 0, 1505),
      Row(MEK_AcceptOptions, 504, 0, nullptr, 0, 505),
  };
  const int species = Species();
  const bool inGame = InGameMenu();
  // Out of the game nothing is dropped. In the game one binding link stays: for species 1, labels
  // 1556 and 1557 go and 1558 remains.
  CopyRows(rows, int(sizeof rows / sizeof rows[0]), JoystickRowElements, [&](int label) {
    if (!inGame) return false;
    return (label == 1556 && species != 2) || (label == 1557 && species != 0) || (label == 1558 && species != 1);
  });
}

void Menus_BuildKeyBindingRows(int species) {
  int n = 0;
  KeyBindingElements[n++] = Row(MEK_UseTheseSettings, 753, 0, nullptr, 0, 754);
  KeyBindingElements[n++] = Row(MEK_DefaultSettings, 755, 0, nullptr, 0, 756);
  // Labels count up from first. The bound leaves the last slot for the end row; species 1 comes
  // closest, with 2 + 30 + 1 = 33 rows of 34.
  auto bindings = [&](int first, int count) {
    for (int i = 0; i < count && n < MaxKeyBindingRows; ++i)
      KeyBindingElements[n++] = Row(MEK_KeyBindingRow, first + i, 0, nullptr, 0, 779);
  };
  if (species == 0) {
    bindings(1072, 24);
    for (int label : {1096, 1097, 1098, 1456}) bindings(label, 1);
    // Reloads the working copy, so an edit left unaccepted is discarded when the rows are rebuilt.
    WorkingAutoWeaponChange = AutoWeaponChange;
    KeyBindingElements[n++] = Row(MEK_OptionList, 1345, 1, &WorkingAutoWeaponChange, 1011, 1346);
  } else if (species == 1) {
    bindings(1042, 30);
    bindings(1456, 1);
  } else {
    bindings(1099, 22);
  }
  KeyBindingElements[n] = EndRow;
}

// Finds the link by the target range 40 to 42, not by 40 alone, because an earlier call may have
// changed it. Species 2 gives label 775 and page 42.
void Menus_SetSpeciesControllerRow() {
  static const int32_t labels[3] = {777, 773, 775};
  const int species = Species();
  for (int menu : {38, 39})
    for (MenuElement* e = MenuTable[menu].Elements; e->Kind != MEK_End; ++e)
      if (e->Kind == MEK_Link && e->Parameter >= 40 && e->Parameter <= 42) {
        e->Label = labels[species];
        e->Parameter = 40 + species;
        break;
      }
}

void Menus_BuildSpeciesFilteredRows(int menu) {
  const int species = Species();
  const bool inGame = InGameMenu();
  if (menu == 51) {
    const MenuElement rows[] = {
        Option(MEK_OptionList, 1600, 1, &LeftHanded),     Option(MEK_OptionList, 1570, 1, &SwapSticks),
        Option(MEK_Slider, 1502, 19, &DeadZoneLeftX),     Option(MEK_Slider, 1610, 19, &DeadZoneLeftY),
        Option(MEK_Slider, 1574, 19, &DeadZoneRightX),    Option(MEK_Slider, 1612, 19, &DeadZoneRightY),
        Option(MEK_OptionList, 1407, 1, &TurningMode),    Option(MEK_OptionList, 1411, 3, &SnapTurnAngle),
        Option(MEK_Slider, 1417, 10, &SmoothTurnSpeed),   Option(MEK_OptionList, 1421, 1, &ComfortVignette),
        Option(MEK_Slider, 1425, 10, &VignetteStrength),  Option(MEK_OptionList, 1596, 1, &ReserveShoulderButton),
        Option(MEK_OptionList, 1604, 1, &PhysicalMelee),  Row(MEK_AcceptOptions, 504, 0, nullptr, 0, 505),
    };
    CopyRows(rows, int(sizeof rows / sizeof rows[0]), VrControlElements,
             [&](int label) { return inGame && label == 1604 && species == 0; });
  } else if (menu == 58) {
    const MenuElement rows[] = {
        Option(MEK_OptionList, 1449, 4, &HudSizeReduction), Option(MEK_Slider, 1498, 10, &HudOffsetX),
        Option(MEK_Slider, 1500, 10, &HudOffsetY),         Option(MEK_OptionList, 1576, 4, &MessageTextSize),
        Option(MEK_OptionList, 1583, 2, &MessageTimeout),  Option(MEK_OptionList, 1460, 1, &ClimbVignette),
        Option(MEK_Slider, 1464, 10, &ClimbVignetteStrength), Option(MEK_OptionList, 1466, 1, &ShowMarineLeftArm),
        Option(MEK_Slider, 1490, 10, &WorldScaleSetting),  Option(MEK_OptionList, 1494, 1, &SittingMode),
        Row(MEK_AcceptOptions, 504, 0, nullptr, 0, 505),
    };
    // In the game, species 1 loses labels 1460, 1464 and 1466 and gets 8 of the 11 rows; species 0
    // loses the first two, species 2 the third.
    CopyRows(rows, int(sizeof rows / sizeof rows[0]), VrComfortElements, [&](int label) {
      if (!inGame) return false;
      return ((label == 1460 || label == 1464) && species != 2) || (label == 1466 && species != 0);
    });
  }
}

void Menus_SetConnectText(const char* error) {
  MenuElement& row = MenuTable[32].Elements[0];
  for (int i = 0; i < 4; ++i) ConnectStrings[i] = Text_Get(1301 + i);
  ConnectStrings[4] = ConnectErrorText;
  ConnectStrings[5] = nullptr;
  row.Kind = MEK_LevelDisplay;
  row.Label = 0;
  row.Parameter = 4;
  row.Value = &ConnectStage;
  row.ChoiceStrings = ConnectStrings;
  if (error) {
    // Longer errors are cut to 63 characters. The unsigned char cast is needed because toupper is
    // undefined for negative char values.
    std::snprintf(ConnectErrorText, sizeof ConnectErrorText, "%s", error);
    ConnectErrorText[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(ConnectErrorText[0])));
    ConnectStage = 4;
    row.Help = 1622;
    MenuTable[32].EscapeMenu = 13;
  } else {
    // Leaves the error text, but keeps a stage from 0 to 3 that is already showing.
    if (ConnectStage == 4) ConnectStage = 0;
    row.Help = 1305;
    MenuTable[32].EscapeMenu = 32;
  }
}

// Matches rows by label and kind, not by position. A changed row is no longer a slider, so a
// second call passes over it.
void Menus_MarkNoCdMusic() {
  static const char* const noMusic[] = {"No CD music found", nullptr};
  for (int menu : {35, 36})
    for (MenuElement* e = MenuTable[menu].Elements; e->Kind != MEK_End; ++e)
      if (e->Label == 1322 && e->Kind == MEK_Slider) {
        e->Kind = MEK_TextDisplay;
        e->Value = const_cast<char*>(noMusic[0]);
      }
}
