"""The engine renders byte for byte as Python's Jinja2 does.

Every case renders one template text through both engines with the same
values (plain data and the mock host objects of template_mocks) and
compares the texts; a case that fails in Jinja2 must fail in the engine too,
with an undefined-value error where Jinja2 raises one.
"""
import itertools
import json
import pathlib

import jinja2
import pytest

from tarnwick import _engine

import template_mocks as mocks

CORPUS = pathlib.Path(__file__).parent / "template_corpus"
REFERENCE = mocks.reference_environment()


def outcome_reference(source, context):
    try:
        return ("ok", REFERENCE.from_string(source).render(**context))
    except jinja2.TemplateSyntaxError:
        return ("syntax", None)
    except jinja2.UndefinedError:
        return ("undefined", None)
    except Exception:
        return ("error", None)


def outcome_engine(source, context):
    try:
        return ("ok", _engine.render_template(source, context))
    except _engine.TemplateSyntaxError:
        return ("syntax", None)
    except _engine.UndefinedError:
        return ("undefined", None)
    except Exception:
        return ("error", None)


def assert_same(source, context=None):
    context = context or {}
    expected = outcome_reference(source, context)
    actual = outcome_engine(source, context)
    assert actual == expected, f"template {source!r}"


class Obj:
    def __init__(self, **kw):
        self.__dict__.update(kw)

    def __str__(self):
        return "Obj<" + ",".join(f"{k}={v}" for k, v in sorted(self.__dict__.items())) + ">"

    def method(self, a, b=2, *, c="c"):
        return f"m({mocks.show(a)},{mocks.show(b)},{mocks.show(c)})"


PLAIN = {
    "n": 7, "neg": -3, "f": 1.5, "tiny": 0.00001, "big": 1e16, "whole": 6.0, "s": "Hello World", "e": "",
    "t": True, "no": False, "none": None, "l": [1, 2, 3], "sl": ["a", "b", "c"], "d": {"a": 1, "b": [1, 2]},
    "nested": [[1, "x"], [2, "y"]], "u": "héllo wörld", "obj": Obj(x=1, name="Ab"), "cte": mocks.CteTypeEnum.STANDARD,
    "CteTypeEnum": mocks.CteTypeEnum, "apply": mocks.apply, "jexpr": mocks.jexpr, "show": mocks.show,
}

