// The music of the demo data: three short Ogg Vorbis tracks (stereo, mono
// and a 0.3 s one for looping), the track lists "cd tracks.txt", the
// `track` command that encodes a test track, and the seed corpus of the
// track-list parser.
//   kezdata track OUT CHANNELS SECONDS
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kezdata.h"

namespace {

// Three species lines, then one line per level 0..42; levels without
// numbers fall back to their species' list.
std::string TrackListText() {
  std::string text =
      "; Music track lists: lines that begin with '#' count, in the order\n"
      "; marine, Vorrak, Ozrak, then levels 0 to 42. A ';' starts a comment.\n"
      "#1 2 ; marine\n"
      "#2 3 ; Vorrak\n"
      "#3 1 ; Ozrak\n"
      "; levels\n";
  for (int level = 0; level < 43; level++) {
    text += "#";
    if (level % 3 == 0) text += std::to_string(level % 2 + 1) + " 3";
    text += " ; level " + std::to_string(level) + "\n";
  }
  return text;
}

}  // namespace

bool Kit_WriteMusic(const std::string& dir) {
  return Kit_WriteOggTone(dir + "/cd_tracks/track01.ogg", 2, 2.0) &&
         Kit_WriteOggTone(dir + "/cd_tracks/track02.ogg", 1, 2.0) &&
         Kit_WriteOggTone(dir + "/cd_tracks/track03.ogg", 2, 0.3) &&
         Kit_WriteText(dir + "/cd tracks.txt", TrackListText());
}

bool Kit_CorpusCdTracks(const std::string& dir) {
  std::string lf = TrackListText(), crlf, lfcr;
  for (char c : lf) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    lfcr += c == '\n' ? std::string("\n\r") : std::string(1, c);
  }
  const std::pair<const char*, std::string> seeds[] = {
      {"kit.txt", lf},
      {"crlf.txt", crlf},
      {"lfcr.txt", lfcr},
      {"mixed.txt", "#3 5 7;9\n# 12 -4 x7\nno hash 8\n#99999999999\n#\n"},
      {"empty.txt", ""},
      {"no_newline.txt", "#1 2 3"},
  };
  for (const auto& s : seeds)
    if (!Kit_WriteText(dir + "/" + s.first, s.second)) return false;
  return true;
}

int Kit_TrackCommand(int argc, char** argv) {
  char* end = nullptr;
  const long channels = argc == 4 ? std::strtol(argv[2], &end, 10) : 0;
  const bool channelsOk = end && !*end && channels >= 1 && channels <= 8;
  const double seconds = argc == 4 ? std::strtod(argv[3], &end) : 0;
  if (!channelsOk || !end || *end || !(seconds > 0 && seconds <= 600)) {
    std::fprintf(stderr, "usage: kezdata track OUT CHANNELS SECONDS  (1..8 channels, up to 600 s)\n");
    return 2;
  }
  return Kit_WriteOggTone(argv[1], (int)channels, seconds) ? 0 : 1;
}
