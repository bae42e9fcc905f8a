// The typed feature builder against the map form: the same feature, or the
// same refusal, for the same definition.
#include <algorithm>

#include "datamodel/expr_and_features/feature.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"
#include "test_support.h"

using namespace tarnwick::datamodel;
using tarnwick::shared::Value;
using tarnwick::shared::ValueMap;

namespace {

// The feature written out, or the refusal's message.
template <class Definition>
std::string outcome(const Definition &definition) {
  // Success and refusal both become one string, so a single comparison covers either. Only
  // UserException is turned into text; any other exception leaves this helper and fails the
  // calling test.
  try {
    FeaturePtr f = create_feature_or_raise(definition);
    // The repr and the JSON dump are joined, so two features match only when both texts agree.
    return f->repr() + " " + tarnwick::shared::to_json(Value(f->model_dump()));
  } catch (const tarnwick::shared::UserException &e) {
    return std::string("refused: ") + e.what();
  }
}

}  // namespace

TEST(FeatureDefinition, TypedBuilderMatchesTheMapForm) {
  struct Case {
    const char *what;
    std::string name, function;
    ExprMap params;
    // The keys are views of string literals, which last for the whole program, so the table may
    // hold them without copying.
    std::vector<std::pair<std::string_view, Value>> fields;
  };
  const ExprPtr one = Expression::LiteralVarchar("1");
  // Used under the right key in the first case and under "META" in a later one, so that later case
  // differs by the spelling of the key and not by its value.
  const Value meta = Value::map({{"position_info", Value::list({1, 2, 1, 5})}});
  const std::vector<Case> cases = {
      {"every field kind", "A", "ADD", ExprMap{{"a", one}, {"b", Expression::Identifier("B")}},
       {{"properties", Value::map({{"mode_temporary", "TEMPORARY"}})},
        {"meta", meta},
        {"stylistic_form", "OPERATOR"},
        {"declaration_order", 3},
        {"query_clause", "WITH"},
        {"stylistic_details", Value::map({{"original_function_name", "PLUS"}})}}},
      {"no name", "", "ADD", {}, {}},
      {"no function", "A", "", {}, {}},
      {"unknown field", "A", "ADD", {}, {{"colour", "red"}}},
      {"unknown field with a field's length and initial", "A", "ADD", {}, {{"propertiez", Value::map()}}},
      {"field name in capitals", "A", "ADD", {}, {{"META", meta}}},
      {"field name past the longest", "A", "ADD", {}, {{"unnamed_dependencies_of_all", Value::map()}}},
      {"field of the wrong kind", "A", "ADD", {}, {{"declaration_order", Value::list()}}},
      {"unknown enumeration member", "A", "ADD", {}, {{"stylistic_form", "SIDEWAYS"}}},
      {"parameter without an expression", "A", "ADD", ExprMap{{"a", nullptr}}, {}},
  };
  for (const Case &c : cases) {
    ValueMap map;
    // An empty name or function is left out of the map, while the typed form carries the empty
    // string. For "no name" this compares a missing key with "", and both must give the same
    // message.
    if (!c.name.empty()) map.set("name", Value(c.name));
    if (!c.function.empty()) map.set("function", Value(c.function));
    ValueMap params;
    // A null expression becomes a default Value, the map's counterpart of the nullptr in the typed
    // parameters.
    for (const auto &[k, e] : c.params) params.set(k, e ? Value(e) : Value());
    map.set("params", Value(std::move(params)));
    // In the map the extra fields sit beside name, function and params; the typed form keeps them
    // in a list of their own.
    for (const auto &[k, v] : c.fields) map.set(std::string(k), v);
    const std::string typed = outcome(FeatureDefinition{c.name, c.function, c.params, c.fields});
    EXPECT_EQ(typed, outcome(map)) << c.what;
    // Equal outcomes could both be wrong, so the expected side is pinned too: the first case must
    // succeed and the others must be refused. The label is wrapped in a string_view because
    // comparing the bare pointers would compare addresses. Rewording that label in the table means
    // changing it here as well.
    if (std::string_view(c.what) == "every field kind") EXPECT_EQ(typed.find("refused"), std::string::npos);
    else EXPECT_EQ(typed.rfind("refused: ", 0), 0u) << c.what;
  }
}

