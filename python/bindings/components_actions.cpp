// Python bindings of the statement actions, one module each:
//   tarnwick._engine.components.actions.select_features: select_features,
//     _expand_trace_features
//   .prepare_prepared_statement, .describe, .show_create_features: the
//     action of that name (the five-argument calling form)
//   .format_features: format_features, get_formatted_query and the module's
//     private helpers and constants
//   tarnwick._engine.components.actions.utils: the static result tables,
//     SHOW column selection, the USE fold, feature expressions to names,
//     SQL post-processing and the SHOW DOCS page conversion
// The actions read the request context of the calling thread (output record,
// local-features base), as they do under the dispatcher. Action lists are the
// host's AntlrActions; the feature record is the one that
// components.translator.antlr.get_feature_details_from_antlr_actions returns
// (any object with ids_to_feature_names, ids_to_exprs and local_features).
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/actions/describe.h"
#include "components/actions/format_features.h"
#include "components/actions/page_conversion.h"
#include "components/actions/prepare_prepared_statement.h"
#include "components/actions/select_features.h"
#include "components/actions/show_create_features.h"
#include "components/actions/static_data.h"
#include "components/actions/utils.h"
#include "components/translator/format/format_query.h"
#include "datamodel/expr_and_features/local_features.h"
#include "shared/enum_base.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace {

namespace orch = tarnwick::orchestrator;
using shared::Value;

// Gives the bare class name for error messages, without its module: the value 3 yields "int" and
// None yields "NoneType".
std::string type_name_of(const py::handle &v) { return py::str(v.get_type().attr("__name__")).cast<std::string>(); }

// Rebuilds a native AntlrActions from the host's one, the reverse of python_actions in bridge.cpp.
// The class check comes first, so a wrong argument gives a TypeError naming its type and not an
// AttributeError from a missing method. The result is const and shared, and is built anew for each
// call.
std::shared_ptr<const parser::AntlrActions> actions_arg(const py::object &actions) {
  py::object cls = py::module_::import("tarnwick._engine.components.parser.antlr.models").attr("AntlrActions");
  if (!py::isinstance(actions, cls)) throw py::type_error("actions must be an AntlrActions, not " + type_name_of(actions));
  std::optional<std::string> logs;
  // None leaves logs empty, while an empty string is kept as a present value. The initializer in
  // the if keeps the attribute alive for both the test and the cast.
  if (py::object l = actions.attr("debug_logs"); !l.is_none()) logs = l.cast<std::string>();
  return std::make_shared<const parser::AntlrActions>(parser::AntlrActions::from_dict_list(
      from_python(actions.attr("to_dict_list")()), logs, from_python(actions.attr("comment_tokens"))));
}

// Converts the argument and then asks enum_cast whether it is a LanguageEnum member. An empty
// answer becomes a TypeError that shows the value's repr, since its type name alone would not tell
// which value was refused.
shared::LanguageEnum language_arg(const py::handle &language) {
  std::optional<shared::LanguageEnum> l = shared::enum_cast<shared::LanguageEnum>(from_python(language));
  if (!l) throw py::type_error("language must be a LanguageEnum member, not " + py::repr(language).cast<std::string>());
  return *l;
}

