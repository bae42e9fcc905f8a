"""The documentation registry from Python: the record, the lookups, the
loaders over small temporary trees, and the text rules against Python's own
`re` with the registry's patterns over generated texts."""
import gzip
import json
import os
import pathlib
import random
import re

import pytest

from tarnwick._engine.components.registry import docs

SCRIPT_TAG_PATTERN = re.compile(r"<script\b[^>]*>.*?</script>", re.DOTALL)
FRONTMATTER_PATTERN = re.compile(r"^---\n(.*?)\n---", re.DOTALL)
CATEGORY_PATTERN = re.compile(r"category:\s*(\S+)")
NUMERIC_PREFIX_PATTERN = re.compile(r"^(\d+)-")


# ---- reference forms of the rules, written with `re` -------------------------

def ref_category(content):
    m = FRONTMATTER_PATTERN.match(content)
    if not m:
        return "DOC_PAGE"
    c = CATEGORY_PATTERN.search(m.group(1))
    return c.group(1) if c else "DOC_PAGE"


def ref_clean(content):
    return SCRIPT_TAG_PATTERN.sub("", content).strip()


def ref_display_order(rel_path):
    out = []
    for part in pathlib.PurePosixPath(rel_path).parts:
        if "." in part:
            part = part.rsplit(".", 1)[0]
        m = NUMERIC_PREFIX_PATTERN.match(part)
        if m:
            out.append(int(m.group(1)))
    return tuple(out)


def ref_parse_slt(content):
    snippets, name, lines, in_header = {}, None, [], False

    def store():
        snippets[name] = "\n".join(lines).strip()

    for line in content.split("\n") + [""]:
        if line.startswith("# "):
            if name is None:
                name, lines, in_header = line[2:].strip(), [], True
            elif in_header:
                lines.append(line)
            else:
                if lines:
                    store()
                name, lines, in_header = line[2:].strip(), [], True
        elif not line.strip() and lines and not lines[-1].strip():
            if name:
                store()
                name, lines, in_header = None, [], False
        else:
            in_header = False
            lines.append(line)
    if name and lines:
        store()
    return snippets


TOKENS = ["---\n", "---", "\n", "\r\n", "category:", "subcategory:", " ", "\t", "\u3000", "\u00a0", "\u2028", "\x1c",
          "<script", "<script>", ">", "</script>", "<script ", "-", "_", "a", "ä", "Σ", "٣", "7", "x", "\"q w\"",
          "# ", "#", "## ", "SELECT 1;", "\u200b", ".", "/"]


def generated_texts(seed, count, max_tokens):
    rng = random.Random(seed)
    for _ in range(count):
        yield "".join(rng.choice(TOKENS) for _ in range(rng.randint(0, max_tokens)))


def test_text_rules_agree_with_re_on_generated_texts():
    mismatches = []
    texts = list(generated_texts(20, 4000, 30))
    texts += ["---\n" + t for t in generated_texts(21, 2000, 20)]
    texts += ["---\n" + a + "category:" + b + "\n---" + c
              for a, b, c in zip(*(generated_texts(s, 2000, 8) for s in (23, 24, 25)))]
    texts += ["".join(generated_texts(22, 400, 60))]  # one long page
    for text in texts:
        for ours, ref in ((docs._extract_category, ref_category), (docs._clean_content, ref_clean),
                          (docs._parse_slt_file, ref_parse_slt)):
            if ours(text) != ref(text):
                mismatches.append((ours.__name__, text))
    assert mismatches == []


def test_display_order_agrees_with_re():
    rng = random.Random(5)
    parts = ["3-a", "03-b", "x", "3x-c", "-3-d", "٣-e", "1٣-f", "2.5-g", "4-h.md", "+page.md", "", ".", "7-", "²-s"]
    for _ in range(2000):
        rel = "/".join(rng.choice(parts) for _ in range(rng.randint(0, 5)))
        assert docs._extract_display_order(rel) == ref_display_order(rel), rel


def test_long_script_and_frontmatter_texts_do_not_recurse():
    body = "x\n" * 200_000
    page = "---\n" + body + "category: deep\n---\n<script>" + body + "</script>tail"
    assert docs._extract_category(page) == "deep"
    assert docs._clean_content(page).endswith("---\ntail")


# ---- the record and lookups ---------------------------------------------------

