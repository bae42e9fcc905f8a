// Output record of a request (see output_data.h).
#include "shared/output_data.h"

#include <algorithm>
#include <random>

#include "shared/alphanum_hash.h"
#include "shared/context_vars.h"
#include "shared/error_codes.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

namespace tarnwick::shared {

namespace {

const log::Logger &logger() {
  static const log::Logger &l = log::get_logger("shared.context_vars");
  return l;
}

// "<namespace>.<name>", as the numbering lists an entry: made at its full
// size in one allocation and filled by two copies.
std::string numbered_name(const std::string &ns, std::string_view name) {
  std::string entry(ns.size() + 1 + name.size(), '.');
  ns.copy(entry.data(), ns.size());
  name.copy(entry.data() + ns.size() + 1, name.size());
  return entry;
}

void append_numbering_entry(ValueMap &record, std::string &&entry) {
  Value *metadata = record.find("metadata");
  if (!metadata || !metadata->is_map()) {
    record.set("metadata", Value::map());
    metadata = record.find("metadata");
  }
  Value *numbering = metadata->as_map().find("numbering");
  if (!numbering || !numbering->is_list()) {
    metadata->as_map().set("numbering", Value::list());
    numbering = metadata->as_map().find("numbering");
  }
  numbering->as_list().emplace_back(std::move(entry));
}

constexpr size_t kSuffixLength = 8;

// 8 lower-case characters of the hash alphabet, as the hash of a random
// text would give them (the encoding of 32 random bytes read as a digest),
// written over the 8 characters at `out`. Eight characters are read from
// the digest's top 128 bits unless its top 64 are all zero: only then are
// the other 16 bytes drawn.
void write_random_suffix(char *out) {
  thread_local std::mt19937_64 gen{std::random_device{}()};
  uint8_t bytes[32] = {};
  auto draw = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; i += 8) {
      uint64_t word = gen();
      for (size_t j = 0; j < 8; ++j, word >>= 8) bytes[i + j] = static_cast<uint8_t>(word);
    }
  };
  draw(0, 16);
  if (std::all_of(bytes, bytes + 8, [](uint8_t b) { return b == 0; })) draw(16, 32);
  const std::string digits = alphanum_hash_of_digest(bytes, kSuffixLength);
  for (size_t i = 0; i < kSuffixLength; ++i) {
    const char c = digits[i];
    out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
}

// This thread's side of the record's operations: the namespaces last named
// and the innermost SqlOnlyNamespaceScope.
struct OutputThreadState {
  // A namespace and the stack it was joined from: held, the stack cannot be
  // freed, so no other stack takes its address.
  struct Named {
    ReferenceStack stack;
    std::string joined = "unknown";
  };
  // The last two named (`latest` the later): a translation files entries
  // under its own namespace, then, once it pops it, under its caller's.
  Named named[2];
  size_t latest = 0;
  const SqlOnlyNamespaceScope *sql_only_scope = nullptr;
};
thread_local OutputThreadState t_output;

// The namespace entries are filed under: the reference stack joined with
// ".", or "unknown" when it is empty. Joined again only for a stack that
// holds other names than the last two: a push or pop makes a new stack, but
// statement after statement the stacks of a request repeat the same names.
const std::string &current_namespace(OutputThreadState &t, const std::vector<std::string> *stack) {
  auto names_of = [stack](const OutputThreadState::Named &named) {
    return stack == named.stack.get() || (stack && named.stack && *stack == *named.stack);
  };
  if (!names_of(t.named[t.latest])) {
    t.latest ^= 1;
    if (!names_of(t.named[t.latest]))
      t.named[t.latest].joined = stack && !stack->empty() ? get_current_reference() : std::string("unknown");
  }
  OutputThreadState::Named &named = t.named[t.latest];
  if (stack != named.stack.get()) named.stack = get_output_data_stack();
  return named.joined;
}

}  // namespace

SqlOnlyNamespaceScope::SqlOnlyNamespaceScope(std::string ns, SqlOnlyKeep keep)
    : ns_(std::move(ns)), keep_(keep), outer_(t_output.sql_only_scope) {
  t_output.sql_only_scope = this;
}

SqlOnlyNamespaceScope::~SqlOnlyNamespaceScope() { t_output.sql_only_scope = outer_; }

bool SqlOnlyNamespaceScope::leaves_out(std::string_view ns, std::string_view name) const {
  for (const SqlOnlyNamespaceScope *scope = this; scope; scope = scope->outer_) {
    if (ns != scope->ns_) continue;
    bool out = false;
    switch (scope->keep_) {
      case SqlOnlyKeep::kAllButHostOnly: out = is_host_only_output(name); break;
      case SqlOnlyKeep::kAllButHostOnlyAndStatementReports:
        out = is_host_only_output(name) || is_statement_report(name);
        break;
      case SqlOnlyKeep::kSqlAndWarnings: out = name != "query_sql" && name != "warnings"; break;
    }
    if (out) return true;
  }
  return false;
}

