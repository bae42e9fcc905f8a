// Merges of rows and arrays of rows, CARRY, and the SCD value types.
#include "composite_fixtures.h"

namespace tw_composite {
namespace {

// One merge call with its expected outcome: either type is filled, or code and message are. The
// type is written as type text or, where the case of names matters, as a comma-separated list of
// field names.
struct Case {
  std::string function;
  std::vector<std::string> inputs;
  std::vector<std::string> joined;  // ARRAY_MERGE_JOIN_FN only
  std::string type, code, message;
};

// ARRAY_MERGE compares names exactly, so a and A can stand side by side. The join form compares
// them upper-cased, so the same two inputs clash there.
TEST_F(CompositeTest, MergesCompareNamesExactlyOrUpperCased) {
  // Feature names in this set must stay case-sensitive: aa and aA, and idx and idX, are different
  // inputs. If the names were folded, one of each pair would replace the other and the cases would
  // test the wrong arrays.
  auto set = typed_set({
      typed("r12", "ROW<col1 BIGINT, col2 VARCHAR>"),
      typed("r34", "ROW<col3 DOUBLE, col4 BOOLEAN>"),
      tw_test::feature("r0", "INPUT", {}, dm::row_of({})),
      typed("aa", "ARRAY<ROW<a BIGINT>>"),
      typed("ab", "ARRAY<ROW<b VARCHAR>>"),
      tw_test::feature("aA", "INPUT", {}, dm::array_of(dm::row_of({dm::row_field("A", t("DOUBLE"))}))),
      tw_test::feature("a0", "INPUT", {}, dm::array_of(dm::row_of({}))),
      typed("idx", "ARRAY<ROW<id BIGINT, x DOUBLE>>"),
      typed("IDy", "ARRAY<ROW<ID INT, y VARCHAR>>"),
      typed("idX", "ARRAY<ROW<id BIGINT, X VARCHAR>>"),
      typed("y", "ARRAY<ROW<y VARCHAR>>"),
      typed("n", "BIGINT"),
      // Unnamed fields: they clash for ARRAY_MERGE, never for the join form.
      tw_test::feature("u1", "INPUT", {}, dm::array_of(dm::row_of({dm::row_field("", t("BIGINT"))}))),
      tw_test::feature("u2", "INPUT", {}, dm::array_of(dm::row_of({dm::row_field("", t("VARCHAR"))}))),
  });
  // In the first join case, idx has id BIGINT and x, and IDy has ID INT and y. The join name id
  // matches both; id BIGINT is kept, ID INT is dropped, and the differing integer types are no
  // error. The messages do not quote names alike: a missing join field is shown upper-cased, with
  // array positions counted from 1, while a duplicate is shown as the later array spells it.
  const std::vector<Case> cases = {
      {"MERGE_FN", {"r12", "r34"}, {}, "ROW<col1 BIGINT, col2 VARCHAR, col3 DOUBLE, col4 BOOLEAN>", "", ""},
      {"MERGE_FN", {"r12"}, {}, "", "MERGE-TOO-FEW-ARRAYS", "MERGE() applies to at least 2 rows"},
      {"MERGE_FN", {"r12", "aa"}, {}, "", "MERGE-WRONG-TYPE", "MERGE() applies only to rows, not to ARRAY<ROW<a BIGINT>>"},
      {"MERGE_FN", {"r0", "r0"}, {}, "", "MERGE-EMPTY-ARRAY", "MERGE() applies only to rows with at least one field"},
      {"MERGE_FN", {"r12", "r12"}, {}, "", "MERGE-DUPLICATE-FIELDS", "MERGE() cannot merge rows with fields named the same"},
      {"ARRAY_MERGE_FN", {"aa", "ab"}, {}, "ARRAY<ROW<a BIGINT, b VARCHAR>>", "", ""},
      {"ARRAY_MERGE_FN", {"aa", "aA"}, {}, "a,A", "", ""},
      {"ARRAY_MERGE_FN", {"aa", "aa"}, {}, "", "ARRAY-MERGE-DUPLICATE-FIELDS",
       "ARRAY_MERGE() cannot merge arrays of rows with fields named the same"},
      {"ARRAY_MERGE_FN", {"u1", "u2"}, {}, "", "ARRAY-MERGE-DUPLICATE-FIELDS",
       "ARRAY_MERGE() cannot merge arrays of rows with fields named the same"},
      {"ARRAY_MERGE_FN", {"r12", "r34"}, {}, "", "ARRAY-MERGE-WRONG-TYPE",
       "ARRAY_MERGE() applies only to arrays of rows, not to ROW<col1 BIGINT, col2 VARCHAR>"},
      {"ARRAY_MERGE_FN", {"aa"}, {}, "", "ARRAY-MERGE-TOO-FEW-ARRAYS", "ARRAY_MERGE() applies to at least 2 arrays of rows"},
      {"ARRAY_MERGE_FN", {"a0", "a0"}, {}, "", "ARRAY-MERGE-EMPTY-ARRAY",
       "ARRAY_MERGE() applies only to arrays of rows, not to an empty array"},
      // The join field once, from the first array.
      {"ARRAY_MERGE_JOIN_FN", {"idx", "IDy"}, {"id"}, "ARRAY<ROW<id BIGINT, x DOUBLE, y VARCHAR>>", "", ""},
      {"ARRAY_MERGE_JOIN_FN", {"idx", "idX"}, {"id"}, "", "ARRAY-MERGE-JOIN-DUPLICATE-NON-JOIN-FIELDS",
       "ARRAY_MERGE(...JOIN ON) cannot merge arrays with duplicate non-join field 'X'"},
      {"ARRAY_MERGE_JOIN_FN", {"idx", "y"}, {"id"}, "", "ARRAY-MERGE-JOIN-FIELD-NOT-IN-ARRAY",
       "Join field 'ID' must exist in all arrays. Missing in array at position 2."},
      {"ARRAY_MERGE_JOIN_FN", {"u1", "u2"}, {}, "ARRAY<ROW<\"\" BIGINT, \"\" VARCHAR>>", "", ""},
      {"ARRAY_MERGE_JOIN_FN", {"aa", "aA"}, {}, "", "ARRAY-MERGE-JOIN-DUPLICATE-NON-JOIN-FIELDS",
       "ARRAY_MERGE(...JOIN ON) cannot merge arrays with duplicate non-join field 'A'"},
      // A clash among earlier inputs comes before a wrong type further on.
      {"ARRAY_MERGE_JOIN_FN", {"aa", "aa", "n"}, {}, "", "ARRAY-MERGE-JOIN-DUPLICATE-NON-JOIN-FIELDS",
       "ARRAY_MERGE(...JOIN ON) cannot merge arrays with duplicate non-join field 'a'"},
      {"ARRAY_MERGE_JOIN_FN", {"aa", "n"}, {}, "", "ARRAY-MERGE-JOIN-WRONG-TYPE",
       "ARRAY_MERGE(...JOIN ON) applies only to arrays of rows, not to BIGINT"},
      {"ARRAY_MERGE_JOIN_FN", {"aa"}, {}, "", "ARRAY-MERGE-JOIN-TOO-FEW-ARRAYS",
       "ARRAY_MERGE(...JOIN ON) applies to at least 2 arrays of rows"},
      {"ARRAY_MERGE_JOIN_FN", {"a0", "a0"}, {}, "", "ARRAY-MERGE-JOIN-EMPTY-ARRAY",
       "ARRAY_MERGE(...JOIN ON) applies only to arrays of rows, not to an empty array"},
  };
  for (const Case &c : cases) {
    std::vector<dm::ExprPtr> inputs, joined;
    // Inputs are references to features in the set, whereas join fields are text literals, because
    // they name fields and not features.
    for (const auto &i : c.inputs) inputs.push_back(id(i));
    for (const auto &j : c.joined) joined.push_back(text(j));
    std::vector<std::pair<std::string, dm::ExprPtr>> params = {{"expressions", arr(inputs)}};
    // The join list is passed to the join form alone, even when it is empty, as in the u1 and u2
    // case. With no join field, all fields are treated as non-join fields.
    if (c.function == "ARRAY_MERGE_JOIN_FN") params.push_back({"joined", arr(joined)});
    set->set("m", placed(tw_test::feature("m", c.function, params), 9));
    Outcome o = run(inf::infer_merge_functions, "m", *set);
    // Every case needs at least one input, because inputs[0] is read unchecked. The second is
    // added only if present, since the too-few cases have just one.
    std::string label = c.function + " " + c.inputs[0] + (c.inputs.size() > 1 ? " " + c.inputs[1] : "");
    // A type given as a list of names is compared on the names as held.
    EXPECT_EQ(c.type.find(',') != std::string::npos && c.type.find('<') == std::string::npos ? o.names : o.type, c.type)
        << label;
    EXPECT_EQ(o.error.code, c.code) << label;
    EXPECT_EQ(o.error.message, c.message) << label;
    if (!c.code.empty()) {
      EXPECT_EQ(o.error.line, 9) << label;
    }
  }
}

// CARRY appends one field to the base row for each pair of value and name. A new name is compared,
// upper-cased, with the base fields and with the names carried before it.
TEST_F(CompositeTest, CarryAddsNamedAndNumberedFields) {
  auto set = typed_set({
      typed("rows", "ARRAY<ROW<id BIGINT, name VARCHAR>>"),
      typed("street_rows", "ARRAY<ROW<STRASSE VARCHAR>>"),
      typed("price", "DOUBLE"),
      typed("qty", "INT"),
      typed("n", "BIGINT"),
  });
  // add and as_fields are parallel lists. An empty() entry in as_fields means an unnamed value,
  // which still becomes a field; a missing entry means that the value is dropped.
  struct CarryCase {
    std::string base;
    std::vector<dm::ExprPtr> add, as_fields;
    std::string type, code, message;
  };
  // In the second case qty is the only unnamed value, yet it becomes field_2 because it is second
  // in the list. The case with x and X shows that carried names can clash with each other,
  // although the message still speaks of the base array. That message quotes the name as given.
  const std::vector<CarryCase> cases = {
      {"rows", {id("price")}, {text("total")}, "ARRAY<ROW<id BIGINT, name VARCHAR, total DOUBLE>>", "", ""},
      // An unnamed value is FIELD_ and its position among the carried values.
      {"rows", {id("price"), id("qty")}, {text("p"), empty()}, "ARRAY<ROW<id BIGINT, name VARCHAR, p DOUBLE, field_2 INT>>", "", ""},
      {"rows", {}, {}, "ARRAY<ROW<id BIGINT, name VARCHAR>>", "", ""},
      // The shorter list decides.
      {"rows", {id("price"), id("qty")}, {text("p")}, "ARRAY<ROW<id BIGINT, name VARCHAR, p DOUBLE>>", "", ""},
      {"rows", {id("price")}, {text("Name")}, "", "CARRY-DUPLICATE-FIELD",
       "CARRY() field 'Name' already exists in the base array of rows"},
      {"rows", {id("price"), id("qty")}, {text("x"), text("X")}, "", "CARRY-DUPLICATE-FIELD",
       "CARRY() field 'X' already exists in the base array of rows"},
      // Upper-casing is the full mapping: ß becomes SS.
      {"street_rows", {id("price")}, {text("straße")}, "", "CARRY-DUPLICATE-FIELD",
       "CARRY() field 'straße' already exists in the base array of rows"},
      {"n", {id("price")}, {text("p")}, "", "CARRY-BASE-NOT-ARRAY-OF-ROWS",
       "CARRY() base must be an array of rows, not BIGINT"},
  };
  for (const CarryCase &c : cases) {
    set->set("c", placed(tw_test::feature("c", "CARRY", {{"base", id(c.base)}, {"add", arr(c.add)},
                                                         {"as_fields", arr(c.as_fields)}}),
                         4));
    Outcome o = run(inf::infer_carry, "c", *set);
    EXPECT_EQ(o.type, c.type) << c.message;
    EXPECT_EQ(o.error.code, c.code) << c.type;
    EXPECT_EQ(o.error.message, c.message);
    if (!c.code.empty()) {
      EXPECT_EQ(o.error.feature_name, "c");
    }
  }
  // The first unnamed field is FIELD_1.
  set->set("c", tw_test::feature("c", "CARRY", {{"base", id("rows")}, {"add", arr({id("qty")})},
                                               {"as_fields", arr({empty()})}}));
  // The names are checked as held, in upper case; the type text prints such a name in lower case,
  // as with field_2 above.
  EXPECT_EQ(run(inf::infer_carry, "c", *set).names, "id,name,FIELD_1");
  set->set("c", tw_test::feature("c", "CARRY", {{"base", id("rows")}, {"add", arr({})}, {"as_fields", arr({})}}));
  // With nothing to carry, the result is the base type unchanged, and the signature ends in that
  // type's text.
  EXPECT_EQ(run(inf::infer_carry, "c", *set).signature, "CARRY.custom.ARRAY<ROW<id BIGINT, name VARCHAR>>");
}

// The true passed to ArrayType is what marks the array as an SCD. Field names alone do not: the
// feature plain below has a time_update field too, and is refused because its type lacks the mark.
dm::TypePtr scd_of(std::vector<dm::RowFieldPtr> fields) {
  return std::make_shared<dm::ArrayType>(dm::row_of(std::move(fields)), true);
}

// The value of an SCD is what remains once time_create, time_update and time_delete are set aside,
// and exactly one field must remain. For price that leaves DOUBLE; two leaves p and q, and none
// leaves nothing, so both fail.
TEST_F(CompositeTest, ScdValueTypes) {
  auto ts = t("TIMESTAMP");
  auto price = scd_of({dm::row_field("time_create", ts), dm::row_field("time_update", ts),
                       dm::row_field("time_delete", ts), dm::row_field("price", t("DOUBLE"))});
  auto two = scd_of({dm::row_field("time_update", ts), dm::row_field("p", t("BIGINT")), dm::row_field("q", t("VARCHAR"))});
  auto none = scd_of({dm::row_field("time_create", ts), dm::row_field("time_update", ts)});
  // Bookkeeping names compare exactly: TIME_UPDATE is a value field.
  auto upper = scd_of({dm::row_field("TIME_UPDATE", ts), dm::row_field("v", t("BIGINT"))});
  // In acc the SCD is not the feature's own type but the type of one field, price, inside the row.
  // Accumulations are tested on such nested SCDs.
  auto set = typed_set({
      tw_test::feature("price", "INPUT", {}, price),
      tw_test::feature("two", "INPUT", {}, two),
      tw_test::feature("none", "INPUT", {}, none),
      tw_test::feature("upper", "INPUT", {}, upper),
      typed("plain", "ARRAY<ROW<time_update TIMESTAMP, v BIGINT>>"),
      tw_test::feature("acc", "INPUT", {}, dm::array_of(dm::row_of({dm::row_field("id", t("BIGINT")),
                                                                     dm::row_field("price", price)}))),
      typed("acc_plain", "ARRAY<ROW<id BIGINT, v VARCHAR>>"),
      typed("n", "BIGINT"),
  });
  struct ScdCase {
    std::string function, arg, type, code, message;
  };
  // Expected messages for the hand-built types take their text from repr(), so the test does not
  // fix how an SCD type is printed.
  const std::string two_repr = two->repr();
  // ACCUMULATION_AT_TIME replaces each SCD field with its value type and leaves the others alone:
  // in acc, price goes from an SCD array to DOUBLE and id stays BIGINT. An accumulation without
  // SCD fields, such as acc_plain, comes back unchanged and is not an error, unlike a plain array
  // given to SCD_AT_TIME.
  const std::vector<ScdCase> cases = {
      {"SCD_AT_TIME", "price", "DOUBLE", "", ""},
      {"SCD_AT_TIME", "two", "", "SCD-TOO-MANY-FIELDS",
       "Too many fields found in SCD base base_type=" + two_repr + ": row_field_names=['p', 'q']"},
      {"SCD_AT_TIME", "none", "", "SCD-NO-FIELDS",
       "No fields found in SCD base base_type=" + none->repr() + ": row_field_names=[]"},
      {"SCD_AT_TIME", "upper", "", "SCD-TOO-MANY-FIELDS",
       "Too many fields found in SCD base base_type=" + upper->repr() + ": row_field_names=['TIME_UPDATE', 'v']"},
      {"SCD_AT_TIME", "plain", "", "SCD-TYPE-EXPECTED",
       "SCD type expected for ctx.feature_name='s', not base_type=ArrayType('ARRAY<ROW<time_update TIMESTAMP, v "
       "BIGINT>>')"},
      // The SCD field keeps its place (2, counting the plain field before it).
      {"ACCUMULATION_AT_TIME", "acc", "ARRAY<ROW<id BIGINT, price DOUBLE>>", "", ""},
      {"ACCUMULATION_AT_TIME", "acc_plain", "ARRAY<ROW<id BIGINT, v VARCHAR>>", "", ""},
      {"ACCUMULATION_AT_TIME", "n", "", "ACCUMULATION-NOT-ARRAY-OF-ROWS",
       "ACCUMULATION_AT_TIME() applies only to arrays of rows, not to BIGINT"},
  };
  for (const ScdCase &c : cases) {
    // The two functions read their argument under different parameter names.
    std::string param = c.function == "SCD_AT_TIME" ? "scd" : "accumulation";
    set->set("s", tw_test::feature("s", c.function, {{param, id(c.arg)}}));
    Outcome o = run(inf::infer_scd, "s", *set);
    EXPECT_EQ(o.type, c.type) << c.function << "(" << c.arg << ")";
    EXPECT_EQ(o.error.code, c.code) << c.function << "(" << c.arg << ")";
    EXPECT_EQ(o.error.message, c.message);
  }
  // An unnamed SCD field in an accumulation is numbered by its place.
  set->set("acc2", tw_test::feature("acc2", "INPUT", {},
                                    dm::array_of(dm::row_of({dm::row_field("id", t("BIGINT")),
                                                             dm::row_field("", price)}))));
  set->set("s", tw_test::feature("s", "ACCUMULATION_AT_TIME", {{"accumulation", id("acc2")}}));
  // The unnamed field is the only SCD in the row but stands second, after id, so its number is 2.
  // The names are compared because the type text would not show the upper case.
  EXPECT_EQ(run(inf::infer_scd, "s", *set).names, "id,FIELD_2");
}

}  // namespace
}  // namespace tw_composite