// Accepts a feature record by its attributes, not its class, and copies the fields into a new
// native output record. It throws before any action runs if a field is missing or has the wrong
// kind.
orch::FeatureDetailsPtr details_arg(const py::object &details) {
  // The required names are checked before any is read, so an incomplete record fails with one
  // message about the expected type. The attribute antlr_features is optional and is left out of
  // this list.
  for (const char *field : {"ids_to_feature_names", "ids_to_exprs", "local_features"})
    if (!py::hasattr(details, field))
      throw py::type_error("feature_details_from_antlr_actions must be a GetFeatureDetailsFromAntlrActionsOutput, not " +
                           type_name_of(details));
  auto out = std::make_shared<orch::GetFeatureDetailsFromAntlrActionsOutput>();
  if (py::hasattr(details, "antlr_features")) out->antlr_features = from_python(details.attr("antlr_features"));
  out->ids_to_feature_names = from_python(details.attr("ids_to_feature_names"));
  out->ids_to_exprs = from_python(details.attr("ids_to_exprs"));
  // The presence check above does not look at values, so a field that is there but holds None or a
  // list is refused here.
  if (!out->ids_to_feature_names.is_map() || !out->ids_to_exprs.is_map())
    throw py::type_error("ids_to_feature_names and ids_to_exprs must be dicts");
  py::object lf = details.attr("local_features");
  // This field must be the bound LocalFeatures class itself. A look-alike object would pass the
  // attribute check but could not be cast to the native pointer below.
  if (!py::isinstance<datamodel::LocalFeatures>(lf))
    throw py::type_error("local_features must be a LocalFeatures, not " + type_name_of(lf));
  // Unlike the two dicts, the local features are not converted through from_python: the pointer is
  // taken from the Python object's own holder.
  out->local_features = lf.cast<datamodel::LocalFeaturesPtr>();
  return out;
}

// None and an empty list both give no options. Only lists and tuples are accepted, which keeps out
// a bare string: "AB" would otherwise be iterated into the two options "A" and "B". Order and
// duplicates are kept.
std::vector<std::string> options_arg(const py::object &options) {
  std::vector<std::string> out;
  if (options.is_none()) return out;
  if (!py::isinstance<py::list>(options) && !py::isinstance<py::tuple>(options))
    throw py::type_error("options must be a list or None, not " + type_name_of(options));
  for (py::handle w : options) {
    if (!py::isinstance<py::str>(w)) throw py::type_error("options must hold str, not " + type_name_of(w));
    out.push_back(w.cast<std::string>());
  }
  return out;
}

// Looser than options_arg: any iterable will do, including a generator or a dict, whose keys are
// taken. None is not iterable and raises TypeError. The text in what names the argument in the
// message, so callers pass the name their users see.
std::vector<std::string> names_arg(const py::handle &names, const char *what) {
  std::vector<std::string> out;
  for (py::handle n : names) {
    if (!py::isinstance<py::str>(n)) throw py::type_error(std::string(what) + " must hold str, not " + type_name_of(n));
    out.push_back(n.cast<std::string>());
  }
  return out;
}

// The five-argument calling form of PREPARE, DESCRIBE and SHOW CREATE.
orch::StatementActionArgs five_args(const py::object &actions, const py::object &used_global_properties,
                                    bool is_explain_only, const py::object &language, const py::object &details) {
  // The converters run in the order written and throw on the first bad argument, so an action
  // never starts with partly converted arguments. Fields not set here keep the defaults of
  // StatementActionArgs.
  orch::StatementActionArgs a;
  a.actions = actions_arg(actions);
  // None becomes an empty map, so an action can look up properties without testing for a missing
  // value. Other values are converted without a type check here.
  a.used_global_properties = used_global_properties.is_none() ? Value::map() : from_python(used_global_properties);
  a.is_explain_only = is_explain_only;
  a.language = language_arg(language);
  a.feature_details = details_arg(details);
  return a;
}

// Creates the module and binds one action in it. The lambda captures the function pointer by value
// because it outlives this call. The Python function returns None, since the action itself returns
// nothing.
void def_five_arg_action(py::module_ &m, const char *module_path, const char *name,
                         void (*action)(const orch::StatementActionArgs &)) {
  py::module_ mod = submodule(m, module_path);
  mod.def(
      name,
      [action](py::object actions, py::object used_global_properties, bool is_explain_only, py::object language,
               py::object details) {
        action(five_args(actions, used_global_properties, is_explain_only, language, details));
      },
      py::arg("actions"), py::arg("used_global_properties"), py::arg("is_explain_only"), py::arg("language"),
      py::arg("feature_details_from_antlr_actions"));
}

