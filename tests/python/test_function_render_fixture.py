"""The function library's templates render byte for byte in Python's Jinja2
as in the engine.

Every fixture case (tests/function_examples) is rendered in Jinja2 with the
Python twin of the render fixture and compared with the golden render that
the engine's fixture checks; the engine also renders the same text with the
same Python context. A refusal by user_error is the same error in both.
Library cases also check that the golden's template is the one the
registry serves.
"""
import json
import pathlib

import pytest

from tarnwick import _engine

import template_mocks as mocks

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "function_examples"
LanguageEnum = _engine.shared.enums.LanguageEnum
UserException = _engine.shared.exceptions.UserException
LOOKUPS = _engine.components.registry.functions
CONTEXT = _engine.shared.context_vars

REFERENCE = mocks.reference_environment()
REFERENCE.globals.update(mocks.library_globals(_engine))


def case_files():
    yield False, EXAMPLES / "testing" / "cases.json", EXAMPLES / "testing" / "golden.json"
    for path in sorted((EXAMPLES / "cases").glob("*.json")):
        yield True, path, EXAMPLES / "golden" / path.name


def renders():
    for registered, cases_path, golden_path in case_files():
        golden = json.loads(golden_path.read_text(encoding="utf-8"))
        for case in json.loads(cases_path.read_text(encoding="utf-8"))["cases"]:
            for dialect, outcome in golden[case["id"]].items():
                yield pytest.param(registered, case, dialect, outcome, id=f"{cases_path.stem}:{case['id']}:{dialect}")


def outcome_of(render):
    try:
        return ("sql", render())
    except UserException as e:
        return ("user_error", e.code, e.message)


@pytest.mark.parametrize("registered,case,dialect,outcome", list(renders()))
def test_template_renders_as_golden_in_both_engines(registered, case, dialect, outcome):
    if registered:
        getter = getattr(LOOKUPS, "get_function_template_" + dialect.lower())
        if outcome["outcome"] == "not_supported":
            # Declared NOT_SUPPORTED (the getter refuses), or no text for
            # the dialect while another has one (the getter finds none).
            try:
                assert getter(case["function"]) is None
            except UserException:
                pass
        else:
            assert getter(case["function"]) == outcome.get("template")
    if outcome["outcome"] not in ("sql", "user_error"):
        return
    source = outcome["template"]
    context = mocks.FixtureCaseTwin(_engine, case).context(LanguageEnum[dialect])
    expected = ("sql", outcome["sql"]) if outcome["outcome"] == "sql" else ("user_error", outcome["code"], outcome["message"])
    # A case's registry is the request's store for both renders.
    store = mocks.FixtureRegistry(_engine, case["registry"]) if "registry" in case else None
    with CONTEXT.registry_store_scope(store):
        assert outcome_of(lambda: REFERENCE.from_string(source).render(**context)) == expected
        # The engine iterates with its own zip (a Python zip object is opaque to it).
        engine_context = {k: v for k, v in context.items() if k != "zip"}
        assert outcome_of(lambda: _engine.render_template(source, engine_context)) == expected


COMMENT_TEXTS = ["plain", "a */ b", "/*/", "**//", "*\n/", "one\ntwo\r\nthree\rfour", "x\v\f\x1c\x1d\x1ey",
                 "a\x85b\u2028c\u2029d", "caf\u00e9 \u20ac", "", "/**/", "--\n-- x", "*\r\n/"]


@pytest.mark.parametrize("text", COMMENT_TEXTS)
def test_comment_text_global_matches_its_python_twin(text):
    assert _engine.render_template("{{ sql_comment_text(t) }}", {"t": text}) == mocks.sql_comment_text(text)


@pytest.mark.parametrize("language", ["SNOWFLAKE", "CORVEX"])
def test_sampling_builders_refuse_a_language_without_a_text_as_their_twin_does(language):
    LOOKUPS.get_function_template_duckdb("HASH01")  # loads the library and its globals
    twins = mocks.sampling_builders(_engine)
    values = {"language": LanguageEnum[language]}
    for source in ["{{ hash01(language, 'k') }}", "{{ generate_sql_normal(language, 'k', 0, 1, -1, 1) }}"]:
        with pytest.raises(_engine.shared.exceptions.ApplicationException) as engine_error:
            _engine.render_template(source, values)
        with pytest.raises(_engine.shared.exceptions.ApplicationException) as twin_error:
            REFERENCE.from_string(source).render(**values, **twins)
        assert (engine_error.value.code, engine_error.value.message) == (twin_error.value.code, twin_error.value.message)
        assert engine_error.value.code == "HASH01-LANGUAGE-NON-SUPPORTED"


def test_user_error_global_raises_the_user_error():
    with pytest.raises(UserException) as raised:
        _engine.render_template("{{ user_error('SOME-CODE', 'Feature ' ~ identifier ~ ' is refused') }}", {"identifier": "f"})
    assert (raised.value.code, raised.value.message) == ("SOME-CODE", "Feature f is refused")


def test_formatter_refs_are_values():
    module = _engine.datamodel.functions.formatter_ref
    ref = module.formatter_ref("binary_op", ["+", {"spaced": True}])
    assert (ref.name, ref.args) == ("binary_op", ["+", {"spaced": True}])
    assert ref == module.FormatterRef("binary_op", ("+", {"spaced": True}))
    assert ref != module.formatter_ref("binary_op", ["-"])
    assert str(ref) == "FormatterRef('binary_op', '+', {'spaced': True})"
