// Function calls in their stylistic forms: literal, alias, identifier,
// functional, chained, through a declaration's formatter, and the refusals
// of calls that cannot be printed faithfully.
#include <gtest/gtest.h>

#include <stdexcept>

#include "components/translator/format/formatter.h"
#include "format_fixture.h"

namespace tarnwick::format::testing {
namespace {

using Chain = shared::ChainingOperatorEnum;

// Runs fn and hands back the exception's message, so a test can compare the whole wording and not
// just the type. Only std::invalid_argument is caught: anything else escapes to gtest and fails
// the calling test. The message is copied into the returned string before the exception object
// goes away.
std::string error_of(const std::function<void()> &fn) {
  try {
    fn();
  } catch (const std::invalid_argument &e) {
    return e.what();
  }
  // Stands for a call that returned normally. It equals none of the expected messages and does not
  // contain "no 'value' parameter", so both the equality checks and the find check in Refusals
  // fail when nothing is thrown.
  return "no error";
}

// The rows pin down which rule wins. A declaration's formatter goes ahead of the functional layout
// even when the form is FUNCTION, as POTENTIAL_MACRO_OR_UDF shows. With no form, VALUE and ALIAS
// print their content, PROBE goes to its formatter and COALESCE falls back to functional. In the
// chained rows the first parameter becomes the receiver and leaves the argument list, so UPPER
// with only expr gives s.UPPER().
TEST(Calls, FormTable) {
  Fx fx;
  // Serves two rows: for COALESCE it changes the printed name while the arguments are still found
  // under expr1 and expr2; for PROBE it shows that even a non-empty map does not reach a formatter
  // that takes no details.
  Value orig = Value(ValueMap{{"original_function_name", "IFNULL"}});
  struct Row {
    const char *what;
    ExprPtr node;
    const char *out;
  } rows[] = {
      {"LITERAL prints its value", fx.call("ANY", {{"value", num(5)}}, Form::LITERAL), "5"},
      {"VALUE without form", fx.call("VALUE", {{"value", str("v")}}, std::nullopt), "'v'"},
      {"ALIAS without form", fx.call("ALIAS", {{"feature", id("x")}}, std::nullopt), "x"},
      {"POTENTIAL_MACRO_OR_UDF through its formatter",
       fx.call("POTENTIAL_MACRO_OR_UDF", {{"name", id("m")}}, Form::FUNCTION), "form=FUNCTION details=no"},
      {"functional", fx.call("COALESCE", {{"expr1", id("a")}, {"expr2", id("b")}}, Form::FUNCTION), "COALESCE(a, b)"},
      {"empty middle argument dropped",
       fx.call("COALESCE", {{"expr1", id("a")}, {"expr2", empty()}, {"expr3", id("c")}}, Form::FUNCTION),
       "COALESCE(a, c)"},
      {"missing parameter skipped", fx.call("COALESCE", {{"expr1", id("a")}}, Form::FUNCTION), "COALESCE(a)"},
      {"original name, canonical positions",
       fx.call("COALESCE", {{"expr1", id("a")}, {"expr2", id("b")}}, Form::FUNCTION, orig), "IFNULL(a, b)"},
      {"no arguments", fx.call("NOW", {}, Form::FUNCTION), "NOW()"},
      {"dotted name quoted", fx.call("my.fn", {{"expr", id("a")}}, Form::FUNCTION), "\"my.fn\"(a)"},
      {"variadic array expands",
       fx.call("CONCAT_WS", {{"sep", str("-")}, {"exprs", arr({id("a"), id("b")})}}, Form::FUNCTION),
       "CONCAT_WS('-', a, b)"},
      {"arguments never parenthesised",
       fx.call("COALESCE", {{"expr1", fx.op("ADD", id("a"), id("b"))}}, Form::FUNCTION), "COALESCE(a + b)"},
      {"chained dot", fx.call("CONTAINS", {{"expr", id("arr")}, {"item", num(1)}}, Form::CHAINED_FUNCTION, Value::map(), Chain::DOT),
       "arr.CONTAINS(1)"},
      {"chained arrow", fx.call("CONTAINS", {{"expr", id("arr")}, {"item", num(1)}}, Form::CHAINED_OPERATOR, Value::map(), Chain::ARROW),
       "arr -> CONTAINS(1)"},
      {"chained pipe", fx.call("CONTAINS", {{"expr", id("arr")}, {"item", num(1)}}, Form::CHAINED_FUNCTION, Value::map(), Chain::PIPE),
       "arr |> CONTAINS(1)"},
      {"chained without operator", fx.call("CONTAINS", {{"expr", id("arr")}, {"item", num(1)}}, Form::CHAINED_FUNCTION),
       "arr.CONTAINS(1)"},
      {"chained without further arguments", fx.call("UPPER", {{"expr", id("s")}}, Form::CHAINED_FUNCTION), "s.UPPER()"},
      {"no form, no formatter: functional", fx.call("COALESCE", {{"expr1", id("a")}}, std::nullopt), "COALESCE(a)"},
      {"no form, formatter: receives None", fx.call("PROBE", {{"expr", id("a")}}, std::nullopt), "form=None details=no"},
      {"details only to formatters that take them", fx.call("PROBE_DETAILS", {{"expr", id("a")}}, Form::KEYWORD),
       "form=KEYWORD details=yes"},
      {"details withheld", fx.call("PROBE", {{"expr", id("a")}}, Form::SPECIAL, orig), "form=SPECIAL details=no"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the what label tells which row failed,
  // since all rows share this one assertion.
  for (const Row &r : rows) EXPECT_EQ(fx.print(r.node), r.out) << r.what;
}

TEST(Calls, IdentifierFormPrintsTheBareName) {
  Fx fx;
  // The details carry a quote_style so that the expected bare q shows it has no effect on this
  // form.
  ExprPtr q = fx.define("q", "ANY", {}, Form::IDENTIFIER, Value(ValueMap{{"quote_style", "DOUBLE_QUOTE"}}));
  EXPECT_EQ(fx.print(q, 80, true), "q");
}

TEST(Calls, ChainedBreaksKeepReceiverOnFirstLine) {
  Fx fx;
  ExprPtr e = fx.call("CONTAINS", {{"expr", id("arr")}, {"item", str("a long item")}}, Form::CHAINED_FUNCTION,
                      Value::map(), Chain::DOT);
  // Flat, the call takes 27 columns against a width of 20, so the argument list breaks. The
  // receiver, dot and name stay together because the only break points are inside the parentheses.
  EXPECT_EQ(fx.print(e, 20), "arr.CONTAINS(\n    'a long item'\n)");
  ExprPtr f = fx.call("COALESCE", {{"expr1", str("aaaa")}, {"expr2", str("bbbb")}}, Form::FUNCTION);
  // The line holding 'aaaa' and its comma is 11 columns wide, one over the limit: width decides
  // whether a group breaks, but does not cap a line that cannot be split further.
  EXPECT_EQ(fx.print(f, 10), "COALESCE(\n    'aaaa',\n    'bbbb'\n)");
}

TEST(Calls, Refusals) {
  Fx fx;
  // An operator form needs a formatter.
  EXPECT_EQ(error_of([&] { fx.print(fx.call("SPECIAL_NO_FMT", {{"expr", id("a")}}, Form::OPERATOR)); }),
            "Function 'SPECIAL_NO_FMT' has stylistic_form=OPERATOR but no formatting_function \xE2\x80\x94 add one to "
            "its FunctionConfig");
  EXPECT_EQ(error_of([&] { fx.print(fx.call("NOPE", {{"expr", id("a")}}, Form::KEYWORD)); }),
            "Function 'NOPE' has stylistic_form=KEYWORD but no formatting_function \xE2\x80\x94 add one to its "
            "FunctionConfig");
  // A call whose declaration is unknown would lose its arguments (and a
  // chained one its receiver): refused, naming the function.
  const std::string undeclared = "Function 'NOPE' is not declared, so its arguments cannot be printed";
  EXPECT_EQ(error_of([&] { fx.print(fx.call("NOPE", {{"expr", id("a")}}, Form::FUNCTION)); }), undeclared);
  EXPECT_EQ(error_of([&] { fx.print(fx.call("NOPE", {{"expr", id("a")}}, Form::CHAINED_FUNCTION)); }), undeclared);
  // Without a form or a formatter the call is treated as functional, so it must meet the same
  // refusal.
  EXPECT_EQ(error_of([&] { fx.print(fx.call("NOPE", {{"expr", id("a")}}, std::nullopt)); }), undeclared);
  // A reference to a formatter nobody provides.
  EXPECT_EQ(error_of([&] { fx.print(fx.call("BAD_FMT", {{"expr", id("a")}}, Form::OPERATOR)); }),
            "No formatter named 'no_such_formatter'");
  // A LITERAL without its value.
  EXPECT_NE(error_of([&] { fx.print(fx.call("ANY", {}, Form::LITERAL)); }).find("no 'value' parameter"),
            std::string::npos);
}

TEST(Calls, FormatterTable) {
  // Checks only that each name is registered; no formatter is built, so bad arguments would not
  // show here.
  for (const char *name : {"binary_op", "binary_op_named", "binary_keyword", "unary_prefix", "postfix_keyword",
                           "postfix_keyword_typed", "between_like", "in_list_like", "cast_like"})
    EXPECT_TRUE(has_formatter_factory(name)) << name;
  // One formatter per reference object, made once.
  auto ref = std::make_shared<datamodel::FormatterRef>("binary_op", ValueList{"+"});
  // Comparing addresses proves that the second call returns the same stored object and not an
  // equal new one.
  EXPECT_EQ(&resolve_formatter(ref), &resolve_formatter(ref));
  EXPECT_TRUE(resolve_formatter(ref).takes_stylistic_details);
  auto named = std::make_shared<datamodel::FormatterRef>("binary_op_named", ValueList{"^", "a", "b"});
  // This flag differs between factories, and it is what the PROBE and PROBE_DETAILS rows of
  // FormTable show from the printing side.
  EXPECT_FALSE(resolve_formatter(named).takes_stylistic_details);
  auto bad_prec = std::make_shared<datamodel::FormatterRef>("binary_op", ValueList{"+", Value(ValueMap{{"prec", "LOUD"}})});
  // A bad precedence name must be refused when the reference is resolved, before any expression is
  // printed. Constructing the FormatterRef stands outside the check, so it has to accept the same
  // arguments without throwing.
  EXPECT_THROW(resolve_formatter(bad_prec), std::invalid_argument);
}

}  // namespace
}  // namespace tarnwick::format::testing
