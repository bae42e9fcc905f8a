// Row and array constructors, ZIP, ARRAY_CONCAT, ARRAY_HISTOGRAM, TO_BASE
// and the binding functions.
#include "composite_fixtures.h"

namespace tw_composite {
namespace {

// Checks how rows, arrays and zipped arrays get their types and field names, and what the array
// helpers, TO_BASE and the binding functions accept. Most tests are tables of cases: each round
// stores a feature under a fixed name, runs one rule on it through `run`, and compares the Outcome
// with the expected texts. The set is shared between rounds unless the language changes, because
// the language belongs to the set. An empty expected message stands for success, and the line
// given to `placed` is the one errors are expected to carry.
TEST_F(CompositeTest, RowAndArrayConstructors) {
  auto set = typed_set({typed("s", "VARCHAR")});
  struct Case {
    std::string label;
    std::vector<dm::ExprPtr> values, names;
    // An empty `type` means that the type text is not compared, whereas `names_held` is compared
    // for each case. The latter keeps the case of the names, which the type text does not.
    std::string type, names_held, code, message;
  };
  // Values and names are paired up to the shorter list, so three values with the single name `a`
  // give a row of one field. For names b, a, b, a the message lists each repeated name once and in
  // order: {'a', 'b'}.
  const std::vector<Case> cases = {
      {"named", {lit(1), id("s")}, {text("a"), text("b")}, "ROW<a BIGINT, b VARCHAR>", "a,b", "", ""},
      {"first unnamed field is FIELD_1", {lit(1), id("s")}, {empty(), text("b")}, "", "FIELD_1,b", "", ""},
      {"more values than names", {lit(1), lit(2), lit(3)}, {text("a")}, "ROW<a BIGINT>", "a", "", ""},
      {"more names than values", {lit(1)}, {text("a"), text("b")}, "ROW<a BIGINT>", "a", "", ""},
      {"duplicate named once", {lit(1), lit(2), lit(3)}, {text("a"), text("b"), text("a")}, "", "",
       "FIELD-NAME-DUPLICATED", "Field names {'a'} used more than once. Please choose unique field names."},
      {"duplicates sorted", {lit(1), lit(2), lit(3), lit(4)}, {text("b"), text("a"), text("b"), text("a")}, "", "",
       "FIELD-NAME-DUPLICATED", "Field names {'a', 'b'} used more than once. Please choose unique field names."},
  };
  for (const Case &c : cases) {
    set->set("r", placed(tw_test::feature("r", "ROW_CONSTRUCTOR", {{"expressions", arr(c.values)}, {"fields", arr(c.names)}}), 3));
    Outcome o = run(inf::infer_constructors, "r", *set);
    if (!c.type.empty()) {
      EXPECT_EQ(o.type, c.type) << c.label;
    }
    // Refused cases expect an empty string here, since an error leaves the Outcome's names
    // unfilled.
    EXPECT_EQ(o.names, c.names_held) << c.label;
    EXPECT_EQ(o.error.code, c.code) << c.label;
    EXPECT_EQ(o.error.message, c.message) << c.label;
    if (!c.code.empty()) {
      EXPECT_EQ(o.error.line, 3) << c.label;
    }
  }

  struct ArrayCase {
    std::vector<dm::ExprPtr> elements;
    std::string type, message;
  };
  // With no elements there is nothing to derive a type from, hence UNSPECIFIED. INT and BIGINT
  // share a family and widen to BIGINT, while BIGINT and VARCHAR do not, and the message lists the
  // element types in order.
  const std::vector<ArrayCase> arrays = {
      {{}, "ARRAY<UNSPECIFIED>", ""},
      {{typed_lit(sh::Value(int64_t{1}), "INT"), lit(2)}, "ARRAY<BIGINT>", ""},
      {{lit(1), id("s")}, "", "Array elements must all have the same type family: ['BIGINT', 'VARCHAR']"},
  };
  for (const ArrayCase &c : arrays) {
    set->set("a", placed(tw_test::feature("a", "ARRAY_CONSTRUCTOR", {{"expressions", arr(c.elements)}}), 4));
    Outcome o = run(inf::infer_constructors, "a", *set);
    EXPECT_EQ(o.type, c.type) << c.message;
    EXPECT_EQ(o.error.message, c.message);
    if (!c.message.empty()) {
      EXPECT_EQ(o.error.code, "ARRAY-CONSTRUCTOR-MIXED-TYPES");
      EXPECT_EQ(o.error.line, 4);
      EXPECT_EQ(o.error.feature_name, "a");
    }
  }
}

TEST_F(CompositeTest, ZipSpreadsRowsAndNamesFields) {
  // `cap` is built from a row field instead of type text to hold an upper-case `A`. `idx` supplies
  // a type that ZIP refuses.
  auto set = typed_set({
      typed("ints", "ARRAY<BIGINT>"),
      typed("strs", "ARRAY<VARCHAR>"),
      typed("ab", "ROW<a BIGINT, b VARCHAR>"),
      typed("rows", "ARRAY<ROW<a BIGINT, c DOUBLE>>"),
      tw_test::feature("cap", "INPUT", {}, dm::row_of({dm::row_field("A", t("DATE"))})),
      typed("n", "DOUBLE"),
      tw_test::feature("idx", "INDEX_UNIQUE", {}, std::make_shared<dm::IndexType>(t("BIGINT"), t("BIGINT"))),
  });
  struct Case {
    std::string label;
    std::vector<dm::ExprPtr> names, arrays;
    std::string type, names_held, code, message;
  };
  // The error embeds the type's repr, so the expected message is built from the feature itself and
  // does not fix that format here.
  const std::string index_repr = set->get("idx")->feature_type->repr();
  // A row contributes its fields, and a name given to it becomes a prefix: `p` over a, b gives
  // p_a, p_b. Other inputs contribute one field, named FIELD_n when no name is given. Names are
  // paired with arrays up to the shorter list, so `strs` disappears when only `x` is given.
  // Duplicates are judged by exact case: `a` beside `A` passes, while `a` from both `ab` and
  // `rows` does not. In the last case the repeated `ab` would also collide, but the refused type
  // is reported first.
  const std::vector<Case> cases = {
      {"plain arrays", {empty(), empty()}, {id("ints"), id("strs")}, "ARRAY<ROW<field_1 BIGINT, field_2 VARCHAR>>",
       "FIELD_1,FIELD_2", "", ""},
      {"unnamed row spreads", {empty()}, {id("ab")}, "ARRAY<ROW<a BIGINT, b VARCHAR>>", "a,b", "", ""},
      {"named row prefixes", {text("p")}, {id("ab")}, "", "p_a,p_b", "", ""},
      {"array of rows spreads", {empty(), text("x")}, {id("rows"), id("n")}, "ARRAY<ROW<a BIGINT, c DOUBLE, x DOUBLE>>",
       "a,c,x", "", ""},
      {"case differs", {empty(), empty()}, {id("ab"), id("cap")}, "", "a,b,A", "", ""},
      {"names shorter", {text("x")}, {id("ints"), id("strs")}, "", "x", "", ""},
      {"duplicate", {empty(), empty()}, {id("ab"), id("rows")}, "", "", "FIELD-NAME-DUPLICATED",
       "Field names {'a'} used more than once. Please choose unique field names."},
      {"unexpected before duplicates", {empty(), empty(), empty()}, {id("ab"), id("ab"), id("idx")}, "", "",
       "UNEXPECTED-TYPE", "Unexpected type field_type=" + index_repr + " for ZIP()"},
  };
  for (const Case &c : cases) {
    set->set("z", placed(tw_test::feature("z", "ZIP_FN", {{"fields", arr(c.names)}, {"arrays", arr(c.arrays)}}), 5));
    Outcome o = run(inf::infer_zip, "z", *set);
    if (!c.type.empty()) {
      EXPECT_EQ(o.type, c.type) << c.label;
    }
    // Compared in each case, so the cases without a type text are still checked on their field
    // names, in the case they are held in.
    EXPECT_EQ(o.names, c.names_held) << c.label;
    EXPECT_EQ(o.error.code, c.code) << c.label;
    EXPECT_EQ(o.error.message, c.message) << c.label;
  }
}

TEST_F(CompositeTest, ArrayHelpersAndToBase) {
  auto set = typed_set({
      typed("ints", "ARRAY<BIGINT>"),
      typed("strs", "ARRAY<VARCHAR>"),
      tw_test::feature("cat", "ARRAY_CONCAT_FN", {{"list_of_exprs", arr({id("ints"), id("strs")})}}),
      tw_test::feature("h", "ARRAY_HISTOGRAM", {{"array", id("strs")}}),
  });
  // The first array decides; the others are not compared here.
  EXPECT_EQ(run(inf::infer_array_misc, "cat", *set).type, "ARRAY<BIGINT>");
  Outcome h = run(inf::infer_array_misc, "h", *set);
  EXPECT_EQ(h.type, "ARRAY<ROW<value VARCHAR, count BIGINT>>");
  // The signature joins the function name, "custom" and the type text with dots.
  EXPECT_EQ(h.signature, "ARRAY_HISTOGRAM.custom.ARRAY<ROW<value VARCHAR, count BIGINT>>");

  struct Case {
    LanguageEnum language;
    dm::ExprPtr base;
    std::string message;
  };
  // The base is restricted for BigQuery only. There, the text "16" is refused although the number
  // 16 is accepted, and both print alike in the message. The DuckDB and Trino rows show that
  // neither the value nor the type of the base is examined there.
  const std::vector<Case> cases = {
      {LanguageEnum::BIGQUERY, lit(16), ""},
      {LanguageEnum::BIGQUERY, lit(2), ""},
      {LanguageEnum::BIGQUERY, lit(10), "Base must be 2, 8, or 16 for BigQuery, got 10"},
      {LanguageEnum::BIGQUERY, text("16"), "Base must be 2, 8, or 16 for BigQuery, got 16"},
      {LanguageEnum::DUCKDB, lit(10), ""},
      {LanguageEnum::TRINO, text("x"), ""},
  };
  for (const Case &c : cases) {
    auto s = typed_set({placed(tw_test::feature("b", "TO_BASE", {{"value", lit(255)}, {"base", c.base}}), 2)},
                       c.language);
    Outcome o = run(inf::infer_to_base, "b", *s);
    EXPECT_EQ(o.error.message, c.message) << c.base->str();
    if (c.message.empty()) {
      EXPECT_EQ(o.type, "VARCHAR");
    } else {
      EXPECT_EQ(o.error.code, "TO_BASE-INVALID-BASE");
      EXPECT_EQ(o.error.line, 2);
    }
  }
}

// Puts the type in the `type` parameter as well as on the feature. Bound features are checked by
// that parameter: inputs with only a feature type, such as `in_untyped` and `plain`, are skipped.
dm::FeaturePtr declared_input(const std::string &name, dm::TypePtr type) {
  return tw_test::feature(name, "INPUT", {{"type", dm::Expression::LiteralType(type)}}, type);
}

TEST_F(CompositeTest, BindValuesChecksLiteralArraysAndBoundTypes) {
  // The types are set on the features directly, so the binding rule is tested without running the
  // constructor rules first. `values` holds a row constructor, a NULL and a number, which all pass
  // as literals. `computed` differs in having an ADD, which makes it a computed array even though
  // its type is the same.
  auto set = typed_set({
      tw_test::feature("row1", "ROW_CONSTRUCTOR", {}, t("ROW<a BIGINT, b VARCHAR>")),
      tw_test::feature("nothing", "NULL", {}, t("BIGINT")),
      tw_test::feature("sum", "ADD", {}, t("ROW<a BIGINT, b VARCHAR>")),
      tw_test::feature("values", "ARRAY_CONSTRUCTOR", {{"expressions", arr({id("row1"), id("nothing"), lit(3)})}},
                       t("ARRAY<ROW<a BIGINT, b VARCHAR>>")),
      tw_test::feature("computed", "ARRAY_CONSTRUCTOR", {{"expressions", arr({id("row1"), id("sum")})}},
                       t("ARRAY<ROW<a BIGINT, b VARCHAR>>")),
      declared_input("in_big", t("BIGINT")),
      declared_input("in_users", dm::scalar("BIGINT", "USERS")),
      declared_input("in_str", t("VARCHAR")),
      declared_input("in_date", t("DATE")),
      tw_test::feature("in_untyped", "INPUT", {}, t("BIGINT")),
      typed("plain", "BIGINT"),
  });
  struct Case {
    std::string label;
    dm::ExprPtr array;
    std::vector<std::string> bound;
    std::string code, message;
  };
  // Shared by two cases: `in_str` is compared with field `a` of the rows in one, and with the
  // BIGINT elements of an inline array in the other.
  const std::string wrong = "Feature in_str is bound with type VARCHAR but the bound values are of type BIGINT. Cast "
                            "the bound values to VARCHAR[] to avoid this error.";
  // Bound features are matched with row fields by position: `in_big` with `a`, `in_str` with `b`.
  // In the numbered case `plain` takes position 0 without being checked, so `in_date` is still
  // held against `b` and the message says VARCHAR, not BIGINT. For the computed array `in_big` has
  // the right type, so the refusal can only come from the ADD element.
  const std::vector<Case> cases = {
      // Rows of two fields: the third bound feature is not compared.
      {"matching", id("values"), {"in_big", "in_str", "in_date"}, "", ""},
      {"entity tags disregarded", id("values"), {"in_users", "in_str"}, "", ""},
      {"wrong type", id("values"), {"in_str"}, "BOUND-FEATURE-WRONG-TYPE", wrong},
      // Skipped entries keep their numbers.
      {"skipped entries numbered", id("values"), {"plain", "in_date"}, "BOUND-FEATURE-WRONG-TYPE",
       "Feature in_date is bound with type DATE but the bound values are of type VARCHAR. Cast the bound values to "
       "DATE[] to avoid this error."},
      {"untyped input skipped", id("values"), {"in_untyped", "in_str"}, "", ""},
      {"computed element", id("computed"), {"in_big"}, "BIND-VALUES-NON-LITERAL-ARRAY",
       "BIND_VALUES() requires a literal array, but the array contains computed expressions (e.g. ADD). Use inputs "
       "with generic field names and cast after binding instead."},
      // An inline array skips the literal check, not the type check.
      {"inline array", arr({lit(1), lit(2)}), {"in_str"}, "BOUND-FEATURE-WRONG-TYPE", wrong},
  };
  for (const Case &c : cases) {
    std::vector<dm::ExprPtr> bound;
    for (const auto &b : c.bound) bound.push_back(id(b));
    set->set("bv", placed(tw_test::feature("bv", "BIND_VALUES", {{"array", c.array}, {"features", arr(bound)}}), 7));
    Outcome o = run(inf::infer_bind, "bv", *set);
    EXPECT_EQ(o.error.code, c.code) << c.label;
    EXPECT_EQ(o.error.message, c.message) << c.label;
    if (c.code.empty()) {
      // Binding gives TABLE whatever the types of the bound values are.
      EXPECT_EQ(o.type, "TABLE") << c.label;
    } else {
      EXPECT_EQ(o.error.line, 7) << c.label;
    }
  }
  for (const char *function : {"BIND_SQL", "BIND_SQL_OR", "BIND_COLUMNS", "BIND_VALUES"}) {
    // No arguments are looked at: a BIND_VALUES without `features` is TABLE.
    set->set("b", tw_test::feature("b", function, {{"array", id("computed")}}));
    EXPECT_EQ(run(inf::infer_bind, "b", *set).type, "TABLE") << function;
  }
  // An ARRAY_CONSTRUCTOR is not a binding function, so the rule leaves it alone.
  EXPECT_EQ(run(inf::infer_bind, "values", *set).type, "none");
}

}  // namespace
}  // namespace tw_composite
