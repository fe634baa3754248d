#include "net/mpconfig.h"

void CustomLevels_BuildList() {
  // stand-in
}

const char* CustomLevels_GetBareName(int row, int listKind) {
  // stand-in
  return "";
}

char ConfigNameText[ConfigNameChars + 1];
char ConfigDescriptionText[ConfigDescriptionChars + 1];
char AddressNameText[AddressNameChars + 1];

void MPConfig_Load(const char* name) {
  // stand-in: no configuration file.
}

void MPConfig_Save(const char* name) {
  // stand-in
}

int MPConfig_BuildList() {
  // stand-in: no configuration file.
  return 0;
}

void MPConfig_LoadByIndex(int index) {
  // stand-in
}

void MPConfig_Delete(const char* name) {
  // stand-in
}

void AddressFile_Save() {
  // stand-in
}

void AddressFile_Load(const char* name) {
  // stand-in: no address file.
}

int AddressFile_BuildList() {
  // stand-in: no address file.
  return 0;
}
