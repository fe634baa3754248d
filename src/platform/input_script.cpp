/*
 * Reads a script of timed input steps and replays it from the event pump. InputScript_Parse turns
 * each line that holds a step into an InputScriptStep, and InputScript_Use installs the list and
 * restarts the run counters; until then the pump does nothing. The level loop and the menus report
 * when they start, which decides the counter that InputScript_Pump advances, and the pump applies
 * the steps whose frame matches. All this state sits in file-level variables, so one script plays
 * at a time.
 */
#include "platform/input_script.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/events.h"
#include "platform/frametimer.h"
#include "win95/fixed.h"
#include "win95/logfile.h"

namespace {

std::vector<InputScriptStep> Steps;
bool Loaded;
bool InLevelLoop;
int LevelFrame;
int LevelRuns;
int MenuEntries;
int MenuFrame;
// Keys a "press" put down, to be let up on the next pump.
std::vector<int> PressedLastPump;
// Keys a "down" holds: the pump lets mouse buttons up unless the mouse
// holds them, so the script holds them again on every pump.
bool Held[256];

// The script's names of PlatformKey values, in the enum's order from Escape.
std::vector<std::string> PlatformKeyNames() {
  // A name's position is its offset from PlatformKey::Escape: "A" follows Escape and ten digits,
  // so it stands at 11. A name added or moved out of the enum's order would shift the keys after
  // it.
  std::vector<std::string> n = {"Escape"};
  for (char c = '0'; c <= '9'; ++c) n.push_back(std::string(1, c));
  for (char c = 'A'; c <= 'Z'; ++c) n.push_back(std::string(1, c));
  for (const char* s : {"Left", "Right", "Up", "Down", "Return", "Tab", "Insert", "Delete", "End", "Home", "PageUp",
                        "PageDown", "Backspace", "Comma", "Period", "Space", "LeftShift", "RightShift", "LeftAlt",
                        "RightAlt", "LeftCtrl", "RightCtrl", "CapsLock", "NumLock", "ScrollLock"})
    n.push_back(s);
  for (char c = '0'; c <= '9'; ++c) n.push_back(std::string("Keypad") + c);
  for (const char* s : {"KeypadMinus", "KeypadPlus", "KeypadPeriod", "KeypadEnter", "KeypadDivide", "KeypadMultiply",
                        "LeftBracket", "RightBracket", "Semicolon", "Apostrophe", "Backquote", "Backslash", "Slash",
                        "Minus", "Equals", "LeftGui", "RightGui"})
    n.push_back(s);
  for (int f = 1; f <= 12; ++f) n.push_back("F" + std::to_string(f));
  return n;
}

void Apply(const InputScriptStep& s, int* screenshot) {
  switch (s.Action) {
    case InputScriptStep::Down:
      Platform_KeyDown(s.Key, 0, 1);
      Held[s.Key] = true;
      break;
    case InputScriptStep::Up:
      // Both are cleared: with Held left set, the next pump would put the key down again.
      KeyState[s.Key] = 0;
      Held[s.Key] = false;
      break;
    case InputScriptStep::Press:
      Platform_KeyDown(s.Key, 0, 1);
      PressedLastPump.push_back(s.Key);
      break;
    case InputScriptStep::Mouse:
      // Dividing the distance by the frame's time gives a speed, and adding it lets several steps
      // on one frame sum up.
      MouseVelocityX += Fixed_Div(s.Dx, FrameTime);
      MouseVelocityY += Fixed_Div(s.Dy, FrameTime);
      break;
    case InputScriptStep::Shot: *screenshot = 1; break;
    case InputScriptStep::Log: Log_Printf("SCRIPT: %s", s.Text.c_str()); break;
    case InputScriptStep::Type: Platform_TypeText(s.Text.c_str()); break;
  }
}

}  // namespace

int InputScript_KeyIndex(const std::string& name) {
  static const std::vector<std::string> names = PlatformKeyNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return Platform_KeycodeToKey(PlatformKey(int(PlatformKey::Escape) + int(i)));
  if (name == "MouseLeft") return KEY_MOUSE_LEFT;
  if (name == "MouseMiddle") return KEY_MOUSE_MIDDLE;
  if (name == "MouseRight") return KEY_MOUSE_RIGHT;
  if (name == "WheelUp") return KEY_WHEEL_UP;
  if (name == "WheelDown") return KEY_WHEEL_DOWN;
  return -1;
}

