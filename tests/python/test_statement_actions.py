"""The statement actions from Python: the modules at their paths, the host
hook, DESCRIBE's JSON text against json.dumps, the page conversion of SHOW
DOCS against Python's re, the static result tables against Jinja2, the main
road through query_tw_helper and the README's command through the CLI."""
import datetime
import json
import os
import pathlib
import random
import re
import shlex
import subprocess
import uuid

import jinja2
import pytest

import tarnwick._engine as engine
from tarnwick._engine.components.actions import describe, format_features, prepare_prepared_statement
from tarnwick._engine.components.actions import select_features, show_create_features, utils
from tarnwick._engine.components.orchestrator import query_tw_helper
from tarnwick._engine.components.parser import selvane
from tarnwick._engine.components.parser.antlr.models import ParserOpts
from tarnwick._engine.components.registry import docs
from tarnwick._engine.components.translator.antlr import get_feature_details_from_antlr_actions
from tarnwick._engine.components.translator.utils import sanitize_static_data_in_query, wi_sql_factory
from tarnwick._engine.datamodel.misc.QueryAttributes import QueryAttributes
from tarnwick._engine.shared import bravik
from tarnwick._engine.shared.context_vars import get_output_data
from tarnwick._engine.shared.enums import LanguageEnum
from tarnwick._engine.shared.exceptions import ApplicationException, UserException

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("TW_BUILD_DIR", ROOT / "build" / "release"))
CORVEX = BUILD / "bin" / "corvex"
DUCKDB = LanguageEnum.DUCKDB
SOURCE = " FOR X := INPUT(BIGINT), BIND_VALUES(ARRAY[1, 2]) AS (X)"


@pytest.fixture(autouse=True)
def request_context():
    engine.reset_context_vars()
    engine.set_user_context(bravik.Bravik.local())
    yield
    engine.reset_context_vars()


def parsed(text):
    actions = selvane.parse_actions(text, ParserOpts()).unwrap()
    return actions, get_feature_details_from_antlr_actions(actions, {}, False)


def entries(response):
    assert response["errors"] in (None, [], {}), response["errors"]
    return response["data"]["default"]


def test_modules_and_constants():
    for module, names in [(select_features, ["select_features", "_expand_trace_features"]),
                          (prepare_prepared_statement, ["prepare_prepared_statement"]),
                          (describe, ["describe"]),
                          (format_features, ["format_features", "get_formatted_query"]),
                          (show_create_features, ["show_create_features"]),
                          (utils, ["generate_query_sql_to_return_static_data", "compute_columns_to_display",
                                   "use_global_properties", "feature_names_from_query",
                                   "feature_expressions_to_feature_names", "postprocess_query_sql",
                                   "convert_content", "generate_svelte_path"])]:
        for name in names:
            assert callable(getattr(module, name)), (module.__name__, name)
    assert format_features._BIND_FUNCTIONS == ("BIND_VALUES", "BIND_VALUE", "BIND_SQL", "BIND_SQL_OR",
                                               "BIND_COLUMNS", "BIND_KEYSET")
    assert format_features._UNNAMED_PREFIXES == ("UNNAMED_FEATURE_", "UNNAMED_FIELD_", "UNNAMED_", "ANONYMOUS_")


def test_actions_called_directly():
    actions, details = parsed("SELECT TRACE C := B + 1 FOR X := INPUT(BIGINT), A := X * 2, B := A + 1")
    assert select_features._expand_trace_features(["C"], details.local_features) == ["X", "A", "B", "C"]
    assert format_features.get_formatted_query(actions, details) == \
        "SELECT TRACE C := B + 1\nFOR\n    X := INPUT(BIGINT),\n    A := X * 2,\n    B := A + 1;"
    assert format_features._build_clause_lists(details.local_features) == ([], [], ["X", "A", "B"])
    assert format_features._formatting_unsupported_reason(parsed("DROP FEATURE x")[0]) == \
        "only SELECT queries can be formatted"
    with pytest.raises(TypeError):
        describe.describe([], {}, False, DUCKDB, details)
    assert utils.use_global_properties(parsed("USE TW.N1; SELECT a")[0]) == \
        utils.use_global_properties(parsed("USE TW.N1; USE TW.N1; SELECT a")[0])


