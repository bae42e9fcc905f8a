// The request entry and the nested-request wrapper.
#include "components/orchestrator/request_entry.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "components/orchestrator/dispatcher.h"
#include "components/orchestrator/error_codes.h"
#include "components/orchestrator/events.h"
#include "components/orchestrator/source_map.h"
#include "components/parser/selvane/parse_entry.h"
#include "components/parser/strict_syntax.h"
#include "components/parser/utils.h"
#include "shared/context_vars.h"
#include "shared/debug_dump.h"
#include "shared/logging.h"
#include "shared/output_data.h"
#include "shared/pyrepr.h"
#include "shared/reference_depth.h"
#include "shared/tracing.h"
#include "shared/unicode_tables.h"
#include "shared/utf8.h"

namespace tarnwick::orchestrator {

namespace {

using shared::ApplicationException;
using shared::UserException;

const shared::log::Logger &logger() { return shared::log::get_logger("components.orchestrator.orchestrator"); }

std::mutex &hooks_mutex() {
  static std::mutex mu;
  return mu;
}
HostErrorHooks &host_error_hooks() {
  static HostErrorHooks hooks;
  return hooks;
}
HostErrorHooks current_hooks() {
  std::lock_guard lock(hooks_mutex());
  return host_error_hooks();
}

// The name the host gives the type of a value (for messages).
std::string host_type_name(const Value &v) {
  switch (v.kind()) {
    case Value::Kind::Null: return "NoneType";
    case Value::Kind::Bool: return "bool";
    case Value::Kind::Int: return "int";
    case Value::Kind::Float: return "float";
    case Value::Kind::String: return "str";
    case Value::Kind::List: return "list";
    case Value::Kind::Map: return "dict";
    case Value::Kind::Object: return v.as_object() ? v.as_object()->type_name() : "NoneType";
    default: return "object";
  }
}

// An identity field as text (the host's str() of whatever it holds).
std::string identity_field(const Value &identity, const char *name) {
  Value v;
  if (identity.is_object()) v = identity.as_object()->get_attr(name).value_or(Value());
  else if (identity.is_map()) {
    if (const Value *f = identity.as_map().find(name)) v = *f;
  }
  if (const std::string *s = v.string_like()) return *s;
  return shared::py_str(v);
}

// Metaprogramming: the text to parse and the constant values.
std::pair<std::string, Value> expand_metaprogramming(const std::string &query, LanguageEnum language) {
  const EngineServices &s = services();
  // A FORMAT statement formats the metaprogramming as written.
  if (starts_with_format(query) && s.query_has_metaprogramming(query)) {
    if (s.query_contains_echo(query))
      throw UserException(codes::kFormatEchoNotSupported,
                          "Queries containing @echo() cannot be formatted because @echo() injects arbitrary text.");
    return {query, Value::map()};
  }
  auto [text, consts] = s.replace_metaprogramming_instructions(query, language);
  return {std::move(text), consts.is_null() ? Value::map() : consts};
}

// The step index's namespaces and the names of their entries, copied when
// the index is made and packed in one text. The index's lists are made from
// it when the index is first read: most hosts never open it, and a request
// of many statements would otherwise hold a string and a value for each of
// its entries (tens per statement) until it answers.
class StepIndexNames final : public shared::ValueMapSource {
 public:
  explicit StepIndexNames(const shared::ValueMap &record) {
    size_t names = 0, bytes = 0;
    for (const auto &[key, value] : record) {
      if (!listed(key)) continue;
      if (!value.is_map())
        throw ApplicationException(codes::kStepIndexInvalidType, "Invalid type for " + key + ": " + host_type_name(value));
      names += value.as_map().size();
      for (const auto &entry : value.as_map()) bytes += entry.first.size();
    }
    text_.reserve(bytes);
    name_ends_.reserve(names);
    for (const auto &[key, value] : record) {
      if (!listed(key)) continue;
      for (const auto &entry : value.as_map()) {
        text_ += entry.first;
        name_ends_.push_back(text_.size());
      }
      namespaces_.push_back({key, name_ends_.size()});
    }
  }

