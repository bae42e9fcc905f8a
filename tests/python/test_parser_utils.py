"""Parser text helpers and comment tokens at their module paths."""
from types import SimpleNamespace

import pytest

from tarnwick._engine.components.parser import utils, selvane, strict_syntax


@pytest.mark.parametrize("query, cleaned", [
    ("select f(x) from t where a = 'It''s'", "SELECT F(X) FROM T WHERE A = 'It''s'"),
    ("SELECT '()' AS x", "SELECT '()' AS X"),
    ("select to_json(myFeat) as j", "SELECT TO_JSON(MYFEAT) AS J"),
    ("select 1 -- it's\n, 'x'", "SELECT 1 -- IT'S\n, 'x'"),
    ("SELECT NS/F1", 'SELECT "NS/F1"'),
])
def test_clean_query(query, cleaned):
    assert utils.clean_query(query) == cleaned


def test_small_helpers():
    assert utils.find_matching_paren("f(a(b))c", 1) == 7
    assert utils.remove_quotes("`a'b`") == "a''b"
    assert utils.strip_sql_comments("a /* x -- y */ b") == "a /* x"
    assert utils.xml_encode(["<", "&"]) == ["&lt;", "&amp;"]
    assert utils.xml_encode(None) is None
    assert strict_syntax.is_non_strict_mode("-- NON-STRICT\nSELECT 1")


def test_comment_tokens():
    tok = lambda text, line, col: SimpleNamespace(text=text, line=line, column=col)
    tokens = [tok(" ", 1, 0), tok("-- keep\n", 1, 2), tok("-- SQL\n", 2, 0), tok("/* b */", 3, 1)]
    assert selvane._extract_comment_tokens(tokens) == [
        {"type": "line", "text": "-- keep", "line": 1, "column": 2},
        {"type": "block", "text": "/* b */", "line": 3, "column": 1},
    ]
    assert selvane._DIRECTIVE_KEYWORDS == ("NON-STRICT", "SQL", "CORVEX")
    assert selvane._is_directive_comment("-- SQLite notes")


def test_helper_errors_are_engine_errors():
    from tarnwick._engine.shared.exceptions import ApplicationException
    with pytest.raises(ApplicationException) as e:
        utils.remove_quotes(5)
    assert e.value.code == "IDENTIFIER-TYPE-NOT-VALID"
    with pytest.raises(ApplicationException) as e:
        utils.xml_encode(1.5)
    assert e.value.code == "UNSUPPORTED-TYPE"
    with pytest.raises(TypeError):
        utils.xml_encode(["a", 1])
