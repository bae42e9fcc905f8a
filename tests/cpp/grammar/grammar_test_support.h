// Helpers shared by the grammar tests: data files, lexing to token names,
// parsing from a named entry rule with its reports collected, and a compact
// printout of parse trees that keeps test tables readable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace antlr4::tree {
class ParseTree;
}

namespace tarnwick::native::testing {

// Lines of a data file of this test folder, without comments and blank lines.
std::vector<std::string> read_data_lines(const std::string& file_name);

std::vector<std::string> split_words(std::string_view text);

// Node class name of a parse-tree node: the context class without scope and
// without "Context" ("Select", "Property_"), or "Terminal" / "Error".
std::string class_key(const antlr4::tree::ParseTree* node);

// All tokens of the text, hidden ones included, end of input excluded. A
// token with a literal name is written as its symbolic name; any other
// token as NAME:text, with spaces, line breaks and tabs escaped (\s \n \r
// \t).
std::string lex_to_names(std::string_view text);

struct ParseOutcome {
  std::string tree;                  // compact tree, see compact_tree
  std::vector<std::string> reports;  // "FULL_CONTEXT:rule", "AMBIGUITY:rule", ...
  int syntax_errors = 0;
  std::vector<std::string> rule_index_faults;  // nodes whose rule index disagrees with their class
};

enum class Prediction { ll, sll };

// Parses the text from the entry rule "multiStatement", "singleStatement"
// or "expression" with the default error strategy.
ParseOutcome parse_text(std::string_view rule, std::string_view text,
                        Prediction prediction = Prediction::ll);

// Compact tree: a rule node is Class(child child ...); a token is its text
// (<EOF> for the end of input); an error node is !text. Wrapper classes that
// say nothing in the tables below (Expression, ValueExpressionDefault,
// ColumnReference, QualifiedNameNoLog and the like) are left out when they
// have a single child.
std::string compact_tree(antlr4::tree::ParseTree* node);

// The class key and rule index of every labelled-alternative and rule
// context class, from rules.txt.
struct RuleTable {
  std::vector<std::string> rule_names;                  // by index
  std::vector<std::vector<std::string>> labels;         // by index
  int rule_of_class(const std::string& class_key) const;  // -1 when unknown
};
const RuleTable& rule_table();

}  // namespace tarnwick::native::testing
