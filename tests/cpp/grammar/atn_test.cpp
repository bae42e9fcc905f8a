// Shape of the recognizers' state machines and the parser's precedence
// predicates. The state, edge, set and decision counts are a fingerprint of
// the grammars: a rule written differently (an alternative more, a group in
// another place) changes them. They are read from the tool's serialized-ATN
// listing (the .interp files next to the generated code) and checked against
// the ATNs that the compiled recognizers deserialize.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "antlr4-runtime.h"
#include "native/generated/CorvexLexer.h"
#include "native/generated/CorvexParser.h"

namespace tarnwick::native::testing {
namespace {

using generated::CorvexLexer;
using generated::CorvexParser;

struct AtnCounts {
  size_t states = 0;
  std::map<int, size_t> states_by_type;  // runtime ATNState type numbers
  size_t precedence_rules = 0;
  size_t sets = 0;
  size_t edges = 0;
  std::map<int, size_t> edges_by_type;  // runtime Transition type numbers
  size_t decisions = 0;
  size_t lexer_actions = 0;
};

// Reads the serialized ATN (format 3 of the tool in use) from an .interp
// listing: a version, a UUID, the grammar type and maximum token type, then
// states, non-greedy and precedence states, rules, modes, sets, edges,
// decisions and lexer actions. Every value but the first is stored shifted
// by 2 modulo 2^16.
AtnCounts read_interp(const std::string& file) {
  std::ifstream in(std::string(TW_NATIVE_GENERATED_DIR) + "/" + file);
  std::stringstream text;
  text << in.rdbuf();
  std::string all = text.str();
  auto at = all.find("atn:");
  if (at == std::string::npos) throw std::runtime_error("no ATN in " + file);
  std::vector<int> v;
  std::string number;
  for (char c : all.substr(at + 4)) {
    if (c >= '0' && c <= '9') {
      number += c;
    } else if (!number.empty()) {
      int raw = std::stoi(number);
      v.push_back(v.empty() ? raw : ((raw - 2) & 0xFFFF));
      number.clear();
    }
  }
  AtnCounts counts;
  size_t p = 1 + 8;  // version, UUID
  const bool lexer = v.at(p) == 0;
  p += 2;  // grammar type, max token type
  counts.states = v.at(p++);
  for (size_t i = 0; i < counts.states; ++i) {
    int type = v.at(p++);
    if (type == 0) continue;
    ++p;  // rule index
    if (type == 12 || type == 3 || type == 4 || type == 5) ++p;  // loop back / end state
    ++counts.states_by_type[type];
  }
  p += 1 + v.at(p);                 // non-greedy states
  counts.precedence_rules = v.at(p);
  p += 1 + v.at(p);                 // precedence states
  size_t rules = v.at(p++);
  p += rules * (lexer ? 2 : 1);
  p += 1 + v.at(p);                 // modes
  for (size_t width : {1, 2}) {     // sets of 16-bit, then of 32-bit code points
    size_t n = v.at(p++);
    counts.sets += n;
    for (size_t i = 0; i < n; ++i) p += 2 + v.at(p) * 2 * width;
  }
  counts.edges = v.at(p++);
  for (size_t i = 0; i < counts.edges; ++i, p += 6) ++counts.edges_by_type[v.at(p + 2)];
  counts.decisions = v.at(p);
  p += 1 + counts.decisions;
  if (lexer) counts.lexer_actions = v.at(p);
  return counts;
}

// State types: 1 basic, 2 rule start, 3 block start, 4 plus block start,
// 5 star block start, 6 token start, 7 rule stop, 8 block end, 9 star loop
// back, 10 star loop entry, 11 plus loop back, 12 loop end. Edge types:
// 1 epsilon, 3 rule, 5 atom, 6 action, 7 set, 8 negated set, 9 wildcard,
// 10 precedence predicate.
TEST(Atn, LexerStateMachine) {
  AtnCounts c = read_interp("CorvexLexer.interp");
  EXPECT_EQ(c.states, 4276u);
  EXPECT_EQ(c.states_by_type, (std::map<int, size_t>{{1, 3307}, {2, 423}, {3, 10}, {4, 13},
                                                      {5, 10}, {6, 1}, {7, 423}, {8, 33},
                                                      {9, 10}, {10, 10}, {11, 13}, {12, 23}}));
  EXPECT_EQ(c.sets, 9u);
  EXPECT_EQ(c.edges, 4317u);
  EXPECT_EQ(c.edges_by_type, (std::map<int, size_t>{{1, 1421}, {3, 34}, {5, 2845}, {6, 3},
                                                     {7, 6}, {8, 6}, {9, 2}}));
  EXPECT_EQ(c.decisions, 40u);
  EXPECT_EQ(c.lexer_actions, 1u);

  antlr4::ANTLRInputStream input{std::string()};
  CorvexLexer lexer(&input);
  const antlr4::atn::ATN& atn = lexer.getATN();
  EXPECT_EQ(atn.states.size(), c.states);
  EXPECT_EQ(atn.decisionToState.size(), c.decisions);
  EXPECT_EQ(atn.ruleToStartState.size(), 423u);
  EXPECT_EQ(atn.modeToStartState.size(), 1u);
  ASSERT_EQ(atn.lexerActions.size(), 1u);
  EXPECT_EQ(atn.lexerActions[0]->getActionType(), antlr4::atn::LexerActionType::CHANNEL);
}

TEST(Atn, ParserStateMachine) {
  AtnCounts c = read_interp("CorvexParser.interp");
  EXPECT_EQ(c.states, 2217u);
  EXPECT_EQ(c.states_by_type, (std::map<int, size_t>{{1, 1282}, {2, 106}, {3, 176}, {4, 4},
                                                      {5, 71}, {7, 106}, {8, 251}, {9, 71},
                                                      {10, 71}, {11, 4}, {12, 75}}));
  EXPECT_EQ(c.precedence_rules, 5u);
  EXPECT_EQ(c.sets, 54u);
  EXPECT_EQ(c.edges, 2607u);
  EXPECT_EQ(c.edges_by_type, (std::map<int, size_t>{{1, 1453}, {3, 404}, {5, 657}, {6, 5},
                                                     {7, 69}, {8, 1}, {10, 18}}));
  EXPECT_EQ(c.decisions, 257u);

  antlr4::ANTLRInputStream input{std::string()};
  CorvexLexer lexer(&input);
  antlr4::CommonTokenStream tokens(&lexer);
  CorvexParser parser(&tokens);
  const antlr4::atn::ATN& atn = parser.getATN();
  EXPECT_EQ(atn.states.size(), c.states);
  EXPECT_EQ(atn.decisionToState.size(), c.decisions);
  EXPECT_EQ(atn.maxTokenType, 421u);
  for (size_t rule : {49u, 50u, 51u, 65u, 72u})
    EXPECT_TRUE(atn.ruleToStartState[rule]->isLeftRecursiveRule) << rule;
}

// sempred(ctx, rule, predicate) answers precpred(ctx, N): N is at least the
// precedence of the current recursion. Entering a recursion at precedence p
// and asking every predicate finds the N of each.
TEST(Atn, PrecedencePredicates) {
  antlr4::ANTLRInputStream input{std::string()};
  CorvexLexer lexer(&input);
  antlr4::CommonTokenStream tokens(&lexer);
  CorvexParser parser(&tokens);

  const std::map<std::pair<size_t, size_t>, int> expected = {
      {{49, 0}, 2},  {{49, 1}, 1},  {{50, 2}, 8},  {{50, 3}, 7},  {{50, 4}, 6},  {{50, 5}, 5},
      {{50, 6}, 4},  {{50, 7}, 3},  {{50, 8}, 2},  {{50, 9}, 1},  {{50, 10}, 11}, {{51, 11}, 4},
      {{51, 12}, 3}, {{51, 13}, 2}, {{65, 14}, 6}, {{65, 15}, 5}, {{65, 16}, 4}, {{72, 17}, 5}};
  auto precedence_of = [&](size_t rule, size_t predicate) {
    int highest_true = -1;
    for (int p = 0; p <= 12; ++p) {
      auto* ctx = new CorvexParser::ValueExpressionContext(nullptr, 0);
      parser.enterRecursionRule(ctx, 100, 50, p);
      if (parser.sempred(ctx, rule, predicate)) highest_true = p;
      parser.unrollRecursionContexts(nullptr);
      delete ctx;
    }
    return highest_true;
  };
  for (const auto& [key, precedence] : expected)
    EXPECT_EQ(precedence_of(key.first, key.second), precedence)
        << "rule " << key.first << " predicate " << key.second;
  // Unlisted pairs answer true at any precedence.
  EXPECT_EQ(precedence_of(49, 5), 12);
  EXPECT_EQ(precedence_of(2, 0), 12);
  EXPECT_EQ(precedence_of(72, 0), 12);
}

}  // namespace
}  // namespace tarnwick::native::testing
