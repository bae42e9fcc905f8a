// Selection of action records and the collection of the defined feature
// values with their merged properties and selection marks.
#include <gtest/gtest.h>

#include <functional>
#include <memory_resource>

#include "components/actions/utils.h"
#include "components/parser/antlr/expr_records.h"
#include "components/parser/antlr/state.h"
#include "components/translator/antlr/collect.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

using namespace tarnwick::translator::antlr;
using tarnwick::actions::select_antlr_actions;
using tarnwick::parser::AntlrAction;
using tarnwick::shared::CorvexActionType;
using tarnwick::shared::enum_value;
using tarnwick::shared::py_repr;

namespace {

// Builds one action record in the shape the collector reads. `features` and `properties` are
// always stored, even when empty, while a null `query_num` leaves its key out, which is how the
// tests get a record with no number.
AntlrAction action(CorvexActionType type, Value query_num, ValueList features = {}, ValueMap properties = {}) {
  ValueMap m{{"action_type", enum_value(type)}, {"features", Value(std::move(features))},
             {"properties", Value(std::move(properties))}};
  if (!query_num.is_null()) m.set("query_num", query_num);
  return AntlrAction(Value(std::move(m)));
}

// Joins the numbers of the selected records with single spaces, in selection order. A record
// without a number prints as None and an empty selection gives the empty string, so one text
// checks which records came back and in what order.
std::string nums(const std::vector<AntlrAction> &actions) {
  std::string out;
  for (const auto &a : actions) out += (out.empty() ? "" : " ") + py_repr(a.get("query_num"));
  return out;
}

}  // namespace

TEST(SelectAntlrActions, CriteriaTable) {
  // Three records share the type CREATE_FEATURE, and the last of them has no number. That lets the
  // table tell a criterion that is absent from one that is present but null.
  const std::vector<AntlrAction> actions = {
      action(CorvexActionType::CREATE_FEATURE, 1), action(CorvexActionType::SELECT_FEATURES, 2),
      action(CorvexActionType::CREATE_FEATURE, 3), action(CorvexActionType::CREATE_FEATURE, Value())};
  struct Case {
    const char *label;
    ValueMap criteria;
    const char *selected;
  };
  // Only `action_type` and `query_num` act as criteria. In the second row the type is given as
  // text and `other` is ignored, so records 1 and 3 and the unnumbered one match. With neither key
  // present nothing is selected, rather than everything.
  const Case cases[] = {
      {"both keys", {{"action_type", enum_value(CorvexActionType::CREATE_FEATURE)}, {"query_num", 3}}, "3"},
      {"type only, as text", {{"action_type", "CREATE_FEATURE"}, {"other", 1}}, "1 3 None"},
      {"number only", {{"query_num", 2}}, "2"},
      {"null number matches a record without one", {{"query_num", Value()}}, "None"},
      {"neither key", {{"other", 1}}, ""},
  };
  for (const Case &c : cases) EXPECT_EQ(nums(select_antlr_actions(actions, c.criteria)), c.selected) << c.label;
  // The records are the caller's: their maps are shared, not copied.
  EXPECT_EQ(select_antlr_actions(actions, {{"query_num", 1}})[0].data().map_ptr(), actions[0].data().map_ptr());
}

TEST(FeatureCollection, PropertyMerge) {
  // A property counts as null when it is None or a list holding nothing but None. False and the
  // empty string are real values, so a statement can switch a global setting off.
  EXPECT_TRUE(_property_is_null(Value()));
  EXPECT_TRUE(_property_is_null(Value::list({Value(), Value()})));
  EXPECT_FALSE(_property_is_null(Value(false)));
  EXPECT_FALSE(_property_is_null(Value("")));
  // Each local entry takes a different path: the list of nulls yields to the global value, False
  // holds against the global True, the nested list passes through whole, and `unrelated` is
  // dropped because it is not a property the merge knows.
  Value local = Value::map({{"namespace_used", Value::list({Value(), Value()})},
                            {"mode_overwrite", false},
                            {"namespace_used_multiple", Value::list({Value::map({{"namespace", "tw.a"}, {"alias", "_a"}})})},
                            {"unrelated", 1}});
  // `namespace_in` is null here and absent in the local map, so it must not appear in the result
  // at all. `query` is not carried over either.
  Value global = Value::map({{"namespace_used", "TW.G"}, {"mode_overwrite", true}, {"namespace_in", Value()},
                             {"query", "SELECT 1"}});
  EXPECT_EQ(py_repr(Value(_get_applicable_properties(local, global))),
            "{'namespace_used': 'TW.G', 'mode_overwrite': False, "
            "'namespace_used_multiple': [{'namespace': 'tw.a', 'alias': '_a'}]}");
  // Null local properties are refused with a TypeError instead of being treated as an empty map.
  EXPECT_THROW(_get_applicable_properties(Value(), global), tarnwick::shared::TypeError);
}

