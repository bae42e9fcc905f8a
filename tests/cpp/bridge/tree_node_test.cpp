// Trees rebuilt from node records: the root, child resolution, parents,
// reference decoding, the accessor and label lookup, hasattr and safe_get.
#include <gtest/gtest.h>

#include "components/parser/parser_contexts.h"
#include "components/parser/selvane/tree_node.h"
#include "records_fixture.h"
#include "shared/exceptions.h"

namespace tarnwick::parser::selvane {
namespace {

using shared::Value;
using testing::leaf;
using testing::rule;

// Builds small trees from hand-made records and checks what nodes answer about children, parents,
// accessors, labels and hashes. Most tests call build_tree, view the root through a checked cast
// that throws on a wrong type, then compare hashes for content or addresses for sameness. The cast
// returns a reference into the object the Value holds, so that Value must outlive it; this is why
// roots are kept in locals.
const TreeNode &tn(const Value &v) {
  const TreeNode *n = as_tree_node(v);
  if (!n) throw std::runtime_error("not a tree node");
  return *n;
}

// Gives the object's address, so equality means the same object, not equal content. Non-objects
// all give null and would compare equal to each other.
const void *identity(const Value &v) { return v.is_object() ? v.as_object().get() : nullptr; }

TEST(BuildTree, RootIsTheFirstRecordWithoutParent) {
  EXPECT_TRUE(build_tree({}).is_null());
  // Neither parent is empty, so there is no root, even though "p" names no record in the list.
  EXPECT_TRUE(build_tree({rule("a", "X", "p"), rule("b", "Y", "a")}).is_null());
  // A leaf record first in the list wins over a later rule record.
  Value root = build_tree({leaf("t", "x", 1, 0), rule("r", "Select", "")});
  EXPECT_EQ(tn(root).hash(), "t");
  EXPECT_EQ(tn(root).class_name(), "Terminal");
}

// r: [A, x at 3:5, error leaf, missing id]
std::vector<native::ASTNode> small_tree() {
  // Leaf records carry no parent id, so "r" must come first or a leaf would be taken as the root.
  // No record has the id "gone".
  return {rule("r", "Query", "", {"a", "x", "e", "gone"}, "SELECT1"), rule("a", "Select", "r", {}, "SELECT"),
          leaf("x", "1", 3, 5), leaf("e", "?", 3, 7, "Error")};
}

TEST(Children, RuleTokenAndErrorChildrenInOrder) {
  Value root = build_tree(small_tree());
  const TreeNode &r = tn(root);
  const ValueList &kids = r.children();
  ASSERT_EQ(kids.size(), 3u);  // the missing id is left out
  EXPECT_EQ(identity(kids[0]), identity(r.tree()->node("a")));
  const TerminalNode *x = as_terminal_node(kids[1]);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->text(), "1");
  EXPECT_EQ(x->class_name(), "Terminal");
  EXPECT_EQ(x->symbol(), (Token{3, 5}));
  const ErrorNode *e = as_error_node(kids[2]);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->text(), "?");
  // The leaf records have an empty parent, so this link comes from reading them as children of
  // "r".
  EXPECT_EQ(identity(x->parentCtx()), identity(root));
  EXPECT_EQ(identity(e->parentCtx()), identity(root));
  // The same list object, the same leaves, on every read.
  EXPECT_EQ(&r.children(), &kids);
  EXPECT_EQ(identity(r.children()[1]), identity(kids[1]));
  EXPECT_EQ(r.getChildCount(), 3);
  EXPECT_TRUE(r.getChild(-1).is_null());
  // With three children the valid indexes are 0 to 2; the count itself is already out of range and
  // gives null.
  EXPECT_TRUE(r.getChild(3).is_null());
  EXPECT_EQ(identity(r.getChild(0)), identity(kids[0]));
}

