"""Query event records as the host builds them; their log entries are checked
on captured records in the C++ tests."""
import pytest

from tarnwick._engine.shared import events as ev
from tarnwick._engine.shared.enums import LanguageEnum
from tarnwick._engine.components.parser.antlr.models import AntlrActions

BASE = ("u", "p", "SELECT f\nFROM t", LanguageEnum.TRINO)


def test_records_emit_and_compare():
    actions = AntlrActions.from_dict_list([])
    records = [
        ev.QueryReceived(*BASE, "agent"),
        ev.QueryParsed(*BASE, actions),
        ev.EchoQueryDetected(*BASE),
        ev.FeaturesPersisted(*BASE, []),
        ev.QueryTranspiled(*BASE, "a\nb"),
        ev.HybridQueryTranspiled(*BASE, "a"),
        ev.JDBCQueryTranspiled(*BASE, "a"),
        ev.SQLPassedThrough(*BASE, "a"),
        ev.QueryEvent(*BASE),
    ]
    for r in records:
        assert isinstance(r, ev.QueryEvent)
        ev.emit_event(r)
    assert records[1].actions is actions
    assert records[0].language is LanguageEnum.TRINO
    assert ev.QueryReceived(*BASE, "agent") == records[0]
    assert ev.QueryEvent(*BASE) != ev.EchoQueryDetected(*BASE)


def test_records_are_frozen_and_typed():
    r = ev.QueryReceived(*BASE, "agent")
    with pytest.raises(AttributeError):
        r.query = "other"
    assert r.query == BASE[2]
    with pytest.raises(TypeError):
        ev.QueryParsed(*BASE, [])
    with pytest.raises(TypeError):
        ev.QueryReceived("u", "p", "q", "TRINO", "agent")
    with pytest.raises(TypeError):
        ev.emit_event("not an event")


def test_sanitize():
    assert ev.sanitize_sql_for_logging("a\r\n\tb") == "a\\r\\n\\tb"
    assert ev.sanitize_sql_for_logging("WITH (PASSWORD = 'x')") == "WITH (PASSWORD = '***REDACTED***')"
