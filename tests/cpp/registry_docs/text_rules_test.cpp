// Source prefixes, front-matter categories, script removal, trimming,
// numeric path prefixes and the skip rule.
#include <gtest/gtest.h>

#include "components/registry/docs/text_rules.h"
#include "shared/exceptions.h"
#include "temp_tree.h"

namespace tarnwick::registry::docs {
namespace {

// Checks the text and path rules one function at a time, mostly with tables of inputs and expected
// results that print the input on failure. Most cases work on strings alone, and only the last
// test needs real files. The rules build on one another: extract_category expects plain newlines,
// which read_source_text produces.
TEST(TextRules, StripSourcePrefix) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"generated/corvex/syntax_reference/all_functions/math/add/+page.md",
       "corvex/syntax_reference/all_functions/math/add/+page.md"},
      {"authored/3-corvex/4-operators.md", "3-corvex/4-operators.md"},
      {"authored/generated/x.md", "generated/x.md"},
      {"Authored/x.md", "Authored/x.md"},
      {"authored", "authored"},
      {"authoredx/x.md", "authoredx/x.md"},
      {"docs/authored/x.md", "docs/authored/x.md"},
  };
  for (const auto &c : cases) EXPECT_EQ(strip_source_prefix(c.in), c.out) << c.in;
}

// The block must open with "---" on the very first line and be closed by a later line that begins
// with three dashes. The value is the first run of non-space characters after the first
// "category:" in the block. That is why "subcategory: sub" gives "sub", and why an empty value
// followed by "title: t" gives "title:".
TEST(TextRules, ExtractCategory) {
  struct Case {
    const char *content, *category;
  } cases[] = {
      {"---\ncategory: guide\n---\nbody", "guide"},
      {"---\ncategory:guide\n---\n", "guide"},
      {"no front matter\ncategory: x", "DOC_PAGE"},
      {"\n---\ncategory: x\n---", "DOC_PAGE"},
      {" ---\ncategory: x\n---", "DOC_PAGE"},
      {"---\r\ncategory: x\r\n---", "DOC_PAGE"},
      {"---\ntitle: t\n---\ncategory: later", "DOC_PAGE"},
      {"---\ncategory: x\n", "DOC_PAGE"},                 // never closed
      {"---\n---\ncategory: x\n---", "x"},                // the second line cannot close
      {"---\n\n---\ncategory: x", "DOC_PAGE"},            // empty block
      {"---\nCategory: x\n---", "DOC_PAGE"},
      {"---\nsubcategory: sub\ncategory: main\n---", "sub"},
      {"---\ncategory: \"two words\"\n---", "\"two"},
      {"---\ncategory:\ntitle: t\n---", "title:"},
      {"---\ntitle: t\ncategory:   \n---", "DOC_PAGE"},
      {"---\ncategory:\u3000\u00a0ünïcode\u2003rest\n---", "ünïcode"},  // Unicode white space
      {"---\ncategory: a\n---x\n---\ncategory: b\n---", "a"},
      {"---\ntitle: t\n----\ncategory: x\n---", "DOC_PAGE"},  // "----" closes: three dashes begin it
  };
  for (const auto &c : cases) EXPECT_EQ(extract_category(c.content), c.category) << c.content;
}

// Tags match in lower case only, and the name must end at a word boundary, so "<script-x>" counts
// but "<scripts>" does not. An element ends at the first exact "</script>", which leaves the tail
// of a nested one in place. Without a closing tag the text stays unchanged.
TEST(TextRules, RemoveScriptTags) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"a<script>x</script>b", "ab"},
      {"a<script type=\"m\"\n  defer>\nlet x = 1;\n</script>b", "ab"},
      {"<script>1</script><script>2</script>end", "end"},
      {"<SCRIPT>x</SCRIPT>", "<SCRIPT>x</SCRIPT>"},
      {"<Script>x</script>", "<Script>x</script>"},
      {"<scripts>x</script>", "<scripts>x</script>"},
      {"<scriptä>x</script>", "<scriptä>x</script>"},  // a Unicode letter continues the name
      {"<script>never closed", "<script>never closed"},
      {"<script>x</script >", "<script>x</script >"},
      {"<script-x>body</script>after", "after"},
      {"a<script/>b</script>c", "ac"},
      {"<script>outer<script>inner</script>rest</script>", "rest</script>"},
      {"<scripts><script>x</script>", "<scripts>"},  // a failed candidate, then a match
      {"<script", "<script"},
  };
  for (const auto &c : cases) EXPECT_EQ(remove_script_tags(c.in), c.out) << c.in;
}

