// Python bindings of the metaprogramming pre-processor:
//   tarnwick._engine.components.meta.meta: replace_metaprogramming_instructions,
//     query_has_metaprogramming, query_contains_echo, and for tests the
//     scanners blank_sql_comments, find_matching_parentheses,
//     extract_const_blocks, extract_at_tokens, extract_bind_keyset_tokens,
//     _parse_bind_keyset_args, replace_asterisk_pattern,
//     _substitute_placeholders and the request entry's FORMAT test
//     (_starts_with_format).
// Texts cross as str; every position is a code-point index.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/meta/asterisk.h"
#include "components/meta/keysets.h"
#include "components/meta/meta.h"
#include "components/meta/scanners.h"
#include "components/orchestrator/request_entry.h"
#include "shared/enum_base.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace {

using meta::decode_text;
using meta::encode_text;

// Maps an optional language argument to the C++ enum. None becomes DUCKDB, which is what gives the
// bindings with a None default a usable language. Anything else is converted and then cast, and an
// empty cast result raises a Python TypeError that quotes the repr of the original object, so the
// caller sees exactly what was passed.
shared::LanguageEnum language_arg(const py::handle &language) {
  if (language.is_none()) return shared::LanguageEnum::DUCKDB;
  std::optional<shared::LanguageEnum> lang = shared::enum_cast<shared::LanguageEnum>(from_python(language));
  if (!lang) throw py::type_error("language must be a LanguageEnum member, not " + py::repr(language).cast<std::string>());
  return *lang;
}

// Encodes each decoded text back to str, keeping order and duplicates. An empty vector gives an
// empty list, not None.
py::list text_list(const std::vector<meta::Text> &items) {
  py::list out;
  for (const auto &t : items) out.append(encode_text(t));
  return out;
}

}  // namespace

TW_PY_BINDING(components_meta, 91) {
  py::module_ mod = submodule(m, "components.meta.meta");
  mod.def(
      "replace_metaprogramming_instructions",
      [](const std::string &query, py::object language) {
        // The query goes in as it came, without decode_text: the result carries no positions, so
        // nothing here has to be counted in code points.
        auto [text, consts] = meta::replace_metaprogramming_instructions(query, language_arg(language));
        // The text converts to str by itself, but the constants are the engine's own values and
        // need to_python before they can sit in the tuple.
        return py::make_tuple(text, to_python(consts));
      },
      py::arg("original_query"), py::arg("language") = py::none());
  mod.def("query_has_metaprogramming", [](const std::string &q) { return meta::query_has_metaprogramming(q); },
          py::arg("query"));
  mod.def("query_contains_echo", [](const std::string &q) { return meta::query_contains_echo(q); }, py::arg("query"));

  mod.def("_starts_with_format", [](const std::string &q) { return orchestrator::starts_with_format(q); },
          py::arg("query"));
  // Decode, scan, encode is the pattern of the scanner bindings below. pybind11 hands a str over
  // as UTF-8 bytes, so scanning the raw string would count bytes: in "é@x" the "@" is at index 1
  // for Python but at byte 2.
  mod.def("blank_sql_comments", [](const std::string &t) { return encode_text(meta::blank_sql_comments(decode_text(t))); },
          py::arg("text"));
  // Both the start position and the result refer to the decoded text, so an index taken from the
  // Python str can be passed in without conversion.
  mod.def("find_matching_parentheses",
          [](const std::string &t, int64_t start) { return meta::find_matching_parentheses(decode_text(t), start); },
          py::arg("text"), py::arg("start_pos"));
  mod.def(
      "extract_const_blocks",
      [](const std::string &t) {
        py::list out;
        for (const auto &b : meta::extract_const_blocks(decode_text(t)))
          out.append(py::make_tuple(b.start_pos, b.end_pos, encode_text(b.content)));
        return out;
      },
      py::arg("text"));
  mod.def(
      "extract_at_tokens",
      [](const std::string &t) {
        py::list out;
        // The start and end positions index the decoded text and so fit slices of the caller's
        // str. The mode is passed on as it stands, while the content needs encoding first.
        for (const auto &k : meta::extract_at_tokens(decode_text(t)))
          out.append(py::make_tuple(k.start_pos, k.end_pos, encode_text(k.content), k.mode));
        return out;
      },
      py::arg("text"));
  mod.def(
      "extract_bind_keyset_tokens",
      [](const std::string &t) {
        py::list out;
        // The extra arguments become a nested list inside the tuple, so a token without any still
        // has five elements, the last being an empty list.
        for (const auto &k : meta::extract_bind_keyset_tokens(decode_text(t)))
          out.append(py::make_tuple(k.start_pos, k.end_pos, encode_text(k.keyset_name), encode_text(k.entity_name),
                                    text_list(k.extra_args)));
        return out;
      },
      py::arg("text"));
  mod.def("_parse_bind_keyset_args",
          [](const std::string &content) { return text_list(meta::parse_bind_keyset_args(decode_text(content))); },
          py::arg("content"));
  // The Python callable arrives wrapped in a std::function through pybind11/functional.h. It
  // receives and must return str, not decoded text; a return value that cannot be converted to a
  // string raises from inside the replacement.
  mod.def(
      "replace_asterisk_pattern",
      [](const std::string &t, const std::function<std::string(const std::string &)> &transform_func) {
        return encode_text(meta::replace_asterisk_pattern(decode_text(t), transform_func));
      },
      py::arg("text"), py::arg("transform_func"));
  mod.def(
      "_substitute_placeholders",
      [](const std::string &query, py::list evaluated_args, const std::string &keyset_name,
         const std::string &entity_name, py::object language) {
        shared::ValueList args;
        // Arguments are appended in list order, so an argument's index in the C++ list is its
        // index in the Python list. The py::list parameter type already refuses a tuple.
        for (py::handle a : evaluated_args) args.push_back(from_python(a));
        return meta::substitute_placeholders(query, args, keyset_name, entity_name, language_arg(language));
      },
      py::arg("query"), py::arg("evaluated_args"), py::arg("keyset_name"), py::arg("entity_name"),
      py::arg("language") = py::none());
}

}  // namespace tarnwick::py_bindings
