// The inference context: `r` and its four refusals, located user errors,
// the non-zero check, the source functions and the placeholder.
#include "inference_fixtures.h"

namespace tw_inference {
namespace {

// Exercises the inference context of a single feature: how r accepts or refuses a type, where a
// user error is located, when require_param_nonzero refuses, and the source function table and
// placeholder next to it. The tests that need a context first declare their functions in a Decls
// kept for the whole test, then build a typed set using them and take the context from that set.
// Calls that may fail run inside raised, whose result carries kind, code, message and line; an
// empty code is read as no error.
class Context : public InferenceTest {};

TEST_F(Context, RChecksTheModeFirstThenTheType) {
  Decls d{decl("STATIC_F", {}, {}, InferenceModeEnum::STATIC), decl("DYN_F", {}, {}, InferenceModeEnum::DYNAMIC),
          decl("EXTERNAL_HTTP")};
  auto set = typed_set({tw_test::feature("s", "STATIC_F"), tw_test::feature("f1", "DYN_F"),
                        tw_test::feature("h", "EXTERNAL_HTTP")});
  const std::string conflict =
      "Function STATIC_F has inference_mode=STATIC but is returning a dynamically computed type. Either change "
      "inference_mode to DYNAMIC/PARTIAL, or remove the custom inference block.";

  struct Case {
    const char *feature;
    dm::TypePtr type;
    const char *code;
    std::string message;
  };
  // The null type appears under both modes: for the STATIC function it still gives the mode
  // conflict, which shows that the mode is checked before the type.
  const std::vector<Case> cases = {
      {"s", ty("BIGINT"), "FUNCTION-INFERENCE-MODE-CONFLICT", conflict},
      {"s", nullptr, "FUNCTION-INFERENCE-MODE-CONFLICT", conflict},
      {"f1", std::make_shared<dm::UnknownType>(), "OUTPUT-TYPE-UNKNOWN",
       "output_type should not be unknown at this stage for self.feature_name='f1'"},
      {"f1", nullptr, "OUTPUT-TYPE-NOT-TYPE", "output_type should be a Type, not output_type=None"},
  };
  for (const auto &c : cases) {
    auto ctx = context_for(c.feature, *set);
    Raised r = raised([&] { ctx.r(c.type); });
    EXPECT_EQ(r.kind, "ApplicationException") << c.code;
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.message, c.message);
    // These refusals carry no line, unlike the user errors tested below.
    EXPECT_FALSE(r.line.has_value());
  }

