// Typing one feature: known types left alone, the placeholder aggregate,
// the rule chain and its order, the inference modes, and the declared
// signatures with their errors.
#include "components/translator/inference/rules.h"
#include "components/translator/inference/typing.h"
#include "inference_fixtures.h"

namespace tw_inference {
namespace {

using inf::RuleResult;
using inf::ScopedInferenceRule;
using Answer = std::optional<RuleResult>;

class Typing : public InferenceTest {};

// Nullopt means that there was nothing to infer; failures are raised. The result is not stored in
// the set: a later test types the same feature twice, with different rules bound, and gets two
// answers.
std::optional<RuleResult> type_of(const std::string &name, dm::LocalFeatures &set) {
  return inf::infer_feature_type_and_signature(name, set);
}

// This runs without the fixture, so a row may already hold a rule. The test compares with the rule
// found at the start instead of expecting an empty row.
TEST(RuleChain, ThirtyRowsInTheirOrder) {
  // The order is part of the behaviour, because the first row that claims a feature decides its
  // type. Moving a row can change the types of functions that two rules recognise.
  const std::vector<std::string_view> expected = {
      "_infer_source_functions",       "_infer_external_sql_view", "_infer_external_columns",
      "_infer_source_jdbc",            "_infer_external_http",     "_infer_external_extract_input",
      "_infer_eval_const",             "_infer_simple_functions",  "_infer_case_when",
      "_infer_if",                     "_infer_cast",              "_infer_comparison",
      "_infer_index_functions",        "_infer_unwrap_flatten",    "_infer_merge_functions",
      "_infer_carry",                  "_infer_scd",               "_infer_extract",
      "_infer_extend",                 "_infer_potential_macro_or_udf", "_infer_transforms",
      "_infer_aggregate_and_window",   "_infer_related",           "_infer_external_with_bindings",
      "_infer_constructors",           "_infer_zip",               "_infer_array_misc",
      "_infer_to_base",                "_infer_bind",              "_infer_arithmetic"};
  EXPECT_EQ(inf::inference_handler_names(), expected);
  // Rows are fixed: a rule can be bound to an existing name, but an unknown name raises an error
  // and adds no row.
  EXPECT_EQ(raised([] { inf::register_inference_rule("_infer_nothing", nullptr); }).code, "INFERENCE-RULE-UNKNOWN");
  const inf::InferenceRule before = inf::inference_rule("_infer_zip");
  {
    // The rule is bound for this block, and leaving it must put back exactly what the row held
    // before.
    ScopedInferenceRule bound("_infer_zip", [](inf::InferenceContext &) -> Answer { return std::nullopt; });
    EXPECT_NE(inf::inference_rule("_infer_zip"), nullptr);
    EXPECT_NE(inf::inference_rule("_infer_zip"), before);
  }
  EXPECT_EQ(inf::inference_rule("_infer_zip"), before);
}

TEST_F(Typing, KnownTypesAreNeverRecomputedNorChecked) {
  // RANDOM would be refused outside constant evaluation.
  Decls d{decl("RANDOM")};
  // The type is given when the feature is built, and that is what makes typing return early.
  auto set = typed_set({tw_test::feature("r", "RANDOM", {}, ty("DOUBLE"))});
  EXPECT_EQ(type_of("r", *set), std::nullopt);
}

TEST_F(Typing, FakeAggregationMetricIsBigintWithoutChecks) {
  // The empty signature list means that the BIGINT below cannot come from a declaration.
  Decls d{decl("AGG_SUM", {"expr"}, {})};
  // Its argument would fail every signature: none is tried.
  auto set = typed_set({tw_test::feature("FAKE_AGGREGATION_METRIC", "AGG_SUM", {{"expr", text("x")}})});
  Answer out = type_of("FAKE_AGGREGATION_METRIC", *set);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->first->str(), "BIGINT");
  // The word "custom" takes the place of the argument types when the result does not come from a
  // declared signature.
  EXPECT_EQ(out->second, "AGG_SUM.custom.BIGINT");
}

// The fixture has emptied the chain, so these results come from the signatures alone. F is STATIC
// and the others name no mode; both kinds may be typed this way.
TEST_F(Typing, DeclaredSignaturesTypeWhatNoRuleClaims) {
  Decls d{decl("F", {"x", "y"}, {{D::BIGINT, D::VARCHAR, D::DOUBLE}}, InferenceModeEnum::STATIC),
          decl("ARR", {"x"}, {{D::BIGINT, D::ARRAYBIGINT}}), decl("UNTYPED", {"x"}, {{D::BIGINT, D::BIGINT}})};
  auto set = typed_set({tw_test::feature("f", "F", {{"x", lit(1)}, {"y", text("a")}}),
                        tw_test::feature("a", "ARR", {{"x", lit(1)}}),
                        // A feature with no type at all reads as unknown.
                        tw_test::feature("u", "UNTYPED", {{"x", lit(1)}}, nullptr),
                        tw_test::feature("k", "UNTYPED", {{"x", lit(1)}}, std::make_shared<dm::UnknownType>())});
  Answer f = type_of("f", *set);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->first->str(), "DOUBLE");
  EXPECT_EQ(f->second, "F.BIGINT.VARCHAR.DOUBLE");
  // The enumeration value ARRAYBIGINT becomes a nested type, an array with BIGINT elements.
  EXPECT_EQ(type_of("a", *set)->first->str(), "ARRAY<BIGINT>");
  EXPECT_EQ(type_of("u", *set)->second, "UNTYPED.BIGINT.BIGINT");
  EXPECT_EQ(type_of("k", *set)->second, "UNTYPED.BIGINT.BIGINT");
}

