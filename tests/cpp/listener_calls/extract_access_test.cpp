// EXTRACT from dates, brackets and INDEX.
#include "case_table.h"

namespace tarnwick::parser::testing {
namespace {

// Aliases, plurals and lower case must all end as one canonical unit, while a unit already
// canonical passes unchanged. The operands are registered with the date first, the reverse of the
// written order: EXTRACT(YEARS FROM d) gives ["#D", "=YEAR"].
TEST(ExtractDate, UnitsAreCanonical) {
  struct Unit {
    const char *written, *canonical;
  };
  for (const Unit &u : {Unit{"DAY_OF_WEEK", "DOW"}, Unit{"DAYOFWEEK", "DOW"}, Unit{"DOW", "DOW"}, Unit{"YEARS", "YEAR"},
                        Unit{"TIMEZONE_MINUTES", "TIMEZONE_MINUTE"}, Unit{"MILLISECONDS", "MILLISECOND"},
                        Unit{"NANOSECOND", "NANOSECOND"}, Unit{"day_of_year", "DOY"}, Unit{"YEAR_OF_WEEK", "YOW"}})
    EXPECT_EQ(call_of(std::string("EXTRACT(") + u.written + " FROM d)"),
              std::string(R"j({"function": "EXTRACT_FROM_DATE", "params": ["#D", "=)j") + u.canonical + "\"]}")
        << u.written;
}

// Two spellings of one unit in the same statement must meet in one token, while the two calls stay
// separate.
TEST(ExtractDate, OneTokenPerUnit) {
  Walked w = walk_text("SELECT EXTRACT(DOW FROM a), EXTRACT(DAY_OF_WEEK FROM b)");
  EXPECT_EQ(w.calls(), (std::vector<std::string>{R"j(EXTRACT_FROM_DATE["#A", "=DOW"])j",
                                                 R"j(EXTRACT_FROM_DATE["#B", "=DOW"])j"}));
  // The lookup hashes the canonical text, so DAY_OF_WEEK has to be translated before its token is
  // registered. A size of 2 would mean the second call registered DOW again.
  EXPECT_EQ(w.store->get_value(AntlrSetValueEnum::REGISTER_TOKEN, get_hash_native(Value("DOW"))).as_list().size(), 1u);
}

// What stands in the brackets chooses the function: names give EXTRACT, one integer
// ELEMENT_AT_POS, several ELEMENTS_AT_POS, and a colon SLICE_END. With more than one name, the
// parameters after the base become parallel lists with null in the gaps, so a[x, y AS n, z] has
// aliases [null, "#N", null]. Repeated positions are kept, as in a[2, 2].
TEST(AccessOperators, FieldsPositionsRangesAndIndex) {
  // A slice fills a missing end or last part with null, so a[1:] and a[1:3:] both keep four
  // parameters. The space in a[1: :2] keeps the colons apart, since two joined colons are the cast
  // operator.
  expect_calls({
      {"a[x]", R"j({"function": "EXTRACT", "params": ["#A", null, "#X", null], "stylistic_form": "OPERATOR"})j"},
      {"a[x AS y]", R"j({"function": "EXTRACT", "params": ["#A", null, "#X", "#Y"], "stylistic_form": "OPERATOR"})j"},
      {"a[x, y AS n, z]",
       R"j({"function": "EXTRACT", "params": ["#A", [null, null, null], ["#X", "#Y", "#Z"], [null, "#N", null]], "stylistic_form": "OPERATOR"})j"},
      {"a[1]", R"j({"function": "ELEMENT_AT_POS", "params": ["#A", "#1"], "stylistic_form": "OPERATOR"})j"},
      {"a[-1]", R"j({"function": "ELEMENT_AT_POS", "params": ["#A", "#-1"], "stylistic_form": "OPERATOR"})j"},
      {"a[2, 2]", R"j({"function": "ELEMENTS_AT_POS", "params": ["#A", ["#2", "#2"]], "stylistic_form": "OPERATOR"})j"},
      {"a[1:3]", R"j({"function": "SLICE_END", "params": ["#A", "#1", "#3", null], "stylistic_form": "OPERATOR"})j"},
      {"a[1:]", R"j({"function": "SLICE_END", "params": ["#A", "#1", null, null], "stylistic_form": "OPERATOR"})j"},
      {"a[1: :2]", R"j({"function": "SLICE_END", "params": ["#A", "#1", null, "#2"], "stylistic_form": "OPERATOR"})j"},
      {"a[1:3:]", R"j({"function": "SLICE_END", "params": ["#A", "#1", "#3", null], "stylistic_form": "OPERATOR"})j"},
      // Two brackets: the outer one's base is the inner node.
      {"a[x][1]", R"j({"function": "ELEMENT_AT_POS", "params": ["#A[X]", "#1"], "stylistic_form": "OPERATOR"})j"},
      {"INDEX_UNIQUE(a BY k)", R"j({"function": "INDEX_UNIQUE", "params": ["#A", "#K"], "stylistic_form": "OPERATOR"})j"},
      {"INDEX_MULTI(a BY k)", R"j({"function": "INDEX_MULTI", "params": ["#A", "#K"], "stylistic_form": "OPERATOR"})j"},
  });
}

// The minus must be folded into the token, giving the single value "-1", not a negation applied to
// 1.
TEST(AccessOperators, NumbersAreIntegerTokensWithTheirSign) {
  Walked w = walk_text("SELECT a[-1]");
  const std::string all = w.render(w.store->get_values(AntlrSetValueEnum::REGISTER_TOKEN));
  EXPECT_NE(all.find(R"j({"function": "FEATURE_LITERAL", "value": "-1", "type": "IntegerLiteral"})j"),
            std::string::npos)
      << all;
  // A decimal or a double where a position stands is refused where it was written.
  for (const auto &[text, where] : std::initializer_list<std::pair<const char *, const char *>>{
           {"SELECT a[-1.5]", "1:9-1:10"}, {"SELECT a[1, 2e0]", "1:12"}, {"SELECT a[1:2.0]", "1:11"}})
  {
    // Only the code and the location are compared, so the message between them may change. Columns
    // count from 0 and a range ends where its last token starts: in SELECT a[-1.5] the minus is at
    // 9 and the number at 10, which gives 1:9-1:10.
    const std::string error = user_error(text);
    EXPECT_TRUE(error.starts_with("POSITION-NOT-AN-INTEGER|") && error.ends_with(std::string("|") + where)) << error;
  }
}

}  // namespace
}  // namespace tarnwick::parser::testing
