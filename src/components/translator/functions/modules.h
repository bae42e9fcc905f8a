// The registration functions of the function library's declaration
// modules. Each module is one file under sql/, corvex/, metadata/ or
// business/ whose `register_<module>_functions()` registers its
// declarations in source order; load_function_library() runs them in the
// order of declaration_modules() (library.cpp).
#pragma once

namespace tarnwick::translator::functions {

// Adds the template globals that every library template may use
// (shared/template_globals.h); runs before any module.
void register_library_template_globals();

void register_core_functions();         // sql/core
void register_bind_functions();         // sql/bind
void register_conversion_functions();   // sql/conversion
void register_row_functions();          // corvex/row
void register_corvex_array_functions(); // corvex/array
// sql/
void register_hash_functions();
void register_metaprogramming_functions();
void register_regexp_functions();
void register_string_functions();
void register_constant_functions();  // sql/constant
// corvex/
void register_source_functions();
void register_permission_functions();
// metadata/ and business/
void register_dependency_dag_functions();
void register_activity_functions();
void register_historical_functions();
void register_simulations_functions();

}  // namespace tarnwick::translator::functions
