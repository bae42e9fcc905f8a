// Formatter references resolved to formatters (see formatter.h).
#include "components/translator/format/formatter.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "components/translator/format/construct_support.h"
#include "shared/pyrepr.h"

namespace tarnwick::format {

BoundArgs::BoundArgs(const shared::ValueList &args) {
  positional_ = args;
  // Only a map in last place counts as keywords: ["LIKE", {"prec": "ADD_SUB"}] leaves one
  // positional argument, "LIKE", and one keyword.
  if (!positional_.empty() && positional_.back().is_map()) {
    keywords_ = positional_.back().as_map();
    positional_.pop_back();
  }
}

const shared::Value *BoundArgs::get(std::string_view name, int index) const {
  // A keyword wins over a positional argument for the same parameter. The returned pointer looks
  // into this object and must not outlive it.
  if (const shared::Value *v = keywords_.find(name)) return v;
  if (index >= 0 && static_cast<size_t>(index) < positional_.size()) return &positional_[index];
  return nullptr;
}

std::string BoundArgs::text(std::string_view name, int index, std::optional<std::string> fallback) const {
  const shared::Value *v = get(name, index);
  // An explicit null counts as not given, so it takes the fallback, or the "is required" error
  // when there is none.
  if (!v || v->is_null()) {
    if (fallback) return *fallback;
    throw std::invalid_argument("formatter argument '" + std::string(name) + "' is required");
  }
  if (const std::string *s = v->string_like()) return *s;
  throw std::invalid_argument("formatter argument '" + std::string(name) + "' must be text, not " +
                              shared::py_repr(*v));
}

bool BoundArgs::flag(std::string_view name, int index, bool fallback) const {
  const shared::Value *v = get(name, index);
  if (!v || v->is_null()) return fallback;
  return v->truthy();
}

Prec BoundArgs::prec(Prec fallback) const {
  const shared::Value *v = get("prec");
  if (!v || v->is_null()) return fallback;
  if (v->is_int()) {
    int64_t n = v->as_int();
    // The range is tested before the cast because static_cast accepts any number without
    // complaint.
    if (n < 0 || n > static_cast<int64_t>(Prec::ATOM))
      throw std::invalid_argument("precedence level " + std::to_string(n) + " is out of range");
    return static_cast<Prec>(n);
  }
  if (const std::string *s = v->string_like()) {
    std::string_view name = *s;
    // "Prec.ADD_SUB" and "ADD_SUB" name the same level.
    if (name.starts_with("Prec.")) name.remove_prefix(5);
    return prec_from_name(name);
  }
  throw std::invalid_argument("precedence must be a level name or number, not " + shared::py_repr(*v));
}

std::vector<std::string> BoundArgs::texts(std::string_view name, int index) const {
  std::vector<std::string> out;
  const shared::Value *v = get(name, index);
  if (!v || v->is_null()) return out;
  if (!v->is_list()) throw std::invalid_argument("formatter argument '" + std::string(name) + "' must be a list");
  for (const shared::Value &item : v->as_list()) {
    const std::string *s = item.string_like();
    if (!s) throw std::invalid_argument("formatter argument '" + std::string(name) + "' must hold texts");
    out.push_back(*s);
  }
  return out;
}

namespace {

// The mutex guards both maps. Holding the shared_ptr beside each kept formatter stops a freed
// reference's address from being reused by another one, which would then find the wrong formatter.
struct Table {
  std::mutex mutex;
  std::map<std::string, FormatterFactory> factories;
  // One formatter per reference object; the reference is kept alive with it.
  std::map<const datamodel::FormatterRef *, std::pair<std::shared_ptr<const datamodel::FormatterRef>, Formatter>>
      resolved;
};

Table &table() {
  // The table is never deleted, so formatters handed out by reference stay valid until the process
  // ends. The factories are collected in a plain vector because calling register_formatter_factory
  // here would re-enter this initialisation.
  static Table *t = [] {
    auto *tab = new Table;
    std::vector<std::pair<std::string, FormatterFactory>> builtins;
    add_builtin_formatter_factories(builtins);
    add_construct_formatter_factories(builtins);
    add_aggregate_formatter_factories(builtins);
    add_transform_and_meta_formatter_factories(builtins);
    add_source_formatter_factories(builtins);
    // When two groups enter the same name, the later group's factory replaces the earlier one.
    for (auto &[name, f] : builtins) tab->factories[name] = std::move(f);
    return tab;
  }();
  return *t;
}

}  // namespace

void register_formatter_factory(const std::string &name, FormatterFactory factory) {
  Table &t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  // A replacement affects references resolved from now on; formatters already kept stay as they
  // were made.
  t.factories[name] = std::move(factory);
}

bool has_formatter_factory(const std::string &name) {
  Table &t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.factories.count(name) > 0;
}

std::vector<std::string> formatter_factory_names() {
  Table &t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  std::vector<std::string> out;
  for (const auto &[name, f] : t.factories) out.push_back(name);
  return out;
}

const Formatter &resolve_formatter(const std::shared_ptr<const datamodel::FormatterRef> &ref) {
  Table &t = table();
  FormatterFactory factory;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.resolved.find(ref.get());
    // The reference outlives the lock because std::map never moves its nodes and kept entries are
    // neither erased nor overwritten.
    if (it != t.resolved.end()) return it->second.second;
    auto f = t.factories.find(ref->name());
    if (f == t.factories.end()) throw std::invalid_argument("No formatter named " + shared::py_repr_str(ref->name()));
    factory = f->second;
  }
  // The factory runs on a copy and outside the lock: the mutex is not recursive, so a factory that
  // touched the table would deadlock. If it throws, nothing is kept and the next call tries again.
  Formatter made = factory(BoundArgs(ref->args()));
  if (made.name.empty()) made.name = ref->name();
  std::lock_guard<std::mutex> lock(t.mutex);
  // A concurrent first use may have stored one already; the first stays.
  auto [it, inserted] = t.resolved.emplace(ref.get(), std::make_pair(ref, std::move(made)));
  return it->second.second;
}

const Formatter *formatting_function_of(const shared::Value &formatting_function, const std::string &function_name) {
  if (formatting_function.is_null()) return nullptr;
  if (auto ref = formatting_function.object_as<datamodel::FormatterRef>()) return &resolve_formatter(ref);
  throw std::invalid_argument("formatting_function of " + shared::py_repr_str(function_name) +
                              " is not a formatter reference: " + shared::py_repr(formatting_function));
}

std::optional<Formatter> resolve_formatting_function(const shared::Value &formatting_function,
                                                     const std::string &function_name) {
  if (const Formatter *f = formatting_function_of(formatting_function, function_name)) return *f;
  return std::nullopt;
}

}  // namespace tarnwick::format
