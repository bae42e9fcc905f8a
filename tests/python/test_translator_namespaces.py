"""The namespaces module as the host sees it: records made by position or by
field name, pairs coming back as tuples, the resolver's state as dicts and
sets, and the user errors with their codes."""
import pytest

from tarnwick._engine.components.translator.namespaces import (
    FeatureSpec, NamespaceContext, NamespaceResolver, create_feature_specs_from_antlr,
    create_namespace_context_from_antlr, logger)
from tarnwick._engine.shared.enums import CorvexActionType
from tarnwick._engine.shared.exceptions import UserException


def test_records_by_position_and_by_name():
    by_position = FeatureSpec("X", True, "s1", "m1")
    by_name = FeatureSpec(name="X", is_returned=True, statement_id="s1", multistatement_id="m1", is_with_feature=False)
    assert by_position == by_name and by_position.is_with_feature is False
    assert by_position != FeatureSpec("X", True, "s1", "m2")
    assert repr(by_position) == ("FeatureSpec(name='X', is_returned=True, statement_id='s1', "
                                 "multistatement_id='m1', is_with_feature=False)")
    ctx = NamespaceContext(ns_use=[("TW.A", "_a")], ns_create_in=None, ns_from=[["TW.B", None]])
    assert ctx == NamespaceContext([("TW.A", "_a")], None, [("TW.B", None)])
    assert ctx.ns_use == [("TW.A", "_a")] and ctx.ns_from == [("TW.B", None)]
    with pytest.raises(TypeError):
        FeatureSpec("X", True)
    assert logger.name == "tarnwick._engine.components.translator.namespaces"


def test_factories():
    assert create_feature_specs_from_antlr([]) == []
    specs = create_feature_specs_from_antlr([{"name": "TW.S.R"}, {"name": "X", "as_name": None}, {"as_name": "Y"}])
    assert specs == [FeatureSpec("TW.S.R", False, "", ""), FeatureSpec("X", None, "", ""), FeatureSpec("", "Y", "", "")]
    ctx = create_namespace_context_from_antlr([], None, from_mappings=[])
    assert ctx.get_all_namespaces() == [] and ctx.get_unnamed_namespace() is None and ctx.get_alias_mapping() == {}


def test_context_queries_and_checks():
    ctx = NamespaceContext([("TW.U", "_u"), ("TW.E", "")], "TW.C", [("TW.F", "_u")])
    assert ctx.get_all_namespaces() == [("TW.U", "_u"), ("TW.E", ""), ("TW.C", None), ("TW.F", "_u")]
    assert ctx.get_unnamed_namespace() == "TW.C"
    assert ctx.get_alias_mapping() == {"_u": "TW.F"}
    with pytest.raises(UserException) as err:
        NamespaceContext([("TW.U", None)], "TW.C", [("TW.F", None)]).validate_single_unnamed()
    assert (err.value.code, err.value.message) == (
        "MULTIPLE_UNNAMED_NAMESPACES", "Multiple unnamed namespaces not allowed: TW.U, TW.C, TW.F")
    with pytest.raises(UserException) as err:
        NamespaceContext([("tw.a", "_a"), ("LOCAL.B", "_b"), ("TW.C", None, "x")], None, []).validate_namespace_names()
    assert (err.value.code, err.value.message) == (
        "INVALID_NAMESPACE_NAME", "Namespace not starting with TW. so invalid: tw.a")
    with pytest.raises(ValueError, match=r"^too many values to unpack \(expected 2\)$"):
        NamespaceContext([("TW.C", None, "x")], None, []).get_alias_mapping()


def test_resolver_from_the_host():
    resolver = NamespaceResolver()
    resolver.add_absolute_feature("R", "TW.REG.R")
    ctx = NamespaceContext([("TW.SALES", "_s"), ("TW.NS", None)], None, [])
    specs = [FeatureSpec("X", True, "s", "m"), FeatureSpec("_s.A.B", False, "s", "m"), FeatureSpec("Y", False, "s", "m"),
             FeatureSpec("R", False, "s", "m"), FeatureSpec("X", False, "s", "m")]
    resolved = resolver.resolve_features(specs, ctx)
    assert list(resolved.items()) == [("X", "LOCAL.X"), ("_s.A.B", "TW.SALES.A.B"), ("Y", "TW.NS.Y"), ("R", "TW.REG.R")]
    assert resolver._all_returned_features_local(specs, resolved) is True
    assert resolver.defined_features == {"m": {"X"}}
    assert resolver.absolute_feature_mapping == {"R": "TW.REG.R"}

    with pytest.raises(UserException) as err:
        resolver.resolve_features([FeatureSpec("X", True, "s2", "m")], ctx)
    assert (err.value.code, err.value.message) == ("DUPLICATE_FEATURE_DEFINITION", "Duplicate feature definition: X")
    with pytest.raises(UserException) as err:
        resolver.resolve_features([FeatureSpec("_X", False, "s", "m")], ctx)
    assert err.value.code == "FEATURE_NAME_UNDERSCORE"
    with pytest.raises(UserException) as err:
        resolver.resolve_features([FeatureSpec("Z", True, "s", "n"), FeatureSpec("_t.R", False, "s", "n")], ctx)
    assert (err.value.code, err.value.message) == ("ALIAS_NOT_FOUND", "Alias not found: _t")
    assert resolver.defined_features == {"m": {"X"}, "n": {"Z"}}
    with pytest.raises(UserException) as err:
        resolver._resolve_alias("X", {})
    assert err.value.code == "INVALID_ALIAS_REFERENCE"
    assert resolver._is_already_qualified("LOCAL.X") and not resolver._is_already_qualified("local.X")
    assert resolver._is_aliased_reference("_a.X") and not resolver._is_aliased_reference("X._Y")
    assert resolver._resolve_remaining_feature("Q", None, {"Q": "LOCAL.Q"}) == "LOCAL.Q"


def test_multistatement_blocks():
    resolver = NamespaceResolver()
    resolver.set_multistatement_use("m", [("TW.A", None)])
    resolver.set_multistatement_use("m", [("TW.B", "_b")])
    assert resolver.multistatement_use == {"m": [("TW.B", "_b")]}
    a = {"action_type": "CREATE_FEATURES", "features": ["a1"]}
    b = {"features": ["b1"]}
    start = {"action_type": CorvexActionType.START_TRANSACTION}
    commit = {"action_type": "COMMIT_TRANSACTION"}
    flattened = resolver.flatten_multistatement([start, a, b, commit, a, start, b])
    assert flattened == [{"action_type": "MERGED_TRANSACTION", "statements": [a, b], "features": ["a1", "b1"]}, a]
    assert resolver._is_start_transaction(start) and not resolver._is_commit_transaction({})
