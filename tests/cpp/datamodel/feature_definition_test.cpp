// The typed feature builder against the map form: the same feature, or the
// same refusal, for the same definition.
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
  try {
    FeaturePtr f = create_feature_or_raise(definition);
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
    std::vector<std::pair<std::string_view, Value>> fields;
  };
  const ExprPtr one = Expression::LiteralVarchar("1");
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
    if (!c.name.empty()) map.set("name", Value(c.name));
    if (!c.function.empty()) map.set("function", Value(c.function));
    ValueMap params;
    for (const auto &[k, e] : c.params) params.set(k, e ? Value(e) : Value());
    map.set("params", Value(std::move(params)));
    for (const auto &[k, v] : c.fields) map.set(std::string(k), v);
    const std::string typed = outcome(FeatureDefinition{c.name, c.function, c.params, c.fields});
    EXPECT_EQ(typed, outcome(map)) << c.what;
    if (std::string_view(c.what) == "every field kind") EXPECT_EQ(typed.find("refused"), std::string::npos);
    else EXPECT_EQ(typed.rfind("refused: ", 0), 0u) << c.what;
  }
}

// Every field a feature dumps is taken back by name.
TEST(FeatureDefinition, EveryDumpedFieldIsKnown) {
  FeaturePtr f = create_feature_or_raise(ValueMap{{"name", Value("A")}, {"function", Value("ADD")}});
  const ValueMap dump = f->model_dump();
  EXPECT_EQ(dump.size(), Feature::field_specs().size());
  EXPECT_EQ(outcome(dump), outcome(ValueMap{{"name", Value("A")}, {"function", Value("ADD")}}));
}
