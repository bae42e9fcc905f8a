// tarnwick._engine.shared.context_vars / user_context_vars / bravik_local /
// bravik: the per-request context as the host sees it. Context variables
// are objects with get(), set(value) -> token and reset(token); the registry
// scopes are context managers; the identity type is the engine's Bravik.
// The state itself is the engine's thread-local request state, so Python
// and C++ always see the same values.
#include <pybind11/eval.h>
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <thread>

#include "binding_registry.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/debug_dump.h"
#include "shared/rewrite_summary.h"
#include "shared/enums.h"
#include "shared/output_data.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace {

using shared::Value;

// One context variable: a name and the accessors of its thread-local slot.
struct ContextVar {
  std::string name;
  // Returns the current value of the calling thread as a Python object, so the GIL must be held.
  std::function<py::object()> get;
  // Writes the calling thread's slot; both `set` and `reset` of the Python class go through it.
  std::function<void(py::handle)> set;
};

// What `set` hands back so that `reset` can undo it: the variable, its earlier value, and the
// thread whose slot was written.
struct Token {
  // Not owned, and compared by address in `reset`. This relies on the ContextVar objects staying
  // where they are for as long as tokens exist.
  const ContextVar *var;
  // An owned reference, which keeps the earlier value alive until the token is dropped.
  py::object old_value;
  // The slots are thread-local, so the value saved on one thread has no meaning for the slot of
  // another.
  std::thread::id thread;
  bool used = false;
};

Value value_var_get(Value (*getter)()) { return getter(); }

// Builds a variable for a slot that holds an engine Value, converting on the way out and on the
// way in. The lambdas capture plain function pointers, so nothing they hold can expire. Slots that
// need other handling give their own accessors in bind_variables.
ContextVar value_var(std::string name, Value (*getter)(), void (*setter)(Value)) {
  return {std::move(name), [getter] { return to_python(value_var_get(getter)); },
          [setter](py::handle v) { setter(from_python(v)); }};
}

// None means that no stack exists, which differs from an empty list. The list is a copy: later
// pushes and pops do not change it, and so a token can keep it as the old value.
py::object stack_to_python(const shared::ReferenceStack &stack) {
  if (!stack) return py::none();
  py::list out;
  for (const auto &name : *stack) out.append(name);
  return out;
}

// A scope that sets a variable on entry and restores the previous value on
// exit, however the block ends.
class Scope {
 public:
  // Stores the value and the accessors without touching the variable; the change happens in
  // enter(). A scope that is created but not entered therefore has no effect.
  Scope(Value value, Value (*getter)(), void (*setter)(Value)) : value_(std::move(value)), get_(getter), set_(setter) {}
  // The previous value must be read before the new one is written. There is room for one previous
  // value, so nested blocks each need a Scope object of their own. With A current, a scope for B
  // sets B here and exit() puts A back.
  void enter() {
    previous_ = get_();
    set_(value_);
    entered_ = true;
  }
  // Takes the three exception arguments of the context manager protocol as a pack and ignores
  // them, since the restore is the same with or without an error.
  bool exit(py::args) {
    // Without a matching enter(), previous_ holds no saved value, so nothing is written. Clearing
    // the flag afterwards makes a second exit do nothing.
    if (entered_) set_(previous_);
    entered_ = false;
    return false;  // errors of the block propagate unchanged
  }

 private:
  // previous_ is meaningful only while entered_ is true.
  Value value_, previous_;
  Value (*get_)();
  void (*set_)(Value);
  bool entered_ = false;
};

// Python source run in the dispatcher module's namespace. `_exports` takes the names in `__all__`,
// or the names without a leading underscore where that is not defined. The managed module is
// loaded second, so a name that both export ends up as the managed one; if its import fails, the
// local names stay. The local module is imported by its full name, so it must be filled before
// this runs.
constexpr const char *kDispatcherSource = R"PY(
import importlib as _importlib


def _exports(module):
    names = getattr(module, "__all__", None)
    if names is None:
        names = [n for n in vars(module) if not n.startswith("_")]
    return {n: getattr(module, n) for n in names}


def _load(namespace, import_module=_importlib.import_module):
    """Re-exports the local identity module, then the managed one where it exists."""
    namespace.update(_exports(import_module("tarnwick._engine.shared.bravik_local")))
    try:
        managed = import_module("tarnwick._engine.shared.bravik_managed")
    except ImportError:
        return
    namespace.update(_exports(managed))


