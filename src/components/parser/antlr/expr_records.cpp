// Compact expression entries: encoding, shapes and the maps they read as.
#include "components/parser/antlr/expr_records.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <type_traits>

#include "shared/alphanum_hash.h"
#include "shared/key_index.h"

namespace tarnwick::parser {

namespace {

using Slot = ExprRecords::Slot;

// Whether two slots are alike in every member: compared as their eight
// bytes at once (a slot has no padding).
static_assert(sizeof(Slot) == 8 && std::is_trivially_copyable_v<Slot>);
inline bool same_slot(const Slot &a, const Slot &b) { return std::memcmp(&a, &b, sizeof(Slot)) == 0; }

// Room for slots that are all written before they are read: left
// uninitialised (a slot's members have defaults, which an array would
// otherwise write on every call).
template <size_t N>
union SlotRoom {
  Slot at[N];
  SlotRoom() {}
};

constexpr std::array<std::string_view, static_cast<size_t>(RecordKey::count_)> kKnownKeys = {
    "function",          "params",         "value",           "type",
    "start_line",        "start_column",   "stop_line",       "stop_column",
    "param_positions",   "declaration_order", "stylistic_form", "chaining_operator",
    "query_clause",      "stylistic_details", "feature_used",   "context",
    "namespace",         "origins",        "from",            "nested_query_name",
    "as_name",           "expression",     "feature_name",
};

// Most texts are not node keys: their length or first characters tell so
// before their characters are decoded.
std::optional<uint64_t> pack_key(std::string_view text) {
  if (text.size() != 11 || text[0] != 'I' || text[1] != 'D' || text[2] != '_') return std::nullopt;
  return shared::pack_generated_key(text);
}

std::string unpack_key(uint64_t bits) {
  std::string out;
  shared::unpack_generated_key(bits, out);
  return out;
}

uint64_t key_bits(const ExprRecords::Slot &s) { return (static_cast<uint64_t>(s.a) << 16) | s.n; }

// The text of a Digits slot: its value, zero-padded to its length.
inline std::string digits_text(const ExprRecords::Slot &s) {
  std::string digits = std::to_string(s.a);
  if (digits.size() < s.n) digits.insert(0, s.n - digits.size(), '0');
  return digits;
}

}  // namespace

ExprRecords::ExprRecords() {
  for (std::string_view k : kKnownKeys) key_id(k);
  std::fill(std::begin(position_shapes_), std::end(position_shapes_), kNoShape);
}

uint16_t ExprRecords::key_id(std::string_view key) {
  auto it = key_ids_.find(key);
  if (it != key_ids_.end()) return it->second;
  // Past the last id, the one id no key has: shape_id refuses it.
  if (keys_.size() >= std::numeric_limits<uint16_t>::max()) return std::numeric_limits<uint16_t>::max();
  const auto id = static_cast<uint16_t>(keys_.size());
  keys_.emplace_back(key);
  key_ids_.emplace(keys_.back(), id);
  return id;
}

namespace {

// A digest of a text's length and of its first and last characters (eight
// of each, overlapping in a text shorter than sixteen), read in loads of a
// fixed size.
inline size_t recent_text_slot(std::string_view text) {
  uint64_t head = 0, tail = 0;
  const size_t n = text.size();
  const char *p = text.data();
  if (n >= 8) {
    std::memcpy(&head, p, 8);
    std::memcpy(&tail, p + n - 8, 8);
  } else if (n >= 4) {
    uint32_t first = 0, last = 0;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    head = first;
    tail = last;
  } else if (n != 0) {
    head = static_cast<unsigned char>(p[0]) | (static_cast<uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8) |
           (static_cast<uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16);
  } else {
    return 0;
  }
  const uint64_t h = ((head * 0x9E3779B97F4A7C15ull) ^ (tail + n)) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<size_t>(h >> 56);
}

}  // namespace

uint32_t ExprRecords::text_id(std::string_view text) {
  if (adding_done_) reopen();
  uint32_t &recent = recent_texts_[recent_text_slot(text)];
  if (recent != 0 && texts_[recent - 1] == text) return recent - 1;
  auto it = text_ids_.find(text);
  if (it != text_ids_.end()) {
    recent = it->second + 1;
    return it->second;
  }
  const auto id = static_cast<uint32_t>(texts_.size());
  // Chunks of 1 KB at first, each twice the last up to 64 KB; a long text
  // gets one of its own.
  constexpr size_t kLargestChunk = size_t{1} << 16;
  char *at = nullptr;
  if (text.size() > kLargestChunk / 4) {
    text_chunks_.push_back(std::make_unique_for_overwrite<char[]>(text.size() + 1));
    at = text_chunks_.back().get();
  } else {
    if (chunk_left_ < text.size()) {
      const size_t chunk = std::min(kLargestChunk, std::max(size_t{1} << 10, chunk_size_ * 2));
      text_chunks_.push_back(std::make_unique_for_overwrite<char[]>(chunk));
      chunk_at_ = text_chunks_.back().get();
      chunk_left_ = chunk_size_ = chunk;
    }
    at = chunk_at_;
    chunk_at_ += text.size();
    chunk_left_ -= text.size();
  }
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  texts_.emplace_back(at, text.size());
  text_ids_.emplace(texts_.back(), id);
  recent = id + 1;
  return id;
}

Slot ExprRecords::text_slot(std::string_view text) {
  if (const std::optional<uint64_t> bits = pack_key(text)) return key_slot(*bits);
  if (!text.empty() && text.size() <= 9 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    uint32_t v = 0;
    for (char c : text) v = v * 10 + static_cast<uint32_t>(c - '0');
    return Slot{Slot::Digits, 0, static_cast<uint16_t>(text.size()), v};
  }
  return Slot{Slot::Str, 0, 0, text_id(text)};
}

Slot ExprRecords::static_text_slot(std::string_view text) {
  // An address has two places, side by side, the one used last first: two
  // texts a walk names in turn whose addresses share them (how the
  // literals lie decides that) then both stay.
  const auto at = static_cast<size_t>((reinterpret_cast<uintptr_t>(text.data()) * 0x9E3779B97F4A7C15ull) >> 57) * 2;
  StaticText *const places = static_texts_ + at;
  for (size_t way = 0; way < 2; ++way) {
    const StaticText &cached = places[way];
    if (cached.data == text.data() && cached.size == text.size()) {
      const uint32_t id = cached.id;
      if (way != 0) std::swap(places[0], places[1]);
      return Slot{Slot::Str, 0, 0, id};
    }
  }
  const Slot s = text_slot(text);
  if (s.kind == Slot::Str) {
    places[1] = places[0];
    places[0] = StaticText{text.data(), text.size(), s.a};
  }
  return s;
}

Slot ExprRecords::kept_int_slot(int64_t v) {
  kept_.emplace_back(v);
  return Slot{Slot::Kept, 0, 0, static_cast<uint32_t>(kept_.size() - 1)};
}

std::optional<uint32_t> ExprRecords::place(const Slot *values, size_t count) {
  if (count > kBlock) return std::nullopt;
  uint32_t at = used_;
  if ((at & (kBlock - 1)) + count > kBlock) at = (at | (kBlock - 1)) + 1;  // to the next block
  if (count == 0) return at;
  if (static_cast<uint64_t>(at) + count >= (uint64_t{1} << 31)) return std::nullopt;
  while (blocks_.size() <= ((at + count - 1) >> kBlockBits)) blocks_.push_back(std::make_unique_for_overwrite<Slot[]>(kBlock));
  std::copy(values, values + count, &blocks_[at >> kBlockBits][at & (kBlock - 1)]);
  used_ = at + static_cast<uint32_t>(count);
  return at;
}

Slot ExprRecords::list_slot(const Slot *items, size_t count) {
  const std::optional<uint32_t> first = place(items, count);
  if (!first) {
    // Too long for a block: the list is kept as a value.
    shared::ValueList list;
    list.reserve(count);
    for (size_t i = 0; i < count; ++i) list.push_back(decode(items[i]));
    kept_.emplace_back(std::move(list));
    return Slot{Slot::Kept, 0, 0, static_cast<uint32_t>(kept_.size() - 1)};
  }
  return Slot{Slot::List, 0, static_cast<uint16_t>(count), *first};
}

namespace {

constexpr uint16_t kPositionKeys[] = {
    static_cast<uint16_t>(RecordKey::start_line), static_cast<uint16_t>(RecordKey::start_column),
    static_cast<uint16_t>(RecordKey::stop_line), static_cast<uint16_t>(RecordKey::stop_column)};

// What decides the shape of a position map: which of its four values are
// null (bits 0-3), and whether the stop line and column are the start's
// (bits 4 and 5); -1 for values other than null and inline numbers.
int position_pattern(const uint16_t *keys, const Slot *values, size_t count) {
  if (count != 4 || !std::equal(keys, keys + 4, kPositionKeys)) return -1;
  int pattern = 0;
  for (int i = 0; i < 4; ++i) {
    if (values[i].kind == Slot::Null) {
      pattern |= 1 << i;
    } else if (values[i].kind != Slot::Int || values[i].spare != 0 || values[i].n != 0) {
      return -1;
    }
  }
  if ((pattern & 0b0101) == 0 && values[2].a == values[0].a) pattern |= 1 << 4;
  if ((pattern & 0b1010) == 0 && values[3].a == values[1].a) pattern |= 1 << 5;
  return pattern;
}

}  // namespace

std::optional<Slot> ExprRecords::map_slot(const uint16_t *keys, const Slot *values, size_t count) {
  // A position map, met for most nodes that register: its shape follows from
  // the pattern of its values, so it is looked up once per pattern. The row
  // holds the numbers that shape_id would put there: those present but for
  // a stop equal to its start.
  const int pattern = adding_done_ ? -1 : position_pattern(keys, values, count);
  if (pattern >= 0 && position_shapes_[pattern] != kNoShape) {
    Slot row[4];
    size_t in_row = 0;
    for (int i = 0; i < 4; ++i) {
      if ((pattern >> i) & 1) continue;
      if ((i == 2 && (pattern & (1 << 4))) || (i == 3 && (pattern & (1 << 5)))) continue;
      row[in_row++] = values[i];
    }
    const std::optional<uint32_t> first = place(row, in_row);
    if (!first) return std::nullopt;
    return Slot{Slot::Map, 0, position_shapes_[pattern], *first};
  }
  SlotRoom<64> small;
  std::vector<Slot> many;
  Slot *sources = small.at, *row = small.at + 32;
  if (count > 32) {
    many.resize(2 * count);
    sources = many.data();
    row = many.data() + count;
  }
  // Most entries are of a kind met before: the shape the last map of the
  // same keys took, when the values fit it.
  const uint64_t kh = keys_hash(keys, count);
  KeysShape &known = keys_place(kh);
  if (!adding_done_ && known.keys_hash == kh) {
    for (size_t way = 0; way < std::size(known.ids); ++way) {
      const uint16_t id = known.ids[way];
      if (id >= shapes_.size()) break;
      if (const long in_row = fits_shape(id, keys, values, count, row); in_row >= 0) {
        const std::optional<uint32_t> first = place(row, static_cast<size_t>(in_row));
        if (!first) return std::nullopt;
        if (way != 0) std::swap(known.ids[0], known.ids[way]);
        return Slot{Slot::Map, 0, id, *first};
      }
    }
  }
  const std::optional<uint16_t> shape = shape_id(keys, values, count, sources);
  if (!shape) return std::nullopt;
  size_t in_row = 0;
  for (size_t i = 0; i < count; ++i)
    if (sources[i].spare == kInRow) row[in_row++] = values[i];
  const std::optional<uint32_t> first = place(row, in_row);
  if (!first) return std::nullopt;
  if (pattern >= 0) position_shapes_[pattern] = *shape;
  if (known.keys_hash != kh) {
    known = KeysShape{kh, {*shape, kNoShape}, known.used};
  } else if (known.ids[0] != *shape) {
    known.ids[1] = known.ids[0];
    known.ids[0] = *shape;
  }
  return Slot{Slot::Map, 0, *shape, *first};
}

ExprRecords::KeysShape &ExprRecords::keys_place(uint64_t kh) {
  constexpr size_t kMask = sizeof(keys_shapes_) / sizeof(keys_shapes_[0]) - 1;
  KeysShape &first = keys_shapes_[kh & kMask];
  KeysShape &second = keys_shapes_[(kh >> 32) & kMask];
  KeysShape &place = first.keys_hash == kh    ? first
                     : second.keys_hash == kh ? second
                     : first.used <= second.used ? first
                                                 : second;
  place.used = ++keys_uses_;
  return place;
}

uint64_t ExprRecords::keys_hash(const uint16_t *keys, size_t count) {
  // Four key ids a step, then the rest one by one.
  uint64_t h = count * 0xC2B2AE3D27D4EB4Full;
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    uint64_t four;
    std::memcpy(&four, keys + i, sizeof four);
    h = (h ^ four) * 0x9E3779B97F4A7C15ull;
  }
  for (; i < count; ++i) h = (h ^ keys[i]) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

long ExprRecords::fits_shape(uint16_t id, const uint16_t *keys, const Slot *values, size_t count, Slot *row) const {
  const Shape &s = shapes_[id];
  if (s.count != count) return -1;
  // The keys are compared as the values are read, in one pass.
  const uint16_t *shape_keys = shape_keys_.data() + s.first;
  const Slot *sources = shape_sources_.data() + s.first;
  long in_row = 0;
  for (size_t i = 0; i < count; ++i) {
    if (keys[i] != shape_keys[i]) return -1;
    const Slot &source = sources[i];
    const Slot &v = values[i];
    if (source.spare == kInRow) {
      // Any value reads back from the row as it was given.
      row[in_row++] = v;
    } else if (source.spare == kInShape) {
      // The shape holds the value itself, its spare byte marking it so.
      Slot held = source;
      held.spare = 0;
      if (!same_slot(v, held)) return -1;
    } else if (!same_slot(v, values[source.n])) {
      return -1;
    }
  }
  return in_row;
}

Slot ExprRecords::keep(const Value &v) {
  if (!v.is_list() && !v.is_map() && !v.is_object()) return encode(v);
  kept_.push_back(v);
  return Slot{Slot::Kept, 0, 0, static_cast<uint32_t>(kept_.size() - 1)};
}

Slot ExprRecords::encode(const Value &v) {
  auto kept = [&] {
    kept_.push_back(v);
    return Slot{Slot::Kept, 0, 0, static_cast<uint32_t>(kept_.size() - 1)};
  };
  switch (v.kind()) {
    case Value::Kind::Null: return Slot{};
    case Value::Kind::Bool: return Slot{v.as_bool() ? Slot::True : Slot::False, 0, 0, 0};
    case Value::Kind::Int: return int_slot(v.as_int());
    case Value::Kind::String: return text_slot(v.as_string());
    case Value::Kind::List: {
      const Value::ListPtr &list = v.list_ptr();
      if (!list || list.use_count() > 1 || list->size() > kBlock) return kept();
      SlotRoom<16> items;
      std::vector<Slot> many;
      Slot *out = items.at;
      if (list->size() > 16) {
        many.resize(list->size());
        out = many.data();
      }
      for (size_t i = 0; i < list->size(); ++i) out[i] = encode((*list)[i]);
      return list_slot(out, list->size());
    }
    case Value::Kind::Map: {
      const Value::MapPtr &map = v.map_ptr();
      if (!map || map.use_count() > 1 || map->deferred_source()) return kept();
      if (map->empty()) return Slot{Slot::EmptyMap, 0, 0, 0};
      if (map->size() > 32) return kept();
      uint16_t keys[32];
      SlotRoom<32> room;
      Slot *values = room.at;
      size_t n = 0;
      for (const auto &[k, item] : *map) {
        keys[n] = key_id(k);
        values[n] = encode(item);
        ++n;
      }
      if (std::optional<Slot> s = map_slot(keys, values, n)) return *s;
      return kept();
    }
    default: return kept();
  }
}

namespace {

// Keys whose values the shape may hold: texts that most entries of a kind
// share (what they are, where they stand), not what they say.
constexpr uint64_t kSharedValueKeys =
    (uint64_t{1} << static_cast<int>(RecordKey::function)) | (uint64_t{1} << static_cast<int>(RecordKey::type)) |
    (uint64_t{1} << static_cast<int>(RecordKey::stylistic_form)) |
    (uint64_t{1} << static_cast<int>(RecordKey::chaining_operator)) |
    (uint64_t{1} << static_cast<int>(RecordKey::query_clause)) |
    (uint64_t{1} << static_cast<int>(RecordKey::context)) |
    (uint64_t{1} << static_cast<int>(RecordKey::namespace_)) |
    (uint64_t{1} << static_cast<int>(RecordKey::origins));

}  // namespace

namespace {

// One step of a shape's hash: its keys and where their values are.
inline uint64_t shape_step(uint64_t h, uint16_t key, const Slot &source) {
  uint64_t v = key | (static_cast<uint64_t>(source.spare) << 16);
  if (source.spare != ExprRecordsShapeMarks::kInRow)
    v ^= (static_cast<uint64_t>(source.kind) << 24) ^ (static_cast<uint64_t>(source.n) << 32) ^
         (static_cast<uint64_t>(source.a) << 13);
  h = (h ^ v) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 32);
}

}  // namespace

