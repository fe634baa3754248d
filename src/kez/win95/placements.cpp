#include "kez/win95/placements.h"

AIPath* AIPaths;
int NumAIPaths;

PlacedHierarchyFile PlacedHierarchyFiles[NumPlacedHierarchyFiles] = {
    {"dropship", "dropship", nullptr},
    {"huntership", "huntership", nullptr},
    {"huntership2", "huntership2", nullptr},
};

void SetupPlayerStart() {
  // stand-in
}

void SetupPaths() {
  // stand-in
}

void LoadPlacedHierarchies() {
  // stand-in
}
