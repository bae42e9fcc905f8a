// Child values of rule-context records: label members (attributes) and
// child accessors (methods), with their flags, ids and the absent cases.
#include <gmock/gmock.h>

#include "native/ast/node_schema.h"
#include "native_test_util.h"
#include "native/generated/CorvexLexer.h"
#include "native/generated/CorvexParser.h"

namespace tarnwick::native {
namespace {

using ::testing::ElementsAre;
using testing::keys;
using testing::node_by_id;
using testing::node_of;
using testing::nodes_of;
using testing::parse_text;
using testing::values_of_ids;

// Reads the stored list of ids through values_of_ids, so a test compares child texts and not ids
// that it cannot know beforehand. A name missing from the map gives "<unset>", which stays
// distinct from an entry that lists no ids, since that would give an empty vector.
std::vector<std::string> attribute(const ParseResult &r, const ASTNode &n, const std::string &name) {
  auto it = n.attribute_values.find(name);
  if (it == n.attribute_values.end()) return {"<unset>"};
  return values_of_ids(r, it->second);
}

std::vector<std::string> method(const ParseResult &r, const ASTNode &n, const std::string &name) {
  auto it = n.method_values.find(name);
  if (it == n.method_values.end()) return {"<none>"};
  return values_of_ids(r, it->second);
}

// One row per label: statement, class, label, expected texts of the
// designated children ("<unset>" when the label writes nothing).
TEST(Extraction, LabelTable) {
  // The rows fill this struct by position, so a change in the order of its fields has to be
  // carried through the whole table.
  struct Row {
    std::string text, rule, class_name, label;
    std::vector<std::string> expected;
  };
  // A label that is assigned once per list item keeps the last one: for A, B, C the label
  // featureIdentifierContext gives C, while features gathers all three. The operator is stored
  // under operator_ with the underscore, and plain operator stays unset. The two 10s of the first
  // rows read the same here, so this table cannot tell whether offset and limit were swapped;
  // TokenLabelsFindTheirOwnLeaf compares ids for that.
  const std::vector<Row> rows = {
      {"SELECT A LIMIT 10, 10", "singleStatement", "OffsetLimit", "offset", {"10"}},
      {"SELECT A LIMIT 10, 10", "singleStatement", "OffsetLimit", "limit", {"10"}},
      {"SELECT A LIMIT 5", "singleStatement", "OffsetLimit", "offset", {"<unset>"}},
      {"SHOW CREATE FEATURES A, B, C", "singleStatement", "ShowCreateFeatures", "features", {"A", "B", "C"}},
      {"SHOW CREATE FEATURES A, B, C", "singleStatement", "ShowCreateFeatures", "featureIdentifierContext", {"C"}},
      {"USE A AS X, B", "singleStatement", "UseNamespaceAsAlias", "namespace_used", {"A", "B"}},
      {"USE A AS X, B", "singleStatement", "UseNamespaceAsAlias", "namespaceIdentifierContext", {"B"}},
      {"USE A AS X, B", "singleStatement", "UseNamespaceAsAlias", "alias", {"X"}},
      {"USE A, B", "singleStatement", "UseNamespaceAsAlias", "alias", {"<unset>"}},
      {"USE A, B", "singleStatement", "UseNamespaceAsAlias", "identifierContext", {"<unset>"}},
      {"CREATE FEATURE F AS 1", "singleStatement", "CreateSingleFeatureStatement", "featureName", {"F"}},
      {"CREATE FEATURE F AS 1", "singleStatement", "CreateSingleFeatureStatement", "expressionFeature", {"1"}},
      {"CREATE FEATURE F AS 1", "singleStatement", "CreateSingleFeatureStatement", "namespace_in", {"<unset>"}},
      {"CREATE FEATURE F AS 1", "singleStatement", "CreateSingleFeatureStatement", "from", {"<unset>"}},
      {"A * B", "expression", "ArithmeticBinary", "left", {"A"}},
      {"A * B", "expression", "ArithmeticBinary", "operator_", {"*"}},
      {"A * B", "expression", "ArithmeticBinary", "right", {"B"}},
      {"A = B", "expression", "Comparison", "operator_", {"="}},
      {"A = B", "expression", "Comparison", "right", {"B"}},
      {"A = B", "expression", "Comparison", "operator", {"<unset>"}},
      {"A = B", "expression", "Predicated", "leftExpr", {"A"}},
      {"CAST(A AS DECIMAL)", "expression", "DecimalType", "width", {"<unset>"}},
      {"CAST(A AS DECIMAL(10, 2))", "expression", "DecimalType", "width", {"10"}},
      {"CAST(A AS DECIMAL(10, 2))", "expression", "DecimalType", "scale", {"2"}},
      {"SELECT A LIMIT 5", "singleStatement", "QuerySpecification", "where", {"<unset>"}},
      {"SELECT A FROM T, U WHERE B", "singleStatement", "QuerySpecification", "from", {"T", "U"}},
      {"SELECT A FROM T, U WHERE B", "singleStatement", "QuerySpecification", "where", {"B"}},
  };
  for (const Row &row : rows) {
    ParseResult r = parse_text(row.text, row.rule);
    // The message reads errors[0] only when the assertion has failed, which is when the list has
    // an entry. A failure here leaves the test, so the rows after it are not tried.
    ASSERT_TRUE(r.errors.empty()) << row.text << ": " << r.errors[0].message;
    // The reference points into r, which is made anew for every row. If the class is absent,
    // node_of reports a failure and returns an empty record, so even a row that expects "<unset>"
    // cannot pass by mistake.
    const ASTNode &n = node_of(r, row.class_name);
    EXPECT_EQ(attribute(r, n, row.label), row.expected) << row.text << " " << row.label;
  }
}

// Compares the recorded ids with the positions in children_order, because both numbers read 10 and
// their texts would match either way round.
TEST(Extraction, TokenLabelsFindTheirOwnLeaf) {
  // Two numbers of equal text: each label finds the leaf holding its token.
  ParseResult r = parse_text("SELECT A LIMIT 10, 10");
  const ASTNode &limit = node_of(r, "OffsetLimit");
  EXPECT_TRUE(limit.attribute_is_terminal.at("offset"));
  EXPECT_FALSE(limit.attribute_is_vector.at("offset"));
  // The children are LIMIT, the first 10, the comma and the second 10, at positions 0 to 3. The
  // count is asserted first because positions 1 and 3 are indexed below.
  ASSERT_EQ(limit.children_order.size(), 4u);
  EXPECT_EQ(limit.attribute_values.at("offset"), "[\"" + limit.children_order[1] + "\"]");
  EXPECT_EQ(limit.attribute_values.at("limit"), "[\"" + limit.children_order[3] + "\"]");
  // The number is reached through the labels only: no INTEGER_VALUE method.
  EXPECT_FALSE(limit.method_is_vector.count("INTEGER_VALUE"));
  // The flag map names the accessors the context has, whether or not the text uses them. OFFSET,
  // ROW and ROWS thus have a flag but no entry in method_values, which holds just the two that
  // found a child. The keys come from a std::map, so the expected names must be in sorted order.
  EXPECT_EQ(keys(limit.method_is_terminal), (std::vector<std::string>{"COMMA", "LIMIT", "OFFSET", "ROW", "ROWS"}));
  EXPECT_EQ(keys(limit.method_values), (std::vector<std::string>{"COMMA", "LIMIT"}));
}

TEST(Extraction, ShowCreateFeaturesRecord) {
  ParseResult r = parse_text("SHOW CREATE FEATURES A, B");
  const ASTNode &n = node_of(r, "ShowCreateFeatures");
  // Both labels point at the same kind of child, but one is a single value and the other a list,
  // which the vector flags below tell apart.
  EXPECT_EQ(keys(n.attribute_values), (std::vector<std::string>{"featureIdentifierContext", "features"}));
  EXPECT_FALSE(n.attribute_is_vector.at("featureIdentifierContext"));
  EXPECT_TRUE(n.attribute_is_vector.at("features"));
  EXPECT_FALSE(n.attribute_is_terminal.at("features"));
  // The sort goes by character code: capitals come before small letters, and featureIdentifier
  // comes before feature_or_features because 'I' is lower than '_'.
  EXPECT_EQ(keys(n.method_is_vector), (std::vector<std::string>{"CREATE", "SHOW", "explainOptionBlock",
                                                               "featureIdentifier", "feature_or_features"}));
  EXPECT_TRUE(n.method_is_vector.at("featureIdentifier"));
  EXPECT_EQ(method(r, n, "featureIdentifier"), (std::vector<std::string>{"A", "B"}));
  // An optional child that the text leaves out gets no value entry, yet both of its flags are
  // still written, as false.
  EXPECT_FALSE(n.method_values.count("explainOptionBlock"));
  EXPECT_FALSE(n.method_is_vector.at("explainOptionBlock"));
  EXPECT_FALSE(n.method_is_terminal.at("explainOptionBlock"));
  EXPECT_TRUE(n.method_is_terminal.at("SHOW"));
  for (const auto &[name, json] : n.method_values) {
    // The id list is compact, as in ["a","b"]. Other tests compare it as a whole string, so a
    // space after the comma would break them.
    EXPECT_EQ(json.find(' '), std::string::npos);
    EXPECT_EQ(json.front(), '[');
  }
}

// One row per accessor: statement, class, accessor, expected texts
// ("<none>": flags only).
TEST(Extraction, AccessorTable) {
  struct Row {
    std::string text, rule, class_name, name;
    std::vector<std::string> expected;
    bool is_vector, is_terminal;
  };
  // is_vector tells the form of the accessor, not how many children were found: USE A yields one
  // namespaceIdentifier and is still a vector, and statement is a vector in MultiStatement but not
  // in SingleStatement. Expected texts such as SELECTA have no blanks, because a node's value
  // leaves out the whitespace between its tokens. Of DESCRIBE and DESC, only the word actually
  // written gets a value.
  const std::vector<Row> rows = {
      {"SELECT A; SELECT B", "multiStatement", "MultiStatement", "statement", {"SELECTA", "SELECTB"}, true, false},
      {"SELECT A; SELECT B", "multiStatement", "MultiStatement", "EOF", {"<EOF>"}, false, true},
      {"SELECT A", "singleStatement", "SingleStatement", "statement", {"SELECTA"}, false, false},
      {"DESC A, B", "singleStatement", "DescribeFeatures", "featureIdentifier", {"A", "B"}, true, false},
      {"DESC A, B", "singleStatement", "DescribeFeatures", "DESCRIBE", {"<none>"}, false, true},
      {"DESC A, B", "singleStatement", "DescribeFeatures", "DESC", {"DESC"}, false, true},
      {"USE A", "singleStatement", "UseNamespaceAsAlias", "identifier", {"<none>"}, true, false},
      {"USE A", "singleStatement", "UseNamespaceAsAlias", "namespaceIdentifier", {"A"}, true, false},
      {"A * B", "expression", "ArithmeticBinary", "valueExpression", {"A", "B"}, true, false},
      {"A * B", "expression", "ArithmeticBinary", "ASTERISK", {"*"}, false, true},
      {"A * B", "expression", "ArithmeticBinary", "PLUS", {"<none>"}, false, true},
      {"A", "expression", "Predicated", "predicateExpr", {"<none>"}, false, false},
      {"CREATE FEATURES AS SELECT A", "singleStatement", "CreateMultiFeaturesStatement", "LEFT_PAREN", {"<none>"}, false, true},
      {"CREATE FEATURES AS SELECT A", "singleStatement", "CreateMultiFeaturesStatement", "query", {"SELECTA"}, false, false},
      {"SELECT A FROM T, U", "singleStatement", "QuerySpecification", "relation", {"T", "U"}, true, false},
  };
  for (const Row &row : rows) {
    ParseResult r = parse_text(row.text, row.rule);
    ASSERT_TRUE(r.errors.empty()) << row.text << ": " << r.errors[0].message;
    const ASTNode &n = node_of(r, row.class_name);
    EXPECT_EQ(method(r, n, row.name), row.expected) << row.text << " " << row.name;
    // Must come before the two at() calls, which throw std::out_of_range on a missing name; this
    // way a missing accessor is reported by name.
    ASSERT_TRUE(n.method_is_vector.count(row.name)) << row.name;
    EXPECT_EQ(n.method_is_vector.at(row.name), row.is_vector) << row.name;
    EXPECT_EQ(n.method_is_terminal.at(row.name), row.is_terminal) << row.name;
  }
  // The statement separator has a list-form accessor only: never recorded.
  ParseResult multi = parse_text("SELECT A; SELECT B", "multiStatement");
  EXPECT_FALSE(node_of(multi, "MultiStatement").method_is_terminal.count("SEMICOLON"));
}

TEST(Extraction, NamesOutsideTheSchemaWriteNothing) {
  ParseResult r = parse_text("ALTER FEATURES F SET A = 1");
  ASSERT_TRUE(r.errors.empty()) << r.errors[0].message;
  const ASTNode &alter = node_of(r, "AlterFeaturesStatement");
  // The label action holds whichever keyword was written, here SET. The accessor ADD belongs to
  // the same context but found no token, so it has flags and no value.
  EXPECT_EQ(attribute(r, alter, "action"), std::vector<std::string>{"SET"});
  EXPECT_TRUE(alter.attribute_is_terminal.at("action"));
  EXPECT_EQ(method(r, alter, "ADD"), std::vector<std::string>{"<none>"});
  // A base of labeled alternatives never shows up in a finished tree, but a
  // record of any class without a row gets no map entries.
  for (const ASTNode &n : r.nodes) {
    // Classes that have a row in context_methods are passed over; for the rest both flag maps must
    // be empty.
    if (!tarnwick::native::context_methods().count(n.class_name)) {
      EXPECT_TRUE(n.method_is_vector.empty() && n.attribute_is_vector.empty()) << n.class_name;
    }
  }
}

}  // namespace
}  // namespace tarnwick::native

