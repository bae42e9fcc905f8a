// Golden records of one extraction over a hand-built action list: the
// output entries "namespace_resolution_log" (timestamp masked),
// "local_feature_definition_dicts" and "get_feature_details_from_antlr_actions"
// (feature values, names and expressions by parse id, the local feature
// set), and the suffixed entry names of a second run in the same request.
// Rewrite with TW_UPDATE_GOLDEN=1 and review the diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "components/parser/antlr/models.h"
#include "components/translator/antlr/entry.h"
#include "datamodel/functions/function.h"
#include "components/translator/functions/library.h"
#include "shared/context_vars.h"
#include "shared/json_writer.h"
#include "shared/output_data.h"

using namespace tarnwick::translator::antlr;
using tarnwick::shared::ValueList;

namespace {

// Both column ends are inclusive and start and stop share one line: 26 to 30 covers the five
// letters of price, 46 to 49 the four characters of 1.50, and 34 to 34 a single digit.
Value span(int64_t line, int64_t start, int64_t stop) {
  return Value::map({{"start_line", line}, {"start_column", start}, {"stop_line", line}, {"stop_column", stop}});
}

Value rec(const char *id, const char *function, ValueMap extra, int64_t start, int64_t stop) {
  ValueMap m{{"function", function}};
  for (const auto &[k, v] : extra) m.set(k, v);
  // The span has a name so that it outlives the loop over its map; a reference into a temporary
  // could dangle there.
  const Value where = span(1, start, stop);
  for (const auto &[k, v] : where.as_map()) m.set(k, v);
  m.set("feature_name", id);
  return Value(std::move(m));
}

// CREATE FEATURES IN tw.ns AS SELECT price + 1 AS total, 1.50 AS half,
// (a query of SUM(y) without grouping) AS _q; then SELECT total.
tarnwick::parser::AntlrActions actions() {
  // Records point at each other by id, and an operand stands before the record that uses it.
  // ID_ASTOTAL0 names ID_PLUS0000 through its expression, which in turn lists ID_PRICE000 and
  // ID_ONE00000 as params. A changed id must change in each place that refers to it. The
  // nested_query_name ties Y and its sum to ID_QUERY000, whose two null params stand for the
  // positions fields and group_by.
  ValueList features = {
      rec("ID_PRICE000", "FEATURE_IDENTIFIER",
          {{"feature_used", "PRICE"}, {"context", "REGISTER_TOKEN"}, {"namespace", "MAIN"}, {"from", Value::map()}}, 26,
          30),
      rec("ID_ONE00000", "FEATURE_LITERAL",
          {{"value", "1"}, {"type", "IntegerLiteral"}, {"stylistic_form", "LITERAL"}, {"query_clause", "SELECT"}}, 34,
          34),
      rec("ID_PLUS0000", "TG_PLUS",
          {{"params", Value::list({"ID_PRICE000", "ID_ONE00000"})},
           {"param_positions", Value::list({span(1, 26, 30), span(1, 34, 34)})},
           {"stylistic_form", "OPERATOR"},
           {"query_clause", "SELECT"},
           {"declaration_order", 0}},
          26, 34),
      rec("ID_ASTOTAL0", "FEATURE_IDENTIFIER",
          {{"as_name", true}, {"feature_used", "TOTAL"}, {"context", "AS_NAME"}, {"namespace", "MAIN"},
           {"expression", "ID_PLUS0000"}},
          39, 43),
      rec("ID_HALF0000", "FEATURE_LITERAL",
          {{"value", "1.50"}, {"type", "DecimalLiteral"}, {"stylistic_form", "LITERAL"}, {"query_clause", "SELECT"}}, 46,
          49),
      rec("ID_ASHALF00", "FEATURE_IDENTIFIER",
          {{"as_name", true}, {"feature_used", "HALF"}, {"context", "AS_NAME"}, {"namespace", "MAIN"},
           {"expression", "ID_HALF0000"}},
          54, 57),
      rec("ID_Y0000000", "FEATURE_IDENTIFIER",
          {{"feature_used", "Y"}, {"namespace", "MAIN"}, {"nested_query_name", "ID_QUERY000"}}, 68, 68),
      rec("ID_SUM00000", "TG_SUM",
          {{"params", Value::list({"ID_Y0000000"})}, {"nested_query_name", "ID_QUERY000"},
           {"stylistic_form", "FUNCTION"}},
          64, 69),
      rec("ID_QUERY000", "TG_QUERY", {{"params", Value::list({Value(), Value()})}}, 60, 80),
      rec("ID_ASQ00000", "FEATURE_OR_FIELD_IDENTIFIER",
          {{"as_name", true}, {"feature_used", "_Q"}, {"context", "AS_NAME"}, {"namespace", "MAIN"},
           {"expression", "ID_QUERY000"}},
          85, 86),
  };
  Value create = Value::map({{"action_type", "CREATE_FEATURES"},
                             {"query_num", 0},
                             {"properties", Value::map({{"namespace_in", "tw.ns"}, {"mode_overwrite", "NORMAL"}})},
                             {"features", Value(std::move(features))}});
  // Here the features are plain names instead of records, so TOTAL refers to what the first action
  // defines.
  Value select = Value::map({{"action_type", "SELECT_FEATURES"}, {"query_num", 1}, {"features", Value::list({"TOTAL"})}});
  return tarnwick::parser::AntlrActions::from_dict_list(Value::list({create, select}), std::nullopt, Value::list());
}

// Returns the stored text for the caller to compare. A missing file reads as an empty string,
// which fails the comparison because the produced text ends in a newline.
std::string golden(const std::string &name, const std::string &text) {
  const std::string path = std::string(TW_TEST_DATA_DIR) + "/golden/" + name;
  // Any value of the variable counts, even an empty one. The temporary stream closes at the end of
  // this statement, so the read below sees the new content and the comparison of an updating run
  // passes.
  if (std::getenv("TW_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << text;
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(ExtractionGolden, OutputEntriesOfTwoRuns) {
  tarnwick::datamodel::load_function_library();
  using tarnwick::datamodel::TemplateEntry;
  using tarnwick::shared::FunctionCategoryEnum;
  using tarnwick::shared::LanguageEnum;
  // The order of the positions matters, since the records pass their params by place: for TG_PLUS,
  // a takes the price and b the literal 1.
  auto declare = [](const char *name, std::vector<std::string> positions, FunctionCategoryEnum category) {
    tarnwick::datamodel::register_function({.name = name,
                                            .category = category,
                                            .templates = {{LanguageEnum::SQL, TemplateEntry::Text("x")}},
                                            .positions = std::move(positions)});
  };
  declare("TG_PLUS", {"a", "b"}, FunctionCategoryEnum::MATH__ARITHMETIC);
  declare("TG_SUM", {"value"}, FunctionCategoryEnum::GROUP_BY__NUMERIC);
  declare("TG_QUERY", {"fields", "group_by"}, FunctionCategoryEnum::INTERNAL);

  tarnwick::shared::reset_context_vars();
  const auto parsed = actions();
  get_feature_details_from_antlr_actions(parsed, Value::map({{"query", "q"}}), false);
  // No reset between the two runs, so this one finds the entry names taken. Its last argument is
  // true, which skips the namespace step and leaves a single resolution log.
  get_feature_details_from_antlr_actions(parsed, Value::map({{"query", "q"}}), true);
  Value record = tarnwick::shared::get_output_data();
  Value entries = record.as_map().at("unknown");
  // A reference, so that masking the timestamp changes the entry the loop below copies into the
  // document.
  ValueMap &log = entries.as_map().find("namespace_resolution_log")->as_map();
  // The UTC offset is checked here because the mask then hides it.
  ASSERT_TRUE(log.at("timestamp").string_like()->ends_with("+00:00"));
  log.set("timestamp", "<masked>");
  // A taken entry name gets a random suffix: the golden keeps its stem.
  ValueMap document;
  for (const auto &[name, entry] : entries.as_map()) {
    // A suffix is an underscore and eight characters: namespace_resolution_log has 24, so a
    // suffixed name has 33. Two suffixed entries of one stem would share a key and the later would
    // replace the earlier; two runs give at most one per stem.
    std::string key = name;
    for (std::string_view stem :
         {"namespace_resolution_log", "local_feature_definition_dicts", "get_feature_details_from_antlr_actions"})
      if (name.size() == stem.size() + 9 && name.starts_with(stem) && name[stem.size()] == '_')
        key = std::string(stem) + "_<suffix>";
    document.set(key, entry);
  }
  // The set of the first run, feature by feature.
  ValueMap set;
  // The entries are already in the document, so the context can be cleared for a fresh extraction
  // with the first run's arguments.
  tarnwick::shared::reset_context_vars();
  auto details = get_feature_details_from_antlr_actions(parsed, Value::map({{"query", "q"}}), false);
  for (const auto &[name, feature] : details.local_features->items()) set.set(name, Value(feature));
  document.set("local_features", Value(std::move(set)));
  const std::string text = tarnwick::shared::to_json(Value(std::move(document)), tarnwick::shared::JsonStyle::Indented) + "\n";
  // This test has no fixture to clean up after it, so it clears the context itself.
  tarnwick::shared::reset_context_vars();
  EXPECT_EQ(text, golden("extraction_entries.golden.json", text));
}
