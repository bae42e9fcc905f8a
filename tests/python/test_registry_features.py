"""Feature and function lookup from Python: every export by keyword, a
Python object as the registry store, and the similarity score compared with
difflib over generated names."""
import difflib
import random

import pytest

import tarnwick._engine as engine
from tarnwick._engine.components.registry import features as F
from tarnwick._engine.datamodel.expr_and_features.classes import (ArrayExpr, Expression, LocalFeatures,
                                                                 create_feature_or_raise)
from tarnwick._engine.datamodel.types.Type import ScalarType
from tarnwick._engine.shared.exceptions import ApplicationException, UserException


class Store:
    """A registry store as a host would write it."""

    def __init__(self, features=(), fail=None):
        self.features = {f.name: f for f in features}
        self.fail = fail
        self.asked = []

    def get_feature(self, feature_name):
        self.asked.append(feature_name)
        if self.fail:
            raise ApplicationException(self.fail, "store failed")
        return self.features.get(feature_name)

    def is_feature(self, feature_name):
        return feature_name in self.features


def feat(name, function="ADD", **params):
    return create_feature_or_raise(name=name, function=function, params=params)


@pytest.fixture(autouse=True)
def fresh_context():
    engine.reset_context_vars()
    yield
    engine.reset_context_vars()


def test_lookup_exports_by_keyword_with_a_python_store():
    x = Expression.Identifier("b")
    a = feat("a", x=x)
    a.feature_type = ScalarType(name="BIGINT")
    b = feat("b", "INPUT")
    b.feature_type = ScalarType(name="BIGINT")
    lf = LocalFeatures({"a": a, "b": b, "Sales": feat("Sales", "INPUT")})
    stored = feat("R", "INPUT")
    store = Store([stored, feat("SALES", "INPUT")])
    with engine.registry_store_scope(store):
        assert F.get_feature(feature_name="a", local_features=lf) is a
        assert store.asked == []
        assert F.get_feature(feature_name="R", local_features=lf) is stored
        assert F.get_feature_or_none(feature_name="nope", local_features=lf) is None
        assert F.get_feature_from_local_features(feature_name="a", local_features=lf) is a
        assert F.get_feature_from_registry(feature_name="R") is stored
        assert F.is_feature(feature_name="SALES", local_features=lf) is True
        assert F.is_feature(feature_name=12, local_features=lf) is False
        with pytest.raises(ApplicationException) as err:
            F.get_feature(feature_name="SALES", local_features=lf)
        assert err.value.code == "FEATURE-NOT-STRICTLY-FOUND-IN-LOCAL-FEATURES"
        assert "dict_keys(['a', 'b', 'Sales'])" in err.value.message

        assert F.get_feature_function(feature_name="a", local_features=lf) == "ADD"
        assert F.get_feature_param(feature_name="a", param_name="x", local_features=lf) is x
        assert F.get_feature_param_type(feature_name="a", param_name="x", local_features=lf) == ScalarType(name="BIGINT")
        t = F.get_feature_type(feature_name="a", local_features=lf)
        assert t == a.feature_type and t is not a.feature_type
        with pytest.raises(ApplicationException) as err:
            F.get_feature_param(feature_name="a", param_name="y", local_features=lf)
        assert err.value.message == (
            "get_feature_param: param_name='y' of feature_name='a' not found in feature.params.keys()=dict_keys(['x'])")

    for fail in ("MULTIPLE-FEATURES-FOUND", "SQL-ERROR"):
        with engine.registry_store_scope(Store(fail=fail)):
            with pytest.raises(ApplicationException) as err:
                F.get_feature(feature_name="zz", local_features=lf)
            assert err.value.code == fail

    with pytest.raises(UserException) as err:
        F.get_feature(feature_name="zz", local_features=lf)
    assert err.value.code == "FEATURE-NOT-FOUND"
    assert err.value.message == (
        "Feature feature_name='zz' not found in available features ['a', 'b', 'Sales'] or in the registry.")


@pytest.mark.parametrize("name, code, message", [
    (12, "INVALID-FEATURE-NAME-NOT-STRING", "get_feature: feature_name=12 must be a string."),
    (None, "INVALID-FEATURE-NAME-NOT-STRING", "get_feature: feature_name=None must be a string."),
    ("", "INVALID-FEATURE-NAME-EMPTY", "get_feature: Empty feature name."),
    ("a b", "INVALID-FEATURE-NAME-NOT-VALID", "get_feature: Feature name a b is not valid."),
])
def test_name_checks(name, code, message):
    with pytest.raises(ApplicationException) as err:
        F.get_feature_or_none(feature_name=name, local_features=LocalFeatures())
    assert (err.value.code, err.value.message) == (code, message)


