// The shrine's censer: a placed object on a track of four smooth segments
// round a square above the altar, bouncing at its ends, turning a quarter
// about y on each segment, playing from the start; with a sound when it is
// started, one looping while it moves and one when it stops. The sounds
// are plain files in the temple's sound folder.
#include <cmath>
#include <cstring>
#include <string>

#include "chunkfile/chunkfile.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/shapechunks.h"
#include "chunkfile/stratchunks.h"
#include "kezdata.h"
#include "kit_levelobjects.h"

namespace {

// After the hall's fittings, fan and switch.
constexpr int32_t CenserObject = 240;
// The square's half side and its height above the shrine's floor; each
// segment takes 1.5 s.
constexpr int CenserReach = 1000, CenserHeight = 2500;
constexpr int32_t SegmentTime = 65536 * 3 / 2;

// The chunk's words: flags bit 2 bounce; in the second byte bit 1 playing
// and bit 3 smooth.
constexpr int32_t TrackBounce = 4, TrackPlaying = 2 << 8, TrackSmooth = 8 << 8;

struct KitTrackSound {
  int32_t kind;  // 0 loop, 1 start, 2 end
  const char* file;
  int32_t loops;
  KitWav wav;
};

// rate, bits, channels, seconds, frequency, wave, decay, amplitude; the
// loop a whole number of cycles.
const KitTrackSound CenserSounds[] = {
    {1, "censer_start.wav", 0, {22050, 16, 1, 0.4, 330, KitWave::Chirp, true, 0.7}},
    {0, "censer_swing.wav", 1, {22050, 16, 1, 1.0, 220, KitWave::Sine, false, 0.6}},
    {2, "censer_stop.wav", 0, {22050, 16, 1, 0.3, 165, KitWave::Square, true, 0.6}},
};

// A rotation of a turns about y as the track chunk stores it.
ChunkQuat AboutY(double turns) {
  const double half = turns * 3.14159265358979323846;
  return {0, float(std::sin(half)), 0, float(std::cos(half))};
}

}  // namespace

void Kit_AddShrineCenser(File_Chunk* root, const ChunkVector& shrine) {
  Shape_Chunk* shape = Kit_AddBoxShape(root, "censer", 150, 300, 150, 0xE0A040);
  // The corners of the square, the first again at the end.
  const int corners[5][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
  auto corner = [&](int k) {
    return ChunkVector{shrine.x + corners[k][0] * CenserReach, shrine.y - CenserHeight,
                       shrine.z + corners[k][1] * CenserReach};
  };
  Object_Chunk* censer = Kit_AddPlacedObject(root, shape, "censer", corner(0), 0, CenserObject);
  Kit_AddObjectStrategy(censer, 72);
  auto* track = new Object_Track_Chunk2(censer);
  for (int k = 0; k < 4; ++k) {
    ChunkTrackPoint p;
    p.orient = AboutY(0.25 * k);
    p.orient2 = AboutY(0.25 * (k + 1));
    const ChunkVector from = corner(k), to = corner(k + 1);
    const int32_t at[9] = {from.x, from.y, from.z, to.x, to.y, to.z, 0, 0, 0};
    std::memcpy(p.vectors, at, sizeof at);
    p.value1 = SegmentTime;
    track->points.push_back(p);
  }
  track->flags = TrackBounce | TrackPlaying | TrackSmooth;
  for (const KitTrackSound& s : CenserSounds) {
    auto* sound = new Object_Track_Sound_Chunk(censer);
    const int32_t values[6] = {s.kind, 1000, 6000, 100, 0, s.loops};
    std::memcpy(sound->values, values, sizeof values);
    sound->sound_name = s.file;
  }
}

bool Kit_WriteShrineSounds(const std::string& dir) {
  for (const KitTrackSound& s : CenserSounds) {
    const std::string wav = Kit_WavImage(s.wav);
    if (!Kit_WriteFile(dir + "/sound/" + KitTempleSoundDirectory + "/" + s.file, wav.data(), wav.size())) return false;
  }
  return true;
}
