// tarnwick._engine.components.registry.dunvell: the registry store as the
// host sees it. `SQLAlchemyRegistryStore(session)` is the store frame (its
// hooks may be overridden by a Python subclass); `open_duckdb_registry(path)`
// gives a store on a DuckDB file, `open_postgres_registry(conninfo)` one on a
// PostgreSQL server whose tables `install_postgres_registry` created. A store goes into `registry_store_scope`,
// its session (`store._db`) into `registry_sql_session_scope`.
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/registry/dunvell/duckdb_registry_store.h"
#include "components/registry/dunvell/postgres_registry_store.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace {

using registry::ChangeRequest;
using registry::ChangeResults;
using registry::RegistrySession;
using registry::RegistryStore;

// Calls the Python override of a hook when a subclass defines one.
class PyRegistryStore : public RegistryStore {
 public:
  using RegistryStore::RegistryStore;
  // The macro takes the GIL itself, looks for a Python attribute of the given name on the object,
  // and falls back to the C++ method when there is none. That makes the hook callable from inside
  // change(), where the GIL has been released.
  std::vector<std::string> get_downstream_of(const std::string &name, int64_t max_depth) override {
    PYBIND11_OVERRIDE_NAME(std::vector<std::string>, RegistryStore, "get_downstream_of", get_downstream_of, name,
                           max_depth);
  }
  // The Python name carries a leading underscore that the C++ name lacks, so a subclass must
  // define `_update_position`; a Python method called `update_position` would not be found. The
  // string here has to match the name bound on the class below. An empty new_position reaches
  // Python as None.
  void update_position(const std::string &feature_name, std::optional<double> new_position) override {
    PYBIND11_OVERRIDE_NAME(void, RegistryStore, "_update_position", update_position, feature_name, new_position);
  }
  // Looked up as `_check_session_integrity`, with the same underscore rule as the position hook.
  // An exception raised by the override passes through the C++ caller as a pybind11 error and
  // reaches the host again.
  void check_session_integrity(const std::string &feature_name, int64_t expected) override {
    PYBIND11_OVERRIDE_NAME(void, RegistryStore, "_check_session_integrity", check_session_integrity, feature_name,
                           expected);
  }
};

// Copies a Python dict of name to details into an engine request, so that the store needs no
// Python object afterwards. A value that is no dict, or a key that does not cast to a string,
// fails here, before any store operation starts.
ChangeRequest change_request(const py::object &features) {
  ChangeRequest out;
  for (auto [name, details] : features.cast<py::dict>()) out.set(name.cast<std::string>(), from_python(details));
  return out;
}

// Turns each entry's pair into a tuple keyed by the name: an entry "f" with the pair (a, b)
// becomes {"f": (a, b)}. It builds Python objects, so the GIL must be held.
py::dict results_to_python(const ChangeResults &results) {
  py::dict out;
  for (const auto &[name, result] : results.entries()) out[py::str(name)] = py::make_tuple(result.first, result.second);
  return out;
}

// Shared frame of the three changing methods: run the operation without the GIL, then convert its
// results with it. The operation is called before this function returns, so callers may capture
// their locals by reference.
template <class F>
py::dict change(F &&operation) {
  // Declared outside the inner block so that the results outlive the release guard.
  ChangeResults results;
  {
    // A writer may wait for another thread's transaction on the same file.
    py::gil_scoped_release release;
    // If this throws, unwinding destroys the guard and takes the GIL back before pybind11 turns
    // the exception into a Python one.
    results = operation();
  }
  // The GIL is held again here, which the dict and tuple building needs.
  return results_to_python(results);
}

}  // namespace

