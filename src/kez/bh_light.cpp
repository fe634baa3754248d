/*
 * Lights the level and animates its lights. SetupLightSets turns the light chunks of the
 * environment file into LightBlocks and gives them to the modules that contain them. Placed light
 * fittings run two machines side by side, Phase for a lasting pulse or flicker and State for
 * switching on and off; each frame the timers move first, and PlacedLight_ApplyToLight then writes
 * the result into one LightBlock. A plain light pulses in colour and switches in brightness, a
 * colour light the other way round, so pulse and switching can act together. Module light effects
 * instead scale the changeable lights of a display block by a single factor. Brightness is
 * computed from FullBrightness, which stays as the reference.
 */
#include "kez/bh_light.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "chunkfile/chunkfile.h"
#include "chunkfile/envchunks.h"
#include "chunkfile/lightchunks.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/particles.h"
#include "engine/shapeanim.h"
#include "engine/vertexlight.h"
#include "engine/view.h"
#include "kez/PVisible.h"
#include "kez/bh_debris.h"
#include "kez/bh_dispatch.h"
#include "kez/damage.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/objsetup.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/modulesetup.h"
#include "net/netmsg.h"
#include "win95/gamefiles.h"
#include "platform/frametimer.h"
#include "win95/levelpool.h"
#include "win95/mem.h"
#include "win95/random.h"

namespace {

// The light set the level is lit with.
Chunk_With_Children* NormalLightSet(Chunk_With_Children* environment) {
  // The id is tested before the cast, and the first set whose header carries the wanted name wins.
  // The name is compared as eight raw bytes, with no terminator expected.
  for (Chunk* c = environment->children; c; c = c->next) {
    auto* set = c->HasId("LIGHTSET") ? dynamic_cast<Chunk_With_Children*>(c) : nullptr;
    auto* header = set ? dynamic_cast<Light_Set_Header_Chunk*>(set->FindChild("LTSETHDR")) : nullptr;
    if (header && std::memcmp(header->light_set_name, "NORMALLT", 8) == 0) return set;
  }
  return nullptr;
}

// Truncation goes towards zero for both signs: 7.9 becomes 7 and -7.9 becomes -7.
int32_t Scaled(int32_t v) { return int32_t(std::trunc(double(v) * WorldScale)); }

// The faces count as inside, so a light on a wall shared by two modules fits both; the assigned
// mark in SetupLightSets then decides.
bool InBox(const Module* m, const Vector& p) {
  const Vector& o = m->WorldPosition;
  return p.x >= o.x + m->MinX && p.x <= o.x + m->MaxX && p.y >= o.y + m->MinY && p.y <= o.y + m->MaxY &&
         p.z >= o.z + m->MinZ && p.z <= o.z + m->MaxZ;
}

void FillLight(LightBlock& l, const Light_Chunk& c, const Vector& at) {
  l = LightBlock{};
  l.Flags = c.light_flags | 0x5c1;
  // 0x5c1 contains bit 0x40, so this turns the file's bit round: file flags 0x40 end as 0x581, and
  // file flags 0 as 0x5c1. ApplyFactor leaves lights with the bit set alone, so the file's bit
  // marks the lights that module effects may change.
  if (c.light_flags & 0x40) l.Flags &= ~0x40;
  l.Kind = 2;
  l.Position = at;
  l.Brightness = l.FullBrightness = c.brightness;
  l.Range = Scaled(c.range);
  // Multiplying by 257 spreads a byte over the 16-bit range: 255 becomes 65535, just under
  // ONE_FIXED, and 0 stays 0.
  l.Red = Fixed((c.colour >> 16) & 0xFF) * 257;
  l.Green = Fixed((c.colour >> 8) & 0xFF) * 257;
  l.Blue = Fixed(c.colour & 0xFF) * 257;
}

}  // namespace

// Without the environment chunk or a matching light set nothing is changed, neither ambience nor
// module lights.
void SetupLightSets() {
  auto* environment =
      EnvironmentFileChunk ? dynamic_cast<Chunk_With_Children*>(EnvironmentFileChunk->FindChild("ULVENVDT")) : nullptr;
  Chunk_With_Children* set = environment ? NormalLightSet(environment) : nullptr;
  if (!set) return;
  if (auto* ambience = dynamic_cast<Lighting_Ambience_Chunk*>(set->FindChild("AMBIENCE"))) {
    CurrentAmbientLight = ambience->ambience;
    if (Global_VDB_Ptr) Global_VDB_Ptr->Ambient = ambience->ambience;
  }
  std::vector<Light_Chunk*> lights;
  for (Chunk* c = set->children; c; c = c->next)
    if (auto* l = c->HasId("STDLIGHT") ? dynamic_cast<Light_Chunk*>(c) : nullptr) lights.push_back(l);
  // The level's modules as the copy made them; the module map is linked
  // only when the level starts.
  for (Module** p = LevelModuleMap.List; p && *p; ++p) {
    Module* m = *p;
    if (m->Flags & Module_NoContainment) continue;
    // Claimed lights are gathered first, because the module needs them in one contiguous array
    // whose size must be known when it is allocated.
    std::vector<std::pair<Light_Chunk*, Vector>> claimed;
    for (Light_Chunk* l : lights) {
      // A light belongs to the first module in the list that contains it; the mark in the chunk
      // keeps later modules from taking it as well.
      if (l->assigned || !(l->light_flags & LightFlag_InContainingModule)) continue;
      const Vector at = {Scaled(l->x), Scaled(l->y), Scaled(l->z)};
      if (!InBox(m, at)) continue;
      l->assigned = 1;
      claimed.emplace_back(l, at);
    }
    if (claimed.empty()) continue;
    auto* array = static_cast<LightBlock*>(LevelPool_Alloc(claimed.size() * sizeof(LightBlock)));
    if (!array) {
      // Modules handled before the failure keep their lights.
      AllocationFailed = 1;
      return;
    }
    for (size_t i = 0; i < claimed.size(); ++i) FillLight(array[i], *claimed[i].first, claimed[i].second);
    m->Lights = array;
    m->NumLights = int32_t(claimed.size());
  }
}

