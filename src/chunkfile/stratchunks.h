#pragma once
// Strategy chunks: the behaviour block of a placed object (KEZSTRAT,
// KEZEXSTR), virtual objects (VIOBJECT, VOBJPROP) and the KezStrat family
// that holds one block per type code.
//
// Every typed block is described by a field list (see stratchunks.cpp): the
// class of a code keeps the block's fields in block order as StratItems and
// reads and writes them through that list. A block that does not match its
// layout exactly (too short, counts past its end, bytes left over) is kept
// as a MiscStrategy, so it writes back unchanged.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chunkfile/chunk.h"
#include "chunkfile/payload.h"

// One field of a block: a number (int32, int16 or byte), an 8- or 4-byte
// value, or a counted list of records (each a list of fields).
struct StratItem {
  int32_t value = 0;
  char bytes[8] = {};
  std::vector<std::vector<StratItem>> records;
};

class KezStrat {
 public:
  explicit KezStrat(int32_t code) : type_code(code) {}
  virtual ~KezStrat() = default;
  // Bytes of the block on file.
  virtual int64_t GetSerialisedSize() const;
  // Writes the block (GetSerialisedSize bytes) through w.
  virtual void WriteToBuffer(PayloadWriter& w) const;

  int32_t type_code;
  int32_t value1 = 0;
  int32_t value2 = 0;

 protected:
  void WriteHeader(PayloadWriter& w) const;
};

// A block held as raw bytes after the 12-byte header.
class MiscStrategy : public KezStrat {
 public:
  using KezStrat::KezStrat;
  void WriteToBuffer(PayloadWriter& w) const override;

  std::vector<char> raw;
};

// A block laid out by the field list of its code.
class TableStrategy : public KezStrat {
 public:
  TableStrategy(int32_t code, const char* layout);
  void WriteToBuffer(PayloadWriter& w) const override;

  // Fills the fields from the block after its header; false when the block
  // does not match the layout exactly.
  bool ReadFields(PayloadReader& r);
  // Changes made on reading to blocks of older forms.
  virtual void ConvertOnRead() {}

  // Field i of the block (index in the layout's top-level fields).
  int32_t Int(size_t i) const { return i < fields.size() ? fields[i].value : 0; }
  const char* Bytes(size_t i) const { return i < fields.size() ? fields[i].bytes : nullptr; }

  const char* layout;
  std::vector<StratItem> fields;
};

#define KEZ_STRATEGY_CLASS(Name, Base) \
  class Name : public Base {           \
   public:                             \
    using Base::Base;                  \
  }

KEZ_STRATEGY_CLASS(DoorStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(LiftStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(BinSwitchStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(PlatLiftStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(SwitchDoorStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(LinkSwitchStrategy, BinSwitchStrategy);
KEZ_STRATEGY_CLASS(ConsoleStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(LightingStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(TeleportStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(EnemyStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(MissionObjectiveStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(TrackStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(TextMessageStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(FanStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(HierarchyStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(DeathVolumeStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(SelfDestructStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(GeneratorStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(TrackDestructStrategy, TrackStrategy);
KEZ_STRATEGY_CLASS(PlacedBombStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(Q7SwitchStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(TomberInanimateStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(TomberPickupStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(TomberTriggerVolumeStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(TomberPivotObjectStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(TomberChestStrategy, TableStrategy);
KEZ_STRATEGY_CLASS(TomberAlterCameraRangeStrategy, TableStrategy);

// Code 62: bit 31 of the value at block offset 24 marks the current form;
// older blocks get the bit and lose the values after it.
class SimpleStrategy : public TableStrategy {
 public:
  using TableStrategy::TableStrategy;
  void ConvertOnRead() override;
};
KEZ_STRATEGY_CLASS(Q7SimpleStrategy, SimpleStrategy);

// Code 66: four values, target records {identifier, value}, linked
// identifiers, V and the flags; older blocks are converted to the current
// form (bit 31 of the flags).
class MultiSwitchStrategy : public TableStrategy {
 public:
  using TableStrategy::TableStrategy;
  void ConvertOnRead() override;

  static constexpr size_t TargetsField = 4, LinksField = 5, VField = 6, FlagsField = 7;
};
KEZ_STRATEGY_CLASS(AreaSwitchStrategy, MultiSwitchStrategy);

// Code 1000: bit 31 of the value at block offset 32 marks the current form.
class SwingDoorStrategy : public TableStrategy {
 public:
  using TableStrategy::TableStrategy;
  void ConvertOnRead() override;
};

// Builds the strategy of a block of length bytes; typedCodes limits the
// codes that get their classes (null: all). Null only for a block shorter
// than its 12-byte header.
std::unique_ptr<KezStrat> ReadStrategyBlock(const char* block, int64_t length, bool (*typed)(int32_t code) = nullptr);

// A new strategy of a typed code with every field zero (lists empty), or a
// MiscStrategy for a code without a class.
std::unique_ptr<KezStrat> MakeStrategy(int32_t code);

// Whether a code has a class of its own.
bool IsTypedStrategyCode(int32_t code);

// The strategy as its typed class T, or null. A block that did not fit its
// layout is kept as a MiscStrategy under its own type code, so the code
// alone never says which class holds the block: read a strategy's fields
// only through this.
template <class T>
T* StrategyAs(KezStrat* s) {
  return dynamic_cast<T*>(s);
}
template <class T>
const T* StrategyAs(const KezStrat* s) {
  return dynamic_cast<const T*>(s);
}

// KEZSTRAT: two values, then the strategy block.
class KEZ_Strategy_Chunk : public Payload_Chunk {
 public:
  explicit KEZ_Strategy_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "KEZSTRAT") {}
  void ReadPayload(PayloadReader& r);

  int32_t value1 = 0;
  int32_t value2 = 0;
  std::unique_ptr<KezStrat> Strategy;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// KEZEXSTR: an 8-byte value, three values, then the strategy block (only
// codes 50 to 54 typed).
class KEZ_External_Strategy_Chunk : public Payload_Chunk {
 public:
  explicit KEZ_External_Strategy_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "KEZEXSTR") {}
  void ReadPayload(PayloadReader& r);

  char value8[8] = {};
  int32_t values[3] = {};
  std::unique_ptr<KezStrat> Strategy;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// VIOBJECT: a behaviour without an object of its own (KEZSTRAT + VOBJPROP).
class Virtual_Object_Chunk : public Chunk_With_Children {
 public:
  explicit Virtual_Object_Chunk(Chunk_With_Children* parent) : Chunk_With_Children(parent, "VIOBJECT") {}
};

// VOBJPROP: the virtual object's name and identifier.
class Virtual_Object_Properties_Chunk : public Payload_Chunk {
 public:
  explicit Virtual_Object_Properties_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "VOBJPROP") {}
  void ReadPayload(PayloadReader& r);

  char value8[8] = {};
  int32_t values_a[2] = {};
  std::string name;
  char ID[8] = {};  // StrategyBlockName
  int32_t values_b[2] = {};

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

void RegisterStrategyChunkCreators();
