#pragma once
// The table of video modes the options offer.

struct VideoModeRow {
  int Width;
  int Height;
  int Usable;
};

constexpr int NumVideoModes = 29;
extern VideoModeRow VideoModeTable[NumVideoModes];
extern int CurrentVideoMode;
extern int GameModeWidth, GameModeHeight;
