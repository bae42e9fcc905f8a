// Signature generation, the identifier writer of the templates and text
// helpers (the quoting itself is in sql_quoting.cpp).
#include "datamodel/translator/sql_utils.h"

#include "datamodel/expr_and_features/expr.h"
#include "shared/alphanum_hash.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::datamodel {

using shared::LanguageEnum;
using shared::Value;

std::vector<Signature> generate_signatures(const std::vector<std::vector<shared::DataTypeEnum>> &choices_per_slot,
                                           const SignatureConstraint &constraint) {
  std::vector<Signature> out;
  if (choices_per_slot.empty()) return out;
  for (const auto &choices : choices_per_slot)
    if (choices.empty()) return out;
  // Odometer over the choice lists: the first position varies slowest.
  std::vector<size_t> at(choices_per_slot.size(), 0);
  while (true) {
    Signature sig;
    sig.reserve(choices_per_slot.size());
    for (size_t i = 0; i < choices_per_slot.size(); ++i) sig.push_back(choices_per_slot[i][at[i]]);
    // The parameter list apart is made only for a constraint to read.
    if (!constraint || constraint(std::vector<shared::DataTypeEnum>(sig.begin(), sig.end() - 1), sig.back()))
      out.push_back(std::move(sig));
    size_t i = choices_per_slot.size();
    while (i > 0) {
      --i;
      if (++at[i] < choices_per_slot[i].size()) break;
      at[i] = 0;
      if (i == 0) return out;
    }
  }
}

IdentifierWriter wi_sql_factory(LanguageEnum language) {
  return [language](const std::string &identifier, bool hashed) {
    return quote_identifier(hashed ? shared::alphanum_hash(identifier, 16) : identifier, language);
  };
}

Value wi_sql_callable(LanguageEnum language) {
  auto wi = wi_sql_factory(language);
  return Value::callable("wi", [wi](const shared::CallArgs &args) {
    const Value *x = args.get("identifier", 0);
    if (!x) throw shared::TypeError("wi() needs an identifier");
    std::string name;
    if (x->is_string()) name = x->as_string();
    else if (auto e = x->object_as<Expr>()) {
      // A column or table name written in a binding is a literal holding the name.
      if (e->is_literal() && e->get_value().is_string()) name = e->get_value().as_string();
      else name = e->get_value_identifier();
    }
    else throw shared::TypeError("wi() takes a name or an identifier expression");
    const Value *hashed = args.get("hashed", 1);
    std::string out = wi(name, hashed && hashed->truthy());
    if (const Value *wrap = args.get("wrapper_function", 2); wrap && wrap->is_object() && wrap->as_object()) {
      shared::CallArgs inner;
      inner.positional.push_back(Value(out));
      Value r = wrap->as_object()->call(inner);
      return r.is_string() ? r : Value(shared::py_str(r));
    }
    return Value(out);
  });
}

std::string corvex_identifier_to_flexible_sql(const std::string &name, LanguageEnum language) {
  return quote_identifier(name, language);
}

std::string indent(const std::string &text, int levels) {
  std::string pad(static_cast<size_t>(std::max(levels, 0)) * 4, ' ');
  std::string out;
  bool line_start = true;
  for (char c : text) {
    if (line_start && c != '\n') out += pad;
    out += c;
    line_start = c == '\n';
  }
  return out;
}

std::string beautify(std::string sql) {
  // Only the blanks around the statement are dropped: inside it, every
  // character may belong to a quoted text whose quoting rules depend on the
  // dialect, and the writers already lay their SQL out line by line.
  constexpr const char *kBlanks = " \n\t\r";
  const size_t e = sql.find_last_not_of(kBlanks);
  if (e == std::string::npos) return "";
  sql.resize(e + 1);
  sql.erase(0, sql.find_first_not_of(kBlanks));
  return sql;
}

namespace {
bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_name_char(char c) {
  return is_ascii_alnum(c) || c == '_' || c == '.' || c == '/' || c == ':' || c == '@' || c == '#';
}
}  // namespace

std::vector<FeaturePatternInSql> extract_feature_patterns_in_sql(std::string_view sql) {
  std::vector<FeaturePatternInSql> out;
  bool in_literal = false;
  for (size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    if (in_literal) {
      // A doubled quote is an escaped quote and keeps the literal open.
      if (c == '\'') {
        if (i + 1 < sql.size() && sql[i + 1] == '\'') ++i;
        else in_literal = false;
      }
      continue;
    }
    if (c == '\'') {
      in_literal = true;
      continue;
    }
    if (c != '%' || i + 1 >= sql.size() || !is_ascii_alnum(sql[i + 1])) continue;
    size_t end = i + 2;
    while (end < sql.size() && is_name_char(sql[end])) ++end;
    out.push_back({std::string(sql.substr(i + 1, end - i - 1)), i});
    i = end - 1;
  }
  return out;
}

}  // namespace tarnwick::datamodel
