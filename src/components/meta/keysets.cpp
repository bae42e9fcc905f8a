// @BIND_KEYSET replacement, the registry lookup of keysets and the keyset
// placeholders.
#include "components/meta/keysets.h"

#include <algorithm>

#include "components/meta/constants_query.h"
#include "components/meta/error_codes.h"
#include "components/meta/evaluation.h"
#include "components/orchestrator/services.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/exceptions.h"
#include "shared/logging.h"
#include "shared/pyrepr.h"
#include "shared/unicode_tables.h"

namespace tarnwick::meta {

using shared::ApplicationException;
using shared::UserException;

namespace {

const shared::log::Logger &logger() { return shared::log::get_logger(""); }

bool debug_enabled() { return logger().enabled(spdlog::level::debug); }

// Python's truth value of a plain value.
bool truthy(const Value &v) {
  switch (v.kind()) {
    case Value::Kind::Null: return false;
    case Value::Kind::Bool: return v.as_bool();
    case Value::Kind::Int: return v.as_int() != 0;
    case Value::Kind::Float: return v.as_float() != 0.0;
    case Value::Kind::String: return !v.as_string().empty();
    case Value::Kind::List: return !v.as_list().empty();
    case Value::Kind::Map: return !v.as_map().empty();
    default: return true;
  }
}

// m[key] of a map, or null (also when `m` is no map).
Value get(const Value &m, std::string_view key) {
  if (!m.is_map()) return Value();
  const Value *v = m.as_map().find(key);
  return v ? *v : Value();
}

bool has(const Value &m, std::string_view key) { return m.is_map() && m.as_map().contains(key); }

// str() of a value as the host writes it.
std::string text_of(const Value &v) { return v.is_string() ? v.as_string() : shared::py_str(v); }

std::string upper(const std::string &s) { return shared::unicode::upper(s); }

// Every "''" made "'", left to right.
std::string unescape_quotes(const std::string &s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (s[i] == '\'' && i + 1 < s.size() && s[i + 1] == '\'') ++i;
  }
  return out;
}

std::string strip_quote_chars(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == '\'' || s[b] == '"')) ++b;
  while (e > b && (s[e - 1] == '\'' || s[e - 1] == '"')) --e;
  return s.substr(b, e - b);
}

std::vector<std::string> table_list(const Value &params, const Value &unnamed_dependencies) {
  const Value tp = has(params, "tables") ? get(params, "tables") : Value::map();
  if (!tp.is_map()) return {};
  Value elements;
  const Value kind = get(tp, "kind");
  if (kind.is_string() && kind.as_string() == "array") {
    elements = get(tp, "value");
  } else if (kind.is_string() && kind.as_string() == "IDENTIFIER") {
    const Value ref = get(tp, "value");
    if (truthy(ref) && truthy(unnamed_dependencies) && ref.is_string()) {
      const Value dep = get(unnamed_dependencies, ref.as_string());
      const Value fn = get(dep, "function");
      if (fn.is_string() && fn.as_string() == "ARRAY_CONSTRUCTOR") {
        const Value ex = get(get(dep, "params"), "expressions");
        const Value ex_kind = get(ex, "kind");
        if (ex_kind.is_string() && ex_kind.as_string() == "ARRAY") elements = get(ex, "value");
      }
    }
  }
  std::vector<std::string> out;
  if (!elements.is_list()) return out;
  for (const Value &e : elements.as_list())
    if (has(e, "value")) out.push_back(strip_quote_chars(text_of(get(e, "value"))));
  return out;
}

// The decimal text of a placeholder's index (its digits as int() reads
// them) plus `add`, exact for any length.
std::string decimal_plus(const std::vector<int> &digits, int add) {
  std::string out;
  int carry = add;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    const int d = *it + carry;
    out += static_cast<char>('0' + d % 10);
    carry = d / 10;
  }
  while (carry) {
    out += static_cast<char>('0' + carry % 10);
    carry /= 10;
  }
  while (out.size() > 1 && out.back() == '0') out.pop_back();
  std::reverse(out.begin(), out.end());
  return out;
}

struct Placeholder {
  size_t start, end;        // span of "$digits"
  std::string number_text;  // the digits as written
  std::vector<int> digits;  // their values
  bool quoted;              // inside a single-quoted stretch
};

}  // namespace

