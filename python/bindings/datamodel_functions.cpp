// Python bindings of function declarations and their registries:
// tarnwick._engine.datamodel.functions.function and .registry, the lookups
// (components.registry.functions) and the translator utilities
// (components.translator.utils).
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "datamodel/functions/lookups.h"
#include "datamodel/translator/sql_utils.h"
#include "datamodel_common.h"
#include "datamodel_docs.h"

namespace tarnwick::py_bindings {

namespace dm = tarnwick::datamodel;
using shared::LanguageEnum;

namespace {

// The Python marker for a dialect that cannot express a function.
struct NotSupportedMarker {};

// Turns Python keyword arguments into function and operator configs, registers them, and offers
// the registries, the per-name lookups and the SQL helpers to Python. A config enters through a
// decorated factory, is handed as a shared pointer to the datamodel registry, and comes back out
// by name through the registry classes or the lookup functions. Enums come in through enum_arg and
// leave as the Python form of their enum_value. Signatures are a list of type lists in C++ but a
// dict keyed by tuples in Python, and both directions are converted here.
template <class E>
std::vector<E> enum_list(py::handle obj, const char *what) {
  std::vector<E> out;
  // Iteration follows the Python object's own order and keeps duplicates. An object that is not
  // iterable raises from the loop itself, and what is only used by enum_arg.
  for (py::handle i : obj) out.push_back(enum_arg<E>(i, what));
  return out;
}

// Each keyword is matched by name and written to its field, so a field that is not passed keeps
// the default of a fresh FunctionConfig. An unknown keyword raises TypeError, which means a new
// field needs a branch here before Python can set it. None counts as not given for inference_mode,
// doc, examples, restrictions and aliases, but name, positions, evaluation_mode and signatures
// have no such branch and reject it.
std::shared_ptr<dm::FunctionConfig> function_config(const py::kwargs &kw) {
  auto f = std::make_shared<dm::FunctionConfig>();
  for (auto [key, value] : kw) {
    std::string k = key.cast<std::string>();
    py::handle v = value;
    if (k == "name") f->name = v.cast<std::string>();
    else if (k == "category") f->category = enum_arg<shared::FunctionCategoryEnum>(v, "FunctionCategoryEnum");
    else if (k == "templates") {
      // A language entry has three possible states: the NOT_SUPPORTED marker, None, which leaves
      // the entry as default-constructed, and a string, which becomes template text. Entries are
      // appended in dict order.
      for (auto [lang, text] : v.cast<py::dict>()) {
        dm::TemplateEntry entry;
        // The marker has to be tested before the string cast, because it is an object of its own
        // class and would not convert to a string.
        if (py::isinstance<NotSupportedMarker>(text)) entry = dm::NOT_SUPPORTED;
        else if (!text.is_none()) entry = dm::TemplateEntry::Text(text.cast<std::string>());
        f->templates.emplace_back(enum_arg<LanguageEnum>(lang, "LanguageEnum"), entry);
      }
    } else if (k == "positions") f->positions = v.cast<std::vector<std::string>>();
    else if (k == "evaluation_mode") f->evaluation_mode = enum_list<shared::EvaluationModeEnum>(v, "EvaluationModeEnum");
    else if (k == "inference_mode") {
      if (!v.is_none()) f->inference_mode = enum_arg<shared::InferenceModeEnum>(v, "InferenceModeEnum");
    } else if (k == "signatures") {
      // Only a dict is accepted, so a list of tuples or None gets this TypeError instead of a
      // generic cast error.
      if (!py::isinstance<py::dict>(v)) throw shared::TypeError("signatures must be a dict");
      // Only the keys are read and the values are dropped. For example, {(A, B): {}, (A,): {}}
      // gives two signatures, [A, B] and [A].
      for (auto [sig, _] : v.cast<py::dict>()) f->signatures.push_back(enum_list<shared::DataTypeEnum>(sig, "DataTypeEnum"));
    } else if (k == "doc") {
      // The cast takes the shared pointer, so the config and the Python object own the same
      // FunctionDoc and no copy is made.
      if (!v.is_none()) f->doc = v.cast<std::shared_ptr<dm::FunctionDoc>>();
    } else if (k == "examples") {
      if (!v.is_none()) f->examples = example_items_from_python(v);
    } else if (k == "has_operator_form") f->has_operator_form = v.cast<bool>();
    else if (k == "formatting_function") f->formatting_function = from_python(v);
    else if (k == "restrictions") {
      if (!v.is_none()) f->restrictions = enum_list<shared::RestrictionEnum>(v, "RestrictionEnum");
    } else if (k == "aliases") {
      if (!v.is_none()) f->aliases = v.cast<std::vector<std::string>>();
    } else if (k == "operator") f->operator_form = opt_str(v);
    else throw shared::TypeError("FunctionConfig got an unexpected keyword argument '" + k + "'");
  }
  return f;
}

// Works like function_config, with the same rule that an unknown keyword raises TypeError and an
// omitted one keeps its default. None is skipped for doc, examples and linked_functions, while
// display_name passes it to opt_str.
std::shared_ptr<dm::OperatorConfig> operator_config(const py::kwargs &kw) {
  auto o = std::make_shared<dm::OperatorConfig>();
  for (auto [key, value] : kw) {
    std::string k = key.cast<std::string>();
    py::handle v = value;
    if (k == "name") o->name = v.cast<std::string>();
    else if (k == "display_name") o->display_name = opt_str(v);
    else if (k == "category") o->category = enum_arg<shared::FunctionCategoryEnum>(v, "FunctionCategoryEnum");
    else if (k == "doc") {
      if (!v.is_none()) o->doc = v.cast<std::shared_ptr<dm::OperatorDoc>>();
    } else if (k == "examples") {
      if (!v.is_none()) o->examples = example_items_from_python(v);
    } else if (k == "linked_functions") {
      if (!v.is_none()) o->linked_functions = v.cast<std::vector<std::string>>();
    } else throw shared::TypeError("OperatorConfig got an unexpected keyword argument '" + k + "'");
  }
  return o;
}

// Gives signatures the dict shape that the FunctionConfig constructor accepts, with a new empty
// dict as each value. Because types become keys, repeated signatures collapse: [A, B], [A, B], [C]
// comes out as two entries, in the order of first appearance.
py::object signatures_dict(const std::vector<dm::Signature> &sigs) {
  py::dict out;
  for (const auto &s : sigs) {
    py::list key;
    for (auto t : s) key.append(to_python(shared::enum_value(t)));
    // The list must become a tuple before it is used as a key, since Python lists cannot be
    // hashed.
    out[py::tuple(key)] = py::dict();
  }
  return out;
}

// An empty CompiledTemplate has no source to read, so it is answered with None before the pointer
// is followed.
py::object template_or_none(const dm::CompiledTemplate &t) {
  if (!t) return py::none();
  return py::str(t->source());
}

// Adds the two decorators to a module. It is called for both the function and the registry module,
// and the decorators of either one feed the same datamodel registration functions.
void def_function_module(py::module_ &mod) {
  // register_function takes no arguments and returns the real decorator, so Python code has to
  // write it with parentheses, as @register_function().
  mod.def("register_function", [] {
    return py::cpp_function([](py::function factory) {
      // The factory runs once, at decoration time. If it raises, or returns an object that is not
      // a FunctionConfig, the error leaves before anything is registered.
      dm::register_function(factory().cast<std::shared_ptr<dm::FunctionConfig>>());
      // Handing back the factory itself keeps the decorated name bound to a callable, which can be
      // called again to build another config.
      return factory;
    });
  });
  mod.def("register_operator", [] {
    return py::cpp_function([](py::function factory) {
      // Same flow as for functions, except that the factory has to produce an OperatorConfig.
      dm::register_operator(factory().cast<std::shared_ptr<dm::OperatorConfig>>());
      return factory;
    });
  });
}

}  // namespace

TW_PY_BINDING(datamodel_functions, 33) {
  py::module_ fn = submodule(m, "datamodel.functions.function");
  py::class_<NotSupportedMarker>(fn, "_NotSupported").def("__repr__", [](const NotSupportedMarker &) { return "NOT_SUPPORTED"; });
  // The marker class must already be registered at this point, because pybind11 can only cast an
  // instance of a type it knows. function_config later recognises the marker by class, not by
  // identity.
  fn.attr("NOT_SUPPORTED") = py::cast(NotSupportedMarker{});
  py::class_<dm::FunctionConfig, shared::HostObject, std::shared_ptr<dm::FunctionConfig>>(fn, "FunctionConfig")
      .def(py::init([](py::kwargs kw) { return function_config(kw); }))
      .def_property_readonly("signatures", [](const dm::FunctionConfig &f) { return signatures_dict(f.signatures); })
      .def_property_readonly("doc", [](const dm::FunctionConfig &f) -> py::object {
        // Python holders are not const, so the const is cast away to hand out the stored doc.
        // Python receives the config's own doc object, or None when there is none.
        return f.doc ? py::cast(std::const_pointer_cast<dm::FunctionDoc>(f.doc)) : py::none();
      })
      .def_property_readonly("examples", [](const dm::FunctionConfig &f) -> py::object {
        return f.examples ? py::object(example_items_to_python(*f.examples)) : py::none();
      });
  py::class_<dm::OperatorConfig, shared::HostObject, std::shared_ptr<dm::OperatorConfig>>(fn, "OperatorConfig")
      .def(py::init([](py::kwargs kw) { return operator_config(kw); }))
      .def_property_readonly("doc", [](const dm::OperatorConfig &o) -> py::object {
        return o.doc ? py::cast(std::const_pointer_cast<dm::OperatorDoc>(o.doc)) : py::none();
      })
      .def_property_readonly("examples", [](const dm::OperatorConfig &o) -> py::object {
        // The null test must come before the dereference, so an operator without examples reads as
        // None.
        return o.examples ? py::object(example_items_to_python(*o.examples)) : py::none();
      });
  def_function_module(fn);

  py::module_ reg = submodule(m, "datamodel.functions.registry");
  def_function_module(reg);
  // Shared by both registry classes. Each call builds a new dict, so adding or removing keys in
  // Python does not alter the registry, but the configs in it are the registered objects
  // themselves.
  auto all_functions = [](const dm::OrderedMap<dm::FunctionConfigPtr> &functions) {
    py::dict out;
    for (const auto &[n, f] : functions) out[py::str(n)] = py::cast(std::const_pointer_cast<dm::FunctionConfig>(f));
    return out;
  };
  // No constructor is bound, so Python cannot create one of these and gets the existing registry
  // from get_global_function_registry().
  py::class_<dm::GlobalFunctionRegistry>(reg, "GlobalFunctionRegistry")
      .def("get_all_functions", [all_functions](const dm::GlobalFunctionRegistry &r) { return all_functions(r.get_all_functions()); })
      .def("get_function",
           [](const dm::GlobalFunctionRegistry &r, const std::string &name, bool none_if_not_found, bool) {
             auto f = r.get_function(name);
             // The result of this call is discarded, so it matters only for the error it can raise
             // for the missing name. With none_if_not_found left at true it is skipped, and the
             // null pointer reaches Python as None.
             if (!f && !none_if_not_found) dm::get_function_config(name);
             return std::const_pointer_cast<dm::FunctionConfig>(f);
           },
           py::arg("name"), py::arg("none_if_not_found") = true, py::arg("search_udf") = false)
      .def("is_function_registered_or_alias", &dm::GlobalFunctionRegistry::is_function_registered_or_alias)
      .def("get_canonical_function_name", &dm::GlobalFunctionRegistry::get_canonical_function_name)
      .def_property_readonly("operators", [](const dm::GlobalFunctionRegistry &r) {
        py::dict out;
        for (const auto &[n, o] : r.operators()) out[py::str(n)] = py::cast(std::const_pointer_cast<dm::OperatorConfig>(o));
        return out;
      });
  py::class_<dm::FunctionRegistryView>(reg, "FunctionRegistry")
      .def("get_all_functions", [all_functions](const dm::FunctionRegistryView &r) { return all_functions(r.get_all_functions()); })
      .def("get_function",
           [](const dm::FunctionRegistryView &r, const std::string &name, bool, bool search_udf) {
             // search_udf defaults to true here but to false on the global registry, so the same
             // plain get_function(name) call does not ask the two registries the same question.
             return std::const_pointer_cast<dm::FunctionConfig>(r.get_function(name, search_udf));
           },
           py::arg("name"), py::arg("none_if_not_found") = true, py::arg("search_udf") = true)
      .def("is_function_registered_or_alias", &dm::FunctionRegistryView::is_function_registered_or_alias)
      .def("get_canonical_function_name", &dm::FunctionRegistryView::get_canonical_function_name);
  py::class_<dm::LocalFunctionRegistry, shared::HostObject, std::shared_ptr<dm::LocalFunctionRegistry>>(reg, "LocalFunctionRegistry")
      .def("add_function_as_json", &dm::LocalFunctionRegistry::add_function_as_json, py::arg("name"), py::arg("config"));
  // The reference policy leaves ownership in C++. With pybind11's default for a returned pointer,
  // Python would take ownership and delete the registry once its wrapper was collected.
  reg.def("get_global_function_registry", [] { return &dm::get_global_function_registry(); }, py::return_value_policy::reference);
  reg.def("get_function_registry", [] { return dm::get_function_registry(); });
  reg.def("get_local_function_registry", [] {
    auto &r = dm::get_local_function_registry();
    // shared_from_this joins the ownership that already exists, so the registry stays alive for as
    // long as Python holds it. Wrapping the raw address in a new shared pointer would create a
    // second owner and a double delete. The cast goes from the base class pointer to the registry
    // type that pybind11 has registered.
    return std::static_pointer_cast<dm::LocalFunctionRegistry>(r.shared_from_this());
  });
  reg.def("is_function_public", [](const dm::FunctionConfig &f) { return dm::is_function_public(f); });

  py::module_ look = submodule(m, "components.registry.functions");
  look.def("get_function_config", [](const std::string &n) { return std::const_pointer_cast<dm::FunctionConfig>(dm::get_function_config(n)); });
  look.def("get_function_positions", [](const std::string &n) { return dm::get_function_positions(n); });
  look.def("get_function_evaluation_mode", [](const std::string &n) {
    py::list out;
    // Enum values are converted one by one, so Python gets a plain list in the order of the C++
    // result.
    for (auto e : dm::get_function_evaluation_mode(n)) out.append(to_python(shared::enum_value(e)));
    return out;
  });
  look.def("get_function_inference_mode", [](const std::string &n) { return to_python(shared::enum_value(dm::get_function_inference_mode(n))); });
  look.def("get_function_restrictions", [](const std::string &n) {
    py::list out;
    for (auto e : dm::get_function_restrictions(n)) out.append(to_python(shared::enum_value(e)));
    return out;
  });
  look.def("get_function_signatures", [](const std::string &n) {
    py::list out;
    // Going through signatures_dict reuses its tuple conversion and its removal of duplicates.
    // Iterating a Python dict follows insertion order, so the list keeps the order of first
    // appearance.
    for (const auto &[k, v] : signatures_dict(dm::get_function_signatures(n)).cast<py::dict>()) out.append(k);
    return out;
  });
  look.def("has_function_signatures", [](const std::string &n) { return dm::has_function_signatures(n); });
  look.def("is_aggregate_function", [](const std::string &n) { return dm::is_aggregate_function(n); });
  look.def("is_window_function", [](const std::string &n) { return dm::is_window_function(n); });
  // One Python getter is defined for each row, so offering templates for a further language takes
  // one more row here.
  const std::pair<const char *, LanguageEnum> getters[] = {
      {"get_function_template_corvex", LanguageEnum::CORVEX},   {"get_function_template_duckdb", LanguageEnum::DUCKDB},
      {"get_function_template_trino", LanguageEnum::TRINO},     {"get_function_template_bigquery", LanguageEnum::BIGQUERY},
      {"get_function_template_datafusion", LanguageEnum::DATAFUSION},
  };
  for (const auto &[name, lang] : getters) {
    // The language is copied into a local that the lambda captures by value. The bound function
    // outlives both the loop and this array, so a reference would dangle, and C++17 does not let a
    // lambda capture a structured binding.
    LanguageEnum l = lang;
    look.def(name, [l](const std::string &n) { return template_or_none(dm::get_function_template(n, l)); });
  }

  py::module_ utils = submodule(m, "components.translator.utils");
  utils.def(
      "generate_signatures",
      [](py::tuple type_sequence, py::object constraint) {
        // Holds one list of choices for each position of the sequence. For example, (A, [B, C])
        // becomes [[A], [B, C]], so the generator does not need to tell single types from
        // alternatives.
        std::vector<std::vector<shared::DataTypeEnum>> lists;
        for (py::handle entry : type_sequence) {
          // Only lists and tuples are taken apart. A wider test for iterables would also split a
          // string into its characters.
          if (py::isinstance<py::list>(entry) || py::isinstance<py::tuple>(entry))
            lists.push_back(enum_list<shared::DataTypeEnum>(entry, "DataTypeEnum"));
          else
            lists.push_back({enum_arg<shared::DataTypeEnum>(entry, "DataTypeEnum")});
        }
        // Stays an empty function when constraint is None, which is how generate_signatures is
        // told that there is no filter.
        dm::SignatureConstraint c;
        if (!constraint.is_none())
          c = [constraint](const std::vector<shared::DataTypeEnum> &params, shared::DataTypeEnum result) {
            py::list p;
            for (auto t : params) p.append(to_python(shared::enum_value(t)));
            // Python sees the parameter types as one tuple and the result type as a second
            // argument, as in constraint((A, B), C). Its answer is read as a bool.
            return constraint(py::tuple(p), to_python(shared::enum_value(result))).cast<bool>();
          };
        return signatures_dict(dm::generate_signatures(lists, c));
      },
      py::arg("type_sequence"), py::kw_only(), py::arg("constraint") = py::none());
  utils.def("wi_sql_factory", [](py::object language) {
    // The language is fixed when the factory is called, and what Python gets back is a callable
    // made for that language.
    return to_python(dm::wi_sql_callable(enum_arg<LanguageEnum>(language, "LanguageEnum")));
  }, py::arg("language"));
  utils.def("sql_literal_string", [](const std::string &v, py::object language) {
    return dm::sql_literal_string(v, enum_arg<LanguageEnum>(language, "LanguageEnum"));
  }, py::arg("value"), py::arg("language"));
  utils.def("corvex_identifier_to_flexible_sql", [](const std::string &v, py::object language) {
    return dm::corvex_identifier_to_flexible_sql(v, enum_arg<LanguageEnum>(language, "LanguageEnum"));
  }, py::arg("value"), py::arg("language"));
  utils.def("sanitize_static_data_in_query", [](py::object v, py::object language) {
    // Unlike sql_literal_string, which accepts only a string, this converts the value with
    // from_python and so takes other kinds of Python value too.
    return dm::sanitize_static_data_in_query(from_python(v), enum_arg<LanguageEnum>(language, "LanguageEnum"));
  }, py::arg("value"), py::arg("language"));
  utils.def("indent", &dm::indent, py::arg("text"), py::arg("levels") = 1);
  utils.def("beautify", &dm::beautify, py::arg("sql"));
}

}  // namespace tarnwick::py_bindings
