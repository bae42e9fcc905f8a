// Serialized parameter texts, the scoped expression catalog, the small text
// readers and the formula pieces of the VARIANT rewrite.
#include <regex>

#include "components/translator/rewrites/variant_serialization.h"
#include "shared/alphanum_hash.h"
#include "shared/unicode_tables.h"
#include "variant_fixtures.h"

namespace {

using namespace tw_test;

// Checks the text form in which the rewrite carries parameters, from single expressions up to
// whole parameter maps and formulas. serialize_expr turns an expression into a name, a tagged
// literal or a JSON array, and while an ExprCatalogScope is open it also records which object
// produced the text. deserialize_expr hands that object back, or builds an identifier or array
// from the text if the open catalog has no entry or none is open. A scope must therefore be opened
// before serializing and stay open until the texts are read back, or literals return as
// identifiers.
TEST(HashStr, FirstEightLowerCaseHexDigitsOfSha256) {
  // The first two digests are fixed values. The third is derived from sha256_hex, so it checks
  // that the UTF-8 bytes are hashed as they are and cut after eight digits.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "e3b0c442"},
      {"abc", "ba7816bf"},
      {"\xc3\xa9", sh::sha256_hex("\xc3\xa9").substr(0, 8)},
  };
  for (const auto &[input, expected] : cases) EXPECT_EQ(sh::hash_str(input), expected) << input;
  EXPECT_EQ(sh::sha256_hex("").size(), 64u);
}

TEST(SerializeExpr, LiteralTexts) {
  load_library_once();
  dm::LocalFeatures lf;
  struct Case {
    dm::ExprPtr literal;
    std::string label_and_value;
  };
  // The label leaves out precision and scale, so both decimals read DECIMAL_1.5. Booleans and
  // nulls are written as True and None, and array and row types get the label UNKNOWN.
  const std::vector<Case> cases = {
      {lit(42), "BIGINT_42"},
      {dm::Expression::Literal(sh::Value("1.5"), dm::ScalarType::decimal(10, 2)), "DECIMAL_1.5"},
      {dm::Expression::Literal(sh::Value("1.5"), dm::ScalarType::decimal(38, 9)), "DECIMAL_1.5"},
      {dm::Expression::Literal(sh::Value(true), dm::scalar("BOOLEAN")), "BOOLEAN_True"},
      {dm::Expression::Literal(sh::Value(), dm::scalar("VARCHAR")), "VARCHAR_None"},
      {text("it's [x]"), "VARCHAR_it's [x]"},
      {dm::Expression::Literal(sh::Value(sh::ValueList{sh::Value(int64_t{1})}), dm::array_of(dm::scalar("BIGINT"))),
       "UNKNOWN_[1]"},
      {dm::Expression::Literal(sh::Value("r"), dm::row_of({dm::row_field("a", dm::scalar("BIGINT"))})), "UNKNOWN_r"},
  };
  const std::regex shape("#[0-9A-F]{8}:(.*)");
  for (const auto &c : cases) {
    const std::string out = rw::serialize_expr(c.literal, lf);
    std::smatch m;
    // The match refers into out, so out must be a named string that lives as long as m is read.
    ASSERT_TRUE(std::regex_match(out, m, shape)) << out;
    EXPECT_EQ(m[1].str(), c.label_and_value);
    // The digest is the upper-cased short hash of the literal's JSON text.
    EXPECT_EQ(out.substr(1, 8), sh::unicode::upper(sh::hash_str(c.literal->to_json())));
  }
  // Equal value texts, different literals: different digests.
  EXPECT_NE(rw::serialize_expr(lit(1), lf).substr(1, 8), rw::serialize_expr(text("1"), lf).substr(1, 8));
}

TEST(SerializeExpr, IdentifiersEmptyAndArraysAsHostJson) {
  dm::LocalFeatures lf;
  EXPECT_EQ(rw::serialize_expr(id("revenue"), lf), "revenue");
  EXPECT_EQ(rw::serialize_expr(empty(), lf), "#EMPTY");
  EXPECT_EQ(rw::serialize_expr(arr({}), lf), "[]");
  // A comma is followed by a space. Texts serve as keys, so spacing has to be the same each time.
  EXPECT_EQ(rw::serialize_expr(arr({id("a"), id("b")}), lf), "[\"a\", \"b\"]");
  // Nested arrays are escaped strings; non-ASCII as \u escapes with
  // surrogate pairs; "/" stays.
  EXPECT_EQ(rw::serialize_expr(arr({arr({id("a")}), id("caf\xc3\xa9"), id("\xf0\x9f\x98\x80/x")}), lf),
            "[\"[\\\"a\\\"]\", \"caf\\u00e9\", \"\\ud83d\\ude00/x\"]");
  // A row of expressions has no text form and raises an error, as does a null pointer, instead of
  // yielding a text that could not be read back.
  EXPECT_EQ(code_of([&] { rw::serialize_expr(row({id("a")}), lf); }), "SERIALIZATION-TYPE-NOT-SUPPORTED");
  EXPECT_EQ(code_of([&] { rw::serialize_expr(nullptr, lf); }), "EXPR-NOT-AN-EXPR");
}