const std::string *sql_only_namespace() {
  const SqlOnlyNamespaceScope *scope = t_output.sql_only_scope;
  return scope ? &scope->ns() : nullptr;
}

bool is_host_only_output(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "antlr_actions",
      "antlr_actions_native",
      "used_global_properties",
      "feature_details_from_antlr_actions",
      "get_feature_details_from_antlr_actions",
      "namespace_resolution_log",
      "local_feature_definition_dicts",
      "metaprogramming_debug",
      "query_meta_transformation"};
  for (const std::string_view n : kNames)
    if (name == n) return true;
  // "local_features_parsing", its form after a host hook, "local_features_base"
  // and its forms after each rewrite.
  return name.starts_with("local_features_parsing") || name.starts_with("local_features_base");
}

bool is_statement_report(std::string_view name) {
  return name == "query_attributes" || name == "query_inputs" || name == "query_outputs";
}

void add_output_data(std::string_view output_name, Value output_value, AddOutputMode mode) {
  OutputThreadState &t = t_output;
  const OutputContext context = peek_output_context();
  const std::string &ns = current_namespace(t, context.stack);
  if (t.sql_only_scope && t.sql_only_scope->leaves_out(ns, output_name)) return;
  // An empty record is replaced by a new one (a reader may hold the empty
  // one), stored once the entry is in.
  Value::MapPtr fresh;
  ValueMap *record = context.record;
  if (!record || record->empty()) {
    fresh = std::make_shared<ValueMap>();
    record = fresh.get();
  }
  // The record holds the namespace's map from here on: it is reached
  // through the record's slot, not a held copy.
  Value *found = record->find(ns);
  if (!found || !found->is_map()) {
    record->set(ns, Value::map());
    found = record->find(ns);
  }
  ValueMap &entries = found->as_map();
  if (context.debug_mode) output_value = output_value.deep_copy();

  switch (mode) {
    case AddOutputMode::CREATE: {
      // A suffixed name is checked again: a collision would silently
      // overwrite an earlier entry. A taken name's text is made once at its
      // full size, "<name>_" and the suffix, which a new draw overwrites.
      std::string name;
      if (entries.contains(output_name)) {
        name.assign(output_name.size() + 1 + kSuffixLength, '_');
        output_name.copy(name.data(), output_name.size());
        do {
          write_random_suffix(name.data() + output_name.size() + 1);
        } while (entries.contains(name));
      } else {
        name.assign(output_name);
      }
      std::string numbered = numbered_name(ns, name);
      entries.set(std::move(name), std::move(output_value));
      append_numbering_entry(*record, std::move(numbered));
      break;
    }
    case AddOutputMode::OVERWRITE: {
      std::string name(output_name);
      if (entries.contains(name))
        logger().debug("duplicate_output_name overwrites", {{"output_name", name}, {"namespace", ns}});
      std::string numbered = numbered_name(ns, name);
      entries.set(std::move(name), std::move(output_value));
      append_numbering_entry(*record, std::move(numbered));
      break;
    }
    case AddOutputMode::APPEND: {
      std::string name(output_name);
      Value *target = entries.find(name);
      if (!target) {
        entries.set(name, Value::list());
        append_numbering_entry(*record, numbered_name(ns, name));
        target = entries.find(name);
      }
      if (!target->is_list())
        throw ApplicationException(codes::OUTPUT_NOT_A_LIST,
                                   "Output " + name + " in namespace " + ns + " is not a list");
      target->as_list().push_back(std::move(output_value));
      break;
    }
  }
  if (fresh) set_output_record(std::move(fresh));
}

bool output_filed(std::string_view output_name) {
  OutputThreadState &t = t_output;
  if (!t.sql_only_scope) return true;
  return !t.sql_only_scope->leaves_out(current_namespace(t, peek_output_context().stack), output_name);
}

void add_output_warning(Value warning) { add_output_data("warnings", std::move(warning), AddOutputMode::APPEND); }

Value get_output_data() {
  Value::MapPtr record = get_output_record();
  if (record && !record->empty()) return Value(record);
  return Value::map();
}

int64_t get_computations_tokens() {
  Value::MapPtr record = get_output_record();
  if (!record) return 0;
  int64_t count = 0;
  for (const auto &[key, entries] : *record)
    if (key != "metadata" && entries.is_map()) count += static_cast<int64_t>(entries.as_map().size());
  return count;
}

}  // namespace tarnwick::shared
