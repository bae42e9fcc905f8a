// Python bindings of the printer's core: documents and layout
// (components.translator.format.doc), precedence (.precedence), the
// expression formatter (.jexpr_format) and the operator, range, list and
// cast formatters with the type and value renderers (.helpers).
#include <pybind11/functional.h>
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/translator/format/doc.h"
#include "components/translator/format/helpers.h"
#include "components/translator/format/jexpr_format.h"
#include "components/translator/format/precedence.h"
#include "datamodel/functions/formatter_ref.h"
#include "datamodel_common.h"
#include "shared_value.h"
#include "translator_format_common.h"

namespace tarnwick::py_bindings {

namespace fm = tarnwick::format;
namespace dm = tarnwick::datamodel;

namespace {

// Accepts a list or a tuple, so a generator must be turned into one first. Element order is kept,
// an empty sequence gives an empty vector, and the first element that is not a Doc raises
// TypeError with its type name.
std::vector<fm::Doc> doc_list(const py::handle &items) {
  if (!py::isinstance<py::list>(items) && !py::isinstance<py::tuple>(items))
    throw py::type_error("expected a list of Doc");
  std::vector<fm::Doc> out;
  for (py::handle i : items) {
    if (!py::isinstance<PyDoc>(i))
      throw py::type_error("expected a Doc, not " + std::string(py::str(py::type::of(i).attr("__name__"))));
    out.push_back(i.cast<PyDoc &>().doc);
  }
  return out;
}

// The table is indexed by the enumerator's numeric value, so its order must follow DocKind, and a
// new kind needs its name added at the matching position. Python code compares these strings
// through Doc.kind, which makes them interface.
const char *kind_name(fm::DocKind k) {
  static const char *names[] = {"Text", "Line", "SoftLine", "HardLine", "Concat", "Group", "Indent"};
  return names[static_cast<int>(k)];
}

}  // namespace

// Turns an engine document into its Python object. A constant is recognised by node pointer, not
// by content: a separate node that compares equal to COMMA gets a fresh wrapper, so it is == COMMA
// but not "is" COMMA. Other nodes get a new wrapper on each call, so identity tests mean something
// for the five constants alone.
py::object wrap_doc(const fm::Doc &d) {
  // The shared constants come back as the very same Python objects.
  static py::object *constants = [] {
    // The array is deliberately left on the heap for the life of the process: a static py::object
    // would release its reference during static destruction, when the interpreter may already be
    // gone. The casts need the Doc class to be registered, so the first call to wrap_doc must come
    // after that.
    auto *objs = new py::object[5];
    const fm::Doc *docs[] = {&fm::EMPTY, &fm::SPACE, &fm::COMMA, &fm::LPAREN, &fm::RPAREN};
    for (int i = 0; i < 5; ++i) objs[i] = py::cast(PyDoc{*docs[i]});
    return objs;
  }();
  // This list must keep the same order as the one that filled the cache, because index i links the
  // engine node to its Python object.
  const fm::Doc *docs[] = {&fm::EMPTY, &fm::SPACE, &fm::COMMA, &fm::LPAREN, &fm::RPAREN};
  for (int i = 0; i < 5; ++i)
    if (d.get() == docs[i]->get()) return constants[i];
  return py::cast(PyDoc{d});
}

// None stands for the root context; an object that is neither None nor an ExprContext makes the
// cast throw.
fm::ExprContext ctx_arg(const py::handle &obj) {
  if (obj.is_none()) return fm::CTX_ROOT;
  return obj.cast<fm::ExprContext>();
}

// Wraps a Python callable as the engine's recursion callback. The lambda holds its own reference,
// so the callable lives as long as the returned function, and calling or destroying that function
// requires the GIL. A Python exception raised inside passes out through the engine code.
fm::Recurse recurse_from_python(py::object fn) {
  return [fn](const dm::ExprPtr &expr, const fm::ExprContext &ctx) {
    py::object out = fn(expr, ctx);
    // The document is copied out before the local Python result is released, so the return value
    // does not depend on that wrapper staying alive. A callable that returns something other than
    // a Doc fails at this cast.
    return out.cast<PyDoc &>().doc;
  };
}

TW_PY_BINDING(translator_format, 80) {
  py::module_ doc = submodule(m, "components.translator.format.doc");
  py::class_<PyDoc>(doc, "Doc")
      .def_property_readonly("kind", [](const PyDoc &d) { return kind_name(d.doc->kind()); })
      .def_property_readonly("value",
                             [](const PyDoc &d) -> py::object {
                               // Raising AttributeError for the wrong kind makes hasattr(d,
                               // "value") answer whether d is a text node; parts and contents
                               // behave the same way for their kinds.
                               if (!d.doc->is_text()) throw py::attribute_error("value");
                               return py::str(d.doc->text_value());
                             })
      .def_property_readonly("parts",
                             [](const PyDoc &d) {
                               if (d.doc->kind() != fm::DocKind::Concat) throw py::attribute_error("parts");
                               py::list out;
                               // Children pass through wrap_doc, so a shared constant inside a
                               // concat is still found with "is". The tuple is rebuilt on each
                               // read.
                               for (const fm::Doc &p : d.doc->parts()) out.append(wrap_doc(p));
                               return py::tuple(out);
                             })
      .def_property_readonly("contents",
                             [](const PyDoc &d) {
                               auto k = d.doc->kind();
                               if (k != fm::DocKind::Group && k != fm::DocKind::Indent)
                                 throw py::attribute_error("contents");
                               return wrap_doc(d.doc->contents());
                             })
      .def("__eq__",
           [](const PyDoc &a, const py::object &b) {
             // The isinstance test must come first, since the cast throws for other types.
             // doc_hash has to give equal results for documents that doc_equal accepts, or Doc
             // would misbehave as a dict key or set member.
             return py::isinstance<PyDoc>(b) && fm::doc_equal(a.doc, b.cast<PyDoc &>().doc);
           })
      .def("__hash__", [](const PyDoc &d) { return fm::doc_hash(d.doc); })
      .def("__repr__", [](const PyDoc &d) { return fm::doc_repr(d.doc); });
  // The builders return through wrap_doc, so whenever the engine hands back one of its constant
  // nodes, Python receives the matching constant object and not a copy.
  doc.def(
      "text", [](std::string s) { return wrap_doc(fm::text(std::move(s))); }, py::arg("s"));
  doc.def("line", [] { return wrap_doc(fm::line()); });
  doc.def("softline", [] { return wrap_doc(fm::softline()); });
  doc.def("hardline", [] { return wrap_doc(fm::hardline()); });
  doc.def(
      "group", [](const PyDoc &d) { return wrap_doc(fm::group(d.doc)); }, py::arg("contents"));
  doc.def(
      "indent", [](const PyDoc &d) { return wrap_doc(fm::indent(d.doc)); }, py::arg("contents"));
  // Takes its documents as separate arguments, unlike intersperse and join_with_comma_line, which
  // take one sequence. concat(a, b) works, while concat([a, b]) raises TypeError because the
  // single argument is a list and not a Doc.
  doc.def("concat", [](py::args docs) { return wrap_doc(fm::concat(doc_list(docs))); });
  doc.def(
      "intersperse",
      [](const PyDoc &sep, const py::object &docs) { return wrap_doc(fm::intersperse(sep.doc, doc_list(docs))); },
      py::arg("sep"), py::arg("docs"));
  doc.def(
      "join_with_comma_line", [](const py::object &docs) { return wrap_doc(fm::join_with_comma_line(doc_list(docs))); },
      py::arg("docs"));
  doc.def(
      "pretty_print", [](const PyDoc &d, long width) { return fm::pretty_print(d.doc, width); }, py::arg("doc"),
      py::arg("width") = 80);
  doc.def("_measure_flat", [](const PyDoc &d) -> py::object {
    // An empty result becomes None, which is distinct from a width of 0; callers should test "is
    // None" and not truthiness.
    auto m = fm::measure_flat(d.doc);
    if (!m) return py::none();
    return py::int_(*m);
  });
  // These calls rely on Doc being registered above. The module attributes are the cached objects
  // themselves, so documents returned later can be compared with them by identity.
  doc.attr("EMPTY") = wrap_doc(fm::EMPTY);
  doc.attr("SPACE") = wrap_doc(fm::SPACE);
  doc.attr("COMMA") = wrap_doc(fm::COMMA);
  doc.attr("LPAREN") = wrap_doc(fm::LPAREN);
  doc.attr("RPAREN") = wrap_doc(fm::RPAREN);
  doc.attr("_INDENT_SIZE") = fm::kIndentSize;

  py::module_ prec = submodule(m, "components.translator.format.precedence");
  // py::arithmetic gives the Python enum ordering and integer operations, so precedences can be
  // compared with < from Python.
  py::enum_<fm::Prec> prec_enum(prec, "Prec", py::arithmetic());
  // The loop assumes that the enumerators run without gaps from 0 and that ATOM is the last; one
  // added after ATOM would not appear in Python.
  for (int i = 0; i <= static_cast<int>(fm::Prec::ATOM); ++i)
    prec_enum.value(std::string(fm::prec_name(static_cast<fm::Prec>(i))).c_str(), static_cast<fm::Prec>(i));
  py::enum_<fm::Side> side_enum(prec, "Side", py::arithmetic());
  // The same assumption holds here, with OPERAND as the last side.
  for (int i = 0; i <= static_cast<int>(fm::Side::OPERAND); ++i)
    side_enum.value(std::string(fm::side_name(static_cast<fm::Side>(i))).c_str(), static_cast<fm::Side>(i));
  // The default arguments are converted to Python objects while the constructor is being
  // registered, so Prec and Side must be bound first. The hash is prec * 8 + side: precedence 3
  // with side 2 gives 26. Contexts that differ in either field get different hashes as long as
  // side values stay below 8.
  py::class_<fm::ExprContext>(prec, "ExprContext")
      .def(py::init([](fm::Prec p, fm::Side s) {
             return fm::ExprContext{p, s};
           }),
           py::arg("prec") = fm::Prec::ROOT, py::arg("side") = fm::Side::ROOT)
      .def_readonly("prec", &fm::ExprContext::prec)
      .def_readonly("side", &fm::ExprContext::side)
      .def("__eq__",
           [](const fm::ExprContext &a, const py::object &b) {
             return py::isinstance<fm::ExprContext>(b) && a == b.cast<fm::ExprContext>();
           })
      .def("__hash__", [](const fm::ExprContext &c) { return static_cast<int>(c.prec) * 8 + static_cast<int>(c.side); })
      .def("__repr__", [](const fm::ExprContext &c) {
        // Builds the text by hand in the shape of Python's standard enum repr, with name and
        // number for both fields, as in <Prec.NAME: 3>.
        return "ExprContext(prec=<Prec." + std::string(fm::prec_name(c.prec)) + ": " +
               std::to_string(static_cast<int>(c.prec)) + ">, side=<Side." + std::string(fm::side_name(c.side)) + ": " +
               std::to_string(static_cast<int>(c.side)) + ">)";
      });
  prec.attr("CTX_ROOT") = fm::CTX_ROOT;
  prec.def("needs_parens", &fm::needs_parens, py::arg("child_prec"), py::arg("ctx"));
  // The dict is a copy taken at import; changing it from Python does not alter the table the
  // engine uses.
  py::dict table;
  for (const auto &[name, p] : fm::function_precedence()) table[py::str(name)] = p;
  prec.attr("FUNCTION_PRECEDENCE") = table;

  py::module_ jx = submodule(m, "components.translator.format.jexpr_format");
  // No constructor is bound here, so Python code obtains a formatter from jexpr_format_factory.
  py::class_<fm::JexprFormatter>(jx, "JexprFormatter")
      .def(
          "__call__",
          [](const fm::JexprFormatter &f, const py::object &node, bool top_level, const py::object &ctx) {
            // The node is converted to an engine value before formatting, and a missing ctx means
            // formatting at the root.
            return wrap_doc(f.format_value(from_python(node), top_level, ctx_arg(ctx)));
          },
          py::arg("node"), py::kw_only(), py::arg("top_level") = false, py::arg("ctx") = py::none());
  jx.def(
      "jexpr_format_factory",
      [](const py::object &local_features, const py::object &) {
        // The factory receives a raw pointer, with nullptr for None. keep_alive<0, 1> below ties
        // the features object to the returned formatter; without it, Python could free the
        // features while the formatter is still in use.
        const dm::LocalFeatures *lf = local_features.is_none() ? nullptr : local_features.cast<dm::LocalFeatures *>();
        return fm::jexpr_format_factory(lf);
      },
      py::arg("local_features"), py::arg("features_to_format") = py::none(), py::keep_alive<0, 1>());
  jx.def(
      "_quote_identifier",
      [](const std::string &identifier, const py::object &details) {
        return wrap_doc(fm::quote_identifier(identifier, from_python(details)));
      },
      py::arg("identifier"), py::arg("stylistic_details") = py::none());
  jx.def("_display_function_name", &fm::display_function_name, py::arg("name"));
  jx.def("_get_positions", &fm::get_positions, py::arg("function_name"));
  jx.def("_is_unnamed_feature", &fm::is_unnamed_feature, py::arg("name"));

  py::module_ helpers = submodule(m, "components.translator.format.helpers");
  py::class_<fm::Formatter>(helpers, "Formatter")
      .def_readonly("takes_stylistic_details", &fm::Formatter::takes_stylistic_details)
      .def(
          "__call__",
          [](const fm::Formatter &f, py::object recurse, py::object p, py::object ne, const py::object &local_features,
             const py::object &form, const py::object &chaining, const py::object &details) {
            // Explicit details for a formatter that does not take them raise TypeError, much as a
            // Python function refuses an unknown keyword. _call_formatting_function has no such
            // check, so the same details are accepted there.
            if (!details.is_none() && !f.takes_stylistic_details)
              throw py::type_error(f.name + " does not take stylistic_details");
            const dm::LocalFeatures *lf =
                local_features.is_none() ? nullptr : local_features.cast<dm::LocalFeatures *>();
            // The two callables are wrapped as C++ functions that hold their own references. Their
            // results are converted on each call, so a wrong return type surfaces while the
            // formatter runs and not when the arguments are read.
            fm::P pp = [p](const std::string &name) { return p(name).cast<dm::ExprPtr>(); };
            fm::Ne nn = [ne](const dm::ExprPtr &e) { return ne(e).cast<bool>(); };
            fm::Doc out = fm::call_formatting_function(
                f, recurse_from_python(recurse), pp, nn, lf,
                opt_enum_arg<shared::StylisticFormEnum>(form, "StylisticFormEnum"),
                opt_enum_arg<shared::ChainingOperatorEnum>(chaining, "ChainingOperatorEnum"), from_python(details));
            return wrap_doc(out);
          },
          py::arg("recurse"), py::arg("p"), py::arg("ne"), py::arg("local_features") = py::none(),
          py::arg("stylistic_form") = py::none(), py::arg("chaining_operator") = py::none(), py::kw_only(),
          py::arg("stylistic_details") = py::none());
  // The uniform call: the details reach only a formatter that takes them.
  jx.def(
      "_call_formatting_function",
      [](const fm::Formatter &f, py::object recurse, py::object p, py::object ne, const py::object &local_features,
         const py::object &form, const py::object &chaining, const py::object &details) {
        // The pointer is borrowed from the Python argument, which stays alive for the duration of
        // this call.
        const dm::LocalFeatures *lf = local_features.is_none() ? nullptr : local_features.cast<dm::LocalFeatures *>();
        fm::P pp = [p](const std::string &name) { return p(name).cast<dm::ExprPtr>(); };
        fm::Ne nn = [ne](const dm::ExprPtr &e) { return ne(e).cast<bool>(); };
        // None for the details becomes an empty map here, whereas calling the Formatter object
        // passes on the converted None. The arguments of this function have no defaults, so a
        // caller must supply all eight.
        return wrap_doc(fm::call_formatting_function(
            f, recurse_from_python(recurse), pp, nn, lf, opt_enum_arg<shared::StylisticFormEnum>(form, "StylisticFormEnum"),
            opt_enum_arg<shared::ChainingOperatorEnum>(chaining, "ChainingOperatorEnum"),
            details.is_none() ? shared::Value::map() : from_python(details)));
      },
      py::arg("fn"), py::arg("recurse"), py::arg("p"), py::arg("ne"), py::arg("local_features"),
      py::arg("stylistic_form"), py::arg("chaining_operator"), py::arg("stylistic_details"));
  // Whatever follows py::kw_only must be named: binary_op("+", has_digits=True) is accepted,
  // binary_op("+", True) raises TypeError. The builders below follow the same rule.
  helpers.def("binary_op", &fm::binary_op, py::arg("symbol"), py::kw_only(), py::arg("has_digits") = false,
              py::arg("prec") = fm::kOperatorDefaultPrec);
  helpers.def("binary_op_named", &fm::binary_op_named, py::arg("symbol"), py::arg("left"), py::arg("right"),
              py::kw_only(), py::arg("prec") = fm::kOperatorDefaultPrec);
  // The operand names default to expr1 and expr2 and may be given by position, unlike
  // binary_op_named, where both are required.
  helpers.def("binary_keyword", &fm::binary_keyword, py::arg("keyword"), py::arg("left") = "expr1",
              py::arg("right") = "expr2", py::kw_only(), py::arg("prec") = fm::kOperatorDefaultPrec);
  helpers.def("unary_prefix", &fm::unary_prefix, py::arg("keyword"), py::arg("param") = "expr1", py::kw_only(),
              py::arg("prec") = fm::kOperatorDefaultPrec);
  // The default operand name is expr, not the expr1 used by unary_prefix.
  helpers.def("postfix_keyword", &fm::postfix_keyword, py::arg("keyword"), py::arg("param") = "expr", py::kw_only(),
              py::arg("prec") = fm::kOperatorDefaultPrec);
  helpers.def("postfix_keyword_typed", &fm::postfix_keyword_typed, py::arg("keyword"), py::kw_only(),
              py::arg("prec") = fm::kOperatorDefaultPrec);
  // This builder and in_list_like default to the predicate precedence, while the operator builders
  // above use kOperatorDefaultPrec.
  helpers.def("between_like", &fm::between_like, py::arg("keyword") = "BETWEEN", py::kw_only(),
              py::arg("prec") = fm::kPredicateDefaultPrec);
  helpers.def("in_list_like", &fm::in_list_like, py::arg("keyword") = "IN", py::kw_only(),
              py::arg("prec") = fm::kPredicateDefaultPrec);
  helpers.def("cast_like", &fm::cast_like, py::arg("name"));
  // A declaration's formatter reference: a name and its bound arguments
  // (keyword arguments as one trailing dict).
  helpers.def(
      "_formatter_ref",
      [](const std::string &name, py::args args) {
        // Positional arguments are converted in call order, so the trailing dict of keywords must
        // come last: _formatter_ref("binary_op", "+", {"has_digits": True}) binds two values, "+"
        // and then the dict. With no extra arguments the bound list is empty.
        shared::ValueList bound;
        for (py::handle a : args) bound.push_back(from_python(a));
        return to_python(dm::formatter_ref(name, std::move(bound)));
      },
      py::arg("name"));
  helpers.def(
      "_build_type_doc", [](const dm::TypePtr &t) { return wrap_doc(fm::build_type_doc(t)); }, py::arg("type_obj"));
  helpers.def(
      "_render_bare_type", [](const dm::ExprPtr &e) { return wrap_doc(fm::render_bare_type(e)); }, py::arg("expr"));
  helpers.def(
      "_render_bare_value", [](const dm::ExprPtr &e) { return wrap_doc(fm::render_bare_value(e)); }, py::arg("expr"));
  helpers.def(
      "_render_source_footer",
      [](const dm::ExprPtr &type, const dm::ExprPtr &content, py::object recurse) {
        // The callable is not tested on entry; one that does not return a Doc fails when the
        // engine first calls it, and one that is not called goes unnoticed.
        return wrap_doc(fm::render_source_footer(type, content, recurse_from_python(recurse)));
      },
      py::arg("source_type"), py::arg("source_content"), py::arg("recurse"));
}

}  // namespace tarnwick::py_bindings