uint64_t ExprRecords::shape_hash(const uint16_t *keys, const Slot *sources, size_t count) const {
  uint64_t h = count;
  for (size_t i = 0; i < count; ++i) h = shape_step(h, keys[i], sources[i]);
  return h;
}

bool ExprRecords::shape_is(uint16_t id, const uint16_t *keys, const Slot *sources, size_t count) const {
  const Shape &s = shapes_[id];
  if (s.count != count || !std::equal(keys, keys + count, shape_keys_.begin() + s.first)) return false;
  for (size_t i = 0; i < count; ++i)
    if (!same_slot(sources[i], shape_sources_[s.first + i])) return false;
  return true;
}

std::optional<uint16_t> ExprRecords::shape_id(const uint16_t *keys, const Slot *values, size_t count, Slot *sources) {
  if (adding_done_) reopen();
  if (count > std::numeric_limits<uint16_t>::max()) return std::nullopt;
  // Where each value goes: a null, a boolean, an empty map or a text of a
  // shared key into the shape, a stop position equal to its start into a
  // reference to it, the rest in the row.
  constexpr uint32_t kConstantKinds = (1u << Slot::Null) | (1u << Slot::False) | (1u << Slot::True) |
                                      (1u << Slot::EmptyMap);
  constexpr auto kStartLine = static_cast<uint16_t>(RecordKey::start_line),
                 kStartColumn = static_cast<uint16_t>(RecordKey::start_column),
                 kStopLine = static_cast<uint16_t>(RecordKey::stop_line),
                 kStopColumn = static_cast<uint16_t>(RecordKey::stop_column);
  size_t start_line = count, start_column = count;
  uint64_t h = count;
  for (size_t i = 0; i < count; ++i) {
    const uint16_t k = keys[i];
    const Slot &v = values[i];
    Slot source{Slot::Null, kInRow, 0, 0};
    if (((kConstantKinds >> v.kind) & 1) || (v.kind == Slot::Str && k < 64 && ((kSharedValueKeys >> k) & 1))) {
      source = Slot{v.kind, kInShape, v.n, v.a};
    } else if (v.kind == Slot::Int && k >= kStartLine && k <= kStopColumn) {
      size_t from = count;
      if (k == kStartLine) {
        if (start_line == count) start_line = i;
      } else if (k == kStartColumn) {
        if (start_column == count) start_column = i;
      } else {
        from = k == kStopLine ? start_line : start_column;
      }
      if (from < count && from < 0xFFFF && values[from].a == v.a)
        source = Slot{Slot::Null, kSameAs, static_cast<uint16_t>(from), 0};
    }
    sources[i] = source;
    h = shape_step(h, k, source);
  }
  // The shapes met lately, by their hash.
  RecentShape &recent = recent_shapes_[h & (std::size(recent_shapes_) - 1)];
  if (recent.hash == h && recent.id < shapes_.size() && shape_is(recent.id, keys, sources, count)) return recent.id;
  for (size_t i = 0; i < count; ++i)
    if (keys[i] >= keys_.size()) return std::nullopt;
  std::optional<uint16_t> id;
  if (auto it = shapes_by_hash_.find(h); it != shapes_by_hash_.end())
    for (uint16_t candidate : it->second)
      if (shape_is(candidate, keys, sources, count)) {
        id = candidate;
        break;
      }
  if (!id) {
    if (shapes_.size() >= std::numeric_limits<uint16_t>::max()) return std::nullopt;
    id = static_cast<uint16_t>(shapes_.size());
    uint16_t row = 0;
    for (size_t i = 0; i < count; ++i) row += sources[i].spare == kInRow ? 1 : 0;
    shapes_.push_back(Shape{static_cast<uint32_t>(shape_keys_.size()), static_cast<uint16_t>(count), row});
    shape_keys_.insert(shape_keys_.end(), keys, keys + count);
    shape_sources_.insert(shape_sources_.end(), sources, sources + count);
    shapes_by_hash_[h].push_back(*id);
  }
  recent = RecentShape{h, *id};
  return id;
}

