/*
 * Turns keys, mouse, joystick and gamepad into one frame's request bits and analogue values in the
 * player's status, and runs the vision modes of the three species. Player_ReadInputRequests drives
 * the reading: it clears the old requests, picks the key tables for the species, then lets keys,
 * mouse and sticks write in that order, so a later device usually replaces the analogue value of
 * an earlier one. The vision steps run separately and see the species key through the Requests
 * bits left by that read. VisionMode, ScreenTint, VisionFlash and the loop sound handle are shared
 * between them, and Player_ResetVisionAndView puts these back to normal along with the projection.
 */
#include "kez/input_requests.h"

#include <cstdio>
#include <cstring>

#include "engine/clip.h"
#include "engine/view.h"
#include "frontend/console.h"
#include "frontend/menus.h"
#include "frontend/profiles.h"
#include "frontend/texts.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hud.h"
#include "kez/inventory.h"
#include "kez/messages.h"
#include "kez/player.h"
#include "kez/player_status.h"
#include "kez/stats.h"
#include "kez/weapon_state.h"
#include "platform/events.h"
#include "platform/frametimer.h"
#include "platform/gamepad.h"
#include "platform/render_2d.h"
#include "platform/window.h"
#include "win95/gamefiles.h"
#include "win95/scstring.h"
#include "win95/trig_tables.h"

uint32_t VisionOverlayColour;
int32_t VisionMode;
Fixed VisionFlash;
int32_t ZoomLevel;
int32_t VisionLoopSound = -1;
int32_t VisionKeyLatch = 1;
int32_t JumpHeld;
uint32_t ScreenTint = 0x80ffffff;
uint8_t VisionToggle[2];

namespace {

constexpr uint8_t N = 255;  // no key

// Slots 0..18 of every species; the secondary table adds the arrow keys for
// moving and turning.
#define COMMON_PRIMARY 33, 29, 66, 68, 56, 11, 14, 27, 36, 17, 53, 58, 54, 52, 119, 121
// Both macros hold sixteen entries, slots 0 to 15, so the first key written after a macro in a
// table row is slot 16.
#define COMMON_SECONDARY 39, 40, 37, 38, N, N, N, 70, 64, 67, N, N, 120, 41, 62, 74

}  // namespace

// Rows shorter than 32 entries are filled up with 0, not with N. The order after the macros must
// match the slot numbers in ReadSpeciesSlots, ReadWeaponSlots and the reload check: the marine's
// last entry is slot 27 and the Vorrak's is slot 30, both the reload key.
const KeyTable BuiltInKeyTables[3][2] = {
    {{COMMON_PRIMARY, 79, 78, 49, 84, 51, 81, 80, 91, 101, 102, 42, 28},
     {COMMON_SECONDARY, 123, 124, N, N, N, N, N, N, N, N, N, N}},
    {{COMMON_PRIMARY, 79, 78, 49, 51, 84, 47, 48, 81, 50, 80, 91, 101, 102, 42, 28},
     {COMMON_SECONDARY, N, N, N, N, N, 123, 124, N, N, N, N, N, N, N, N}},
    {{COMMON_PRIMARY, 84, 51, 91, 101, 102, 42}, {COMMON_SECONDARY, N, N, N, N, N, N}},
};

KeyTable KeyTables[3][2];
KeyTable DefaultKeyTables[3][2];
// Weapon n uses entry n - 1, so weapon 1 is key index 2 and weapon 10 is key index 1.
uint8_t WeaponKeys[11] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 0};

void KeyTables_Reset() {
  std::memcpy(DefaultKeyTables, BuiltInKeyTables, sizeof DefaultKeyTables);
  std::memcpy(KeyTables, BuiltInKeyTables, sizeof KeyTables);
}

// The tables are in place before the program runs.
[[maybe_unused]] static const bool TablesBuilt = (KeyTables_Reset(), true);

// Works on the defaults and leaves KeyTables, the tables in use, as they are. Without the file the
// built-in defaults stand.
void LoadDefaultKeyTables() {
  FILE* f = GameFile_Open("default.cfg", FILEMODE_READONLY, FILELOC_DATA_THEN_USER);
  if (!f) return;
  for (int species = 0; species < 3; ++species) {
    KeyTable block;
    // The block is read aside first, so a short read leaves that species' default whole. Species
    // already copied keep their new tables, and the later ones keep the old.
    if (std::fread(block, 1, KeyTableSize, f) != KeyTableSize) break;
    std::memcpy(DefaultKeyTables[species][0], block, KeyTableSize);
  }
  GameFile_Close(f);
}