  // A function that names no mode may be typed by a rule; the type comes
  // back as the very object given.
  auto ctx = context_for("h", *set);
  dm::TypePtr json = ty("JSON");
  inf::RuleResult out = ctx.r(json);
  EXPECT_EQ(out.first.get(), json.get());
  // The signature of a type given by a rule is the function name, "custom" and the type's text,
  // joined by dots.
  EXPECT_EQ(out.second, "EXTERNAL_HTTP.custom.JSON");
}

TEST_F(Context, RReportsATypeWithoutCorvexText) {
  // DYNAMIC gets past the mode check and the type is a known one, so the failure can only come
  // from writing the type out.
  Decls d{decl("DYN_F", {}, {}, InferenceModeEnum::DYNAMIC)};
  auto set = typed_set({tw_test::feature("f1", "DYN_F")});
  auto ctx = context_for("f1", *set);
  // A type nested beyond what the type writer accepts.
  dm::TypePtr deep = ty("BIGINT");
  // Each pass wraps the type once more, leaving BIGINT under 300 arrays.
  for (int i = 0; i < 300; ++i) deep = dm::array_of(deep);
  Raised r = raised([&] { ctx.r(deep); });
  EXPECT_EQ(r.code, "TYPE-SERIALIZATION-ERROR");
  // Only the start of the message and the feature's name are pinned, not the type's text or the
  // cause.
  EXPECT_TRUE(r.message.starts_with("Error serializing type ")) << r.message;
  EXPECT_NE(r.message.find(" for feature f1: "), std::string::npos) << r.message;
}

TEST_F(Context, UserErrorsAreLocatedAtTheParameterOrTheFeature) {
  Decls d{decl("SLICE", {"base", "start", "length"})};
  auto set = typed_set({placed(tw_test::feature("f", "SLICE", {{"base", id("x")}, {"start", lit(1)}}), 3,
                               {{"start", 7}})});
  auto ctx = context_for("f", *set);
  // No parameter name and an empty one are treated alike: both point at the feature.
  for (const std::optional<std::string> &param : {std::optional<std::string>(), std::optional<std::string>("")}) {
    Raised r = raised([&] { ctx.raise_user_exception("SOME-CODE", "some message", param); });
    EXPECT_EQ(r.kind, "UserException");
    EXPECT_EQ(r.code, "SOME-CODE");
    EXPECT_EQ(r.message, "some message");
    EXPECT_EQ(r.line, 3);
    EXPECT_EQ(r.feature_name, "f");
  }
  EXPECT_EQ(raised([&] { ctx.raise_user_exception("SOME-CODE", "m", "start"); }).line, 7);
  // A parameter without a place of its own falls back to the feature's.
  EXPECT_EQ(raised([&] { ctx.raise_user_exception("SOME-CODE", "m", "base"); }).line, 3);
}

TEST_F(Context, RequireParamNonzeroRefusesOnlyAnIntegerZero) {
  Decls d{decl("SLICE", {"base", "start", "length"})};
  // Holds an integer 0 but is typed DECIMAL(10, 2), so the case shows that the type counts and not
  // just the value.
  auto decimal_zero = dm::Expression::Literal(sh::Value(int64_t{0}), dm::ScalarType::decimal(10, 2));
  auto double_zero = dm::Expression::Literal(sh::Value(0.0), D::DOUBLE);
  auto typed_empty = std::make_shared<dm::EmptyExpr>(ty("BIGINT"));
  struct Case {
    dm::ExprPtr start;
    bool allow_empty;
    bool refused;
  };
  // Each row gives the start value, allow_empty and whether a refusal is expected. The typed empty
  // value passes with either flag; the untyped one is tried only with empties allowed.
  const std::vector<Case> cases = {
      {lit(0), false, true},       {lit(2), false, false},        {decimal_zero, false, false},
      {double_zero, false, false}, {typed_empty, true, false},    {typed_empty, false, false},
      {empty(), true, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // Feature and parameter get different lines, 2 and 9, so a refusal at 9 proves that it points
    // at the parameter.
    auto set = typed_set({placed(tw_test::feature("f", "SLICE", {{"start", cases[i].start}}), 2, {{"start", 9}})});
    auto ctx = context_for("f", *set);
    Raised r = raised([&] { ctx.require_param_nonzero("start", "SLICE-START-ZERO", cases[i].allow_empty); });
    EXPECT_EQ(!r.code.empty(), cases[i].refused) << "case " << i;
    if (cases[i].refused) {
      EXPECT_EQ(r.code, "SLICE-START-ZERO");
      // The message puts the parameter's name in upper case and takes the function from the
      // feature: "start" of SLICE gives START and SLICE().
      EXPECT_EQ(r.message, "START must be a non-zero integer in SLICE()");
      EXPECT_EQ(r.line, 9);
    }
  }
  // With "start" not given at all, the error has its own code rather than the "X" passed by the
  // caller.
  auto set = typed_set({tw_test::feature("f", "SLICE", {})});
  auto ctx = context_for("f", *set);
  EXPECT_EQ(raised([&] { ctx.require_param_nonzero("start", "X"); }).code, "PARAM-NOT-FOUND");
}

TEST_F(Context, SourceFunctionsAndThePlaceholder) {
  // Collected into a vector, so the comparison pins the order of the table as well as its
  // contents.
  std::vector<std::pair<std::string, std::string>> seen;
  for (const auto &[name, record] : inf::source_functions()) seen.emplace_back(name, record.output_type->str());
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"EXTERNAL_SQL_QUERY", "SQLSOURCE"},
                                                                     {"EXTERNAL_VIEW_QUERY", "VIEWSOURCE"},
                                                                     {"SOURCE_HTTP", "HTTPSOURCE"},
                                                                     {"SOURCE_REDIS", "REDISSOURCE"}}));
  EXPECT_EQ(*inf::source_functions().find("SOURCE_HTTP"),
            (inf::SourceFunction{"SOURCE_HTTP", dm::scalar("HTTPSOURCE")}));

  // The placeholder counts as not empty even when its label is the empty string, and it prints
  // just the label.
  for (const char *label : {"", "BIGINT"}) {
    inf::PlaceholderExpr p(label);
    EXPECT_FALSE(p.is_empty());
    EXPECT_EQ(p.str(), label);
  }
  // The language appears in the style of a Python enum's repr, with both its name and its quoted
  // value.
  EXPECT_EQ(inf::transform_not_implemented_message("TRANSFORM_C", LanguageEnum::BIGQUERY),
            "TRANSFORM_C is not implemented for ctx.language=<LanguageEnum.BIGQUERY: 'BIGQUERY'>");
}

}  // namespace
}  // namespace tw_inference
