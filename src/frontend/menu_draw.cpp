/*
 * Draws the menu pages, both in-game and in the front end, from the current menu's elements and
 * selection. Menus_DrawCurrentPage picks a page routine by menu id; the routine places the rows
 * and passes them to Menus_DrawElement, which chooses a drawing by kind, while the episode and
 * profile lists and the save slots draw their entries themselves. MenuState and CurrentMenuBigFont
 * decide the font. Drawing also changes state: fades and list scrolling advance by the frame time,
 * and a text field being edited stores the room it has left in TextFieldRoom, so a page is meant
 * to be drawn once a frame.
 */
#include "frontend/menu_draw.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "frontend/menu_elements.h"
#include "frontend/menu_table.h"
#include "frontend/menus.h"
#include "frontend/profiles.h"
#include "frontend/saveslots.h"
#include "frontend/texts.h"
#include "kez/bindings.h"
#include "kez/gameflow.h"
#include "kez/player.h"
#include "kez/win95/levelnames.h"
#include "net/mpconfig.h"
#include "net/netmsg.h"
#include "platform/frametimer.h"
#include "platform/gamepad.h"
#include "platform/menu_surface.h"
#include "platform/render_2d.h"
#include "platform/videomodes.h"
#include "platform/window.h"
#include "win95/trig_tables.h"

// Pointers only, no copies: whatever a line points to must outlive the drawing.
// Menus_DescribeMultiplayerGame therefore points them at static buffers.
const char* EpisodeDescription[5] = {"", "", "", "", ""};
char SummaryLines[3][SummaryLineChars];
// Indexed by list entry, not by menu row, and shared by the episode and profile lists.
Fixed MenuListBrightness[MaxListEntries];

namespace {

// Brightness is 16.16 fixed point: 0x10000 is full, 0x4000 a quarter and 5461 about a twelfth.
constexpr Fixed Full = 0x10000;
constexpr Fixed Dim = 0x4000;
constexpr Fixed HiddenRow = 5461;

bool InGame() { return MenuState == 1; }
// Falls back to 640x480 while no screen size is set, so that the layout never works with a width
// or height of 0.
int ScreenW() { return ScreenGeometry.Width > 0 ? ScreenGeometry.Width : 640; }
int ScreenH() { return ScreenGeometry.Height > 0 ? ScreenGeometry.Height : 480; }

// Moves the brightness toward the target by at most twice the frame time and stops exactly on it.
// From Dim to Full is 0xC000, so it takes frame times adding up to 0x6000.
void Home(Fixed* brightness, Fixed target) {
  const Fixed step = 2 * UnscaledFrameTime;
  if (*brightness < target)
    *brightness = *brightness + step > target ? target : *brightness + step;
  else if (*brightness > target)
    *brightness = *brightness - step < target ? target : *brightness - step;
}

Fixed RowTarget(const MenuElement* e, int row) {
  // These three labels stay dim even when selected, and the test comes before the hidden one, so
  // they do not fade further either. A hidden row stays nearly dark even when selected.
  if (e->Label == 1470 || e->Label == 1559 || e->Label == 1628) return Dim;
  if (Menus_ElementHidden(e)) return HiddenRow;
  return row == CurrentMenuSelection ? Full : Dim;
}

// The small font in-game, the large menu font in the front end.
int DrawSmall(const char* text, int x, int y, Fixed brightness, int align, bool highlight) {
  // A highlighted text ignores the brightness passed in and is drawn at Full, so it does not fade
  // with its row.
  if (InGame()) {
    return highlight ? Hardware_RenderSmallMenuText_Coloured(text, x, y, Full, align, Full, 0, 0)
                     : Hardware_RenderSmallMenuText(text, x, y, brightness, align);
  }
  return highlight ? MenuGfx_DrawLargeFontTextAlignedColoured(text, x, y, Full, align, Full, 0, 0)
                   : MenuGfx_DrawLargeFontTextAligned(text, x, y, brightness, align);
}

void DrawTitle(int y) {
  const int title = MenuTable[CurrentMenuId].Title;
  if (!title) return;
  if (CurrentMenuBigFont)
    MenuGfx_DrawIntroFontText(Text_Get(title), ScreenW() / 2, y, Full, MenuAlign_Centre);
  else
    DrawSmall(Text_Get(title), ScreenW() / 2, y, Full, MenuAlign_Centre, false);
}

void Rect(int x0, int y0, int x1, int y1, int r, int g, int b) {
  if (InGame())
    Render_MenuRect(x0, y0, x1, y1, r, g, b);
  else
    MenuGfx_TintRect(x0, y0, x1, y1, r, g, b);
}

// The edit cursor's pulse: sin squared of the elapsed time.
Fixed CursorBrightness() {
  // The mask wraps the time to a table index of 0 to 4095. Squaring keeps the brightness from
  // going negative, and needs 64 bits because 0x10000 squared does not fit in 32.
  const int64_t s = SineTable[ElapsedTimeUnits & 4095];
  return static_cast<Fixed>((s * s) >> 16);
}

// Draws the cursor (or the capture mark) at x; answers its right end.
int DrawCursor(const char* mark, int x, int y) {
  Menus_DrawTextInFont(mark, x, y, CursorBrightness(), MenuAlign_Left, 0);
  return x + Menus_TextWidth(mark);
}

// A label and its value on either side of the centre.
void TwoPart(const char* label, const char* value, int y, Fixed brightness, bool highlight) {
  // Leaves 18 pixels between the parts: at a width of 640 the label ends at 311 and the value
  // starts at 329.
  const int w = ScreenW();
  Menus_DrawTextInFont(label, w / 2 - 9, y, brightness, MenuAlign_Right, 0);
  Menus_DrawTextInFont(value, w / 2 + 9, y, brightness, MenuAlign_Left, highlight);
}

// A binding row's Value points straight into a binding table, so the address alone tells which
// table it belongs to and which entry it is.
bool IsBindingEntry(const void* value, const int32_t* table, int entries) {
  const int32_t* p = static_cast<const int32_t*>(value);
  return p >= table && p < table + entries;
}

constexpr int BindingEntries = GamepadSpecies * GamepadActions;

// Finds the default at the same flat offset in the matching default table, so a table and its
// defaults must keep the same shape. Null when the value lies in neither table.
const int32_t* DefaultOf(const int32_t* entry) {
  const int32_t* actions = &ControllerActionBindings[0][0];
  const int32_t* buttons = &GamepadBindings[0][0];
  if (IsBindingEntry(entry, actions, BindingEntries)) return &DefaultControllerActionBindings[0][0] + (entry - actions);
  if (IsBindingEntry(entry, buttons, BindingEntries)) return &DefaultGamepadBindings[0][0] + (entry - buttons);
  return nullptr;
}

}  // namespace