// ------------------------------------------------------------ placed lights

namespace {

// A value from 0 to 65535, which as a fixed number is a fraction below one.
int32_t LowWord() { return Random_Next() & 0xffff; }

// Every texture animation of the chain shows the sequence.
void ShowSequence(TxAnimBlock* list, int shapeIndex, int sequence) {
  for (TxAnimBlock* b = list; b; b = b->Next) {
    b->SequenceIndex = sequence;
    b->Sequence = TxAnimBlock_InitFromShape(b, shapeIndex);
  }
}

// The fewest sequences among the chain's animations; -1 for an empty chain.
int FewestSequences(const TxAnimBlock* list, int shapeIndex) {
  int fewest = -1;
  for (const TxAnimBlock* b = list; b; b = b->Next) {
    // An animation without a header counts as having no sequences. The minimum matters because one
    // sequence number is shown on the whole chain: with 3 and 2 sequences the result is 2, and
    // sequence 2 is not available to all.
    const TxAnimHeader* h = GetTextureAnimationHeader(shapeIndex, b->PolygonIndex);
    const int n = h ? h->NumSequences : 0;
    if (fewest < 0 || n < fewest) fewest = n;
  }
  return fewest;
}

bool IsColourLight(const PlacedLightStatus* s) { return s->Flags & PlacedLight_ColourLight; }

// A factor of 0 gives the on colour and ONE_FIXED the off colour. With on red 60000 and a change
// of -40000, a factor of one half gives 40000.
void SetColour(LightBlock* l, const PlacedLightStatus* s, Fixed changeFactor) {
  l->Red = s->OnColour[0] + Fixed_Mul(s->ColourChange[0], changeFactor);
  l->Green = s->OnColour[1] + Fixed_Mul(s->ColourChange[1], changeFactor);
  l->Blue = s->OnColour[2] + Fixed_Mul(s->ColourChange[2], changeFactor);
}

// Switched fully on or off: a colour light by its colour, any other by brightness.
void SetFullyOn(PlacedLightStatus* s) {
  if (!s->Light) return;
  if (IsColourLight(s))
    SetColour(s->Light, s, 0);
  else
    s->Light->Brightness = s->Light->FullBrightness;
}

void SetFullyOff(PlacedLightStatus* s) {
  if (!s->Light) return;
  if (IsColourLight(s))
    SetColour(s->Light, s, ONE_FIXED);
  else
    s->Light->Brightness = 0;
}

// The type test guards the cast, so the functions below can be handed null or a block of another
// type and do nothing.
PlacedLightStatus* LightOf(StrategyBlock* sb) {
  return sb && sb->BehaviourType == 60 ? static_cast<PlacedLightStatus*>(sb->DataPtr) : nullptr;
}

// The fitting is destroyed: it tells its target, sparks, and either stays
// broken or flies apart.
void PlacedLight_Break(StrategyBlock* sb, PlacedLightStatus* s) {
  // Set before the target is told, so that a request or damage coming back to this fitting during
  // the send is ignored.
  s->Phase = PlacedLightPhase_Destroyed;
  s->State = PlacedLightState_Off;
  s->TextureSequence = 2;
  if (s->Light) s->Light->Brightness = 0;
  Behaviour_SendRequest(s->Target, s->RequestWord, nullptr);
  if (sb->DisplayPtr) Particles_MakeSparkShower(&sb->DisplayPtr->Orientation, &sb->DisplayPtr->Position);
  // With a third sequence in each animation the fitting stays in place and shows it as its broken
  // look; otherwise it is fragmented.
  if (s->Flags & PlacedLight_ThreeSequences) {
    ShowSequence(s->TxAnims, sb->ShapeIndex, 2);
    return;
  }
  Debris_FragmentObject(sb);
  // In a network game the strategy block stays and just its display block goes; in a single player
  // game the whole block is marked destroyed.
  if (Kez.NetworkMode != 0) {
    sb->NearFarManaged = 0;
    if (sb->DisplayPtr) DisplayBlock_Free(sb->DisplayPtr);
    sb->DisplayPtr = nullptr;
  } else {
    StrategyBlock_MarkDestroyed(sb);
  }
}

void PlacedLight_Request(StrategyBlock* sb, BehaviourRequest request, StrategyBlock*) {
  PlacedLight_OnRequest(sb, Request_On(request), Request_Extra(request));
}

void PlacedLight_Damage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t, HModelSection*,
                        const Vector*, const Vector*, DisplayBlock*) {
  PlacedLight_OnDamage(sb, profile, multiplier);
}

