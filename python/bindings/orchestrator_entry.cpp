// tarnwick._engine.components.orchestrator (and its module `orchestrator`):
// the request entry for the host. `query_tw_helper` runs one request with
// the interpreter lock released (host hooks and host identity objects take
// it back around each call); the response comes back as plain dicts in
// entry order, engine objects wrapped and shared. `safe_query_tw_helper` is
// `query_tw_helper` wrapped by `with_query_error_handling`, which keeps the
// wrapped function's name and description.
#include <pybind11/eval.h>
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/orchestrator/dispatcher.h"
#include "components/orchestrator/request_entry.h"
#include "shared/enum_base.h"
#include "shared/enums.h"
#include "shared/logging.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace {

namespace orch = tarnwick::orchestrator;

// Carries requests between Python and the engine. Arguments are checked and converted under the
// interpreter lock, the engine runs without it, and the response is detached from the request's
// context before it is handed back. A Python decorator routes failures of a wrapped call into one
// nested-request error, and hooks let the engine examine Python exceptions that pass through it.
// Installation order matters: the decorator source runs only after the functions it refers to are
// bound, and the package copies its names last.
std::string type_name_of(const py::handle &v) { return py::str(v.get_type().attr("__name__")).cast<std::string>(); }

// Maps None to an empty optional and a str to its text, so an empty string stays distinct from an
// absent one. Any other type raises a TypeError.
std::optional<std::string> optional_str(const py::handle &v, const char *what) {
  if (v.is_none()) return std::nullopt;
  if (!py::isinstance<py::str>(v))
    throw py::type_error(std::string(what) + " must be str or None, not " + type_name_of(v));
  return v.cast<std::string>();
}

// Turns the raw Python arguments into the engine's request record. It reads Python objects
// throughout, so it must run with the interpreter lock held. Both request entries use it and so
// apply the same checks.
orch::RequestArgs request_args(const py::object &query, const py::object &language, const py::object &debug_mode,
                               const py::object &options, const py::object &reference,
                               const py::object &features_non_affected, const py::object &transform_funcs) {
  orch::RequestArgs a;
  if (!py::isinstance<py::str>(query)) throw py::type_error("query must be str, not " + type_name_of(query));
  a.query = query.cast<std::string>();
  // An empty optional means the value names no language, and the error then shows the repr of what
  // was passed.
  std::optional<shared::LanguageEnum> lang = shared::enum_cast<shared::LanguageEnum>(from_python(language));
  if (!lang) throw py::type_error("language must be a LanguageEnum member, not " + py::repr(language).cast<std::string>());
  a.language = *lang;
  // This flag goes by Python truth value, so 1 counts as true and None as false.
  a.debug_mode = py::bool_(debug_mode);
  // None leaves the options unset, while an empty list sets them to an empty vector. Only a list
  // or tuple is accepted: a bare str can be iterated too and would otherwise be split into single
  // characters.
  if (!options.is_none()) {
    if (!py::isinstance<py::list>(options) && !py::isinstance<py::tuple>(options))
      throw py::type_error("options must be a list or None, not " + type_name_of(options));
    std::vector<std::string> words;
    for (const py::handle &w : options) {
      if (!py::isinstance<py::str>(w)) throw py::type_error("options must hold str, not " + type_name_of(w));
      words.push_back(w.cast<std::string>());
    }
    a.options = std::move(words);
  }
  a.reference = optional_str(reference, "reference");
  a.features_non_affected = from_python(features_non_affected);
  // None leaves the field at its default; only a dict is converted.
  if (!transform_funcs.is_none()) {
    if (!py::isinstance<py::dict>(transform_funcs))
      throw py::type_error("transform_funcs must be a dict or None, not " + type_name_of(transform_funcs));
    a.transform_funcs = from_python(transform_funcs);
  }
  return a;
}

// The response as the request left it. The request's context keeps the
// record's maps and may add to them (a next request on the same context),
// while the host reads the response later: the maps and lists that the
// context adds to are copied, the entries' own values shared.
shared::Value frozen(const shared::Value &response) {
  // A response that is not a map has no record to detach and goes back unchanged.
  if (!response.is_map()) return response;
  shared::ValueMap out(response.as_map());
  // Points into the copied outer map, so the rebuilt record written through it later replaces the
  // data in the copy, not in the original response.
  shared::Value *data = out.find("data");
  if (!data || !data->is_map()) return shared::Value(std::move(out));
  shared::ValueMap record;
  record.reserve(data->as_map().size());
  for (const auto &[ns, entries] : data->as_map()) {
    // Metadata is copied at every depth, as is a namespace that is not a map. The other namespaces
    // are copied only as far as the loop below goes, so their larger values stay shared.
    if (ns == "metadata" || !entries.is_map()) {
      record.set(ns, entries.deep_copy());
      continue;
    }
    // Copies the namespace map, then gives each list in it a new outer list with the same
    // elements. If an entry holds [x, y] and the context later appends z to its own list, the
    // returned response still shows [x, y], and x and y are not duplicated.
    shared::ValueMap copy(entries.as_map());
    for (auto &[name, v] : copy)
      if (v.is_list()) v = shared::Value(shared::ValueList(v.as_list()));
    record.set(ns, shared::Value(std::move(copy)));
  }
  *data = shared::Value(std::move(record));
  return shared::Value(std::move(out));
}

