// Python bindings of the orchestration helpers offered to the host:
// query-mode detection and the hybrid SQL rewriter
// (tarnwick._engine.shared.query_mode), the format-before-execute settings
// (tarnwick._engine.shared.format_settings) and the comparison log.
#include <pybind11/functional.h>
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/orchestrator/format_settings.h"
#include "components/orchestrator/hybrid_rewriter.h"
#include "components/orchestrator/query_mode.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace {

using orchestrator::FormatBeforeExecSettings;
using orchestrator::HybridSQLRewriter;

// Gives the host Python access to query-mode detection, the hybrid SQL rewriter, the formatting
// settings and the comparison log. Most entry points take untyped Python objects and pass them
// through the strict checks below, so a wrong type raises a TypeError that names the argument
// instead of being coerced by pybind11. The rewriter calls back into Python for its replacement
// texts, and it runs with the interpreter lock held throughout, so its callbacks need no locking
// of their own. The settings are one shared C++ record that Python changes in place.
py::object query_mode_to_python(shared::QueryModeEnum mode) { return to_python(shared::enum_value(mode)); }

// Checks that an object is a str and returns a C++ copy of its text. It serves both for arguments
// and for the results of Python callbacks; the label passed in opens the error message, as in
// "query must be str, not int".
std::string require_str(const py::handle &obj, const char *what) {
  if (!py::isinstance<py::str>(obj))
    throw py::type_error(std::string(what) + " must be str, not " + py::str(obj.get_type().attr("__name__")).cast<std::string>());
  return obj.cast<std::string>();
}

// The rewriter as the host sees it: it keeps the translator of the last
// rewrite (`_translator`) and its island count (`_count`).
struct PyHybridSQLRewriter {
  HybridSQLRewriter rewriter;
  // None until the first rewrite call; holding the object here keeps the callable alive between
  // calls.
  py::object translator = py::none();

  // Wraps a Python callable as the rewriter's C++ callback. The lambda captures the object by
  // value and so owns a reference for as long as the callback exists. A result that is not a str
  // raises a TypeError, which leaves through the rewriter.
  static HybridSQLRewriter::Callback python_callback(const py::object &callback) {
    return [callback](const std::string &content) { return require_str(callback(content), "callback result"); };
  }
};

// Accepts True and False only. Values such as 1, 0 or None raise a TypeError, where an ordinary
// conversion could have used their truth value.
bool strict_bool(const py::handle &v, const char *field) {
  if (!PyBool_Check(v.ptr())) throw py::type_error(std::string(field) + " must be bool");
  return v.cast<bool>();
}

// Python's bool is a subclass of int, so True would pass the integer check alone and become 1; the
// second test turns it away. An integer outside the signed 64-bit range fails in the cast.
int64_t strict_int(const py::handle &v, const char *field) {
  if (!PyLong_Check(v.ptr()) || PyBool_Check(v.ptr())) throw py::type_error(std::string(field) + " must be int");
  return v.cast<int64_t>();
}

// Binds one flag as a property: reads go straight to the getter, writes pass the strict check
// before the setter runs, so a rejected value leaves the record unchanged. The setter lambda keeps
// the name as a bare pointer, so the name must outlive the class; string literals do.
template <class Getter, class Setter>
void bool_field(py::class_<FormatBeforeExecSettings> &cls, const char *name, Getter get, Setter set) {
  cls.def_property(
      name, get, [set, name](FormatBeforeExecSettings &s, const py::object &v) { (s.*set)(strict_bool(v, name)); });
}

}  // namespace

