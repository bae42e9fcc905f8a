"""The inline CSV and JSON readers against Python's own csv and json modules
over generated texts, and the rewrites at their module paths."""

import csv
import io
import json
import math
import random

import pytest

from tarnwick._engine.components.translator.rewrites import rewrite_external_table as ret
from tarnwick._engine.components.translator.rewrites.utils import merge_feature_rewrites
from tarnwick._engine.datamodel.expr_and_features.classes import Feature, LocalFeatures
from tarnwick._engine.datamodel.types.Type import ScalarType
from tarnwick._engine.shared.enums import LanguageEnum
from tarnwick._engine.shared.exceptions import UserException


def literal(value):
    if value is None:
        return "NULL"
    if isinstance(value, bool):
        text = "true" if value else "false"
    elif isinstance(value, (int, float)):
        text = repr(value)
    elif isinstance(value, str):
        text = value
    else:
        text = json.dumps(value)
    return "'" + text.replace("'", "''") + "'"


def expected_source(rows, columns):
    if any("\x00" in cell for row in rows for cell in row):
        return "SQL-TEXT-HOLDS-NUL"
    body = ", ".join("(" + ", ".join(row) + ")" for row in rows)
    return "(VALUES " + body + ") AS _source(" + ", ".join(columns) + ")"


def csv_oracle(text, columns):
    stripped = text.strip()
    if not stripped:
        return "EXTERNAL-COLUMNS-CSV-EMPTY"
    try:
        records = list(csv.reader(io.StringIO(stripped)))
    except csv.Error:
        return "EXTERNAL-COLUMNS-CSV-PARSE-ERROR"
    if not records:
        return "EXTERNAL-COLUMNS-CSV-EMPTY"
    if len(records) == 1:
        return "EXTERNAL-COLUMNS-CSV-NO-DATA"
    header = {cell.lower(): i for i, cell in enumerate(records[0])}
    if any(c.lower() not in header for c in columns):
        return "EXTERNAL-COLUMNS-CSV-MISSING-COLUMNS"
    if any(len(r) != len(records[0]) for r in records[1:]):
        return "EXTERNAL-COLUMNS-CSV-COLUMN-MISMATCH"
    rows = [[literal(r[header[c.lower()]]) for c in columns] for r in records[1:]]
    return expected_source(rows, columns)


def json_oracle(text, columns):
    stripped = text.strip()
    if not stripped:
        return "EXTERNAL-COLUMNS-JSON-EMPTY"
    try:
        data = json.loads(stripped)
    except (json.JSONDecodeError, RecursionError):
        return "EXTERNAL-COLUMNS-JSON-PARSE-ERROR"
    if not isinstance(data, list):
        return "EXTERNAL-COLUMNS-JSON-NOT-ARRAY"
    if not data:
        return "EXTERNAL-COLUMNS-JSON-EMPTY-ARRAY"
    keys = {}
    for item in data:
        if not isinstance(item, dict):
            return "EXTERNAL-COLUMNS-JSON-NOT-OBJECT"
        for k in item:
            keys[k.lower()] = k
    if any(c.lower() not in keys for c in columns):
        return "EXTERNAL-COLUMNS-JSON-MISSING-KEYS"
    rows = [[literal(item.get(keys[c.lower()])) for c in columns] for item in data]
    return expected_source(rows, columns)


def ours(reader, text, columns):
    try:
        source, _ = reader(text, columns, [], "F", [], LanguageEnum.DUCKDB)
        return source
    except UserException as e:
        return e.code


CSV_PIECES = ["a", "B", "id", ",", ",", '"', '""', "\n", "\n", "\r\n", "\r", " ", "é", "'", "\\", "ß", "İ"]


def test_csv_reader_agrees_with_the_csv_module():
    rng = random.Random(7)
    for _ in range(3000):
        text = "".join(rng.choice(CSV_PIECES) for _ in range(rng.randint(0, 30)))
        columns = rng.choice([["a"], ["id"], ["b", "a"], ["İd"]])
        assert ours(ret._parse_csv_to_source, text, columns) == csv_oracle(text, columns), repr(text)


def random_json_value(rng, depth=0):
    kind = rng.randint(0, 8 if depth < 3 else 5)
    if kind == 0:
        return None
    if kind == 1:
        return rng.choice([True, False])
    if kind == 2:
        return rng.choice([0, -1, 7, 2**70, -(2**65)])
    if kind == 3:
        return rng.choice([1.5, 1e16, 1e-05, -0.0, 0.1, float("nan"), float("inf"), -float("inf"), 123456.789])
    if kind in (4, 5):
        return rng.choice(["", "x", "O'Brien", "é\u2603\U0001F600", "a\\b", 'q"', "line\nbreak", "\x00\x1f\x7f"])
    if kind in (6, 7):
        return [random_json_value(rng, depth + 1) for _ in range(rng.randint(0, 3))]
    return {rng.choice(["k", "K", "é"]): random_json_value(rng, depth + 1) for _ in range(rng.randint(0, 3))}


def test_json_reader_agrees_with_the_json_module():
    rng = random.Random(11)
    for _ in range(3000):
        rows = [{rng.choice(["id", "ID", "Id", "name", "x"]): random_json_value(rng, 1) for _ in range(rng.randint(0, 4))}
                for _ in range(rng.randint(0, 3))]
        text = json.dumps(rows if rng.random() < 0.9 else random_json_value(rng), ensure_ascii=rng.random() < 0.5)
        if rng.random() < 0.2:
            cut = rng.randint(0, len(text))
            text = text[:cut] + rng.choice(["", ",", "]", "{", '"', " ", "NaN"]) + text[cut + 1:]
        if rng.random() < 0.2:
            text = text.replace(", ", ",\n ").replace('"id": 7', '"id": 7, "id": 8')
        columns = rng.choice([["id"], ["name", "id"], ["x"]])
        assert ours(ret._parse_json_to_source, text, columns) == json_oracle(text, columns), repr(text)


def test_bigquery_form_and_escaping():
    source, items = ret._parse_csv_to_source("id,name\n1,Ann\n2,O'Brien", ["id", "name"],
                                             [ScalarType(name="BIGINT"), ScalarType(name="VARCHAR")], "F", [],
                                             LanguageEnum.BIGQUERY)
    assert source == ("UNNEST(CAST([STRUCT('1', 'Ann'), STRUCT('2', 'O\\'Brien')] AS "
                      "ARRAY<STRUCT<id INT64, name STRING>>))")
    assert items == ["id", "name"]


def test_merge_feature_rewrites_at_its_module_path():
    a, b, b2 = Feature(name="A", function="ADD"), Feature(name="B", function="ADD"), Feature(name="B", function="INPUT")
    merged = merge_feature_rewrites(LocalFeatures({"A": a, "B": b}), LocalFeatures({"B": b2}))
    assert list(merged.keys()) == ["A", "B"]
    assert merged.get("B") is b2 or merged.get("B") == b2
