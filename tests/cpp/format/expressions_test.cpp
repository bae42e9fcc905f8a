// The expression printer: arrays, empty expressions, literals, identifiers
// and named features, and its refusals.
#include <gtest/gtest.h>

#include <stdexcept>

#include "format_fixture.h"

namespace tarnwick::format::testing {
namespace {

// Builds small expression trees with Fx, prints them and compares the result with exact text. Each
// test makes its own Fx, so named and unnamed features of one test are not in the local set of the
// next. Table rows carry the input and expected text, and the failure message names the row.
// Refusals are checked by the thrown error's message or code instead of by printed output.
Value details(ValueMap m) { return Value(std::move(m)); }

// Changes the node it is given and returns the same pointer, so a node shared between rows would
// carry the details into both.
ExprPtr with_details(ExprPtr e, ValueMap m) {
  e->stylistic_details = details(std::move(m));
  return e;
}

TEST(Expressions, Arrays) {
  Fx fx;
  EXPECT_EQ(fx.print(arr({})), "ARRAY[]");
  EXPECT_EQ(fx.print(arr({num(1), str("a")})), "ARRAY[1, 'a']");
  // On one line this takes 26 columns, more than the 12 allowed, so every element moves to its own
  // line.
  EXPECT_EQ(fx.print(arr({str("aaa"), str("bbb"), str("ccc")}), 12), "ARRAY[\n    'aaa',\n    'bbb',\n    'ccc'\n]");
  // Elements are printed at the root: no parentheses, references by name.
  EXPECT_EQ(fx.print(arr({fx.op("ADD", id("a"), id("b"))})), "ARRAY[a + b]");
}

TEST(Expressions, LiteralsAndEmpty) {
  Fx fx;
  // Compares pointers, not text: an empty expression must yield the shared EMPTY document itself.
  EXPECT_EQ(fx.doc(empty()).get(), EMPTY.get());
  ExprPtr dbl = datamodel::Expression::Literal(Value(1.5), shared::DataTypeEnum::DOUBLE);
  struct Row {
    const char *what;
    ExprPtr node;
    const char *out;
  } rows[] = {
      {"plain string", str("it's"), "'it''s'"},
      {"backtick string keeps one apostrophe", with_details(str("it''s"), {{"quote_style", "BACKTICK"}}), "`it's`"},
      {"literal_text verbatim", with_details(dbl, {{"literal_text", "1.50"}}), "1.50"},
      {"empty literal_text ignored", with_details(datamodel::Expression::LiteralBigint(7), {{"literal_text", ""}}), "7"},
      {"number", num(42), "42"},
  };
  for (const Row &r : rows) EXPECT_EQ(fx.print(r.node), r.out) << r.what;
}

TEST(Expressions, QuotedNames) {
  Fx fx;
  struct Row {
    const char *name;
    const char *style;
    const char *out;
  } rows[] = {
      {"a\"b", "DOUBLE_QUOTE", "\"a\"b\""},
      {"a`b", "BACKTICK", "`a`b`"},
      // The stored name of "it's" has its apostrophe doubled; it prints once.
      {"it''s", "DOUBLE_QUOTE", "\"it's\""},
      {"it''s", "BACKTICK", "`it's`"},
      {"it''s", "OTHER", "it''s"},
      {"plain", nullptr, "plain"},
  };
  for (const Row &r : rows) {
    ExprPtr e = id(r.name);
    // A null style leaves the node's details as they were built, which is the unquoted case.
    if (r.style) e->stylistic_details = details({{"quote_style", r.style}});
    EXPECT_EQ(fx.print(e), r.out) << r.name << " " << (r.style ? r.style : "-");
  }
}

TEST(Expressions, NamedFeaturesPrintByNameBelowTheTop) {
  Fx fx;
  ExprPtr total = fx.define("total", "ADD", {{"expr1", id("a")}, {"expr2", id("b")}});
  EXPECT_EQ(fx.print(total), "total");
  EXPECT_EQ(fx.print(total, 80, true), "a + b");
  // The sum needs no parentheses here because the reference prints as a name, not as its
  // definition.
  EXPECT_EQ(fx.print(fx.op("MULTIPLY", total, id("c"))), "total * c");
  // An unnamed feature always prints its definition.
  EXPECT_EQ(fx.print(fx.op("ADD", id("a"), id("b"))), "a + b");
  // An unnamed-looking name that is no feature prints as itself.
  EXPECT_EQ(fx.print(id("UNNAMED_FEATURE_999")), "UNNAMED_FEATURE_999");
  EXPECT_EQ(pretty_print(jexpr_format_factory(&fx.lf, std::vector<std::string>{"total"})(total, true)), "a + b");
}

TEST(Expressions, Refusals) {
  Fx fx;
  JexprFormatter f(&fx.lf);
  // Turns a missing refusal into the text "no error", so it shows up as a mismatch; an exception
  // of another type escapes and fails the test.
  auto message = [&](const Value &node) {
    try {
      f.format_value(node);
    } catch (const std::invalid_argument &e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message(Value::list({Value(1)})), "node=[1] should not be a list");
  EXPECT_EQ(message(Value(5)), "node=5 must be an Expr, not int");
  EXPECT_EQ(message(Value()), "node=None must be an Expr, not NoneType");
  auto row = std::make_shared<datamodel::RowExpr>(std::vector<ExprPtr>{num(1)});
  std::string m = message(Value(std::static_pointer_cast<shared::HostObject>(row)));
  EXPECT_TRUE(m.starts_with("node=RowExpr(")) << m;
  EXPECT_TRUE(m.ends_with(" should be either a LITERAL or IDENTIFIER")) << m;
}

TEST(Expressions, DeepNestingIsRefusedNotOverflowed) {
  Fx fx;
  ExprPtr e = id("x");
  // Each round wraps the previous tree as the left operand, so the nesting ends ten levels past
  // the bound.
  for (int i = 0; i < kMaxFormatDepth + 10; ++i) e = fx.op("ADD", e, num(1));
  try {
    fx.print(e);
    FAIL() << "no error";
  } catch (const shared::ApplicationException &err) {
    EXPECT_EQ(err.code(), "VALUE-TOO-DEEP");
  }
  // Within the bound it prints.
  ExprPtr ok = id("x");
  for (int i = 0; i < 300; ++i) ok = fx.op("ADD", ok, num(1));
  EXPECT_TRUE(fx.print(ok).starts_with("x + 1 + 1"));
}

}  // namespace
}  // namespace tarnwick::format::testing
