// Helpers shared by the grammar tests (see grammar_test_support.h).
#include "grammar_test_support.h"

#include <cxxabi.h>

#include <cctype>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <typeinfo>

#include "antlr4-runtime.h"
#include "native/generated/CorvexLexer.h"
#include "native/generated/CorvexParser.h"

namespace tarnwick::native::testing {

using generated::CorvexLexer;
using generated::CorvexParser;

// Turns text into strings the grammar tests can compare: lexing gives one line of token names,
// parsing gives a compact tree with error and prediction reports. parse_text drives lexer, token
// stream and parser, prints the tree through compact_tree and then checks it with
// collect_rule_index_faults; both walks name nodes through class_key. That check relies on the
// table built from rules.txt on first use, where a line's position is the rule index. Data files
// are read under TW_TEST_DATA_DIR, and one that cannot be opened throws instead of giving an empty
// list.
std::vector<std::string> read_data_lines(const std::string& file_name) {
  std::ifstream in(std::string(TW_TEST_DATA_DIR) + "/" + file_name);
  if (!in) throw std::runtime_error("cannot read " + file_name);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    // Only '#' in the first column marks a comment; an indented one is kept as data.
    if (line.empty() || line[0] == '#') continue;
    lines.push_back(line);
  }
  return lines;
}

// Splits at runs of white space, so no word is ever empty: " 3  query " gives "3" and "query".
std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

std::string class_key(const antlr4::tree::ParseTree* node) {
  // An ErrorNode is also a TerminalNode in the ANTLR runtime, so this test has to come first.
  if (dynamic_cast<const antlr4::tree::ErrorNode*>(node)) return "Error";
  if (dynamic_cast<const antlr4::tree::TerminalNode*>(node)) return "Terminal";
  int status = 0;
  // __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter; on failure the raw
  // type name is used instead.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(typeid(*node).name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 ? demangled.get() : typeid(*node).name();
  name = name.substr(name.rfind("::") + 2);
  const std::string suffix = "Context";
  // "SelectContext" becomes "Select"; the size test keeps a class called just "Context" from
  // ending up with an empty key.
  if (name.size() > suffix.size() && name.ends_with(suffix)) name.resize(name.size() - suffix.size());
  return name;
}

namespace {

// Keeps white space out of a token's text, so that the blanks lex_to_names puts between tokens
// stay the only ones. A backslash is passed on as it is.
std::string escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case ' ': out += "\\s"; break;
      default: out += c;
    }
  }
  return out;
}

// Collects syntax errors and the prediction reports of a parse.
class CollectingListener : public antlr4::BaseErrorListener {
 public:
  // Not owned: the outcome must outlive the listener, so parse_text declares it first.
  ParseOutcome* outcome;
  explicit CollectingListener(ParseOutcome* o) : outcome(o) {}

  void syntaxError(antlr4::Recognizer*, antlr4::Token*, size_t, size_t, const std::string&,
                   std::exception_ptr) override {
    ++outcome->syntax_errors;
  }
  void reportAmbiguity(antlr4::Parser* parser, const antlr4::dfa::DFA& dfa, size_t, size_t, bool,
                       const antlrcpp::BitSet&, antlr4::atn::ATNConfigSet*) override {
    add(parser, dfa, "AMBIGUITY");
  }
  void reportAttemptingFullContext(antlr4::Parser* parser, const antlr4::dfa::DFA& dfa, size_t,
                                   size_t, const antlrcpp::BitSet&,
                                   antlr4::atn::ATNConfigSet*) override {
    add(parser, dfa, "FULL_CONTEXT");
  }
  void reportContextSensitivity(antlr4::Parser* parser, const antlr4::dfa::DFA& dfa, size_t, size_t,
                                size_t, antlr4::atn::ATNConfigSet*) override {
    add(parser, dfa, "CONTEXT_SENSITIVITY");
  }

 private:
  // The start state of the DFA belongs to the rule holding the decision, which gives entries such
  // as "AMBIGUITY:expression". Entries keep the order of the reports, repeats included.
  void add(antlr4::Parser* parser, const antlr4::dfa::DFA& dfa, const char* code) {
    outcome->reports.push_back(std::string(code) + ":" +
                               parser->getRuleNames()[dfa.atnStartState->ruleIndex]);
  }
};

// Keys must be spelled as class_key returns them; a name that matches no class has no effect, and
// its node stays in the printout.
const std::set<std::string>& transparent_classes() {
  static const std::set<std::string> classes = {
      "Expression",         "Predicated",           "ValueExpressionDefault",
      "ChainablePrimaryExpr", "ColumnReference",    "FeatureIdentifierDefault",
      "FieldIdentifierDefault", "NamespaceIdentifierDefault", "IdentifierDefault",
      "QualifiedNameNoLog", "UnquotedIdentifier",   "NumericLiteral",
      "StringLiteral",      "BasicStringLiteral",   "BooleanLiteral",
      "FeatureExpressionDefault", "QueryNoWith",    "QueryTermDefault",
      "QueryPrimaryDefault", "RelationDefault",     "TableName",
      "StandaloneType",     "NonDefaultPropertyValue"};
  return classes;
}

