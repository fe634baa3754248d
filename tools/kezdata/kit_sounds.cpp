// The demo sounds: synthesised RIFF WAVE samples, the preload list
// fastfile/common.ffl with the fixed game sounds, the temple's placed sounds
// (one on disk under sound/, one in the fast-file archive fastfile/sound.ffl)
// and the seed corpora of the WAV parser and the preload walk.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kezdata.h"

const char* const KitTempleSoundDirectory = "temple";
const char* const KitTempleHumSound = "hum.wav";
const char* const KitTempleBellSound = "bell.wav";

namespace {

// Least significant byte first: 22050 in four bytes is 22 56 00 00. bytes must not exceed 4, as a
// shift of 32 or more on a 32-bit value is undefined.
void PutLE(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += (char)((v >> (8 * i)) & 0xFF);
}

// Deterministic noise in -1..1.
struct Noise {
  // The fixed start makes each new Noise give the same sequence, so the generated files don't
  // change from run to run.
  uint32_t state = 0x12345678;
  float Next() {
    state = state * 1664525u + 1013904223u;
    // Takes bits 8 to 23, since the lowest bits of such a generator repeat after very few steps. 0
    // gives -1 and 65535 just under 1.
    return (float)((state >> 8) & 0xFFFF) / 32768.0f - 1.0f;
  }
};

}  // namespace

// Builds the samples first, because the chunk sizes written ahead of them depend on their length.
// Bits must be 8 or 16: any value but 8 is written as 16-bit samples, while the header repeats
// Bits as given.
std::string Kit_WavImage(const KitWav& w) {
  int bytesPerSample = w.Bits / 8;
  // Rounded rather than cut off, so a product that lands a hair below a whole number doesn't lose
  // a frame. 0.25 s at 44100 gives 11025.
  int frames = (int)std::lround(w.Seconds * w.SampleRate);
  std::string data;
  Noise noise;
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < frames; ++i) {
    double t = (double)i / w.SampleRate;
    double v = 0;
    switch (w.Wave) {
      case KitWave::Sine: v = std::sin(2 * pi * w.Frequency * t); break;
      // Swings between 0.6 and -0.6 before the amplitude is applied, so 0.7 in the table gives
      // peaks of 0.42.
      case KitWave::Square: v = std::sin(2 * pi * w.Frequency * t) >= 0 ? 0.6 : -0.6; break;
      // Frequency plays no part here, which is why many noise rows in the table leave it 0.
      case KitWave::Noise: v = noise.Next(); break;
      // The phase grows with t + t * t, so the pitch at time t is Frequency * (1 + 2t): 1320 Hz
      // has risen to 1584 Hz after 0.1 s.
      case KitWave::Chirp: v = std::sin(2 * pi * w.Frequency * t * (1 + t)); break;
    }
    // Decaying sounds fall off over their length; steady ones keep their level to loop cleanly.
    if (w.Decay) v *= std::exp(-4.0 * t / w.Seconds);
    // v has to stay within -1..1 from here on, or the narrowing below would wrap round to the
    // opposite sign. Amplitudes up to 1 ensure it, as no wave exceeds 1 and the decay only shrinks
    // it, to about 2 per cent by the end.
    v *= w.Amplitude;
    // Each channel gets the same sample, interleaved frame by frame.
    for (int c = 0; c < w.Channels; ++c) {
      // Eight-bit WAVE samples are unsigned with silence at 128, so v runs from 1 to 255; 16-bit
      // ones are signed, and -0.42 becomes -13762, stored as 3E CA.
      if (w.Bits == 8)
        PutLE(data, (uint32_t)std::lround(128 + 127 * v), 1);
      else
        PutLE(data, (uint32_t)(uint16_t)(int16_t)std::lround(32767 * v), 2);
    }
  }
  // The 16-byte PCM format block: tag 1, channels, rate, bytes per second, bytes per frame, bits.
  // For 44100 Hz 16-bit stereo the two derived values are 176400 and 4.
  std::string fmt;
  PutLE(fmt, 1, 2);
  PutLE(fmt, (uint32_t)w.Channels, 2);
  PutLE(fmt, (uint32_t)w.SampleRate, 4);
  PutLE(fmt, (uint32_t)(w.SampleRate * w.Channels * bytesPerSample), 4);
  PutLE(fmt, (uint32_t)(w.Channels * bytesPerSample), 2);
  PutLE(fmt, (uint32_t)w.Bits, 2);
  std::string body = "WAVEfmt ";
  PutLE(body, (uint32_t)fmt.size(), 4);
  body += fmt + "data";
  PutLE(body, (uint32_t)data.size(), 4);
  body += data;
  std::string image = "RIFF";
  // The RIFF size leaves out the tag and itself but counts "WAVE", so it is 36 plus the sample
  // bytes, and the whole image 44 plus them.
  PutLE(image, (uint32_t)body.size(), 4);
  return image + body;
}

