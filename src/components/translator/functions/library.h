// Loading of the function library. Each declaration module offers one
// registration function (`void register_<module>_functions()`) that calls
// register_function / register_operator once per declaration, in source
// order. load_function_library() calls them in the fixed order of the
// module list in library.cpp, exactly once per process, so SHOW lists
// functions in a stable order; nothing registers through static
// initialisers.
#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::datamodel {

using DeclarationModule = void (*)();

struct DeclarationModuleEntry {
  const char *name;  // the module's path below the library's folder ("sql/core")
  DeclarationModule register_functions;
};

// The declaration modules in load order.
const std::vector<DeclarationModuleEntry> &declaration_modules();

// Runs a list of declaration modules once. A module that fails stops the
// load: the failure is kept and raised again, unchanged, by every later
// call, so that a host that caught it cannot go on with a half-loaded
// registry, and no module is ever registered twice. The raised error keeps
// the original code and kind (UserException, ApplicationException) and
// names the failing module in its message; any other error becomes an
// ApplicationException codes::kFunctionLibraryLoadFailed.
class DeclarationModuleLoader {
 public:
  explicit DeclarationModuleLoader(std::vector<DeclarationModuleEntry> modules) : modules_(std::move(modules)) {}
  void load();
  bool loaded() const;

 private:
  std::vector<DeclarationModuleEntry> modules_;
  mutable std::mutex mutex_;
  bool done_ = false;
  std::exception_ptr failure_;
};

// The module that registered a function or operator record ("sql/core"),
// by declared name; empty for a name no library module registered.
std::string declaration_module_of(std::string_view name);

// Registers the library-wide template globals, then every declaration
// module, once per process (see DeclarationModuleLoader for a failure).
void load_function_library();

// Start-up of the data model in a C++ host: loads the function library and
// installs in the request context the factory of empty local feature sets
// and the hooks through which the rewrite summaries read them. (A Python
// host reaches them by module path instead.)
void initialize_datamodel();

}  // namespace tarnwick::datamodel
