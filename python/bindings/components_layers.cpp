// Python bindings of layer planning: the graph algorithms
// (tarnwick._engine.components.translator.dag.layers and .dag.cycles), the
// planning entry (.core) and the local function registry loader (.antlr).
// Layer-keyed maps are dicts with int keys; results the planning returns as
// pairs or quadruples are tuples.
#include <pybind11/stl.h>

#include <iostream>
#include <sstream>

#include "binding_registry.h"
#include "components/translator/antlr/local_function_registry.h"
#include "components/translator/core/planning.h"
#include "components/translator/dag/layers.h"
#include "shared/exceptions.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace tr = tarnwick::translator;
namespace dag = tarnwick::translator::dag;
namespace dm = tarnwick::datamodel;

namespace {

std::string type_name_of(py::handle obj) { return py::str(py::type::handle_of(obj).attr("__name__")); }

// The label in what opens the error text, so text_arg(3, "graph") reports "graph must be str, not
// int". Callers should pass the Python parameter name, so that the message points at the right
// argument.
std::string text_arg(py::handle obj, const char *what) {
  if (!py::isinstance<py::str>(obj)) throw shared::TypeError(std::string(what) + " must be str, not " + type_name_of(obj));
  return obj.cast<std::string>();
}

std::vector<std::string> names_arg(py::handle obj, const char *what) {
  // Sequences are limited to list, tuple and set. A str is iterable but would fall apart into
  // letters, so it is refused along with dicts, generators and frozensets.
  if (!py::isinstance<py::list>(obj) && !py::isinstance<py::tuple>(obj) && !py::isinstance<py::set>(obj))
    throw shared::TypeError(std::string(what) + " must be a list, not " + type_name_of(obj));
  std::vector<std::string> out;
  // Members are reported under the label of the whole argument: [3] passed as nodes gives "nodes
  // must be str, not int". Lists and tuples keep their order, while a set arrives in whatever
  // order Python iterates it.
  for (py::handle n : obj) out.push_back(text_arg(n, what));
  return out;
}

// None and an empty list both become an empty vector, so the engine cannot tell them apart. Use it
// only where leaving the argument out and passing no names mean the same.
std::vector<std::string> optional_names(py::handle obj, const char *what) {
  return obj.is_none() ? std::vector<std::string>{} : names_arg(obj, what);
}

// Copies the dict into an engine map, so nothing the engine does to it reaches the caller. Every
// value must be a collection of names: {"a": "b"} is refused, {"a": ["b"]} is accepted and {"a":
// []} gives a node without dependencies.
dm::FeatureDependencyList deps_arg(py::handle obj, const char *what) {
  if (!py::isinstance<py::dict>(obj)) throw shared::TypeError(std::string(what) + " must be a dict, not " + type_name_of(obj));
  dm::FeatureDependencyList out;
  for (auto [k, v] : obj.cast<py::dict>()) out.set(text_arg(k, what), names_arg(v, what));
  return out;
}

dag::LayerMap layers_arg(py::handle obj, const char *what) {
  if (!py::isinstance<py::dict>(obj)) throw shared::TypeError(std::string(what) + " must be a dict, not " + type_name_of(obj));
  dag::LayerMap out;
  for (auto [k, v] : obj.cast<py::dict>()) {
    // In Python bool is a subclass of int, so True would otherwise be read as layer 1. The second
    // test refuses it explicitly.
    if (!py::isinstance<py::int_>(v) || py::isinstance<py::bool_>(v))
      throw shared::TypeError(std::string(what) + " values must be int, not " + type_name_of(v));
    out.set(text_arg(k, what), v.cast<int64_t>());
  }
  return out;
}

// Reads the shape that plan_dict writes: layer number to a dict with the lists "computed" and
// "reported". Going through both keeps a plan from create_layer_plan usable as an argument of
// validate_layer_plan.
dag::LayerPlan plan_arg(py::handle obj) {
  if (!py::isinstance<py::dict>(obj)) throw shared::TypeError("plan must be a dict, not " + type_name_of(obj));
  dag::LayerPlan out;
  for (auto [k, v] : obj.cast<py::dict>()) {
    if (!py::isinstance<py::int_>(k)) throw shared::TypeError("plan layers must be int, not " + type_name_of(k));
    if (!py::isinstance<py::dict>(v)) throw shared::TypeError("plan entries must be dicts, not " + type_name_of(v));
    py::dict e = v.cast<py::dict>();
    dag::LayerPlanEntry entry;
    // Either key may be missing and then leaves its list empty; other keys are ignored. {0:
    // {"computed": ["a"]}} becomes layer 0 with "a" computed and nothing reported.
    if (e.contains("computed")) entry.computed = names_arg(e["computed"], "computed");
    if (e.contains("reported")) entry.reported = names_arg(e["reported"], "reported");
    out[k.cast<int64_t>()] = std::move(entry);
  }
  return out;
}

// The reverse of deps_arg: each list is copied into a new Python list, so later changes on the
// host side stay there.
py::dict deps_dict(const dm::FeatureDependencyList &m) {
  py::dict out;
  for (const auto &[k, v] : m) out[py::str(k)] = py::cast(v);
  return out;
}

py::dict layers_dict(const dag::LayerMap &m) {
  py::dict out;
  for (const auto &[k, v] : m) out[py::str(k)] = py::int_(v);
  return out;
}

// Writes both keys for every layer, even when a list is empty, so readers can index "computed" and
// "reported" without testing for them. The layers appear in the order the plan iterates.
py::dict plan_dict(const dag::LayerPlan &p) {
  py::dict out;
  for (const auto &[l, e] : p) {
    py::dict entry;
    entry["computed"] = py::cast(e.computed);
    entry["reported"] = py::cast(e.reported);
    out[py::int_(l)] = entry;
  }
  return out;
}

// The keys are Python ints and not strings, so callers index with result[0].
py::dict layer_names_dict(const tr::LayerNames &m) {
  py::dict out;
  for (const auto &[l, names] : m) out[py::int_(l)] = py::cast(names);
  return out;
}

// The engine gets the caller's object itself and may write to it, as the function registry loader
// at the end does.
dm::LocalFeatures &lf_ref(const py::handle &obj) {
  if (!py::isinstance<dm::LocalFeatures>(obj))
    throw shared::TypeError("local_features must be a LocalFeatures, not " + type_name_of(obj));
  return *obj.cast<dm::LocalFeatures *>();
}

// None means that the caller made no choice and is passed on as nullopt. Anything else must be a
// real bool: 0 and 1 raise a TypeError instead of being taken as false and true.
std::optional<bool> flag_arg(const py::object &obj) {
  if (obj.is_none()) return std::nullopt;
  if (!py::isinstance<py::bool_>(obj))
    throw shared::TypeError("follow_feature_literals must be bool or None, not " + type_name_of(obj));
  return obj.cast<bool>();
}

}  // namespace