// Works in three stages: level rows take their text from ChoiceStrings, ordinary choices use text
// id Choices plus the value, and binding rows split the value into a code and a long-press bit.
// Only a binding can set the highlight.
void Menus_ChoiceValueText(const MenuElement* e, char* out, size_t size, bool* highlight) {
  *highlight = false;
  out[0] = 0;
  const int32_t* value = static_cast<const int32_t*>(e->Value);
  const int v = value ? *value : 0;
  if (e->Kind == MEK_LevelChoice || e->Kind == MEK_LevelDisplay) {
    // Parameter is the last valid index, not a count. A value outside the range, or a missing
    // string, leaves the text empty.
    if (e->ChoiceStrings && v >= 0 && v <= e->Parameter && e->ChoiceStrings[v])
      std::snprintf(out, size, "%s", e->ChoiceStrings[v]);
    return;
  }
  const int32_t* actions = &ControllerActionBindings[0][0];
  const bool actionRow = value && IsBindingEntry(value, actions, BindingEntries);
  const bool bindingRow = actionRow || (value && IsBindingEntry(value, &GamepadBindings[0][0], BindingEntries));
  if (!bindingRow) {
    std::snprintf(out, size, "%s", Text_Get(e->Choices + v));
    // The mouse options and the stick's inversion name their default.
    const int32_t* control = static_cast<const int32_t*>(e->Value);
    // -1 means that no default is known. Only working settings 2 to 5 and InvertStickY get one
    // here.
    int32_t def = -1;
    if (control >= &WorkingControlSettings[2] && control <= &WorkingControlSettings[5])
      def = ControlSettingsDefaults[control - WorkingControlSettings];
    if (control == &InvertStickY) def = 0;
    if (def >= 0 && v == def) {
      // The text is copied first because snprintf must not read from the buffer it is writing.
      char base[128];
      std::snprintf(base, sizeof base, "%s", out);
      std::snprintf(out, size, "%s (Default)", base);
    }
    return;
  }
  // Bit 0x40 marks a long press and the rest is the code: 0x45 is a long press of code 5.
  const int longPress = v & 0x40;
  int code = v & ~0x40;
  // Swaps 1 with 5 and 2 with 6 for display only. The stored value is untouched, and the default
  // comparison below uses that unswapped value.
  if (actionRow && LeftHanded) {
    if (code == 1 || code == 5)
      code = code == 1 ? 5 : 1;
    else if (code == 2 || code == 6)
      code = code == 2 ? 6 : 2;
  }
  if (e->Label == 1559) {
    if (!longPress)
      std::snprintf(out, size, "%s (Long Press)", Text_Get(e->Choices + code));
    else
      std::snprintf(out, size, "%s", Text_Get(e->Choices));
    return;
  }
  const bool duplicate = Menus_BindingIsDuplicate(value) != 0;
  const int32_t* def = DefaultOf(value);
  // A duplicate hides the default mark. The comparison takes the whole value, so the default code
  // with a different long-press bit does not count as the default.
  std::snprintf(out, size, "%s%s%s", Text_Get(e->Choices + code), longPress ? " Long Press" : "",
                duplicate ? " (Already Used)" : def && *def == v ? " (Default)" : "");
  *highlight = duplicate;
}