void ExprRecords::reopen() {
  // Adding again after done_adding: the tables are made again from what
  // they index.
  adding_done_ = false;
  for (uint32_t id = 0; id < texts_.size(); ++id) text_ids_.emplace(texts_[id], id);
  for (uint16_t id = 0; id < shapes_.size(); ++id) {
    const Shape &s = shapes_[id];
    shapes_by_hash_[shape_hash(shape_keys_.data() + s.first, shape_sources_.data() + s.first, s.count)].push_back(id);
  }
}

template <class F>
void ExprRecords::for_each_value(const Slot &map, F &&f) const {
  const Shape &shape = shapes_[map.n];
  SlotRoom<32> small;
  std::vector<Slot> many;
  Slot *got = small.at;
  if (shape.count > 32) {
    many.resize(shape.count);
    got = many.data();
  }
  uint32_t in_row = 0;
  for (uint32_t i = 0; i < shape.count; ++i) {
    const Slot &source = shape_sources_[shape.first + i];
    Slot v;
    if (source.spare == kInRow) {
      v = slot(map.a + in_row++);
    } else if (source.spare == kInShape) {
      v = Slot{source.kind, 0, source.n, source.a};
    } else {
      v = got[source.n];
    }
    got[i] = v;
    f(i, v);
  }
}

