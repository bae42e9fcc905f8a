// tarnwick._engine.shared.events: the query event records for the host and
// `emit_event` / `sanitize_sql_for_logging`. A record is frozen once made;
// the engine's own records are built when an event is emitted, so the log
// entry reads the action list or name list as it is at that moment.
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/orchestrator/events.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace {

using orchestrator::QueryEventKind;

// One struct carries the data of every record: make_event fills it, Python reads it through
// read-only properties, and engine_event turns it into the engine's own type. kind decides how
// added may be read, so the two must be set together; a kind without a field of its own keeps
// added as None.
struct PyQueryEvent {
  QueryEventKind kind = QueryEventKind::QueryEvent;
  std::string user_id, project_id, query;
  shared::LanguageEnum language = shared::LanguageEnum::CORVEX;
  py::object added = py::none();  // the kind's own field
  virtual ~PyQueryEvent() = default;
};

// One C++ type per record so that Python sees the class hierarchy.
template <QueryEventKind K>
struct PyEventOf : PyQueryEvent {};

// The isinstance test comes first because pybind11's own std::string conversion also takes bytes,
// which must be refused here. An int given as user_id raises "user_id must be str, not int".
std::string str_arg(const py::handle &v, const char *field) {
  if (!py::isinstance<py::str>(v))
    throw py::type_error(std::string(field) + " must be str, not " +
                         py::str(v.get_type().attr("__name__")).cast<std::string>());
  return v.cast<std::string>();
}

// Turns a Python enum member into the C++ enumerator through its index, so the descriptor must
// list its members in the order of LanguageEnum's values.
shared::LanguageEnum language_arg(const py::handle &v) {
  auto member = from_python(v).object_as<shared::EnumMember>();
  // Comparing descriptor addresses ties the member to LanguageEnum itself; without it, a member of
  // another enum with the same index would pass as a language.
  if (!member || &member->descriptor() != &shared::enum_descriptor<shared::LanguageEnum>())
    throw py::type_error("language must be a LanguageEnum member");
  return static_cast<shared::LanguageEnum>(member->index());
}

// Checks the common arguments in the order user_id, project_id, query, language, so the first bad
// one names the error. added is stored as given; the caller has to check it beforehand.
template <class T>
T make_event(QueryEventKind kind, const py::object &u, const py::object &p, const py::object &q,
             const py::object &l, py::object added) {
  T e;
  e.kind = kind;
  e.user_id = str_arg(u, "user_id");
  e.project_id = str_arg(p, "project_id");
  e.query = str_arg(q, "query");
  e.language = language_arg(l);
  e.added = std::move(added);
  return e;
}

// The engine's record of a Python event, built at emit time.
std::unique_ptr<orchestrator::QueryEvent> engine_event(const PyQueryEvent &e) {
  using namespace orchestrator;
  // Run only in the cases whose constructor stored a str through check_str. In the other cases the
  // cast would meet None, a list or an AntlrActions and throw.
  auto sql = [&] { return e.added.cast<std::string>(); };
  switch (e.kind) {
    case QueryEventKind::QueryEvent:
      return std::make_unique<QueryEvent>(e.user_id, e.project_id, e.query, e.language);
    case QueryEventKind::QueryReceived:
      return std::make_unique<QueryReceived>(e.user_id, e.project_id, e.query, e.language, sql());
    case QueryEventKind::QueryParsed: {
      // The entry counts the actions; their maps are not read.
      std::vector<parser::AntlrAction> actions(py::len(e.added), parser::AntlrAction(shared::Value::map()));
      // py::len calls the __len__ that parser_models.cpp binds. With three actions in e.added the
      // vector gets three placeholder actions over empty maps, which is enough for a count.
      return std::make_unique<QueryParsed>(e.user_id, e.project_id, e.query, e.language,
                                           std::make_shared<parser::AntlrActions>(std::move(actions)));
    }
    case QueryEventKind::EchoQueryDetected:
      return std::make_unique<EchoQueryDetected>(e.user_id, e.project_id, e.query, e.language);
    case QueryEventKind::FeaturesPersisted:
      // added is still the caller's list, so names appended after the record was made are
      // converted too.
      return std::make_unique<FeaturesPersisted>(e.user_id, e.project_id, e.query, e.language, from_python(e.added));
    case QueryEventKind::QueryTranspiled:
      return std::make_unique<QueryTranspiled>(e.user_id, e.project_id, e.query, e.language, sql());
    case QueryEventKind::HybridQueryTranspiled:
      return std::make_unique<HybridQueryTranspiled>(e.user_id, e.project_id, e.query, e.language, sql());
    case QueryEventKind::JDBCQueryTranspiled:
      return std::make_unique<JDBCQueryTranspiled>(e.user_id, e.project_id, e.query, e.language, sql());
    case QueryEventKind::SQLPassedThrough:
      return std::make_unique<SQLPassedThrough>(e.user_id, e.project_id, e.query, e.language, sql());
  }
  // Reached only when kind matches no case above. A new kind needs a case there as well as a
  // bind_event call, or emitting it ends here.
  throw py::type_error("unknown event kind");
}

// Binds one record type with its added field (or none) and its checks.
template <QueryEventKind K>
void bind_event(py::module_ &mod, const char *name, const char *field, py::object (*check)(const py::object &)) {
  using T = PyEventOf<K>;
  // pybind11 needs the base class registered before a class that names it, so QueryEvent has to be
  // bound before the first bind_event call.
  py::class_<T, PyQueryEvent> cls(mod, name);
  // A null field selects the four-argument constructor, and check is then never called, so it may
  // be null too.
  if (!field) {
    cls.def(py::init([](const py::object &u, const py::object &p, const py::object &q, const py::object &l) {
              return make_event<T>(K, u, p, q, l, py::none());
            }),
            py::arg("user_id"), py::arg("project_id"), py::arg("query"), py::arg("language"));
    return;
  }
  // check is captured by value because the constructor outlives this call. It runs while the
  // arguments of make_event are being built, so a bad added value is reported before a bad
  // user_id.
  cls.def(py::init([check](const py::object &u, const py::object &p, const py::object &q, const py::object &l,
                           const py::object &added) { return make_event<T>(K, u, p, q, l, check(added)); }),
          py::arg("user_id"), py::arg("project_id"), py::arg("query"), py::arg("language"), py::arg(field));
  cls.def_property_readonly(field, [](const T &e) { return e.added; });
}

// Builds a new str from the UTF-8 text, so an instance of a str subclass is stored as a plain str.
py::object check_str(const py::object &v) { return py::str(str_arg(v, "field")); }
// Returns the same list, not a copy, and leaves its elements unchecked; from_python meets them at
// emit time.
py::object check_list(const py::object &v) {
  if (!py::isinstance<py::list>(v)) throw py::type_error("feature_names must be a list");
  return v;
}
// Looks the class up through Python at each construction, because its C++ type is local to
// parser_models.cpp and can't be named here.
py::object check_actions(const py::object &v) {
  py::object cls = py::module_::import("tarnwick._engine.components.parser.antlr.models").attr("AntlrActions");
  if (!py::isinstance(v, cls)) throw py::type_error("actions must be an AntlrActions");
  return v;
}

}  // namespace

