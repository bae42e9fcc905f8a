// Aggregates with FILTER and GROUP BY, ARRAY_AGG with its ORDER BY and
// LIMIT, and window functions with their OVER clause and frames.
#include "construct_fixture.h"

namespace tarnwick::format::testing {
namespace {

// The five frame parameters of a window call, each an empty node by default, so a `window` call
// given no frame still supplies every frame_* name. An offset expression stands beside its bound
// and is left empty for bounds that carry none.
struct Frame {
  ExprPtr type = empty(), begin = empty(), begin_expr = empty(), end = empty(), end_expr = empty();
  Frame() = default;
  // The order is unit, start bound, start offset, end bound, end offset. All five share one type,
  // so a swapped pair would compile and only show in the printed frame.
  Frame(ExprPtr t, ExprPtr b, ExprPtr be, ExprPtr e, ExprPtr ee)
      : type(std::move(t)), begin(std::move(b)), begin_expr(std::move(be)), end(std::move(e)), end_expr(std::move(ee)) {}
};

class Aggregates : public ::testing::Test {
 protected:
  // GoogleTest runs this before it constructs the suite's first fixture object, so the library is
  // registered by the time `fx` is built.
  static void SetUpTestSuite() { load_library_once(); }
  Fx fx;

  // Adds `where` and `group_by` even when they are empty: the printer looks parameters up by name,
  // and an absent one is an error, not an empty clause.
  ExprPtr agg(const std::string &fn, std::vector<std::pair<std::string, ExprPtr>> args, ExprPtr where = empty(),
              ExprPtr group_by = empty()) {
    args.emplace_back("where", where);
    args.emplace_back("group_by", group_by);
    return fx.call(fn, std::move(args));
  }
  // The offset is fixed at 5 in every call, so each case also shows whether OFFSET is printed: it
  // is missing without a limit and follows LIMIT 3 when one is given.
  ExprPtr array_agg(ExprPtr order, ExprPtr dirs, ExprPtr nulls, ExprPtr limit, ExprPtr group_by = empty()) {
    return fx.call("AGG_ARRAY_AGG", {{"expr", id("name")},
                                     {"group_by", group_by},
                                     {"where", empty()},
                                     {"order_by", order},
                                     {"order_by_asc_desc", dirs},
                                     {"order_by_nulls", nulls},
                                     {"limit", limit},
                                     {"offset", num(5)}});
  }