TEST(ExprCatalog, RecordsEveryTextAndHandsBackTheVeryObject) {
  dm::LocalFeatures lf;
  rw::ExprCatalogScope scope;
  const dm::ExprPtr one = lit(1), a = id("a"), array = arr({a, one});
  const std::string text = rw::serialize_expr(array, lf);
  // These checks compare pointers, not contents. Serializing the array also recorded its elements,
  // which is why "a" is found without having been serialized by itself.
  EXPECT_EQ(rw::deserialize_expr(text, lf), array);
  EXPECT_EQ(rw::deserialize_expr("a", lf), a);
  EXPECT_EQ(rw::deserialize_expr(rw::serialize_expr(one, lf), lf), one);
  // A later serialization to the same text wins.
  const dm::ExprPtr a2 = id("a");
  rw::serialize_expr(a2, lf);
  EXPECT_EQ(rw::deserialize_expr("a", lf), a2);
}

TEST(ExprCatalog, ScopedNestedAndGoneAfterwards) {
  dm::LocalFeatures lf;
  const dm::ExprPtr one = lit(1);
  std::string text;
  EXPECT_EQ(rw::current_expr_catalog(), nullptr);
  {
    rw::ExprCatalogScope outer;
    text = rw::serialize_expr(one, lf);
    try {
      rw::ExprCatalogScope inner;
      EXPECT_EQ(rw::current_expr_catalog(), &inner.catalog());
      // The inner call does not see the outer call's objects.
      EXPECT_TRUE(rw::deserialize_expr(text, lf)->is_identifier());
      // Leaves the inner scope by exception, to show that unwinding closes it and makes the outer
      // catalog current again.
      throw std::runtime_error("leave");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(rw::current_expr_catalog(), &outer.catalog());
    EXPECT_EQ(rw::deserialize_expr(text, lf), one);
  }
  EXPECT_EQ(rw::current_expr_catalog(), nullptr);
  // With no catalog open, a literal text reads back as an identifier of that name.
  EXPECT_EQ(rw::deserialize_expr(text, lf)->get_value_identifier(), text);
}

TEST(DeserializeExpr, TextsTheCatalogDoesNotHold) {
  dm::LocalFeatures lf;
  rw::ExprCatalogScope scope;
  const dm::ExprPtr array = rw::deserialize_expr("[\"x\", \"y\"]", lf);
  ASSERT_TRUE(array->is_array());
  EXPECT_TRUE(array->type->is_array());
  // The text carries no types, so an array rebuilt from it has an unknown element type and its
  // strings become identifiers.
  EXPECT_TRUE(array->type->get_array_inner_type()->is_unknown());
  const auto items = array->get_inner_exprs(&lf);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->get_value_identifier(), "x");
  EXPECT_EQ(items[1]->get_value_identifier(), "y");
  // A lone bracket, a literal that was not recorded, the empty marker and an unclosed array all
  // fall back to an identifier that keeps the whole text.
  for (const std::string text : {"[", "#0123ABCD:BIGINT_5", "#EMPTY", "[1, 2"})
    EXPECT_EQ(rw::deserialize_expr(text, lf)->get_value_identifier(), text);
  EXPECT_EQ(code_of([&] { rw::deserialize_expr("[1]", lf); }), "VARIANT-ARRAY-ELEMENT-NOT-TEXT");
}

TEST(SerializeParams, VariantPairsUpToTheShorterListAndPositionsElsewhere) {
  load_library_once();
  dm::LocalFeatures lf;
  dm::ExprMap variant;
  variant.set("base", id("f"));
  // Pairing by position gives a -> x, b -> y, a -> z; the second a overwrites x but does not move
  // behind b.
  variant.set("origin", arr({id("a"), id("b"), id("a"), id("c")}));
  variant.set("replacement", arr({id("x"), id("y"), id("z")}));
  const rw::SerializedParams p = rw::serialize_params("VARIANT", variant, lf);
  EXPECT_EQ(p.parameters, Names{"f"});
  ASSERT_TRUE(p.replacements);
  // c has no partner; a keeps its first place and its last replacement.
  EXPECT_EQ(p.replacements->keys(), (Names{"a", "b"}));
  EXPECT_EQ(*p.replacements->find("a"), "z");

  dm::ExprMap add;
  add.set("expr2", id("q"));
  add.set("extra", id("ignored"));
  add.set("expr1", id("p"));
  // The texts follow the declared positions, expr1 then expr2, not the order in which they were
  // set, and extra is ignored because ADD does not declare it.
  EXPECT_EQ(rw::serialize_params("ADD", add, lf).parameters, (Names{"p", "q"}));
  add.erase("expr2");
  EXPECT_EQ(code_of([&] { rw::serialize_params("ADD", add, lf); }), "PARAMETER-NOT-FOUND");
  // rfind with position 0 tests for a prefix. The parameter map printed after it is left out of
  // the comparison.
  EXPECT_EQ(message_of([&] { rw::serialize_params("ADD", add, lf); }).rfind("Parameter expr2 not found in function ADD with params_dict={", 0), 0u);

  dm::ExprMap back = rw::deserialize_params("ADD", {"u", "v", "w"}, lf);
  // The texts are matched to the declared positions in order, and the surplus w is dropped.
  EXPECT_EQ(back.keys(), (Names{"expr1", "expr2"}));
  EXPECT_EQ((*back.find("expr2"))->get_value_identifier(), "v");
}