def test_shape_exports_by_keyword():
    elements = ArrayExpr(value=[Expression.LiteralBigint(1), Expression.LiteralBigint(2)])
    lf = LocalFeatures({"c": feat("c", "ARRAY_CONSTRUCTOR", expressions=elements), "e": feat("e", "EMPTY")})
    t = F.get_expr_type(expr=elements, local_features=lf)
    assert t.serialize(engine.shared.enums.LanguageEnum.CORVEX) == "ARRAY<BIGINT>"
    assert F.get_inner_exprs_universal(expr=Expression.Identifier("c"), local_features=lf) == list(elements.get_inner_exprs())
    assert F.get_inner_exprs_universal(expr=Expression.Empty(), local_features=None) == []
    assert F.is_empty_expr_universal(expr=Expression.Identifier("e"), local_features=lf) is True
    assert F.expr_has_array_shape_or_empty(expr=Expression.Identifier("c"), local_features=lf) is True
    with pytest.raises(ApplicationException) as err:
        F.get_inner_exprs_universal(expr="x", local_features=lf)
    assert (err.value.code, err.value.message) == ("ITEM-NOT-EXPR", "expr='x' is not an Expr.")
    assert F._shallow_normalize(t=ScalarType(name="TINYINT")) == "XXXINT"
    with pytest.raises(TypeError):
        F.get_expr_type(expr=3, local_features=lf)
    with pytest.raises(TypeError):
        F.get_expr_type(expr=elements, local_features=None)


def test_suggestion_exports_by_keyword():
    call = create_feature_or_raise(name="f", function="POTENTIAL_MACRO_OR_UDF",
                                   params={"function": Expression.Identifier("CONCT")})
    lf = LocalFeatures({"f": call, "my_udf": feat("my_udf", "UDF")})
    assert F.is_potential_function_call_error(feature_name="CONCT", local_features=lf) == (True, "CONCT")
    assert F.is_potential_function_call_error(feature_name="Conct", local_features=lf) == (False, None)
    assert "my_udf" in F.get_all_available_function_names(local_features=lf)
    assert F.suggest_similar_function_names(attempted_name="my_udff", local_features=lf, max_suggestions=0) == []
    assert F.suggest_similar_function_names(attempted_name="my_udff", local_features=lf) == ["my_udf"]
    assert F.calculate_function_similarity_score(attempted_name="LENGHT", candidate_name="LENGTH") == (2.0 * 5 / 12) * 1.1
    assert F.suggest_similar_types(invalid_type="x") == [
        "BIGINT", "DOUBLE", "VARCHAR", "BOOLEAN", "TIMESTAMP", "DATE", "ARRAY(BIGINT)"]
    assert F.ParamName is str
    with pytest.raises(UserException) as err:
        F.get_feature(feature_name="CONCT", local_features=lf)
    assert err.value.code == "FUNCTION-NOT-FOUND"


PREFIXES = ["ARRAY_", "LIST_", "STRING_", "JSON_", "EXTERNAL_", "SOURCE_"]
SUFFIXES = ["_END", "_START", "_KEY", "_KEYS", "_POS"]


def ascii_upper(s):
    return "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in s)


def reference_score(attempted, candidate):
    """The score as the reference computes it, with ASCII upper-casing."""
    a, c = ascii_upper(attempted), ascii_upper(candidate)
    base = difflib.SequenceMatcher(None, a, c).ratio()
    length_diff, max_length = abs(len(attempted) - len(candidate)), max(len(attempted), len(candidate))
    if max_length > 0 and length_diff / max_length > 0.5:
        base *= 0.7
    for p in PREFIXES:
        if a.startswith(p) and c.startswith(p):
            base *= 1.2
        elif a.startswith(p) or c.startswith(p):
            base *= 0.9
    for s in SUFFIXES:
        if a.endswith(s) and c.endswith(s):
            base *= 1.1
    chars_a, chars_c = set(a), set(c)
    if chars_a and len(chars_a & chars_c) / len(chars_a) > 0.8:
        base *= 1.1
    return 1.0 if base > 1.0 else base


def generated_pairs():
    rng = random.Random(18)
    alphabets = ["ABCDE_", "abcxyzABC_", "ARRAY_SUMEND", "éèßΩ中aA_", "xy"]
    pairs = [("ARRAY_SUM", "ARRAY_MAX"), ("ABS", "ABSOLUTE_VALUE"), ("WINDOW_START", "WINDOW_END"), ("", ""), ("", "X")]
    for _ in range(600):
        alpha = rng.choice(alphabets)
        la, lb = rng.randint(0, 12), rng.randint(0, 12)
        if rng.random() < 0.2:
            lb = rng.randint(200, 320)  # the popularity rule applies to the second text
        if rng.random() < 0.1:
            la = rng.randint(200, 260)
        a = "".join(rng.choice(alpha) for _ in range(la))
        b = "".join(rng.choice(alpha) for _ in range(lb))
        if rng.random() < 0.3:
            b = rng.choice(PREFIXES) + b + rng.choice(SUFFIXES)
        if rng.random() < 0.3:
            a = rng.choice(PREFIXES) + a
        pairs.append((a, b))
    return pairs


def test_similarity_score_matches_difflib_exactly():
    mismatches = [(a, b, F.calculate_function_similarity_score(a, b), reference_score(a, b))
                  for a, b in generated_pairs()
                  if F.calculate_function_similarity_score(a, b) != reference_score(a, b)]
    assert mismatches == []
