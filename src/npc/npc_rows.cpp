/*
 * Binds the NPC kinds to the behaviour table. A row holds the callbacks of one behaviour type, and
 * small lambdas fit the common signatures to the kind's own functions by casting the untyped
 * template and dropping arguments the kind does not use. Npc_FillBehaviourRows copies the rows
 * into the slots of their types; from then on a call goes from the table through the row to the
 * kind's code, which finds its state through the block's DataPtr. Callbacks that a row does not
 * name keep the struct's default.
 */
#include "npc/npc_rows.h"

#include "engine/dblocks.h"
#include "kez/bh_dispatch.h"
#include "kez/gamesound.h"
#include "kez/hmodel.h"
#include "kez/strategy.h"
#include "npc/bh_clutch.h"
#include "npc/bh_gener.h"
#include "npc/bh_marin.h"
#include "npc/bh_mekr.h"
#include "npc/bh_ozrak.h"
#include "npc/bh_queen.h"
#include "npc/bh_vorr.h"

namespace {

// The flags of the struck section's template: the wound bits of the kinds
// that keep them.
uint32_t StruckFlags(const HModelSection* section) {
  // A hit without a section, or on a section without a template, counts as having no flags set.
  return section && section->Template ? section->Template->Flags : 0;
}

// The pending section loss of a kind that keeps one, and its model's root.
template <typename T>
Fixed* SectionLoss(StrategyBlock* sb, Fixed T::*loss, HModelSection** root) {
  // The member pointer picks the field, so one body serves kinds that name it differently; T must
  // have a Model with a SectionRoot. The result points into the status data, so the caller can
  // change the value in place but must not keep the pointer longer than that data lives.
  auto* data = static_cast<T*>(sb->DataPtr);
  // The root is left unset on this path, so the caller has to test the result before using it.
  if (!data) return nullptr;
  if (root) *root = data->Model.SectionRoot;
  return &(data->*loss);
}

const BehaviourFunctions OzrakRow = {
    .Init = [](StrategyBlock* sb, void* t) -> void* {
      // The template arrives untyped, and the cast holds only if the block was given the template
      // of its own type. The same goes for the other rows.
      Ozrak_Init(static_cast<OzrakTemplate*>(t), sb);
      return nullptr;
    },
    .Frame = Ozrak_Update,
    .Request =
        [](StrategyBlock* sb, BehaviourRequest, StrategyBlock*) {
          // The request's value is not looked at: on or off, it wakes a dormant Ozrak and leaves
          // one in another state alone.
          const auto* o = static_cast<const OzrakStatus*>(sb->DataPtr);
          if (o && o->State == OzrakState_Dormant) Ozrak_StartAwakening(sb);
        },
    .MakeNear = Ozrak_MakeNear,
    .MakeFar = Ozrak_MakeFar,
    .Damage =
        [](StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t, HModelSection* section,
           const Vector* direction, const Vector*, DisplayBlock* piece) {
          // This is the one row that uses the piece argument, and it passes on just whether there
          // was one.
          Ozrak_OnDamage(sb, profile, multiplier, StruckFlags(section), section, direction, piece != nullptr);
        },
    .Destroy = Ozrak_Destroy,
    .Save = Ozrak_Save,
    .Load = Ozrak_Load,
    .ResolveTargets = Ozrak_ResolveTargets,
    .PendingSectionLoss = [](StrategyBlock* sb, HModelSection** root) {
      return SectionLoss(sb, &OzrakStatus::GibFactor, root);
    },
};

// The queen has no entry for requests or pending section loss. Her destruction and target lookup
// are written out here instead of calling a function of her own module.
const BehaviourFunctions QueenRow = {
    .Init = [](StrategyBlock* sb, void* t) -> void* {
      Queen_Init(static_cast<QueenTemplate*>(t), sb);
      return nullptr;
    },
    .Frame = Queen_Update,
    .MakeNear = Queen_MakeNear,
    .MakeFar = Queen_MakeFar,
    .Damage =
        [](StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t, HModelSection* section,
           const Vector* direction, const Vector*, DisplayBlock*) {
          Queen_OnDamage(sb, profile, multiplier, section, direction);
        },
    .Destroy =
        [](StrategyBlock* sb) {
          auto* q = static_cast<QueenStatus*>(sb->DataPtr);
          if (!q) return;
          // A negative handle means there is no breath sound to stop.
          if (q->BreathSound >= 0) GameSound_Halt(q->BreathSound);
          // The display block's link is cut before the model is released, so that nothing can
          // reach a released model through it.
          if (sb->DisplayPtr) sb->DisplayPtr->HModel = nullptr;
          HModel_Release(&q->Model);
        },
    .Save = Queen_Save,
    .Load = Queen_Load,
    .ResolveTargets =
        [](StrategyBlock* sb) {
          auto* q = static_cast<QueenStatus*>(sb->DataPtr);
          // The pointer is found again from the stored name, so the named block has to exist by
          // the time this runs.
          if (q) q->DeathTarget = StrategyBlock_FindByName(q->DeathTargetName);
        },
};

// Damage reaches the clutcher as profile and multiplier alone; the struck section and the
// direction are dropped, so it cannot react to where it was hit.
const BehaviourFunctions ClutcherRow = {
    .Init = [](StrategyBlock* sb, void* t) -> void* {
      Clutcher_Init(static_cast<ClutcherTemplate*>(t), sb);
      return nullptr;
    },
    .Frame = Clutcher_Update,
    .Request = [](StrategyBlock* sb, BehaviourRequest request, StrategyBlock*) { Clutcher_OnRequest(sb, request); },
    .MakeNear = Clutcher_MakeNear,
    .MakeFar = Clutcher_MakeFar,
    .Damage =
        [](StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t, HModelSection*,
           const Vector*, const Vector*, DisplayBlock*) { Clutcher_OnDamage(sb, profile, multiplier); },
    .Destroy = Clutcher_Destroy,
    .Save = Clutcher_Save,
    .Load = Clutcher_Load,
    .ResolveTargets = Clutcher_ResolveTargets,
};

// The Vorrak is given the struck section itself and no separate flags, and it has no entry for
// requests.
const BehaviourFunctions VorrakRow = {
    .Init = [](StrategyBlock* sb, void* t) -> void* {
      Vorrak_Init(static_cast<VorrakLevelTemplate*>(t), sb);
      return nullptr;
    },
    .Frame = Vorrak_Update,
    .MakeNear = Vorrak_MakeNear,
    .MakeFar = Vorrak_MakeFar,
    .Damage =
        [](StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t, HModelSection* section,
           const Vector* direction, const Vector*, DisplayBlock*) {
          Vorrak_OnDamage(sb, profile, multiplier, section, direction);
        },
    .Destroy = Vorrak_Destroy,
    .Save = Vorrak_Save,
    .Load = Vorrak_Load,
    .ResolveTargets = Vorrak_ResolveTargets,
    .PendingSectionLoss = [](StrategyBlock* sb, HModelSection** root) {
      return SectionLoss(sb, &VorrakStatus::BlastFactor, root);
    },
};

const BehaviourFunctions MekraxRow = {
    .Init = [](StrategyBlock* sb, void* t) -> void* {
      Mekrax_Init(static_cast<MekraxLevelTemplate*>(t), sb);
      return nullptr;
    },
    .Frame = Mekrax_Update,
    .Request =
        [](StrategyBlock* sb, BehaviourRequest request, StrategyBlock*) {
          const auto* k = static_cast<const MekraxStatus*>(sb->DataPtr);
          if (!k) return;
          // An on request counts only in the inactive state and an off request only outside it, so
          // asking for the state it already has changes nothing.
          if (Request_On(request)) {
            if (k->State == MekraxState_Inactive) Mekrax_PowerUp(sb);
          } else if (k->State != MekraxState_Inactive) {
            Mekrax_PowerDown(sb);
          }
        },
    .MakeNear = Mekrax_MakeNear,
    .MakeFar = Mekrax_MakeFar,
    .Damage =
        [](StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t, HModelSection* section,
           const Vector* direction, const Vector*, DisplayBlock*) {
          // The Mekrax gets the flags of the struck section but not the section.
          Mekrax_OnDamage(sb, profile, multiplier, StruckFlags(section), direction);
        },
    .Destroy = Mekrax_Destroy,
    .Save = Mekrax_Save,
    .Load = Mekrax_Load,
    .ResolveTargets = Mekrax_ResolveTargets,
    .PendingSectionLoss = [](StrategyBlock* sb, HModelSection** root) {
      return SectionLoss(sb, &MekraxStatus::WoundFactor, root);
    },
};

// Types 9 and 10 share everything but the set-up and the save block.
BehaviourFunctions HumanRow(bool marine) {
  // The entries common to both kinds are set first; the branches below add the rest. A request is
  // split into its on state and its extra value, and both are handed on.
  BehaviourFunctions row = {
      .Frame = Marine_Update,
      .Request = [](StrategyBlock* sb, BehaviourRequest request,
                    StrategyBlock*) { Marine_OnRequest(sb, Request_On(request), Request_Extra(request)); },
      .MakeNear = Marine_MakeNear,
      .MakeFar = Marine_MakeFar,
      .Damage =
          [](StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t, HModelSection* section,
             const Vector* direction, const Vector*, DisplayBlock*) {
            Marine_OnDamage(sb, profile, multiplier, StruckFlags(section), section, direction);
          },
      .Destroy = Marine_Destroy,
      .ResolveTargets = Marine_ResolveTargets,
      .PendingSectionLoss = [](StrategyBlock* sb, HModelSection** root) {
        return SectionLoss(sb, &MarineStatus::DeathBlow, root);
      },
  };
  // Both kinds read their set-up from a MarineTemplate, and these two functions take the block
  // first, unlike the other set-up calls here. Type 10 gets no save or load entry.
  if (marine) {
    row.Init = [](StrategyBlock* sb, void* t) -> void* {
      Marine_Init(sb, static_cast<MarineTemplate*>(t));
      return nullptr;
    };
    row.Save = Marine_Save;
    row.Load = Marine_Load;
  } else {
    row.Init = [](StrategyBlock* sb, void* t) -> void* {
      Civilian_Init(sb, static_cast<MarineTemplate*>(t));
      return nullptr;
    };
  }
  return row;
}

// The generator has no entry for damage, near and far changes or destruction; it is set up,
// updated, saved and loaded.
const BehaviourFunctions GeneratorRow = {
    .Init = [](StrategyBlock* sb, void* t) -> void* {
      Generator_Init(static_cast<GeneratorTemplate*>(t), sb);
      return nullptr;
    },
    .Frame = Generator_Update,
    .Save = Generator_Save,
    .Load = Generator_Load,
};

// Built from the same level template type as the active Vorrak. There is no frame entry, so after
// set-up this row does nothing until an on request arrives; an off request is ignored.
const BehaviourFunctions DormantVorrakRow = {
    .Init = [](StrategyBlock* sb, void* t) -> void* {
      DormantVorrak_Init(static_cast<VorrakLevelTemplate*>(t), sb);
      return nullptr;
    },
    .Request =
        [](StrategyBlock* sb, BehaviourRequest request, StrategyBlock*) {
          if (Request_On(request)) DormantVorrak_Activate(sb);
        },
};

}  // namespace

// The index is the behaviour type, so the table needs at least 63 entries to hold slot 62. Rows
// are copied by value and other slots are left as they were; type 11, which the shared NPC code
// also handles, gets no row here.
void Npc_FillBehaviourRows(BehaviourFunctions* table) {
  table[4] = OzrakRow;
  table[5] = QueenRow;
  table[6] = ClutcherRow;
  table[7] = VorrakRow;
  table[8] = MekraxRow;
  table[9] = HumanRow(true);
  table[10] = HumanRow(false);
  table[21] = GeneratorRow;
  table[62] = DormantVorrakRow;
}
