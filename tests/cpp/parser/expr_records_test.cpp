// Compact listener entries: the map a record stands for, key for key and
// value for value, whatever its values; shared values stay shared; the
// feature list's form ends with the entry's key.
#include <gtest/gtest.h>

#include "components/parser/antlr/expr_records.h"
#include "components/parser/antlr/state.h"
#include "shared/pyrepr.h"

namespace tarnwick::parser {
namespace {

using shared::ValueList;
using shared::ValueMap;

// A record source held as the store holds it.
struct Held {
  ExprRecords *records = new ExprRecords();
  Held() { records->hold(); }
  ~Held() { records->let_go(); }
};

// The entries of `m` made into a record and read back from a deferred map.
std::vector<ValueMap::Entry> round_trip(ExprRecords &records, const ValueMap &m, std::string_view name,
                                        bool named = false) {
  RecordBuilder b(records);
  b.merge(Value(m));
  const std::optional<uint32_t> index = records.add(b.keys(), b.values(), b.size(), name);
  EXPECT_TRUE(index.has_value());
  const ValueMap read = ValueMap::deferred(records, *index | (named ? ExprRecords::kNamed : 0));
  return read.entries();
}

void expect_same(const std::vector<ValueMap::Entry> &got, const std::vector<ValueMap::Entry> &want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].first, want[i].first) << i;
    EXPECT_EQ(got[i].second, want[i].second) << want[i].first;
    EXPECT_EQ(got[i].second.kind(), want[i].second.kind()) << want[i].first;
  }
}

TEST(ExprRecordsTest, EveryValueReadsBackAsWritten) {
  ValueList long_list;
  for (int i = 0; i < 5000; ++i) long_list.push_back(Value("ID_" + std::to_string(10000000 + i)));
  struct Case {
    const char *what;
    Value value;
  };
  const Case cases[] = {
      {"null", Value()},
      {"booleans", Value(ValueList{Value(true), Value(false)})},
      {"int32 edges", Value(ValueList{Value(int64_t{2147483647}), Value(int64_t{-2147483648LL})})},
      {"beyond int32", Value(ValueList{Value(int64_t{2147483648LL}), Value(int64_t{-9000000000LL})})},
      {"float", Value(1.5)},
      {"node key", Value("ID_2TEUCUU2")},
      // Near misses of a node key: characters outside the hash alphabet
      // (0, I, L, O, lower case), another length, another prefix.
      {"not keys", Value(ValueList{Value("ID_0TEUCUU2"), Value("ID_ITEUCUU2"), Value("ID_LOEUCUU2"),
                                   Value("ID_2teucuu2"), Value("ID_2TEUCUU"), Value("ID_2TEUCUU22"),
                                   Value("IX_2TEUCUU2"), Value("")})},
      {"text with NUL", Value(std::string("a\0b", 3))},
      {"digit texts", Value(ValueList{Value("0"), Value("007"), Value("000000000"), Value("123456789"),
                                      Value("4294967295"), Value("1234567890"), Value("12a"), Value("-1"),
                                      Value(" 1")})},
      {"nested lists", Value(ValueList{Value("ID_2GSHZ4FX"), Value(ValueList{Value("ID_228FQY9N")}), Value()})},
      {"empty list", Value::list()},
      {"empty map", Value::map()},
      {"nested maps", Value(ValueMap{{"start_line", Value(1)}, {"x", Value(ValueMap{{"quoted", Value(true)}})}})},
      {"list past a block", Value(long_list)},
  };
  Held held;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each value is the entry's alone (a deep copy), so it is held in slots.
    const ValueMap m{{"function", Value("ADD")}, {"v", c.value.deep_copy()}, {"declaration_order", Value(3)}};
    expect_same(round_trip(*held.records, m, "ID_F52TR8M3"), m.entries());
  }
}

// A text's slot (plain, a node key, a run of digits with leading zeros)
// reads as the text its value holds, spelt without making the value; a
// slot of anything else has no text.
TEST(ExprRecordsTest, TextOfASlotIsTheTextItsValueHolds) {
  Held held;
  ExprRecords &records = *held.records;
  using Slot = ExprRecords::Slot;
  const std::pair<const char *, Slot::Kind> texts[] = {
      {"ADD", Slot::Str},        {"", Slot::Str},          {"ID_2TEUCUU2", Slot::Key},     {"ID_0TEUCUU2", Slot::Str},
      {"0", Slot::Digits},       {"007", Slot::Digits},    {"000000000", Slot::Digits},    {"123456789", Slot::Digits},
      {"1234567890", Slot::Str}};
  for (const auto &[text, kind] : texts) {
    SCOPED_TRACE(text);
    const Slot slot = records.encode(Value(text));
    EXPECT_EQ(slot.kind, kind);
    std::string room = "left over";
    const std::optional<std::string_view> read = records.text_of(slot, room);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, text);
    EXPECT_EQ(*read, records.decode(slot).as_string());
  }
  for (const Value &v : {Value(), Value(true), Value(int64_t{7}), Value(int64_t{9000000000LL}), Value(1.5),
                         Value(ValueList{Value("ID_2TEUCUU2")}), Value::map()}) {
    std::string room;
    EXPECT_FALSE(records.text_of(records.encode(v.deep_copy()), room).has_value()) << shared::py_repr(v);
  }
}