// ----------------------------------------------------------- reading input

namespace {

// The tables of this frame.
const uint8_t* Primary;
const uint8_t* Secondary;

// Primary and Secondary must have been set for the frame before this is called. N is ruled out
// before the lookup, so an unbound slot does not read the key state at index 255.
int Held(int slot) {
  const int a = Primary[slot], b = Secondary[slot];
  return (a != N && KeyState[a]) || (b != N && KeyState[b]);
}

int Pressed(int slot) {
  const int a = Primary[slot], b = Secondary[slot];
  return (a != N && KeyPressedThisFrame[a]) || (b != N && KeyPressedThisFrame[b]);
}

int Pad(int action) { return Gamepad_IsConnected() && GamepadBinding_ActionState(action); }
int PadPressed(int action) { return Gamepad_IsConnected() && GamepadBinding_ActionShortRelease(action); }

// Sensitivity products are formed in 64 bits and pinned here, because a plain cast of a large
// product could flip its sign and turn the player the other way.
Fixed Saturate(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (Fixed)v; }
Fixed ClampOne(Fixed v) { return v > ONE_FIXED ? ONE_FIXED : v < -ONE_FIXED ? -ONE_FIXED : v; }

void RunConsoleLine(const char* text) {
  SCString* line = new SCString(text);
  line->ProcessCommandLine();
  line->Release();
}

// Positive means forward, right and down. With two opposing movement keys held, both bits are set
// but the later line decides the value: forward and backward together give -1.0. Looking is
// different, since the else makes up win over down.
void ReadCommonSlots(PlayerStatus* p) {
  uint32_t& r = p->Requests;
  if (Held(0)) r |= Request_Forward, p->ForwardRequest = ONE_FIXED;
  if (Held(1)) r |= Request_Backward, p->ForwardRequest = -ONE_FIXED;
  if (Held(2)) r |= Request_TurnLeft, p->TurnRequest = -ONE_FIXED;
  if (Held(3)) r |= Request_TurnRight, p->TurnRequest = ONE_FIXED;
  if (Held(4)) r |= Request_StrafeModifier;
  if (Held(5)) r |= Request_StrafeLeft, p->StrafeRequest = -ONE_FIXED;
  if (Held(6)) r |= Request_StrafeRight, p->StrafeRequest = ONE_FIXED;
  if (Held(7))
    r |= Request_LookUp, p->LookRequest = -ONE_FIXED;
  else if (Held(8))
    r |= Request_LookDown, p->LookRequest = ONE_FIXED;
  if (Held(9)) r |= Request_CentreView;
  // Running is on from Player_ClearInputRequests, so this slot works as a walk key by taking the
  // bit away.
  if (Held(10)) r &= ~Request_Run;
  if (Held(11) || Pad(3)) r |= Request_Crouch;
  if (Held(12) || Pad(2)) r |= Request_Jump, JumpHeld = 1;
  if (Held(13) || Pad(4)) r |= Request_Operate;
}

// Message history, say, say to species and the score table, at four
// consecutive slots from first.
void ReadMessageSlots(int first) {
  if (Pressed(first)) MsgHistory_ShowPrevious();
  if (Pressed(first + 1)) Console_OpenSay();
  if (Pressed(first + 2)) Console_OpenSaySpecies();
  if (Held(first + 3)) RunConsoleLine("SHOW_SCORE");
}

void ReadSpeciesSlots(PlayerStatus* p, int species) {
  uint32_t& r = p->Requests;
  switch (species) {
    case 1:  // Vorrak
      if (Held(19) || Pad(8)) r |= Request_SpeciesKey;
      // Gamepad action 5 has two uses for this species: a long press cycles the vision, a short
      // one steps the zoom below.
      if (Pressed(20) || (Gamepad_IsConnected() && GamepadBinding_ActionLongPress(5))) r |= Request_VisionCycle;
      if (Pressed(21) && ZoomLevel < 3) ++ZoomLevel;
      if (Pressed(22) && ZoomLevel > 0) --ZoomLevel;
      // The key raises the request whether or not the grapple is carried, while the gamepad action
      // needs the status bit. The marine's jetpack below follows the same pattern.
      if (Pressed(23) || (Pad(11) && (p->Status & PlayerStatus_HasGrapple))) r |= Request_Grapple;
      if (Held(24) || Pad(7)) Disc_Recall();
      if (Held(25) || Pad(6)) Player_RequestTaunt();
      ReadMessageSlots(26);
      // The gamepad's zoom: a short press steps round 0..3.
      if (PadPressed(5)) ZoomLevel = ZoomLevel >= 3 ? 0 : ZoomLevel + 1;
      // Runs after both the keys and the gamepad have had their say, so it works with this frame's
      // zoom level.
      Hud_StepZoom();
      break;
    case 2:  // Ozrak
      if (Held(16) || Pad(5)) r |= Request_SpeciesKey;
      if (Held(17) || Pad(6)) Player_RequestTaunt();
      ReadMessageSlots(18);
      break;
    default:  // marine
      if (Held(19) || Pad(5)) r |= Request_SpeciesKey;
      if (Pressed(20) || PadPressed(8)) Player_ThrowFlare();
      if (Held(21) || (Pad(7) && (p->Status & PlayerStatus_HasJetpack))) r |= Request_Jetpack;
      if (Held(22) || Pad(6)) Player_RequestTaunt();
      ReadMessageSlots(23);
      break;
  }
}

void ReadWeaponSlots(PlayerStatus* p) {
  uint32_t& r = p->Requests;
  if (Held(14) || Pad(0)) r |= Request_Fire;
  if (Held(15) || Pad(1)) r |= Request_SecondaryFire;
  if (Held(16) || Pad(9)) r |= Request_NextWeapon;
  if (Held(17) || Pad(10)) r |= Request_PreviousWeapon;
  // The field holds slot number plus one, which leaves 0 for no request. A previous slot of 2 is
  // stored as 3 << 17, or 0x60000.
  if (Pressed(18) && p->PreviousSlot != p->CurrentSlot)
    r = (r & ~Request_WeaponMask) | ((uint32_t)(p->PreviousSlot + 1) << Request_WeaponShift & Request_WeaponMask);
  // Number keys replace a previous-weapon request made above, and with several held the highest
  // number wins because each pass overwrites the field.
  for (int n = 1; n <= 10; ++n)
    if (KeyState[WeaponKeys[n - 1]]) r = (r & ~Request_WeaponMask) | ((uint32_t)n << Request_WeaponShift);
}

// Mouse motion replaces the value a key gave on the same axis, but the key's bit stays set beside
// the mouse's own. An axis without motion leaves the key's request alone.
void ReadMouse(PlayerStatus* p) {
  uint32_t& r = p->Requests;
  const int vx = MouseVelocityX, vy = MouseVelocityY;
  if (vx != 0) {
    const Fixed v = Saturate((int64_t)MouseXSensitivity * vx);
    if (MouseXTurns) {
      r |= vx < 0 ? Request_TurnLeft : Request_TurnRight;
      p->Status |= PlayerStatus_MouseTurn;
      // Strafing by turning is capped; a plain turn may run faster than a key.
      p->TurnRequest = (r & Request_StrafeModifier) ? ClampOne(v) : v;
    } else {
      r |= vx < 0 ? Request_StrafeLeft : Request_StrafeRight;
      p->StrafeRequest = ClampOne(v);
    }
  }
  if (vy != 0) {
    if (MouseYMoves) {
      r |= vy < 0 ? Request_Forward : Request_Backward;
      // Moving the mouse away gives a negative vy, hence the minus sign: a sensitivity of 3000 and
      // vy of -10 ask for 30000 forward.
      p->ForwardRequest = ClampOne(Saturate(-(int64_t)MouseYSensitivity * vy));
    } else {
      const int64_t v = InvertMouseY ? -(int64_t)vy : vy;
      r |= v < 0 ? Request_LookUp : Request_LookDown;
      p->Status |= PlayerStatus_MouseLook;
      // Looking is limited to the range of the type and not to 1.0, so a fast mouse can look
      // faster than a key.
      p->LookRequest = Saturate(v * MouseYSensitivity);
    }
  }
}

void ReadJoystick(PlayerStatus* p) {
  uint32_t& r = p->Requests;
  const Fixed dzX = Gamepad_StickDeadZone(0, 0), dzY = Gamepad_StickDeadZone(0, 1), dzLook = Gamepad_StickDeadZone(1, 0);
  // A reading of 32768 is the centre and becomes 0. The y axis is flipped so that smaller readings
  // are positive, meaning forward; an x reading of 49152 becomes 32768, to the right.
  int32_t y = 2 * (32768 - JoystickY);
  const int32_t x = 2 * JoystickX - 65536;
  if (JoystickYMoves) {
    if (InvertJoystickY) y = -y;
    if (y > dzY || y < -dzY) {
      r |= y > 0 ? Request_Forward : Request_Backward;
      p->ForwardRequest = y;
    }
  } else {
    // Look requests count down as positive, the reverse of the move branch, so here the sign is
    // turned when inversion is off.
    if (!InvertJoystickY) y = -y;
    if (y > dzY || y < -dzY) {
      r |= y > 0 ? Request_LookDown : Request_LookUp;
      p->Status |= PlayerStatus_MouseLook;
      p->LookRequest = y;
    }
  }
  if (x > dzX || x < -dzX) {
    if (JoystickXTurns) {
      r |= x < 0 ? Request_TurnLeft : Request_TurnRight;
      p->Status |= PlayerStatus_MouseTurn;
      p->TurnRequest = x;
    } else {
      r |= x < 0 ? Request_StrafeLeft : Request_StrafeRight;
      p->StrafeRequest = x;
    }
  }
  if (Gamepad_IsConnected()) {
    if (GamepadMoveForward != 0) {
      p->ForwardRequest = (Fixed)(GamepadMoveForward * 65536);
      r |= p->ForwardRequest >= 1 ? Request_Forward : Request_Backward;
    }
    if (GamepadMoveSide != 0) {
      p->StrafeRequest = (Fixed)(GamepadMoveSide * 65536);
      r |= p->StrafeRequest >= 0 ? Request_StrafeRight : Request_StrafeLeft;
    }
    // A sensitivity of 10 leaves the stick value unchanged. At 5, a deflection of 0.5 becomes
    // 0.25, stored as 16384.
    const float turn = StickSensitivityX / 10.0f * GamepadLookX;
    float look = StickSensitivityY / 10.0f * GamepadLookY;
    if (InvertStickY) look = -look;
    if (turn != 0) {
      p->TurnRequest = (Fixed)(turn * 65536);
      r |= turn >= 0 ? Request_TurnRight : Request_TurnLeft;
      p->Status |= PlayerStatus_MouseTurn;
    }
    if (look != 0) {
      p->LookRequest = (Fixed)(look * 65536);
      r |= look >= 0 ? Request_LookDown : Request_LookUp;
      p->Status |= PlayerStatus_MouseLook;
    }
  }
  // The rudder shares the dead zone read for stick 1, axis 0. Unless it is set to turn only, it
  // adds the strafe modifier to its turn bits.
  if (RudderEnabled) {
    const int32_t rudder = 2 * JoystickRudder - 65536;
    if (rudder > dzLook || rudder < -dzLook) {
      r |= rudder > 0 ? Request_TurnRight : Request_TurnLeft;
      if (!RudderTurnsOnly) r |= Request_StrafeModifier;
      p->Status |= PlayerStatus_MouseTurn;
      p->TurnRequest = rudder;
    }
  }
  if (JoystickHat >= 0 && JoystickHat < 36000) {
    // The hat gives hundredths of a degree clockwise from up, scaled to 4096 steps a circle: 9000,
    // to the right, becomes 1024, where the sine is at its peak and the cosine is zero. Values
    // outside 0..35999 mean the hat is centred.
    const int index = (int)((int64_t)JoystickHat * 4096 / 36000);
    const Fixed c = InvertHatY ? -CosineTable[index] : CosineTable[index];
    const Fixed s = SineTable[index];
    if (c != 0) {
      if (HatYMoves) {
        r |= c > 0 ? Request_Forward : Request_Backward;
        p->ForwardRequest = c;
      } else {
        r |= c > 0 ? Request_LookUp : Request_LookDown;
        // Up is negative in LookRequest. The hat adds to the look already gathered, unlike the
        // other axes, which replace it.
        p->LookRequest -= c;
      }
    }
    if (s != 0) {
      if (HatXTurns) {
        r |= s > 0 ? Request_TurnRight : Request_TurnLeft;
        p->Status |= PlayerStatus_MouseTurn;
        p->TurnRequest = s;
      } else {
        r |= s > 0 ? Request_StrafeRight : Request_StrafeLeft;
        p->StrafeRequest = s;
      }
    }
  }
  // These axes have no dead zone, so a deflection of one step already counts and replaces earlier
  // turn or look values.
  if (JoystickLookAxes) {
    const int32_t lx = JoystickAxis3 - 32768;
    int32_t ly = JoystickAxis4 - 32768;
    if (InvertJoystickLook) ly = -ly;
    if (lx != 0) {
      r |= lx < 0 ? Request_TurnLeft : Request_TurnRight;
      p->Status |= PlayerStatus_MouseTurn;
      p->TurnRequest = Saturate((int64_t)lx * JoystickLookXScale);
    }
    if (ly != 0) {
      r |= ly < 0 ? Request_LookUp : Request_LookDown;
      p->Status |= PlayerStatus_MouseLook;
      p->LookRequest = Saturate((int64_t)ly * JoystickLookYScale);
    }
  }
}

// Values other than 1 and 2 fall back to the marine's 0, so the result can index the key tables.
int Species() { return Kez.PlayerSpecies == 1 || Kez.PlayerSpecies == 2 ? Kez.PlayerSpecies : 0; }

}  // namespace

