"""The registry store as the host uses it: opened on a DuckDB file, placed
in the request with registry_store_scope, changed and read back; the base
hooks; a file held by another process; the option text of --registry."""

import os
import subprocess
import sys
import textwrap
import time

import pytest

import tarnwick._engine as engine
from tarnwick._engine.components.registry import dunvell
from tarnwick._engine.datamodel.expr_and_features.classes import Expression, Feature, LocalFeatures
from tarnwick._engine.datamodel.types.Type import deserialize_type
from tarnwick._engine.shared import bravik, context_vars as cv
from tarnwick._engine.shared.exceptions import ApplicationException, UserException


def feature(name, type_="BIGINT", mode="NORMAL"):
    return Feature(name=name, function="ADD", params={"a": Expression.LiteralVarchar("x")},
                   feature_type=deserialize_type(type_), dependencies={name: 0},
                   properties={"mode_overwrite": mode})


@pytest.fixture
def identity():
    engine.set_user_context(bravik.Bravik("user-1", "proj-a"))
    yield
    engine.set_user_context(None)


def test_store_in_the_request_serves_lookups_and_keeps_features(tmp_path, identity):
    path = str(tmp_path / "registry.duckdb")
    store = dunvell.open_duckdb_registry(path)
    assert isinstance(store, dunvell.SQLAlchemyRegistryStore)
    with engine.registry_store_scope(store), engine.registry_sql_session_scope(store._db):
        current = cv.get_registry_store()
        assert current is store and cv.get_registry_sql_session() is store._db
        assert current.persist_features(LocalFeatures({"a.b.price": feature("a.b.price")})) == {
            "a.b.price": ("CREATED", "Feature created as not exists")}
        current.commit()
        assert current.get_feature("a.b.price").name == "a.b.price"
        assert current.is_feature("a.b.price") and not current.is_feature("a.b.pri")
        assert current.alter_features({"a.b.price": {"positions": [["FIRST"]]}}) == {
            "a.b.price": ("NEW_POSITION", "1")}
        current.rollback()
        with pytest.raises(UserException) as err:
            current.drop_features({"a.b.gone": {}})
        assert err.value.code == "DROP-FEATURE-ERRORS"
        current.rollback()
    del store, current
    # Kept in the file for the next store.
    again = dunvell.open_registry_from_option("duckdb:" + path)
    assert again.get_feature("a.b.price").feature_type.serialize("CORVEX") == "BIGINT"
    assert [row["name"] for row in again.read_project_rows()] == ["a.b.price"]


def test_base_hooks_raise_not_implemented(identity):
    base = dunvell.SQLAlchemyRegistryStore(dunvell.open_duckdb_registry(":memory:")._db)
    for call, message in [
        (lambda: base.get_downstream_of("a.b.c"), "Subclasses must implement get_downstream_of()"),
        (lambda: base._update_position("a.b.c", 1.0), "Subclasses must implement _update_position()"),
        (lambda: base._check_session_integrity("a.b.c", 0), "Subclasses must implement _check_session_integrity()"),
        (lambda: base.drop_features({"a.b.c": {}}), "Subclasses must implement get_downstream_of()"),
    ]:
        with pytest.raises(NotImplementedError, match=message.replace("(", r"\(").replace(")", r"\)")):
            call()


def test_python_subclass_supplies_the_hooks(identity):
    class Store(dunvell.SQLAlchemyRegistryStore):
        def get_downstream_of(self, name, max_depth=99):
            return ["a.b.child"] if name == "a.b.parent" else []

    store = Store(dunvell.open_duckdb_registry(":memory:")._db)
    with pytest.raises(UserException) as err:
        store.drop_features({"a.b.parent": {}})
    assert err.value.message == "You must drop all dependant features  {'a.b.child'} before dropping this feature."


def test_a_file_held_by_another_process_is_waited_for_then_refused_as_busy(tmp_path, identity):
    path = str(tmp_path / "held.duckdb")
    store = dunvell.open_duckdb_registry(path)
    child = textwrap.dedent(f"""
        import os, sys
        from tarnwick._engine.components.registry import dunvell
        from tarnwick._engine.shared.exceptions import UserException
        try:
            session = dunvell.open_duckdb_registry({path!r})._db
            session.begin()  # an existing file is opened at its first use
            session.rollback()
            print("opened")
        except UserException as e:
            print(e.code, "|", e.message)
    """)

    def run(wait):
        env = dict(os.environ, TARNWICK_REGISTRY_LOCK_WAIT=wait)
        return subprocess.Popen([sys.executable, "-c", child], stdout=subprocess.PIPE, text=True, env=env)

    # Opened and checked, the file is let go: another process opens it at once.
    assert run("0").communicate(timeout=60)[0].strip() == "opened"
    # A transaction holds it: past the wait bound, "registry busy" names the holder.
    store._db.begin()
    code, message = run("0.3").communicate(timeout=60)[0].split(" | ")
    assert code == "REGISTRY-BUSY"
    assert message.startswith("registry busy:") and f"(PID {os.getpid()})" in message and path in message
    code, message = run("soon").communicate(timeout=60)[0].split(" | ")
    assert code == "REGISTRY-OPTION-INVALID" and "TARNWICK_REGISTRY_LOCK_WAIT" in message
    # Within the bound, the waiting process gets the file once the holder commits.
    waiting = run("60")
    time.sleep(0.5)
    store._db.commit()
    assert waiting.communicate(timeout=60)[0].strip() == "opened"
    del store


def test_option_texts_and_missing_identity(tmp_path):
    for bad in ["", "duckdb:", "postgres:", "registry.duckdb"]:
        with pytest.raises(UserException) as err:
            dunvell.open_registry_from_option(bad)
        assert err.value.code == "REGISTRY-OPTION-INVALID"
    store = dunvell.open_duckdb_registry(":memory:")
    engine.set_user_context(None)
    with pytest.raises(ApplicationException) as err:
        store.is_feature("a.b.c")
    assert err.value.code == "UNAUTHORIZED"