Value extract_string_value_from_param(const Value &param, const Value &unnamed_dependencies) {
  if (!param.is_map()) return Value();
  const Value kind_value = get(param, "kind");
  const std::string kind = kind_value.is_null() ? "" : upper(text_of(kind_value));
  Value value;
  if (kind == "IDENTIFIER") {
    const Value ref = get(param, "value");
    if (!truthy(ref) || !truthy(unnamed_dependencies)) return Value();
    const Value dep = has(unnamed_dependencies, text_of(ref)) ? get(unnamed_dependencies, text_of(ref)) : Value::map();
    if (!dep.is_map()) return Value();
    if (has(dep, "value")) {
      const Value v = get(dep, "value");
      value = has(v, "value") ? get(v, "value") : v;
    } else if (has(dep, "params")) {
      const Value p = get(dep, "params");
      if (!p.is_map()) return Value();
      const Value vp = has(p, "value") ? get(p, "value") : Value::map();
      if (vp.is_map()) value = get(vp, "value");
      else value = truthy(vp) ? vp : Value();
    } else {
      return Value();
    }
  } else {
    value = get(param, "value");
  }
  if (value.is_string()) return Value(unescape_quotes(value.as_string()));
  return value;
}

std::vector<Keyset> lookup_all_keysets_from_registry(const std::string &keyset_name, const std::string &entity_name) {
  if (debug_enabled())
    logger().debug("Looking up all keysets from registry", {{"keyset_name", keyset_name}, {"entity_name", entity_name}});
  const Value rows = orchestrator::services().definition_rows_by_function("KEYSET");
  if (rows.is_null())
    throw ApplicationException(
        codes::kNoRegistrySqlSession,
        "@bind_keyset registry lookup requires an active registry SQL session (set via registry_sql_session_scope).");
  const std::string wanted_name = upper(keyset_name);
  const std::string wanted_entity = upper(entity_name);
  std::vector<Keyset> out;
  if (rows.is_list()) {
    for (const Value &row : rows.as_list()) {
      const Value params = get(row, "params");
      if (params.is_null()) continue;
      const Value name_entry = get(params, "name");
      const Value entity_entry = get(params, "entity");
      const Value name_value = name_entry.is_map() ? get(name_entry, "value") : Value();
      const Value entity_value = entity_entry.is_map() ? get(entity_entry, "value") : Value();
      if (!truthy(name_value) || upper(text_of(name_value)) != wanted_name) continue;
      if (!truthy(entity_value)) continue;
      const std::string stored_entity = upper(text_of(entity_value));
      if (stored_entity != wanted_entity && !stored_entity.ends_with("." + wanted_entity)) continue;
      const Value unnamed = get(row, "unnamed_dependencies");
      const Value q = has(params, "query") ? get(params, "query") : Value::map();
      const Value query = extract_string_value_from_param(q, unnamed);
      std::vector<std::string> tables = table_list(params, unnamed);
      if (!truthy(query)) {
        logger().warning("Keyset has no query", {{"feature_name", get(row, "name")},
                                                 {"keyset_name", keyset_name},
                                                 {"entity_name", entity_name}});
        continue;
      }
      if (debug_enabled()) {
        shared::ValueList table_values(tables.begin(), tables.end());
        logger().debug("Found keyset", {{"feature_name", get(row, "name")},
                                        {"keyset_name", keyset_name},
                                        {"entity_name", entity_name},
                                        {"stored_entity", entity_value},
                                        {"query", query},
                                        {"tables", Value(std::move(table_values))}});
      }
      out.emplace_back(text_of(query), std::move(tables));
    }
  }
  if (out.empty())
    throw UserException(codes::kBindKeysetNotFound, "No keyset found with name='" + keyset_name + "' and entity='" +
                                                        entity_name + "' in the registry.");
  if (debug_enabled())
    logger().debug("Found matching keysets", {{"keyset_name", keyset_name},
                                              {"entity_name", entity_name},
                                              {"count", static_cast<int64_t>(out.size())}});
  return out;
}

