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
#include "components/translator/antlr/local_function_registry.h"
#include "components/translator/antlr/entry.h"
#include "datamodel/expr_and_features/feature.h"
#include "datamodel/functions/function.h"
#include "components/translator/functions/library.h"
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

// Each row: a Corvex text, the features of its local set ("NAME:FUNCTION",
// in set order) and texts that the set's printed features must hold.
TEST_F(EndToEnd, SmallCorpus) {
  struct Case {
    const char *text;
    const char *features;
    std::vector<const char *> shows;
  };
  const Case cases[] = {
      // AS names, a WITH feature and a FOR item (the FOR name binds, it is
      // no feature of its own).
      {"WITH w := 1 SELECT w + price AS total, price AS p, y FOR y := BIND_VALUE(1)",
       "TOTAL:ADD UNNAMED_2TGW4X8M:BIND_VALUE W:VALUE P:ALIAS",
       {"'features': ArrayExpr(value=[IdentifierExpr(value='Y'", "params={'feature': IdentifierExpr(value='PRICE'"}},
      // EXTEND without an AS name for f and m: each field is named after its feature.
      {"SELECT EXTEND(r WITH f, g AS n, m VIA k) AS e", "E:EXTEND",
       {"'as_fields': ArrayExpr(value=[LiteralExpr(value='F', type=FIELD), LiteralExpr(value='N', type=FIELD), "
        "LiteralExpr(value='M', type=FIELD)]"}},
      // Two field accesses on the same inputs are one feature; another field is another.
      {"SELECT a[x] + 1 AS e, a[x] + 2 AS g, a[y] AS h", "UNNAMED_FEATURE_TMKR59:EXTRACT E:ADD G:ADD H:EXTRACT",
       {"name='E', function='ADD', params={'expr1': IdentifierExpr(value='UNNAMED_FEATURE_TMKR59'",
        "name='G', function='ADD', params={'expr1': IdentifierExpr(value='UNNAMED_FEATURE_TMKR59'"}},
      // A call of a name that no function declares.
      {"SELECT my_fn(price, 2) AS r", "R:POTENTIAL_MACRO_OR_UDF",
       {"'function': IdentifierExpr(value='MY_FN', type=None), 'position_0': IdentifierExpr(value='PRICE'"}},
      {"CREATE FEATURES IN tw.sales AS SELECT price * 2 AS double_price", "TW.SALES.DOUBLE_PRICE:MULTIPLY",
       {"IdentifierExpr(value='TW.SALES.PRICE'"}},
      // A feature of the block used before and after its definition takes
      // the name its own statement gave it.
      {"START TRANSACTION; SELECT x AS y; CREATE FEATURES IN tw.a AS SELECT 1 AS x; SELECT x + 1 AS z; COMMIT",
       "Z:ADD Y:ALIAS TW.A.X:VALUE",
       {"name='Z', function='ADD', params={'expr1': IdentifierExpr(value='TW.A.X'",
        "name='Y', function='ALIAS', params={'feature': IdentifierExpr(value='TW.A.X'"}},
      // Two statements that each read FROM one namespace without alias.
      {"START TRANSACTION; SELECT a + 1 AS x FROM tw.s; SELECT b + 1 AS y FROM tw.t; COMMIT", "X:ADD Y:ADD",
       {"IdentifierExpr(value='TW.S.A'", "IdentifierExpr(value='TW.T.B'"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    tarnwick::shared::reset_context_vars();
    auto out = extract(c.text);
    EXPECT_EQ(features(out), c.features);
    std::string printed;
    for (const auto &[name, f] : out.local_features->items()) printed += f->repr() + "\n";
    for (const char *shown : c.shows) EXPECT_NE(printed.find(shown), std::string::npos) << shown << "\n" << printed;
  }
}

// `(1, 2)` reads as a call without a function name: extraction keeps it (so
// that FORMAT can print it back); looking its name up refuses it at the call.
TEST_F(EndToEnd, CallWithoutAFunctionNameIsRefusedWhereItIsLookedUp) {
  auto out = extract("SELECT (1, 2) AS p");
  EXPECT_EQ(features(out), "P:POTENTIAL_MACRO_OR_UDF");
  try {
    load_functions_of_local_features(*out.local_features);
    FAIL() << "no error";
  } catch (const tarnwick::shared::UserException &e) {
    EXPECT_EQ(e.code(), "FUNCTION-NAME-EMPTY");
    EXPECT_EQ(e.message(), "A call needs a function name.");
    EXPECT_EQ(tarnwick::shared::py_repr(e.location()), "[Location(line=1, column=7), Location(line=1, column=12)]");
  }
  EXPECT_THROW(load_functions_in_local_function_registry({std::string()}, *out.local_features),
               tarnwick::shared::UserException);
}

// The name an unnamed value gets depends on where it stands, so a text that
// writes that very name refers to nothing: the value takes a longer name,
// and the written reference stays the user's own (any layout of the text
// keeps its meaning).
TEST_F(EndToEnd, AWrittenNameIsNeverGivenToAnUnnamedValue) {
  const std::string probe = features(extract("SELECT A := (1 + 2) * 3, B := ZZZZZZZZZZZZZZZZZZZZZZ"));
  const std::smatch m = [&probe] {
    std::smatch found;
    std::regex_search(probe, found, std::regex("UNNAMED_FEATURE_\\w{6}(?=:ADD)"));
    return found;
  }();
  ASSERT_FALSE(m.empty()) << probe;
  const std::string generated = m.str();
  ASSERT_EQ(generated.size(), std::string("ZZZZZZZZZZZZZZZZZZZZZZ").size());
  const auto out = extract("SELECT A := (1 + 2) * 3, B := " + generated);
  const std::string names = features(out);
  EXPECT_EQ(names.find(generated + ":"), std::string::npos) << names;
  const auto b = out.local_features->get("B");
  ASSERT_TRUE(b);
  EXPECT_EQ(tarnwick::shared::py_str(b->param("feature")->get_value()), generated) << b->repr();
}

// A bare name spelt like a named constant reads the feature the request
// defines under it, among many other names; a constant it does not define
// stays the constant's call.
TEST_F(EndToEnd, ADefinedFeatureWinsOverTheConstantOfItsName) {
  std::string text = "SELECT ";
  for (int i = 0; i < 40; ++i) text += "F" + std::to_string(i) + " := " + std::to_string(i) + ", ";
  text += "PI := 3.5, X := PI + E";
  auto out = extract(text);
  const auto x = out.local_features->get("X");
  ASSERT_TRUE(x);
  ASSERT_EQ(x->params.size(), 2u);
  EXPECT_EQ(x->params.begin()->second->get_value_identifier(), "PI");
  const std::string &e = (x->params.begin() + 1)->second->get_value_identifier();
  ASSERT_TRUE(out.local_features->get(e)) << e;
  EXPECT_EQ(out.local_features->get(e)->function, "E");
  EXPECT_EQ(out.local_features->get("PI")->function, "VALUE");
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

// The calls of one statement hold its properties as one map: a feature
// that makes its properties its own leaves the other features' and the
// extracted values' as they were.
TEST_F(EndToEnd, FeaturesOfAStatementShareItsPropertiesUntilOneChangesThem) {
  auto out = extract("USE tw.s; CREATE FEATURES AS SELECT tt_e2e_twice(a) AS t1, tt_e2e_twice(b) AS t2");
  auto t1 = out.local_features->get("T1"), t2 = out.local_features->get("T2");
  ASSERT_TRUE(t1 && t2);
  ASSERT_TRUE(t1->properties.as_map().contains("namespace_used")) << t1->repr();
  tarnwick::datamodel::own_map(t1->properties).set("changed", Value(true));
  EXPECT_FALSE(t2->properties.as_map().contains("changed"));
  for (const Value &v : out.antlr_features.as_list()) {
    const Value *props = v.as_map().find("properties");
    EXPECT_TRUE(props && !props->as_map().contains("changed")) << tarnwick::shared::py_repr(v);
  }
  EXPECT_TRUE(t1->properties.as_map().contains("changed"));
}