def test_host_hook_from_python():
    query = "SELECT X, Y := X + 1" + SOURCE
    seen = []

    def keep(qa):
        seen.append(qa)
        return qa

    out = entries(query_tw_helper(query, DUCKDB, reference="default", transform_funcs={"query_attributes": keep}))
    assert len(seen) == 1 and isinstance(seen[0], QueryAttributes)
    assert out["query_outputs"] == [["X", "BIGINT"], ["Y", "BIGINT"]]

    engine.reset_context_vars()
    engine.set_user_context(bravik.Bravik.local())
    with pytest.raises(ApplicationException) as wrong:
        query_tw_helper(query, DUCKDB, reference="default", transform_funcs={"query_attributes": lambda qa: 1})
    assert wrong.value.args[0] == "TRANSFORM-FUNC-INVALID" and "query_attributes" in wrong.value.args[1]

    class HookFailed(Exception):
        pass

    def raises(qa):
        raise HookFailed("from the host")

    engine.reset_context_vars()
    engine.set_user_context(bravik.Bravik.local())
    with pytest.raises(HookFailed, match="from the host"):
        query_tw_helper(query, DUCKDB, reference="default", transform_funcs={"query_attributes": raises})


# ---- DESCRIBE's text is json.dumps of the same records ---------------------

def reference_default(o):
    if isinstance(o, uuid.UUID):
        return str(o)
    if isinstance(o, datetime.date):
        if not isinstance(o, datetime.datetime):
            o = datetime.datetime(o.year, o.month, o.day)
        return o.strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3] + "Z"
    raise TypeError(type(o).__name__)


def test_describe_text_is_json_dumps_of_the_records():
    actions, details = parsed(
        "SELECT X, Y := X || 'é✓\U0001F600\u2028\"\\', Z := TIMESTAMP '2024-01-02 03:04:05.678901', "
        "W := 0.1 + 1e22 + 123456789.125 + 1e-7 FOR X := INPUT(VARCHAR); DESCRIBE Y, Z, W, Y")
    details.local_features.get("Y").id = uuid.UUID("12345678-1234-5678-1234-567812345678")
    plus_five = datetime.timezone(datetime.timedelta(hours=5))
    details.local_features.get("Z").computed_properties = {
        "at": datetime.datetime(2024, 5, 6, 7, 8, 9, 123456), "day": datetime.date(2024, 2, 29),
        "utc": datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc),
        "offset": datetime.datetime(2024, 1, 1, 5, 30, tzinfo=plus_five), "u": uuid.UUID(int=5), "é": "ü"}
    describe.describe(actions, {}, False, DUCKDB, details)
    ns = get_output_data()["unknown"]
    records = ns["entities"]
    assert [r["name"] for r in records] == ["Y", "Z", "W", "Y"]
    assert ns["query_outputs"] == [["OUTPUT", "VARCHAR"]]
    [row] = utils.query_duckdb_local(ns["query_sql"])
    assert row["OUTPUT"] == json.dumps(records, default=reference_default)
    assert "\\u00e9\\u2713\\ud83d\\ude00\\u2028" in row["OUTPUT"]
    assert '"id": "12345678-1234-5678-1234-567812345678"' in row["OUTPUT"]


# ---- page conversion against Python's re ------------------------------------

def reference_md(content, samples):
    def example(m):
        entry = samples.get(m.group(1))
        if entry is None:
            return "```sql\n-- Code sample '" + m.group(1) + "' not found\n```"
        return "```sql\n" + (entry.get("CONTENT") or "") + "\n```"

    text = re.sub(r"@mermaid-block:start\n(.*?)\n@end", lambda m: "```mermaid\n" + m.group(1) + "\n```",
                  content, flags=re.DOTALL)
    text = re.sub(r"@cvx-playground\(([^)]+)\)", example, text)
    return re.sub(r"\n{3,}", "\n\n", text).strip() + "\n"


def reference_clean_frontmatter(content):
    m = re.match(r"^---\n(.*?)\n---\n?(.*)", content, flags=re.DOTALL)
    if not m:
        return content
    front, body = m.group(1), m.group(2)
    front = re.sub(r"\ncategory:.*", "", front)
    front = re.sub(r"^category:.*\n?", "", front)
    if "title_sidebar:" in front and "title:" not in front:
        front = front.replace("title_sidebar:", "title:")
    front = front.strip()
    return f"---\n{front}\n---\n\n{body}" if front else body


COMPONENTS = [("@mermaid-block", "Mermaid"), ("@cvx-playground(", "CVXPlayGround"), ("@cvx-preview(", "CVXPreview"),
              ("@railroad-block", "RailroadDiagram"), ("@syntax-block", "SyntaxBlock")]