namespace {

// One fixed game sound of the preload list.
struct KitFixedSound {
  // Stored as a single byte, so it must lie in 0..255. 255 together with a pitch of -1 would read
  // as the list's end mark.
  int Index;
  int8_t Pitch;
  const char* Name;
  KitWav Wav;
};

// rate, bits, channels, seconds, frequency, wave, decay, amplitude
const KitFixedSound FixedSounds[] = {
    {12, 0, "switch_on.wav", {22050, 16, 2, 0.10, 440, KitWave::Square, true, 0.7}},
    {13, 64, "switch_off.wav", {22050, 16, 2, 0.10, 440, KitWave::Square, true, 0.7}},
    {56, 0, "teletype.wav", {44100, 8, 1, 0.05, 2000, KitWave::Noise, true, 0.5}},
    {62, 0, "door_stop.wav", {44100, 16, 2, 0.25, 0, KitWave::Noise, true, 0.6}},
    {85, -128, "explosion.wav", {44100, 16, 2, 0.80, 0, KitWave::Noise, true, 0.9}},
    {104, 0, "console_open.wav", {22050, 8, 1, 0.10, 1320, KitWave::Chirp, true, 0.6}},
    {105, 0, "console_close.wav", {22050, 8, 1, 0.10, 660, KitWave::Sine, true, 0.6}},
    {110, 0, "alarm_loop.wav", {44100, 16, 2, 0.50, 440, KitWave::Sine, false, 0.8}},
    {157, 0, "menu_select.wav", {22050, 8, 1, 0.12, 880, KitWave::Sine, true, 0.8}},
    {158, 0, "menu_move.wav", {22050, 8, 1, 0.08, 660, KitWave::Square, true, 0.6}},
    {163, 32, "pickup.wav", {22050, 8, 2, 0.20, 500, KitWave::Chirp, true, 0.7}},
    {166, 0, "land_soft.wav", {22050, 16, 1, 0.20, 0, KitWave::Noise, true, 0.4}},
    {167, -64, "land_hard.wav", {44100, 16, 1, 0.30, 0, KitWave::Noise, true, 0.8}},
    {169, 0, "light_on.wav", {44100, 8, 1, 0.15, 1200, KitWave::Chirp, true, 0.6}},
    // The Mekrax: servo start, loop and stop, power up and down, its hum,
    // footsteps, walking whine and death.
    {43, 0, "servo_start.wav", {22050, 8, 1, 0.10, 900, KitWave::Chirp, true, 0.5}},
    {44, 0, "servo_loop.wav", {22050, 8, 1, 0.20, 300, KitWave::Square, false, 0.3}},
    {45, 0, "servo_stop.wav", {22050, 8, 1, 0.10, 450, KitWave::Chirp, true, 0.5}},
    {54, 0, "mekrax_powerup.wav", {22050, 16, 1, 1.00, 220, KitWave::Chirp, true, 0.7}},
    {55, -64, "mekrax_powerdown.wav", {22050, 16, 1, 1.00, 220, KitWave::Chirp, true, 0.7}},
    {63, 0, "mekrax_hum.wav", {22050, 16, 1, 1.00, 55, KitWave::Sine, false, 0.5}},
    {65, 0, "mekrax_step.wav", {22050, 16, 1, 0.20, 0, KitWave::Noise, true, 0.8}},
    {66, 0, "mekrax_walk.wav", {22050, 8, 1, 0.50, 150, KitWave::Square, false, 0.3}},
    // The Vorrak: its ion cannon's bolt, its pistol, its speargun and its
    // decloaking as it dies.
    {0, 0, "vorrak_cannon.wav", {22050, 16, 1, 0.40, 120, KitWave::Chirp, true, 0.8}},
    {2, 32, "vorrak_pistol.wav", {22050, 8, 1, 0.20, 900, KitWave::Chirp, true, 0.6}},
    {5, 0, "vorrak_spear.wav", {22050, 8, 1, 0.15, 0, KitWave::Noise, true, 0.6}},
    {18, -32, "vorrak_decloak.wav", {22050, 16, 1, 0.50, 600, KitWave::Sine, true, 0.5}},
    // Burning, and the clutcher's hold, skitter and latch.
    {29, 0, "burning.wav", {22050, 16, 1, 0.50, 0, KitWave::Noise, false, 0.5}},
    {67, 0, "clutcher_hold.wav", {22050, 8, 1, 0.25, 180, KitWave::Square, false, 0.5}},
    {68, 0, "clutcher_run.wav", {22050, 8, 1, 0.20, 1500, KitWave::Noise, true, 0.4}},
    {168, 0, "clutcher_latch.wav", {22050, 16, 1, 0.30, 900, KitWave::Chirp, true, 0.8}},
    {180, -64, "machine_death.wav", {44100, 16, 1, 0.80, 0, KitWave::Noise, true, 0.9}},
    // The queen's death scream, low and long.
    {26, -96, "queen_death.wav", {44100, 16, 2, 1.50, 90, KitWave::Chirp, true, 0.9}},
};

// The temple's hum loops: a whole number of cycles.
const KitWav TempleHum = {22050, 16, 1, 1.0, 110, KitWave::Sine, false, 0.6};
const KitWav TempleBell = {44100, 8, 1, 0.6, 1320, KitWave::Sine, true, 0.8};

}  // namespace

