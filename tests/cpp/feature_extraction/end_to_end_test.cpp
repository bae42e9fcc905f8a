// Extraction of real parses: Corvex texts through the parser and listener
// into the local feature graph, and every statement of the listener's corpus
// extracted without an internal error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "components/parser/selvane/parse_entry.h"
#include "components/translator/antlr/entry.h"
#include "datamodel/expr_and_features/feature.h"
#include "datamodel/functions/function.h"
#include "datamodel/functions/library.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/output_data.h"
#include "shared/pyrepr.h"

using namespace tarnwick::translator::antlr;

namespace {

class EndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tarnwick::datamodel::load_function_library();
    tarnwick::datamodel::register_function(
        {.name = "TT_E2E_TWICE",
         .templates = {{tarnwick::shared::LanguageEnum::SQL, tarnwick::datamodel::TemplateEntry::Text("2 * {{x}}")}},
         .positions = {"x", "y"}});
  }
  void SetUp() override { tarnwick::shared::reset_context_vars(); }
  void TearDown() override { tarnwick::shared::reset_context_vars(); }
};

// The global properties as the dispatcher gathers them from USE statements.
Value use_properties(const tarnwick::parser::AntlrActions &actions) {
  ValueMap global;
  for (const auto &a : actions)
    if (a.get("action_type") == Value("USE_GLOBAL_PROPERTIES"))
      for (const auto &[k, v] : a.get("properties", Value::map()).as_map()) global.set(k, v);
  return Value(std::move(global));
}

GetFeatureDetailsFromAntlrActionsOutput extract(const std::string &text) {
  auto parsed = tarnwick::parser::selvane::parse_actions(text, {});
  const auto &actions = parsed.unwrap();
  return get_feature_details_from_antlr_actions(actions, use_properties(actions), actions.is_format_only());
}

// "name:FUNCTION" for every feature of the set, in order.
std::string features(const GetFeatureDetailsFromAntlrActionsOutput &out) {
  std::string s;
  for (const auto &[name, f] : out.local_features->items()) s += (s.empty() ? "" : " ") + name + ":" + f->function;
  return s;
}

std::string user_error(const std::string &text) {
  try {
    extract(text);
  } catch (const tarnwick::shared::UserException &e) {
    return e.code() + ": " + e.message();
  }
  return "";
}

}  // namespace

TEST_F(EndToEnd, CreateFeaturesWithAsNames) {
  auto out = extract("CREATE FEATURES AS SELECT tt_e2e_twice(price) AS total, price AS p, 5 AS five, q AS q");
  EXPECT_EQ(features(out), "TOTAL:TT_E2E_TWICE P:ALIAS FIVE:VALUE");
  auto total = out.local_features->get("TOTAL");
  EXPECT_EQ(total->params.find("x")->get()->get_value_identifier(), "PRICE");
  EXPECT_TRUE(total->params.find("y")->get()->is_empty());
}

TEST_F(EndToEnd, StatementsKeepTheirOwnNamespaces) {
  auto out = extract(
      "START TRANSACTION; CREATE FEATURES IN tw.a AS SELECT 1 AS x; CREATE FEATURES IN tw.b AS SELECT 2 AS y; COMMIT");
  EXPECT_EQ(features(out), "TW.A.X:VALUE TW.B.Y:VALUE");
  EXPECT_EQ(user_error("START TRANSACTION; CREATE FEATURES AS SELECT 1 AS x; CREATE FEATURES AS SELECT 2 AS x; COMMIT"),
            "DUPLICATE_FEATURE_DEFINITION: Duplicate feature definition: X");
}

TEST_F(EndToEnd, UseAliases) {
  auto out = extract("USE tw.sales AS _s; CREATE FEATURES AS SELECT _s.revenue + 1 AS r");
  ASSERT_EQ(out.local_features->size(), 1u);
  EXPECT_NE(out.local_features->items()[0].second->repr().find("TW.SALES.REVENUE"), std::string::npos)
      << out.local_features->items()[0].second->repr();
  EXPECT_EQ(user_error("USE tw.a, tw.b; CREATE FEATURES AS SELECT x AS y"),
            "MULTIPLE_UNNAMED_NAMESPACES: Multiple unnamed namespaces not allowed: TW.A, TW.B");
}

TEST_F(EndToEnd, CorpusStatementsExtractWithoutInternalErrors) {
  const std::filesystem::path corpus = std::filesystem::path(TW_TEST_DATA_DIR) / ".." / "listener_statements" / "corpus";
  std::regex text_field(R"re("text"\s*:\s*"((?:[^"\\]|\\.)*)")re");
  int extracted = 0, user_errors = 0;
  for (const auto &file : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(file.path());
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string json = ss.str();
    for (std::sregex_iterator it(json.begin(), json.end(), text_field), end; it != end; ++it) {
      std::string text = std::regex_replace((*it)[1].str(), std::regex(R"(\\n)"), "\n");
      text = std::regex_replace(text, std::regex(R"(\\\")"), "\"");
      tarnwick::shared::reset_context_vars();
      auto parsed = tarnwick::parser::selvane::parse_actions(text, {});
      if (!parsed.ok()) continue;
      try {
        get_feature_details_from_antlr_actions(parsed.value(), Value::map(), parsed.value().is_format_only());
        ++extracted;
      } catch (const tarnwick::shared::UserException &e) {
        if (std::getenv("TW_SHOW_EXTRACTION_ERRORS")) std::cout << e.code() << " " << text << "\n";
        ++user_errors;
      } catch (const std::exception &e) {
        ADD_FAILURE() << text << ": " << e.what();
      }
    }
  }
  EXPECT_GT(extracted, 20);
  std::cout << "corpus: " << extracted << " extracted, " << user_errors << " user errors\n";
}

TEST_F(EndToEnd, ReportsOfASecondRunTakeASuffixedName) {
  auto parsed = tarnwick::parser::selvane::parse_actions("CREATE FEATURES AS SELECT 1 AS one", {});
  const auto &actions = parsed.unwrap();
  get_feature_details_from_antlr_actions(actions, Value::map(), false);
  get_feature_details_from_antlr_actions(actions, Value::map(), true);
  Value record = tarnwick::shared::get_output_data();
  std::vector<std::string> names;
  for (const auto &[name, v] : record.as_map().at("unknown").as_map()) names.push_back(name);
  auto count = [&](std::string_view prefix) {
    return std::count_if(names.begin(), names.end(), [&](const std::string &n) { return n.starts_with(prefix); });
  };
  EXPECT_EQ(count("get_feature_details_from_antlr_actions"), 2);
  EXPECT_EQ(count("local_feature_definition_dicts"), 2);
  // The second run skipped the namespace step: one resolution log only.
  EXPECT_EQ(count("namespace_resolution_log"), 1);
  EXPECT_TRUE(std::find(names.begin(), names.end(), "get_feature_details_from_antlr_actions") != names.end());
}