std::optional<uint32_t> ExprRecords::add(const uint16_t *keys, const Slot *values, size_t count,
                                         std::string_view name) {
  return add(keys, values, count, name, pack_key(name));
}

std::optional<uint32_t> ExprRecords::add(const uint16_t *keys, const Slot *values, size_t count,
                                         std::string_view name, std::optional<uint64_t> bits) {
  if (records_.size() >= kNamed) return std::nullopt;
  std::optional<Slot> map = map_slot(keys, values, count);
  if (!map) return std::nullopt;
  Record r{map->a, npos, map->n, {}};
  if (bits) {
    for (size_t i = 0; i < sizeof r.key; ++i) r.key[i] = static_cast<uint8_t>(*bits >> (8 * i));
  } else {
    r.name = text_id(name);
  }
  records_.push_back(r);
  return static_cast<uint32_t>(records_.size() - 1);
}

void ExprRecords::done_adding() {
  std::unordered_map<std::string_view, uint32_t>().swap(text_ids_);
  std::unordered_map<uint64_t, std::vector<uint16_t>>().swap(shapes_by_hash_);
  for (StaticText &t : static_texts_) t = StaticText{};
  adding_done_ = true;
}

std::string ExprRecords::name(uint32_t index) const {
  const Record &r = records_[index & ~kNamed];
  if (r.name != npos) return std::string(texts_[r.name]);
  uint64_t bits = 0;
  for (size_t i = 0; i < sizeof r.key; ++i) bits |= static_cast<uint64_t>(r.key[i]) << (8 * i);
  return unpack_key(bits);
}

