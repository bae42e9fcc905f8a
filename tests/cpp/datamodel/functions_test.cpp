// Function declarations: registration by name and alias, template lookup
// with the SQL fallback and the NOT_SUPPORTED refusal, lookups, signature
// generation, and the request-local registry's lifetime.
#include "datamodel/functions/lookups.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/context_vars.h"
#include "test_support.h"

using namespace tarnwick::datamodel;
using tarnwick::shared::DataTypeEnum;
using tarnwick::shared::FunctionCategoryEnum;
using tarnwick::shared::InferenceModeEnum;
using tarnwick::shared::LanguageEnum;
using D = DataTypeEnum;
using tarnwick::shared::Value;

namespace {

// Registered once for the whole program; names are unique to this file.
FunctionConfigPtr test_declaration() {
  // The static local runs the lambda once, however many tests call this helper. That matters
  // because a name already taken is refused. Tests that need TEST_PLUS call it first, so they do
  // not depend on the order in which tests run.
  static FunctionConfigPtr declared = [] {
    auto f = std::make_shared<FunctionConfig>();
    f->name = "TEST_PLUS";
    f->category = FunctionCategoryEnum::MATH__ARITHMETIC;
    f->aliases = std::vector<std::string>{"TEST_ADD"};
    f->positions = {"a", "b"};
    f->evaluation_mode = {tarnwick::shared::EvaluationModeEnum::DYNAMIC_FULL,
                          tarnwick::shared::EvaluationModeEnum::DYNAMIC_FULL};
    // The entries cover the distinct lookup results: SQL is the fallback text, BIGQUERY has its
    // own, DATAFUSION refuses, and DUCKDB states that there is no template. A language without an
    // entry, such as TRINO, gets the SQL text.
    f->templates = {{LanguageEnum::SQL, TemplateEntry::Text("{{a}} + {{b}}")},
                    {LanguageEnum::BIGQUERY, TemplateEntry::Text("SAFE_ADD({{a}}, {{b}})")},
                    {LanguageEnum::DATAFUSION, NOT_SUPPORTED},
                    {LanguageEnum::DUCKDB, NO_TEMPLATE}};
    // Two choices, then one, then one, give two signatures: INT, BIGINT, BIGINT and BIGINT,
    // BIGINT, BIGINT.
    f->signatures = generate_signatures({{D::INT, D::BIGINT}, {D::BIGINT}, {D::BIGINT}});
    return register_function(f);
  }();
  return declared;
}

}  // namespace

TEST(FunctionRegistry, FoundByNameAndAliasInRegistrationOrder) {
  auto f = test_declaration();
  auto &global = get_global_function_registry();
  EXPECT_EQ(global.get_function("TEST_PLUS"), f);
  // Pointers are compared, so the alias must lead to the same declaration object, not to an equal
  // one.
  EXPECT_EQ(global.get_function("TEST_ADD"), f);
  EXPECT_TRUE(get_function_registry().is_function_registered_or_alias("TEST_ADD"));
  EXPECT_EQ(get_function_registry().get_canonical_function_name("TEST_ADD"), "TEST_PLUS");
  EXPECT_EQ(global.get_function("NOPE"), nullptr);
  EXPECT_EQ(get_function_positions("TEST_ADD"), (std::vector<std::string>{"a", "b"}));
  // The declaration leaves its inference mode alone, so this is the default.
  EXPECT_EQ(get_function_inference_mode("TEST_PLUS"), InferenceModeEnum::UNSPECIFIED);
  EXPECT_TRUE(has_function_signatures("TEST_PLUS"));
  EXPECT_FALSE(is_aggregate_function("TEST_PLUS"));
  // An unknown name is simply not an aggregate, whereas get_function_config raises an error for
  // the same name.
  EXPECT_FALSE(is_aggregate_function("NOPE"));
  EXPECT_EQ(error_code_of([] { get_function_config("NOPE"); }), "FUNCTION-NOT-FOUND");

  auto dup = std::make_shared<FunctionConfig>();
  dup->name = "OTHER";
  // OTHER itself is free; the clash comes from its alias, which is the name of a registered
  // function. The refusal must leave OTHER unregistered as well.
  dup->aliases = std::vector<std::string>{"TEST_PLUS"};
  EXPECT_EQ(error_code_of([&] { register_function(dup); }), "FUNCTION-ALREADY-REGISTERED");
  EXPECT_EQ(global.get_function("OTHER"), nullptr);  // nothing half-registered

  // Designated initialisers have to follow the order in which the members are declared, and
  // members left out keep their defaults.
  auto agg = register_function({.name = "TEST_AGG_SUM",
                                 .category = FunctionCategoryEnum::GROUP_BY__NUMERIC,
                                 .templates = {{LanguageEnum::SQL, TemplateEntry::Text("SUM({{x}})")}},
                                 .positions = {"x"},
                                 .inference_mode = InferenceModeEnum::STATIC});
  EXPECT_EQ(agg->inference_mode, InferenceModeEnum::STATIC);
  auto op = register_operator({.name = "TEST_PLUS_OP", .display_name = "+", .linked_functions = std::vector<std::string>{"TEST_PLUS"}});
  EXPECT_EQ(global.operators().find("TEST_PLUS_OP")->get(), op.get());
  // The operator was registered just above, so a second one of that name is refused even though
  // its other members differ.
  EXPECT_EQ(error_code_of([] { register_operator({.name = "TEST_PLUS_OP"}); }), "OPERATOR-ALREADY-REGISTERED");
  EXPECT_TRUE(is_aggregate_function("TEST_AGG_SUM"));
  auto keys = global.get_all_functions().keys();
  // Gives a name's index among the keys. Only the relative order is checked, since the global
  // registry serves the whole program and may hold other functions.
  auto pos = [&](const std::string &n) { return std::find(keys.begin(), keys.end(), n) - keys.begin(); };
  EXPECT_LT(pos("TEST_PLUS"), pos("TEST_AGG_SUM"));
}