TEST(Children, LeafRecordFromTheMapHasNoParentAndNoChildren) {
  Value root = build_tree(small_tree());
  // Fetching "x" by id gives a TreeNode, not the TerminalNode that the parent's child list holds,
  // and it knows no parent.
  Value x = tn(root).tree()->node("x");
  EXPECT_EQ(tn(x).class_name(), "Terminal");
  EXPECT_TRUE(tn(x).parentCtx().is_null());
  EXPECT_EQ(tn(x).getChildCount(), 0);
  EXPECT_EQ(tn(x).getText(), "1");
}

TEST(Parent, RootHasNoneAndChildrenFindTheSameObject) {
  Value root = build_tree(small_tree());
  EXPECT_TRUE(tn(root).parentCtx().is_null());
  Value a = tn(root).tree()->node("a");
  EXPECT_EQ(identity(tn(a).parentCtx()), identity(root));
  EXPECT_EQ(identity(tn(a).parentCtx()), identity(tn(a).parentCtx()));
}

TEST(Leaves, MadeDirectlyTheyHaveNoParentAndAPositionAtZero) {
  // The pair is text first, then class name.
  TerminalNode t({"x", "Terminal"});
  EXPECT_EQ(t.symbol(), (Token{0, 0}));
  EXPECT_TRUE(t.parentCtx().is_null());
  EXPECT_EQ(t.text(), "x");
  EXPECT_EQ(t.getChildCount(), 0);
  EXPECT_TRUE(t.getChild(0).is_null());
  EXPECT_TRUE(t.getChild(7).is_null());
  ErrorNode e({"?", "Error"});
  EXPECT_FALSE(e.get_attr("symbol").has_value());
  EXPECT_TRUE(t.get_attr("symbol").has_value());
}

TEST(Tree, ANodeKeepsItsTreeAlive) {
  Value child;
  {
    Value root = build_tree(small_tree());
    // After the block this child is the only handle left on the tree. The parent lookup below
    // works only if the child still keeps the root's record reachable.
    child = tn(root).children()[0];
  }
  EXPECT_EQ(tn(child).hash(), "a");
  EXPECT_EQ(tn(tn(child).parentCtx()).hash(), "r");
}

// Record "n" with accessors and labels over children c1, c2 (rule nodes)
// and token t.
std::vector<native::ASTNode> accessor_tree(const std::string &expr_ref, bool expr_vector) {
  native::ASTNode n = rule("n", "Comparison", "", {"c1", "t", "c2"}, "a<b");
  // Values are JSON text holding arrays of node ids. "left" is both an accessor (c2) and a label
  // (c1), so a test can tell which one answered; "broken" and "nested" are malformed on purpose.
  n.method_values = {{"expression", expr_ref},
                     {"LT", "[\"t\"]"},
                     {"left", "[\"c2\"]"},
                     {"broken", "not json"},
                     {"nested", "[[\"c1\"]]"}};
  // Names left out here, such as "left" and "broken", count as single-valued.
  n.method_is_vector = {{"expression", expr_vector}, {"LT", true}, {"nested", true}};
  n.method_is_terminal = {{"LT", true}};
  n.attribute_values = {{"left", "[\"c1\"]"}, {"right", "[\"c2\"]"}, {"names", "[\"c1\",\"c2\"]"},
                        {"bad", "{"}};
  n.attribute_is_vector = {{"names", true}};
  return {n, rule("c1", "Identifier", "n", {}, "a"), leaf("t", "<", 1, 1), rule("c2", "Identifier", "n", {}, "b")};
}

Value call(const Value &callable) {
  if (!callable.is_object() || !callable.as_object()->is_callable()) throw std::runtime_error("not callable");
  return callable.as_object()->call(shared::CallArgs{});
}

