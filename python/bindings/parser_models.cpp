// Python side of the parse results and parser support records:
//   tarnwick._engine.components.parser.antlr.models: AntlrSetValueEnum,
//     ParserOpts, AntlrAction, AntlrActions
//   tarnwick._engine.components.parser.strict_syntax: the collector records
//     and the request's current collector
//   tarnwick._engine.components.parser.debugger: the debugger sinks
// A Python AntlrAction holds its action map as a Python dict, so changes made
// through one holder are seen by every other, as the host expects; the
// statement-kind questions are answered by the engine's own rules.
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/parser/antlr/models.h"
#include "components/parser/debugger.h"
#include "components/parser/strict_syntax.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace {

using parser::AntlrAction;
using parser::AntlrActions;

// Copying this struct copies a reference to the dict, not its entries. Assigning the data property
// points one wrapper at another dict and leaves other holders of the old one as they were.
struct PyAntlrAction {
  py::dict data;
};

// actions is the very list given to the constructor, and Python can reach it through the read-only
// property, so later appends show up here. Elements are checked only in make_actions; the casts
// elsewhere throw on an element that is not an AntlrAction.
struct PyAntlrActions {
  py::list actions;  // of PyAntlrAction
  py::object debug_logs = py::none();
  py::object comment_tokens = py::none();
};

// Takes a new reference to the same dict. A copy here would cut the link between the wrapper and
// the caller's dict.
py::dict require_dict(const py::handle &obj, const char *what) {
  if (!py::isinstance<py::dict>(obj)) throw py::type_error(std::string(what) + " must be a dict");
  return py::reinterpret_borrow<py::dict>(obj);
}

// The entries the statement-kind rules read, as engine values.
AntlrAction engine_view(const py::dict &data) {
  // Converts three entries and ignores the rest, so other values in the dict need not be
  // convertible. The view is rebuilt for each question, which is how changes made from Python are
  // noticed. A new engine rule that reads another key needs that key added here.
  shared::ValueMap view;
  // A missing key stays missing in the view and does not become a null entry.
  for (const char *key : {"action_type", "properties", "output"})
    if (data.contains(key)) view.set(key, from_python(data[key]));
  return AntlrAction(shared::Value(std::move(view)));
}

// Converts every action on each call, in list order, so the cost grows with the list even when the
// first action would settle the answer.
AntlrActions engine_view(const PyAntlrActions &self) {
  std::vector<AntlrAction> out;
  for (const auto &a : self.actions) out.push_back(engine_view(a.cast<const PyAntlrAction &>().data));
  return AntlrActions(std::move(out));
}

// Accepts whatever action_type_member recognises and turns its empty result into a TypeError, so
// callers can use the returned value without a test.
shared::CorvexActionType action_type_arg(const py::handle &obj) {
  auto t = parser::action_type_member(from_python(obj));
  if (!t) throw py::type_error("expected a CorvexActionType member");
  return *t;
}

void check_optional_str(const py::handle &v, const char *what) {
  if (!v.is_none() && !py::isinstance<py::str>(v)) throw py::type_error(std::string(what) + " must be str or None");
}
void check_optional_list(const py::handle &v, const char *what) {
  if (!v.is_none() && !py::isinstance<py::list>(v)) throw py::type_error(std::string(what) + " must be list or None");
}

// Shared by the constructor and from_dict_list, so both apply the same checks. The list is kept,
// not copied, and the braces at the end follow the field order of PyAntlrActions.
PyAntlrActions make_actions(const py::list &actions, const py::object &debug_logs, const py::object &comment_tokens) {
  // Checking each element up front gives a clear TypeError here instead of a failed cast in a
  // later question.
  for (const auto &a : actions)
    if (!py::isinstance<PyAntlrAction>(a)) throw py::type_error("actions must hold AntlrAction records");
  check_optional_str(debug_logs, "debug_logs");
  check_optional_list(comment_tokens, "comment_tokens");
  return PyAntlrActions{actions, debug_logs, comment_tokens};
}