void Player_ClearInputRequests(StrategyBlock*) {
  PlayerStatus* p = PlayerStatusPtr;
  if (!p) return;
  p->ForwardRequest = p->TurnRequest = p->LookRequest = p->StrafeRequest = 0;
  JumpHeld = 0;
  // The readers only set these two bits, so they have to be dropped here or one mouse movement
  // would mark later frames too.
  p->Status &= ~(PlayerStatus_MouseTurn | PlayerStatus_MouseLook);
  p->Requests = Request_Run;
}

void Player_ReadInputRequests(StrategyBlock* sb) {
  PlayerStatus* p = PlayerStatusPtr;
  if (!p) return;
  Player_ClearInputRequests(sb);
  const int species = Species();
  Primary = KeyTables[species][0];
  Secondary = KeyTables[species][1];
  // Taken once, so that a console toggled further down does not change which keys count in this
  // frame. Mouse and joystick are read even while the keys belong to the console or a menu.
  const bool keysLive = !Console_HasFocus() && !Menus_InGameMenuActive();
  if (keysLive) {
    ReadCommonSlots(p);
    // A dead player still gets the common and weapon slots, but not the species' own.
    if (p->Status & PlayerStatus_Alive) ReadSpeciesSlots(p, species);
    if (KeyPressedThisFrame[WeaponKeys[10]]) Menus_OpenPauseMenu();
    ReadWeaponSlots(p);
  }
  ReadMouse(p);
  if (ControllerPresent) ReadJoystick(p);
  if (KeyPressedThisFrame[82]) Console_ToggleFocus();
  if (keysLive && species != 2) {
    const int slot = species == 1 ? 30 : 27;
    const int a = Primary[slot], b = Secondary[slot];
    // Both 0 and N count as unbound here, whereas Held and Pressed reject N alone.
    const bool key = (a != 0 && a != N && KeyPressedThisFrame[a]) || (b != 0 && b != N && KeyPressedThisFrame[b]);
    if (key || PadPressed(12)) PlayerWeapon_RequestReload();
  }
}

