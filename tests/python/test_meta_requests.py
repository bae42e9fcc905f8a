"""The pre-processor as the host reaches it: the same CONST query through
the Python request entry and through `corvex run`, and the pre-processor's
own module."""
import os
import pathlib
import subprocess

import pytest

import tarnwick._engine as engine
from tarnwick._engine.components.actions import utils
from tarnwick._engine.components.meta import meta
from tarnwick._engine.components.orchestrator import orchestrator as mod
from tarnwick._engine.components.registry import dunvell
from tarnwick._engine.shared import bravik
from tarnwick._engine.shared.enums import LanguageEnum
from tarnwick._engine.shared.exceptions import UserException

BUILD = pathlib.Path(os.environ.get("TW_BUILD_DIR", "build/release"))
CORVEX = BUILD / "bin" / "corvex"
TEXT = "CONST name := 'V', n := 41 SELECT @literal(n) + 1 AS @echo(name)"


@pytest.fixture
def request_context(tmp_path):
    engine.reset_context_vars()
    engine.set_user_context(bravik.Bravik.local())
    store = dunvell.open_duckdb_registry(str(tmp_path / "registry.duckdb"))
    with engine.registry_store_scope(store), engine.registry_sql_session_scope(store._db):
        yield
    engine.reset_context_vars()


def test_const_query_from_python(request_context):
    response = mod.query_tw_helper(TEXT, LanguageEnum.DUCKDB, reference="default")
    entries = response["data"]["default"]
    assert entries["query_meta_transformation"]["query_after_bind_keyset"] == "SELECT 41 + 1 AS V"
    assert entries["query_meta_transformation"]["const_values"] == {"NAME": "V", "N": 41}
    assert "default.meta_evaluation" in response["data"]
    assert utils.query_duckdb_local(entries["query_sql"]) == [{"V": 42}]


@pytest.mark.skipif(not CORVEX.exists(), reason="corvex CLI not built")
def test_const_query_from_the_cli():
    out = subprocess.run([str(CORVEX), "run", TEXT], capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    assert "V" in out.stdout and "42" in out.stdout


def test_module_operations(request_context):
    text, consts = meta.replace_metaprogramming_instructions("select @echo('A') as b")
    assert (text, consts) == ("SELECT A AS B", {})
    assert meta.find_matching_parentheses("('(')", 0) == 4
    assert meta.extract_const_blocks("CONST x := 'a--b';\nSELECT x") == [(0, 18, "x := 'a--b'")]
    assert meta.replace_asterisk_pattern("SELECT *(FEATURES) é", lambda shown: shown.lower()) == "SELECT features é"
    with pytest.raises(UserException) as err:
        meta._substitute_placeholders("x = '$1'", [None], "K", "E")
    assert err.value.code == "META-BIND-KEYSET-NULL-ARG"
    assert meta._substitute_placeholders("x = '$1'", ["it's"], "K", "E") == "x = 'it''s'"