// The argument matches in both calls, and the matched signature is quoted in the error. What fails
// is the result: a bare ROW does not name its fields and a bare ARRAY does not name its element
// type, so neither is a complete type.
TEST_F(Typing, AmbiguousDeclaredOutputsNeedARule) {
  Decls d{decl("ROWISH", {"x"}, {{D::BIGINT, D::ROW}}), decl("ARRAYISH", {"x"}, {{D::BIGINT, D::ARRAY}})};
  auto set = typed_set({tw_test::feature("r", "ROWISH", {{"x", lit(1)}}),
                        tw_test::feature("a", "ARRAYISH", {{"x", lit(1)}})});
  Raised row = raised([&] { type_of("r", *set); });
  EXPECT_EQ(row.kind, "ApplicationException");
  EXPECT_EQ(row.code, "OUTPUT-TYPE-AUTO-INFERRED-AMBIGUOUS");
  // The start and the end of the message are checked separately, which leaves the printed form of
  // the type between them open.
  EXPECT_TRUE(row.message.starts_with("Output type output_type=")) << row.message;
  EXPECT_TRUE(row.message.ends_with(" with signature signature='ROWISH.BIGINT.ROW' needs dynamic inference!"))
      << row.message;
  Raised array = raised([&] { type_of("a", *set); });
  EXPECT_EQ(array.code, "OUTPUT-TYPE-AUTO-INFERRED-AMBIGUOUS-ARRAY");
  EXPECT_TRUE(array.message.ends_with(" with signature signature='ARRAYISH.BIGINT.ARRAY' needs dynamic inference!"))
      << array.message;
}

TEST_F(Typing, SignatureMismatchIsLocatedOnTheFirstMismatchingParameter) {
  Decls d{decl("F", {"x", "y"}, {{D::BIGINT, D::BIGINT, D::BIGINT}, {D::DOUBLE, D::DOUBLE, D::DOUBLE}})};
  // The places are all different, so the reported line tells which one was used. In f1 the feature
  // starts at 2 and y at 4. In f3 the feature starts at 8 and x at 9.
  auto set = typed_set({placed(tw_test::feature("f1", "F", {{"x", lit(1)}, {"y", text("a")}}), 2, {{"y", 4}}),
                        placed(tw_test::feature("f2", "F", {{"x", lit(1)}, {"y", text("a")}}), 6),
                        placed(tw_test::feature("f3", "F", {{"x", text("a")}, {"y", lit(1)}}), 8, {{"x", 9}})});
  Raised r = raised([&] { type_of("f1", *set); });
  EXPECT_EQ(r.kind, "UserException");
  EXPECT_EQ(r.code, "FUNCTION-SIGNATURE-UNKNOWN");
  EXPECT_EQ(r.message,
            "Unexpected parameter types in F(BIGINT, VARCHAR) when defining feature f1. Expected: F(BIGINT, BIGINT) -> "
            "BIGINT or F(DOUBLE, DOUBLE) -> DOUBLE.");
  EXPECT_EQ(r.line, 4);
  EXPECT_EQ(r.feature_name, "f1");
  EXPECT_EQ(raised([&] { type_of("f3", *set); }).line, 9);
  // A parameter without a place of its own: the feature's place.
  EXPECT_EQ(raised([&] { type_of("f2", *set); }).line, 6);
}