// Each record is the index byte, the pitch byte, the name with its closing zero, then the WAV
// image. No length is stored for the image: only its own RIFF size tells where the next record
// starts.
std::string Kit_PreloadList() {
  std::string list;
  for (const KitFixedSound& s : FixedSounds) {
    list += (char)s.Index;
    list += (char)s.Pitch;
    list += s.Name;
    list += '\0';
    list += Kit_WavImage(s.Wav);
  }
  // The weapon sounds have to go in before the two 0xFF bytes, which end the list.
  return list + Kit_MarineWeaponSounds() + "\xFF\xFF";
}

// The entry is named with backslashes and an upper-case folder, SOUND\temple\bell.wav, unlike the
// hum's path on disk.
static std::vector<KitFastFileEntry> SoundArchiveFiles() {
  return {{std::string("SOUND\\") + KitTempleSoundDirectory + "\\" + KitTempleBellSound, Kit_WavImage(TempleBell)}};
}

// Stops at the first write that fails, leaving the files already written in place.
bool Kit_WriteSounds(const std::string& dir) {
  std::string list = Kit_PreloadList();
  std::string hum = Kit_WavImage(TempleHum);
  return Kit_WriteFile(dir + "/fastfile/common.ffl", list.data(), list.size()) &&
         Kit_WriteFile(dir + "/sound/" + KitTempleSoundDirectory + "/" + KitTempleHumSound, hum.data(), hum.size()) &&
         Kit_WriteText(dir + "/fastfile/sound.ffl", Kit_BuildFastFile(SoundArchiveFiles())) &&
         Kit_WriteHazardSounds(dir);
}

// ------------------------------------------------------------ fuzz seeds