std::string substitute_placeholders(const std::string &query, const shared::ValueList &evaluated_args,
                                    const std::string &keyset_name, const std::string &entity_name,
                                    shared::LanguageEnum language) {
  const Text text = decode_text(query);
  const bool backslash_escapes = language == shared::LanguageEnum::BIGQUERY;
  std::vector<Placeholder> found;
  bool quoted = false;
  for (size_t i = 0; i < text.size();) {
    const char32_t c = text[i];
    if (quoted && backslash_escapes && c == U'\\') {
      i += 2;
      continue;
    }
    if (c == U'\'') {
      if (quoted && i + 1 < text.size() && text[i + 1] == U'\'') {
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    if (c == U'$' && i + 1 < text.size() && shared::unicode::decimal_value(text[i + 1]) >= 0) {
      Placeholder p{i, i + 1, "", {}, quoted};
      while (p.end < text.size() && shared::unicode::decimal_value(text[p.end]) >= 0)
        p.digits.push_back(shared::unicode::decimal_value(text[p.end++]));
      p.number_text = encode_text(TextView(text).substr(i + 1, p.end - i - 1));
      found.push_back(std::move(p));
      i = found.back().end;
      continue;
    }
    ++i;
  }
  if (found.empty()) return query;

  const size_t count = evaluated_args.size();
  // The index of a placeholder, or npos when it exceeds every list size.
  auto index_of = [](const Placeholder &p) {
    size_t index = 0;
    for (int d : p.digits) {
      if (index > (SIZE_MAX - 9) / 10) return SIZE_MAX;
      index = index * 10 + static_cast<size_t>(d);
    }
    return index;
  };
  for (const Placeholder &p : found) {
    const size_t index = index_of(p);
    if (index < 1)
      throw UserException(codes::kBindKeysetInvalidPlaceholder, "Invalid placeholder $" + p.number_text +
                                                                    " in keyset '" + keyset_name +
                                                                    "': placeholder indices start at 1");
    if (index > count)
      throw UserException(codes::kBindKeysetMissingArg,
                          "Placeholder $" + p.number_text + " in keyset '" + keyset_name + "' (entity: '" +
                              entity_name + "') requires argument " + decimal_plus(p.digits, 2) +
                              " in @bind_keyset, but only " + std::to_string(count + 2) + " arguments provided");
    if (p.quoted && evaluated_args[index - 1].is_null())
      throw UserException(codes::kBindKeysetNullArg, "Placeholder $" + p.number_text + " in keyset '" + keyset_name +
                                                         "' (entity: '" + entity_name +
                                                         "') stands inside a quoted string and cannot take a NULL "
                                                         "argument");
  }
  std::string out;
  size_t cursor = 0;
  for (const Placeholder &p : found) {
    out += encode_text(TextView(text).substr(cursor, p.start - cursor));
    const Value &value = evaluated_args[index_of(p) - 1];
    const std::string plain = value_text(value);
    out += p.quoted ? datamodel::sanitize_static_data_in_query(Value(plain), language) : plain;
    cursor = p.end;
  }
  out += encode_text(TextView(text).substr(cursor));
  return out;
}

shared::ValueList get_bind_keyset_arg_values(const std::vector<Text> &extra_args, const Value &const_values) {
  shared::ValueList out;
  if (extra_args.empty() || !const_values.is_map() || const_values.as_map().empty()) return out;
  for (const Text &arg : extra_args) {
    const std::string key = bind_keyset_arg_name(arg);
    const Value *v = const_values.as_map().find(key);
    if (!v)
      throw UserException(codes::kBindKeysetArgNotEvaluated, "@bind_keyset argument '" + encode_text(arg) +
                                                                 "' was not evaluated. Key '" + key +
                                                                 "' not found in const_values.");
    out.push_back(*v);
  }
  return out;
}

Text replace_bind_keyset_tokens(TextView text, const Value &const_values, shared::LanguageEnum language) {
  std::vector<BindKeysetToken> tokens = extract_bind_keyset_tokens(text);
  if (tokens.empty()) return Text(text);
  // Outermost constructs only (one inside another's arguments goes with
  // it), replaced from the last to the first.
  std::vector<BindKeysetToken> outer;
  for (BindKeysetToken &t : tokens)
    if (outer.empty() || t.start_pos >= outer.back().end_pos) outer.push_back(std::move(t));
  Text out(text);
  for (auto it = outer.rbegin(); it != outer.rend(); ++it) {
    const std::string name = encode_text(it->keyset_name);
    const std::string entity = encode_text(it->entity_name);
    const std::vector<Keyset> keysets = lookup_all_keysets_from_registry(name, entity);
    const shared::ValueList args =
        it->extra_args.empty() ? shared::ValueList() : get_bind_keyset_arg_values(it->extra_args, const_values);
    std::vector<Keyset> processed;
    for (const Keyset &k : keysets)
      processed.emplace_back(substitute_placeholders(k.first, args, name, entity, language), k.second);
    std::string replacement;
    if (processed.size() == 1) {
      replacement = "BIND_SQL(" + processed[0].first + ")";
    } else {
      if (debug_enabled())
        logger().debug("Multiple keysets found for @bind_keyset, using BIND_SQL_OR",
                       {{"keyset_name", name}, {"entity_name", entity}, {"count", static_cast<int64_t>(processed.size())}});
      replacement = "BIND_SQL_OR(";
      for (size_t i = 0; i < processed.size(); ++i) {
        const auto &[query, tables] = processed[i];
        if (i) replacement += ", ";
        replacement += "QUERY (" + query + ")";
        if (tables.size() == 1) {
          replacement += " FOR TABLE " + tables[0];
        } else if (tables.size() > 1) {
          replacement += " FOR TABLES (";
          for (size_t k = 0; k < tables.size(); ++k) replacement += (k ? ", " : "") + tables[k];
          replacement += ")";
        }
      }
      replacement += ")";
    }
    out = out.substr(0, it->start_pos) + decode_text(replacement) + out.substr(it->end_pos);
  }
  return out;
}

}  // namespace tarnwick::meta
