"""The registry store on PostgreSQL as the host uses it: installed by the
owner role, opened as the runtime role with open_postgres_registry, from the
settings and from the CLI's --registry postgres:CONNINFO; a wrong password
is refused without showing the connection string. Runs under
scripts/pg_test_server, which provides the server (never skipped)."""

import os
import pathlib
import re
import subprocess

import pytest

import tarnwick._engine as engine
from tarnwick._engine.components.registry import dunvell
from tarnwick._engine.datamodel.expr_and_features.classes import Expression, Feature, LocalFeatures
from tarnwick._engine.datamodel.types.Type import deserialize_type
from tarnwick._engine.shared import bravik
from tarnwick._engine.shared.exceptions import ApplicationException

CORVEX = pathlib.Path(os.environ.get("TW_BUILD_DIR", "build/release")) / "bin" / "corvex"


def setting(name):
    value = os.environ.get(name)
    assert value, f"{name} is not set: run the tests under scripts/pg_test_server run"
    return value


@pytest.fixture(scope="module")
def dsn():
    dunvell.install_postgres_registry(setting("TW_TEST_PG_OWNER_DSN"), setting("TW_TEST_PG_APP_ROLE"))
    return setting("TW_TEST_PG_DSN")


@pytest.fixture
def project():
    def use(name):
        engine.set_user_context(bravik.Bravik("user-" + name, name))
    use("py-a")
    yield use
    engine.set_user_context(None)


def feature(name, type_="BIGINT"):
    return Feature(name=name, function="ADD", params={"a": Expression.LiteralVarchar("x")},
                   feature_type=deserialize_type(type_), dependencies={name: 0},
                   properties={"mode_overwrite": "NORMAL"})


def wrong_password(dsn):
    return re.sub(r"password=\S+", "password=Not-The-Pw", dsn)


def test_open_persist_and_read_back_per_project(dsn, project):
    store = dunvell.open_postgres_registry(dsn)
    assert isinstance(store, dunvell.PostgresRegistryStore) and store._db.dialect == "postgres"
    with engine.registry_store_scope(store):
        assert store.persist_features(LocalFeatures({"py.q.price": feature("py.q.price")})) == {
            "py.q.price": ("CREATED", "Feature created as not exists")}
        store.commit()
        assert store.alter_features({"py.q.price": {"positions": [["FIRST"]]}}) == {"py.q.price": ("NEW_POSITION", "1")}
        store.commit()
    again = dunvell.open_registry_from_option("postgres:" + dsn)
    assert again.get_feature("py.q.price").feature_type.serialize("CORVEX") == "BIGINT"
    assert [(r["name"], r["position"]) for r in again.read_project_rows()] == [("py.q.price", 1.0)]
    project("py-b")
    assert not again.is_feature("py.q.price") and again.read_project_rows() == []


def test_settings_select_the_postgres_store(dsn, project, monkeypatch):
    monkeypatch.setenv("TARNWICK_REGISTRY_STORE", "postgres")
    monkeypatch.setenv("TARNWICK_REGISTRY_DSN", dsn)
    out = subprocess.run([str(CORVEX), "translate", "--project", "py-a", "SELECT py.q.nowhere"],
                         capture_output=True, text=True, timeout=60)
    assert "DATABASE_CONNECTION_FAILED" not in out.stderr
    monkeypatch.setenv("TARNWICK_REGISTRY_DSN", wrong_password(dsn))
    out = subprocess.run([str(CORVEX), "translate", "SELECT py.q.nowhere"], capture_output=True, text=True, timeout=60)
    assert out.returncode != 0 and "DATABASE_CONNECTION_FAILED" in out.stderr


def test_wrong_password_never_shows_the_connection_string(dsn):
    bad = wrong_password(dsn)
    with pytest.raises(ApplicationException) as err:
        dunvell.open_postgres_registry(bad)
    assert err.value.code == "DATABASE_CONNECTION_FAILED"
    out = subprocess.run([str(CORVEX), "translate", "--registry", "postgres:" + bad, "SELECT a.b.c"],
                         capture_output=True, text=True, timeout=60)
    assert out.returncode != 0
    assert "DATABASE_CONNECTION_FAILED" in out.stderr
    for text in (str(err.value), err.value.message, out.stderr, out.stdout):
        for part in re.findall(r"=(\S+)", dsn) + ["Not-The-Pw"]:
            assert part not in text, part
