#pragma once
// kezdata: the demo data kit and inspector. Each family of commands lives
// in its own kit_*.cpp file; main.cpp lists them.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "win95/fixed.h"

// A command's entry point: argv[0] is the command's own name.
typedef int (*KezdataMain)(int argc, char** argv);

struct StrategyBlock;

struct KezdataCommand {
  const char* Name;
  const char* Usage;
  KezdataMain Run;
};

// Writers of the demo game-data directory, run in order by `kezdata make`.
// Each answers true on success and prints its own error otherwise.
typedef bool (*KitWriter)(const std::string& dir);

// Seed-corpus writers of the fuzz targets, looked up by target name.
struct KitCorpus {
  const char* Name;
  bool (*Write)(const std::string& dir);
};

// Writes bytes to a file, creating its folders; false with a message on failure.
bool Kit_WriteFile(const std::string& path, const void* data, size_t size);
bool Kit_WriteText(const std::string& path, const std::string& text);
// The network fuzz targets' seeds: a 16-bit little-endian length, and a
// session datagram written by the session's own header writer.
std::string Kit_U16(size_t v);
std::string Kit_SessionDatagram(int kind, int flags, int32_t a, uint32_t b, int32_t from, int32_t to,
                                const std::string& payload = "");
// The temple save seed (temple.sav): each level object's health is raised
// by this times its place in the active list (from 1), the player stands here.
constexpr int32_t TempleSaveHealthStep = 3 * 65536;
constexpr Vector TempleSavePlayerAt = {-1500, -900, 700};
// The save file of the objects alive now (blocks and packed image).
std::string Kit_SaveFileOfWorld();
// A save file holding one of every projectile kind the save keeps.
std::string Kit_ProjectileSave();
// Launches one of every projectile kind the save keeps into the world; the
// disc is thrown by thrower (null: the first object).
void Kit_LaunchEveryProjectile(StrategyBlock* thrower);
// A save file holding doors, a lift door and a track object with its sounds.
std::string Kit_DoorsAndTracksSave();
// A save file holding a platform lift, a sentry gun and an anchored hook.
std::string Kit_PliftSentrySave();
// A save of the player's weapon globals mid-fight (kit_marwep.cpp).
std::string Kit_PlayerWeaponsSave();

// Writes bytes to a temporary file beside the path and renames it over the
// path, so a failed write leaves no half-written file; false with a message.
bool Kit_WriteFileAtomic(const std::string& path, const void* data, size_t size);

// A file written piece by piece to a temporary file beside the path and
// renamed over it by Commit; dropped without Commit, the temporary file is
// removed and the path left as it was. Each step prints its own error.
class KitAtomicFile {
 public:
  KitAtomicFile() = default;
  KitAtomicFile(const KitAtomicFile&) = delete;
  KitAtomicFile& operator=(const KitAtomicFile&) = delete;
  ~KitAtomicFile();
  bool Open(const std::string& path);
  bool Write(const void* data, size_t size);
  bool Commit();

 private:
  std::string path, temp;
  FILE* file = nullptr;
};

// A whole input file, mapped when it is a regular file; Open prints its
// own error.
class KitInputFile {
 public:
  KitInputFile() = default;
  KitInputFile(const KitInputFile&) = delete;
  KitInputFile& operator=(const KitInputFile&) = delete;
  ~KitInputFile();
  bool Open(const std::string& path);
  const uint8_t* Data() const;
  size_t Size() const { return size; }

 private:
  void* mapped = nullptr;
  std::vector<uint8_t> copy;
  size_t size = 0;
};

// One member of a fast-file archive.
struct KitFastFileEntry {
  std::string Name;
  std::string Bytes;
};

// The bytes of a UFFL archive holding the entries in order.
std::string Kit_BuildFastFile(const std::vector<KitFastFileEntry>& entries);

// Seed corpus of the LOF reader: sample files plain and packed, and damaged ones.
bool Kit_WriteLofCorpus(const std::string& dir);
// The hive (kez_lofs/hive.lof, kit_hive.cpp), and a copy of it for the
// level readers' seeds.
bool Kit_WriteHiveLevel(const std::string& dir);
// The queen's model file (kez_huds/queen.lof) and her airlock level
// (kez_lofs/hangar.lof).
bool Kit_WriteQueenModel(const std::string& dir);
bool Kit_WriteHangarLevel(const std::string& dir);
// A save of the hangar with the queen carrying a crate mid-climb (the save
// reader's corpus); empty when it could not be made.
std::string Kit_HangarQueenSave();
bool Kit_WriteHiveCorpus(const std::string& dir);

// Synthesised samples: the wave, its format and its length.
enum class KitWave { Sine, Square, Noise, Chirp };
struct KitWav {
  int SampleRate;
  int Bits;      // 8 or 16
  int Channels;  // 1 or 2 (the same wave on both)
  double Seconds;
  double Frequency;
  KitWave Wave;
  bool Decay;  // falls off over its length; otherwise steady, for loops
  double Amplitude;
};
// The RIFF WAVE image of a synthesised PCM sample.
std::string Kit_WavImage(const KitWav& wav);
// The preload list fastfile/common.ffl: the fixed game sounds and the end mark.
std::string Kit_PreloadList();
// The Vorrak's and the Ozrak's weapons in the hands, kez_huds/vorr_hud.lof
// and ozrak_hud.lof (kit_alien_huds.cpp).
bool Kit_WriteAlienHuds(const std::string& dir);
// kez_huds/hnpcvorrak.lof: the Vorrak's body and its weapon hierarchies.
bool Kit_WriteVorrakModel(const std::string& dir);
// The marine weapons' entries of the preload list (kit_marwep.cpp).
std::string Kit_MarineWeaponSounds();
// The marine's weapons in the hands, kez_huds/marwep.lof (kit_marwep.cpp).
bool Kit_WriteMarineWeapons(const std::string& dir);

// The temple's sound folder (its SOUNDDIR) and the files of its placed
// sounds; the sound writer puts them where "%s\%s" of folder and file leads.
extern const char* const KitTempleSoundDirectory;
extern const char* const KitTempleHumSound;
// The temple's siren, a plain file in its sound folder (kit_lights.cpp).
bool Kit_WriteHazardSounds(const std::string& dir);
// The shrine censer's sounds, plain files in the same folder (kit_shrine.cpp).
bool Kit_WriteShrineSounds(const std::string& dir);
extern const char* const KitTempleBellSound;

// An Ogg Vorbis file of sound alone: channel c a tone of 440 x (c + 1) Hz,
// lasting the seconds given (in steps of 1/30 s).
bool Kit_WriteOggTone(const std::string& path, int channels, double seconds);

// The language file's texts of the level-statistics page, by id.
void Kit_StatsTexts(std::map<int, std::string>& texts);
// The text of language.txt for the texts by id (ids 1..1353; "" where none).
std::string Kit_LanguageFile(const std::map<int, std::string>& texts);
bool Kit_WriteLanguageCorpus(const std::string& dir);
bool Kit_WriteCreditsCorpus(const std::string& dir);
