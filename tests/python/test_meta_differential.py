"""The pre-processor's scanners against the patterns themselves, run with
Python's `re` over a generated corpus (non-ASCII letters, digits and spaces,
the four characters that IGNORECASE folds to ASCII letters, line breaks,
mixed case, nested tokens). Both sides scan the same cleaned text.

Quoted text and word boundaries are where the engine deliberately differs
(a ")" or "," in quoted text does not count; CONST, SELECT and WITH count
only as whole words outside quoted text); the reference here applies the
same rules for parentheses and arguments, and the CONST-block finder and
the comment blanking are compared on texts where those rules change
nothing.
"""
import random
import re

import pytest

from tarnwick._engine.components.meta import meta
from tarnwick._engine.components.parser.utils import clean_query
from tarnwick._engine.shared import unicode as uc

PIECES = [
    "CONST ", "const ", "Const ", "SELECT", "select", " WITH ", "with", " ", "  ", "\n", "\n\n", "\t", "\u3000",
    "\u00a0", "\u2028", ";", " := ", "a", "b1", "é", "ü", "ß", "\u0663", "7", "_", "(", ")", "((", "))", ", ",
    "@echo", "@ECHO", "@Echo", "@literal", "@LITERAL", "@Literal", "@BIND_KEYSET", "@bind_keyset", "@Bind_Keyset",
    "--", "/*", "*/", "$", "$1", "$02", "$\u0663", "\u0130", "\u0131", "\u017f", "\u212a", "FORMAT", "format",
    "x", "X", "*", "\r",
]
QUOTES = ["'", "`", "''"]


def corpus(n, quotes, seed):
    rng = random.Random(seed)
    pieces = PIECES + (QUOTES if quotes else [])
    return ["".join(rng.choice(pieces) for _ in range(rng.randint(1, 30))) for _ in range(n)]


TEXTS = corpus(3000, quotes=True, seed=47)
PLAIN = corpus(3000, quotes=False, seed=48)


def matching_paren(text, start):
    """The closing parenthesis, quoted text skipped (the engine's rule)."""
    if start >= len(text) or text[start] != "(":
        return -1
    count, pos = 1, start + 1
    while pos < len(text) and count > 0:
        ch = text[pos]
        if ch in "'`":
            end = pos + 1
            while end < len(text):
                if text[end] == ch:
                    if ch == "'" and text[end + 1:end + 2] == "'":
                        end += 2
                        continue
                    break
                end += 1
            pos = end + 1
            continue
        count += ch == "("
        count -= ch == ")"
        pos += 1
    return pos - 1 if count == 0 else -1


def at_tokens(text):
    out = []
    for m in re.finditer(r"@(ECHO|echo|LITERAL|literal)\s*\(", text):
        close = matching_paren(text, m.end() - 1)
        if close != -1:
            out.append((m.start(), close + 1, text[m.end():close], m.group(1).lower()))
    return out


def split_args(content):
    args, buf, depth, i = [], "", 0, 0
    while i < len(content):
        ch = content[i]
        if ch in "'`":
            end = i + 1
            while end < len(content):
                if content[end] == ch:
                    if ch == "'" and content[end + 1:end + 2] == "'":
                        end += 2
                        continue
                    break
                end += 1
            buf += content[i:end + 1]
            i = end + 1
            continue
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        if ch == "," and depth == 0:
            args.append(buf.strip())
            buf = ""
        else:
            buf += ch
        i += 1
    if buf:
        args.append(buf.strip())
    return args


def keyset_tokens(text):
    out = []
    for m in re.finditer(r"@(BIND_KEYSET|bind_keyset)\s*\(", text):
        close = matching_paren(text, m.end() - 1)
        if close == -1:
            continue
        args = split_args(text[m.end():close].strip())
        if len(args) < 2:
            return "META-BIND-KEYSET-INVALID-FORMAT"
        out.append((m.start(), close + 1, args[0].strip("'\""), args[1].strip("'\""), args[2:]))
    return out


