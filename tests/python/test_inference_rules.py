"""The refusal text of a cast is rendered from a template held byte for byte
as Python's Jinja2 renders it: the engine and Jinja2 render the corpus entry
with the same values, and the whitespace control leaves one blank."""
import json
import pathlib

from tarnwick import _engine

import template_mocks as mocks

CORPUS = pathlib.Path(__file__).parent / "template_corpus" / "sql_multiline_templates.json"


class Named:
    def __init__(self, name):
        self.name = name


PAIRS = [("BIGINT", "DOUBLE"), ("BIGINT", "VARCHAR"), ("DECIMAL", "BIGINT"), ("DECIMAL", "DOUBLE"),
         ("DECIMAL", "VARCHAR"), ("DOUBLE", "BIGINT"), ("DOUBLE", "DECIMAL"), ("VARCHAR", "BIGINT"),
         ("VARCHAR", "DECIMAL"), ("VARCHAR", "DOUBLE"), ("VARCHAR", "DATE"), ("VARCHAR", "TIMESTAMP"),
         ("DATE", "TIMESTAMP"), ("TIMESTAMP", "DATE"), ("DATE", "VARCHAR"), ("TIMESTAMP", "VARCHAR"),
         ("VARCHAR", "BITSTRING"), ("BITSTRING", "VARCHAR")]


def cast_template():
    found = [t for t in json.loads(CORPUS.read_text(encoding="utf-8")) if "Valid conversions are" in t]
    assert len(found) == 1
    return found[0]


def test_cast_refusal_renders_as_jinja2():
    source = cast_template()
    for pairs, feature in ((PAIRS, "f"), (PAIRS[:1], "UNNAMED_FEATURE_X"), ([], "g")):
        context = {"feature_name": feature, "type_source": Named("INT"), "type_target": Named("VARCHAR"),
                   "valid_pairs": [[Named(a), Named(b)] for a, b in pairs]}
        expected = mocks.reference_environment().from_string(source).render(**context)
        assert _engine.render_template(source, context) == expected
    full = {"feature_name": "f", "type_source": Named("INT"), "type_target": Named("VARCHAR"),
            "valid_pairs": [[Named(a), Named(b)] for a, b in PAIRS]}
    text = _engine.render_template(source, full)
    assert text.startswith("Invalid conversion when using CAST for feature f: INT -> VARCHAR. Valid conversions are: "
                           "BIGINT -> DOUBLE, ")
    assert text.endswith("BITSTRING -> VARCHAR.")
    assert "\n" not in text and "  " not in text
