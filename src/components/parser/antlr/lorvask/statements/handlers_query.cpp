// Query structure: SELECT query bodies and their scope, ORDER BY / LIMIT /
// OFFSET, named queries, WITH definition blocks, CONST blocks, the FOR
// clause, and the queries of TRANSFORM calls, whose contents are not
// recorded. Nested blocks save what encloses them and restore it at their
// end, so a subquery never overwrites the scope or properties of its query.
#include "components/parser/antlr/lorvask/statements/statement_handlers.h"
#include "components/parser/antlr/lorvask/locations.h"
#include "components/parser/antlr/lorvask/calls/call_support.h"

namespace tarnwick::parser::lorvask {

using shared::ValueList;
using shared::ValueMap;

namespace {


ValueMap current_properties(Lorvask &l) {
  Value qs = l.get(K::QUERY_PROPERTIES_QS);
  return qs.is_map() ? qs.as_map() : ValueMap{};
}

// An empty list is made afresh: the queries without tables share one
// sub-query map, and each statement's properties hold lists of their own.
Value list_entry(const Value &map, const char *key) {
  if (!map.is_map()) return Value::list();
  const Value *v = map.as_map().find(key);
  return v && !v->is_null() && !(v->is_list() && v->as_list().empty()) ? *v : Value::list();
}

void restore(Lorvask &l, K key, const Value &saved) {
  if (saved.is_null()) {
    l.drop(key);
  } else {
    l.set(key, saved);
  }
}

void enter_query_specification(Lorvask &l, const Value &node) {
  l.query_scopes.push_back({l.peek(K::QUERY_PROPERTIES_SUBQUERY), l.peek(K::NAMESPACE_FROM)});
  l.select_items.push_back(std::move(l.spare_select_items));
  l.spare_select_items.clear();
  register_tables_and_aliases(l, node);
}

// The body's items as their exits kept them, when those are exactly its
// SelectSingle children in order; false (nothing taken) otherwise.
bool take_select_items(Lorvask &l, const WalkNode &n, ValueList &select) {
  if (l.select_items.empty()) return false;
  std::vector<Lorvask::SelectedItem> items = std::move(l.select_items.back());
  l.select_items.pop_back();
  uint32_t number = 0;
  NumberedTree *tree = n.numbered_tree(number);
  if (tree == nullptr) return false;
  size_t at = 0;
  const uint32_t end = tree->end_at(number);
  for (uint32_t child = number + 1; child < end; child = tree->end_at(child)) {
    if (tree->class_key_at(child) != "SelectSingle") continue;
    if (at == items.size() || items[at].body != number) return false;
    ++at;
  }
  if (at != items.size()) return false;
  select.reserve(items.size());
  // Each pair takes the item's texts, where a list made from braces would
  // copy them.
  for (Lorvask::SelectedItem &item : items) {
    ValueList pair;
    pair.reserve(2);
    pair.push_back(Value(std::move(item.expression)));
    pair.push_back(std::move(item.as_name));
    select.push_back(Value::list(std::move(pair)));
  }
  items.clear();
  l.spare_select_items = std::move(items);
  return true;
}

// The statement's properties over the ones set so far: room for exactly
// the keys they get, in the map that keeps them (a copy of the ones set
// so far, then these).
void set_query_properties(Lorvask &l, const ValueMap *had, ValueList select, const Value &tables,
                          const Value &aliases, const Value &where, bool trace) {
  const auto missing = [had](const char *key) -> size_t { return had != nullptr && had->contains(key) ? 0 : 1; };
  size_t added = missing("select") + missing("tables") + missing("aliases");
  if (!where.is_null()) added += missing("where");
  if (trace) added += missing("trace");
  Value qs = map_with_room((had != nullptr ? had->size() : 0) + added);
  ValueMap &props = qs.as_map();
  if (had != nullptr) props = *had;
  props.set("select", Value::list(std::move(select)));
  props.set("tables", tables);
  props.set("aliases", aliases);
  if (!where.is_null()) props.set("where", where);
  if (trace) props.set("trace", Value(true));
  l.set(K::QUERY_PROPERTIES_QS, std::move(qs));
}

void exit_query_specification(Lorvask &l, const Value &node) {
  const WalkNode &n = node_ref(node);
  ValueList select;
  if (!take_select_items(l, n, select)) {
    select.clear();
    for (const auto &child : n.children()) {
      const WalkNode *c = walk_node(child);
      if (c == nullptr || c->class_key() != "SelectSingle") continue;
      select.push_back(
          Value::list({Value(l.get_hash(first_child(*c, "expression()"))), l.text_or_null(first_child(*c, "asname"))}));
    }
  }
  const Value &subquery = l.peek(K::QUERY_PROPERTIES_SUBQUERY);
  const Value tables = list_entry(subquery, "tables"), aliases = list_entry(subquery, "aliases");
  const Value where_node = first_child(n, "where");
  Value where;
  if (!where_node.is_null()) where = Value(l.state().display_feature(where_node).value_or(""));
  // Read in place: most queries are in no named sub-query.
  const Value *named_details = l.state().named_query_details();
  const Value named = named_details != nullptr ? *named_details : Value();
  const bool outermost = l.query_scopes.size() <= 1;

  if (!named.is_null()) {
    ValueMap props = current_properties(l);
    Value with = props.find("with") ? *props.find("with") : Value::list();
    ValueMap entry;
    entry.reserve(where.is_null() ? 4 : 5);
    entry.set("name", named);
    entry.set("select", Value::list(std::move(select)));
    entry.set("tables", tables);
    entry.set("aliases", aliases);
    if (!where.is_null()) entry.set("where", where);
    with.as_list().push_back(Value::map(std::move(entry)));
    props.set("with", with);
    l.set(K::QUERY_PROPERTIES_QS, Value::map(std::move(props)));
  } else if (outermost) {
    // The statement's properties are kept with its records until the
    // request ends, each map made with exactly the room of its keys.
    const Value &current = l.peek(K::QUERY_PROPERTIES_QS);
    const ValueMap *had = current.is_map() ? &current.as_map() : nullptr;
    const bool trace = n.hasattr("TRACE()");
    if (had == nullptr && where.is_null() && !trace) {
      // Most statements: these three keys alone.
      static const ValueMap shape{{"select", Value()}, {"tables", Value()}, {"aliases", Value()}};
      Value qs = map_of_shape(shape);
      const auto props = qs.as_map().begin();
      props[0].second = Value::list(std::move(select));
      props[1].second = tables;
      props[2].second = aliases;
      l.set(K::QUERY_PROPERTIES_QS, std::move(qs));
    } else {
      set_query_properties(l, had, std::move(select), tables, aliases, where, trace);
    }
  }
  // A subquery in an expression keeps its select list, WHERE and TRACE to
  // itself; the enclosing query's tables come back into scope. The
  // statement's own query leaves its FROM in scope for what follows it
  // (ORDER BY).
  Lorvask::QueryScope saved;
  if (!l.query_scopes.empty()) {
    saved = l.query_scopes.back();
    l.query_scopes.pop_back();
  }
  if (!l.query_scopes.empty()) {
    restore(l, K::QUERY_PROPERTIES_SUBQUERY, saved.subquery);
    restore(l, K::NAMESPACE_FROM, saved.namespace_from);
  } else {
    l.drop(K::QUERY_PROPERTIES_SUBQUERY);
  }
}

void exit_query_no_with(Lorvask &l, const Value &node) {
  const WalkNode &n = node_ref(node);
  auto &state = l.state();
  ValueMap record;
  if (Value ol = first_child(n, "offsetLimit()"); !ol.is_null()) {
    if (Value limit = first_child(node_ref(ol), "limit"); !limit.is_null())
      record.set("limit", Value(state.get_hash_and_log(limit, "IntegerLiteral")));
    if (Value offset = first_child(node_ref(ol), "offset"); !offset.is_null())
      record.set("offset", Value(state.get_hash_and_log(offset, "IntegerLiteral")));
  }
  // Most queries have no ORDER BY: the test spares making an empty list.
  const ValueList items = n.hasattr("sortItem()") ? n.children_at("sortItem()") : ValueList{};
  if (!items.empty()) {
    ValueList order_by, asc_desc, nulls;
    for (const auto &s : items) order_by.push_back(Value(l.get_hash(first_child(node_ref(s), "expression()"))));
    for (const auto &s : items)
      asc_desc.push_back(Value(state.get_hash_and_log(first_child(node_ref(s), "ordering"), "KeywordLiteral", true)));
    for (const auto &s : items)
      nulls.push_back(Value(state.get_hash_and_log(first_child(node_ref(s), "nullOrdering"), "KeywordLiteral", true)));
    record.set("order_by", Value::list(std::move(order_by)));
    record.set("order_by_asc_desc", Value::list(std::move(asc_desc)));
    record.set("order_by_nulls", Value::list(std::move(nulls)));
  }
  // "(query ORDER BY ... LIMIT ...)" as a whole query: the parenthesised
  // query's ordering stands when the outer one adds none of its own.
  // A statement starts with no ordering stored, so the tree is read only
  // when an inner query left one.
  if (record.empty() && !l.peek(K::QUERY_PROPERTIES_QNW).is_null()) {
    Value term = first_child(n, "queryTerm()");
    Value primary = term.is_null() ? Value() : first_child(node_ref(term), "queryPrimary()");
    if (!primary.is_null() && node_ref(primary).class_key() == "Subquery") return;
  }
  if (record.empty()) {
    if (l.no_ordering.is_null()) l.no_ordering = Value::map();
    l.set(K::QUERY_PROPERTIES_QNW, l.no_ordering);
  } else {
    l.set(K::QUERY_PROPERTIES_QNW, Value(std::move(record)));
  }
}

void enter_named_query(Lorvask &l, const Value &node) {
  const WalkNode &n = node_ref(node);
  const Value name = l.text_or_null(first_child(n, "name"));
  l.set(K::NAMED_QUERY_DETAILS, name);
  // Column aliases are named within the query: "Q.X" (unqualified under a
  // name starting with "_").
  const std::optional<std::string> prefix = name.is_string() ? std::optional(name.as_string()) : std::nullopt;
  ValueList features;
  if (Value aliases = first_child(n, "columnAliases()"); !aliases.is_null()) {
    for (const auto &f : node_ref(aliases).children_at("features")) {
      l.checked_feature_name(f, l.text(f));
      features.push_back(Value(l.get_feature_full_name(f, prefix).value_or("")));
    }
  }
  l.set(K::NAMED_QUERY_DETAILS_PLUS, Value::map({{"name", name}, {"features", Value::list(std::move(features))}}));
}

void exit_named_query(Lorvask &l, const Value &) {
  l.drop(K::NAMED_QUERY_DETAILS);
  l.drop(K::NAMED_QUERY_DETAILS_PLUS);
}

void enter_for_clause(Lorvask &l, const Value &) {
  // The enclosing block's name comes back at the end of the clause.
  l.for_clause_saved_names.push_back(l.get(K::NAMED_QUERY_DETAILS));
  l.set(K::NAMED_QUERY_DETAILS, Value("__FOR__"));
}

void exit_for_clause(Lorvask &l, const Value &node) {
  ValueMap props = current_properties(l);
  props.set("for_cross", Value(node_ref(node).hasattr("CROSS()")));
  l.set(K::QUERY_PROPERTIES_QS, Value::map(std::move(props)));
  Value saved;
  if (!l.for_clause_saved_names.empty()) {
    saved = l.for_clause_saved_names.back();
    l.for_clause_saved_names.pop_back();
  }
  restore(l, K::NAMED_QUERY_DETAILS, saved);
}

void exit_const_definition(Lorvask &l, const Value &node) {
  const WalkNode &n = node_ref(node);
  const std::string name = l.text(first_child(n, "name"));
  const Value value = Value(l.state().display_feature(first_child(n, "value")).value_or(""));
  const std::string name_key = l.state().get_hash_and_log(Value(name), "CustomStringLiteral");
  l._register_feature(node, "CONST_DEFINITION", Value::list({Value(name_key), value}),
                     Lorvask::special_form(StylisticFormEnum::SPECIAL));
}

void enter_transform_query(Lorvask &l, const Value &node) {
  if (calls::is_transform_query(l, node)) l.enter_unrecorded_region("transform_cua");
}

void exit_transform_query(Lorvask &l, const Value &node) {
  if (calls::is_transform_query(l, node)) l.exit_unrecorded_region();
}

}  // namespace

void register_tables_and_aliases(Lorvask &l, const Value &node) {
  // Most queries read no table: they take the walk's one map of empty
  // lists, whose lists are only saved and restored with the scope or read.
  const WalkNode &n = node_ref(node);
  if (!n.hasattr("relation()")) {
    const Value &tableless = l.state().tableless_subquery();
    l.set(K::NAMESPACE_FROM, *tableless.as_map().find("namespace_from"));
    l.set(K::QUERY_PROPERTIES_SUBQUERY, tableless);
    return;
  }
  ValueList tables, aliases, pairs;
  for (const auto &rel : n.children_at("relation()")) {
    Value aliased = first_child(node_ref(rel), "aliasedRelation()");
    Value table, alias;
    if (aliased.is_null()) {
      table = Value(l.text(rel));
    } else {
      table = Value(l.text(first_child(node_ref(aliased), "table")));
      Value alias_node = first_child(node_ref(aliased), "alias");
      alias = l.text_or_null(alias_node);
      if (alias.is_string() && !alias.as_string().starts_with("_")) {
        l.raise_user_exception(alias_node, codes::kInvalidAlias,
                               "Alias name '" + alias.as_string() + "' is not valid: it must start with underscore.");
      }
    }
    tables.push_back(table);
    aliases.push_back(alias);
    pairs.push_back(Value::map({{"namespace", table}, {"alias", alias}}));
  }
  Value pair_list = Value::list(std::move(pairs));
  l.set(K::NAMESPACE_FROM, pair_list);
  static const ValueMap shape{{"tables", Value()}, {"aliases", Value()}, {"namespace_from", Value()}};
  Value subquery = map_of_shape(shape);
  const auto properties = subquery.as_map().begin();
  properties[0].second = Value::list(std::move(tables));
  properties[1].second = Value::list(std::move(aliases));
  properties[2].second = std::move(pair_list);
  l.set(K::QUERY_PROPERTIES_SUBQUERY, std::move(subquery));
}

// The body of a named query of feature definitions opens a scope for the
// queries nested in it, and leaves its own tables in place at its end.
void enter_query_feature_definition_specification(Lorvask &l, const Value &node) {
  l.query_scopes.push_back({l.get(K::QUERY_PROPERTIES_SUBQUERY), l.get(K::NAMESPACE_FROM)});
  register_tables_and_aliases(l, node);
}

void exit_query_feature_definition_specification(Lorvask &l, const Value &) {
  if (!l.query_scopes.empty()) l.query_scopes.pop_back();
}

void enter_with_feature_definition(Lorvask &l, const Value &) { l.set(K::NAMED_QUERY_DETAILS, Value("_")); }

void exit_with_feature_definition(Lorvask &l, const Value &) {
  l.drop(K::NAMED_QUERY_DETAILS);
  l.drop(K::NESTED_QUERY_NAME);
}

}  // namespace tarnwick::parser::lorvask

