/*
 * Loads and saves strategy blocks, each a 12-byte header of code and two values followed by fields
 * that depend on the code. A table maps a code to a class and a layout string, and small recursive
 * functions walk that string to size, read, write or zero the fields. A block without a table
 * entry, or one that does not fit its layout, is kept as raw bytes so that it can be written back
 * unchanged. After a typed read, ConvertOnRead brings older forms up to the current one. The chunk
 * classes at the end wrap such a block behind a few fields of their own.
 */
#include "chunkfile/stratchunks.h"

#include <cstring>

#include "chunkfile/chunk_registry.h"

// Field lists: i int32, h int16, b byte, q 4 bytes, n 8 bytes (an
// identifier), z 8 reserved bytes (written as zeros), [..] an int32 count
// followed by that many records of the enclosed fields.
namespace {

// The end of the list that starts at p (the position of its ']' or NUL).
const char* EndOfFields(const char* p) {
  // depth counts the inner lists still open, so only an unmatched ']' ends the scan. From the
  // start of "ii[nn]]ii" the first ']' closes the inner list and the second one stops the loop.
  int depth = 0;
  for (; *p; ++p) {
    if (*p == '[') ++depth;
    if (*p == ']' && depth-- == 0) break;
  }
  return p;
}

// Fewest bytes a record of the fields at p takes.
int64_t MinSize(const char* p) {
  int64_t n = 0;
  // The breaks in the cases leave the switch, not the loop.
  for (const char* end = EndOfFields(p); p < end; ++p) switch (*p) {
      case 'i':
      case 'q':
        n += 4;
        break;
      case 'h':
        n += 2;
        break;
      case 'b':
        n += 1;
        break;
      case 'n':
      case 'z':
        n += 8;
        break;
      case '[':
        // A list may be empty, so only its 4-byte count is added and its fields are jumped over. A
        // record of "ii[nn]" thus takes at least 4 + 4 + 4 = 12 bytes.
        n += 4;
        p = EndOfFields(p + 1);
        break;
    }
  return n;
}

// Appends one item for each field, reserved bytes included, so that an item's index equals the
// field's place in the layout with a whole list counting as one. ConvertOnRead relies on these
// indices. After a failed read the list may be short or hold a bad last item, and callers drop it.
void ReadItems(PayloadReader& r, const char* p, std::vector<StratItem>& out) {
  for (const char* end = EndOfFields(p); p < end && r.Ok(); ++p) {
    StratItem it;
    switch (*p) {
      case 'i':
        it.value = r.Int32();
        break;
      case 'h':
        it.value = r.Int16();
        break;
      case 'b': {
        unsigned char b = 0;
        r.Bytes(&b, 1);
        // Read through an unsigned char, so the value is 0 to 255 and never negative.
        it.value = b;
        break;
      }
      case 'q':
        r.Bytes(it.bytes, 4);
        break;
      case 'n':
        r.Bytes(it.bytes, 8);
        break;
      case 'z':
        r.Skip(8);
        break;
      case '[': {
        // The smallest record size goes along with the count, so that the count can be judged
        // against the bytes left before records are made.
        int32_t n = r.Count(MinSize(p + 1));
        for (int32_t k = 0; k < n && r.Ok(); ++k) {
          it.records.emplace_back();
          // The recursive call appends to the new record, not to it.records, so the reference from
          // back() stays valid.
          ReadItems(r, p + 1, it.records.back());
        }
        // Leaves p on the closing ']', and the loop's ++p then steps past it.
        p = EndOfFields(p + 1);
        break;
      }
    }
    out.push_back(std::move(it));
  }
}

// The layout decides what is written, not the items: missing items are written as zeros or empty
// lists and surplus ones are ignored, so the output always fits the layout.
void WriteItems(PayloadWriter& w, const char* p, const std::vector<StratItem>& items) {
  static const StratItem zero;
  size_t i = 0;
  for (const char* end = EndOfFields(p); p < end; ++p, ++i) {
    const StratItem& it = i < items.size() ? items[i] : zero;
    switch (*p) {
      case 'i':
        w.Int32(it.value);
        break;
      case 'h':
        // Only the low 16 bits are kept here, and the low 8 for a byte field: a byte value of 300
        // is written as 44.
        w.Int16(int16_t(it.value));
        break;
      case 'b': {
        unsigned char b = uint8_t(it.value);
        w.Bytes(&b, 1);
        break;
      }
      case 'q':
        w.Bytes(it.bytes, 4);
        break;
      case 'n':
        w.Bytes(it.bytes, 8);
        break;
      case 'z':
        w.Zeros(8);
        break;
      case '[':
        w.Int32(int32_t(it.records.size()));
        for (const std::vector<StratItem>& rec : it.records) WriteItems(w, p + 1, rec);
        p = EndOfFields(p + 1);
        break;
    }
  }
}

// An empty record set of a field list: every field zero, lists empty.
void ZeroItems(const char* p, std::vector<StratItem>& out) {
  for (const char* end = EndOfFields(p); p < end; ++p) {
    // One item per top-level field, the same indexing as in ReadItems; the fields inside a list
    // get none, as the list starts with no records.
    out.emplace_back();
    if (*p == '[') p = EndOfFields(p + 1);
  }
}

template <class T>
std::unique_ptr<TableStrategy> Make(int32_t code, const char* layout) {
  return std::make_unique<T>(code, layout);
}

// One table row. The layout strings are literals, so the pointers handed to the strategies stay
// valid for the whole run.
struct StrategyLayout {
  int32_t code;
  const char* layout;
  std::unique_ptr<TableStrategy> (*make)(int32_t code, const char* layout);
};

constexpr const char* TrackLayout = "[ii[nn]]ii";
constexpr const char* PivotLayout = "iiniinini";

// Each layout must describe the whole block after its header, since ReadFields rejects leftover
// bytes. An empty layout therefore accepts only a block that is the bare header. The ConvertOnRead
// methods address fields by number, so inserting a field into a layout means changing them too.
const StrategyLayout Layouts[] = {
    {50, "ibbh", Make<DoorStrategy>},
    {51, "[n]nnnii[nnni]i", Make<LiftStrategy>},
    {52, "iiiini", Make<BinSwitchStrategy>},
    {53, "", Make<TableStrategy>},
    {54, "iiiiii", Make<PlatLiftStrategy>},
    {59, "nii", Make<SwitchDoorStrategy>},
    {61, "iiiini[n]", Make<LinkSwitchStrategy>},
    {62, "iiiiiin", Make<SimpleStrategy>},
    {63, "iii", Make<ConsoleStrategy>},
    {64, "iiiiiiiii", Make<LightingStrategy>},
    {66, "iiii[ni][n]ii", Make<MultiSwitchStrategy>},
    {67, "niii", Make<TeleportStrategy>},
    {68, "iiii[ni][n]iininiii", Make<AreaSwitchStrategy>},
    {69, "iiniiii", Make<EnemyStrategy>},
    {70, "iiiii[ni][ni]ii", Make<MissionObjectiveStrategy>},
    {72, TrackLayout, Make<TrackStrategy>},
    {73, "iii", Make<TextMessageStrategy>},
    {75, "iiii", Make<FanStrategy>},
    {76, TrackLayout, Make<HierarchyStrategy>},
    {77, "niniiii", Make<DeathVolumeStrategy>},
    {78, "iiiii", Make<SelfDestructStrategy>},
    {79, "iiiiiiii", Make<GeneratorStrategy>},
    {80, "[ii[nn]]iiiin", Make<TrackDestructStrategy>},
    {1000, "inniiii", Make<SwingDoorStrategy>},
    {1001, "iiiibhbiii", Make<PlacedBombStrategy>},
    {1002, "niiiiz", Make<Q7SwitchStrategy>},
    {1003, "iiiiiinniiiiii", Make<Q7SimpleStrategy>},
    {2000, "iiqnniiii", Make<TomberInanimateStrategy>},
    {2001, "iiiiii", Make<TomberPickupStrategy>},
    {2002, "", Make<TableStrategy>},
    {2003, "nininiiii", Make<TomberTriggerVolumeStrategy>},
    {2004, PivotLayout, Make<TomberPivotObjectStrategy>},
    {2005, "qnii", Make<TomberChestStrategy>},
    {2006, "niniiiiiiii", Make<TomberAlterCameraRangeStrategy>},
    {2007, PivotLayout, Make<TomberPivotObjectStrategy>},
};

const StrategyLayout* FindLayout(int32_t code) {
  for (const StrategyLayout& l : Layouts)
    if (l.code == code) return &l;
  return nullptr;
}

// The older pivot-object code: its block ends after offset 35 and is read
// as the current code with the later fields zero.
constexpr int32_t OldPivotCode = 2004, PivotCode = 2007;

bool IsExternalTypedCode(int32_t code) { return code >= 50 && code <= 54; }

}  // namespace

