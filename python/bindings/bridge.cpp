// Python side of the parse bridge, tarnwick._engine.components.parser.selvane:
//   parse_actions (Success / Failure), parse_query, build_actions,
//   build_tree, TreeNode, TerminalNode, ErrorNode, Token,
//   ParseTreeWalkerNative, and the error-record helpers; and
//   ...components.parser.utils_native.ast_node_to_dict.
// Tree nodes are engine objects; accessor and label names reach them through
// the reflection class's __getattr__ (an accessor gives a callable without
// arguments, a label its node, any other name None).
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/parser/selvane/error_records.h"
#include "components/parser/selvane/node_dict.h"
#include "components/parser/selvane/parse_entry.h"
#include "components/parser/selvane/tree_node.h"
#include "components/parser/selvane/walker.h"
#include "native/ast/records.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace {

namespace sv = parser::selvane;
using shared::Value;

// Success half of the result pair that parse_actions returns. It holds a reference to a Python
// object, not a copy, so unwrap hands back the very object stored, and copying or destroying the
// struct needs the GIL.
struct PySuccess {
  py::object value;
};
// Failure half of the pair. Python code can build one around any object, but unwrap passes it to
// raise_python, so it is meant to hold an exception instance.
struct PyFailure {
  py::object error;
};

// Raises an existing exception instance with its own type, so the attributes it carries reach the
// Python handler unchanged. The error indicator must be set first, because error_already_set picks
// up the pending error when it is constructed.
[[noreturn]] void raise_python(const py::object &exception) {
  PyErr_SetObject(py::type::handle_of(exception).ptr(), exception.ptr());
  throw py::error_already_set();
}

// Builds the host's AntlrActions from the native one by way of its list of dicts. Absent debug
// logs become None, which keeps them distinct from logs that are an empty string. This touches
// Python objects throughout, so the caller must hold the GIL.
py::object python_actions(const parser::AntlrActions &actions) {
  py::object cls = py::module_::import("tarnwick._engine.components.parser.antlr.models").attr("AntlrActions");
  py::object logs = actions.debug_logs ? py::object(py::str(*actions.debug_logs)) : py::object(py::none());
  return cls.attr("from_dict_list")(to_python(actions.to_dict_list()), logs, to_python(actions.comment_tokens));
}

// Forwards the walk's calls to a Python listener object: the three
// every-node members are required, the class hooks optional (a missing or
// falsy member is skipped).
class PyWalkListener : public parser::WalkListener {
 public:
  // The adapter keeps its own reference, so the listener stays alive for as long as the adapter
  // does.
  explicit PyWalkListener(py::object listener) : listener_(std::move(listener)) {}
  void enterEveryRule(const Value &ctx) override { listener_.attr("enterEveryRule")(to_python(ctx)); }
  void exitEveryRule(const Value &ctx) override { listener_.attr("exitEveryRule")(to_python(ctx)); }
  void visitTerminal(const Value &node) override { listener_.attr("visitTerminal")(to_python(node)); }
  // The hook name is the prefix followed by cls: for a cls of "Foo" the listener is asked for
  // enterFoo here and exitFoo in exit_rule.
  void enter_rule(std::string_view cls, const Value &ctx) override { hook("enter", cls, ctx); }
  void exit_rule(std::string_view cls, const Value &ctx) override { hook("exit", cls, ctx); }

 private:
  // The lookup is repeated for each call, so a listener that gains or replaces a hook during the
  // walk is honoured from the next node on. An exception raised inside the hook is not caught here
  // and ends the walk.
  void hook(const char *prefix, std::string_view cls, const Value &ctx) {
    // cls is a string_view without a guaranteed terminator, so it is copied into a std::string
    // before c_str() is taken. The temporary lives until the end of this statement, which is long
    // enough for the lookup.
    py::object member = py::getattr(listener_, (prefix + std::string(cls)).c_str(), py::none());
    if (py::bool_(member)) member(to_python(ctx));
  }
  py::object listener_;
};

sv::TreeNode &tree_node(const py::object &self) { return *self.cast<std::shared_ptr<sv::TreeNode>>(); }