// ------------------------------------------------------------ vision modes

void VisionMode_CycleVorrak() {
  switch (VisionMode) {
    case 0: VisionMode = 3; break;
    case 3: VisionMode = 4; break;
    case 4: VisionMode = 5; break;
    case 5: VisionMode = 0; break;
    default: break;
  }
  // The sound and the flash follow even when the mode was outside the cycle and stayed as it was.
  GameSound_Start(18, "h");
  VisionFlash = ONE_FIXED;
}

namespace {

void CountVisionTime() {
  if (Player_IsAlive()) LevelStats_AddVisionTime(VisionMode);
}

void HaltVisionLoop() {
  if (VisionLoopSound != -1) GameSound_Halt(VisionLoopSound);
}

// The species key through its latch: 1 once per press.
bool SpeciesKeyPressed() {
  // Held for two frames, released for one and pressed again, the key yields true, false, false,
  // true. A missing player status counts as released and arms the latch again.
  const bool down = PlayerStatusPtr && (PlayerStatusPtr->Requests & Request_SpeciesKey);
  if (!down) {
    VisionKeyLatch = 1;
    return false;
  }
  if (!VisionKeyLatch) return false;
  VisionKeyLatch = 0;
  return true;
}

}  // namespace

void Hud_MarineVision() {
  // Time is booked and the overlay drawn before the key is looked at, so a switch made in this
  // frame shows up in both from the next one.
  CountVisionTime();
  if (VisionMode == 2) Render_StaticOverlay(64);
  HaltVisionLoop();
  if (!SpeciesKeyPressed()) return;
  if (VisionMode == 2) {
    VisionMode = 0;
    FLOW(Hud_ShowMessage)(FLOW(Text_Get)(1037));
    ScreenTint = 0x80ffffff;
    GameSound_Start(183, "h");
  } else {
    VisionMode = 2;
    FLOW(Hud_ShowMessage)(FLOW(Text_Get)(1036));
    ScreenTint = 0x8000ff00;
    GameSound_Start(182, "h");
  }
}