bool ExprRecords::name_is(uint32_t index, std::string_view key) const {
  const Record &r = records_[index & ~kNamed];
  if (r.name != npos) return texts_[r.name] == key;
  // A node key: compared as its packed characters.
  const std::optional<uint64_t> bits = pack_key(key);
  if (!bits) return false;
  for (size_t i = 0; i < sizeof r.key; ++i)
    if (r.key[i] != static_cast<uint8_t>(*bits >> (8 * i))) return false;
  return true;
}

std::optional<std::string_view> ExprRecords::text_of(const Slot &s, std::string &room) const {
  switch (s.kind) {
    case Slot::Str: return texts_[s.a];
    case Slot::Digits: room = digits_text(s); return room;
    case Slot::Key: shared::unpack_generated_key(key_bits(s), room); return room;
    default: return std::nullopt;
  }
}

Value ExprRecords::decode(const Slot &s) const {
  switch (s.kind) {
    case Slot::Null: return Value();
    case Slot::False: return Value(false);
    case Slot::True: return Value(true);
    case Slot::Int: return Value(static_cast<int64_t>(static_cast<int32_t>(s.a)));
    case Slot::Str: return Value(std::string(texts_[s.a]));
    case Slot::Digits: return Value(digits_text(s));
    case Slot::Key: return Value(unpack_key(key_bits(s)));
    case Slot::EmptyMap: return Value::map();
    case Slot::Kept: return kept_[s.a];
    case Slot::List: {
      shared::ValueList items;
      items.reserve(s.n);
      for (uint32_t i = 0; i < s.n; ++i) items.push_back(decode(slot(s.a + i)));
      return Value(std::move(items));
    }
    case Slot::Map: {
      const Shape &shape = shapes_[s.n];
      shared::ValueMap m;
      m.reserve(shape.count);
      for_each_value(s, [&](uint32_t i, const Slot &v) { m.set(keys_[shape_keys_[shape.first + i]], decode(v)); });
      return Value(std::move(m));
    }
  }
  return Value();
}