// Registers the node classes, the tree builder and the walker. The node classes name
// shared::HostObject as their base, and pybind11 refuses an unregistered base, so HostObject has
// to be bound before this runs.
void bind_tree(py::module_ &mod) {
  // A mutable value type compared by its contents. Because __eq__ is defined without __hash__,
  // pybind11 makes Token unhashable, so it cannot be a dict key or a set member.
  py::class_<sv::Token>(mod, "Token")
      .def(py::init<int64_t, int64_t>(), py::arg("line"), py::arg("column"))
      .def_readwrite("line", &sv::Token::line)
      .def_readwrite("column", &sv::Token::column)
      .def("__eq__", [](const sv::Token &a, const sv::Token &b) { return a == b; })
      .def("__repr__", [](const sv::Token &t) {
        return "Token(line=" + std::to_string(t.line) + ", column=" + std::to_string(t.column) + ")";
      });

  // No constructor is bound, so Python code receives TreeNode objects from the engine, for
  // instance from build_tree. The shared_ptr holder lets Python and the engine own a node jointly.
  py::class_<sv::TreeNode, shared::HostObject, std::shared_ptr<sv::TreeNode>>(mod, "TreeNode")
      .def_property_readonly("hash", [](const sv::TreeNode &n) { return n.hash(); })
      .def_property_readonly("text", [](const sv::TreeNode &n) { return n.text(); })
      .def_property_readonly("class_name", [](const sv::TreeNode &n) { return n.record().class_name; })
      .def_property_readonly("path", [](const sv::TreeNode &n) { return n.path(); })
      .def_property_readonly("start", &sv::TreeNode::start)
      .def_property_readonly("stop", &sv::TreeNode::stop)
      .def_property_readonly("parentCtx", [](const sv::TreeNode &n) { return to_python(n.parentCtx()); })
      .def_property_readonly("children", [](const sv::TreeNode &n) { return to_python(Value(n.children())); })
      .def_property_readonly("method_values", [](const sv::TreeNode &n) { return to_python(n.method_value_map()); })
      .def_property_readonly("attribute_values",
                             [](const sv::TreeNode &n) { return to_python(n.attribute_value_map()); })
      .def("getText", &sv::TreeNode::getText)
      .def("getRuleIndex", &sv::TreeNode::getRuleIndex)
      .def("getInputStream", &sv::TreeNode::getInputStream)
      .def("getChildCount", &sv::TreeNode::getChildCount)
      .def("getChild", [](const sv::TreeNode &n, int64_t i) { return to_python(n.getChild(i)); }, py::arg("i"))
      .def("hasattr", [](const sv::TreeNode &n, const std::string &e) { return n.hasattr(e); }, py::arg("attr_expr"))
      .def("safe_get",
           [](const sv::TreeNode &n, py::args exprs, py::kwargs kwargs) {
             std::vector<std::string> names;
             for (py::handle e : exprs) {
               // The check is needed because the std::string cast alone would also accept bytes.
               // It also makes a wrong type a TypeError that names the problem.
               if (!py::isinstance<py::str>(e)) throw py::type_error("attribute expressions must be str");
               names.push_back(e.cast<std::string>());
             }
             // The fallback can only be given by keyword, since each positional argument is taken
             // as an expression. Without it, a default-constructed Value is used.
             Value fallback = kwargs.contains("default") ? from_python(kwargs["default"]) : Value();
             return to_python(n.safe_get(names, fallback));
           })
      .def("_resolve_node_reference",
           [](const sv::TreeNode &n, const py::object &ref) -> py::object {
             // A reference that is not a str resolves to None instead of raising, as does a str
             // whose resolved form is neither List nor Node.
             if (!py::isinstance<py::str>(ref)) return py::none();
             sv::ResolvedReference r = n.resolve_node_reference(ref.cast<std::string>());
             // The form decides the result's shape, not the number of nodes: a List holding one
             // node still goes back as a list.
             if (r.form == sv::ResolvedReference::Form::List) return to_python(Value(r.nodes));
             // front() relies on the Node form carrying at least one node.
             if (r.form == sv::ResolvedReference::Form::Node) return to_python(r.nodes.front());
             return py::none();
           },
           py::arg("hash_or_hashes"));

  py::class_<sv::TerminalNode, shared::HostObject, std::shared_ptr<sv::TerminalNode>>(mod, "TerminalNode")
      .def(py::init([](const py::sequence &data, std::optional<sv::Token> symbol) {
             // The first two items of the sequence, both strings, form the node's data. A shorter
             // sequence raises IndexError from the item access, and later items are not read. A
             // symbol of None arrives as an empty optional.
             return std::make_shared<sv::TerminalNode>(
                 std::make_pair(data[0].cast<std::string>(), data[1].cast<std::string>()), symbol);
           }),
           py::arg("native_node_data"), py::arg("symbol") = py::none())
      .def_property_readonly("symbol", &sv::TerminalNode::symbol)
      .def_property_readonly("text", &sv::TerminalNode::text)
      .def_property_readonly("class_name", [](const sv::TerminalNode &n) { return n.class_name(); })
      .def_property_readonly("parentCtx", [](const sv::TerminalNode &n) { return to_python(n.parentCtx()); })
      .def_property_readonly("children", [](const sv::TerminalNode &) { return py::list(); })
      .def("getText", [](const sv::TerminalNode &n) { return n.text(); })
      .def("getChildCount", &sv::TerminalNode::getChildCount)
      .def("getChild", [](const sv::TerminalNode &, int64_t) { return py::none(); }, py::arg("i"));

  // Built from the same two items as TerminalNode but without a symbol. As a leaf it answers
  // children with a new empty list and getChild with None for any index, so generic tree code can
  // treat it like other nodes.
  py::class_<sv::ErrorNode, shared::HostObject, std::shared_ptr<sv::ErrorNode>>(
      mod, "ErrorNode", "Represents an ANTLR ErrorNode produced during error recovery.")
      .def(py::init([](const py::sequence &data) {
             return std::make_shared<sv::ErrorNode>(
                 std::make_pair(data[0].cast<std::string>(), data[1].cast<std::string>()));
           }),
           py::arg("native_node_data"))
      .def_property_readonly("text", &sv::ErrorNode::text)
      .def_property_readonly("class_name", [](const sv::ErrorNode &n) { return n.class_name(); })
      .def_property_readonly("parentCtx", [](const sv::ErrorNode &n) { return to_python(n.parentCtx()); })
      .def_property_readonly("children", [](const sv::ErrorNode &) { return py::list(); })
      .def("getText", [](const sv::ErrorNode &n) { return n.text(); })
      .def("getChildCount", &sv::ErrorNode::getChildCount)
      .def("getChild", [](const sv::ErrorNode &, int64_t) { return py::none(); }, py::arg("i"));

  // pybind11 fills the vector with copies of the list's nodes, so the move consumes those copies
  // and the caller's ASTNode objects stay usable.
  mod.def("build_tree", [](std::vector<native::ASTNode> nodes) { return to_python(sv::build_tree(std::move(nodes))); },
          py::arg("native_nodes"));

  py::class_<sv::ParseTreeWalkerNative>(mod, "ParseTreeWalkerNative")
      .def(py::init<>())
      .def("walk",
           [](const sv::ParseTreeWalkerNative &w, const py::object &listener, const py::object &root) {
             // The adapter lives on the stack for this one walk. The GIL stays held throughout,
             // because the walk calls back into the Python listener.
             PyWalkListener forward(listener);
             w.walk(forward, from_python(root));
           },
           py::arg("listener"), py::arg("root"));
}

