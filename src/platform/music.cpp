#include "platform/music.h"

void Music_Init() {
  // stand-in
}

int Music_TracksPresent() {
  // stand-in
  return 0;
}

void Music_Stop() {
  // stand-in
}

void Music_Shutdown() {
  // stand-in
}

void Music_ApplyVolume() {
  // stand-in
}

void Music_Update() {
  // stand-in
}
