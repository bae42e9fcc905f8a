// Python bindings of the translation pipeline:
// tarnwick._engine.components.translator.fetch. Parameter names, order and
// defaults are interface. The engine holds the (name, type) pairs of
// FetchSqlQueryOutput as two-item lists; Python sees them as tuples.
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/translator/fetch.h"
#include "datamodel_common.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace tr = tarnwick::translator;
namespace dm = tarnwick::datamodel;
using shared::LanguageEnum;

namespace {

// Gives the bare class name without its module, for use in error text: the value 3 yields "int"
// and None yields "NoneType".
std::string type_name_of(py::handle obj) { return py::str(py::type::handle_of(obj).attr("__name__")); }

// None becomes nullopt, while an empty list or tuple becomes an engaged optional holding an empty
// vector, so the engine can tell "not given" from "given but empty". Other iterables are refused;
// a plain str such as "ab" would otherwise be walked character by character into {"a", "b"}.
std::optional<std::vector<std::string>> optional_names(py::handle obj, const char *what) {
  if (obj.is_none()) return std::nullopt;
  if (!py::isinstance<py::list>(obj) && !py::isinstance<py::tuple>(obj))
    throw shared::TypeError(std::string(what) + " must be a list or None, not " + type_name_of(obj));
  std::vector<std::string> out;
  for (py::handle n : obj) {
    // The check has to come before the cast because pybind11's std::string conversion also accepts
    // bytes.
    if (!py::isinstance<py::str>(n))
      throw shared::TypeError(std::string(what) + " must hold str, not " + type_name_of(n));
    out.push_back(n.cast<std::string>());
  }
  return out;
}

// The returned pointer shares ownership with the Python object. None fails the isinstance test and
// raises here, which is what lets a caller dereference the result without a null check.
std::shared_ptr<dm::QueryAttributes> attributes_arg(py::handle obj) {
  if (!py::isinstance<dm::QueryAttributes>(obj))
    throw shared::TypeError("query_attributes must be a QueryAttributes, not " + type_name_of(obj));
  return obj.cast<std::shared_ptr<dm::QueryAttributes>>();
}

dm::LocalFeaturesPtr set_arg(py::handle obj, const char *what) {
  if (!py::isinstance<dm::LocalFeatures>(obj))
    throw shared::TypeError(std::string(what) + " must be a LocalFeatures, not " + type_name_of(obj));
  return obj.cast<dm::LocalFeaturesPtr>();
}

// The operands run from cheap to dependent: as_list() is reached after is_list(), and index 0
// after the size test. Requiring a string first item is what tells a pair from a list of two
// pairs: ["a", T] passes, [["a", T], ["b", T]] does not. The second item is not examined.
bool is_pair(const shared::Value &v) {
  return v.is_list() && v.as_list().size() == 2 && v.as_list()[0].string_like() != nullptr;
}

// Expects a value that already passed is_pair, since both indexes are read without another check.
py::object pair_tuple(const shared::Value &v) {
  return py::make_tuple(to_python(v.as_list()[0]), to_python(v.as_list()[1]));
}

// A list of pairs, and (for inputs) lists of pairs as elements.
py::list pairs_list(const shared::ValueList &items) {
  py::list out;
  for (const auto &item : items) {
    // A pair is itself a list, so this test must come before the is_list branch, or the pair would
    // reach Python as a list and not a tuple. For example, [["x", T], [["y", T], ["z", T]]]
    // becomes [("x", T), [("y", T), ("z", T)]].
    if (is_pair(item)) {
      out.append(pair_tuple(item));
    } else if (item.is_list()) {
      py::list inner;
      // Pairs are recognised one level down and no deeper; other elements take the general
      // conversion.
      for (const auto &p : item.as_list()) inner.append(is_pair(p) ? pair_tuple(p) : to_python(p));
      out.append(inner);
    } else {
      out.append(to_python(item));
    }
  }
  return out;
}

// The test looks at the converted value, so from_python decides what counts as a list, while the
// message names the type of the Python argument as it was passed.
shared::ValueList list_field(py::handle obj, const char *what) {
  shared::Value v = from_python(obj);
  if (!v.is_list()) throw shared::TypeError(std::string(what) + " must be a list, not " + type_name_of(obj));
  return v.as_list();
}

}  // namespace

