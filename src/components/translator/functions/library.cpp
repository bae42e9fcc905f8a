// The ordered list of declaration modules and the one-time load.
#include "components/translator/functions/library.h"

#include <exception>
#include <mutex>

#include "components/translator/functions/modules.h"
#include "components/translator/functions/sql/array.h"
#include "components/translator/functions/sql/aggregate.h"
#include "components/translator/functions/sql/comparison_logic_time.h"
#include "components/translator/functions/sql/math.h"
#include "components/translator/functions/sql/window.h"
#include "datamodel/error_codes.h"
#include "shared/exceptions.h"

#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/functions/lookups.h"
#include "datamodel/functions/registry.h"
#include "shared/rewrite_summary.h"

#include "shared/context_vars.h"

namespace tarnwick::datamodel {

const std::vector<DeclarationModuleEntry> &declaration_modules() {
  // The order in which SHOW lists the functions: the SQL modules, then the
  // Corvex modules, then the metadata modules, then the business modules,
  // each group in its folder's layout order:
  //   sql/       core, constant, bind, conversion, bitwise, comparison,
  //              conditional, dateandtime, json, logical, math, hash,
  //              metaprogramming, regexp, string, array, aggregate, window
  //   corvex/    row, source, permission, array
  //   metadata/  dependency_dag
  //   business/  activity, historical, simulations
  // Each library module adds its entry ({"sql/core", &register_core_functions})
  // at its place. A module that declares nothing (corvex/meta, the reserved
  // sql/_* modules) has no entry.
  static const std::vector<DeclarationModuleEntry> kModules = {
      {"sql/core", &translator::functions::register_core_functions},
      {"sql/constant", &translator::functions::register_constant_functions},
      {"sql/bind", &translator::functions::register_bind_functions},
      {"sql/conversion", &translator::functions::register_conversion_functions},
      {"sql/bitwise", &translator::functions::sql::register_bitwise_functions},
      {"sql/comparison", &translator::functions::sql::register_comparison_functions},
      {"sql/conditional", &translator::functions::sql::register_conditional_functions},
      {"sql/dateandtime", &translator::functions::sql::register_dateandtime_functions},
      {"sql/json", &translator::functions::sql::register_json_functions},
      {"sql/logical", &translator::functions::sql::register_logical_functions},
      {"sql/math", &translator::functions::sql::register_math_functions},
      {"sql/hash", &translator::functions::register_hash_functions},
      {"sql/metaprogramming", &translator::functions::register_metaprogramming_functions},
      {"sql/regexp", &translator::functions::register_regexp_functions},
      {"sql/string", &translator::functions::register_string_functions},
      {"sql/array", &translator::functions::sql::register_array_functions},
      {"sql/aggregate", &translator::functions::sql::register_aggregate_functions},
      {"sql/window", &translator::functions::sql::register_window_functions},
      {"corvex/row", &translator::functions::register_row_functions},
      {"corvex/source", &translator::functions::register_source_functions},
      {"corvex/permission", &translator::functions::register_permission_functions},
      {"corvex/array", &translator::functions::register_corvex_array_functions},
      {"metadata/dependency_dag", &translator::functions::register_dependency_dag_functions},
      {"business/activity", &translator::functions::register_activity_functions},
      {"business/historical", &translator::functions::register_historical_functions},
      {"business/simulations", &translator::functions::register_simulations_functions},
  };
  return kModules;
}

namespace {

std::string load_failure_message(const char *module, const std::string &message) {
  return "Declaration module '" + std::string(module) + "' failed to load: " + message;
}

// The failure of `module` as the error that every later load raises.
std::exception_ptr load_failure(const char *module) {
  try {
    throw;
  } catch (const shared::UserException &e) {
    return std::make_exception_ptr(
        shared::UserException(e.code(), load_failure_message(module, e.message()), e.location(), e.extensions()));
  } catch (const shared::ApplicationException &e) {
    return std::make_exception_ptr(
        shared::ApplicationException(e.code(), load_failure_message(module, e.message()), e.location(), e.extensions()));
  } catch (const std::exception &e) {
    return std::make_exception_ptr(
        shared::ApplicationException(codes::kFunctionLibraryLoadFailed, load_failure_message(module, e.what())));
  } catch (...) {
    return std::make_exception_ptr(
        shared::ApplicationException(codes::kFunctionLibraryLoadFailed, load_failure_message(module, "unknown error")));
  }
}

std::mutex g_modules_mutex;
OrderedMap<std::string> &module_by_name() {
  static OrderedMap<std::string> modules;
  return modules;
}

// Notes `module` as the origin of every record registered since the counts.
void note_new_records(const char *module, size_t functions_before, size_t operators_before) {
  const auto &registry = get_global_function_registry();
  std::lock_guard<std::mutex> lock(g_modules_mutex);
  size_t i = 0;
  for (const auto &[name, _] : registry.get_all_functions())
    if (i++ >= functions_before) module_by_name().set(name, module);
  i = 0;
  for (const auto &[name, _] : registry.operators())
    if (i++ >= operators_before) module_by_name().set(name, module);
}

}  // namespace

std::string declaration_module_of(std::string_view name) {
  std::lock_guard<std::mutex> lock(g_modules_mutex);
  const std::string *m = module_by_name().find(name);
  return m ? *m : std::string();
}

void DeclarationModuleLoader::load() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failure_) std::rethrow_exception(failure_);
  if (done_) return;
  done_ = true;
  for (const auto &m : modules_) {
    const auto &registry = get_global_function_registry();
    size_t functions_before = registry.get_all_functions().size(), operators_before = registry.operators().size();
    try {
      m.register_functions();
      note_new_records(m.name, functions_before, operators_before);
    } catch (...) {
      failure_ = load_failure(m.name);
      std::rethrow_exception(failure_);
    }
  }
}

bool DeclarationModuleLoader::loaded() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return done_ && !failure_;
}

void load_function_library() {
  // The library-wide globals come first: a module's templates may use them,
  // and a module adds its own globals before its records.
  static DeclarationModuleLoader loader([] {
    std::vector<DeclarationModuleEntry> modules{{"shared/template_globals", &translator::functions::register_library_template_globals}};
    modules.insert(modules.end(), declaration_modules().begin(), declaration_modules().end());
    return modules;
  }());
  loader.load();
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