TEST(TextRules, CleanContentTrimsPythonWhiteSpace) {
  // Trimming works on the two ends only; the inner blank lines and indentation remain.
  EXPECT_EQ(clean_content("\n\n  body\n\n  inner  \n \t"), "body\n\n  inner");
  // The script has to go before trimming, or the white space around it would be left behind.
  EXPECT_EQ(clean_content(" <script>x</script>\n\u3000\u2028"), "");
  EXPECT_EQ(clean_content("\u0085\u00a0\u1680\u2000\u200a\u202f\u205f\x1c\x1f" "x" "\u2029\u3000\v\f"), "x");
  EXPECT_EQ(clean_content("\u200bx\u200b"), "\u200bx\u200b");  // zero width space is no white space
  EXPECT_EQ(clean_content("---\ncategory: g\n---\n\nbody\n"), "---\ncategory: g\n---\n\nbody");
}

// A path part adds a number when it starts with decimal digits followed directly by a hyphen;
// other parts are passed over without ending the search. So "10-guide/intro/02-setup.md" gives 10,
// nothing, then 2. "2.5-notes" adds nothing because a dot follows the first digit.
TEST(TextRules, ExtractDisplayOrder) {
  struct Case {
    const char *path;
    DisplayOrder order;
  } cases[] = {
      {"3-corvex/1-foundations/4-operators.md", {3, 1, 4}},
      {"corvex/syntax_reference/all_functions/math/add/+page.md", {}},
      {"10-guide/intro/02-setup.md", {10, 2}},
      {"3-setup.old/page.md", {3}},
      {"2.5-notes/page.md", {}},
      {"03-intro.md", {3}},
      {"3-.md", {3}},
      {"3x-intro.md", {}},
      {"-3-intro.md", {}},
      {"intro.md", {}},
      {"1-a/b/2-c.md", {1, 2}},
      {"", {}},
      {"\u0663-intro.md", {3}},                 // Arabic-Indic three
      {"1\u0663-mixed/\u096a\u096b-x.md", {13, 45}},  // as Python's int() reads mixed digits
      {"\u00b2-super.md", {}},                  // a superscript is a digit but not decimal
      {"9223372036854775807-max.md", {INT64_MAX}},
  };
  for (const auto &c : cases) EXPECT_EQ(extract_display_order(c.path), c.order) << c.path;
  // One above INT64_MAX is refused with an exception instead of wrapping round to a negative
  // order.
  EXPECT_THROW(extract_display_order("9223372036854775808-big.md"), DocsSourceError);
}

// Patterns are case-sensitive plain substrings that can cross a folder boundary, as "guide/a"
// does, and one match is enough. No files are created for these cases, so the decision rests on
// the path text.
TEST(TextRules, ShouldSkipPath) {
  const std::filesystem::path root = "/docs/website";
  struct Case {
    const char *rel;
    SkipPatterns patterns;
    bool skip;
  } cases[] = {
      {"authored/3-corvex/4-operators.md", {}, false},
      {"authored/2-guide/_scratch/1-notes.md", {}, true},
      {"authored/guide/_index.md", {}, true},
      {"authored/old.skip/1-notes.md", {}, true},
      {"authored/corvex/syntax_reference/x.md", {}, false},  // "_" inside a name is fine
      {"generated/corvex/guide/1-intro.md", {}, true},
      {"generated/corvex/syntax_reference/all_functions/math/add/+page.md", {}, false},
      {"generated/x/corvex/syntax_reference/all_functions/a.md", {}, false},
      {"authored/a.md", {""}, true},
      {"authored/a.md", {"authored/"}, true},
      {"authored/a.md", {"Authored/"}, false},
      {"authored/guide/a.md", {"zzz", "guide/a"}, true},
  };
  for (const auto &c : cases) EXPECT_EQ(should_skip_path(root / c.rel, root, c.patterns), c.skip) << c.rel;
  // A path outside the root is an error, not a skip.
  EXPECT_THROW(should_skip_path("/elsewhere/a.md", root, {}), DocsSourceError);
}

TEST(TextRules, ReadSourceTextNormalisesLineEndsAndChecksUtf8) {
  testing::TempTree tree;
  // "\r\n" becomes one newline and a lone "\r" also becomes one, so the final two line ends stay
  // two.
  EXPECT_EQ(read_source_text(tree.write("crlf.md", "a\r\nb\rc\n\r\n")), "a\nb\nc\n\n");
  // Undecodable bytes, a folder and an absent file raise the same exception type, so a caller can
  // handle them alike.
  EXPECT_THROW(read_source_text(tree.write("bad.md", "ok \xff\xfe")), DocsSourceError);
  EXPECT_THROW(read_source_text(tree.mkdir("dir.md")), DocsSourceError);
  EXPECT_THROW(read_source_text(tree.root() / "missing.md"), DocsSourceError);
}

}  // namespace
}  // namespace tarnwick::registry::docs