# Constructs of the template language, one expression or statement each.
CONSTRUCTS = [
    # printing as Python's str()
    "{{ n }}|{{ neg }}|{{ f }}|{{ tiny }}|{{ big }}|{{ whole }}|{{ t }}|{{ no }}|{{ none }}|{{ e }}",
    "{{ l }}|{{ sl }}|{{ d }}|{{ nested }}|{{ [1.0, 'x', none, true] }}|{{ {'k': 'v'} }}",
    "{{ obj }}|{{ cte }}|{{ CteTypeEnum.AGGREGATE }}|{{ u }}|{{ 'it''s' }}",
    "{{ 'a\\tb\\n\\x41\\u00e9\\\\' }}|{{ \"dq'\" }}|{{ 'x' 'y' }}|{{ 1_000 }}|{{ 0x1F }}|{{ 1e3 }}|{{ 2.5e-3 }}",
    # arithmetic and text operators
    "{{ 1 + 2 * 3 }}|{{ (1 + 2) * 3 }}|{{ 7 / 2 }}|{{ 7 // 2 }}|{{ -7 // 2 }}|{{ 7 % 3 }}|{{ -7 % 3 }}|{{ 2 ** 10 }}",
    "{{ 2 ** 3 ** 2 }}|{{ 2 ** -1 }}|{{ 1 + 1.5 }}|{{ 0.1 + 0.2 }}|{{ 10 / 4 }}|{{ 1e300 * 10 }}|{{ -n }}|{{ +f }}",
    "{{ 'a' + 'b' }}|{{ l + [4] }}|{{ 'ab' * 3 }}|{{ [0] * 2 }}|{{ n ~ f ~ none ~ t }}|{{ 'x' ~ l }}|{{ true + 1 }}",
    "{{ -f|abs }}|{{ neg|abs }}|{{ -n|string }}|{{ 3 - -2 }}",
    # comparisons and logic
    "{{ 1 == 1.0 }}|{{ 1 < 2 < 3 }}|{{ 3 > 2 > 2 }}|{{ 'a' < 'b' }}|{{ [1, 2] < [1, 3] }}|{{ 1 != '1' }}|{{ 2 >= 2.0 }}",
    "{{ cte == CteTypeEnum.STANDARD }}|{{ cte == CteTypeEnum.AGGREGATE }}|{{ cte != CteTypeEnum.AGGREGATE }}",
    "{{ 2 in l }}|{{ 5 not in l }}|{{ 'ell' in s }}|{{ 'a' in d }}|{{ 'z' in d }}|{{ cte in [CteTypeEnum.STANDARD] }}",
    "{{ e or 'dflt' }}|{{ s or 'x' }}|{{ 0 and 1 }}|{{ n and s }}|{{ not e }}|{{ not n }}|{{ none or [] }}|{{ l and d }}",
    "{{ 'y' if t else 'n' }}|{{ 'y' if no else 'n' }}|{{ 'y' if no }}|{{ 1 if 0 else 2 if 0 else 3 }}|{{ not t or n }}",
    # subscripts, slices, attributes
    "{{ l[0] }}|{{ l[-1] }}|{{ l[1:] }}|{{ l[:-1] }}|{{ l[::-1] }}|{{ l[::2] }}|{{ s[1:4] }}|{{ u[1:3] }}|{{ l[l|length:] }}",
    "{{ d.a }}|{{ d['b'][1] }}|{{ nested[1][1] }}|{{ nested.0.1 }}|{{ d.missing }}|{{ d['missing'] }}|{{ l[10] }}",
    "{{ obj.x }}|{{ obj.name|lower }}|{{ obj.missing }}|{{ obj['name'] }}|{{ d.items()|list|length }}|{{ d.keys()|list }}",
    "{{ s.replace('l', 'L') }}|{{ s.replace('l', 'L', 1) }}|{{ s.lower() }}|{{ s.upper() }}|{{ s.split() }}|{{ s.split('o') }}",
    "{{ s.startswith('He') }}|{{ s.endswith(('x', 'ld')) }}|{{ ' x '.strip() }}|{{ 'xxaxx'.strip('x') }}|{{ ','.join(sl) }}",
    "{{ d.get('a') }}|{{ d.get('z') }}|{{ d.get('z', 9) }}|{{ d.values()|list }}|{{ s.title() }}|{{ 'aB'.capitalize() }}",
    "{% set x = [] %}{{ x.append(1) }}{% set _ = x.append(2) %}{{ x }}|{{ l.index(2) }}|{{ l.count(1) }}",
    # filters
    "{{ l|length }}|{{ s|length }}|{{ u|length }}|{{ d|length }}|{{ missing|length }}|{{ sl|join }}|{{ sl|join(', ') }}",
    "{{ l|join('-') }}|{{ s|lower }}|{{ s|upper }}|{{ s|replace('o', '0') }}|{{ '  pad  '|trim }}|{{ \"'q'\"|trim(\"'\") }}",
    "{{ n|string }}|{{ f|string ~ '!' }}|{{ l|sum }}|{{ [1.5, 2]|sum }}|{{ missing|default('d') }}|{{ none|default('d') }}",
    "{{ e|default('d', true) }}|{{ e|d('x', boolean=true) }}|{{ 'abc'|list }}|{{ l|first }}|{{ l|last }}|{{ '3'|int + 1 }}",
    "{{ '2.5'|float }}|{{ 'x'|int }}|{{ s|reverse }}|{{ l|reverse|list }}|{{ 'hello world'|title }}|{{ s|capitalize }}",
    "{{ nested|map(attribute=0)|list }}|{{ sl|map('upper')|join(',') }}|{{ [obj]|map(attribute='x')|list }}|{{ (loop_undefined)|string }}|{{ missing|lower }}",
    # tests
    "{{ none is none }}|{{ n is not none }}|{{ t is true }}|{{ 1 is true }}|{{ missing is defined }}|{{ n is defined }}",
    "{{ missing is undefined }}|{{ s is string }}|{{ n is number }}|{{ d is mapping }}|{{ l is sequence }}|{{ n is odd }}",
    "{{ n is even }}|{{ n is divisibleby 7 }}|{{ n is divisibleby(2) }}|{{ 2 is in l }}|{{ jexpr is callable }}|{{ n is eq 7 }}",
    # globals
    "{{ range(3)|list }}|{{ range(1, 10, 3)|list }}|{% for a, b in zip(l, sl) %}{{ a }}{{ b }}{% endfor %}|{{ abs(-2) }}",
    "{% for a, b, c in zip(l, sl, [true, false]) %}{{ a }}{{ b }}{{ c }};{% endfor %}|{{ dict(a=1)['a'] }}",
    "{{ get_data_type_string('INT', 'DUCKDB') }}|{{ get_data_type_string('DOUBLE', 'BIGQUERY') }}|{{ remove_quotes('`it''s`') }}",
    # host callables: positional, keyword, defaults, undefined arguments, callables as arguments
    "{{ obj.method(1) }}|{{ obj.method(1, 3) }}|{{ obj.method(1, c='z') }}|{{ obj.method(missing) }}|{{ jexpr(l, x=missing) }}",
    "{{ apply(jexpr, 1, k=2) }}|{{ apply(obj.method, 'a') }}|{{ jexpr(none, t, f, s) }}",
    # loops
    "{% for x in l %}{{ loop.index }}{{ loop.index0 }}{{ loop.first }}{{ loop.last }}{{ loop.length }}{{ loop.revindex }};{% endfor %}",
    "{% for x in l if x > 1 %}{{ x }}{{ loop.index }}{{ loop.last }}{% endfor %}|{% for x in [] %}a{% else %}empty{% endfor %}",
    "{% for k in d %}{{ k }}{% endfor %}|{% for k, v in d.items() %}{{ k }}={{ v }};{% endfor %}|{% for c in 'abc' %}{{ c }}.{% endfor %}",
    "{% for row in nested %}{% for x in row %}{{ loop.index }}{{ x }}{% endfor %}{{ loop.index }};{% endfor %}",
    "{% for a, b in nested %}{{ a }}{{ b }}{% endfor %}|{% for (a, b) in nested %}{{ b }}{% endfor %}|{% for x in missing %}x{% endfor %}",
    "{% for x in l %}{{ loop.cycle('odd', 'even') }}{% endfor %}|{% for x in l %}{% if loop.first %}[{% endif %}{{ x }}{% endfor %}",
    # set and scoping
    "{% set x = 1 %}{% for i in l %}{{ x }}{% set x = i * 10 %}{{ x }},{% endfor %}{{ x }}",
    "{% set a, b = 1, 2 %}{{ a }}{{ b }}|{% if t %}{% set y = 5 %}{% endif %}{{ y }}|{% for i in l %}{% set z = i %}{% endfor %}{{ z }}",
    "{% set ns = namespace(c=0, items=[]) %}{% for i in l %}{% set ns.c = ns.c + i %}{% endfor %}{{ ns.c }}",
    "{% set idx = namespace(val=0) %}{% for i in sl %}{{ 'a' ~ idx.val }}{% set idx.val = idx.val + 1 %}{% endfor %}",
    "{% set n = 'shadow' %}{{ n }}|{% for n in [1] %}{{ n }}{% endfor %}{{ n }}",
    "{% set x = 1 %}{% for b in [] %}{% else %}{% set x = 2 %}{{ x }}{% endfor %}{{ x }}",
    "{% for a in [1, 2] %}{% for b in [] %}{% else %}{{ loop.index }}{% endfor %}{% endfor %}",
    "{% for a in [1, 2] %}{{ loop.length }}{% for b in [1] %}{{ loop.depth }}{{ loop.depth0 }}{% endfor %}{% endfor %}",
    "{% for i in [1, 2] %}{% macro m() %}{{ i }}{% endmacro %}{{ m() }}{% endfor %}",
    # if / elif / else
    "{% if n > 10 %}big{% elif n > 5 %}mid{% elif n > 0 %}small{% else %}neg{% endif %}|{% if e %}x{% else %}y{% endif %}",
    "{% if missing %}m{% endif %}|{% if none is none and not e %}ok{% endif %}|{% if l %}L{% endif %}{% if [] %}E{% endif %}",
    # macros
    "{% macro m(a, b='B', c=none) %}<{{ a }}|{{ b }}|{{ c }}>{% endmacro %}{{ m(1) }}{{ m(1, 2) }}{{ m(1, c=3) }}{{ m() }}",
    "{% macro z() %}Z{{ n }}{% endmacro %}{{ z() }}{{ z() ~ z() }}|{% macro w(x) %}[{{ z() }}{{ x }}]{% endmacro %}{{ w(5) }}",
    "{% macro late() %}{{ v }}{% endmacro %}{% set v = 1 %}{{ late() }}{% set v = 2 %}{{ late() }}",
    "{% macro r(k) %}{% if k > 0 %}{{ k }}{{ r(k - 1) }}{% endif %}{% endmacro %}{{ r(4) }}|{{ apply(r, 2) }}",
    "{% macro dflt(a, b=a * 2) %}{{ a }},{{ b }}{% endmacro %}{{ dflt(3) }}|{% macro lp() %}{{ loop }}{% endmacro %}{% for i in l %}{{ lp() }}{% endfor %}",
    "{% macro a() %}{{ b() }}{% endmacro %}{% macro b() %}B{{ n }}{% endmacro %}{{ a() }}|{% macro c(x=n) %}{{ x }}{% endmacro %}{{ c() }}",
    "{% set total = 0 %}{% for i in l %}{% set total = total + i %}{{ total }}{% endfor %}|{{ total }}",
    "{% for i in l %}{% if loop.index is odd %}{{ loop.index }}{% else %}-{% endif %}{% endfor %}",
    "{% set ns = namespace(s='') %}{% for x in sl %}{% set ns.s = ns.s ~ x ~ ('|' if not loop.last) %}{% endfor %}{{ ns.s }}",
    "{% set items = [] %}{% for i in range(3) %}{% set _ = items.append(i * i) %}{% endfor %}{{ items|join(', ') }}|{{ items|sum }}",
    # undefined values
    "{{ missing }}|{{ missing ~ 'x' }}|{{ missing == missing }}|{{ missing != 1 }}|{% if not missing %}nm{% endif %}",
    "{{ jexpr(missing) }}|{{ missing|default(missing2)|default('dd') }}|{{ d.nope is defined }}|{{ d['nope'] is none }}",
    "{{ none.attr }}|{{ none[0] }}|{{ missing is none }}|{% for x in missing %}x{% else %}no{% endfor %}|{{ missing|list }}",
    "{{ s.nope }}|{{ l.nope }}|{{ l['append'] is defined }}|{{ d['get'] is defined }}",
    # comments
    "a{# comment #}b{# multi\nline #}c",
]