TEST(Accessors, ListAccessorGivesNodesInArrayOrderAndOneListPerLookup) {
  Value root = build_tree(accessor_tree(R"(["c2","c1"])", true));
  const TreeNode &n = tn(root);
  Value f = n.lookup("expression");
  Value first = call(f);
  ASSERT_TRUE(first.is_list());
  ASSERT_EQ(first.as_list().size(), 2u);
  EXPECT_EQ(tn(first.as_list()[0]).hash(), "c2");
  EXPECT_EQ(tn(first.as_list()[1]).hash(), "c1");
  EXPECT_EQ(&call(f).as_list(), &first.as_list());             // same callable: same list
  // The first list is still held by `first`, so its address can't be reused and the inequality is
  // meaningful.
  EXPECT_NE(&call(n.lookup("expression")).as_list(), &first.as_list());  // new lookup: new list
  shared::CallArgs one;
  one.positional.push_back(Value(int64_t{0}));
  // Accessors take no arguments; even a single positional 0 is refused.
  EXPECT_THROW(f.as_object()->call(one), shared::TypeError);
}

TEST(Accessors, ResultsByRecordState) {
  struct Case {
    const char *ref;
    bool vector;
    const char *expect;  // "c2", "[]", "null"
  };
  // The vector flag decides the shape once the reference decodes: ["c2","c1"] as single gives its
  // first node, c2, and the unknown id "zz" gives an empty list or null. Text that isn't JSON
  // gives null even for a vector, while JSON null gives an empty list.
  for (const Case &c : {Case{R"(["c2","c1"])", false, "c2"}, Case{R"(["zz"])", true, "[]"},
                        Case{R"(["zz"])", false, "null"}, Case{"[]", true, "[]"}, Case{"not json", true, "null"},
                        Case{R"("c2")", false, "null"}, Case{"null", true, "[]"}}) {
    Value root = build_tree(accessor_tree(c.ref, c.vector));
    Value got = call(tn(root).lookup("expression"));
    std::string shown = got.is_null() ? "null" : got.is_list() ? (got.as_list().empty() ? "[]" : "list") : tn(got).hash();
    EXPECT_EQ(shown, c.expect) << c.ref << " vector=" << c.vector;
  }
}

TEST(Accessors, TokensLabelsAndUnknownNames) {
  Value root = build_tree(accessor_tree(R"(["c1"])", false));
  const TreeNode &n = tn(root);
  Value lt = call(n.lookup("LT"));  // token accessor: the first node even if marked as a list
  EXPECT_EQ(tn(lt).class_name(), "Terminal");
  EXPECT_EQ(tn(lt).getText(), "<");
  // The same token read through children() would have a parent; through the accessor it has none.
  EXPECT_TRUE(tn(lt).parentCtx().is_null());
  EXPECT_EQ(tn(n.lookup("right")).hash(), "c2");  // a label: the node itself, no call
  EXPECT_EQ(n.lookup("names").as_list().size(), 2u);
  EXPECT_TRUE(n.lookup("bad").is_null());
  EXPECT_TRUE(call(n.lookup("broken")).is_null());
  EXPECT_TRUE(call(n.lookup("nested")).is_null());
  EXPECT_TRUE(n.lookup("left").as_object()->is_callable());  // accessors win over labels
  EXPECT_TRUE(n.lookup("nothing_here").is_null());
  EXPECT_EQ(tn(n.label("left")).hash(), "c1");
  // The call suffix is accepted and dropped, so "left()" finds the accessor "left" and its c2, not
  // the label's c1.
  EXPECT_EQ(tn(n.accessor("left()")).hash(), "c2");
}

TEST(Accessors, HasattrIgnoresTheCallSuffix) {
  Value root = build_tree(accessor_tree(R"(["c1"])", false));
  const TreeNode &n = tn(root);
  for (const char *name : {"expression", "expression()", "right", "right()"}) EXPECT_TRUE(n.hasattr(name)) << name;
  // Built-in members such as parentCtx don't count here, although safe_get can read them.
  for (const char *name : {"primary", "primary()", "parentCtx", "children"}) EXPECT_FALSE(n.hasattr(name)) << name;
}

