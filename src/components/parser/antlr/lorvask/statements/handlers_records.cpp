// Statements that become one record without defining features: START
// TRANSACTION, COMMIT, the query statement (SELECT action), USE, SHOW CREATE
// FEATURES, DESCRIBE, FORMAT, EXPLAIN, DROP FEATURES, ALTER FEATURES and
// SHOW.
#include <charconv>
#include <memory>
#include <mutex>
#include <vector>

#include "components/parser/antlr/lorvask/statements/statement_handlers.h"
#include "components/parser/antlr/lorvask/locations.h"
#include "shared/enum_base.h"

namespace tarnwick::parser::lorvask {

namespace {

using shared::CorvexActionType;
using shared::ValueList;
using shared::ValueMap;

ValueList texts_of(Lorvask &l, const std::vector<Value> &nodes) {
  ValueList out;
  for (const auto &n : nodes) out.push_back(Value(l.text(n)));
  return out;
}

// Decimal digits of any length as a number: an integer, or beyond 64 bits
// a big integer of the same digits (leading zeros dropped).
Value integer_of(Lorvask &l, const Value &token) {
  const std::string digits = l.text(token);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec == std::errc() && p == digits.data() + digits.size()) return Value(v);
  const size_t first = digits.find_first_not_of('0');
  return Value(shared::BigInt{first == std::string::npos ? "0" : digits.substr(first)});
}

// The scope a SELECT statement was recorded with (its USE namespace and
// query properties, each possibly null), one row per statement. A
// statement's two properties maps are filled from its row when first read:
// until then each holds this source alone, not its entries, and a long
// request's records stay small while the rest of its text is walked. A
// query without ORDER BY, LIMIT or OFFSET (most of them) has an empty
// ordering: the row keeps none until one of its maps is filled.
class StatementScopes final : public PropertiesSource {
 public:
  struct Row {
    Value ns, qs;
    mutable Value qnw;  // null until first filled when empty_qnw (see empty_ordering)
    bool empty_qnw = false;  // the ordering is empty
  };
  std::vector<Row> rows;

  void fill(uint32_t index, std::vector<ValueMap::Entry> &out) const override { put(index, out, true); }
  // A scan leaves an empty ordering unmade.
  void read(uint32_t index, std::vector<ValueMap::Entry> &out) const override { put(index, out, false); }

  const Value *entry(uint32_t index, std::string_view key) const override {
    const Row &row = rows[index >> 1];
    if ((index & 1) != 0) {
      if (key == "mode_overwrite") return &overwrite_mode();
      if (key == "mode_temporary") return &temporary_mode();
    }
    if (key == "query_properties_qnw" && row.empty_qnw) return &shared_empty_ordering();
    const Value *v = key == "namespace_used"         ? &row.ns
                     : key == "query_properties_qs"  ? &row.qs
                     : key == "query_properties_qnw" ? &row.qnw
                                                     : nullptr;
    return v != nullptr && !v->is_null() ? v : nullptr;
  }

 private:
  // Map `index` reads row `index / 2`; an odd index is the CREATE_FEATURES
  // record's map, which starts with the two modes. `kept`: for the map to
  // hold.
  void put(uint32_t index, std::vector<ValueMap::Entry> &out, bool kept) const {
    const Row &row = rows[index >> 1];
    out.clear();
    out.reserve(((index & 1) != 0 ? 2 : 0) + size_t{!row.ns.is_null()} + size_t{!row.qs.is_null()} +
                size_t{row.empty_qnw || !row.qnw.is_null()});
    if ((index & 1) != 0) {
      out.emplace_back("mode_overwrite", overwrite_mode());
      out.emplace_back("mode_temporary", temporary_mode());
    }
    if (!row.ns.is_null()) out.emplace_back("namespace_used", row.ns);
    if (!row.qs.is_null()) out.emplace_back("query_properties_qs", row.qs);
    if (row.empty_qnw) {
      out.emplace_back("query_properties_qnw", kept ? empty_ordering(row) : shared_empty_ordering());
    } else if (!row.qnw.is_null()) {
      out.emplace_back("query_properties_qnw", row.qnw);
    }
  }

  // The row's empty ordering, made by the first fill: the statement's
  // other map then shares it, as it shares the other values. Readers of a
  // map may fill it on any thread.
  Value empty_ordering(const Row &row) const {
    std::lock_guard<std::mutex> lock(ordering_lock_);
    if (row.qnw.is_null()) row.qnw = Value(std::make_shared<ValueMap>());
    return row.qnw;
  }

