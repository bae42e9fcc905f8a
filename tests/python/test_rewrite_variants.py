"""The VARIANT rewrite's texts as the host sees them: serialized arrays
against the json module, the scoped expression catalog, node names, and the
host-side JSON helpers."""
import datetime
import hashlib
import json
import random

import pytest

from tarnwick._engine.components.translator.rewrites.rewrite_variants import (
    MyJSONEncoder, _generate_new_feature_name, apply_replacements_to_array, convert_dict_keys,
    create_unique_node_name, deserialize_expr, expr_catalog, extract_ref_type_and_value,
    extract_string_from_json_list_of_one, filter_out_duplicates, get_identifiers_from_array, hash_str,
    is_serialized_array, reverse_mapping, rewrite_macros, serialize_expr)
from tarnwick._engine.datamodel.expr_and_features.classes import ArrayExpr, Expression, LocalFeatures
from tarnwick._engine.shared.exceptions import ApplicationException


def _names(rng, count):
    alphabet = ['a', 'Z', '"', '\\', '/', '\n', '\t', '\x00', '\x1f', '\x7f', 'é', '\u2028', '€', '😀', '𝄞', ' ', '#', ':']
    return [''.join(rng.choice(alphabet) for _ in range(rng.randrange(0, 6))) for _ in range(count)]


def test_serialized_arrays_match_json_dumps():
    rng = random.Random(7)
    lf = LocalFeatures()
    for _ in range(200):
        names = _names(rng, rng.randrange(0, 5))
        inner = _names(rng, rng.randrange(0, 3))
        expr = ArrayExpr(value=[Expression.Identifier(n) for n in names]
                         + [ArrayExpr(value=[Expression.Identifier(n) for n in inner])])
        assert serialize_expr(expr, lf) == json.dumps(names + [json.dumps(inner)])


def test_catalog_is_scoped():
    lf = LocalFeatures()
    x = Expression.Identifier("x")
    array = ArrayExpr(value=[x])
    with expr_catalog() as catalog:
        text = serialize_expr(array, lf)
        assert deserialize_expr(text, lf) is array and len(catalog) == 2
        assert deserialize_expr("x", lf).get_value_identifier() == "x"
    # Outside the scope the text is read by its rules alone.
    back = deserialize_expr('["x", "y"]', lf)
    assert [e.get_value_identifier() for e in back.get_inner_exprs()] == ["x", "y"]
    with pytest.raises(ApplicationException) as err:
        serialize_expr("not an expression", lf)
    assert err.value.code == "EXPR-NOT-AN-EXPR"


def test_small_texts():
    assert hash_str("") == hashlib.sha256(b"").hexdigest()[:8] == "e3b0c442"
    assert is_serialized_array("[1, 2]") and not is_serialized_array(" [1]") and not is_serialized_array("[1, 2")
    assert extract_string_from_json_list_of_one('["abc"]') == "abc"
    assert extract_ref_type_and_value("#r:T 'v'") == ("r", "T", "v")
    assert extract_ref_type_and_value("#r:T") == (None, None, None)
    assert create_unique_node_name("f", {"b": "y-1", "a": "x"}) == "f__CTX_a_x_b_y_1"
    assert filter_out_duplicates({"first": {"A"}, "second": {"A"}, "third": {"B"}}) == {"third": {"B"}}
    assert reverse_mapping({"p": "c", "q": "c", "r": "d"}) == {"c": ["p", "q"], "d": ["r"]}
    assert get_identifiers_from_array('["a", "#L", "b"]') == ["a", "b"]
    assert apply_replacements_to_array('["a","b"]', {"a": "é"}) == json.dumps(["é", "b"])
    assert _generate_new_feature_name("sales.amount", "1A2B3C4D") == "amount_1A2B3C4D"


class _Unknown:
    pass


class _Record:
    def to_dict(self):
        return {"k": 1}


class _Array:
    def tolist(self):
        return [[1, 2]]


class _Int:
    def __index__(self):
        return 7


def test_my_json_encoder():
    def enc(value):
        return json.loads(json.dumps(value, cls=MyJSONEncoder))

    assert enc(datetime.date(2024, 1, 1)) == "2024-01-01T00:00:00.000Z"
    assert enc(datetime.datetime(2024, 3, 5, 14, 7, 9, 123456)) == "2024-03-05T14:07:09.123Z"
    tz = datetime.timezone(datetime.timedelta(hours=5))
    assert enc(datetime.datetime(2024, 3, 5, 14, 7, 9, tzinfo=tz)) == "2024-03-05T14:07:09.000Z"
    assert enc({3}) == [3]
    assert enc(_Record()) == {"k": 1}
    assert enc(_Array()) == [[1, 2]]
    assert enc(_Int()) == 7
    assert enc(_Unknown()) == "_Unknown"
    assert issubclass(MyJSONEncoder, json.JSONEncoder)


def test_convert_dict_keys():
    data = {("a", 1): [{("b",): 2, "c": 3}], "d": ("x", "y")}
    assert convert_dict_keys(data) == {"('a', 1)": [{"('b',)": 2, "c": 3}], "d": ("x", "y")}


def test_macro_rewrite_reachable_from_host():
    rewrite_macros(LocalFeatures())