_load(globals())
)PY";

// Gives Python the set and reset protocol of contextvars on top of the accessors. If a variable
// holds 1, `set(2)` returns a token with old_value 1, and `reset(token)` makes it 1 again and
// spends the token.
void bind_context_var_class(py::module_ &mod) {
  py::class_<Token>(mod, "Token")
      .def_property_readonly("var", [](const Token &t) { return t.var->name; })
      .def_property_readonly("old_value", [](const Token &t) { return t.old_value; });
  py::class_<ContextVar>(mod, "ContextVar")
      .def_readonly("name", &ContextVar::name)
      .def("get", [](const ContextVar &v) { return v.get(); })
      .def("set",
           [](const ContextVar &v, py::handle value) {
             // Reads the old value before the write below; in the other order the token would hold
             // the new value. `used` keeps its default of false.
             Token token{&v, v.get(), std::this_thread::get_id()};
             v.set(value);
             return token;
           })
      .def("reset",
           [](const ContextVar &v, Token &token) {
             // The three checks run before anything is written, so a rejected token leaves the
             // variable as it was. Each raises ValueError.
             if (token.used) throw py::value_error("Token has already been used once");
             // Compares addresses, not names: the token must come from this very ContextVar
             // object.
             if (token.var != &v) throw py::value_error("Token was created by a different ContextVar");
             if (token.thread != std::this_thread::get_id())
               throw py::value_error("Token was created in a different Context");
             // Goes through the setter, so the old Python value is converted back into engine
             // state.
             v.set(token.old_value);
             // Set after the restore, so a token whose restore threw is not spent. The argument is
             // a reference, so the mark lands on the token object Python holds.
             token.used = true;
           })
      .def("__repr__", [](const ContextVar &v) { return "<ContextVar name='" + v.name + "'>"; });
}

// Creates the variables and publishes them on the two modules. The vector is filled once and not
// resized, which keeps the element addresses valid for the tokens and for the non-owning Python
// wrappers. The setter of cv_call_stack is empty: `set` still returns a token, but neither it nor
// `reset` changes the call stack.
void bind_variables(py::module_ &user_mod, py::module_ &mod) {
  // Kept for the life of the process: tokens refer to them.
  static auto *vars = new std::vector<ContextVar>{
      value_var("cv_user_context", &shared::get_user_context, &shared::set_user_context),
      {"cv_call_stack", [] { return to_python(shared::get_call_stack()); }, [](py::handle) {}},
      {"cv_output_data_stack", [] { return stack_to_python(shared::get_output_data_stack()); },
       [](py::handle v) {
         // Replaces the whole stack: pop everything, then push the new names.
         while (shared::get_output_data_stack() && !shared::get_output_data_stack()->empty())
           shared::pop_output_data_stack();
         // Pushes in list order, so for ["a", "b"] the name "b" is pushed last. None pushes
         // nothing and leaves the stack drained by the loop above.
         if (!v.is_none())
           for (py::handle name : v) shared::set_output_data_stack(name.cast<std::string>());
       }},
      value_var("cv_local_function_registry", []() -> Value { return shared::get_local_function_registry(); },
                &shared::set_local_function_registry),
      {"cv_output_data",
       [] {
         // A request without an output record reads as None, not as an empty dict.
         auto record = shared::get_output_record();
         return record ? to_python(Value(record)) : py::object(py::none());
       },
       [](py::handle v) {
         // A map value becomes the record; any other value, None included, clears it. This is the
         // counterpart of the getter, which gives None for no record, so a token can restore that
         // state.
         Value value = from_python(v);
         shared::set_output_record(value.is_map() ? value.map_ptr() : nullptr);
       }},
      {"cv_debug_mode", [] { return py::object(py::bool_(shared::get_debug_mode())); },
       [](py::handle v) { shared::set_debug_mode(PyObject_IsTrue(v.ptr()) == 1); }},
      value_var("cv_registry_sql_session", &shared::get_registry_sql_session,
                &shared::detail::set_registry_sql_session),
      value_var("cv_registry_store", &shared::get_registry_store, &shared::detail::set_registry_store),
  };
  // Index 0 must stay cv_user_context, since this line picks it by position and the loop below
  // starts at 1. The reference policy keeps Python from deleting an element of the vector.
  user_mod.attr("cv_user_context") = py::cast(&(*vars)[0], py::return_value_policy::reference);
  // Both modules share one Python object, so a token from either name works with the other.
  mod.attr("cv_user_context") = user_mod.attr("cv_user_context");
  for (size_t i = 1; i < vars->size(); ++i)
    mod.attr((*vars)[i].name.c_str()) = py::cast(&(*vars)[i], py::return_value_policy::reference);
}

