"""The listener module's name tables and the host-side parse driver, as the
host reaches them by module path."""
import importlib

import pytest


def module(path):
    return importlib.import_module("tarnwick._engine." + path)


def test_name_tables_and_parser_lang():
    lorvask = module("components.parser.antlr.Lorvask")
    assert lorvask.get_canonical_type("INT64") == "BIGINT"
    assert lorvask.get_canonical_type("int32") == "int32"
    assert lorvask.get_bind_functions()[0] == "BIND_VALUES"
    assert len(lorvask.get_operators_that_look_like_functions()) == 14
    assert [(m.name, m.value) for m in lorvask.ParserLang] == [("NATIVE", "native"), ("HOST", "host")]


def test_parse_query_returns_actions_and_log():
    host = module("components.parser.parser_host")
    actions, logs = host.parse_query("SELECT a + 1 AS total")
    assert isinstance(actions, list)
    assert logs == ""


def test_parse_query_errors():
    host = module("components.parser.parser_host")
    with pytest.raises(Exception) as raised:
        host.parse_query("SELECT (")
    assert "ERROR-WHILE-PARSING-CORVEX" in repr(raised.value) or "ERROR-WHILE-PARSING-CORVEX" in str(raised.value)
    with pytest.raises(Exception) as refused:
        host.parse_query("SELECT -a AS total")
    assert getattr(refused.value, "code", None) == "UNARY-OPERATOR-NOT-SUPPORTED"
    with pytest.raises(TypeError, match="str"):
        host.parse_query(1)
    with pytest.raises(TypeError, match="bool"):
        host.parse_query("SELECT 1", 1)
