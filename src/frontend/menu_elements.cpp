/*
 * Turns a menu action on the selected row into its effect: opening a page, stepping a value,
 * editing a binding or starting a game. InteractWithMenuElement is the entry point; it switches on
 * the row's kind and hands longer work to the helpers above it. Rows carry a pointer to the
 * variable they edit, so binding rows are recognised by whether that pointer lies inside a binding
 * table. Stepping a binding only marks a clash, and accepting the options later clears the marked
 * entries. Key, control and joystick pages edit working copies that reach the live settings
 * through UseTheseSettings.
 */
#include "frontend/menu_elements.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine/decals.h"
#include "frontend/cheatmodes.h"
#include "frontend/console.h"
#include "frontend/menu_draw.h"
#include "frontend/menu_lists.h"
#include "frontend/menu_table.h"
#include "frontend/menus.h"
#include "frontend/profiles.h"
#include "frontend/saveslots.h"
#include "frontend/texts.h"
#include "kez/gameflow.h"
#include "kez/gamesound.h"
#include "kez/input_requests.h"
#include "kez/movement.h"
#include "kez/player.h"
#include "kez/win95/levelnames.h"
#include "net/gametypes.h"
#include "net/mpconfig.h"
#include "net/netmsg.h"
#include "net/session_facade.h"
#include "platform/events.h"
#include "platform/gamepad.h"
#include "platform/platform_config.h"
#include "platform/videomodes.h"
#include "win95/logfile.h"

// One mark per binding in flat order, species * GamepadActions + action. A mark says the entry's
// last step landed on a code its species already used.
uint8_t ControllerActionDuplicates[39];
uint8_t GamepadButtonDuplicates[39];
uint8_t KeyDuplicateFlags[2][32];
char MenuConfigToDelete[21];
int32_t MenuConfigIndexToDelete = -1;

