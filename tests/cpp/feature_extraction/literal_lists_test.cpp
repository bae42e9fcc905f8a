// Long lists of plain literals through the whole request: extraction reads
// their items without making the items' maps, and every dialect's SQL and
// the response record must be what the ordinary road (each item's map made
// before extraction reads it) gives.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "components/actions/query_clauses.h"
#include "components/orchestrator/request_entry.h"
#include "components/parser/selvane/parse_entry.h"
#include "components/orchestrator/services.h"
#include "components/translator/functions/library.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"

#include "../common/literal_list_texts.h"

namespace {

using namespace tarnwick;
using shared::LanguageEnum;
using shared::Value;

std::string numbers(int n, int from = 0) {
  std::string out;
  for (int i = from; i < from + n; ++i) out += (i > from ? "," : "") + std::to_string(i % 17);
  return out;
}

using tarnwick::testing::mixed_literals;
using tarnwick::testing::quoted_strings;

class LiteralLists : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    datamodel::load_function_library();
    orchestrator::register_engine_components();
  }
  void TearDown() override {
    orchestrator::register_engine_components();
    shared::reset_context_vars();
  }

  // The response of one request as JSON, or its error, without what differs
  // from run to run.
  static std::string answer(const std::string &text, LanguageEnum language) {
    shared::reset_context_vars();
    shared::set_user_context(Value(shared::Bravik::local()));
    orchestrator::RequestArgs args;
    args.query = text;
    args.language = language;
    args.reference = "default";
    try {
      Value response = orchestrator::query_tw_helper(args);
      shared::ValueMap &data = response.as_map().find("data")->as_map();
      shared::ValueMap &own = data.find("default")->as_map();
      own.erase("execution_id");
      own.erase("total_time_in_seconds");
      if (Value *log = own.find("namespace_resolution_log")) log->as_map().erase("timestamp");
      // The planner's audits are named by a random suffix.
      static const std::regex audit("ast_layering_audit_[0-9a-z]+");
      return std::regex_replace(shared::to_json(response), audit, "ast_layering_audit");
    } catch (const shared::CodedException &e) {
      return std::string("error ") + e.what();
    }
  }

  // The same, each feature value's map made before extraction reads it.
  static std::string ordinary_answer(const std::string &text, LanguageEnum language) {
    auto &slot = orchestrator::registration_table().get_feature_details_from_antlr_actions;
    const auto extract = slot;
    slot.bind([extract](const parser::AntlrActions &actions, const Value &properties, bool skip) {
      for (const parser::AntlrAction &action : actions.actions) {
        const Value features = action.get("features", Value::list());
        if (!features.is_list()) continue;
        for (const Value &v : features.as_list())
          if (v.is_map()) (void)v.as_map().size();
      }
      return extract(actions, properties, skip);
    });
    std::string out = answer(text, language);
    orchestrator::register_engine_components();
    return out;
  }
};

TEST_F(LiteralLists, SqlAndResponseAreThoseOfTheOrdinaryRoad) {
  const std::vector<std::string> texts = {
      "SELECT X := ARRAY[]",
      "SELECT X := ARRAY[7]",
      "SELECT X := ARRAY[" + numbers(100) + "]",
      "SELECT A FOR A := ARRAY[" + numbers(80) + "]",
      "SELECT X := ARRAY[" + mixed_literals(90) + "]",
      "SELECT X := ARRAY[" + quoted_strings(70) + "]",
      "SELECT X := ARRAY[" + quoted_strings(70) + ",'IT''S']",
      "SELECT X := ARRAY[ARRAY[" + numbers(70) + "], ARRAY[" + numbers(70, 5) + "]]",
      "SELECT X := ARRAY[NULL," + numbers(70) + "]",
      "SELECT X := ARRAY[" + numbers(70) + ",NULL," + numbers(70) + "]",
      "SELECT X, Y FOR Y := 3, X := ARRAY[Y," + numbers(70) + "]",
      "SELECT X, Y FOR Y := 3, X := ARRAY[" + numbers(70) + ",Y]",
      "SELECT X := ARRAY[" + numbers(70) + "], Z := ARRAY[" + quoted_strings(65) + "]",
      "SELECT X := ARRAY[" + numbers(70) + "] WHERE TRUE",
      "SELECT X := ARRAY[" + numbers(70) + ",'a'",
      // A defined name spelt as a constant beside a list; a list in ORDER BY.
      "SELECT X, E FOR E := 2, X := ARRAY[E," + numbers(70) + "]",
      "SELECT X := ARRAY[" + numbers(70) + "] ORDER BY X",
  };
  for (LanguageEnum language :
       {LanguageEnum::DUCKDB, LanguageEnum::TRINO, LanguageEnum::BIGQUERY, LanguageEnum::DATAFUSION})
    for (const std::string &text : texts) {
      const std::string compact = answer(text, language);
      EXPECT_EQ(compact, ordinary_answer(text, language))
          << shared::enum_name(language) << ": " << text.substr(0, 80);
    }
}

