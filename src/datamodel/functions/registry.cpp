// The global and request-local function registries.
#include "datamodel/functions/registry.h"

#include <atomic>

#include <nlohmann/json.hpp>

#include "datamodel/error_codes.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

#include "shared/context_vars.h"

namespace tarnwick::datamodel {

using shared::Value;

// Keeps function declarations in two places, a process-wide registry and one held by the current
// request, and offers a view that searches the request's registry first. Global additions refuse
// names already taken, while local ones, often parsed from JSON, may hide a global function. Every
// successful change to the functions of either registry takes a new stamp from one shared counter,
// so a stamp is not repeated between registries.
uint64_t next_function_registry_stamp() {
  static std::atomic<uint64_t> last{0};
  // fetch_add returns the old value, so the first stamp is 1 and 0 is not handed out. Relaxed
  // order is enough for distinct numbers, but it publishes no other data to other threads.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

FunctionConfigPtr GlobalFunctionRegistry::get_function(std::string_view name) const {
  if (const FunctionConfigPtr *f = functions_.find(name)) return *f;
  // An alias maps to the declared name and not to the declaration, hence the second lookup.
  if (const std::string *canonical = aliases_.find(name))
    if (const FunctionConfigPtr *f = functions_.find(*canonical)) return *f;
  return nullptr;
}

bool GlobalFunctionRegistry::is_function_registered_or_alias(std::string_view name) const {
  return functions_.contains(name) || aliases_.contains(name);
}

std::string GlobalFunctionRegistry::get_canonical_function_name(std::string_view name) const {
  if (const std::string *canonical = aliases_.find(name)) return *canonical;
  // An unknown name comes back unchanged, so the result does not prove that the function exists.
  return std::string(name);
}

void GlobalFunctionRegistry::add(FunctionConfigPtr config) {
  auto taken = [&](const std::string &n) { return functions_.contains(n) || aliases_.contains(n); };
  if (config->name.empty())
    throw shared::ApplicationException(codes::kFunctionNameRequired, "A function declaration needs a name");
  std::vector<std::string> names{config->name};
  if (config->aliases) names.insert(names.end(), config->aliases->begin(), config->aliases->end());
  // All names are checked before the first write. If a function A brings an alias B that is
  // already taken, the call throws and A is not stored either.
  for (const auto &n : names)
    if (taken(n))
      throw shared::ApplicationException(codes::kFunctionAlreadyRegistered,
                                         "Function name " + shared::py_repr_str(n) + " is already registered");
  functions_.set(config->name, config);
  if (config->aliases)
    for (const auto &a : *config->aliases) aliases_.set(a, config->name);
  // Reached only when the maps have changed; a refused declaration keeps the old stamp.
  stamp_ = next_function_registry_stamp();
}

void GlobalFunctionRegistry::add(OperatorConfigPtr config) {
  // Operators have their own map and are checked only against each other, so an operator may share
  // a name with a function. The stamp follows functions and does not move here.
  if (operators_.contains(config->name))
    throw shared::ApplicationException(codes::kOperatorAlreadyRegistered,
                                       "Operator " + shared::py_repr_str(config->name) + " is already registered");
  operators_.set(config->name, config);
}

void GlobalFunctionRegistry::remove(std::string_view name) {
  // An alias works here too and removes the whole function with all its aliases. The pointer is a
  // counted copy, which keeps the name and alias list readable while the map entries are erased.
  FunctionConfigPtr f = get_function(name);
  if (!f) {
    // The name is tried as an operator only when no function answers to it, and the stamp stays as
    // it is.
    operators_.erase(name);
    return;
  }
  if (f->aliases)
    for (const auto &a : *f->aliases) aliases_.erase(a);
  functions_.erase(f->name);
  stamp_ = next_function_registry_stamp();
}

GlobalFunctionRegistry &get_global_function_registry() {
  static GlobalFunctionRegistry registry;
  return registry;
}

// ---- request-local registry ----

namespace {

// Being noreturn, this works as a guard: code after a failed check is not reached, so callers may
// go on to use the value they tested.
[[noreturn]] void invalid_udf(const std::string &name, const std::string &why) {
  throw shared::UserException(codes::kUdfConfigInvalid,
                              "Configuration of function " + shared::py_repr_str(name) + " is invalid: " + why);
}

template <class E>
E json_enum(const nlohmann::json &j, const std::string &name, const char *what) {
  if (!j.is_string()) invalid_udf(name, std::string(what) + " must be a text");
  auto e = shared::enum_find<E>(j.get<std::string>());
  if (!e) invalid_udf(name, std::string(what) + " " + shared::py_repr_str(j.get<std::string>()) + " is unknown");
  return *e;
}

}  // namespace

// The declaration is built completely before add_function stores it, so an invalid configuration
// leaves the registry as it was. Keys not read here are ignored.
void LocalFunctionRegistry::add_function_as_json(const std::string &name, const std::string &config) {
  nlohmann::json j;
  try {
    // Only parsing sits inside the try block, so malformed JSON reaches the user as the same error
    // code as a wrong field.
    j = nlohmann::json::parse(config);
  } catch (const nlohmann::json::exception &e) {
    invalid_udf(name, e.what());
  }
  if (!j.is_object()) invalid_udf(name, "it must be a JSON object");
  auto f = std::make_shared<FunctionConfig>();
  f->name = name;
  // This is the default that a "category" key replaces. It also affects visibility, since
  // is_function_public refuses UDF and INTERNAL but accepts other categories.
  f->category = shared::FunctionCategoryEnum::UDF;
  f->config_json = config;
  if (j.contains("category")) f->category = json_enum<shared::FunctionCategoryEnum>(j["category"], name, "category");
  if (j.contains("positions")) {
    if (!j["positions"].is_array()) invalid_udf(name, "positions must be a list");
    for (const auto &p : j["positions"]) {
      if (!p.is_string()) invalid_udf(name, "positions must be texts");
      f->positions.push_back(p.get<std::string>());
    }
  }
  if (j.contains("evaluation_mode")) {
    if (!j["evaluation_mode"].is_array()) invalid_udf(name, "evaluation_mode must be a list");
    for (const auto &m : j["evaluation_mode"])
      f->evaluation_mode.push_back(json_enum<shared::EvaluationModeEnum>(m, name, "evaluation mode"));
  } else {
    // This needs the positions to have been read already: two positions give two DYNAMIC_FULL
    // modes, and none give an empty list.
    f->evaluation_mode.assign(f->positions.size(), shared::EvaluationModeEnum::DYNAMIC_FULL);
  }
  if (j.contains("inference_mode"))
    f->inference_mode = json_enum<shared::InferenceModeEnum>(j["inference_mode"], name, "inference mode");
  if (j.contains("templates")) {
    if (!j["templates"].is_object()) invalid_udf(name, "templates must be an object");
    for (const auto &[lang, text] : j["templates"].items()) {
      auto l = shared::enum_find<shared::LanguageEnum>(lang);
      if (!l) invalid_udf(name, "template language " + shared::py_repr_str(lang) + " is unknown");
      // A null stores an explicit empty entry, which differs from leaving the language out: the
      // template lookup falls back to SQL only for a language without a key.
      if (text.is_null()) f->templates.emplace_back(*l, NO_TEMPLATE);
      else if (text.is_string()) f->templates.emplace_back(*l, TemplateEntry::Text(text.get<std::string>()));
      else invalid_udf(name, "templates must be texts");
    }
  }
  if (j.contains("signatures")) {
    if (!j["signatures"].is_array()) invalid_udf(name, "signatures must be a list");
    for (const auto &s : j["signatures"]) {
      if (!s.is_array()) invalid_udf(name, "each signature must be a list");
      Signature sig;
      // The last type is the result, so a list of three names describes two parameters and their
      // result.
      for (const auto &t : s) sig.push_back(json_enum<shared::DataTypeEnum>(t, name, "signature type"));
      f->signatures.push_back(std::move(sig));
    }
  }
  add_function(f);
}

void LocalFunctionRegistry::add_function(FunctionConfigPtr config) {
  // The name is copied first because the next line moves the pointer away, after which config can
  // no longer be read.
  std::string name = config->name;
  // There is no check for a taken name, unlike in the global registry, and aliases are not
  // indexed, so a local function is found only by its own name.
  functions_.set(name, std::move(config));
  stamp_ = next_function_registry_stamp();
}

FunctionConfigPtr LocalFunctionRegistry::get_function(std::string_view name) const {
  const FunctionConfigPtr *f = functions_.find(name);
  return f ? *f : nullptr;
}

std::optional<Value> LocalFunctionRegistry::get_attr(std::string_view attr) const {
  if (attr == "add_function_as_json") {
    // Registries are reached through the request state; the bound method
    // writes into the object it was read from.
    auto self = std::const_pointer_cast<LocalFunctionRegistry>(
        std::static_pointer_cast<const LocalFunctionRegistry>(shared_from_this()));
    // The callable owns a share of the registry, so it stays usable even if the request state lets
    // go of that registry.
    return Value::callable("add_function_as_json", [self](const shared::CallArgs &a) {
      const Value *n = a.get("name", 0);
      const Value *c = a.get("config", 1);
      // Either pointer may be null when its argument was not passed, so that is tested before the
      // kind.
      if (!n || !n->is_string() || !c || !c->is_string())
        throw shared::TypeError("add_function_as_json(name, config) takes two texts");
      self->add_function_as_json(n->as_string(), c->as_string());
      return Value();
    });
  }
  return std::nullopt;
}

LocalFunctionRegistry &get_local_function_registry() {
  // Read in place, with no count taken: the request state holds the
  // registry, and the engine asks for it many times per statement.
  const Value &held = shared::get_local_function_registry();
  if (held.is_object())
    if (shared::HostObject *object = held.as_object().get()) {
      // The exact type test handles the common case without the dearer dynamic_cast, which is left
      // for derived registries.
      if (typeid(*object) == typeid(LocalFunctionRegistry)) return static_cast<LocalFunctionRegistry &>(*object);
      if (auto *registry = dynamic_cast<LocalFunctionRegistry *>(object)) return *registry;
    }
  auto registry = std::make_shared<LocalFunctionRegistry>();
  // The request state must take its share before the return, because the local pointer ends with
  // this function and the returned reference relies on the other owner. Whatever was held before,
  // if not a function registry, is replaced.
  shared::set_local_function_registry(Value(std::static_pointer_cast<shared::HostObject>(registry)));
  return *registry;
}

// ---- the registry in force ----

OrderedMap<FunctionConfigPtr> FunctionRegistryView::get_all_functions() const {
  OrderedMap<FunctionConfigPtr> out = get_global_function_registry().get_all_functions();
  // Local entries go in last so that they win over global ones of the same name. The keys are
  // declared names; aliases do not appear.
  for (const auto &[n, f] : get_local_function_registry().functions()) out.set(n, f);
  return out;
}

FunctionConfigPtr FunctionRegistryView::get_function(std::string_view name, bool search_local) const {
  if (search_local)
    if (auto f = get_local_function_registry().get_function(name)) return f;
  return get_global_function_registry().get_function(name);
}

bool FunctionRegistryView::is_function_registered_or_alias(std::string_view name) const {
  return get_local_function_registry().get_function(name) != nullptr ||
         get_global_function_registry().is_function_registered_or_alias(name);
}

std::string FunctionRegistryView::get_canonical_function_name(std::string_view name) const {
  // A local name is its own canonical name. If B is a global alias of A, B resolves to A until the
  // request adds its own B, and from then on B stays B.
  if (get_local_function_registry().get_function(name)) return std::string(name);
  return get_global_function_registry().get_canonical_function_name(name);
}

// The view's lookups go to the registries at call time, so a view obtained earlier still sees
// later additions.
FunctionRegistryView get_function_registry() { return {}; }

bool is_function_public(const FunctionConfig &config) {
  return config.category != shared::FunctionCategoryEnum::INTERNAL && config.category != shared::FunctionCategoryEnum::UDF;
}

}  // namespace tarnwick::datamodel
