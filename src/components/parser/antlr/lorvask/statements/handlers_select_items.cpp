// SELECT items: single items (name token, comment, selected entry), star
// items, and *(...) items, whose feature list travels as text and
// whose contents are not recorded.
#include <algorithm>

#include "components/parser/antlr/lorvask/statements/statement_handlers.h"
#include "components/parser/antlr/lorvask/locations.h"
#include "shared/alphanum_hash.h"

namespace tarnwick::parser::lorvask {

namespace {

using shared::ValueMap;


std::string trimmed(std::string s) {
  const char *ws = " \t\r\n";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

bool in_nested_query(const Lorvask &l);

void exit_select_single(Lorvask &l, const Value &node) {
  const WalkNode &n = node_ref(node);
  // "asname" and "comment" are labels alone (no accessor of either name).
  const Value asname = n.label("asname");
  // The named sub-query's details, read in place before anything is
  // written (a write may move the store's entries): whether they are set,
  // and the namespace they name.
  const Value *named_details = l.state().named_query_details();
  const bool named = named_details != nullptr && !named_details->is_null();
  const std::string_view named_namespace =
      named && named_details->is_string() && !named_details->as_string().empty()
          ? std::string_view(named_details->as_string())
          : "MAIN";
  // The expression's key, read packed for the token's slot and written out
  // once, held as the store's writes take a key so that each does not copy it.
  const GlobalListenerState::NodeHash expression_key = l.state().node_hash(first_child(n, "expression()"));
  std::optional<std::string> expression_hash = expression_key.text;
  if (expression_key.text.empty() && expression_key.packed)
    shared::unpack_generated_key(*expression_key.packed, *expression_hash);
  std::string name;
  std::optional<std::string> as_text;
  if (!asname.is_null()) {
    as_text = l.get_text(asname);
    name = l.checked_feature_name(asname, as_text.value_or(""));
    RecordBuilder &token = l.state().record();
    token.set_static_text(RecordKey::function, "FEATURE_OR_FIELD_IDENTIFIER");
    token.set(RecordKey::as_name, ExprRecords::Slot{ExprRecords::Slot::True, 0, 0, 0});
    token.set_text(RecordKey::feature_used, name);
    token.set_static_text(RecordKey::context, "AS_NAME");
    // Outside a named sub-query the namespace is the literal "MAIN".
    if (named) {
      token.set_text(RecordKey::namespace_, named_namespace);
    } else {
      token.set_static_text(RecordKey::namespace_, named_namespace);
    }
    token.set(RecordKey::expression, expression_key.text.empty() && expression_key.packed
                                         ? ExprRecords::key_slot(*expression_key.packed)
                                         : token.records().text_slot(*expression_hash));
    set_position_info(token, asname);
    l.state().set_record(K::REGISTER_TOKEN, token, l.state().node_hash(asname));
  }
  if (Value comment = n.label("comment"); !comment.is_null()) {
    l.set(K::FEATURE_COMMENTS, Value(l.text(comment)), expression_hash);
  }
  if (!named && !in_nested_query(l)) {
    l.set(K::SELECT_FEATURE, Value(name.empty() ? *expression_hash : name), expression_hash);
  }
  // An item of a SELECT body, kept for the body's exit.
  uint32_t number = 0;
  if (NumberedTree *tree = n.numbered_tree(number); tree != nullptr && !l.select_items.empty()) {
    const uint32_t body = tree->parent_at(number);
    if (body != NumberedTree::kNoNode && tree->class_key_at(body) == "QuerySpecification")
      l.select_items.back().push_back(
          {body, std::move(*expression_hash), as_text ? Value(std::move(*as_text)) : Value()});
  }
}

// Items of a subquery written inside an expression belong to that
// subquery, not to the statement's selection.
bool in_nested_query(const Lorvask &l) { return l.query_scopes.size() > 1; }

// Records a star item of the statement's selection; returns its key, or
// nothing inside a subquery.
std::optional<std::string> select_text(Lorvask &l, const std::string &text) {
  if (in_nested_query(l)) return std::nullopt;
  const std::string key = l.state().get_hash_and_log(Value(text), "QueryLiteral");
  l.set(K::SELECT_FEATURE, Value(text), key);
  return key;
}

void exit_select_all(Lorvask &l, const Value &node) {
  const WalkNode &n = node_ref(node);
  std::string text = "*";
  if (Value ns = first_child(n, "namespaceIdentifier()"); !ns.is_null()) {
    text = "*(IN " + l.text(ns) + ")";
  } else {
    const Value tables_v = [&] {
      Value sub = l.get(K::QUERY_PROPERTIES_SUBQUERY);
      const Value *t = sub.is_map() ? sub.as_map().find("tables") : nullptr;
      return t ? *t : Value::list();
    }();
    if (tables_v.is_list() && !tables_v.as_list().empty()) {
      std::string joined;
      for (const auto &t : tables_v.as_list()) {
        if (!joined.empty()) joined += ", ";
        joined += t.is_string() ? t.as_string() : "";
      }
      text = "*(IN " + joined + ")";
    }
  }
  const std::optional<std::string> key = select_text(l, text);
  // A bare star selects nothing by itself outside a TRANSFORM query: its
  // position lets the refusal point at it.
  if (key && text == "*") {
    // The store keeps a list of entries per key: the one just written is
    // the last.
    Value entries = l.state().get_value(K::REGISTER_TOKEN, *key);
    if (entries.is_list() && !entries.as_list().empty() && entries.as_list().back().is_map())
      set_position_info(entries.as_list().back().as_map(), node);
  }
}

void exit_select_some(Lorvask &l, const Value &node) {
  // Inside an enclosing unrecorded region (a TRANSFORM query) the item stays
  // unrecorded too.
  if (!l.exit_unrecorded_region()) return;
  const std::string text = trimmed(node_ref(node).source_text());
  if (text.size() <= 3) l.raise_user_exception(node, codes::kSelectSome, "*(...) needs a list of features");
  select_text(l, text);
}

void enter_select_some(Lorvask &l, const Value &) { l.enter_unrecorded_region("select_some"); }

}  // namespace

}  // namespace tarnwick::parser::lorvask

namespace tarnwick::parser {

void register_select_item_handlers(HandlerTable &t) {
  using namespace lorvask;  // NOLINT
  t.on_exit("SelectSingle", exit_select_single);
  t.on_exit("SelectAll", exit_select_all);
  t.on_enter("SelectSome", enter_select_some);
  t.on_exit("SelectSome", exit_select_some);
}

}  // namespace tarnwick::parser
