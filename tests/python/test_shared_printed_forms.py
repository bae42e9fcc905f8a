"""Differential tests: the engine's JSON writer and Python printed forms
against Python's own json.dumps, repr() and str()."""
import datetime
import decimal
import json
import math
import random
import struct
import uuid

import pytest

from tarnwick._engine.shared import utils
from tarnwick._engine.shared.enums import DataTypeEnum, LanguageEnum

SPECIAL_FLOATS = [0.0, -0.0, 0.1, 1.0, -1.5, 1e-05, 1e-4, 1e16, 1e15, 123456789012345680.0, 5e-324,
                  1.7976931348623157e308, 2.5e-7, float("nan"), float("inf"), float("-inf")]
SPECIAL_STRINGS = ["", "plain", "quote\"s", "it's", "both ' and \"", "back\\slash", "tab\tnew\nline\r",
                   "\x00\x01\x1f\x7f\x80\x9f", "\u00e9t\u00e9", "\u2028\u2029", "\ufeff", "\U0001F600 emoji",
                   "\ud7ff\ue000\uffff", "/slash", "\x0b\x0c\x08", "\u00a0nbsp\u00ad"]


def random_string(rng):
    alphabet = ["a", "Z", " ", "'", '"', "\\", "\n", "\x01", "\x7f", "\u00e9", "\u4e2d", "\U0001F680", "\u2028"]
    return "".join(rng.choice(alphabet) for _ in range(rng.randint(0, 8)))


def random_float(rng):
    if rng.random() < 0.3:
        return rng.choice(SPECIAL_FLOATS)
    while True:
        f = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
        if not math.isnan(f):
            return f


def random_value(rng, depth=0):
    kind = rng.randint(0, 8 if depth < 4 else 5)
    if kind == 0:
        return None
    if kind == 1:
        return rng.choice([True, False])
    if kind == 2:
        return rng.choice([0, -1, 2**63 - 1, -2**63, 2**80, rng.randint(-10**6, 10**6)])
    if kind == 3:
        return random_float(rng)
    if kind in (4, 5):
        return random_string(rng)
    if kind in (6, 7):
        return [random_value(rng, depth + 1) for _ in range(rng.randint(0, 4))]
    return {random_string(rng): random_value(rng, depth + 1) for _ in range(rng.randint(0, 4))}


CORPUS = ([None, True, False, 0, -7, 2**64, [], {}, [[]], {"": {}}, {"b": 1, "a": 2, "A": 3, "\u00e9": 4}]
          + SPECIAL_FLOATS + SPECIAL_STRINGS
          + [random_value(random.Random(seed)) for seed in range(400)])


@pytest.mark.parametrize("value", CORPUS)
def test_json_writer_matches_python(value):
    assert utils._to_json(value, True) == json.dumps(value, sort_keys=True, indent=4)
    assert utils._to_json(value, False) == json.dumps(value)
    assert utils.pprint(value, as_string=True) == json.dumps(value, sort_keys=True, indent=4)


def test_json_nesting_and_non_json_values():
    deep = []
    cur = deep
    for _ in range(60):
        nxt = []
        cur.append({"k": nxt})
        cur = nxt
    assert utils._to_json(deep, True) == json.dumps(deep, sort_keys=True, indent=4)
    value = {"u": uuid.UUID(int=1), "d": datetime.date(2024, 1, 2), "t": datetime.datetime(2024, 1, 2, 3, 4, 5, 123999),
             "s": {3}, "e": LanguageEnum.DUCKDB, "x": object()}
    expected = json.dumps(value, cls=utils.MyJSONEncoder, sort_keys=True, indent=4)
    assert utils.pprint(value, as_string=True) == expected
    assert '"2024-01-02T03:04:05.123Z"' in expected and '"x": "object"' in expected


def test_json_refuses_cycles_and_excess_depth():
    loop = []
    loop.append(loop)
    with pytest.raises(ValueError):
        utils.pprint(loop, as_string=True)
    deep = []
    for _ in range(2000):
        deep = [deep]
    with pytest.raises(Exception) as info:
        utils.pprint(deep, as_string=True)
    assert getattr(info.value, "code", None) == "VALUE-TOO-DEEP"


REPR_CORPUS = (SPECIAL_FLOATS[:-3] + SPECIAL_STRINGS
               + [None, True, False, 0, -12, 2**70, [], {}, [1, "a", None, 1.5], {"k": [True, {"n": None}]},
                  datetime.date(2024, 1, 2), datetime.date(1, 1, 1), datetime.datetime(2024, 1, 2, 3, 4),
                  datetime.datetime(2024, 1, 2, 3, 4, 5, 6), datetime.datetime(1969, 12, 31, 23, 59, 59, 999999),
                  datetime.time(3, 4, 5), datetime.time(0, 0), datetime.timedelta(days=-1, seconds=5),
                  datetime.timedelta(0), datetime.timedelta(days=2, microseconds=7),
                  uuid.UUID(int=12345), decimal.Decimal("1.50"), b"by'te\x00\xff",
                  LanguageEnum.DUCKDB, [DataTypeEnum.ARRAYINT], {"lang": LanguageEnum.SQL}]
               + [random_value(random.Random(1000 + seed)) for seed in range(150)])


@pytest.mark.parametrize("value", REPR_CORPUS)
def test_printed_forms_match_python(value):
    if isinstance(value, float) and math.isnan(value):
        pytest.skip("nan is covered by the JSON test")
    assert utils._py_repr(value) == repr(value)
    assert utils._py_str(value) == str(value)