TEST(FunctionRegistry, TemplateLookupFallsBackToSqlAndRefusesNotSupported) {
  test_declaration();
  EXPECT_EQ(get_function_template_text("TEST_PLUS", LanguageEnum::BIGQUERY), "SAFE_ADD({{a}}, {{b}})");
  EXPECT_EQ(get_function_template_text("TEST_PLUS", LanguageEnum::TRINO), "{{a}} + {{b}}");
  EXPECT_EQ(get_function_template_text("TEST_PLUS", LanguageEnum::CORVEX), "{{a}} + {{b}}");
  // An explicit NO_TEMPLATE entry stops the fallback: the result is empty, neither the SQL text
  // nor an error.
  EXPECT_EQ(get_function_template_text("TEST_PLUS", LanguageEnum::DUCKDB), std::nullopt);
  EXPECT_EQ(error_code_of([] { get_function_template_text("TEST_PLUS", LanguageEnum::DATAFUSION); }), kFunctionNotSupportedCode);
  EXPECT_EQ(error_message_of([] { get_function_template_text("TEST_PLUS", LanguageEnum::DATAFUSION); }),
            "Function TEST_PLUS is not supported in DATAFUSION");
  auto trino = get_function_template_trino("TEST_ADD");
  ASSERT_TRUE(trino.has_value());
  // Values go into the text as they are: the string x appears without quotes, giving "1 + x".
  EXPECT_EQ(trino->render({{"a", Value(1)}, {"b", Value("x")}}), "1 + x");
  EXPECT_FALSE(get_function_template_duckdb("TEST_PLUS").has_value());
  EXPECT_EQ(error_code_of([] { get_function_template_datafusion("TEST_PLUS"); }), kFunctionNotSupportedCode);
}

TEST(FunctionRegistry, GenerateSignatures) {
  // Two by two by one choices make four signatures. The later lists vary fastest: the first two
  // results share INT and differ in the second place, and BIGINT comes first in the last two.
  auto all = generate_signatures({{D::INT, D::BIGINT}, {D::VARCHAR, D::DATE}, {D::BOOLEAN}});
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], (Signature{D::INT, D::VARCHAR, D::BOOLEAN}));
  EXPECT_EQ(all[1], (Signature{D::INT, D::DATE, D::BOOLEAN}));
  EXPECT_EQ(all[3], (Signature{D::BIGINT, D::DATE, D::BOOLEAN}));
  // The filter sees each combination and keeps those it returns true for. Of the four here, INT
  // with BIGINT and BIGINT with INT are dropped.
  auto same = generate_signatures({{D::INT, D::BIGINT}, {D::INT, D::BIGINT}, {D::BOOLEAN}},
                                  [](const std::vector<D> &p, D) { return p[0] == p[1]; });
  EXPECT_EQ(same, (std::vector<Signature>{{D::INT, D::INT, D::BOOLEAN}, {D::BIGINT, D::BIGINT, D::BOOLEAN}}));
  // One empty list leaves nothing to combine, so there are no signatures at all.
  EXPECT_TRUE(generate_signatures({{D::INT}, {}, {D::INT}}).empty());
  EXPECT_EQ(generate_signatures({{D::BIGINT}}), (std::vector<Signature>{{D::BIGINT}}));
}