// Every field a feature dumps is taken back by name.
TEST(FeatureDefinition, EveryDumpedFieldIsKnown) {
  FeaturePtr f = create_feature_or_raise(ValueMap{{"name", Value("A")}, {"function", Value("ADD")}});
  // The dump also holds fields this feature never set, so the builder has to accept their default
  // values when the dump is fed back.
  const ValueMap dump = f->model_dump();
  EXPECT_EQ(dump.size(), Feature::field_specs().size());
  EXPECT_EQ(outcome(dump), outcome(ValueMap{{"name", Value("A")}, {"function", Value("ADD")}}));
}

// The maps a definition does not set start empty, each the feature's own;
// those it sets are the definition's. A feature made afterwards, after a
// refused definition too, has all its maps.
TEST(FeatureDefinition, MapsNotSetStartEmpty) {
  // One Value serves every field that is set, so the address of its map can later show where a
  // feature's map came from.
  const Value given = Value::map({{"mode_temporary", "TEMPORARY"}});
  const std::vector<std::string_view> map_fields = {"properties", "computed_properties", "meta", "stylistic_details"};
  // Any name other than the first three yields stylistic_details, so pass only names listed in
  // map_fields.
  auto map_of = [](const Feature &f, std::string_view field) -> const Value & {
    if (field == "properties") return f.properties;
    if (field == "computed_properties") return f.computed_properties;
    if (field == "meta") return f.meta;
    return f.stylistic_details;
  };
  auto expect_all_empty = [&](const Feature &f, const char *what) {
    EXPECT_TRUE(f.restrictions.is_list() && f.restrictions.as_list().empty()) << what;
    for (std::string_view field : map_fields)
      EXPECT_TRUE(map_of(f, field).is_map() && map_of(f, field).as_map().empty()) << what << " " << field;
  };
  const std::vector<std::vector<std::string_view>> set_sets = {
      {}, {"properties"}, {"properties", "meta"}, {"meta", "stylistic_details", "computed_properties"}, map_fields};
  for (const auto &set : set_sets) {
    std::vector<std::pair<std::string_view, Value>> fields;
    for (std::string_view field : set) fields.emplace_back(field, given);
    FeaturePtr f = create_feature_or_raise(FeatureDefinition{"A", "ADD", {}, fields});
    // A twin with the same fields set: if an unset map were shared between features, a write
    // through f would show up here.
    FeaturePtr other = create_feature_or_raise(FeatureDefinition{"B", "ADD", {}, fields});
    EXPECT_TRUE(f->restrictions.is_list() && f->restrictions.as_list().empty());
    for (std::string_view field : map_fields) {
      Value map = map_of(*f, field);  // the feature's map, not a copy of it
      ASSERT_TRUE(map.is_map()) << field;
      if (std::find(set.begin(), set.end(), field) != set.end()) {
        // Addresses are compared, not contents: a set field must lead to the very map that given
        // holds.
        EXPECT_EQ(&map.as_map(), &given.as_map()) << field;
        // The write below must not reach this map. It belongs to given, so adding "k" would change
        // the input of each later round.
        continue;
      }
      EXPECT_TRUE(map.as_map().empty()) << field;
      // With only "properties" set, "k" goes into three maps of f, and the same three in other
      // must stay empty.
      map.as_map().set("k", Value(1));
      EXPECT_TRUE(map_of(*other, field).as_map().empty()) << field;
    }
    // f still holds maps containing "k" at this point, so a new feature that picked up one of them
    // would not be empty.
    expect_all_empty(Feature(), "a feature made after");
  }
  // The valid meta stands before a declaration_order of the wrong kind, so the refused definition
  // is partly good. Nothing of it may show in the next feature.
  EXPECT_THROW(
      create_feature_or_raise(FeatureDefinition{"A", "ADD", {}, {{"meta", given}, {"declaration_order", Value::list()}}}),
      tarnwick::shared::UserException);
  expect_all_empty(Feature(), "a feature made after a refusal");
}
