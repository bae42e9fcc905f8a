// The namespace step of feature extraction, statement by statement.
#include "components/translator/antlr/absolute_names.h"
#include "components/translator/antlr/collect.h"
#include "components/translator/antlr/literal_lists.h"
#include "components/translator/antlr/record_keys.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <unordered_map>

#include "components/translator/namespaces.h"
#include "shared/exceptions.h"
#include "shared/log_serialize.h"
#include "shared/output_data.h"
#include "shared/pyrepr.h"
#include "shared/temporal.h"
#include "template/methods.h"

namespace tarnwick::translator::antlr {

namespace {

using shared::ValueList;
using shared::ValueMap;

constexpr const char *kMultistatementId = "multi1";

const ValueMap &value_map(const Value &v) {
  if (!v.is_map()) throw shared::TypeError("feature value must be a dict, not " + shared::host_class_name(v));
  return v.as_map();
}

const Value &key_or_null(const ValueMap &m, std::string_view key) {
  static const Value null;
  const Value *v = m.find(key);
  return v ? *v : null;
}

std::string upper_text(const Value &v, const char *what) {
  const std::string *s = v.string_like();
  if (!s) throw shared::TypeError(std::string(what) + " must be str, not " + shared::host_class_name(v));
  return tmpl::py_upper(*s);
}

bool nonempty_text(const Value &v) { return v.truthy(); }

// The namespace of a WITH feature.
bool is_with(const Value &ns) {
  static const Value kWith("_");
  return ns == kWith;
}

// The keys this step reads of one value, found in one pass over its entries
// (a value holds a dozen keys; each was otherwise searched for in every
// pass). Absent keys read as null.
struct Keys {
  const ValueMap *map = nullptr;
  const Value *query_num, *properties, *from, *feature_used, *function, *as_name, *namespace_, *feature_name,
      *context;
  bool identifier = false;  // "function" is FEATURE_IDENTIFIER
  bool nested = false;      // a value of a nested query ("nested_query_name")
  bool named = false;       // "feature_name" is there
  bool list_item = false;   // an item of a long literal list, its map unmade
};

bool is_identifier(const Value &function) {
  const std::string *f = function.string_like();
  return f && std::string_view(*f) == "FEATURE_IDENTIFIER";
}

Keys keys_of(const Value &v) {
  static const Value null;
  if (const CollectedFields *f = collected_fields(v)) {
    using F = CollectedFields;
    auto or_null = [&](F::Key key) {
      const Value *p = f->get(key);
      return p ? p : &null;
    };
    // "from" is read only when it is a map, and "context" only for the
    // identifiers, which log it: neither is made for the other values.
    const Value *from = &null;
    if (const parser::ExprRecords::Slot *slot = f->unmade_slot(F::kFrom)) {
      using S = parser::ExprRecords::Slot;
      if (slot->kind == S::Map || slot->kind == S::Kept) from = f->get(F::kFrom);
    } else if (const Value *made = f->made(F::kFrom)) {
      from = made;
    }
    Keys k{nullptr, or_null(F::kQueryNum), or_null(F::kProperties), from, or_null(F::kFeatureUsed),
           or_null(F::kFunction), f->get(F::kAsName), or_null(F::kNamespace), or_null(F::kFeatureName), &null};
    k.nested = f->has(F::kNestedQueryName);
    k.named = f->has(F::kFeatureName);
    k.identifier = is_identifier(*k.function);
    if (k.identifier) k.context = or_null(F::kContext);
    return k;
  }
  const ValueMap &m = value_map(v);
  Keys k{&m, &null, &null, &null, &null, &null, nullptr, &null, &null, &null};
  for (const auto &[stored_key, value] : m) {
    // Compared as views: the literal's length is known, no strlen per key.
    const std::string_view key = stored_key;
    const Value *p = &value;
    switch (key.size()) {
      case 4: if (key_is(key, "from")) k.from = p; break;
      case 7:
        if (key_is(key, "as_name")) k.as_name = p;
        else if (key_is(key, "context")) k.context = p;
        break;
      case 8: if (key_is(key, "function")) k.function = p; break;
      case 9:
        if (key_is(key, "query_num")) k.query_num = p;
        else if (key_is(key, "namespace")) k.namespace_ = p;
        break;
      case 10: if (key_is(key, "properties")) k.properties = p; break;
      case 12:
        if (key_is(key, "feature_used")) k.feature_used = p;
        else if (key_is(key, "feature_name")) k.feature_name = p, k.named = true;
        break;
      case 17: if (key_is(key, "nested_query_name")) k.nested = true; break;
      default: break;
    }
  }
  k.identifier = is_identifier(*k.function);
  return k;
}

void append_unique(ValueList &pairs, Value ns, Value alias) {
  Value pair = Value::list({std::move(ns), std::move(alias)});
  for (const Value &p : pairs)
    if (p == pair) return;
  pairs.push_back(std::move(pair));
}

ValueMap record(std::initializer_list<ValueMap::Entry> entries) { return ValueMap(entries); }

// The values of one statement, in request order.
struct Statement {
  Value query_num;
  std::vector<const Keys *> values;
};

// Statements in order of their numbers (values without a number last, in
// the order met).
std::vector<Statement> group_by_statement(const std::vector<Keys> &values, bool skip_nested) {
  std::vector<Statement> groups;
  std::unordered_map<std::string, size_t> index;  // by the number's printed form
  const Value *last = nullptr;  // values come statement by statement: most
  size_t last_group = 0;        // find their group without printing the number
  for (const Keys &m : values) {
    if (skip_nested && m.nested) continue;
    const Value &num = *m.query_num;
    const bool same = last && ((num.is_int() && last->is_int() && num.as_int() == last->as_int()) ||
                               (num.is_null() && last->is_null()));
    if (!same) {
      auto [it, inserted] = index.emplace(shared::py_repr(num), groups.size());
      if (inserted) groups.push_back({num, {}});
      last = &num;
      last_group = it->second;
    }
    groups[last_group].values.push_back(&m);
  }
  std::stable_sort(groups.begin(), groups.end(), [](const Statement &a, const Statement &b) {
    bool ai = a.query_num.is_int(), bi = b.query_num.is_int();
    if (ai != bi) return ai;
    return ai && a.query_num.as_int() < b.query_num.as_int();
  });
  return groups;
}

std::string statement_id(const Statement &s, size_t position) {
  return "stmt" + (s.query_num.is_int() ? std::to_string(s.query_num.as_int()) : std::to_string(position + 1));
}

// Whether a properties map declares no namespace (USE, USE ... AS, IN).
bool declares_no_namespace(const ValueMap &props) {
  const Value &multiple = key_or_null(props, "namespace_used_multiple");
  return (!multiple.is_list() || multiple.as_list().empty()) && !key_or_null(props, "namespace_used").truthy() &&
         !props.contains("namespace_in");
}

// The namespaces one properties map declares, logged as they are met.
void declared_namespaces(const ValueMap &props, ValueList &input_log, ValueList &ns_use, Value &ns_create_in) {
  const Value &multiple = key_or_null(props, "namespace_used_multiple");
  if (multiple.is_list() && !multiple.as_list().empty()) {
    for (const Value &use : multiple.as_list()) {
      const ValueMap &u = value_map(use);
      const Value &ns = key_or_null(u, "namespace");
      if (!nonempty_text(ns)) continue;
      const Value &alias = key_or_null(u, "alias");
      Value upper_ns(upper_text(ns, "namespace"));
      Value upper_alias = nonempty_text(alias) ? Value(upper_text(alias, "alias")) : Value();
      input_log.push_back(Value(record({{"type", "USE_NAMESPACE"}, {"namespace", upper_ns}, {"alias", upper_alias}})));
      append_unique(ns_use, upper_ns, upper_alias);
    }
  } else if (const Value &used = key_or_null(props, "namespace_used"); nonempty_text(used)) {
    Value upper_ns(upper_text(used, "namespace_used"));
    input_log.push_back(Value(record({{"type", "USE_NAMESPACE"}, {"namespace", upper_ns}, {"alias", Value()}})));
    append_unique(ns_use, upper_ns, Value());
  }
  if (const Value *in = props.find("namespace_in")) {
    ns_create_in = Value(upper_text(*in, "namespace_in"));
    input_log.push_back(Value(record({{"type", "CREATE_IN_NAMESPACE"}, {"namespace", ns_create_in}})));
  }
}

// The namespaces one statement declares, logged as they are met.
NamespaceContext statement_context(const Statement &s, ValueList &input_log) {
  ValueList ns_use, ns_from;
  Value ns_create_in;
  // The values of a statement share one merged properties map: once it is
  // found to declare no namespace, the values after it that hold it are
  // not searched again.
  const ValueMap *quiet = nullptr;
  for (const Keys *m : s.values) {
    const Value &props_value = *m->properties;
    static const ValueMap no_properties;
    const ValueMap &props = props_value.is_map() ? props_value.as_map() : no_properties;
    if (&props != quiet) {
      if (declares_no_namespace(props)) quiet = &props;
      else declared_namespaces(props, input_log, ns_use, ns_create_in);
    }
    const Value &from = *m->from;
    if (from.is_map()) {
      for (const auto &[ns, alias] : from.as_map()) {
        Value upper_ns(tmpl::py_upper(ns));
        Value upper_alias = nonempty_text(alias) ? Value(upper_text(alias, "FROM alias")) : Value();
        input_log.push_back(
            Value(record({{"type", "FROM_NAMESPACE"}, {"namespace", upper_ns}, {"alias", upper_alias}})));
        append_unique(ns_from, upper_ns, upper_alias);
      }
    }
  }
  return NamespaceContext{Value(std::move(ns_use)), ns_create_in, Value(std::move(ns_from))};
}

Value context_log(const NamespaceContext &ctx) {
  return Value(record({{"ns_use", ctx.ns_use}, {"ns_create_in", ctx.ns_create_in}, {"ns_from", ctx.ns_from}}));
}

Value resolved_log(const NamespaceResolver::Resolved &resolved) {
  ValueMap out;
  for (const auto &[name, absolute] : resolved) out.set(name, Value(absolute));
  return Value(std::move(out));
}

// "LOCAL." or "MAIN." dropped.
std::string_view legacy_view(std::string_view absolute) {
  if (absolute.starts_with("LOCAL.")) return absolute.substr(6);
  if (absolute.starts_with("MAIN.")) return absolute.substr(5);
  return absolute;
}

std::string legacy_name(const std::string &absolute) { return std::string(legacy_view(absolute)); }

}  // namespace

std::string utc_now_isoformat() {
  using namespace std::chrono;
  int64_t micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  std::string text = shared::py_str_timestamp(shared::Timestamp{micros, true});
  if (text.size() > 10 && text[10] == ' ') text[10] = 'T';
  return text;
}

namespace {

// One feature identifier of a statement: its resolver record (the name used, the
// as-name read as "is_returned", the WITH flag) is what the resolver reads,
// the other values are only logged.
struct IdentifierEntry {
  Value node, context, namespace_;
};

// A node id that resolved: its identifier, and the absolute name (held by
// a statement's resolved names).
struct MappingEntry {
  uint32_t statement, identifier;
  const std::string *absolute;
};

struct StatementLog {
  Value query_num;
  NamespaceContext context;
  ValueList context_entries;  // the namespaces met, as logged
  std::vector<FeatureSpec> asked;
  std::vector<IdentifierEntry> identifiers;  // one per asked feature
  NamespaceResolver::Resolved resolved;
  std::vector<uint32_t> places;  // of each asked name in `resolved`
};

// The step's log, kept as the step's own records and written as the
// record's entries when something first reads it (most requests never do:
// it holds an entry or two per identifier of the request).
class ResolutionLog final : public shared::ValueMapSource {
 public:
  std::string timestamp;
  std::vector<StatementLog> statements;
  std::vector<MappingEntry> mappings;
  int64_t total = 0, identifiers = 0, resolved_count = 0;