namespace tarnwick::native {
namespace {

// Direct calls on a live tree: null nodes, names of other classes or in
// other letter case write nothing; a repeated call changes nothing.
TEST(Extraction, DirectCalls) {
  // Each of these objects keeps a pointer to the one before it, and the parser owns the tree it
  // builds. All four must stay alive while root and show are in use.
  antlr4::ANTLRInputStream chars("SHOW CREATE FEATURES A, B");
  generated::CorvexLexer lexer(&chars);
  antlr4::CommonTokenStream tokens(&lexer);
  generated::CorvexParser parser(&tokens);
  parser.removeErrorListeners();
  auto *root = parser.singleStatement();
  // The cast gives null if the first child is a token and not a rule context, which the assertion
  // below catches before show is used.
  auto *show = dynamic_cast<antlr4::ParserRuleContext *>(root->children.at(0));
  ASSERT_NE(show, nullptr);
  ASTBuilder builder;
  // One record is shared by all the calls that should write nothing, so a stray entry from any of
  // them shows in the single check after them.
  ASTNode record;
  builder.extract_attribute(nullptr, "features", record);
  builder.extract_method(nullptr, "SHOW", record);
  // Features differs from the real label in its first letter only, the empty name matches nothing,
  // and featureName and EOF appear in the tables above under other classes.
  for (const char *name : {"Features", "", "featureName", "EOF"}) {
    builder.extract_attribute(show, name, record);
    builder.extract_method(show, name, record);
  }
  builder.extract_method(root, "features", record);  // an attribute name, asked as a method
  EXPECT_TRUE(record.attribute_is_vector.empty() && record.method_is_vector.empty() &&
              record.attribute_values.empty() && record.method_values.empty());
  builder.extract_attribute(show, "features", record);
  builder.extract_method(show, "featureIdentifier", record);
  // This is a copy, taken before the calls are repeated. If a second call appended to the lists,
  // the two ids of A and B would become four and the comparisons below would fail.
  ASTNode once = record;
  builder.extract_attribute(show, "features", record);
  builder.extract_method(show, "featureIdentifier", record);
  EXPECT_EQ(record.attribute_values, once.attribute_values);
  EXPECT_EQ(record.method_values, once.method_values);
  // The generated type is needed for its typed accessor, which gives the children straight from
  // the parse tree. The ids expected below are thus worked out independently of extract_method,
  // and in source order.
  auto *show_ctx = dynamic_cast<generated::CorvexParser::ShowCreateFeaturesContext *>(show);
  ASSERT_NE(show_ctx, nullptr);
  auto ids = show_ctx->featureIdentifier();
  EXPECT_EQ(record.method_values.at("featureIdentifier"),
            "[\"" + ASTBuilder::node_id(ids[0]) + "\",\"" + ASTBuilder::node_id(ids[1]) + "\"]");
}

}  // namespace
}  // namespace tarnwick::native
