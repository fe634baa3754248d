#pragma once
// The table of video modes the options offer, and the choice of a mode.

struct VideoModeRow {
  int Width;
  int Height;
  int Usable;
};

constexpr int NumVideoModes = 29;
extern VideoModeRow VideoModeTable[NumVideoModes];
extern int CurrentVideoMode;
extern int GameModeWidth, GameModeHeight;

// The row of the primary display's desktop size, else the largest usable
// row that fits the desktop (0 when none).
int VideoMode_Default();
// The same choice for a desktop of the given size (0x0 when unknown).
int VideoMode_DefaultForDesktop(int desktopWidth, int desktopHeight);
// Move CurrentVideoMode to the next (previous) usable row, wrapping; the
// index stays when no other row is usable. Both answer the index.
int VideoMode_Next();
int VideoMode_Previous();
// Applies the current row as the window's fullscreen mode; nothing without a window.
void VideoMode_Apply();
// "%dx%d (Native)" when the current row is the desktop size, else "%dx%d".
const char* VideoMode_Label();
const char* VideoMode_LabelForDesktop(int desktopWidth, int desktopHeight);
// Reloads CurrentVideoMode from config.cfg (or kez_tempvideo.cfg).
void VideoMode_LoadSaved();
// The index of the row of exactly this size, or -1.
int VideoMode_Find(int width, int height);

struct PlatformDisplayMode;
// Marks the rows the display offers (its fullscreen modes and its desktop
// size; desktop null when unknown); all rows when none matches. Answers the
// number of usable rows.
int VideoModes_MarkUsable(const PlatformDisplayMode* modes, int numModes, const PlatformDisplayMode* desktop);