TEST(FeatureCollection, DefiningStatementsAndSelectionMarks) {
  // The number 99 is there to be replaced: the collected value must carry the number of its
  // defining statement, which is 1.
  Value f1 = Value::map({{"feature_name", "ID_1"}, {"feature_used", "A"}, {"query_num", 99}});
  Value f2 = Value::map({{"feature_name", "ID_2"}, {"feature_used", "B"}});
  // Having no `feature_used`, this entry can be selected only through its `feature_name`.
  Value f3 = Value::map({{"feature_name", "ID_3"}});
  Value f4 = Value::map({{"feature_name", "ID_4"}, {"feature_used", "D"}});
  // The later statements select by either name: "B" matches the `feature_used` of ID_2 and "ID_3"
  // matches a `feature_name`. SHOW_CREATE_FEATURES marks its features too, which selects ID_1
  // through "A". ID_4 is listed nowhere and is selected because CREATE_FEATURE selects its own
  // feature.
  const std::vector<AntlrAction> actions = {
      action(CorvexActionType::CREATE_FEATURES, 1, {f1, f2, f3}, {{"namespace_in", "TW.NS"}}),
      action(CorvexActionType::CREATE_FEATURE, 2, {f4}),
      action(CorvexActionType::SELECT_FEATURES, 3, {"B", "ID_3"}),
      action(CorvexActionType::SHOW_CREATE_FEATURES, 4, {"A"}),
  };
  // The global property reaches the values of both defining statements, while TW.NS stays with the
  // values of statement 1 alone.
  ValueList values = get_antlr_features_from_antlr_actions(actions, Value::map({{"mode_temporary", true}}));
  std::string got;
  for (const Value &v : values)
    got += py_repr(v.as_map().at("feature_name")) + " " + py_repr(v.as_map().at("query_num")) + " " +
           py_repr(v.as_map().at("to_select")) + " " + py_repr(v.as_map().at("properties")) + "\n";
  // ID_4 leads although its statement is number 2, since the values of CREATE_FEATURE are placed
  // before those of CREATE_FEATURES. Within a statement the entries keep their order.
  EXPECT_EQ(got,
            "'ID_4' 2 True {'mode_temporary': True}\n"
            "'ID_1' 1 True {'namespace_in': 'TW.NS', 'mode_temporary': True}\n"
            "'ID_2' 1 True {'namespace_in': 'TW.NS', 'mode_temporary': True}\n"
            "'ID_3' 1 True {'namespace_in': 'TW.NS', 'mode_temporary': True}\n");
  // The entries themselves are left unchanged; an overlaid key keeps its place.
  EXPECT_EQ(py_repr(f1), "{'feature_name': 'ID_1', 'feature_used': 'A', 'query_num': 99}");
  EXPECT_EQ(values[1].as_map().entries()[2].first, "query_num");

  // The same f2 that was selected above gets False here, as no statement lists it and
  // CREATE_FEATURES does not select its own entries.
  const std::vector<AntlrAction> unselected = {action(CorvexActionType::CREATE_FEATURES, 1, {f2})};
  EXPECT_EQ(py_repr(get_antlr_features_from_antlr_actions(unselected, Value::map())[0].as_map().at("to_select")),
            "False");
  // A selection adds no values by itself: with nothing defined, the result is empty and no error
  // is raised.
  EXPECT_TRUE(get_antlr_features_from_antlr_actions({action(CorvexActionType::SELECT_FEATURES, 1, {"A"})}, Value::map())
                  .empty());
  // An entry of a defining statement has to be a mapping. Plain text, which is valid in a
  // selecting statement, raises a TypeError here.
  EXPECT_THROW(get_antlr_features_from_antlr_actions(
                   {action(CorvexActionType::CREATE_FEATURE, 1, {Value("not a mapping")})}, Value::map()),
               tarnwick::shared::TypeError);
}