namespace {

constexpr int BindingEntries = GamepadSpecies * GamepadActions;

// Tests by address, not by content: the result is the entry itself when value points into the
// table, and null for any other variable.
int32_t* TableEntry(int32_t (*table)[GamepadActions], const void* value) {
  const int32_t* first = &table[0][0];
  const int32_t* v = static_cast<const int32_t*>(value);
  return v >= first && v < first + BindingEntries ? const_cast<int32_t*>(v) : nullptr;
}

// Long-press rule that refuses every code, so a row using it is offered plain presses only.
int NoLongPress(int) { return 0; }

// Binding rows of option lists: the controller-action table first, then
// the gamepad-button table; 0 when the row is neither.
int StepBindingRow(int32_t* value, int forward) {
  // Each call returns 0 when the pointer is outside its table, so the second table is tried only
  // after the first has declined.
  int32_t* controller = &ControllerActionBindings[0][0];
  // The Ozrak's trigger climb is never a long press.
  int (*controllerLongPress)(int) = value == &ControllerActionBindings[2][12] ? NoLongPress : Gamepad_ButtonAllowedC;
  // Codes run to 18 here with no validity rule; the assignment rule alone can drop one. The
  // long-press rule adds a held variant for codes 1 to 6, 8, 9 and 12.
  if (Menus_StepBindingChoice(value, forward, controller, GamepadActions, GamepadSpecies, 18, PAD_LONG_PRESS,
                              controllerLongPress, nullptr, nullptr, Gamepad_BindingAllowed,
                              ControllerActionDuplicates))
    return 1;
  // Codes run to 24, with 15 and 16 left out by the validity rule, and held variants exist for 1
  // to 14.
  return Menus_StepBindingChoice(value, forward, &GamepadBindings[0][0], GamepadActions, GamepadSpecies, 24,
                                 PAD_LONG_PRESS, Gamepad_ButtonAllowedB, Gamepad_ButtonAllowedA, nullptr, nullptr,
                                 GamepadButtonDuplicates);
}

// Steps a value within 0..high: forward wraps past high to 0, back below 0 to high.
void WrapStep(int32_t* value, int high, int forward) {
  // With high 3, forward gives 2, 3, 0 and back gives 1, 0, 3. The >= and <= tests also bring a
  // value beyond the end being stepped towards back into range.
  if (forward)
    *value = *value >= high ? 0 : *value + 1;
  else
    *value = *value <= 0 ? high : *value - 1;
}

// The list pages (profiles, episodes): one entry on, the list scrolled.
void ListStep(int32_t* value, int high, int action) {
  // Stops at both ends instead of wrapping. The scroll moves by 0x10000 against the step, and
  // Menus_RelaxListScroll then eases it back to 0, so the list glides to the new entry. No scroll
  // is added when the index does not move.
  if (action == MenuNext && *value < high) {
    ++*value;
    MenuListScroll -= 0x10000;
  } else if (action == MenuPrevious && *value > 0) {
    --*value;
    MenuListScroll += 0x10000;
  }
}

// LevelNumber is an index into one of two lists, and GameType 4 selects the co-op list. Both the
// hosting row and the start row end here.
void StartNetworkGame() {
  MenuState = 3;
  if (NetGame.GameType == 4)
    SetLevelFromCoopList(NetGame.LevelNumber);
  else
    SetLevelFromMultiplayerList(NetGame.LevelNumber);
  Menus_DescribeMultiplayerGame();
}

// Typing begins at the end of the existing text. The length is capped at the row's Parameter,
// which bounds the scan if the text has no terminator; a null text starts at 0.
void StartTextEntry(MenuElement* e) {
  MenuInputFlags |= MenuTextEntry;
  Platform_SetTextInput(1);
  TypedCharCount = 0;
  const char* text = static_cast<const char*>(e->Value);
  TextFieldPos = text ? static_cast<int>(strnlen(text, e->Parameter)) : 0;
  TextFieldRoom = 0;
}

// Next and previous only scroll the list; a select sets species and level and goes on to one of
// two follow-up pages.
void ChooseEpisode(MenuElement* e, int action) {
  int32_t* episode = static_cast<int32_t*>(e->Value);
  if (action != MenuSelect) {
    ListStep(episode, e->Parameter, action);
    return;
  }
  // Selecting a locked episode opens nothing and moves one entry back: with 3 unlocked and the
  // choice on 5, it goes to 4.
  if (*episode > EpisodeUnlocked) {
    ListStep(episode, e->Parameter, MenuPrevious);
    return;
  }
  int species = 0, page = 10, mainEpisodes = 6;
  if (e->Kind == MEK_OzrakEpisodeChoice) species = 2, page = 11, mainEpisodes = 5;
  if (e->Kind == MEK_VorrakEpisodeChoice) species = 1, page = 12;
  Kez.PlayerSpecies = species;
  if (species == 0) SetLevelFromMarineEpisode(*episode);
  if (species == 1) SetLevelFromVorrakEpisode(*episode);
  if (species == 2) SetLevelFromOzrakEpisode(*episode);
  // Entries below mainEpisodes go to page 44, where the row picks the difficulty; the rest go to
  // 45. For the Ozrak, episode 4 opens 44 and episode 5 opens 45.
  const int next = *episode < mainEpisodes ? 44 : 45;
  // The species share pages 44 and 45, so the way back has to be set on each visit before the page
  // opens.
  MenuTable[next].EscapeMenu = page;
  Menus_OpenMenu(next);
}

// Copies the current page's working settings over the live ones, and only then writes the profile.
// Pages 40 to 42 share one working key table, so the page number decides which live table receives
// it.
void UseTheseSettings() {
  switch (CurrentMenuId) {
    case 33: std::memcpy(ControlSettings, WorkingControlSettings, sizeof ControlSettings); break;
    case 34: std::memcpy(JoystickSettings, WorkingJoystickSettings, sizeof JoystickSettings); break;
    case 40:
    case 41:
    case 42:
      std::memcpy(KeyTables[CurrentMenuId - 40], WorkingKeyTables, sizeof WorkingKeyTables);
      if (CurrentMenuId == 40) AutoWeaponChange = WorkingAutoWeaponChange;
      break;
    default: break;
  }
  UserProfile_WriteFile(CurrentUserProfile);
  Menus_OpenMenu(MenuState == 1 ? 38 : 43);
}

// Fills only the working copy; the live settings stay as they are until UseTheseSettings runs.
void DefaultSettings() {
  switch (CurrentMenuId) {
    case 33: std::memcpy(WorkingControlSettings, ControlSettingsDefaults, sizeof WorkingControlSettings); break;
    case 34: std::memcpy(WorkingJoystickSettings, JoystickSettingsDefaults, sizeof WorkingJoystickSettings); break;
    case 40:
    case 41:
    case 42: std::memcpy(WorkingKeyTables, DefaultKeyTables[CurrentMenuId - 40], sizeof WorkingKeyTables); break;
    default: break;
  }
}

// Pages 52 to 54 stand for species 0 to 2, and any other page is ignored.
void ResetControllerActions() {
  const int menu = CurrentMenuId;
  if (menu < 52 || menu > 54) return;
  const int species = menu - 52;
  std::memcpy(ControllerActionBindings[species], DefaultControllerActionBindings[species],
              sizeof ControllerActionBindings[species]);
  // The marks go with the old bindings. A stale one would let Menus_FindDuplicateBindings zero a
  // default that shares its code with another action.
  std::memset(ControllerActionDuplicates + species * GamepadActions, 0, GamepadActions);
  if (menu == 54) ClimbingHold = 0;
}

void ResetGamepadButtons() {
  const int menu = CurrentMenuId;
  if (menu >= 55 && menu <= 57) {
    // The pages are not in species order: 55 is species 2, 56 is species 0 and 57 is species 1.
    static const int species[3] = {2, 0, 1};
    const int s = species[menu - 55];
    std::memcpy(GamepadBindings[s], DefaultGamepadBindings[s], sizeof GamepadBindings[s]);
    std::memset(GamepadButtonDuplicates + s * GamepadActions, 0, GamepadActions);
    return;
  }
  // Any page outside 55 to 57 resets the bindings of all species together with the stick settings.
  std::memset(GamepadButtonDuplicates, 0, sizeof GamepadButtonDuplicates);
  GamepadBinding_SetDefaults();
  StickSensitivityY = StickSensitivityX = 10;
  InvertStickY = 0;
}

void AcceptOptions() {
  DetailLevels_Apply();
  // Clashing bindings are cleared before the two saves, so both run after the tables have been
  // settled.
  Menus_FindDuplicateBindings();
  UserProfile_WriteFile(CurrentUserProfile);
  Config_SavePlatformSettings();
  // In-game, page 47 returns to 35 and the others to 38; in the front end the page's own
  // EscapeMenu decides.
  if (MenuState == 1)
    Menus_OpenMenu(CurrentMenuId == 47 ? 35 : 38);
  else
    Menus_OpenMenu(MenuTable[CurrentMenuId].EscapeMenu);
}

void ChooseProfile() {
  KEZ_USER_PROFILE* chosen = Profiles_Row(SelectedProfileIndex);
  if (!chosen) return;
  CurrentUserProfile = chosen;
  // Entry 0 becomes the current profile but is not applied; it leads to page 7 instead of the main
  // path through ApplyUserProfile.
  if (SelectedProfileIndex == 0) {
    Menus_OpenMenu(7);
    return;
  }
  ApplyUserProfile();
  Menus_OpenMenu(0);
}

// Value must point into SessionTable, because the session number is computed as the row's distance
// from its start.
void JoinSession(MenuElement* e) {
  const NetSessionRow* row = static_cast<const NetSessionRow*>(e->Value);
  if (!row || !row->Valid) return;
  std::memcpy(SessionNameText, row->Name, strnlen(row->Name, SessionNameChars));
  // The terminator may land at index SessionNameChars, so the buffer needs one character more than
  // that.
  SessionNameText[strnlen(row->Name, SessionNameChars)] = 0;
  // Cuts at the last bracket: "Arena (2/8)" becomes "Arena " with the space kept, while an earlier
  // bracket in the name survives.
  if (char* cut = std::strrchr(SessionNameText, '(')) *cut = 0;
  if (DirectPlay_ConnectToSession(static_cast<int>(row - SessionTable), PlayerNameText)) Menus_OpenMenu(e->Parameter);
}

}  // namespace

