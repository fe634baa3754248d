#include "kez/hmodel_draw.h"

void DOHMODEL(HModelController*, DisplayBlock*) {
  // stand-in
}

void PROVEHMODEL(HModelController*, DisplayBlock*) {
  // stand-in
}

void PROVEHMODEL_FAR(HModelController*, StrategyBlock*) {
  // stand-in
}

void HModel_ProveAndCapture(DisplayBlock*) {
  // stand-in
}

void HModel_AdvanceKeyframes(HModelController*) {
  // stand-in
}