# Faults that must raise in both engines.
ERRORS = [
    "{{ missing.attr }}", "{{ missing() }}", "{{ missing + 1 }}", "{{ 1 + 'a' }}", "{{ 'a' - 1 }}", "{{ 1 / 0 }}",
    "{{ 1 // 0 }}", "{{ 'a' < 1 }}", "{{ n() }}", "{{ d.missing.x }}", "{{ obj.missing.x }}", "{% for x in n %}{% endfor %}",
    "{% set x = 1 %}{% set x.a = 2 %}", "{{ 1 in 5 }}", "{{ 1 in 'abc' }}", "{% for a, b in l %}{% endfor %}",
    "{% macro m(a) %}{% endmacro %}{{ m(1, 2) }}", "{% macro m(a) %}{% endmacro %}{{ m(b=1) }}",
    "{{ get_data_type_string('INT', 'duckdb') }}", "{{ missing[0] }}", "{{ missing < 1 }}", "{{ none() }}",
    "{{ missing.attr is defined }}", "{{ -missing }}", "{% for x in none %}{% endfor %}", "{{ l|join(1) ~ s.join(l) }}", "{{ missing|int + missing }}",
    # syntax errors
    "{{ }}", "{{ 1 + }}", "{% if %}{% endif %}", "{% if x %}", "{% for x in l %}", "{% endif %}", "{% unknown %}",
    "{{ x | nofilter }}", "{{ x is notatest }}", "{{ 'unterminated }}", "{# open comment", "{{ (1 }}", "{{ [1, 2 }}",
    "{% set %}", "{% macro (a) %}{% endmacro %}", "{{ a b }}", "{% for x in l %}{% endif %}", "{{ 1 ]] }}",
]