void PlacedLight_Destroy(StrategyBlock* sb) {
  PlacedLightStatus* s = LightOf(sb);
  if (!s) return;
  if (sb->DisplayPtr) DisplayBlock_ClearLights(sb->DisplayPtr);
  if (s->Light) {
    // The light block came with the template and is not freed here, so it is left fully on, in
    // brightness and colour, rather than at some point of a fade.
    s->Light->Brightness = s->Light->FullBrightness;
    SetColour(s->Light, s, 0);
  }
  // The display block may have borrowed this chain in PlacedLight_Update; it must let go before
  // the chain is freed.
  if (sb->DisplayPtr && sb->DisplayPtr->TxAnims == s->TxAnims) sb->DisplayPtr->TxAnims = nullptr;
  FreeTxAnimList(s->TxAnims);
  s->TxAnims = nullptr;
}

void PlacedLight_ResolveTargets(StrategyBlock* sb) {
  if (PlacedLightStatus* s = LightOf(sb)) s->Target = StrategyBlock_FindByName(s->TargetName);
}

void* PlacedLight_InitRow(StrategyBlock* sb, void* t) {
  return PlacedLight_Init(static_cast<const PlacedLightTemplate*>(t), sb);
}

}  // namespace

Fixed Light_FlickerValue() { return Light_FlickerOf(LowWord()); }

// Two thirds of the remainders give a dim value below 4096, about a sixteenth, and the rest a
// bright one of at least 0xa000, or 0.625. So 5000, with remainder 8, becomes 904, while 100, with
// remainder 4, becomes 41060.
Fixed Light_FlickerOf(int32_t r) { return r % 24 >= 8 ? (r & 0x0fff) : (r | 0xa000); }

// Fills the status from the template, then takes the dynamics block and the texture animations.
// The template's light is shared by pointer, not copied.
void* PlacedLight_Init(const PlacedLightTemplate* t, StrategyBlock* sb) {
  if (!t || !sb) return nullptr;
  auto* s = static_cast<PlacedLightStatus*>(AllocMem(sizeof(PlacedLightStatus)));
  if (!s) {
    AllocationFailed = 1;
    return nullptr;
  }
  *s = PlacedLightStatus{};
  const ToughnessRecord* row = Toughness_FindById(11);
  // The template's strength multiplies the health of the toughness row but not its armour.
  sb->Damage.Health = row->Health * ONE_FIXED * t->Integrity;
  sb->Damage.Armour = row->Armour * ONE_FIXED;
  sb->Damage.ToughnessFlags = uint32_t(row->ToughnessFlags);
  s->BehaviourType = 60;
  s->Light = t->Light;
  s->Phase = t->Phase;
  s->State = t->On ? PlacedLightState_On : PlacedLightState_Off;
  s->TextureSequence = t->InitialState;
  s->OnColour[0] = t->OnRed, s->OnColour[1] = t->OnGreen, s->OnColour[2] = t->OnBlue;
  s->ColourChange[0] = t->OffMinusOnRed, s->ColourChange[1] = t->OffMinusOnGreen, s->ColourChange[2] = t->OffMinusOnBlue;
  s->RiseTime = t->RiseTime, s->FallTime = t->FallTime, s->OnHold = t->OnHold, s->OffHold = t->OffHold;
  s->CycleTimer = t->CycleStart;
  s->LightType = t->LightType;
  s->Switching = t->Switching;
  s->RequestWord = t->Request;
  s->TargetName = t->TargetName;
  s->SoundHandle = -1;
  if (t->Flags & 1) s->Flags |= PlacedLight_ColourLight;
  // Attached before the dynamics block is asked for, so on failure the status already hangs on sb
  // when that is destroyed, and it is not freed separately here.
  sb->DataPtr = s;

  sb->DynPtr = FLOW(DynBlock_Take)((t->StaticFlags & 1) ? 5 : 6);
  if (!sb->DynPtr) {
    StrategyBlock_Destroy(sb);
    return nullptr;
  }
  sb->DynPtr->Mass = t->Mass;
  // A strength of 5 gives Integrity 500, 0 gives 1, and 21 or more an indestructible fitting with
  // 100.
  if (t->Integrity >= 21) {
    s->Indestructible = 1;
    sb->Integrity = 100;
  } else {
    sb->Integrity = t->Integrity >= 1 ? t->Integrity * 100 : 1;
  }
  s->TxAnims = MakeTxAnimList(t->ShapeIndex);
  // Requires sequence 2 in every animation of the chain, since PlacedLight_Break shows it on all
  // of them.
  if (FewestSequences(s->TxAnims, t->ShapeIndex) >= 3) s->Flags |= PlacedLight_ThreeSequences;
  if (s->Light) SetColour(s->Light, s, 0);
  ShowSequence(s->TxAnims, t->ShapeIndex, s->TextureSequence);
  sb->DynPtr->Position = sb->DynPtr->PrevPosition = t->Position;
  sb->DynPtr->Angles = t->Orientation;
  Matrix_FromEuler(&t->Orientation, &sb->DynPtr->Orientation);
  sb->DynPtr->PrevOrientation = sb->DynPtr->Orientation;
  sb->ShapeIndex = t->ShapeIndex;
  sb->Name = t->OwnName;
  // CycleStart may reach past the starting phase; this moves the fitting on to the phase the time
  // really falls in.
  PlacedLight_AdvanceTimers(s);
  s->InitialHealth = sb->Damage.Health;
  s->InitialArmour = sb->Damage.Armour;
  return s;
}

