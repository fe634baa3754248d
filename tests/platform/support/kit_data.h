#pragma once
// The demo data kit's game-data directory, made by `kezdata make` and
// removed with the object. Suites hold one from SetUpTestSuite to
// TearDownTestSuite through a pointer: an object destroyed at exit would
// also be removed by every forked death-test child as it exits.
#include "test_support.h"

struct KitData {
  kez_test::TempDir Dir;
  bool Made = kez_test::PutKitInto(Dir.path()).empty();
};