TEST(FeatureCollection, StatementsOfOneMergeShareIt) {
  // Each statement's properties, and whether its values share the merge of
  // the statement before (compared before a merge is made).
  const Value global = Value::map({{"mode_temporary", true}, {"namespace_in", "TW.G"}});
  struct Case {
    ValueMap properties;
    // Not checked for the first row, which has no statement before it to share with.
    bool shares_last;
    const char *merged;
  };
  // The expected texts list the keys in the order of the merge, not of its inputs:
  // `mode_temporary` stands first in the global map and in the last row's properties, yet it
  // prints after `namespace_in`. Each row is compared with the one directly before it, so the
  // order of the rows matters.
  const Case cases[] = {
      {{}, false, "{'namespace_in': 'TW.G', 'mode_temporary': True}"},
      // A null property and an unrelated key merge the same.
      {{{"namespace_in", Value::list({Value(), Value()})}, {"unrelated", 1}}, true,
       "{'namespace_in': 'TW.G', 'mode_temporary': True}"},
      {{{"namespace_used", "TW.X"}}, false, "{'namespace_used': 'TW.X', 'namespace_in': 'TW.G', 'mode_temporary': True}"},
      {{{"namespace_used", "TW.Y"}}, false, "{'namespace_used': 'TW.Y', 'namespace_in': 'TW.G', 'mode_temporary': True}"},
      // The same entries in another kind: 1 is not True here.
      {{{"namespace_used", "TW.Y"}, {"mode_temporary", 1}}, false,
       "{'namespace_used': 'TW.Y', 'namespace_in': 'TW.G', 'mode_temporary': 1}"},
      // A merge with an entry fewer than the last.
      {{{"mode_temporary", 1}}, false, "{'namespace_in': 'TW.G', 'mode_temporary': 1}"},
      {{{"mode_temporary", 1}, {"namespace_in", "TW.G"}}, true, "{'namespace_in': 'TW.G', 'mode_temporary': 1}"},
  };
  std::vector<AntlrAction> actions;
  int num = 0;
  // Every statement defines exactly one feature and all have the same type, so value i belongs to
  // row i. The size assertion below guards that pairing before the loop indexes both.
  for (const Case &c : cases)
    actions.push_back(action(CorvexActionType::CREATE_FEATURES, ++num,
                             {Value::map({{"feature_name", "ID_" + std::to_string(num)}})}, c.properties));
  ValueList values = get_antlr_features_from_antlr_actions(actions, global);
  ASSERT_EQ(values.size(), std::size(cases));
  for (size_t i = 0; i < values.size(); ++i) {
    const ValueMap &merged = values[i].as_map().at("properties").as_map();
    EXPECT_EQ(py_repr(values[i].as_map().at("properties")), cases[i].merged) << i;
    // Compares the addresses of the two maps, not their contents. Equal text alone would also pass
    // if an identical merge had been built a second time.
    if (i > 0)
      EXPECT_EQ(&merged == &values[i - 1].as_map().at("properties").as_map(), cases[i].shares_last) << i;
  }
}

namespace {

// A statement's properties as the listener hands them over: each entry
// answered on its own, the map made only when something fills it.
class StatementProperties final : public tarnwick::parser::PropertiesSource {
 public:
  // Counts how often the whole map is built. It is mutable because `fill` is const.
  mutable int fills = 0;
  // Returns a pointer into this object for a key it holds and null for any other key, so an answer
  // stays valid only as long as the source lives.
  const Value *entry(uint32_t, std::string_view key) const override {
    if (key == "namespace_used") return &namespace_used_;
    if (key == "mode_temporary") return &mode_temporary_;
    return nullptr;
  }
  // Must give the same entries as `entry`, since a map may be read through either one and both
  // have to agree.
  void fill(uint32_t, std::vector<ValueMap::Entry> &out) const override {
    ++fills;
    out = {{"namespace_used", namespace_used_}, {"mode_temporary", mode_temporary_}};
  }

 private:
  // Kept as members rather than made per call, because `entry` hands out their addresses.
  Value namespace_used_ = Value("TW.S"), mode_temporary_ = Value(true);
};

// The same entries from a source that only fills whole maps.
class FilledProperties final : public tarnwick::shared::ValueMapSource {
 public:
  // Derives from the general map source, so there is no `entry` to ask for a single key, and a
  // reader has to have the map built.
  void fill(uint32_t, std::vector<ValueMap::Entry> &out) const override {
    out = {{"namespace_used", Value("TW.S")}, {"mode_temporary", Value(true)}};
  }
};

}  // namespace

