#include "kez/cdtrackselection.h"

void CdTracks_Load() {
  // stand-in
}

void CdTracks_PlayForLevel() {
  // stand-in
}

void CdTracks_Reset() {
  // stand-in
}
