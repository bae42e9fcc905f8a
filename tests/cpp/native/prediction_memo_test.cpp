// Replayed full-context predictions and the other per-thread memos of the
// parse road: every record, error, location, warning and the work counted
// are the same as when each prediction is simulated on a fresh thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../common/pathological_texts.h"
#include "native/ast/ast_builder.h"
#include "native/ast/parse_driver.h"
#include "native/ast/prediction.h"
#include "native/ast/prediction_table.h"

namespace tarnwick::native {
namespace {

// The result as text, node ids replaced by the nodes' positions in the
// record list (ids are addresses and differ from parse to parse).
std::string rendering(const ParseResult &r, const WorkReport &work) {
  std::map<std::string, size_t> index;
  for (size_t i = 0; i < r.nodes.size(); ++i) index[r.nodes[i].hash] = i;
  auto id = [&](const std::string &h) { return index.count(h) ? std::to_string(index[h]) : "?" + h; };
  auto ids = [&](const std::string &list) {
    std::string out;
    for (size_t at = list.find('"'); at != std::string::npos; at = list.find('"', list.find('"', at + 1) + 1))
      out += id(list.substr(at + 1, list.find('"', at + 1) - at - 1)) + ",";
    return out;
  };
  std::ostringstream out;
  for (const ASTNode &n : r.nodes) {
    out << n.class_name << '|' << n.value << '|' << n.input_stream << '|' << id(n.parent) << '|' << n.start_line
        << ':' << n.start_column << '-' << n.stop_line << ':' << n.stop_column << '|' << n.rule_index << '|'
        << n.child_count << '|' << n.path.size() << "|c:";
    for (const std::string &c : n.children_order) out << id(c) << ',';
    for (const auto &[k, v] : n.method_is_vector) out << "|mv:" << k << v;
    for (const auto &[k, v] : n.method_is_terminal) out << "|mt:" << k << v;
    for (const auto &[k, v] : n.attribute_is_vector) out << "|av:" << k << v;
    for (const auto &[k, v] : n.attribute_is_terminal) out << "|at:" << k << v;
    for (const auto &[k, v] : n.method_values) out << "|m:" << k << '=' << ids(v);
    for (const auto &[k, v] : n.attribute_values) out << "|a:" << k << '=' << ids(v);
    out << '\n';
  }
  for (const auto *list : {&r.errors, &r.warnings})
    for (const ParseError &e : *list)
      out << e.code << '|' << e.message << '|' << e.line << ':' << e.column << '|' << e.start_index << '-'
          << e.stop_index << '|' << e.offending_symbol << '|' << e.expected_tokens << '|' << e.rule_stack << '\n';
  out << "work " << work.text_used << ' ' << work.statement_peak << '\n';
  return out.str();
}

// Every third fuzz seed (one statement each) and, for each, the statement
// with errors a mutation typically makes: cut short, a doubled operator, a
// stray bracket.
std::vector<std::string> seed_texts() {
  std::vector<std::string> out;
  const std::filesystem::path seeds = std::filesystem::path(TW_TEST_DATA_DIR) / "../../fuzz/corpus/native_parse";
  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::directory_iterator(seeds)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (size_t i = 0; i < files.size(); i += 3) {
    const auto &file = files[i];
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty() || static_cast<unsigned char>(text[0]) < 0x08) continue;
    const size_t third = text.size() / 3;
    out.push_back(text);
    out.push_back(text.substr(0, 2 * third));
    out.push_back(text.substr(0, third) + " +* " + text.substr(third));
    out.push_back(text.substr(0, 2 * third) + " ) ( " + text.substr(2 * third));
  }
  return out;
}

std::vector<std::string> pathological() {
  std::vector<std::string> out;
  for (const auto &p : ::tarnwick::testing::pathological_texts())
    if (p.text.size() < 100'000) out.push_back(p.text);
  return out;
}

// The first line where two renderings differ, for a readable failure.
std::string first_difference(const std::string &a, const std::string &b) {
  std::istringstream x(a), y(b);
  std::string p, q;
  while (std::getline(x, p)) {
    if (!std::getline(y, q)) return "only in the first: " + p;
    if (p != q) return p + "\n    vs\n" + q;
  }
  return std::getline(y, q) ? "only in the second: " + q : "";
}

struct Road {
  const char *name;
  bool warnings;
  size_t budget_divisor;
  std::vector<std::string> texts;
};

TEST(ParseRoadMemos, ResultsAsOnAFreshThreadWithoutMemos) {
  const std::vector<std::string> seeds = seed_texts();
  ASSERT_GT(seeds.size(), 200u);
  // Both roads; on small budgets the pathological texts stop in
  // PARSE_TOO_COMPLEX, where a replay must not carry a parse past the point
  // where the simulation would stop.
  const Road roads[] = {{"ll", true, 1, seeds},
                        {"sll_first", false, 1, seeds},
                        {"ll_small_budget", true, 400, pathological()},
                        {"sll_first_small_budget", false, 400, pathological()}};
  for (const Road &road : roads) {
    SCOPED_TRACE(road.name);
    const std::vector<std::string> &all = road.texts;
    const ScopedBudgetDivisor budgets(road.budget_divisor);
    auto parse_all = [&] {
      std::vector<std::string> out;
      ASTBuilder builder;
      for (const std::string &text : all) {
        ParseResult r = road.warnings ? builder.parse(text) : builder.parse_sll_first(text);
        out.push_back(rendering(r, last_work_report()));
      }
      return out;
    };
    // The reference on a thread of its own: empty caches, nothing learnt
    // by the record builder either, each prediction simulated (the
    // prediction table off too).
    std::vector<std::string> simulated;
    std::thread([&] {
      const ScopedBudgetDivisor same_budgets(road.budget_divisor);
      set_thread_prediction_memo(false);
      set_thread_prediction_table(false);
      simulated = parse_all();
    }).join();
    const std::vector<std::string> filling = parse_all();
    const std::vector<std::string> replayed = parse_all();
    EXPECT_GT(thread_cache_stats().full_context_outcomes, 0u);
    for (size_t i = 0; i < all.size(); ++i) {
      ASSERT_EQ(first_difference(simulated[i], filling[i]), "") << all[i];
      ASSERT_EQ(first_difference(simulated[i], replayed[i]), "") << all[i];
    }
  }
}

TEST(PredictionTable, MadeFromThisGrammar) {
  WorkMeter meter;
  Recognition r("", meter);
  EXPECT_EQ(atn_fingerprint(r.parser.getATN()), corvex_prediction_table.fingerprint)
      << "the checked-in prediction table was made from another grammar: run scripts/gen_prediction_table";
  EXPECT_EQ(prediction_table_for(r.parser.getATN()), &corvex_prediction_table);
  // The check a parser makes before its ATN is read, and the decision kinds
  // the table is walked by then.
  EXPECT_EQ(parser_prediction_table(), &corvex_prediction_table)
      << "the checked-in prediction table was made from another grammar: run scripts/gen_prediction_table";
  const antlr4::atn::ATN &atn = r.parser.getATN();
  ASSERT_EQ(corvex_prediction_table.decisions, atn.getNumberOfDecisions());
  for (size_t d = 0; d < atn.getNumberOfDecisions(); ++d)
    EXPECT_EQ(corvex_prediction_table.precedence_decision[d] != 0,
              antlr4::dfa::DFA(atn.getDecisionState(d), d).isPrecedenceDfa())
        << "decision " << d;
  EXPECT_EQ(serialized_fingerprint(r.lexer.getSerializedATN()), corvex_lexer_table.fingerprint)
      << "the checked-in lexer table was made from another grammar: run scripts/gen_prediction_table";
  ASSERT_NE(lexer_table_for(r.lexer), nullptr);
  EXPECT_EQ(lexer_table_for(r.lexer)->table, &corvex_lexer_table);
  // Another ATN's fingerprint differs, and the table is not used for it.
  EXPECT_NE(atn_fingerprint(r.lexer.getATN()), corvex_prediction_table.fingerprint);
  EXPECT_EQ(prediction_table_for(r.lexer.getATN()), nullptr);
}

// On the request road (SLL first), a fresh thread with the tables gets
// every record, error and work count that a fresh thread without them
// gets, on the fuzz seeds and the broken statements made from them; and
// the tables do answer: over the seeds, which parse without error, the
// thread's DFAs stay far smaller. (The roads above compare the tables
// against the simulators too, with the memos and on small budgets.)
TEST(PredictionTable, SameResultsAsTheSimulators) {
  const std::vector<std::string> all = seed_texts();
  std::vector<std::string> texts;
  for (size_t i = 0; i < all.size(); i += 4) texts.push_back(all[i]);  // the seeds as they are
  const size_t seeds = texts.size();
  for (size_t i = 0; i < all.size(); ++i)
    if (i % 4 != 0) texts.push_back(all[i]);
  struct Run {
    std::vector<std::string> out;
    PredictionCacheStats after_seeds;
  };
  auto on_fresh_thread = [&](bool tables) {
    Run run;
    std::thread([&] {
      set_thread_prediction_table(tables);
      ASTBuilder builder;
      for (size_t i = 0; i < texts.size(); ++i) {
        if (i == seeds) run.after_seeds = thread_cache_stats();
        ParseResult r = builder.parse_sll_first(texts[i]);
        run.out.push_back(rendering(r, last_work_report()));
      }
    }).join();
    return run;
  };
  const Run simulated = on_fresh_thread(false);
  const Run tabled = on_fresh_thread(true);
  for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(first_difference(simulated.out[i], tabled.out[i]), "") << texts[i];
  EXPECT_LT(tabled.after_seeds.parser_dfa_states * 4, simulated.after_seeds.parser_dfa_states);
  EXPECT_LT(tabled.after_seeds.lexer_dfa_states * 4, simulated.after_seeds.lexer_dfa_states + 4);
}

// Statements one a line, as a long text of statements is often written,
// ending in numbers, in names that end in a digit and in names of one
// letter (upper-cased, as the request's clean-up leaves a text): the table
// holds every token of them, so the lexer never reads its own grammar.
TEST(PredictionTable, StatementsOneALineLexFromTheTable) {
  for (const char *text : {"SELECT 0 AS V0;\nSELECT 17 AS V17;\nSELECT 2 AS V2;", "SELECT F2 := 2;\nSELECT F38 := 38;\n",
                           "SELECT X3, F(Q) AS Y;\nSELECT 1;\n"}) {
    std::thread([text] {
      set_thread_prediction_table(true);
      ASTBuilder builder;
      builder.parse_sll_first(text, "multiStatement");
      EXPECT_EQ(thread_cache_stats().lexer_dfa_states, 0u) << text;
    }).join();
  }
}

}  // namespace
}  // namespace tarnwick::native
