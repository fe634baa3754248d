// The basic demo data: the start-up markers, config.cfg and the fast-file
// index with one archive.
#include "kezdata.h"

bool Kit_WriteConfig(const std::string& dir) { return Kit_WriteText(dir + "/config.cfg", ""); }

// The demo files served from the graphics archive.
std::vector<KitFastFileEntry> Kit_DemoGraphicsFiles() {
  return {
      {"graphics/readme.txt", "Demo files served from a fast-file archive.\n"},
      {"graphics/Dot", "\x01\x02\x03"},
      {"graphics/menu/blank.txt", ""},
  };
}

bool Kit_WriteFastFiles(const std::string& dir) {
  return Kit_WriteText(dir + "/fastfile/ffinfo.txt",
                       "# Fast-file index: folder prefix;archive\ngraphics/;graphics.ffl\nSOUND\\;sound.ffl\n") &&
         Kit_WriteText(dir + "/fastfile/graphics.ffl", Kit_BuildFastFile(Kit_DemoGraphicsFiles()));
}
