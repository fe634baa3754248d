/*
 * Picks the sounds for the weapon in the player's current slot, from its id and state, each time
 * WeaponSound_Update runs. Sounds that must be stopped or must not overlap share
 * WeaponSoundHandle, where -1 means none is held. Only WeaponSound_Reset writes -1 here, so the
 * Playing tests rely on the sound system, which gets the handle's address, to clear it when a
 * sound ends. Shots that the player makes audible also set PlayerNoise.
 */
#include "kez/weaponsound.h"

#include "kez/gamesound.h"
#include "kez/player.h"
#include "kez/scream.h"
#include "kez/weapon_state.h"
#include "platform/frametimer.h"
#include "win95/random.h"

int32_t WeaponSoundHandle = -1;
int32_t EmptyWeaponSoundHandle = -1;
// Shared by AutoGun (0..2) and WeaponSound_PlayRandomOf4 (0..3); -1 matches no draw, so the first
// pick stands.
int32_t WeaponSoundLastChoice = -1;
int32_t WeaponFireLatch = 1;
Fixed WeaponWobbleTimer;

namespace {

constexpr Fixed WobblePeriod = 0x2000;

// Gives -128..127.
int RandomPitch() { return (Random_Next() & 255) - 128; }
bool Playing() { return WeaponSoundHandle != -1; }
void Halt() {
  if (Playing()) GameSound_Halt(WeaponSoundHandle);
}
void Noise() { PlayerNoise = 1; }

// A sound once per press of fire: plays when the fire state starts with the latch set.
void Latched(bool firing, int sound, bool pitched) {
  // Any state but 1 rearms the latch, so holding fire in state 1 sounds once.
  if (!firing) {
    WeaponFireLatch = 1;
    return;
  }
  if (!WeaponFireLatch) return;
  WeaponFireLatch = 0;
  // A negative sound still uses up the latch but makes neither sound nor noise.
  if (sound < 0) return;
  if (pitched) GameSound_Start(sound, "hp", RandomPitch());
  else GameSound_Start(sound, "h");
  Noise();
}

void AssaultRifle(int32_t state) {
  if (state == 1) {
    if (!Playing()) {
      GameSound_Start(6, "h");
      GameSound_Start(7, "elh", &WeaponSoundHandle);
      WeaponWobbleTimer = WobblePeriod;
      Noise();
      return;
    }
    WeaponWobbleTimer -= FrameTime;
    if (WeaponWobbleTimer <= 0) {
      // The timer restarts at a full period instead of carrying the overshoot, so a long frame
      // gives one pitch change, not several.
      WeaponWobbleTimer = WobblePeriod;
      GameSound_ChangePitch(WeaponSoundHandle, (Random_Next() & 63) - 32);
      Noise();
    }
    return;
  }
  // Returns before the halt below, so a loop still held from state 1 runs on through state 4.
  if (state == 4) {
    if (!Playing()) {
      GameSound_Start(72, "h");
      Noise();
    }
    return;
  }
  if (Playing()) {
    GameSound_Start(8, "h");
    Halt();
  }
}

void AutoGun() {
  if (Playing()) return;
  int32_t c = Random_Next() % 3;
  // A repeat moves to the next sound: last 2 and draw 2 give (2 + 1) % 3 = 0, sound 80.
  if (c == WeaponSoundLastChoice) c = (c + 1) % 3;
  WeaponSoundLastChoice = c;
  Noise();
  GameSound_Start(80 + c, "ehp", &WeaponSoundHandle, RandomPitch());
}

}  // namespace

void WeaponSound_Update() {
  const PlayerStatus* p = PlayerStatusPtr;
  if (!p || p->CurrentSlot < 0 || p->CurrentSlot >= NumWeaponSlots) return;
  const WeaponSlot& slot = p->Slots[p->CurrentSlot];
  const int id = slot.WeaponId;
  const int32_t state = slot.State;
  const bool firing = state == 1;

  // Id 7 has no case in the switch, so its held sound is ended here on death.
  if (!(p->Status & PlayerStatus_Alive) && id == 7 && Playing()) {
    GameSound_Start(87, "h");
    Halt();
  }

  switch (id) {
    case 0:
      AssaultRifle(state);
      break;
    case 1:
      if (firing) {
        GameSound_Start(79, "h");
        Noise();
      }
      break;
    case 2:
      if (firing) AutoGun();
      break;
    case 3:
      if (firing) {
        if (!Playing()) {
          GameSound_Start(75, "h");
          GameSound_Start(76, "elh", &WeaponSoundHandle);
          Noise();
        }
      } else if (Playing()) {
        GameSound_Start(77, "h");
        Halt();
      }
      break;
    case 5:
      if (firing) {
        GameSound_Start(144, "h");
        Noise();
      }
      break;
    case 6:
      Latched(firing, 78, false);
      break;
    case 12:
      if (firing && !Playing()) {
        GameSound_Start(2, "h");
        Noise();
      }
      break;
    case 13:
      Latched(firing, 5, true);
      break;
    case 14:
      Latched(firing, -1, false);
      break;
    case 15:
      Latched(firing, 1, true);
      break;
    case 20:
      Latched(firing, 59, true);
      break;
    case 22:
    case 24:
      if (firing || state == 4) {
        GameSound_Start(79, "h");
        Noise();
      }
      break;
    case 23:
      if (firing) {
        // Sound 189 can start only while the timer is exactly ONE_FIXED; later in the state, noise
        // is cleared once the sound has ended.
        if (slot.StateTimer == ONE_FIXED) {
          Noise();
          if (!Playing()) GameSound_Start(189, "eh", &WeaponSoundHandle);
        } else if (!Playing()) {
          PlayerNoise = 0;
        }
      } else {
        Halt();
      }
      break;
    default:
      break;
  }
}

void WeaponSound_OzrakVoiceA() { Voice_PlayOzrak(0, 1, RandomPitch(), &WeaponSoundHandle, nullptr); }

void WeaponSound_OzrakVoiceB() { Voice_PlayOzrak(0, 0, RandomPitch(), &WeaponSoundHandle, nullptr); }

void WeaponSound_VorrakVoice() { Voice_PlayVorrak(0, 0, RandomPitch(), &WeaponSoundHandle, nullptr); }

void WeaponSound_PlayRandomOf4() {
  int32_t c = Random_Next() & 3;
  if (c == WeaponSoundLastChoice) c = (c + 1) & 3;
  WeaponSoundLastChoice = c;
  GameSound_Start(171 + c, "ehp", &WeaponSoundHandle, RandomPitch());
}

void WeaponSound_PlayByKind(int weaponId) {
  // One such sound at a time; ids other than 0, 2 and 13 stay silent.
  if (EmptyWeaponSoundHandle != -1) return;
  const int sound = weaponId == 0 ? 97 : weaponId == 2 ? 69 : weaponId == 13 ? 124 : -1;
  if (sound >= 0) GameSound_Start(sound, "eh", &EmptyWeaponSoundHandle);
}

void GameSound_PlayRandomOf4At(const Vector* point) {
  // The low two bits of FrameTime choose among sounds 39..42, so repeats are possible.
  GameSound_Start(39 + (FrameTime & 3), "pd", (Random_Next() & 255) - 128, point);
}

// Forgets the handles without halting, so sounds still playing must be stopped beforehand.
void WeaponSound_Reset() {
  WeaponSoundHandle = EmptyWeaponSoundHandle = WeaponSoundLastChoice = -1;
  WeaponFireLatch = 1;
  WeaponWobbleTimer = 0;
}
