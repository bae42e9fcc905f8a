// Python bindings of the statement printer (components.translator.format
// .format_query: format_corvex and the comment records) and of the
// strict-syntax fixes (.strict_fix).
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/translator/format/format_query.h"
#include "components/translator/format/strict_fix.h"
#include "datamodel_common.h"
#include "shared_value.h"
#include "translator_format_common.h"

namespace tarnwick::py_bindings {

namespace fm = tarnwick::format;
namespace dm = tarnwick::datamodel;

namespace {

// None becomes nullopt, so "not given" stays distinct from [], which gives a vector with no names.
// Tuples and other iterables are refused, since the check asks for a real list. The text in what
// is the argument's Python name and opens both error messages.
fm::NameList name_list(const py::handle &obj, const char *what) {
  if (obj.is_none()) return std::nullopt;
  if (!py::isinstance<py::list>(obj)) throw py::type_error(std::string(what) + " must be a list or None");
  std::vector<std::string> out;
  for (py::handle i : obj) {
    // Tested before the cast because pybind11's std::string cast also takes bytes; without this
    // line a bytes item would pass as a name.
    if (!py::isinstance<py::str>(i)) throw py::type_error(std::string(what) + " must hold strings");
    out.push_back(i.cast<std::string>());
  }
  return out;
}

// For arguments whose items are richer than strings. None gives a default Value, a list is
// converted whole by from_python, and its items are not checked here.
shared::Value list_value(const py::handle &obj, const char *what) {
  if (obj.is_none()) return shared::Value();
  if (!py::isinstance<py::list>(obj)) throw py::type_error(std::string(what) + " must be a list or None");
  return from_python(obj);
}

// A plain pybind11 cast to bool would turn None into false and ask other objects for their truth
// value. The check lets just True and False through, so 0, 1 and None raise a TypeError that names
// the argument.
bool flag(const py::handle &obj, const char *what) {
  if (!py::isinstance<py::bool_>(obj)) throw py::type_error(std::string(what) + " must be a bool");
  return obj.cast<bool>();
}

py::list names_to_python(const std::vector<std::string> &names) {
  py::list out;
  for (const auto &n : names) out.append(n);
  return out;
}

}  // namespace

TW_PY_BINDING(translator_format_query, 81) {
  py::module_ fq = submodule(m, "components.translator.format.format_query");
  py::class_<fm::FeatureComments>(fq, "FeatureComments")
      .def(py::init<>())
      .def_readwrite("leading", &fm::FeatureComments::leading)
      .def_readwrite("trailing", &fm::FeatureComments::trailing)
      .def("__repr__", [](const fm::FeatureComments &c) {
        // Each member is converted to Python first and then printed with str, so the text shows
        // Python's own notation for the values.
        return "FeatureComments(leading=" + std::string(py::str(py::cast(c.leading))) +
               ", trailing=" + std::string(py::str(py::cast(c.trailing))) + ")";
      });
  py::class_<fm::CommentAssociation>(fq, "CommentAssociation")
      .def(py::init<>())
      .def_readwrite("pre_query", &fm::CommentAssociation::pre_query)
      .def_property_readonly("feature_comments", [](const fm::CommentAssociation &a) {
        // Builds a new dict at each read, with copies of the records as values. Adding a key or
        // editing a record in it leaves the association as it was, and there is no setter.
        py::dict out;
        for (const auto &[name, fc] : a.feature_comments.entries()) out[py::str(name)] = fc;
        return out;
      });
  // One list object serves as _BIND_FUNCTIONS in both submodules, so a host that changes it
  // through one sees the change in the other.
  py::list binds;
  for (const char *b : fm::kBindFunctions) binds.append(b);
  fq.attr("_BIND_FUNCTIONS") = binds;

  // The options arrive as plain objects, so a wrong type is reported by the helpers above with the
  // argument's name and not by pybind11's signature mismatch. The first two arguments are typed
  // and do get pybind11's own error. Everything after local_features must be passed by keyword.
  fq.def(
      "format_corvex",
      [](const dm::QueryAttributes &qa, const dm::LocalFeatures &lf, const py::object &const_features,
         const py::object &with_features, const py::object &select_features, const py::object &for_features,
         const py::object &features_to_format, const py::object &select_feature_names, const py::object &is_create,
         const py::object &width, const py::object &has_trace, const py::object &has_for_cross,
         const py::object &comment_tokens, const py::object &from_tables, const py::object &from_aliases,
         const py::object &use_namespaces) {
        // Options are converted one after another and the printer runs last, so the first bad
        // argument in this order is the one reported and no printing has begun by then.
        fm::FormatCorvexOptions o;
        o.const_features = name_list(const_features, "const_features");
        o.with_features = name_list(with_features, "with_features");
        o.select_features = name_list(select_features, "select_features");
        o.for_features = name_list(for_features, "for_features");
        o.features_to_format = name_list(features_to_format, "features_to_format");
        o.select_feature_names = name_list(select_feature_names, "select_feature_names");
        o.is_create = flag(is_create, "is_create");
        // Python's bool is a subclass of int, so width=True would pass the first test alone and be
        // read as a width of 1.
        if (!py::isinstance<py::int_>(width) || py::isinstance<py::bool_>(width))
          throw py::type_error("width must be an int");
        // An int that does not fit a C++ long makes the cast raise; it is not cut down.
        o.width = width.cast<long>();
        o.has_trace = flag(has_trace, "has_trace");
        o.has_for_cross = flag(has_for_cross, "has_for_cross");
        o.comment_tokens = list_value(comment_tokens, "comment_tokens");
        o.from_tables = name_list(from_tables, "from_tables");
        // None leaves the option at its default. In a list, a None item becomes nullopt and keeps
        // its place: ["a", None, "b"] gives three entries with the middle one empty, so positions
        // still match the host's list.
        if (!from_aliases.is_none()) {
          if (!py::isinstance<py::list>(from_aliases)) throw py::type_error("from_aliases must be a list or None");
          std::vector<std::optional<std::string>> aliases;
          for (py::handle a : from_aliases)
            aliases.push_back(a.is_none() ? std::nullopt : std::optional(a.cast<std::string>()));
          o.from_aliases = aliases;
        }
        o.use_namespaces = list_value(use_namespaces, "use_namespaces");
        return fm::format_corvex(qa, lf, o);
      },
      py::arg("query_attributes"), py::arg("local_features"), py::kw_only(), py::arg("const_features") = py::none(),
      py::arg("with_features") = py::none(), py::arg("select_features") = py::none(),
      py::arg("for_features") = py::none(), py::arg("features_to_format") = py::none(),
      py::arg("select_feature_names") = py::none(), py::arg("is_create") = false, py::arg("width") = 80,
      py::arg("has_trace") = false, py::arg("has_for_cross") = false, py::arg("comment_tokens") = py::none(),
      py::arg("from_tables") = py::none(), py::arg("from_aliases") = py::none(),
      py::arg("use_namespaces") = py::none());
  fq.def(
      "_associate_comments_with_features",
      [](const py::object &tokens, const py::object &ordered, const dm::LocalFeatures &lf) {
        // None for ordered_features is treated like an empty list, because the engine function
        // takes a plain vector and has no "not given" case.
        return fm::associate_comments_with_features(
            list_value(tokens, "comment_tokens"),
            name_list(ordered, "ordered_features").value_or(std::vector<std::string>{}), lf);
      },
      py::arg("comment_tokens"), py::arg("ordered_features"), py::arg("local_features"));
  // The third argument is accepted and ignored, so callers may pass local_features or leave it out
  // with the same result. The two name lists use pybind11's own conversion, which also takes
  // tuples, unlike name_list.
  fq.def(
      "_compute_ref_only",
      [](const std::vector<std::string> &w, const std::vector<std::string> &f, const py::object &) {
        return fm::compute_ref_only(w, f);
      },
      py::arg("with_features"), py::arg("for_features"), py::arg("local_features") = py::none());
  fq.def(
      "_query_clause_order",
      [](const py::object &clause) {
        return fm::query_clause_order(opt_enum_arg<shared::QueryClauseEnum>(clause, "QueryClauseEnum"));
      },
      py::arg("clause"));
  fq.def("_expr_to_str", &fm::expr_to_str, py::arg("expr"));
  fq.def("_is_unnamed_feature", &fm::is_unnamed_feature, py::arg("name"));

  py::module_ sf = submodule(m, "components.translator.format.strict_fix");
  sf.attr("_BIND_FUNCTIONS") = binds;
  // Takes the features by non-const reference, so the fixes land in the host's own object; Python
  // gets None back.
  sf.def(
      "apply_strict_fixes", [](dm::LocalFeatures &lf) { fm::apply_strict_fixes(lf); }, py::arg("local_features"));
  sf.def(
      "fix_bind_positions",
      [](const py::list &const_features, const py::list &with_features, const py::list &select_features,
         const py::list &for_features, const dm::LocalFeatures &lf) {
        // The parameters are typed py::list, so None never reaches name_list here and its optional
        // is always filled; that is what makes the four dereferences valid. With a looser
        // parameter type they would need a test first.
        auto [c, w, s, f] = fm::fix_bind_positions(
            *name_list(const_features, "const_features"), *name_list(with_features, "with_features"),
            *name_list(select_features, "select_features"), *name_list(for_features, "for_features"), lf);
        // The CONST and SELECT lists come back as the very lists given.
        return py::make_tuple(const_features, names_to_python(w), select_features, names_to_python(f));
      },
      py::arg("const_features"), py::arg("with_features"), py::arg("select_features"), py::arg("for_features"),
      py::arg("local_features"));
  sf.def("_get_decl_order", &fm::get_decl_order, py::arg("fname"), py::arg("local_features"));
}

}  // namespace tarnwick::py_bindings
