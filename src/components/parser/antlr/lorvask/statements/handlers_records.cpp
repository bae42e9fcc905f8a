// Statements that become one record without defining features: START
// TRANSACTION, COMMIT, the query statement (SELECT action), USE, SHOW CREATE
// FEATURES, DESCRIBE, FORMAT, EXPLAIN, DROP FEATURES, ALTER FEATURES and
// SHOW.
#include <charconv>

#include "components/parser/antlr/lorvask/statements/handler_table.h"
#include "components/parser/antlr/lorvask/statements/statement_errors.h"
#include "shared/enum_base.h"

namespace tarnwick::parser::lorvask {

namespace {

using shared::CorvexActionType;
using shared::ValueList;
using shared::ValueMap;

Value action_member(CorvexActionType t) { return shared::enum_value(t); }

const StatementNode &node_ref(const Value &v) { return *as_node(v); }

ValueList texts_of(StatementListener &l, const std::vector<Value> &nodes) {
  ValueList out;
  for (const auto &n : nodes) out.push_back(Value(l.text(n)));
  return out;
}

// Decimal digits of any length; beyond int64 the located user error.
int64_t integer_of(StatementListener &l, const Value &token) {
  const std::string digits = l.text(token);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || p != digits.data() + digits.size()) {
    l.raise_user_exception(token, codes::kIntegerOutOfRange, "The number " + digits + " is too large");
  }
  return v;
}

void merge_if_set(ValueMap &m, const char *key, const Value &v) {
  if (!v.is_null()) m.set(key, v);
}

void exit_select(StatementListener &l, const Value &) {
  Value features = l.create_features();
  const Value ns = l.get(K::NAMESPACE_USE);
  const Value qs = l.get(K::QUERY_PROPERTIES_QS);
  const Value qnw = l.get(K::QUERY_PROPERTIES_QNW);
  if (!features.as_list().empty()) {
    ValueMap props{{"mode_overwrite", Value("OR_REPLACE")}, {"mode_temporary", Value("TEMPORARY")}};
    merge_if_set(props, "namespace_used", ns);
    merge_if_set(props, "query_properties_qs", qs);
    merge_if_set(props, "query_properties_qnw", qnw);
    ValueMap rec{{"action_type", action_member(CorvexActionType::CREATE_FEATURES)},
                 {"properties", Value::map(std::move(props))},
                 {"features", features}};
    l.append_action(Value::map(std::move(rec)));
  }
  ValueList selected;
  for (auto &[h, v] : l.dict_to_list(K::SELECT_FEATURE)) selected.push_back(v);
  ValueMap props;
  merge_if_set(props, "namespace_used", ns);
  merge_if_set(props, "query_properties_qs", qs);
  merge_if_set(props, "query_properties_qnw", qnw);
  ValueMap rec{{"action_type", action_member(CorvexActionType::SELECT_FEATURES)},
               {"features", Value::list(std::move(selected))},
               {"properties", Value::map(std::move(props))},
               {"sub_action_type", action_member(CorvexActionType::RUN_ANALYTICS)}};
  l.append_action(Value::map(std::move(rec)));
}

bool before(const StatementNode &a, const StatementNode &b) {
  auto pa = a.start_position() ? a.start_position() : a.symbol_position();
  auto pb = b.start_position() ? b.start_position() : b.symbol_position();
  if (!pa || !pb) return false;
  return pa->line < pb->line || (pa->line == pb->line && pa->column < pb->column);
}

void exit_use(StatementListener &l, const Value &node) {
  const StatementNode &n = node_ref(node);
  const auto namespaces = n.children("namespace_used");
  const auto aliases = n.children("alias");
  std::vector<Value> alias_of(namespaces.size());
  // An alias belongs to the last namespace written before it.
  for (const auto &a : aliases) {
    for (size_t i = namespaces.size(); i-- > 0;) {
      if (before(node_ref(namespaces[i]), node_ref(a))) {
        alias_of[i] = a;
        break;
      }
    }
  }
  ValueList multiple;
  for (size_t i = 0; i < namespaces.size(); ++i) {
    multiple.push_back(Value::map({{"namespace", Value(l.text(namespaces[i]))},
                                   {"alias", l.text_or_null(alias_of[i])}}));
  }
  const Value first = namespaces.empty() ? Value() : Value(l.text(namespaces.front()));
  // The store and the record name the same namespace; every namespace of
  // the statement travels in "namespace_used_multiple".
  l.set(K::NAMESPACE_USE, first);
  ValueMap props{{"namespace_used_multiple", Value::list(std::move(multiple))}, {"namespace_used", first}};
  l.append_action(Value::map({{"action_type", action_member(CorvexActionType::USE_GLOBAL_PROPERTIES)},
                              {"properties", Value::map(std::move(props))}}));
}

Value option(const Value &options, const char *key) {
  const Value *v = options.as_map().find(key);
  return v ? *v : Value();
}

void exit_show_create(StatementListener &l, const Value &node) {
  const Value options = extract_explain_options(l, node_ref(node));
  l.append_action(Value::map({{"action_type", action_member(CorvexActionType::SHOW_CREATE_FEATURES)},
                              {"features", Value::list(texts_of(l, node_ref(node).children("features")))},
                              {"language", option(options, "LANGUAGE")}}));
}

void exit_describe(StatementListener &l, const Value &node) {
  const Value options = extract_explain_options(l, node_ref(node));
  l.append_action(Value::map({{"action_type", action_member(CorvexActionType::DESCRIBE)},
                              {"format", option(options, "FORMAT")},
                              {"entities", Value::list(texts_of(l, node_ref(node).children("featureIdentifier()")))}}));
}

Value extract_format_options(StatementListener &l, const StatementNode &node) {
  ValueMap options;
  Value block = first_child(node, "formatOptionBlock()");
  if (block.is_null()) return Value::map(std::move(options));
  for (const auto &opt : node_ref(block).children("formatOption()")) {
    const StatementNode &o = node_ref(opt);
    if (o.has("FIX()")) {
      options.set("FIX", Value(true));
    } else if (o.has("ESCAPED()")) {
      options.set("ESCAPED", Value(true));
    } else if (o.has("WIDTH()")) {
      options.set("WIDTH", Value(integer_of(l, first_child(o, "value"))));
    }
  }
  return Value::map(std::move(options));
}

void exit_format(StatementListener &l, const Value &node) {
  l.append_action(Value::map({{"action_type", action_member(CorvexActionType::FORMAT)},
                              {"format_options", extract_format_options(l, node_ref(node))}}));
}

void exit_explain(StatementListener &l, const Value &node) {
  const Value options = extract_explain_options(l, node_ref(node));
  l.append_action(Value::map(
      {{"action_type", action_member(CorvexActionType::EXPLAIN)}, {"format", option(options, "FORMAT")}}));
}

// IF EXISTS / IF POSSIBLE of a feature list.
std::pair<bool, bool> if_options(const StatementNode &show_spec) {
  Value opts = first_child(show_spec, "if_options()");
  if (opts.is_null()) return {false, false};
  return {node_ref(opts).has("if_exists_token()"), node_ref(opts).has("if_possible_token()")};
}

Value features_expression(const StatementNode &show_spec) { return Value("*(" + show_spec.source_text() + ")"); }

void exit_drop_features(StatementListener &l, const Value &node) {
  Value show_spec = first_child(node_ref(node), "queryShowSpecification()");
  if (show_spec.is_null()) l.raise_user_exception(node, codes::kDropSpecEmpty, codes::kDropSpecEmptyMessage);
  auto [if_exists, if_possible] = if_options(node_ref(show_spec));
  l.append_action(Value::map({{"action_type", action_member(CorvexActionType::DROP_FEATURES)},
                              {"features_expression", features_expression(node_ref(show_spec))},
                              {"if_exists", Value(if_exists)},
                              {"if_possible", Value(if_possible)}}));
}

Value extract_position(StatementListener &l, const StatementNode &p) {
  if (p.has("HIDE()")) return Value::list({Value("HIDE")});
  if (p.has("FIRST()")) return Value::list({Value("FIRST")});
  if (p.has("LAST()")) return Value::list({Value("LAST")});
  if (p.has("AFTER()")) return Value::list({Value("AFTER"), Value(l.text(first_child(p, "featureIdentifier()")))});
  if (p.has("BEFORE()")) return Value::list({Value("BEFORE"), Value(l.text(first_child(p, "featureIdentifier()")))});
  if (p.has("position")) return Value::list({Value("ABSOLUTE"), Value(l.text(first_child(p, "position")))});
  return Value();
}

void exit_alter_features(StatementListener &l, const Value &node) {
  const StatementNode &n = node_ref(node);
  Value show_spec = first_child(n, "queryShowSpecification()");
  if (show_spec.is_null()) l.raise_user_exception(node, codes::kAlterSpecEmpty, codes::kAlterSpecEmptyMessage);
  // Feature definitions apply assignments as SET; ADD and REMOVE would run
  // as SET, so they are refused rather than carried out wrongly.
  Value verb = first_child(n, "action");
  if (!verb.is_null() && l.text(verb) != "SET") {
    l.raise_user_exception(verb, codes::kAlterVerb,
                           "ALTER FEATURES ... " + l.text(verb) + " is not supported: use SET");
  }
  ValueMap alterations;
  ValueList positions;
  Value assignments = first_child(n, "propertyAssignments()");
  std::vector<Value> props = assignments.is_null() ? std::vector<Value>{} : node_ref(assignments).children("property_()");
  for (const auto &p : props) {
    const StatementNode &pn = node_ref(p);
    Value ident = first_child(pn, "identifier()"), value = first_child(pn, "propertyValue()");
    if (ident.is_null() || value.is_null()) continue;
    std::string v = l.text(value);
    alterations.set(l.text(ident), Value(std::move(v)));
  }
  for (const auto &p : props) {
    Value pos = extract_position(l, node_ref(p));
    if (!pos.is_null()) positions.push_back(pos);
  }
  auto [if_exists, if_possible] = if_options(node_ref(show_spec));
  l.append_action(Value::map({{"action_type", action_member(CorvexActionType::ALTER_FEATURES)},
                              {"feature", Value()},
                              {"if_exists", Value(if_exists)},
                              {"if_possible", Value(if_possible)},
                              {"alterations", Value::map(std::move(alterations))},
                              {"positions", Value::list(std::move(positions))},
                              {"features_expression", features_expression(node_ref(show_spec))}}));
}

Value int_or_null(StatementListener &l, const Value &token) {
  return token.is_null() ? Value() : Value(integer_of(l, token));
}

void exit_show_entities(StatementListener &l, const Value &node) {
  Value spec_v = first_child(node_ref(node), "queryShowSpecification()");
  const StatementNode &show_spec = node_ref(spec_v);
  const auto names = show_spec.children("names");
  Value order_by;
  if (show_spec.has("sortItem()")) {
    ValueList items;
    for (const auto &s : show_spec.children("sortItem()")) {
      const StatementNode &si = node_ref(s);
      items.push_back(Value::map({{"column", Value(l.text(first_child(si, "expression()")))},
                                  {"order", l.text_or_null(first_child(si, "ordering"))},
                                  {"nulls", l.text_or_null(first_child(si, "nullOrdering"))}}));
    }
    order_by = Value::list(std::move(items));
  }
  Value limit, offset;
  if (Value ol = first_child(show_spec, "offsetLimit()"); !ol.is_null()) {
    limit = int_or_null(l, first_child(node_ref(ol), "limit"));
    offset = int_or_null(l, first_child(node_ref(ol), "offset"));
  }
  Value where = first_child(show_spec, "where");
  l.append_action(Value::map({{"action_type", action_member(CorvexActionType::SHOW_ENTITIES)},
                              {"entity", Value(l.text(first_child(show_spec, "entity")))},
                              {"names", names.empty() ? Value() : Value::list(texts_of(l, names))},
                              {"options", extract_explain_options(l, show_spec)},
                              {"option_my", Value(show_spec.has("MY()"))},
                              {"option_recent", Value(show_spec.has("RECENT()"))},
                              {"option_all", Value(show_spec.has("ALL()"))},
                              {"in_", l.text_or_null(first_child(show_spec, "in"))},
                              {"in_level", l.text_or_null(first_child(show_spec, "level"))},
                              {"pattern", l.text_or_null(first_child(show_spec, "pattern"))},
                              {"where", where.is_null() ? Value() : Value(node_ref(where).source_text())},
                              {"order_by", order_by},
                              {"limit", limit},
                              {"offset", offset},
                              {"from_", Value()}}));
}

void refuse(StatementListener &l, const Value &node, const char *code, const char *message) {
  l.raise_user_exception(node, code, message);
}

}  // namespace