  static const Value &overwrite_mode() {
    static const Value mode("OR_REPLACE");
    return mode;
  }
  static const Value &temporary_mode() {
    static const Value mode("TEMPORARY");
    return mode;
  }
  // An empty ordering as the readers that only look into it see it
  // (entry, read): one empty map that every row shares.
  static const Value &shared_empty_ordering() {
    static const Value empty = Value::map();
    return empty;
  }

  mutable std::mutex ordering_lock_;
};

// The walk's source of statement scopes, made on its first SELECT and held
// by the listener and by every map made from it.
StatementScopes &statement_scopes(Lorvask &l) {
  if (!l.statement_scopes) {
    auto *scopes = new StatementScopes;
    scopes->hold();
    l.statement_scopes.reset(scopes, [](const shared::ValueMapSource *s) { s->let_go(); });
  }
  return static_cast<StatementScopes &>(*l.statement_scopes);
}

Value deferred_map(const StatementScopes &scopes, uint32_t index) {
  return Value(ValueMap::deferred(scopes, index));
}

// A query statement's two records, each made from the shape of its keys
// with "query_num" last (stamped in place when the action list takes the
// record).
Value create_features_record(Value properties, Value features) {
  static const ValueMap shape{{"action_type", shared::enum_value(CorvexActionType::CREATE_FEATURES)},
                              {"properties", Value()},
                              {"features", Value()},
                              {"query_num", Value()}};
  Value record = map_of_shape(shape);
  const auto entries = record.as_map().begin();
  entries[1].second = std::move(properties);
  entries[2].second = std::move(features);
  return record;
}

Value select_features_record(Value features, Value properties) {
  static const ValueMap shape{{"action_type", shared::enum_value(CorvexActionType::SELECT_FEATURES)},
                              {"features", Value()},
                              {"properties", Value()},
                              {"sub_action_type", shared::enum_value(CorvexActionType::RUN_ANALYTICS)},
                              {"query_num", Value()}};
  Value record = map_of_shape(shape);
  const auto entries = record.as_map().begin();
  entries[1].second = std::move(features);
  entries[2].second = std::move(properties);
  return record;
}

// The records are kept until the request ends, so each map is given room
// for exactly the entries it gets, and is filled where it stays. The store
// is read in place: nothing here writes to it.
void exit_select(Lorvask &l, const Value &) {
  Value features = l.create_features();
  StatementScopes &scopes = statement_scopes(l);
  const auto row = static_cast<uint32_t>(scopes.rows.size());
  const Value &qnw = l.peek(K::QUERY_PROPERTIES_QNW);
  const bool empty_qnw = qnw.is_map() && qnw.as_map().empty();
  scopes.rows.push_back(
      {l.peek(K::NAMESPACE_USE), l.peek(K::QUERY_PROPERTIES_QS), empty_qnw ? Value() : qnw, empty_qnw});
  if (!features.as_list().empty())
    l.append_action(create_features_record(deferred_map(scopes, (row << 1) | 1), std::move(features)));
  // The selected entries in store order, read in place.
  ValueList selected;
  size_t count = 0;
  l.state().for_each_node(K::SELECT_FEATURE, [&](const auto &, uint32_t, const Value *values) {
    count += values->is_list() ? values->as_list().size() : 1;
  });
  selected.reserve(count);
  l.state().for_each_node(K::SELECT_FEATURE, [&](const auto &, uint32_t, const Value *values) {
    if (values->is_list()) {
      for (const Value &v : values->as_list()) selected.push_back(v);
    } else {
      selected.push_back(*values);
    }
  });
  l.append_action(select_features_record(Value::list(std::move(selected)), deferred_map(scopes, row << 1)));
}

bool before(const WalkNode &a, const WalkNode &b) {
  auto pa = a.start_position() ? a.start_position() : a.symbol_position();
  auto pb = b.start_position() ? b.start_position() : b.symbol_position();
  if (!pa || !pb) return false;
  return pa->line < pb->line || (pa->line == pb->line && pa->column < pb->column);
}

void exit_use(Lorvask &l, const Value &node) {
  const WalkNode &n = node_ref(node);
  const auto namespaces = n.children_at("namespace_used");
  const auto aliases = n.children_at("alias");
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
  l.append_action(Value::map({{"action_type", shared::enum_value(CorvexActionType::USE_GLOBAL_PROPERTIES)},
                              {"properties", Value::map(std::move(props))}}));
}

Value option(const Value &options, const char *key) {
  const Value *v = options.as_map().find(key);
  return v ? *v : Value();
}

void exit_show_create(Lorvask &l, const Value &node) {
  const Value options = extract_explain_options(l, node_ref(node));
  l.append_action(Value::map({{"action_type", shared::enum_value(CorvexActionType::SHOW_CREATE_FEATURES)},
                              {"features", Value::list(texts_of(l, node_ref(node).children_at("features")))},
                              {"language", option(options, "LANGUAGE")}}));
}

void exit_describe(Lorvask &l, const Value &node) {
  const Value options = extract_explain_options(l, node_ref(node));
  l.append_action(Value::map({{"action_type", shared::enum_value(CorvexActionType::DESCRIBE)},
                              {"format", option(options, "FORMAT")},
                              {"entities", Value::list(texts_of(l, node_ref(node).children_at("featureIdentifier()")))}}));
}

Value extract_format_options(Lorvask &l, const WalkNode &node) {
  ValueMap options;
  Value block = first_child(node, "formatOptionBlock()");
  if (block.is_null()) return Value::map(std::move(options));
  for (const auto &opt : node_ref(block).children_at("formatOption()")) {
    const WalkNode &o = node_ref(opt);
    if (o.hasattr("FIX()")) {
      options.set("FIX", Value(true));
    } else if (o.hasattr("ESCAPED()")) {
      options.set("ESCAPED", Value(true));
    } else if (o.hasattr("WIDTH()")) {
      options.set("WIDTH", integer_of(l, first_child(o, "value")));
    }
  }
  return Value::map(std::move(options));
}

void exit_format(Lorvask &l, const Value &node) {
  l.append_action(Value::map({{"action_type", shared::enum_value(CorvexActionType::FORMAT)},
                              {"format_options", extract_format_options(l, node_ref(node))}}));
}

void exit_explain(Lorvask &l, const Value &node) {
  const Value options = extract_explain_options(l, node_ref(node));
  l.append_action(Value::map(
      {{"action_type", shared::enum_value(CorvexActionType::EXPLAIN)}, {"format", option(options, "FORMAT")}}));
}

// IF EXISTS / IF POSSIBLE of a feature list.
std::pair<bool, bool> if_options(const WalkNode &show_spec) {
  Value opts = first_child(show_spec, "if_options()");
  if (opts.is_null()) return {false, false};
  return {node_ref(opts).hasattr("if_exists_token()"), node_ref(opts).hasattr("if_possible_token()")};
}

Value features_expression(const WalkNode &show_spec) { return Value("*(" + show_spec.source_text() + ")"); }

void exit_drop_features(Lorvask &l, const Value &node) {
  Value show_spec = first_child(node_ref(node), "queryShowSpecification()");
  if (show_spec.is_null()) l.raise_user_exception(node, codes::kDropSpecEmpty, codes::kDropSpecEmptyMessage);
  auto [if_exists, if_possible] = if_options(node_ref(show_spec));
  l.append_action(Value::map({{"action_type", shared::enum_value(CorvexActionType::DROP_FEATURES)},
                              {"features_expression", features_expression(node_ref(show_spec))},
                              {"if_exists", Value(if_exists)},
                              {"if_possible", Value(if_possible)}}));
}

Value extract_position(Lorvask &l, const WalkNode &p) {
  if (p.hasattr("HIDE()")) return Value::list({Value("HIDE")});
  if (p.hasattr("FIRST()")) return Value::list({Value("FIRST")});
  if (p.hasattr("LAST()")) return Value::list({Value("LAST")});
  if (p.hasattr("AFTER()")) return Value::list({Value("AFTER"), Value(l.text(first_child(p, "featureIdentifier()")))});
  if (p.hasattr("BEFORE()")) return Value::list({Value("BEFORE"), Value(l.text(first_child(p, "featureIdentifier()")))});
  if (p.hasattr("position")) return Value::list({Value("ABSOLUTE"), Value(l.text(first_child(p, "position")))});
  return Value();
}

void exit_alter_features(Lorvask &l, const Value &node) {
  const WalkNode &n = node_ref(node);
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
  std::vector<Value> props = assignments.is_null() ? std::vector<Value>{} : node_ref(assignments).children_at("property_()");
  for (const auto &p : props) {
    const WalkNode &pn = node_ref(p);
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
  l.append_action(Value::map({{"action_type", shared::enum_value(CorvexActionType::ALTER_FEATURES)},
                              {"feature", Value()},
                              {"if_exists", Value(if_exists)},
                              {"if_possible", Value(if_possible)},
                              {"alterations", Value::map(std::move(alterations))},
                              {"positions", Value::list(std::move(positions))},
                              {"features_expression", features_expression(node_ref(show_spec))}}));
}

Value int_or_null(Lorvask &l, const Value &token) {
  return token.is_null() ? Value() : integer_of(l, token);
}

void exit_show_entities(Lorvask &l, const Value &node) {
  Value spec_v = first_child(node_ref(node), "queryShowSpecification()");
  const WalkNode &show_spec = node_ref(spec_v);
  const auto names = show_spec.children_at("names");
  Value order_by;
  if (show_spec.hasattr("sortItem()")) {
    ValueList items;
    for (const auto &s : show_spec.children_at("sortItem()")) {
      const WalkNode &si = node_ref(s);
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
  l.append_action(Value::map({{"action_type", shared::enum_value(CorvexActionType::SHOW_ENTITIES)},
                              {"entity", Value(l.text(first_child(show_spec, "entity")))},
                              {"names", names.empty() ? Value() : Value::list(texts_of(l, names))},
                              {"options", extract_explain_options(l, show_spec)},
                              {"option_my", Value(show_spec.hasattr("MY()"))},
                              {"option_recent", Value(show_spec.hasattr("RECENT()"))},
                              {"option_all", Value(show_spec.hasattr("ALL()"))},
                              {"in_", l.text_or_null(first_child(show_spec, "in"))},
                              {"in_level", l.text_or_null(first_child(show_spec, "level"))},
                              {"pattern", l.text_or_null(first_child(show_spec, "pattern"))},
                              {"where", where.is_null() ? Value() : Value(node_ref(where).source_text())},
                              {"order_by", order_by},
                              {"limit", limit},
                              {"offset", offset},
                              {"from_", Value()}}));
}

void exit_start_transaction(Lorvask &l, const Value &) {
  l.append_action(Value::map({{"action_type", shared::enum_value(CorvexActionType::START_TRANSACTION)}}));
}

void exit_commit_transaction(Lorvask &l, const Value &) {
  l.append_action(Value::map({{"action_type", shared::enum_value(CorvexActionType::COMMIT_TRANSACTION)}}));
}

void exit_drop_feature_single(Lorvask &l, const Value &node) {
  l.raise_user_exception(node, codes::kDropSingle, codes::kDropSingleMessage);
}

void exit_alter_feature_single(Lorvask &l, const Value &node) {
  l.raise_user_exception(node, codes::kAlterSingle, codes::kAlterSingleMessage);
}

}  // namespace

Value extract_explain_options(Lorvask &l, const WalkNode &node) {
  ValueMap options;
  Value block = first_child(node, "explainOptionBlock()");
  if (block.is_null()) return Value::map(std::move(options));
  for (const auto &opt : node_ref(block).children_at("explainOption()")) {
    const WalkNode &o = node_ref(opt);
    if (o.hasattr("FORMAT()")) options.set("FORMAT", Value(l.text(first_child(o, "value"))));
    if (o.hasattr("LANGUAGE()")) options.set("LANGUAGE", Value(l.text(first_child(o, "value"))));
    // COLUMNS (...), INCLUDE (...), EXCLUDE (...): (column, alias or null)
    // pairs, the column as written.
    if (Value function = first_child(o, "function"); !function.is_null()) {
      ValueList pairs;
      for (const auto &item : o.children_at("incl")) {
        const WalkNode &i = node_ref(item);
        const Value expr = first_child(i, "expr");
        const Value alias = first_child(i, "asname");
        pairs.push_back(Value::list({Value(expr.is_null() ? std::string() : node_ref(expr).source_text()),
                                     alias.is_null() ? Value() : Value(l.text(alias))}));
      }
      options.set(l.text(function), Value::list(std::move(pairs)));
    }
  }
  return Value::map(std::move(options));
}

}  // namespace tarnwick::parser::lorvask

namespace tarnwick::parser {

void register_statement_record_handlers(HandlerTable &t) {
  using namespace lorvask;  // NOLINT
  t.on_exit("StartTransaction", exit_start_transaction);
  t.on_exit("CommitTransaction", exit_commit_transaction);
  t.on_exit("Select", exit_select);
  t.on_exit("UseNamespaceAsAlias", exit_use);
  t.on_exit("ShowCreateFeatures", exit_show_create);
  t.on_exit("DescribeFeatures", exit_describe);
  t.on_exit("FormatStatement", exit_format);
  t.on_exit("FormatMultiStatements", exit_format);
  t.on_exit("ExplainStatement", exit_explain);
  t.on_exit("ExplainMultiStatements", exit_explain);
  t.on_exit("DropFeaturesStatement", exit_drop_features);
  t.on_exit("AlterFeaturesStatement", exit_alter_features);
  t.on_exit("DropFeatureStatement", exit_drop_feature_single);
  t.on_exit("AlterFeatureStatement", exit_alter_feature_single);
  t.on_exit("ShowEntities", exit_show_entities);
}

}  // namespace tarnwick::parser