// Collects the steps in a local list and hands it over only once the whole text has passed, so a
// failure leaves *steps as it was. Blank and comment lines are skipped but still counted, which
// keeps the line number in an error right.
bool InputScript_Parse(const std::string& text, std::vector<InputScriptStep>* steps, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int lineNumber = 0;
  std::vector<InputScriptStep> out;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNumber;
    // Cut before the words are read, so a log or type text cannot contain '#' either.
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string when, action;
    if (!(words >> when)) continue;
    InputScriptStep s{};
    if (when == "load") {
      s.Frame = -1;
    } else {
      const char* at = when.c_str();
      if (*at == 'm') {
        s.Menu = true;
        ++at;
      }
      char* end = nullptr;
      long f = std::strtol(at, &end, 10);
      long entry = 0;
      if (*end == '@' && end[1]) entry = std::strtol(end + 1, &end, 10);
      // For "m12@2" the first strtol reads 12 and stops at '@', the second reads 2 and stops at
      // the end. "40@" fails because the '@' is left over, "40@0" because a written entry must be
      // at least 1. The upper limits are checked before the casts to int, which therefore lose
      // nothing.
      if (end == at || *end || f < 1 || f > 100000000 || entry < 0 || entry > 1000000 ||
          (when.find('@') != std::string::npos && entry < 1))
        return fail("a frame number from 1 (\"mN\" for a menu frame, \"@E\" for a run), or \"load\", expected");
      s.Frame = int(f);
      s.Entry = int(entry);
    }
    if (!(words >> action)) return fail("an action expected");
    if (action == "down" || action == "up" || action == "press") {
      std::string key;
      if (!(words >> key)) return fail("a key name expected");
      s.Key = InputScript_KeyIndex(key);
      if (s.Key < 0) return fail("unknown key \"" + key + "\"");
      s.Action = action == "down" ? InputScriptStep::Down : action == "up" ? InputScriptStep::Up : InputScriptStep::Press;
    } else if (action == "mouse") {
      if (!(words >> s.Dx >> s.Dy) || s.Dx < -10000 || s.Dx > 10000 || s.Dy < -10000 || s.Dy > 10000)
        return fail("mouse DX DY expected, each within -10000..10000");
      s.Action = InputScriptStep::Mouse;
    } else if (action == "shot") {
      s.Action = InputScriptStep::Shot;
    } else if (action == "log" || action == "type") {
      std::getline(words >> std::ws, s.Text);
      s.Action = action == "log" ? InputScriptStep::Log : InputScriptStep::Type;
      if (s.Action == InputScriptStep::Type && s.Text.empty()) return fail("text to type expected");
    } else {
      return fail("unknown action \"" + action + "\"");
    }
    std::string extra;
    const bool restIsText = s.Action == InputScriptStep::Log || s.Action == InputScriptStep::Type;
    if (!restIsText && (words >> extra)) return fail("unexpected \"" + extra + "\"");
    out.push_back(std::move(s));
  }
  *steps = std::move(out);
  return true;
}

void InputScript_LoadFromEnvironment() {
  const char* path = std::getenv("KEZ_INPUT_SCRIPT");
  if (!path) return;
  std::ifstream f(path, std::ios::binary);
  std::stringstream text;
  text << f.rdbuf();
  std::string error;
  std::vector<InputScriptStep> steps;
  // f tells whether the file could be opened. The text was read through its buffer, which leaves
  // f's state alone, so an empty file passes as a script of no steps.
  if (!f || !InputScript_Parse(text.str(), &steps, &error)) {
    std::fprintf(stderr, "KEZ_INPUT_SCRIPT %s: %s\n", path, f ? error.c_str() : "cannot be read");
    std::exit(2);
  }
  Log_Printf("SCRIPT: %zu steps from %s", steps.size(), path);
  InputScript_Use(std::move(steps));
}

void InputScript_Use(std::vector<InputScriptStep> steps) {
  Steps = std::move(steps);
  Loaded = true;
  LevelRuns = MenuEntries = MenuFrame = 0;
  PressedLastPump.clear();
  for (bool& h : Held) h = false;
}

void InputScript_EnterLevelLoop() {
  InLevelLoop = true;
  LevelFrame = 0;
  ++LevelRuns;
}

void InputScript_EnterMenus() {
  ++MenuEntries;
  MenuFrame = 0;
}

void InputScript_LeaveLevelLoop() { InLevelLoop = false; }

void InputScript_Pump(int* screenshot) {
  if (!Loaded) return;
  // Releases come first, then held keys, then this pump's steps. A key pressed on frame 5 is let
  // up on frame 6, yet stays down if a "down" holds it as well, and a new press on frame 6 puts it
  // down again.
  for (int key : PressedLastPump) KeyState[key] = 0;
  PressedLastPump.clear();
  for (int key = 0; key < 256; ++key)
    if (Held[key]) KeyState[key] = 1;
  // Outside the level loop the level frame is -1, which is what "load" steps carry; inside it the
  // menu frame is 0, which no menu step matches.
  const int frame = InLevelLoop ? ++LevelFrame : -1;
  const int menuFrame = InLevelLoop ? 0 : ++MenuFrame;
  for (const InputScriptStep& s : Steps) {
    // "m12@2" is due when MenuFrame is 12 and MenuEntries is 2. A "load" step ignores Entry and
    // comes due on each pump outside the level loop.
    const bool due = s.Menu ? menuFrame > 0 && s.Frame == menuFrame && (s.Entry == 0 || s.Entry == MenuEntries)
                            : s.Frame == frame && (s.Entry == 0 || s.Frame < 0 || s.Entry == LevelRuns);
    if (due) Apply(s, screenshot);
  }
}