py::object run_request(const py::object &query, const py::object &language, const py::object &debug_mode,
                       const py::object &options, const py::object &reference,
                       const py::object &features_non_affected, const py::object &transform_funcs) {
  // Converted before the lock is released and declared outside the inner block, so the arguments
  // are also destroyed with the lock held.
  orch::RequestArgs args =
      request_args(query, language, debug_mode, options, reference, features_non_affected, transform_funcs);
  shared::Value response;
  {
    py::gil_scoped_release release;
    // The copy is taken before this thread waits for the lock again. The result lives outside the
    // block because its conversion to Python needs the lock.
    response = frozen(orch::query_tw_helper(args));
  }
  return to_python_on_demand(response);
}

// The host's own action list (an AntlrActions of the parser models) as the
// engine's.
std::shared_ptr<const parser::AntlrActions> engine_actions(const py::object &actions) {
  // Looked up on each call, so the check uses the class the models module holds at that moment;
  // instances of subclasses pass too.
  py::object cls = py::module_::import("tarnwick._engine.components.parser.antlr.models").attr("AntlrActions");
  if (!py::isinstance(actions, cls)) throw py::type_error("antlr_actions must be an AntlrActions, not " + type_name_of(actions));
  std::optional<std::string> logs = optional_str(actions.attr("debug_logs"), "debug_logs");
  // Goes through the host object's own methods and attributes: its dict list, debug logs and
  // comment tokens are converted, and the engine gets a const object built from them.
  return std::make_shared<const parser::AntlrActions>(parser::AntlrActions::from_dict_list(
      from_python(actions.attr("to_dict_list")()), logs, from_python(actions.attr("comment_tokens"))));
}

// Runs an already parsed request and returns None to Python. Checks go in a fixed order: request
// arguments, actions, constant values, original query. A bad query is therefore reported before a
// bad action list.
void run_exec_query(const py::object &antlr_actions, const py::object &language, const py::object &query,
                    const py::object &options, const py::object &debug_mode, const py::object &reference,
                    const py::object &features_non_affected, const py::object &const_values,
                    const py::object &transform_funcs, const py::object &original_query) {
  // The request's own argument checks, then the dispatcher's.
  orch::RequestArgs r = request_args(query, language, debug_mode, options, reference, features_non_affected,
                                     transform_funcs);
  orch::ExecQueryArgs a;
  a.antlr_actions = engine_actions(antlr_actions);
  a.language = r.language;
  // Fields are moved out of the checked record, which must not be read for them afterwards.
  a.query = std::move(r.query);
  a.options = std::move(r.options);
  a.debug_mode = r.debug_mode;
  a.reference = std::move(r.reference);
  a.features_non_affected = std::move(r.features_non_affected);
  a.transform_funcs = std::move(r.transform_funcs);
  if (!const_values.is_none()) {
    if (!py::isinstance<py::dict>(const_values))
      throw py::type_error("const_values must be a dict or None, not " + type_name_of(const_values));
    a.const_values = from_python(const_values);
  }
  a.original_query = optional_str(original_query, "original_query");
  // Declared last and so destroyed first: the lock is back before the argument records go away,
  // also when the call throws.
  py::gil_scoped_release release;
  orch::exec_query(a);
}

// Whether the Python error held by `e` is an ordinary one (an Exception,
// not an interpreter exit or interruption).
bool ordinary_python_error(py::error_already_set &e) { return e.matches(PyExc_Exception); }

