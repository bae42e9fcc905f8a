// Indexes, lookups, positional access, slices, and the unwrap, flatten and
// unnest functions.
#include "composite_fixtures.h"

namespace tw_composite {
namespace {

// The expected error texts below spell this type out in full, so a change here has to be repeated
// in them.
const char *kRows = "ARRAY<ROW<id BIGINT, name VARCHAR>>";

// The key is matched without regard to case: text("id") and text("ID") both find the field id of
// rows. The key type is copied from that field, while the element type depends on the kind of
// index.
TEST_F(CompositeTest, IndexBuildersFindTheKeyFieldAfterStandardizing) {
  auto set = typed_set({
      typed("rows", kRows),
      typed("ints", "ARRAY<BIGINT>"),
      // Two fields equal once standardized: the first in row order wins.
      typed("twins", "ARRAY<ROW<\"Id\" VARCHAR, \"ID\" BIGINT>>"),
      tw_test::feature("u", "INDEX_UNIQUE", {{"key", text("id")}, {"base", id("rows")}}),
      tw_test::feature("m", "INDEX_MULTI", {{"key", text("ID")}, {"base", id("rows")}}),
      tw_test::feature("tw", "INDEX_UNIQUE", {{"key", text("id")}, {"base", id("twins")}}),
      placed(tw_test::feature("missing", "INDEX_UNIQUE", {{"key", text("price")}, {"base", id("rows")}}), 7),
      tw_test::feature("flat", "INDEX_MULTI", {{"key", text("id")}, {"base", id("ints")}}),
  });
  // Calls the rule directly and reads the type from the first half of its result. A type that is
  // not an IndexType casts to null, which is why the ASSERTs come before the members are read.
  // Features that should fail go through run instead, which returns the error as an Outcome.
  auto index_of = [&](const std::string &name) {
    inf::InferenceContext ctx = context_for(name, *set);
    return std::dynamic_pointer_cast<dm::IndexType>(inf::infer_index_functions(ctx)->first);
  };
  auto unique = index_of("u");
  ASSERT_TRUE(unique);
  EXPECT_EQ(unique->key_type->str(), "BIGINT");
  // A unique index has a plain BIGINT as its element type, and the multi index below has an array
  // of them, although both use the same base and the same field.
  EXPECT_EQ(unique->element_type->str(), "BIGINT");
  EXPECT_TRUE(unique->is_index_unique());
  auto multi = index_of("m");
  ASSERT_TRUE(multi);
  EXPECT_EQ(multi->element_type->str(), "ARRAY<BIGINT>");
  EXPECT_TRUE(multi->is_index_multi());
  // The key id equals neither "Id" nor "ID" as written, but matches both once standardized.
  // VARCHAR is the type of "Id", the earlier of the two.
  EXPECT_EQ(index_of("tw")->key_type->str(), "VARCHAR");

  Outcome missing = run(inf::infer_index_functions, "missing", *set);
  EXPECT_EQ(missing.error.code, "FIELD-NOT-FOUND");
  EXPECT_EQ(missing.error.message,
            "Field price not found in base_type=ArrayType('ARRAY<ROW<id BIGINT, name VARCHAR>>')");
  EXPECT_EQ(missing.error.line, 7);
  EXPECT_EQ(missing.error.feature_name, "missing");
  // The base is an array, but its elements are plain BIGINTs, so there are no fields in which to
  // look for the key.
  Outcome flat = run(inf::infer_index_functions, "flat", *set);
  EXPECT_EQ(flat.error.code, "EXPECTED-ARRAY-OF-ROWS");
  EXPECT_EQ(flat.error.message, "Expected base_type=ArrayType('ARRAY<BIGINT>') to be an array of rows");
}

// A lookup takes its result type from the base, not from the index. With rows as the base,
// ELEMENT_AT_KEY gives the row type inside the array and ELEMENTS_AT_KEY gives the array type
// itself.
TEST_F(CompositeTest, LookupsCheckIndexKindAndExactKeyType) {
  // The index types are built by hand and attached to parameterless features, so the lookups are
  // tested apart from the rule branch that infers index builders.
  auto unique = std::make_shared<dm::IndexType>(t("BIGINT"), t("BIGINT"));
  auto multi = std::make_shared<dm::IndexType>(t("BIGINT"), t("ARRAY<BIGINT>"));
  auto set = typed_set({
      typed("rows", kRows),
      tw_test::feature("iu", "INDEX_UNIQUE", {}, unique),
      tw_test::feature("im", "INDEX_MULTI", {}, multi),
      typed("k", "BIGINT"),
      typed("small", "INT"),
      typed("n", "BIGINT"),
  });
  // Stores the lookup in the set before running the rule, since the rule finds the feature there
  // by name. Each case below uses the name q, so a new case has to replace the one before it.
  auto lookup = [&](const std::string &name, const std::string &function, const std::string &index,
                    const std::string &key, const std::string &base = "rows") {
    set->set(name, tw_test::feature(name, function, {{"key", id(key)}, {"index", id(index)}, {"base", id(base)}}));
    return run(inf::infer_index_functions, name, *set);
  };
  // A case expects either a type or a code with its message. The loop compares all three each
  // time, so a success must leave the error empty and a failure must leave the type empty.
  struct Case {
    std::string function, index, key, base, type, code, message;
  };
  // Two similar codes differ here: INDEX-WRONG-INDEX-TYPE is for a real index of the other kind,
  // INDEX-WRONG-TYPE for something that is no index at all, such as rows. The key message names q,
  // the feature that does the lookup, and not iu, the index passed to it.
  const std::vector<Case> cases = {
      {"ELEMENT_AT_KEY", "iu", "k", "rows", "ROW<id BIGINT, name VARCHAR>", "", ""},
      {"ELEMENTS_AT_KEY", "im", "k", "rows", kRows, "", ""},
      {"ELEMENT_AT_KEY", "im", "k", "rows", "", "INDEX-WRONG-INDEX-TYPE",
       "ELEMENT_AT_KEY() must be called on an INDEX_UNIQUE"},
      {"ELEMENTS_AT_KEY", "iu", "k", "rows", "", "INDEX-WRONG-INDEX-TYPE",
       "ELEMENTS_AT_KEY() must be called on an INDEX_MULTI"},
      // No widening of integers.
      {"ELEMENT_AT_KEY", "iu", "small", "rows", "", "INDEX-WRONG-KEY-TYPE",
       "The type INT used on index q does not match its key type BIGINT"},
      {"ELEMENT_AT_KEY", "rows", "k", "rows", "", "INDEX-WRONG-TYPE",
       "Expected type_index=ArrayType('ARRAY<ROW<id BIGINT, name VARCHAR>>') to be an IndexType"},
      {"ELEMENT_AT_KEY", "iu", "k", "n", "", "ELEMENT-BASE-NOT-ARRAY",
       "ELEMENT_AT_KEY() applies only to arrays, not to BIGINT"},
  };
  for (const Case &c : cases) {
    Outcome o = lookup("q", c.function, c.index, c.key, c.base);
    EXPECT_EQ(o.type, c.type) << c.function << " " << c.index << " " << c.key;
    EXPECT_EQ(o.error.code, c.code) << c.function << " " << c.index << " " << c.key;
    EXPECT_EQ(o.error.message, c.message);
  }
}

// None of these features has a position parameter, so the type follows from list alone:
// ARRAY<VARCHAR> gives VARCHAR for one element and ARRAY<VARCHAR> again for several.
TEST_F(CompositeTest, PositionalAccessAndSlices) {
  auto set = typed_set({
      typed("names", "ARRAY<VARCHAR>"),
      typed("n", "BIGINT"),
      typed("d", "DOUBLE"),
      tw_test::feature("at", "ELEMENT_AT_POS", {{"list", id("names")}}),
      tw_test::feature("ats", "ELEMENTS_AT_POS", {{"list", id("names")}}),
      placed(tw_test::feature("at_big", "ELEMENT_AT_POS", {{"list", id("n")}}), 3),
      // Past the array, ELEMENTS_AT_POS passes its type on unchecked.
      tw_test::feature("ats_big", "ELEMENTS_AT_POS", {{"list", id("n")}}),
  });
  EXPECT_EQ(run(inf::infer_index_functions, "at", *set).type, "VARCHAR");
  EXPECT_EQ(run(inf::infer_index_functions, "ats", *set).type, "ARRAY<VARCHAR>");
  EXPECT_EQ(run(inf::infer_index_functions, "ats_big", *set).type, "BIGINT");
  Outcome big = run(inf::infer_index_functions, "at_big", *set);
  EXPECT_EQ(big.error.code, "ELEMENT-BASE-NOT-ARRAY");
  EXPECT_EQ(big.error.message, "ELEMENT_AT_POS() applies only to arrays, not to BIGINT");
  EXPECT_EQ(big.error.line, 3);

  // param names the argument expected to be at fault and is the key into the lines map below. It
  // stays empty when the call should pass.
  struct Case {
    std::string function;
    dm::ExprPtr start, length_or_end, step;
    std::string code, message, param;
  };
  // An omitted length or end is passed as empty() and accepted, whereas a literal 0 is refused. A
  // zero end has a code of its own, but a zero step shares SLICE-STEP-ZERO between both functions,
  // so only the message tells them apart.
  const std::vector<Case> cases = {
      {"SLICE", lit(1), empty(), lit(1), "", "", ""},
      {"SLICE", lit(0), lit(2), lit(1), "SLICE-START-ZERO", "START must be a non-zero integer in SLICE()", "start"},
      {"SLICE", lit(1), lit(0), lit(1), "SLICE-LENGTH-ZERO", "LENGTH must be a non-zero integer in SLICE()", "length"},
      {"SLICE", lit(1), lit(2), lit(0), "SLICE-STEP-ZERO", "STEP must be a non-zero integer in SLICE()", "step"},
      {"SLICE_END", lit(1), lit(0), lit(1), "SLICE-END-LENGTH-ZERO", "END must be a non-zero integer in SLICE_END()",
       "end"},
      {"SLICE_END", lit(1), empty(), lit(0), "SLICE-STEP-ZERO", "STEP must be a non-zero integer in SLICE_END()",
       "step"},
      // A start of another type is not examined.
      {"SLICE", id("d"), empty(), lit(1), "", "", ""},
  };
  const std::map<std::string, int64_t> lines = {{"start", 11}, {"length", 12}, {"end", 12}, {"step", 13}};
  for (const Case &c : cases) {
    const std::string second = c.function == "SLICE" ? "length" : "end";
    set->set("s", placed(tw_test::feature("s", c.function,
                                          {{"start", c.start}, {second, c.length_or_end}, {"step", c.step},
                                           {"array", id("names")}}),
                         10, {{"start", 11}, {second, 12}, {"step", 13}}));
    Outcome o = run(inf::infer_index_functions, "s", *set);
    EXPECT_EQ(o.error.code, c.code) << c.message;
    EXPECT_EQ(o.error.message, c.message);
    // The line is looked up only for failures: a passing case has an empty param, and lines.at
    // would throw on it.
    if (c.code.empty()) {
      EXPECT_EQ(o.type, "ARRAY<VARCHAR>");
    } else {
      EXPECT_EQ(o.error.line, lines.at(c.param)) << c.code;
    }
  }
}

// The three families take their argument under different parameter names, expr, array and base, so
// each case carries the name along with the argument.
TEST_F(CompositeTest, UnwrapFlattenUnnest) {
  auto set = typed_set({
      typed("one", "ARRAY<ROW<x DOUBLE>>"),
      typed("two", "ARRAY<ROW<a BIGINT, b VARCHAR>>"),
      typed("row1", "ROW<v VARCHAR>"),
      typed("row2", "ROW<a BIGINT, b VARCHAR>"),
      tw_test::feature("none_rows", "INPUT", {}, dm::array_of(dm::row_of({}))),
      tw_test::feature("none_row", "INPUT", {}, dm::row_of({})),
      typed("n", "BIGINT"),
      typed("s", "VARCHAR"),
      typed("nested", "ARRAY<ARRAY<BIGINT>>"),
      typed("ints", "ARRAY<BIGINT>"),
  });
  struct Case {
    std::string function, param, arg, type, code, message;
  };
  // UNWRAP removes the row but keeps the array, turning ARRAY<ROW<x DOUBLE>> into ARRAY<DOUBLE>;
  // UNWRAP_ONE removes both and gives DOUBLE. FLATTEN_FN takes off one array level, so
  // ARRAY<BIGINT> becomes BIGINT, and its errors call it FLATTEN(). UNNEST also removes the array,
  // but insists that the elements are rows.
  const std::vector<Case> cases = {
      {"UNWRAP_ONE", "expr", "one", "DOUBLE", "", ""},
      {"UNWRAP", "expr", "one", "ARRAY<DOUBLE>", "", ""},
      {"UNWRAP", "expr", "row1", "VARCHAR", "", ""},
      {"UNWRAP", "expr", "two", "", "UNWRAP-TOO-MANY-FIELDS",
       "UNWRAP() applies only to rows or arrays of rows with a single field, got a, b. Please name your fields and "
       "use accessors feature_name[field_name]."},
      {"UNWRAP", "expr", "row2", "", "UNWRAP-TOO-MANY-FIELDS",
       "UNWRAP() applies only to rows or arrays of rows with a single field, got a, b. Please name your fields and "
       "use accessors feature_name[field_name]."},
      {"UNWRAP_ONE", "expr", "two", "", "UNWRAP-ONE-TOO-MANY-FIELDS",
       "UNWRAP_ONE() applies only to arrays of rows with a single field, got a, b. Please name your fields and use "
       "accessors feature_name[field_name][1]."},
      {"UNWRAP_ONE", "expr", "row1", "", "UNWRAP-ONE-WRONG-TYPE",
       "UNWRAP_ONE() applies only to arrays of rows, not to ROW<v VARCHAR>"},
      {"UNWRAP", "expr", "n", "", "UNWRAP-WRONG-TYPE", "UNWRAP() applies only to rows or arrays of rows, not to BIGINT"},
      {"UNWRAP_ONE", "expr", "none_rows", "", "UNWRAP-ONE-NO-FIELDS",
       "UNWRAP_ONE() applies only to arrays of rows with a single field, got none"},
      {"UNWRAP", "expr", "none_row", "", "UNWRAP-NO-FIELDS",
       "UNWRAP() applies only to rows or arrays of rows with a single field, got none"},
      {"UNWRAP", "expr", "none_rows", "", "UNWRAP-NO-FIELDS",
       "UNWRAP() applies only to rows or arrays of rows with a single field, got none"},
      {"FLATTEN_FN", "array", "nested", "ARRAY<BIGINT>", "", ""},
      {"FLATTEN_FN", "array", "ints", "BIGINT", "", ""},
      {"FLATTEN_FN", "array", "s", "", "FLATTEN-WRONG-TYPE", "FLATTEN() applies only to arrays, not to VARCHAR"},
      {"UNNEST", "base", "two", "ROW<a BIGINT, b VARCHAR>", "", ""},
      {"UNNEST", "base", "ints", "", "UNNEST-WRONG-TYPE-ARRAY",
       "UNNEST() applies only to arrays of rows, not to ARRAY<BIGINT>. Use ZIP() to create an array of rows from the "
       "array first."},
      {"UNNEST", "base", "row2", "", "UNNEST-WRONG-TYPE",
       "UNNEST() applies only to arrays of rows, not to ROW<a BIGINT, b VARCHAR>"},
  };
  for (const Case &c : cases) {
    set->set("f", placed(tw_test::feature("f", c.function, {{c.param, id(c.arg)}}), 5));
    Outcome o = run(inf::infer_unwrap_flatten, "f", *set);
    EXPECT_EQ(o.type, c.type) << c.function << "(" << c.arg << ")";
    EXPECT_EQ(o.error.code, c.code) << c.function << "(" << c.arg << ")";
    EXPECT_EQ(o.error.message, c.message);
    if (!c.code.empty()) {
      // Only the feature was given a place, so its own line is the one expected.
      EXPECT_EQ(o.error.line, 5);
      EXPECT_EQ(o.error.feature_name, "f");
    }
  }
  // A function that a rule does not handle yields "none" and no error. This differs from a
  // failure, which leaves the type empty.
  set->set("other", tw_test::feature("other", "ADD", {}));
  EXPECT_EQ(run(inf::infer_unwrap_flatten, "other", *set).type, "none");
  EXPECT_EQ(run(inf::infer_index_functions, "other", *set).type, "none");
}

}  // namespace
}  // namespace tw_composite
