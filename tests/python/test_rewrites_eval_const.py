"""Constant evaluation helpers at their module path, with host values."""

import datetime
import decimal

import pytest

from tarnwick._engine.components.translator.rewrites import rewrite_eval_const as rec
from tarnwick._engine.datamodel.expr_and_features.classes import Feature, LocalFeatures


@pytest.mark.parametrize("value, text", [
    (None, "NULL"),
    (True, "TRUE"),
    (-7, "-7"),
    (decimal.Decimal("1.50"), "1.50"),
    (1e-05, "1e-05"),
    (1e16, "1e+16"),
    ("O'Brien", "'O''Brien'"),
    (datetime.date(2024, 1, 15), "DATE '2024-01-15'"),
    (datetime.timedelta(days=2, seconds=1.5), "INTERVAL '2 DAYS 1 SECONDS 500 MILLISECONDS'"),
    ([[1, 2], [3]], "ARRAY[ARRAY[1, 2], ARRAY[3]]"),
])
def test_format_const_value_for_corvex(value, text):
    assert rec.format_const_value_for_corvex(value) == text


def test_negative_interval_has_no_literal():
    # The query language's interval literal has no sign.
    with pytest.raises(Exception, match="META-LITERAL-NOT-WRITABLE"):
        rec.format_const_value_for_corvex(datetime.timedelta(seconds=-1.5))


def test_formula_identifiers_and_resolvability():
    assert rec._extract_identifiers_from_formula("RATE * 4 + START") == {"RATE", "START"}
    assert rec._extract_identifiers_from_formula("1 + 2") == set()
    assert rec._extract_identifiers_from_formula("1) AS X, (2") is None
    assert rec._formula_is_resolvable("RATE * 4", {"RATE"})
    assert not rec._formula_is_resolvable("RATE * OTHER", {"RATE"})


def test_rewrite_without_eval_const_changes_nothing():
    a = Feature(name="A", function="ADD")
    lf = LocalFeatures({"A": a})
    rec.rewrite_eval_const(lf)
    assert list(lf.keys()) == ["A"]
