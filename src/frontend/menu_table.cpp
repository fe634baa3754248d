/*
 * Defines the fixed rows of the menu pages and MenuTable, which is indexed by menu number. A row
 * carries its kind, its text numbers and often a pointer to the variable it shows or edits, so
 * many pages work directly on live settings. Constexpr helpers derive help and choice texts from
 * the label, which keeps the tables short but ties them to the numbering of the texts. The arrays
 * are not const, because menu_lists.cpp patches rows by index, by label or by target page; moving
 * or relabelling a row can break those lookups.
 */
#include "frontend/menu_table.h"

#include "engine/decals.h"
#include "frontend/cheatmodes.h"
#include "frontend/menu_lists.h"
#include "frontend/menus.h"
#include "frontend/profiles.h"
#include "kez/gamesound.h"
#include "kez/hud.h"
#include "kez/movement.h"
#include "kez/player.h"
#include "net/mpconfig.h"
#include "net/netmsg.h"
#include "net/session_facade.h"
#include "platform/gamepad.h"
#include "platform/movie.h"
#include "platform/music.h"
#include "platform/platform_config.h"
#include "platform/render_2d.h"
#include "platform/render_batch.h"
#include "platform/sound_openal.h"
#include "platform/window.h"

namespace {

// "Game setting k" rows point at the k-th 32-bit field of the game settings;
// only the numbers that name a field compile.
template <int k>
constexpr int32_t* GameSetting();
// Expands once per entry of NET_GAME_SETTINGS and defines GameSetting<k> as the address of that
// field. A field that is not an int32_t fails to compile here, since its address does not convert
// to the return type.
#define MENU_GAME_SETTING(k, field) \
  template <>                       \
  constexpr int32_t* GameSetting<k>() { return &NetGame.field; }
NET_GAME_SETTINGS(MENU_GAME_SETTING)
#undef MENU_GAME_SETTING

// The language file's rows whose help text follows the label; a built-in
// label is always followed by its help and then its choices.
constexpr int32_t LabelsWithHelp[] = {
    452, 457, 459, 461, 463, 465, 492, 494, 496, 498,  500,  502,  504,  506,  508,  520,  523,  525, 527,
    529, 542, 545, 547, 550, 559, 630, 632, 734, 736,  738,  740,  742,  748,  751,  753,  755,  757, 773,
    775, 777, 989, 991, 993, 995, 997, 999, 1001, 1224, 1226, 1228, 1322, 1332, 1334, 1345,
};
// Below 1356, help and choices come from hand-kept lists; from 1356 on they come from arithmetic
// on the label.
constexpr bool BuiltIn(int32_t label) { return label >= 1356; }

// The switch must run first, because its labels lie above 1356 and would otherwise get label + 1.
// Label 1570 has its choices at 1571 and 1572, so its help sits at 1573. Of the ordinary cases,
// 1407 gives 1408 by arithmetic, 457 gives 458 from the list, and 973 is in neither group and
// gives 0, no help.
constexpr int32_t HelpOf(int32_t label) {
  switch (label) {
    case 1445:
    case 1446:
    case 1447: return 1448;  // the three speeds share one help
    case 1553:
    case 1554: return 1552;
    case 1570: return 1573;
    case 1628: return 0;
    default: break;
  }
  if (BuiltIn(label)) return label + 1;
  for (int32_t l : LabelsWithHelp)
    if (l == label) return label + 1;
  return 0;
}

// The first choice text of a choice row, or a number row's unit text.
constexpr int32_t ChoicesOf(uint32_t kind, int32_t label, int32_t highest) {
  // Number rows get a unit text here, whether they are editable or display rows. A label outside
  // the switch, such as 608, has no unit.
  if (kind == MEK_NumberField || kind == MEK_NumberDisplay) {
    switch (label) {
      case 604: return 605;
      case 606: return 607;
      case 609: return 610;
      case 612: return 613;
      case 614: return 615;
      default: return 0;
    }
  }
  // Relies on the order of the kinds: a choice kind must lie between MEK_OptionList and
  // MEK_CheatLevelChoice. A new one placed outside that range would get no choice texts.
  if (kind < MEK_OptionList || kind > MEK_CheatLevelChoice) return 0;
  // Exceptions to the label + 2 rule, so they must be tested before it. 1359 + 2 would be 1361,
  // the label of another option, so both use the shared pair at 1011. 1620 starts at 1623 and
  // skips 1622, which Menus_SetConnectText uses as a help text.
  switch (label) {
    case 1359:
    case 1361: return 1011;
    case 1570: return 1571;
    case 1620: return 1623;
    case 1628: return 1629;
    default: break;
  }
  // Label 1600 has its help at 1601 and so its choices from 1602.
  if (BuiltIn(label)) return label + 2;
  // A label that is not listed falls back to no and yes when its highest value is 1, so 585 shows
  // 1011 and 1012. With another highest value it gets 0, so a new option with three or more
  // choices needs a case here.
  switch (label) {
    case 467: return 468;  // the bonus modes
    case 529: return 531;  // the species, then the marine's kinds
    case 566: return 567;  // the game types
    case 616: return 617;  // the game speeds
    case 991:
    case 999: return 1003;  // low .. highest
    case 993:
    case 995:
    case 997:
    case 1001: return 1007;  // off, on
    default: return highest == 1 ? 1011 : 0;  // no, yes
  }
}

// The parameter is also handed to ChoicesOf as the highest choice. What it means depends on the
// kind: the page a link opens, the highest value of an option or slider, or the length limit of a
// text field.
constexpr MenuElement Row(uint32_t kind, int32_t label, int32_t parameter = 0, void* value = nullptr) {
  return MenuElement{kind, label, parameter, value, ChoicesOf(kind, label, parameter), nullptr, HelpOf(label), 0, 0};
}
// Loops such as the one in Menus_MarkNoCdMusic walk a page until they meet this kind, so an array
// without it would be read past its end.
constexpr MenuElement End = Row(MEK_End, 0);

// The three main-menu variants share their rows but the multiplayer and cheat-mode links.
MenuElement Menu0[] = {
    Row(MEK_Link, 452, 9),  Row(MEK_Link, 1332, 48), Row(MEK_Link, 457, 23), Row(MEK_Link, 459, 16),
    Row(MEK_Link, 461, 43), Row(MEK_Link, 494, 36),  Row(MEK_Link, 463, 6),  Row(MEK_Link, 1431, 50),
    Row(MEK_Quit, 508),     End,
};
// Menu 0 plus the cheat-mode link to page 46.
MenuElement Menu1[] = {
    Row(MEK_Link, 452, 9),  Row(MEK_Link, 1332, 48), Row(MEK_Link, 457, 23), Row(MEK_Link, 459, 16),
    Row(MEK_Link, 461, 43), Row(MEK_Link, 494, 36),  Row(MEK_Link, 463, 6),  Row(MEK_Link, 1431, 50),
    Row(MEK_Link, 465, 46), Row(MEK_Quit, 508),      End,
};
// Menu 0 without the multiplayer link to page 23.
MenuElement Menu2[] = {
    Row(MEK_Link, 452, 9),  Row(MEK_Link, 1332, 48), Row(MEK_Link, 459, 16), Row(MEK_Link, 461, 43),
    Row(MEK_Link, 494, 36), Row(MEK_Link, 463, 6),   Row(MEK_Link, 1431, 50), Row(MEK_Quit, 508),
    End,
};
// Leaves out the multiplayer link and has the cheat-mode link. A row added to one of the four
// variants must be added to the others by hand.
MenuElement Menu3[] = {
    Row(MEK_Link, 452, 9),  Row(MEK_Link, 1332, 48), Row(MEK_Link, 459, 16), Row(MEK_Link, 461, 43),
    Row(MEK_Link, 494, 36), Row(MEK_Link, 463, 6),   Row(MEK_Link, 1431, 50), Row(MEK_Link, 465, 46),
    Row(MEK_Quit, 508),     End,
};
// 1011 and 1012 are the shared no and yes texts: no links to page 0, yes quits.
MenuElement Menu4[] = {Row(MEK_Link, 1011, 0), Row(MEK_Quit, 1012), End};
// Yes is the row that saves and quits, with the save-slot page 49 as its parameter; no quits
// directly. Escape leads to page 38 instead.
MenuElement Menu5[] = {Row(MEK_SaveAndQuit, 1012, 49), Row(MEK_Quit, 1011), End};
// The highest value starts at 0 and is overwritten by Menus_CountProfiles, which addresses this
// row as element 0 of page 6. Keep it first.
MenuElement Menu6[] = {Row(MEK_ProfileChoice, 780, 0, &SelectedProfileIndex), End};
// The name field's buffer is the current profile's name, set when the page opens.
MenuElement Menu7[] = {Row(MEK_TextField, 0, UserProfileNameChars), Row(MEK_Link, 1010, 0), End};
// No returns to the profile page 6, which is also the Escape target.
MenuElement Menu8[] = {Row(MEK_Link, 1011, 6), Row(MEK_DeleteProfile, 1012), End};
// Labels and target pages are not the same numbers here: label 10 opens page 11, the Ozrak
// episodes, and label 11 opens page 10, the marine ones. Label 12 does open page 12.
MenuElement Menu9[] = {Row(MEK_PictureLink, 10, 11), Row(MEK_PictureLink, 11, 10), Row(MEK_PictureLink, 12, 12), End};
MenuElement Menu10[] = {Row(MEK_MarineEpisodeChoice, 780, 0, &MarineEpisode), End};
MenuElement Menu11[] = {Row(MEK_OzrakEpisodeChoice, 802, 0, &OzrakEpisode), End};
MenuElement Menu12[] = {Row(MEK_VorrakEpisodeChoice, 791, 0, &VorrakEpisode), End};
// Rows 1620 and 1626 edit the relay mode and host; the limit of 47 has to fit the RelayCustomHost
// buffer. Row 1628 has no variable behind it, a highest value of 0 and no help, so it just shows
// its single choice text, 1629.
MenuElement Menu13[] = {
    Row(MEK_TextField, 542, PlayerNameChars, PlayerNameText),
    Row(MEK_Link, 523, 24),
    Row(MEK_Link, 525, 18),
    Row(MEK_OptionList, 1620, 2, &RelaySettingMode),
    Row(MEK_TextField, 1626, 47, RelayCustomHost),
    Row(MEK_OptionList, 1628, 0),
    End,
};
// Pages 14 to 16 edit the same PlayerNameText as page 13 and differ in where the second row leads:
// 14 and 16 link to the settings page 24, while 15 joins a game, with the connection notice 32 as
// its parameter.
MenuElement Menu14[] = {Row(MEK_TextField, 542, PlayerNameChars, PlayerNameText), Row(MEK_Link, 527, 24), End};
MenuElement Menu15[] = {Row(MEK_TextField, 542, PlayerNameChars, PlayerNameText), Row(MEK_JoinGame, 527, 32), End};
MenuElement Menu16[] = {Row(MEK_TextField, 542, PlayerNameChars, PlayerNameText), Row(MEK_Link, 527, 24), End};
// Game type and level are stored in JoinGameTypeChoice and JoinLevelChoice, the same variables
// that page 20 shows as display rows.
MenuElement Menu17[] = {
    Row(MEK_TextField, 544, SessionNameChars, SessionNameText),
    Row(MEK_OptionList, 529, 2, &CharacterChoice),
    Row(MEK_OptionList, 566, 3, &JoinGameTypeChoice),
    Row(MEK_OptionList, 565, 13, &JoinLevelChoice),
    Row(MEK_HostGame, 520, 0),
    End,
};
MenuElement Menu18[] = {Row(MEK_Link, 545, 19), Row(MEK_Link, 547, 21), End};
// The character can still be chosen here, while session name, game type and level use display
// kinds. It shares its variables with page 17, so a value set there appears here.
MenuElement Menu20[] = {
    Row(MEK_TextDisplay, 544, SessionNameChars, SessionNameText),
    Row(MEK_OptionList, 529, 2, &CharacterChoice),
    Row(MEK_OptionDisplay, 566, 1, &JoinGameTypeChoice),
    Row(MEK_OptionDisplay, 565, 13, &JoinLevelChoice),
    Row(MEK_StartNetworkGame, 520, 0),
    End,
};
// The link to page 22 must stay at index 3. Menus_BuildAddressList saves that element and swaps it
// with an end row when no address is stored, which would cut off a different row if the order
// changed.
MenuElement Menu21[] = {
    Row(MEK_TextField, 549, 15, JoinAddressText),
    Row(MEK_TextField, 1224, AddressNameChars, AddressNameText),
    Row(MEK_Link, 559, 19),
    Row(MEK_Link, 550, 22),
    End,
};
// The number in GameSetting is the field's number, not its place in the list: label 574 uses field
// 21 and 573 uses 22, and fields 43 and 44 stand between 37 and 38. Check the number against
// NET_GAME_SETTINGS when adding or moving a row, because a wrong but existing one still compiles.
MenuElement Menu24[] = {
    Row(MEK_DefaultGameSettings, 755),
    Row(MEK_Link, 632, 30),
    Row(MEK_Link, 630, 29),
    Row(MEK_Link, 520, 27),
    Row(MEK_TextField, 544, 10, SessionNameText),
    Row(MEK_OptionList, 566, 5, GameSetting<0>()),
    Row(MEK_LevelChoice, 565, 0, GameSetting<1>()),
    Row(MEK_OptionList, 616, 3, GameSetting<57>()),
    Row(MEK_NumberField, 604, 1000000, GameSetting<2>()),
    Row(MEK_NumberField, 606, 255, GameSetting<3>()),
    Row(MEK_NumberField, 608, 255, GameSetting<4>()),
    Row(MEK_NumberField, 574, 8, GameSetting<21>()),
    Row(MEK_NumberField, 573, 8, GameSetting<22>()),
    Row(MEK_NumberField, 575, 8, GameSetting<23>()),
    Row(MEK_NumberField, 576, 8, GameSetting<24>()),
    Row(MEK_NumberField, 577, 8, GameSetting<25>()),
    Row(MEK_NumberField, 578, 8, GameSetting<26>()),
    Row(MEK_NumberField, 579, 8, GameSetting<27>()),
    Row(MEK_NumberField, 580, 8, GameSetting<28>()),
    Row(MEK_NumberField, 581, 8, GameSetting<29>()),
    Row(MEK_NumberField, 582, 8, GameSetting<30>()),
    Row(MEK_NumberField, 583, 8, GameSetting<31>()),
    Row(MEK_NumberField, 584, 8, GameSetting<32>()),
    Row(MEK_OptionList, 585, 1, GameSetting<33>()),
    Row(MEK_OptionList, 586, 1, GameSetting<34>()),
    Row(MEK_OptionList, 587, 1, GameSetting<35>()),
    Row(MEK_OptionList, 588, 1, GameSetting<36>()),
    Row(MEK_OptionList, 589, 1, GameSetting<37>()),
    Row(MEK_OptionList, 590, 1, GameSetting<43>()),
    Row(MEK_OptionList, 591, 1, GameSetting<44>()),
    Row(MEK_OptionList, 592, 1, GameSetting<38>()),
    Row(MEK_OptionList, 593, 1, GameSetting<39>()),
    Row(MEK_OptionList, 594, 1, GameSetting<40>()),
    Row(MEK_OptionList, 595, 1, GameSetting<41>()),
    Row(MEK_OptionList, 596, 1, GameSetting<42>()),
    Row(MEK_OptionList, 597, 1, GameSetting<10>()),
    Row(MEK_OptionList, 598, 1, GameSetting<11>()),
    Row(MEK_NumberField, 599, 255, GameSetting<9>()),
    Row(MEK_NumberField, 600, 255, GameSetting<8>()),
    Row(MEK_NumberField, 601, 255, GameSetting<6>()),
    Row(MEK_NumberField, 602, 255, GameSetting<7>()),
    Row(MEK_NumberField, 634, 255, GameSetting<12>()),
    Row(MEK_NumberField, 635, 255, GameSetting<13>()),
    Row(MEK_NumberField, 636, 255, GameSetting<14>()),
    Row(MEK_NumberField, 609, 255, GameSetting<45>()),
    Row(MEK_OptionList, 611, 1, GameSetting<46>()),
    Row(MEK_NumberField, 612, 1000000, GameSetting<50>()),
    Row(MEK_NumberField, 614, 255, GameSetting<51>()),
    Row(MEK_OptionList, 621, 1, GameSetting<58>()),
    Row(MEK_OptionList, 622, 1, GameSetting<59>()),
    Row(MEK_OptionList, 623, 1, GameSetting<60>()),
    Row(MEK_OptionList, 624, 1, GameSetting<61>()),
    Row(MEK_OptionList, 625, 1, GameSetting<62>()),
    End,
};
// Shows the settings of page 24 in the same order through display kinds, pointing at the same
// fields. A setting added to one page has to be added to the other by hand, with the same label,
// highest value and field number. The start link leads to page 28 instead of 27.
MenuElement Menu25[] = {
    Row(MEK_Link, 520, 28),
    Row(MEK_TextDisplay, 544, 10, SessionNameText),
    Row(MEK_OptionDisplay, 566, 5, GameSetting<0>()),
    Row(MEK_LevelDisplay, 565, 0, GameSetting<1>()),
    Row(MEK_OptionDisplay, 616, 3, GameSetting<57>()),
    Row(MEK_NumberDisplay, 604, 1000000, GameSetting<2>()),
    Row(MEK_NumberDisplay, 606, 255, GameSetting<3>()),
    Row(MEK_NumberDisplay, 608, 255, GameSetting<4>()),
    Row(MEK_NumberDisplay, 574, 8, GameSetting<21>()),
    Row(MEK_NumberDisplay, 573, 8, GameSetting<22>()),
    Row(MEK_NumberDisplay, 575, 8, GameSetting<23>()),
    Row(MEK_NumberDisplay, 576, 8, GameSetting<24>()),
    Row(MEK_NumberDisplay, 577, 8, GameSetting<25>()),
    Row(MEK_NumberDisplay, 578, 8, GameSetting<26>()),
    Row(MEK_NumberDisplay, 579, 8, GameSetting<27>()),
    Row(MEK_NumberDisplay, 580, 8, GameSetting<28>()),
    Row(MEK_NumberDisplay, 581, 8, GameSetting<29>()),
    Row(MEK_NumberDisplay, 582, 8, GameSetting<30>()),
    Row(MEK_NumberDisplay, 583, 8, GameSetting<31>()),
    Row(MEK_NumberDisplay, 584, 8, GameSetting<32>()),
    Row(MEK_OptionDisplay, 585, 1, GameSetting<33>()),
    Row(MEK_OptionDisplay, 586, 1, GameSetting<34>()),
    Row(MEK_OptionDisplay, 587, 1, GameSetting<35>()),
    Row(MEK_OptionDisplay, 588, 1, GameSetting<36>()),
    Row(MEK_OptionDisplay, 589, 1, GameSetting<37>()),
    Row(MEK_OptionDisplay, 590, 1, GameSetting<43>()),
    Row(MEK_OptionDisplay, 591, 1, GameSetting<44>()),
    Row(MEK_OptionDisplay, 592, 1, GameSetting<38>()),
    Row(MEK_OptionDisplay, 593, 1, GameSetting<39>()),
    Row(MEK_OptionDisplay, 594, 1, GameSetting<40>()),
    Row(MEK_OptionDisplay, 595, 1, GameSetting<41>()),
    Row(MEK_OptionDisplay, 596, 1, GameSetting<42>()),
    Row(MEK_OptionDisplay, 597, 1, GameSetting<10>()),
    Row(MEK_OptionDisplay, 598, 1, GameSetting<11>()),
    Row(MEK_NumberDisplay, 599, 255, GameSetting<9>()),
    Row(MEK_NumberDisplay, 600, 255, GameSetting<8>()),
    Row(MEK_NumberDisplay, 601, 255, GameSetting<6>()),
    Row(MEK_NumberDisplay, 602, 255, GameSetting<7>()),
    Row(MEK_NumberDisplay, 634, 255, GameSetting<12>()),
    Row(MEK_NumberDisplay, 635, 255, GameSetting<13>()),
    Row(MEK_NumberDisplay, 636, 255, GameSetting<14>()),
    Row(MEK_NumberDisplay, 609, 255, GameSetting<45>()),
    Row(MEK_OptionDisplay, 611, 1, GameSetting<46>()),
    Row(MEK_NumberDisplay, 612, 1000000, GameSetting<50>()),
    Row(MEK_NumberDisplay, 614, 255, GameSetting<51>()),
    Row(MEK_OptionDisplay, 621, 1, GameSetting<58>()),
    Row(MEK_OptionDisplay, 622, 1, GameSetting<59>()),
    Row(MEK_OptionDisplay, 623, 1, GameSetting<60>()),
    Row(MEK_OptionDisplay, 624, 1, GameSetting<61>()),
    Row(MEK_OptionDisplay, 625, 1, GameSetting<62>()),
    End,
};
// A shorter form of page 24 over the same NetGame fields, so an edit here is also seen there. It
// leaves out the session name, the game type, the number rows 573 to 584 and 600 to 602, and the
// options 597, 598, 611 and 622.
MenuElement Menu26[] = {
    Row(MEK_DefaultGameSettings, 755),
    Row(MEK_Link, 632, 30),
    Row(MEK_Link, 630, 29),
    Row(MEK_Link, 520, 27),
    Row(MEK_LevelChoice, 565, 0, GameSetting<1>()),
    Row(MEK_OptionList, 616, 3, GameSetting<57>()),
    Row(MEK_NumberField, 604, 1000000, GameSetting<2>()),
    Row(MEK_NumberField, 606, 255, GameSetting<3>()),
    Row(MEK_NumberField, 608, 255, GameSetting<4>()),
    Row(MEK_OptionList, 585, 1, GameSetting<33>()),
    Row(MEK_OptionList, 586, 1, GameSetting<34>()),
    Row(MEK_OptionList, 587, 1, GameSetting<35>()),
    Row(MEK_OptionList, 588, 1, GameSetting<36>()),
    Row(MEK_OptionList, 589, 1, GameSetting<37>()),
    Row(MEK_OptionList, 590, 1, GameSetting<43>()),
    Row(MEK_OptionList, 591, 1, GameSetting<44>()),
    Row(MEK_OptionList, 592, 1, GameSetting<38>()),
    Row(MEK_OptionList, 593, 1, GameSetting<39>()),
    Row(MEK_OptionList, 594, 1, GameSetting<40>()),
    Row(MEK_OptionList, 595, 1, GameSetting<41>()),
    Row(MEK_OptionList, 596, 1, GameSetting<42>()),
    Row(MEK_NumberField, 599, 255, GameSetting<9>()),
    Row(MEK_NumberField, 634, 255, GameSetting<12>()),
    Row(MEK_NumberField, 635, 255, GameSetting<13>()),
    Row(MEK_NumberField, 636, 255, GameSetting<14>()),
    Row(MEK_NumberField, 609, 255, GameSetting<45>()),
    Row(MEK_NumberField, 612, 1000000, GameSetting<50>()),
    Row(MEK_NumberField, 614, 255, GameSetting<51>()),
    Row(MEK_OptionList, 621, 1, GameSetting<58>()),
    Row(MEK_OptionList, 623, 1, GameSetting<60>()),
    Row(MEK_OptionList, 624, 1, GameSetting<61>()),
    Row(MEK_OptionList, 625, 1, GameSetting<62>()),
    End,
};
// Pages 27 and 28 offer the same character choice and differ in the action after it: 27 hosts the
// game, 28 starts it as a network game.
MenuElement Menu27[] = {Row(MEK_CharacterRow, 529, 10, &CharacterChoice), Row(MEK_HostGame, 520, 0), End};
MenuElement Menu28[] = {Row(MEK_CharacterRow, 529, 10, &CharacterChoice), Row(MEK_StartNetworkGame, 520, 0), End};
MenuElement Menu29[] = {
    Row(MEK_TextField, 1224, ConfigNameChars, ConfigNameText),
    Row(MEK_DescriptionField, 1226, ConfigDescriptionChars, ConfigDescriptionText),
    Row(MEK_SaveConfig, 1228, 24),
    End,
};
// Yes deletes the configuration; no links to the settings page 24.
MenuElement Menu31[] = {Row(MEK_Link, 1011, 24), Row(MEK_DeleteConfig, 1012), End};
// Sets up just the shape of the page. Menus_SetConnectText rewrites element 0 with its kind,
// highest value, strings and help, so this must remain the first row.
MenuElement Menu32[] = {Row(MEK_OptionDisplay, 0, 1, &ConnectStage), End};
// The index into WorkingControlSettings does not follow the row order: the rows use entries 2, 1,
// 3, 0, 4 and 5. When moving a row, move its index with it.
MenuElement Menu33[] = {
    Row(MEK_OptionList, 740, 1, &WorkingControlSettings[2]), Row(MEK_Slider, 738, 192, &WorkingControlSettings[1]),
    Row(MEK_OptionList, 742, 1, &WorkingControlSettings[3]), Row(MEK_Slider, 736, 192, &WorkingControlSettings[0]),
    Row(MEK_OptionList, 748, 1, &WorkingControlSettings[4]), Row(MEK_OptionList, 751, 1, &WorkingControlSettings[5]),
    Row(MEK_DefaultSettings, 755),                            Row(MEK_UseTheseSettings, 753),
    End,
};
// The options page reached from the in-game menus. The slider 1322 is looked up by label and kind
// in Menus_MarkNoCdMusic, so it may move within the page but must keep both.
MenuElement Menu35[] = {
    Row(MEK_Slider, 506, 255, &BrightnessLevel),     Row(MEK_Slider, 498, 127, &SoundVolume),
    Row(MEK_Slider, 496, 128, &MovieVolume),         Row(MEK_Slider, 1322, 127, &MusicVolume),
    Row(MEK_OptionList, 1630, 3, &ReverbMode),       Row(MEK_OptionList, 500, 1, &LevelVideoScreensOption),
    Row(MEK_OptionList, 1576, 4, &MessageTextSize),  Row(MEK_OptionList, 1583, 2, &MessageTimeout),
    Row(MEK_OptionList, 1359, 1, &ShowCrosshair),    Row(MEK_OptionList, 1361, 1, &ShowFps),
    Row(MEK_Link, 989, 47),                          Row(MEK_AcceptOptions, 504),
    End,
};
// The options page reached from the main menus. It shares most variables with page 35, so a change
// on one shows on the other. It has the video-mode link and the rows for intro movies and
// background video, which page 35 lacks, and has no brightness slider.
MenuElement Menu36[] = {
    Row(MEK_Link, 492, 37),
    Row(MEK_Slider, 498, 127, &SoundVolume),
    Row(MEK_Slider, 496, 128, &MovieVolume),
    Row(MEK_Slider, 1322, 127, &MusicVolume),
    Row(MEK_OptionList, 1630, 3, &ReverbMode),
    Row(MEK_OptionList, 500, 1, &LevelVideoScreensOption),
    Row(MEK_OptionList, 502, 1, &IntroMovies),
    Row(MEK_OptionList, 1588, 1, &MenuBackgroundVideo),
    Row(MEK_OptionList, 1576, 4, &MessageTextSize),
    Row(MEK_OptionList, 1583, 2, &MessageTimeout),
    Row(MEK_OptionList, 1359, 1, &ShowCrosshair),
    Row(MEK_OptionList, 1361, 1, &ShowFps),
    Row(MEK_Link, 989, 47),
    Row(MEK_AcceptOptions, 504),
    End,
};
// The choice row has no variable and no highest value in this table. The apply row carries page
// 36, the same page Escape leads to.
MenuElement Menu37[] = {Row(MEK_VideoModeChoice, 492), Row(MEK_ApplyVideoMode, 504, 36), End};
// Menus_SetSpeciesControllerRow rewrites the link 777 for the player's species. It changes the
// first link whose target is 40 to 42, so a second link into that range on this page would not
// follow the species.
MenuElement Menu38[] = {
    Row(MEK_Resume, 972),       Row(MEK_Link, 1334, 49), Row(MEK_Link, 1332, 48), Row(MEK_RestartMission, 973),
    Row(MEK_Link, 734, 33),     Row(MEK_Link, 757, 34),  Row(MEK_Link, 777, 40),  Row(MEK_Link, 494, 35),
    Row(MEK_Link, 974, 5),      End,
};
// Has no load, save or restart rows, and label 974 quits directly, where page 38 sends it through
// the question on page 5. Its link 777 is rewritten in the same way as on page 38.
MenuElement Menu39[] = {
    Row(MEK_Resume, 972),   Row(MEK_Link, 734, 33), Row(MEK_Link, 757, 34), Row(MEK_Link, 777, 40),
    Row(MEK_Link, 494, 35), Row(MEK_Quit, 974),     End,
};
// Lists the key pages of the three species together, so it needs no rewriting. The pairs 777 and
// 40, 773 and 41, and 775 and 42 must agree with the labels in Menus_SetSpeciesControllerRow.
MenuElement Menu43[] = {
    Row(MEK_Link, 734, 33), Row(MEK_Link, 757, 34), Row(MEK_Link, 775, 42),
    Row(MEK_Link, 777, 40), Row(MEK_Link, 773, 41), End,
};
// The three rows share kind, parameter and value, so label and position are what tells the
// difficulties apart. Keep their order.
MenuElement Menu44[] = {
    Row(MEK_StartWithDifficulty, 976), Row(MEK_StartWithDifficulty, 977), Row(MEK_StartWithDifficulty, 978), End,
};
// Uses the same kind as page 44 but offers a single start row.
MenuElement Menu45[] = {Row(MEK_StartWithDifficulty, 520), End};
// The mode texts start at 468 and the species texts at 531, both from the label cases in
// ChoicesOf, so these labels cannot be changed without changing that switch.
MenuElement Menu46[] = {
    Row(MEK_CheatModeChoice, 467, 20, &ActiveCheatMode),
    Row(MEK_CheatSpeciesChoice, 529, 2, &CheatModeSpecies),
    Row(MEK_CheatLevelChoice, 565, 31, &CheatModeLevel),
    Row(MEK_StartCheatMode, 520),
    End,
};
// From 1371 on the texts are packed without gaps: 1371 has its help at 1372 and three choices at
// 1373 to 1375, and 1376 is the next option's label. Raising a highest value here would therefore
// run into the following label. The older labels 991 and 999 share the four texts from 1003, and
// the ones with a highest value of 1 share off and on at 1007.
MenuElement Menu47[] = {
    Row(MEK_OptionList, 991, 3, &DetailLevels.Decals),
    Row(MEK_OptionList, 993, 1, &DetailLevels.Glows),
    Row(MEK_OptionList, 995, 1, &DetailLevels.SectionDecals),
    Row(MEK_OptionList, 997, 1, &DetailLevels.ExplosionContact),
    Row(MEK_OptionList, 999, 3, &DetailLevels.Models),
    Row(MEK_OptionList, 1001, 1, &DetailLevels.Effects),
    Row(MEK_OptionList, 1371, 2, &AntiAliasing),
    Row(MEK_OptionList, 1376, 4, &AnisotropicFilteringOption),
    Row(MEK_OptionList, 1383, 2, &TextureFilteringOption),
    Row(MEK_OptionList, 1388, 1, &NpotTextureMipmapsOption),
    Row(MEK_AcceptOptions, 504),
    End,
};
// The eight rows are identical, so a slot can be told from another just by its position in the
// page.
MenuElement Menu48[] = {
    Row(MEK_LoadSlot, 0), Row(MEK_LoadSlot, 0), Row(MEK_LoadSlot, 0), Row(MEK_LoadSlot, 0),
    Row(MEK_LoadSlot, 0), Row(MEK_LoadSlot, 0), Row(MEK_LoadSlot, 0), Row(MEK_LoadSlot, 0), End,
};
// Mirrors page 48 with the save kind. Keep the same number and order of rows, so that a position
// stands for the same slot on both pages.
MenuElement Menu49[] = {
    Row(MEK_SaveSlot, 0), Row(MEK_SaveSlot, 0), Row(MEK_SaveSlot, 0), Row(MEK_SaveSlot, 0),
    Row(MEK_SaveSlot, 0), Row(MEK_SaveSlot, 0), Row(MEK_SaveSlot, 0), Row(MEK_SaveSlot, 0), End,
};
// The speed labels do not follow the species numbering: 1445 is Ozrak, 1446 marine and 1447
// Vorrak.
MenuElement Menu50[] = {
    Row(MEK_OptionList, 1433, 1, &AllWeaponsCheat), Row(MEK_OptionList, 1437, 1, &Invincibility),
    Row(MEK_Slider, 1445, 10, &EnemySpeedOzrak),    Row(MEK_Slider, 1446, 10, &EnemySpeedMarine),
    Row(MEK_Slider, 1447, 10, &EnemySpeedVorrak),   Row(MEK_ResetCheats, 1568),
    Row(MEK_AcceptOptions, 504),                    Row(MEK_OptionList, 1470, 0),
    End,
};

// Controller-action and gamepad-button rows of one action.
// Their choices are the binding texts of the code.
constexpr MenuElement Binding(int32_t label, int32_t highest, int32_t* entry, int32_t choices) {
  // Fills the element directly because Row would derive the wrong texts: label 1477 would get help
  // 1478, which is another action's label. Binding rows share help 1555, except 1559, which has
  // its own at 1560.
  return MenuElement{MEK_OptionList, label, highest, entry, choices, nullptr, label == 1559 ? 1560 : 1555, 0, 0};
}
// Points straight at the table entry. Menus_StepBindingChoice answers 0 for a pointer outside its
// table, so the row must not use a copy. Codes go up to 18, with texts from 1506.
constexpr MenuElement Action(int32_t label, int species, int action) {
  return Binding(label, 18, &ControllerActionBindings[species][action], 1506);
}
// Same scheme for the gamepad table, with codes up to 24 and texts from 1526. The two tables do
// not number their actions alike: label 1563 is action 11 in the controller table but 12 in this
// one.
constexpr MenuElement Button(int32_t label, int species, int action) {
  return Binding(label, 24, &GamepadBindings[species][action], 1526);
}

// Bindings of species 0, actions 0 to 11 in order. The reset and accept rows go through Row, so
// they get their help from the label.
MenuElement Menu52[] = {
    Action(1477, 0, 0), Action(1478, 0, 1), Action(1479, 0, 2),  Action(1480, 0, 3), Action(1481, 0, 4),
    Action(1567, 0, 5), Action(1483, 0, 6), Action(1484, 0, 7),  Action(1486, 0, 8), Action(1487, 0, 9),
    Action(1488, 0, 10), Action(1563, 0, 11), Row(MEK_ResetControllerActions, 1504), Row(MEK_AcceptOptions, 504),
    End,
};
// Labels 1482 and 1559 both edit action 5, so rebinding through one row also changes what the
// other shows.
MenuElement Menu53[] = {
    Action(1477, 1, 0), Action(1478, 1, 1), Action(1479, 1, 2), Action(1480, 1, 3),  Action(1481, 1, 4),
    Action(1482, 1, 5), Action(1559, 1, 5), Action(1483, 1, 6), Action(1485, 1, 7),  Action(1561, 1, 8),
    Action(1487, 1, 9), Action(1488, 1, 10), Action(1563, 1, 11), Row(MEK_ResetControllerActions, 1504),
    Row(MEK_AcceptOptions, 504), End,
};
// Action 12 stands between actions 2 and 3, so the row position does not give the action number.
// The option 1616 after it is an ordinary choice on ClimbingHold, not a binding, and takes its
// texts from 1618.
MenuElement Menu54[] = {
    Action(1564, 2, 0), Action(1565, 2, 1), Action(1479, 2, 2), Action(1614, 2, 12),
    Row(MEK_OptionList, 1616, 1, &ClimbingHold), Action(1480, 2, 3), Action(1481, 2, 4), Action(1566, 2, 5),
    Action(1483, 2, 6), Row(MEK_ResetControllerActions, 1504), Row(MEK_AcceptOptions, 504), End,
};
// Gamepad rows for species 2 cover actions 0 to 6; the controller page's action 12 and
// ClimbingHold have no row here.
MenuElement Menu55[] = {
    Button(1564, 2, 0), Button(1565, 2, 1), Button(1479, 2, 2), Button(1480, 2, 3), Button(1481, 2, 4),
    Button(1566, 2, 5), Button(1483, 2, 6), Row(MEK_ResetGamepadButtons, 1504), Row(MEK_AcceptOptions, 504), End,
};
// Jumps from action 10 to 12. Action 11 has a row on the species 1 page alone, under label 1562.
MenuElement Menu56[] = {
    Button(1477, 0, 0), Button(1478, 0, 1), Button(1479, 0, 2),  Button(1480, 0, 3),  Button(1481, 0, 4),
    Button(1567, 0, 5), Button(1483, 0, 6), Button(1484, 0, 7),  Button(1486, 0, 8),  Button(1487, 0, 9),
    Button(1488, 0, 10), Button(1563, 0, 12), Row(MEK_ResetGamepadButtons, 1504), Row(MEK_AcceptOptions, 504),
    End,
};
// As on page 53, labels 1482 and 1559 share action 5. Action 12 comes before 11 here, so take the
// numbers from the Button calls and not from the order.
MenuElement Menu57[] = {
    Button(1477, 1, 0), Button(1478, 1, 1), Button(1479, 1, 2),  Button(1480, 1, 3),   Button(1481, 1, 4),
    Button(1482, 1, 5), Button(1559, 1, 5), Button(1483, 1, 6),  Button(1485, 1, 7),   Button(1561, 1, 8),
    Button(1487, 1, 9), Button(1488, 1, 10), Button(1563, 1, 12), Button(1562, 1, 11),
    Row(MEK_ResetGamepadButtons, 1504), Row(MEK_AcceptOptions, 504), End,
};

}  // namespace