// A stamp names one content of one registry: every add, replacement or
// removal takes a new one, and a registry made afresh (a new request's)
// never has the stamp of an earlier one.
TEST(FunctionRegistry, ChangeStampsNameOneContent) {
  auto &global = get_global_function_registry();
  auto declaration = [](const char *name) {
    auto f = std::make_shared<FunctionConfig>();
    f->name = name;
    f->positions = {"x"};
    return f;
  };
  // Stamps of the global and the local registry go into one list, so a stamp used by either may
  // not turn up later in the other.
  std::vector<uint64_t> seen{global.change_stamp(), get_local_function_registry().change_stamp()};
  auto fresh = [&](uint64_t stamp) {
    const bool is_new = std::find(seen.begin(), seen.end(), stamp) == seen.end();
    // The stamp is recorded whether or not it was new, so each later check runs against all the
    // stamps passed in before it.
    seen.push_back(stamp);
    return is_new;
  };
  global.add(declaration("TEST_STAMPED"));
  EXPECT_TRUE(fresh(global.change_stamp()));
  // Removal brings back the earlier set of functions but must still take a new stamp. It also
  // keeps the test's declaration out of the global registry afterwards.
  global.remove("TEST_STAMPED");
  EXPECT_TRUE(fresh(global.change_stamp()));
  auto &local = get_local_function_registry();
  local.add_function(declaration("MY_STAMPED"));
  EXPECT_TRUE(fresh(local.change_stamp()));
  local.add_function(declaration("MY_STAMPED"));  // replaced under its name
  EXPECT_TRUE(fresh(local.change_stamp()));
  // A lookup changes nothing, so the stamp has to stay the same; otherwise reading alone would
  // look like a change.
  const uint64_t unchanged = local.change_stamp();
  local.get_function("MY_STAMPED");
  EXPECT_EQ(local.change_stamp(), unchanged);
  tarnwick::shared::reset_context_vars();
  // The registry is fetched again because local was obtained before the reset and must not be
  // relied on after it.
  EXPECT_TRUE(fresh(get_local_function_registry().change_stamp()));
}

TEST(FunctionRegistry, RequestLocalFunctionsDisappearAfterReset) {
  test_declaration();
  // The configuration is given as JSON and has only an SQL template, so the TRINO lookup below
  // returns that text by fallback.
  get_local_function_registry().add_function_as_json(
      "MY_UDF", R"({"positions": ["x"], "templates": {"SQL": "{{x}} * 2"}, "signatures": [["BIGINT", "BIGINT"]]})");
  EXPECT_TRUE(get_function_registry().is_function_registered_or_alias("MY_UDF"));
  EXPECT_EQ(get_function_positions("MY_UDF"), std::vector<std::string>{"x"});
  EXPECT_EQ(get_function_template_text("MY_UDF", LanguageEnum::TRINO), "{{x}} * 2");
  EXPECT_FALSE(is_function_public(*get_function_config("MY_UDF")));
  EXPECT_TRUE(is_function_public(*get_function_config("TEST_PLUS")));
  // The function is visible through the combined registry but must not enter the global one, which
  // outlives the request.
  EXPECT_EQ(get_global_function_registry().get_function("MY_UDF"), nullptr);
  EXPECT_TRUE(get_function_registry().get_all_functions().contains("MY_UDF"));
  tarnwick::shared::reset_context_vars();
  EXPECT_FALSE(get_function_registry().is_function_registered_or_alias("MY_UDF"));
  // The reset drops only what was local to the request; the global declaration can still be found.
  EXPECT_TRUE(get_function_registry().is_function_registered_or_alias("TEST_PLUS"));

  // The inputs fail at different depths: text that is not JSON, JSON that is not an object,
  // positions that are not a list, an unknown language and an unknown type. All must end in the
  // same error code.
  for (const char *bad : {"not json", "[]", R"({"positions": "x"})", R"({"templates": {"KLINGON": "x"}})",
                          R"({"signatures": [["NOT_A_TYPE"]]})"})
    EXPECT_EQ(error_code_of([&] { get_local_function_registry().add_function_as_json("BAD", bad); }), "UDF-CONFIG-INVALID") << bad;
}
