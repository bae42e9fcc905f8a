// Tree-to-record conversion: pre-order, ids, parents and paths, class
// names, positions (byte-based ends of leaves), texts and source spans.
#include <gmock/gmock.h>

#include <set>

#include "native_test_util.h"

namespace tarnwick::native {
namespace {

using testing::node_by_id;
using testing::node_of;
using testing::parse_text;

TEST(NodeRecords, PreOrderWithConsistentIdsParentsAndPaths) {
  ParseResult r = parse_text("SELECT A, B + 1 FROM T WHERE A > 2; ", "multiStatement");
  ASSERT_TRUE(r.errors.empty());
  const ASTNode &root = r.nodes[0];
  EXPECT_EQ(root.class_name, "MultiStatement");
  EXPECT_EQ(root.path, std::vector<std::string>{root.hash});
  EXPECT_EQ(root.parent, "");
  std::set<std::string> ids;
  std::map<std::string, size_t> position;
  for (size_t i = 0; i < r.nodes.size(); ++i) {
    const ASTNode &n = r.nodes[i];
    EXPECT_TRUE(ids.insert(n.hash).second) << "duplicate id";
    position[n.hash] = i;
    EXPECT_EQ(n.hash.rfind("0x", 0), 0u);
    ASSERT_FALSE(n.path.empty());
    EXPECT_EQ(n.path.back(), n.hash);
    bool leaf = n.class_name == "Terminal" || n.class_name == "Error";
    if (leaf) {
      EXPECT_EQ(n.parent, "");
      EXPECT_TRUE(n.children_order.empty());
      EXPECT_EQ(n.child_count, 0);
      EXPECT_TRUE(n.method_is_vector.empty() && n.attribute_values.empty());
    } else if (i > 0) {
      EXPECT_EQ(n.path[n.path.size() - 2], n.parent);
      EXPECT_EQ(n.child_count, static_cast<int32_t>(n.children_order.size()));
    }
  }
  // Every id a record mentions is a record of the result; parents precede
  // their children, siblings follow one another in child order.
  for (const ASTNode &n : r.nodes) {
    size_t previous = position[n.hash];
    for (const std::string &child : n.children_order) {
      ASSERT_TRUE(position.count(child));
      EXPECT_GT(position[child], previous);
      previous = position[child];
    }
    for (const auto &[name, json] : n.method_values) {
      for (const std::string &value : testing::values_of_ids(r, json)) (void)value;
    }
  }
}

TEST(NodeRecords, ClassNamesTextsAndSpans) {
  ParseResult r = parse_text("SELECT  A /* c */ +  BB\n FROM T");
  ASSERT_TRUE(r.errors.empty());
  const ASTNode &root = r.nodes[0];
  EXPECT_EQ(root.class_name, "SingleStatement");
  EXPECT_EQ(root.value, "SELECTA+BBFROMT<EOF>");
  EXPECT_EQ(r.nodes[1].class_name, "Select");  // the label, not "Statement"
  EXPECT_EQ(r.nodes[1].rule_index, 2);
  EXPECT_EQ(r.nodes[1].input_stream, "SELECT  A /* c */ +  BB\n FROM T");
  const ASTNode &sum = node_of(r, "ArithmeticBinary");
  EXPECT_EQ(sum.value, "A+BB");
  EXPECT_EQ(sum.input_stream, "A /* c */ +  BB");
  EXPECT_EQ(sum.start_line, 1);
  EXPECT_EQ(sum.start_column, 8);
  EXPECT_EQ(sum.stop_line, 1);
  EXPECT_EQ(sum.stop_column, 21);  // where its last token starts
  const ASTNode &eof = r.nodes.back();
  EXPECT_EQ(eof.class_name, "Terminal");
  EXPECT_EQ(eof.value, "<EOF>");
  EXPECT_EQ(eof.rule_index, -1);
}

TEST(NodeRecords, LeafPositionsCountBytesAtTheEnd) {
  ParseResult r = parse_text("SELECT 'é', X");
  ASSERT_TRUE(r.errors.empty());
  const ASTNode *str = nullptr, *x = nullptr;
  for (const ASTNode &n : r.nodes) {
    if (n.class_name == "Terminal" && n.value == "'é'") str = &n;
    if (n.class_name == "Terminal" && n.value == "X") x = &n;
  }
  ASSERT_TRUE(str && x);
  EXPECT_EQ(str->start_column, 7);
  EXPECT_EQ(str->stop_column, 7 + 4);  // three characters, four bytes
  EXPECT_EQ(x->start_line, 1);
  EXPECT_EQ(x->start_column, 12);  // columns count characters
  EXPECT_EQ(x->stop_line, 1);
  EXPECT_EQ(x->stop_column, 13);
  EXPECT_EQ(x->child_count, 0);
}

TEST(NodeRecords, ErrorLeavesCarryTheirToken) {
  ParseResult r = parse_text("SELECT FROM");
  std::vector<const ASTNode *> errors = testing::nodes_of(r, "Error");
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0]->value, "FROM");
  EXPECT_EQ(errors[0]->start_column, 7);
  EXPECT_EQ(errors[0]->stop_column, 11);
  EXPECT_EQ(errors[0]->parent, "");
}

TEST(NodeRecords, NodeIdFormat) {
  EXPECT_EQ(ASTBuilder::node_id(reinterpret_cast<antlr4::tree::ParseTree *>(0x1a2b)), "0x1a2b");
  EXPECT_EQ(ASTBuilder::node_class_name(nullptr), "Terminal");
}

}  // namespace
}  // namespace tarnwick::native
