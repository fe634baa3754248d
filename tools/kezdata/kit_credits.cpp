// credits.txt: the scrolling credits of the demo data, after the four bytes
// the reader passes over. "}" centres a line, "|" splits it either side of
// the centre, "#" ends the text.
#include <string>

#include "kezdata.h"

bool Kit_WriteCredits(const std::string& dir) {
  const std::string text =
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
  return Kit_WriteText(dir + "/credits.txt", text);
}
