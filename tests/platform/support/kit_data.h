#pragma once
// The demo data kit's game-data directory, made once per test program by
// `kezdata make` and removed when the program ends.
#include <string>

#include "test_support.h"

class KitData {
 public:
  static const KitData& Get() {
    static KitData kit;
    return kit;
  }
  kez_test::TempDir Dir;
  bool Made;

 private:
  KitData() : Made(kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", Dir.path()}).exitStatus == 0) {}
};
