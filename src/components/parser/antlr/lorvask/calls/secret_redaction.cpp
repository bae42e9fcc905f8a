// Redaction of credential slots in registered calls.
#include "components/parser/antlr/lorvask/calls/secret_redaction.h"

#include <set>
#include <string>
#include <vector>

#include "components/parser/antlr/lorvask/calls/call_signatures.h"

namespace tarnwick::parser {

namespace {

using shared::Value;
using shared::ValueList;
using shared::ValueMap;

// Every map inside `v`, with the key under which it stands in its parent
// map ("" inside a list or at the top), iteratively.
template <typename Fn>
void for_each_map(const Value &v, Fn &&fn) {
  std::vector<std::pair<std::string, Value>> stack{{"", v}};
  while (!stack.empty()) {
    auto [key, current] = stack.back();
    stack.pop_back();
    if (current.is_list()) {
      for (const Value &e : current.as_list()) stack.emplace_back(key, e);
    } else if (current.is_map()) {
      fn(key, current.as_map());
      for (const auto &[k, e] : current.as_map()) stack.emplace_back(k, e);
    }
  }
}

void add_strings(const Value &v, std::set<std::string> &out) {
  if (v.is_string()) out.insert(v.as_string());
  if (v.is_list())
    for (const Value &e : v.as_list()) add_strings(e, out);
}

// The key an entry is known by: its "feature_name" in an action record, or
// the node key it stands under in the value store.
std::string entry_key(const std::string &parent_key, const ValueMap &m) {
  const Value *name = m.find("feature_name");
  return name && name->is_string() ? name->as_string() : parent_key;
}

std::set<std::string> secret_keys(const Value &v) {
  std::set<std::string> secrets;
  for_each_map(v, [&](const std::string &, const ValueMap &m) {
    const Value *fn = m.find("function");
    const Value *params = m.find("params");
    if (!fn || !fn->is_string() || !params || !params->is_list()) return;
    const CallSignature *s = find_call_signature(fn->as_string());
    if (!s) return;
    const ValueList &p = params->as_list();
    for (size_t i = 0; i < s->params.size() && i < p.size(); ++i)
      if (s->params[i].secret) add_strings(p[i], secrets);
  });
  // Follow what the secret slots refer to, down to the literals.
  for (size_t before = 0; before != secrets.size();) {
    before = secrets.size();
    for_each_map(v, [&](const std::string &key, const ValueMap &m) {
      if (!secrets.count(entry_key(key, m))) return;
      if (const Value *params = m.find("params")) add_strings(*params, secrets);
    });
  }
  return secrets;
}

Value redacted_copy(const Value &v, const std::set<std::string> &secrets, const std::string &key) {
  if (v.is_list()) {
    ValueList out;
    for (const Value &e : v.as_list()) out.push_back(redacted_copy(e, secrets, key));
    return Value(std::move(out));
  }
  if (!v.is_map()) return v;
  ValueMap out;
  const bool secret = secrets.count(entry_key(key, v.as_map())) > 0;
  for (const auto &[k, e] : v.as_map()) {
    if (secret && k == "value" && !e.is_null()) {
      out.set(k, Value(kRedactedSecret));
    } else {
      out.set(k, redacted_copy(e, secrets, k));
    }
  }
  return Value(std::move(out));
}

}  // namespace

Value redact_call_secrets(const Value &v) {
  const std::set<std::string> secrets = secret_keys(v);
  if (secrets.empty()) return v;
  return redacted_copy(v, secrets, "");
}

}  // namespace tarnwick::parser
