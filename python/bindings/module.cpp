// Entry point of tarnwick._engine: runs every registered binding in order.
#include <algorithm>

#include "binding_registry.h"
#include "db/duckdb_connection.h"

namespace tarnwick::py_bindings {

// Collects binding functions in one shared list and runs them when Python imports the extension.
// The list is a function-local static, so it is constructed on first use and can take entries
// during static initialisation of other sources. Bindings build their nested modules through the
// path walker below, which reuses whatever an earlier binding has created.
std::vector<BindingEntry> &binding_entries() {
  static std::vector<BindingEntry> entries;
  return entries;
}

py::module_ submodule(py::module_ &root, const std::string &dotted_path) {
  py::module_ current = root;
  std::string full = py::cast<std::string>(root.attr("__name__"));
  size_t start = 0;
  while (start <= dotted_path.size()) {
    size_t dot = dotted_path.find('.', start);
    std::string part = dotted_path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    full += "." + part;
    if (py::hasattr(current, part.c_str())) {
      current = current.attr(part.c_str()).cast<py::module_>();
    } else {
      current = current.def_submodule(part.c_str());
    }
    // Import statements look modules up here by full name: "shared.query_mode" registers first
    // <root>.shared, then <root>.shared.query_mode.
    py::module_::import("sys").attr("modules")[py::str(full)] = current;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return current;
}

}  // namespace tarnwick::py_bindings

PYBIND11_MODULE(_engine, m) {
  using namespace tarnwick::py_bindings;
  m.doc() = "Corvex engine";
  m.attr("__version__") = TW_VERSION;
  m.def("duckdb_version", &tarnwick::db::duckdb_library_version,
        "Version of the embedded DuckDB library.");
  auto entries = binding_entries();
  // Sorts a copy, so the shared list keeps its registration order; entries of equal order run as
  // registered.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const BindingEntry &a, const BindingEntry &b) { return a.order < b.order; });
  for (const auto &e : entries) e.fn(m);
}