TW_PY_BINDING(registry_dunvell, 80) {
  py::module_ mod = submodule(m, "components.registry.dunvell");

  // A base class must be registered before a class that names it, so HostObject has to be bound
  // before this runs, and this class before the two sessions below. The shared_ptr holder lets
  // Python and a store own one session together. The transaction calls release the GIL because
  // they can wait on the database.
  py::class_<RegistrySession, shared::HostObject, std::shared_ptr<RegistrySession>>(mod, "RegistrySession")
      .def("begin", &RegistrySession::begin, py::call_guard<py::gil_scoped_release>())
      .def("commit", &RegistrySession::commit, py::call_guard<py::gil_scoped_release>())
      .def("rollback", &RegistrySession::rollback, py::call_guard<py::gil_scoped_release>())
      .def("in_transaction", &RegistrySession::in_transaction)
      .def_property_readonly("dialect", &RegistrySession::dialect);
  py::class_<registry::DuckDbRegistrySession, RegistrySession, std::shared_ptr<registry::DuckDbRegistrySession>>(
      mod, "DuckDbRegistrySession")
      .def_property_readonly("path", &registry::DuckDbRegistrySession::path);
  // Adds no members of its own; the transaction methods and `dialect` come from the registered
  // base.
  py::class_<registry::PostgresRegistrySession, RegistrySession, std::shared_ptr<registry::PostgresRegistrySession>>(
      mod, "PostgresRegistrySession");

  // Naming PyRegistryStore as the alias makes pybind11 construct that class for Python subclasses,
  // which is what routes the hooks to their overrides.
  py::class_<RegistryStore, PyRegistryStore, shared::HostObject, std::shared_ptr<RegistryStore>>(
      mod, "SQLAlchemyRegistryStore")
      .def(py::init<registry::RegistrySessionPtr>(), py::arg("session"))
      .def_property_readonly("_db", &RegistryStore::session)
      .def("get_feature", &RegistryStore::get_feature, py::arg("name"))
      .def("is_feature", &RegistryStore::is_feature, py::arg("name"))
      .def("persist_features",
           [](RegistryStore &s, datamodel::LocalFeatures &features) {
             // The feature set is passed by reference without conversion, so the store works on
             // the caller's own object, and does so while the GIL is released.
             return change([&] { return s.persist_features(features); });
           },
           py::arg("features"))
      .def("drop_features",
           [](RegistryStore &s, const py::object &features) {
             // Converted before change() because reading the Python dict needs the GIL, which
             // change() gives up.
             ChangeRequest request = change_request(features);
             return change([&] { return s.drop_features(request); });
           },
           py::arg("features"))
      .def("alter_features",
           [](RegistryStore &s, const py::object &features) {
             // Same order as for dropping: conversion under the GIL first, then the operation
             // without it.
             ChangeRequest request = change_request(features);
             return change([&] { return s.alter_features(request); });
           },
           py::arg("features"))
      .def("get_downstream_of", &RegistryStore::get_downstream_of, py::arg("name"), py::arg("max_depth") = 99)
      .def("_update_position", &RegistryStore::update_position, py::arg("feature_name"), py::arg("new_position"))
      .def("_check_session_integrity", &RegistryStore::check_session_integrity, py::arg("feature_name"),
           py::arg("expected_identity_map_count"))
      .def("flush", &RegistryStore::flush)
      .def("commit", &RegistryStore::commit, py::call_guard<py::gil_scoped_release>())
      .def("rollback", &RegistryStore::rollback, py::call_guard<py::gil_scoped_release>())
      .def("read_project_rows", [](const RegistryStore &s) { return to_python(s.read_project_rows()); });

  // No constructor is bound for this type, so Python code gets an instance from a function such as
  // `open_duckdb_registry` rather than by calling the class.
  py::class_<registry::DuckDbRegistryStore, RegistryStore, std::shared_ptr<registry::DuckDbRegistryStore>>(
      mod, "DuckDbRegistryStore");

  py::class_<registry::PostgresRegistryStore, RegistryStore, std::shared_ptr<registry::PostgresRegistryStore>>(
      mod, "PostgresRegistryStore");

  // The call guard covers the C++ call alone: the argument is converted before the GIL is
  // released, and the returned store is wrapped after it is taken back. Other Python threads can
  // run while the connection is made.
  mod.def("open_postgres_registry", &registry::open_postgres_registry, py::arg("conninfo"),
          py::call_guard<py::gil_scoped_release>(),
          "A registry store on the PostgreSQL registry that `conninfo` reaches, connected as its runtime role.");
  mod.def("install_postgres_registry", &registry::install_postgres_registry, py::arg("owner_conninfo"),
          py::arg("runtime_role"), py::call_guard<py::gil_scoped_release>(),
          "Creates the registry tables as their owner and grants `runtime_role` its data rights.");
  mod.def("open_duckdb_registry", &registry::open_duckdb_registry, py::arg("path"),
          "A registry store on the DuckDB file `path` (created when missing; ':memory:' keeps nothing).");
  mod.def("open_registry_from_option", &registry::open_registry_from_option, py::arg("option"),
          "A registry store from an option text such as 'duckdb:PATH'.");
}

}  // namespace tarnwick::py_bindings