def test_doc_entry_is_immutable_and_maps_in_key_order():
    entry = docs.DocEntry("a.md", "DOC_PAGE", "text")
    assert entry.display_order == ()
    assert list(entry.to_dict().items()) == [("NAME", "a.md"), ("CATEGORY", "DOC_PAGE"), ("CONTENT", "text"),
                                             ("DISPLAY_ORDER", [])]
    ordered = docs.DocEntry(name="b", category="c", content="d", display_order=(3, 1, 4))
    assert ordered.to_dict()["DISPLAY_ORDER"] == [3, 1, 4]
    assert ordered == docs.DocEntry("b", "c", "d", (3, 1, 4))
    with pytest.raises(AttributeError):
        entry.name = "other"
    with pytest.raises(TypeError):
        docs.DocEntry("a", "b", "c", ("1",))


@pytest.mark.parametrize("name,category,expected", [
    ("10-guide/30-text.slt#001.upper_basic", "CODE_SAMPLE", "upper_basic"),
    ("page#x.md", "DOC_PAGE", "page#x.md"),
    ("no_hash", "CODE_SAMPLE", "no_hash"),
    ("a.slt#001.s", "Code_Sample", "a.slt#001.s"),
])
def test_extract_id_from_name(name, category, expected):
    assert docs.extract_id_from_name(name, {"CATEGORY": category}) == expected
    with pytest.raises(KeyError):
        docs.extract_id_from_name(name, {})


def write(root, rel, text):
    path = root / rel
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(text.encode("utf-8") if isinstance(text, str) else text)
    return path


def test_scan_of_a_tree_and_lookups(tmp_path):
    write(tmp_path, "authored/10-guide/30-text.slt", "# upper_basic\nSELECT UPPER('a');\n")
    write(tmp_path, "authored/10-guide/1-intro.md", "---\ncategory: guide\n---\nSee @cvx-playground(upper_basic).\n")
    write(tmp_path, "authored/10-guide/2-bad.md", b"\xff\xfe")
    assert docs.load_documentation_to_dict(str(tmp_path), skip=["zzz", "zzz"]) == 2
    by_id = docs.get_docs_dict()
    assert by_id["upper_basic"]["CONTENT"] == "SELECT UPPER('a');"
    assert by_id["upper_basic"]["DISPLAY_ORDER"] == [10, 30]
    assert by_id["10-guide/1-intro.md"]["CATEGORY"] == "guide"
    assert [m["NAME"] for m in docs.get_docs_as_list()][0] == "10-guide/30-text.slt#001.upper_basic"
    # Handed-out mappings are copies: changing one leaves the registry alone.
    by_id["upper_basic"]["CONTENT"] = "changed"
    assert docs.get_docs_dict()["upper_basic"]["CONTENT"] == "SELECT UPPER('a');"
    assert docs.load_documentation_to_dict(str(tmp_path / "missing")) == 0
    assert docs.get_docs_as_list() == []


def test_initialize_reads_the_absolute_cache_setting(tmp_path, monkeypatch):
    cache = tmp_path / "cache.json.gz"
    entries = {"a.md": {"NAME": "a.md", "CATEGORY": "DOC_PAGE", "CONTENT": "A", "DISPLAY_ORDER": [1]},
               "bad.md": {"NAME": "bad.md", "CONTENT": "no category", "DISPLAY_ORDER": []}}
    cache.write_bytes(gzip.compress(json.dumps(entries).encode()))
    monkeypatch.setenv(docs.DOCS_CACHE_SETTING, str(cache))
    monkeypatch.chdir(tmp_path)
    assert docs.initialize_docs_dict() == 1
    assert docs.get_docs_dict() == {"a.md": entries["a.md"]}

    cache.write_bytes(b"not gzip")
    assert docs.initialize_docs_dict() == 0
    assert len(docs.get_docs_as_list()) == 1  # a failed load keeps the contents


def test_resolve_display_order_keeps_orders_outside_the_reference():
    assert docs._resolve_display_order_for_all_functions("guide/x.md", ()) == ()
    assert docs._resolve_display_order_for_all_functions("corvex/syntax_reference/all_functions/m/f/+page.md", (4,)) == (4,)
    assert docs._resolve_display_order_for_all_functions(
        "corvex/syntax_reference/all_functions/m/NO_SUCH_UPPER/+page.md", ()) == ()


def test_packaged_file_beside_the_module_loads_whole(tmp_path, monkeypatch):
    from tarnwick import _engine
    data = pathlib.Path(_engine.__file__).parent / "data" / "docs_data.json.gz"
    if not data.exists():
        pytest.skip("the packaged documentation data is not built in this tree")
    monkeypatch.delenv(docs.DOCS_CACHE_SETTING, raising=False)
    monkeypatch.chdir(tmp_path)  # no docs/website here: only the packaged file can answer
    expected = json.loads(gzip.decompress(data.read_bytes()))
    assert docs.initialize_docs_dict() == len(expected) > 0
    assert [m["NAME"] for m in docs.get_docs_as_list()] == [v["NAME"] for v in expected.values()]
