#include "kezdata.h"

void Kit_StatsTexts(std::map<int, std::string>& texts) {
  // stand-in
  (void)texts;
}