def reference_svelte(content):
    cleaned = reference_clean_frontmatter(content)
    lines = [f'    import {c} from "$lib/components/{c}.svelte";' for marker, c in COMPONENTS if marker in cleaned]
    text = cleaned
    if lines:
        script = "<script>\n" + "\n".join(lines) + "\n</script>\n\n"
        m = re.match(r"^(---\n.*?\n---\n)", cleaned, flags=re.DOTALL)
        text = m.group(1) + script + cleaned[m.end():] if m else script + cleaned
    return re.sub(r"\n{3,}", "\n\n", text).strip() + "\n"


FRAGMENTS = ["---\n", "\n---\n", "---", "\n---", "category: Intro", "\ncategory:", "title_sidebar: T", "subtitle: s",
             "title: A", "@mermaid-block:start\n", "graph TD", "\n@end", "@end", "@cvx-playground(", ")", "NO_SUCH",
             "x(y", "\n", "\n\n\n", "\n\n\n\n\n", " ", "\t", "\u3000", "\x1c", "\r", "é", "\U0001F600",
             "@syntax-block", "@railroad-block", "@cvx-preview(", "text", "```", "<b>"]


def page_corpus():
    pages = [
        "",
        "intro\n@mermaid-block:start\ngraph TD\nA-->B\n@end\nafter",
        "@cvx-playground(NO_SUCH) and @cvx-playground() and @cvx-playground(a)(b)",
        "---\ntitle_sidebar: Guide\ncategory: Intro\n---\nBody line",
        "---\ncategory: only\n---\nBody",
        "---\ntitle_sidebar: T\nsubtitle: s\n---\n\n\n\nBody",
        "---\ntitle: x\n---\n@mermaid-block:start\ng\n@end\n",
        "Text\n@syntax-block\n",
        "---\n---\n---\nbody",
        "---\n\n---\n",
        "@mermaid-block:start\n@end@mermaid-block:start\nA\n@end",
        "@mermaid-block:start\nno end",
        "\u3000\x1c spaced \r\n\n\n\n\t",
    ]
    rng = random.Random(20261217)
    for _ in range(400):
        pages.append("".join(rng.choice(FRAGMENTS) for _ in range(rng.randint(1, 14))))
    return pages


def test_page_conversion_matches_python_re():
    samples = docs.get_docs_dict()
    for page in page_corpus():
        assert utils.convert_to_md_format({"CONTENT": page}) == {"CONTENT": reference_md(page, samples)}, repr(page)
        assert utils.clean_frontmatter_for_svelte(page) == reference_clean_frontmatter(page), repr(page)
        assert utils.convert_to_svelte_format({"CONTENT": page, "NAME": "a/b.md"}) == \
            {"CONTENT": reference_svelte(page), "SVELTE_PATH": "src/routes/docs/a/b/+page.md"}, repr(page)
        for target, expected in [("HTML", "<html>\n" + page + "\n</html>"), ("MDWS", "<mdws>\n" + page + "\n</mdws>"),
                                 ("RAW", page), ("md", page)]:
            row = {"CONTENT": page, "NAME": "n"}
            assert utils.convert_content(row, target) is row and row == {"CONTENT": expected, "NAME": "n"}


def test_page_conversion_rows_without_content_or_name():
    row = {"NAME": "x"}
    for target in ("MD", "HTML", "MDWS", "SVELTE", "RAW"):
        assert utils.convert_content(row, target) == {"NAME": "x"}
    with pytest.raises(KeyError):
        utils.convert_content({"CONTENT": "a"}, "SVELTE")
    assert utils.add_svelte_script_imports("body", needs_railroad=True) == \
        '<script>\n    import RailroadDiagram from "$lib/components/RailroadDiagram.svelte";\n</script>\n\nbody'
    assert utils.generate_svelte_path("guide") == "src/routes/docs/guide/+page.md"


# ---- static result tables: the engine's texts against Jinja2 ---------------

STATIC_TEXTS = json.loads((pathlib.Path(__file__).parent / "template_corpus" / "static_result_tables.json")
                          .read_text(encoding="utf-8"))


@pytest.mark.parametrize("language", [LanguageEnum.DUCKDB, LanguageEnum.TRINO, LanguageEnum.BIGQUERY,
                                      LanguageEnum.DATAFUSION])