namespace {

// id must be four characters. The size counts the payload alone and no pad byte follows an odd
// one, so in odd_chunk.wav the data chunk starts at offset 47.
std::string Chunk(const char* id, const std::string& payload) {
  std::string c = id;
  PutLE(c, (uint32_t)payload.size(), 4);
  return c + payload;
}

std::string Riff(const std::string& chunks) {
  std::string image = "RIFF";
  PutLE(image, (uint32_t)(4 + chunks.size()), 4);
  return image + "WAVE" + chunks;
}

std::string Fmt(int tag, int channels, int rate, int bits, int size = 16) {
  std::string f;
  PutLE(f, (uint32_t)tag, 2);
  PutLE(f, (uint32_t)channels, 2);
  PutLE(f, (uint32_t)rate, 4);
  PutLE(f, (uint32_t)(rate * channels * bits / 8), 4);
  PutLE(f, (uint32_t)(channels * bits / 8), 2);
  PutLE(f, (uint32_t)bits, 2);
  // The fields above fill 16 bytes; a smaller size cuts from the end, so 14 drops the bits per
  // sample, and a larger one pads with zeros.
  f.resize((size_t)size, '\0');
  return Chunk("fmt ", f);
}

}  // namespace

bool Kit_CorpusWav(const std::string& dir) {
  std::string samples(64, '\x40');
  // The last seed is 108 bytes cut to 60: its data chunk still claims 64 bytes but only 16 follow
  // the 44 bytes of headers.
  const std::pair<const char*, std::string> seeds[] = {
      {"mono8.wav", Kit_WavImage({22050, 8, 1, 0.01, 440, KitWave::Sine, false, 0.5})},
      {"stereo16.wav", Kit_WavImage({44100, 16, 2, 0.01, 440, KitWave::Sine, false, 0.5})},
      {"list_between.wav", Riff(Fmt(1, 1, 22050, 8) + Chunk("LIST", "INFOabcd") + Chunk("data", samples))},
      {"data_first.wav", Riff(Chunk("data", samples) + Fmt(1, 1, 22050, 8))},
      {"odd_chunk.wav", Riff(Fmt(1, 1, 22050, 8) + Chunk("junk", "abc") + Chunk("data", samples))},
      {"short_fmt.wav", Riff(Fmt(1, 1, 22050, 8, 14) + Chunk("data", samples))},
      {"float.wav", Riff(Fmt(3, 1, 22050, 32) + Chunk("data", samples))},
      {"data_past_end.wav", Riff(Fmt(1, 1, 22050, 8) + Chunk("data", samples)).substr(0, 60)},
  };
  for (const auto& s : seeds)
    if (!Kit_WriteFile(dir + "/" + s.first, s.second.data(), s.second.size())) return false;
  return true;
}

bool Kit_CorpusPreload(const std::string& dir) {
  std::string list = Kit_PreloadList();
  // The explicit length 2 keeps the zero byte, which a plain literal would lose. The record starts
  // with 0xFF like the end mark, and only its second byte tells them apart.
  std::string one = std::string("\xFF\x00", 2) + "x.wav" + '\0' + Kit_WavImage({22050, 8, 1, 0.01, 440, KitWave::Sine, false, 0.5}) +
                    "\xFF\xFF";
  // truncated_name.ffl stops inside a name, with no closing zero. The half-length cut falls
  // wherever the sizes in the sound table put it, so it moves when a sound is added or its length
  // changes.
  const std::pair<const char*, std::string> seeds[] = {
      {"common.ffl", list},
      {"empty.ffl", "\xFF\xFF"},
      {"index255.ffl", one},
      {"truncated_image.ffl", list.substr(0, list.size() / 2)},
      {"truncated_name.ffl", std::string("\x9D\x00menu", 6)},
      {"no_end_mark.ffl", list.substr(0, list.size() - 2)},
  };
  for (const auto& s : seeds)
    if (!Kit_WriteFile(dir + "/" + s.first, s.second.data(), s.second.size())) return false;
  return true;
}
