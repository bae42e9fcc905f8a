// The namespace step of feature extraction, statement by statement.
#include "components/translator/antlr/absolute_names.h"
#include "components/translator/antlr/collect.h"
#include "components/translator/antlr/literal_lists.h"
#include "components/translator/antlr/record_keys.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <span>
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
  if (ns.is_string()) return ns.as_string() == "_";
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
  // The fields of an identifier read from them that has a "context": only
  // the log reads it, decoded from the row while it is not made.
  const CollectedFields *fields = nullptr;

  // The identifier's "context", as the log keeps it.
  Value logged_context() const {
    if (!fields) return *context;
    if (const parser::ExprRecords::Slot *slot = fields->unmade_slot(CollectedFields::kContext))
      return fields->records().decode(*slot);
    const Value *made = fields->get(CollectedFields::kContext);
    return made ? *made : Value();
  }
};

bool is_identifier(const Value &function) {
  const std::string *f = function.string_like();
  return f && f->size() == 18 && key_is(*f, "FEATURE_IDENTIFIER");
}

// Whether `text` begins with the literal, compared inline.
template <size_t N>
bool begins_with(std::string_view text, const char (&literal)[N]) {
  return text.size() >= N - 1 && key_is(text, literal);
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
    // identifiers, which log it (decoded for the log): neither is made.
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
    if (k.identifier && f->has(F::kContext)) k.fields = f;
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

// The values of one statement, in request order: a run of the values'
// grouping (see group_by_statement).
struct Statement {
  Value query_num;
  std::span<const Keys *const> values;
};

// Statements in order of their numbers (values without a number last, in
// the order met). `members` is made to hold the values of all of them,
// each statement's a run of it in request order.
std::vector<Statement> group_by_statement(const std::vector<Keys> &values, bool skip_nested,
                                          std::vector<const Keys *> &members) {
  std::vector<Statement> groups;
  // The values in request order, each with its group, and where each group
  // was met first: while no group is met again after another, each one's
  // values follow each other there.
  std::vector<uint32_t> group_of, first_at;
  members.reserve(values.size());
  group_of.reserve(values.size());
  bool met_again = false;
  // By the number's printed form: whole numbers (whose printed forms no
  // other value shares) by their value, without printing them. While each
  // number is higher than all before it (statements in order), it starts a
  // group unlooked-up: the numbers are indexed once one is not.
  std::unordered_map<int64_t, size_t> by_number;
  bool numbers_indexed = false, any_number = false;
  int64_t highest = 0;
  std::unordered_map<std::string, size_t> index;
  const Value *last = nullptr;  // values come statement by statement: most
  size_t last_group = 0;        // find their group without looking it up
  for (const Keys &m : values) {
    if (skip_nested && m.nested) continue;
    const Value &num = *m.query_num;
    const bool same = last && ((num.is_int() && last->is_int() && num.as_int() == last->as_int()) ||
                               (num.is_null() && last->is_null()));
    if (!same) {
      std::pair<size_t, bool> found;
      if (num.is_int()) {
        const int64_t n = num.as_int();
        if (!numbers_indexed && (!any_number || n > highest)) {
          found = {groups.size(), true};
        } else {
          if (!numbers_indexed) {
            numbers_indexed = true;
            for (size_t g = 0; g < groups.size(); ++g)
              if (groups[g].query_num.is_int()) by_number.emplace(groups[g].query_num.as_int(), g);
          }
          const auto [it, inserted] = by_number.emplace(n, groups.size());
          found = {it->second, inserted};
        }
        if (!any_number || n > highest) highest = n;
        any_number = true;
      } else {
        const auto [it, inserted] = index.emplace(shared::py_repr(num), groups.size());
        found = {it->second, inserted};
      }
      if (found.second) {
        groups.push_back({num, {}});
        first_at.push_back(static_cast<uint32_t>(members.size()));
      } else if (found.first != last_group) {
        met_again = true;
      }
      last = &num;
      last_group = found.first;
    }
    members.push_back(&m);
    group_of.push_back(static_cast<uint32_t>(last_group));
  }
  if (met_again) {
    // Laid out again group by group, each in request order.
    std::vector<uint32_t> next(groups.size() + 1, 0);
    for (const uint32_t g : group_of) ++next[g + 1];
    for (size_t g = 0; g < groups.size(); ++g) {
      next[g + 1] += next[g];
      first_at[g] = next[g];
    }
    std::vector<const Keys *> in_order(members.size());
    for (size_t i = 0; i < members.size(); ++i) in_order[next[group_of[i]]++] = members[i];
    members = std::move(in_order);
  }
  for (size_t g = 0; g < groups.size(); ++g) {
    const size_t end = g + 1 < groups.size() ? first_at[g + 1] : members.size();
    groups[g].values = {members.data() + first_at[g], end - first_at[g]};
  }
  auto before = [](const Statement &a, const Statement &b) {
    bool ai = a.query_num.is_int(), bi = b.query_num.is_int();
    if (ai != bi) return ai;
    return ai && a.query_num.as_int() < b.query_num.as_int();
  };
  // The statements mostly come in order already: left as they are then.
  if (!std::is_sorted(groups.begin(), groups.end(), before)) std::stable_sort(groups.begin(), groups.end(), before);
  return groups;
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

// The namespaces one statement declares, logged as they are met. A kind of
// namespace the statement declares none of reads as `no_entries`, the empty
// list that the statements share (context_log gives each logged context
// lists of its own). `quiet`: the properties map last found to declare no
// namespace, or null.
NamespaceContext statement_context(const Statement &s, ValueList &input_log, const Value &no_entries,
                                   const ValueMap *&quiet) {
  ValueList ns_use, ns_from;
  Value ns_create_in;
  // The values of a statement share one merged properties map, and so do
  // the statements that merge the same: once it is found to declare no
  // namespace, the values after it that hold it are not searched again.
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
  auto entries = [&](ValueList &list) { return list.empty() ? no_entries : Value(std::move(list)); };
  return NamespaceContext{entries(ns_use), ns_create_in, entries(ns_from)};
}

// The context as logged: an empty list is the one the statements share
// (see statement_context), logged as a list of the context's own.
Value context_log(const NamespaceContext &ctx) {
  auto own = [](const Value &entries) {
    return entries.is_list() && entries.as_list().empty() ? Value::list() : entries;
  };
  return Value(
      record({{"ns_use", own(ctx.ns_use)}, {"ns_create_in", ctx.ns_create_in}, {"ns_from", own(ctx.ns_from)}}));
}

// "LOCAL." or "MAIN." dropped.
std::string_view legacy_view(std::string_view absolute) {
  if (begins_with(absolute, "LOCAL.")) return absolute.substr(6);
  if (begins_with(absolute, "MAIN.")) return absolute.substr(5);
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

// One feature identifier of a statement as the log keeps it: the values it
// logs besides the name (read from the statement's answers, where each
// name is held once).
struct IdentifierEntry {
  IdentifierEntry(Value node_, Value context_, Value namespace__, Value is_returned_, Value name_, uint32_t place_,
                  uint32_t number_, bool is_with_)
      : node(std::move(node_)),
        context(std::move(context_)),
        namespace_(std::move(namespace__)),
        is_returned(std::move(is_returned_)),
        name(std::move(name_)),
        place(place_),
        number(number_),
        is_with(is_with_) {}

  Value node, context, namespace_, is_returned;
  Value name;  // null while the name is a plain text, which the answers hold
  uint32_t place;  // of its name among the log's answers
  uint32_t number;  // of its name
  bool is_with;
};

// A node id that resolved: its identifier (its place among the log's),
// and the absolute name (held by the log's answers).
struct MappingEntry {
  uint32_t identifier;
  const std::string *absolute;
};

struct StatementLog {
  StatementLog(Value query_num_, NamespaceContext context_, ValueList context_entries_)
      : query_num(std::move(query_num_)), context(std::move(context_)), context_entries(std::move(context_entries_)) {}

  Value query_num;
  NamespaceContext context;
  ValueList context_entries;  // the namespaces met, as logged
  // Its identifiers, one per asked feature, and its answers (each name
  // once, with its absolute name): runs of the log's.
  uint32_t first_identifier = 0, identifier_count = 0;
  uint32_t first_answer = 0, answer_count = 0;
};

// The step's log, kept as the step's own records and written as the
// record's entries when something first reads it (most requests never do:
// it holds an entry or two per identifier of the request).
class ResolutionLog final : public shared::ValueMapSource {
 public:
  std::string timestamp;
  std::vector<StatementLog> statements;
  std::vector<IdentifierEntry> identifier_entries;  // the statements', in their order
  // The statements' answers, in their order; never moved once made (the
  // absolute names are pointed at).
  std::vector<std::pair<std::string, std::string>> answers;
  std::vector<MappingEntry> mappings;
  int64_t total = 0, identifiers = 0, resolved_count = 0;

  std::span<const IdentifierEntry> identifiers_of(const StatementLog &s) const {
    return {identifier_entries.data() + s.first_identifier, s.identifier_count};
  }
  Value name_of(const IdentifierEntry &id) const {
    return id.name.is_null() ? Value(answers[id.place].first) : id.name;
  }
  Value answers_log(const StatementLog &s) const {
    ValueMap out;
    out.reserve(s.answer_count);
    for (size_t i = s.first_answer; i < s.first_answer + s.answer_count; ++i)
      out.set(answers[i].first, Value(answers[i].second));
    return Value(std::move(out));
  }

  void fill(uint32_t, std::vector<ValueMap::Entry> &out) const override {
    const bool single = statements.size() == 1;
    ValueList input_log, context_entries, resolved_entries;
    size_t logged = identifier_entries.size();
    for (const StatementLog &s : statements) logged += s.context_entries.size();
    input_log.reserve(logged);
    for (const StatementLog &s : statements) {
      input_log.insert(input_log.end(), s.context_entries.begin(), s.context_entries.end());
      for (const IdentifierEntry &id : identifiers_of(s)) {
        ValueMap entry;
        entry.reserve(7);
        entry.set("type", Value("FEATURE_IDENTIFIER"));
        entry.set("antlr_id", id.node);
        entry.set("feature_name", name_of(id));
        entry.set("is_returned", id.is_returned);
        entry.set("context", id.context);
        entry.set("namespace", id.namespace_);
        entry.set("is_with_feature", Value(id.is_with));
        input_log.push_back(Value(std::move(entry)));
      }
      if (single) continue;
      Value ctx_entry = context_log(s.context);
      ValueMap numbered{{"query_num", s.query_num}};
      for (const auto &[k, v] : ctx_entry.as_map()) numbered.set(k, v);
      context_entries.push_back(Value(std::move(numbered)));
      resolved_entries.push_back(
          Value(record({{"query_num", s.query_num}, {"resolved_features", answers_log(s)}})));
    }
    ValueMap antlr_mapping;
    antlr_mapping.reserve(mappings.size());
    for (const MappingEntry &m : mappings) {
      const IdentifierEntry &id = identifier_entries[m.identifier];
      ValueMap entry;
      entry.reserve(5);
      entry.set("original_name", name_of(id));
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
                     single ? answers_log(statements.front()) : Value(std::move(resolved_entries)));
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
    numbers_ = TextNumbers(count);
    names_.reserve(count);
  }
  void set(std::string_view node, const std::string *absolute) {
    const uint32_t number = numbers_.number(node);
    if (number < names_.size()) names_[number] = absolute;
    else names_.push_back(absolute);
  }
  const std::string *find(std::string_view node) const {
    const uint32_t number = numbers_.find(node);
    return number == TextNumbers::npos ? nullptr : names_[number];
  }
  bool empty() const { return names_.empty(); }
  size_t size() const { return names_.size(); }
  // In order of first occurrence.
  std::string_view node(size_t i) const { return numbers_.text(static_cast<uint32_t>(i)); }
  const std::string *name(size_t i) const { return names_[i]; }

 private:
  ResolutionLog *log_;
  TextNumbers numbers_;
  std::vector<const std::string *> names_;  // by the node's number
};

// The absolute names of the feature identifiers among the values whose
// keys are `keys` (those of nested queries left out with `skip_nested`) by
// node id, the step logged. Each name is numbered once: the resolver, the
// definitions and the answers find it by its number.
void resolve_absolute_names(const std::vector<Keys> &keys, bool skip_nested, NodeNames &names) {
  ResolutionLog *log = &names.log();
  log->timestamp = utc_now_isoformat();

  std::vector<const Keys *> members;
  std::vector<Statement> statements = group_by_statement(keys, skip_nested, members);
  if (statements.empty()) statements.push_back({Value(), {}});

  NamespaceResolver resolver;
  const Value no_entries = Value::list();
  size_t asked_count = 0;
  for (const Statement &s : statements)
    for (const Keys *m : s.values) asked_count += m->identifier ? 1 : 0;
  TextNumbers name_numbers(asked_count);
  // Name number -> the absolute name its defining statement (the first)
  // gave it, held by the log's statements.
  std::vector<const std::string *> defined;
  std::vector<NameAsk> asks;
  int64_t identifiers = 0;
  log->statements.reserve(statements.size());
  std::vector<IdentifierEntry> &identifier_entries = log->identifier_entries;
  identifier_entries.reserve(asked_count);
  // A statement answers each of its names once: no more answers than asks.
  log->answers.reserve(asked_count);
  StatementAnswers answers;  // of one statement, its room kept for the next
  const ValueMap *quiet = nullptr;  // no map is changed while the statements are read
  for (size_t i = 0; i < statements.size(); ++i) {
    const Statement &s = statements[i];
    // Each entry is made with its values, not assigned them once made.
    ValueList context_entries;
    NamespaceContext context = statement_context(s, context_entries, no_entries, quiet);
    StatementLog &entry = log->statements.emplace_back(s.query_num, std::move(context), std::move(context_entries));
    const NamespaceContext &ctx = entry.context;
    size_t count = 0;
    for (const Keys *m : s.values) count += m->identifier ? 1 : 0;
    identifiers += static_cast<int64_t>(count);
    asks.clear();
    asks.reserve(count);
    entry.first_identifier = static_cast<uint32_t>(identifier_entries.size());
    for (const Keys *m : s.values) {
      const Value &used = *m->feature_used;
      if (!m->identifier || !nonempty_text(used)) continue;
      // A name that is no text is refused by the resolver's checks; its
      // number is never read.
      const std::string *text = used.string_like();
      const uint32_t number = text ? name_numbers.number(*text) : 0;
      const bool with = is_with(*m->namespace_);
      asks.push_back(NameAsk{&used, number, m->as_name && m->as_name->truthy(), with});
      // Its place and number are set once the statement is resolved.
      identifier_entries.emplace_back(*m->feature_name, m->logged_context(), *m->namespace_,
                                      m->as_name ? *m->as_name : Value(false), used.is_string() ? Value() : used,
                                      0u, 0u, with);
    }
    entry.identifier_count = static_cast<uint32_t>(asks.size());
    resolver.resolve_asks(asks, name_numbers.size(), ctx, answers);
    // CREATE FEATURES IN ns AS WITH h := ... SELECT ...: the helper is
    // created in the namespace with the statement's other features (as the
    // feature set names it), and its uses read that feature.
    if (const std::string *in = ctx.ns_create_in.string_like())
      for (const NameAsk &ask : asks)
        if (ask.is_with_feature && ask.is_returned) {
          const std::string &name = *ask.name->string_like();
          answers.entries[answers.places[&ask - asks.data()]].second = *in + "." + name;
        }
    // The answers go to the log's.
    entry.first_answer = static_cast<uint32_t>(log->answers.size());
    entry.answer_count = static_cast<uint32_t>(answers.entries.size());
    for (auto &answer : answers.entries) log->answers.push_back(std::move(answer));
    for (size_t k = 0; k < asks.size(); ++k) {
      IdentifierEntry &id = identifier_entries[entry.first_identifier + k];
      id.place = entry.first_answer + answers.places[k];
      id.number = answers.ids[answers.places[k]];
    }
    if (defined.size() < name_numbers.size()) defined.resize(name_numbers.size(), nullptr);
    for (size_t k = 0; k < asks.size(); ++k)
      if (asks[k].is_returned && !defined[asks[k].id])
        defined[asks[k].id] = &log->answers[entry.first_answer + answers.places[k]].second;
    log->resolved_count += static_cast<int64_t>(entry.answer_count);
  }

  const size_t logged = identifier_entries.size();
  log->mappings.reserve(logged);
  names.reserve(logged);
  // The identifiers in statement order, as the log holds them.
  for (size_t j = 0; j < identifier_entries.size(); ++j) {
    const IdentifierEntry &id = identifier_entries[j];
    const Value &node = id.node;
    if (!nonempty_text(node)) continue;
    const std::string *absolute = defined[id.number] ? defined[id.number] : &log->answers[id.place].second;
    const std::string *node_id = node.string_like();
    if (!node_id) throw shared::TypeError("feature_name must be str, not " + shared::host_class_name(node));
    names.set(*node_id, absolute);
    log->mappings.push_back(MappingEntry{static_cast<uint32_t>(j), absolute});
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
  for (size_t i = 0; i < names.size(); ++i) mapping.set(std::string(names.node(i)), legacy_name(*names.name(i)));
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
    if (begins_with(name, "MAIN.")) name.remove_prefix(5);
    set_absolute_name(values[i], std::string(name));
  }
  return antlr_features;
}

}  // namespace tarnwick::translator::antlr
