// Signature matching and the type error messages built from it.
#include "components/translator/inference/messages.h"
#include "components/translator/inference/signatures.h"
#include "datamodel/functions/formatter_ref.h"
#include "inference_fixtures.h"

namespace tw_inference {
namespace {

using Names = std::vector<std::string>;
using Sigs = std::vector<dm::Signature>;
using inf::find_first_mismatching_param;
using inf::match_signature;

// The last type of a signature is its result and the types before it are its parameters, compared
// with the arguments from the left. The answer is the function name in upper case followed by the
// whole accepted signature, joined by dots. It shows the declared types, not the argument types: a
// BIGINT passed to a GUESS position gives F.GUESS.VARCHAR.
TEST(SignatureMatching, FirstAcceptingSignatureWins) {
  struct Case {
    const char *function;
    Names args;
    Sigs signatures;
    // Nullopt stands for a call that no signature accepts.
    std::optional<std::string> expected;
  };
  // With no arguments nothing is compared, so the first signature is taken. {D::DOUBLE} holds a
  // result and no parameter, which makes both BIGINT and DATE surplus. Acceptance has a direction:
  // a SQLSOURCE position takes a VARCHAR argument, but a VARCHAR position refuses a SQLSOURCE one.
  const std::vector<Case> cases = {
      {"F", {}, {{D::VARCHAR, D::VARCHAR, D::JSON}, {D::BIGINT}}, "F.VARCHAR.VARCHAR.JSON"},
      {"F", {"BIGINT", "DATE"}, {{D::DOUBLE}}, "F.DOUBLE"},
      {"F", {"BIGINT"}, {{D::GUESS, D::VARCHAR}, {D::BIGINT, D::BIGINT}}, "F.GUESS.VARCHAR"},
      {"F", {"VARCHAR"}, {{D::SQLSOURCE, D::SQLSOURCE}}, "F.SQLSOURCE.SQLSOURCE"},
      {"F", {"SQLSOURCE"}, {{D::VARCHAR, D::VARCHAR}}, std::nullopt},
      {"add", {"BIGINT", "BIGINT"}, {{D::BIGINT, D::BIGINT, D::BIGINT}}, "ADD.BIGINT.BIGINT.BIGINT"},
      // Surplus arguments and surplus signature positions take no part.
      {"F", {"BIGINT", "VARCHAR", "DATE"}, {{D::BIGINT, D::BIGINT}}, "F.BIGINT.BIGINT"},
      {"F", {"BIGINT"}, {{D::BIGINT, D::VARCHAR, D::BIGINT}}, "F.BIGINT.VARCHAR.BIGINT"},
      {"F", {"BIGINT", "VARCHAR"}, {{D::BIGINT, D::BIGINT, D::BIGINT}, {D::VARCHAR, D::VARCHAR, D::VARCHAR}},
       std::nullopt},
      {"F", {"BIGINT"}, {}, std::nullopt},
  };
  for (const auto &c : cases) EXPECT_EQ(match_signature(c.function, c.args, c.signatures), c.expected) << c.function;
  // The overload for enumeration values must apply the same acceptance as the one for type names:
  // VARCHAR still fits SQLSOURCE.
  EXPECT_EQ(match_signature("F", std::vector<D>{D::VARCHAR}, {{D::SQLSOURCE, D::BIGINT}}), "F.SQLSOURCE.BIGINT");
}

// A parameter is at fault when no signature accepts its type at its position, whatever the other
// positions of that signature say. A call can therefore match no signature and still have no
// parameter to blame.
TEST(SignatureMatching, FirstMismatchingParamIsJudgedPositionByPosition) {
  using Map = std::vector<std::pair<std::string, std::string>>;
  const Sigs two = {{D::BIGINT, D::BIGINT, D::BIGINT}, {D::VARCHAR, D::VARCHAR, D::VARCHAR}};
  struct Case {
    Map call;
    Sigs signatures;
    std::optional<std::string> expected;
  };
  // In the first case x fits the BIGINT signature and y fits the VARCHAR one, so the answer is
  // nullopt although no single signature fits both. A DATE for y fits neither and is blamed. A
  // parameter beyond the last declared position is blamed as well, and with no signatures at all
  // the first parameter is.
  const std::vector<Case> cases = {
      {{{"x", "BIGINT"}, {"y", "VARCHAR"}}, two, std::nullopt},  // no single culprit
      {{{"x", "DOUBLE"}, {"y", "BIGINT"}}, {{D::BIGINT, D::BIGINT, D::BIGINT}}, "x"},
      {{{"x", "BIGINT"}, {"y", "DATE"}}, two, "y"},
      {{{"x", "VARCHAR"}}, {{D::SQLSOURCE, D::BIGINT}}, std::nullopt},
      {{{"x", "DATE"}}, {{D::GUESS, D::BIGINT}}, std::nullopt},
      // The result family is never compared.
      {{{"x", "BIGINT"}, {"y", "BIGINT"}}, {{D::BIGINT, D::BIGINT}}, "y"},
      {{{"x", "BIGINT"}}, {}, "x"},
      {{}, {}, std::nullopt},
  };
  // The cases have no names, so the index tells which one failed.
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(find_first_mismatching_param(cases[i].call, cases[i].signatures), cases[i].expected) << "case " << i;
}

// Messages read the declarations: F in function syntax, PLUS written as an
// operator through a test formatter, DOC with documented signatures.
class Messages : public InferenceTest {
 protected:
  // One registration serves the whole suite: the per-test setup resets the context variables and
  // the rule chain, not the formatters.
  static void SetUpTestSuite() { register_test_plus_formatter(); }
};

// The declaration is taken by value, so the caller's copy keeps its own formatting function. The
// reference goes by name and has to match the name the suite setup registers.
dm::FunctionDeclaration with_formatter(dm::FunctionDeclaration d) {
  d.formatting_function = dm::formatter_ref("test_plus");
  return d;
}

// The feature has no parameters because the messages take the argument types from the call map. It
// supplies the written form and the details, and with the default empty map the test formatter
// writes "+".
dm::FeaturePtr written_as(sh::StylisticFormEnum form, sh::Value details = sh::Value::map()) {
  auto f = tw_test::feature("f1", "PLUS");
  f->stylistic_form = form;
  f->stylistic_details = std::move(details);
  return f;
}

TEST_F(Messages, FunctionSyntaxFromDeclaredSignatures) {
  // G's first two signatures are identical and both shrink to G(BIGINT) once EMPTY is dropped, so
  // four declared signatures give three entries. H declares none.
  Decls d{decl("F", {"x", "y"}, {{D::BIGINT, D::BIGINT, D::BIGINT}, {D::DOUBLE, D::DOUBLE, D::DOUBLE}}),
          decl("G", {"x", "y"},
               {{D::BIGINT, D::EMPTY, D::GUESS}, {D::BIGINT, D::EMPTY, D::GUESS}, {D::BIGINT, D::BIGINT, D::GUESS},
                {D::ARRAYVARCHAR, D::EMPTY, D::ARRAYARRAYGENERIC}}),
          decl("H", {"x"})};
  EXPECT_EQ(inf::format_type_error_message("F", "f1", {{"x", D::BIGINT}, {"y", D::VARCHAR}}),
            "Unexpected parameter types in F(BIGINT, VARCHAR) when defining feature f1. Expected: F(BIGINT, BIGINT) "
            "-> BIGINT or F(DOUBLE, DOUBLE) -> DOUBLE.");
  // EMPTY arguments are left out of the call; GUESS results have no arrow;
  // entries equal once EMPTY is dropped are listed once.
  EXPECT_EQ(inf::format_type_error_message("G", "f2", {{"x", D::DATE}, {"y", D::EMPTY}}),
            "Unexpected parameter types in G(DATE) when defining feature f2. Expected: G(BIGINT) or G(BIGINT, "
            "BIGINT) or G(ARRAY<VARCHAR>) -> ARRAY<ARRAY<GENERIC>>.");
  // With no signatures to list, the sentence keeps its frame and ends in an empty list.
  EXPECT_EQ(inf::format_type_error_message("H", "f3", {{"x", D::DATE}}),
            "Unexpected parameter types in H(DATE) when defining feature f3. Expected: .");
  // The message needs the declaration, so an unregistered name raises an error instead of giving a
  // message without expectations.
  EXPECT_EQ(raised([] { inf::format_type_error_message("NOPE", "f", {}); }).code, "FUNCTION-NOT-FOUND");
}

TEST_F(Messages, OperatorFormsGoThroughTheFormatter) {
  Decls d{with_formatter(decl("PLUS", {"a", "b"}, {{D::BIGINT, D::BIGINT, D::BIGINT}, {D::DATE, D::EMPTY, D::GUESS}})),
          decl("MINUS", {"a", "b"}, {{D::BIGINT, D::BIGINT, D::BIGINT}})};
  // The EMPTY operand separates the two syntaxes: an operator has to show something on both sides
  // and prints EMPTY, while function syntax drops the argument.
  const inf::CallTypeMap call = {{"a", D::BIGINT}, {"b", D::EMPTY}};

  auto op = written_as(sh::StylisticFormEnum::OPERATOR);
  EXPECT_EQ(inf::format_type_error_message("PLUS", "f1", call, op.get()),
            "Unexpected parameter types in BIGINT + EMPTY when defining feature f1. Expected: BIGINT + BIGINT -> "
            "BIGINT or DATE + EMPTY.");
  // The symbol the user typed reaches a formatter that reads the details.
  auto typed = written_as(sh::StylisticFormEnum::KEYWORD, sh::Value(sh::ValueMap{{"original_operator", sh::Value("PLUS")}}));
  // The call map has no entry for b, which is not the same as EMPTY: a missing operand prints as
  // "?".
  EXPECT_EQ(inf::format_type_error_message("PLUS", "f1", {{"a", D::BIGINT}}, typed.get()),
            "Unexpected parameter types in BIGINT PLUS ? when defining feature f1. Expected: BIGINT PLUS BIGINT -> "
            "BIGINT or DATE PLUS EMPTY.");
  // Function syntax for a call written as a function, and for an operator
  // whose function has no formatter.
  auto fn = written_as(sh::StylisticFormEnum::FUNCTION);
  EXPECT_EQ(inf::format_type_error_message("PLUS", "f1", call, fn.get()),
            "Unexpected parameter types in PLUS(BIGINT) when defining feature f1. Expected: PLUS(BIGINT, BIGINT) -> "
            "BIGINT or PLUS(DATE).");
  // The feature passed here was built for PLUS. The function named in the first argument decides
  // the declaration and the formatter, and the feature adds just the form.
  EXPECT_EQ(inf::format_type_error_message("MINUS", "f1", call, op.get()),
            "Unexpected parameter types in MINUS(BIGINT) when defining feature f1. Expected: MINUS(BIGINT, BIGINT) "
            "-> BIGINT.");
}

TEST_F(Messages, DocumentedSignaturesWithOptionalsAndGenerics) {
  // An optional parameter is shown with a question mark, and the NUMERIC family is spelled out as
  // its list of types after "with".
  dm::DocSignature numeric{.parameters = {{.name = "x", .type = "T"}, {.name = "y", .type = "T", .optional = true}},
                           .return_type = dm::DocReturn{.type = "T"},
                           .generics_types = {{.name = "T", .family = dm::DocGenericTypeFamily::NUMERIC}}};
  // U has its own list of types and is printed although no parameter mentions it. V has an empty
  // list and is left out of the constraints. Without a return type the entry has no arrow.
  dm::DocSignature custom{.parameters = {{.name = "x", .type = "ARRAY<ROW>"}},
                          .generics_types = {{.name = "U", .family = dm::DocGenericTypeFamily::CUSTOM,
                                              .custom_types = {D::DATE, D::TIMESTAMP}},
                                             {.name = "V", .family = dm::DocGenericTypeFamily::CUSTOM}}};
  dm::DocSignature no_params{.return_type = dm::DocReturn{.type = "BIGINT"}};
  // Each function also gets a declared BIGINT signature, so a message that fell back to the
  // declarations would show it.
  auto documented = [](std::vector<dm::DocSignature> sigs, std::string name, bool formatter) {
    auto d = decl(name, {"a", "b"}, {{D::BIGINT, D::BIGINT, D::BIGINT}});
    d.doc = dm::FunctionDoc::create({.signatures = std::move(sigs)});
    return formatter ? with_formatter(d) : d;
  };
  Decls d{documented({numeric, custom}, "DOC", false), documented({no_params}, "BARE", false),
          documented({numeric, no_params}, "PLUS", true)};
  EXPECT_EQ(inf::format_type_error_message("DOC", "f1", {{"a", D::VARCHAR}}),
            "Unexpected parameter types in DOC(VARCHAR) when defining feature f1. Expected: DOC(T, T?) -> T with T in "
            "[TINYINT, SMALLINT, INT, BIGINT, FLOAT, DOUBLE, DECIMAL] or DOC(ARRAY<ROW>) with U in [DATE, "
            "TIMESTAMP].");
  // Documentation whose signatures have no parameters gives an empty list,
  // without falling back to the declared signatures.
  EXPECT_EQ(inf::format_type_error_message("BARE", "f1", {{"a", D::VARCHAR}}),
            "Unexpected parameter types in BARE(VARCHAR) when defining feature f1. Expected: .");
  // SPECIAL is formatted like OPERATOR. The signature without parameters is skipped here too, so
  // one entry remains.
  auto op = written_as(sh::StylisticFormEnum::SPECIAL);
  EXPECT_EQ(inf::format_type_error_message("PLUS", "f1", {{"a", D::VARCHAR}, {"b", D::DATE}}, op.get()),
            "Unexpected parameter types in VARCHAR + DATE when defining feature f1. Expected: T + T? -> T with T in "
            "[TINYINT, SMALLINT, INT, BIGINT, FLOAT, DOUBLE, DECIMAL].");
  // Each family lists its subset in the order the enumeration gives it.
  std::string comparable;
  // The expected list is built from the enumeration's own subset, so a type added there does not
  // break this test.
  for (auto t : sh::data_type_subset("partial_ordering")) comparable += (comparable.empty() ? "" : ", ") + std::string(sh::enum_name(t));
  // The comparison stops at the opening bracket of A: the order of the generics and the separator
  // between them are checked, the contents of the ANY list are not.
  const std::string prefix = " with C in [" + comparable + "], A in [";
  EXPECT_EQ(inf::format_generic_constraints({{.name = "C", .family = dm::DocGenericTypeFamily::COMPARABLE},
                                             {.name = "A", .family = dm::DocGenericTypeFamily::ANY}})
                .substr(0, prefix.size()),
            prefix);
}

TEST_F(Messages, UnnamedFeaturesAreShownByTheirDefinition) {
  Decls d{with_formatter(decl("PLUS", {"a", "b"}, {{D::BIGINT, D::BIGINT, D::BIGINT}}))};
  // Both operands are literals, so the formatted definition "1 + 2" can be predicted in full.
  auto plus = tw_test::feature("UNNAMED_FEATURE_1", "PLUS", {{"a", lit(1)}, {"b", lit(2)}});
  plus->stylistic_form = sh::StylisticFormEnum::OPERATOR;
  // An unnamed feature whose definition cannot be formatted (its function
  // is unknown) keeps its generated name.
  auto broken = tw_test::feature("ANONYMOUS_7", "NO_SUCH_FUNCTION", {{"a", lit(1)}});
  auto set = typed_set({plus, broken, input("x")});
  EXPECT_EQ(inf::display_feature_name("UNNAMED_FEATURE_1", *set), "unnamed feature 1 + 2");
  EXPECT_EQ(inf::display_feature_name("ANONYMOUS_7", *set), "feature ANONYMOUS_7");
  EXPECT_EQ(inf::display_feature_name("x", *set), "feature x");
  // The feature argument is null, so the call is in function syntax, yet the set is given, so the
  // name is still replaced by the definition. The two choices do not depend on each other.
  EXPECT_EQ(inf::format_type_error_message("PLUS", "UNNAMED_FEATURE_1", {{"a", D::BIGINT}}, nullptr, set.get()),
            "Unexpected parameter types in PLUS(BIGINT) when defining unnamed feature 1 + 2. Expected: PLUS(BIGINT, "
            "BIGINT) -> BIGINT.");
}

}  // namespace
}  // namespace tw_inference
