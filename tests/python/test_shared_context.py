"""The per-request context as the host drives it: identity, registry
scopes, context variables with tokens, the output record and the reset."""
import threading

import pytest

import tarnwick._engine as engine
from tarnwick._engine.shared import bravik, context_vars as cv, user_context_vars as ucv
from tarnwick._engine.shared.enums import AddOutputMode
from tarnwick._engine.shared.exceptions import ApplicationException


@pytest.fixture(autouse=True)
def fresh_context():
    engine.reset_context_vars()
    yield
    engine.reset_context_vars()


def test_identity_is_set_read_and_required():
    with pytest.raises(ApplicationException) as info:
        cv.get_current_identity_required()
    assert (info.value.code, info.value.message) == ("UNAUTHORIZED", "User context is required but not set")
    assert str(info.value) == "('UNAUTHORIZED', 'User context is required but not set')"
    me = bravik.Bravik("u1", "p1", allow_persistence=False)
    token = ucv.cv_user_context.set(me)
    assert cv.get_current_identity_required() is me
    assert cv.get_current_identity_from_context() is me and cv.get_user_context() is me
    assert (me.id, me.project_id, me.allow_persistence()) == ("u1", "p1", False)
    ucv.cv_user_context.reset(token)
    assert cv.get_user_context() is None
    with pytest.raises(ValueError):
        ucv.cv_user_context.reset(token)  # a token is used once


def test_any_host_object_can_be_the_identity():
    class HostIdentity:
        id = "h"
    ident = HostIdentity()
    engine.set_user_context(ident)
    assert engine.get_user_context() is ident
    engine.reset_context_vars()
    assert engine.get_user_context() is None


def test_registry_scopes_nest_and_restore_after_an_exception():
    store_a, store_b, session = object(), object(), object()
    with engine.registry_store_scope(store_a):
        with engine.registry_store_scope(store_b):
            assert cv.get_registry_store() is store_b
        assert cv.get_registry_store() is store_a
        with pytest.raises(RuntimeError, match="boom"):
            with engine.registry_store_scope(store_b), engine.registry_sql_session_scope(session):
                assert cv.get_registry_sql_session() is session
                raise RuntimeError("boom")
        assert cv.get_registry_store() is store_a
        assert cv.get_registry_sql_session() is None
        engine.reset_context_vars()  # the reset keeps the scopes' values
        assert cv.get_registry_store() is store_a
    assert cv.get_registry_store() is None


def test_reference_stack_and_reset():
    cv.set_output_data_stack("a")
    before = cv.get_output_data_stack()
    cv.set_output_data_stack("b")
    assert cv.get_current_reference() == "a.b"
    assert cv.get_current_reference("x") == "a.b.x"
    assert before == ["a"]
    cv.cv_debug_mode.set(True)
    engine.reset_context_vars()
    assert cv.get_output_data_stack() == []
    assert cv.get_current_reference() == ""
    assert cv.get_output_data() == {}
    assert cv.cv_debug_mode.get() is False


def test_output_record_from_python():
    cv.set_output_data_stack("req")
    cv.add_output_data("sql", "SELECT 1")
    cv.add_output_data("sql", "SELECT 2")
    cv.add_output_data("w", 1, AddOutputMode.APPEND)
    cv.add_output_warning({"code": "W"})
    record = cv.get_output_data()
    names = list(record["req"])
    assert names[0] == "sql" and names[1].startswith("sql_") and len(names[1]) == 12
    assert record["req"]["w"] == [1] and record["req"]["warnings"] == [{"code": "W"}]
    assert record["metadata"]["numbering"][0] == "req.sql"
    assert cv.get_computations_tokens() == 4
    with pytest.raises(TypeError, match="AddOutputMode"):
        cv.add_output_data("x", 1, "APPEND")
    with pytest.raises(ApplicationException) as info:
        cv.add_output_data("sql", 3, AddOutputMode.APPEND)
    assert info.value.message == "Output sql in namespace req is not a list"


def test_context_is_private_to_each_thread():
    engine.set_user_context(bravik.Bravik.local())
    seen = []
    thread = threading.Thread(target=lambda: seen.append(engine.get_user_context()))
    thread.start()
    thread.join()
    assert seen == [None]
    assert engine.get_user_context().id == "local"


def test_identity_dispatcher_exports_the_local_identity():
    assert bravik.Bravik is engine.shared.bravik_local.Bravik
    assert not hasattr(bravik, "RestrictedBravik")
    assert bravik.Bravik.local().to_json()["id"] == "local"


def test_identity_dispatcher_prefers_the_managed_module():
    import types
    local = types.ModuleType("local")
    local.Bravik, local.helper = "local-bravik", "local-helper"
    managed = types.ModuleType("managed")
    managed.Bravik, managed.RestrictedBravik = "managed-bravik", "restricted"

    def importer(failure=None):
        def import_module(name):
            if name.endswith("bravik_local"):
                return local
            if failure:
                raise failure
            return managed
        return import_module

    ns = {}
    bravik._load(ns, importer())
    assert ns == {"Bravik": "managed-bravik", "helper": "local-helper", "RestrictedBravik": "restricted"}
    ns = {}
    bravik._load(ns, importer(ImportError("managed module absent")))
    assert ns == {"Bravik": "local-bravik", "helper": "local-helper"}
    with pytest.raises(RuntimeError):
        bravik._load({}, importer(RuntimeError("broken managed module")))


def test_reset_calls_the_strict_syntax_collector_by_module_path(monkeypatch):
    import sys
    import types
    calls = []
    module = types.ModuleType("tarnwick._engine.components.parser.strict_syntax")
    module.reset_strict_syntax_collector = lambda: calls.append(1)
    monkeypatch.setitem(sys.modules, module.__name__, module)
    engine.reset_context_vars()
    assert calls == [1]


def test_local_features_base_per_reference(monkeypatch):
    import sys
    import types
    model = types.ModuleType("tarnwick._engine.datamodel.expr_and_features.classes")

    class LocalFeatures:
        pass

    model.LocalFeatures = LocalFeatures
    monkeypatch.setitem(sys.modules, model.__name__, model)
    cv.set_output_data_stack("a")
    fresh = cv.get_local_features_base()
    assert isinstance(fresh, LocalFeatures) and cv.get_local_features_base() is not fresh
    base = LocalFeatures()
    cv.set_local_features_base(base)
    assert cv.get_local_features_base() is base
    cv.set_output_data_stack("n")
    assert cv.get_local_features_base() is not base
    cv.pop_output_data_stack()
    assert cv.get_local_features_base() is base
