"""Error classes and enumerations as the host sees them."""
import pytest

from tarnwick._engine.shared import exceptions as ex
from tarnwick._engine.shared.enums import (AddOutputMode, BetterEnum, CteTypeEnum, DataTypeEnum, FeatureStatusEnum,
                                           FunctionCategoryEnum, LanguageEnum, QuoteStyleEnum, RestrictionEnum)


def test_exception_texts_and_fields():
    e = ex.UserException("X-Y", "msg")
    assert (e.code, e.message, e.location, e.extensions) == ("X-Y", "msg", None, None)
    assert str(e) == "('X-Y', 'msg')"
    assert ex.UserException(ex.ErrorCode.INVALID_ARGUMENT_COUNT, "m").code == "INVALID-ARGUMENT-COUNT"
    ext = {"feature_name": "revenue"}
    ex.UserException("C", "m", extensions=ext)
    assert ext["context"] == "This error occurred while defining feature 'revenue'"
    app_ext = {"feature_name": "revenue"}
    ex.ApplicationException("C", "m", extensions=app_ext)
    assert app_ext == {"feature_name": "revenue"}
    assert str(ex.ApplicationException(code="C", message="m")) == ""
    assert str(ex.UnauthorizedError("nope")) == "nope"
    for bad in [dict(code=1, message="m"), dict(code="C", message=2), dict(code="C", message="m", location="x"),
                dict(code="C", message="m", extensions=[])]:
        with pytest.raises(TypeError):
            ex.ApplicationException(**bad)


def test_invalid_argument_count():
    e = ex.invalid_argument_count("ABS", 1, 3)
    assert isinstance(e, ex.UserException)
    assert (e.code, e.message, e.location, e.extensions, str(e)) == (
        "INVALID-ARGUMENT-COUNT", "Function ABS() expects 1 argument but 3 were provided", None, {}, "")
    assert ex.invalid_argument_count("ABS", 2, 1, feature_name="").extensions == {}
    assert set(ex.invalid_argument_count("ABS", 0, 0, feature_name="f").extensions) == {"feature_name", "context"}
    assert ex.invalid_argument_count("ABS", 0, 0).message == "Function ABS() expects 0 arguments but 0 were provided"


def test_engine_errors_reach_python_as_the_exception_classes():
    with pytest.raises(ex.ApplicationException) as info:
        LanguageEnum.SQL.get_sqlglot_name()
    assert info.value.code == "LANGUAGE-NOT-SUPPORTED-BY-SQLGLOT"
    assert info.value.message == "Language LanguageEnum.SQL not supported by SQLGlot"
    assert info.value.args == (info.value.code, info.value.message)


def test_members_are_their_names():
    assert issubclass(LanguageEnum, BetterEnum) and issubclass(LanguageEnum, str)
    assert LanguageEnum.DUCKDB == "DUCKDB" and {"DUCKDB": 1}[LanguageEnum.DUCKDB] == 1
    assert str(LanguageEnum.DUCKDB) == "LanguageEnum.DUCKDB" == f"{LanguageEnum.DUCKDB}"
    assert repr(LanguageEnum.DUCKDB) == "<LanguageEnum.DUCKDB: 'DUCKDB'>"
    assert QuoteStyleEnum.BACKTICK == "BACKTICK"
    assert RestrictionEnum("ONLINE") is RestrictionEnum.ONLINE
    with pytest.raises(ValueError):
        RestrictionEnum("NOWHERE")
    assert [m.name for m in CteTypeEnum][0] == "KEYS_AND_INPUTS" and len(CteTypeEnum) == 18
    assert [m.name for m in AddOutputMode] == ["OVERWRITE", "APPEND", "CREATE"]


@pytest.mark.parametrize("text, expected", [
    ("DUCKDB", "DUCKDB"), ("LanguageEnum.DUCKDB", "DUCKDB"), ("<LanguageEnum.DUCKDB: 'DUCKDB'>", "DUCKDB"),
    ("Other.DUCKDB", "DUCKDB"), ("LanguageEnum.DUCKDB tail", "DUCKDB"), ("<LanguageEnum.TRINO: 'DUCKDB'>", "TRINO"),
])
def test_from_string(text, expected):
    assert LanguageEnum.from_string(text) is LanguageEnum[expected]


@pytest.mark.parametrize("text", ["duckdb", " DUCKDB", ""])
def test_from_string_format_error(text):
    with pytest.raises(ex.ApplicationException) as info:
        LanguageEnum.from_string(text)
    assert info.value.code == "STRING-DOES-NOT-MATCH-ANY-KNOWN-ENUM-FORMAT"
    assert info.value.message == f"String '{text}' does not match any known enum format."


def test_from_string_missing_member_and_has_value():
    for text, key in [("LanguageEnum.NOPE", "NOPE"), ("1.5", "5")]:
        with pytest.raises(KeyError) as info:
            LanguageEnum.from_string(text)
        assert info.value.args == (key,)
    assert LanguageEnum.has_value("DUCKDB")
    assert not any(LanguageEnum.has_value(v) for v in ["duckdb", "LanguageEnum.DUCKDB", ""])


def test_added_operations():
    assert FeatureStatusEnum.ACTIVE.is_greater_than(FeatureStatusEnum.BETA)
    assert FeatureStatusEnum.DEV.is_transition_allowed(FeatureStatusEnum.ACTIVE)
    assert not FeatureStatusEnum.ACTIVE.is_transition_allowed("BETA")
    fields = FeatureStatusEnum.BETA.required_fields()
    fields.append("x")
    assert FeatureStatusEnum.BETA.required_fields() == ["owner", "notification_email", "description"]
    assert FeatureStatusEnum.DEV.is_mutable() and FeatureStatusEnum.DEV.required_fields() == []
    assert LanguageEnum.DATAFUSION.get_sqlglot_name() == "DataFusion"
    assert FunctionCategoryEnum.BITWISE.subcategory_name is None
    assert FunctionCategoryEnum.DATE_AND_TIME__CONVERSION_DATE.category_name == "DATE_AND_TIME"
    assert DataTypeEnum.ARRAYARRAYGENERIC.display_name == "ARRAY<ARRAY<GENERIC>>"
    assert DataTypeEnum.subset("where") == [DataTypeEnum.BOOLEAN, DataTypeEnum.EMPTY]
    with pytest.raises(KeyError):
        DataTypeEnum.subset("NUMERIC")
    assert DataTypeEnum.type_to_typelist(DataTypeEnum.BIGINT) is DataTypeEnum.ARRAYBIGINT
    pairs = DataTypeEnum.all_types_to_typelists()
    assert len(pairs) == 23 and all(DataTypeEnum.typelist_to_type(v) is k for k, v in pairs.items())
    with pytest.raises(ex.ApplicationException) as info:
        DataTypeEnum.type_to_typelist(DataTypeEnum.ARRAYBIGINT)
    assert info.value.message == "Type type_=<DataTypeEnum.ARRAYBIGINT: 'ARRAYBIGINT'> is already a list type"