void Hud_OzrakVision() {
  CountVisionTime();
  if (VisionMode == 1) Render_InvertMultiplyOverlay();
  HaltVisionLoop();
  if (!SpeciesKeyPressed()) return;
  VisionMode = VisionMode == 1 ? 0 : 1;
  // The tint stays neutral in both states; this vision shows through its overlay instead.
  ScreenTint = 0x80ffffff;
}

// No key is read here, since the mode changes in VisionMode_CycleVorrak. This step draws the
// current mode and keeps its sound going.
void Hud_VorrakVision() {
  CountVisionTime();
  if (PlayerStatusPtr && (PlayerStatusPtr->CloakBits & PlayerCloak_On)) Render_StaticOverlay(16);
  if (VisionMode == 5) Render_InvertScreen();
  if (VisionMode >= 3 && VisionMode <= 5) {
    // The handle test keeps the loop from being started again every frame; the start call gets the
    // handle's address for this.
    if (VisionLoopSound == -1) GameSound_Start(122, "elh", &VisionLoopSound);
  } else {
    HaltVisionLoop();
  }
  if (VisionFlash > 0) {
    Render_ScreenOverlay(ONE_FIXED - VisionFlash, 0xffffffff);
    // The flash falls by four times the frame time, so at a FrameTime of 0.05 it loses 0.2 a frame
    // and is gone after about five.
    VisionFlash -= 4 * FrameTime;
    if (VisionFlash < 0) VisionFlash = 0;
  }
}