def test_static_result_tables_render_as_jinja2(language):
    jinja = jinja2.Environment()
    no_column, no_row, no_row_bigquery, rows_text = STATIC_TEXTS
    wi = wi_sql_factory(language)
    keys = ["A", "L", "we'ird; \"col\""]
    rows = [{"A": "it's", "L": ["x", "y"]}, {"A": None, "we'ird; \"col\"": ""}, {"L": [], "A": "é"}]
    context = {"data": rows, "all_keys": keys, "all_types": ["VARCHAR", "VARCHAR", "VARCHAR"], "zip": lambda *a: list(zip(*a)),
               "wi": wi, "sanitize": sanitize_static_data_in_query, "language": language, "LanguageEnum": LanguageEnum}
    for source, ctx in [(no_column, {}), (no_row, {"all_keys": keys, "wi": wi}),
                        (no_row_bigquery, {"all_keys": keys, "wi": wi}), (rows_text, context)]:
        assert engine.render_template(source, ctx) == jinja.from_string(source).render(**ctx)
    generate = utils.generate_query_sql_to_return_static_data
    assert generate([], [], language) == jinja.from_string(no_column).render()
    no_row_source = no_row_bigquery if language == LanguageEnum.BIGQUERY else no_row
    assert generate([], [[k, "VARCHAR"] for k in keys], language) == \
        jinja.from_string(no_row_source).render(all_keys=keys, wi=wi)
    assert generate(rows, None, language) == jinja.from_string(rows_text).render(**context)


# ---- through the request entry and the CLI ---------------------------------

MAIN_ROAD_QUERY = ("SELECT K, SUM(V) GROUP BY K AS TOTAL FOR K := INPUT(VARCHAR), V := INPUT(BIGINT), "
                   "BIND_VALUES(ARRAY[ROW('a', 1), ROW('b', 2), ROW('a', 3)]) AS (K, V) ORDER BY K")


def test_query_tw_helper_matches_the_duckdb_golden():
    golden = ROOT / "tests" / "cpp" / "actions" / "golden" / "main_road" / "group_by.duckdb.sql"
    sql = entries(query_tw_helper(MAIN_ROAD_QUERY, DUCKDB, reference="default"))["query_sql"]
    assert sql + "\n" == golden.read_text(encoding="utf-8")
    if CORVEX.exists():
        out = subprocess.run([str(CORVEX), "sql", "--format", "json", sql], capture_output=True, text=True, timeout=60)
        assert out.returncode == 0, out.stderr
        assert json.loads(out.stdout) == [{"K": "a", "TOTAL": 4}, {"K": "b", "TOTAL": 2}]


@pytest.mark.skipif(not CORVEX.exists(), reason="corvex CLI not built")
def test_readme_main_command_through_the_cli():
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    m = re.search(r"^    (\./corvex run \".*\")\n\n((?:    .*\n)+)", readme, flags=re.MULTILINE)
    assert m, "README has no ./corvex run command with its output"
    argv = shlex.split(m.group(1))
    assert argv[:2] == ["./corvex", "run"]
    expected = "".join(line[4:] + "\n" for line in m.group(2).splitlines())
    out = subprocess.run([str(CORVEX), *argv[1:]], capture_output=True, text=True, timeout=120, cwd=ROOT)
    assert out.returncode == 0, out.stderr
    assert out.stdout == expected


def test_prepare_and_show_create_modules_refuse_wrong_arguments():
    actions, details = parsed("SELECT X" + SOURCE)
    with pytest.raises(TypeError):
        prepare_prepared_statement.prepare_prepared_statement(actions, {}, False, 42, details)
    with pytest.raises(TypeError):
        show_create_features.show_create_features(actions, {}, False, DUCKDB, object())
    # Without a PREPARE or SHOW CREATE statement neither writes anything.
    prepare_prepared_statement.prepare_prepared_statement(actions, {}, False, DUCKDB, details)
    show_create_features.show_create_features(actions, {}, False, DUCKDB, details)
    written = get_output_data().get("unknown", {})
    assert not {"code_snippet", "query_sql", "query_outputs"} & set(written), list(written)


def test_feature_expressions_refused():
    with pytest.raises(UserException) as err:
        utils.feature_expressions_to_feature_names(["a b"])
    assert err.value.args[0] == "INVALID-FEATURE-NAME-TO-SELECT"
    assert utils.feature_expressions_to_feature_names(["TW.a", "b"]) == ["TW.a", "b"]
    assert utils.postprocess_query_sql(LanguageEnum.DATAFUSION, "SELECT 'AB' AS \"É\", `CD`") == \
        "select 'AB' as \"é\", `CD`"