void bind_functions(py::module_ &mod) {
  // `__enter__` returns nothing, so `with ... as x` binds None. Code inside the block reads the
  // value through the getters.
  py::class_<Scope>(mod, "_Scope")
      .def("__enter__", [](Scope &s) { s.enter(); })
      .def("__exit__", &Scope::exit);
  // The store is converted when the scope is created, while the variable changes on entry. The
  // previous store is read on entry too, so it is the one current at the `with` statement.
  mod.def("registry_store_scope", [](py::handle store) {
    return Scope(from_python(store), &shared::get_registry_store, &shared::detail::set_registry_store);
  }, py::arg("store"), "Sets the registry store for the block and restores the previous one after it.");
  mod.def("registry_sql_session_scope", [](py::handle session) {
    return Scope(from_python(session), &shared::get_registry_sql_session, &shared::detail::set_registry_sql_session);
  }, py::arg("session"), "Sets the registry database session for the block and restores the previous one after it.");

  mod.def("get_registry_store", [] { return to_python(shared::get_registry_store()); });
  mod.def("get_registry_sql_session", [] { return to_python(shared::get_registry_sql_session()); });
  mod.def("get_user_context", [] { return to_python(shared::get_user_context()); });
  mod.def("get_current_identity_from_context", [] { return to_python(shared::get_user_context()); });
  mod.def("get_current_identity_required", [] { return to_python(shared::get_current_identity_required()); });
  mod.def("set_user_context", [](py::handle identity) { shared::set_user_context(from_python(identity)); },
          py::arg("identity"));

  mod.def("set_output_data_stack", [](const std::string &name) { shared::set_output_data_stack(name); },
          py::arg("namespace"));
  mod.def("pop_output_data_stack", &shared::pop_output_data_stack);
  mod.def("get_output_data_stack", [] { return stack_to_python(shared::get_output_data_stack()); });
  // An optional string is taken and passed on as a view of it. The parameter lives until the call
  // returns, which keeps the view valid; None becomes an empty optional.
  mod.def("get_current_reference", [](std::optional<std::string> ref) {
    return shared::get_current_reference(ref ? std::optional<std::string_view>(*ref) : std::nullopt);
  }, py::arg("reference_to_append") = py::none());

  mod.def("set_local_features_base", [](py::handle base) { shared::set_local_features_base(from_python(base)); },
          py::arg("local_features_base"));
  mod.def("get_local_features_base", [] { return to_python(shared::get_local_features_base()); });
  mod.def("reset_context_vars", &shared::reset_context_vars,
          "Returns all request state of this thread to its start values (registry scopes are kept).");

  // Name and mode arrive as bare handles so that the checks here decide the error raised, instead
  // of pybind11's overload failure. The default mode is looked up while this function is being
  // bound, so the AddOutputMode class must already be registered by then.
  mod.def("add_output_data", [](py::handle name, py::handle value, py::handle mode) {
    if (!py::isinstance<py::str>(name)) throw shared::TypeError("output_name must be str");
    py::handle cls = python_enum_class("AddOutputMode");
    if (!py::isinstance(mode, cls)) throw shared::TypeError("mode must be a member of AddOutputMode");
    // The Python member is mapped to the C++ one by its name, which both sides share.
    shared::add_output_data(name.cast<std::string>(), from_python(value),
                            shared::enum_lookup<shared::AddOutputMode>(mode.attr("name").cast<std::string>()));
  }, py::arg("output_name"), py::arg("output_value"),
          py::arg("mode") = python_enum_class("AddOutputMode")[py::str("CREATE")]);
  mod.def("add_output_warning", [](py::handle warning) { shared::add_output_warning(from_python(warning)); },
          py::arg("warning"));
  mod.def("get_output_data", [] { return to_python(shared::get_output_data()); },
          "The output record of the request, converted to Python objects.");
  mod.def("get_computations_tokens", &shared::get_computations_tokens);
}