@pytest.mark.parametrize("source", CONSTRUCTS)
def test_constructs(source):
    assert_same(source, PLAIN)


@pytest.mark.parametrize("source", ERRORS)
def test_errors_raise_in_both(source):
    expected = outcome_reference(source, PLAIN)
    assert expected[0] != "ok", source
    assert outcome_engine(source, PLAIN) == expected


def whitespace_cases():
    """Each tag kind with each combination of '-' markers, between whitespace and newlines."""
    pad = " \t\n  "
    tags = {
        "print": ("{{", "}}", " n "),
        "if": ("{%", "%}", " if t "),
        "for": ("{%", "%}", " for i in [1, 2] "),
        "set": ("{%", "%}", " set q = 1 "),
        "comment": ("{#", "#}", " note "),
    }
    closers = {"if": " endif ", "for": " endfor "}
    for kind, (open_, close, body) in tags.items():
        for lstrip, rstrip in itertools.product(["", "-", "+"], ["", "-", "+"]):
            tag = f"{open_}{lstrip}{body}{rstrip}{close}"
            if kind in closers:
                for el, er in itertools.product(["", "-"], repeat=2):
                    end = f"{open_}{el}{closers[kind]}{er}{close}"
                    yield f"a{pad}{tag}{pad}x{pad}{end}{pad}b"
            else:
                yield f"a{pad}{tag}{pad}b"