// Moves Phase and State on when their timers have run out. It adds no time itself:
// PlacedLight_Update does that beforehand.
void PlacedLight_AdvanceTimers(PlacedLightStatus* s) {
  // Each pulse phase takes its time off the cycle timer; a zero time would
  // never let the loop end.
  for (int steps = 0; steps < 8; ++steps) {
    Fixed time;
    int32_t next;
    switch (s->Phase) {
      case PlacedLightPhase_Rising: time = s->RiseTime, next = PlacedLightPhase_HeldOn; break;
      case PlacedLightPhase_HeldOn: time = s->OnHold, next = PlacedLightPhase_Falling; break;
      case PlacedLightPhase_Falling: time = s->FallTime, next = PlacedLightPhase_HeldOff; break;
      case PlacedLightPhase_HeldOff: time = s->OffHold, next = PlacedLightPhase_Rising; break;
      // Phases without a pulse get -1, which ends the loop below and leaves the cycle timer alone.
      default: time = -1, next = s->Phase; break;
    }
    // What is left over carries into the next phase. With RiseTime 100, OnHold 50 and a timer of
    // 130, Rising takes 100 and the light is 30 into HeldOn.
    if (time < 0 || s->CycleTimer < time) break;
    s->CycleTimer -= time;
    s->Phase = next;
  }
  switch (s->State) {
    case PlacedLightState_FadingOff:
      // Update calls this before it applies the light, so a fade of zero length has ended here
      // before its time would be used as a divisor.
      if (s->SwitchTimer >= s->FallTime) {
        s->SwitchTimer = 0;
        s->State = PlacedLightState_Off;
        SetFullyOff(s);
      }
      break;
    case PlacedLightState_FadingOn:
      if (s->SwitchTimer >= s->RiseTime) {
        s->SwitchTimer = 0;
        s->State = PlacedLightState_On;
        SetFullyOn(s);
      }
      break;
    case PlacedLightState_FlickeringOn:
      // 0x20000 is 2.0 in fixed point: the flicker on switching lasts two seconds before the light
      // settles at full brightness.
      if (s->SwitchTimer > 0x20000) {
        s->SwitchTimer = 0;
        s->State = PlacedLightState_On;
        if (s->Light) s->Light->Brightness = s->Light->FullBrightness;
      }
      break;
    default:
      break;
  }
}

// Writes the pulse first and the switching second, so that State has the last word wherever both
// touch the same value. A fitting that is off is dark whatever its phase.
void PlacedLight_ApplyToLight(PlacedLightStatus* s) {
  LightBlock* l = s->Light;
  if (!l) return;
  const bool colour = IsColourLight(s);
  const Fixed full = l->FullBrightness;
  // The pulse: a plain light moves its colour, a colour light its brightness.
  auto pulse = [&](Fixed d) {
    if (colour)
      l->Brightness = Fixed_Mul(full, ONE_FIXED - d);
    else
      SetColour(l, s, d);
  };
  switch (s->Phase) {
    case PlacedLightPhase_Steady:
      if (s->State != PlacedLightState_Off) SetColour(l, s, 0);
      break;
    case PlacedLightPhase_Rising:
      // The distance shrinks as the timer grows: with RiseTime 2.0 and the timer at 0.5 it is
      // 0.75, so the light is a quarter risen.
      pulse(Fixed_Div(s->RiseTime - s->CycleTimer, s->RiseTime));
      break;
    case PlacedLightPhase_Falling:
      pulse(Fixed_Div(s->CycleTimer, s->FallTime));
      break;
    case PlacedLightPhase_HeldOn:
      pulse(0);
      break;
    case PlacedLightPhase_HeldOff:
      pulse(ONE_FIXED);
      break;
    case PlacedLightPhase_Flickering:
      // A new value is drawn only once the timer has passed the interval; in between, the last
      // brightness stands.
      if (s->State == PlacedLightState_On && s->FlickerTimer >= 1750) l->Brightness = Fixed_Mul(full, Light_FlickerValue());
      break;
    default:
      break;
  }
  // f runs opposite to the pulse's d: ONE_FIXED is fully on and 0 fully off.
  auto fade = [&](Fixed f) {
    if (colour)
      SetColour(l, s, ONE_FIXED - f);
    else
      l->Brightness = Fixed_Mul(full, f);
  };
  switch (s->State) {
    case PlacedLightState_Off:
      SetFullyOff(s);
      break;
    case PlacedLightState_On:
      // A flickering light is left out, because full brightness would overwrite the value just
      // drawn.
      if (s->Phase != PlacedLightPhase_Flickering) SetFullyOn(s);
      break;
    case PlacedLightState_FadingOff:
      fade(Fixed_Div(s->FallTime - s->SwitchTimer, s->FallTime));
      break;
    case PlacedLightState_FadingOn:
      fade(Fixed_Div(s->SwitchTimer, s->RiseTime));
      break;
    case PlacedLightState_FlickeringOn:
      if (s->FlickerTimer >= 3500) l->Brightness = Fixed_Mul(full, Light_FlickerValue());
      break;
    default:
      break;
  }
}