  void fill(uint32_t, std::vector<ValueMap::Entry> &out) const override {
    const bool single = statements.size() == 1;
    ValueList input_log, context_entries, resolved_entries;
    size_t logged = 0;
    for (const StatementLog &s : statements) logged += s.context_entries.size() + s.identifiers.size();
    input_log.reserve(logged);
    for (const StatementLog &s : statements) {
      input_log.insert(input_log.end(), s.context_entries.begin(), s.context_entries.end());
      for (size_t i = 0; i < s.identifiers.size(); ++i) {
        const IdentifierEntry &id = s.identifiers[i];
        const FeatureSpec &ask = s.asked[i];
        ValueMap entry;
        entry.reserve(7);
        entry.set("type", Value("FEATURE_IDENTIFIER"));
        entry.set("antlr_id", id.node);
        entry.set("feature_name", ask.name);
        entry.set("is_returned", ask.is_returned);
        entry.set("context", id.context);
        entry.set("namespace", id.namespace_);
        entry.set("is_with_feature", ask.is_with_feature);
        input_log.push_back(Value(std::move(entry)));
      }
      if (single) continue;
      Value ctx_entry = context_log(s.context);
      ValueMap numbered{{"query_num", s.query_num}};
      for (const auto &[k, v] : ctx_entry.as_map()) numbered.set(k, v);
      context_entries.push_back(Value(std::move(numbered)));
      resolved_entries.push_back(
          Value(record({{"query_num", s.query_num}, {"resolved_features", resolved_log(s.resolved)}})));
    }
    ValueMap antlr_mapping;
    antlr_mapping.reserve(mappings.size());
    for (const MappingEntry &m : mappings) {
      const StatementLog &s = statements[m.statement];
      const IdentifierEntry &id = s.identifiers[m.identifier];
      ValueMap entry;
      entry.reserve(5);
      entry.set("original_name", s.asked[m.identifier].name);
      entry.set("new_system_resolved", Value(*m.absolute));
      entry.set("legacy_format_output", Value(legacy_name(*m.absolute)));
      entry.set("antlr_namespace", id.namespace_);
      entry.set("is_with_feature", Value(is_with(id.namespace_)));
      antlr_mapping.set(*id.node.string_like(), Value(std::move(entry)));
    }
    out.clear();
    out.reserve(6);
    out.emplace_back("timestamp", Value(timestamp));
    out.emplace_back("namespace_context",
                     single ? context_log(statements.front().context) : Value(std::move(context_entries)));
    out.emplace_back("input_features", Value(std::move(input_log)));
    out.emplace_back("resolved_features",
                     single ? resolved_log(statements.front().resolved) : Value(std::move(resolved_entries)));
    out.emplace_back("antlr_mapping", Value(std::move(antlr_mapping)));
    out.emplace_back("summary", Value(record({{"total_antlr_features", Value(total)},
                                              {"feature_identifiers", Value(identifiers)},
                                              {"resolved_count", Value(resolved_count)},
                                              {"antlr_mappings", Value(static_cast<int64_t>(mappings.size()))}})));
  }
};


// The absolute names of the node ids that resolved, as the log holds them
// (node ids and names are the log's texts, which live while this does): a
// node id given twice keeps its first place and its last name.
class NodeNames {
 public:
  explicit NodeNames(ResolutionLog *log) : log_(log) { log_->hold(); }
  ~NodeNames() { log_->let_go(); }
  NodeNames(const NodeNames &) = delete;
  NodeNames &operator=(const NodeNames &) = delete;

