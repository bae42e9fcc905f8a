// Python bindings of the parse front end's text helpers
// (tarnwick._engine.components.parser.utils), the non-strict directive test
// (...parser.strict_syntax) and the comment-token helpers of the parse
// bridge (...parser.selvane).
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/parser/comment_tokens.h"
#include "components/parser/strict_syntax.h"
#include "components/parser/utils.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace {

// Gives the bare class name for error texts, without its module: "int" for 3, "NoneType" for None.
std::string type_name(const py::handle &obj) { return py::str(obj.get_type().attr("__name__")).cast<std::string>(); }

// Refuses bytes, which pybind11's std::string conversion would let through, and names the argument
// in the error. The helpers taking plain text go through it before any engine code runs.
std::string require_str(const py::handle &obj, const char *what) {
  if (!py::isinstance<py::str>(obj)) throw py::type_error(std::string(what) + " must be str, not " + type_name(obj));
  return obj.cast<std::string>();
}

}  // namespace

TW_PY_BINDING(parser, 60) {
  py::module_ utils = submodule(m, "components.parser.utils");
  utils.def("clean_query", [](const py::object &q) { return parser::clean_query(require_str(q, "query")); },
            py::arg("query"));
  utils.def("find_matching_paren", [](const py::object &s, int64_t open_pos) {
    return parser::find_matching_paren(require_str(s, "s"), open_pos);
  }, py::arg("s"), py::arg("open_pos"));
  // No str check here: any value that from_python can convert reaches remove_quotes_value, which
  // decides what to do with other types. xml_encode below takes its input the same way.
  utils.def("remove_quotes", [](const py::object &s) { return parser::remove_quotes_value(from_python(s)); },
            py::arg("input_string"));
  utils.def("strip_sql_comments", [](const py::object &s) {
    return parser::strip_sql_comments(require_str(s, "sql_query"));
  }, py::arg("sql_query"));
  utils.def("remove_enclosing_parentheses", [](const py::object &s) {
    return parser::remove_enclosing_parentheses(require_str(s, "s"));
  }, py::arg("s"));
  utils.def("remove_unnecessary_parentheses", [](const py::object &s) {
    return parser::remove_unnecessary_parentheses(require_str(s, "s"));
  }, py::arg("s"));
  utils.def("xml_encode", [](const py::object &input) {
    return to_python(parser::xml_encode_value(from_python(input)));
  }, py::arg("input_string"));

  // parser_models.cpp adds the collector records under this same module name, so names bound in
  // either place share one namespace and must stay distinct.
  py::module_ strict = submodule(m, "components.parser.strict_syntax");
  strict.def("is_non_strict_mode", [](const py::object &q) { return parser::is_non_strict_mode(require_str(q, "query")); },
             py::arg("query"));

  py::module_ selvane = submodule(m, "components.parser.selvane");
  py::tuple keywords(parser::kDirectiveKeywords.size());
  // The tuple is filled before it is published as an attribute, because CPython refuses to set
  // items of a tuple that has a second owner.
  for (size_t i = 0; i < parser::kDirectiveKeywords.size(); ++i)
    keywords[i] = py::str(std::string(parser::kDirectiveKeywords[i]));
  selvane.attr("_DIRECTIVE_KEYWORDS") = keywords;
  selvane.def("_is_directive_comment", [](const py::object &t) {
    return parser::is_directive_comment(require_str(t, "comment_text"));
  }, py::arg("comment_text"));
  // Walks any iterable once and keeps its order. If the second of three tokens yields no record,
  // the result holds two dicts, for the first and the third.
  selvane.def("_extract_comment_tokens", [](const py::iterable &hidden_tokens) {
    py::list out;
    for (const auto &token : hidden_tokens) {
      // Goes through Python's str(), so a text attribute that isn't a str is converted instead of
      // refused.
      const std::string text = py::str(token.attr("text")).cast<std::string>();
      // The zeros only fill the position arguments: type and text alone are taken from this
      // record, and the position comes from the token below.
      const shared::Value comment = parser::comment_record(text, 0, 0);
      if (comment.is_null()) continue;
      // Line and column are read only for a token that yields a record, unchanged.
      py::dict record;
      record["type"] = comment.as_map().at("type").as_string();
      record["text"] = comment.as_map().at("text").as_string();
      // Passed on as the Python object the token holds, with no conversion to a C++ integer.
      record["line"] = token.attr("line");
      record["column"] = token.attr("column");
      out.append(record);
    }
    return out;
  }, py::arg("hidden_tokens"));
}

}  // namespace tarnwick::py_bindings