// Keeps the timers running with or without a display block, but writes the light just when there
// is one.
void PlacedLight_Update(StrategyBlock* sb) {
  PlacedLightStatus* s = LightOf(sb);
  if (!s) return;
  // Lent again whenever the display block has none, and before the destroyed test, so that a
  // broken fitting keeps its textures.
  if (sb->DisplayPtr && !sb->DisplayPtr->TxAnims) sb->DisplayPtr->TxAnims = s->TxAnims;
  if (s->Phase == PlacedLightPhase_Destroyed) return;
  // The range test relies on the three switching states being neighbours in the enum. While one of
  // them runs, the cycle timer stands still, so the pulse goes on afterwards from where it
  // stopped.
  if (s->State >= PlacedLightState_FadingOff && s->State <= PlacedLightState_FlickeringOn) {
    s->SwitchTimer += FrameTime;
    s->FlickerTimer = s->FlickerTimer % 3500 + FrameTime;
  } else if (s->Phase >= PlacedLightPhase_Rising && s->Phase <= PlacedLightPhase_HeldOff) {
    s->CycleTimer += FrameTime;
  } else if (s->Phase == PlacedLightPhase_Flickering) {
    // The remainder is kept, so draws don't drift. With frames of 1092 the timer reads 1092, 2184
    // (a draw), 1526, then 2618 (a draw).
    s->FlickerTimer = s->FlickerTimer % 1750 + FrameTime;
  }
  PlacedLight_AdvanceTimers(s);
  if (sb->DisplayPtr) PlacedLight_ApplyToLight(s);
}

// With no extra bits this is a plain switch, carried out according to Switching: 0 at once, 1 by a
// fade, 2 by a flicker on. With extra bits it alters the fitting's settings instead, and then only
// when the request is on.
void PlacedLight_OnRequest(StrategyBlock* sb, int on, int32_t extra) {
  PlacedLightStatus* s = LightOf(sb);
  if (!s || s->Phase == PlacedLightPhase_Destroyed) return;
  if (extra == 0) {
    if (on && s->State != PlacedLightState_On) {
      switch (s->Switching) {
        case 0:
          s->State = PlacedLightState_On;
          break;
        case 1:
          if (s->State == PlacedLightState_Off) {
            s->SwitchTimer = 0;
            s->State = PlacedLightState_FadingOn;
          } else if (s->State == PlacedLightState_FadingOff) {
            // Turn round at the brightness reached.
            s->SwitchTimer = Fixed_Mul(s->RiseTime, ONE_FIXED - Fixed_Div(s->SwitchTimer, s->FallTime));
            s->State = PlacedLightState_FadingOn;
          }
          break;
        case 2:
          // A repeated on request neither restarts the flicker nor plays the sound again.
          if (s->State != PlacedLightState_FlickeringOn) {
            s->State = PlacedLightState_FlickeringOn;
            s->SwitchTimer = 0;
            if (sb->DynPtr) GameSound_Start(169, "d", &sb->DynPtr->Position);
          }
          break;
      }
    } else if (!on && s->State != PlacedLightState_Off) {
      if (s->Switching == 1) {
        if (s->State == PlacedLightState_On) {
          s->SwitchTimer = 0;
          s->State = PlacedLightState_FadingOff;
        } else if (s->State == PlacedLightState_FadingOn) {
          // Turns round at the brightness reached. With RiseTime 2.0 and 0.5 gone the light is at
          // a quarter; with FallTime 4.0 the timer becomes 3.0, and the fade off starts at that
          // same quarter.
          s->SwitchTimer = Fixed_Mul(s->FallTime, ONE_FIXED - Fixed_Div(s->SwitchTimer, s->RiseTime));
          s->State = PlacedLightState_FadingOff;
        }
      } else {
        // Switching kinds 0 and 2 go dark at once, also from the middle of a flicker.
        s->State = PlacedLightState_Off;
        SetFullyOff(s);
      }
    }
  } else {
    if (!on) return;
    if (extra & 1) {
      // The strength sits in bits 7 to 14 of extra. An extra of 641 has bit 0 set and a strength
      // of 5, giving Health 50.0 and Integrity 500.
      const int32_t n = (extra >> 7) & 0xff;
      sb->Damage.Health = n * 10 * ONE_FIXED;
      sb->Integrity = n * 100;
      s->Indestructible = n > 20 ? 1 : 0;
      // A strength of 0 has also set Health to 0, which is what lets PlacedLight_OnDamage go
      // through to the break.
      if (sb->Integrity == 0) {
        s->Indestructible = 0;
        PlacedLight_OnDamage(sb, &DestroyDamageProfile, ONE_FIXED);
        // On a network client the damage is merely reported and the fitting still stands, so the
        // remaining bits are then handled.
        if (s->Phase == PlacedLightPhase_Destroyed) return;
      }
    }
    // The pulse is about to stop, so the timer is rewritten as time since the start of Falling,
    // where bit 4 later restarts it. With fall, off hold and rise of 1.0 each, 0.5 into HeldOn
    // becomes 3.5; on restart PlacedLight_AdvanceTimers takes off three times 1.0 and is back at
    // 0.5 into HeldOn.
    if (extra & 0xa) {
      switch (s->Phase) {
        case PlacedLightPhase_Rising: s->CycleTimer += s->OffHold + s->FallTime; break;
        case PlacedLightPhase_HeldOn: s->CycleTimer += s->RiseTime + s->OffHold + s->FallTime; break;
        case PlacedLightPhase_HeldOff: s->CycleTimer += s->FallTime; break;
        default: break;
      }
    }
    if (extra & 2) s->LightType = 0, s->Phase = PlacedLightPhase_Steady;
    if (extra & 8) s->LightType = 2, s->Phase = PlacedLightPhase_Flickering;
    // Handled after bits 2 and 8, so it wins over them. A light that is already pulsing is not
    // restarted.
    if ((extra & 4) && s->LightType != 1) s->LightType = 1, s->Phase = PlacedLightPhase_Falling;
    // Swaps the on and off colours: on 60000 with a change of -40000 becomes on 20000 with a
    // change of 40000. A second such request restores the first pair.
    if (extra & 0x10) {
      for (int i = 0; i < 3; ++i) {
        s->OnColour[i] += s->ColourChange[i];
        s->ColourChange[i] = -s->ColourChange[i];
      }
    }
  }
  // A fitting in the middle of a fade or flicker counts as lit; sequence 2 is left to
  // PlacedLight_Break.
  s->TextureSequence = s->State != PlacedLightState_Off ? 1 : 0;
  ShowSequence(s->TxAnims, sb->ShapeIndex, s->TextureSequence);
}

