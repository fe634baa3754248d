/*
 * Chooses the fullscreen resolution from a fixed table and sets it on the window.
 * VideoModes_MarkUsable flags the rows the display can show; stepping, the default choice and the
 * reload of a saved choice all read those flags, so it has to run before them. CurrentVideoMode,
 * an index into the table, carries the choice to the label and to VideoMode_Apply.
 */
#include "platform/videomodes.h"

#include <cstdio>

#include "platform/platform_config.h"
#include "platform/sdl_layer.h"
#include "platform/window.h"
#include "win95/logfile.h"

// Sorted by width, then by height, with no size twice. VideoMode_DefaultForDesktop relies on this
// order: it takes the last row that fits as the largest.
VideoModeRow VideoModeTable[NumVideoModes] = {
    {512, 384, 0},   {640, 480, 0},   {800, 600, 0},   {1024, 768, 0},  {1152, 864, 0},
    {1280, 720, 0},  {1280, 960, 0},  {1280, 1024, 0}, {1366, 768, 0},  {1600, 1200, 0},
    {1680, 1050, 0}, {1920, 1080, 0}, {2048, 1080, 0}, {2560, 1080, 0}, {2560, 1440, 0},
    {2560, 1600, 0}, {2560, 1664, 0}, {2880, 1620, 0}, {3000, 2000, 0}, {3200, 1800, 0},
    {3440, 1440, 0}, {3840, 2160, 0}, {4096, 2160, 0}, {4096, 2304, 0}, {4480, 2520, 0},
    {5120, 2880, 0}, {6016, 3384, 0}, {7680, 4320, 0}, {8192, 4320, 0},
};
int CurrentVideoMode = 6;
int GameModeWidth, GameModeHeight;

int VideoMode_Find(int width, int height) {
  for (int i = 0; i < NumVideoModes; i++) {
    if (VideoModeTable[i].Width == width && VideoModeTable[i].Height == height) return i;
  }
  return -1;
}

// Rows from an earlier call are cleared first, so the flags describe one display only. Listed
// sizes that have no row are ignored, and a size listed at several refresh rates still counts
// once.
int VideoModes_MarkUsable(const PlatformDisplayMode* modes, int numModes, const PlatformDisplayMode* desktop) {
  for (VideoModeRow& row : VideoModeTable) row.Usable = 0;
  for (int m = 0; m < numModes; m++) {
    int i = VideoMode_Find(modes[m].Width, modes[m].Height);
    if (i >= 0) VideoModeTable[i].Usable = 1;
  }
  if (desktop) {
    int i = VideoMode_Find(desktop->Width, desktop->Height);
    if (i >= 0) VideoModeTable[i].Usable = 1;
  }
  int usable = 0;
  for (const VideoModeRow& row : VideoModeTable) usable += row.Usable;
  // With no match every row is opened, so that the options still have modes to step through.
  if (usable == 0) {
    for (VideoModeRow& row : VideoModeTable) row.Usable = 1;
    usable = NumVideoModes;
  }
  return usable;
}

// The primary display's desktop size; 0x0 when it cannot be had.
static void DesktopSize(int* width, int* height) {
  PlatformDisplayMode desktop;
  if (Sdl_DesktopMode(0, &desktop)) {
    *width = desktop.Width;
    *height = desktop.Height;
  } else {
    *width = *height = 0;
  }
}

int VideoMode_DefaultForDesktop(int desktopWidth, int desktopHeight) {
  bool known = desktopWidth > 0 && desktopHeight > 0;
  if (known) {
    for (int i = 0; i < NumVideoModes; i++) {
      const VideoModeRow& r = VideoModeTable[i];
      if (r.Usable && r.Width == desktopWidth && r.Height == desktopHeight) return i;
    }
  }
  // No exact row, so the last usable one that fits wins: with all rows usable, a 1920x1200 desktop
  // gets 1920x1080 (row 11), not 1600x1200 (row 9). An unknown desktop gets the last usable row.
  int best = 0;
  for (int i = 0; i < NumVideoModes; i++) {
    const VideoModeRow& r = VideoModeTable[i];
    if (r.Usable && (!known || (r.Width <= desktopWidth && r.Height <= desktopHeight))) best = i;
  }
  return best;
}

int VideoMode_Default() {
  int w, h;
  DesktopSize(&w, &h);
  return VideoMode_DefaultForDesktop(w, h);
}

static int Step(int direction) {
  for (int n = 1; n < NumVideoModes; n++) {
    // The second remainder keeps the index in range, as % can be negative in C++: one step back
    // from row 0 gives (-1 + 29) % 29 = 28.
    int i = ((CurrentVideoMode + direction * n) % NumVideoModes + NumVideoModes) % NumVideoModes;
    if (VideoModeTable[i].Usable) {
      CurrentVideoMode = i;
      break;
    }
  }
  return CurrentVideoMode;
}

int VideoMode_Next() { return Step(1); }
int VideoMode_Previous() { return Step(-1); }

const char* VideoMode_LabelForDesktop(int desktopWidth, int desktopHeight) {
  // One shared buffer: the next call overwrites the text returned here.
  static char label[64];
  const VideoModeRow& r = VideoModeTable[CurrentVideoMode];
  bool native = r.Width == desktopWidth && r.Height == desktopHeight;
  std::snprintf(label, sizeof label, native ? "%dx%d (Native)" : "%dx%d", r.Width, r.Height);
  return label;
}

const char* VideoMode_Label() {
  int w, h;
  DesktopSize(&w, &h);
  return VideoMode_LabelForDesktop(w, h);
}

void VideoMode_Apply() {
  PlatformWindow* window = MainWindow;
  if (!window) return;
  int display = Sdl_WindowDisplay(window);
  const VideoModeRow& r = VideoModeTable[CurrentVideoMode];
  PlatformDisplayMode desktop, closest;
  // The desktop size is that of the display the window is on, which need not be the primary one. A
  // null mode means borderless fullscreen, so no mode switch is made.
  if (Sdl_DesktopMode(display, &desktop) && desktop.Width == r.Width && desktop.Height == r.Height) {
    Sdl_SetWindowFullscreenMode(window, nullptr);
    Log_Printf("video mode: %dx%d (borderless desktop)", r.Width, r.Height);
  } else if (Sdl_ClosestFullscreenMode(display, r.Width, r.Height, &closest) &&
             Sdl_SetWindowFullscreenMode(window, &closest)) {
    Log_Printf("video mode: %dx%d (exclusive %dx%d @ %.0f Hz)", r.Width, r.Height, closest.Width, closest.Height,
               (double)closest.RefreshRate);
  } else {
    Sdl_SetWindowFullscreenMode(window, nullptr);
    Log_Printf("video mode: %dx%d unavailable, using borderless desktop", r.Width, r.Height);
  }
  Sdl_SyncWindow(window);
}

void VideoMode_LoadSaved() {
  int index = Config_FindSavedVideoMode();
  // A saved row counts only while the present display offers it. The sign is tested before the
  // table is read, as -1 is no row.
  CurrentVideoMode = index >= 0 && VideoModeTable[index].Usable ? index : VideoMode_Default();
}