void bind_models(py::module_ &m) {
  py::module_ mod = submodule(m, "components.parser.antlr.models");
  // Needs tarnwick._engine.shared.enums to be importable by the time this runs; otherwise the
  // import error ends the binding.
  py::object base = py::module_::import("tarnwick._engine.shared.enums").attr("BetterEnum");
  py::list names;
  for (auto k : parser::all_set_value_keys()) names.append(std::string(parser::to_string(k)));
  // Builds the enum by calling its base with a name and a list of member names, in the style of
  // Python's functional Enum form. The module is passed by hand because there is no Python caller
  // frame from which to work it out.
  mod.attr("AntlrSetValueEnum") =
      base("AntlrSetValueEnum", names, py::arg("module") = py::cast<std::string>(mod.attr("__name__")));

  py::class_<parser::ParserOpts>(mod, "ParserOpts")
      .def(py::init([](const py::object &debug) {
             // Tests for a real bool, since pybind11's converting bool argument would also take
             // None or an object with __bool__. ParserOpts(debug=1) therefore raises TypeError.
             if (!PyBool_Check(debug.ptr())) throw py::type_error("debug must be bool");
             return parser::ParserOpts{debug.cast<bool>()};
           }),
           py::arg("debug") = false)
      .def_property(
          "debug", [](const parser::ParserOpts &o) { return o.debug; },
          [](parser::ParserOpts &o, const py::object &v) {
            // Repeats the constructor's test, so debug can't be given another type by assignment.
            if (!PyBool_Check(v.ptr())) throw py::type_error("debug must be bool");
            o.debug = v.cast<bool>();
          })
      .def("__eq__", [](const parser::ParserOpts &a, const py::object &b) -> py::object {
        if (!py::isinstance<parser::ParserOpts>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
        return py::bool_(a == b.cast<const parser::ParserOpts &>());
      })
      .def("__repr__", [](const parser::ParserOpts &o) { return std::string("ParserOpts(debug=") + (o.debug ? "True" : "False") + ")"; });

  py::class_<PyAntlrAction>(mod, "AntlrAction")
      .def(py::init([](const py::object &data) { return PyAntlrAction{require_dict(data, "data")}; }), py::arg("data"))
      .def_property(
          "data", [](const PyAntlrAction &a) { return a.data; },
          [](PyAntlrAction &a, const py::object &d) { a.data = require_dict(d, "data"); })
      .def("get", [](const PyAntlrAction &a, const py::object &key, const py::object &def) -> py::object {
        // Looks before reading because a missing key would raise KeyError. A key that is present
        // with the value None gives None, not the default.
        return a.data.contains(key) ? py::object(a.data[key]) : def;
      }, py::arg("key"), py::arg("default") = py::none())
      .def("__setitem__", [](PyAntlrAction &a, const py::object &key, const py::object &value) { a.data[key] = value; })
      .def("get_action_type", [](const PyAntlrAction &a) -> py::object {
        // A missing entry is reported as TypeError, the same type as for an entry that is not a
        // CorvexActionType member.
        if (!a.data.contains("action_type")) throw py::type_error("action has no 'action_type'");
        py::object t = a.data["action_type"];
        // Called only for its check. The object from the dict is returned as it is, so Python gets
        // back the member it stored.
        action_type_arg(t);
        return t;
      })
      .def("get_property", [](const PyAntlrAction &a, const py::object &key, const py::object &def) -> py::object {
        // Without "properties" the default is returned, but a "properties" entry that is not a
        // dict raises TypeError, as it does in has_property.
        if (!a.data.contains("properties")) return def;
        py::dict props = require_dict(a.data["properties"], "'properties'");
        return props.contains(key) ? py::object(props[key]) : def;
      }, py::arg("key"), py::arg("default") = py::none())
      .def("has_property", [](const PyAntlrAction &a, const py::object &key) {
        if (!a.data.contains("properties")) return false;
        // Tests for the key alone, so a property whose value is None still counts as present.
        return require_dict(a.data["properties"], "'properties'").contains(key);
      }, py::arg("key"))
      .def("is_temporary_create", [](const PyAntlrAction &a) { return engine_view(a.data).is_temporary_create(); })
      .def_static("from_dict", [](const py::object &data) { return PyAntlrAction{require_dict(data, "data")}; },
                  py::arg("data"))
      .def("__eq__", [](const PyAntlrAction &a, const py::object &b) -> py::object {
        if (!py::isinstance<PyAntlrAction>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
        // Compares the dicts by content with Python's ==, so two wrappers around different but
        // equal dicts are equal.
        return a.data.equal(b.cast<const PyAntlrAction &>().data) ? py::bool_(true) : py::bool_(false);
      })
      .def("__repr__", [](const PyAntlrAction &a) { return "AntlrAction(data=" + py::repr(a.data).cast<std::string>() + ")"; });

  // Length, iteration and indexing all go to the live list. The index is passed as a Python int,
  // so -1 gives the last action and one out of range raises IndexError.
  py::class_<PyAntlrActions>(mod, "AntlrActions")
      .def(py::init(&make_actions), py::arg("actions"), py::arg("debug_logs") = py::none(),
           py::arg("comment_tokens") = py::none())
      .def_readonly("actions", &PyAntlrActions::actions)
      .def_readonly("debug_logs", &PyAntlrActions::debug_logs)
      .def_readonly("comment_tokens", &PyAntlrActions::comment_tokens)
      .def("__len__", [](const PyAntlrActions &s) { return s.actions.size(); })
      .def("__iter__", [](const PyAntlrActions &s) { return s.actions.attr("__iter__")(); })
      .def("__getitem__", [](const PyAntlrActions &s, int64_t index) -> py::object { return s.actions[py::int_(index)]; })
      .def("where_type", [](const PyAntlrActions &s, const py::object &type) {
        // Converted before the loop, so a wrong argument raises even when the list is empty.
        const auto t = action_type_arg(type);
        py::list kept;
        // Appends the same Python objects, so a change made through the filtered result is seen in
        // the original. From actions of types A, B, A, asking for A keeps the first and third in
        // that order.
        for (const auto &a : s.actions)
          if (engine_view(a.cast<const PyAntlrAction &>().data).get_action_type() == t) kept.append(a);
        // Only the list is carried over; debug_logs and comment_tokens fall back to None in the
        // result.
        return PyAntlrActions{kept};
      }, py::arg("action_type"))
      .def("any_of_type", [](const PyAntlrActions &s, const py::object &type) {
        return engine_view(s).any_of_type(action_type_arg(type));
      }, py::arg("action_type"))
      .def("includes_any", [](const PyAntlrActions &s, const py::args &types) {
        std::vector<shared::CorvexActionType> ts;
        // Each argument is checked before the actions are looked at. With no arguments,
        // includes_any receives an empty list.
        for (const auto &t : types) ts.push_back(action_type_arg(t));
        return engine_view(s).includes_any(ts);
      })
      .def("is_explain_only", [](const PyAntlrActions &s) { return engine_view(s).is_explain_only(); })
      .def("is_format_only", [](const PyAntlrActions &s) { return engine_view(s).is_format_only(); })
      .def("is_explain_parsing_only", [](const PyAntlrActions &s) { return engine_view(s).is_explain_parsing_only(); })
      .def("is_prepared_statement", [](const PyAntlrActions &s) { return engine_view(s).is_prepared_statement(); })
      .def("is_multistatement", [](const PyAntlrActions &s) { return engine_view(s).is_multistatement(); })
      .def("has_transaction_boundaries",
           [](const PyAntlrActions &s) { return engine_view(s).has_transaction_boundaries(); })
      .def("filter", [](const PyAntlrActions &s, const py::object &predicate) {
        // A lazy, single-pass sequence, as a generator expression gives.
        py::object builtins = py::module_::import("builtins");
        // The predicate runs as the result is consumed, so its exceptions appear then, and actions
        // appended to the list before the iterator reaches its end are still visited.
        return builtins.attr("filter")(predicate, s.actions);
      }, py::arg("predicate"))
      .def("to_dict_list", [](const PyAntlrActions &s) {
        // The list is new but its dicts are the ones the actions hold, so editing an element edits
        // the action.
        py::list out;
        for (const auto &a : s.actions) out.append(a.cast<const PyAntlrAction &>().data);
        return out;
      })
      .def_static("from_dict_list", [](const py::list &data_list, const py::object &debug_logs,
                                       const py::object &comment_tokens) {
        py::list actions;
        // Wraps each dict without copying it, so to_dict_list followed by from_dict_list gives new
        // wrappers over the same dicts.
        for (const auto &d : data_list) actions.append(py::cast(PyAntlrAction{require_dict(d, "element")}));
        return make_actions(actions, debug_logs, comment_tokens);
      }, py::arg("data_list"), py::arg("debug_logs") = py::none(), py::arg("comment_tokens") = py::none())
      .def("__eq__", [](const PyAntlrActions &a, const py::object &b) -> py::object {
        if (!py::isinstance<PyAntlrActions>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
        const auto &o = b.cast<const PyAntlrActions &>();
        // List equality calls AntlrAction's __eq__ for each pair, so order counts. Logs and
        // comment tokens must match as well, with None equal only to None among the values the
        // constructor admits.
        return py::bool_(a.actions.equal(o.actions) && a.debug_logs.equal(o.debug_logs) &&
                         a.comment_tokens.equal(o.comment_tokens));
      });
}

void bind_strict_syntax(py::module_ &m) {
  using parser::StrictSyntaxCollector;
  using parser::StrictSyntaxInfringement;
  py::module_ mod = submodule(m, "components.parser.strict_syntax");
  py::class_<StrictSyntaxInfringement>(mod, "StrictSyntaxInfringement")
      .def(py::init([](const std::string &code, const std::string &message, const py::object &location) {
             StrictSyntaxInfringement inf{code, message, {}};
             // None leaves the location empty, so it reads back as an empty list and not as None.
             if (!location.is_none()) {
               if (!py::isinstance<py::list>(location)) throw py::type_error("location must be a list");
               // Stored as engine values; the Python list passed in is not kept, so later changes
               // to that list object don't reach the record.
               inf.location = from_python(location).as_list();
             }
             return inf;
           }),
           py::arg("code"), py::arg("message"), py::arg("location") = py::none())
      .def_readwrite("code", &StrictSyntaxInfringement::code)
      .def_readwrite("message", &StrictSyntaxInfringement::message)
      .def_property_readonly("location", [](const StrictSyntaxInfringement &i) {
        return to_python(shared::Value(i.location));
      })
      .def("to_dict", [](const StrictSyntaxInfringement &i) { return to_python(shared::Value(i.to_dict())); })
      .def("__eq__", [](const StrictSyntaxInfringement &a, const StrictSyntaxInfringement &b) { return a == b; });
  // The shared_ptr holder lets engine code and Python own one collector together, so it lives as
  // long as either still holds it.
  py::class_<StrictSyntaxCollector, std::shared_ptr<StrictSyntaxCollector>>(mod, "StrictSyntaxCollector")
      .def(py::init<>())
      .def("add", &StrictSyntaxCollector::add, py::arg("infringement"))
      .def("has_infringements", &StrictSyntaxCollector::has_infringements)
      .def("to_dict_list", [](const StrictSyntaxCollector &c) { return to_python(c.to_dict_list()); })
      .def("format_error_message", &StrictSyntaxCollector::format_error_message)
      .def_readwrite("infringements", &StrictSyntaxCollector::infringements);
  mod.def("init_strict_syntax_collector", &parser::init_strict_syntax_collector);
  mod.def("get_strict_syntax_collector", &parser::get_strict_syntax_collector);
  mod.def("add_strict_infringement", &parser::add_strict_infringement, py::arg("infringement"));
  mod.def("reset_strict_syntax_collector", &parser::reset_strict_syntax_collector);
  // The lambda fixes the Python signature at one argument and returns None, whatever
  // enforce_strict_syntax itself returns.
  mod.def("enforce_strict_syntax", [](const std::string &query) { parser::enforce_strict_syntax(query); },
          py::arg("query"));
}

void bind_debugger(py::module_ &m) {
  using parser::TarnwickDebuggerSink;
  py::module_ mod = submodule(m, "components.parser.debugger");
  // Bound without a constructor, so Python can't create this class directly, and bound first
  // because the three sinks below name it as their base.
  py::class_<TarnwickDebuggerSink>(mod, "TarnwickDebuggerSink")
      .def("write_log", &TarnwickDebuggerSink::write_log, py::arg("log"))
      .def("get_logs", &TarnwickDebuggerSink::get_logs);
  py::class_<parser::FileDebuggerSink, TarnwickDebuggerSink>(mod, "FileDebuggerSink")
      .def(py::init<const std::string &>(), py::arg("log_file_path"));
  py::class_<parser::VarDebuggerSink, TarnwickDebuggerSink>(mod, "VarDebuggerSink")
      .def(py::init<>())
      .def_readonly("log_var", &parser::VarDebuggerSink::log_var);
  py::class_<parser::NoOpDebuggerSink, TarnwickDebuggerSink>(mod, "NoOpDebuggerSink").def(py::init<>());
  mod.def("get_antlr_debugger", [](const py::object &sink_type) {
    if (!sink_type.is_none() && !py::isinstance<py::str>(sink_type)) throw py::type_error("sink_type must be str or None");
    // None becomes an empty optional, while an empty str is passed on as a value that is present.
    return parser::get_antlr_debugger(sink_type.is_none() ? std::nullopt
                                                          : std::optional<std::string>(sink_type.cast<std::string>()));
  }, py::arg("sink_type"));
}

}  // namespace

TW_PY_BINDING(parser_models, 61) {
  bind_models(m);
  bind_strict_syntax(m);
  bind_debugger(m);
}

}  // namespace tarnwick::py_bindings
