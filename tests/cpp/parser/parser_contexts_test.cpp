// Native tree adapter: node hashes, texts, class names, feature-name check.
#include <gtest/gtest.h>

#include "components/parser/errors.h"
#include "components/parser/parser_contexts.h"
#include "shared/alphanum_hash.h"
#include "fake_nodes.h"
#include "shared/exceptions.h"

namespace tarnwick::parser {
namespace {

using namespace testing;

// Builds the expected key the long way, from the identity text, so the tests can compare it with
// what the adapter returns for a node.
std::string hash_of_text(const std::string &t) { return "ID_" + shared::alphanum_hash(t); }

// Value(5) and Value("5") share the identity "5", so plain values are keyed by their text and not
// by their type. Nodes are keyed by kind and position: the text "a+b" appears nowhere in
// "rule-1-0-1-20".
TEST(NativeContexts, HashIdentities) {
  NativeContexts ctx;
  struct Case {
    Value node;
    std::string identity;
  };
  const std::vector<Case> cases = {
      {Value(), "NONE"},
      {Value(5), "5"},
      {Value("5"), "5"},
      {Value(-3), "-3"},
      {Value(true), "1"},
      {terminal("x", 3, 14), "terminal-3-14"},
      {rule("a+b", 1, 0, 1, 20), "rule-1-0-1-20"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(native_identity_text(c.node), c.identity);
    // The packed key first, then the text from the node's own copy of it.
    EXPECT_EQ(ctx.get_packed_hash(c.node), shared::pack_generated_key(hash_of_text(c.identity)));
    EXPECT_EQ(ctx.get_hash(c.node), hash_of_text(c.identity));
    // Eleven characters are the three of "ID_" plus eight from the hash.
    EXPECT_EQ(ctx.get_hash(c.node).size(), 11u);
  }
  // The checks above compute their expectation with the same hash function, so they would still
  // pass if it changed. This literal, for the identity "rule-1-0-1-1", would not.
  EXPECT_EQ(ctx.get_hash(rule("a", 1, 0, 1, 1)), "ID_2RQZDKHR");  // fixed vector
  // Two rule nodes over the same tokens share a hash; a terminal over the
  // same token does not.
  EXPECT_EQ(ctx.get_hash(rule("x", 2, 4, 2, 4)), ctx.get_hash(rule("y", 2, 4, 2, 4)));
  // The identities differ here: "rule-2-4-2-4" against "terminal-2-4".
  EXPECT_NE(ctx.get_hash(rule("x", 2, 4, 2, 4)), ctx.get_hash(terminal("x", 2, 4)));
}

TEST(NativeContexts, KeysFoundAgainMatchTheirIdentities) {
  // Fresh node objects over positions met before take their keys from the
  // thread's table: enough positions for it to grow and be emptied, a rule
  // and a terminal at the same numbers, and numbers too large for the table.
  NativeContexts ctx;
  // 2^33 does not fit in 32 bits, so a key that truncated the column would collide with column 0.
  const int64_t big = int64_t{1} << 33;
  // The second round repeats each position with new node objects, so a key remembered wrongly in
  // the first round shows up here.
  for (int round = 0; round < 2; ++round)
    for (int64_t line = 1; line <= 300; ++line)
      for (int64_t column : {int64_t{0}, int64_t{7}, line * 3, big}) {
        const std::string at = std::to_string(line) + "-" + std::to_string(column);
        ASSERT_EQ(ctx.get_hash(rule("r", line, column, line, column + 2)),
                  hash_of_text("rule-" + at + "-" + std::to_string(line) + "-" + std::to_string(column + 2)));
        // Same start as the rule above but another end, so a lookup that compared only start
        // positions would return the wrong key.
        ASSERT_EQ(ctx.get_hash(rule("r", line, column, 0, 0)), hash_of_text("rule-" + at + "-0-0"));
        ASSERT_EQ(ctx.get_hash(terminal("t", line, column)), hash_of_text("terminal-" + at));
        ASSERT_EQ(ctx.get_packed_hash(terminal("t", line, column)),
                  shared::pack_generated_key(hash_of_text("terminal-" + at)));
      }
  // Results are ignored; the 70000 distinct positions only put pressure on the table.
  for (int64_t i = 0; i < 70000; ++i) ctx.get_hash(rule("r", 1000 + i, 1, 1000 + i, 2));
  EXPECT_EQ(ctx.get_hash(rule("r", 5, 7, 5, 9)), hash_of_text("rule-5-7-5-9"));
  EXPECT_EQ(ctx.get_hash(rule("r", 1000 + 69999, 1, 1000 + 69999, 2)),
            hash_of_text("rule-70999-1-70999-2"));
}

TEST(NativeContexts, HashErrors) {
  NativeContexts ctx;
  try {
    ctx.get_hash(error_leaf("<missing>"));
    // Without this, a call that returns normally would skip the handler and the test would pass.
    FAIL();
  } catch (const shared::ApplicationException &e) {
    EXPECT_EQ(e.code(), "ERROR-IN-GET-HASH");
    EXPECT_EQ(e.message(), "A problem happened in get_hash(ctx=<ErrorNode>): e=AttributeError(\"'ErrorNode' object "
                           "has no attribute 'start'\")");
  }
  // A floating-point value has no identity text, so it is refused rather than rounded or printed.
  EXPECT_THROW(ctx.get_hash(Value(1.5)), shared::ApplicationException);
  try {
    // The packed variant reports the same message, naming get_hash, so callers see one error
    // whichever form they ask for.
    ctx.get_packed_hash(error_leaf("<missing>"));
    FAIL();
  } catch (const shared::ApplicationException &e) {
    EXPECT_EQ(e.message(), "A problem happened in get_hash(ctx=<ErrorNode>): e=AttributeError(\"'ErrorNode' object "
                           "has no attribute 'start'\")");
  }
}

TEST(NativeContexts, TextsAndClassNames) {
  NativeContexts ctx;
  // Null is an answer without text, not an error, with either value of the flag.
  EXPECT_FALSE(ctx.get_text(Value()).has_value());
  EXPECT_FALSE(ctx.get_text(Value(), true).has_value());
  EXPECT_EQ(ctx.get_text(terminal("'abc'", 1, 0)), "abc");
  const std::string raw = "\"x\"<EOF>";  // not enclosed: comes back unchanged
  EXPECT_EQ(ctx.get_text(terminal(raw, 1, 0)), raw);
  // With the flag set, quotes are escaped and <EOF> becomes (EOF).
  EXPECT_EQ(ctx.get_text(terminal(raw, 1, 0), true), "&quot;x&quot;(EOF)");
  try {
    // A plain string is not a node: get_text throws for it, while get_class_name below falls back
    // to "UnknownClassName".
    ctx.get_text(Value("plain"));
    FAIL();
  } catch (const shared::ApplicationException &e) {
    EXPECT_EQ(e.code(), "ERROR-WHILE-GETTING-TEXT-FROM-CTX");
    EXPECT_EQ(e.message(), "Error while getting text from ctx: ctx='plain'. e=AttributeError(\"'str' object has no "
                           "attribute 'getText'\").");
  }
  EXPECT_FALSE(ctx.get_class_name(Value()).has_value());
  EXPECT_EQ(ctx.get_class_name(Value("x")), "UnknownClassName");
  EXPECT_EQ(ctx.get_class_name(rule("x", 1, 0, 1, 0)), "Expr");
  // A node that carries no class name yields an empty result, not that fallback.
  EXPECT_FALSE(ctx.get_class_name(Value(std::make_shared<FakeNode>(TreeNodeView::Kind::Rule, "x", TokenPosition{},
                                                                   TokenPosition{}, std::nullopt)))
                   .has_value());
}

// Prefix and length together do not make a key: ID_CUSTOMER has eleven characters, like a real
// one, and must still pass.
TEST(NativeContexts, FeatureNameIsNoHash) {
  NativeContexts ctx;
  EXPECT_EQ(ctx.raise_if_feature_used_still_id("id_lower"), "id_lower");
  EXPECT_EQ(ctx.raise_if_feature_used_still_id("FEATURE"), "FEATURE");
  // Names that only share the prefix are feature names.
  for (const char *name : {"ID_CUSTOMER", "ID_ABC", "ID_ABCDEFGI", "ID_abcdefgh"})
    EXPECT_EQ(ctx.raise_if_feature_used_still_id(name), name);
  // A key produced by get_hash itself must be rejected.
  const std::string key = ctx.get_hash(Value("x"));
  try {
    ctx.raise_if_feature_used_still_id(key);
    FAIL();
  } catch (const shared::ApplicationException &e) {
    EXPECT_EQ(e.code(), "FEATURE-USED-STILL-AS-ID");
    EXPECT_EQ(e.message(), "Feature used still as id: " + key + ".");
  }
  // Parts are joined with hyphens, integers in decimal, the same form as the node identities.
  EXPECT_EQ(cc({Value("rule"), Value(1), Value(0)}), "rule-1-0");
}

}  // namespace
}  // namespace tarnwick::parser