TW_PY_BINDING(orchestrator, 60) {
  py::module_ qm = submodule(m, "shared.query_mode");
  // Python receives the converted value of the mode, not a C++ enum object.
  qm.def("infer_query_mode", [](const py::object &q) {
    return query_mode_to_python(orchestrator::infer_query_mode(require_str(q, "query")));
  }, py::arg("query"));
  qm.def("check_keyword_in_comments", [](const py::object &q, const py::object &k) {
    return orchestrator::check_keyword_in_comments(require_str(q, "query"), require_str(k, "keyword"));
  }, py::arg("query"), py::arg("keyword"));
  qm.def("_remove_all_whitespace", [](const py::object &s) {
    return orchestrator::remove_all_whitespace(require_str(s, "input_string"));
  }, py::arg("input_string"));
  qm.def("_includes_jdbc_references", [](const py::object &q) {
    return orchestrator::includes_jdbc_references(require_str(q, "query"));
  }, py::arg("query"));
  qm.def("_includes_information_schema_references", [](const py::object &q) {
    return orchestrator::includes_information_schema_references(require_str(q, "query"));
  }, py::arg("query"));
  qm.def("_uses_from_clause", [](const py::object &q) {
    return orchestrator::uses_from_clause(require_str(q, "query"));
  }, py::arg("query"));
  qm.def("_uses_tw_catalog", [](const py::object &q) {
    return orchestrator::uses_tw_catalog(require_str(q, "query"));
  }, py::arg("query"));
  qm.def("_parse_metadata_command", [](const py::object &q) {
    // Keys are added in the order the parsed result is iterated, and a Python dict preserves that
    // order.
    py::dict out;
    for (const auto &[k, v] : orchestrator::parse_metadata_command(require_str(q, "query"))) out[py::str(k)] = v;
    return out;
  }, py::arg("query"));

  py::class_<PyHybridSQLRewriter>(qm, "HybridSQLRewriter")
      .def(py::init<>())
      .def("is_hybrid", [](PyHybridSQLRewriter &self, const py::object &q) {
        return self.rewriter.is_hybrid(require_str(q, "query"));
      }, py::arg("query"))
      .def("rewrite", [](PyHybridSQLRewriter &self, const py::object &q, py::object translator) {
        // The query is checked first, so a wrong type leaves the translator of the previous call
        // in place.
        const std::string query = require_str(q, "query");
        // Stored before the rewrite starts, so the new translator stays visible even when the
        // rewrite or the translator itself raises.
        self.translator = translator;
        // The translator is called with the content and its integer index, and must return a str.
        // Unlike this method, the two callback methods below leave the stored translator alone.
        return self.rewriter.rewrite(query, [translator](const std::string &content, int64_t index) {
          return require_str(translator(content, index), "translator result");
        });
      }, py::arg("query"), py::arg("translator"))
      .def("_apply", [](PyHybridSQLRewriter &self, const py::object &q, py::object callback) {
        return self.rewriter.apply(require_str(q, "query"), PyHybridSQLRewriter::python_callback(callback));
      }, py::arg("query"), py::arg("callback"))
      .def("_replace_parenthesised", [](PyHybridSQLRewriter &self, const py::object &q, py::object callback) {
        return self.rewriter.replace_parenthesised(require_str(q, "query"),
                                                   PyHybridSQLRewriter::python_callback(callback));
      }, py::arg("query"), py::arg("callback"))
      .def_property_readonly("_count", [](const PyHybridSQLRewriter &self) { return self.rewriter.count(); })
      .def_property_readonly("_translator", [](const PyHybridSQLRewriter &self) { return self.translator; });

  py::module_ fs = submodule(m, "shared.format_settings");
  py::class_<FormatBeforeExecSettings> settings(fs, "FormatBeforeExecSettings");
  // Parameters are taken as plain objects so that the strict checks see what the caller passed.
  // With typed bool and int parameters, pybind11 would do its own conversion first.
  settings.def(py::init([](const py::object &enabled, const py::object &width, const py::object &escaped,
                           const py::object &logging, const py::object &fix) {
                 return FormatBeforeExecSettings(strict_bool(enabled, "enabled"), strict_int(width, "width"),
                                                 strict_bool(escaped, "escaped"), strict_bool(logging, "logging"),
                                                 strict_bool(fix, "fix"));
               }),
               py::arg("enabled") = false, py::arg("width") = 80, py::arg("escaped") = false,
               py::arg("logging") = false, py::arg("fix") = false);
  bool_field(settings, "enabled", &FormatBeforeExecSettings::enabled, &FormatBeforeExecSettings::set_enabled);
  bool_field(settings, "escaped", &FormatBeforeExecSettings::escaped, &FormatBeforeExecSettings::set_escaped);
  bool_field(settings, "logging", &FormatBeforeExecSettings::logging, &FormatBeforeExecSettings::set_logging);
  bool_field(settings, "fix", &FormatBeforeExecSettings::fix, &FormatBeforeExecSettings::set_fix);
  // Bound by hand because the helper above handles flags only; width needs the integer check, so
  // width = True is refused.
  settings.def_property("width", &FormatBeforeExecSettings::width,
                        [](FormatBeforeExecSettings &s, const py::object &v) { s.set_width(strict_int(v, "width")); });
  settings.def("__eq__", [](const FormatBeforeExecSettings &a, const py::object &b) -> py::object {
    // NotImplemented lets Python try the other operand and then fall back to identity, so
    // comparing with an unrelated object gives False, not an error. The constant is a shared
    // singleton, hence the borrowed reference, which adds a count of its own.
    if (!py::isinstance<FormatBeforeExecSettings>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
    return py::bool_(a == b.cast<const FormatBeforeExecSettings &>());
  });
  // Spells flags the Python way, so the text reads as a constructor call:
  // FormatBeforeExecSettings(enabled=False, width=80, escaped=False, logging=False, fix=False).
  settings.def("__repr__", [](const FormatBeforeExecSettings &s) {
    auto b = [](bool v) { return v ? "True" : "False"; };
    return std::string("FormatBeforeExecSettings(enabled=") + b(s.enabled()) + ", width=" + std::to_string(s.width()) +
           ", escaped=" + b(s.escaped()) + ", logging=" + b(s.logging()) + ", fix=" + b(s.fix()) + ")";
  });
  // The process-wide record the host assigns to; never replaced.
  fs.attr("FORMAT_BEFORE_EXEC") = py::cast(&orchestrator::format_before_exec(), py::return_value_policy::reference);

  py::module_ orch = submodule(m, "components.orchestrator.orchestrator");
  // A Python string made from the C++ constant; assigning to this attribute does not change the
  // directory constant in C++.
  orch.attr("_FORMAT_COMPARE_DIR") = std::string(orchestrator::kFormatCompareDir);
  orch.def("_log_format_compare", [](const py::object &original, const py::object &formatted) {
    orchestrator::log_format_compare(require_str(original, "original"), require_str(formatted, "formatted"));
  }, py::arg("original"), py::arg("formatted"));
}

}  // namespace tarnwick::py_bindings