// Lowers no health itself: it looks at what Health already holds and breaks the fitting once that
// is 0 or less.
void PlacedLight_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier) {
  PlacedLightStatus* s = LightOf(sb);
  if (!s || s->Phase == PlacedLightPhase_Destroyed) return;
  // A client's damage is the host's to apply: it is reported, unless it is
  // the host's destruction arriving.
  if (Kez.NetworkMode == 2 && !NetApplyingMessage) {
    if (profile) NetMsg_AddInanimateDamage(sb, profile, multiplier);
    return;
  }
  if (s->Indestructible || sb->Damage.Health > 0) return;
  PlacedLight_Break(sb, s);
  // The host tells the clients after its own break.
  if (Kez.NetworkMode == 1) NetMsg_AddInanimateDestroyed(sb);
}

void PlacedLight_NetReset(StrategyBlock* sb) {
  if (!LightOf(sb)) return;
  sb->NearFarManaged = 0;
  if (sb->DisplayPtr) DisplayBlock_Free(sb->DisplayPtr);
  sb->DisplayPtr = nullptr;
}

void PlacedLight_MakeNear(StrategyBlock* sb) {
  PlacedLightStatus* s = LightOf(sb);
  if (!s || !sb->DynPtr) return;
  Object_MakeDisplayBlock(sb);
  DisplayBlock* block = sb->DisplayPtr;
  if (!block) return;
  // Emptied first, so that the fitting's own light is not added beside others.
  DisplayBlock_ClearLights(block);
  if (s->Light) Light_AttachToDisplayBlock(block, s->Light);
  block->Flags |= 4;
  // Applied at once: the timers ran on without a display block, and the light would otherwise show
  // an old value until the next update.
  PlacedLight_ApplyToLight(s);
}

// The word order here has to match PlacedLight_Load. The colours are saved because requests can
// swap them; the fade and hold times are not, as they stay as the template set them.
void PlacedLight_Save(StrategyBlock* sb) {
  PlacedLightStatus* s = LightOf(sb);
  uint8_t* out = s ? SaveBlock_Reserve(PlacedLightSaveBytes) : nullptr;
  if (!out) return;
  SaveWriter w(out, PlacedLightSaveBytes);
  StrategySaveHeader_Write(w, sb, PlacedLightSaveBytes);
  for (int32_t v : {s->Indestructible, s->LightType, s->Phase, s->State, s->TextureSequence, s->OnColour[0],
                    s->OnColour[1], s->OnColour[2], s->ColourChange[0], s->ColourChange[1], s->ColourChange[2],
                    s->CycleTimer, s->SwitchTimer, s->FlickerTimer})
    w.I32(v);
  ObjectDamage_Write(w, sb);
}

void PlacedLight_Load(const uint8_t* block) {
  SaveReader r(block, PlacedLightSaveBytes);
  StrategyBlock* sb = StrategySaveHeader_Read(r, PlacedLightSaveBytes, 60);
  PlacedLightStatus* s = LightOf(sb);
  if (!s) return;
  // Read into locals so that a refused block leaves these fields of the fitting untouched. The
  // declarators are initialised from left to right, which keeps the reads in the saved order.
  const int32_t indestructible = r.I32(), lightType = r.I32(), phase = r.I32(), state = r.I32(), sequence = r.I32();
  // A sequence the fitting has not got, or a phase, state or type outside
  // their ranges, marks a block that is not ours to trust.
  const int fewest = FewestSequences(s->TxAnims, sb->ShapeIndex);
  // A fitting without texture animations gives -1 for fewest, and then any sequence from 0 to 2 is
  // accepted.
  if (phase < 0 || phase > 6 || state < 0 || state > 4 || lightType < 0 || lightType > 2 || sequence < 0 ||
      sequence > 2 || (fewest >= 0 && sequence >= fewest))
    return;
  s->Indestructible = indestructible;
  s->LightType = lightType, s->Phase = phase, s->State = state, s->TextureSequence = sequence;
  for (int32_t& v : s->OnColour) v = r.I32();
  for (int32_t& v : s->ColourChange) v = r.I32();
  s->CycleTimer = r.I32();
  s->SwitchTimer = r.I32();
  s->FlickerTimer = r.I32();
  ObjectDamage_Read(r, sb);
  // Textures and light values are not in the block; both are rebuilt from the fields just read.
  ShowSequence(s->TxAnims, sb->ShapeIndex, s->TextureSequence);
  PlacedLight_ApplyToLight(s);
}

const BehaviourFunctions PlacedLightBehaviour = {
    .Init = PlacedLight_InitRow,
    .Frame = PlacedLight_Update,
    .Request = PlacedLight_Request,
    .MakeNear = PlacedLight_MakeNear,
    .Damage = PlacedLight_Damage,
    .Destroy = PlacedLight_Destroy,
    .Save = PlacedLight_Save,
    .Load = PlacedLight_Load,
    .ResolveTargets = PlacedLight_ResolveTargets,
};