@pytest.mark.parametrize("source", list(whitespace_cases()))
def test_whitespace_control(source):
    assert_same(source, PLAIN)


@pytest.mark.parametrize("source", [
    "x\n", "x\n\n", "x\r\n", "x\r\ny\rz\n", "\n", "", "{{ n }}\n", "{% if t %}\n{% endif %}\n", "a\n{{ 'b\\n' }}\n",
    "{%- if t -%}\n  a\n{%- endif -%}\n\n", "   {{- n -}}   ", "{{ n }}\r", "line1\nline2\n  {# c #}\n",
])
def test_trailing_newline_and_line_endings(source):
    assert_same(source, PLAIN)


TYPE_TEMPLATES = [
    "ROW<{% for field in fields %}{{field.name | lower}} {{field.field_type}}{{', ' if not loop.last}}{% endfor %}>",
    "ROW({% for field in fields %}\"{{field.name | lower}}\" {{field.field_type}}{{', ' if not loop.last}}{% endfor %})",
    "ROW({% for field in fields %}{{field.name | lower}} {{field.field_type}}{{', ' if not loop.last}}{% endfor %})",
    "STRUCT<{% for field in fields %}{{field.name | lower}} {{field.field_type}}{{', ' if not loop.last}}{% endfor %}>",
    "STRUCT<{% for field in fields %}{{field.name | lower}} {{field.field_type}}{{', ' if not loop.last}}{% endfor %}>",
    "Struct({% for field in fields %}{{field.name | lower}} {{field.field_type}}{{', ' if not loop.last}}{% endfor %})",
    "ARRAY<{{element_type}}>",
    "{{element_type}}[]",
    "ARRAY({{element_type}})",
    "ARRAY<{{element_type}}>",
    "ARRAY<{{element_type}}>",
    "List({{element_type}})",
    "{{base}}{% if precision is not none %}({{precision}}){% endif %}{% if with_time_zone %} WITH TIME ZONE{% endif %}",
    "{{base}}({% if width is not none %}{{width}}{% endif %},{% if scale is not none %}{{scale}}{% endif %})",
    "{{name}}{% if entity is not none %}#{{entity}}{% endif %}",
    "{{name}}",
    "INDEX({{key_type}})",
]

