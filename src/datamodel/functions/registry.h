// Function registries: the process-wide registry of declarations (built
// once at start-up, read-only afterwards) and the request-local registry of
// user functions, which lives in the request's thread-local state and is
// dropped by reset_context_vars. The registry in force for a request is the
// global one overlaid by the request's own additions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/error_codes.h"
#include "datamodel/functions/function.h"
#include "datamodel/misc/ordered_map.h"

namespace tarnwick::datamodel {

// A stamp no registry of the process has had: registries take one when
// made and on every change, so that a stamp names one content of one
// registry.
uint64_t next_function_registry_stamp();

class GlobalFunctionRegistry {
 public:
  // Declarations in registration order (SHOW lists them in this order).
  const OrderedMap<FunctionConfigPtr> &get_all_functions() const { return functions_; }
  // By declared name or alias; nullptr when unknown.
  FunctionConfigPtr get_function(std::string_view name) const;
  const OrderedMap<OperatorConfigPtr> &operators() const { return operators_; }
  bool is_function_registered_or_alias(std::string_view name) const;
  // The declared name of a name or alias; the name itself when unknown.
  std::string get_canonical_function_name(std::string_view name) const;

  void add(FunctionConfigPtr config);
  void add(OperatorConfigPtr config);
  // Removes a declaration and its aliases (tests).
  void remove(std::string_view name);
  // Changes with every declaration added or removed: two registries, or one
  // registry at two times, with the same stamp hold the same declarations.
  uint64_t change_stamp() const { return stamp_; }

 private:
  OrderedMap<FunctionConfigPtr> functions_;
  uint64_t stamp_ = next_function_registry_stamp();
  OrderedMap<std::string> aliases_;  // alias -> declared name
  OrderedMap<OperatorConfigPtr> operators_;
};

class LocalFunctionRegistry : public shared::HostObject {
 public:
  // Registers a user function from its configuration text (a JSON object:
  // "positions", "templates" {language: text}, "category",
  // "inference_mode", "signatures" [[types..., result]], "evaluation_mode").
  // A text that is not such an object raises UserException
  // codes::kUdfConfigInvalid.
  void add_function_as_json(const std::string &name, const std::string &config);
  void add_function(FunctionConfigPtr config);
  FunctionConfigPtr get_function(std::string_view name) const;
  const OrderedMap<FunctionConfigPtr> &functions() const { return functions_; }
  // As GlobalFunctionRegistry::change_stamp: new with every function added
  // or replaced, never the stamp of another registry.
  uint64_t change_stamp() const { return stamp_; }
  std::string type_name() const override { return "LocalFunctionRegistry"; }
  std::optional<shared::Value> get_attr(std::string_view attr) const override;

 private:
  OrderedMap<FunctionConfigPtr> functions_;
  uint64_t stamp_ = next_function_registry_stamp();
};

// The registry in force for the current request: global declarations, then
// the request's own functions (which win on a name clash).
class FunctionRegistryView {
 public:
  OrderedMap<FunctionConfigPtr> get_all_functions() const;
  FunctionConfigPtr get_function(std::string_view name, bool search_local = true) const;
  bool is_function_registered_or_alias(std::string_view name) const;
  std::string get_canonical_function_name(std::string_view name) const;
};

GlobalFunctionRegistry &get_global_function_registry();
// The current request's registry (created on first use in the request).
LocalFunctionRegistry &get_local_function_registry();
FunctionRegistryView get_function_registry();

// Whether SHOW lists the function: every declaration except the internal
// ones and user functions (documentation tags change nothing here).
bool is_function_public(const FunctionConfig &config);

}  // namespace tarnwick::datamodel