// Calls the function and turns an ordinary Python failure into the nested-request error. The
// reference is found by keyword, else as the fifth positional argument, matching query_tw_helper:
// in (q, lang, False, None, "r1") it is args[4], "r1". Calls with neither report no reference.
py::object with_handling(const py::object &func, const py::tuple &args, const py::dict &kwargs) {
  py::object reference = py::none();
  if (kwargs.contains("reference")) reference = kwargs["reference"];
  else if (args.size() >= 5) reference = args[4];
  try {
    // C++ exceptions thrown inside a bound function arrive here as Python errors, because pybind11
    // translates them at the call boundary. Catching the one Python error type therefore covers
    // them as well.
    return func(*args, **kwargs);
  } catch (py::error_already_set &e) {
    // KeyboardInterrupt and SystemExit do not derive from Exception; they are rethrown as they
    // are, so that interruption and exit still work.
    if (!ordinary_python_error(e)) throw;
    const std::string text = py::str(e.value()).cast<std::string>();
    std::optional<std::string> ref;
    if (!reference.is_none()) ref = py::str(reference).cast<std::string>();
    // The placeholder is used only when the query was given neither by position nor by keyword.
    std::string query = "<unknown>";
    if (args.size() >= 1) query = py::str(args[0]).cast<std::string>();
    else if (kwargs.contains("query")) query = py::str(kwargs["query"]).cast<std::string>();
    shared::log::get_logger("components.orchestrator.orchestrator")
        .error("Internal nested query failed",
               {{"reference", ref ? shared::Value(*ref) : shared::Value()},
                {"error", text},
                {"error_type", type_name_of(e.type())}});
    throw orch::nested_query_failure(ref, text, query);
  }
}

// Picks one namespace out of a response. An explicit reference wins; without one, the response's
// own reference is used. Membership tests and lookups go through the Python protocol, so the
// response need not be an exact dict. A missing data key, a missing reference and an unknown
// reference each raise an application error.
py::object details_from_response(const py::object &response, const py::object &reference) {
  if (!response.contains("data"))
    throw shared::ApplicationException("DATA-NOT-FOUND",
                                       "Data not found in response=" + py::repr(response).cast<std::string>());
  py::object data = response["data"];
  py::object ref = reference;
  // An unknown explicit reference fails at once and the message lists the available names: with
  // data holding a and b, asking for c gives "Reference c not found in ['a', 'b']".
  if (!ref.is_none() && !data.contains(ref)) {
    std::string names = "[";
    bool first = true;
    for (const py::handle &k : data) {
      if (!first) names += ", ";
      first = false;
      names += py::repr(k).cast<std::string>();
    }
    throw shared::ApplicationException("REFERENCE-NOT-FOUND", "Reference " + py::str(ref).cast<std::string>() +
                                                                  " not found in " + names + "]");
  }
  // Reached with None only when the caller gave no reference. The response may itself hold None,
  // which the next check reports.
  if (ref.is_none() && response.contains("reference")) {
    ref = response["reference"];
    if (!ref.is_none() && !py::isinstance<py::str>(ref))
      throw py::type_error("reference must be str or None, not " + type_name_of(ref));
  }
  if (ref.is_none())
    throw shared::ApplicationException("REFERENCE-NOT-FOUND",
                                       "Reference not found in response=" + py::repr(response).cast<std::string>());
  // An explicit reference has already passed this test; it matters for one taken from the
  // response, which may name a namespace that is not in the data.
  if (!data.contains(ref))
    throw shared::ApplicationException("REFERENCE-NOT-FOUND",
                                       "Reference " + py::str(ref).cast<std::string>() + " not found in " +
                                           py::repr(py::list(data)).cast<std::string>());
  return data[ref];
}

// For host tests only, never installed by the engine: binds every empty
// slot to a pass-through double (no properties, an empty feature record,
// actions that do nothing) for the lifetime of a `with` block, so a host
// test can drive a whole request before the components exist.
class PassThroughServices {
 public:
  void enter() {
    override_ = std::make_unique<orch::ServicesOverride>();
    orch::EngineServices &t = override_->table();
    auto bind_if_empty = [](auto &slot, auto fn) {
      // Slots that are already bound keep their function, so the doubles fill gaps and do not
      // replace real components.
      if (!slot.bound()) slot.bind(fn);
    };
    bind_if_empty(t.use_global_properties, [](const parser::AntlrActions &) { return shared::Value::map(); });
    bind_if_empty(t.get_feature_details_from_antlr_actions, [](const parser::AntlrActions &, const shared::Value &, bool) {
      return std::make_shared<orch::GetFeatureDetailsFromAntlrActionsOutput>();
    });
    bind_if_empty(t.feature_expressions_to_feature_names, [](const std::vector<std::string> &names) { return names; });
    for (orch::StatementAction *a : {&t.format_features, &t.prepare_prepared_statement, &t.select_features,
                                     &t.show_entities, &t.show_create_features, &t.describe, &t.wenvold})
      bind_if_empty(*a, [](const orch::StatementActionArgs &) {});
  }
  // Destroys the override; calling this without a prior enter does nothing, as the pointer is
  // null.
  void exit() { override_.reset(); }

