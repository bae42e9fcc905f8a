// Python bindings of the type model: tarnwick._engine.datamodel.types.Type,
// .definitions and .unification.
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/translator/functions/library.h"
#include "datamodel/types/definitions.h"
#include "datamodel/types/type.h"
#include "datamodel/types/type_parser.h"
#include "datamodel/types/unification.h"
#include "datamodel_common.h"

namespace tarnwick::py_bindings {

namespace dm = tarnwick::datamodel;
using shared::LanguageEnum;

namespace {

// Gives Python the engine's type model: the classes for scalar, array, row, index, unknown and
// empty types, the lookup tables for type names, and the functions that parse and unify types.
// Python constructors take mostly optional keywords, turn None into unset values and return shared
// objects, so nested types are shared between Python and C++. The function library is loaded
// before any of the bindings are defined. Type is registered ahead of its subclasses, because
// pybind11 needs a base class to be known when a derived one is declared.
dm::SerializeOptions serialize_options(bool include_parameters, const py::object &depth) {
  dm::SerializeOptions o;
  o.include_parameters = include_parameters;
  // None keeps the default depth of SerializeOptions. Zero is not None, so it is passed on as a
  // real depth.
  if (!depth.is_none()) o.depth = depth.cast<int>();
  return o;
}

// Applied after construction to the fields held by the Type base. The entity is overwritten on
// each call, while stylistic_details is touched only when a value was given.
void set_common(dm::Type &t, const py::object &entity, const py::object &stylistic_details) {
  t.entity = opt_str(entity);
  if (!stylistic_details.is_none()) t.stylistic_details = from_python(stylistic_details);
}

}  // namespace

TW_PY_BINDING(datamodel_types, 30) {
  // The function library loads with the module. The request context reaches
  // the local feature sets of a Python host by module path (the shared
  // bindings install that), so the C++ hooks of initialize_datamodel() are
  // left to C++ hosts.
  dm::load_function_library();

  py::module_ mod = submodule(m, "datamodel.types.Type");
  // Type itself has no constructor in Python, so instances come from the subclasses or from
  // functions such as deserialize_type. Copying and deep-copying both go through clone(), and the
  // memo argument of __deepcopy__ is not used.
  py::class_<dm::Type, shared::HostObject, std::shared_ptr<dm::Type>>(mod, "Type")
      .def("serialize",
           [](const dm::Type &t, py::object language, bool include_parameters, py::object depth) {
             return t.serialize(enum_arg<LanguageEnum>(language, "LanguageEnum"), serialize_options(include_parameters, depth));
           },
           py::arg("language"), py::arg("include_parameters") = true, py::arg("depth") = py::none())
      .def("__eq__", [](const dm::Type &a, py::object b) {
        // An object that is not a Type leaves a null pointer here, which makes the comparison
        // False and keeps equals from being called on nothing. The hash is taken from str(), so
        // types that print the same share a hash.
        auto other = py::isinstance<dm::Type>(b) ? b.cast<std::shared_ptr<dm::Type>>() : nullptr;
        return other && a.equals(*other);
      })
      .def("equals_ignoring_entity", &dm::Type::equals_ignoring_entity)
      .def("__hash__", [](const dm::Type &t) { return py::hash(py::str(t.str())); })
      .def("__deepcopy__", [](const dm::Type &t, py::object) { return t.clone(); })
      .def("__copy__", [](const dm::Type &t) { return t.clone(); })
      .def_property(
          "entity", [](const dm::Type &t) { return t.entity; },
          [](dm::Type &t, std::optional<std::string> e) { t.entity = std::move(e); });

  py::class_<dm::ScalarType, dm::Type, std::shared_ptr<dm::ScalarType>>(mod, "ScalarType")
      .def(py::init([](std::string name, py::object entity, py::object width, py::object scale, py::object precision,
                       bool with_time_zone, py::object stylistic_details) {
             auto t = std::make_shared<dm::ScalarType>(std::move(name));
             // Width, scale and precision stay optional, so a type given without a width remains
             // distinct from one given with width 0.
             t->width = opt_int(width);
             t->scale = opt_int(scale);
             t->precision = opt_int(precision);
             t->with_time_zone = with_time_zone;
             set_common(*t, entity, stylistic_details);
             return t;
           }),
           py::kw_only(), py::arg("name"), py::arg("entity") = py::none(), py::arg("width") = py::none(),
           py::arg("scale") = py::none(), py::arg("precision") = py::none(), py::arg("with_time_zone") = false,
           py::arg("stylistic_details") = py::none());
  py::class_<dm::ArrayType, dm::Type, std::shared_ptr<dm::ArrayType>>(mod, "ArrayType")
      .def(py::init([](std::shared_ptr<dm::Type> element_type, py::object stylistic_details, bool scd) {
             auto t = std::make_shared<dm::ArrayType>(std::move(element_type), scd);
             // Array types take no entity keyword, so none is passed here. Python can still set it
             // later through the entity property.
             set_common(*t, py::none(), stylistic_details);
             return t;
           }),
           py::kw_only(), py::arg("element_type"), py::arg("stylistic_details") = py::none(), py::arg("scd") = false);
  py::class_<dm::RowField, shared::HostObject, std::shared_ptr<dm::RowField>>(mod, "RowField")
      .def(py::init([](std::string name, std::shared_ptr<dm::Type> field_type) {
             return std::make_shared<dm::RowField>(std::move(name), std::move(field_type));
           }),
           py::kw_only(), py::arg("name"), py::arg("field_type"));
  py::class_<dm::RowType, dm::Type, std::shared_ptr<dm::RowType>>(mod, "RowType")
      .def(py::init([](std::vector<std::shared_ptr<dm::RowField>> fields, py::object stylistic_details) {
             // The Python list is copied into a vector, so later changes to that list do not reach
             // the row type. The RowField objects in it are shared, not copied.
             auto t = std::make_shared<dm::RowType>(std::move(fields));
             set_common(*t, py::none(), stylistic_details);
             return t;
           }),
           py::kw_only(), py::arg("fields"), py::arg("stylistic_details") = py::none());
  py::class_<dm::IndexType, dm::Type, std::shared_ptr<dm::IndexType>>(mod, "IndexType")
      .def(py::init([](std::shared_ptr<dm::Type> key_type, std::shared_ptr<dm::Type> element_type) {
             // The null default for element_type appears as None in Python, so an index type can
             // be built from its key type alone. The constructor then receives a null pointer for
             // the element.
             return std::make_shared<dm::IndexType>(std::move(key_type), std::move(element_type));
           }),
           py::kw_only(), py::arg("key_type"), py::arg("element_type") = nullptr);
  py::class_<dm::UnknownType, dm::Type, std::shared_ptr<dm::UnknownType>>(mod, "UnknownType").def(py::init<>());
  py::class_<dm::EmptyType, dm::Type, std::shared_ptr<dm::EmptyType>>(mod, "EmptyType").def(py::init<>());

  mod.def("deserialize_type", [](const std::string &text) { return dm::deserialize_type(text); }, py::arg("type_str"));
  mod.def("type_family_to_type", [](const std::string &family) { return dm::type_family_to_type(family); });
  mod.def("get_decimal_default_width_and_scale", &dm::get_decimal_default_width_and_scale);
  mod.def("create_field_name",
          [](py::object name, int64_t index, py::object expr_source) {
            // The name and the source expression may both be None, while the index is required, so
            // a field that has no name of its own can still be passed in.
            return dm::create_field_name(opt_str(name), index, opt_str(expr_source));
          },
          py::arg("name"), py::arg("index"), py::arg("expr_source") = py::none());

  py::module_ defs = submodule(m, "datamodel.types.definitions");
  // Builds a nested dict of the form {language value: {key: type string}} once, when the module is
  // loaded. It is a copy, so changing it from Python does not affect the tables that the C++ code
  // uses.
  py::dict mappings;
  for (const auto &[lang, table] : dm::type_mappings()) {
    py::dict inner;
    for (const auto &[k, v] : table) inner[py::str(k)] = py::str(v);
    mappings[to_python(shared::enum_value(lang))] = inner;
  }
  defs.attr("type_mappings") = mappings;
  py::dict templates;
  // Also a copy made at load time, but flat, because these templates are not grouped by language.
  for (const auto &[k, v] : dm::type_templates()) templates[py::str(k)] = py::str(v);
  defs.attr("type_templates") = templates;
  defs.def("get_data_type_string", &dm::get_data_type_string, py::arg("type"), py::arg("language"));

  py::module_ uni = submodule(m, "datamodel.types.unification");
  uni.def("get_xxxint_type_from_xxxint_types", &dm::get_xxxint_type_from_xxxint_types);
  uni.def("normalize_type_for_comparison", &dm::normalize_type_for_comparison);
  uni.def("widen_type", &dm::widen_type);
  // The caller supplies the error code, the message and the function that raises, so a failed
  // unification shows up in Python as whatever exception raise_fn chooses. All three are
  // keyword-only and have no defaults.
  uni.def(
      "unify_types",
      [](std::vector<std::shared_ptr<dm::Type>> types, const std::string &error_code, const std::string &error_message,
         py::function raise_fn) {
        // The callback holds raise_fn by reference, so it may run only while this call lasts and
        // must not be stored. If raise_fn returns without raising, control simply goes back to
        // unify_types.
        return dm::unify_types(types, error_code, error_message, [&](const std::string &c, const std::string &msg) {
          try {
            raise_fn(c, msg);
          } catch (py::error_already_set &e) {
            // An exception from raise_fn is caught at this boundary and given to
            // raise_as_engine_error, so the pybind11 exception itself does not unwind through the
            // unification code.
            raise_as_engine_error(e);
          }
        });
      },
      py::arg("types"), py::kw_only(), py::arg("error_code"), py::arg("error_message"), py::arg("raise_fn"));
}

}  // namespace tarnwick::py_bindings