TEST(FeatureCollection, DeferredPropertiesMergeAsTheirEntries) {
  // The listener's maps are read entry by entry and stay unmade; any other
  // deferred map is read as made.
  auto *listener = new StatementProperties();
  auto *other = new FilledProperties();
  // The test takes a hold of its own on both sources. The maps in the loop come and go, and
  // `fills` is still read after the last of them is gone.
  listener->hold();
  other->hold();
  using Source = const tarnwick::shared::ValueMapSource *;
  // Both sources must lead to the same merged text, whichever way their entries are read. The
  // casts give the braced list one element type.
  for (Source source : {Source(listener), Source(other)}) {
    ValueMap m{{"action_type", enum_value(CorvexActionType::CREATE_FEATURES)},
               {"features", Value::list({Value::map({{"feature_name", "ID_1"}})})},
               {"properties", Value(ValueMap::deferred(*source, 0))}};
    // The global map supplies only `namespace_in`, which neither source has, so the result needs
    // entries from both sides of the merge.
    const ValueList values = get_antlr_features_from_antlr_actions({AntlrAction(Value(std::move(m)))},
                                                                   Value::map({{"namespace_in", "TW.G"}}));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(py_repr(values[0].as_map().at("properties")),
              "{'namespace_used': 'TW.S', 'namespace_in': 'TW.G', 'mode_temporary': True}");
  }
  // Zero shows that the merge asked for single entries and never had the whole map built. This has
  // to be read before `let_go`, after which the source may be gone.
  EXPECT_EQ(listener->fills, 0);
  listener->let_go();
  other->let_go();
}

namespace {

// Records made on first read, as a long literal list hands its items over.
class TwoRecords final : public tarnwick::shared::ValueMapSource {
 public:
  // The content depends on the index alone: index 0 gives value '7' and ID_0, index 1 gives '8'
  // and ID_1. The number 5 is there to be replaced by that of the statement.
  void fill(uint32_t index, std::vector<ValueMap::Entry> &out) const override {
    out = {{"function", Value("FEATURE_LITERAL")},
           {"value", Value(std::to_string(index + 7))},
           {"query_num", Value(5)},
           {"feature_name", Value("ID_" + std::to_string(index))}};
  }
};

}  // namespace

TEST(FeatureCollection, DeferredItemsReadAsTheirRecords) {
  // The same two items, as maps and as records made on first read.
  ValueList eager, deferred;
  auto *source = new TwoRecords();
  source->hold();
  // Both lists are built from the same `fill`, the eager maps at once and the deferred ones when
  // first read. Any difference in the collected text therefore comes from the collection and not
  // from the data.
  for (uint32_t i = 0; i < 2; ++i) {
    std::vector<ValueMap::Entry> entries;
    source->fill(i, entries);
    ValueMap m;
    for (auto &[k, v] : entries) m.set(k, v);
    eager.push_back(Value(std::move(m)));
    deferred.push_back(Value(ValueMap::deferred(*source, i)));
  }
  // From here on the deferred items have to keep the source alive by themselves.
  source->let_go();
  // Collects one defining statement and a selection of ID_1, so the second item alone is marked.
  // Printing whole values also checks the place of every key.
  auto collect = [](const ValueList &features) {
    std::string out;
    for (const Value &v : get_antlr_features_from_antlr_actions(
             {action(CorvexActionType::CREATE_FEATURES, 1, features, {{"namespace_in", "TW.NS"}}),
              action(CorvexActionType::SELECT_FEATURES, 2, {"ID_1"})},
             Value::map()))
      out += py_repr(v) + "\n";
    return out;
  };
  // Besides matching each other, the texts show `query_num` changed from 5 to 1 in its third
  // place, while `properties` and `to_select`, which the records lack, are appended at the end.
  EXPECT_EQ(collect(deferred), collect(eager));
  EXPECT_EQ(collect(deferred),
            "{'function': 'FEATURE_LITERAL', 'value': '7', 'query_num': 1, 'feature_name': 'ID_0', "
            "'properties': {'namespace_in': 'TW.NS'}, 'to_select': False}\n"
            "{'function': 'FEATURE_LITERAL', 'value': '8', 'query_num': 1, 'feature_name': 'ID_1', "
            "'properties': {'namespace_in': 'TW.NS'}, 'to_select': True}\n");
  // The statement's own items are left unmade.
  for (const Value &v : deferred) EXPECT_NE(v.as_map().deferred_source(), nullptr);
}