int Gamepad_ButtonAllowedA(int code) { return code >= 1 && code <= 24 && code != 15 && code != 16; }
int Gamepad_ButtonAllowedB(int code) { return code >= 1 && code <= 14; }
// Leaves codes 1 to 6, 8, 9 and 12.
int Gamepad_ButtonAllowedC(int code) {
  return code >= 1 && code <= 18 && code != 7 && code != 10 && code != 11 && !(code >= 13 && code <= 18);
}
// Only code 6 depends on the species and action; every other code passes.
int Gamepad_BindingAllowed(int species, int action, int code) {
  return code != 6 || GamepadBinding_CanAssign(species, action);
}

// Lists the codes this entry may take, moves one place round that list and marks the entry if the
// new code clashes. If codes 1 and 2 are valid and only 1 has a held variant, the list is 0, 1, 1
// with the long-press bit, 2, and forward from 2 returns to 0. A null rule sets no restriction.
int Menus_StepBindingChoice(int32_t* value, int forward, int32_t* table, int actionsPerRow, int rows, int highestCode,
                            int longPressBit, int (*longPressRule)(int code), int (*validityRule)(int code),
                            int (*pairRule)(int actionA, int actionB),
                            int (*assignmentRule)(int species, int action, int code), uint8_t* marks) {
  // Returning 0 tells the caller that the value belongs elsewhere and nothing was changed.
  if (!value || value < table || value >= table + actionsPerRow * rows) return 0;
  const int index = static_cast<int>(value - table);
  const int species = index / actionsPerRow, action = index % actionsPerRow;
  // Codes stop at 63, so 0 plus two entries for each code needs at most 127 places.
  int32_t allowed[2 * 64 + 1];
  int count = 0;
  allowed[count++] = 0;
  for (int code = 1; code <= (highestCode < 63 ? highestCode : 63); ++code) {
    if (validityRule && !validityRule(code)) continue;
    if (assignmentRule && !assignmentRule(species, action, code)) continue;
    allowed[count++] = code;
    if (longPressRule && longPressRule(code)) allowed[count++] = code | longPressBit;
  }
  // A value missing from the list counts as 0, so forward gives the first allowed code and back
  // the last.
  int at = 0;
  for (int i = 0; i < count; ++i)
    if (allowed[i] == *value) at = i;
  // Adding count before the remainder keeps the index from going negative when stepping back from
  // 0.
  at = forward ? (at + 1) % count : (at + count - 1) % count;
  *value = allowed[at];
  // Only actions of the same species are compared, and 0 (unbound) never clashes. The long-press
  // bit takes part, so a press and a hold of one button are different bindings.
  bool duplicate = false;
  if (*value != 0)
    for (int a = 0; a < actionsPerRow && !duplicate; ++a)
      duplicate = a != action && table[species * actionsPerRow + a] == *value && !(pairRule && pairRule(action, a));
  // Only the stepped entry's mark changes; the one it clashes with is left unmarked, so the later
  // choice is the one that gives way.
  marks[index] = duplicate ? 1 : 0;
  return 1;
}