void ExprRecords::fill(uint32_t index, std::vector<shared::ValueMap::Entry> &out) const {
  const bool named = (index & kNamed) != 0;
  const Record &r = records_[index & ~kNamed];
  const Slot map{Slot::Map, 0, r.shape, r.row};
  const Shape &shape = shapes_[r.shape];
  out.clear();
  out.reserve(shape.count + (named ? 1 : 0));
  for_each_value(map,
                 [&](uint32_t i, const Slot &v) { out.emplace_back(keys_[shape_keys_[shape.first + i]], decode(v)); });
  if (named) out.emplace_back(std::string(kKnownKeys[static_cast<size_t>(RecordKey::feature_name)]), Value(name(index)));
}

void ExprRecords::read_values(uint16_t shape_id, uint32_t row, uint16_t *keys, Slot *values) const {
  // The values in the row are in one block, in key order; a value equal to
  // an earlier key's is read back from where that one was written.
  const Shape &shape = shapes_[shape_id];
  const uint16_t *shape_keys = shape_keys_.data() + shape.first;
  const Slot *sources = shape_sources_.data() + shape.first;
  const Slot *in_row = shape.row != 0 ? &slot(row) : nullptr;
  for (uint32_t i = 0; i < shape.count; ++i) {
    keys[i] = shape_keys[i];
    const Slot &source = sources[i];
    if (source.spare == kInRow) {
      values[i] = *in_row++;
    } else if (source.spare == kInShape) {
      values[i] = Slot{source.kind, 0, source.n, source.a};
    } else {
      values[i] = values[source.n];
    }
  }
}

