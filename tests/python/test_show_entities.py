"""The SHOW catalogue from Python: the query services, the helpers of the
catalogue rows, the namespace filter, and `corvex show`'s usage errors."""
import csv
import io
import os
import pathlib
import subprocess

import pytest

from tarnwick._engine.components.actions import show_entities, utils
from tarnwick._engine.shared.enums import FunctionCategoryEnum

BUILD = pathlib.Path(os.environ.get("TW_BUILD_DIR", "build/release"))
CORVEX = BUILD / "bin" / "corvex"


def test_query_services():
    rows = utils.query_dict_with_duckdb([{"A": 2, "B": "x"}, {"A": 1, "L": ["p"]}],
                                        "SELECT * FROM data_table ORDER BY A")
    assert rows == [{"A": 1, "B": None, "L": ["p"]}, {"A": 2, "B": "x", "L": None}]
    assert utils.query_duckdb_local("SELECT 1 AS x") == [{"x": 1}]
    with pytest.raises(Exception) as err:
        utils.query_duckdb_local("COPY (SELECT 1) TO 'x.csv'")
    assert "DUCKDB-QUERY-FAILED" in str(err.value) or getattr(err.value, "code", "") == "DUCKDB-QUERY-FAILED"
    assert utils.to_plain_value({"a": (1, [2])}) == {"a": [1, [2]]}
    assert utils.get_registry_db_prefix() == "registry_db"


def test_row_helpers():
    rows = [{"NAME": "TRIM", "DISPLAY_ORDER": [3, 200]}, {"NAME": "ABS", "DISPLAY_ORDER": [1, 100]},
            {"NAME": "LEFT", "DISPLAY_ORDER": [3, 100]}]
    same = show_entities._sequentialize_display_order(rows)
    assert same is rows
    assert [(r["NAME"], r["DISPLAY_ORDER"]) for r in rows] == [("ABS", [1, 1]), ("LEFT", [3, 1]), ("TRIM", [3, 2])]
    assert show_entities._format_category(FunctionCategoryEnum.MATH__ARITHMETIC) == ["Math", "Arithmetic"]
    assert show_entities._clean_operator("{{ a }} + {{ b }}") == "a + b"
    assert show_entities._clean_operator(None) is None
    assert show_entities.generate_sql_filter_for_namespaces(["a"], 1).strip() == \
        "((NAME LIKE 'a.%' AND NAME NOT LIKE 'a.%.%' ))"


@pytest.mark.skipif(not CORVEX.exists(), reason="corvex CLI not built")
@pytest.mark.parametrize("args", [["show"], ["show", "functions", "-f", "x.cvx"], ["show", "--format", "xml", "docs"]])
def test_show_usage_errors_exit_64(args):
    out = subprocess.run([str(CORVEX), *args], capture_output=True, text=True, timeout=60)
    assert out.returncode == 64, out.stderr


@pytest.mark.skipif(not CORVEX.exists(), reason="corvex CLI not built")
def test_show_syntax_error_is_a_user_error():
    out = subprocess.run([str(CORVEX), "show", "functions like"], capture_output=True, text=True, timeout=60)
    assert out.returncode == 1
    assert out.stderr.startswith("error SYNTAX-ERROR")


def corvex(*args):
    return subprocess.run([str(CORVEX), *args], capture_output=True, text=True, timeout=300)


@pytest.mark.skipif(not CORVEX.exists(), reason="corvex CLI not built")
def test_show_prints_the_table_of_run():
    shown = corvex("show", "functions like 'ARRAY%'", "--format", "csv")
    ran = corvex("run", "SHOW FUNCTIONS LIKE 'ARRAY%'", "--format", "csv")
    assert shown.returncode == 0, shown.stderr
    assert shown.stdout == ran.stdout
    rows = list(csv.reader(io.StringIO(shown.stdout)))
    assert rows[0][:3] == ["NAME", "CATEGORY", "DISPLAY_ORDER"]
    names = [row[0] for row in rows[1:]]
    assert names and all(n.startswith("ARRAY") for n in names)


@pytest.mark.skipif(not CORVEX.exists(), reason="corvex CLI not built")
def test_show_features_lists_the_projects_namespace_only(tmp_path):
    import tarnwick._engine as engine
    from tarnwick._engine.components.registry import dunvell
    from tarnwick._engine.datamodel.expr_and_features.classes import Expression, Feature, LocalFeatures
    from tarnwick._engine.datamodel.types.Type import deserialize_type
    from tarnwick._engine.shared import bravik

    def feature(name):
        return Feature(name=name, function="ADD", params={"a": Expression.LiteralVarchar("x")},
                       feature_type=deserialize_type("BIGINT"), dependencies={name: 0},
                       properties={"mode_overwrite": "NORMAL"})

    path = str(tmp_path / "registry.duckdb")
    store = dunvell.open_duckdb_registry(path)
    for project, names in [("proj-a", ["A_B.M.F1", "A_B.M.F2", "AXB.M.G"]), ("proj-b", ["A_B.M.SECRET"])]:
        engine.set_user_context(bravik.Bravik("user-1", project))
        store.persist_features(LocalFeatures({n: feature(n) for n in names}))
        store.commit()
    engine.set_user_context(None)
    del store

    out = corvex("show", "features in a_b.m", "--registry", "duckdb:" + path, "--project", "proj-a",
                 "--format", "csv")
    assert out.returncode == 0, out.stderr
    names = sorted(row[0] for row in list(csv.reader(io.StringIO(out.stdout)))[1:])
    assert names == ["A_B.M.F1", "A_B.M.F2"]