namespace {

// A labelled choice: two parts, or pushed right when the value is wide.
void DrawChoiceRow(const MenuElement* e, const char* value, int y, Fixed brightness, bool highlight) {
  const int w = ScreenW();
  if (!e->Label) {
    Menus_DrawTextInFont(value, w / 2, y, brightness, MenuAlign_Centre, highlight);
    return;
  }
  // At a width of 640 a value of up to 302 pixels fits right of the centre. One of 400 is drawn
  // from 231 to 631 instead, and its label ends at 222, 9 pixels before it. In-game rows keep the
  // two-part layout whatever the width.
  const int width = Menus_TextWidth(value);
  if (InGame() || width <= w - w / 2 - 18) {
    TwoPart(Text_Get(e->Label), value, y, brightness, highlight);
    return;
  }
  Menus_DrawTextInFont(Text_Get(e->Label), w - width - 18, y, brightness, MenuAlign_Right, 0);
  Menus_DrawTextInFont(value, w - 9, y, brightness, MenuAlign_Right, highlight);
}

bool EditingRow(int row) { return row == CurrentMenuSelection && (MenuInputFlags & MenuTextEntry); }

void DrawTextField(const MenuElement* e, int row, int y, Fixed brightness) {
  const int w = ScreenW();
  const char* text = e->Value ? static_cast<const char*>(e->Value) : "";
  // Display fields share this routine but never count as edited, so they get no cursor and leave
  // TextFieldRoom alone.
  const bool editing = e->Kind == MEK_TextField && EditingRow(row);
  const Fixed b = editing ? brightness / 2 : brightness;
  int end;
  if (e->Label) {
    Menus_DrawTextInFont(Text_Get(e->Label), w / 2 - 9, y, b, MenuAlign_Right, 0);
    Menus_DrawTextInFont(text, w / 2 + 9, y, b, MenuAlign_Left, 0);
    end = w / 2 + 9 + Menus_TextWidth(text);
  } else {
    Menus_DrawTextInFont(text, w / 2, y, b, MenuAlign_Centre, 0);
    // Centred text reaches only half its width beyond the centre.
    end = w / 2 + Menus_TextWidth(text) / 2;
  }
  if (!editing) return;
  const int right = DrawCursor("I", end, y);
  // The pixels left before a 30-pixel right margin. With the cursor ending at 400 on a 640 screen
  // that is 210; an empty field reports the whole span from its start, 281 with a label and 290
  // without.
  TextFieldRoom = text[0] ? w - right - 30 : e->Label ? w - w / 2 - 39 : w - w / 2 - 30;
}

void DrawDescriptionField(const MenuElement* e, int row, int y, Fixed brightness) {
  const int w = ScreenW();
  const char* text = e->Value ? static_cast<const char*>(e->Value) : "";
  const bool editing = EditingRow(row);
  const Fixed b = editing ? brightness / 2 : brightness;
  if (e->Label) Menus_DrawTextInFont(Text_Get(e->Label), w / 2 - 9, y + 15, b, MenuAlign_Right, 0);
  // The box is 60 pixels high, four lines of 15, and the label sits level with the second.
  const MenuBox box{e->Label ? w / 2 + 9 : 30, y, w - 30, y + 60};
  int endX = box.x0, lineY = box.y0;
  MenuGfx_DrawWrappedText(text, &box, b, &endX, &lineY);
  if (!editing) return;
  const int right = DrawCursor("I", endX, lineY);
  const int below = box.y1 - (lineY + 15);
  // Room depends on the lines left under the cursor's line. In the box's fourth line nothing is
  // below, so the room is 0; in the third, 15 pixels remain and only the rest of that line counts;
  // higher up, a full line's width is reported.
  TextFieldRoom = below < 15 ? 0 : below < 30 ? w - 30 - right : w - 30 - box.x0;
}

void DrawNumberField(const MenuElement* e, int row, int y, Fixed brightness) {
  const int w = ScreenW();
  const int32_t v = e->Value ? *static_cast<const int32_t*>(e->Value) : 0;
  char text[96];
  // ZeroText replaces the number 0 altogether; otherwise Choices, when set, is a text that follows
  // the number.
  if (v == 0 && e->ZeroText)
    std::snprintf(text, sizeof text, "%s", Text_Get(e->ZeroText));
  else if (e->Choices)
    std::snprintf(text, sizeof text, "%d %s", v, Text_Get(e->Choices));
  else
    std::snprintf(text, sizeof text, "%d", v);
  const bool editing = e->Kind == MEK_NumberField && row == CurrentMenuSelection && (MenuInputFlags & MenuNumberEntry);
  const Fixed b = editing ? brightness / 2 : brightness;
  int end;
  if (e->Label) {
    TwoPart(Text_Get(e->Label), text, y, b, false);
    end = w / 2 + 9 + Menus_TextWidth(text);
  } else {
    Menus_DrawTextInFont(text, w / 2, y, b, MenuAlign_Centre, 0);
    end = w / 2 + Menus_TextWidth(text) / 2;
  }
  if (editing) DrawCursor("I", end, y);
}

void DrawSlider(const MenuElement* e, int y, Fixed brightness) {
  const int w = ScreenW();
  const int32_t* value = static_cast<const int32_t*>(e->Value);
  const int v = value ? *value : 0;
  Menus_DrawTextInFont(Text_Get(e->Label), w / 2 - 9, y, brightness, MenuAlign_Right, 0);
  const int knob = Menus_SliderKnobX(w, v, e->Parameter);
  if (InGame()) {
    Render_MenuSliderBar(w / 2 + 9, y + 1, brightness);
    Render_MenuSliderKnob(knob, y + 4, brightness);
  } else {
    MenuGfx_DrawGraphic(MenuGfx_SliderBar, w / 2 + 9, y + 1, brightness, MenuAlign_Left);
    MenuGfx_DrawGraphic(MenuGfx_Slider, knob, y + 4, brightness, MenuAlign_Left);
  }
  char extra[32] = "";
  // The setting's address decides whether a reading follows the bar: an eye separation of 7 shows
  // "70%", a world scale of 4 "1.20" and an enemy speed of 15 "1.5". Rounding keeps the percentage
  // from falling one short through floating-point error.
  if (value == &EyeSeparation)
    std::snprintf(extra, sizeof extra, "%d%%", static_cast<int>(std::lround(v * 0.1 * 100)));
  else if (value == &WorldScaleSetting)
    std::snprintf(extra, sizeof extra, "%.2f", 1.0 + 0.05 * v);
  else if (value == &EnemySpeedOzrak || value == &EnemySpeedMarine || value == &EnemySpeedVorrak)
    std::snprintf(extra, sizeof extra, "%d.%d", v / 10, v % 10);
  if (extra[0]) Menus_DrawTextInFont(extra, w / 2 + 234, y, brightness, MenuAlign_Left, 0);
}

void DrawKeyBindingRow(int row, int y, Fixed brightness) {
  const int w = ScreenW();
  // The first two rows of these menus are not bindings, so row 2 is entry 0 of the key tables,
  // which are read here for 32 entries.
  const int entry = row - 2;
  if (entry < 0 || entry >= 32) return;
  const bool capturing = (MenuInputFlags & MenuKeyCapture) != 0;
  if (row == CurrentMenuSelection) {
    // Names are right-aligned at the column's x, so the box reaches 100 pixels to the left of it
    // and 4 to the right. It turns brighter while a key is awaited.
    const int c = BindingColumn ? w - 30 : w / 2;
    const int v = capturing ? 255 : 128;
    Rect(c - 100, y - 4, c + 4, y + 19, v, v, v);
  }
  const int columnX[2] = {w / 2, w - 30};
  for (int col = 0; col < 2; ++col) {
    const bool captured = capturing && row == CurrentMenuSelection && (BindingColumn != 0) == (col == 1);
    if (captured) {
      // DrawCursor draws from the left, so the mark's width is taken off to end it at the column's
      // right edge like the names.
      DrawCursor("_", columnX[col] - Menus_TextWidth("_"), y);
      continue;
    }
    Menus_DrawTextInFont(Menus_KeyName(WorkingKeyTables[col][entry]), columnX[col], y, brightness, MenuAlign_Right,
                         KeyDuplicateFlags[col][entry]);
  }
  Menus_DrawTextInFont(Text_Get(CurrentMenuElements[row].Label), 30, y, brightness, MenuAlign_Left, 0);
}

// The standard page's first row.
int FirstRowY() {
  // In-game the rows are centred on the screen; in the front end they are centred on y 280, so a
  // page 240 high starts at 160.
  if (InGame()) return (ScreenH() - CurrentMenuHeight) / 2;
  return 280 - CurrentMenuHeight / 2;
}

void DrawEpisodeName(int species) {
  const int episode = species == 0 ? 780 + MarineEpisode : species == 1 ? 791 + VorrakEpisode : 802 + OzrakEpisode;
  MenuGfx_DrawIntroFontText(Text_Get(episode), 30, 120, Full, MenuAlign_Left);
}

const int8_t* CompletionOf(int species) {
  // Stands in when there is no profile, so callers can index 0 to 15 without a test and read every
  // episode as 0.
  static const int8_t none[16] = {};
  const KEZ_USER_PROFILE* p = CurrentUserProfile;
  if (!p) return none;
  return species == 0 ? p->MarineEpisodes : species == 1 ? p->VorrakEpisodes : p->OzrakEpisodes;
}

// Keeps a completion byte within the four status texts 982 to 985.
int ClampByte(int v) { return v < 0 ? 0 : v > 3 ? 3 : v; }

void TimeText(int64_t seconds, char* out, size_t size) {
  const time_t t = static_cast<time_t>(seconds);
  char buffer[64];
  const struct tm* local = std::localtime(&t);
  // When strftime returns 0 the buffer's contents are unspecified, so it is emptied; a failed time
  // conversion shows an empty text too.
  if (!local || !std::strftime(buffer, sizeof buffer, "%a %b %e %H:%M:%S %Y", local)) buffer[0] = 0;
  std::snprintf(out, size, "%s", buffer);
}

}  // namespace

