// Loading of the function library. Each declaration module offers one
// registration function (`void register_<module>_functions()`) that calls
// register_function / register_operator once per declaration, in source
// order. load_function_library() calls them in the fixed order of the
// module list in library.cpp, exactly once per process, so SHOW lists
// functions in a stable order; nothing registers through static
// initialisers.
#pragma once

#include <string>
#include <vector>

namespace tarnwick::datamodel {

using DeclarationModule = void (*)();

struct DeclarationModuleEntry {
  const char *name;
  DeclarationModule register_functions;
};

// The declaration modules in load order.
const std::vector<DeclarationModuleEntry> &declaration_modules();

// Registers every declaration module once (later calls do nothing).
void load_function_library();

// Start-up of the data model in a C++ host: loads the function library and
// installs in the request context the factory of empty local feature sets
// and the hooks through which the rewrite summaries read them. (A Python
// host reaches them by module path instead.)
void initialize_datamodel();

}  // namespace tarnwick::datamodel