 private:
  std::unique_ptr<orch::ServicesOverride> override_;
};

// The decorator is Python so that the wrapper is an ordinary function that
// functools.wraps can name and describe.
constexpr const char *kDecorator = R"(
def with_query_error_handling(func):
    """Turns every ordinary failure of ``func`` into the nested-request error
    INTERNAL-NESTED-QUERY-FAILED; keeps the name and description of ``func``."""
    from functools import wraps
    @wraps(func)
    def wrapper(*args, **kwargs):
        return _with_query_error_handling_wrapper(func, args, kwargs)
    return wrapper

safe_query_tw_helper = with_query_error_handling(query_tw_helper)
)";

}  // namespace

TW_PY_BINDING(orchestrator_entry, 64) {
  orch::HostErrorHooks hooks;
  // Answers true only for Python errors outside Exception, such as KeyboardInterrupt. Other C++
  // exceptions fail the dynamic cast and give false.
  hooks.passes_untouched = [](const std::exception &e) {
    auto *py_error = dynamic_cast<const py::error_already_set *>(&e);
    if (!py_error) return false;
    // A request runs with the interpreter lock released, so the hook has to take it before
    // touching the Python error. Acquiring is also fine if this thread already holds it.
    py::gil_scoped_acquire gil;
    return !const_cast<py::error_already_set *>(py_error)->matches(PyExc_Exception);
  };
  // An empty optional tells the engine that this is not a Python error. Otherwise the text is
  // str() of the exception without its type name: ValueError("bad") gives "bad".
  hooks.text = [](const std::exception &e) -> std::optional<std::string> {
    auto *py_error = dynamic_cast<const py::error_already_set *>(&e);
    if (!py_error) return std::nullopt;
    py::gil_scoped_acquire gil;
    return py::str(py_error->value()).cast<std::string>();
  };
  orch::set_host_error_hooks(std::move(hooks));

  // The orchestrator binding fills the same module path; the path walker returns the existing
  // module if there is one, so both sets of names end up together.
  py::module_ mod = submodule(m, "components.orchestrator.orchestrator");
  bind_on_demand_values(mod);
  // Keep reference as the fifth parameter: the error wrapper reads it from that position when it
  // is passed without a keyword.
  mod.def("query_tw_helper", &run_request, py::arg("query"), py::arg("language"), py::arg("debug_mode") = false,
          py::arg("options") = py::none(), py::arg("reference") = py::none(),
          py::arg("features_non_affected") = py::none(), py::arg("transform_funcs") = py::none(),
          "Runs one Corvex request and returns its response record.");
  mod.def("exec_query", &run_exec_query, py::arg("antlr_actions"), py::arg("language"), py::arg("query"),
          py::arg("options") = py::none(), py::arg("debug_mode") = false, py::arg("reference") = py::none(),
          py::arg("features_non_affected") = py::none(), py::arg("const_values") = py::none(),
          py::arg("transform_funcs") = py::none(), py::arg("original_query") = py::none(),
          "Carries out one parsed request; its results go to the output record.");
  // The decorator source calls this function by name, so renaming it here means changing that text
  // too.
  mod.def("_with_query_error_handling_wrapper", &with_handling, py::arg("func"), py::arg("args"),
          py::arg("kwargs"), "Calls func(*args, **kwargs); ordinary failures become INTERNAL-NESTED-QUERY-FAILED.");
  mod.def("get_details_from_response", &details_from_response, py::arg("response"),
          py::arg("reference") = py::none(), "The entries of one namespace of a response record.");
  // Runs in the module's own namespace, where the source finds the wrapper and query_tw_helper as
  // globals. It must follow their definitions, because its last statement uses query_tw_helper
  // immediately.
  py::exec(kDecorator, mod.attr("__dict__"));
  py::class_<PassThroughServices>(mod, "_PassThroughServices")
      .def(py::init<>())
      .def("__enter__", [](PassThroughServices &s) { s.enter(); })
      .def("__exit__", [](PassThroughServices &s, const py::args &) {
        s.exit();
        // A false result tells Python not to swallow an exception raised inside the with block.
        return false;
      });

  py::module_ pkg = submodule(m, "components.orchestrator");
  // Needs the executed source above, which defines two of these names. The package receives
  // references to the same objects, so rebinding a name on one module later leaves the other as it
  // was.
  for (const char *name : {"query_tw_helper", "safe_query_tw_helper", "exec_query", "with_query_error_handling",
                           "_with_query_error_handling_wrapper", "get_details_from_response"})
    pkg.attr(name) = mod.attr(name);
}

}  // namespace tarnwick::py_bindings
