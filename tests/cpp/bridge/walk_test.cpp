// The native walker over hand-made trees, and the two front ends walked
// over a corpus of statements: the same events on the same nodes.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "components/parser/antlr/lorvask/lorvask.h"
#include "components/parser/parser_contexts.h"
#include "components/parser/selvane/direct_parse.h"
#include "components/parser/selvane/parse_entry.h"
#include "components/parser/selvane/tree_node.h"
#include "components/parser/selvane/walker.h"
#include "components/parser/utils.h"
#include "native/ast/ast_builder.h"
#include "native/ast/node_schema.h"
#include "records_fixture.h"
#include "shared/context_vars.h"
#include "shared/json_writer.h"
#include "shared/pyrepr.h"

namespace tarnwick::parser::selvane {
namespace {

using shared::Value;
using testing::leaf;
using testing::rule;

// Records every call as text; `id` names a node.
class Recorder : public WalkListener {
 public:
  explicit Recorder(std::function<std::string(const Value &)> id, std::set<std::string> hooks = {})
      : id_(std::move(id)), hooks_(std::move(hooks)) {}
  void enterEveryRule(const Value &n) override { events.push_back("enterEveryRule " + id_(n)); }
  void exitEveryRule(const Value &n) override { events.push_back("exitEveryRule " + id_(n)); }
  void visitTerminal(const Value &n) override { events.push_back("visitTerminal " + id_(n)); }
  void visitErrorNode(const Value &n) override { events.push_back("visitErrorNode " + id_(n)); }
  void enter_rule(std::string_view cls, const Value &n) override {
    if (hooks_.empty() || hooks_.contains("enter" + std::string(cls)))
      events.push_back("enter" + std::string(cls) + " " + id_(n));
    if (throw_on_enter == cls) throw std::runtime_error("handler failed");
  }
  void exit_rule(std::string_view cls, const Value &n) override {
    if (hooks_.empty() || hooks_.contains("exit" + std::string(cls)))
      events.push_back("exit" + std::string(cls) + " " + id_(n));
  }
  std::vector<std::string> events;
  std::string throw_on_enter = "\x01";

