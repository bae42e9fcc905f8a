"""The engine's Unicode tables are Python's own str rules.

The committed tables must be what the generator makes from this
interpreter (a different Unicode version fails here instead of drifting),
and the engine's case mapping and character classes must agree with str
over every code point and over texts where context matters.
"""
import pathlib
import subprocess
import sys
import unicodedata

import pytest

from tarnwick._engine.shared import unicode as uc

ROOT = pathlib.Path(__file__).resolve().parents[2]
GENERATOR = ROOT / "scripts" / "gen_unicode_tables.py"
ALL = [c for c in range(0x110000) if not 0xD800 <= c <= 0xDFFF]


def test_committed_tables_match_the_generator():
    out = subprocess.run([sys.executable, str(GENERATOR), "--print"], check=True, capture_output=True, text=True).stdout
    committed = (ROOT / "src/shared/unicode_printable.h").read_text() + (ROOT / "src/shared/unicode_tables_data.h").read_text()
    assert out == committed
    assert uc.tables_version() == unicodedata.unidata_version


@pytest.mark.parametrize("method", ["lower", "upper", "title", "capitalize"])
def test_case_mapping_of_every_code_point(method):
    ours = getattr(uc, method)
    wrong = [hex(c) for c in ALL if ours(chr(c)) != getattr(chr(c), method)()]
    assert wrong == []


def test_character_classes_of_every_code_point():
    wrong = []
    for c in ALL:
        ch = chr(c)
        expected = (ch.isspace(), ch.isalnum(), ch.isalnum() or ch == "_", int(ch) if ch.isdecimal() else -1, ch.isprintable())
        got = (uc.is_space(c), uc.is_alnum(c), uc.is_word(c), uc.decimal_value(c), uc.is_printable(c))
        if got != expected:
            wrong.append(hex(c))
    assert wrong == []


CORPUS = [
    "straße", "STRASSE", "İstanbul", "ıi", "I\u0307", "ǰ", "ﬀ ﬁ ﬂ ﬃ ﬄ ﬅ ﬆ", "ﬓ ﬔ ﬕ ﬖ ﬗ", "և", "ŉ", "ΐ ΰ",
    "ǆemal ǉubav ǌ", "ﬁsh ﬂow", "o'neil mcdonald 3rd", "ΣΑΣ", "Σ", "ΑΣ", "ΑΣ Β", "ΑΣΑ", "ΑΣ.", "Α'Σ", "ΑΣ'", "ΑΣ'Α", "Α\u0301Σ", "ΑΣ\u0301", " Σ ", "1Σ", "ΑΣ1",
    "ᾈ ᾼ ῌ ῼ", "ǅ ǈ ǋ ǲ", "Ⅻ ⓐ Ⓐ", "𐐀𐐨 𞤀", "Ꭰꭰ", "МОСКВА", "Ελληνικά", "ՀԱՅԵՐԵՆ", "ÀÉÎÕÜ àéîõü",
]


@pytest.mark.parametrize("text", CORPUS)
def test_case_mapping_in_context(text):
    for method in ("lower", "upper", "title", "capitalize"):
        for sample in (text, text * 3, "x" + text.lower() + " " + text):
            assert getattr(uc, method)(sample) == getattr(sample, method)(), (method, sample)


@pytest.mark.parametrize("text", ["", "  ", "\u3000x\u2028", "\x1c\x1d\x1e\x1fa b\x85\xa0", "\u200bx", " ü\t\n\v\f\r"])
def test_strip_is_str_strip(text):
    assert uc.strip(text) == text.strip()
