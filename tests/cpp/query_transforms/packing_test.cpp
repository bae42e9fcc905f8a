// The packing shared by TRANSFORM_U and TRANSFORM_C: the per-dialect struct
// of one row and the OFFSET/LIMIT slice of the packed array, which must keep
// the elements that SQL's OFFSET and LIMIT keep.
#include "transforms_fixtures.h"

using namespace tw_test;

namespace {

TEST(Packing, StructPerDialect) {
  // Each entry is a field name, the SQL that yields its value, and its type. The names reach the
  // struct in lower case, X.y as x.y, while the value expression keeps its spelling.
  const std::vector<qs::PackedField> fields = {{"X.y", "\"X.y\"", dm::scalar("BIGINT")},
                                               {"N:1", "\"N:1\"", dm::deserialize_type("ROW(d BIGINT)")}};
  EXPECT_EQ(qs::struct_expr_sql(L::DUCKDB, fields), R"(STRUCT_PACK("x.y" := "X.y", "n:1" := "N:1"))");
  EXPECT_EQ(qs::struct_expr_sql(L::BIGQUERY, fields), R"(STRUCT("X.y" AS `x.y`, "N:1" AS `n:1`))");
  const std::string trino = qs::struct_expr_sql(L::TRINO, fields);
  // Only the opening is pinned, since rfind from position 0 returning 0 is a starts-with test; how
  // the nested row type is spelled is left open.
  EXPECT_EQ(trino.rfind(R"(CAST(ROW("X.y", "N:1") AS ROW("x.y" BIGINT, "n:1" )", 0), 0u) << trino;
  const std::string datafusion = qs::struct_expr_sql(L::DATAFUSION, fields);
  EXPECT_EQ(datafusion.rfind(R"(CAST(STRUCT("X.y", "N:1") AS STRUCT<"x.y" )", 0), 0u) << datafusion;
  EXPECT_EQ(qs::struct_expr_sql(L::CORVEX, fields), "UNKNOWN LANGUAGE");
}

std::string one_line(std::string s) {
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

TEST(Packing, SliceBoundsPerDialect) {
  using O = std::optional<std::string>;
  struct Case {
    L language;
    O offset, limit;
    std::string expected;
  };
  // OFFSET 2 with LIMIT 3 keeps the third to fifth element. DuckDB and DataFusion get 1-based
  // inclusive ends, 3 and 5; Trino gets a start and a length, 3 and 3; the BigQuery form is
  // 0-based and inclusive, 2 and 4. Without a LIMIT the last argument is the 99 passed in,
  // unchanged by the offset.
  const std::vector<Case> cases = {
      {L::DUCKDB, {}, {}, "ARRAY_SLICE( a, 1, 99 )"},
      {L::TRINO, {}, {}, "SLICE( a, 1, 99 )"},
      {L::BIGQUERY, {}, {}, "ARRAY_SLICE( a, 0, 99 )"},
      {L::DATAFUSION, {}, {}, "ARRAY_SLICE( a, 1, 99 )"},
      {L::DUCKDB, "2", "3", "ARRAY_SLICE( a, 2 + 1, 2 + 3 )"},
      {L::TRINO, "2", "3", "SLICE( a, 2 + 1, 3 )"},
      {L::BIGQUERY, "2", "3", "ARRAY_SLICE( a, 2, 2 + 3 - 1 )"},
      {L::DATAFUSION, "2", "3", "ARRAY_SLICE( a, 2 + 1, 2 + 3 )"},
      {L::BIGQUERY, {}, "3", "ARRAY_SLICE( a, 0, 3 - 1 )"},
      {L::TRINO, "2", {}, "SLICE( a, 2 + 1, 99 )"},
      // A LIMIT that is not a positive number keeps nothing.
      {L::BIGQUERY, {}, "0", "CASE WHEN 0 > 0 THEN ARRAY_SLICE( a, 0, 0 - 1 ) ELSE [] END"},
      {L::TRINO, {}, "n - 1", "CASE WHEN (n - 1) > 0 THEN SLICE( a, 1, (n - 1) ) ELSE ARRAY[] END"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(one_line(qs::array_slice_sql(c.language, "a", c.offset, c.limit, "99")), c.expected)
        << sh::enum_name(c.language) << " offset=" << c.offset.value_or("-") << " limit=" << c.limit.value_or("-");
}

// The DuckDB slice keeps the rows that OFFSET and LIMIT keep.
TEST(Packing, DuckdbSliceKeepsWhatOffsetAndLimitKeep) {
  using O = std::optional<int>;
  // These pairs are offset, then limit. They include a limit of zero, a window that runs past the
  // sixth element (4, 5) and one that starts beyond it (7, 2), where the result must be an empty
  // list.
  const std::vector<std::pair<O, O>> bounds = {{{}, {}}, {2, 3}, {{}, 3}, {2, {}}, {{}, 0}, {4, 5}, {7, 2}, {0, 6}};
  for (const auto &[offset, limit] : bounds) {
    auto text = [](const O &v) { return v ? std::optional(std::to_string(*v)) : std::nullopt; };
    const std::string slice = qs::array_slice_sql(L::DUCKDB, "[1, 2, 3, 4, 5, 6]", text(offset), text(limit), "9999999");
    // In DuckDB, list() over no rows gives NULL while the slice gives an empty list, so COALESCE
    // is needed for the two to compare equal. LIMIT and OFFSET go inside the sub-query, so they
    // cut the rows before list() gathers them.
    std::string reference = "SELECT COALESCE(list(x ORDER BY x), []) FROM (SELECT x FROM unnest([1, 2, 3, 4, 5, 6]) AS t(x) ORDER BY x";
    if (limit) reference += " LIMIT " + std::to_string(*limit);
    if (offset) reference += " OFFSET " + std::to_string(*offset);
    reference += ")";
    EXPECT_EQ(run_duckdb("SELECT " + slice), run_duckdb(reference))
        << "offset=" << offset.value_or(-1) << " limit=" << limit.value_or(-1);
  }
}

TEST(Packing, CorvexIdentifiers) {
  // price and _a1@b stay bare. The dot in a.1 and the leading digit in 1a force quotes, and a
  // quote inside the name is doubled.
  for (const auto &[name, expected] : std::vector<std::pair<std::string, std::string>>{
           {"price", "price"}, {"_a1@b", "_a1@b"}, {"a.1", "\"a.1\""}, {"1a", "\"1a\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""}})
    EXPECT_EQ(qs::corvex_identifier(name), expected) << name;
}

TEST(Packing, OutputTypesReadTheTypeTexts) {
  sh::ValueList outputs;
  for (const auto &[n, t] : std::vector<std::pair<std::string, std::string>>{
           {"S", "BIGINT"}, {"M", "DOUBLE"}, {"L", "ARRAY(BIGINT)"}, {"R", "ROW(a VARCHAR, b ARRAY(DOUBLE))"}})
    outputs.push_back(sh::Value(sh::ValueList{sh::Value(n), sh::Value(t)}));
  // The pairs become the fields of one row type, in the given order, and that row type is wrapped
  // in an array.
  const dm::TypePtr type = qs::output_type_from_query_outputs(sh::Value(outputs));
  ASSERT_TRUE(type->is_array_of_rows());
  const auto &fields = type->get_array_inner_type()->get_row_inner_type();
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0]->name, "S");
  EXPECT_TRUE(fields[0]->field_type->is_bigint());
  EXPECT_TRUE(fields[1]->field_type->is_double());
  EXPECT_TRUE(fields[2]->field_type->is_array());
  EXPECT_TRUE(fields[2]->field_type->get_array_inner_type()->is_bigint());
  ASSERT_TRUE(fields[3]->field_type->is_row());
  EXPECT_EQ(fields[3]->field_type->get_row_inner_type().size(), 2u);

  // Three malformed shapes share one error code: a pair with only a name, a bare string in place
  // of a pair, and a null instead of the list.
  for (const sh::Value &bad : {sh::Value(sh::ValueList{sh::Value(sh::ValueList{sh::Value("only")})}),
                               sh::Value(sh::ValueList{sh::Value("S")}), sh::Value()}) {
    try {
      qs::output_type_from_query_outputs(bad);
      ADD_FAILURE() << "accepted " << sh::py_repr(bad);
    } catch (const sh::ApplicationException &e) {
      EXPECT_EQ(e.code(), "QUERY-OUTPUT-NOT-A-PAIR");
    }
  }
}

}  // namespace
