// The checks run before a feature is typed, each through typing itself so
// that their order and their place before the rules are covered too.
#include "components/orchestrator/services.h"
#include "components/translator/inference/rules.h"
#include "components/translator/inference/typing.h"
#include "components/translator/inference/validations.h"
#include "datamodel/functions/lookups.h"
#include "inference_fixtures.h"

namespace tw_inference {
namespace {

using Answer = std::optional<inf::RuleResult>;
using sh::EvaluationModeEnum;

// The declarations the tables of the checks name, typed by one signature
// each so that a call that passes the checks gets a type.
class Validations : public InferenceTest {
 protected:
  // The declarations are registered once for the suite and stay until its teardown, so the tests
  // share them and must not change them.
  static void SetUpTestSuite() {
    // Modes pair with positions by index. For MODES, lit is LITERAL, arr is DYNAMIC_ARRAY and full
    // is DYNAMIC_FULL.
    auto with_modes = [](dm::FunctionDeclaration d, std::vector<EvaluationModeEnum> modes) {
      d.evaluation_mode = std::move(modes);
      return d;
    };
    auto in_category = [](dm::FunctionDeclaration d, sh::FunctionCategoryEnum c) {
      d.category = c;
      return d;
    };
    // A GUESS position accepts whatever argument it gets, so signature matching cannot refuse
    // these calls and an error has to come from a check. DYN is declared with BIGINT instead
    // because its test needs a mismatch.
    decls_ = new Decls{
        decl("GREATEST_FN", {"exprs"}, {{D::GUESS, D::BIGINT}}),
        decl("CONCAT_FN", {"exprs"}, {{D::GUESS, D::VARCHAR}}),
        decl("CAST", {"expr"}, {{D::GUESS, D::VARCHAR}}),
        decl("PLAIN", {"x"}, {{D::GUESS, D::BIGINT}}),
        decl("ROW_CONSTRUCTOR", {"values"}, {{D::GUESS, D::BIGINT}}),
        decl("CURRENT_TIMESTAMP", {}, {{D::TIMESTAMP}}),
        decl("RANDOM", {}, {{D::DOUBLE}}),
        decl("STRPOS", {"string", "substring", "instance"}, {{D::GUESS, D::GUESS, D::GUESS, D::BIGINT}}),
        decl("SPLIT", {"string", "delimiter", "limit"}, {{D::GUESS, D::GUESS, D::GUESS, D::ARRAYVARCHAR}}),
        decl("REGEX_EXTRACT_FIRST", {"string", "pattern", "group_num"}, {{D::GUESS, D::GUESS, D::GUESS, D::VARCHAR}}),
        decl("REGEX_EXTRACT_ALL", {"string", "pattern", "group_num"},
             {{D::GUESS, D::GUESS, D::GUESS, D::ARRAYVARCHAR}}),
        decl("REGEX_REPLACE_FIRST", {"string", "pattern", "replacement"},
             {{D::GUESS, D::GUESS, D::GUESS, D::VARCHAR}}),
        with_modes(decl("MODES", {"lit", "arr", "full"}, {{D::GUESS, D::GUESS, D::GUESS, D::BIGINT}}),
                   {EvaluationModeEnum::LITERAL, EvaluationModeEnum::DYNAMIC_ARRAY, EvaluationModeEnum::DYNAMIC_FULL}),
        in_category(decl("SUM", {"expr"}, {{D::GUESS, D::BIGINT}}), sh::FunctionCategoryEnum::GROUP_BY__NUMERIC),
        in_category(decl("LAG", {"expr"}, {{D::GUESS, D::BIGINT}}), sh::FunctionCategoryEnum::WINDOW_FUNCTION__OFFSET),
        decl("DYN", {"x"}, {{D::BIGINT, D::BIGINT}}, InferenceModeEnum::DYNAMIC),
    };
  }
  // Deleting the object runs the destructor of Decls, which takes the names out of the global
  // registry before other suites run.
  static void TearDownTestSuite() { delete decls_; }
  // The suite hooks are static and run outside any test object, so the declarations are held in a
  // static pointer.
  static Decls *decls_;
};
Decls *Validations::decls_ = nullptr;

// Only the error is kept and the inferred type is dropped. An empty code means that typing raised
// no coded error; an exception of another kind is not caught and fails the test.
Raised typing(const std::shared_ptr<dm::LocalFeatures> &set, const std::string &name = "f") {
  return raised([&] { inf::infer_feature_type_and_signature(name, *set); });
}

dm::FeaturePtr call(const std::string &function, std::vector<std::pair<std::string, dm::ExprPtr>> params) {
  return placed(tw_test::feature("f", function, std::move(params)), 1);
}

TEST_F(Validations, VariadicListsHoldOneType) {
  // The literal is built with an explicit DOUBLE type, so that the list below mixes BIGINT and
  // DOUBLE.
  auto dbl = dm::Expression::Literal(sh::Value(1.5), D::DOUBLE);
  auto greatest = typed_set({call("GREATEST_FN", {{"exprs", arr({lit(1), dbl})}})});
  Raised r = typing(greatest);
  EXPECT_EQ(r.code, "OPERATOR-SIGNATURE-UNKNOWN");
  EXPECT_EQ(r.message,
            "Unexpected parameter types in GREATEST(BIGINT, DOUBLE) when defining feature f. Expected: GREATEST(T, "
            "T...) where all parameters have the same type.");
  EXPECT_EQ(r.line, 1);

  // The list holds VARCHAR, BIGINT and DOUBLE, but the infix message names just the first two: one
  // differing pair is enough to show the problem.
  auto infix = call("CONCAT_FN", {{"exprs", arr({text("a"), lit(1), dbl})}});
  infix->stylistic_details = sh::Value(sh::ValueMap{{"concat_style", sh::Value("INFIX")}});
  EXPECT_EQ(typing(typed_set({infix})).message,
            "Unexpected parameter types in VARCHAR || BIGINT when defining feature f. Expected: VARCHAR || VARCHAR.");
  // Without the concat_style detail the same kind of mismatch is worded in function syntax.
  EXPECT_EQ(typing(typed_set({call("CONCAT_FN", {{"exprs", arr({text("a"), lit(1)})}})})).message,
            "Unexpected parameter types in CONCAT(VARCHAR, BIGINT) when defining feature f. Expected: CONCAT(VARCHAR, "
            "VARCHAR...).");

  // One type, no values, or a list made by a cast: accepted.
  auto cast = tw_test::feature("c", "CAST", {{"expr", arr({text("a"), lit(1)})}}, ty("VARCHAR"));
  // The third expression refers to a feature that is already typed VARCHAR. The mixed list sits
  // inside that feature's own definition and is not examined when f is checked.
  for (const auto &exprs : {arr({lit(1), lit(2)}), arr({}), id("c")})
    EXPECT_EQ(typing(typed_set({call("GREATEST_FN", {{"exprs", exprs}}), cast})).code, "") << exprs->str();
}

TEST_F(Validations, AnnotationsOnlyWhereTheFunctionLetsThemThrough) {
  // The second argument of the scalar type, USERS, is the annotation; the type itself is an
  // ordinary BIGINT.
  const auto users = tw_test::feature("u", "INPUT", {}, dm::scalar("BIGINT", "USERS"));
  // Only the check is under test: the constructor rule, which would read
  // the constructor's real parameters, stays out of the way (bound first so
  // that a later registration cannot put it back).
  tarnwick::orchestrator::register_engine_components();
  inf::ScopedInferenceRule no_constructors("_infer_constructors", nullptr);
  struct Case {
    const char *function;
    const char *param;
    bool refused;
  };
  // SUM and LAG were declared with an aggregate and a window category, while CAST and
  // ROW_CONSTRUCTOR carry none and are accepted all the same. PLAIN has no category either and is
  // refused.
  for (const Case &c : {Case{"PLAIN", "x", true}, Case{"CAST", "expr", false}, Case{"ROW_CONSTRUCTOR", "values", false},
                        Case{"SUM", "expr", false}, Case{"LAG", "expr", false}}) {
    Raised r = typing(typed_set({call(c.function, {{c.param, id("u")}}), users}));
    EXPECT_EQ(r.code, c.refused ? "ANNOTATIONS-NOT-SUPPORTED" : "") << c.function;
    if (c.refused) EXPECT_EQ(r.message, "When using PLAIN() for feature f, annotations are not supported");
  }
  // This is the same call with an input of the same type but no annotation, so the refusal above
  // comes from the annotation alone.
  EXPECT_EQ(typing(typed_set({call("PLAIN", {{"x", id("v")}}), input("v")})).code, "");
  // A value that carries an annotated type of its own is refused as a name
  // is; an omitted argument carries none.
  const auto tagged = std::make_shared<dm::LiteralExpr>(sh::Value(int64_t{1}), dm::scalar("BIGINT", "USERS"));
  EXPECT_EQ(typing(typed_set({call("PLAIN", {{"x", tagged}})})).code, "ANNOTATIONS-NOT-SUPPORTED");
  EXPECT_EQ(typing(typed_set({call("PLAIN", {{"x", dm::Expression::Empty()}})})).code, "");
}

// What an input's declared type is written with is no dependency of the
// input, so may be untyped yet: the check leaves it to the type rule (which
// refuses it as no type, a user error), where reading its type failed as an
// engine fault. Any other parameter is still read.
TEST_F(Validations, AnInputsDeclaredTypeIsNotReadForAnnotations) {
  // The feature g is given no type, so reading its type is an error. That makes visible whether
  // the check looked at it.
  auto untyped = tw_test::feature("g", "PLAIN", {{"x", lit(1)}});
  auto set = typed_set({call("INPUT", {{"type", id("g")}}), untyped});
  // The check is called directly, so nothing else that typing does can raise an error first. The
  // context points into the set, which has to outlive it.
  inf::InferenceContext ctx = context_for("f", *set);
  EXPECT_EQ(raised([&] { inf::validate_annotations(ctx); }).code, "");
  auto other = typed_set({call("PLAIN", {{"x", id("g")}}), untyped});
  inf::InferenceContext plain = context_for("f", *other);
  // The parameter is again a reference to g, but on PLAIN it is read, and the missing type
  // surfaces.
  EXPECT_EQ(raised([&] { inf::validate_annotations(plain); }).code, "OUTPUT-TYPE-NOT-TYPE");
}

// Two conditions have to hold together: the outer scope is "default", and a scope for constant
// evaluation is nested in it. The blocks below vary one of them at a time.
TEST_F(Validations, ImpureFunctionsOnlyWhileConstantsAreEvaluated) {
  const std::string message =
      "RANDOM() is supported only for constants evaluation. Wrap your function with @echo() or @literal().";
  auto set = typed_set({call("RANDOM", {})});
  // No reference scope has been opened by the test at this point, and the function is refused.
  EXPECT_EQ(typing(set).message, message);
  {
    sh::ReferenceScope outer("default");
    EXPECT_EQ(typing(set).code, "FUNCTION-NOT-SUPPORTED");
    // The nested scope opens after the first check in the same block, so the same set is refused
    // and then accepted with nothing else changed.
    sh::ReferenceScope nested("eval_const_rewrite");
    EXPECT_EQ(typing(set).code, "");
  }
  {
    sh::ReferenceScope outer("default");
    sh::ReferenceScope nested("meta_evaluation");
    // The second nested scope name that is accepted is tried with the other impure function.
    EXPECT_EQ(typing(typed_set({call("CURRENT_TIMESTAMP", {})})).code, "");
  }
  {
    // The nested scope is the one accepted above, but the outer one is not "default", so the
    // function is refused again.
    sh::ReferenceScope outer("other");
    sh::ReferenceScope nested("eval_const_rewrite");
    EXPECT_EQ(typing(set).code, "FUNCTION-NOT-SUPPORTED");
  }
}

TEST_F(Validations, DialectOnlyArgumentsThroughTheArgumentTable) {
  struct Case {
    const char *function;
    const char *param;
    dm::ExprPtr argument;
    LanguageEnum language;
    const char *code;  // "" when accepted
    const char *message;
  };
  // Refusal depends on the language and on the argument. An omitted instance passes on DUCKDB
  // where 2 does not. Group 0 passes on BIGQUERY where 1 does not, since group 0 is the whole
  // match. A replacement given by reference is refused on TRINO and accepted on DUCKDB.
  const std::vector<Case> cases = {
      {"STRPOS", "instance", lit(2), LanguageEnum::TRINO, "", ""},
      {"STRPOS", "instance", lit(2), LanguageEnum::DUCKDB, "STRPOS-INSTANCE-NOT-SUPPORTED",
       "STRPOS() instance parameter is not supported for LanguageEnum.DUCKDB"},
      {"STRPOS", "instance", empty(), LanguageEnum::DUCKDB, "", ""},
      {"SPLIT", "limit", lit(2), LanguageEnum::BIGQUERY, "SPLIT-LIMIT-NOT-SUPPORTED",
       "SPLIT() limit parameter is not supported for LanguageEnum.BIGQUERY"},
      {"SPLIT", "limit", lit(2), LanguageEnum::TRINO, "", ""},
      {"REGEX_EXTRACT_FIRST", "group_num", lit(1), LanguageEnum::BIGQUERY, "REGEX-GROUP-NOT-SUPPORTED",
       "REGEX_EXTRACT_FIRST() group_num parameter is not supported for LanguageEnum.BIGQUERY"},
      {"REGEX_EXTRACT_FIRST", "group_num", lit(0), LanguageEnum::BIGQUERY, "", ""},
      {"REGEX_EXTRACT_ALL", "group_num", lit(1), LanguageEnum::DUCKDB, "", ""},
      {"REGEX_EXTRACT_ALL", "group_num", lit(1), LanguageEnum::BIGQUERY, "REGEX-GROUP-NOT-SUPPORTED",
       "REGEX_EXTRACT_ALL() group_num parameter is not supported for LanguageEnum.BIGQUERY"},
      {"REGEX_REPLACE_FIRST", "replacement", id("r"), LanguageEnum::TRINO, "REGEX-REPLACEMENT-NOT-SUPPORTED",
       "REGEX_REPLACE_FIRST() replacement parameter is not supported for LanguageEnum.TRINO"},
      {"REGEX_REPLACE_FIRST", "replacement", id("r"), LanguageEnum::DUCKDB, "", ""},
  };
  for (const auto &c : cases) {
    // Every position given: the first two texts, the third the argument.
    std::vector<std::pair<std::string, dm::ExprPtr>> params;
    // Parameters are built from the registered positions, so they come in declared order. For
    // STRPOS this gives "abc" for string and substring, and the tested argument for instance.
    for (const auto &position : dm::get_function_positions(c.function))
      params.emplace_back(position, position == c.param ? c.argument : text("abc"));
    auto f = placed(tw_test::feature("f", c.function, std::move(params)), 1, {{c.param, 5}});
    // The input r is in the set for every case, though only the replacement cases refer to it.
    Raised r = typing(typed_set({f, input("r", "VARCHAR")}, c.language));
    EXPECT_EQ(r.code, c.code) << c.function << " " << sh::enum_name(c.language);
    // An empty string begins with its terminator, so this condition is false for the accepted
    // cases, which have no message to compare.
    if (*c.code) {
      EXPECT_EQ(r.message, c.message);
      EXPECT_EQ(r.line, 5) << "located at the parameter";
      EXPECT_EQ(r.feature_name, "f");
    }
  }
}

TEST_F(Validations, EvaluationModes) {
  struct Case {
    dm::ExprPtr lit_arg;
    dm::ExprPtr arr_arg;
    const char *code;
    const char *message;
  };
  // Omitted arguments satisfy both the literal and the array mode. A reference is not a literal
  // even when it names a plain input, and a single literal is not an array.
  const std::vector<Case> cases = {
      {lit(1), arr({}), "", ""},
      {empty(), empty(), "", ""},
      {id("x"), arr({}), "EVALUATION-MODE-NOT-LITERAL", "MODES() parameter 'lit' must be a literal, not x"},
      {lit(1), lit(2), "EVALUATION-MODE-NOT-DYNAMIC-ARRAY", "MODES() parameter 'arr' must be shaped as a static array."},
  };
  for (const auto &c : cases) {
    // The full parameter gets the reference x in each case, so the accepted cases also show that
    // DYNAMIC_FULL takes what LITERAL refuses.
    auto f = call("MODES", {{"lit", c.lit_arg}, {"arr", c.arr_arg}, {"full", id("x")}});
    Raised r = typing(typed_set({f, input("x")}));
    EXPECT_EQ(r.code, c.code) << c.message;
    if (*c.code) EXPECT_EQ(r.message, c.message);
  }
}

TEST_F(Validations, DynamicFunctionsAreCheckedAgainstTheirSignaturesBeforeTheirRule) {
  // The rule would claim DYN for whatever argument type it is given, so an error can only come
  // from a check that runs before it.
  inf::ScopedInferenceRule rule("_infer_bind", [](inf::InferenceContext &ctx) -> Answer {
    if (ctx.function != "DYN") return std::nullopt;
    return ctx.r(dm::scalar("JSON"));
  });
  auto ok = typed_set({call("DYN", {{"x", lit(1)}})});
  // The declared result is BIGINT, yet the answer is the rule's JSON: for a DYNAMIC function the
  // signature limits the arguments and the rule decides the type.
  EXPECT_EQ(inf::infer_feature_type_and_signature("f", *ok)->second, "DYN.custom.JSON");
  auto bad = typed_set({placed(tw_test::feature("f", "DYN", {{"x", text("a")}}), 1, {{"x", 3}})});
  Raised r = typing(bad);
  EXPECT_EQ(r.code, "FUNCTION-SIGNATURE-UNKNOWN");
  EXPECT_EQ(r.line, 3);
  EXPECT_EQ(r.message,
            "Unexpected parameter types in DYN(VARCHAR) when defining feature f. Expected: DYN(BIGINT) -> BIGINT.");
}

}  // namespace
}  // namespace tw_inference