// Reaches the data model's local feature set by its module path, as the
// host does; installed only when no C++ support was installed first.
py::object import_attr(const char *module, const char *name) {
  // The import happens at each call, so the module need not exist when the hooks are installed.
  // After the first load Python serves it from its module cache.
  return py::module_::import(module).attr(name);
}

// Sets up hooks that reach the Python data model from engine code. Each takes the GIL itself,
// because the engine may call it from a section that has released it. If hooks are already
// present, the function returns at once and leaves the factory alone as well.
void install_python_local_features_hooks() {
  if (shared::local_features_hooks_installed()) return;
  constexpr const char *kModel = "tarnwick._engine.datamodel.expr_and_features.classes";
  shared::LocalFeaturesHooks h;
  h.is_local_features = [kModel](const Value &v) {
    py::gil_scoped_acquire gil;
    try {
      // Any Python error in the conversion, the import or the lookup ends in the handler below and
      // counts as "no".
      return py::isinstance(to_python(v), import_attr(kModel, "LocalFeatures"));
    } catch (py::error_already_set &) {
      return false;  // no data model loaded: nothing is a snapshot
    }
  };
  // Unlike the check above, this one catches nothing: an error from the Python function propagates
  // to the engine's caller.
  h.to_readable = [kModel](const Value &v) {
    py::gil_scoped_acquire gil;
    return from_python(import_attr(kModel, "local_features_to_readable_format")(to_python(v)));
  };
  h.compare = [kModel](const Value &prev, const Value &cur) {
    py::gil_scoped_acquire gil;
    return from_python(import_attr(kModel, "compare_local_features_readable")(to_python(prev), to_python(cur)));
  };
  h.function_positions = [](std::string_view name) {
    py::gil_scoped_acquire gil;
    return from_python(
        import_attr("tarnwick._engine.components.registry.functions", "get_function_positions")(std::string(name)));
  };
  shared::set_local_features_hooks(std::move(h));
  // Tested separately from the hooks, so a factory that was installed earlier is kept.
  if (!shared::local_features_factory_installed()) {
    shared::set_local_features_factory([kModel] {
      py::gil_scoped_acquire gil;
      try {
        return from_python(import_attr(kModel, "LocalFeatures")());
      } catch (py::error_already_set &e) {
        // A module that is not there is the one accepted failure. An error raised by the
        // constructor, or a missing attribute, goes on to the caller.
        if (!e.matches(PyExc_ModuleNotFoundError)) throw;
        return Value();  // no data model in this package
      }
    });
  }
}

// The parser's strict-syntax collector, reached by its module path when the
// parser has not installed a C++ reset of its own. A parser module that is
// not there (not built into this package) has no collector to reset.
void install_python_strict_syntax_reset() {
  if (shared::strict_syntax_reset_installed()) return;
  // The lambda only runs when the engine resets the collector, so installing it does not import
  // the parser.
  shared::set_strict_syntax_reset([] {
    py::gil_scoped_acquire gil;
    constexpr const char *kModule = "tarnwick._engine.components.parser.strict_syntax";
    py::object module;
    try {
      module = py::module_::import(kModule);
    } catch (py::error_already_set &e) {
      if (!e.matches(PyExc_ModuleNotFoundError)) throw;
      return;
    }
    // Outside the try block, so an error from the reset function itself is not taken for an absent
    // module.
    module.attr("reset_strict_syntax_collector")();
  });
}

// Converts the steps and returns the list by value, because the converted Value ends with this
// function.
shared::ValueList steps_arg(py::handle steps) {
  Value v = from_python(steps);
  if (!v.is_list()) throw shared::TypeError("steps must be a list");
  return v.as_list();
}

