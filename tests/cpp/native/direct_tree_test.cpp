// The direct parse's tree answers as the node records do: every node's
// text, and the comments among the hidden tokens, whether the text is all
// plain characters or not, and in a text long enough that the stream lets
// go of its list of tokens before the tree is read.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "components/parser/antlr/lorvask/walk_node.h"
#include "components/parser/antlr/lorvask/walker.h"
#include "components/parser/parser_contexts.h"
#include "components/parser/parser_host_tree.h"
#include "components/parser/selvane/direct_parse.h"
#include "native/ast/ast_builder.h"
#include "native/ast/parse_driver.h"
#include "shared/alphanum_hash.h"

namespace tarnwick::native {
namespace {

bool opens_comment(const std::string &text) { return text.starts_with("--") || text.starts_with("/*"); }

TEST(DirectTree, NodeTextsAndCommentsAsTheRecordsGiveThem) {
  // Cleaned texts, as the request roads parse them.
  std::vector<std::string> texts = {
      "SELECT A - B / C AS X -- trailing\n, D",
      "SELECT /* one */ A,\t/**/ B --\n, C - -1",
      "SELECT 'caf\xC3\xA9' AS \"\xE2\x82\xAC\" /* \xC3\xA9 */, X_1 -- \xF0\x9F\x98\x80\n",
      "\xEF\xBB\xBFSELECT A --X",
      "SELECT F(A) - 2 AS Y",
  };
  std::string long_text;
  for (int i = 0; i < 4800; ++i)
    long_text += "SELECT 'caf\xC3\xA9' AS \"\xE2\x82\xAC" + std::to_string(i) + "\" /* c */, X_" + std::to_string(i) +
                 " -- \xF0\x9F\x98\x80\n;";
  texts.push_back(long_text);
  for (const std::string &text : texts) {
    ParseResult records = ASTBuilder().parse(text, "multiStatement");
    ASSERT_TRUE(records.errors.empty()) << text;
    parser::selvane::DirectParse direct = parser::selvane::parse_direct(text);
    ASSERT_TRUE(direct.tree) << text;
    ASSERT_EQ(direct.tree->node_count(), records.nodes.size()) << text;
    // The long text's leaves read tokens the stream no longer lists.
    if (text.size() > 100000) EXPECT_EQ(direct.tree->recognition->tokens.size(), 0u);
    for (size_t i = 0; i < records.nodes.size(); ++i) {
      const parser::HostTree::NodeInfo &info = direct.tree->info_at(i);
      EXPECT_EQ(direct.tree->text(info.first_leaf, direct.tree->end_leaf_of(info)), records.nodes[i].value) << text << " node " << i;
    }
    std::vector<HiddenToken> comments;
    for (const HiddenToken &t : records.hidden_tokens)
      if (opens_comment(t.text)) comments.push_back(t);
    ASSERT_EQ(direct.result.hidden_tokens.size(), comments.size()) << text;
    for (size_t i = 0; i < comments.size(); ++i) {
      const HiddenToken &a = direct.result.hidden_tokens[i], &b = comments[i];
      EXPECT_EQ(a.text, b.text) << text;
      EXPECT_EQ(a.type, b.type) << text;
      EXPECT_EQ(a.start_index, b.start_index) << text;
      EXPECT_EQ(a.stop_index, b.stop_index) << text;
      EXPECT_EQ(a.line, b.line) << text;
      EXPECT_EQ(a.column, b.column) << text;
    }
  }
}

// What the tree reads of a node (children and their count, texts, token
// and list accessors, labels), in one line.
std::string describe(parser::HostTree &tree, uint32_t number) {
  auto hashes = [](const shared::ValueList &nodes) {
    std::string out;
    for (const shared::Value &v : nodes) out += (parser::walk_node(v) ? parser::walk_node(v)->hash() : std::string("-")) + " ";
    return out;
  };
  const shared::Value v = tree.wrap_at(number);
  const parser::WalkNode *node = parser::walk_node(v);
  // The accessors first: the children's list holds their objects.
  std::string out = std::string(node->class_key()) + "|" + node->node_text().value_or("") + "|" + node->source_text();
  for (const auto &[name, nodes] : node->method_values()) out += "|" + name + ":" + hashes(nodes);
  for (const auto &[name, nodes] : node->attribute_values()) out += "|@" + name + ":" + hashes(nodes);
  // The count is told without the children's list, and then with it.
  const size_t count = node->child_count();
  out += "|" + hashes(node->children());
  EXPECT_EQ(count, node->children().size()) << "node " << number;
  EXPECT_EQ(node->child_count(), count) << "node " << number;
  node->release_children();
  return out;
}

// A node's slot holds its object while the object lives: what the tree
// reads of its nodes reads the same whether the nodes' objects are held or
// not.
TEST(DirectTree, NodesReadAlikeWithTheirObjectsHeldOrNot) {
  const std::string text = "SELECT F(A, B) - 2 AS Y, 'x' AS Z";
  parser::selvane::DirectParse direct = parser::selvane::parse_direct(text);
  ASSERT_TRUE(direct.tree) << text;
  parser::HostTree &tree = *direct.tree;
  auto describe = [&](uint32_t number) { return tarnwick::native::describe(tree, number); };
  std::vector<std::string> alone;
  for (uint32_t n = 0; n < tree.node_count(); ++n) alone.push_back(describe(n));
  std::vector<shared::Value> held;
  for (uint32_t n = 0; n < tree.node_count(); ++n) held.push_back(tree.wrap_at(n));
  for (uint32_t n = 0; n < tree.node_count(); ++n) EXPECT_EQ(describe(n), alone[n]) << "node " << n;
  held.clear();
  for (uint32_t n = 0; n < tree.node_count(); ++n) EXPECT_EQ(describe(n), alone[n]) << "node " << n;
}

// A node keeps its last readings of its children: a test and the read that
// follows answer the same however the reads of the nodes interleave (the
// same member of another node of the class, another member between).
TEST(DirectTree, MemberReadsAnswerAloneAsInterleaved) {
  const std::string text = "SELECT F(A, -B) - 2 AS Y, G(C, D) AS Z, -E AS W";
  parser::selvane::DirectParse direct = parser::selvane::parse_direct(text);
  ASSERT_TRUE(direct.tree);
  parser::HostTree &tree = *direct.tree;
  auto ids = [](const shared::Value &v) {
    if (v.is_list()) {
      std::string out = "[";
      for (const shared::Value &e : v.as_list()) out += parser::walk_node(e)->hash() + " ";
      return out + "]";
    }
    const parser::WalkNode *n = parser::walk_node(v);
    return n ? n->hash() : std::string("-");
  };
  // Every member name of every node, read on a fresh tree reading.
  auto read = [&](uint32_t number, const std::string &name) {
    const shared::Value v = tree.wrap_at(number);
    const parser::WalkNode *n = parser::walk_node(v);
    return std::to_string(n->hasattr(name + "()")) + std::to_string(n->hasattr(name)) + ids(n->accessor(name)) +
           ids(n->label(name));
  };
  std::vector<std::pair<uint32_t, std::string>> members;
  for (uint32_t n = 0; n < tree.node_count(); ++n) {
    const shared::Value v = tree.wrap_at(n);
    for (const auto &[name, nodes] : parser::walk_node(v)->method_values()) members.emplace_back(n, name);
    for (const auto &[name, nodes] : parser::walk_node(v)->attribute_values()) members.emplace_back(n, name);
  }
  ASSERT_GT(members.size(), 20u);
  std::vector<std::string> alone;
  for (const auto &[n, name] : members) alone.push_back(read(n, name));
  // Each member again, with every other member read in between.
  for (size_t i = 0; i < members.size(); ++i) {
    const shared::Value v = tree.wrap_at(members[i].first);
    const parser::WalkNode *n = parser::walk_node(v);
    const std::string &name = members[i].second;
    const bool test = n->hasattr(name);
    const size_t other = (i * 7 + 3) % members.size();
    read(members[other].first, members[other].second);
    std::string again = std::to_string(n->hasattr(name + "()")) + std::to_string(test) + ids(n->accessor(name));
    read(members[other].first, members[other].second);
    again += ids(n->label(name));
    EXPECT_EQ(again, alone[i]) << "node " << members[i].first << " " << name;
  }
}

// A member is found by its whole name: a name of the same length and the
// same first and last characters as a member's, asked between two reads of
// that member, names nothing, and the member reads the same before and
// after it.
TEST(DirectTree, MemberNamesAreMatchedInFull) {
  const std::string text = "SELECT F(A, -B) - 2 AS Y, G(C) AS Z, CASE WHEN D THEN 1 ELSE 2 END AS W";
  parser::selvane::DirectParse direct = parser::selvane::parse_direct(text);
  ASSERT_TRUE(direct.tree);
  parser::HostTree &tree = *direct.tree;
  size_t checked = 0;
  for (uint32_t number = 0; number < tree.node_count(); ++number) {
    const shared::Value v = tree.wrap_at(number);
    const parser::WalkNode *n = parser::walk_node(v);
    std::vector<std::string> names;
    for (const auto &[name, nodes] : n->method_values()) names.push_back(name);
    for (const auto &[name, nodes] : n->attribute_values()) names.push_back(name);
    for (const std::string &name : names) {
      if (name.size() < 3) continue;
      std::string other = name;
      other[name.size() / 2] = other[name.size() / 2] == 'q' ? 'z' : 'q';
      ASSERT_TRUE(n->hasattr(name)) << name;
      EXPECT_FALSE(n->hasattr(other)) << other;
      EXPECT_FALSE(n->hasattr(other + "()")) << other;
      EXPECT_TRUE(n->accessor(other).is_null()) << other;
      EXPECT_TRUE(n->label(other).is_null()) << other;
      EXPECT_TRUE(n->hasattr(name)) << name;
      ++checked;
    }
  }
  EXPECT_GT(checked, 10u);
}

// The tree hands out each node's key by number: it is the key of the
// node's identity text (its token positions), asked once or again with the
// node's object made anew, in a small tree and in one of more nodes than
// the thread keeps keys for.
TEST(DirectTree, NodeKeysAreThoseOfTheirPositions) {
  std::string long_list = "SELECT X IN (";
  const size_t items = parser::kThreadNodeKeys / 3 + parser::kThreadNodeKeys / 10;
  for (size_t i = 0; i < items; ++i) long_list += (i ? ", " : "") + std::to_string(i);
  long_list += ") AS Y";
  const std::string texts[] = {"SELECT F(A, -B) - 2 AS Y, 'x' AS Z -- c\n, G() AS W, \"\xE2\x82\xAC\" AS V", long_list};
  for (const std::string &text : texts) {
    parser::selvane::DirectParse direct = parser::selvane::parse_direct(text);
    ASSERT_TRUE(direct.tree);
    parser::HostTree &tree = *direct.tree;
    if (text.size() > 1000) ASSERT_GT(tree.node_count(), parser::kThreadNodeKeys);
    std::vector<std::string> expected;
    for (uint32_t n = 0; n < tree.node_count(); ++n)
      expected.push_back("ID_" + shared::alphanum_hash(parser::native_identity_text(tree.wrap_at(n))));
    for (int round = 0; round < 2; ++round)
      for (uint32_t n = 0; n < tree.node_count(); ++n)
        ASSERT_EQ(parser::get_hash_native(tree.wrap_at(n)), expected[n]) << "node " << n << " round " << round;
  }
}

// A long text's tree lets each statement's nodes go once the walk has
// left it. The nodes read the same throughout the walk; a statement whose
// node the listener still holds is kept whole and reads the same after the
// walk; a node of a statement let go is refused, and so are the root's own
// children.
TEST(DirectTree, StatementsGoOnceTheWalkLeavesThem) {
  constexpr int kStatements = 6000;
  std::string text;
  for (int i = 0; i < kStatements; ++i)
    text += "SELECT F(A_" + std::to_string(i) + ", 2) - 1 AS X" + std::to_string(i) + (i % 2 ? ";\n" : ";");
  parser::selvane::DirectParse direct = parser::selvane::parse_direct(text);
  ASSERT_TRUE(direct.tree);
  parser::HostTree &tree = *direct.tree;
  std::vector<uint32_t> statements;
  for (uint32_t child = 1; child < tree.node_count(); child = tree.end_at(child))
    if (tree.kind_at(child) == parser::TreeNodeView::Kind::Rule) statements.push_back(child);
  ASSERT_EQ(statements.size(), size_t{kStatements});
  // The nodes of the first statements and of the last, as they read before
  // the walk.
  const uint32_t checked_until = tree.end_at(statements[3]);
  std::vector<std::string> before(tree.node_count());
  for (uint32_t n = 1; n < tree.node_count(); ++n)
    if (n < checked_until || n >= statements.back()) before[n] = describe(tree, n);
  struct Reader final : parser::WalkListener {
    parser::HostTree *tree;
    const std::vector<std::string> *before;
    uint32_t held_statement;
    shared::Value held;
    size_t differ = 0;
    bool reads_leaves() const override { return false; }
    void exitEveryRule(const shared::Value &ctx) override {
      uint32_t number = 0;
      parser::walk_node(ctx)->numbered_tree(number);
      if (!(*before)[number].empty() && describe(*tree, number) != (*before)[number]) ++differ;
      if (number == held_statement) held = ctx;
    }
  } reader;
  reader.tree = &tree;
  reader.before = &before;
  reader.held_statement = statements[1];
  parser::walk(reader, tree.root());
  EXPECT_EQ(reader.differ, 0u);
  EXPECT_EQ(describe(tree, statements[1]), before[statements[1]]);
  for (uint32_t gone : {statements[0], statements[2], statements[2] + 3})
    EXPECT_THROW(tree.node_at(gone), std::logic_error) << "node " << gone;
  EXPECT_THROW(parser::walk_node(tree.root())->accessor("statement"), std::logic_error);
}

// A long text's statements are read as the parser finishes each one, then
// let go of: the reader meets every statement in order, its nodes reading
// as those of the same text's tree read whole after the parse, each node's
// key that of its identity text; a statement
// whose node the reader still holds is kept whole. A text whose parse then
// fails leaves the reader told to forget what it read.
TEST(DirectTree, StatementsAreReadAsTheParserFinishesThem) {
  constexpr int kStatements = 6000;
  std::string text;
  for (int i = 0; i < kStatements; ++i)
    text += "SELECT F(A_" + std::to_string(i) + ", 2) - 1 AS X" + std::to_string(i) + (i % 2 ? ";\n" : ";");
  parser::selvane::DirectParse whole = parser::selvane::parse_direct(text);
  ASSERT_TRUE(whole.tree);
  std::vector<uint32_t> statements;
  std::vector<std::string> expected;
  for (uint32_t child = 1; child < whole.tree->node_count(); child = whole.tree->end_at(child)) {
    if (whole.tree->kind_at(child) != parser::TreeNodeView::Kind::Rule) continue;
    statements.push_back(child);
    for (uint32_t n = child; n < whole.tree->end_at(child); ++n) expected.push_back(describe(*whole.tree, n));
  }
  struct Reader final : parser::selvane::StatementReader {
    parser::HostTree *tree = nullptr;
    std::vector<uint32_t> read;
    std::vector<std::string> described;
    shared::Value held;
    size_t wrong_keys = 0;
    int abandoned = 0;
    bool begin(parser::HostTree &t) override {
      tree = &t;
      return true;
    }
    void read_statement(uint32_t number) override {
      read.push_back(number);
      for (uint32_t n = number; n < tree->end_at(number); ++n) {
        described.push_back(describe(*tree, n));
        const shared::Value node = tree->wrap_at(n);
        if (parser::get_hash_native(node) != "ID_" + shared::alphanum_hash(parser::native_identity_text(node)))
          ++wrong_keys;
      }
      if (read.size() == 2) held = tree->wrap_at(number);
    }
    bool failed() const override { return false; }
    void abandon() override { ++abandoned; }
  };
  Reader reader;
  parser::selvane::DirectParse streamed = parser::selvane::parse_direct(text, &reader);
  ASSERT_TRUE(streamed.tree);
  EXPECT_TRUE(streamed.statements_read);
  EXPECT_EQ(reader.abandoned, 0);
  EXPECT_EQ(streamed.tree->node_count(), whole.tree->node_count());
  EXPECT_EQ(reader.read, statements);
  EXPECT_EQ(reader.described, expected);
  EXPECT_EQ(reader.wrong_keys, 0u);
  EXPECT_EQ(describe(*streamed.tree, statements[1]), describe(*whole.tree, statements[1]));
  for (uint32_t gone : {statements[0], statements[2], statements.back()})
    EXPECT_THROW(streamed.tree->node_at(gone), std::logic_error) << "node " << gone;

  Reader failing;
  parser::selvane::DirectParse failed = parser::selvane::parse_direct(text + "SELECT (;", &failing);
  EXPECT_FALSE(failed.tree);
  EXPECT_FALSE(failed.statements_read);
  EXPECT_FALSE(failed.result.errors.empty());
  EXPECT_GT(failing.read.size(), 0u);
  EXPECT_EQ(failing.abandoned, 1);
}

// Texts of many statements are read as they are parsed from a few
// thousand tokens on; a text of one long statement, or whose first
// statement is most of it, is read whole once parsed, as short texts are.
TEST(DirectTree, WhichTextsAreReadAsTheyAreParsed) {
  auto statements = [](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "SELECT " + std::to_string(i) + " AS V" + std::to_string(i) + ";\n";
    return out;
  };
  auto one_statement = [](int items) {
    std::string out = "SELECT 0 AS W0";
    for (int i = 1; i < items; ++i) out += ", " + std::to_string(i) + " AS W" + std::to_string(i);
    return out + ";\n";
  };
  struct Reader final : parser::selvane::StatementReader {
    bool begin(parser::HostTree &) override { return true; }
    void read_statement(uint32_t) override {}
    bool failed() const override { return false; }
    void abandon() override {}
  };
  const struct {
    std::string text;
    bool streamed;
  } cases[] = {
      {statements(100), false},
      {statements(1000), true},
      {one_statement(2000), false},
      {one_statement(2000) + statements(100), false},
      {statements(1) + one_statement(2000), true},
  };
  for (const auto &c : cases) {
    Reader reader;
    const parser::selvane::DirectParse parsed = parser::selvane::parse_direct(c.text, &reader);
    ASSERT_TRUE(parsed.tree) << c.text.substr(0, 60);
    EXPECT_EQ(parsed.statements_read, c.streamed) << c.text.substr(0, 60) << " (" << c.text.size() << " bytes)";
  }
}

}  // namespace
}  // namespace tarnwick::native
