#include "kez/hmodel_surgery.h"

void HModel_SeverRandomSections(StrategyBlock* object, HModelSection* section, Fixed chance) {
  // stand-in
}

void HModel_ZeroRandomHealth(HModelSection* section, Fixed chance) {
  // stand-in
}
