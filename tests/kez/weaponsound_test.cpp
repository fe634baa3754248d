// The player's weapon sounds, played on the recording OpenAL.
#include "kez/weaponsound.h"

#include <gtest/gtest.h>

#include "kez/player.h"
#include "kez/weapon_state.h"
#include "platform/frametimer.h"
#include "sound_fixture.h"
#include "win95/random.h"

namespace {

class WeaponSounds : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    for (int s : {6, 7, 8, 72, 78, 80, 81, 82, 97}) Load(s);
    GameSoundsEnabled = 1;
    WeaponSound_Reset();
    // A fixed seed makes the random choices the same in every run.
    Random_InitFromTicks(99);
    Status = PlayerStatus{};
    Status.Status = PlayerStatus_Alive;
    Status.Slots[0].WeaponId = 0;
    PlayerStatusPtr = &Status;
    FrameTime = 4096;
    PlayerNoise = 0;
  }
  void TearDown() override {
    // The sounds are halted while the player record and the sound fixture still exist.
    GameSound_HaltAll();
    PlayerStatusPtr = nullptr;
    WeaponSound_Reset();
    SoundFixture::TearDown();
  }
  // Sets the weapon and state in the hands and runs one frame of sounds.
  void Frame(int weaponId, int32_t state) {
    Status.Slots[0].WeaponId = weaponId;
    Status.Slots[0].State = state;
    WeaponSound_Update();
  }
  static int Playing(int sound) {
    int n = 0;
    for (const ActiveSound& r : ActiveSounds) n += r.SoundIndex == sound;
    return n;
  }
  PlayerStatus Status;
};

TEST_F(WeaponSounds, HeldRifleFireLoopsOnceWobblesAndEndsOnRelease) {
  Frame(0, 1);
  // Firing plays two sounds: 6 once as the start, and 7 as the loop whose handle is kept. Release
  // halts the loop and plays 8.
  ASSERT_NE(WeaponSoundHandle, -1);
  EXPECT_EQ(ActiveSounds[WeaponSoundHandle].SoundIndex, 7);
  EXPECT_EQ(Playing(6), 1);
  EXPECT_EQ(PlayerNoise, 1);
  const int32_t loop = WeaponSoundHandle;
  for (int n = 0; n < 6; ++n) {
    PlayerNoise = 0;
    Frame(0, 1);
    // Every second frame of 1/16 s (0x2000) the pitch wobbles, with a noise.
    EXPECT_EQ(PlayerNoise, n % 2);
    EXPECT_EQ(WeaponWobbleTimer, n % 2 ? 0x2000 : 0x1000);
  }
  // The same handle after six more frames shows that the loop went on and was not restarted.
  EXPECT_EQ(WeaponSoundHandle, loop);
  EXPECT_EQ(Playing(7), 1);
  EXPECT_EQ(Playing(6), 1);
  Frame(0, 0);
  EXPECT_EQ(WeaponSoundHandle, -1);
  EXPECT_EQ(Playing(7), 0);
  EXPECT_EQ(Playing(8), 1);
}

TEST_F(WeaponSounds, TheGrenadeLauncherSoundsOncePerPress) {
  for (int n = 0; n < 5; ++n) Frame(6, 1);
  EXPECT_EQ(Playing(78), 1);
  // One frame in another state ends the press, so the next firing frame sounds again.
  Frame(6, 2);
  Frame(6, 1);
  EXPECT_EQ(Playing(78), 2);
}

TEST_F(WeaponSounds, TheAutoGunNeverRepeatsAFiringSound) {
  int last = -1;
  for (int n = 0; n < 40; ++n) {
    // The previous shot is halted first, which frees the handle, so each of the 40 frames has to
    // choose a new sound.
    if (WeaponSoundHandle != -1) GameSound_Halt(WeaponSoundHandle);
    Frame(2, 1);
    ASSERT_NE(WeaponSoundHandle, -1);
    const int sound = ActiveSounds[WeaponSoundHandle].SoundIndex;
    EXPECT_GE(sound, 80);
    EXPECT_LE(sound, 82);
    EXPECT_NE(sound, last);
    last = sound;
  }
}

TEST_F(WeaponSounds, AnEmptyRifleClicksAgainOnlyAfterTheClick) {
  WeaponSound_PlayByKind(0);
  // The second call comes while the first click still holds its handle, so it must stay silent.
  WeaponSound_PlayByKind(0);
  EXPECT_EQ(Playing(97), 1);
  ASSERT_NE(EmptyWeaponSoundHandle, -1);
  GameSound_Halt(EmptyWeaponSoundHandle);
  // Halting the click has to set this handle back to -1 by itself, or the rifle would stay silent
  // from then on.
  EXPECT_EQ(EmptyWeaponSoundHandle, -1);
  WeaponSound_PlayByKind(0);
  EXPECT_EQ(Playing(97), 1);
  WeaponSound_PlayByKind(5);  // no click of its own
  EXPECT_EQ(Playing(97), 1);
}

}  // namespace