// --------------------------------------------------------------- text

int Menus_DrawTextInFont(const char* text, int x, int y, Fixed brightness, int align, int highlight) {
  if (!text) return x;
  if (CurrentMenuBigFont && !InGame()) return MenuGfx_DrawIntroFontText(text, x, y, brightness, align);
  return DrawSmall(text, x, y, brightness, align, highlight != 0);
}

// The test for the intro font must match the one in Menus_DrawTextInFont, or cursors and wide
// values would be placed by another font's widths.
int Menus_TextWidth(const char* text) {
  if (!text) return 0;
  if (CurrentMenuBigFont && !InGame()) return MenuGfx_IntroFontStringWidth(text);
  return MenuGfx_LargeFontStringWidth(text);
}

// --------------------------------------------------------- pure helpers

int Menus_SliderKnobX(int w, int value, int maximum) {
  // The value is clamped before the maximum is raised to 1, so a maximum of 0 gives the left end
  // rather than a division by zero. At a width of 640, value 5 of 10 gives 320 + 12 + 100 = 432.
  if (value > maximum) value = maximum;
  if (value < 0) value = 0;
  if (maximum < 1) maximum = 1;
  return w / 2 + 12 + value * 201 / maximum;
}

// Brings the scroll offset back to 0, faster the further away it is; the constant 8192 keeps it
// moving near the end, and the clamp stops it from crossing over. With an offset of 65536 and a
// frame time of 1092 the step is 4641, leaving 60895. 64-bit arithmetic keeps the products from
// overflowing.
void Menus_RelaxListScroll() {
  const int64_t s = MenuListScroll, t = UnscaledFrameTime;
  if (s > 0) {
    const int64_t next = s - (2 * s + 8192) * 2 * t / 65536;
    MenuListScroll = next < 0 ? 0 : static_cast<Fixed>(next);
  } else if (s < 0) {
    const int64_t next = s + (8192 - 2 * s) * 2 * t / 65536;
    MenuListScroll = next > 0 ? 0 : static_cast<Fixed>(next);
  }
}

