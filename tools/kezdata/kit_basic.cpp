// The basic demo data: the start-up markers, config.cfg, default.cfg and the fast-file
// index with one archive.
#include "kezdata.h"

#include "kez/input_requests.h"

// config.cfg, and default.cfg with the three built-in primary key tables.
bool Kit_WriteConfig(const std::string& dir) {
  std::string tables;
  for (const auto& species : BuiltInKeyTables) tables.append((const char*)species[0], KeyTableSize);
  return Kit_WriteText(dir + "/config.cfg", "") && Kit_WriteText(dir + "/default.cfg", tables);
}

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