  void fill(uint32_t, std::vector<std::pair<std::string, Value>> &out) const override {
    out.clear();
    out.reserve(namespaces_.size());
    size_t name = 0, start = 0;
    for (const Namespace &ns : namespaces_) {
      shared::ValueList names;
      names.reserve(ns.names_end - name);
      for (; name < ns.names_end; start = name_ends_[name++])
        names.emplace_back(std::string(text_, start, name_ends_[name] - start));
      out.emplace_back(ns.name, Value(std::move(names)));
    }
  }

 private:
  // Every namespace of the record is listed but "metadata" and "warnings".
  static bool listed(std::string_view key) { return key != "metadata" && key != "warnings"; }

  struct Namespace {
    std::string name;
    size_t names_end;  // one past its last name in name_ends_
  };
  std::vector<Namespace> namespaces_;
  std::string text_;
  std::vector<size_t> name_ends_;  // one past each name in text_
};

// Every namespace of the record (but "metadata" and "warnings") with the
// names of its entries, in order.
Value build_step_index() {
  const Value data = shared::get_output_data();
  auto *names = new StepIndexNames(data.as_map());
  names->hold();
  Value index(std::make_shared<shared::ValueMap>(shared::ValueMap::deferred(*names, 0)));
  names->let_go();
  return index;
}

// The name a request pushes on the reference stack. A nested request whose
// namespace an earlier request of the same chain has already filled (two
// SHOW statements, two `*(...)` items, two DROPs in one transaction) takes a
// namespace of its own, "<reference>_2", "_3", ...: sharing one would file
// its entries under suffixed names, and every reader, which takes the plain
// names, would read the first request's answer. A top-level request keeps
// its reference as given.
std::string own_reference(const std::string &reference) {
  const shared::ReferenceStack stack = shared::get_output_data_stack();
  const Value::MapPtr record = shared::get_output_record();
  if (!stack || stack->empty() || !record) return reference;
  std::string name = reference;
  for (int n = 2; record->contains(shared::get_current_reference(name)); ++n)
    name = reference + "_" + std::to_string(n);
  return name;
}

}  // namespace

bool starts_with_format(std::string_view query) {
  // "\s*FORMAT\b" with IGNORECASE from the first character, Python's
  // classes on code points. A text that is not UTF-8 throughout is no FORMAT
  // statement; only the characters the match reads are decoded.
  namespace uc = shared::unicode;
  // The clean-up keeps a text's leading blanks and its first other
  // character (upper-cased) unless that is a parenthesis it may drop: a
  // text whose first other character is plain ASCII and neither F nor a
  // parenthesis cannot start with FORMAT once cleaned, and is not cleaned.
  for (const char c : query) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) break;
    if (uc::is_space(byte)) continue;
    if (c != 'F' && c != 'f' && c != '(' && c != ')') return false;
    break;
  }
  const std::string cleaned = parser::clean_query(query);
  if (!uc::is_valid_utf8(cleaned)) return false;
  size_t i = 0;
  char32_t cp = 0;
  auto next = [&]() -> bool {
    if (i >= cleaned.size()) return false;
    const size_t len = uc::decode_utf8(cleaned, i, cp);
    if (len == 0) return false;
    i += len;
    return true;
  };
  bool more = next();
  while (more && uc::is_space(cp)) more = next();
  for (const char letter : std::string_view("FORMAT")) {
    if (!more || !uc::matches_ignore_case(cp, letter)) return false;
    more = next();
  }
  return !more || !uc::is_word(cp);
}