TEST(FeatureCollection, ListenerRowsReadThroughTheirFields) {
  using tarnwick::parser::ExprRecords;
  auto *records = new ExprRecords();
  records->hold();
  // Stores a map as a row of `records` and returns a deferred map over it. The name is passed to
  // `add` apart from the other entries, and with kNamed combined into the index it reads back as
  // `feature_name`.
  auto row = [&](const ValueMap &m, const char *name) {
    tarnwick::parser::RecordBuilder b(*records);
    b.merge(Value(m));
    const std::optional<uint32_t> index = records->add(b.keys(), b.values(), b.size(), name);
    EXPECT_TRUE(index.has_value());
    return Value(ValueMap::deferred(*records, *index | ExprRecords::kNamed));
  };
  auto ident = [](const char *used) {
    return ValueMap{{"function", "FEATURE_IDENTIFIER"}, {"feature_used", used}, {"context", "REGISTER_TOKEN"}};
  };
  // Rows of two shapes in turn; the literal's "origins" fills no field.
  const ValueList rows = {
      row(ident("F1"), "ID_A"),
      row({{"function", "FEATURE_LITERAL"}, {"origins", "x"}, {"type", "IntegerLiteral"}, {"value", "7"}}, "ID_B"),
      row(ident("F2"), "ID_C"),
  };
  records->let_go();
  // The selection names one row by `feature_used` (F2) and one by `feature_name` (ID_B), so the
  // first row alone stays unselected.
  const Value values(get_antlr_features_from_antlr_actions(
      {action(CorvexActionType::CREATE_FEATURES, 3, rows, {{"namespace_in", "TW.NS"}}),
       action(CorvexActionType::SELECT_FEATURES, 4, {"F2", "ID_B"})},
      Value::map()));
  using F = CollectedFields;
  // Pairs each field key with the name of its map key, so that one reader can serve both forms and
  // the two texts can be compared directly. The order here also fixes the print order, independent
  // of the order in the maps.
  const std::pair<F::Key, const char *> keys[] = {
      {F::kFunction, "function"},       {F::kFeatureUsed, "feature_used"}, {F::kContext, "context"},
      {F::kType, "type"},               {F::kValue, "value"},              {F::kFeatureName, "feature_name"},
      {F::kProperties, "properties"},   {F::kQueryNum, "query_num"},       {F::kToSelect, "to_select"},
      {F::kAbsoluteName, "feature_absolute_name"}};
  // Prints the fields that `get` finds and skips the rest. An absent field therefore shows in the
  // text as much as a wrong value would.
  auto read = [&](const std::function<const Value *(const Value &, size_t)> &get) {
    std::string out;
    for (const Value &v : values.as_list()) {
      for (size_t k = 0; k < std::size(keys); ++k)
        if (const Value *field = get(v, k)) out += std::string(keys[k].second) + "=" + py_repr(*field) + " ";
      out += "\n";
    }
    return out;
  };
  // Given after collection and to the first value alone. It must show up in that line and in no
  // other, both through the fields and later in the map.
  set_absolute_name(values.as_list()[0], "TW.NS.F1");
  const std::string through_fields = read([&](const Value &v, size_t k) {
    const CollectedFields *fields = collected_fields(v);
    // A non-fatal check, since gtest's fatal assertions cannot be used in a function that returns
    // a value. The line below copes with null so that the run can go on.
    EXPECT_NE(fields, nullptr);
    return fields ? fields->get(keys[k].first) : nullptr;
  });
  EXPECT_EQ(through_fields,
            "function='FEATURE_IDENTIFIER' feature_used='F1' context='REGISTER_TOKEN' feature_name='ID_A' "
            "properties={'namespace_in': 'TW.NS'} query_num=3 to_select=False feature_absolute_name='TW.NS.F1' \n"
            "function='FEATURE_LITERAL' type='IntegerLiteral' value='7' feature_name='ID_B' "
            "properties={'namespace_in': 'TW.NS'} query_num=3 to_select=True \n"
            "function='FEATURE_IDENTIFIER' feature_used='F2' context='REGISTER_TOKEN' feature_name='ID_C' "
            "properties={'namespace_in': 'TW.NS'} query_num=3 to_select=True \n");
  // Once the fields are let go, the maps read the same.
  settle_collected_values(values);
  EXPECT_EQ(read([&](const Value &v, size_t k) { return v.as_map().find(keys[k].second); }), through_fields);
  // The settled map still holds `origins`, although no field gives access to it: settling keeps
  // the entries of the row and adds those of the statement after them.
  EXPECT_EQ(py_repr(values.as_list()[1]),
            "{'function': 'FEATURE_LITERAL', 'origins': 'x', 'type': 'IntegerLiteral', 'value': '7', "
            "'feature_name': 'ID_B', 'properties': {'namespace_in': 'TW.NS'}, 'query_num': 3, 'to_select': True}");
}

