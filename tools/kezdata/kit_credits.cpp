// credits.txt: the scrolling credits of the demo data, after the four bytes
// the reader passes over. "}" centres a line, "|" splits it either side of
// the centre, "#" ends the text.
#include <cstdlib>
#include <string>

#include "kezdata.h"
#include "win95/huffman.h"

namespace {

std::string CreditsText() {
  return
      "CRD\n"
      "}NIGHTSPIRE\n"
      "\n"
      "}Demo data made for testing\n"
      "\n"
      "Engine|The Nightspire developers\n"
      "Menus and front end|The Nightspire developers\n"
      "Levels of the demo|Made by the data kit\n"
      "Pictures and fonts|Drawn by the data kit\n"
      "Sounds and movies|Made by the data kit\n"
      "\n"
      "}Thank you for playing\n"
      "#\n";
}

}  // namespace

bool Kit_WriteCredits(const std::string& dir) { return Kit_WriteText(dir + "/credits.txt", CreditsText()); }

// Seeds of the credits reader (fuzz/credits_fuzz.cpp): the kit's file, plain
// and packed, and texts that end early in each way.
bool Kit_WriteCreditsCorpus(const std::string& dir) {
  const std::string plain = CreditsText();
  size_t size = 0;
  uint8_t* packed = HuffmanPackBuffer(plain.data(), plain.size(), &size);
  if (!packed) return false;
  const std::string packedImage(reinterpret_cast<char*>(packed), size);
  std::free(packed);
  return Kit_WriteText(dir + "/credits.txt", plain) && Kit_WriteText(dir + "/credits_packed.txt", packedImage) &&
         Kit_WriteText(dir + "/no_mark.txt", "CRD\nA|B\n}C\nD") && Kit_WriteText(dir + "/four.txt", "CRD\n") &&
         Kit_WriteText(dir + "/long_line.txt", "CRD\n" + std::string(300, 'x') + "|" + std::string(200, 'y')) &&
         Kit_WriteText(dir + "/blank_lines.txt", "CRD\r\n\r\n\n\r|\n}\n\0\0#");
}