// Rules that claim RULED (and the names they were offered).
Answer claims_ruled_as_varchar(inf::InferenceContext &ctx) {
  // Returning nullopt passes the feature on to the next row.
  if (ctx.function != "RULED") return std::nullopt;
  return ctx.r(dm::scalar("VARCHAR"));
}
Answer claims_ruled_as_date(inf::InferenceContext &ctx) {
  // This rule claims the same function as the one above but answers with another type, so the
  // resulting signature shows which of the two ran.
  if (ctx.function != "RULED") return std::nullopt;
  return ctx.r(dm::scalar("DATE"));
}

TEST_F(Typing, TheEarlierRuleWinsAndModesDecideWhatMayBeClaimed) {
  Decls d{decl("RULED", {"x"}, {{D::BIGINT, D::BIGINT}}),
          decl("RULED_STATIC", {"x"}, {{D::BIGINT, D::BIGINT}}, InferenceModeEnum::STATIC),
          decl("DYN", {"x"}, {{D::BIGINT, D::BIGINT}}, InferenceModeEnum::DYNAMIC)};
  // All three arguments are BIGINT literals and match the declared signatures, so the different
  // outcomes below come from the modes and the rules, not from the arguments.
  auto set = typed_set({tw_test::feature("r", "RULED", {{"x", lit(1)}}),
                        tw_test::feature("s", "RULED_STATIC", {{"x", lit(1)}}),
                        tw_test::feature("dyn", "DYN", {{"x", lit(1)}})});
  // Unclaimed, a function declared with no mode falls back to signatures.
  EXPECT_EQ(type_of("r", *set)->second, "RULED.BIGINT.BIGINT");

  // The later row is bound first on purpose: _infer_arithmetic is the thirtieth row and
  // _infer_cast the eleventh. VARCHAR wins, so the place in the chain counts and not the order of
  // binding.
  ScopedInferenceRule late("_infer_arithmetic", &claims_ruled_as_date);
  ScopedInferenceRule early("_infer_cast", &claims_ruled_as_varchar);
  EXPECT_EQ(type_of("r", *set)->second, "RULED.custom.VARCHAR");

  // A rule claiming a STATIC function is a conflict.
  ScopedInferenceRule statics("_infer_if", [](inf::InferenceContext &ctx) -> Answer {
    if (ctx.function != "RULED_STATIC") return std::nullopt;
    // The rule answers BIGINT, the very type the signature declares. Agreement does not help: the
    // claim itself is the conflict.
    return ctx.r(dm::scalar("BIGINT"));
  });
  EXPECT_EQ(raised([&] { type_of("s", *set); }).code, "FUNCTION-INFERENCE-MODE-CONFLICT");

  // A DYNAMIC function nobody claims fails, though its signature matches.
  Raised fall = raised([&] { type_of("dyn", *set); });
  // An unclaimed DYNAMIC function is reported as an ApplicationException, whereas a call with
  // wrong argument types raises a UserException.
  EXPECT_EQ(fall.kind, "ApplicationException");
  EXPECT_EQ(fall.code, "FUNCTION-INFERENCE-MODE-DYNAMIC-FALLTHROUGH");
  EXPECT_EQ(fall.message,
            "Function DYN has inference_mode=DYNAMIC but fell through to static signature matching. All input type "
            "combinations must be handled in the custom inference block in inference.");
}

TEST_F(Typing, FeatureLookupErrors) {
  Decls d{decl("F")};
  // The names are added as b, then a, and the error lists them in that order, so the list follows
  // insertion and is not sorted.
  auto set = typed_set({tw_test::feature("b", "F"), tw_test::feature("a", "F")});
  Raised missing = raised([&] { type_of("zz", *set); });
  EXPECT_EQ(missing.kind, "UserException");
  EXPECT_EQ(missing.code, "FEATURE-NOT-FOUND-INFER");
  EXPECT_EQ(missing.message, "Feature feature_name='zz' not found in available features ['b', 'a']");

  // The name is now present but holds no feature. That must be told apart from a missing name, and
  // it is reported as an application error, not a user error.
  set->set("hollow", nullptr);
  Raised hollow = raised([&] { type_of("hollow", *set); });
  EXPECT_EQ(hollow.kind, "ApplicationException");
  EXPECT_EQ(hollow.code, "FEATURE-TYPE-NOT-TYPE");
  EXPECT_EQ(hollow.message, "Feature feature_name='hollow' should have a Type, not feature_type=None");

  // The set is built directly, since typed_set would give it a language.
  auto no_language = tw_test::local_set({tw_test::feature("a", "F")});
  EXPECT_EQ(raised([&] { type_of("a", *no_language); }).code, "LANGUAGE-NOT-SET");
}

}  // namespace
}  // namespace tw_inference
