// Operator, keyword, range, list and cast formatters with the parentheses
// that precedence asks for, their broken shapes, the type and value
// renderers, and the credential redaction mode.
#include <gtest/gtest.h>

#include <stdexcept>

#include "components/translator/format/helpers.h"
#include "components/translator/format/redaction.h"
#include "format_fixture.h"

namespace tarnwick::format::testing {
namespace {

using datamodel::array_of;
using datamodel::row_field;
using datamodel::row_of;
using datamodel::scalar;

// Holds the operator spelling recorded from the source. In the rows below it replaces the symbol
// of a Form::OPERATOR call, so NOT_EQUALS with "<>" prints a <> b, while a Form::KEYWORD call
// prints its own word even when "&&" is recorded.
Value orig_op(const char *op) { return Value(ValueMap{{"original_operator", op}}); }

// Each row is printed with no width given and must come out on one line. Grouping parentheses have
// to follow from precedence alone, except in the last row, where fx.paren puts them in the tree;
// precedence asks for them there too, yet only one pair is printed.
TEST(Operators, Flat) {
  Fx fx;
  ExprPtr a = id("a"), b = id("b"), c = id("c"), x = id("x");
  // Leaving digits out still passes the parameter, as empty(). With num(2) the digits join the
  // keyword: x BETWEEN.2 1 AND 10.
  auto between = [&](const char *fn, ExprPtr e, ExprPtr lo, ExprPtr hi, ExprPtr digits = nullptr) {
    return fx.call(fn, {{"expr", e}, {"lower", lo}, {"upper", hi}, {"digits", digits ? digits : empty()}});
  };
  auto in = [&](const char *fn, ExprPtr e, ExprPtr list) { return fx.call(fn, {{"expr", e}, {"list_of_exprs", list}}); };
  // The target type must be an expression to serve as an argument, hence type_lit. The postfix
  // CAST_PG binds tightly and parenthesises a sum, whereas the CAST(... AS ...) spellings enclose
  // the operand themselves and print it bare.
  auto cast = [&](const char *fn, ExprPtr e, datamodel::TypePtr t) {
    return fx.call(fn, {{"expr", e}, {"as_type", type_lit(t)}}, Form::SPECIAL);
  };
  // Registers a named array for one row to use as the list of IN. That row expects x IN (1, 2):
  // the items are printed, not the name lst.
  ExprPtr lst = fx.define("lst", "ARRAY_CONSTRUCTOR", {{"expressions", arr({num(1), num(2)})}}, Form::FUNCTION);
  struct Row {
    const char *what;
    ExprPtr node;
    const char *out;
  } rows[] = {
      {"left chain bare", fx.op("SUBTRACT", fx.op("SUBTRACT", a, b), c), "a - b - c"},
      {"right operand of equal level", fx.op("SUBTRACT", a, fx.op("SUBTRACT", b, c)), "a - (b - c)"},
      {"looser left operand", fx.op("MULTIPLY", fx.op("ADD", a, b), c), "(a + b) * c"},
      {"tighter right operand", fx.op("ADD", a, fx.op("MULTIPLY", b, c)), "a + b * c"},
      {"NOT NOT", fx.call("NOT", {{"expr1", fx.call("NOT", {{"expr1", a}})}}), "NOT NOT a"},
      {"NOT over AND", fx.call("NOT", {{"expr1", fx.op("AND", a, b)}}), "NOT (a AND b)"},
      {"OR inside AND", fx.op("AND", fx.op("OR", a, b), c), "(a OR b) AND c"},
      {"AND inside OR", fx.op("OR", fx.op("AND", a, b), c), "a AND b OR c"},
      {"bit not", fx.call("BIT_NOT", {{"expr", a}}), "~ a"},
      {"named operands", fx.call("POW", {{"expr", x}, {"power", num(2)}}), "x ^ 2"},
      {"shift", fx.call("BIT_SHIFT_LEFT", {{"expr", x}, {"n", id("n")}}), "x << n"},
      {"comparison", fx.cmp("EQUALS", a, b), "a = b"},
      {"digits", fx.cmp("LESS_THAN_OR_EQUALS", a, b, num(2)), "a <=.2 b"},
      {"original operator", fx.call("NOT_EQUALS", {{"expr1", a}, {"expr2", b}, {"digits", empty()}}, Form::OPERATOR, orig_op("<>")),
       "a <> b"},
      {"original operator with digits",
       fx.call("NOT_EQUALS", {{"expr1", a}, {"expr2", b}, {"digits", num(2)}}, Form::OPERATOR, orig_op("<>")), "a <>.2 b"},
      {"keyword ignores original operator", fx.call("AND", {{"expr1", a}, {"expr2", b}}, Form::KEYWORD, orig_op("&&")),
       "a AND b"},
      {"empty operand keeps the symbol", fx.op("ADD", a, empty()), "a + "},
      {"default level parenthesises listed functions", fx.op("ATOM_OP", fx.op("ADD", a, b), c), "(a + b) @@ c"},
      {"default level, right operand of the same", fx.op("ATOM_OP", a, fx.op("ATOM_OP", b, c)), "a @@ (b @@ c)"},
      {"IS NULL", fx.call("IS_NULL", {{"expr", a}, {"type", empty()}}), "a IS NULL"},
      {"IS NULL typed", fx.call("IS_NULL", {{"expr", a}, {"type", type_lit(scalar("BIGINT"))}}), "a IS NULL::BIGINT"},
      {"IS NOT NULL over a sum", fx.call("IS_NOT_NULL", {{"expr", fx.op("ADD", a, b)}, {"type", empty()}}),
       "a + b IS NOT NULL"},
      {"LIKE", fx.call("LIKE", {{"expr1", a}, {"expr2", str("x%")}, {"escape", empty()}}), "a LIKE 'x%'"},
      {"LIKE ESCAPE", fx.call("LIKE", {{"expr1", a}, {"expr2", str("x!%")}, {"escape", str("!")}}),
       "a LIKE 'x!%' ESCAPE '!'"},
      {"NOT LIKE without escape parameter", fx.call("NOT_LIKE", {{"expr1", a}, {"expr2", str("x")}}), "a NOT LIKE 'x'"},
      {"between", between("BETWEEN", x, num(1), num(10)), "x BETWEEN 1 AND 10"},
      {"between digits", between("BETWEEN", x, num(1), num(10), num(2)), "x BETWEEN.2 1 AND 10"},
      {"not between digits", between("NOT_BETWEEN", x, num(1), num(10), num(2)), "x NOT BETWEEN.2 1 AND 10"},
      {"bounds bare", between("BETWEEN", x, fx.op("ADD", a, num(1)), num(10)), "x BETWEEN a + 1 AND 10"},
      {"tested AND parenthesised", between("BETWEEN", fx.op("AND", a, b), num(1), num(2)), "(a AND b) BETWEEN 1 AND 2"},
      {"tested sum bare", between("BETWEEN", fx.op("ADD", a, b), num(1), num(2)), "a + b BETWEEN 1 AND 2"},
      // Predicates do not chain in the grammar.
      {"tested comparison parenthesised", between("BETWEEN", fx.cmp("EQUALS", a, b), num(1), num(2)),
       "(a = b) BETWEEN 1 AND 2"},
      {"predicate bound parenthesised", between("BETWEEN", x, fx.call("IS_NULL", {{"expr", a}, {"type", empty()}}), num(2)),
       "x BETWEEN (a IS NULL) AND 2"},
      {"NOT before an operand opening with a parenthesis", fx.call("NOT", {{"expr1", fx.op("ADD", fx.op("OR", a, b), c)}}),
       "NOT ((a OR b) + c)"},
      {"cast pg over a sum", cast("CAST_PG", fx.op("ADD", a, b), scalar("BIGINT")), "(a + b)::BIGINT"},
      {"in empty", in("IN_LIST", x, arr({})), "x IN ()"},
      {"in empty expression", in("IN_LIST", x, empty()), "x IN ()"},
      {"not in one", in("NOT_IN_LIST", x, arr({a})), "x NOT IN (a)"},
      {"items bare", in("IN_LIST", x, arr({fx.op("ADD", a, num(1)), b})), "x IN (a + 1, b)"},
      {"list from an array feature", in("IN_LIST", x, lst), "x IN (1, 2)"},
      {"cast pg", cast("CAST_PG", x, scalar("BIGINT")), "x::BIGINT"},
      {"cast", cast("CAST", x, scalar("BIGINT")), "CAST(x AS BIGINT)"},
      {"try cast", cast("TRY_CAST", x, scalar("VARCHAR")), "TRY_CAST(x AS VARCHAR)"},
      {"cast operand bare", cast("UNSAFE_CAST", fx.op("ADD", a, b), scalar("DOUBLE")), "UNSAFE_CAST(a + b AS DOUBLE)"},
      {"cast to array", cast("CAST", x, array_of(scalar("BIGINT"))), "CAST(x AS ARRAY<BIGINT>)"},
      {"user parentheses", fx.op("MULTIPLY", fx.paren(fx.op("ADD", a, b)), c), "(a + b) * c"},
  };
  for (const Row &r : rows) EXPECT_EQ(fx.print(r.node), r.out) << r.what;
}

// Each width is smaller than the one-line form. For example, aaaaaaaa + bbbbbbbb takes 8 + 3 + 8 =
// 19 columns against 10, so the line breaks, and the operator opens the second line rather than
// ending the first.
TEST(Operators, BrokenShapes) {
  Fx fx;
  ExprPtr longa = id("aaaaaaaa"), longb = id("bbbbbbbb");
  struct Row {
    const char *what;
    ExprPtr node;
    // The line width given to fx.print, which is not a hard limit: at 12 the cast body, 4 columns
    // of indent plus the 18 of aaaaaaaa AS BIGINT, is 22 wide and still stays on one line.
    long width;
    const char *out;
  } rows[] = {
      {"binary breaks before the symbol", fx.op("ADD", longa, longb), 10, "aaaaaaaa\n+ bbbbbbbb"},
      {"keyword", fx.op("AND", longa, longb), 10, "aaaaaaaa\nAND bbbbbbbb"},
      {"digits", fx.cmp("LESS_THAN_OR_EQUALS", longa, longb, num(2)), 10, "aaaaaaaa\n<=.2 bbbbbbbb"},
      {"range breaks at both lines", fx.call("BETWEEN", {{"expr", longa}, {"lower", num(1)}, {"upper", num(10)}, {"digits", empty()}}),
       12, "aaaaaaaa\nBETWEEN 1\nAND 10"},
      {"list one item a line", fx.call("IN_LIST", {{"expr", id("x")}, {"list_of_exprs", arr({longa, longb})}}), 12,
       "x IN (\n    aaaaaaaa,\n    bbbbbbbb\n)"},
      {"cast keeps operand and type together",
       fx.call("CAST", {{"expr", longa}, {"as_type", type_lit(scalar("BIGINT"))}}, Form::SPECIAL), 12,
       "CAST(\n    aaaaaaaa AS BIGINT\n)"},
  };
  for (const Row &r : rows) EXPECT_EQ(fx.print(r.node, r.width), r.out) << r.what;
}

TEST(Operators, ListArgumentMustBeAList) {
  Fx fx;
  // Built outside the try block, so that the expected exception is accepted from printing only;
  // one thrown here would fail the test.
  ExprPtr e = fx.call("IN_LIST", {{"expr", id("x")}, {"list_of_exprs", num(3)}});
  try {
    fx.print(e);
    FAIL() << "no error";
  } catch (const shared::ApplicationException &err) {
    // Checks the code, not the message, so the wording may change. An exception of another type is
    // not caught here and fails the test.
    EXPECT_EQ(err.code(), "GET-INNER-EXPRS-NOT-ARRAY-OR-IDENTIFIER");
  }
}

Value td(ValueMap m) { return Value(std::move(m)); }

TEST(TypesAndValues, TypeDocs) {
  // Sets the details on a new array node each time, so one row's keyword or brackets cannot show
  // up in another. Without type_keyword the word is ARRAY, and type_brackets chooses between
  // <...>, (...) and a trailing [].
  auto arr_with = [](datamodel::TypePtr e, ValueMap d) {
    auto t = array_of(std::move(e));
    t->stylistic_details = td(std::move(d));
    return t;
  };
  auto dec = datamodel::ScalarType::decimal(10, 2);
  // Must be set before the clone below, which is expected to carry it: dec_bare prints
  // DECIMAL#USERS.
  dec->entity = "USERS";
  // A copy, because the flag set next must not reach dec, which another row prints with its
  // parameters. The static cast is unchecked and holds because dec is a ScalarType.
  auto dec_bare = std::static_pointer_cast<datamodel::ScalarType>(dec->clone());
  dec_bare->stylistic_details = td({{"has_explicit_params", false}});
  auto bigint_flagged = scalar("BIGINT");
  bigint_flagged->stylistic_details = td({{"has_explicit_params", false}});
  auto suffix_row = row_of({});
  suffix_row->stylistic_details = td({{"type_brackets", "SUFFIX"}});
  struct Row {
    const char *what;
    datamodel::TypePtr type;
    // For the nested array, ARRAY<ARRAY<BIGINT>> is 20 columns and exceeds 18, so the outer
    // brackets break; the inner type then takes 4 + 13 = 17 and stays whole.
    long width;
    // Owns its text because one row computes the expected value with serialize(); a pointer into a
    // temporary string would dangle.
    std::string out;
  } rows[] = {
      {"array", array_of(scalar("BIGINT")), 80, "ARRAY<BIGINT>"},
      {"list parens", arr_with(scalar("BIGINT"), {{"type_keyword", "LIST"}, {"type_brackets", "PARENS"}}), 80,
       "LIST(BIGINT)"},
      {"suffix never breaks", arr_with(scalar("BIGINT"), {{"type_brackets", "SUFFIX"}}), 1, "BIGINT[]"},
      {"outer breaks first", array_of(array_of(scalar("BIGINT"))), 18, "ARRAY<\n    ARRAY<BIGINT>\n>"},
      {"row", row_of({row_field("a", scalar("BIGINT")), row_field("", scalar("VARCHAR"))}), 80, "ROW<a BIGINT, VARCHAR>"},
      {"empty row", row_of({}), 80, "ROW<>"},
      {"row ignores suffix", suffix_row, 80, "ROW<>"},
      {"decimal written bare", dec_bare, 80, "DECIMAL#USERS"},
      {"decimal with parameters", dec, 80, dec->serialize(shared::LanguageEnum::CORVEX)},
      {"flag only for decimal and timestamp", bigint_flagged, 80, "BIGINT"},
  };
  for (const Row &r : rows) EXPECT_EQ(pretty_print(build_type_doc(r.type), r.width), r.out) << r.what;
}

TEST(TypesAndValues, BareValuesAndSourceFooter) {
  Fx fx;
  // Bare rendering gives the text itself, with no quotes around it and no escaping of the
  // apostrophe.
  EXPECT_EQ(pretty_print(render_bare_value(str("it's"))), "it's");
  EXPECT_EQ(pretty_print(render_bare_value(num(12))), "12");
  // Hands sub-expressions back to the full formatter and passes the context on, so parentheses are
  // still decided there. It captures fx by reference and must not outlive it.
  Recurse rec = [&](const ExprPtr &e, const ExprContext &ctx) { return JexprFormatter(&fx.lf)(e, false, ctx); };
  EXPECT_EQ(pretty_print(render_source_footer(str("TABLE"), str("orders.daily"), rec)), "\nFROM TABLE(orders.daily)");
  EXPECT_EQ(pretty_print(render_source_footer(str("VIEW"), str("v"), rec)), "\nFROM VIEW(v)");
  // The kind is matched by exact case: lower-case table is not TABLE, so its source is printed as
  // a quoted string, like that of SQL, and not as a bare name.
  EXPECT_EQ(pretty_print(render_source_footer(str("table"), str("q"), rec)), "\nFROM table('q')");
  EXPECT_EQ(pretty_print(render_source_footer(str("SQL"), str("SELECT 1"), rec)), "\nFROM SQL('SELECT 1')");
}

TEST(Redaction, ModeDefaultScopeAndPlaceholder) {
  EXPECT_TRUE(get_redact_credentials());
  try {
    RedactionModeScope off(false);
    EXPECT_FALSE(get_redact_credentials());
    // Leaves the block by exception: unwinding destroys off before the handler runs, and that must
    // restore the previous mode. A reset written at the end of the block would be skipped here.
    throw std::runtime_error("boom");
  } catch (const std::runtime_error &) {
  }
  EXPECT_TRUE(get_redact_credentials());
  // One placeholder for the printer and the listener's redaction.
  EXPECT_EQ(kCredentialPlaceholder, parser::kRedactedSecret);
  // Pins the text as well, since the equality above would still hold if both constants changed
  // together.
  EXPECT_STREQ(kCredentialPlaceholder, "***REDACTED***");
}

}  // namespace
}  // namespace tarnwick::format::testing