TEST(Accessors, SafeGetChains) {
  Value root = build_tree(accessor_tree(R"(["c1","c2"])", true));
  const TreeNode &n = tn(root);
  // An empty path returns the starting node itself.
  EXPECT_EQ(identity(n.safe_get({})), identity(root));
  EXPECT_TRUE(n.safe_get({"asname"}).is_null());
  // The second argument is returned when a step finds nothing; without it the result is null.
  EXPECT_EQ(n.safe_get({"asname"}, Value(int64_t{5})), Value(int64_t{5}));
  EXPECT_EQ(n.safe_get({"primary()"}, Value(int64_t{5})), Value(int64_t{5}));
  // A list accessor followed by another name: the list has no members.
  EXPECT_EQ(n.safe_get({"expression()", "identifier()"}, Value(int64_t{5})), Value(int64_t{5}));
  EXPECT_EQ(tn(n.safe_get({"right"})).hash(), "c2");
  Value c2 = n.tree()->node("c2");
  EXPECT_EQ(identity(tn(c2).safe_get({"parentCtx"})), identity(root));
  // Steps may leave the nodes: "start" gives a position and "line" its number, 1 from the fixture.
  EXPECT_EQ(tn(c2).safe_get(std::vector<std::string>{"start", "line"}), Value(int64_t{1}));
}

TEST(References, DecodingTable) {
  Value root = build_tree(accessor_tree(R"(["c1"])", false));
  const TreeNode &n = tn(root);
  using F = ResolvedReference::Form;
  auto r = n.resolve_node_reference(R"(["c1","missing"])");
  EXPECT_EQ(r.form, F::List);
  // The unknown id is dropped without spoiling the rest of the list.
  EXPECT_EQ(r.nodes.size(), 1u);
  EXPECT_EQ(n.resolve_node_reference("[]").form, F::List);
  // A quoted id is valid JSON but not an array, so it resolves to nothing, whereas the unquoted c1
  // below is matched as an id.
  EXPECT_EQ(n.resolve_node_reference(R"("c1")").form, F::None);
  EXPECT_EQ(n.resolve_node_reference("5").form, F::None);
  EXPECT_EQ(n.resolve_node_reference("c1").form, F::Node);  // a bare id
  EXPECT_EQ(n.resolve_node_reference("zz").form, F::None);
}

TEST(References, ValueMapsAreResolvedOnceAndShared) {
  Value root = build_tree(accessor_tree(R"(["c1"])", false));
  const TreeNode &n = tn(root);
  const Value &m = n.method_value_map();
  // Compares addresses: a second read must return the stored map, not an equal copy.
  EXPECT_EQ(&n.method_value_map(), &m);
  EXPECT_TRUE(m.as_map().find("expression")->is_list());  // lists even for single accessors
  // A node without accessors gives an empty map rather than null.
  EXPECT_TRUE(tn(n.tree()->node("c1")).method_value_map().as_map().empty());
}

TEST(Hashes, ATokenHashesAlikeThroughItsParentAndThroughAnAccessor) {
  Value root = build_tree(accessor_tree(R"(["c1"])", false));
  NativeContexts adapter;
  Value in_list = tn(root).children()[1];
  Value by_accessor = call(tn(root).lookup("LT"));
  EXPECT_EQ(adapter.get_hash(in_list), adapter.get_hash(Value("terminal-1-1")));
  EXPECT_EQ(adapter.get_hash(by_accessor), adapter.get_hash(in_list));
  // Two records over the same span hash alike; a rule and a token differ.
  EXPECT_EQ(adapter.get_hash(tn(root).tree()->node("c1")), adapter.get_hash(tn(root).tree()->node("c2")));
  EXPECT_NE(adapter.get_hash(root), adapter.get_hash(in_list));
  EXPECT_EQ(adapter.get_text(tn(root).tree()->node("c1")), "a");
}

}  // namespace
}  // namespace tarnwick::parser::selvane
