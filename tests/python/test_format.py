"""The printer seen from Python: documents and layout, precedence, the
expression formatter over a feature set built in Python, and a formatter
called with Python callbacks, against the results of the C++ tests."""
import pytest

from tarnwick._engine.components.translator.format import doc as d
from tarnwick._engine.components.translator.format import helpers as h
from tarnwick._engine.components.translator.format import jexpr_format as jx
from tarnwick._engine.components.translator.format import precedence as pr
from tarnwick._engine.datamodel.expr_and_features.classes import Expression, LocalFeatures, create_feature_or_raise
from tarnwick._engine.datamodel.functions.function import FunctionConfig, register_function
from tarnwick._engine.components.registry.functions import get_function_config
from tarnwick._engine.shared.enums import StylisticFormEnum


def _declare():
    return FunctionConfig(name="SUBTRACT", positions=["expr1", "expr2"],
                          formatting_function=h._formatter_ref("binary_op", "-", {"prec": "ADD_SUB"}))


# The precedence of a call comes from its function's name; the function
# library declares SUBTRACT when it is loaded.
try:
    get_function_config("SUBTRACT")
except Exception:
    register_function()(_declare)


def test_documents_and_layout():
    assert d.concat() is d.EMPTY and d.join_with_comma_line([]) is d.EMPTY
    a, b = d.text("a"), d.text("b")
    assert d.concat(a) is not None and d.concat(d.concat(a, b), d.text("c")) == d.concat(a, b, d.text("c"))
    assert len(d.join_with_comma_line([a, b]).parts) == 4
    call = d.group(d.concat(d.text("f("), d.indent(d.concat(d.softline(), d.join_with_comma_line([a, b, d.text("c")]))),
                            d.softline(), d.text(")")))
    assert d.pretty_print(call, 10) == "f(a, b, c)"
    assert d.pretty_print(call, 9) == "f(\n    a,\n    b,\n    c\n)"
    assert d.pretty_print(d.concat(call, d.text(";")), 10) == "f(a, b, c);"
    assert d._measure_flat(d.group(d.concat(d.text("ab\ncd"), d.line(), d.text("x")))) == 7
    assert d._measure_flat(d.hardline()) is None
    with pytest.raises(TypeError):
        d.concat("a")


def test_precedence():
    assert pr.needs_parens(pr.Prec.ADD_SUB, pr.ExprContext(pr.Prec.ADD_SUB, pr.Side.RIGHT))
    assert not pr.needs_parens(pr.Prec.OR, pr.ExprContext(pr.Prec.ATOM, pr.Side.ROOT))
    assert pr.ExprContext() == pr.CTX_ROOT
    assert len(pr.FUNCTION_PRECEDENCE) == 35 and list(pr.FUNCTION_PRECEDENCE)[-1] == "UNARY_PLUS"
    assert pr.FUNCTION_PRECEDENCE["BIT_XOR"] == pr.Prec.BIT_OR


def _sub(name, a, b):
    return create_feature_or_raise(name=name, function="SUBTRACT", params={"expr1": a, "expr2": b},
                                   stylistic_form=StylisticFormEnum.OPERATOR)


def test_expression_formatter():
    inner = _sub("UNNAMED_FEATURE_1", Expression.Identifier("b"), Expression.Identifier("c"))
    outer = _sub("total", Expression.Identifier("a"), Expression.Identifier("UNNAMED_FEATURE_1"))
    lf = LocalFeatures({"UNNAMED_FEATURE_1": inner, "total": outer})
    fmt = jx.jexpr_format_factory(lf)
    assert d.pretty_print(fmt(Expression.Identifier("total"), top_level=True)) == "a - (b - c)"
    assert d.pretty_print(fmt(Expression.Identifier("total"))) == "total"
    with pytest.raises(ValueError, match=r"^node=\[1\] should not be a list$"):
        fmt([1])
    with pytest.raises(ValueError, match="must be an Expr, not int"):
        fmt(5)
    assert d.pretty_print(jx._quote_identifier("it''s", {"quote_style": "DOUBLE_QUOTE"})) == '"it\'s"'
    assert jx._display_function_name("a.b") == '"a.b"'