// A statement whose rows come from two sets of records, in turn: each row
// reads its own texts, and the statement's values as every other row does.
TEST(FeatureCollection, RowsOfTwoRecordSetsInOneStatement) {
  using tarnwick::parser::ExprRecords;
  // An index has meaning only together with the set that issued it, so rows of the two sets must
  // not be read through each other.
  ExprRecords *sets[2] = {new ExprRecords(), new ExprRecords()};
  for (ExprRecords *r : sets) r->hold();
  auto row = [&](ExprRecords &records, const char *used, const char *name) {
    tarnwick::parser::RecordBuilder b(records);
    b.merge(Value(ValueMap{{"function", "FEATURE_IDENTIFIER"}, {"feature_used", used}}));
    const std::optional<uint32_t> index = records.add(b.keys(), b.values(), b.size(), name);
    EXPECT_TRUE(index.has_value());
    return Value(ValueMap::deferred(records, *index | ExprRecords::kNamed));
  };
  // The sets alternate, so the set changes at every row and state kept from the row before would
  // give the wrong texts.
  const ValueList rows = {row(*sets[0], "F1", "ID_A"), row(*sets[1], "F2", "ID_B"), row(*sets[0], "F3", "ID_C"),
                          row(*sets[1], "F4", "ID_D")};
  for (ExprRecords *r : sets) r->let_go();
  const Value values(get_antlr_features_from_antlr_actions(
      {action(CorvexActionType::CREATE_FEATURES, 5, rows, {{"namespace_in", "TW.NS"}}),
       action(CorvexActionType::SELECT_FEATURES, 6, {"F2", "ID_C"})},
      Value::map()));
  using F = CollectedFields;
  std::string out;
  for (const Value &v : values.as_list()) {
    const CollectedFields *fields = collected_fields(v);
    ASSERT_NE(fields, nullptr);
    // Prints a dash for an absent field. The first two keys come from the row and the last three
    // from the statement, and each line checks that they are joined correctly.
    for (const F::Key k : {F::kFeatureUsed, F::kFeatureName, F::kProperties, F::kQueryNum, F::kToSelect})
      out += (fields->get(k) ? py_repr(*fields->get(k)) : "-") + " ";
    // The statement's values are no row's own: never a slot to decode.
    EXPECT_EQ(fields->unmade_slot(F::kProperties), nullptr);
    EXPECT_EQ(fields->unmade_slot(F::kToSelect), nullptr);
    out += "\n";
  }
  EXPECT_EQ(out,
            "'F1' 'ID_A' {'namespace_in': 'TW.NS'} 5 False \n"
            "'F2' 'ID_B' {'namespace_in': 'TW.NS'} 5 True \n"
            "'F3' 'ID_C' {'namespace_in': 'TW.NS'} 5 True \n"
            "'F4' 'ID_D' {'namespace_in': 'TW.NS'} 5 False \n");
  settle_collected_values(values);
  // The last row comes from the second set, so its map, too, must be completed from its own
  // records and not from those of the first set.
  EXPECT_EQ(py_repr(values.as_list()[3]),
            "{'function': 'FEATURE_IDENTIFIER', 'feature_used': 'F4', 'feature_name': 'ID_D', "
            "'properties': {'namespace_in': 'TW.NS'}, 'query_num': 5, 'to_select': False}");
}