TEST(ExprRecordsTest, EntriesOfOneKeySetReadBackWhateverTheyShare) {
  // Entries of the same keys whose shared texts (function, clause, ...)
  // and stop positions agree with others or not (one kind of entry after
  // another of the same keys), a stop given before its
  // start, a text where a number usually is, and the same inside a nested
  // map; read back after all were written, then after more are added once
  // adding was declared done.
  auto entry = [](const char *function, Value sl, Value sc, Value el, Value ec, const char *clause) {
    return ValueMap{{"function", Value(function)},  {"start_line", sl},     {"start_column", sc},
                    {"stop_line", el},              {"stop_column", ec},    {"query_clause", Value(clause)},
                    {"params", Value(ValueMap{{"start_line", sl}, {"stop_line", el}})}};
  };
  const std::vector<ValueMap> entries = {
      entry("ADD", Value(1), Value(4), Value(1), Value(4), "SELECT"),
      entry("ADD", Value(2), Value(0), Value(2), Value(9), "SELECT"),
      entry("SUM", Value(2), Value(0), Value(3), Value(0), "WHERE"),
      entry("ADD", Value(1), Value(4), Value(1), Value(4), "WHERE"),
      entry("ADD", Value("1"), Value(4), Value(1), Value("4"), "SELECT"),
      entry("ADD", Value(), Value(4), Value(), Value(4), "SELECT"),
      // A stop of 0 equal to its start, then after a start that is null.
      entry("ADD", Value(0), Value(0), Value(0), Value(0), "SELECT"),
      entry("ADD", Value(), Value(), Value(0), Value(0), "SELECT"),
      entry("ADD", Value(0), Value(false), Value(0), Value(), "SELECT"),
      // Two kinds of one key set taking turns, then one of each whose
      // values fit neither kind's layout: a stop other than its start, a
      // clause other than the kind's.
      entry("SUBTRACT", Value(6), Value(3), Value(6), Value(3), "SELECT"),
      entry("ADD", Value(6), Value(1), Value(6), Value(1), "SELECT"),
      entry("SUBTRACT", Value(6), Value(3), Value(6), Value(3), "SELECT"),
      entry("ADD", Value(6), Value(1), Value(7), Value(2), "SELECT"),
      entry("SUBTRACT", Value(6), Value(3), Value(6), Value(3), "GROUP_BY"),
      ValueMap{{"stop_line", Value(5)}, {"start_line", Value(5)}, {"function", Value(7)}},
  };
  Held held;
  std::vector<uint32_t> indexes;
  auto add_all = [&] {
    for (const ValueMap &m : entries) {
      RecordBuilder b(*held.records);
      b.merge(Value(m).deep_copy());
      const std::optional<uint32_t> index = held.records->add(b.keys(), b.values(), b.size(), "ID_F52TR8M3");
      ASSERT_TRUE(index.has_value());
      indexes.push_back(*index);
    }
  };
  add_all();
  held.records->done_adding();
  add_all();
  ASSERT_EQ(indexes.size(), 2 * entries.size());
  for (size_t i = 0; i < indexes.size(); ++i) {
    SCOPED_TRACE(i);
    expect_same(ValueMap::deferred(*held.records, indexes[i]).entries(), entries[i % entries.size()].entries());
  }
}

TEST(ExprRecordsTest, ManyKeySetsTakingTurnsReadBackAsWritten) {
  // More kinds of entries (sets of keys) than the table of their last
  // shapes has places, met in turn so that kinds whose places are shared
  // push each other out: each kind in two variants (another function,
  // another stop), every entry read back after all were written.
  const char *const extra[] = {"value", "type", "origins", "context", "from", "as_name", "expression"};
  std::vector<ValueMap> entries;
  for (int kind = 0; kind < 96; ++kind)
    for (int variant = 0; variant < 2; ++variant) {
      ValueMap m{{"function", Value(variant ? "ADD" : "MULTIPLY")}, {"start_line", Value(1)},
                 {"stop_line", Value(variant ? 1 : 2)}};
      for (int bit = 0; bit < 7; ++bit)
        if ((kind >> bit) & 1) m.set(extra[bit], Value(int64_t{kind}));
      if (kind >= 64) m.set("declaration_order", Value(int64_t{kind}));
      entries.push_back(std::move(m));
    }
  Held held;
  std::vector<std::pair<uint32_t, size_t>> written;
  for (int round = 0; round < 3; ++round)
    for (size_t i = 0; i < entries.size(); ++i) {
      const size_t at = (i * 37 + static_cast<size_t>(round)) % entries.size();
      RecordBuilder b(*held.records);
      b.merge(Value(entries[at]).deep_copy());
      const std::optional<uint32_t> index = held.records->add(b.keys(), b.values(), b.size(), "ID_F52TR8M3");
      ASSERT_TRUE(index.has_value());
      written.emplace_back(*index, at);
    }
  for (const auto &[index, at] : written) {
    SCOPED_TRACE(at);
    expect_same(ValueMap::deferred(*held.records, index).entries(), entries[at].entries());
  }
}