Value extract_explain_options(StatementListener &l, const StatementNode &node) {
  ValueMap options;
  Value block = first_child(node, "explainOptionBlock()");
  if (block.is_null()) return Value::map(std::move(options));
  for (const auto &opt : node_ref(block).children("explainOption()")) {
    const StatementNode &o = node_ref(opt);
    if (o.has("FORMAT()")) options.set("FORMAT", Value(l.text(first_child(o, "value"))));
    if (o.has("LANGUAGE()")) options.set("LANGUAGE", Value(l.text(first_child(o, "value"))));
  }
  return Value::map(std::move(options));
}

void add_statement_record_handlers(HandlerTable &t) {
  t["StartTransaction"].exit = [](StatementListener &l, const Value &) {
    l.append_action(Value::map({{"action_type", action_member(CorvexActionType::START_TRANSACTION)}}));
  };
  t["CommitTransaction"].exit = [](StatementListener &l, const Value &) {
    l.append_action(Value::map({{"action_type", action_member(CorvexActionType::COMMIT_TRANSACTION)}}));
  };
  t["Select"].exit = exit_select;
  t["UseNamespaceAsAlias"].exit = exit_use;
  t["ShowCreateFeatures"].exit = exit_show_create;
  t["DescribeFeatures"].exit = exit_describe;
  t["FormatStatement"].exit = exit_format;
  t["FormatMultiStatements"].exit = exit_format;
  t["ExplainStatement"].exit = exit_explain;
  t["ExplainMultiStatements"].exit = exit_explain;
  t["DropFeaturesStatement"].exit = exit_drop_features;
  t["AlterFeaturesStatement"].exit = exit_alter_features;
  t["DropFeatureStatement"].exit = [](StatementListener &l, const Value &n) {
    refuse(l, n, codes::kDropSingle, codes::kDropSingleMessage);
  };
  t["AlterFeatureStatement"].exit = [](StatementListener &l, const Value &n) {
    refuse(l, n, codes::kAlterSingle, codes::kAlterSingleMessage);
  };
  t["ShowEntities"].exit = exit_show_entities;
}

}  // namespace tarnwick::parser::lorvask
