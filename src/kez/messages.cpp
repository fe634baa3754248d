#include "kez/messages.h"

void MsgHistory_Reset() {
  // stand-in
}

void MsgHistory_Tick() {
  // stand-in
}

void MsgHistory_Save() {
  // stand-in
}

void MsgHistory_Load(const uint8_t* block) {
  // stand-in
}

void MsgHistory_ShowPrevious() {
  // stand-in
}