TW_PY_BINDING(orchestrator_events, 62) {
  py::module_ mod = submodule(m, "shared.events");
  py::class_<PyQueryEvent>(mod, "QueryEvent")
      .def(py::init([](const py::object &u, const py::object &p, const py::object &q, const py::object &l) {
             return make_event<PyQueryEvent>(QueryEventKind::QueryEvent, u, p, q, l, py::none());
           }),
           py::arg("user_id"), py::arg("project_id"), py::arg("query"), py::arg("language"))
      .def_readonly("user_id", &PyQueryEvent::user_id)
      .def_readonly("project_id", &PyQueryEvent::project_id)
      .def_readonly("query", &PyQueryEvent::query)
      .def_property_readonly("language", [](const PyQueryEvent &e) { return to_python(shared::enum_value(e.language)); })
      .def("__eq__", [](const PyQueryEvent &a, const py::object &b) -> py::object {
        // NotImplemented lets Python try the other operand's comparison, so comparing with an
        // unrelated object gives False and no error. It is borrowed since the singleton isn't
        // owned here.
        if (!py::isinstance<PyQueryEvent>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
        const auto &o = b.cast<const PyQueryEvent &>();
        // The C++ fields are compared first, so Python's own == on added runs only when all of
        // them match. The kind test keeps a QueryTranspiled unequal to a HybridQueryTranspiled
        // with the same text.
        return py::bool_(a.kind == o.kind && a.user_id == o.user_id && a.project_id == o.project_id &&
                         a.query == o.query && a.language == o.language && a.added.equal(o.added));
      })
      .def("__repr__", [](const PyQueryEvent &e) {
        // The name comes from kind, so derived records share this method. A user_id of u1 prints
        // as user_id='u1', with quoting and escapes done by Python's repr.
        return std::string(orchestrator::event_type_name(e.kind)) + "(user_id=" + py::repr(py::str(e.user_id)).cast<std::string>() +
               ", project_id=" + py::repr(py::str(e.project_id)).cast<std::string>() + ", ...)";
      });
  // The check has to suit what engine_event does with the kind: check_str for the kinds read
  // through sql(), check_actions for the one passed to py::len, check_list for the one given to
  // from_python.
  bind_event<QueryEventKind::QueryReceived>(mod, "QueryReceived", "user_agent", &check_str);
  bind_event<QueryEventKind::QueryParsed>(mod, "QueryParsed", "actions", &check_actions);
  bind_event<QueryEventKind::EchoQueryDetected>(mod, "EchoQueryDetected", nullptr, nullptr);
  bind_event<QueryEventKind::FeaturesPersisted>(mod, "FeaturesPersisted", "feature_names", &check_list);
  bind_event<QueryEventKind::QueryTranspiled>(mod, "QueryTranspiled", "transpiled_sql", &check_str);
  bind_event<QueryEventKind::HybridQueryTranspiled>(mod, "HybridQueryTranspiled", "transpiled_sql", &check_str);
  bind_event<QueryEventKind::JDBCQueryTranspiled>(mod, "JDBCQueryTranspiled", "transpiled_sql", &check_str);
  bind_event<QueryEventKind::SQLPassedThrough>(mod, "SQLPassedThrough", "sql", &check_str);

  mod.def("emit_event", [](const py::object &event) {
    if (!py::isinstance<PyQueryEvent>(event)) throw py::type_error("emit_event expects a QueryEvent");
    // The engine's record is a temporary that lives until the end of this statement, so it
    // outlasts the call to emit_event and no longer.
    orchestrator::emit_event(*engine_event(event.cast<const PyQueryEvent &>()));
  }, py::arg("event"));
  mod.def("sanitize_sql_for_logging", [](const py::object &sql) {
    return orchestrator::sanitize_sql_for_logging(str_arg(sql, "sql"));
  }, py::arg("sql"));
}

}  // namespace tarnwick::py_bindings
