// EXTRACT of one or several values, by position or by field name.
#include "composite_fixtures.h"

namespace tw_composite {
namespace {

// Runs the EXTRACT rule over a table of bases, positions, field names and new names, and checks
// the resulting type, held field names or exact error. Each round stores one feature `e` that
// refers to a base in the shared set, with empty expressions standing for the parameters a case
// does not use. Plain expressions ask for one value and arrays ask for several, and the two forms
// have their own error codes. The last test checks the name lookup by itself, without a feature
// set. The helper below makes the field name literals used in the table.
dm::ExprPtr field(const std::string &name) { return dm::Expression::LiteralField(name); }

struct Case {
  std::string label;
  std::string base;
  dm::ExprPtr positions, fields, as_fields;
  // An empty `type` or `names` means that it is not compared; an empty `code` or `message` is
  // compared and means that no error is expected.
  std::string type, names, code, message;
};

TEST_F(CompositeTest, ExtractTypesAndRefusals) {
  // The two fields of `cased` have different types, so the result shows which of them was matched.
  // `r` and `rows` have the same fields, which lets the cases show that extracting from an array
  // of rows gives an array.
  auto set = typed_set({
      typed("r", "ROW<a BIGINT, b VARCHAR, c DOUBLE>"),
      typed("rows", "ARRAY<ROW<a BIGINT, b VARCHAR, c DOUBLE>>"),
      tw_test::feature("cased", "INPUT", {}, dm::row_of({dm::row_field("b", t("INT")), dm::row_field("B", t("DATE"))})),
      typed("ints", "ARRAY<BIGINT>"),
      typed("n", "BIGINT"),
      typed("d", "DOUBLE"),
      tw_test::feature("unknown", "INPUT", {}, std::make_shared<dm::UnknownType>()),
  });
  // The ending shared by the not-found messages, listing the fields of `r` and `rows`.
  const std::string choose = ". Please choose among: ['a', 'b', 'c']";
  // Positions count from 1 but errors show the index counted from 0: position 4 is reported as 3,
  // 0 as -1 and -2 as -3. For several values, each slot needs either a position or a name. The
  // renamed case takes `a` by position 1 and `c` by name, then calls the second `x`, giving ROW<a
  // BIGINT, x DOUBLE>. A shorter `as_fields` cuts the result, so two positions with one new name
  // give one field. A plain array has no fields, so a name such as `zz` is not checked and the
  // element type is returned.
  const std::vector<Case> cases = {
      // One value.
      {"position of a row", "r", lit(2), empty(), empty(), "VARCHAR", "", "", ""},
      {"position of rows", "rows", lit(2), empty(), empty(), "ARRAY<VARCHAR>", "", "", ""},
      {"position of an array", "ints", lit(2), empty(), empty(), "BIGINT", "", "", ""},
      {"name in another case", "r", empty(), field("B"), empty(), "VARCHAR", "", "", ""},
      {"first of two names differing in case", "cased", empty(), field("B"), empty(), "INT", "", "", ""},
      {"name from an array is not checked", "ints", empty(), field("zz"), empty(), "BIGINT", "", "", ""},
      {"position past the fields", "r", lit(4), empty(), empty(), "", "", "FIELD-INDEX-NOT-FOUND-FOR-EXTRACT-ONE",
       "Field index 3 not found in feature r" + choose},
      {"position 0", "r", lit(0), empty(), empty(), "", "", "FIELD-INDEX-NOT-FOUND-FOR-EXTRACT-ONE",
       "Field index -1 not found in feature r" + choose},
      {"negative position", "rows", lit(-2), empty(), empty(), "", "", "FIELD-INDEX-NOT-FOUND-FOR-EXTRACT-ONE",
       "Field index -3 not found in feature rows" + choose},
      {"unknown name", "r", empty(), field("z"), empty(), "", "", "FIELD-NOT-FOUND-FOR-EXTRACT-ONE",
       "Field z not found in feature r" + choose},
      {"one value named", "r", lit(1), empty(), arr({text("x")}), "", "", "EXTRACT-ONE-FIELD-NOT-NAMED",
       "You cannot name a field when extracting a single value as an array."},
      {"scalar base", "n", lit(1), empty(), empty(), "", "", "EXTRACT-BASE-TYPE-EXPECTED2",
       "Base type must be an ARRAY or ARRAY OF ROWS when extracting a position, not BIGINT"},
      {"positions without fields", "r", arr({lit(1), lit(2)}), empty(), empty(), "", "",
       "INVALID-POSITIONS-AND-FIELDS", "Invalid position to extract '[1, 2]' or field name to extract 'EMPTY'"},
      {"position of another type", "r", id("d"), empty(), empty(), "", "", "INVALID-POSITIONS-AND-FIELDS",
       "Invalid position to extract 'd' or field name to extract 'EMPTY'"},
      // Several values. A field item is shown in its text form (a field
      // name literal in quotes).
      {"renamed", "r", arr({lit(1), empty()}), arr({empty(), field("c")}), arr({empty(), text("x")}),
       "ROW<a BIGINT, x DOUBLE>", "a,x", "", ""},
      {"names kept as written", "rows", arr({lit(3), lit(1)}), arr({empty(), empty()}), arr({text("Up"), empty()}),
       "", "Up,a", "", ""},
      {"as_fields shorter", "r", arr({lit(1), lit(2)}), arr({empty(), empty()}), arr({empty()}), "ROW<a BIGINT>", "",
       "", ""},
      {"several from an array", "ints", arr({lit(1), lit(2)}), arr({empty(), empty()}), arr({empty(), empty()}),
       "ARRAY<BIGINT>", "", "", ""},
      {"different lengths", "r", arr({lit(1)}), arr({empty(), empty()}), arr({}), "", "", "EXTRACT-DIFFERENT-LENGTHS",
       "Length of positions_to_extract=ArrayExpr(value=[LiteralExpr(value=1, type=BIGINT)], type=None) and "
       "fields_to_extract=ArrayExpr(value=[EmptyExpr(type=None), EmptyExpr(type=None)], type=None) should be equal."},
      {"both position and name", "r", arr({lit(1)}), arr({field("a")}), arr({empty()}), "", "",
       "ONE-AND-ONLY-ONE-OF-POSITIONS-OR-FIELDS-SHOULD-BE-NONE",
       "One and only one of positions_to_extract=ArrayExpr(value=[LiteralExpr(value=1, type=BIGINT)], type=None) or "
       "fields_to_extract=ArrayExpr(value=[LiteralExpr(value='a', type=FIELD)], type=None) should be None."},
      {"neither position nor name", "r", arr({empty()}), arr({empty()}), arr({empty()}), "", "",
       "FIELD-NOT-FOUND-FOR-EXTRACT-MULTIPLE", "Field EMPTY not found in feature r" + choose},
      {"unknown name among several", "r", arr({empty()}), arr({field("z")}), arr({empty()}), "", "",
       "FIELD-NOT-FOUND-FOR-EXTRACT-MULTIPLE", "Field 'z' not found in feature r" + choose},
      {"position 4 of three fields", "r", arr({lit(1), lit(4)}), arr({empty(), empty()}), arr({empty(), empty()}), "",
       "", "FIELD-INDEX-NOT-FOUND-FOR-EXTRACT-MULTIPLE", "Field index 3 not found in feature r" + choose},
      {"position 0 among several", "rows", arr({lit(0)}), arr({empty()}), arr({empty()}), "", "",
       "FIELD-INDEX-NOT-FOUND-FOR-EXTRACT-MULTIPLE", "Field index -1 not found in feature rows" + choose},
      {"several from a scalar", "n", arr({lit(1)}), arr({empty()}), arr({empty()}), "", "",
       "FIELD-NAMES-SOURCE-NOT-RIGHT-TYPE",
       "field_names_source is not of the right type: base_name='n' base_type=" + t("BIGINT")->repr()},
      {"several from an unknown type", "unknown", arr({lit(1)}), arr({empty()}), arr({empty()}), "", "",
       "UNKNOWN-TYPE", "Unknown type for base_name='unknown'"},
  };
  for (const Case &c : cases) {
    // Storing under the same name replaces the previous case's feature, so the bases are built
    // once.
    set->set("e", placed(tw_test::feature("e", "EXTRACT", {{"base", id(c.base)}, {"positions", c.positions},
                                                           {"fields", c.fields}, {"as_fields", c.as_fields}}),
                         6));
    Outcome o = run(inf::infer_extract, "e", *set);
    // This check and the next one on names are skipped when the case gives no value, so a success
    // row may state only the part it is about. The refusals leave both empty and are judged by the
    // error fields.
    if (!c.type.empty()) {
      EXPECT_EQ(o.type, c.type) << c.label;
    }
    if (!c.names.empty()) {
      EXPECT_EQ(o.names, c.names) << c.label;
    }
    // Compared without a condition, so an unexpected error also fails the cases that should
    // succeed.
    EXPECT_EQ(o.error.code, c.code) << c.label;
    EXPECT_EQ(o.error.message, c.message) << c.label;
    if (!c.code.empty()) {
      EXPECT_EQ(o.error.line, 6) << c.label;
      EXPECT_EQ(o.error.feature_name, "e") << c.label;
    }
  }
}

TEST(FieldIndexWithName, UpperCasesBothSidesAndSkipsAbsentNames) {
  // The absent name still occupies index 0, so the others keep their own positions.
  const std::vector<std::optional<std::string>> names = {std::nullopt, "Straße", "b", "B"};
  // Upper-casing turns "ß" into "SS", so "Straße" matches "STRASSE" although the lengths differ. A
  // conversion character by character would miss it.
  EXPECT_EQ(inf::get_field_index_with_name("STRASSE", names), 1u);
  // The first match wins: "b" at index 2 is returned although index 3 is spelled exactly like the
  // name asked for.
  EXPECT_EQ(inf::get_field_index_with_name("B", names), 2u);
  // The absent entry is not matched by the text "none", and a failed lookup gives no index instead
  // of an error.
  EXPECT_EQ(inf::get_field_index_with_name("none", names), std::nullopt);
}

}  // namespace
}  // namespace tw_composite