// A list item's generated name is UNNAMED_FEATURE_ and six characters of
// its key, or all eight when a written name holds the six, or a numbered
// name when the eight are held too. Each reads in the response as on the
// ordinary road, and the SQL is the same.
TEST_F(LiteralLists, ItemNamesTakenByWrittenNamesReadAsOnTheOrdinaryRoad) {
  const std::string list = "SELECT X := ARRAY[" + numbers(70) + "]";
  const std::string plain = answer(list, LanguageEnum::DUCKDB);
  // An item of the run (past the first, which the recognizer reads).
  std::vector<std::string> keys;
  const std::regex named("\"ID_([0-9A-Z]{8})\": ?\"UNNAMED_FEATURE_");
  for (auto it = std::sregex_iterator(plain.begin(), plain.end(), named); it != std::sregex_iterator(); ++it)
    keys.push_back((*it)[1]);
  ASSERT_GT(keys.size(), 40u);
  const std::string key = keys[30];
  const std::string short_name = "UNNAMED_FEATURE_" + key.substr(0, 6), full_name = "UNNAMED_FEATURE_" + key;
  ASSERT_NE(plain.find(short_name), std::string::npos);
  const struct {
    std::string text;
    std::string item_name;  // the name the item ends with
  } cases[] = {
      {list + ", " + short_name + " := 1", full_name},
      {list + ", " + short_name + " := 1, " + full_name + " := 2", full_name + "_2"},
  };
  for (const auto &c : cases) {
    const std::string compact = answer(c.text, LanguageEnum::DUCKDB);
    EXPECT_TRUE(std::regex_search(compact, std::regex("\"ID_" + key + "\": ?\"" + c.item_name + "\""))) << c.text;
    EXPECT_EQ(compact, ordinary_answer(c.text, LanguageEnum::DUCKDB)) << c.text;
  }
}

// The request's readers look ids up in the extraction's host maps without
// making them, list items included: each id answers what the map, once
// made, holds, and an id of neither answers as itself.
TEST_F(LiteralLists, IdsAreLookedUpWithoutMakingTheHostMaps) {
  const std::string text = "SELECT X := ARRAY[" + numbers(70) + "], Y := X";
  auto parsed = parser::selvane::parse_actions(text, {});
  const orchestrator::FeatureDetailsPtr details =
      orchestrator::services().get_feature_details_from_antlr_actions(parsed.unwrap(), Value::map(), false);
  const Value &names = details->ids_to_feature_names, &exprs = details->ids_to_exprs;
  // Copies read as the maps do; the maps themselves stay unmade.
  const shared::ValueMap made_names = names.as_map(), made_exprs = exprs.as_map();
  size_t items = 0;
  for (const auto &[id, name] : made_names) {
    items += id.starts_with("ID_") && name.as_string().starts_with("UNNAMED_FEATURE_");
    EXPECT_EQ(actions::resolve_feature_name(names, Value(id)), name.as_string()) << id;
  }
  EXPECT_GT(items, 60u);
  for (const auto &[id, expr] : made_exprs)
    EXPECT_EQ(actions::resolve_expr(exprs, Value(id)), expr.object_as<datamodel::Expr>()) << id;
  EXPECT_NE(names.as_map().deferred_source(), nullptr);
  EXPECT_NE(exprs.as_map().deferred_source(), nullptr);

  const Value absent("ID_ZZZZZZZZ");
  EXPECT_EQ(actions::resolve_feature_name(names, absent), "ID_ZZZZZZZZ");
  const datamodel::ExprPtr as_name = actions::resolve_expr(exprs, absent);
  ASSERT_TRUE(as_name->is_identifier());
  EXPECT_EQ(as_name->get_value_identifier(), "ID_ZZZZZZZZ");
}

}  // namespace