void bind_debug_dump(py::module_ &mod) {
  mod.def("write_output_to_files_if_local", &shared::write_output_to_files_if_local, py::arg("debug_mode") = false,
          "Writes the request's output record under /code/logs/ when ENV is 'local' and debug_mode is on.");
  mod.def("_is_local_features_output", [](const std::string &n) { return shared::is_local_features_output(n); },
          py::arg("output_name"));
  // The index mapping is converted into engine values, while the outputs are wrapped as opaque
  // holders. The result is a pair of the steps and the last number, which is None when no number
  // was given.
  mod.def("_process_local_features_for_summary", [](py::dict outputs, py::dict index_mapping, const std::string &ns) {
    // Values are kept as the host's own objects so that the data model receives them unchanged.
    shared::ValueMap entries;
    for (auto [k, v] : outputs) {
      if (!py::isinstance<py::str>(k)) throw shared::TypeError("output names must be str");
      // The holder owns a reference to the Python object, so the entry stays valid independently
      // of the dict.
      entries.set(k.cast<std::string>(), Value(std::make_shared<PyObjectHolder>(py::reinterpret_borrow<py::object>(v))));
    }
    // Kept in a named variable because the call below reads the map out of it.
    Value mapping = from_python(index_mapping);
    shared::SummarySteps s = shared::process_local_features_for_summary(entries, mapping.as_map(), ns);
    return py::make_tuple(to_python(Value(s.steps)),
                          s.last_number ? py::object(py::int_(*s.last_number)) : py::object(py::none()));
  }, py::arg("outputs"), py::arg("index_mapping"), py::arg("namespace"));
  mod.def("_generate_rewrite_summary_txt", [](py::list steps) {
    return shared::generate_rewrite_summary_txt(steps_arg(steps));
  }, py::arg("steps"));
  mod.def("_generate_rewrite_summary_json", [](py::list steps) {
    return to_python(shared::generate_rewrite_summary_json(steps_arg(steps)));
  }, py::arg("steps"));
  mod.def("_format_expr_for_txt", [](py::handle expr, int indent) {
    return shared::format_expr_for_txt(from_python(expr), indent);
  }, py::arg("expr_readable"), py::arg("indent") = 0);
  mod.def("_format_feature_for_txt", [](const std::string &name, py::dict info, const std::string &prefix) {
    return shared::format_feature_for_txt(name, from_python(info), prefix);
  }, py::arg("feature_name"), py::arg("feature_info"), py::arg("prefix") = "");
  mod.def("_get_param_order_for_function", [](const std::string &name, std::vector<std::string> params) {
    return shared::get_param_order_for_function(name, params);
  }, py::arg("function_name"), py::arg("param_names"));
}

}  // namespace

// The order of the calls matters. The local identity module is completed before the dispatcher
// source imports it, and the ContextVar class is registered before bind_variables casts objects of
// that type.
TW_PY_BINDING(shared_context, 12) {
  py::module_ local = submodule(m, "shared.bravik_local");
  py::class_<shared::Bravik, shared::HostObject, std::shared_ptr<shared::Bravik>>(local, "Bravik")
      .def(py::init<std::string, std::string, bool>(), py::arg("id"), py::arg("project_id"),
           py::arg("allow_persistence") = true)
      .def_static("local", &shared::Bravik::local, "The identity of a local single user.")
      .def_property_readonly("id", &shared::Bravik::id)
      .def_property_readonly("project_id", &shared::Bravik::project_id)
      .def("allow_persistence", &shared::Bravik::allow_persistence)
      .def("to_json", [](const shared::Bravik &b) { return to_python(b.to_json()); })
      .def("__repr__", &shared::Bravik::repr);
  // Read by `_exports` in the dispatcher source; it limits the names passed on to this one.
  local.attr("__all__") = py::make_tuple("Bravik");

  py::module_ dispatcher = submodule(m, "shared.bravik");
  // Runs with the module's own dict as globals, so the names loaded by the source become
  // attributes of that module.
  py::exec(kDispatcherSource, dispatcher.attr("__dict__"));

  py::module_ user_mod = submodule(m, "shared.user_context_vars");
  py::module_ mod = submodule(m, "shared.context_vars");
  bind_context_var_class(mod);
  bind_variables(user_mod, mod);
  bind_functions(mod);
  bind_debug_dump(mod);
  install_python_local_features_hooks();
  install_python_strict_syntax_reset();
  // Taken from the dispatcher rather than the local module, so that a managed Bravik, where there
  // is one, is also what the context modules show.
  user_mod.attr("Bravik") = dispatcher.attr("Bravik");
  mod.attr("Bravik") = dispatcher.attr("Bravik");

  // The host-side entry points, also offered at the root of the extension.
  for (const char *name : {"registry_store_scope", "registry_sql_session_scope", "reset_context_vars",
                           "set_user_context", "get_user_context"})
    m.attr(name) = mod.attr(name);
  // Attribute copies of the same objects, so a variable set through the root is the one the
  // submodules see.
  m.attr("cv_user_context") = user_mod.attr("cv_user_context");
  m.attr("cv_debug_mode") = mod.attr("cv_debug_mode");
}

}  // namespace tarnwick::py_bindings
