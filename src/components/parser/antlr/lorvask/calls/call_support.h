// What the built-in call handlers share: reading children as references or
// tokens, the property lists of WITH (...) clauses, the source text of a
// node's span, and registering a call under the signature table's name.
// Also the entry points of the family: the registration of its handlers
// into the listener's dispatch table, and the TRANSFORM query region that
// the query handlers consult.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "components/parser/antlr/lorvask/handler_table.h"
#include "components/parser/antlr/lorvask/lorvask.h"

namespace tarnwick::parser {

// Adds every handler of the built-in call syntaxes to `table`.
void register_function_call_handlers(HandlerTable &table);

// One bound of a window frame: (token of its words, reference of its offset
// expression or null); (null, null) for a node of no bound form.
std::pair<Value, Value> _extract_frame_bound(Lorvask &l, const Value &bound_ctx);

namespace calls {

// A child that the grammar makes mandatory is missing: the tree was
// recovered from a syntax error. The handler stops without registering;
// the parse reports the syntax error after the walk.
struct IncompleteNode : std::exception {
  const char *what() const noexcept override { return "incomplete parse-tree node"; }
};

// Runs a handler, which stops quietly on an incomplete node.
template <LorvaskHandler Handler>
void guarded(Lorvask &l, const Value &ctx) {
  try {
    Handler(l, ctx);
  } catch (const IncompleteNode &) {
  }
}

// The node of a value; IncompleteNode for anything else.
const WalkNode &node_of(const Value &ctx);
// The first of a list of nodes; IncompleteNode for an empty list.
const Value &first(const ValueList &nodes);
// A label or accessor result as a list of nodes: [] for null, [n] for one.
ValueList as_nodes(const Value &v);
// A label's child, or an accessor's when no label of that name is recorded.
Value child(const Value &ctx, std::string_view name);

// The reference of a child (its feature name, its node id, or the
// "UNKNOWN! " placeholder) and of each child of a list (with the items a
// compact list's stand-in left out after its first item).
Value ref(Lorvask &l, const Value &node);
Value refs(Lorvask &l, const ValueList &nodes);
// The key of a token recorded for a node or a text.
Value token(Lorvask &l, const Value &node_or_text, std::string_view type, bool can_be_none = false);
std::string text_of(const Lorvask &l, const Value &node);

// One entry of `_register_feature` with the given form and no other option
// except the stylistic details and the key to register under.
void register_call(Lorvask &l, const Value &ctx, const std::string &function, ValueList params,
                   StylisticFormEnum form, Value stylistic_details = Value(),
                   std::optional<std::string> token_hash = std::nullopt);

// The slots of a WITH (NAME = value, ...) list: one per accepted name, in
// the order of `possible`, the reference of the value given or null (also
// for a value written DEFAULT, which means "not given"); an empty list when
// the call has no WITH list. An unknown name is a located user error.
ValueList properties_as_params(Lorvask &l, const Value &ctx, std::span<const std::string_view> possible);

// Whether a query node is the query of a TRANSFORM (called or chained).
bool is_transform_query(const Lorvask &l, const Value &query_ctx);

}  // namespace calls
}  // namespace tarnwick::parser
