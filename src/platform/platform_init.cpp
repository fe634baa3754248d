#include "platform/platform_init.h"

#include <atomic>
#include <vector>

#include "kez/gameflow.h"
#include "platform/gamepad.h"
#include "platform/mainloop.h"
#include "platform/platform_config.h"
#include "platform/sdl_layer.h"
#include "platform/videomodes.h"
#include "platform/window.h"
#include "win95/logfile.h"

// The system may deliver its termination on another thread than the game's,
// which updates Kez.StateFlags with plain reads and writes; a bit cleared
// from here could be written back set. The watch only raises this request
// and the game thread clears the bit itself.
static std::atomic<bool> TerminationRequested{false};

void Platform_OnTerminating(void* user, const PlatformEvent* event) {
  if (event->Type != PlatformEventType::Terminating) return;
  Log_Printf("EXIT: SDL_EVENT_TERMINATING - leaving the main loop");
  TerminationRequested.store(true);
}

bool Platform_TakeTerminationRequest() { return TerminationRequested.exchange(false); }

// Marks the rows the primary display offers and logs the result.
static void FindUsableVideoModes() {
  PlatformDisplayMode desktop;
  bool haveDesktop = Sdl_DesktopMode(0, &desktop);
  int reported = Sdl_NumFullscreenModes(0);
  std::vector<PlatformDisplayMode> modes;
  for (int i = 0; i < reported; i++) {
    PlatformDisplayMode m;
    if (Sdl_FullscreenMode(0, i, &m)) modes.push_back(m);
  }
  int usable = VideoModes_MarkUsable(modes.data(), (int)modes.size(), haveDesktop ? &desktop : nullptr);
  Log_Printf("desktop mode %dx%d; %d of %d listed resolutions usable (driver reported %d modes)",
             haveDesktop ? desktop.Width : 0, haveDesktop ? desktop.Height : 0, usable, NumVideoModes,
             reported > 0 ? reported : 0);
}

static void OpenFirstController() {
  if (PlatformGamepad* gamepad = Sdl_OpenFirstGamepad()) {
    Controller_OpenedAtStartup(gamepad, nullptr);
    return;
  }
  Sdl_InitJoysticks();
  if (PlatformJoystick* joystick = Sdl_OpenFirstJoystick()) Controller_OpenedAtStartup(nullptr, joystick);
}

const char* const AppIdentifier = "invalid.nightspire.game";

int InitSDL() {
  const char* driver = Sdl_CurrentVideoDriver();
  Log_Printf("SDL version: %d.%d.%d", 3, 5, 0);
  Log_Printf("SDL GPU drivers: %s", driver ? driver : "(null)");

  Sdl_SetAppMetadata("Nightspire", Main_VersionText(), AppIdentifier);
  Sdl_InitVideo();
  Log_Open();
  Sdl_SetAllLogPrioritiesVerbose();
  Log_Printf("SDL initialising...");
  Sdl_QuitAtExit();
  Sdl_AddEventWatch(Platform_OnTerminating, nullptr);

  FindUsableVideoModes();
  Config_LoadPlatformSettings();
  // The gamepad subsystem runs even with -j, so that a gamepad plugged in
  // later is still seen; only the opening at start-up depends on the flag.
  Sdl_InitGamepads();
  Controller_LoadMappings();
  if (JoystickEnabled) OpenFirstController();

  if (!MenuSurface) MenuSurface = Sdl_CreateSurfaceRGB565(640, 480);
  return MenuSurface ? 0 : -1;
}
