// TRANSFORM_C: the Corvex mapping part per dialect (golden texts that the
// request parse reads, the unnesting SQL run on DuckDB), its output type
// from the nested request's outputs, and the wrapper that packs the inner
// statement's rows (golden per dialect, run on DuckDB). TRANSFORM_A is
// refused in every language without a nested request.
#include "components/parser/parser_host.h"
#include "transforms_fixtures.h"

using namespace tw_test;

namespace {

struct TransformC : TransformSuite {
  // Builds a set around a feature "tc" that calls the given function with the raw query. Passing
  // std::nullopt leaves the language unset, which the LANGUAGE-NOT-SET checks rely on.
  std::shared_ptr<dm::LocalFeatures> set_with(const std::string &function, const std::string &raw_query,
                                              std::optional<L> language = L::DUCKDB) {
    auto lf = array_set({feature("tc", function,
                                 {{"from", id(ARR)}, {"raw_query", text(raw_query)}, {"by", empty()}, {"imports", arr({})}})},
                        {"tc"});
    if (language) lf->set_language(*language);
    return lf;
  }
};

const char *const kInner = "SELECT A.1 AS x, d FROM unnested";

TEST_F(TransformC, MappingPartPerDialect) {
  struct Case {
    std::string name;
    L language;
    std::string raw_query;
  };
  const std::vector<Case> cases = {
      {"DUCKDB", L::DUCKDB, kInner},
      {"TRINO", L::TRINO, kInner},
      {"BIGQUERY", L::BIGQUERY, kInner},
      {"DATAFUSION", L::DATAFUSION, kInner},
      {"QUERYPLAN", L::QUERYPLAN, kInner},
      // The generated definitions open the user's WITH; a later WITH is text.
      {"leading_with", L::DUCKDB, "WITH y := CAST(\"a.1\" AS TIMESTAMP WITH TIME ZONE) SELECT y"},
  };
  for (const auto &c : cases) {
    auto lf = set_with("TRANSFORM_C", c.raw_query, c.language);
    const std::string part = qs::compute_transform_c_corvex_mapping_part_in_with("tc", c.language, lf);
    expect_golden("mapping_part." + c.name + ".corvex", part);
    EXPECT_EQ(part.find("WITH"), 1u) << c.name;
    // The opening WITH fills positions 1 to 4 and a space follows, so the search resumes at 6. No
    // second WITH may turn up except the one in the user's TIMESTAMP WITH TIME ZONE, which proves
    // that the user's leading WITH was folded into the generated one.
    EXPECT_EQ(part.find("WITH ", 6), c.name == "leading_with" ? part.find("WITH TIME ZONE") : std::string::npos) << c.name;
  }
}

TEST_F(TransformC, MappingPartsParse) {
  for (L language : {L::DUCKDB, L::TRINO, L::BIGQUERY}) {
    // One inner query has no WITH and the other brings its own, so both ways of joining the user's
    // text to the generated definitions must give Corvex that parses.
    for (const char *inner : {"SELECT \"a.1\" AS x", "WITH y := \"a.1\" + 1 SELECT y"}) {
      auto lf = set_with("TRANSFORM_C", inner, language);
      const std::string part = qs::compute_transform_c_corvex_mapping_part_in_with("tc", language, lf);
      EXPECT_NO_THROW(tarnwick::parser::parse_query(part)) << part;
    }
  }
}

// The DuckDB unnesting SQL reads the outer row's array as a correlated
// sub-query, one row per element, the row field kept as one column.
TEST_F(TransformC, DuckdbUnnestRunsCorrelated) {
  auto lf = set_with("TRANSFORM_C", kInner);
  const std::string part = qs::compute_transform_c_corvex_mapping_part_in_with("tc", L::DUCKDB, lf);
  // Cuts the single line that holds the generated unnesting SELECT out of the mapping part, so
  // that DuckDB can run it without the Corvex text around it.
  const size_t start = part.find("SELECT UNNEST.");
  const std::string unnest = part.substr(start, part.find('\n', start) - start);
  const auto rows = run_duckdb("SELECT \"k.a/b\", (SELECT list(\"a.1\") FROM (" + unnest +
                               ")), (SELECT max(\"b:c\".d) FROM (" + unnest + ")) FROM (" + kArrayRowsSql + ") ORDER BY 1");
  // Row 1 unnests to five elements, one with a null a.1, and 50 is the largest d. For rows 2 and 3
  // the unnesting yields no rows, so both list and max return NULL.
  EXPECT_EQ(rows, (std::vector<std::string>{"1 | [1, 2, 3, 4, null] | 50", "2 | NULL | NULL", "3 | NULL | NULL"}));
}

TEST_F(TransformC, MappingPartRefusesALanguageWithoutUnnesting) {
  auto lf = set_with("TRANSFORM_C", kInner, L::CORVEX);
  EXPECT_EQ(error_code_of([&] { qs::compute_transform_c_corvex_mapping_part_in_with("tc", L::CORVEX, lf); }),
            "TRANSFORM-NOT-IMPLEMENTED");
}

TEST_F(TransformC, OutputTypeFromTheNestedRequest) {
  FakeNested nested;
  // These outputs are the fake's reply to the nested request; the array-of-rows type checked below
  // is built from them and not from the raw query.
  nested.outputs({{"S", "BIGINT"}, {"M", "DOUBLE"}, {"L", "ARRAY(BIGINT)"}});
  auto lf = set_with("TRANSFORM_C", kInner, L::TRINO);
  const dm::TypePtr type = qs::query_transform_c_return_output_type("tc", lf);
  EXPECT_EQ(type->serialize(L::CORVEX), dm::deserialize_type("ARRAY(ROW(S BIGINT, M DOUBLE, L ARRAY(BIGINT)))")->serialize(L::CORVEX));
  ASSERT_EQ(nested.requests.size(), 1u);
  const auto &r = nested.requests[0];
  EXPECT_EQ(r.query, qs::compute_transform_c_corvex_mapping_part_in_with("tc", L::TRINO, lf));
  EXPECT_EQ(r.language, L::TRINO);
  EXPECT_FALSE(r.debug_mode);
  EXPECT_EQ(r.reference, std::optional<std::string>("tc"));
  EXPECT_EQ(r.options, std::optional<Names>(Names{"transform_c"}));
}

TEST_F(TransformC, OutputTypeErrors) {
  FakeNested nested;
  EXPECT_EQ(error_code_of([&] { qs::query_transform_c_return_output_type("tc", set_with("TRANSFORM_C", kInner, std::nullopt)); }),
            "LANGUAGE-NOT-SET");
  EXPECT_EQ(error_message_of([&] { qs::query_transform_c_return_output_type("tc", set_with("TRANSFORM_C", kInner, std::nullopt)); }),
            "Language is not set in local_features");
  // A bare string where a name and type pair belongs. The failure comes from reading the reply, so
  // this call does reach the nested request, unlike the two above.
  nested.details.set("query_outputs", sh::Value(sh::ValueList{sh::Value("S")}));
  EXPECT_EQ(error_code_of([&] { qs::query_transform_c_return_output_type("tc", set_with("TRANSFORM_C", kInner)); }),
            "QUERY-OUTPUT-NOT-A-PAIR");
  EXPECT_EQ(nested.requests.size(), 1u);  // the language check comes before the request
}

TEST_F(TransformC, TransformAIsRefusedWithoutANestedRequest) {
  FakeNested nested;
  for (L language : {L::DUCKDB, L::TRINO, L::BIGQUERY, L::DATAFUSION, L::QUERYPLAN, L::CORVEX}) {
    auto lf = set_with("TRANSFORM_A", kInner, language);
    EXPECT_EQ(error_code_of([&] { qs::query_transform_a_return_output_type("tc", lf); }), "TRANSFORM-NOT-IMPLEMENTED");
    EXPECT_EQ(error_message_of([&] { qs::query_transform_a_return_output_type("tc", lf); }),
              "TRANSFORM_A is not implemented for ctx.language=" + sh::enum_repr(language));
  }
  // With no language set, the missing language is reported before the refusal of TRANSFORM_A.
  EXPECT_EQ(error_code_of([&] { qs::query_transform_a_return_output_type("tc", set_with("TRANSFORM_A", kInner, std::nullopt)); }),
            "LANGUAGE-NOT-SET");
  EXPECT_TRUE(nested.requests.empty());
  EXPECT_EQ(qs::compute_transform_a_corvex_mapping_part_in_with("tc", L::DUCKDB, set_with("TRANSFORM_A", kInner)),
            "NOT IMPLEMENTED YET");
}

// The statement of a query written for a TRANSFORM_C, wrapped: its rows
// become one array, ordered, offset and limited as the query asked.
TEST_F(TransformC, WrapperPerDialect) {
  struct Case {
    std::string name;
    Select select;
    // When this is left empty, the test checks just that DuckDB returns one row, not what the
    // array holds.
    std::vector<std::string> duckdb_rows;
  };
  // For the first case s is 11, 21, NULL and 41. Descending with nulls last gives 41, 21, 11,
  // NULL; offset 1 skips 41 and limit 2 keeps 21 and 11, so the keys come out as 2 and 1.
  const std::vector<Case> cases = {
      // s = v + 1 over (1, 10), (2, 20), (3, NULL), (4, 40).
      {"ordered_offset_limit", Select{{K, "s"}, "", {"s"}, {"DESC"}, {"LAST"}, 2, 1, ""},
       {R"(2 | "[{'k.a/b': 2, 's': 21}, {'k.a/b': 1, 's': 11}]")"}},
      {"plain", Select{{K, "s"}, "", {}, {}, {}, std::nullopt, std::nullopt, ""}, {}},
  };
  for (const auto &c : cases) {
    for (L language : {L::DUCKDB, L::TRINO, L::BIGQUERY, L::DATAFUSION}) {
      // Clears the context state of the previous round, so that one dialect's query cannot
      // influence the next.
      sh::reset_context_vars();
      auto lf = simple_set({"transform_c"});
      const std::string sql = q::create_query(c.select.build().get(), lf, {}, language, {"transform_c"}, false, "tc.1");
      expect_golden("wrapper_" + c.name + "." + std::string(sh::enum_name(language)) + ".sql", sql);
      if (language == L::DUCKDB) {
        // The whole result is one row with one array in the column "tc.1", so its length and text
        // form show both how many rows were packed and in what order.
        const auto rows = run_duckdb("SELECT len(\"tc.1\"), CAST(\"tc.1\" AS VARCHAR) FROM (" + sql + ")");
        if (!c.duckdb_rows.empty()) EXPECT_EQ(rows, c.duckdb_rows) << c.name;
        else EXPECT_EQ(rows.size(), 1u);
      } else {
        // The other dialects are not run; an empty message from the syntax check means the text
        // was accepted.
        EXPECT_EQ(syntax_error(language, sql), "") << c.name << " " << sh::enum_name(language);
      }
    }
  }
}

}  // namespace
