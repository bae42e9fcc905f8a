// Listener state of the statement handlers: clauses, unrecorded regions,
// registration, records and the feature-definition list.
#include "components/parser/antlr/lorvask/statements/statement_listener.h"

#include "components/parser/antlr/lorvask/statements/statement_errors.h"
#include "shared/alphanum_hash.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"

namespace tarnwick::parser::lorvask {

// Keeps the listener's running state while handlers walk a statement, and turns what they register
// into the feature list. Clauses and unrecorded regions nest, so each open or enter needs its
// matching close or exit. Registration stores an entry under the node's hash, together with its
// position and the clause open at that moment; dict_to_list later flattens these entries and
// create_features makes a definition from each. Positions and refusals both read the node through
// as_node.
void StatementListener::open_clause(QueryClauseEnum clause) {
  clause_stack_.push_back(current_clause_);
  current_clause_ = clause;
}

void StatementListener::close_clause() {
  // A close without an open leaves no clause. Otherwise the saved value comes back, which may
  // itself be "none": opening a first clause pushes an empty optional.
  if (clause_stack_.empty()) {
    current_clause_.reset();
    return;
  }
  current_clause_ = clause_stack_.back();
  clause_stack_.pop_back();
}

bool StatementListener::enter_unrecorded_region(const char *marker) {
  // The test sees the depth before the increment, while the exit tests it after the decrement. Two
  // enters and two exits thus return true, false, false, true, and the marker of the inner enter
  // is ignored.
  const bool outermost = unrecorded_depth_++ == 0;
  if (outermost) set(K::INSIDE_SQL_QUERY, Value(marker));
  return outermost;
}

bool StatementListener::exit_unrecorded_region() {
  // An unmatched exit changes nothing, which keeps the depth from going below zero.
  if (unrecorded_depth_ == 0) return false;
  const bool outermost = --unrecorded_depth_ == 0;
  if (outermost) drop(K::INSIDE_SQL_QUERY);
  return outermost;
}

Value StatementListener::text_or_null(const Value &node) const {
  if (node.is_null()) return Value();
  auto t = state_.get_text(node);
  return t ? Value(*t) : Value();
}

Value StatementListener::position_info(const Value &node) {
  shared::ValueMap pos;
  const StatementNode *n = as_node(node);
  if (n == nullptr) return Value::map(std::move(pos));
  auto start = n->start_position();
  auto stop = n->stop_position();
  // A terminal has neither start nor stop, so its one token fills both pairs of keys.
  if (!start && !stop) start = stop = n->symbol_position();
  if (start) {
    pos.set("start_line", Value(start->line));
    pos.set("start_column", Value(start->column));
  }
  if (stop) {
    pos.set("stop_line", Value(stop->line));
    pos.set("stop_column", Value(stop->column));
  }
  return Value::map(std::move(pos));
}

void StatementListener::register_feature(const Value &node, std::string function, Value params,
                                         std::optional<StylisticFormEnum> form) {
  shared::ValueMap entry;
  entry.set("function", Value(std::move(function)));
  entry.set("params", std::move(params));
  const Value pos = position_info(node);
  for (const auto &[k, v] : pos.as_map()) entry.set(k, v);
  // Counts up from 0 over the listener's whole life; nothing resets it between statements.
  entry.set("declaration_order", Value(declaration_counter_++));
  if (form) entry.set("stylistic_form", Value(std::string(shared::enum_name(*form))));
  if (current_clause_) entry.set("query_clause", Value(std::string(shared::enum_name(*current_clause_))));
  set(K::REGISTER_FEATURE, Value::map(std::move(entry)), hash(node));
}

void StatementListener::append_action(const Value &action) { state_.add_action(action, query_num); }

void StatementListener::raise_user_exception(const Value &node, const std::string &code,
                                             const std::string &message) const {
  shared::ValueList location;
  if (const StatementNode *n = as_node(node)) {
    auto start = n->start_position();
    auto stop = n->stop_position();
    if (!start) start = stop = n->symbol_position();
    // A rule node can give two locations, its start and its stop; a terminal gives its own
    // position twice. With no position at all the exception carries null.
    for (const auto &p : {start, stop}) {
      if (!p) continue;
      shared::ValueMap loc;
      loc.set("line", Value(p->line));
      loc.set("column", Value(p->column));
      location.push_back(Value::map(std::move(loc)));
    }
  }
  throw shared::UserException(code, message, location.empty() ? Value() : Value::list(std::move(location)));
}

std::string StatementListener::checked_feature_name(const Value &node, const std::string &name) const {
  // "ID_" plus 8 characters makes 11. A name is refused only if it has that length and its last 8
  // are all in the hash alphabet, so "ID_ABC" passes on length alone.
  constexpr size_t kKeyLength = 3 + 8;
  if (name.size() == kKeyLength && name.starts_with("ID_") &&
      name.find_first_not_of(shared::kHashAlphabetUpper, 3) == std::string::npos) {
    raise_user_exception(node, codes::kNameLooksLikeKey,
                         "Feature name '" + name + "' has the form of an internal key: choose another name.");
  }
  return name;
}

std::vector<std::pair<std::string, Value>> StatementListener::dict_to_list(K key) const {
  std::vector<std::pair<std::string, Value>> out;
  Value per_node = state_.get_value(key);
  if (!per_node.is_map()) return out;
  for (const auto &[h, values] : per_node.as_map()) {
    // {h1: [a, b], h2: c} becomes (h1, a), (h1, b), (h2, c); an empty list adds no pair.
    if (values.is_list()) {
      for (const auto &v : values.as_list()) out.emplace_back(h, v);
    } else {
      out.emplace_back(h, values);
    }
  }
  return out;
}

Value StatementListener::create_features() const {
  shared::ValueList features;
  // Tokens come before features, so the result is grouped by store and does not follow
  // declaration_order across the two.
  for (K key : {K::REGISTER_TOKEN, K::REGISTER_FEATURE}) {
    for (const auto &[h, v] : dict_to_list(key)) {
      shared::ValueMap def;
      if (v.is_map()) {
        for (const auto &[k, x] : v.as_map()) def.set(k, x);
      }
      // Set after the copy, so the hash replaces any "feature_name" the entry brought along. The
      // copy leaves the stored entry unchanged.
      def.set("feature_name", Value(h));
      Value comment = state_.get_value(K::FEATURE_COMMENTS, h);
      // Of several comments the last one counts.
      if (comment.is_list() && !comment.as_list().empty()) comment = comment.as_list().back();
      if (!comment.is_null()) def.set("feature_comments", comment);
      features.push_back(Value::map(std::move(def)));
    }
  }
  return Value::list(std::move(features));
}

}  // namespace tarnwick::parser::lorvask