// The deferred values of several statements: rows of two sets of records
// and records made on first read, statements in turn. Each value reads its
// own statement's properties, number and selection, through its fields and
// once its map is made; a CREATE FEATURE selects its own.
TEST(FeatureCollection, DeferredValuesOfManyStatementsReadTheirOwnStatement) {
  using tarnwick::parser::ExprRecords;
  ExprRecords *sets[2] = {new ExprRecords(), new ExprRecords()};
  for (ExprRecords *r : sets) r->hold();
  auto row = [&](ExprRecords &records, const char *used, const char *name) {
    tarnwick::parser::RecordBuilder b(records);
    b.merge(Value(ValueMap{{"function", "FEATURE_IDENTIFIER"}, {"feature_used", used}, {"as_name", true}}));
    const std::optional<uint32_t> index = records.add(b.keys(), b.values(), b.size(), name);
    EXPECT_TRUE(index.has_value());
    return Value(ValueMap::deferred(records, *index | ExprRecords::kNamed));
  };
  auto *made = new TwoRecords();
  made->hold();
  // One source serves two statements: item0 goes into statement 1 and item1 into statement 3. Both
  // records hold the number 5 and no `feature_used`, so they must read as 1 and 3, with a dash for
  // the used name.
  const Value item0(ValueMap::deferred(*made, 0)), item1(ValueMap::deferred(*made, 1));
  made->let_go();
  // Statements 1 and 2 have equal properties but differ in number and selection, while statement 3
  // differs in its properties as well. A value tied to the wrong statement would therefore show in
  // its line.
  const std::vector<AntlrAction> actions = {
      action(CorvexActionType::CREATE_FEATURES, 1, {row(*sets[0], "F1", "ID_A"), item0, row(*sets[1], "F2", "ID_B")},
             {{"namespace_in", "TW.X"}}),
      action(CorvexActionType::CREATE_FEATURE, 2, {row(*sets[0], "F3", "ID_C")}, {{"namespace_in", "TW.X"}}),
      action(CorvexActionType::CREATE_FEATURES, 3, {row(*sets[0], "F4", "ID_D"), item1, row(*sets[1], "F5", "ID_E")},
             {{"namespace_in", "TW.Y"}}),
      action(CorvexActionType::SELECT_FEATURES, 4, {"F2", "ID_1", "F5"}),
  };
  for (ExprRecords *r : sets) r->let_go();
  const Value values(get_antlr_features_from_antlr_actions(actions, Value::map()));
  // CREATE FEATURE's values come first.
  const char *expected =
      "'F3' 'ID_C' {'namespace_in': 'TW.X'} 2 True \n"
      "'F1' 'ID_A' {'namespace_in': 'TW.X'} 1 False \n"
      "- 'ID_0' {'namespace_in': 'TW.X'} 1 False \n"
      "'F2' 'ID_B' {'namespace_in': 'TW.X'} 1 True \n"
      "'F4' 'ID_D' {'namespace_in': 'TW.Y'} 3 False \n"
      "- 'ID_1' {'namespace_in': 'TW.Y'} 3 True \n"
      "'F5' 'ID_E' {'namespace_in': 'TW.Y'} 3 True \n";
  using F = CollectedFields;
  const std::pair<F::Key, const char *> keys[] = {{F::kFeatureUsed, "feature_used"},
                                                  {F::kFeatureName, "feature_name"},
                                                  {F::kProperties, "properties"},
                                                  {F::kQueryNum, "query_num"},
                                                  {F::kToSelect, "to_select"}};
  // Reads through the fields where a value has them and through its map otherwise. With
  // `through_fields` false the map is always used, so the same expected text checks both ways.
  auto read = [&](bool through_fields) {
    std::string out;
    for (const Value &v : values.as_list()) {
      const CollectedFields *fields = through_fields ? collected_fields(v) : nullptr;
      for (const auto &[k, name] : keys) {
        const Value *field = fields ? fields->get(k) : v.as_map().find(name);
        out += (field ? py_repr(*field) : "-") + " ";
      }
      out += "\n";
    }
    return out;
  };
  EXPECT_EQ(read(true), expected);
  // Settling comes between the two reads: the first one sees the fields, the second the finished
  // maps.
  settle_collected_values(values);
  EXPECT_EQ(read(false), expected);
}