// Compares the tables as they are now and does not consult the marks. An unbound entry, or a
// pointer in neither table, gives 0.
int Menus_BindingIsDuplicate(const int32_t* entry) {
  for (int32_t(*table)[GamepadActions] : {ControllerActionBindings, GamepadBindings}) {
    const int32_t* e = TableEntry(table, entry);
    if (!e) continue;
    const int index = static_cast<int>(e - &table[0][0]);
    const int species = index / GamepadActions, action = index % GamepadActions;
    if (*e == 0) return 0;
    for (int a = 0; a < GamepadActions; ++a)
      if (a != action && table[species][a] == *e) return 1;
    return 0;
  }
  return 0;
}

void Menus_FindDuplicateBindings() {
  struct Pair {
    int32_t (*table)[GamepadActions];
    uint8_t* marks;
  };
  for (const Pair& p : {Pair{ControllerActionBindings, ControllerActionDuplicates},
                        Pair{GamepadBindings, GamepadButtonDuplicates}}) {
    for (int i = 0; i < BindingEntries; ++i) {
      int32_t* entry = &p.table[0][0] + i;
      // The clash is checked again because a later step may have removed it. If two marked entries
      // of one species share code 5, the first is zeroed and the second, now alone, keeps it.
      if (p.marks[i] && Menus_BindingIsDuplicate(entry)) *entry = 0;
    }
    std::memset(p.marks, 0, BindingEntries);
  }
}

