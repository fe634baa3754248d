/*
 * Maps a run of consecutive key numbers to their names by position, so that the language writer
 * can give each key its text; entry k belongs to key FirstNamedKey + k, as with "SPACE" at 15 for
 * key 52.
 */
#pragma once
// The names of game keys 37..124, "" where a key has none; the language
// text holding each is KeyBinding::NameTextId(key).

namespace kit {

// Unnamed keys need their "" to keep later names in place. A shorter list would end in null
// pointers, which Kit_WriteLanguage would assign to strings.
inline constexpr const char* KeyNames[88] = {
    "LEFT",    "RIGHT",    "UP",       "DOWN",   "RETURN", "TAB",     "INS",     "DEL",    "END",    "HOME",
    "PGUP",    "PGDN",     "BACKSP",   "COMMA",  "PERIOD", "SPACE",   "LSHIFT",  "RSHIFT", "LALT",   "RALT",
    "LCTRL",   "RCTRL",    "CAPS",     "NUMLOCK", "SCRLOCK", "NUM0",  "NUM1",    "NUM2",   "NUM3",   "NUM4",
    "NUM5",    "NUM6",     "NUM7",     "NUM8",   "NUM9",   "NUM-",    "NUM+",    "NUM.",   "NUMENTER", "NUM/",
    "NUM*",    "[",        "]",        ";",      "'",      "`",       "\\",      "/",      "",       "-",
    "=",       "LWIN",     "RWIN",     "",       "F1",     "F2",      "F3",      "F4",     "F5",     "F6",
    "F7",      "F8",       "F9",       "F10",    "F11",    "F12",     "JOY1",    "JOY2",   "JOY3",   "JOY4",
    "JOY5",    "JOY6",     "JOY7",     "JOY8",   "JOY9",   "JOY10",   "JOY11",   "JOY12",  "JOY13",  "JOY14",
    "JOY15",   "JOY16",    "LMOUSE",   "MMOUSE", "RMOUSE", "",        "MWHEELUP", "MWHEELDOWN"};
inline constexpr int FirstNamedKey = 37;

}  // namespace kit