// Pages whose rows are built when they open point at the run-time lists.
MenuDescriptor MenuTable[NumMenus] = {
    {1, 451, Menu0, 0},      {1, 451, Menu1, 1},
    {1, 451, Menu2, 2},      {1, 451, Menu3, 3},
    {1, 518, Menu4, 0},      {0, 1430, Menu5, 38},
    {1, 510, Menu6, 6},      {1, 512, Menu7, 6},
    {1, 514, Menu8, 6},      {1, 452, Menu9, 0},
    {1, 519, Menu10, 9},     {1, 519, Menu11, 9},
    {1, 519, Menu12, 9},     {1, 457, Menu13, 23},
    {1, 457, Menu14, 0},     {1, 457, Menu15, 0},
    {1, 459, Menu16, 0},     {1, 523, Menu17, 13},
    {1, 525, Menu18, 13},    {1, 561, SessionRowElements, 18},
    {1, 525, Menu20, 18},    {1, 547, Menu21, 18},
    {1, 550, nullptr, 21},   {1, 457, ConnectionTypeElements, 0},
    {0, 629, Menu24, 13},    {0, 629, Menu25, 13},
    {0, 459, Menu26, 16},    {1, 523, Menu27, 24},
    {1, 525, Menu28, 25},    {1, 630, Menu29, 24},
    {1, 632, nullptr, 24},   {1, 1329, Menu31, 30},
    {1, 1300, Menu32, 32},   {0, 734, Menu33, 43},
    {0, 757, JoystickRowElements, 43}, {0, 494, Menu35, 38},
    {0, 494, Menu36, 0},     {1, 492, Menu37, 36},
    {0, 0, Menu38, 38},      {0, 0, Menu39, 39},
    {0, 777, KeyBindingElements, 43}, {0, 773, KeyBindingElements, 43},
    {0, 775, KeyBindingElements, 43}, {1, 461, Menu43, 0},
    {1, 1009, Menu44, 0},    {1, 1009, Menu45, 0},
    {1, 465, Menu46, 0},     {0, 989, Menu47, 36},
    {0, 1332, Menu48, 0},    {0, 1334, Menu49, 0},
    {0, 1431, Menu50, 0},    {0, 1472, VrControlElements, 43},
    {0, 1474, Menu52, 43},   {0, 1475, Menu53, 43},
    {0, 1476, Menu54, 43},   {0, 1556, Menu55, 34},
    {0, 1557, Menu56, 34},   {0, 1558, Menu57, 34},
    {0, 1608, VrComfortElements, 43},
};

// Gives menu_lists.cpp the label rules of the file-local Row, so options built at run time get the
// same help and choice texts as the fixed ones.
MenuElement MenuTable_Row(uint32_t kind, int32_t label, int32_t parameter, void* value) {
  return Row(kind, label, parameter, value);
}