  ResolutionLog &log() const { return *log_; }
  // Room for `count` node ids, set before any is.
  void reserve(size_t count) {
    entries_.reserve(count);
    size_t room = 16;
    while (room < 2 * count) room *= 2;
    places_.assign(room, 0);
  }
  void set(std::string_view node, const std::string *absolute) {
    if (2 * (entries_.size() + 1) > places_.size()) grow();
    uint32_t &place = place_of(node);
    if (place != 0) {
      entries_[place - 1].second = absolute;
      return;
    }
    entries_.emplace_back(node, absolute);
    place = static_cast<uint32_t>(entries_.size());
  }
  const std::string *find(std::string_view node) const {
    if (entries_.empty()) return nullptr;
    const uint32_t place = const_cast<NodeNames *>(this)->place_of(node);
    return place == 0 ? nullptr : entries_[place - 1].second;
  }
  bool empty() const { return entries_.empty(); }
  // In order of first occurrence.
  const std::vector<std::pair<std::string_view, const std::string *>> &entries() const { return entries_; }

 private:
  // The place of `node` in the open table (linear probing): its entry's
  // number, or the empty place (0) where it would go.
  uint32_t &place_of(std::string_view node) {
    const size_t mask = places_.size() - 1;
    for (size_t i = std::hash<std::string_view>{}(node) & mask;; i = (i + 1) & mask) {
      uint32_t &place = places_[i];
      if (place == 0 || entries_[place - 1].first == node) return place;
    }
  }
  void grow() {
    places_.assign(std::max<size_t>(16, places_.size() * 2), 0);
    for (size_t i = 0; i < entries_.size(); ++i) place_of(entries_[i].first) = static_cast<uint32_t>(i + 1);
  }
  ResolutionLog *log_;
  std::vector<std::pair<std::string_view, const std::string *>> entries_;
  std::vector<uint32_t> places_;  // entry number + 1, or 0: empty
};

// The absolute names of the feature identifiers among the values whose
// keys are `keys` (those of nested queries left out with `skip_nested`) by
// node id, the step logged. Each identifier's values are taken once, into
// the record the resolver reads and the log keeps.
void resolve_absolute_names(const std::vector<Keys> &keys, bool skip_nested, NodeNames &names) {
  ResolutionLog *log = &names.log();
  log->timestamp = utc_now_isoformat();

  std::vector<Statement> statements = group_by_statement(keys, skip_nested);
  if (statements.empty()) statements.push_back({Value(), {}});

  NamespaceResolver resolver;
  // Name -> the absolute name its defining statement (the first) gave it;
  // both are held by the log's statements.
  std::unordered_map<std::string_view, const std::string *> defined;
  int64_t identifiers = 0;
  log->statements.reserve(statements.size());
  for (size_t i = 0; i < statements.size(); ++i) {
    const Statement &s = statements[i];
    StatementLog &entry = log->statements.emplace_back();
    entry.query_num = s.query_num;
    entry.context = statement_context(s, entry.context_entries);
    const NamespaceContext &ctx = entry.context;
    size_t count = 0;
    for (const Keys *m : s.values) count += m->identifier ? 1 : 0;
    identifiers += static_cast<int64_t>(count);
    std::vector<FeatureSpec> &asked = entry.asked;
    asked.reserve(count);
    entry.identifiers.reserve(count);
    const Value stmt_value(statement_id(s, i)), block(kMultistatementId);
    for (const Keys *m : s.values) {
      const Value &used = *m->feature_used;
      if (!m->identifier || !nonempty_text(used)) continue;
      // Each value copied once, constructed where it is kept (an assignment
      // to an empty value would copy a text twice).
      asked.push_back(FeatureSpec{used, m->as_name ? *m->as_name : Value(false), stmt_value, block,
                                  Value(is_with(*m->namespace_))});
      entry.identifiers.push_back(IdentifierEntry{*m->feature_name, *m->context, *m->namespace_});
    }
    entry.resolved = resolver.resolve_features(asked, ctx, entry.places);
    NamespaceResolver::Resolved &result = entry.resolved;
    const std::vector<uint32_t> &places = entry.places;
    // CREATE FEATURES IN ns AS WITH h := ... SELECT ...: the helper is
    // created in the namespace with the statement's other features (as the
    // feature set names it), and its uses read that feature.
    if (const std::string *in = ctx.ns_create_in.string_like())
      for (const FeatureSpec &ask : asked)
        if (ask.is_with_feature.truthy() && ask.is_returned.truthy())
          result.set(spec_name(ask), *in + "." + spec_name(ask));
    for (size_t k = 0; k < asked.size(); ++k)
      if (asked[k].is_returned.truthy())
        defined.try_emplace(spec_name(asked[k]), &result.entries()[places[k]].second);
    log->resolved_count += static_cast<int64_t>(result.size());
  }

  size_t logged = 0;
  for (const StatementLog &s : log->statements) logged += s.identifiers.size();
  log->mappings.reserve(logged);
  names.reserve(logged);
  for (size_t i = 0; i < log->statements.size(); ++i) {
    const StatementLog &s = log->statements[i];
    for (size_t j = 0; j < s.identifiers.size(); ++j) {
      const Value &node = s.identifiers[j].node;
      if (!nonempty_text(node)) continue;
      const std::string &name = *s.asked[j].name.string_like();
      const std::string *statement_answer = &s.resolved.entries()[s.places[j]].second;
      auto def = defined.find(name);
      const std::string *absolute = def != defined.end() ? def->second : statement_answer;
      const std::string *node_id = node.string_like();
      if (!node_id) throw shared::TypeError("feature_name must be str, not " + shared::host_class_name(node));
      names.set(*node_id, absolute);
      log->mappings.push_back(MappingEntry{static_cast<uint32_t>(i), static_cast<uint32_t>(j), absolute});
    }
  }
  log->total = static_cast<int64_t>(
      skip_nested ? std::count_if(keys.begin(), keys.end(), [](const Keys &k) { return !k.nested; }) : keys.size());
  log->identifiers = identifiers;
  shared::add_output_data("namespace_resolution_log", Value(ValueMap::deferred(*log, 0)));
}

// The keys of every value of the feature list (a list, else the host's
// TypeError).
std::vector<Keys> keys_of_values(const Value &antlr_features) {
  if (!antlr_features.is_list())
    throw shared::TypeError("'" + shared::host_class_name(antlr_features) + "' object is not iterable");
  const ValueList &values = antlr_features.as_list();
  std::vector<Keys> keys;
  keys.reserve(values.size());
  static const Value null;
  const bool lists = any_list_items(antlr_features);
  for (const Value &v : values) {
    // A list item is a literal of its statement: only its statement's
    // number and properties are read.
    if (std::optional<ListItem> item = lists ? list_item_of(v) : std::nullopt) {
      Keys k{&v.as_map(), item->query_num, item->properties, &null, &null, &null, nullptr, &null, &null, &null};
      k.named = k.list_item = true;
      keys.push_back(k);
      continue;
    }
    keys.push_back(keys_of(v));
  }
  return keys;
}

}  // namespace

datamodel::OrderedMap<std::string> get_absolute_names_from_antlr_features_new(const Value &antlr_features) {
  const CollectedFieldsHold hold(antlr_features);
  NodeNames names(new ResolutionLog());
  resolve_absolute_names(keys_of_values(antlr_features), false, names);
  datamodel::OrderedMap<std::string> mapping;
  for (const auto &[node, absolute] : names.entries()) mapping.set(std::string(node), legacy_name(*absolute));
  return mapping;
}

const Value &add_absolute_names_to_antlr_features(const Value &antlr_features) {
  // The keys of every value, read once: the top-level ones are resolved,
  // and every value is then stamped from its own.
  const CollectedFieldsHold hold(antlr_features);  // the keys point into the fields
  const std::vector<Keys> keys = keys_of_values(antlr_features);
  const ValueList &values = antlr_features.as_list();
  NodeNames names(new ResolutionLog());
  resolve_absolute_names(keys, true, names);
  for (size_t i = 0; i < values.size(); ++i) {
    const Keys &k = keys[i];
    if (!k.named) throw shared::KeyError("feature_name");
    if (names.empty() || k.list_item) continue;
    const std::string *node_id = k.feature_name->string_like();
    const std::string *absolute = node_id ? names.find(*node_id) : nullptr;
    if (!absolute) continue;
    // The legacy name, and "MAIN." dropped from it.
    std::string_view name = legacy_view(*absolute);
    if (name.starts_with("MAIN.")) name.remove_prefix(5);
    set_absolute_name(values[i], std::string(name));
  }
  return antlr_features;
}

}  // namespace tarnwick::translator::antlr
