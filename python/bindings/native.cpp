// tarnwick._engine.quisk: the native parser's records and its parse entry.
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "native/ast/ast_builder.h"

namespace tarnwick::py_bindings {

using native::ASTBuilder;
using native::ASTNode;
using native::HiddenToken;
using native::ParseError;
using native::ParseResult;

// Publishes the native parser to Python: first the record types that describe a parse, then the
// builder that runs one. The records are plain data holders that Python can create empty, read and
// assign field by field. For a parse, pybind11 converts the arguments while the interpreter lock
// is held, the call guard releases the lock just for the C++ call, and the result is converted
// once the lock is back.
TW_PY_BINDING(native, 60) {
  py::module_ q = submodule(m, "quisk");
  // Both macros expand when this source is compiled, so the stamp tells when this source was last
  // built, not when the whole engine was linked.
  q.attr("__compiled__") = __DATE__ " " __TIME__;

  // Fields of a standard container type pass through pybind11/stl.h, which builds a new Python
  // object on each read. Appending to such a list in Python therefore changes only the copy; to
  // alter the record, assign the whole container back. The same holds for the record types below.
  py::class_<ASTNode>(q, "ASTNode")
      .def(py::init<>())
      .def_readwrite("hash", &ASTNode::hash)
      .def_readwrite("class_name", &ASTNode::class_name)
      .def_readwrite("path", &ASTNode::path)
      .def_readwrite("value", &ASTNode::value)
      .def_readwrite("method_values", &ASTNode::method_values)
      .def_readwrite("attribute_values", &ASTNode::attribute_values)
      .def_readwrite("method_is_vector", &ASTNode::method_is_vector)
      .def_readwrite("method_is_terminal", &ASTNode::method_is_terminal)
      .def_readwrite("attribute_is_vector", &ASTNode::attribute_is_vector)
      .def_readwrite("attribute_is_terminal", &ASTNode::attribute_is_terminal)
      .def_readwrite("parent", &ASTNode::parent)
      .def_readwrite("children_order", &ASTNode::children_order)
      .def_readwrite("start_line", &ASTNode::start_line)
      .def_readwrite("start_column", &ASTNode::start_column)
      .def_readwrite("stop_line", &ASTNode::stop_line)
      .def_readwrite("stop_column", &ASTNode::stop_column)
      .def_readwrite("rule_index", &ASTNode::rule_index)
      .def_readwrite("child_count", &ASTNode::child_count)
      .def_readwrite("input_stream", &ASTNode::input_stream);

  // A type must be registered before a value of it can cross into Python, so a record type left
  // out here would raise a TypeError at run time, when a value is converted, not at build time.
  py::class_<ParseError>(q, "ParseError")
      .def(py::init<>())
      .def_readwrite("code", &ParseError::code)
      .def_readwrite("message", &ParseError::message)
      .def_readwrite("line", &ParseError::line)
      .def_readwrite("column", &ParseError::column)
      .def_readwrite("start_index", &ParseError::start_index)
      .def_readwrite("stop_index", &ParseError::stop_index)
      .def_readwrite("offending_symbol", &ParseError::offending_symbol)
      .def_readwrite("expected_tokens", &ParseError::expected_tokens)
      .def_readwrite("rule_stack", &ParseError::rule_stack);

  py::class_<HiddenToken>(q, "HiddenToken")
      .def(py::init<>())
      .def_readwrite("type", &HiddenToken::type)
      .def_readwrite("text", &HiddenToken::text)
      .def_readwrite("line", &HiddenToken::line)
      .def_readwrite("column", &HiddenToken::column)
      .def_readwrite("start_index", &HiddenToken::start_index)
      .def_readwrite("stop_index", &HiddenToken::stop_index)
      .def_readwrite("channel", &HiddenToken::channel);

  // Python can also build this record by hand, since the default constructor is exposed and each
  // bound field is writable. An assigned value must convert to the field's C++ type, otherwise the
  // assignment raises a TypeError.
  py::class_<ParseResult>(q, "ParseResult")
      .def(py::init<>())
      .def_readwrite("nodes", &ParseResult::nodes)
      .def_readwrite("warnings", &ParseResult::warnings)
      .def_readwrite("errors", &ParseResult::errors)
      .def_readwrite("hidden_tokens", &ParseResult::hidden_tokens)
      .def_readwrite("trace_output", &ParseResult::trace_output);

  // The parse itself touches no Python object, so other threads may run
  // meanwhile; parses are serialised by the builder's own process-wide lock.
  py::class_<ASTBuilder>(q, "ASTBuilder")
      .def(py::init<>())
      .def("parse", &ASTBuilder::parse, py::arg("input"), py::arg("rule") = "singleStatement",
           py::arg("trace") = false, py::arg("error_recovery") = true,
           py::call_guard<py::gil_scoped_release>(),
           "Parse input string using specified grammar rule, optionally with tracing and error "
           "recovery");
}

}  // namespace tarnwick::py_bindings
