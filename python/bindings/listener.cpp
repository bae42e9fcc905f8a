// Python side of the parse-tree listener and the host-side parse driver:
//   tarnwick._engine.components.parser.antlr.Lorvask: the name tables of the
//     listener module and the ParserLang enumeration
//   tarnwick._engine.components.parser.parser_host: parse_query
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "shared_value.h"
#include "components/parser/antlr/lorvask/name_tables.h"
#include "components/parser/parser_host.h"

namespace tarnwick::py_bindings {

namespace {

// Exposes the parser's name tables as plain functions and wraps the host-side parse for Python. A
// parse call checks both arguments, copies them into C++ values and runs the engine with the
// interpreter lock released. It then holds the lock again to turn each action into a Python model
// object, and returns the records, in the engine's order, paired with the log text.
std::string type_name(const py::handle &obj) { return py::str(obj.get_type().attr("__name__")).cast<std::string>(); }

}  // namespace

TW_PY_BINDING(listener, 70) {
  py::module_ lorvask = submodule(m, "components.parser.antlr.Lorvask");
  lorvask.def("get_canonical_type", &parser::get_canonical_type, py::arg("type_str"));
  lorvask.def("get_operators_that_look_like_functions", &parser::get_operators_that_look_like_functions);
  lorvask.def("get_bind_functions", &parser::get_bind_functions);
  py::list members;
  members.append(py::make_tuple("NATIVE", "native"));
  members.append(py::make_tuple("HOST", "host"));
  // Enum's functional form takes (name, value) pairs, so ParserLang.HOST.value is "host" and
  // ParserLang("native") gives the NATIVE member.
  lorvask.attr("ParserLang") = py::module_::import("enum").attr("Enum")("ParserLang", members);

  py::module_ host = submodule(m, "components.parser.parser_host");
  host.def(
      "parse_query",
      [](const py::object &query, const py::object &debug_mode) {
        if (!py::isinstance<py::str>(query))
          throw py::type_error("query must be str, not " + type_name(query));
        // Truthiness is not enough here: 1 or None raises a TypeError instead of being read as a
        // flag.
        if (!py::isinstance<py::bool_>(debug_mode))
          throw py::type_error("debug_mode must be bool, not " + type_name(debug_mode));
        // Both values must be copied out before the lock is released, since reading a Python
        // object needs it.
        std::string text = query.cast<std::string>();
        bool debug = debug_mode.cast<bool>();
        std::vector<parser::AntlrAction> actions;
        std::string logs;
        {
          // Parsing touches no Python object: other threads run meanwhile.
          py::gil_scoped_release release;
          std::tie(actions, logs) = parser::parse_query(text, debug);
        }
        py::object action_class =
            py::module_::import("tarnwick._engine.components.parser.antlr.models").attr("AntlrAction");
        py::list records;
        // The model's own from_dict builds each record, so callers get instances of the Python
        // class, not raw dicts.
        for (const parser::AntlrAction &a : actions) records.append(action_class.attr("from_dict")(to_python(a.data())));
        return py::make_tuple(records, logs);
      },
      py::arg("query"), py::arg("debug_mode") = false);
}

}  // namespace tarnwick::py_bindings