 private:
  std::function<std::string(const Value &)> id_;
  std::set<std::string> hooks_;
};

std::string record_id(const Value &v) {
  const WalkNode *n = walk_node(v);
  return n ? n->hash() : "?";
}

using Events = std::vector<std::string>;

TEST(Walker, RuleWithoutChildrenAndOnlySomeHooks) {
  Value root = build_tree({rule("r", "Select", "")});
  Recorder rec(record_id, {"enterSelect"});
  ParseTreeWalkerNative().walk(rec, root);
  EXPECT_EQ(rec.events, (Events{"enterEveryRule r", "enterSelect r", "exitEveryRule r"}));
}

TEST(Walker, LeavesInChildOrderAndErrorLeavesPassedOver) {
  Value root = build_tree({rule("r", "QueryContext", "", {"x", "e", "s"}), leaf("x", "1", 1, 0),
                           leaf("e", "?", 1, 1, "Error"), rule("s", "Sub", "r")});
  Recorder rec(record_id);
  ParseTreeWalkerNative().walk(rec, root);
  // "Context" is removed from the hook names.
  EXPECT_EQ(rec.events, (Events{"enterEveryRule r", "enterQuery r", "visitTerminal x", "enterEveryRule s",
                                "enterSub s", "exitSub s", "exitEveryRule s", "exitQuery r", "exitEveryRule r"}));
}

TEST(Walker, LoneLeavesAndLeafRecordsGivenDirectly) {
  Recorder rec(record_id);
  ParseTreeWalkerNative().walk(rec, Value(std::make_shared<TerminalNode>(std::make_pair("x", "Terminal"))));
  ParseTreeWalkerNative().walk(rec, Value(std::make_shared<ErrorNode>(std::make_pair("?", "Error"))));
  EXPECT_EQ(rec.events, (Events{"visitTerminal "}));
  // The map's own node of a leaf record is walked as a rule node.
  Value t = build_tree({leaf("t", "x", 1, 0)});
  Recorder rec2(record_id);
  ParseTreeWalkerNative().walk(rec2, t);
  EXPECT_EQ(rec2.events, (Events{"enterEveryRule t", "enterTerminal t", "exitTerminal t", "exitEveryRule t"}));
}

TEST(Walker, AFailingHandlerStopsTheWalk) {
  Value root = build_tree({rule("r", "Query", "", {"s", "x"}), rule("s", "Sub", "r", {"y"}), leaf("y", "2", 1, 0),
                           leaf("x", "1", 1, 2)});
  Recorder rec(record_id);
  rec.throw_on_enter = "Sub";
  EXPECT_THROW(ParseTreeWalkerNative().walk(rec, root), std::runtime_error);
  EXPECT_EQ(rec.events, (Events{"enterEveryRule r", "enterQuery r", "enterEveryRule s", "enterSub s"}));
}

TEST(Walker, DeepTreesDoNotExhaustTheStack) {
  std::vector<native::ASTNode> records;
  const int depth = 200000;
  for (int i = 0; i < depth; ++i) {
    std::vector<std::string> kids;
    if (i + 1 < depth) kids.push_back("n" + std::to_string(i + 1));
    records.push_back(rule("n" + std::to_string(i), "P", i ? "n" + std::to_string(i - 1) : "", kids));
  }
  Value root = build_tree(std::move(records));
  struct Counter : WalkListener {
    size_t n = 0;
    void enterEveryRule(const Value &) override { ++n; }
  } counter;
  ParseTreeWalkerNative().walk(counter, root);
  EXPECT_EQ(counter.n, static_cast<size_t>(depth));
}

// ---- the two front ends -----------------------------------------------------------

std::vector<std::string> corpus() {
  std::ifstream in(std::string(TW_TEST_DATA_DIR) + "/walk_corpus.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

// A node named by its position in pre-order (records come in pre-order;
// the recognizer's nodes are numbered "n<i>" in pre-order), its adapter
// hash and its text.
std::function<std::string(const Value &)> describe(std::function<std::string(const WalkNode &)> position) {
  return [position](const Value &v) {
    static const NativeContexts adapter;
    const WalkNode *n = walk_node(v);
    if (!n) return std::string("?");
    return n->class_name_or_empty() + "#" + position(*n) + " " + adapter.get_hash(v) + " " +
           adapter.get_text(v).value_or("<none>");
  };
}

TEST(FrontEnds, SameWalkOverTheCorpus) {
  const auto texts = corpus();
  ASSERT_GE(texts.size(), 30u);
  size_t stores_with_entries = 0;
  for (const std::string &text : texts) {
    const std::string cleaned = clean_query(text);
    native::ParseResult parsed = native::ASTBuilder().parse(cleaned, "multiStatement");
    if (!parsed.errors.empty()) {
      ADD_FAILURE() << text << ": " << parsed.errors.front().message;
      continue;
    }
    std::map<std::string, size_t> order;
    for (size_t i = 0; i < parsed.nodes.size(); ++i) order[parsed.nodes[i].hash] = i;
    Value record_root = build_tree(std::move(parsed.nodes));
    Recorder from_records(describe([&](const WalkNode &n) { return std::to_string(order.at(n.hash())); }));
    ParseTreeWalkerNative().walk(from_records, record_root);

    DirectParse direct = parse_direct(cleaned);
    ASSERT_TRUE(direct.tree) << text;
    Recorder in_place(describe([](const WalkNode &n) { return n.hash().substr(1); }));
    ParseTreeWalkerNative().walk(in_place, direct.tree->root());

    EXPECT_GT(from_records.events.size(), 4u);
    EXPECT_EQ(from_records.events, in_place.events) << text;

    // The listener registers the same values either way.
    auto store_after_walk = [](const Value &root) {
      auto contexts = std::make_shared<NativeContexts>();
      auto state = std::make_shared<GlobalListenerState>(contexts);
      Lorvask listener(state, get_antlr_debugger(std::nullopt), ValueList{}, false, contexts);
      ParseTreeWalkerNative().walk(listener, root);
      return shared::py_repr(state->values()) + shared::py_repr(state->get_actions());
    };
    const std::string store = store_after_walk(record_root);
    EXPECT_EQ(store, store_after_walk(direct.tree->root())) << text;
    stores_with_entries += store.find("ID_") != std::string::npos;
  }
  EXPECT_GT(stores_with_entries, texts.size() / 2);  // the comparison is not vacuous
}

// Walks the records of each corpus text with one `Listener` (its nodes
// named by their place in pre-order) and the recognizer's tree of the text
// with another (named by their hash, which is that place), both made from
// `id`, and hands them to `check`.
template <class Listener, class Id, class Check>
void walk_corpus_both_ways(const Id &id, const Check &check) {
  for (const std::string &text : corpus()) {
    const std::string cleaned = clean_query(text);
    native::ParseResult parsed = native::ASTBuilder().parse(cleaned, "multiStatement");
    ASSERT_TRUE(parsed.errors.empty()) << text;
    std::map<std::string, size_t> order;
    for (size_t i = 0; i < parsed.nodes.size(); ++i) order[parsed.nodes[i].hash] = i;
    Value record_root = build_tree(std::move(parsed.nodes));
    Listener all(id([&](const WalkNode &n) { return std::to_string(order.at(n.hash())); }));
    ParseTreeWalkerNative().walk(all, record_root);
    DirectParse direct = parse_direct(cleaned);
    ASSERT_TRUE(direct.tree) << text;
    Listener some(id([](const WalkNode &n) { return n.hash().substr(1); }));
    ParseTreeWalkerNative().walk(some, direct.tree->root());
    check(text, all, some);
  }
}

// A listener that reads no leaves and only some classes: over the
// recognizer's tree the walk calls it for those nodes and for the children
// of a class whose children it reads, exactly as the full walk of the
// records does for them, and for no other node.
TEST(FrontEnds, ListenerReadingSomeClassesHearsOnlyThoseNodes) {
  struct SomeClasses : Recorder {
    using Recorder::Recorder;
    bool reads_leaves() const override { return false; }
    bool reads_rule(std::string_view name) const override {
      return name == "ArithmeticBinary" || name == "SelectSingle" || name == "FeatureIdentifierDefault";
    }
    bool reads_children_of(std::string_view name) const override { return name == "ArithmeticBinary"; }
  };
  // Class, parent's class and position in pre-order.
  auto id = [](std::function<std::string(const WalkNode &)> position) {
    return [position](const Value &v) {
      const WalkNode *n = walk_node(v);
      if (!n) return std::string("?");
      const Value parent = n->parent();  // held while read
      const WalkNode *p = walk_node(parent);
      return n->class_name_or_empty() + "<" + (p ? p->class_name_or_empty() : "") + "#" + position(*n);
    };
  };
  auto read = [](const std::string &event) {
    const std::string node = event.substr(event.find(' ') + 1);
    const std::string cls = node.substr(0, node.find('<'));
    const std::string parent = node.substr(node.find('<') + 1, node.find('#') - node.find('<') - 1);
    return cls == "ArithmeticBinary" || cls == "SelectSingle" || cls == "FeatureIdentifierDefault" ||
           parent == "ArithmeticBinary";
  };
  size_t heard = 0;
  walk_corpus_both_ways<SomeClasses>(id, [&](const std::string &text, const SomeClasses &all, const SomeClasses &some) {
    Events expected;
    for (const std::string &e : all.events)
      if (read(e)) expected.push_back(e);
    EXPECT_EQ(some.events, expected) << text;
    EXPECT_LT(some.events.size(), all.events.size()) << text;
    heard += some.events.size();
  });
  EXPECT_GT(heard, 0u);
}

// A listener that reads a class only in part: over the recognizer's tree
// the walk asks it node by node, from the tree alone, and calls it for the
// nodes it asks for (here the Predicated nodes that hold a predicate) and
// for every child of a class whose children it reads, unasked; the same
// nodes, in the same order, that the full walk of the records meets.
TEST(FrontEnds, ListenerReadingAClassInPartHearsTheNodesItAsksFor) {
  struct InPart : Recorder {
    using Recorder::Recorder;
    bool reads_leaves() const override { return false; }
    bool reads_rule(std::string_view name) const override { return name == "Predicated"; }
    bool reads_children_of(std::string_view name) const override { return name == "QuerySpecification"; }
    bool reads_rule_in_part(std::string_view name) const override { return name == "Predicated"; }
    bool reads_numbered_node(const void *, const NumberedTree &tree, uint32_t number) const override {
      ++asked;
      const uint32_t end = tree.end_at(number);
      return number + 1 < end && tree.end_at(number + 1) < end;
    }
    mutable size_t asked = 0;
  };
  // Class, child count, parent's class and position in pre-order.
  auto id = [](std::function<std::string(const WalkNode &)> position) {
    return [position](const Value &v) {
      const WalkNode *n = walk_node(v);
      if (!n) return std::string("?");
      const Value parent = n->parent();  // held while read
      const WalkNode *p = walk_node(parent);
      return n->class_name_or_empty() + "/" + std::to_string(n->child_count()) + "<" +
             (p ? p->class_name_or_empty() : "") + "#" + position(*n);
    };
  };
  auto read = [](const std::string &event) {
    const std::string node = event.substr(event.find(' ') + 1);
    const std::string parent = node.substr(node.find('<') + 1, node.find('#') - node.find('<') - 1);
    return (node.starts_with("Predicated/") && !node.starts_with("Predicated/1<")) || parent == "QuerySpecification";
  };
  size_t asked = 0, with_predicate = 0;
  walk_corpus_both_ways<InPart>(id, [&](const std::string &text, const InPart &all, const InPart &some) {
    // The records are not numbered: the same listener hears every node.
    EXPECT_EQ(all.asked, 0u);
    Events expected;
    for (const std::string &e : all.events)
      if (read(e)) expected.push_back(e);
    EXPECT_EQ(some.events, expected) << text;
    for (const std::string &e : some.events) with_predicate += e.starts_with("exitPredicated Predicated/2<");
    asked += some.asked;
  });
  // Nodes were asked about, and some were read, not all passed over.
  EXPECT_GT(asked, with_predicate);
  EXPECT_GT(with_predicate, 0u);
}

// A listener with handles on its classes: the walk over the recognizer's
// tree hands each node's enter and exit the handle its class was given,
// and the listener hears the same nodes in the same order as one without
// handles, which hears them by name.
TEST(FrontEnds, HandledHooksGetTheirClassHandle) {
  struct Handled : Recorder {
    using Recorder::Recorder;
    bool reads_leaves() const override { return false; }
    const void *rule_handle(std::string_view name) const override {
      if (name == "SelectSingle") return nullptr;  // by name, as without a handle
      return &*handles.try_emplace(std::string(name)).first;
    }
    void enter_handled_rule(std::string_view cls, const void *handle, const Value &n) override {
      check(cls, handle);
      enter_rule(cls, n);
    }
    void exit_handled_rule(std::string_view cls, const void *handle, const Value &n) override {
      check(cls, handle);
      exit_rule(cls, n);
    }
    void check(std::string_view cls, const void *handle) {
      if (cls == "SelectSingle" ? handle != nullptr
                                : handle == nullptr ||
                                      static_cast<const std::pair<const std::string, int> *>(handle)->first != cls)
        wrong.push_back(std::string(cls));
    }
    mutable std::map<std::string, int> handles;
    std::vector<std::string> wrong;
  };
  struct ByName : Recorder {
    using Recorder::Recorder;
    bool reads_leaves() const override { return false; }
  };
  for (const std::string &text : corpus()) {
    DirectParse direct = parse_direct(clean_query(text));
    ASSERT_TRUE(direct.tree) << text;
    Handled handled(record_id);
    ByName by_name(record_id);
    ParseTreeWalkerNative().walk(handled, direct.tree->root());
    ParseTreeWalkerNative().walk(by_name, direct.tree->root());
    EXPECT_EQ(handled.events, by_name.events) << text;
    EXPECT_TRUE(handled.wrong.empty()) << text << ": " << handled.wrong.front();
    EXPECT_FALSE(handled.handles.empty()) << text;
  }
}

// Every accessor and label of every rule node answers alike on the two
// front ends, asked in schema order so that each read follows reads of
// other names of the same node: what one read keeps must not answer the
// next.
TEST(FrontEnds, SameMembersOnEveryNodeOverTheCorpus) {
  static const NativeContexts adapter;
  auto shown = [](const Value &v) -> std::string {
    if (v.is_null()) return "null";
    if (!v.is_list()) return adapter.get_hash(v);
    if (v.as_list().empty()) return "null";  // an absent list reads as either
    std::string out = "[";
    for (const Value &e : v.as_list()) out += adapter.get_hash(e) + ",";
    return out + "]";
  };
  std::map<std::string, const native::ClassSchema *> rows;
  for (const native::ClassSchema &row : native::all_class_schemas()) rows[row.key] = &row;
  size_t present = 0, absent = 0;
  for (const std::string &text : corpus()) {
    const std::string cleaned = clean_query(text);
    native::ParseResult parsed = native::ASTBuilder().parse(cleaned, "multiStatement");
    ASSERT_TRUE(parsed.errors.empty()) << text;
    std::vector<std::string> ids;
    for (const native::ASTNode &n : parsed.nodes) ids.push_back(n.hash);
    std::shared_ptr<NativeTree> records = NativeTree::make(std::move(parsed.nodes));
    DirectParse direct = parse_direct(cleaned);
    ASSERT_TRUE(direct.tree) << text;
    ASSERT_EQ(direct.tree->node_count(), ids.size()) << text;
    for (size_t i = 0; i < ids.size(); ++i) {
      const Value a = records->node(ids[i]), b = direct.tree->wrap_at(static_cast<uint32_t>(i));
      const WalkNode &from_records = *walk_node(a), &in_place = *walk_node(b);
      auto row = rows.find(from_records.class_name_or_empty());
      if (row == rows.end() || from_records.node_kind() != TreeNodeView::Kind::Rule) continue;
      for (const auto *entries : {&row->second->methods, &row->second->attributes}) {
        for (const native::SchemaEntry &e : *entries) {
          const std::string where = text + " node " + std::to_string(i) + " " + row->first + "." + e.name;
          const bool has = from_records.hasattr(e.name + "()");
          EXPECT_EQ(has, in_place.hasattr(e.name + "()")) << where;
          EXPECT_EQ(shown(from_records.accessor(e.name)), shown(in_place.accessor(e.name))) << where;
          EXPECT_EQ(shown(from_records.label(e.name)), shown(in_place.label(e.name))) << where;
          EXPECT_EQ(has, in_place.hasattr(e.name)) << where;
          (has ? present : absent)++;
        }
      }
    }
  }
  EXPECT_GT(present, 100u);
  EXPECT_GT(absent, 100u);
}

TEST(FrontEnds, SameActionListsOverTheCorpus) {
  for (const std::string &text : corpus()) {
    ParseActionsResult a = parse_actions(text, ParserOpts{}, FrontEnd::Direct);
    ParseActionsResult b = parse_actions(text, ParserOpts{}, FrontEnd::Records);
    ASSERT_EQ(a.ok(), b.ok()) << text;
    if (!a.ok()) {
      EXPECT_EQ(a.error().code(), b.error().code()) << text;
      EXPECT_EQ(a.error().message(), b.error().message()) << text;
      continue;
    }
    EXPECT_EQ(shared::to_json(a.value().to_dict_list()), shared::to_json(b.value().to_dict_list())) << text;
    EXPECT_EQ(a.value().comment_tokens, b.value().comment_tokens) << text;
  }
  shared::reset_context_vars();
}

TEST(FrontEnds, SameErrorsAndWarningsOnFaultyText) {
  for (const char *text : {"SELECT FROM", "SELECT a FROM t WHERE", "SELECT (a; SELECT b", "CREATE FEATURE AS 1"}) {
    const std::string cleaned = clean_query(text);
    native::ParseResult n = native::ASTBuilder().parse(cleaned, "multiStatement");
    DirectParse d = parse_direct(cleaned);
    ASSERT_EQ(n.errors.size(), d.result.errors.size()) << text;
    for (size_t i = 0; i < n.errors.size(); ++i) {
      EXPECT_EQ(n.errors[i].message, d.result.errors[i].message) << text;
      EXPECT_EQ(n.errors[i].line, d.result.errors[i].line) << text;
      EXPECT_EQ(n.errors[i].column, d.result.errors[i].column) << text;
      EXPECT_EQ(n.errors[i].expected_tokens, d.result.errors[i].expected_tokens) << text;
      EXPECT_EQ(n.errors[i].rule_stack, d.result.errors[i].rule_stack) << text;
    }
    EXPECT_EQ(n.warnings.size(), d.result.warnings.size()) << text;
    EXPECT_EQ(n.hidden_tokens.size(), d.result.hidden_tokens.size()) << text;
    EXPECT_FALSE(d.tree) << text;
  }
}

}  // namespace
}  // namespace tarnwick::parser::selvane
