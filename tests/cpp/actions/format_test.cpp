// FORMAT: the statements printed again, the answer for requests that cannot
// be formatted, the option block, the clause lists and the strict fixes.
#include <gtest/gtest.h>

#include "actions_fixture.h"
#include "components/actions/format_features.h"
#include "datamodel/expr_and_features/feature.h"
#include "shared/json_writer.h"

namespace tarnwick::actions::testing {
namespace {

using Clause = shared::QueryClauseEnum;

class Format : public ActionsTest {
 protected:
  // The formatted text of a FORMAT request, as the answer row holds it.
  std::string answer(const std::string &text, std::vector<std::string> options = {}) {
    Parsed p = parse(text);
    orchestrator::ServicesOverride o;
    Value captured;
    o->generate_query_sql_to_return_static_data.bind(
        [&](const Value &rows, const Value &columns, shared::LanguageEnum) {
          EXPECT_EQ(columns, Value::list({Value::list({"OUTPUT", "VARCHAR"})}));
          captured = rows;
          return std::string("SQL");
        });
    orchestrator::StatementActionArgs args;
    args.actions = p.actions;
    args.feature_details = p.details;
    args.query = text;
    args.options = std::move(options);
    format_features(args);
    const Value &ns = shared::get_output_data().as_map().at("unknown");
    EXPECT_EQ(ns.as_map().at("query_sql"), Value("SQL"));
    EXPECT_EQ(ns.as_map().at("query_outputs"), Value::list({Value::list({"OUTPUT", "VARCHAR"})}));
    shared::reset_context_vars();
    return captured.as_list().at(0).as_map().at("OUTPUT").as_string();
  }
};

TEST_F(Format, Answers) {
  struct Row {
    const char *query;
    const char *text;
  } rows[] = {
      {"FORMAT SELECT a+b AS x, y FROM t WHERE x>1 ORDER BY x DESC LIMIT 3",
       "SELECT\n    X := A + B,\n    Y\nFROM T\nWHERE X > 1\nORDER BY X DESC\nLIMIT 3;"},
      // The last option block counts, and it is not merged with earlier ones.
      {"FORMAT (ESCAPED) SELECT a AS x, b AS y; FORMAT (WIDTH(40)) SELECT c AS z",
       "SELECT\n    X := A,\n    Y := B;\nSELECT Z := C;"},
      {"FORMAT (ESCAPED) SELECT a AS x, b AS y; FORMAT (ESCAPED) SELECT c AS z",
       "SELECT\\n    X := A,\\n    Y := B;\nSELECT Z := C;"},
      {"FORMAT (ESCAPED) SELECT 'a\tb' AS x, b AS y", "SELECT\\n    X := 'a\\tb',\\n    Y := B;"},
      {"FORMAT DROP FEATURE x",
       "/* Formatting is not supported for this query: only SELECT queries can be formatted */\nFORMAT DROP FEATURE x"},
      {"START TRANSACTION; FORMAT SELECT a; COMMIT",
       "/* Formatting is not supported for this query: multi-statement queries are not supported */\n"
       "START TRANSACTION; FORMAT SELECT a; COMMIT"},
      // Records that do not carry all the text says: the text's own
      // statements are laid out, without the FORMAT keyword and its block.
      {"FORMAT (WIDTH(40)) SELECT a; USE o", "SELECT A;\nUSE O"},
      {"FORMAT (ESCAPED) SELECT a, (SELECT 1) AS b; USE o", "SELECT\\n    A,\\n    (SELECT 1) AS B;\nUSE O"},
      // Comments go with the features they stand beside.
      {"FORMAT -- lead\nSELECT a AS x /* after */, b AS y",
       "SELECT\n    -- LEAD\n    X := A, /* AFTER */\n    Y := B;"},
  };
  for (const Row &r : rows) EXPECT_EQ(answer(r.query), r.text) << r.query;
}

TEST_F(Format, WidthLaysOutToTheGivenColumns) {
  const std::string q = "SELECT aaaaaaaaaa + bbbbbbbbbb + cccccccccc + dddddddddd AS x";
  const std::string wide = answer("FORMAT " + q);
  const std::string narrow = answer("FORMAT (WIDTH(40)) " + q);
  EXPECT_EQ(wide, "SELECT X := AAAAAAAAAA + BBBBBBBBBB + CCCCCCCCCC + DDDDDDDDDD;");
  EXPECT_NE(narrow, wide);
  size_t start = 0;
  while (start < narrow.size()) {
    size_t end = narrow.find('\n', start);
    if (end == std::string::npos) end = narrow.size();
    EXPECT_LE(end - start, 40u) << narrow;
    start = end + 1;
  }
}

TEST_F(Format, NothingToFormat) {
  EXPECT_EQ(user_error([&] { answer("FORMAT SELECT *", {"transform_u"}); }),
            "FORMAT-FEATURES-NO-FEATURES: No features to format");
  // Without the option the star stays; with it, the inputs replace it.
  EXPECT_EQ(answer("FORMAT SELECT *"), "SELECT *;");
}

TEST_F(Format, StarExpandsToTheInputs) {
  Parsed p = parse("FORMAT SELECT x, * FOR a := INPUT(BIGINT), b := INPUT(VARCHAR), x := a + 1");
  EXPECT_EQ(get_formatted_query(*p.actions, p.details, 80, false, {"transform_u"}),
            std::optional<std::string>(
                "SELECT\n    X,\n    A,\n    B\nFOR\n    A := INPUT(BIGINT),\n    B := INPUT(VARCHAR),\n    X := A + 1;"));
}

TEST_F(Format, FixMovesBindingsToFor) {
  const std::string q = "WITH v := BIND_VALUES(ARRAY[1, 2]), w := v + 1 SELECT w";
  Parsed plain = parse("FORMAT " + q);
  EXPECT_EQ(get_formatted_query(*plain.actions, plain.details),
            std::optional<std::string>("WITH\n    V := BIND_VALUES(ARRAY[1, 2]),\n    W := V + 1\nSELECT W;"));
  Parsed fixed = parse("FORMAT (FIX) " + q);
  EXPECT_EQ(get_formatted_query(*fixed.actions, fixed.details, 80, false, {}, true),
            std::optional<std::string>("WITH\n    W := V + 1\nSELECT W\nFOR\n    V := BIND_VALUES(ARRAY(1, 2));"));
  // The fixes stay on the request's features: the binding now stands in FOR.
  for (const auto &[name, f] : fixed.details->local_features->all_items())
    if (f->function == "BIND_VALUES") EXPECT_EQ(f->query_clause, Clause::FOR) << name;
}

TEST_F(Format, NotFormattableWritesNothing) {
  Parsed p = parse("DROP FEATURE x");
  const std::string before = shared::to_json(shared::get_output_data());
  EXPECT_EQ(get_formatted_query(*p.actions, p.details), std::nullopt);
  EXPECT_EQ(shared::to_json(shared::get_output_data()), before);
}

// A long list with every reader of the id lookups (a FOR name given by AS,
// literal WHERE and ORDER BY entries): laid out at both widths, its items
// broken or side by side, and the extraction's host maps are never made.
TEST_F(Format, LongListsLeaveTheIdMapsUnmade) {
  std::string items, broken, flat;
  for (int i = 0; i < 70; ++i) {
    const std::string n = std::to_string(i % 17);
    items += (i ? "," : "") + n;
    broken += (i ? ",\n        " : "") + n;
    flat += (i ? ", " : "") + n;
  }
  const std::string text = "FORMAT SELECT x, y FOR x := ARRAY[" + items + "], x + 1 AS y WHERE TRUE ORDER BY 'x', x DESC";
  const std::string tail = ",\n    Y := X + 1\nWHERE TRUE\nORDER BY\n    'x',\n    X DESC;";
  Parsed p = parse(text);
  FormatSettings narrow, wide;
  wide.width = 400;
  EXPECT_EQ(format_answer(*p.actions, p.details, text, narrow, {}, true),
            "SELECT\n    X,\n    Y\nFOR\n    X := ARRAY[\n        " + broken + "\n    ]" + tail);
  EXPECT_EQ(format_answer(*p.actions, p.details, text, wide, {}, true),
            "SELECT\n    X,\n    Y\nFOR\n    X := ARRAY[" + flat + "]" + tail);
  EXPECT_NE(p.details->ids_to_feature_names.as_map().deferred_source(), nullptr);
  EXPECT_NE(p.details->ids_to_exprs.as_map().deferred_source(), nullptr);
}

// Clause lists from hand-made features: which enter, and in which order.
TEST_F(Format, ClauseLists) {
  datamodel::LocalFeatures lf;
  auto add = [&](const std::string &name, const std::string &function, std::optional<Clause> clause,
                 std::optional<int64_t> order) {
    auto f = std::make_shared<datamodel::Feature>();
    f->name = name;
    f->function = function;
    f->query_clause = clause;
    f->declaration_order = order;
    lf.set(name, f);
  };
  add("c", "VALUE", Clause::CONST, 1);
  add("wb", "ADD", Clause::WITH, 2);
  add("wa", "ADD", Clause::WITH, 2);
  add("w_late", "ADD", Clause::WITH, std::nullopt);
  add("UNNAMED_FEATURE_1", "ADD", Clause::WITH, 0);
  add("UNNAMED_FEATURE_2", "BIND_VALUES", Clause::SELECT, 5);
  add("ANONYMOUS_3", "BIND_SQL", std::nullopt, 4);
  add("UNNAMED_4", "ADD", std::nullopt, 1);
  add("al", "ALIAS", std::nullopt, 1);
  add("s", "ADD", Clause::SELECT, 1);
  add("f", "INPUT", Clause::FOR, 3);
  add("UNNAMED_FIELD_5", "INPUT", Clause::FOR, 3);
  ClauseLists lists = build_clause_lists(lf);
  using Names = std::vector<std::string>;
  EXPECT_EQ(lists.const_features, Names{"c"});
  EXPECT_EQ(lists.with_features, (Names{"wa", "wb", "ANONYMOUS_3", "UNNAMED_FEATURE_2", "w_late"}));
  EXPECT_EQ(lists.for_features, Names{"f"});

  add("lost", "ADD", std::nullopt, std::nullopt);
  EXPECT_EQ(user_error([&] { build_clause_lists(lf); }),
            "FORMAT-MISSING-QUERY-CLAUSE: Feature 'lost' has no query_clause assigned. This is a parser bug \u2014 the "
            "feature was not assigned to WITH, SELECT, or FOR. Function: ADD, declaration_order: 999999");
}

}  // namespace
}  // namespace tarnwick::actions::testing
