// Redaction of credential slots in registered calls.
#include "components/parser/utils.h"
#include <algorithm>
#include "components/parser/antlr/lorvask/calls/secret_redaction.h"

#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "components/parser/antlr/lorvask/calls/call_signatures.h"
#include "components/parser/antlr/lorvask/walk_node.h"
#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/features/feature_dict.h"
#include "shared/redaction.h"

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

// The keys of the entries that hold credentials (`secrets`) and of those
// that hold a connection text whose URI user-info is one (`user_info`).
struct SecretKeys {
  std::set<std::string> secrets;
  std::set<std::string> user_info;
  bool empty() const { return secrets.empty() && user_info.empty(); }
};

SecretKeys secret_keys(const Value &v) {
  SecretKeys keys;
  for_each_map(v, [&](const std::string &, const ValueMap &m) {
    const Value *fn = m.find("function");
    const Value *params = m.find("params");
    if (!fn || !fn->is_string() || !params || !params->is_list()) return;
    const CallSignature *s = find_call_signature(fn->as_string());
    if (!s) return;
    const ValueList &p = params->as_list();
    for (size_t i = 0; i < s->params.size() && i < p.size(); ++i) {
      if (s->params[i].secret) add_strings(p[i], keys.secrets);
      if (s->params[i].user_info) add_strings(p[i], keys.user_info);
    }
  });
  // A connection text built by an expression is masked whole: its parts
  // cannot tell where the user-info lies.
  for_each_map(v, [&](const std::string &key, const ValueMap &m) {
    if (!keys.user_info.count(entry_key(key, m))) return;
    if (const Value *params = m.find("params")) add_strings(*params, keys.secrets);
  });
  // Follow what the slots refer to, down to the literals.
  for (size_t before = 0; before != keys.secrets.size();) {
    before = keys.secrets.size();
    for_each_map(v, [&](const std::string &key, const ValueMap &m) {
      if (!keys.secrets.count(entry_key(key, m))) return;
      if (const Value *params = m.find("params")) add_strings(*params, keys.secrets);
    });
  }
  return keys;
}

Value redacted_copy(const Value &v, const SecretKeys &keys, const std::string &key) {
  if (v.is_list()) {
    ValueList out;
    for (const Value &e : v.as_list()) out.push_back(redacted_copy(e, keys, key));
    return Value(std::move(out));
  }
  if (!v.is_map()) return v;
  ValueMap out;
  const std::string own = entry_key(key, v.as_map());
  const bool secret = keys.secrets.count(own) > 0;
  const bool user_info = keys.user_info.count(own) > 0;
  for (const auto &[k, e] : v.as_map()) {
    if (secret && k == "value" && !e.is_null()) {
      out.set(k, Value(kRedactedSecret));
    } else if (user_info && k == "value" && e.is_string()) {
      out.set(k, Value(shared::mask_connection_credentials(e.as_string())));
    } else {
      out.set(k, redacted_copy(e, keys, k));
    }
  }
  return Value(std::move(out));
}

// The node's text without enclosing quotes, upper-cased as the clean-up
// leaves property names.
std::string bare_text(const Value &node) {
  const parser::WalkNode *n = parser::walk_node(node);
  std::string t = n ? n->getText() : "";
  if (t.size() >= 2 && (t.front() == '"' || t.front() == '`') && t.back() == t.front()) t = t.substr(1, t.size() - 2);
  return t;
}

}  // namespace

bool is_inside_secret_property(const Value &node) {
  std::optional<std::string> property;  // the innermost property whose value holds the node
  Value current = node;
  std::string came_from;  // id of the child the walk up came from
  while (const WalkNode *n = walk_node(current)) {
    const std::string cls = n->class_name_or_empty();
    if (cls == "Property_" && !property && n->hasattr("identifier()") && n->hasattr("propertyValue()")) {
      const Value value_node = n->accessor("propertyValue");  // keeps the node alive
      const WalkNode *value = walk_node(value_node);
      if (value && value->hash() == came_from) property = bare_text(n->accessor("identifier"));
    }
    if (property && (cls == "SourceFunction" || cls == "ExternalFunction")) {
      const CallSignature *s = find_call_signature(bare_text(n->label("function")));
      if (!s) return false;
      for (const CallParam &p : s->params) {
        std::string upper(p.name);
        for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (p.secret && upper == *property) return true;
      }
      return false;
    }
    came_from = n->hash();
    current = n->parent();
  }
  return false;
}

Value redact_call_secrets(const Value &v) {
  const SecretKeys keys = secret_keys(v);
  if (keys.empty()) return v;
  return redacted_copy(v, keys, "");
}

std::string mask_secret_texts(std::string text, const std::vector<std::string> &secrets) {
  for (const std::string &secret : secrets) {
    if (secret.empty()) continue;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 1))
      text.replace(at, secret.size(), kRedactedSecret);
  }
  return text;
}

