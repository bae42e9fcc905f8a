// The ordered list of declaration modules and the one-time load.
#include "datamodel/functions/library.h"

#include <mutex>

#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/functions/lookups.h"
#include "shared/rewrite_summary.h"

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
  // The rewrite summaries of the output record read local feature sets
  // through these hooks.
  shared::LocalFeaturesHooks hooks;
  hooks.is_local_features = [](const shared::Value &v) { return v.object_as<LocalFeatures>() != nullptr; };
  hooks.to_readable = [](const shared::Value &v) {
    auto lf = v.object_as<LocalFeatures>();
    return lf ? shared::Value(local_features_to_readable_format(*lf)) : shared::Value(shared::ValueMap{});
  };
  hooks.compare = [](const shared::Value &previous, const shared::Value &current) {
    shared::ValueMap empty;
    return shared::Value(compare_local_features_readable(previous.is_map() ? previous.as_map() : empty,
                                                         current.is_map() ? current.as_map() : empty));
  };
  hooks.function_positions = [](std::string_view name) {
    shared::ValueList out;
    for (const auto &p : get_function_positions(name)) out.push_back(shared::Value(p));
    return shared::Value(std::move(out));
  };
  shared::set_local_features_hooks(std::move(hooks));
  load_function_library();
}

}  // namespace tarnwick::datamodel