// A class missing from the table looks up as -1, so a node of it with a real rule index is listed
// as well.
void collect_rule_index_faults(antlr4::tree::ParseTree* node, std::vector<std::string>& faults) {
  auto* ctx = dynamic_cast<antlr4::ParserRuleContext*>(node);
  if (!ctx) return;
  std::string key = class_key(node);
  int expected = rule_table().rule_of_class(key);
  if (expected != static_cast<int>(ctx->getRuleIndex()))
    faults.push_back(key + " reports rule " + std::to_string(ctx->getRuleIndex()));
  for (auto* child : ctx->children) collect_rule_index_faults(child, faults);
}

}  // namespace

std::string lex_to_names(std::string_view text) {
  antlr4::ANTLRInputStream input{std::string(text)};
  CorvexLexer lexer(&input);
  lexer.removeErrorListeners();
  antlr4::CommonTokenStream tokens(&lexer);
  // The stream reads lazily; without fill, getTokens would have nothing to return.
  tokens.fill();
  const auto& vocabulary = lexer.getVocabulary();
  std::string out;
  for (antlr4::Token* token : tokens.getTokens()) {
    if (token->getType() == antlr4::Token::EOF) break;
    if (!out.empty()) out += ' ';
    out += vocabulary.getSymbolicName(token->getType());
    if (vocabulary.getLiteralName(token->getType()).empty()) {
      out += ':';
      out += escape(token->getText());
    }
  }
  return out;
}

// Recursion ends at tokens and error nodes. A rule node without children prints as "Name()".
std::string compact_tree(antlr4::tree::ParseTree* node) {
  if (dynamic_cast<antlr4::tree::ErrorNode*>(node)) return std::string(1, '!').append(node->getText());
  if (auto* terminal = dynamic_cast<antlr4::tree::TerminalNode*>(node)) {
    if (terminal->getSymbol()->getType() == antlr4::Token::EOF) return "<EOF>";
    return terminal->getText();
  }
  std::string key = class_key(node);
  // With one child the wrapper vanishes and the child stands in its place; with none or several it
  // is printed, so no structure is lost.
  if (node->children.size() == 1 && transparent_classes().count(key))
    return compact_tree(node->children[0]);
  std::string out = key + "(";
  for (size_t i = 0; i < node->children.size(); ++i) {
    if (i) out += ' ';
    out += compact_tree(node->children[i]);
  }
  return out + ")";
}

ParseOutcome parse_text(std::string_view rule, std::string_view text, Prediction prediction) {
  ParseOutcome outcome;
  // Lexer, stream and parser each keep a pointer to the object before them, so this order of
  // declaration matters.
  antlr4::ANTLRInputStream input{std::string(text)};
  CorvexLexer lexer(&input);
  lexer.removeErrorListeners();
  antlr4::CommonTokenStream tokens(&lexer);
  CorvexParser parser(&tokens);
  CollectingListener listener(&outcome);
  parser.removeErrorListeners();
  parser.addErrorListener(&listener);
  // SLL never retries a decision with full context, so the three prediction reports arise only
  // under LL.
  parser.getInterpreter<antlr4::atn::ParserATNSimulator>()->setPredictionMode(
      prediction == Prediction::sll ? antlr4::atn::PredictionMode::SLL
                                    : antlr4::atn::PredictionMode::LL);
  antlr4::tree::ParseTree* tree = nullptr;
  if (rule == "multiStatement") tree = parser.multiStatement();
  else if (rule == "singleStatement") tree = parser.singleStatement();
  else if (rule == "expression") tree = parser.expression();
  else throw std::invalid_argument("no entry rule " + std::string(rule));
  // The parser owns the tree, so everything needed from it is turned into strings before
  // returning.
  outcome.tree = compact_tree(tree);
  collect_rule_index_faults(tree, outcome.rule_index_faults);
  return outcome;
}

// Tries the capitalised rule name, then the labels of that rule: "multiStatement" answers to
// "MultiStatement". The lowest matching index wins.
int RuleTable::rule_of_class(const std::string& key) const {
  for (size_t i = 0; i < rule_names.size(); ++i) {
    std::string rule_class = rule_names[i];
    rule_class[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(rule_class[0])));
    if (rule_class == key) return static_cast<int>(i);
    for (const auto& label : labels[i])
      if (label == key) return static_cast<int>(i);
  }
  return -1;
}

const RuleTable& rule_table() {
  static const RuleTable table = [] {
    RuleTable t;
    for (const auto& line : read_data_lines("rules.txt")) {
      auto words = split_words(line);
      // The first word is not used, as the index comes from the line's position. at() throws on a
      // line of one word, so the range from the third word on is valid.
      t.rule_names.push_back(words.at(1));
      t.labels.emplace_back(words.begin() + 2, words.end());
    }
    return t;
  }();
  return table;
}

}  // namespace tarnwick::native::testing