// Picks the rows that fit into 255 pixels around the selected one, growing by one row on each side
// per pass. With ten rows of 30 and row 5 selected, each side starts with 112 pixels and takes
// three rows; the 22 left above then go below to fit row 9, giving rows 2 to 9. When count is
// positive, selected must be a valid index.
void Menus_SetupWindow(const int* heights, int count, int selected, int* first, int* last) {
  *first = *last = selected;
  if (count <= 0) return;
  int above = (255 - heights[selected]) / 2, below = above;
  for (bool added = true; added;) {
    added = false;
    if (*first > 0) {
      if (heights[*first - 1] <= above) {
        above -= heights[--*first];
        added = true;
      } else {
        // The next row up does not fit, so the space left above is offered to the rows below.
        below += above;
        above = 0;
      }
    }
    if (*last < count - 1) {
      const int h = heights[*last + 1];
      // Space above can be used below only once the first row is shown, since no further row can
      // need it.
      const int room = below + (*first == 0 ? above : 0);
      if (h <= room) {
        ++*last;
        added = true;
        if (h <= below) {
          below -= h;
        } else {
          above -= h - below;
          below = 0;
        }
      }
    }
    if (*last == count - 1) {
      // With the last row in the window, the spare space goes back to the top for the next pass.
      above += below;
      below = 0;
    }
  }
}

const char* Menus_KeyName(int key) {
  // Letters and the keys from 125 up share this buffer, so their name lasts only until the next
  // such call. Draw or copy it before asking for another.
  static char single[2];
  static const char digits[10][2] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  static const unsigned char latin1[21] = {186, 60, 43, 41, 42, 36, 217, 33, 58, 223, 196,
                                           214, 220, 35, 161, 199, 209, 96, 180, 94, 168};
  // Key 1 is "0" and key 10 is "9"; below, key 11 is "A" and key 36 is "Z".
  if (key >= 1 && key <= 10) return digits[key - 1];
  if (key >= 11 && key <= 36) {
    single[0] = static_cast<char>('A' + key - 11);
    single[1] = 0;
    return single;
  }
  if (key >= 37 && key <= 124) return Text_Get(KeyBinding::NameTextId(key));
  if (key >= 125 && key <= 145) {
    single[0] = static_cast<char>(latin1[key - 125]);
    single[1] = 0;
    return single;
  }
  return "";
}

void Menus_AppendSummaryText(const char* text) {
  if (!text) return;
  const size_t l0 = std::strlen(SummaryLines[0]), l1 = std::strlen(SummaryLines[1]), l2 = std::strlen(SummaryLines[2]);
  char* target = (l2 < l1 && l2 < l0) ? SummaryLines[2] : l1 < l0 ? SummaryLines[1] : SummaryLines[0];
  const size_t length = std::strlen(target), add = std::strlen(text);
  // Counts the 3 characters of the separator even for an empty line and keeps a byte for the
  // terminator. A text that does not fit is dropped whole.
  if (add + length + 3 >= SummaryLineChars) return;
  if (length) std::strcat(target, " , ");
  std::strcat(target, text);
}

// --------------------------------------------------------- description

void Menus_SetEpisodeDescription(int episode, int species) {
  static const int bases[3] = {812, 867, 922};
  if (species < 0 || species > 2 || episode < 0 || episode > 15) {
    Menus_BlankEpisodeDescription();
    return;
  }
  // Each episode has five consecutive texts: species 1, episode 2 uses 877 to 881.
  for (int i = 0; i < 5; ++i) EpisodeDescription[i] = Text_Get(bases[species] + 5 * episode + i);
}

void Menus_BlankEpisodeDescription() {
  for (const char*& line : EpisodeDescription) line = "";
}

void Menus_DrawEpisodeDescription(int y, Fixed brightness) {
  const bool small = MenuState != 0;
  int widest = 0;
  for (const char* line : EpisodeDescription) {
    const int w = MenuGfx_LargeFontStringWidth(line ? line : "");
    if (w > widest) widest = w;
  }
  // All lines share one left edge, chosen so that the widest is centred.
  const int x = (ScreenW() - widest) / 2;
  int lineY = y - 45;
  for (int i = 0; i < 5; ++i) {
    const char* line = EpisodeDescription[i] ? EpisodeDescription[i] : "";
    if (small)
      Hardware_RenderSmallMenuText(line, x, lineY, brightness, MenuAlign_Left);
    else
      MenuGfx_DrawLargeFontTextAligned(line, x, lineY, brightness, MenuAlign_Left);
    // The first line is set apart as a heading: the lines fall at -45, -15, 0, 15 and 30 from y.
    lineY += i == 0 ? 30 : 15;
  }
}

