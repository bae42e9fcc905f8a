// Python bindings of the intermediary and isolated features of a local
// feature set (tarnwick._engine.components.translator.query).
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/translator/query/intermediary.h"
#include "shared/exceptions.h"

namespace tarnwick::py_bindings {

namespace dm = tarnwick::datamodel;
namespace q = tarnwick::translator::query;

namespace {

// Gives the bare class name, such as "int", for use in the error messages below.
std::string type_name_of(py::handle obj) { return py::str(py::type::handle_of(obj).attr("__name__")); }

// Returns a reference into the object that Python owns, without a copy, so the result may be used
// only while the caller's argument is alive. The type test comes before the cast so that None or a
// foreign object is refused with a message naming its type.
dm::LocalFeatures &lf_ref(const py::handle &obj) {
  if (!py::isinstance<dm::LocalFeatures>(obj))
    throw shared::TypeError("local_features must be a LocalFeatures, not " + type_name_of(obj));
  return *obj.cast<dm::LocalFeatures *>();
}

// Checks the container and then each item by hand, because pybind11's own vector conversion would
// also take a tuple. With "options" as the name, ["a", 1] fails on its second item with "options
// must hold str, not int".
std::vector<std::string> text_list(py::handle obj, const char *what) {
  if (!py::isinstance<py::list>(obj)) throw shared::TypeError(std::string(what) + " must be a list, not " + type_name_of(obj));
  std::vector<std::string> out;
  for (py::handle n : obj) {
    if (!py::isinstance<py::str>(n)) throw shared::TypeError(std::string(what) + " must hold str, not " + type_name_of(n));
    out.push_back(n.cast<std::string>());
  }
  return out;
}

}  // namespace

TW_PY_BINDING(components_query_intermediary, 66) {
  py::module_ query = submodule(m, "components.translator.query");
  query.def("compute_intermediary_and_isolated_features",
            [](py::object local_features, py::object options) {
              // None and an empty list both become an empty vector, so the computation cannot tell
              // them apart. Options are converted before the call, so a bad option is reported
              // ahead of a bad local_features.
              std::vector<std::string> opts = options.is_none() ? std::vector<std::string>{} : text_list(options, "options");
              auto [inter, iso] = q::compute_intermediary_and_isolated_features(lf_ref(local_features), opts);
              return py::make_tuple(py::cast(inter), py::cast(iso));
            },
            py::arg("local_features"), py::arg("options") = py::none());
  query.def("_sanitize_nodes",
            [](py::object feature_names, py::object local_features) {
              // Both conversions are arguments of one call and C++ does not fix their order, so
              // when both inputs are wrong either error may be the one raised.
              return q::_sanitize_nodes(text_list(feature_names, "feature_names"), lf_ref(local_features));
            },
            py::arg("feature_names"), py::arg("local_features"));
}

}  // namespace tarnwick::py_bindings