def blank_comments(text):
    blank = lambda m: "".join("\n" if c == "\n" else " " for c in m.group(0))
    return re.sub(r"--.*$", blank, re.sub(r"/\*.*?\*/", blank, text, flags=re.DOTALL), flags=re.MULTILINE)


def const_blocks(text):
    blanked = blank_comments(text)
    out = []
    for m in re.finditer(r"CONST\s+(.+?)(?=\s*(?:;|SELECT|WITH))", blanked, re.IGNORECASE | re.DOTALL):
        end = m.end()
        if end < len(text) and text[end] == ";":
            end += 1
        out.append((m.start(), end, m.group(1).strip()))
    return out


def untouched_by_the_word_rules(text):
    # No keyword glued to a word character, so whole-word matching changes nothing.
    return not re.search(r"\w(CONST|SELECT|WITH)|(CONST|SELECT|WITH)\w", blank_comments(text), re.IGNORECASE)


@pytest.mark.parametrize("text", TEXTS + PLAIN)
def test_token_finders(text):
    cleaned = clean_query(text)
    assert meta.extract_at_tokens(cleaned) == at_tokens(cleaned)
    expected = keyset_tokens(cleaned)
    if isinstance(expected, str):
        with pytest.raises(Exception) as err:
            meta.extract_bind_keyset_tokens(cleaned)
        assert err.value.code == expected
    else:
        assert meta.extract_bind_keyset_tokens(cleaned) == expected


@pytest.mark.parametrize("text", TEXTS + PLAIN)
def test_detectors_and_the_format_test(text):
    cleaned = clean_query(text)
    expected = bool(re.search(r"\bCONST\b", cleaned) or re.search(r"@literal\s*\(", cleaned, re.I)
                    or re.search(r"@BIND_KEYSET\s*\(", cleaned, re.I))
    assert meta.query_has_metaprogramming(text) == expected
    assert meta.query_contains_echo(text) == bool(re.search(r"@echo\s*\(", text, re.I))
    assert meta._starts_with_format(text) == bool(re.match(r"\s*FORMAT\b", cleaned, re.I))


@pytest.mark.parametrize("text", PLAIN)
def test_comment_blanking_and_const_blocks_without_quotes(text):
    cleaned = clean_query(text)
    assert meta.blank_sql_comments(cleaned) == blank_comments(cleaned)
    if untouched_by_the_word_rules(cleaned):
        assert meta.extract_const_blocks(cleaned) == const_blocks(cleaned)


def test_placeholder_finder():
    rng = random.Random(49)
    pieces = ["$", "x", " ", "é", "$1", "$\u0663", "$0\u0662", "$12", "$5", "\u0661", "1", "\n"]
    args = ["<%d>" % k for k in range(1, 20)]
    for _ in range(2000):
        query = "".join(rng.choice(pieces) for _ in range(rng.randint(1, 20)))
        indexes = [int(m.group(1)) for m in re.finditer(r"\$(\d+)", query)]
        if any(i < 1 or i > len(args) for i in indexes):
            continue
        expected = re.sub(r"\$(\d+)", lambda m: args[int(m.group(1)) - 1], query)
        assert meta._substitute_placeholders(query, args, "K", "E") == expected, query


def test_ignore_case_table_matches_the_interpreter():
    everything = "".join(chr(c) for c in range(0x110000) if not 0xD800 <= c <= 0xDFFF)
    expected = {}
    for letter in "abcdefghijklmnopqrstuvwxyz":
        for m in re.finditer(letter, everything, re.IGNORECASE):
            expected[ord(m.group(0))] = letter
    wrong = [hex(c) for c in range(0x110000) if not 0xD800 <= c <= 0xDFFF
             and uc.ignore_case_ascii(c) != expected.get(c, "")]
    assert wrong == []
