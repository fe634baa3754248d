/*
 * Plays the start-up pictures, movies and titles, draws the scrolling credits and offers profile
 * names. Times and brightness are both Fixed with 0x10000 as one, so Ramp turns an elapsed time
 * straight into a brightness. IntroFrame wraps each frame of the intro; TimedStep repeats it until
 * time runs out or GotAnyKey is set, and a false result from one title skips those after it.
 * PlayIntroSequence resets the frame timer after the blocking movies, since the titles count down
 * by FrameTime.
 */
#include "frontend/intro.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/shapelist.h"
#include "engine/view.h"
#include "kez/player.h"
#include "frontend/texts.h"
#include "platform/events.h"
#include "platform/frametimer.h"
#include "platform/gamepad.h"
#include "platform/mainloop.h"
#include "platform/menu_surface.h"
#include "platform/movie.h"
#include "platform/platform_config.h"
#include "platform/window.h"
#include "win95/logfile.h"

int IntroPlayed;

namespace {

constexpr Fixed Second = 0x10000;

// One intro frame around its drawing: the pump first, the presentation after.
template <typename Draw>
void IntroFrame(Draw draw) {
  Platform_PumpEvents();
  draw();
  Platform_PresentMenuScreen();
  FrameTimer_Tick();
}

Fixed Ramp(int64_t part, int64_t whole) {
  // Clamped at both ends: a quarter second of a half second gives 0x8000, a part past the whole
  // stays at full, and a whole of zero counts as finished.
  if (whole <= 0 || part >= whole) return Second;
  return part <= 0 ? 0 : static_cast<Fixed>(part * Second / whole);
}

int64_t Seconds(double s) { return static_cast<int64_t>(s * Second); }

// Step 2: the still picture, faded in and out, whatever is pressed.
void ShowStill() {
  const int64_t total = Seconds(3);
  for (int64_t elapsed = 0; elapsed < total; elapsed += FrameTime) {
    // At 2.75 seconds the 0.25 left gives half brightness. GotAnyKey is not read here, and
    // PlayIntroSequence clears it afterwards, so an early press does not skip the titles.
    const Fixed b = elapsed < Seconds(0.5)           ? Ramp(elapsed, Seconds(0.5))
                    : elapsed < Seconds(2.5)         ? Second
                                                     : Ramp(total - elapsed, Seconds(0.5));
    IntroFrame([&] {
      MenuGfx_ClearScreen();
      MenuGfx_DrawGraphicScaled(2, 320, (480 - MenuGfx_GetGraphicHeight(2)) / 2, b, MenuAlign_Centre);
    });
  }
  MenuGfx_ClearScreen();
  Platform_PresentMenuScreen();
  MenuGfx_ClearScreen();
}

// A timed intro step over the backdrop; draw gets the time left. Answers
// false when a key ended the sequence.
template <typename Draw>
bool TimedStep(int64_t total, Fixed speed, Draw draw) {
  // Speed scales how fast the time runs out: 4 seconds at speed 1.25 last 3.2 real seconds.
  for (int64_t left = total; left > 0; left -= int64_t(FrameTime) * speed / Second) {
    IntroFrame([&] {
      Menus_IntroBackdrop();
      draw(left);
      FMV_UpdateIntroSound();
      Platform_ReadAnalogInput();
    });
    if (GotAnyKey) {
      GotAnyKey = 0;
      return false;
    }
  }
  return true;
}

void IntroText(int text, int graphic, Fixed brightness) {
  if (brightness <= 0) return;
  // The graphic is not drawn; only its height places the text, so one 100 high puts it at y 190.
  MenuGfx_DrawIntroFontText(Text_Get(text), 320, (480 - MenuGfx_GetGraphicHeight(graphic)) / 2, brightness,
                            MenuAlign_Centre);
}

bool FirstTitle() {
  return TimedStep(Seconds(7.5), Second, [](int64_t left) {
    // The dimming ramp fills the first 1.5 seconds, the text fades in by 2.5 and out between 3.5
    // and 4.5, and the backdrop stands alone for the last three.
    const int64_t t = Seconds(7.5) - left;
    if (t < Seconds(1.5)) {
      MenuGfx_DimScreen(Ramp(t, Seconds(1.5)));
      return;
    }
    const Fixed b = t < Seconds(2.5)   ? Ramp(t - Seconds(1.5), Second)
                    : t < Seconds(3.5) ? Second
                    : t < Seconds(4.5) ? Ramp(Seconds(4.5) - t, Second)
                                       : 0;
    IntroText(1327, 3, b);
  });
}

bool SecondTitle() {
  return TimedStep(Seconds(7), Second, [](int64_t left) {
    const Fixed b = left > Seconds(6.5) ? Ramp(Seconds(7) - left, Seconds(0.5))
                    : left > Seconds(5) ? Second
                    : left > Seconds(3) ? Ramp(left - Seconds(3), Seconds(2))
                                        : 0;
    IntroText(1328, 4, b);
  });
}

bool TitlePicture() {
  // After the first second the picture fades with the time left, which
  // runs down a quarter faster.
  int64_t left = Seconds(5);
  if (!TimedStep(Seconds(1), Second, [](int64_t l) {
        const int64_t t = Seconds(1) - l;
        const Fixed b = t < Seconds(0.5) ? Ramp(t, Seconds(0.5)) : Second;
        MenuGfx_DrawGraphic(MenuGfx_Title, 320, (480 - MenuGfx_GetGraphicHeight(MenuGfx_Title)) / 2, b,
                            MenuAlign_Centre);
      }))
    return false;
  left -= Seconds(1);
  // The 4 seconds left, divided by 4, start at full brightness, so the picture carries on from the
  // first step without a jump and nears zero as the step ends.
  return TimedStep(left, Second + Second / 4, [](int64_t l) {
    MenuGfx_DrawGraphic(MenuGfx_Title, 320, (480 - MenuGfx_GetGraphicHeight(MenuGfx_Title)) / 2,
                        static_cast<Fixed>(l / 4), MenuAlign_Centre);
  });
}

// The credits' lines: a line ends at a line feed, a carriage return (a
// carriage return and line feed together end one line) or a zero byte, so
// every blank line counts once wherever it is; a line longer than the 80
// characters a line shows goes on as the next line.
constexpr int CreditsLineChars = 80;

struct CreditsReader {
  const char* p;
  const char* end;
  // Hands out a pointer into the file, not a terminated string, so the length must go with it; it
  // is 0 for a blank line and at most 80. A run of 100 characters comes as 80 and then 20.
  bool Next(const char** line, int* length) {
    if (p >= end) return false;
    const char* start = p;
    while (p < end && *p != '\n' && *p != '\r' && *p != 0 && p - start < CreditsLineChars) ++p;
    *line = start;
    *length = static_cast<int>(p - start);
    if (p - start == CreditsLineChars) return true;  // continues on the next line
    if (p < end && *p == '\r' && p + 1 < end && p[1] == '\n')
      p += 2;
    else if (p < end)
      ++p;
    return true;
  }
};

// Needs a length of at most 80 to fit the buffer with its zero. A leading '}' centres the line and
// is tested first, so a bar after it is drawn as text. Otherwise a '|' splits the line into two
// columns, which at width 640 are aligned at 311 and 329.
void DrawCreditsLine(const char* line, int length, int y, Fixed brightness) {
  char text[CreditsLineChars + 1];
  const int w = ScreenGeometry.Width > 0 ? ScreenGeometry.Width : 640;
  if (length > 0 && line[0] == '}') {
    std::memcpy(text, line + 1, length - 1);
    text[length - 1] = 0;
    MenuGfx_DrawLargeFontTextAligned(text, w / 2, y, brightness, MenuAlign_Centre);
    return;
  }
  const char* bar = static_cast<const char*>(std::memchr(line, '|', length));
  if (bar) {
    const int left = static_cast<int>(bar - line);
    std::memcpy(text, line, left);
    text[left] = 0;
    MenuGfx_DrawLargeFontTextAligned(text, w / 2 - 9, y, brightness, MenuAlign_Right);
    const int right = length - left - 1;
    std::memcpy(text, bar + 1, right);
    text[right] = 0;
    MenuGfx_DrawLargeFontTextAligned(text, w / 2 + 9, y, brightness, MenuAlign_Left);
    return;
  }
  std::memcpy(text, line, length);
  text[length] = 0;
  MenuGfx_DrawLargeFontTextAligned(text, 30, y, brightness, MenuAlign_Left);
}

// The suggested names: a group of 24 offered three times in ten, else one of 30.
const char* const RareNames[24] = {
    "Kestrel", "Vantor",  "Sable",   "Orrin",  "Talmek", "Ysolde", "Brannoc", "Quillon",
    "Maelis",  "Torvald", "Ishka",   "Corvane", "Eldric", "Nyssa", "Varrow",  "Halcyon",
    "Thessaly", "Drusk",  "Morwen",  "Castor", "Ilvane", "Jorund", "Sereth",  "Ashgrave",
};
const char* const CommonNames[30] = {
    "Hunter",  "Stalker", "Ranger",  "Warden", "Drifter", "Scout",  "Sentinel", "Raider", "Tracker", "Outrider",
    "Shade",   "Ember",   "Flint",   "Rook",   "Talon",   "Vesper", "Wraith",   "Cinder", "Grit",    "Havoc",
    "Jackal",  "Lancer",  "Nomad",   "Onyx",   "Pike",    "Quarry", "Riven",    "Spire",  "Thorn",   "Vandal",
};

}  // namespace