// ---------------------------------------------------- module light effects

namespace {

LightEffectStatus* EffectOf(StrategyBlock* sb) {
  return sb && sb->BehaviourType == 51 ? static_cast<LightEffectStatus*>(sb->DataPtr) : nullptr;
}

// An effect normally has no display block of its own, so it works on the one of its module. That
// can be null, and callers have to allow for it.
DisplayBlock* EffectDisplay(StrategyBlock* sb) {
  if (sb->DisplayPtr) return sb->DisplayPtr;
  return sb->AssociatedModule ? sb->AssociatedModule->DisplayPtr : nullptr;
}

// Every light of the module that effects may change takes the factor.
void ApplyFactor(DisplayBlock* block, Fixed factor) {
  if (!block) return;
  for (int i = 0; i < block->NumLights; ++i) {
    LightBlock* l = block->Lights[i];
    // Scaled from FullBrightness and not from the current value, so applying a factor frame after
    // frame does not build up.
    if (l && !(l->Flags & 0x40)) l->Brightness = Fixed_Mul(l->FullBrightness, factor);
  }
}

// These times are divisors in LightFx_Init, so zero is replaced by a very short time.
Fixed NonZeroTime(int32_t t) { return t ? t : 10; }

// States 2 and 3 of the fades; true when the state ended this frame.
void FadeStep(LightEffectStatus* e) {
  // Progress counts from 0 to one through the fade while Factor moves by the same step. At the end
  // Factor is set exactly, so rounding and overshoot don't stay behind.
  if (e->State == 2) {
    const Fixed step = Fixed_Mul(FrameTime, e->RiseRate);
    e->Progress += step;
    e->Factor += step;
    if (e->Progress > ONE_FIXED) e->State = 0, e->Factor = ONE_FIXED, e->Progress = 0;
  } else if (e->State == 3) {
    const Fixed step = Fixed_Mul(FrameTime, e->FallRate);
    e->Progress += step;
    e->Factor -= step;
    if (e->Progress > ONE_FIXED) e->State = 1, e->Factor = 0, e->Progress = 0;
  }
}

void* LightFx_InitRow(StrategyBlock* sb, void* t) { return LightFx_Init(static_cast<const LightEffectTemplate*>(t), sb); }

void LightFx_Request(StrategyBlock* sb, BehaviourRequest request, StrategyBlock*) {
  LightFx_OnRequest(sb, Request_On(request));
}

void LightFx_Destroy(StrategyBlock* sb) {
  LightEffectStatus* e = EffectOf(sb);
  if (!e) return;
  // The display block drops its borrowed chain before the chain is freed.
  if (DisplayBlock* block = EffectDisplay(sb); block && block->TxAnims == e->TxAnims) block->TxAnims = nullptr;
  FreeTxAnimList(e->TxAnims);
  e->TxAnims = nullptr;
}

}  // namespace

void* LightFx_Init(const LightEffectTemplate* t, StrategyBlock* sb) {
  if (!t || !sb) return nullptr;
  auto* e = static_cast<LightEffectStatus*>(AllocMem(sizeof(LightEffectStatus)));
  if (!e) {
    AllocationFailed = 1;
    return nullptr;
  }
  *e = LightEffectStatus{};
  e->BehaviourType = 51;
  sb->Name = t->OwnName;
  // A copy: the lookup writes a pointer over the label.
  uint8_t slot[8];
  std::memcpy(slot, t->ModuleSlot, sizeof slot);
  // On return the eight bytes hold a module pointer instead of the label, so it is copied out
  // bytewise. Null leaves the effect without a module.
  FindModuleByName(slot, CurrentModuleList());
  Module* module;
  std::memcpy(&module, slot, sizeof module);
  if (module) {
    module->SBptr = sb;
    sb->AssociatedModule = module;
    sb->DisplayTemplate = module->Map;
  }
  sb->ObjectFlags |= ObFlag_NoOwnDisplayBlock;
  e->Kind = t->EffectKind;
  e->RiseTime = NonZeroTime(t->RiseTime);
  e->FallTime = NonZeroTime(t->FallTime);
  e->OnTime = NonZeroTime(t->OnTime);
  e->OffTime = NonZeroTime(t->OffTime);
  // Kept as reciprocals, so each frame multiplies by FrameTime: a rise of 2.0 s has a rate of 0.5,
  // and a frame of 0.1 s moves it by 0.05.
  e->RiseRate = Fixed_Div(ONE_FIXED, e->RiseTime);
  e->FallRate = Fixed_Div(ONE_FIXED, e->FallTime);
  e->OnRate = Fixed_Div(ONE_FIXED, e->OnTime);
  e->OffRate = Fixed_Div(ONE_FIXED, e->OffTime);
  if (e->Kind == 0) {
    e->State = 4;
    e->Factor = ONE_FIXED;
  } else {
    // State 0 is fully on, 1 fully off, 2 rising and 3 falling. Kind 0 ignores the template's
    // state and starts out flickering in state 4.
    e->State = t->InitialState;
    e->Factor = e->State == 1 ? 0 : ONE_FIXED;
  }
  e->TxAnims = MakeTxAnimList(sb->ShapeIndex);
  return e;
}