// ---- the strategy family ----

int64_t KezStrat::GetSerialisedSize() const {
  // Measures by really writing into a throwaway buffer, so the size cannot drift from what
  // WriteToBuffer produces, whichever override is in use.
  PayloadWriter counter;
  WriteToBuffer(counter);
  return counter.Size();
}

void KezStrat::WriteToBuffer(PayloadWriter& w) const { WriteHeader(w); }

void KezStrat::WriteHeader(PayloadWriter& w) const {
  w.Int32(type_code);
  w.Int32(value1);
  w.Int32(value2);
}

void MiscStrategy::WriteToBuffer(PayloadWriter& w) const {
  WriteHeader(w);
  w.Bytes(raw.data(), int64_t(raw.size()));
}

TableStrategy::TableStrategy(int32_t code, const char* fieldList) : KezStrat(code), layout(fieldList) {
  // Gives a new strategy its full set of fields at once, so it can be indexed and written without
  // having been read.
  ZeroItems(layout, fields);
}

void TableStrategy::WriteToBuffer(PayloadWriter& w) const {
  WriteHeader(w);
  WriteItems(w, layout, fields);
}

bool TableStrategy::ReadFields(PayloadReader& r) {
  fields.clear();
  ReadItems(r, layout, fields);
  // Both a block that is too short and one with bytes left over count as a misfit. The caller then
  // keeps the raw bytes, where accepting the block would lose the extra ones on writing.
  return r.Ok() && r.AtEnd();
}

