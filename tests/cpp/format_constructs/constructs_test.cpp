// The language's own constructs printed back: CASE, parentheses, backtick
// strings, EXTRACT, the external SQL and INPUT forms, VARIANT, MACRO,
// EXTEND, CARRY, ROW and ARRAY constructors, subscripts, concatenations and
// the variadic twins, and the value bindings.
#include "construct_fixture.h"

namespace tarnwick::format::testing {
namespace {

class Constructs : public ::testing::Test {
 protected:
  // The library has to be loaded before the first `fx` is built; later suites in the same process
  // find it loaded, since the work sits behind a function-local static.
  static void SetUpTestSuite() { load_library_once(); }
  Fx fx;
  // An infix operand for the cases that care about parentheses: the sum itself prints bare as a +
  // b, and brackets appear where the tree holds a parenthesis node.
  ExprPtr add(ExprPtr a, ExprPtr b) { return fx.op("ADD", a, b); }
};

TEST_F(Constructs, CaseParenthesesBackticksExtract) {
  ExprPtr case2 = fx.call("CASE_WHEN", {{"when", arr({id("a"), id("b")})}, {"then", arr({num(1), num(2)})}, {"else", num(3)}});
  // Two conditions but one result. The condition b has nothing to pair with and is dropped, and
  // the empty else leaves out the ELSE line.
  ExprPtr uneven = fx.call("CASE_WHEN", {{"when", arr({id("a"), id("b")})}, {"then", arr({num(1)})}, {"else", empty()}});
  // With both lists empty no WHEN line remains, yet the ELSE line and the frame of CASE and END
  // are still printed.
  ExprPtr no_pairs = fx.call("CASE_WHEN", {{"when", arr({})}, {"then", arr({})}, {"else", num(0)}});
  ExprPtr by_value = fx.call("CASE_WHEN_VALUE", {{"when_base", id("x")},
                                                 {"values_to_match", arr({num(1)})},
                                                 {"then", arr({str("one")})},
                                                 {"else", empty()}});
  // Shared by the cases with two fields. New names pair with the fields by index, and an empty
  // entry or one past the end of the names list means that the field keeps its own name.
  ExprPtr fields = arr({field("a"), field("b")});
  // EXTRACT treats one field and a list differently. A single field has no break point and stays
  // whole at width 5, though row_value[a] takes 12 columns, while two fields at width 4 go one to
  // a line.
  expect_cases(fx, {
      {"CASE breaks even when it fits", case2, 200, "CASE\n    WHEN a THEN 1\n    WHEN b THEN 2\n    ELSE 3\nEND"},
      {"pairs stop at the shorter list, no ELSE", uneven, 80, "CASE\n    WHEN a THEN 1\nEND"},
      {"no pairs", no_pairs, 80, "CASE\n    ELSE 0\nEND"},
      {"compared expression after CASE", by_value, 80, "CASE x\n    WHEN 1 THEN 'one'\nEND"},
      {"one pair of parentheses", fx.paren(add(id("a"), id("b"))), 80, "(a + b)"},
      {"doubled apostrophes undone", fx.call("BACKTICK_CONSTRUCTOR", {{"value", str("it''s")}}), 80, "`it's`"},
      {"one field, no break point", fx.call("EXTRACT", {{"base", id("row_value")}, {"fields", field("a")}, {"as_fields", empty()}}),
       5, "row_value[a]"},
      {"one field renamed", fx.call("EXTRACT", {{"base", id("r")}, {"fields", field("a")}, {"as_fields", field("x")}}), 80,
       "r[a AS x]"},
      {"two fields", fx.call("EXTRACT", {{"base", id("r")}, {"fields", fields}, {"as_fields", empty()}}), 80, "r[a, b]"},
      {"two fields broken", fx.call("EXTRACT", {{"base", id("r")}, {"fields", fields}, {"as_fields", empty()}}), 4,
       "r[\n    a,\n    b\n]"},
      {"an empty name entry has no AS",
       fx.call("EXTRACT", {{"base", id("r")}, {"fields", fields}, {"as_fields", arr({empty(), field("y")})}}), 80,
       "r[a, b AS y]"},
      {"a short names list keeps every field",
       fx.call("EXTRACT", {{"base", id("r")}, {"fields", arr({field("a"), field("b"), field("c")})}, {"as_fields", arr({field("x")})}}),
       80, "r[a AS x, b, c]"},
  });
}

TEST_F(Constructs, SourcesInputsAndDerivedFeatures) {
  // The source table is set in every call to prove that it never reaches the text.
  auto ext = [&](ExprPtr cond, ExprPtr type) {
    return fx.call("EXTERNAL_SQL",
                   {{"query", str("SELECT 1")}, {"on_condition", cond}, {"type", type}, {"source_table", str("t")}});
  };
  // The number of origins alone picks FEATURE or FEATURES; replacements do not count. Both
  // parameters accept a list or a single expression.
  auto variant = [&](ExprPtr origin, ExprPtr replacement) {
    return fx.call("VARIANT", {{"base", id("f")}, {"origin", origin}, {"replacement", replacement}});
  };
  // The breaks between inputs follow whatever encloses them. Printed alone, MACRO puts each input
  // on a new line without indent, though the text would fit in 80 columns; inside a COALESCE that
  // fits on its line, the same node prints flat.
  ExprPtr macro = fx.call("MACRO", {{"base", id("f")}, {"inputs", arr({id("a"), id("b"), id("c")})}});
  // VARIANT breaks just inside its brackets, never within its lists. At width 20 the inner line
  // still runs to 43 columns with its indent.
  expect_cases(fx, {
      {"query only; source_table never printed", ext(empty(), empty()), 80, "EXTERNAL_SQL('SELECT 1')"},
      {"type without condition", ext(empty(), type_of("BIGINT")), 80, "EXTERNAL_SQL('SELECT 1' AS BIGINT)"},
      {"breaks all three parts", ext(id("k"), type_of("BIGINT")), 20,
       "EXTERNAL_SQL(\n    'SELECT 1'\n    ON k\n    AS BIGINT\n)"},
      {"INPUT", fx.call("INPUT", {{"type", type_of("VARCHAR")}}), 80, "INPUT(VARCHAR)"},
      {"EVAL_CONST", fx.call("EVAL_CONST", {{"formula", add(id("a"), num(1))}, {"type", type_of("BIGINT")}}), 80,
       "EVAL_CONST(a + 1 AS BIGINT)"},
      {"RELATED puts the added feature first", fx.call("RELATED", {{"base", id("b")}, {"add", id("a")}}), 80,
       "RELATED(a VIA b)"},
      {"one origin", variant(id("o"), id("r")), 80, "VARIANT(f REPLACING FEATURE o WITH r)"},
      {"two origins: plural", variant(arr({id("o1"), id("o2")}), arr({id("r1")})), 80,
       "VARIANT(f REPLACING FEATURES o1, o2 WITH r1)"},
      {"two replacements do not make it plural", variant(arr({id("o")}), arr({id("r1"), id("r2")})), 80,
       "VARIANT(f REPLACING FEATURE o WITH r1, r2)"},
      {"lists never break", variant(arr({id("o1"), id("o2")}), arr({id("r1"), id("r2")})), 20,
       "VARIANT(\n    f REPLACING FEATURES o1, o2 WITH r1, r2\n)"},
      {"MACRO alone breaks its inputs", macro, 80, "MACRO(f USING INPUTS a,\nb,\nc)"},
      {"MACRO flat inside a flat group", fx.call("COALESCE", {{"expr1", macro}}, Form::FUNCTION), 80,
       "COALESCE(MACRO(f USING INPUTS a, b, c))"},
  });
}

TEST_F(Constructs, ExtendAndCarry) {
  // Two pairs of lists matched by index: features with their new names, and binding fields with
  // the features bound to them. The binding fields drive the VIA line, so bound features without
  // fields print nothing.
  auto extend = [&](ExprPtr features, ExprPtr names, ExprPtr fields, ExprPtr bound) {
    return fx.call("EXTEND", {{"base", id("rows")},
                              {"features", features},
                              {"as_fields", names},
                              {"binding_fields", fields},
                              {"binding_features", bound}});
  };
  // The names list is one shorter than the features, so a becomes x and b keeps its own name
  // instead of being lost.
  ExprPtr carry = fx.call("CARRY", {{"base", id("rows")}, {"add", arr({id("a"), id("b")})}, {"as_fields", arr({field("x")})}});
  // EXTEND keeps its broken layout even at width 200, whereas CARRY is an ordinary group: flat at
  // 80 and broken at 10. An empty entry in the names list and a missing one print alike.
  expect_cases(fx, {
      {"fixed four lines", extend(arr({id("f")}), arr({empty()}), empty(), empty()), 200,
       "EXTEND(\n    rows\n    WITH f\n)"},
      {"names, second feature on its own line", extend(arr({id("f"), id("g")}), arr({field("x"), empty()}), empty(), empty()),
       200, "EXTEND(\n    rows\n    WITH f AS x,\n    g\n)"},
      {"a missing name entry reads as no AS", extend(arr({id("f"), id("g")}), arr({}), empty(), empty()), 200,
       "EXTEND(\n    rows\n    WITH f,\n    g\n)"},
      {"VIA and BIND TO", extend(arr({id("f")}), arr({empty()}), arr({field("k")}), arr({id("key_feature")})), 200,
       "EXTEND(\n    rows\n    WITH f\n    VIA k BIND TO key_feature\n)"},
      {"VIA without bound features", extend(arr({id("f")}), arr({empty()}), arr({field("k")}), empty()), 200,
       "EXTEND(\n    rows\n    WITH f\n    VIA k\n)"},
      {"bound features without fields print nothing", extend(arr({id("f")}), arr({empty()}), empty(), arr({id("z")})), 200,
       "EXTEND(\n    rows\n    WITH f\n)"},
      {"CARRY flat; a short names list keeps b", carry, 80, "CARRY(a AS x, b INTO rows)"},
      {"CARRY broken", carry, 10, "CARRY(\n    a AS x,\n    b\n    INTO rows\n)"},
  });
}

TEST_F(Constructs, RowAndArrayConstructors) {
  // `names` may be a list, an empty node or something that is no list; the last two give a row
  // without any AS. `details` carries the spelling of the constructor.
  auto row = [&](std::vector<ExprPtr> values, ExprPtr names, Value details = Value::map()) {
    return fx.call("ROW_CONSTRUCTOR", {{"expressions", arr(std::move(values))}, {"fields", names}}, Form::OPERATOR,
                   std::move(details));
  };
  auto array = [&](std::vector<ExprPtr> values, Value details = Value::map()) {
    return fx.call("ARRAY_CONSTRUCTOR", {{"expressions", arr(std::move(values))}}, Form::OPERATOR, std::move(details));
  };
  // Records the keyword and bracket kind to print. The calls that pass no details show the
  // defaults: ROW with parentheses and ARRAY with square brackets.
  auto style = [](const char *keyword, const char *brackets) {
    return Value(ValueMap{{"constructor_keyword", keyword}, {"constructor_brackets", brackets}});
  };
  // An array constructor node given where a plain list is usual. ROW prints its elements directly,
  // ROW(1, 2), and not a row around one array.
  ExprPtr elements = array({num(1), num(2)});
  // A default name is field_N, with N the position counted from 1, compared without regard to
  // case. FIELD_2 at position 2 adds nothing and is dropped. At position 1 field_2 differs from
  // the default field_1, so dropping it would change the column's name.
  expect_cases(fx, {
      {"names", row({num(1), num(2)}, arr({field("a"), field("b")})), 80, "ROW(1 AS a, 2 AS b)"},
      {"the default name of its own position is left out", row({num(1), num(2)}, arr({field("field_1"), field("FIELD_2")})),
       80, "ROW(1, 2)"},
      {"a default-looking name at another position is kept", row({num(1)}, arr({field("field_2")})), 80,
       "ROW(1 AS field_2)"},
      {"empty and missing names", row({num(1), num(2), num(3)}, arr({empty(), field("b")})), 80, "ROW(1, 2 AS b, 3)"},
      {"fields that are no array", row({num(1)}, field("a")), 80, "ROW(1)"},
      {"STRUCT with brackets", row({num(1)}, arr({field("a")}), style("STRUCT", "BRACKETS")), 80, "STRUCT[1 AS a]"},
      {"array defaults", array({num(1), num(2), num(3)}), 80, "ARRAY[1, 2, 3]"},
      {"LIST with parentheses", array({num(1)}, style("LIST", "PARENS")), 80, "LIST(1)"},
      {"empty array", array({}), 80, "ARRAY[]"},
      {"empty row", row({}, empty()), 80, "ROW()"},
      {"elements of an array feature", fx.call("ROW_CONSTRUCTOR", {{"expressions", elements}, {"fields", empty()}}), 80,
       "ROW(1, 2)"},
      {"broken one item a line", array({id("alpha"), id("beta")}), 10, "ARRAY[\n    alpha,\n    beta\n]"},
  });
}

TEST_F(Constructs, SubscriptsAndSlices) {
  // The start is fixed at 2, so the cases differ in the end and step. With the end empty and a
  // step given, a blank separates the two colons, since "::" would read as a cast: xs[2: :2].
  auto slice = [&](ExprPtr end, ExprPtr step) {
    return fx.call("SLICE_END", {{"array", id("xs")}, {"start", num(2)}, {"end", end}, {"step", step}});
  };
  // The COALESCE around the multi-position case supplies a group that fits on its line; the commas
  // between positions take their layout from it. In the last case the parentheses come from the
  // node in the tree, and the subscript adds no second pair.
  expect_cases(fx, {
      {"one position", fx.call("ELEMENT_AT_POS", {{"list", id("xs")}, {"position", num(2)}}), 80, "xs[2]"},
      {"several positions, flat with the enclosing group",
       fx.call("COALESCE", {{"expr1", fx.call("ELEMENTS_AT_POS", {{"list", id("xs")}, {"positions", arr({num(1), num(3), num(5)})}})}},
               Form::FUNCTION),
       80, "COALESCE(xs[1, 3, 5])"},
      {"positions that are no array", fx.call("ELEMENTS_AT_POS", {{"list", id("xs")}, {"positions", id("ps")}}), 80, "xs[ps]"},
      {"slice", slice(num(4), empty()), 80, "xs[2:4]"},
      {"slice with step", slice(num(4), num(2)), 80, "xs[2:4:2]"},
      {"open end", slice(empty(), empty()), 80, "xs[2:]"},
      {"open end with step: no cast operator", slice(empty(), num(2)), 80, "xs[2: :2]"},
      {"operator base not parenthesised",
       fx.call("ELEMENT_AT_POS", {{"list", fx.paren(add(id("a"), id("b")))}, {"position", num(1)}}), 80, "(a + b)[1]"},
  });
}

TEST_F(Constructs, ConcatenationAndVariadicForms) {
  // A wish and not a guarantee: the infix style is followed for two arguments, while three
  // arguments fall back to the CONCAT call.
  Value infix = Value(ValueMap{{"concat_style", "INFIX"}});
  auto concat_fn = [&](std::vector<ExprPtr> args, Value details = Value::map()) {
    return fx.call("CONCAT_FN", {{"exprs", arr(std::move(args))}}, Form::OPERATOR, std::move(details));
  };
  // The first concatenation is the left operand of the second and prints without parentheses. The
  // whole takes 20 columns and the inner part 12, so at width 14 the outer group breaks before its
  // operator and the inner one stays on a line.
  ExprPtr chain = concat_fn({concat_fn({id("aaaa"), id("bbbb")}, infix), id("cccc")}, infix);
  // These functions take their arguments as one list parameter and print under the name without
  // _FN, as if each had been passed separately. A trailing key clause depends on there being
  // arguments: ARRAY_CONCAT over no arrays drops its DEDUPLICATE ON as well. ZIP keeps field_1 on
  // its third array, since that is not the default name there.
  expect_cases(fx, {
      {"infix", concat_fn({id("a"), id("b")}, infix), 80, "a || b"},
      {"infix with three arguments is a call", concat_fn({id("a"), id("b"), id("c")}, infix), 80, "CONCAT(a, b, c)"},
      {"no style", concat_fn({id("a"), id("b")}), 80, "CONCAT(a, b)"},
      {"chained infix", chain, 80, "aaaa || bbbb || cccc"},
      {"chained infix breaks the outer group first", chain, 14, "aaaa || bbbb\n|| cccc"},
      {"delimiter first", fx.call("CONCAT_WS_FN", {{"delimiter", str("-")}, {"exprs", arr({id("a"), id("b")})}}), 80,
       "CONCAT_WS('-', a, b)"},
      {"variadic twin", fx.call("GREATEST_FN", {{"exprs", arr({id("x"), id("y"), id("z")})}}), 80, "GREATEST(x, y, z)"},
      {"variadic over a feature name", fx.call("GREATEST_FN", {{"exprs", id("xs")}}), 80, "GREATEST(xs)"},
      {"variadic over nothing", fx.call("COALESCE_FN", {{"values", arr({})}}), 80, "COALESCE()"},
      {"DEDUPLICATE ON",
       fx.call("ARRAY_CONCAT_FN", {{"list_of_exprs", arr({id("a"), id("b")})}, {"deduplicated_on", arr({field("id")})}}), 80,
       "ARRAY_CONCAT(a, b DEDUPLICATE ON id)"},
      {"keys without arrays", fx.call("ARRAY_CONCAT_FN", {{"list_of_exprs", arr({})}, {"deduplicated_on", arr({field("id")})}}),
       80, "ARRAY_CONCAT()"},
      {"ZIP AS", fx.call("ZIP_FN", {{"arrays", arr({id("xs"), id("ys"), id("zs")})}, {"fields", arr({field("x"), empty(), field("field_1")})}}),
       80, "ZIP(xs AS x, ys, zs AS field_1)"},
      {"JOIN ON a list", fx.call("ARRAY_MERGE_JOIN_FN", {{"expressions", arr({id("a"), id("b")})}, {"joined", arr({field("id")})}}),
       80, "ARRAY_MERGE(a, b JOIN ON id)"},
      {"JOIN ON one key", fx.call("ARRAY_MERGE_JOIN_FN", {{"expressions", arr({id("a"), id("b")})}, {"joined", field("id")}}), 80,
       "ARRAY_MERGE(a, b JOIN ON id)"},
  });
}

TEST_F(Constructs, ValueBindings) {
  // Ordinality may be absent, false or true. The first two print alike, and true alone adds WITH
  // ORDINALITY after the closing bracket.
  auto values = [&](ExprPtr array, ExprPtr ordinality) {
    return fx.call("BIND_VALUES", {{"array", array}, {"features", arr({})}, {"ordinality", ordinality}});
  };
  // Flat, the binding around this array takes 27 columns. At width 20 it breaks inside the
  // brackets of BIND_VALUES, and the array then fits on its own line with 18 columns, so its
  // elements stay together.
  ExprPtr three = fx.call("ARRAY_CONSTRUCTOR", {{"expressions", arr({num(1), num(2), num(3)})}});
  // BIND_VALUE offers no break point, so at width 5 it overruns the line where BIND_VALUES would
  // have broken.
  expect_cases(fx, {
      {"array", values(three, empty()), 80, "BIND_VALUES(ARRAY[1, 2, 3])"},
      {"feature name", values(id("xs"), boolean(false)), 80, "BIND_VALUES(xs)"},
      {"the row-number column is kept", values(id("xs"), boolean(true)), 80, "BIND_VALUES(xs) WITH ORDINALITY"},
      {"broken", values(three, empty()), 20, "BIND_VALUES(\n    ARRAY[1, 2, 3]\n)"},
      {"single value never breaks", fx.call("BIND_VALUE", {{"value", num(42)}, {"features", arr({})}}), 5, "BIND_VALUE(42)"},
  });
}

}  // namespace
}  // namespace tarnwick::format::testing