def test_formatter_with_python_callbacks():
    exprs = {"expr1": Expression.Identifier("a"), "expr2": Expression.Identifier("b"),
             "digits": Expression.LiteralBigint(2)}
    recurse = lambda e, ctx=pr.CTX_ROOT: d.text(str(e))
    fmt = h.binary_op("!=", has_digits=True, prec=pr.Prec.PREDICATE)
    assert fmt.takes_stylistic_details
    out = fmt(recurse, exprs.__getitem__, lambda e: bool(e), None, None, None,
              stylistic_details={"original_operator": "<>"})
    assert d.pretty_print(out) == "a <>.2 b"
    plain = h.binary_op_named("^", "expr1", "expr2")
    assert d.pretty_print(jx._call_formatting_function(plain, recurse, exprs.__getitem__, bool, None, None, None,
                                                       {"original_operator": "**"})) == "a ^ b"
    between = h.between_like("NOT BETWEEN")
    with pytest.raises(TypeError):
        between(recurse, exprs.__getitem__, bool, stylistic_details={})
    assert d.pretty_print(h._build_type_doc(Expression.LiteralType(_bigint_array()).get_value_type())) == "ARRAY<BIGINT>"


def _bigint_array():
    from tarnwick._engine.datamodel.types.Type import ArrayType, ScalarType
    return ArrayType(element_type=ScalarType(name="BIGINT"))


def test_format_corvex_and_strict_fixes():
    from tarnwick._engine.components.translator.format import format_query as fq
    from tarnwick._engine.components.translator.format import strict_fix as sf
    from tarnwick._engine.datamodel.misc.QueryAttributes import QueryAttributes
    from tarnwick._engine.shared.enums import QueryClauseEnum

    inner = _sub("UNNAMED_FEATURE_1", Expression.Identifier("b"), Expression.Identifier("c"))
    total = _sub("total", Expression.Identifier("a"), Expression.Identifier("UNNAMED_FEATURE_1"))
    total.meta = {"position_info": [1, 7, 1, 20]}
    lf = LocalFeatures({"UNNAMED_FEATURE_1": inner, "total": total})
    qa = QueryAttributes(limit=Expression.LiteralBigint(10))
    tokens = [{"type": "line", "text": "-- sum", "line": 1, "column": 25}]
    text = fq.format_corvex(qa, lf, select_features=["total"], comment_tokens=tokens, width=80)
    assert text == "SELECT\n    total := a - (b - c) -- sum\nLIMIT 10;"
    assert fq.format_corvex(qa, lf, select_features=["total"]) == "SELECT total := a - (b - c)\nLIMIT 10;"
    with pytest.raises(TypeError):
        fq.format_corvex(qa, lf, select_features="total")
    with pytest.raises(TypeError):
        fq.format_corvex(qa, lf, select_features=["total"], width="80")
    assoc = fq._associate_comments_with_features(tokens, ["total"], lf)
    assert assoc.pre_query == [] and assoc.feature_comments["total"].trailing == ["-- sum"]
    assert fq._BIND_FUNCTIONS == sf._BIND_FUNCTIONS == [
        "BIND_VALUES", "BIND_VALUE", "BIND_SQL", "BIND_SQL_OR", "BIND_COLUMNS", "BIND_KEYSET"]

    total.stylistic_details = {"original_function_name": "MINUS"}
    sf.apply_strict_fixes(lf)
    assert total.stylistic_details == {}
    const, select = ["K"], ["S"]
    bind = create_feature_or_raise(name="B", function="BIND_SQL", params={}, declaration_order=3)
    lf2 = LocalFeatures({"B": bind, "total": total})
    out = sf.fix_bind_positions(const, ["B", "total"], select, [], lf2)
    assert out[0] is const and out[2] is select and out[1] == ["total"] and out[3] == ["B"]
    assert bind.query_clause == QueryClauseEnum.FOR
