// The track-list file "cd tracks.txt": any text must fill the 46 lists with
// non-negative track numbers, and nothing else.
#include <cstdint>
#include <string>

#include "kez/cdtrackselection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text((const char*)data, size);  // one NUL ends the text
  CdTracks_LoadText(text.c_str());
  for (List<int>& list : CdTrackLists)
    for (int i = 0; i < list.Count(); i++)
      if (list.At(i) < 0) __builtin_trap();
  CdTracks_Clear();
  return 0;
}
