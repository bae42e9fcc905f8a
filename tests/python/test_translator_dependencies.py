"""Dependency analysis from Python: every operation by keyword with its
defaults, the caller's dependency map written through, and the SQL
feature-reference finder of the translator utilities."""
import pytest

import tarnwick._engine as engine
from tarnwick._engine.components.translator import dependencies as D
from tarnwick._engine.components.translator.utils import extract_feature_patterns_in_sql
from tarnwick._engine.datamodel.expr_and_features.classes import (ArrayExpr, Expression, LocalFeatures, RowExpr,
                                                                 create_feature_or_raise)
from tarnwick._engine.shared.exceptions import ApplicationException

NOT_SET = "follow_feature_literals needs to be explicitely set to True or False."


def feat(name, function, **params):
    return create_feature_or_raise(name=name, function=function, params=params)


@pytest.fixture(autouse=True)
def fresh_context():
    engine.reset_context_vars()
    yield
    engine.reset_context_vars()


@pytest.fixture
def lf():
    # MY_FN is no registered function: rule E records it as a dependency.
    return LocalFeatures({
        "A": feat("A", "MY_FN", x=Expression.Identifier("B"), y=Expression.LiteralFeature("L")),
        "B": feat("B", "EXTEND", base=Expression.Identifier("C")),
        "C": feat("C", "INPUT"),
    })


def test_expression_walk_and_generic_rule(lf):
    nested = ArrayExpr(value=[Expression.Identifier("a"),
                              RowExpr(value=[Expression.Identifier("b"), Expression.Identifier("a")]),
                              ArrayExpr(value=[Expression.Identifier("c")])])
    assert D.extract_dependencies_from_expr(expr=nested, local_features=lf, follow_feature_literals=None) == [
        "a", "b", "a", "c"]
    assert D.compute_direct_dependencies_generic(feature_name="A", local_features=lf,
                                                 follow_feature_literals=True) == ["B", "L"]
    with pytest.raises(ApplicationException) as err:
        D.compute_direct_dependencies_generic(feature_name="ghost", local_features=lf)
    assert (err.value.code, err.value.message) == ("FOLLOW-FEATURE-LITERALS-NOT-SET", NOT_SET)


def test_rule_e_writes_through_a_non_empty_caller_map(lf):
    empty = {}
    assert D.compute_direct_dependencies(feature_name="A", local_features=lf, additional_dependencies=empty,
                                         follow_feature_literals=False) == ["B", "MY_FN"]
    assert empty == {}
    caller = {"other": ["o"]}
    assert D.compute_direct_dependencies("A", lf, caller, follow_feature_literals=False) == ["B", "MY_FN"]
    assert caller == {"other": ["o"], "A": ["MY_FN"]}
    assert D.compute_direct_dependencies(feature_name="B", local_features=lf, follow_feature_literals=True) == ["C"]


def test_closures(lf):
    recursive, direct = D.compute_recursive_dependencies(explicit_nodes=["A", "B", "C"], local_features=lf,
                                                         follow_feature_literals=False)
    assert recursive == {"A": ["B", "C"], "B": ["C"], "C": []}
    assert direct == {"A": ["B", "MY_FN"], "B": ["C"], "C": []}
    recursive, direct = D.compute_recursive_dependencies(["A"], lf, None, False, precomputed_direct_deps={"A": ["Z"]})
    assert direct == {"A": ["Z"]}

    assert D.get_downstream_features(nodes={"L"}, local_features=lf) == {"L", "A"}
    assert D.get_downstream_features(nodes={"L"}, local_features=lf, follow_feature_literals=False) == {"L"}

    # An empty walk visits nothing and loads nothing; the checks run first.
    assert D.get_upstream_dependencies(nodes=[None], local_features=lf, additional_dependencies=None,
                                       follow_feature_literals=True) == []
    with pytest.raises(ApplicationException) as err:
        D.get_upstream_dependencies(nodes=["A", 3], local_features=lf)
    assert err.value.message == "Node node=3 is not a string or is empty."
    with pytest.raises(ApplicationException) as err:
        D.get_upstream_dependencies(nodes=["A"], local_features=lf)
    assert err.value.code == "FOLLOW-FEATURE-LITERALS-NOT-SET"
    with pytest.raises(TypeError):
        D.get_upstream_dependencies(nodes=["A"], local_features=lf, follow=True)


def test_feature_patterns_in_sql():
    assert extract_feature_patterns_in_sql(sql="SELF.col=%NAME AND x='%NOT' AND é=%ID") == [("NAME", 9), ("ID", 34)]