namespace tarnwick::parser {

// The listener core opens and closes the query clause of each of these
// constructs around their handlers (lorvask.cpp).
void register_query_handlers(HandlerTable &t) {
  using namespace lorvask;  // NOLINT
  t.on_enter("QuerySpecification", enter_query_specification);
  t.on_exit("QuerySpecification", exit_query_specification);
  t.on_enter("QueryFeatureDefinitionSpecification", enter_query_feature_definition_specification);
  t.on_exit("QueryFeatureDefinitionSpecification", exit_query_feature_definition_specification);
  t.on_exit("QueryNoWith", exit_query_no_with);
  t.on_enter("NamedQuery", enter_named_query);
  t.on_exit("NamedQuery", exit_named_query);
  t.on_enter("WithFeatureDefinition", enter_with_feature_definition);
  t.on_exit("WithFeatureDefinition", exit_with_feature_definition);
  t.on_exit("ConstDefinition", exit_const_definition);
  t.on_enter("ForClause", enter_for_clause);
  t.on_exit("ForClause", exit_for_clause);
  for (const char *query : {"SelectQuery", "SelectQueryFeatureDefinition"}) {
    t.on_enter(query, enter_transform_query);
    t.on_exit(query, exit_transform_query);
  }
}

}  // namespace tarnwick::parser
