"""Hashes, the encoder class, the debug serializer, helpers and the cache
decorator through their Python module paths."""
import datetime
import json

import pytest

from tarnwick._engine.shared import cache, utils
from tarnwick._engine.shared.bravik import Bravik
from tarnwick._engine.shared.enums import LanguageEnum
from tarnwick._engine.shared.exceptions import ApplicationException


def test_alphanum_hash_vectors():
    assert utils.alphanum_hash("abc") == "2FMS3UZS"
    assert utils.alphanum_hash("abc", length=16, case_sensitive=True) == "ux8rGnISeVZsCTdC"
    sixty = utils.alphanum_hash("abc", 60)
    assert len(sixty) == 60 and sixty.startswith("2FMS3UZS")
    assert utils.alphanum_hash(("a", 1)) == utils.alphanum_hash('[\n    "a",\n    1\n]')
    assert utils.alphanum_hash(()) == utils.alphanum_hash("[]")
    with pytest.raises(ApplicationException) as info:
        utils.alphanum_hash(None, 0)
    assert info.value.code == "ALPHANUMHASH-ON-NONE"
    alphabet = "123456789ABCDEFGHJKMNPQRSTUVWXYZ"
    assert [utils.custom_base_encode(n, alphabet) for n in (0, 31, 32)] == ["1", "Z", "21"]


def test_encoder_class_rules():
    class Both:
        def to_dict(self):
            return {"via": "to_dict"}

        def model_dump(self):
            return {"via": "model_dump"}

    class Broken:
        def to_dict(self):
            raise TypeError("no")

    value = ({"s"}, Both(), Broken(), datetime.date(2024, 1, 2), Bravik("u", "p"), LanguageEnum.TRINO)
    text = json.dumps(value, cls=utils.MyJSONEncoder)
    assert json.loads(text) == [["s"], {"via": "to_dict"}, "Broken", "2024-01-02T00:00:00.000Z",
                                {"id": "u", "project_id": "p", "allow_persistence": True}, "TRINO"]
    # The engine's own writer applies the same rules.
    assert utils.pprint(value, as_string=True) == json.dumps(value, cls=utils.MyJSONEncoder, sort_keys=True, indent=4)


def test_serialize_object_for_logging():
    loop = [1]
    loop.append(loop)
    assert utils.serialize_object_for_logging(loop) == ["<class 'int'>1", "<circular_ref>"]
    shared = [2]
    assert utils.serialize_object_for_logging({"a": shared, "b": shared}) == {"a": ["<class 'int'>2"],
                                                                             "b": ["<class 'int'>2"]}

    class Record:
        def __init__(self):
            self.name, self._hidden, self.kind = "n", 1, LanguageEnum.DUCKDB

    assert utils.serialize_object_for_logging(Record()) == {"name": "<class 'str'>n",
                                                           "kind": "<enum 'LanguageEnum'>DUCKDB"}
    assert utils.serialize_object_for_logging(None) == "<class 'NoneType'>None"


def test_helpers_keep_host_objects_and_order():
    marker = object()
    assert utils.deduplicate_preserve_order(["b", "a", "b", marker, marker]) == ["b", "a", marker]
    assert utils.flatten_nested_array([1, [2, [3, (4, 5)]], 5]) == [1, 2, 3, (4, 5), 5]
    assert utils.get_item_at_idx([1, 2], -1) is None and utils.get_item_at_idx([1], 5, "d") == "d"
    assert utils.get_namespace("a.b.c") == ("a.b", "c") and utils.get_namespace("abc") == (None, "abc")
    assert utils.replace_item_by_items(["*", "x"], "*", ["a", "b"]) == ["a", "b", "x"]
    assert utils.subtract_arrays_ordered(["a", "b", "a", "c"], ["a", "c", "d"]) == ["b", "a"]
    assert utils.transform_outside_quotes("SELECT 'A' `B'` C", str.lower) == "select 'A' `B'` c"
    assert utils.parse_duration("10ms") == 0.01 and utils.parse_duration(".5s") is None
    assert utils.empty_dict_if_none("k", 0) == {"k": 0} and utils.empty_dict_if_none("k", None) == {}
    assert utils.is_valid_name("a.b/c") and not utils.is_valid_name("a-b")
    assert utils.is_like("ab%", "abc") and not utils.is_like("ab%", "ab\nc")
    with pytest.raises(TypeError):
        utils.deduplicate_preserve_order([[1]])
    deep = []
    for _ in range(1000):
        deep = [deep]
    with pytest.raises(ApplicationException):
        utils.flatten_nested_array(deep)


def test_deduplicate_identifier_expr():
    class IdentifierExpr:
        def __init__(self, value):
            self.value = value

        def __repr__(self):
            return f"IdentifierExpr({self.value})"

    a1, a2, b = IdentifierExpr("a"), IdentifierExpr("a"), IdentifierExpr("b")
    assert utils.deduplicate_identifier_expr_preserve_order([a1, b, a2]) == [a1, b]
    with pytest.raises(ApplicationException) as info:
        utils.deduplicate_identifier_expr_preserve_order([a1, "x"])
    assert info.value.code == "IMPOSSIBLE-TO-DEDUPLICATE"
    assert "ITEM-IS-NOT-AN-IDENTIFIER-EXPR" in info.value.message


def test_cached_function():
    now = [1000.0]
    cache._clear()
    cache._set_clock(lambda: now[0])
    try:
        calls = []

        @cache.cached_function(ttl_seconds=10)
        def build(x=0):
            """Builds."""
            calls.append(x)
            return {"rows": [x]}

        assert build.__name__ == "build" and build.__doc__ == "Builds."
        first = build(1)
        first["rows"].append("changed")  # callers cannot change what others receive
        assert build(1) == {"rows": [1]} and calls == [1]
        assert build(x=1) == {"rows": [1]} and calls == [1, 1]  # by name: another entry
        now[0] += 10
        build(1)
        assert calls == [1, 1, 1]
    finally:
        cache._set_clock(None)
        cache._clear()