  // Order_by_nulls is passed empty throughout, so no case here covers null ordering inside OVER.
  // `args`, `partition` and `order` may each be a list, a single expression or empty.
  ExprPtr window(const std::string &fn, ExprPtr args, ExprPtr partition, ExprPtr order, ExprPtr dirs, const Frame &f = {}) {
    return fx.call(fn, {{"expressions", args},
                        {"partition_by", partition},
                        {"order_by", order},
                        {"order_by_asc_desc", dirs},
                        {"order_by_nulls", empty()},
                        {"frame_type", f.type},
                        {"frame_begin", f.begin},
                        {"frame_begin_expr", f.begin_expr},
                        {"frame_end", f.end},
                        {"frame_end_expr", f.end_expr}});
  }
};

TEST_F(Aggregates, GroupByAggregates) {
  ExprPtr positive = fx.cmp("GREATER_THAN", id("amount"), num(0));
  ExprPtr keys = arr({id("region"), id("day")});
  // The flat text is 58 columns, so width 80 keeps it whole and width 30 puts each clause on its
  // own line. The longest clause takes 25 columns and needs no further break.
  ExprPtr sum = agg("AGG_SUM", {{"expr", id("amount")}}, positive, keys);
  // Num_values is passed every time; an empty node drops the third argument.
  auto max_by = [&](ExprPtr n) {
    return agg("AGG_MAX_BY", {{"expr", id("name")}, {"expr_min_max", id("score")}, {"num_values", n}});
  };
  // The GROUP BY clause with these keys takes 42 columns, too wide for both cases that use it.
  // AGG_SUM leaves it overlong on one line, while ARRAY_AGG breaks after the comma without
  // indenting the next key.
  ExprPtr long_keys = arr({id("a_long_key_name"), id("another_long_key")});
  expect_cases(fx, {
      {"call alone", agg("AGG_COUNT", {{"expr", id("x")}}), 80, "COUNT(x)"},
      {"filter before grouping", sum, 80, "SUM(amount) FILTER (WHERE amount > 0) GROUP BY region, day"},
      {"clauses break onto their own lines", sum, 30, "SUM(amount)\nFILTER (WHERE amount > 0)\nGROUP BY region, day"},
      {"one grouping key", agg("AGG_AVG", {{"expr", id("x")}}, empty(), id("team")), 80, "AVG(x) GROUP BY team"},
      {"MAX without num_values", agg("AGG_MAX", {{"expr", id("x")}, {"num_values", empty()}}), 80, "MAX(x)"},
      {"MAX with num_values", agg("AGG_MAX", {{"expr", id("x")}, {"num_values", num(3)}}), 80, "MAX(x, 3)"},
      {"MAX_BY without num_values", max_by(empty()), 80, "MAX_BY(name, score)"},
      {"MAX_BY with num_values", max_by(num(3)), 80, "MAX_BY(name, score, 3)"},
      {"two-argument statistics", agg("AGG_CORR", {{"expr_y", id("y")}, {"expr_x", id("x")}}), 80, "CORR(y, x)"},
      {"GROUP BY keys stay on one line", agg("AGG_SUM", {{"expr", id("x")}}, empty(), long_keys), 20,
       "SUM(x)\nGROUP BY a_long_key_name, another_long_key"},
      {"ARRAY_AGG alone: an OFFSET reads only after a LIMIT", array_agg(empty(), empty(), empty(), empty()), 80, "ARRAY_AGG(name)"},
      {"ARRAY_AGG ordered and limited",
       array_agg(arr({id("score"), id("name")}), arr({keyword("DESC")}), arr({empty(), keyword("LAST")}), num(3)), 80,
       "ARRAY_AGG(name ORDER BY score DESC, name NULLS LAST LIMIT 3 OFFSET 5)"},
      {"directions that are no list are not printed", array_agg(id("score"), keyword("DESC"), empty(), empty()), 80,
       "ARRAY_AGG(name ORDER BY score)"},
      {"ARRAY_AGG grouping keys break apart", array_agg(empty(), empty(), empty(), empty(), long_keys), 30,
       "ARRAY_AGG(name)\nGROUP BY a_long_key_name,\nanother_long_key"},
  });
  // Here `where` is given but `group_by` is left out. The node is built outside `failure_of`, so
  // the expected error has to come from printing it.
  ExprPtr missing = fx.call("AGG_SUM", {{"expr", id("x")}, {"where", empty()}});
  EXPECT_EQ(failure_of([&] { fx.print(missing); }), "PARAM-NOT-FOUND");
}

TEST_F(Aggregates, WindowFunctions) {
  Frame rows_to_current{keyword("ROWS"), keyword("UNBOUNDED PRECEDING"), empty(), keyword("CURRENT ROW"), empty()};
  // The end offset 9 has no end bound beside it and must vanish from the output, leaving RANGE 3
  // PRECEDING without BETWEEN.
  Frame range_3{keyword("RANGE"), keyword("PRECEDING"), num(3), empty(), num(9)};
  Frame around{keyword("ROWS"), keyword("PRECEDING"), num(1), keyword("FOLLOWING"), num(1)};
  // A start bound and offset without ROWS or RANGE: the whole frame is dropped, and OVER keeps
  // just its blank.
  Frame no_type{empty(), keyword("PRECEDING"), num(1), empty(), empty()};
  // At width 50 the OVER clause breaks, yet the frame line comes to 52 columns with its indent. It
  // stays whole because a frame offers no break point.
  ExprPtr sum = window("WF_SUM", arr({id("amount")}), arr({id("account")}), arr({id("day")}), empty(), rows_to_current);
  expect_cases(fx, {
      {"no arguments, nothing in OVER", window("WF_ROW_NUMBER", arr({}), empty(), empty(), empty()), 80,
       "ROW_NUMBER() OVER ( )"},
      {"DENSE_RANK", window("WF_RANK_DENSE", empty(), id("team"), arr({id("score")}), arr({keyword("DESC")})), 80,
       "DENSE_RANK() OVER ( PARTITION BY team ORDER BY score DESC )"},
      {"single expression argument", window("WF_LAG", id("x"), empty(), arr({id("t")}), empty()), 80,
       "LAG(x) OVER ( ORDER BY t )"},
      {"BETWEEN frame", sum, 200,
       "SUM(amount) OVER ( PARTITION BY account ORDER BY day ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW )"},
      {"start bound with offset, no end", window("WF_AVG", id("x"), empty(), empty(), empty(), range_3), 80,
       "AVG(x) OVER ( RANGE 3 PRECEDING )"},
      {"offsets on both bounds", window("WF_AVG", id("x"), empty(), empty(), empty(), around), 80,
       "AVG(x) OVER ( ROWS BETWEEN 1 PRECEDING AND 1 FOLLOWING )"},
      {"no frame without a unit", window("WF_AVG", id("x"), empty(), empty(), empty(), no_type), 80, "AVG(x) OVER ( )"},
      {"OVER broken, frame in one piece", sum, 50,
       "SUM(amount) OVER (\n    PARTITION BY account\n    ORDER BY day\n    ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW\n)"},
  });
}

}  // namespace
}  // namespace tarnwick::format::testing