TW_PY_BINDING(components_layers, 66) {
  py::module_ cycles = submodule(m, "components.translator.dag.cycles");
  cycles.def("find_clean_cycles", [](py::object graph) { return dag::find_clean_cycles(deps_arg(graph, "graph")); },
             py::arg("graph"));
  cycles.def("tarjan_scc", [](py::object graph) { return dag::tarjan_scc(deps_arg(graph, "graph")); }, py::arg("graph"));
  cycles.def("induced_subgraph",
             [](py::object graph, py::object nodes) {
               // Both arguments are copied on the way in and the result is a new dict, so the
               // graph passed by the caller is not cut down in place.
               return deps_dict(dag::induced_subgraph(deps_arg(graph, "graph"), names_arg(nodes, "nodes")));
             },
             py::arg("graph"), py::arg("nodes"));
  cycles.def("find_hamiltonian_cycle",
             [](py::object subgraph, py::object nodes) -> py::object {
               auto r = dag::find_hamiltonian_cycle(deps_arg(subgraph, "subgraph"), names_arg(nodes, "nodes"));
               // An empty cycle is the engine's sign that none was found and becomes None, so
               // callers test for None and not for an empty list. The lambda names py::object as
               // its return type because the two returns have different types.
               if (r.cycle.empty()) return py::none();
               return py::cast(r.cycle);
             },
             py::arg("subgraph"), py::arg("nodes"));

  py::module_ layers = submodule(m, "components.translator.dag.layers");
  layers.def("get_topological_layers",
             [](py::object node_deps) { return layers_dict(dag::get_topological_layers(deps_arg(node_deps, "node_deps"))); },
             py::arg("node_deps"));
  // The keyword callers use is dag, set by py::arg; the name d inside the lambda is not visible to
  // them. Error texts say "dag" as well, to match the keyword.
  layers.def("filter_dag_preserve_dependencies",
             [](py::object d, py::object explicit_nodes) {
               return deps_dict(dag::filter_dag_preserve_dependencies(deps_arg(d, "dag"),
                                                                      names_arg(explicit_nodes, "explicit_nodes")));
             },
             py::arg("dag"), py::arg("explicit_nodes"));
  layers.def("compute_total_deps",
             [](py::object node_deps, py::object artificial_deps) {
               // Both maps are required dicts here: None for artificial_deps is refused, although
               // validate_layer_plan accepts it.
               return deps_dict(dag::compute_total_deps(deps_arg(node_deps, "node_deps"),
                                                        deps_arg(artificial_deps, "artificial_deps")));
             },
             py::arg("node_deps"), py::arg("artificial_deps"));
  layers.def("add_isolation_constraints",
             [](py::object node_deps, py::object isolated_nodes) {
               // A collection is required, so pass an empty list when nothing is isolated; only
               // compute_layer_bounds reads None that way.
               return deps_dict(dag::add_isolation_constraints(deps_arg(node_deps, "node_deps"),
                                                               names_arg(isolated_nodes, "isolated_nodes")));
             },
             py::arg("node_deps"), py::arg("isolated_nodes"));
  layers.def("compute_layer_bounds",
             [](py::object node_deps, py::object final_nodes, py::object isolated_nodes) {
               auto b = dag::compute_layer_bounds(deps_arg(node_deps, "node_deps"), names_arg(final_nodes, "final_nodes"),
                                                  optional_names(isolated_nodes, "isolated_nodes"));
               // The order is part of the interface. The first three maps are the arguments of
               // create_layer_plan in the same order, and the fourth is the artificial_deps that
               // validate_layer_plan and return_audit_layers take.
               return py::make_tuple(layers_dict(b.min_layers), layers_dict(b.max_layers_natural),
                                     layers_dict(b.max_layers_final), deps_dict(b.artificial_deps));
             },
             py::arg("node_deps"), py::arg("final_nodes"), py::arg("isolated_nodes") = py::none());
  layers.def("create_layer_plan",
             [](py::object min_layers, py::object max_layers_natural, py::object max_layers_final) {
               // The three maps share one C++ type, so swapping two of them would compile without
               // complaint. Keep them in the order minimum, natural maximum, final maximum.
               return plan_dict(dag::create_layer_plan(layers_arg(min_layers, "min_layers"),
                                                       layers_arg(max_layers_natural, "max_layers_natural"),
                                                       layers_arg(max_layers_final, "max_layers_final")));
             },
             py::arg("min_layers"), py::arg("max_layers_natural"), py::arg("max_layers_final"));
  layers.def("validate_layer_plan",
             [](py::object plan, py::object node_deps, py::object final_nodes, py::object artificial_deps) {
               // Owns the converted map until the call is over, since the engine gets only a
               // pointer to it. None gives null, while an empty dict gives a pointer to an empty
               // map.
               std::optional<dm::FeatureDependencyList> art;
               if (!artificial_deps.is_none()) art = deps_arg(artificial_deps, "artificial_deps");
               auto v = dag::validate_layer_plan(plan_arg(plan), deps_arg(node_deps, "node_deps"),
                                                 names_arg(final_nodes, "final_nodes"), art ? &*art : nullptr);
               // The verdict comes first and the list of error texts second, the same two values
               // that return_audit_layers takes as is_valid and errors.
               return py::make_tuple(v.is_valid, py::cast(v.errors));
             },
             py::arg("plan"), py::arg("node_deps"), py::arg("final_nodes"), py::arg("artificial_deps") = py::none());
  // Takes the inputs and results of the steps above, from the bounds to the validation, and
  // computes none of them itself. The caller has to pass values that belong to the same run.
  layers.def("return_audit_layers",
             [](py::object node_deps, py::object final_nodes, py::object isolated_nodes, py::object min_layers,
                py::object max_layers_natural, py::object max_layers_final, py::object plan, py::object is_valid,
                py::object errors, py::object artificial_deps) {
               // Checked ahead of the other conversions, so a wrong is_valid is reported first. A
               // truthy value such as 1, or the whole tuple from validate_layer_plan, is refused.
               if (!py::isinstance<py::bool_>(is_valid))
                 throw shared::TypeError("is_valid must be bool, not " + type_name_of(is_valid));
               std::optional<dm::FeatureDependencyList> art;
               if (!artificial_deps.is_none()) art = deps_arg(artificial_deps, "artificial_deps");
               // The conversions are arguments of one call, and C++ does not fix the order in
               // which they run. When several arguments are wrong, which of them is named in the
               // TypeError is therefore open.
               return dag::return_audit_layers(
                   deps_arg(node_deps, "node_deps"), names_arg(final_nodes, "final_nodes"),
                   names_arg(isolated_nodes, "isolated_nodes"), layers_arg(min_layers, "min_layers"),
                   layers_arg(max_layers_natural, "max_layers_natural"), layers_arg(max_layers_final, "max_layers_final"),
                   plan_arg(plan), is_valid.cast<bool>(), names_arg(errors, "errors"), art ? &*art : nullptr);
             },
             py::arg("node_deps"), py::arg("final_nodes"), py::arg("isolated_nodes"), py::arg("min_layers"),
             py::arg("max_layers_natural"), py::arg("max_layers_final"), py::arg("plan"), py::arg("is_valid"),
             py::arg("errors"), py::arg("artificial_deps") = py::none());
  layers.def("non_trivial_test", [] {
    // One output line per text line, through the host's print.
    std::istringstream text(dag::non_trivial_test_text());
    // Fetched from builtins at each call, so the text goes to Python's sys.stdout and follows any
    // redirection made there, which writing to the C++ stream would not do.
    py::object print = py::module_::import("builtins").attr("print");
    // getline drops the line end and print adds its own, so the spacing is unchanged: "a\n\nb\n"
    // prints three lines, the second one empty, with no extra line at the end.
    for (std::string line; std::getline(text, line);) print(line);
  });

  py::module_ core = submodule(m, "components.translator.core");
  // No constructor is bound, so Python code can receive such a record but not create one. The
  // properties have no setters, and each read converts the field into new Python objects. Changing
  // a returned dict leaves the record as it was, and a loop should read a large property once and
  // keep the result.
  py::class_<tr::ComputeFeaturesPerLayerOutput>(core, "ComputeFeaturesPerLayerOutput")
      .def_property_readonly("feature_names", [](const tr::ComputeFeaturesPerLayerOutput &o) { return o.feature_names; })
      .def_property_readonly("explicit_nodes", [](const tr::ComputeFeaturesPerLayerOutput &o) { return o.explicit_nodes; })
      .def_property_readonly("dependencies_recursive_explicit_nodes",
                             [](const tr::ComputeFeaturesPerLayerOutput &o) {
                               // This field is stored in a shared form and must be expanded into
                               // an ordinary dependency map before deps_dict can walk it. The
                               // expansion is repeated at every read.
                               return deps_dict(tr::expand_shared_dependencies(o.dependencies_recursive_explicit_nodes));
                             })
      .def_property_readonly("dependencies_direct_explicit_nodes",
                             [](const tr::ComputeFeaturesPerLayerOutput &o) { return deps_dict(o.dependencies_direct_explicit_nodes); })
      .def_property_readonly("dependencies_direct_all_nodes",
                             [](const tr::ComputeFeaturesPerLayerOutput &o) { return deps_dict(o.dependencies_direct_all_nodes); })
      .def_property_readonly("layer_for_feature_min",
                             [](const tr::ComputeFeaturesPerLayerOutput &o) { return layers_dict(o.layer_for_feature_min); })
      .def_property_readonly("features_per_layer_min",
                             [](const tr::ComputeFeaturesPerLayerOutput &o) { return layer_names_dict(o.features_per_layer_min); })
      .def_property_readonly("features_per_layer_max",
                             [](const tr::ComputeFeaturesPerLayerOutput &o) { return layer_names_dict(o.features_per_layer_max); })
      .def_property_readonly("features_per_layer_with_report", [](const tr::ComputeFeaturesPerLayerOutput &o) {
        // Like the other two per-layer properties, a dict from layer number to names, whereas
        // layer_for_feature_min runs the other way, from name to layer.
        return layer_names_dict(o.features_per_layer_with_report);
      })
      .def("model_dump_json", &tr::ComputeFeaturesPerLayerOutput::to_json);
  core.def("compute_features_per_layer",
           [](py::object final_nodes, py::object local_features, py::object intermediary_nodes,
              py::object isolated_features, py::object additional_dependencies, py::object follow_feature_literals) {
             // The engine works on this copy and nothing is written back, so entries it adds do
             // not appear in the caller's dict. The bindings in the dependencies module do write
             // such entries back.
             std::optional<dm::FeatureDependencyList> extra;
             if (!additional_dependencies.is_none()) extra = deps_arg(additional_dependencies, "additional_dependencies");
             // Intermediary nodes and isolated features may be None and then count as empty lists.
             // final_nodes must be a collection of names, and local_features is handed over by
             // reference.
             return tr::compute_features_per_layer(
                 names_arg(final_nodes, "final_nodes"), lf_ref(local_features),
                 optional_names(intermediary_nodes, "intermediary_nodes"),
                 optional_names(isolated_features, "isolated_features"), extra ? &*extra : nullptr,
                 flag_arg(follow_feature_literals));
           },
           py::arg("final_nodes"), py::arg("local_features"), py::arg("intermediary_nodes") = py::none(),
           py::arg("isolated_features") = py::none(), py::arg("additional_dependencies") = py::none(),
           py::arg("follow_feature_literals") = py::none());
  // The set's planning for the query writer, with the typed record (the
  // hub's own prepare_query answers a plain mapping).
  core.def("prepare_query", [](py::object local_features) { return tr::prepare_query(lf_ref(local_features)); },
           py::arg("local_features"));
  // Turns the direction of the map around: it takes a dict from name to layer, as
  // get_topological_layers returns, and gives one from layer to names.
  core.def("_node_positions_to_layers",
           [](py::object node_positions) {
             return layer_names_dict(tr::node_positions_to_layers(layers_arg(node_positions, "node_positions")));
           },
           py::arg("node_positions"));
  // Accepts a plan in the dict form of create_layer_plan and checks it through plan_arg first. The
  // result has one list of names for a layer in place of the separate "computed" and "reported"
  // lists.
  core.def("_plan_to_layers_with_report",
           [](py::object plan) { return layer_names_dict(tr::plan_to_layers_with_report(plan_arg(plan))); },
           py::arg("plan"));

  py::module_ antlr = submodule(m, "components.translator.antlr");
  // The argument is taken as py::object so that text_arg can raise the error, which then names
  // function_name, the keyword callers use.
  antlr.def("is_function_registered_or_alias",
            [](py::object name) { return tr::antlr::is_function_registered_or_alias(text_arg(name, "function_name")); },
            py::arg("function_name"));
  antlr.def("load_functions_in_local_function_registry",
            [](py::object functions, py::object local_features) {
              if (!py::isinstance<py::list>(functions))
                throw shared::TypeError("functions must be a list, not " + type_name_of(functions));
              // Optional members let None entries through as nullopt, in their place, so ["f",
              // None] reaches the loader as two entries. Any other member that is not text is
              // refused.
              std::vector<std::optional<std::string>> names;
              for (py::handle f : functions)
                names.push_back(f.is_none() ? std::nullopt : std::optional<std::string>(text_arg(f, "functions")));
              // Called for its effect on the caller's feature set; Python gets None back. The
              // whole list is converted before this call, so a bad member raises its TypeError
              // before the loader has changed anything.
              tr::antlr::load_functions_in_local_function_registry(names, lf_ref(local_features));
            },
            py::arg("functions"), py::arg("local_features"));
}

}  // namespace tarnwick::py_bindings