bool same_reference(std::string_view actual, std::string_view expected) {
  for (;;) {
    const size_t a = actual.find('.'), e = expected.find('.');
    const std::string_view part = actual.substr(0, a), want = expected.substr(0, e);
    bool same = part == want;
    if (!same && part.size() > want.size() + 1 && part.starts_with(want) && part[want.size()] == '_') {
      const std::string_view n = part.substr(want.size() + 1);
      same = std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    if (!same || (a == std::string_view::npos) != (e == std::string_view::npos)) return false;
    if (a == std::string_view::npos) return true;
    actual.remove_prefix(a + 1);
    expected.remove_prefix(e + 1);
  }
}

bool has_metaprogramming(std::string_view query) { return services().query_has_metaprogramming(query); }

Value query_tw_helper(const RequestArgs &args) {
  shared::trace::Span span("query_tw_helper");
  const auto start = std::chrono::steady_clock::now();
  if (!args.reference) throw ApplicationException(codes::kReferenceRequired, "Reference is required");
  // Nesting is bounded before anything changes.
  shared::check_reference_depth(*args.reference);
  shared::set_output_data_stack(own_reference(*args.reference));
  const Value transform_funcs = args.transform_funcs.is_null() ? Value::map() : args.transform_funcs;
  // The sanitized text is made only for a span that keeps it.
  if (span.recording()) span.set_attribute("corvex.query", sanitize_sql_for_logging(args.query));
  span.set_attribute("corvex.language", std::string(shared::enum_name(args.language)));
  span.set_attribute("corvex.debug_mode", args.debug_mode);
  // A response read only for its SQL: the host-only entries of the
  // request's own namespace are not filed (nor, but for an EXPLAIN, its
  // statements' reports beside their SQL).
  std::optional<shared::SqlOnlyNamespaceScope> sql_only;
  if (args.sql_only) sql_only.emplace(shared::get_current_reference());
  bool explain = false;
  shared::add_output_data("user", shared::get_current_identity_from_context());

  auto [text, const_values] = expand_metaprogramming(args.query, args.language);

  // Errors carry positions of the parsed text: after metaprogramming they
  // are moved onto the text the user wrote. The dispatcher is handed the
  // text itself, not a copy (a long text is held once).
  ExecQueryArgs exec;
  const std::string *parsed_text = &text;
  try {
    parser::init_strict_syntax_collector();
    std::shared_ptr<const parser::AntlrActions> actions;
    {
      shared::trace::Span parse_span("parse_actions");
      parse_span.set_attribute("corvex.debug_mode", args.debug_mode);
      auto result = parser::selvane::parse_actions(text, parser::ParserOpts{args.debug_mode});
      actions = std::make_shared<const parser::AntlrActions>(result.unwrap());
      parse_span.set_attribute("statements", static_cast<int64_t>(actions->size()));
    }
    if (auto collector = parser::get_strict_syntax_collector(); collector && collector->has_infringements())
      shared::add_output_data("strict_syntax_infringements", collector->to_dict_list());
    parser::enforce_strict_syntax(text);

    const Value identity = shared::get_current_identity_required();
    emit_event(QueryParsed(identity_field(identity, "id"), identity_field(identity, "project_id"), text,
                           args.language, actions));

    if (args.debug_mode && actions->debug_logs && !actions->debug_logs->empty())
      shared::add_output_data("debug_logs", *actions->debug_logs);
    shared::add_output_data("antlr_actions_native", actions->to_dict_list());
    explain = actions->is_explain_only();
    // Only an EXPLAIN reads its statements' reports back from the record.
    if (sql_only && !explain) {
      sql_only.reset();
      sql_only.emplace(shared::get_current_reference(), shared::SqlOnlyKeep::kAllButHostOnlyAndStatementReports);
    }

    exec.antlr_actions = std::move(actions);
    exec.language = args.language;
    exec.query = std::move(text);
    parsed_text = &exec.query;
    exec.options = args.options;
    exec.debug_mode = args.debug_mode;
    exec.reference = args.reference;
    exec.features_non_affected = args.features_non_affected;
    exec.const_values = const_values;
    exec.transform_funcs = transform_funcs;
    exec.original_query = args.query;
    exec.sql_only = args.sql_only;
    exec_query(exec);
  } catch (const std::exception &e) {
    // Positions count in the cleaned texts, as the error display reads them.
    if (*parsed_text != args.query)
      relocate_error_locations(e, SourceMap(parser::clean_query(*parsed_text), parser::clean_query(args.query)));
    throw;
  }

  const auto end = std::chrono::steady_clock::now();
  shared::add_output_data("execution_id", shared::Uuid::random());
  shared::add_output_data("total_time_in_seconds", std::chrono::duration<double>(end - start).count());
  if (!args.sql_only) shared::add_output_data("step_index", build_step_index());

  std::string reference = shared::get_current_reference();
  shared::write_output_to_files_if_local(args.debug_mode);
  shared::pop_output_data_stack();
  Value response = Value::map({{"data", shared::get_output_data()},
                               {"errors", Value()},
                               {"debug_mode", args.debug_mode},
                               {"reference", std::move(reference)}});
  // The record holds no parse actions to tell an EXPLAIN by.
  if (args.sql_only) response.as_map().set("explain", explain);
  return response;
}

shared::UserException nested_query_failure(const std::optional<std::string> &reference, std::string_view error_text,
                                           std::string_view query, Value extensions) {
  return UserException(codes::kInternalNestedQueryFailed,
                       "An internal query operation failed for reference '" + reference.value_or("None") +
                           "'. Error: " + std::string(error_text) + ". Query: " + std::string(query),
                       Value(), std::move(extensions));
}

void set_host_error_hooks(HostErrorHooks hooks) {
  std::lock_guard lock(hooks_mutex());
  host_error_hooks() = std::move(hooks);
}

std::string caught_error_text(const std::exception &e) {
  if (auto *coded = dynamic_cast<const shared::CodedException *>(&e)) return coded->own_text();
  HostErrorHooks hooks = current_hooks();
  if (hooks.text)
    if (std::optional<std::string> text = hooks.text(e)) return *text;
  return e.what();
}

namespace {

// The failure a nested failure carries: the caught error itself, or, when
// that is a nested failure already, the one it carries. A failure deep in
// nested requests is so carried up once, never wrapped (and its text
// escaped) again at each level.
Value nested_cause(const std::exception &e) {
  const auto *coded = dynamic_cast<const shared::CodedException *>(&e);
  if (coded && coded->code() == codes::kInternalNestedQueryFailed && coded->extensions().is_map())
    if (const Value *cause = coded->extensions().as_map().find("cause"); cause && cause->is_map()) return *cause;
  shared::ValueMap cause;
  cause.set("code", coded ? Value(coded->code()) : Value());
  cause.set("message", coded ? Value(coded->message()) : Value(std::string(e.what())));
  cause.set("location", coded ? coded->location() : Value());
  cause.set("text", caught_error_text(e));
  return Value(std::move(cause));
}

}  // namespace

Value with_query_error_handling_wrapper(const std::function<Value()> &call, const std::optional<std::string> &reference,
                                        const std::optional<std::string> &query) {
  try {
    return call();
  } catch (const std::exception &e) {
    HostErrorHooks hooks = current_hooks();
    if (hooks.passes_untouched && hooks.passes_untouched(e)) throw;
    Value cause = nested_cause(e);
    const std::string text = cause.as_map().find("text")->as_string();
    logger().error("Internal nested query failed",
                   {{"reference", reference ? Value(*reference) : Value()}, {"error", text}});
    throw nested_query_failure(reference, text, query ? std::string_view(*query) : std::string_view("<unknown>"),
                               Value::map({{"cause", std::move(cause)}}));
  }
}

Value safe_query_tw_helper(const RequestArgs &args) {
  return with_query_error_handling_wrapper([&] { return query_tw_helper(args); }, args.reference, args.query);
}

Value get_details_from_response(const Value &response, const std::optional<std::string> &reference) {
  const Value *data = response.is_map() ? response.as_map().find("data") : nullptr;
  if (!data)
    throw ApplicationException(codes::kDataNotFound, "Data not found in response=" + shared::py_repr(response));
  auto not_found_in_data = [&](const std::string &ref) {
    std::string names = "[";
    if (data->is_map()) {
      bool first = true;
      for (const auto &entry : data->as_map()) {
        if (!first) names += ", ";
        first = false;
        names += shared::py_repr_str(entry.first);
      }
    }
    names += "]";
    return ApplicationException(codes::kReferenceNotFound, "Reference " + ref + " not found in " + names);
  };
  std::optional<std::string> ref = reference;
  if (!ref) {
    if (const Value *own = response.as_map().find("reference")) {
      if (own->is_string()) ref = own->as_string();
      else if (!own->is_null()) throw shared::TypeError("reference must be str or None, not " + host_type_name(*own));
    }
  }
  if (!ref)
    throw ApplicationException(codes::kReferenceNotFound,
                               "Reference not found in response=" + shared::py_repr(response));
  const Value *entries = data->is_map() ? data->as_map().find(*ref) : nullptr;
  if (!entries) throw not_found_in_data(*ref);
  return *entries;
}

std::vector<std::string> response_sql_texts(const Value &response) {
  std::vector<std::string> out;
  const Value *data = response.is_map() ? response.as_map().find("data") : nullptr;
  const Value *reference = response.is_map() ? response.as_map().find("reference") : nullptr;
  if (!data || !data->is_map() || !reference || !reference->is_string()) return out;
  const std::string &ns = reference->as_string();
  const Value *entries = data->as_map().find(ns);
  if (!entries || !entries->is_map()) return out;
  // The numbered names of the namespace that repeat "query_sql", found by
  // name: a request of many statements numbers many. The other numbered
  // names (tens per statement of a whole record) are not gathered.
  constexpr std::string_view kRepeat = "query_sql_";
  std::unordered_set<std::string_view> numbered;
  if (const Value *meta = data->as_map().find("metadata"); meta && meta->is_map())
    if (const Value *numbering = meta->as_map().find("numbering"); numbering && numbering->is_list())
      for (const Value &n : numbering->as_list()) {
        if (!n.is_string()) continue;
        const std::string_view entry = n.as_string();
        if (entry.size() > ns.size() && entry.starts_with(ns) && entry[ns.size()] == '.' &&
            entry.substr(ns.size() + 1).starts_with(kRepeat))
          numbered.insert(entry.substr(ns.size() + 1));
      }
  bool explain = false;
  if (const Value *flag = response.as_map().find("explain"); flag && flag->is_bool()) explain = flag->as_bool();
  else if (const Value *actions = entries->as_map().find("antlr_actions_native"); actions && actions->is_list())
    for (const Value &a : actions->as_list())
      if (a.is_map())
        if (const Value *t = a.as_map().find("action_type"); t && t->string_like() && *t->string_like() == "EXPLAIN")
          explain = true;
  for (const auto &[name, value] : entries->as_map()) {
    const bool own = name == "query_sql";
    const bool repeat = !own && name.starts_with(kRepeat) && numbered.contains(name);
    if ((own || repeat) && value.is_string()) out.push_back(value.as_string());
  }
  if (explain && out.size() > 1) out.erase(out.begin(), out.end() - 1);
  return out;
}

void register_request_entry_component() {
  EngineServices &table = registration_table();
  table.safe_query_tw_helper.bind(&safe_query_tw_helper);
  table.get_details_from_response.bind(
      [](const Value &response, const std::optional<std::string> &reference) {
        return get_details_from_response(response, reference);
      });
}

}  // namespace tarnwick::orchestrator