void SimpleStrategy::ConvertOnRead() {
  // The top bit of field 3 marks the current form. It is set during conversion, so a block that is
  // saved and read again is left alone and its fields 4 to 6 keep their values.
  if (fields.size() < 7 || (uint32_t(fields[3].value) & 0x80000000u)) return;
  fields[3].value = int32_t(uint32_t(fields[3].value) | 0x80000000u);
  fields[4].value = 0;
  fields[5].value = 0;
  std::memset(fields[6].bytes, 0, sizeof fields[6].bytes);
}

void MultiSwitchStrategy::ConvertOnRead() {
  if (fields.size() <= FlagsField) return;
  uint32_t flags = uint32_t(fields[FlagsField].value);
  if (flags & 0x80000000u) return;
  int32_t v = fields[VField].value;
  std::vector<std::vector<StratItem>>& targets = fields[TargetsField].records;
  // Replaces the single threshold v by a value for each target: with v = 2 and four targets they
  // become 0, 0, 1, 1. v must be read before it is cleared below, and the flag bit keeps a later
  // load from repeating this with v = 0.
  for (size_t k = 0; k < targets.size(); ++k)
    if (targets[k].size() > 1) targets[k][1].value = int64_t(k) >= int64_t(v) ? 1 : 0;
  fields[VField].value = 0;
  fields[FlagsField].value = int32_t(flags | 0x80000000u);
}

void SwingDoorStrategy::ConvertOnRead() {
  // Same marker bit as in SimpleStrategy; here only field 0 is reset.
  if (fields.size() < 4 || (uint32_t(fields[3].value) & 0x80000000u)) return;
  fields[3].value = int32_t(uint32_t(fields[3].value) | 0x80000000u);
  fields[0].value = 0;
}

bool IsTypedStrategyCode(int32_t code) { return FindLayout(code) != nullptr; }

// Never returns null: an unknown code gets a MiscStrategy with no bytes. Asking for the older
// pivot code gives an object with the current one.
std::unique_ptr<KezStrat> MakeStrategy(int32_t code) {
  const StrategyLayout* l = FindLayout(code == OldPivotCode ? PivotCode : code);
  if (!l) return std::make_unique<MiscStrategy>(code);
  return l->make(code == OldPivotCode ? PivotCode : code, l->layout);
}

