// Tree adapters: the four operations whose answer depends on which front end
// built the parse tree (a node's class name, its hash, its text, and the
// check that a feature name is not still a node hash). The listener and its
// value store receive one adapter per parse and call nothing else for these.
//
// Nodes travel as host values: a tree node object, a plain text (a feature
// name), an integer or null, so a node can also be stored as a value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shared/value.h"

namespace tarnwick::parser {

using shared::Value;

struct TokenPosition {
  int64_t line = 0;
  int64_t column = 0;
};

// What the adapters read of a tree node, whichever front end made it.
class TreeNodeView : public shared::HostObject {
 public:
  enum class Kind { Rule, Terminal, Error };
  virtual Kind node_kind() const = 0;
  // Null is allowed (a node whose class name is unset).
  virtual std::optional<std::string> class_name() const = 0;
  // The node's raw text (`text`, else `getText()`); nullopt when it has none.
  virtual std::optional<std::string> node_text() const = 0;
  // The token of a leaf; nullopt for rule and error nodes.
  virtual std::optional<TokenPosition> symbol_position() const { return std::nullopt; }
  // First and last token of a rule node; nullopt for leaves.
  virtual std::optional<TokenPosition> start_position() const { return std::nullopt; }
  virtual std::optional<TokenPosition> stop_position() const { return std::nullopt; }

  // The node key packed (shared::pack_generated_key) with kKnownKey set,
  // once computed (get_hash_native); 0 before.
  static constexpr uint64_t kKnownKey = uint64_t{1} << 63;
  mutable uint64_t node_key_bits = 0;
  // The packed key as the node's tree hands it out by the node's number,
  // for a tree whose node objects come and go during a walk (the tree
  // keeps the key, not the object); false when the tree does not (the key
  // is then made from the node's positions).
  virtual bool tree_key(uint64_t &) const { return false; }
};

class ParserContexts {
 public:
  virtual ~ParserContexts() = default;
  virtual std::optional<std::string> get_class_name(const Value &ctx) const = 0;
  virtual std::string get_hash(const Value &ctx) const = 0;
  // The key get_hash gives, packed (shared::pack_generated_key), or nullopt
  // when it is not of a node key's shape: read where the key is only looked
  // up or compared, without its text being made.
  virtual std::optional<uint64_t> get_packed_hash(const Value &ctx) const;
  virtual std::optional<std::string> get_text(const Value &ctx, bool escaped = false) const = 0;
  virtual std::string raise_if_feature_used_still_id(const std::string &value) const = 0;
  // Where the node starts in the query text, as a list of one location map
  // ({"line", "column"}), or null when the adapter cannot tell.
  virtual Value get_location(const Value &ctx) const { return Value(); }
};

// The adapter over the parse bridge's tree nodes (TreeNodeView objects).
class NativeContexts : public ParserContexts {
 public:
  std::optional<std::string> get_class_name(const Value &ctx) const override;
  std::string get_hash(const Value &ctx) const override;
  std::optional<uint64_t> get_packed_hash(const Value &ctx) const override;
  std::optional<std::string> get_text(const Value &ctx, bool escaped = false) const override;
  std::string raise_if_feature_used_still_id(const std::string &value) const override;
  Value get_location(const Value &ctx) const override;
};

// The functions behind NativeContexts.
// Whether a text has the exact shape of a node key ("ID_" and a full hash):
// only such a text is a key; feature names such as ID_CUSTOMER merely share
// the prefix.
bool has_node_key_shape(std::string_view text);
std::string raise_if_feature_used_still_id_native(const std::string &value);
std::optional<std::string> get_text_native(const Value &ctx, bool escaped = false);
std::string get_hash_native(const Value &ctx);
// The same key packed (every key get_hash_native makes has the shape).
uint64_t get_packed_hash_native(const Value &ctx);
// The packed key of a node at these positions, as get_packed_hash_native
// gives it: a leaf's token (line, column), or a rule's first and last
// tokens (line, column, line, column). The thread keeps the keys it made
// lately by their positions.
uint64_t packed_leaf_key(int64_t line, int64_t column);
uint64_t packed_rule_key(int64_t start_line, int64_t start_column, int64_t stop_line, int64_t stop_column);
// How many of those keys the thread keeps before it lets them all go.
inline constexpr size_t kThreadNodeKeys = size_t{3} << 16;
// The key of a rule node whose first and last tokens start at these
// positions, as get_hash_native gives it.
std::string rule_node_key(int64_t start_line, int64_t start_column, int64_t stop_line, int64_t stop_column);
// The characters after "ID_" of rule_node_key(line, column, line, column):
// the key of a rule node over one token, written without making strings
// for the key or its identity text (a long list has one per item).
void one_token_rule_key_chars(uint32_t line, uint32_t column, char (&out)[8]);
std::optional<std::string> get_class_name_native(const Value &ctx);
// The text form of each element joined by "-".
std::string cc(const shared::ValueList &arr);
// The identity text from which a node's hash is made ("rule-1-0-1-20", ...).
std::string native_identity_text(const Value &ctx);

}  // namespace tarnwick::parser
