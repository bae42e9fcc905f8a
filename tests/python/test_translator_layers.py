"""Layer planning from Python: the graph algorithms with their argument names,
tuples and int layer keys, the built-in example printed line by line, the
planning entry's early checks, the user-function loader and the intermediary
and isolated lists."""
import pathlib

import pytest

import tarnwick._engine as engine
from tarnwick._engine.components.translator import antlr, core, query
from tarnwick._engine.components.translator.dag import cycles, layers
from tarnwick._engine.datamodel.expr_and_features.classes import Expression, LocalFeatures, create_feature_or_raise
from tarnwick._engine.shared.exceptions import ApplicationException, UserException

GOLDEN = pathlib.Path(__file__).parents[1] / "cpp" / "layers" / "nine_node_audit.golden.txt"

NINE = {"a": [], "b": [], "c": ["a"], "d": ["a"], "e": ["c", "d"], "f": ["b"], "g": ["e"], "h": ["f"],
        "i": ["g", "h"]}


def feat(name, function, **params):
    return create_feature_or_raise(name=name, function=function, params=params)


@pytest.fixture(autouse=True)
def fresh_context():
    engine.reset_context_vars()
    yield
    engine.reset_context_vars()


def test_layers_bounds_plan_and_validation():
    assert layers.get_topological_layers(node_deps={"c": ["a", "b"], "b": ["a"], "a": []}) == {"a": 0, "b": 1, "c": 2}
    with pytest.raises(UserException) as err:
        layers.get_topological_layers({"a": ["b"], "b": ["a"], "c": []})
    assert (err.value.code, err.value.message) == (
        "CYCLE-DETECTED", "Some cycles have been detected in the dependency graph: ['a, b']")
    with pytest.raises(KeyError):
        layers.get_topological_layers({"a": ["x"]})
    with pytest.raises(TypeError):
        layers.get_topological_layers({"a": "b"})

    bounds = layers.compute_layer_bounds(node_deps=NINE, final_nodes=["g", "i", "f"], isolated_nodes=["h", "d"])
    assert isinstance(bounds, tuple) and len(bounds) == 4
    min_layers, natural, final, artificial = bounds
    assert min_layers == {"a": 0, "b": 0, "d": 1, "c": 2, "f": 2, "h": 3, "e": 4, "g": 5, "i": 6}
    assert {k: v for k, v in artificial.items() if v} == {"c": ["d"], "e": ["h"], "f": ["d"]}
    plan = layers.create_layer_plan(min_layers, natural, final)
    assert list(plan) == list(range(7)) and all(isinstance(k, int) for k in plan)
    assert plan[3] == {"computed": ["h"], "reported": ["c", "d", "f"]}
    assert layers.validate_layer_plan(plan, NINE, ["g", "i", "f"], artificial_deps=artificial) == (True, [])
    assert layers.validate_layer_plan({}, NINE, ["g"]) == (False, ["Empty plan"])

    assert layers.filter_dag_preserve_dependencies(dag={"A": ["X"], "X": ["B"], "B": []}, explicit_nodes=["A", "B"]) == {
        "A": ["B"], "B": []}
    assert layers.compute_total_deps({"A": ["B"]}, {"A": ["C"], "D": []}) == {"A": ["B", "C"], "D": []}
    assert layers.add_isolation_constraints({"I": [], "J": []}, ["I", "J"]) == {"I": [], "J": ["I"]}


def test_cycles_module():
    assert cycles.find_clean_cycles(graph={"c": ["a"], "a": ["b"], "b": ["c"]}) == [["a", "b", "c", "a"]]
    assert cycles.find_clean_cycles({"a": ["b"], "b": ["a", "c"], "c": ["b"]}) == []
    assert sorted(map(sorted, cycles.tarjan_scc({"a": ["b"], "b": ["a"], "c": []}))) == [["a", "b"], ["c"]]
    assert cycles.induced_subgraph({"a": ["b", "x", "b"]}, {"a", "b"}) == {"a": ["b", "b"], "b": []} or \
        cycles.induced_subgraph({"a": ["b", "x", "b"]}, {"a", "b"}) == {"b": [], "a": ["b", "b"]}
    assert cycles.find_hamiltonian_cycle({"a": ["b"], "b": []}, ["a", "b"]) is None


def test_audit_of_the_built_in_example(capsys):
    layers.non_trivial_test()
    printed = capsys.readouterr().out
    assert printed == GOLDEN.read_text() + "\n"
    min_layers, natural, final, artificial = layers.compute_layer_bounds(NINE, ["g", "i", "f"], ["h", "d"])
    plan = layers.create_layer_plan(min_layers, natural, final)
    text = layers.return_audit_layers(NINE, ["g", "i", "f"], ["h", "d"], min_layers, natural, final, plan, True, [],
                                      artificial_deps=artificial)
    assert text == GOLDEN.read_text()
    with pytest.raises(TypeError):
        layers.return_audit_layers(NINE, [], [], min_layers, natural, final, plan, "yes", [])


def test_core_helpers_and_early_checks():
    assert core._node_positions_to_layers({"b": 1, "a": 1, "c": 0}) == {0: ["c"], 1: ["a", "b"]}
    assert core._plan_to_layers_with_report({0: {"computed": ["a"]}, 1: {"computed": ["b"], "reported": ["a"]}}) == {
        0: ["a"], 1: ["b", "a"]}
    lf = LocalFeatures({})
    with pytest.raises(ApplicationException) as err:
        core.compute_features_per_layer(final_nodes=[], local_features=lf)
    assert err.value.code == "FOLLOW-FEATURE-LITERALS-NOT-SET"
    with pytest.raises(ApplicationException) as err:
        core.compute_features_per_layer([], lf, follow_feature_literals=False)
    assert (err.value.code, err.value.message) == ("NO-FEATURES-TO-DISPLAY", "No features to display.")


def test_loader_refusals():
    lf = LocalFeatures({"mac": feat("mac", "MACRO")})
    assert antlr.is_function_registered_or_alias(function_name="nope") is False
    antlr.load_functions_in_local_function_registry(functions=["POTENTIAL_MACRO_OR_UDF"], local_features=lf)
    with pytest.raises(ApplicationException) as err:
        antlr.load_functions_in_local_function_registry([None, "x"], lf)
    assert (err.value.code, err.value.message) == ("FEATURE-CANNOT-BE-NONE", "Function cannot be None in functions=[None, 'x']")
    with pytest.raises(UserException) as err:
        antlr.load_functions_in_local_function_registry(["mac"], lf)
    assert err.value.code == "MACRO-NOT-SUPPORTED"
    with pytest.raises(TypeError):
        antlr.load_functions_in_local_function_registry("mac", lf)


def test_intermediary_and_isolated_features():
    lf = LocalFeatures({
        "in": feat("in", "INPUT"),
        "e1": feat("e1", "EXTEND", base=Expression.Identifier("in")),
        "e2": feat("e2", "EXTEND", base=Expression.Identifier("in")),
        "tc": feat("tc", "TRANSFORM_C", **{"from": Expression.Identifier("ghost")}),
    })
    assert query.compute_intermediary_and_isolated_features(lf) == (["e1", "in", "e2", "tc"], ["e1", "e2"])
    assert query.compute_intermediary_and_isolated_features(lf, ["transform_a"])[0] == ["in", "e1", "e2", "tc"]
    assert query._sanitize_nodes(["in", "zz", "in"], lf) == ["in"]
    with pytest.raises(TypeError):
        query.compute_intermediary_and_isolated_features(lf, options="transform_a")