// Returns null only when the 12-byte header cannot be read; any other misfit ends in a
// MiscStrategy. typed limits which codes may use the table, and a null typed allows every code in
// it.
std::unique_ptr<KezStrat> ReadStrategyBlock(const char* block, int64_t length, bool (*typed)(int32_t code)) {
  PayloadReader r(block, length);
  int32_t code = r.Int32();
  int32_t v1 = r.Int32();
  int32_t v2 = r.Int32();
  if (!r.Ok()) return nullptr;

  const StrategyLayout* l = (!typed || typed(code)) ? FindLayout(code) : nullptr;
  if (l) {
    std::unique_ptr<TableStrategy> s;
    if (code == OldPivotCode) {
      // Only the first fields exist in this form; the rest stay zero.
      s = l->make(PivotCode, l->layout);
      // "iinii" takes 4 + 4 + 8 + 4 + 4 = 24 bytes, which with the header makes the 36 of the old
      // form. Bytes after that are ignored, as there is no end check here. The object carries the
      // current code, so it is written back as a full block of 12 + 48 = 60 bytes.
      PayloadReader head(block + 12, length - 12);
      std::vector<StratItem> first;
      ReadItems(head, "iinii", first);
      if (head.Ok()) {
        // The five items line up with the first five of PivotLayout, and the constructor has
        // already zeroed the other four.
        for (size_t i = 0; i < first.size(); ++i) s->fields[i] = first[i];
      } else {
        s.reset();
      }
    } else {
      s = l->make(code, l->layout);
      PayloadReader rest(block + 12, length - 12);
      if (!s->ReadFields(rest)) s.reset();
    }
    if (s) {
      s->value1 = v1;
      s->value2 = v2;
      // Runs only after a complete read, when all the fields of the layout are present.
      s->ConvertOnRead();
      return s;
    }
  }
  // No class for the code, or a block that does not fit its layout: kept as it is.
  auto misc = std::make_unique<MiscStrategy>(code);
  misc->value1 = v1;
  misc->value2 = v2;
  // The header was read successfully, so length is at least 12 and the range is valid, though it
  // may be empty.
  misc->raw.assign(block + 12, block + length);
  return misc;
}

// ---- chunks ----

// The strategy block fills the rest of the payload.
static std::unique_ptr<KezStrat> ReadRestAsStrategy(PayloadReader& r, bool (*typed)(int32_t)) {
  // Tested before the buffer is made, so the block always has room for its header.
  if (r.Remaining() < 12) {
    r.Fail();  // not even the block's header
    return nullptr;
  }
  std::vector<char> block(size_t(r.Remaining()));
  r.Bytes(block.data(), int64_t(block.size()));
  std::unique_ptr<KezStrat> s = ReadStrategyBlock(block.data(), int64_t(block.size()), typed);
  if (!s) r.Fail();
  return s;
}

static void WriteStrategy(PayloadWriter& w, const KezStrat* s) {
  if (s) s->WriteToBuffer(w);
}

void KEZ_Strategy_Chunk::ReadPayload(PayloadReader& r) {
  value1 = r.Int32();
  value2 = r.Int32();
  // A null typed lets every code of the table become a typed strategy. The strategy must come
  // last, as it takes all the bytes that remain.
  if (r.Ok()) Strategy = ReadRestAsStrategy(r, nullptr);
}

void KEZ_Strategy_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(value1);
  w.Int32(value2);
  // Without a strategy nothing follows the two values, so Strategy must be set for the payload to
  // be readable again.
  WriteStrategy(w, Strategy.get());
}

void KEZ_External_Strategy_Chunk::ReadPayload(PayloadReader& r) {
  r.Bytes(value8, 8);
  for (int32_t& v : values) v = r.Int32();
  // Here only codes 50 to 54 are read as typed; for example, 59 has a table entry but is kept as
  // raw bytes in this chunk.
  if (r.Ok()) Strategy = ReadRestAsStrategy(r, IsExternalTypedCode);
}

void KEZ_External_Strategy_Chunk::WritePayload(PayloadWriter& w) const {
  w.Bytes(value8, 8);
  for (int32_t v : values) w.Int32(v);
  WriteStrategy(w, Strategy.get());
}

void Virtual_Object_Properties_Chunk::ReadPayload(PayloadReader& r) {
  r.Bytes(value8, 8);
  for (int32_t& v : values_a) v = r.Int32();
  name = r.Text();
  r.Bytes(ID, 8);
  for (int32_t& v : values_b) v = r.Int32();
}

void Virtual_Object_Properties_Chunk::WritePayload(PayloadWriter& w) const {
  w.Bytes(value8, 8);
  for (int32_t v : values_a) w.Int32(v);
  w.Text(name);
  // The identifier is copied as 8 raw bytes and not as text, so zero bytes inside it survive.
  w.Bytes(ID, 8);
  for (int32_t v : values_b) w.Int32(v);
}

void RegisterStrategyChunkCreators() {
  RegisterChunkCreator("KEZSTRAT", nullptr, CreateFromPayload<KEZ_Strategy_Chunk>);
  RegisterChunkCreator("KEZEXSTR", nullptr, CreateFromPayload<KEZ_External_Strategy_Chunk>);
  RegisterChunkCreator("VIOBJECT", nullptr, CreateContainerFromData<Virtual_Object_Chunk>);
  RegisterChunkCreator("VOBJPROP", nullptr, CreateFromPayload<Virtual_Object_Properties_Chunk>);
}
