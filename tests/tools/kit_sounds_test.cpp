// The demo sounds that `kezdata make` writes: the preload list and the
// temple's placed sounds, loaded by the game onto OpenAL Soft's null device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/envchunks.h"
#include "chunkfile/soundchunks.h"
#include "kez/gamesound.h"
#include "kez/psndproj.h"
#include "platform/sound_openal.h"
#include "test_support.h"
#include "win95/ffstdio.h"
#include "win95/gamefiles.h"

namespace {

// A void helper because ASSERT_EQ returns from the function it stands in. On failure it leaves
// this helper, not the calling test, which runs on and is still marked as failed.
void Make(const kez_test::TempDir& dir) {
  ASSERT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", dir.path()}).exitStatus, 0);
}

TEST(KitSounds, ThePreloadListHoldsTheNamedFixedSoundsInEveryFormat) {
  kez_test::TempDir dir;
  Make(dir);
  const std::string list = kez_test::ReadFile(dir / "fastfile/common.ffl");
  std::set<int> indices, bits, channels, rates;
  int pitched = 0;
  size_t at = 0;
  // Each record is an index byte, a pitch byte, a zero-terminated name and a whole WAV image, with
  // the next record right behind it. Two FF bytes where a record would start end the list.
  while (at + 2 <= list.size() && !(list[at] == '\xFF' && list[at + 1] == '\xFF')) {
    int index = (uint8_t)list[at];
    pitched += list[at + 1] != 0;
    // When no zero byte is found, find gives npos and adding one wraps to 0, which the next
    // assertion catches.
    size_t name = at + 2, image = list.find('\0', name) + 1;
    ASSERT_NE(image, 0u);
    ASSERT_LE(image + 8, list.size());
    // The RIFF length at offset 4 leaves out the eight bytes of tag and length before it. An image
    // at 20 with a length of 100 therefore ends at 20 + 8 + 100 = 128.
    size_t end = image + 8 + kez_test::LittleEndian(list, image + 4, 4);
    ASSERT_LE(end, list.size());
    WavFormat f;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(SoundBackend_ParseWav((const uint8_t*)list.data() + image, end - image, &f, &data, &length), 1)
        << list.substr(name, image - name - 1);
    EXPECT_GT(length, 0u);
    indices.insert(index);
    bits.insert(f.BitsPerSample);
    channels.insert(f.Channels);
    rates.insert((int)f.SampleRate);
    at = end;
  }
  // The rest must be exactly the end mark, so both a missing mark and stray bytes after it fail.
  EXPECT_EQ(list.substr(at), "\xFF\xFF");
  for (int needed : {26, 104, 105, 157, 158, 166, 167}) EXPECT_TRUE(indices.count(needed)) << needed;
  EXPECT_GT(pitched, 0);
  // The sets show that each depth, channel count and rate occurs somewhere and that no other does,
  // not that every combination occurs.
  EXPECT_EQ(bits, (std::set<int>{8, 16}));
  EXPECT_EQ(channels, (std::set<int>{1, 2}));
  EXPECT_EQ(rates, (std::set<int>{22050, 44100}));
}

TEST(KitSounds, TheTemplesPlacedSoundsLoadFromWhereTheirFolderAndNameLead) {
  kez_test::TempDir dir;
  Make(dir);
  unsetenv("KEZ_DATA");
  // OpenAL Soft reads this variable when it starts, so it is set before SoundSys_Start. The null
  // driver needs no sound hardware.
  setenv("ALSOFT_DRIVERS", "null", 1);
  InitGameDirectories("nightspire", dir.path().c_str());
  ASSERT_EQ(ffInit("fastfile/ffinfo.txt", "fastfile/"), 1);
  GameSound_ResetState();
  SoundSys_Start();
  ASSERT_TRUE(SoundSys_IsStarted());
  LoadSounds();
  for (int fixed : {26, 104, 105, 157, 158, 166, 167}) {
    EXPECT_EQ(GameSounds[fixed].Loaded, 1) << fixed;
    EXPECT_NE(GameSounds[fixed].Buffer, 0u) << fixed;
  }

  RegisterAllChunkCreators();
  std::string bytes = kez_test::ReadFile(dir / "kez_lofs/temple.lof");
  File_Chunk f(bytes.data(), bytes.size());
  ASSERT_EQ(f.error_code, 0);
  // dynamic_cast passes a null pointer through as null, so the one assertion after it covers both
  // a missing chunk and one of another type. The same holds for the casts below.
  Chunk_With_Children* env = dynamic_cast<Chunk_With_Children*>(f.FindChild("ULVENVDT"));
  ASSERT_NE(env, nullptr);
  auto* folder = dynamic_cast<Sound_Directory_Chunk*>(env->FindChild("SOUNDDIR"));
  ASSERT_NE(folder, nullptr);
  auto* special = dynamic_cast<Chunk_With_Children*>(env->FindChild("SPECLOBJ"));
  ASSERT_NE(special, nullptr);
  List<Chunk*> sounds;
  special->ListChildren("SOUNDOB2", sounds);
  ASSERT_EQ(sounds.Count(), 3);  // the hum, the bell and the siren
  int fromArchive = 0;
  for (int i = 0; i < sounds.Count(); i++) {
    auto* s = dynamic_cast<Sound_Object_Chunk*>(sounds.At(i));
    ASSERT_NE(s, nullptr);
    std::string path = folder->directory + "\\" + s->sound_name;
    loaded_sound* loaded = GetLoadedSound(path.c_str());
    ASSERT_NE(loaded, nullptr) << path;
    EXPECT_NE(GameSounds[loaded->Slot].Buffer, 0u) << path;
    fromArchive += std::string(GameSounds[loaded->Slot].Name).rfind("SOUND\\", 0) == 0;
  }
  EXPECT_EQ(fromArchive, 1);
  // Taken down in the reverse of the order it was set up: the sounds, the sound system, then the
  // archives.
  UnloadAllLoadedSounds();
  SoundSys_Shutdown();
  ffUnloadAll();
}

}  // namespace
