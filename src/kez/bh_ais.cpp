#include "kez/bh_ais.h"

AIModule* AIModules;
int NumAIModules;
int RouteSearchNumber;

void InitFarModuleLocs() {
  // stand-in
}
