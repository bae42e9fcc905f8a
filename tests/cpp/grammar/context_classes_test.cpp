// The generated context classes against the node schema of this folder:
// which classes exist and what they derive from, their label members and
// accessors (names, kinds and declaration order), and the listener
// interface. The classes are read from the generated parser header, the one
// place where their members can be listed.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "grammar_test_support.h"

namespace tarnwick::native::testing {
namespace {

// What the header declares for one context class. The vectors keep declaration order because they
// are compared with the schema element by element; the indexed forms are only looked up by name,
// so a set is enough.
struct GeneratedClass {
  std::string base;
  std::vector<std::string> attributes;    // schema notation: name, name:token, name:implicit, name:list
  std::vector<std::string> accessors;     // schema notation, list-form tokens left out
  // Kept apart from the accessors, so where a list token stands among the single accessors is not
  // compared.
  std::vector<std::string> list_tokens;   // tokens with list-form accessors
  std::set<std::string> indexed;          // names with an indexed form
};

// A file that cannot be opened gives an empty string, not an error. The tests then fail later, on
// missing classes or on a count of zero.
std::string read_generated(const std::string& file) {
  std::ifstream in(std::string(TW_NATIVE_GENERATED_DIR) + "/" + file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string lower_first(std::string s) {
  s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

// Scans the header line by line, with current pointing to the class whose body is being read. It
// relies on each declaration standing on one line in exactly the spelling of the patterns; a
// differently formatted declaration is silently passed over and shows up only as a difference in
// the tests.
std::map<std::string, GeneratedClass> parse_header() {
  // The class name is captured without its Context suffix, the base with the suffix but without
  // its namespace: "class SelectContext : public StatementContext {" is stored under Select with
  // base StatementContext.
  static const std::regex class_re(R"(^\s*class\s+(\w+)Context : public (?:antlr4::|tarnwick::native::)?(\w+) \{)");
  static const std::regex member_re(R"(^\s*(antlr4::Token|CorvexParser::(\w+)Context) \*(\w+) = nullptr;)");
  static const std::regex list_member_re(R"(^\s*std::vector<(\w+)Context \*> (\w+);)");
  static const std::regex token_re(R"(^\s*antlr4::tree::TerminalNode \*(\w+)\(\);)");
  static const std::regex token_list_re(R"(^\s*std::vector<antlr4::tree::TerminalNode \*> (\w+)\(\);)");
  static const std::regex context_re(R"(^\s*(\w+)Context \*(\w+)\(\);)");
  static const std::regex context_list_re(R"(^\s*std::vector<(\w+)Context \*> (\w+)\(\);)");
  static const std::regex indexed_re(R"(^\s*[\w:]+\* (\w+)\(size_t i\);)");

  std::map<std::string, GeneratedClass> classes;
  std::istringstream in(read_generated("CorvexParser.h"));
  std::string line;
  GeneratedClass* current = nullptr;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, class_re)) {
      // Pointers to map elements stay valid while later classes are inserted, so current can be
      // held across lines.
      current = &classes[m[1]];
      current->base = m[2];
    } else if (!current) {
      continue;
    } else if (line.find("};") != std::string::npos && line.find("{") == std::string::npos) {
      // Only a line with "};" and no opening brace ends the class. A body that opens and closes on
      // one line leaves current as it is.
      current = nullptr;
    } else if (std::regex_search(line, m, member_re)) {
      // The type and the name together decide the kind: an IdentifierContext pointer named
      // identifierContext is implicit, the same type named alias is a plain rule label.
      std::string name = m[3];
      if (m[1] == "antlr4::Token") current->attributes.push_back(name + ":token");
      else if (name == lower_first(m[2]) + "Context") current->attributes.push_back(name + ":implicit");
      else current->attributes.push_back(name);
    } else if (std::regex_search(line, m, list_member_re)) {
      current->attributes.push_back(std::string(m[2]) + ":list");
    } else if (std::regex_search(line, m, token_re)) {
      current->accessors.push_back(m[1]);
    } else if (std::regex_search(line, m, token_list_re)) {
      current->list_tokens.push_back(m[1]);
    } else if (std::regex_search(line, m, context_list_re)) {
      current->accessors.push_back(std::string(m[2]) + ":list");
    } else if (std::regex_search(line, m, context_re)) {
      current->accessors.push_back(m[2]);
    } else if (std::regex_search(line, m, indexed_re)) {
      current->indexed.insert(m[1]);
    }
  }
  return classes;
}

// The header is parsed on the first call and shared by the tests after that.
const std::map<std::string, GeneratedClass>& generated_classes() {
  static const auto classes = parse_header();
  return classes;
}

std::string upper_first(std::string s) {
  s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

// Splits the line at each bar and keeps empty columns, so later columns hold their index. For
// "K|a:token|B C|", index 2 passes "B C" to split_words and index 3 an empty string. A line with
// too few columns makes at() throw.
std::vector<std::string> field(const std::string& line, int index) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  for (;;) {
    auto bar = line.find('|', start);
    fields.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return split_words(fields.at(index));
}

TEST(ContextClasses, OneClassPerRuleAndPerLabelWithTheirBases) {
  const auto& classes = generated_classes();
  const RuleTable& rules = rule_table();
  std::set<std::string> expected;
  for (size_t i = 0; i < rules.rule_names.size(); ++i) {
    std::string rule_class = upper_first(rules.rule_names[i]);
    expected.insert(rule_class);
    // Asserted, not merely expected, because at() below would throw for a missing class.
    ASSERT_TRUE(classes.count(rule_class)) << rule_class;
    // The rule context of the runtime, made in the parse's arena.
    EXPECT_EQ(classes.at(rule_class).base, "ArenaContext") << rule_class;
    for (const auto& label : rules.labels[i]) {
      expected.insert(label);
      ASSERT_TRUE(classes.count(label)) << label;
      EXPECT_EQ(classes.at(label).base, rule_class + "Context") << label;
    }
  }
  EXPECT_EQ(expected.size(), 250u);
  std::set<std::string> got;
  for (const auto& [name, cls] : classes) got.insert(name);
  // The loop above finds classes that are absent; comparing the sets also catches a class in the
  // header that no rule or label accounts for.
  EXPECT_EQ(got, expected);
}

TEST(ContextClasses, MembersAndAccessorsFollowTheNodeSchema) {
  const auto& classes = generated_classes();
  std::set<std::string> in_schema;
  for (const auto& line : read_data_lines("node_schema.txt")) {
    std::string key = field(line, 0).at(0);
    SCOPED_TRACE(key);
    in_schema.insert(key);
    ASSERT_TRUE(classes.count(key));
    const GeneratedClass& cls = classes.at(key);
    // Vectors are compared, so a changed order or a repeated name fails just as a missing one
    // does.
    EXPECT_EQ(cls.attributes, field(line, 1));
    EXPECT_EQ(cls.accessors, field(line, 2));
    EXPECT_EQ(cls.list_tokens, field(line, 3));
    for (const auto& accessor : cls.accessors) {
      if (accessor.ends_with(":list")) {
        // The indexed names carry no suffix, so the five characters of ":list" are cut first:
        // whenThenClause:list is looked up as whenThenClause.
        EXPECT_TRUE(cls.indexed.count(accessor.substr(0, accessor.size() - 5))) << accessor;
      }
    }
    for (const auto& token : cls.list_tokens) EXPECT_TRUE(cls.indexed.count(token)) << token;
  }
  // Of the 250 classes expected in the test above, this leaves 29 for the loop below, which must
  // be empty.
  EXPECT_EQ(in_schema.size(), 221u);
  // The rule contexts of rules with labelled alternatives carry nothing.
  for (const auto& [name, cls] : classes) {
    if (in_schema.count(name)) continue;
    EXPECT_TRUE(cls.attributes.empty() && cls.accessors.empty() && cls.list_tokens.empty()) << name;
  }
}

TEST(ContextClasses, MemberAndAccessorCounts) {
  std::map<std::string, size_t> count;
  for (const auto& [name, cls] : generated_classes()) {
    if (!cls.attributes.empty()) ++count["classes with members"];
    for (const auto& a : cls.attributes) {
      auto colon = a.find(':');
      // The text after the colon is the counting key, so operator_:token counts under "token"; a
      // name without a colon is a rule label.
      ++count[colon == std::string::npos ? "rule label" : a.substr(colon + 1)];
    }
    for (const auto& a : cls.accessors) {
      // Token names start with a capital and rule names with a small letter, which is all that
      // tells the two kinds of single accessor apart.
      bool token = std::isupper(static_cast<unsigned char>(a[0]));
      ++count[a.ends_with(":list") ? "context list" : token ? "single token" : "single context"];
    }
    count["list token"] += cls.list_tokens.size();
  }
  EXPECT_EQ(count["classes with members"], 98u);
  EXPECT_EQ(count["token"], 39u);
  EXPECT_EQ(count["rule label"], 106u);
  EXPECT_EQ(count["list"], 46u);
  EXPECT_EQ(count["implicit"], 44u);
  EXPECT_EQ(count["single token"], 775u);
  EXPECT_EQ(count["list token"], 70u);
  EXPECT_EQ(count["single context"], 197u);
  EXPECT_EQ(count["context list"], 84u);
}

// Enter and exit operations come in rule-index order, a rule with labelled
// alternatives contributing its labels. Within the left-recursive rules the
// tool orders the labels by its own hashing, which differs between tool
// releases, so those groups are compared as sets.
TEST(ContextClasses, ListenerInterface) {
  std::string header = read_generated("CorvexParserListener.h");
  static const std::regex op_re(R"(virtual void (enter|exit)(\w+)\(CorvexParser::(\w+)Context \* ?ctx\) = 0;)");
  std::vector<std::string> enters;
  size_t operations = 0;
  for (auto it = std::sregex_iterator(header.begin(), header.end(), op_re); it != std::sregex_iterator(); ++it) {
    ++operations;
    // The method name and its context type must agree for enter and exit alike. Only the enter
    // names are kept for the order check below.
    EXPECT_EQ((*it)[2], (*it)[3]);
    if ((*it)[1] == "enter") enters.push_back((*it)[2]);
  }
  // Twice 221: one enter and one exit for each class that the node schema lists.
  EXPECT_EQ(operations, 442u);

  const RuleTable& rules = rule_table();
  // These are rule indexes, the same five that the state machine test expects to be
  // left-recursive. Inserting a rule ahead of them shifts them.
  const std::set<size_t> left_recursive = {49, 50, 51, 65, 72};
  size_t at = 0;
  for (size_t i = 0; i < rules.rule_names.size(); ++i) {
    std::vector<std::string> names = rules.labels[i];
    if (names.empty()) names.push_back(upper_first(rules.rule_names[i]));
    // Stops the test before the iterators below could run past the end of the list.
    ASSERT_LE(at + names.size(), enters.size());
    std::vector<std::string> got(enters.begin() + at, enters.begin() + at + names.size());
    if (left_recursive.count(i)) {
      EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), std::set<std::string>(names.begin(), names.end()));
    } else {
      EXPECT_EQ(got, names) << rules.rule_names[i];
    }
    // Moves past this rule's group in either case, so even a group compared as a set must stand at
    // its rule's place.
    at += names.size();
  }
  // Every enter operation must have been used up; a surplus one at the end would otherwise go
  // unnoticed here.
  EXPECT_EQ(at, enters.size());
}

}  // namespace
}  // namespace tarnwick::native::testing