void Menus_IntroBackdrop() {
  if (!FMV_UpdateMenuBackground()) MenuGfx_DrawGraphic(MenuGfx_Starfield, 0, 0, 0x10001, MenuAlign_Left);
}

void Intro_TraceStage(const char* stage) {
  if (PlayerTraceEnabled) Log_Printf("INTRO: %s", stage);
}

void PlayIntroSequence() {
  if (IntroPlayed) {
    FMV_StartIntroSound();
    return;
  }
  IntroPlayed = 1;
  FrameTimer_Reset();
  ShowStill();
  if (IntroMovies) {
    Intro_TraceStage("fmvs/logos.bik");
    FMV_PlayBlocking("fmvs/logos.bik");
    Intro_TraceStage("fmvs/ulvane.smk");
    FMV_PlayBlocking("fmvs/ulvane.smk");
  }
  FMV_StartIntroSound();
  FrameTimer_Reset();
  GotAnyKey = 0;
  Intro_TraceStage("titles");
  if (FirstTitle() && SecondTitle()) TitlePicture();
}

int Credits_DrawPage(Fixed position, const char* file, size_t length) {
  const int a = position / 2048;
  CreditsReader reader{file, file + length};
  if (length < 5)
    reader.p = reader.end;
  else
    reader.p = file + 4;
  const char* line;
  int size;
  for (int k = 0;; ++k) {
    const bool more = reader.Next(&line, &size);
    // A '#' at the start of a line ends the text like the end of the file. The result is 0 once
    // that end is above y 60: at a = -320, 21 lines give -5 and so 0, while 22 give 10 and so 1.
    if (!more || (size > 0 && line[0] == '#')) return a + 15 * k < 0 ? 0 : 1;
    const int y = a + 60 + 15 * k;
    if (y > 400) return 1;  // the end lies further down still
    if (y < 60) continue;
    // Lines fade over about 32 pixels at each edge: y 76 gives 16 * 2048, one half, and y 400
    // gives zero.
    const Fixed b = y < 92 ? (y - 60) * 2048 : y >= 369 ? (400 - y) * 2048 : 0x10000;
    DrawCreditsLine(line, size, y, b);
  }
}

void SelectMenuDisplayMode() {
  ReleaseLevelTextures();
  Main_EnterMenuScreenMode();
  Platform_SetScreenSize(WindowWidth, WindowHeight, 640, 480);
  Global_VDB_Ptr = nullptr;
}

void SuggestProfileName(char* name, int capacity) {
  if (!name || capacity <= 0) return;
  // The divisors must match the array sizes: a larger one would read past the end, and a smaller
  // one would never offer the last names.
  const char* chosen =
      std::rand() % 10 > 6 ? RareNames[std::rand() % 24] : CommonNames[std::rand() % 30];
  // One byte is kept for the zero: a capacity of 5 turns Hunter into Hunt, and 1 gives an empty
  // name.
  const size_t n = std::min<size_t>(std::strlen(chosen), static_cast<size_t>(capacity - 1));
  std::memcpy(name, chosen, n);
  name[n] = 0;
}