TEST(ExprRecordsTest, PositionMapsOfEveryPatternReadBackAsWritten) {
  // The maps of an operand's four positions, each null or a number, the
  // stop equal to the start or not: made again and again (their shapes are
  // then found by their pattern), inside lists as the operands' positions
  // are, before and after adding was declared done; and maps of the same
  // keys with a text or a large number where a number is, or in another order.
  auto positions = [](Value sl, Value sc, Value el, Value ec) {
    return ValueMap{{"start_line", sl}, {"start_column", sc}, {"stop_line", el}, {"stop_column", ec}};
  };
  std::vector<ValueMap> maps;
  for (int nulls = 0; nulls < 16; ++nulls)
    for (int stops = 0; stops < 4; ++stops) {
      auto at = [&](int i, int64_t v) { return (nulls >> i) & 1 ? Value() : Value(v); };
      maps.push_back(positions(at(0, 3), at(1, 8), at(2, (stops & 1) ? 3 : 4), at(3, (stops & 2) ? 8 : 2)));
    }
  maps.push_back(positions(Value(3), Value(8), Value("3"), Value(8)));
  maps.push_back(positions(Value(int64_t{1} << 40), Value(8), Value(int64_t{1} << 40), Value(8)));
  maps.push_back(ValueMap{{"start_column", Value(8)}, {"start_line", Value(3)}, {"stop_line", Value(3)},
                          {"stop_column", Value(8)}});
  Held held;
  std::vector<std::pair<uint32_t, ValueMap>> written;
  auto add_all = [&] {
    for (size_t i = 0; i < maps.size(); ++i) {
      const ValueMap m{{"function", Value("ADD")},
                       {"param_positions", Value(ValueList{Value(maps[i]), Value(maps[(i * 7) % maps.size()])})}};
      RecordBuilder b(*held.records);
      b.merge(Value(m).deep_copy());
      const std::optional<uint32_t> index = held.records->add(b.keys(), b.values(), b.size(), "ID_F52TR8M3");
      ASSERT_TRUE(index.has_value());
      written.emplace_back(*index, m);
    }
  };
  add_all();
  add_all();
  held.records->done_adding();
  add_all();
  for (const auto &[index, m] : written) {
    SCOPED_TRACE(index);
    expect_same(ValueMap::deferred(*held.records, index).entries(), m.entries());
  }
}

TEST(ExprRecordsTest, FeatureFormEndsWithTheEntryKey) {
  Held held;
  const ValueMap m{{"function", Value("FEATURE_LITERAL")}, {"value", Value("1")}};
  for (const std::string name : {"ID_2CJ1CZ16", "a name of another shape"}) {
    SCOPED_TRACE(name);
    std::vector<ValueMap::Entry> want = m.entries();
    want.emplace_back("feature_name", Value(name));
    expect_same(round_trip(*held.records, m, name, true), want);
    expect_same(round_trip(*held.records, m, name, false), m.entries());
  }
}

TEST(ExprRecordsTest, SharedValuesStaySharedAndOwnValuesAreCopies) {
  Held held;
  Value shared_list = Value::list({Value("ID_2DYAYSJA")});
  Value own_list = Value::list({Value("ID_2CJ1CZ16")});
  Value own = own_list.deep_copy();
  RecordBuilder b(*held.records);
  {
    // What the entry is given: the list the caller keeps too, and a list of
    // its own.
    const Value params = shared_list;
    b.set_value(RecordKey::params, params);
    b.set_value(RecordKey::value, own);
    own = Value();
  }
  const std::optional<uint32_t> index = held.records->add(b.keys(), b.values(), b.size(), "ID_F52TR8M3");
  ASSERT_TRUE(index);
  shared_list.as_list().push_back(Value("ID_NEW11111"));
  const ValueMap read = ValueMap::deferred(*held.records, *index);
  EXPECT_EQ(read.at("params").as_list().size(), 2u);
  EXPECT_EQ(read.at("params").list_ptr(), shared_list.list_ptr());
  EXPECT_EQ(read.at("value"), own_list);
}

