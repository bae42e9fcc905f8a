// Bounded parse work: every pathological text ends in actions or a located
// error on every parse road, within the prediction work budget; parses on
// two threads run side by side; the per-thread caches stay bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <random>
#include <thread>
#include <tuple>

#include "../common/pathological_texts.h"
#include "components/parser/parser_host.h"
#include "components/parser/selvane/direct_parse.h"
#include "components/parser/selvane/parse_entry.h"
#include "components/parser/utils.h"
#include "native/ast/ast_builder.h"
#include "native/ast/prediction.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"

namespace tarnwick::parser::selvane {
namespace {

using tarnwick::testing::PathologicalText;
using tarnwick::testing::pathological_texts;

// The budgets here are a tenth of the real ones: the texts still run past
// them, at a tenth of the cost. The work of a valid text does not depend on
// the budget, so the valid ones must fit either way.
constexpr size_t kDivisor = 10;

// The counter may pass the budget by the one step that found it spent.
void expect_within_budget(const std::string &road, const PathologicalText &t,
                          native::WorkBudget full = native::error_rerun_budget) {
  const native::WorkBudget budget = native::thread_budget(full);
  const native::WorkReport work = native::last_work_report();
  EXPECT_LE(work.statement_peak, budget.statement + budget.statement / 50) << road << " " << t.name;
  EXPECT_LE(work.text_used, budget.text + budget.statement / 50) << road << " " << t.name;
}

bool located(const shared::Value &location) {
  return location.is_list() && !location.as_list().empty();
}

// The native entry asked for the full-context reports: LL throughout. Only
// the deepest valid text needs more than a tenth of its budget (9 million
// units of the 12 million allowed); here it may end in PARSE_TOO_COMPLEX.
TEST(ParseBudget, NodeRecordEntryWithPredictionWarnings) {
  native::ScopedBudgetDivisor tenth(kDivisor);
  for (const PathologicalText &t : pathological_texts()) {
    native::ParseResult r = native::ASTBuilder().parse(clean_query(t.text), "multiStatement");
    expect_within_budget("records", t, native::full_context_budget);
    if (t.valid && t.name != "brackets_99_valid") {
      EXPECT_TRUE(r.errors.empty()) << t.name << ": " << r.errors.front().message;
      EXPECT_FALSE(r.nodes.empty()) << t.name;
    } else if (!t.valid) {
      ASSERT_FALSE(r.errors.empty()) << t.name;
    }
    for (const native::ParseError &e : r.errors) {
      if (t.name != "ten_megabytes") EXPECT_GT(e.line, 0) << t.name << ": " << e.message;
    }
  }
}

TEST(ParseBudget, RequestParseOnBothFrontEnds) {
  native::ScopedBudgetDivisor tenth(kDivisor);
  for (const PathologicalText &t : pathological_texts()) {
    for (FrontEnd fe : {FrontEnd::Direct, FrontEnd::Records}) {
      ParseActionsResult r = parse_actions(t.text, ParserOpts{}, fe);
      expect_within_budget(fe == FrontEnd::Direct ? "direct" : "records", t);
      EXPECT_EQ(r.ok(), t.valid) << t.name << (r.ok() ? "" : ": " + r.error().message());
      // Refusals of the whole input (too large) carry no line; every
      // error found while parsing does.
      if (!r.ok() && t.name != "ten_megabytes") {
        EXPECT_TRUE(located(r.error().location())) << t.name << ": " << r.error().message();
      }
    }
  }
  shared::reset_context_vars();
}

// The direct parse checks the finished tree's depth as it numbers it: a text
// past the bound there (left-recursive chains, which the parser's own check
// does not see) gets the record the node-record road gives, the same token
// when several places are too deep, and a text just within it parses.
TEST(ParseBudget, TreeDepthOnTheDirectRoadAsOnTheRecordRoad) {
  auto chain = [](size_t n) {
    std::string text = "1";
    for (size_t i = 0; i < n; ++i) text += " + 1";
    return text;
  };
  std::vector<std::string> texts;
  for (size_t n = 975; n <= 995; ++n) texts.push_back("SELECT " + chain(n) + " AS X");
  texts.push_back("SELECT " + chain(1500) + " AS X, 2 AS Y, " + chain(1200) + " AS Z");
  texts.push_back("SELECT 1 AS W;\nSELECT (" + chain(3000) + ") AS X;\nSELECT " + chain(1100) + " AS Y");
  size_t refused = 0;
  for (const std::string &text : texts) {
    const std::string cleaned = clean_query(text);
    const native::ParseResult records = native::ASTBuilder().parse_sll_first(cleaned, "multiStatement");
    const DirectParse direct = parse_direct(cleaned);
    ASSERT_EQ(direct.result.errors.size(), records.errors.size()) << text.size();
    EXPECT_EQ(direct.tree == nullptr, !records.errors.empty()) << text.size();
    for (size_t i = 0; i < records.errors.size(); ++i) {
      const native::ParseError &a = direct.result.errors[i], &b = records.errors[i];
      EXPECT_EQ(std::tie(a.code, a.message, a.line, a.column, a.start_index, a.stop_index, a.offending_symbol),
                std::tie(b.code, b.message, b.line, b.column, b.start_index, b.stop_index, b.offending_symbol))
          << text.size() << ": " << a.message;
    }
    if (!records.errors.empty()) ++refused;
  }
  // Both sides of the bound are met.
  EXPECT_GT(refused, 2u);
  EXPECT_LT(refused, texts.size() - 2);
}

TEST(ParseBudget, HostDriver) {
  native::ScopedBudgetDivisor tenth(kDivisor);
  for (const PathologicalText &t : pathological_texts()) {
    bool failed = false;
    try {
      tarnwick::parser::parse_query(t.text);
    } catch (const shared::ApplicationException &e) {
      failed = true;
      EXPECT_EQ(e.code(), kErrorWhileParsingCorvex) << t.name;
    }
    expect_within_budget("host", t);
    EXPECT_EQ(failed, !t.valid) << t.name;
  }
  shared::reset_context_vars();
}

TEST(ParseBudget, TooComplexIsLocatedAndStable) {
  // The error re-run runs out of budget: the record names the token where
  // the SLL stage stopped, the '*' of "+* 2".
  native::ScopedBudgetDivisor tenth(kDivisor);
  const std::string text = tarnwick::testing::nested_with_error(99);
  DirectParse first = parse_direct(text);
  ASSERT_EQ(first.result.errors.size(), 1u);
  const native::ParseError &e = first.result.errors.front();
  EXPECT_EQ(e.code, "PARSE_TOO_COMPLEX");
  EXPECT_EQ(e.message, "the text is too complex to analyse at this point: simplify the nesting");
  EXPECT_EQ(e.line, 1);
  EXPECT_EQ(e.column, static_cast<int32_t>(text.size() - 3));
  EXPECT_EQ(e.offending_symbol, "*");
  EXPECT_EQ(first.tree, nullptr);
  const size_t spent = native::last_work_report().text_used;
  // Whatever the caches hold now, the same text takes the same work.
  DirectParse again = parse_direct(text);
  EXPECT_EQ(native::last_work_report().text_used, spent);
  ASSERT_EQ(again.result.errors.size(), 1u);
  EXPECT_EQ(again.result.errors.front().column, e.column);
}

// Large valid texts parse on every road: the roads that walk the tree in
// place hold each node once (no record budget); the node records of these
// stay within theirs.
TEST(ParseBudget, LargeValidTextsOnEveryRoad) {
  for (const PathologicalText &t : tarnwick::testing::large_valid_texts()) {
    for (FrontEnd fe : {FrontEnd::Direct, FrontEnd::Records}) {
      ParseActionsResult r = parse_actions(t.text, ParserOpts{}, fe);
      EXPECT_TRUE(r.ok()) << t.name << ": " << (r.ok() ? "" : r.error().message());
    }
    EXPECT_NO_THROW(tarnwick::parser::parse_query(t.text)) << t.name;
    native::ParseResult records = native::ASTBuilder().parse_sll_first(clean_query(t.text), "multiStatement");
    EXPECT_TRUE(records.errors.empty()) << t.name << ": " << records.errors.front().message;
  }
  shared::reset_context_vars();
}

// One thread parses the slowest text while another parses a stream of
// ordinary texts. Each meets the latch from inside its first prediction, so
// the test only gets past it when both parses run at once (one lock for
// every parse would hold it forever); the stream's results stay right.
TEST(ParseBudget, ParsesOnTwoThreadsOverlap) {
  const std::string slow = tarnwick::testing::nested_with_error(99);
  const std::string ordinary = "SELECT a + 1 AS x FROM t WHERE b > 2";
  const AntlrActions expected = parse_actions(ordinary, ParserOpts{}).unwrap();
  std::latch both_parsing(2);
  std::atomic<bool> slow_done{false};
  std::atomic<int> ordinary_parses{0}, wrong{0};
  std::vector<native::ParseError> slow_errors;
  std::thread heavy([&] {
    native::ScopedBudgetDivisor tenth(kDivisor);
    native::set_thread_prediction_hook([&] { both_parsing.arrive_and_wait(); });
    slow_errors = native::ASTBuilder().parse(slow, "multiStatement").errors;
    slow_done = true;
  });
  std::thread stream([&] {
    native::set_thread_prediction_hook([&] { both_parsing.arrive_and_wait(); });
    do {
      ParseActionsResult r = parse_actions(ordinary, ParserOpts{});
      if (!r.ok() || !(r.value() == expected)) ++wrong;
      ++ordinary_parses;
    } while (!slow_done);
    shared::reset_context_vars();
  });
  heavy.join();
  stream.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_GE(ordinary_parses, 1);
  ASSERT_FALSE(slow_errors.empty());
}

// Texts of varied shapes keep adding DFA states and cached contexts; the
// thread's caches are dropped past the bound, so their size stays within
// the bound plus what one parse adds.
TEST(ParseBudget, CachesStayBoundedOverManyShapes) {
  constexpr size_t limit = 3'000;
  native::set_thread_cache_limit(limit);
  const std::vector<std::pair<std::string, std::string>> wraps = {
      {"(", ")"}, {"F(", ")"}, {"ARRAY[", "]"}, {"-(", ")"}, {"CASE WHEN A THEN ", " ELSE 1 END"},
      {"G(1, ", ")"}, {"(A + ", ") * 2"}, {"NOT (", ")"}, {"CAST(", " AS INT)"}};
  std::mt19937 rng(16);
  size_t largest = 0;
  const size_t resets_before = native::thread_cache_stats().resets;
  for (int i = 0; i < 200; ++i) {
    std::string open, close;
    for (size_t d = 1 + rng() % 8; d > 0; --d) {
      const auto &[o, c] = wraps[rng() % wraps.size()];
      open += o;
      close = c + close;
    }
    const std::string text = "SELECT " + open + "A" + close + (rng() % 5 ? "" : " +* 1");
    if (rng() % 4 == 0) {
      native::ASTBuilder().parse(text, "multiStatement");
    } else {
      native::ASTBuilder().parse_sll_first(text, "multiStatement");
    }
    largest = std::max(largest, native::thread_cache_stats().size());
  }
  native::set_thread_cache_limit(native::default_cache_limit);
  EXPECT_GE(native::thread_cache_stats().resets, resets_before + 1);
  EXPECT_LT(largest, 2 * limit);
}

}  // namespace
}  // namespace tarnwick::parser::selvane