void Menus_DescribeMultiplayerGame() {
  // Static because EpisodeDescription keeps pointing at it after the call.
  static char custom[64];
  const int kind = NetGame.GameType == 4 ? 4 : 0;
  const char* customName = CustomLevels_GetBareName(NetGame.LevelNumber, kind);
  Menus_BlankEpisodeDescription();
  // A custom level shows its name alone, without the list of what is missing.
  if (customName && customName[0]) {
    std::snprintf(custom, sizeof custom, "%s", customName);
    EpisodeDescription[0] = custom;
    return;
  }
  // Menus_AppendSummaryText only adds, so without this the previous call's texts would remain.
  for (char* line : SummaryLines) line[0] = 0;
  const int level = GetCurrentLevelIndex();
  // True when the setting is 0 or the level is in the row's list. The first table row, for
  // example, adds text 1020 when setting 33 is 0 or the level index is 47. A setting that cannot
  // be found does not count as 0.
  auto lacks = [&](int setting, std::initializer_list<int> levels) {
    const int32_t* v = NetGame_Setting(setting);
    if (v && *v == 0) return true;
    for (int l : levels)
      if (l == level) return true;
    return false;
  };
  const struct {
    int setting, text;
    std::initializer_list<int> levels;
  } weapons[] = {
      {33, 1020, {47}},
      {34, 1021, {48, 57}},
      {35, 1022, {18, 21, 37, 38, 44, 45, 46, 53, 54, 55}},
      {36, 1023, {}},
      {37, 1024, {17}},
      {43, 1026, {44, 53}},
      {44, 1025, {}},
      {38, 1034, {}},
      {39, 1348, {}},
      {40, 1033, {}},
      {41, 1032, {}},
      {42, 1035, {}},
  };
  bool any = false;
  for (const auto& w : weapons)
    if (lacks(w.setting, w.levels)) {
      Menus_AppendSummaryText(Text_Get(w.text));
      any = true;
    }
  EpisodeDescription[0] = Text_Get((kind == 4 ? 717 : 703) + NetGame.LevelNumber);
  if (any) {
    EpisodeDescription[1] = Text_Get(1349);
    // These point at the live summary lines, so a later append shows up in the description too.
    for (int i = 0; i < 3; ++i) EpisodeDescription[2 + i] = SummaryLines[i];
  }
}

// --------------------------------------------------------------- rows

void Menus_DrawElement(MenuElement* e, int row, int y) {
  // The caller has already settled the brightness. The row number is passed along because the
  // editing cursor appears only on the selected row.
  const int w = ScreenW();
  const Fixed b = e->Brightness;
  switch (e->Kind) {
    case MEK_PictureLink:
      if (!InGame()) MenuGfx_DrawGraphic(e->Label, w / 2, y, b, MenuAlign_Centre);
      break;
    case 2: break;
    case MEK_Slider: DrawSlider(e, y, b); break;
    case MEK_TextField:
    case MEK_TextDisplay: DrawTextField(e, row, y, b); break;
    case MEK_DescriptionField: DrawDescriptionField(e, row, y, b); break;
    case MEK_OptionList:
    case MEK_OptionDisplay:
    case MEK_CharacterRow:
    case MEK_LevelChoice:
    case MEK_LevelDisplay:
    case MEK_CheatModeChoice:
    case MEK_CheatSpeciesChoice:
    case MEK_CheatLevelChoice: {
      char value[160];
      bool highlight = false;
      Menus_ChoiceValueText(e, value, sizeof value, &highlight);
      DrawChoiceRow(e, value, y, b, highlight);
      break;
    }
    case MEK_NumberField:
    case MEK_NumberDisplay: DrawNumberField(e, row, y, b); break;
    case MEK_SessionRow:
    case MEK_ConfigRow:
    case MEK_AddressRow: {
      // A row without its own string falls back to its label's text.
      const char* name = e->Value ? static_cast<const char*>(e->Value) : Text_Get(e->Label);
      Menus_DrawTextInFont(name, w / 2, y, b, MenuAlign_Centre, 0);
      break;
    }
    case MEK_VideoModeChoice:
      Menus_DrawTextInFont(Platform_BackendName(), w / 2, y, b, MenuAlign_Centre, 0);
      Menus_DrawTextInFont(VideoMode_Label(), w / 2, y + 30, b, MenuAlign_Centre, 0);
      break;
    case MEK_KeyBindingRow: DrawKeyBindingRow(row, y, b); break;
    default: Menus_DrawTextInFont(Text_Get(e->Label), w / 2, y, b, MenuAlign_Centre, 0); break;
  }
}

// --------------------------------------------------------------- pages

void Menus_DrawWithDescription() {
  const int w = ScreenW();
  int y = FirstRowY();
  const int menu = CurrentMenuId;
  if (menu == 44 || menu == 45) {
    // Anchors the end of the rows at y 390 whatever their number, leaving the space above for the
    // description.
    y = 390 - CurrentMenuHeight;
    DrawEpisodeName(Kez.PlayerSpecies);
    Menus_DrawEpisodeDescription(ScreenH() / 2, Full);
  }
  const int first = y;
  for (int row = 0; row < CurrentMenuCount; ++row) {
    MenuElement* e = &CurrentMenuElements[row];
    // The fade advances as part of drawing, so a second draw in the same frame would double its
    // speed.
    Home(&e->Brightness, RowTarget(e, row));
    Menus_DrawElement(e, row, y);
    y += Menus_ElementHeight(e);
  }
  if (!InGame()) {
    DrawTitle(70);
    if (MenuTable[menu].Title == 451) MenuGfx_DrawIntroFontText(Text_Get(1347), w / 2, 100, Full, MenuAlign_Centre);
  } else if (menu == 5) {
    DrawSmall(Text_Get(MenuTable[5].Title), w / 2, first - 30, Full, MenuAlign_Centre, false);
  }
}

