// Selection of action records and the collection of the defined feature
// values with their merged properties and selection marks.
#include <gtest/gtest.h>

#include "components/actions/utils.h"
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

AntlrAction action(CorvexActionType type, Value query_num, ValueList features = {}, ValueMap properties = {}) {
  ValueMap m{{"action_type", enum_value(type)}, {"features", Value(std::move(features))},
             {"properties", Value(std::move(properties))}};
  if (!query_num.is_null()) m.set("query_num", query_num);
  return AntlrAction(Value(std::move(m)));
}

std::string nums(const std::vector<AntlrAction> &actions) {
  std::string out;
  for (const auto &a : actions) out += (out.empty() ? "" : " ") + py_repr(a.get("query_num"));
  return out;
}

}  // namespace

TEST(SelectAntlrActions, CriteriaTable) {
  const std::vector<AntlrAction> actions = {
      action(CorvexActionType::CREATE_FEATURE, 1), action(CorvexActionType::SELECT_FEATURES, 2),
      action(CorvexActionType::CREATE_FEATURE, 3), action(CorvexActionType::CREATE_FEATURE, Value())};
  struct Case {
    const char *label;
    ValueMap criteria;
    const char *selected;
  };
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
  EXPECT_TRUE(_property_is_null(Value()));
  EXPECT_TRUE(_property_is_null(Value::list({Value(), Value()})));
  EXPECT_FALSE(_property_is_null(Value(false)));
  EXPECT_FALSE(_property_is_null(Value("")));
  Value local = Value::map({{"namespace_used", Value::list({Value(), Value()})},
                            {"mode_overwrite", false},
                            {"namespace_used_multiple", Value::list({Value::map({{"namespace", "tw.a"}, {"alias", "_a"}})})},
                            {"unrelated", 1}});
  Value global = Value::map({{"namespace_used", "TW.G"}, {"mode_overwrite", true}, {"namespace_in", Value()},
                             {"query", "SELECT 1"}});
  EXPECT_EQ(py_repr(Value(_get_applicable_properties(local, global))),
            "{'namespace_used': 'TW.G', 'mode_overwrite': False, "
            "'namespace_used_multiple': [{'namespace': 'tw.a', 'alias': '_a'}]}");
  EXPECT_THROW(_get_applicable_properties(Value(), global), tarnwick::shared::TypeError);
}

TEST(FeatureCollection, DefiningStatementsAndSelectionMarks) {
  Value f1 = Value::map({{"feature_name", "ID_1"}, {"feature_used", "A"}, {"query_num", 99}});
  Value f2 = Value::map({{"feature_name", "ID_2"}, {"feature_used", "B"}});
  Value f3 = Value::map({{"feature_name", "ID_3"}});
  Value f4 = Value::map({{"feature_name", "ID_4"}, {"feature_used", "D"}});
  const std::vector<AntlrAction> actions = {
      action(CorvexActionType::CREATE_FEATURES, 1, {f1, f2, f3}, {{"namespace_in", "TW.NS"}}),
      action(CorvexActionType::CREATE_FEATURE, 2, {f4}),
      action(CorvexActionType::SELECT_FEATURES, 3, {"B", "ID_3"}),
      action(CorvexActionType::SHOW_CREATE_FEATURES, 4, {"A"}),
  };
  ValueList values = get_antlr_features_from_antlr_actions(actions, Value::map({{"mode_temporary", true}}));
  std::string got;
  for (const Value &v : values)
    got += py_repr(v.as_map().at("feature_name")) + " " + py_repr(v.as_map().at("query_num")) + " " +
           py_repr(v.as_map().at("to_select")) + " " + py_repr(v.as_map().at("properties")) + "\n";
  EXPECT_EQ(got,
            "'ID_4' 2 True {'mode_temporary': True}\n"
            "'ID_1' 1 True {'namespace_in': 'TW.NS', 'mode_temporary': True}\n"
            "'ID_2' 1 True {'namespace_in': 'TW.NS', 'mode_temporary': True}\n"
            "'ID_3' 1 True {'namespace_in': 'TW.NS', 'mode_temporary': True}\n");
  // The entries themselves are left unchanged; an overlaid key keeps its place.
  EXPECT_EQ(py_repr(f1), "{'feature_name': 'ID_1', 'feature_used': 'A', 'query_num': 99}");
  EXPECT_EQ(values[1].as_map().entries()[2].first, "query_num");

  const std::vector<AntlrAction> unselected = {action(CorvexActionType::CREATE_FEATURES, 1, {f2})};
  EXPECT_EQ(py_repr(get_antlr_features_from_antlr_actions(unselected, Value::map())[0].as_map().at("to_select")),
            "False");
  EXPECT_TRUE(get_antlr_features_from_antlr_actions({action(CorvexActionType::SELECT_FEATURES, 1, {"A"})}, Value::map())
                  .empty());
  EXPECT_THROW(get_antlr_features_from_antlr_actions(
                   {action(CorvexActionType::CREATE_FEATURE, 1, {Value("not a mapping")})}, Value::map()),
               tarnwick::shared::TypeError);
}

namespace {

// Records made on first read, as a long literal list hands its items over.
class TwoRecords final : public tarnwick::shared::ValueMapSource {
 public:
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
  for (uint32_t i = 0; i < 2; ++i) {
    std::vector<ValueMap::Entry> entries;
    source->fill(i, entries);
    ValueMap m;
    for (auto &[k, v] : entries) m.set(k, v);
    eager.push_back(Value(std::move(m)));
    deferred.push_back(Value(ValueMap::deferred(*source, i)));
  }
  source->let_go();
  auto collect = [](const ValueList &features) {
    std::string out;
    for (const Value &v : get_antlr_features_from_antlr_actions(
             {action(CorvexActionType::CREATE_FEATURES, 1, features, {{"namespace_in", "TW.NS"}}),
              action(CorvexActionType::SELECT_FEATURES, 2, {"ID_1"})},
             Value::map()))
      out += py_repr(v) + "\n";
    return out;
  };
  EXPECT_EQ(collect(deferred), collect(eager));
  EXPECT_EQ(collect(deferred),
            "{'function': 'FEATURE_LITERAL', 'value': '7', 'query_num': 1, 'feature_name': 'ID_0', "
            "'properties': {'namespace_in': 'TW.NS'}, 'to_select': False}\n"
            "{'function': 'FEATURE_LITERAL', 'value': '8', 'query_num': 1, 'feature_name': 'ID_1', "
            "'properties': {'namespace_in': 'TW.NS'}, 'to_select': True}\n");
  // The statement's own items are left unmade.
  for (const Value &v : deferred) EXPECT_NE(v.as_map().deferred_source(), nullptr);
}
