// Macro and user-function calls, EXTEND and the transforms (with the SQL
// writer's operations replaced by fakes), RELATED and external bindings.
#include "components/orchestrator/services.h"
#include "composite_fixtures.h"
#include "shared/exceptions.h"

namespace tw_composite {
namespace {

dm::FeaturePtr call(const std::string &name, const std::string &callee, std::vector<std::string> args) {
  std::vector<std::pair<std::string, dm::ExprPtr>> params = {{"function", id(callee)}};
  for (size_t i = 0; i < args.size(); ++i) params.push_back({"position_" + std::to_string(i), id(args[i])});
  return placed(tw_test::feature(name, "POTENTIAL_MACRO_OR_UDF", params), 8);
}

TEST_F(CompositeTest, MacroCallsCompareArgumentsWithInputs) {
  // A call takes the type of the macro's `base`, so `m` and `m0` both give the DOUBLE of `body`.
  // `small` is there as an INT to show that it is not accepted where `i1` wants a BIGINT.
  auto set = typed_set({
      typed("i1", "BIGINT"),
      typed("i2", "VARCHAR"),
      typed("body", "DOUBLE"),
      tw_test::feature("m", "MACRO", {{"inputs", arr({id("i1"), id("i2")})}, {"base", id("body")}}),
      tw_test::feature("m0", "MACRO", {{"inputs", arr({})}, {"base", id("body")}}),
      tw_test::feature("u", "UDF", {}),
      typed("n", "BIGINT"),
      typed("small", "INT"),
      typed("s", "VARCHAR"),
  });
  struct Case {
    std::string label, callee;
    std::vector<std::string> args;
    std::string type, code, message;
  };
  // Arguments are compared by position with `inputs`: for `m`, `n` meets `i1` and `s` meets `i2`.
  // Swapping them breaks both pairs, yet only `i1` is reported. A missing argument is an error
  // while a third one is dropped, and the count message switches between "was" and "were" with the
  // number provided.
  const std::vector<Case> cases = {
      {"matching", "m", {"n", "s"}, "DOUBLE", "", ""},
      {"surplus ignored", "m", {"n", "s", "s"}, "DOUBLE", "", ""},
      {"no inputs", "m0", {}, "DOUBLE", "", ""},
      {"udf ignores its arguments", "u", {"s"}, "FEATURE", "", ""},
      {"no widening", "m", {"small", "s"}, "", "MACRO-INPUT-TYPE-MISMATCH",
       "Input i1 of macro m has type INT but expected BIGINT."},
      {"first mismatch named", "m", {"s", "n"}, "", "MACRO-INPUT-TYPE-MISMATCH",
       "Input i1 of macro m has type VARCHAR but expected BIGINT."},
      {"too few", "m", {"n"}, "", "INVALID-ARGUMENT-COUNT", "Function m() expects 2 arguments but 1 was provided"},
      {"none at all", "m", {}, "", "INVALID-ARGUMENT-COUNT", "Function m() expects 2 arguments but 0 were provided"},
  };
  for (const Case &c : cases) {
    // The call is stored again under the same name in each round, so the cases share one set of
    // macro definitions and differ only in this feature.
    set->set("c", call("c", c.callee, c.args));
    Outcome o = run(inf::infer_potential_macro_or_udf, "c", *set);
    // Type, code and message are compared in both directions: a refused call leaves the type
    // empty, and an accepted one leaves the error empty.
    EXPECT_EQ(o.type, c.type) << c.label;
    EXPECT_EQ(o.error.code, c.code) << c.label;
    EXPECT_EQ(o.error.message, c.message) << c.label;
    if (!c.code.empty()) {
      EXPECT_EQ(o.error.kind, "UserException") << c.label;
      EXPECT_EQ(o.error.line, 8) << c.label;
      EXPECT_EQ(o.error.feature_name, "c") << c.label;
    }
  }
  // The rule answers for calls to a macro, not for the MACRO feature that defines it.
  EXPECT_EQ(run(inf::infer_potential_macro_or_udf, "m", *set).type, "none");
}

// Wraps a typed feature inside an expression, so a parameter can carry fields that are not members
// of the feature set.
dm::ExprPtr field_literal(const std::string &name, const std::string &type) {
  return dm::Expression::LiteralFeature(typed(name, type));
}

TEST_F(CompositeTest, TransformLIsTypedLocallyInEveryLanguage) {
  for (LanguageEnum language : {LanguageEnum::DUCKDB, LanguageEnum::BIGQUERY, LanguageEnum::DATAFUSION}) {
    // The alias `why` is also the name of a field, with a type unlike that of `y`. The expected
    // DATE shows that an aliased selection is typed by the field its alias names, not by the
    // VARCHAR of `y`. The empty alias leaves `x` under its own name.
    auto set = typed_set(
        {typed("items", "ARRAY<ROW<v BIGINT>>"),
         tw_test::feature("t", "TRANSFORM_L",
                          {{"from", id("items")},
                           {"fields", arr({field_literal("x", "BIGINT"), field_literal("y", "VARCHAR"),
                                           field_literal("why", "DATE")})},
                           {"select", arr({text("x"), text("y")})},
                           {"select_alias", arr({empty(), text("why")})}})},
        language);
    Outcome o = run(inf::infer_transforms, "t", *set);
    EXPECT_EQ(o.type, "ARRAY<ROW<x BIGINT, why DATE>>") << sh::enum_name(language);
    EXPECT_EQ(o.names, "x,why");
  }
}

TEST_F(CompositeTest, WriterTypedTransformsAndExtend) {
  tarnwick::orchestrator::ServicesOverride over;
  std::vector<std::string> asked;
  // Kept for comparing addresses only; it is never dereferenced.
  const dm::LocalFeatures *seen = nullptr;
  auto fake = [&](const std::string &tag) {
    // `tag` is captured by value because it is a parameter of the outer lambda and would dangle
    // once that returns. The records are captured by reference so that the fakes write to the
    // test's own variables.
    return [&, tag](const std::string &name, const dm::LocalFeaturesPtr &set) {
      asked.push_back(tag + ":" + name);
      seen = set.get();
      // The tag becomes the field name, so the resulting type alone tells which operation
      // answered: "c" gives ARRAY<ROW<c BIGINT>>.
      return t("ARRAY<ROW<" + tag + " BIGINT>>");
    };
  };
  over->query_transform_c_return_output_type.bind(fake("c"));
  over->query_transform_u_return_output_type.bind(fake("u"));
  over->query_transform_a_return_output_type.bind(fake("a"));
  over->compute_extend_output_type.bind(fake("e"));

  struct Case {
    std::string function;
    LanguageEnum language;
    std::string type, message;
    // The default serves the rows that leave the code out. It is read only when a message is
    // expected, so it has no effect on the successful rows.
    std::string code = "TRANSFORM-NOT-IMPLEMENTED";
  };
  // The two refusals have different codes: one comes from the dialect's declaration, the other
  // from a transform that has no implementation for the language. Plain TRANSFORM is not claimed
  // by this rule at all.
  const std::vector<Case> cases = {
      {"TRANSFORM_C", LanguageEnum::DUCKDB, "ARRAY<ROW<c BIGINT>>", ""},
      {"TRANSFORM_A", LanguageEnum::TRINO, "ARRAY<ROW<a BIGINT>>", ""},
      {"TRANSFORM_U", LanguageEnum::BIGQUERY, "ARRAY<ROW<u BIGINT>>", ""},
      {"TRANSFORM_U", LanguageEnum::DATAFUSION, "ARRAY<ROW<u BIGINT>>", ""},
      // Refused as the dialect declares it.
      {"TRANSFORM_C", LanguageEnum::BIGQUERY, "", "Function TRANSFORM_C is not supported in BIGQUERY",
       "FUNCTION-NOT-SUPPORTED-IN-DIALECT"},
      {"TRANSFORM_A", LanguageEnum::DATAFUSION, "",
       "TRANSFORM_A is not implemented for ctx.language=<LanguageEnum.DATAFUSION: 'DATAFUSION'>"},
      {"TRANSFORM", LanguageEnum::DUCKDB, "none", ""},
  };
  for (const Case &c : cases) {
    // The language belongs to the set, so each case needs a set of its own.
    auto set = typed_set({placed(tw_test::feature("t", c.function, {}), 2)}, c.language);
    // Both records are cleared here; otherwise the checks on `asked` and `seen` below could be met
    // or broken by an earlier case.
    asked.clear();
    seen = nullptr;
    Outcome o = run(inf::infer_transforms, "t", *set);
    EXPECT_EQ(o.type, c.type) << c.function;
    EXPECT_EQ(o.error.message, c.message) << c.function;
    if (!c.message.empty()) {
      EXPECT_EQ(o.error.code, c.code);
      EXPECT_EQ(o.error.line, 2);
      // A refusal has to come before the writer is consulted.
      EXPECT_TRUE(asked.empty());
    } else if (c.type != "none") {
      EXPECT_EQ(asked.size(), 1u);
      // The set being typed itself, never a copy.
      EXPECT_EQ(seen, set.get());
    }
  }

  auto set = typed_set({tw_test::feature("ext", "EXTEND", {})});
  EXPECT_EQ(run(inf::infer_extend, "ext", *set).type, "ARRAY<ROW<e BIGINT>>");
  // This exact comparison relies on `asked` being empty after the loop. It is, because the last
  // case is the unclaimed TRANSFORM; with a writer-typed case at the end, its entry would still
  // stand before "e:ext".
  EXPECT_EQ(asked, std::vector<std::string>{"e:ext"});
  EXPECT_EQ(seen, set.get());

  // An operation nobody provides is an error, never skipped.
  over->compute_extend_output_type.clear();
  over->query_transform_u_return_output_type.clear();
  EXPECT_EQ(run(inf::infer_extend, "ext", *set).error.code, "COMPONENT-NOT-REGISTERED");
  set->set("t", tw_test::feature("t", "TRANSFORM_U", {}));
  Outcome missing = run(inf::infer_transforms, "t", *set);
  EXPECT_EQ(missing.error.code, "COMPONENT-NOT-REGISTERED");
  // The message has to name the absent component, so the code alone is not enough.
  EXPECT_NE(missing.error.message.find("SQL writer transforms"), std::string::npos) << missing.error.message;
}

TEST_F(CompositeTest, RelatedAndExternalWithBindings) {
  // The RELATED features differ only in what `add` refers to: a typed feature, a literal, and a
  // feature whose type is unknown. The first two pass their type on and the third is an error.
  auto set = typed_set({
      typed("s", "VARCHAR"),
      tw_test::feature("unknown", "INPUT", {}, std::make_shared<dm::UnknownType>()),
      tw_test::feature("r1", "RELATED", {{"add", id("s")}}),
      tw_test::feature("r2", "RELATED", {{"add", lit(1)}}),
      tw_test::feature("r3", "RELATED", {{"add", id("unknown")}}),
      tw_test::feature("ewb", "EXTERNAL_WITH_BINDINGS",
                       {{"catalog", arr({field_literal("fa", "BIGINT"), field_literal("fb", "DATE")})},
                        {"features", arr({id("fb"), id("fa"), id("s")})}}),
      tw_test::feature("ewb_missing", "EXTERNAL_WITH_BINDINGS",
                       {{"catalog", arr({field_literal("fa", "BIGINT")})}, {"features", arr({id("nowhere")})}}),
  });
  EXPECT_EQ(run(inf::infer_related, "r1", *set).type, "VARCHAR");
  EXPECT_EQ(run(inf::infer_related, "r2", *set).type, "BIGINT");
  EXPECT_EQ(run(inf::infer_related, "r3", *set).error.code, "OUTPUT-TYPE-UNKNOWN");
  EXPECT_EQ(run(inf::infer_related, "ewb", *set).type, "none");
  // In the order of `features`; a name beyond the catalog is looked up
  // beyond it only through the registry (the catalog set has no s).
  Outcome ewb = run(inf::infer_external_with_bindings, "ewb", *set);
  // `s` is a VARCHAR in the outer set, yet it is not found, because names are resolved against the
  // catalog's own set.
  EXPECT_EQ(ewb.error.code, "FEATURE-NOT-FOUND");
  // Changes the stored feature in place by dropping `s`, so the next run sees only names that the
  // catalog holds.
  set->get("ewb")->params.set("features", arr({id("fb"), id("fa")}));
  ewb = run(inf::infer_external_with_bindings, "ewb", *set);
  // The catalog lists `fa` first, so this order can only come from `features`.
  EXPECT_EQ(ewb.type, "ROW<fb DATE, fa BIGINT>");
  EXPECT_EQ(ewb.names, "fb,fa");
  EXPECT_EQ(run(inf::infer_external_with_bindings, "ewb_missing", *set).error.code, "FEATURE-NOT-FOUND");
}

}  // namespace
}  // namespace tw_composite
