#include "net/mp_display.h"

#include <cstdio>
#include <cstring>

#include "frontend/texts.h"
#include "kez/damage.h"
#include "kez/hud.h"
#include "kez/messages.h"
#include "kez/mission.h"

Fixed ScoreTableTimer;

namespace {

// The name in the player's slot, or null when it has none.
const char* SlotName(DPID id) {
  const int slot = Multiplayer_FindSlotById(id);
  return slot < 0 ? nullptr : NetGame.Slots[slot].Name;
}

void AnnounceNamed(int textId, DPID id) {
  if (const char* name = SlotName(id)) Multiplayer_Announce(Multiplayer_FormatText(Text_Get(textId), name, nullptr));
}

// The killing weapon's glyph after the text, when there is one.
void AppendGlyph(int glyph) {
  const size_t n = std::strlen(MessageText);
  if (glyph != 0 && n + 2 < sizeof MessageText) {
    MessageText[n] = ' ';
    MessageText[n + 1] = char(glyph);
    MessageText[n + 2] = 0;
  }
}

}  // namespace

const char* Multiplayer_FormatText(const char* text, const char* first, const char* second) {
  size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 < sizeof MessageText) MessageText[n++] = c;
  };
  for (const char* p = text ? text : ""; *p; ++p) {
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
      const char* name = p[1] == '1' ? first : p[1] == '2' ? second : nullptr;
      for (const char* q = name ? name : ""; *q; ++q) put(*q);
      ++p;
      continue;
    }
    put(*p);
  }
  MessageText[n] = 0;
  return MessageText;
}

void Multiplayer_Announce(const char* text) {
  Hud_ShowMessage(text);
  MsgHistory_AddText(text);
}

void Multiplayer_AnnounceJoined(DPID id) { AnnounceNamed(686, id); }
void Multiplayer_AnnounceEnteredGame(DPID id) { AnnounceNamed(685, id); }
void Multiplayer_AnnounceLeft(DPID id) { AnnounceNamed(684, id); }

void Multiplayer_AnnounceLastMarine(DPID id) {
  if (NetGame.State == 2) AnnounceNamed(701, id);
}

void Multiplayer_AnnounceChosenPlayer(DPID id) {
  if (NetGame.State == 2) AnnounceNamed(702, id);
}

void Multiplayer_ShowCountdown(int number) {
  if (NetGame.State != 2) return;
  if (number == 255) {
    Mission_ShowMessage(697);
    Mission_ShowMessage(698);
    return;
  }
  std::snprintf(MessageText, sizeof MessageText, "%d...", number);
  Hud_ShowMessage(MessageText);
}

void Multiplayer_ShowPlayerDeathText(DPID killer, DPID dead, int cause, int glyph) {
  const char* deadName = SlotName(dead);
  if (!deadName) return;
  if (cause >= 3 && cause <= 5) {
    Multiplayer_FormatText(Text_Get(693 + (cause - 3)), deadName, nullptr);
  } else if (const char* killerName = killer != 0 && killer != dead ? SlotName(killer) : nullptr) {
    Multiplayer_FormatText(Text_Get(682), deadName, killerName);
    AppendGlyph(glyph);
  } else {
    Multiplayer_FormatText(Text_Get(683), deadName, nullptr);
  }
  Multiplayer_Announce(MessageText);
}

void Multiplayer_ShowNpcKillText(DPID killer, int species, int glyph) {
  if (species < 0 || species > 2) return;
  const char* name = SlotName(killer);
  Multiplayer_FormatText(Text_Get(690 + species), name ? name : "", nullptr);
  AppendGlyph(glyph);
  Multiplayer_Announce(MessageText);
}

int Multiplayer_WeaponGlyph(const DamageProfile* profile) {
  if (!profile) return 0;
  switch (profile->Id) {
    case 0: case 8: case 34: case 57: return 177;
    case 2: return 138;
    case 3: case 66: return 137;
    case 5: case 29: return 140;
    case 6: case 10: case 11: case 64: return 139;
    case 7: return 141;
    case 14: case 46: case 56: return 154;
    case 15: case 48: return 158;
    case 16: return 155;
    case 17: case 49: case 50: return 156;
    case 18: return 157;
    case 19: return 152;
    case 20: return 151;
    case 30: case 45: case 58: return 176;
    case 47: case 59: return 142;
    case 60: case 61: case 62: return 143;
    default: return 0;
  }
}