TEST(ExprRecordsTest, BuilderSetKeepsTheKeyInPlace) {
  Held held;
  RecordBuilder b(*held.records);
  b.set_text(RecordKey::function, "FEATURE_IDENTIFIER");
  b.set_value("from", Value::map());
  b.set_text(RecordKey::function, "OTHER_IDENTIFIER");
  b.set_value(RecordKey::start_line, Value(4));
  const ValueMap m = b.to_map();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m.entries()[0].first, "function");
  EXPECT_EQ(m.at("function"), Value("OTHER_IDENTIFIER"));
  EXPECT_EQ(m.entries()[2].first, "start_line");
}

// An entry of more keys than the builder holds in place: every key keeps
// its place and a key set again its first place, in the builder and in the
// record made from it; the builder cleared holds only what is set next.
TEST(ExprRecordsTest, BuilderOfManyKeysKeepsTheirOrder) {
  Held held;
  RecordBuilder b(*held.records);
  ValueMap m;
  for (int i = 0; i < 70; ++i) m.set("k" + std::to_string(i), Value(int64_t{i}));
  b.set_text(RecordKey::function, "F");
  b.merge(Value(m));
  b.set_value("k3", Value("again"));
  b.set_text(RecordKey::function, "G");
  b.set_value("k70", Value(true));
  ASSERT_EQ(b.size(), 72u);
  ValueMap want;
  want.set("function", Value("G"));
  for (int i = 0; i < 70; ++i) want.set("k" + std::to_string(i), i == 3 ? Value("again") : Value(int64_t{i}));
  want.set("k70", Value(true));
  expect_same(b.to_map().entries(), want.entries());
  const std::optional<uint32_t> index = held.records->add(b.keys(), b.values(), b.size(), "ID_7VKCKU5C");
  ASSERT_TRUE(index.has_value());
  expect_same(ValueMap::deferred(*held.records, *index).entries(), want.entries());

  b.clear();
  b.set_value("k5", Value(int64_t{1}));
  b.set_text(RecordKey::function, "H");
  expect_same(b.to_map().entries(), ValueMap{{"k5", Value(int64_t{1})}, {"function", Value("H")}}.entries());
}

// Through the store: an entry written as a record reads as the map the
// same write of a map gives, nested query name and settled function included.
TEST(ExprRecordsTest, StoreReadsRecordsAsTheMapsWritten) {
  auto adapter = std::make_shared<NativeContexts>();
  GlobalListenerState by_map(adapter), by_record(adapter);
  for (GlobalListenerState *s : {&by_map, &by_record}) s->set_value(AntlrSetValueEnum::NESTED_QUERY_NAME, Value("q"));
  by_map.set_value(AntlrSetValueEnum::REGISTER_TOKEN,
                   Value(ValueMap{{"function", Value("FEATURE_OR_FIELD_IDENTIFIER")}, {"feature_used", Value("A")}}),
                   std::string("ID_7VKCKU5C"));
  RecordBuilder &b = by_record.record();
  b.set_text(RecordKey::function, "FEATURE_OR_FIELD_IDENTIFIER");
  b.set_text(RecordKey::feature_used, "A");
  by_record.set_record(AntlrSetValueEnum::REGISTER_TOKEN, b, "ID_7VKCKU5C");
  const Value want = by_map.get_value(AntlrSetValueEnum::REGISTER_TOKEN, std::string("ID_7VKCKU5C"));
  const Value got = by_record.get_value(AntlrSetValueEnum::REGISTER_TOKEN, std::string("ID_7VKCKU5C"));
  ASSERT_TRUE(want.is_list() && got.is_list());
  ASSERT_EQ(got.as_list().size(), 1u);
  expect_same(got.as_list()[0].as_map().entries(), want.as_list()[0].as_map().entries());
  EXPECT_EQ(got.as_list()[0].as_map().at("function"), Value("FIELD_IDENTIFIER"));
  EXPECT_EQ(got.as_list()[0].as_map().at("nested_query_name"), Value("q"));

  // The same entry again is not listed twice; a different one is.
  RecordBuilder &again = by_record.record();
  again.set_text(RecordKey::function, "FEATURE_OR_FIELD_IDENTIFIER");
  again.set_text(RecordKey::feature_used, "A");
  by_record.set_record(AntlrSetValueEnum::REGISTER_TOKEN, again, "ID_7VKCKU5C");
  RecordBuilder &other = by_record.record();
  other.set_text(RecordKey::feature_used, "B");
  by_record.set_record(AntlrSetValueEnum::REGISTER_TOKEN, other, "ID_7VKCKU5C");
  EXPECT_EQ(by_record.get_value(AntlrSetValueEnum::REGISTER_TOKEN, std::string("ID_7VKCKU5C")).as_list().size(), 2u);
}

}  // namespace
}  // namespace tarnwick::parser
