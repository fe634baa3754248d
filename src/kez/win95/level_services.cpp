/*
 * Holds the changeable service table together with a constant copy of its starting values, so that
 * one assignment undoes every replacement, and passes service names on to the trace hook when one
 * is set.
 */
#include "kez/win95/level_services.h"

#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "npc/bh_ais.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_hazard.h"
#include "kez/bh_light.h"
#include "kez/bh_list.h"
#include "kez/bh_pargen.h"
#include "kez/bh_sound.h"
#include "kez/gamesound.h"
#include "kez/hud.h"
#include "npc/pheromone.h"
#include "kez/psndproj.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/imageload.h"
#include "kez/win95/leveldecals.h"
#include "kez/win95/loadingbar.h"
#include "kez/win95/modulesetup.h"
#include "kez/win95/npcfiles.h"
#include "kez/win95/objsetup.h"
#include "kez/win95/shapeload.h"
#include "kez/win95/shapenames.h"
#include "kez/win95/placements.h"
#include "kez/win95/spriteload.h"
#include "net/gametypes.h"
#include "net/mpconfig.h"
#include "net/netmsg.h"
#include "platform/sdl_layer.h"
#include "platform/music.h"
#include "win95/ffstdio.h"
#include "win95/levelpool.h"

// Taking each address with :: makes the compiler check the listed signature against the function's
// own declaration, which is why the headers above are needed. Both expansions follow one list, so
// the positions agree.
#define KEZ_LEVEL_DEFAULT(ret, name, params) &::name,
static const LevelServices RealLevelServices = {KEZ_LEVEL_SERVICES(KEZ_LEVEL_DEFAULT)};
#undef KEZ_LEVEL_DEFAULT

LevelServices Level = RealLevelServices;
void (*LevelTraceHook)(const char* event);

void Level_ResetServices() { Level = RealLevelServices; }

void Level_Trace(const char* event) {
  if (LevelTraceHook) LevelTraceHook(event);
}