void Menus_DrawEpisodeChoice() {
  const int menu = CurrentMenuId;
  // The menu order differs from the species order: 10 is species 0, 12 is species 1 and 11 is
  // species 2.
  const int species = menu == 10 ? 0 : menu == 12 ? 1 : 2;
  const int firstPicture = species == 0 ? 16 : species == 1 ? 27 : 38;
  const int mainEpisodes = species == 2 ? 5 : 6;
  DrawTitle(70);
  if (CurrentMenuCount <= 0) return;
  const MenuElement& row = CurrentMenuElements[0];
  const int chosen = row.Value ? *static_cast<const int32_t*>(row.Value) : 0;
  const int8_t* bytes = CompletionOf(species);
  for (int i = 0; i <= row.Parameter && i < MaxListEntries; ++i) {
    // Done before the visibility test, so entries outside the view finish their fades too.
    Home(&MenuListBrightness[i], i == chosen ? Full : Dim);
    // The distance from the chosen entry in 16.16 entries, less the scroll still to be made up.
    // One entry is 100 pixels, so the next one rests at y 320.
    const int64_t o = int64_t(i - chosen) * 0x10000 - MenuListScroll;
    // Skips entries more than about 150 pixels from the chosen one at y 220; the clipped calls
    // below trim the rest to 120 to 400.
    if (o < -98304 || o > 98959) continue;
    const int y = 220 + static_cast<int>(o * 100 / 65536);
    const Fixed b = MenuListBrightness[i];
    MenuGfx_DrawIntroFontTextClipped(Text_Get(row.Label + i), 180, y, b, MenuAlign_Left, 120, 400);
    MenuGfx_DrawGraphicClipped(firstPicture + i, 30, y, b, MenuAlign_Left, 120, 400);
    int status;
    // Locked entries show 987, or 988 for the last one. Main episodes show their completion from
    // 982 to 985; the others know only done, 986, or not done, 982.
    if (i > EpisodeUnlocked)
      status = i == row.Parameter ? 988 : 987;
    else if (i < mainEpisodes)
      status = 982 + ClampByte(i < 16 ? bytes[i] : 0);
    else
      status = i < 16 && bytes[i] > 0 ? 986 : 982;
    // This text is drawn unclipped, so it appears only when its top lies within the list's band.
    if (y + 30 >= 120 && y + 30 <= 400) MenuGfx_DrawLargeFontTextAligned(Text_Get(status), 180, y + 30, b, MenuAlign_Left);
  }
  Menus_RelaxListScroll();
}

void Menus_DrawProfileList() {
  const int w = ScreenW();
  DrawTitle(70);
  if (CurrentMenuCount <= 0) return;
  const MenuElement& row = CurrentMenuElements[0];
  const int chosen = row.Value ? *static_cast<const int32_t*>(row.Value) : 0;
  for (int i = 0; i <= row.Parameter && i < MaxListEntries; ++i) {
    Home(&MenuListBrightness[i], i == chosen ? Full : Dim);
    const int64_t o = int64_t(i - chosen) * 0x10000 - MenuListScroll;
    // The same reach of about 150 pixels as the episode list, at 80 pixels an entry.
    if (o < -122880 || o > 123699) continue;
    const KEZ_USER_PROFILE* p = Profiles_Row(i);
    const int y = 220 + static_cast<int>(o * 80 / 65536);
    const Fixed b = MenuListBrightness[i];
    // Entry 0 is not a profile: it shows text 511 and, below, no time.
    const char* name = i == 0 || !p ? Text_Get(511) : p->Name;
    MenuGfx_DrawIntroFontTextClipped(name, w / 2, y, b, MenuAlign_Centre, 120, 400);
    if (i > 0 && p && y + 30 >= 120 && y + 30 <= 400) {
      char when[64];
      TimeText(p->TimeStamp, when, sizeof when);
      MenuGfx_DrawLargeFontTextAligned(when, w / 2, y + 30, b, MenuAlign_Centre);
    }
  }
  Menus_RelaxListScroll();
}

void Menus_DrawBindingMenu() {
  const int h = ScreenH();
  // The panel is dimmed while one of the two rows above the bindings is selected.
  const Fixed panel = CurrentMenuSelection < 2 ? Dim : Full;
  if (InGame()) {
    Render_MenuPanelFrame(panel);
  } else {
    MenuGfx_DrawPanelBackground(panel);
    DrawTitle(70);
  }
  int y = h / 2 - 135;
  for (int row = 0; row < 2 && row < CurrentMenuCount; ++row) {
    MenuElement* e = &CurrentMenuElements[row];
    Home(&e->Brightness, RowTarget(e, row));
    Menus_DrawElement(e, row, y);
    y += Menus_ElementHeight(e);
  }
  // The binding list scrolls around the selection. While a top row is selected it rests on the
  // first binding, so s never falls below 2.
  const int s = CurrentMenuSelection < 2 ? 2 : CurrentMenuSelection;
  for (int row = 2; row < CurrentMenuCount; ++row) {
    if (row < s - 5 || row > s + 5) continue;
    MenuElement* e = &CurrentMenuElements[row];
    e->Brightness = row == CurrentMenuSelection ? Full : Dim;
    // The selected binding stays at a fixed height and the others move past it, up to five either
    // way, 20 pixels apart: on a 480 screen it sits at 265 and the list covers 165 to 365.
    Menus_DrawElement(e, row, h / 2 + 25 + (row - s) * 20);
  }
  Menus_RelaxListScroll();
}