void bind_entry(py::module_ &mod) {
  // Success and Failure offer the same methods, so callers can use either without checking its
  // type. Here value_or ignores its default, and failure() raises ValueError.
  py::class_<PySuccess>(mod, "Success")
      .def(py::init([](py::object v) { return PySuccess{std::move(v)}; }), py::arg("inner_value"))
      .def("unwrap", [](const PySuccess &s) { return s.value; })
      .def("value_or", [](const PySuccess &s, const py::object &) { return s.value; }, py::arg("default_value"))
      .def("failure", [](const PySuccess &) -> py::object { throw py::value_error("Success holds no failure"); })
      .def("is_success", [](const PySuccess &) { return true; })
      .def("__repr__", [](const PySuccess &s) { return "<Success: " + py::repr(s.value).cast<std::string>() + ">"; });
  py::class_<PyFailure>(mod, "Failure")
      .def(py::init([](py::object e) { return PyFailure{std::move(e)}; }), py::arg("inner_value"))
      .def("unwrap", [](const PyFailure &f) -> py::object { raise_python(f.error); })
      .def("value_or", [](const PyFailure &, const py::object &d) { return d; }, py::arg("default_value"))
      .def("failure", [](const PyFailure &f) { return f.error; })
      .def("is_success", [](const PyFailure &) { return false; })
      .def("__repr__", [](const PyFailure &f) { return "<Failure: " + py::repr(f.error).cast<std::string>() + ">"; });

  // An error result of the parse comes back as a Failure holding the converted exception, and is
  // raised only when the caller unwraps it.
  mod.def(
      "parse_actions",
      [](const std::string &query, const py::object &opts) -> py::object {
        // Any object with a debug attribute will do, and the attribute counts by Python truth. It
        // is read now because opts must not be touched once the GIL is released.
        parser::ParserOpts o{py::bool_(opts.attr("debug")).cast<bool>()};
        // The immediately called lambda limits the GIL release to the native parse. The lock is
        // held again before the result is turned into Python objects, and the parse itself uses
        // only the C++ copy of the query.
        sv::ParseActionsResult r = [&] {
          py::gil_scoped_release release;
          return sv::parse_actions(query, o);
        }();
        if (r.ok()) return py::cast(PySuccess{python_actions(r.value())});
        return py::cast(PyFailure{python_exception(r.error())});
      },
      py::arg("query"), py::arg("opts"));
  mod.def(
      "parse_query",
      [](const std::string &query, bool debug_mode) {
        // The GIL is released for the parse alone, as in parse_actions, but the result comes back
        // as a plain tuple of actions, debug logs and comment tokens, with no Success or Failure
        // around it.
        sv::ParsedQuery p = [&] {
          py::gil_scoped_release release;
          return sv::parse_query(query, debug_mode);
        }();
        return py::make_tuple(to_python(p.actions), p.debug_logs, to_python(p.comment_tokens));
      },
      py::arg("query"), py::arg("debug_mode") = false);
  mod.def(
      "build_actions",
      [](const py::object &debug_mode, const py::object &tree) {
        // The tree comes from Python and is converted first; the GIL is kept for the whole call.
        // debug_mode follows Python truth, so 1 or a non-empty string turns it on.
        auto [actions, logs] = sv::build_actions(py::bool_(debug_mode).cast<bool>(), from_python(tree));
        return py::make_tuple(to_python(actions), logs);
      },
      py::arg("debug_mode"), py::arg("tree"));
  mod.def("_parse_error_to_dict", [](const native::ParseError &e) { return to_python(sv::parse_error_to_dict(e)); },
          py::arg("error"));
  mod.def("_hidden_token_to_dict", [](const native::HiddenToken &t) { return to_python(sv::hidden_token_to_dict(t)); },
          py::arg("token"));
  mod.def("_parse_error_to_location",
          [](const native::ParseError &e) { return to_python(sv::parse_error_to_location(e)); }, py::arg("error"));
}

}  // namespace

// HostObject must be bound by an entry with an order below 75, since bind_tree derives classes
// from it.
TW_PY_BINDING(bridge, 75) {
  py::module_ mod = submodule(m, "components.parser.selvane");
  bind_tree(mod);
  bind_entry(mod);
  py::module_ utils_native = submodule(m, "components.parser.utils_native");
  utils_native.def("ast_node_to_dict", [](const native::ASTNode &n) { return to_python(sv::ast_node_to_dict(n)); },
                   py::arg("node"));
  // Comes last, so an exception from a binding above leaves the load unlogged.
  sv::log_module_load();
}

}  // namespace tarnwick::py_bindings