TW_PY_BINDING(translator_fetch, 72) {
  py::module_ mod = submodule(m, "components.translator.fetch");
  mod.attr("MAX_REFERENCE_RECURSION") = py::int_(tr::MAX_REFERENCE_RECURSION);

  py::class_<tr::FetchSqlQueryOutput>(mod, "FetchSqlQueryOutput")
      .def(py::init([](py::object query, py::object inputs, py::object outputs) {
             if (!py::isinstance<py::str>(query)) throw shared::TypeError("query must be str, not " + type_name_of(query));
             // Braced initialisers are evaluated left to right, so if both lists are wrong the
             // error names inputs.
             return tr::FetchSqlQueryOutput{query.cast<std::string>(), list_field(inputs, "inputs"),
                                            list_field(outputs, "outputs")};
           }),
           py::kw_only(), py::arg("query"), py::arg("inputs"), py::arg("outputs"))
      .def_property_readonly("query", [](const tr::FetchSqlQueryOutput &o) { return o.query; })
      .def_property_readonly("inputs", [](const tr::FetchSqlQueryOutput &o) { return pairs_list(o.inputs); })
      .def_property_readonly("outputs", [](const tr::FetchSqlQueryOutput &o) { return pairs_list(o.outputs); })
      .def_property_readonly_static("model_fields", [](py::object) {
        return py::make_tuple("query", "inputs", "outputs");
      })
      .def("model_dump", [](const tr::FetchSqlQueryOutput &o) {
        // The dict and its lists are built anew on each call, as are the lists behind the inputs
        // and outputs properties. Appending to one from Python therefore leaves the stored output
        // unchanged.
        py::dict out;
        out["query"] = o.query;
        out["inputs"] = pairs_list(o.inputs);
        out["outputs"] = pairs_list(o.outputs);
        return out;
      })
      .def("__eq__", [](const tr::FetchSqlQueryOutput &a, py::object b) {
        // A foreign type compares as False and raises nothing; a tuple with the same three values
        // is not equal either.
        if (!py::isinstance<tr::FetchSqlQueryOutput>(b)) return false;
        const auto &o = *b.cast<tr::FetchSqlQueryOutput *>();
        return a.query == o.query && a.inputs == o.inputs && a.outputs == o.outputs;
      })
      .def("__repr__", [](const tr::FetchSqlQueryOutput &o) {
        // The query goes through Python's own repr, so quotes and newlines come out escaped and
        // the result stays on one line.
        return "FetchSqlQueryOutput(query=" + std::string(py::repr(py::str(o.query))) +
               ", inputs=" + std::string(py::repr(pairs_list(o.inputs))) +
               ", outputs=" + std::string(py::repr(pairs_list(o.outputs))) + ")";
      });

  mod.def("fetch_sql_query",
          [](py::object query_attributes, py::object local_features_specific, py::object features_non_affected,
             py::object language, py::object options, py::object debug_mode, py::object reference) {
            // The test is strict: 1 or None is refused, not read as a truth value. These two
            // checks run before the other arguments are converted, so a bad debug_mode is reported
            // ahead of a bad query_attributes.
            if (!py::isinstance<py::bool_>(debug_mode))
              throw shared::TypeError("debug_mode must be bool, not " + type_name_of(debug_mode));
            if (!reference.is_none() && !py::isinstance<py::str>(reference))
              throw shared::TypeError("reference must be str or None, not " + type_name_of(reference));
            // C++ leaves the evaluation order of function arguments open, so when several of them
            // are invalid, which one the error names is not fixed.
            return tr::fetch_sql_query(attributes_arg(query_attributes),
                                       set_arg(local_features_specific, "local_features_specific"),
                                       optional_names(features_non_affected, "features_non_affected"),
                                       opt_enum_arg<LanguageEnum>(language, "LanguageEnum"),
                                       optional_names(options, "options"), debug_mode.cast<bool>(), opt_str(reference));
          },
          py::arg("query_attributes"), py::arg("local_features_specific"), py::arg("features_non_affected") = py::none(),
          py::arg("language") = py::none(), py::arg("options") = py::none(), py::arg("debug_mode") = false,
          py::arg("reference") = py::none());

  mod.def("compute_sql_query_inputs_and_outputs",
          [](py::object query_attributes, py::object local_features) {
            // The temporary shared pointers live until the end of the full expression, which keeps
            // both references valid for the whole engine call.
            return tr::compute_sql_query_inputs_and_outputs(*attributes_arg(query_attributes),
                                                            *set_arg(local_features, "local_features"));
          },
          py::arg("query_attributes"), py::arg("local_features"));
}

}  // namespace tarnwick::py_bindings