void Menus_DrawSaveSlots() {
  const int w = ScreenW();
  const int first = FirstRowY();
  int y = first;
  // The loop header advances y, so an empty slot, which leaves the body early, still takes its 34
  // pixels.
  for (int i = 0; i < NumSaveSlots && i < CurrentMenuCount; ++i, y += 34) {
    MenuElement* e = &CurrentMenuElements[i];
    const bool selected = i == CurrentMenuSelection;
    // Drawn before the slot's texts so that they land on top of it.
    if (selected) Rect(30, y - 2, w - 30, y + 34, 0, 128, 0);
    Home(&e->Brightness, selected ? Full : Dim);
    const Fixed b = e->Brightness;
    char text[128];
    std::snprintf(text, sizeof text, "%d.", i + 1);
    DrawSmall(text, 50, y, b, MenuAlign_Right, false);
    const SaveSlotSummaryEntry& s = SaveSlotSummary[i];
    if (!s.InUse) {
      DrawSmall(Text_Get(1337), w / 2, y, b, MenuAlign_Centre, false);
      continue;
    }
    // An unknown species is shown as species 0, which keeps the text ids below in range.
    const int species = s.Species <= 2 ? s.Species : 0;
    DrawSmall(Text_Get(531 + species), 60, y, b, MenuAlign_Left, false);
    DrawSmall(Text_Get((species == 0 ? 780 : species == 1 ? 791 : 802) + s.Episode), w / 2, y, b, MenuAlign_Centre,
              false);
    // Difficulty is shown for main episodes only: the first five of species 2, the first six of
    // the others.
    if (s.Episode < (species == 2 ? 5 : 6)) DrawSmall(Text_Get(976 + s.Difficulty), w - 60, y, b, MenuAlign_Right, false);
    std::snprintf(text, sizeof text, "%s %02d:%02d:%02d", Text_Get(1235), s.Hours, s.Minutes, s.Seconds);
    DrawSmall(text, 60, y + 16, b, MenuAlign_Left, false);
    std::snprintf(text, sizeof text, "%s: %d", Text_Get(1344), s.SavesLeft);
    DrawSmall(text, w / 2, y + 16, b, MenuAlign_Centre, false);
    TimeText(s.FileTime, text, sizeof text);
    DrawSmall(text, w - 60, y + 16, b, MenuAlign_Right, false);
  }
  if (!InGame()) {
    DrawTitle(70);
    return;
  }
  DrawSmall(Text_Get(MenuTable[CurrentMenuId].Title), w / 2, first - 30, Full, MenuAlign_Centre, false);
  // The front end gets its help from Menus_DrawHelpText, which draws nothing in-game, so this page
  // draws its own below the last slot, where the loop left y.
  if (CurrentMenuCount > 0) {
    const int help = CurrentMenuElements[CurrentMenuSelection].Help;
    if (help) DrawSmall(Text_Get(help), w / 2, y + 20, Full, MenuAlign_Centre, false);
  }
}

void Menus_DrawMultiplayerSetup() {
  DrawTitle(70);
  if (CurrentMenuCount <= 0) return;
  int heights[64];
  // Rows past the 64th are neither measured nor drawn.
  const int count = CurrentMenuCount < 64 ? CurrentMenuCount : 64;
  for (int i = 0; i < count; ++i) heights[i] = Menus_ElementHeight(&CurrentMenuElements[i]);
  int first = 0, last = 0;
  const int selected = CurrentMenuSelection < count ? CurrentMenuSelection : 0;
  Menus_SetupWindow(heights, count, selected, &first, &last);
  // The window is at most 255 pixels high unless the selected row alone is taller, so the rows end
  // by y 405, above the help text at 420.
  int y = 150;
  for (int row = first; row <= last; ++row) {
    MenuElement* e = &CurrentMenuElements[row];
    // Set outright, without a fade, as rows enter and leave the window with the selection.
    e->Brightness = row == CurrentMenuSelection ? Full : Dim;
    Menus_DrawElement(e, row, y);
    y += heights[row];
  }
}

// A menu without a page of its own is drawn as a plain list of rows by Menus_DrawWithDescription.
void Menus_DrawCurrentPage() {
  switch (CurrentMenuId) {
    case 6: Menus_DrawProfileList(); break;
    case 10:
    case 11:
    case 12: Menus_DrawEpisodeChoice(); break;
    case 22:
    case 24:
    case 25:
    case 26:
    case 30: Menus_DrawMultiplayerSetup(); break;
    case 40:
    case 41:
    case 42: Menus_DrawBindingMenu(); break;
    case 48:
    case 49: Menus_DrawSaveSlots(); break;
    default: Menus_DrawWithDescription(); break;
  }
}

void Menus_DrawHelpText() {
  if (InGame() || CurrentMenuCount <= 0) return;
  const int help = CurrentMenuElements[CurrentMenuSelection].Help;
  if (!help) return;
  const MenuBox box{30, 420, ScreenW() - 30, ScreenH()};
  MenuGfx_DrawWrappedText(Text_Get(help), &box, Full, nullptr, nullptr);
}

void Menus_DrawFrameRate() {
  if (!ShowFps) return;
  // The preferred rate wins; the display's own is asked only when there is none, and if that is
  // unknown as well, the frame rate stands alone.
  double rate = Platform_PreferredRefreshRate();
  if (rate <= 0) rate = Platform_DisplayRefreshRate();
  char text[24];
  if (rate > 0)
    std::snprintf(text, sizeof text, "%d fps/%.0f Hz", GetFramesPerSecond(), rate);
  else
    std::snprintf(text, sizeof text, "%d fps", GetFramesPerSecond());
  MenuGfx_DrawLargeFontTextAligned(text, 20, 20, Full, MenuAlign_Left);
}