int VisionMode_IsToggled() {
  const int species = Species();
  // VisionToggle has two entries, so species 2 must be answered before the array is indexed.
  return species == 2 ? 0 : VisionToggle[species] & 1;
}

void Player_ResetVisionAndView() {
  const int32_t W = ScreenGeometry.Width, H = ScreenGeometry.Height;
  const int species = Species();
  int32_t scaleX, scaleY;
  bool wide;
  if (species == 2) {
    // The larger of a sixth of the width, rounded up, and a third of the height is used: 640 by
    // 480 gives 107 against 160, so 160.
    scaleX = (W + 5) / 6 > H / 3 ? (W + 5) / 6 : H / 3;
    scaleY = H / 4;
    wide = true;
  } else {
    scaleX = 2 * H / 3;
    scaleY = H / 2;
    VisionToggle[species] &= ~1;
    // True for screens wider than 4:3, compared by cross products to avoid a division: 640 by 480
    // gives 1920 < 1920, false, and 1920 by 1080 gives 4320 < 5760, true.
    wide = (int64_t)H * 4 < (int64_t)W * 3;
  }
  ScreenGeometry.ProjectionScaleX = scaleX;
  ScreenGeometry.ProjectionScaleY = scaleY;
  SetFrustumClipMode(wide ? 1 : 0);
  View_ResetForLevel();
  // The view block carries its own copy of the projection scales, which must agree with
  // ScreenGeometry.
  if (ViewDescriptorBlock* vdb = Global_VDB_Ptr) {
    vdb->ProjectionX = scaleX;
    vdb->ProjectionY = scaleY;
  }
  VisionMode = 0;
  VisionLoopSound = -1;
  VisionFlash = 0;
  ScreenTint = 0x80ffffff;
}