// Turns each spec into a (column, alias) pair in the same order. A spec without an alias keeps its
// place with None, so ("name", None) means that no alias was given, which differs from an alias
// equal to the column.
py::list specs_to_python(const std::vector<actions::ColumnSpec> &specs) {
  py::list out;
  for (const auto &[column, alias] : specs)
    out.append(py::make_tuple(column, alias ? py::object(py::str(*alias)) : py::object(py::none())));
  return out;
}

// Works for any container with size() and indexing whose items can build a std::string. The tuple
// is created at its full size with empty slots, so the loop must fill every one before Python sees
// it.
py::tuple str_tuple(const auto &items) {
  py::tuple out(items.size());
  for (size_t i = 0; i < items.size(); ++i) out[i] = py::str(std::string(items[i]));
  return out;
}

}  // namespace

// At order 91 this runs after the bridge at 75. Arguments that need checking come in as
// py::object, so the helpers above do the conversion and choose the error text, not pybind11's
// generic signature mismatch.
TW_PY_BINDING(components_actions, 91) {
  py::module_ sel = submodule(m, "components.actions.select_features");
  sel.def(
      "select_features",
      [](py::object actions, py::object language, py::object details, py::object options, bool debug_mode,
         std::optional<std::string> reference, py::object features_non_affected, py::object transform_funcs) {
        // Only the fields this action's signature offers are set. The query, the global properties
        // and the explain flag stay at their defaults.
        orch::StatementActionArgs a;
        a.actions = actions_arg(actions);
        a.language = language_arg(language);
        a.feature_details = details_arg(details);
        a.options = options_arg(options);
        a.debug_mode = debug_mode;
        // A reference of None arrives as an empty optional, distinct from an empty string. The
        // parameter is the lambda's own copy, so it can be moved.
        a.reference = std::move(reference);
        a.features_non_affected = from_python(features_non_affected);
        // None is allowed and is passed on through from_python like a dict. The check has to come
        // first, while the Python type is still known for the message.
        if (!transform_funcs.is_none() && !py::isinstance<py::dict>(transform_funcs))
          throw py::type_error("transform_funcs must be a dict or None, not " + type_name_of(transform_funcs));
        a.transform_funcs = from_python(transform_funcs);
        actions::select_features(a);
      },
      py::arg("actions"), py::arg("language"), py::arg("feature_details_from_antlr_actions"),
      py::arg("options") = py::none(), py::arg("debug_mode") = false, py::arg("reference") = py::none(),
      py::arg("features_non_affected") = py::none(), py::arg("transform_funcs") = py::none());
  sel.def(
      "_expand_trace_features",
      [](py::object features_to_select, py::object local_features) {
        // Also keeps out None, which pybind11 would cast to a null pointer that the next statement
        // dereferences.
        if (!py::isinstance<datamodel::LocalFeatures>(local_features))
          throw py::type_error("local_features must be a LocalFeatures, not " + type_name_of(local_features));
        // Passes the object held by Python by reference, with no copy, so the call works on the
        // caller's own LocalFeatures.
        return actions::expand_trace_features(names_arg(features_to_select, "features_to_select"),
                                              *local_features.cast<datamodel::LocalFeatures *>());
      },
      py::arg("features_to_select"), py::arg("local_features"));

  // These three actions share one calling form, so the helper defines them all; a change to its
  // argument names or order changes all three at once.
  def_five_arg_action(m, "components.actions.prepare_prepared_statement", "prepare_prepared_statement",
                      &actions::prepare_prepared_statement);
  def_five_arg_action(m, "components.actions.describe", "describe", &actions::describe);
  def_five_arg_action(m, "components.actions.show_create_features", "show_create_features",
                      &actions::show_create_features);

  py::module_ fmt = submodule(m, "components.actions.format_features");
  // The constants are exposed as tuples built once at import. They are copies, so rebinding one of
  // these attributes from Python does not alter what the native code uses.
  fmt.attr("_BIND_FUNCTIONS") = str_tuple(tarnwick::format::kBindFunctions);
  fmt.attr("_UNNAMED_PREFIXES") = str_tuple(actions::kUnnamedPrefixes);
  fmt.attr("_RESOLVED_FUNCTIONS") = str_tuple(actions::kResolvedFunctions);
  fmt.def(
      "format_features",
      [](py::object actions, py::object language, py::object details, const std::string &query, py::object options,
         bool debug_mode, std::optional<std::string> reference, py::object features_non_affected,
         py::object transform_funcs) {
        // Takes the arguments of select_features plus the query text, which defaults to an empty
        // string. The global properties and the explain flag again keep their defaults.
        orch::StatementActionArgs a;
        a.actions = actions_arg(actions);
        a.language = language_arg(language);
        a.feature_details = details_arg(details);
        a.query = query;
        a.options = options_arg(options);
        a.debug_mode = debug_mode;
        a.reference = std::move(reference);
        a.features_non_affected = from_python(features_non_affected);
        a.transform_funcs = from_python(transform_funcs);
        actions::format_features(a);
      },
      py::arg("actions"), py::arg("language"), py::arg("feature_details_from_antlr_actions"), py::arg("query") = "",
      py::arg("options") = py::none(), py::arg("debug_mode") = false, py::arg("reference") = py::none(),
      py::arg("features_non_affected") = py::none(), py::arg("transform_funcs") = py::none());
  fmt.def(
      "get_formatted_query",
      [](py::object actions, py::object details, int64_t width, bool escaped, py::object options, bool fix_strict) {
        // The dereferenced AntlrActions belongs to a temporary shared_ptr that lives until the end
        // of the full expression, so it is valid for the call but must not be kept by reference
        // beyond it.
        return actions::get_formatted_query(*actions_arg(actions), details_arg(details), width, escaped,
                                            options_arg(options), fix_strict);
      },
      py::arg("actions"), py::arg("feature_details_from_antlr_actions"), py::arg("width") = 80,
      py::arg("escaped") = false, py::arg("options") = py::none(), py::arg("fix_strict") = false);
  fmt.def(
      "_formatting_unsupported_reason",
      [](py::object actions) { return actions::formatting_unsupported_reason(*actions_arg(actions)); },
      py::arg("actions"));
  fmt.def(
      "_build_clause_lists",
      [](py::object local_features) {
        // The isinstance test guards the pointer cast below, since None would otherwise become a
        // null pointer.
        if (!py::isinstance<datamodel::LocalFeatures>(local_features))
          throw py::type_error("local_features must be a LocalFeatures, not " + type_name_of(local_features));
        actions::ClauseLists l = actions::build_clause_lists(*local_features.cast<datamodel::LocalFeatures *>());
        // Callers unpack this tuple by position, so the order const, with, for is part of the
        // interface.
        return py::make_tuple(l.const_features, l.with_features, l.for_features);
      },
      py::arg("local_features"));

  py::module_ utils = submodule(m, "components.actions.utils");
  utils.def(
      "generate_query_sql_to_return_static_data",
      [](py::object data, py::object fixed_columns, py::object language) {
        // The data and the fixed columns are converted without a type check at this level; only
        // the language is validated here.
        return actions::generate_query_sql_to_return_static_data(from_python(data), from_python(fixed_columns),
                                                                 language_arg(language));
      },
      py::arg("data"), py::arg("fixed_columns"), py::arg("language"));
  utils.def(
      "compute_columns_to_display",
      [](py::object options, py::object base_columns_names, py::object dependency_columns_names) {
        // A dict is required and None is refused, unlike the options of the statement actions,
        // where None stands for an empty list.
        if (!py::isinstance<py::dict>(options)) throw py::type_error("options must be a dict, not " + type_name_of(options));
        actions::ColumnsToDisplay c = actions::compute_columns_to_display(
            from_python(options), names_arg(base_columns_names, "base_columns_names"),
            names_arg(dependency_columns_names, "dependency_columns_names"));
        // The computed columns come first and the displayed ones second, each as a list of
        // (column, alias) pairs.
        return py::make_tuple(specs_to_python(c.columns_computed), specs_to_python(c.columns_displayed));
      },
      py::arg("options"), py::arg("base_columns_names"), py::arg("dependency_columns_names"));
  utils.def(
      "use_global_properties", [](py::object actions) { return to_python(actions::use_global_properties(*actions_arg(actions))); },
      py::arg("actions"));
  // Bound straight from the function pointer, because a string argument needs no checking beyond
  // pybind11's own. The neighbours use lambdas to run their converters first.
  utils.def("feature_names_from_query", &actions::feature_names_from_query, py::arg("query"));
  utils.def(
      "feature_expressions_to_feature_names",
      [](py::object expressions) {
        // The label matches the Python argument name, so the error for a list holding 3 reads
        // "feature_expressions must hold str, not int".
        return actions::feature_expressions_to_feature_names(names_arg(expressions, "feature_expressions"));
      },
      py::arg("feature_expressions"));
  utils.def(
      "postprocess_query_sql",
      [](py::object language, const std::string &query_sql) {
        return actions::postprocess_query_sql(language_arg(language), query_sql);
      },
      py::arg("language"), py::arg("query_sql"));

  // SHOW DOCS page conversion. convert_content changes the host's row in
  // place, as the SHOW action's rows are changed.
  utils.def(
      "convert_content",
      [](py::dict entity, const std::string &target) {
        // from_python gives a native Value, so changes made to row do not reach the caller's dict
        // until the loop below writes them back.
        Value row = from_python(entity);
        actions::convert_content(row, target);
        // Each key of the converted row is assigned into the dict the caller passed in. The loop
        // only assigns, so it replaces and adds entries but deletes none.
        for (const auto &[k, v] : row.as_map()) entity[py::str(k)] = to_python(v);
        // The same dict object is returned, so callers may use either the result or the argument.
        return entity;
      },
      py::arg("entity"), py::arg("target"));
  // Returns the converted result and writes nothing back into entity, unlike convert_content; the
  // Svelte variant below works the same way.
  utils.def(
      "convert_to_md_format", [](py::dict entity) { return to_python(actions::convert_to_md_format(from_python(entity))); },
      py::arg("entity"));
  utils.def(
      "convert_to_svelte_format",
      [](py::dict entity) { return to_python(actions::convert_to_svelte_format(from_python(entity))); },
      py::arg("entity"));
  // This and the next two helpers map one string to a new one; Python strings are immutable, so
  // the caller's content is unaffected.
  utils.def("convert_mermaid_blocks_for_non_svelte", [](const std::string &c) {
    return actions::convert_mermaid_blocks_for_non_svelte(c);
  }, py::arg("content"));
  utils.def("expand_cvx_examples_with_code", [](const std::string &c) {
    return actions::expand_cvx_examples_with_code(c);
  }, py::arg("content"));
  utils.def("clean_frontmatter_for_svelte", [](const std::string &c) {
    return actions::clean_frontmatter_for_svelte(c);
  }, py::arg("content"));
  utils.def(
      "add_svelte_script_imports",
      [](const std::string &content, bool needs_mermaid, bool needs_cvx_playground, bool needs_cvx_preview,
         bool needs_railroad, bool needs_syntax_block) {
        // The braces fill the options by position. All five are bool, so the compiler would not
        // notice two being swapped; their order must follow the fields of the native struct.
        return actions::add_svelte_script_imports(
            content, {needs_mermaid, needs_cvx_playground, needs_cvx_preview, needs_railroad, needs_syntax_block});
      },
      py::arg("content"), py::arg("needs_mermaid") = false, py::arg("needs_cvx_playground") = false,
      py::arg("needs_cvx_preview") = false, py::arg("needs_railroad") = false, py::arg("needs_syntax_block") = false);
  utils.def("generate_svelte_path", [](const std::string &n) { return actions::generate_svelte_path(n); },
            py::arg("entity_name"));
}

}  // namespace tarnwick::py_bindings