Value mask_secret_texts(const Value &v, const std::vector<std::string> &secrets) {
  if (secrets.empty()) return v;
  if (v.is_string()) return Value(mask_secret_texts(v.as_string(), secrets));
  if (v.is_list()) {
    shared::ValueList out;
    out.reserve(v.as_list().size());
    for (const Value &item : v.as_list()) out.push_back(mask_secret_texts(item, secrets));
    return Value(std::move(out));
  }
  if (v.is_map()) {
    shared::ValueMap out;
    for (const auto &[k, item] : v.as_map()) out.set(k, mask_secret_texts(item, secrets));
    return Value(std::move(out));
  }
  return v;
}

std::vector<std::string> secret_texts_of(const Value &root) {
  std::vector<std::string> out;
  std::vector<Value> stack{root};
  while (!stack.empty()) {
    Value current = std::move(stack.back());
    stack.pop_back();
    const WalkNode *n = walk_node(current);
    if (!n) continue;
    if (!is_rule_node(current)) {
      if (is_inside_secret_property(current)) {
        out.push_back(n->getText());
        out.push_back(xml_encode(n->getText()));
      }
      // The user-info of a connection text written anywhere in the query.
      for (const std::string &credential : shared::connection_credentials(n->getText())) {
        out.push_back(credential);
        out.push_back(xml_encode(credential));
      }
      continue;
    }
    for (const Value &child : n->children()) stack.push_back(child);
  }
  // Longest first, so that a secret containing another is masked whole.
  std::sort(out.begin(), out.end(), [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void stored_literal_texts(const Value &expr, std::vector<std::string> &out) {
  std::vector<Value> stack{expr};
  while (!stack.empty()) {
    Value v = std::move(stack.back());
    stack.pop_back();
    if (v.is_string()) out.push_back(v.as_string());
    else if (v.is_list())
      for (const Value &e : v.as_list()) stack.push_back(e);
    else if (v.is_map())
      if (const Value *inner = v.as_map().find("value")) stack.push_back(*inner);
  }
}

namespace {

// The identifier an expression names, when it is one.
const std::string *identifier_of(const Value &expr) {
  if (!expr.is_map()) return nullptr;
  const Value *kind = expr.as_map().find("kind");
  const Value *value = expr.as_map().find("value");
  if (kind && *kind == Value("IDENTIFIER") && value && value->is_string()) return &value->as_string();
  return nullptr;
}

const Value *member(const Value &v, std::string_view key) { return v.is_map() ? v.as_map().find(key) : nullptr; }

}  // namespace

std::vector<std::string> definition_credentials(std::string_view function, const Value &params,
                                                const Value &unnamed_dependencies) {
  std::vector<std::string> out;
  // The definition's own call, then the calls among its unnamed dependencies.
  std::vector<std::pair<std::string, Value>> calls{{std::string(function), params}};
  if (unnamed_dependencies.is_map())
    for (const auto &[name, dep] : unnamed_dependencies.as_map()) {
      const Value *fn = member(dep, "function");
      const Value *dep_params = member(dep, "params");
      if (fn && fn->is_string() && dep_params) calls.emplace_back(fn->as_string(), *dep_params);
    }
  for (const auto &[fn, call_params] : calls) {
    const CallSignature *sig = find_call_signature(fn);
    if (!sig || !call_params.is_map()) continue;
    for (const CallParam &p : sig->params) {
      const Value *expr = call_params.as_map().find(p.name);
      if (!expr || (!p.secret && !p.user_info)) continue;
      std::vector<std::string> texts;
      stored_literal_texts(*expr, texts);
      // A slot filled by an expression holds what the unnamed entry it names holds.
      if (const std::string *ident = identifier_of(*expr))
        if (const Value *dep = member(unnamed_dependencies, *ident))
          if (const Value *dep_params = member(*dep, "params"); dep_params && dep_params->is_map())
            for (const auto &[k, e] : dep_params->as_map()) stored_literal_texts(e, texts);
      if (p.secret) {
        out.insert(out.end(), texts.begin(), texts.end());
        continue;
      }
      for (const std::string &t : texts)
        for (std::string &credential : shared::connection_credentials(t)) out.push_back(std::move(credential));
    }
  }
  out.erase(std::remove(out.begin(), out.end(), std::string()), out.end());
  std::sort(out.begin(), out.end(), [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::string> local_features_credentials(const datamodel::LocalFeatures &set) {
  std::vector<std::string> out;
  for (const auto &[name, f] : set.items()) {
    if (!f) continue;
    const CallSignature *sig = find_call_signature(f->function);
    if (!sig || std::none_of(sig->params.begin(), sig->params.end(),
                             [](const CallParam &p) { return p.secret || p.user_info; }))
      continue;
    const ValueMap dict = datamodel::feature_to_dict(*f);
    for (std::string &c : definition_credentials(f->function, *dict.find("params"), *dict.find("unnamed_dependencies")))
      out.push_back(std::move(c));
  }
  std::sort(out.begin(), out.end(), [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace tarnwick::parser