TYPE_CONTEXTS = [
    {"fields": [{"name": "Amount", "field_type": "DOUBLE"}, {"name": "ID", "field_type": "BIGINT"}],
     "element_type": "INTEGER", "base": "TIMESTAMP", "precision": 3, "with_time_zone": True, "width": 10,
     "scale": 2, "name": "INT", "entity": "customer", "key_type": "VARCHAR"},
    {"fields": [], "element_type": "ROW(a INT)", "base": "DECIMAL", "precision": None, "with_time_zone": False,
     "width": None, "scale": None, "name": "DOUBLE", "entity": None, "key_type": "INT"},
    {"fields": [mocks.Field("Mixed_Case", mocks.TypeObj("ARRAY<INT>"))], "base": "TIMESTAMP", "precision": 0},
]


@pytest.mark.parametrize("source", TYPE_TEMPLATES)
def test_type_templates(source):
    for context in TYPE_CONTEXTS:
        assert_same(source, context)


def load_corpus(name):
    return json.loads((CORPUS / name).read_text(encoding="utf-8"))


def test_sql_template_corpus():
    """The SQL writers' and function library's templates render identically."""
    context = mocks.sql_context()
    failures = []
    for source in load_corpus("sql_templates.json"):
        expected, actual = outcome_reference(source, context), outcome_engine(source, context)
        if expected != actual:
            failures.append((source, expected, actual))
    assert not failures, f"{len(failures)} differ, first: {failures[:3]}"


def test_sql_multiline_templates():
    """Whole multi-line templates of the SQL writers, with their line breaks and whitespace control."""
    context = mocks.sql_context()
    rendered = 0
    for source in load_corpus("sql_multiline_templates.json"):
        expected, actual = outcome_reference(source, context), outcome_engine(source, context)
        assert actual == expected, f"template {source!r}"
        rendered += expected[0] == "ok"
    assert rendered >= 35, rendered


def test_sql_template_fragments_are_refused():
    """Pieces of templates (an opening tag without its end) fail to compile in both engines."""
    for source in load_corpus("sql_fragments.json"):
        assert outcome_engine(source, {}) == ("syntax", None), source


def test_static_result_table_texts():
    """The four texts of the static result tables (DESCRIBE, FORMAT, SHOW and
    EXPLAIN answers), over rows with quotes, nulls, empty texts and lists."""
    context = dict(mocks.sql_context())
    context.update({
        "all_keys": ["A", "b'q", "C"], "all_types": ["VARCHAR", "BIGINT", "VARCHAR[]"],
        "data": [{"A": "it's", "b'q": 1, "C": ["x"]}, {"A": None, "C": []}, {"b'q": "", "A": "é"}],
        "zip": lambda *a: list(zip(*a)), "sanitize": lambda v, language: str(v).replace("'", "''"),
    })
    for source in load_corpus("static_result_tables.json"):
        for language in (mocks.LanguageEnum.DUCKDB, mocks.LanguageEnum.BIGQUERY):
            assert_same(source, dict(context, language=language))
