// The NPC voice banks of the demo data: the four "MARSOUND" bank files
// under fastfile/ and their synthesised samples under sound/npc/<species>voice/,
// and the seed corpus of the bank parser.
#include <cstdint>
#include <string>
#include <vector>

#include "kezdata.h"

namespace {

void PutInt(std::string& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out += (char)(((uint32_t)v >> (8 * i)) & 0xFF);
}

struct KitVoiceEntry {
  std::string Name;
  int32_t Pitch;
  int32_t Volume;
};

// The bank's slots in voice-major order.
std::string BankImage(int voices, int categories, const std::vector<std::vector<KitVoiceEntry>>& slots) {
  std::string image = "MARSOUND";
  PutInt(image, voices);
  PutInt(image, categories);
  for (const auto& slot : slots) {
    PutInt(image, (int32_t)slot.size());
    for (const KitVoiceEntry& e : slot) {
      image += e.Name;
      image += '\0';
      PutInt(image, e.Pitch);
      PutInt(image, e.Volume);
    }
  }
  return image;
}

struct KitBank {
  const char* File;       // under fastfile/
  const char* Directory;  // under sound/npc/
  const char* Prefix;     // of the sample names
  int Voices, Categories;
  double BaseFrequency;
};

// Wide enough for every category the NPCs, the player and the weapons play.
const KitBank Banks[] = {
    {"marsound.dat", "marinevoice", "marine", 3, 13, 180},
    {"OzrakSound.dat", "ozrakvoice", "ozrak", 3, 8, 320},
    {"VorrSound.dat", "vorrakvoice", "vorrak", 2, 10, 110},
    {"QueenSound.dat", "queenvoice", "queen", 1, 6, 70},
};

// Category c has 1 + c % 3 samples, shared by every voice; voices differ by pitch.
std::string SampleName(const KitBank& b, int category, int n) {
  return std::string(b.Prefix) + "_" + std::to_string(category) + (char)('a' + n) + ".wav";
}

std::string Image(const KitBank& b) {
  std::vector<std::vector<KitVoiceEntry>> slots;
  for (int v = 0; v < b.Voices; v++)
    for (int c = 0; c < b.Categories; c++) {
      std::vector<KitVoiceEntry> slot;
      for (int n = 0; n < 1 + c % 3; n++) slot.push_back({SampleName(b, c, n), v * 256 - n * 64, 127 - 8 * n});
      slots.push_back(slot);
    }
  return BankImage(b.Voices, b.Categories, slots);
}

}  // namespace

bool Kit_WriteVoiceBanks(const std::string& dir) {
  for (const KitBank& b : Banks) {
    for (int c = 0; c < b.Categories; c++)
      for (int n = 0; n < 1 + c % 3; n++) {
        const KitWave wave = n == 1 ? KitWave::Chirp : n == 2 ? KitWave::Square : KitWave::Sine;
        const std::string wav = Kit_WavImage({22050, 16, 1, 0.25, b.BaseFrequency * (1 + 0.1 * c), wave, true, 0.7});
        const std::string path = dir + "/sound/npc/" + b.Directory + "/" + SampleName(b, c, n);
        if (!Kit_WriteFile(path, wav.data(), wav.size())) return false;
      }
    if (!Kit_WriteText(dir + "/fastfile/" + b.File, Image(b))) return false;
  }
  return true;
}

bool Kit_CorpusVoiceBank(const std::string& dir) {
  const std::string marine = Image(Banks[0]);
  std::string negative = marine, huge = marine;
  negative.replace(12, 4, std::string("\xFF\xFF\xFF\xFF", 4));  // categories -1
  huge.replace(16, 4, std::string("\xFF\xFF\xFF\x7F", 4));      // the first slot's count
  const std::pair<const char*, std::string> seeds[] = {
      {"marine.dat", marine},
      {"queen.dat", Image(Banks[3])},
      {"truncated.dat", marine.substr(0, marine.size() / 2)},
      {"no_nul.dat", BankImage(1, 1, {{{"x.wav", 0, 100}}}).substr(0, 8 + 8 + 4 + 5)},
      {"negative_categories.dat", negative},
      {"huge_count.dat", huge},
      {"no_voices.dat", BankImage(0, 4, {})},
      {"bad_magic.dat", "MARSOUNX" + marine.substr(8)},
  };
  for (const auto& s : seeds)
    if (!Kit_WriteText(dir + "/" + s.first, s.second)) return false;
  return true;
}