size_t ExprRecords::read_entry(uint32_t index, uint16_t *keys, Slot *values, size_t room) const {
  const Record &r = records_[index & ~kNamed];
  const uint16_t count = shapes_[r.shape].count;
  if (count <= room) read_values(r.shape, r.row, keys, values);
  return count;
}

size_t ExprRecords::read_map(const Slot &map, uint16_t *keys, Slot *values, size_t room) const {
  const uint16_t count = shapes_[map.n].count;
  if (count <= room) read_values(map.n, map.a, keys, values);
  return count;
}

void RecordBuilder::set_again(uint16_t key, ExprRecords::Slot v) {
  if (key >= 64 || (present_ & (uint64_t{1} << key)) != 0) {
    for (size_t i = 0; i < size_; ++i) {
      if (keys_[i] == key) {
        values_[i] = v;
        return;
      }
    }
  }
  if (size_ == room_) {
    // Out of room: the entries move to the spill vectors, twice as large.
    const size_t room = room_ * 2;
    if (keys_ == inline_keys_) {
      spill_keys_.assign(keys_, keys_ + size_);
      spill_values_.assign(values_, values_ + size_);
    }
    spill_keys_.resize(room);
    spill_values_.resize(room);
    keys_ = spill_keys_.data();
    values_ = spill_values_.data();
    room_ = room;
  }
  if (key < 64) present_ |= uint64_t{1} << key;
  keys_[size_] = key;
  values_[size_] = v;
  ++size_;
}

void RecordBuilder::merge(const Value &map) {
  if (!map.is_map()) return;
  for (const auto &[k, v] : map.as_map()) set(records_->key_id(k), records_->encode(v));
}

const ExprRecords::Slot *RecordBuilder::find(RecordKey key) const {
  if ((present_ & (uint64_t{1} << static_cast<uint16_t>(key))) == 0) return nullptr;
  for (size_t i = 0; i < size_; ++i)
    if (keys_[i] == static_cast<uint16_t>(key)) return &values_[i];
  return nullptr;
}

shared::ValueMap RecordBuilder::to_map() const {
  shared::ValueMap m;
  m.reserve(size_);
  for (size_t i = 0; i < size_; ++i) m.set(records_->key_name(keys_[i]), records_->decode(values_[i]));
  return m;
}

}  // namespace tarnwick::parser
