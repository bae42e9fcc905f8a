// The loaded library against the formatter table: every reference
// resolves, every construct formatter serves some declaration, and every
// name the listener records is declared, with a formatter wherever the
// call is printed in its own syntax.
#include <set>

#include "components/parser/antlr/lorvask/calls/call_signatures.h"
#include "components/translator/format/formatter.h"
#include "construct_fixture.h"
#include "datamodel/functions/lookups.h"
#include "datamodel/functions/registry.h"

namespace tarnwick::format::testing {
namespace {

TEST(RegistryWalk, EveryReferenceResolvesAndEveryFormatterIsUsed) {
  load_library_once();
  // Filled from the declarations in this loop and read back by the second one, so the two checks
  // cover both directions: declaration to formatter, and formatter to declaration.
  std::set<std::string> used;
  for (const auto &[name, config] : datamodel::get_global_function_registry().get_all_functions()) {
    // The registry is global, so entries outside the loaded library are skipped; a formatter
    // reached only from such an entry does not count as used.
    if (!library_function_names().count(name)) continue;
    auto ref = datamodel::as_formatter_ref(config->formatting_function);
    if (!ref) {
      // A declaration with no formatter at all is fine. What fails here is a value that is neither
      // null nor a formatter reference.
      EXPECT_TRUE(config->formatting_function.is_null()) << name << " holds something other than a formatter reference";
      continue;
    }
    // Recorded before the reference is resolved, so one that fails to resolve is reported once, as
    // unresolvable, and not a second time as serving no declaration.
    used.insert(ref->name());
    EXPECT_NO_THROW(resolve_formatter(ref)) << name << " -> " << ref->str();
  }
  // Kept by hand: a construct formatter added to the library is held to the checks below only once
  // its name is listed here.
  const char *construct_formatters[] = {
      "format_case_when", "format_case_when_value", "format_parenthesized", "format_backtick_constructor",
      "format_extract", "format_extract_date", "format_external_sql", "format_input", "format_input_parameter",
      "format_eval_const", "format_related",
      "format_variant", "format_macro", "format_extend", "format_carry", "format_row_constructor",
      "format_array_constructor", "format_element_at_pos", "format_elements_at_pos", "format_slice_end",
      "format_concat_fn", "format_concat_ws_fn", "format_variadic_op", "format_array_concat_fn", "format_zip_fn",
      "format_array_merge_join_fn", "format_bind_values", "format_bind_value", "format_transform",
      "format_potential_macro", "format_udf", "format_prepared_statement", "format_at_literal",
      "format_const_definition", "format_bind_keyset", "format_index_function", "format_null", "format_empty",
      "format_position", "format_external_columns", "format_external_sql_query", "format_external_sql_extract",
      "format_external_view", "format_external_view_query", "format_external_view_extract",
      "format_source_with_properties", "format_external_redis", "format_external_http", "format_bind_columns",
      "format_bind_sql", "format_bind_sql_or", "format_aggregation", "format_aggregation_array_agg",
      "format_window_function"};
  for (const char *name : construct_formatters) {
    // Two separate failures: the name may have no factory, or it may have one that no library
    // declaration refers to.
    EXPECT_TRUE(has_formatter_factory(name)) << name;
    EXPECT_TRUE(used.count(name)) << name << " serves no declaration";
  }
}

TEST(RegistryWalk, EveryRecordedCallIsDeclaredAndPrintable) {
  load_library_once();
  using Form = shared::StylisticFormEnum;
  // The listener reads APPROX_PERCENTILE over a window and leaves it to the
  // function lookup, which refuses it: no window function declares it.
  const std::set<std::string> refused_by_lookup = {"WF_APPROX_PERCENTILE"};
  for (const parser::CallSignature &sig : parser::call_signatures()) {
    // Skipped before the lookup, because the exception it raises would be counted as a missing
    // declaration.
    if (refused_by_lookup.count(sig.name)) continue;
    datamodel::FunctionConfigPtr config;
    // An undeclared name makes the lookup throw. Catching it per signature lets one run report all
    // undeclared names instead of ending at the first.
    try {
      config = datamodel::get_function_config(sig.name);
    } catch (const std::exception &e) {
      ADD_FAILURE() << sig.name << " is recorded by the listener but not declared: " << e.what();
      continue;
    }
    // Calls recorded in any other form are only required to be declared; they may have a null
    // formatter.
    bool own_syntax = sig.stylistic_form == Form::OPERATOR || sig.stylistic_form == Form::KEYWORD ||
                      sig.stylistic_form == Form::SPECIAL;
    if (own_syntax)
      EXPECT_FALSE(config->formatting_function.is_null()) << sig.name << " is printed in its own syntax without a formatter";
  }
}

}  // namespace
}  // namespace tarnwick::format::testing