void LightFx_Update(StrategyBlock* sb) {
  LightEffectStatus* e = EffectOf(sb);
  if (!e) return;
  DisplayBlock* block = EffectDisplay(sb);
  if (e->TxAnims && block && !block->TxAnims) block->TxAnims = e->TxAnims;
  // Kind 0 flickers until switched off, kind 1 cycles without end, kind 2 fades on request, and
  // kind 3 does the same but flickers while it rises.
  switch (e->Kind) {
    case 0:
      if (!block) return;
      if (e->State == 1) {
        ApplyFactor(block, 0);
      } else if (e->State == 4) {
        e->FlickerCountdown -= FrameTime;
        e->FlickerInterval += FrameTime;
        // Between two draws the lights keep the brightness last written, so nothing needs
        // applying.
        if (e->FlickerInterval > 1750) {
          e->Factor = Light_FlickerValue();
          ApplyFactor(block, e->Factor);
          e->FlickerInterval = 0;
        }
      } else if (e->State == 5) {
        e->FlickerCountdown -= FrameTime;
        if (e->FlickerCountdown < 0) e->State = 4, e->FlickerCountdown = LowWord();
      }
      return;
    case 1:
      // The cycle runs through states 0, 3, 1, 2 and back to 0: hold on, fall, hold off, rise. The
      // holds are counted here and the fades in FadeStep.
      if (e->State == 0) {
        e->Progress += Fixed_Mul(FrameTime, e->OnRate);
        if (e->Progress > ONE_FIXED) e->State = 3, e->Progress = 0;
      } else if (e->State == 1) {
        e->Progress += Fixed_Mul(FrameTime, e->OffRate);
        if (e->Progress > ONE_FIXED) e->State = 2, e->Progress = 0;
      } else {
        FadeStep(e);
      }
      break;
    case 2:
      FadeStep(e);
      break;
    case 3:
      if (e->State == 2) {
        e->Progress += Fixed_Mul(FrameTime, e->RiseRate);
        e->FlickerInterval += FrameTime;
        // Progress alone measures this rise, as Factor is random until the end sets it to full.
        if (e->FlickerInterval > 3553) e->FlickerInterval = 0, e->Factor = Light_FlickerValue();
        if (e->Progress > ONE_FIXED) e->State = 0, e->Factor = ONE_FIXED, e->Progress = 0;
      } else {
        FadeStep(e);
      }
      break;
    default:
      return;
  }
  ApplyFactor(block, e->Factor);
}

// Kind 1 takes no requests, since its cycle runs by itself.
void LightFx_OnRequest(StrategyBlock* sb, int on) {
  LightEffectStatus* e = EffectOf(sb);
  if (!e) return;
  switch (e->Kind) {
    case 0:
      if (on && e->State == 1) e->State = 4;
      if (!on && (e->State == 4 || e->State == 5)) e->State = 1;
      return;
    case 2:
    case 3:
      if (e->Kind == 3 && e->State == 2) {
        // Factor is a random value here, so the fall starts from Progress instead: at 0.3 risen,
        // Factor becomes 0.3 and Progress 0.7, which leaves just 0.3 to fall.
        if (!on) e->Factor = e->Progress, e->Progress = ONE_FIXED - e->Progress, e->State = 3;
        return;
      }
      // A fade reversed halfway keeps its Factor and takes the rest of its way as Progress: a rise
      // stopped at 0.25 becomes a fall with 0.75 already done.
      if (e->State == 0 && !on) e->State = 3, e->Progress = 0;
      else if (e->State == 1 && on) e->State = 2, e->Progress = 0;
      else if (e->State == 2 && !on) e->State = 3, e->Progress = ONE_FIXED - e->Progress;
      else if (e->State == 3 && on) e->State = 2, e->Progress = ONE_FIXED - e->Progress;
      return;
    default:
      return;
  }
}

void LightFx_Save(StrategyBlock* sb) {
  LightEffectStatus* e = EffectOf(sb);
  uint8_t* out = e ? SaveBlock_Reserve(LightEffectSaveBytes) : nullptr;
  if (!out) return;
  SaveWriter w(out, LightEffectSaveBytes);
  StrategySaveHeader_Write(w, sb, LightEffectSaveBytes);
  // The kind and the rates are not saved, as they come from the template; LightFx_Load reads these
  // five words in the same order.
  for (int32_t v : {e->State, e->Factor, e->Progress, e->FlickerInterval, e->FlickerCountdown}) w.I32(v);
}

void LightFx_Load(const uint8_t* block) {
  SaveReader r(block, LightEffectSaveBytes);
  StrategyBlock* sb = StrategySaveHeader_Read(r, LightEffectSaveBytes, 51);
  LightEffectStatus* e = EffectOf(sb);
  if (!e) return;
  const int32_t state = r.I32();
  // Checked before anything is stored, so a state outside 0 to 5 leaves the effect as it was.
  if (state < 0 || state > 5) return;
  e->State = state;
  e->Factor = r.I32();
  e->Progress = r.I32();
  e->FlickerInterval = r.I32();
  e->FlickerCountdown = r.I32();
  if (sb->DisplayPtr) ApplyFactor(sb->DisplayPtr, e->Factor);
}

const BehaviourFunctions LightEffectBehaviour = {
    .Init = LightFx_InitRow,
    .Frame = LightFx_Update,
    .Request = LightFx_Request,
    .Destroy = LightFx_Destroy,
    .Save = LightFx_Save,
    .Load = LightFx_Load,
};
