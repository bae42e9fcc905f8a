// The ordered list of declaration modules and the one-time load.
#include "datamodel/functions/library.h"

#include <mutex>

#include "datamodel/expr_and_features/local_features.h"

#include "shared/context_vars.h"

namespace tarnwick::datamodel {

const std::vector<DeclarationModuleEntry> &declaration_modules() {
  // Declaration modules add their entry here, in the order SHOW lists them.
  static const std::vector<DeclarationModuleEntry> kModules = {};
  return kModules;
}

void load_function_library() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const auto &m : declaration_modules()) m.register_functions();
  });
}

void initialize_datamodel() {
  shared::set_local_features_factory(
      [] { return shared::Value(std::static_pointer_cast<shared::HostObject>(std::make_shared<LocalFeatures>())); });
  load_function_library();
}

}  // namespace tarnwick::datamodel