// Compares each key with both tables. Skipping j equal to i in both means one action may hold the
// same key in its two columns without being flagged.
void Menus_MarkDuplicateKeys() {
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < 32; ++i) {
      const uint8_t key = WorkingKeyTables[t][i];
      uint8_t flag = 0;
      for (int u = 0; u < 2 && !flag; ++u)
        for (int j = 0; j < 32 && !flag; ++j)
          if (j != i && WorkingKeyTables[u][j] == key) flag = 1;
      KeyDuplicateFlags[t][i] = flag;
    }
}

void InteractWithMenuElement(int action) {
  if (CurrentMenuCount <= 0 || CurrentMenuSelection < 0 || CurrentMenuSelection >= CurrentMenuCount) return;
  MenuElement* e = &CurrentMenuElements[CurrentMenuSelection];
  if (Menus_ElementHidden(e)) return;
  GameSound_Start(action == MenuSelect ? 157 : 158, "r");
  // Select counts as forward, so on value rows without a select branch of their own it steps the
  // value up.
  const bool select = action == MenuSelect, forward = action != MenuPrevious;
  // The cast is made for every row, but Value may hold text, a session row or a plain number; only
  // the kinds that edit an integer may read through it.
  int32_t* value = static_cast<int32_t*>(e->Value);
  const int parameter = e->Parameter;

  switch (e->Kind) {
    case MEK_Link:
    case MEK_PictureLink:
      if (!select) break;
      // Following a link away from pages 13 and 14 also stores the profile.
      if (CurrentMenuId == 13 || CurrentMenuId == 14) UserProfile_WriteFile(CurrentUserProfile);
      Menus_OpenMenu(parameter);
      break;
    case MEK_Slider:
      if (!value) break;
      if (forward)
        *value = *value < parameter ? *value + 1 : parameter;
      else
        *value = *value > 0 ? *value - 1 : 0;
      break;
    case MEK_ProfileChoice:
      if (select)
        ChooseProfile();
      else
        ListStep(value, parameter, action);
      break;
    case MEK_OzrakEpisodeChoice:
    case MEK_MarineEpisodeChoice:
    case MEK_VorrakEpisodeChoice: ChooseEpisode(e, action); break;
    case MEK_HostGame: {
      if (!select) break;
      std::snprintf(ConfigDescriptionText, sizeof ConfigDescriptionText, "%s", Text_Get(1284));
      // The level name is filled in before the configuration is saved and the session opened; the
      // game starts only if hosting succeeds.
      std::snprintf(CustomLevelName, sizeof CustomLevelName, "%s",
                    CustomLevels_GetBareName(NetGame.LevelNumber, NetGame.GameType));
      MPConfig_Save(ConfigDescriptionText);
      Kez.Difficulty = 1;
      if (DirectPlay_HostGame(PlayerNameText, SessionNameText, CharacterChoice, NetGame.GameType,
                              NetGame.LevelNumber))
        StartNetworkGame();
      break;
    }
    case MEK_StartNetworkGame:
      if (!select) break;
      NetGame.Started = 1;
      StartNetworkGame();
      break;
    case MEK_JoinGame:
      if (!select) break;
      UserProfile_WriteFile(CurrentUserProfile);
      Multiplayer_InitJoinedGame();
      Menus_OpenMenu(parameter);
      break;
    case MEK_Quit:
      if (!select) break;
      // In-game, quitting must also clear the main loop's running flag to leave the level; the
      // front end only changes the menu state.
      if (MenuState == 1) {
        Log_Printf("EXIT: menu QUITGAME selected in-game - leaving the level");
        Kez.StateFlags &= ~MainLoopRunning;
      }
      MenuState = 2;
      break;
    case MEK_TextField:
    case MEK_DescriptionField:
      if (select) StartTextEntry(e);
      break;
    case MEK_OptionList:
    case MEK_LevelChoice:
      // Binding rows go first because they step through allowed codes, not through 0 to parameter.
      if (!value || StepBindingRow(value, forward)) break;
      WrapStep(value, parameter, forward);
      // These two settings affect which bindings are valid, so the bindings are adjusted as soon
      // as either changes.
      if (value == &ClimbingHold) GamepadBinding_ClearLongPressBit();
      if (value == &ReserveShoulderButton) GamepadBinding_Sanitise();
      break;
    case MEK_CharacterRow:
    case MEK_CheatModeChoice:
    case MEK_CheatSpeciesChoice:
    case MEK_CheatLevelChoice: {
      if (!value) break;
      WrapStep(value, parameter, forward);
      void (*step)(int32_t*, int) = e->Kind == MEK_CharacterRow       ? Multiplayer_CycleCharacterChoice
                                    : e->Kind == MEK_CheatModeChoice    ? CheatModes_StepMode
                                    : e->Kind == MEK_CheatSpeciesChoice ? CheatModes_StepSpecies
                                                                        : CheatModes_StepLevel;
      // The step function receives the already wrapped value along with the direction of travel.
      step(value, forward ? 1 : 0);
      break;
    }
    case MEK_NumberField:
      if (!value) break;
      // Select empties the number and starts typing; the other actions step it and stop at 0 and
      // parameter.
      if (select) {
        *value = 0;
        MenuInputFlags |= MenuNumberEntry;
        TypedCharCount = 0;
      } else if (action == MenuPrevious) {
        *value = *value > 0 ? *value - 1 : 0;
      } else {
        *value = *value < parameter ? *value + 1 : parameter;
      }
      break;
    case MEK_SessionRow:
      if (select) JoinSession(e);
      break;
    case MEK_ConnectionTypeRow:
      if (!select) break;
      // Here Value is the number itself stored in the pointer field, and must not be dereferenced.
      ChosenConnectionType = static_cast<int>(reinterpret_cast<intptr_t>(e->Value));
      Menus_OpenMenu(parameter);
      break;
    case MEK_VideoModeChoice:
      if (action == MenuPrevious)
        VideoMode_Previous();
      else
        VideoMode_Next();
      break;
    case MEK_ApplyVideoMode:
      if (!select) break;
      Config_SavePlatformSettings();
      VideoMode_Apply();
      Menus_OpenMenu(parameter);
      break;
    case MEK_KeyBindingRow:
      if (select) {
        // The old column bit is removed first, so the capture goes to the column chosen now and
        // not to that of an earlier capture.
        MenuInputFlags = (MenuInputFlags & ~MenuCapturePrimary) | MenuKeyCapture |
                         (BindingColumn == 0 ? MenuCapturePrimary : 0);
      } else {
        BindingColumn ^= 1;
      }
      break;
    case MEK_UseTheseSettings:
      if (select) UseTheseSettings();
      break;
    case MEK_DefaultSettings:
      if (select) DefaultSettings();
      break;
    case MEK_Resume:
      if (select) MenuState = 3;
      break;
    case MEK_RestartMission:
      if (!select) break;
      Log_Printf("MENU: RESTART MISSION selected");
      Kez.StateFlags |= RestartRequested;
      MenuState = 3;
      break;
    case MEK_StartCheatMode:
      // A mode, species and level that do not go together start nothing.
      if (!select || !CheatModes_SelectionValid()) break;
      Kez.Difficulty = 1;
      MenuState = 3;
      Kez.PlayerSpecies = CheatModeSpecies;
      SetLevelFromEpisodeIndex(CheatModeLevel);
      break;
    case MEK_ConfigRow:
      if (!select) break;
      // The row number doubles as the configuration index, so the page must list them in the same
      // order from row 0.
      MPConfig_LoadByIndex(CurrentMenuSelection);
      Menus_OpenMenu(parameter);
      break;
    case MEK_SaveConfig:
      if (!select) break;
      std::snprintf(CustomLevelName, sizeof CustomLevelName, "%s",
                    CustomLevels_GetBareName(NetGame.LevelNumber, NetGame.GameType));
      // An empty name saves nothing, but the page still changes.
      if (ConfigNameText[0]) MPConfig_Save(ConfigNameText);
      Menus_OpenMenu(parameter);
      break;
    case MEK_DeleteConfig:
      if (!select) break;
      MPConfig_Delete(MenuConfigIndexToDelete);
      Menus_OpenMenu(30);
      break;
    case MEK_DefaultGameSettings: Multiplayer_SetDefaultGameSettings(); break;
    case MEK_StartWithDifficulty:
      if (!select) break;
      MenuState = 3;
      // On page 44 the row number is the difficulty, so row 2 gives 2; elsewhere it is 1.
      Kez.Difficulty = CurrentMenuId == 44 ? CurrentMenuSelection : 1;
      break;
    case MEK_AddressRow:
      if (!select) break;
      AddressFile_Load(static_cast<const char*>(e->Value));
      Menus_OpenMenu(parameter);
      break;
    case MEK_DeleteProfile:
      if (!select) break;
      UserProfile_Delete(SelectedProfileIndex);
      Menus_OpenMenu(6);
      break;
    case MEK_AcceptOptions:
      if (select) AcceptOptions();
      break;
    case MEK_ResetControllerActions:
      if (select) ResetControllerActions();
      break;
    case MEK_ResetGamepadButtons:
      if (select) ResetGamepadButtons();
      break;
    case MEK_ResetCheats:
      if (!select) break;
      AllWeaponsCheat = Invincibility = DisableJetpack = 0;
      EnemySpeedOzrak = EnemySpeedMarine = EnemySpeedVorrak = 10;
      break;
    case MEK_SaveSlot:
      // Rows from NumSaveSlots on are not slots and are ignored. A valid one is only recorded as
      // pending here, and in-game the menu state changes to 3 as it does for resume.
      if (!select || CurrentMenuSelection >= NumSaveSlots) break;
      PendingSaveSlot = CurrentMenuSelection;
      if (MenuState == 1) MenuState = 3;
      break;
    case MEK_LoadSlot:
      // An empty slot cannot be chosen for loading.
      if (!select || CurrentMenuSelection >= NumSaveSlots || !SaveSlotSummary[CurrentMenuSelection].InUse) break;
      PendingLoadSlot = CurrentMenuSelection;
      if (MenuState == 1) MenuState = 3;
      break;
    case MEK_SaveAndQuit:
      if (!select) break;
      // Nothing is saved yet; the flag is set before the next page opens.
      SaveThenQuit = 1;
      Menus_OpenMenu(parameter);
      break;
    default:
      // Kinds above the last one act as links.
      if (e->Kind > MEK_SaveAndQuit && select) Menus_OpenMenu(parameter);
      break;
  }
}