TEST(TextReaders, SerializedArraysListsOfOneAndReferences) {
  // The bracket must be the very first character, so a leading space fails. The content has to
  // parse as well, with NaN accepted as a value.
  const std::vector<std::pair<std::string, bool>> arrays = {
      {"[1, 2]", true}, {" [1]", false}, {"[1, 2", false}, {"[]", true}, {"[\"a\", [null]]", true},
      {"{}", false},    {"a", false},    {"", false},      {"[NaN]", true}};
  for (const auto &[text, expected] : arrays) EXPECT_EQ(rw::is_serialized_array(text), expected) << text;

  // Just a list with exactly one string is unwrapped; longer lists, plain names and a quoted
  // string come back unchanged.
  const std::vector<std::pair<std::string, std::string>> unwrap = {
      {"[\"abc\"]", "abc"}, {"[\"a\", \"b\"]", "[\"a\", \"b\"]"}, {"abc", "abc"}, {"[", "["}, {"\"x\"", "\"x\""}};
  for (const auto &[text, expected] : unwrap) EXPECT_EQ(rw::extract_string_from_json_list_of_one(text), expected);
  EXPECT_EQ(code_of([] { rw::extract_string_from_json_list_of_one("[1]"); }), "VARIANT-ARRAY-ELEMENT-NOT-TEXT");

  using Triple = std::tuple<std::string, std::string, std::string>;
  EXPECT_EQ(rw::extract_ref_type_and_value("#r:T 'v'"), Triple("r", "T", "v"));
  // Surrounding blanks, a repeated #, mixed whitespace before the value and a doubled opening
  // quote are all tolerated.
  EXPECT_EQ(rw::extract_ref_type_and_value("  ##r:T\t\n''v'  "), Triple("r", "T", "v"));
  // In turn: no value, a second colon, no colon, no leading #, and an empty text. Each gives no
  // result instead of an error.
  for (const std::string bad : {"#r:T", "#r:x:T 'v'", "#rT 'v'", "a b c", ""})
    EXPECT_FALSE(rw::extract_ref_type_and_value(bad).has_value()) << bad;
}

TEST(Formulas, ShortFormulasAndParameterFormulas) {
  rw::NodeInfo info;
  rw::NodeRecord input;
  input.function = "INPUT";
  input.original_name = "user_id";
  rw::NodeRecord add;
  add.function = "ADD";
  add.original_name = "s";
  // An INPUT carries its original name between underscores, while ADD shows its function and not
  // its name s.
  EXPECT_EQ(rw::generate_formula(input), "INPUT(_user_id_)");
  EXPECT_EQ(rw::generate_formula(add), "ADD()");

  info.set("A", input);
  info.set("S", add);
  rw::Expressions known;
  known.set("K", "NEG(INPUT(_z_))");
  // K comes from the known expressions, A and S from the node records, and #EMPTY simply gets
  // parentheses. Arrays become ARRAY(...) with elements resolved one by one and joined without a
  // space, and nested arrays repeat this inside.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"K", "NEG(INPUT(_z_))"},
      {"A", "INPUT(_user_id_)"},
      {"S", "ADD()"},
      {"#EMPTY", "#EMPTY()"},
      {"[\"A\", \"#0A:BIGINT_1\"]", "ARRAY(INPUT(_user_id_),#0A:BIGINT_1())"},
      {"[\"[\\\"K\\\"]\"]", "ARRAY(ARRAY(NEG(INPUT(_z_))))"},
  };
  for (const auto &[param, expected] : cases) EXPECT_EQ(rw::get_expression_for_param(param, known, info), expected);
  // A plain name found in neither map is an error and is not passed through as text, unlike the #
  // forms above.
  EXPECT_EQ(code_of([&] { rw::get_expression_for_param("nowhere", known, info); }),
            "VARIANT-PROBLEM-TRANSFORMED-PARAM");
  EXPECT_EQ(message_of([&] { rw::get_expression_for_param("nowhere", known, info); }),
            "Impossible to find transformed parameter nowhere in expressions or node_info");
}

}  // namespace