// A statement of a request of many reads a few of the request's texts, far
// apart: each reads as its text, and as the same value when asked again,
// whether its id is near the ones read before or far past them.
TEST(FieldRoom, TextsReadAsTheirValuesNearAndFarApart) {
  tarnwick::parser::ExprRecords records;
  std::vector<uint32_t> ids;
  // `ids[i]` is the id of the text "t" followed by i, so the expected text follows from the
  // position.
  for (int i = 0; i < 5000; ++i) ids.push_back(records.text_id("t" + std::to_string(i)));
  // Declared before the room and so destroyed after it, since the room takes its memory from here.
  std::pmr::monotonic_buffer_resource upstream;
  FieldRoom room(upstream);
  std::vector<const Value *> first;
  // Starts at the far end, jumps back to 0 and to the middle, then mixes neighbours (1, 2, 3) with
  // another far id, so that both near and distant ids follow earlier reads.
  const int order[] = {4999, 0, 2500, 1, 2, 4998, 3};
  for (int i : order) {
    const Value &v = room.text_value(records, ids[i]);
    EXPECT_EQ(v.as_string(), "t" + std::to_string(i));
    first.push_back(&v);
  }
  // Compares addresses: asking again must return the very object handed out before, which also
  // means that later reads did not move it.
  for (size_t k = 0; k < std::size(order); ++k) EXPECT_EQ(&room.text_value(records, ids[order[k]]), first[k]);
  // After this the pointers in `first` are no longer used. The text is asked for anew and must be
  // made again correctly.
  room.forget();
  EXPECT_EQ(room.text_value(records, ids[4999]).as_string(), "t4999");
}

// The room's blocks come from its upstream resource and all go back at
// forget (and at its end); pieces stay where they were taken while blocks
// are added, a piece larger than any block takes one of its own, and the
// blocks hold little more than the pieces taken from them.
TEST(FieldRoom, PiecesStayPutAndEveryBlockGoesBack) {
  // Passes requests on to the default new and delete resource and keeps count of what is out. The
  // object is declared outside the inner scope so that it outlives the room and can be checked
  // after the room's end.
  class Counting final : public std::pmr::memory_resource {
   public:
    // `outstanding` returns to zero only if the sizes given back add up to the sizes taken, so a
    // block returned with a wrong size shows up as well as one that is kept.
    size_t outstanding = 0, blocks = 0;

   private:
    void *do_allocate(size_t bytes, size_t align) override {
      outstanding += bytes;
      ++blocks;
      return std::pmr::new_delete_resource()->allocate(bytes, align);
    }
    void do_deallocate(void *p, size_t bytes, size_t align) override {
      outstanding -= bytes;
      --blocks;
      std::pmr::new_delete_resource()->deallocate(p, bytes, align);
    }
    bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override { return this == &other; }
  } upstream;
  {
    FieldRoom room(upstream);
    for (int round = 0; round < 2; ++round) {  // the room is used again after forget
      std::vector<uint64_t *> pieces;
      size_t taken = 0;
      for (uint64_t i = 0; i < 20000; ++i) {
        // Every piece has 24 bytes except number 7000, which has 40000. That makes 19999 * 24 +
        // 40000 = 519976 bytes a round.
        const size_t bytes = i == 7000 ? 40000 : 3 * sizeof(uint64_t);
        auto *piece = static_cast<uint64_t *>(room.take(bytes));
        piece[0] = i;
        pieces.push_back(piece);
        taken += bytes;
      }
      // Read back only after every piece has been taken. Pieces that overlapped, or that moved
      // when a block was added, would no longer hold their own number.
      for (uint64_t i = 0; i < pieces.size(); ++i) ASSERT_EQ(pieces[i][0], i);
      // Makes sure that the round crossed many block borders, without which the check above would
      // prove little.
      EXPECT_GT(upstream.blocks, 10u);
      EXPECT_GE(upstream.outstanding, taken);
      // Allows an eighth on top of the pieces: with 519976 bytes taken, fewer than 584973 may be
      // outstanding.
      EXPECT_LT(upstream.outstanding, taken + taken / 8);
      room.forget();
      EXPECT_EQ(upstream.outstanding, 0u);
      EXPECT_EQ(upstream.blocks, 0u);
    }
    (void)room.take(64);
    // Leaves one block in use on purpose, so that the check after the scope shows the destructor
    // giving it back without a call to `forget`.
    EXPECT_EQ(upstream.blocks, 1u);
  }
  EXPECT_EQ(upstream.outstanding, 0u);
}
