// Documents and their layout: the flattening rules of concat and its two
// list forms, the shared EMPTY node, and the greedy fit test of groups.
#include <gtest/gtest.h>

#include "components/translator/format/doc.h"

namespace tarnwick::format {
namespace {

TEST(DocBuild, ConcatNormalises) {
  Doc a = text("a"), b = text("b"), c = text("c");
  EXPECT_EQ(concat().get(), EMPTY.get());
  EXPECT_EQ(concat(EMPTY, EMPTY).get(), EMPTY.get());
  EXPECT_EQ(concat(text("")).get(), EMPTY.get());
  EXPECT_EQ(concat(a).get(), a.get());
  EXPECT_EQ(concat(SPACE).get(), SPACE.get());
  Doc g = group(EMPTY);
  EXPECT_EQ(concat(g).get(), g.get());

  Doc ab = concat(a, EMPTY, b);
  ASSERT_EQ(ab->kind(), DocKind::Concat);
  ASSERT_EQ(ab->parts().size(), 2u);
  EXPECT_EQ(ab->parts()[0].get(), a.get());
  EXPECT_EQ(ab->parts()[1].get(), b.get());

  Doc abc = concat(concat(a, b), c);
  ASSERT_EQ(abc->parts().size(), 3u);
  EXPECT_TRUE(doc_equal(abc, concat(a, b, c)));
  for (const Doc &p : abc->parts()) EXPECT_NE(p->kind(), DocKind::Concat);
  // A lone Concat comes back as an equal, new node.
  Doc again = concat(ab);
  EXPECT_NE(again.get(), ab.get());
  EXPECT_TRUE(doc_equal(again, ab));
}

TEST(DocBuild, ListForms) {
  Doc x = text("x"), y = text("y");
  EXPECT_EQ(intersperse(COMMA, {}).get(), EMPTY.get());
  EXPECT_EQ(join_with_comma_line({}).get(), EMPTY.get());
  EXPECT_EQ(join_with_comma_line({x}).get(), x.get());
  EXPECT_TRUE(doc_equal(join_with_comma_line({x, y}), concat(x, COMMA, line(), y)));
  EXPECT_EQ(join_with_comma_line({x, y})->parts().size(), 4u);
  EXPECT_TRUE(doc_equal(join_with_comma_line({EMPTY, y}), concat(COMMA, line(), y)));
  EXPECT_TRUE(doc_equal(intersperse(EMPTY, {x, y}), concat(x, y)));
  EXPECT_EQ(intersperse(SPACE, {text("")}).get(), EMPTY.get());
  // The body of a bracketed list is the softline before the joined items,
  // nested concatenations spliced and empty texts dropped alike.
  const std::vector<std::vector<Doc>> bodies = {{}, {x}, {x, y}, {EMPTY, y}, {concat(x, y), text(""), group(x)}};
  for (const std::vector<Doc> &items : bodies)
    EXPECT_TRUE(doc_equal(comma_line_items(items), concat(softline(), join_with_comma_line(items))))
        << doc_repr(comma_line_items(items));
  EXPECT_EQ(comma_line_items({}).get(), softline().get());
}

TEST(DocBuild, NodesAndEquality) {
  EXPECT_NE(group(EMPTY).get(), EMPTY.get());
  EXPECT_EQ(group(EMPTY)->kind(), DocKind::Group);
  EXPECT_EQ(indent(EMPTY)->kind(), DocKind::Indent);
  EXPECT_TRUE(doc_equal(line(), line()));
  EXPECT_FALSE(doc_equal(line(), softline()));
  EXPECT_TRUE(doc_equal(text("ab"), text("ab")));
  EXPECT_EQ(doc_hash(text("ab")), doc_hash(text("ab")));
  EXPECT_TRUE(doc_equal(text(""), EMPTY));
  Doc t = text("a\nb");
  EXPECT_EQ(t->kind(), DocKind::Text);
  EXPECT_EQ(t->text_value(), "a\nb");
  // A group of a group stays nested.
  Doc gg = group(group(text("x")));
  EXPECT_EQ(gg->contents()->kind(), DocKind::Group);
  EXPECT_EQ(doc_repr(concat(text("a"), group(line()))), "Concat(Text('a'), Group(Line()))");
}

// Short texts are shared nodes: a document freed, or more texts made than
// the thread keeps at once, leaves every text held elsewhere as it was.
TEST(DocBuild, SharedTextsOutliveTheirDocuments) {
  std::vector<Doc> held;
  for (int i = 0; i < 5000; ++i) held.push_back(text("t" + std::to_string(i % 2500)));
  const Doc long_text = text(std::string(40, 'x'));
  {
    Doc whole = group(concat(text("["), indent(comma_line_items(held)), long_text, text("]")));
    EXPECT_EQ(pretty_print(whole, 1000000).substr(0, 12), "[t0, t1, t2,");
  }
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(held[i]->text_value(), "t" + std::to_string(i % 2500));
  EXPECT_EQ(pretty_print(concat(text("t0"), long_text, text("")), 80), "t0" + std::string(40, 'x'));
  EXPECT_TRUE(doc_equal(text("t7"), held[2507]));
}

// f(a, b, c) as the functional form builds it.
Doc call_doc() {
  return group(concat(text("f"), text("("), indent(concat(softline(), join_with_comma_line({text("a"), text("b"), text("c")}))),
                      softline(), text(")")));
}

TEST(DocLayout, WorkedExample) {
  EXPECT_EQ(measure_flat(call_doc()), 10u);
  EXPECT_EQ(pretty_print(call_doc(), 10), "f(a, b, c)");
  EXPECT_EQ(pretty_print(call_doc(), 80), "f(a, b, c)");
  EXPECT_EQ(pretty_print(call_doc(), 9), "f(\n    a,\n    b,\n    c\n)");
  // What follows the group is not part of its fit test.
  EXPECT_EQ(pretty_print(concat(call_doc(), text(";")), 10), "f(a, b, c);");
}

TEST(DocLayout, Table) {
  Doc a2 = text("aa"), b = text("b"), c = text("c");
  Doc five = text("ab\ncd");
  struct Row {
    const char *what;
    Doc doc;
    long width;
    const char *out;
  } rows[] = {
      {"empty", EMPTY, 80, ""},
      {"line alone breaks", line(), 80, "\n"},
      {"group(line) width 1", group(line()), 1, " "},
      {"group(line) width 0", group(line()), 0, "\n"},
      {"group(softline) width 0", group(softline()), 0, ""},
      {"indented hard lines", indent(concat(hardline(), hardline(), text("x"))), 80, "\n    \n    x"},
      {"fits from column 2", concat(a2, group(concat(b, line(), c))), 5, "aab c"},
      {"breaks one column short", concat(a2, group(concat(b, line(), c))), 4, "aab\nc"},
      {"hard line forces break", group(concat(text("a"), hardline(), text("b"))), 999, "a\nb"},
      {"text with break measures 7, width 6", group(concat(five, line(), text("x"))), 6, "ab\ncd\nx"},
      {"text with break measures 7, width 7", group(concat(five, line(), text("x"))), 7, "ab\ncd x"},
      {"long text is whole", group(concat(text("abcdefgh"), line(), text("i"))), 3, "abcdefgh\ni"},
      {"width 0 keeps zero-width group flat", group(concat(softline(), EMPTY)), 0, ""},
      {"negative width breaks", group(concat(text("a"), softline(), text("b"))), -1, "a\nb"},
      // Code points, not bytes: "éé" is two columns wide.
      {"non-ASCII fits", group(concat(text("\xC3\xA9\xC3\xA9"), line(), text("x"))), 4, "\xC3\xA9\xC3\xA9 x"},
      {"non-ASCII breaks", group(concat(text("\xC3\xA9\xC3\xA9"), line(), text("x"))), 3, "\xC3\xA9\xC3\xA9\nx"},
  };
  for (const Row &r : rows) EXPECT_EQ(pretty_print(r.doc, r.width), r.out) << r.what;
  EXPECT_EQ(measure_flat(group(concat(five, line(), text("x")))), 7u);
  EXPECT_EQ(measure_flat(concat(text("a"), group(hardline()))), std::nullopt);
}

TEST(DocLayout, NestedGroupsDecideWhereTheyStart) {
  // Outer group breaks; the inner one fits on its own line.
  Doc inner = group(concat(text("x"), line(), text("y")));
  Doc outer = group(concat(text("head"), indent(concat(line(), inner)), line(), text("tail")));
  EXPECT_EQ(pretty_print(outer, 8), "head\n    x y\ntail");
  EXPECT_EQ(pretty_print(outer, 14), "head x y tail");
}

TEST(DocLayout, DeepDocumentsNeedNoDeepStack) {
  Doc d = text("x");
  for (int i = 0; i < 50000; ++i) d = (i % 2) ? group(d) : indent(concat(softline(), d));
  EXPECT_EQ(measure_flat(d), 1u);
  EXPECT_EQ(pretty_print(d, 80), "x");
  Doc other = text("x");
  for (int i = 0; i < 50000; ++i) other = (i % 2) ? group(other) : indent(concat(softline(), other));
  EXPECT_TRUE(doc_equal(d, other));
  d.reset();  // freed without recursing 50000 levels
  other.reset();
}

// Pieces printed one after another lay out as their concatenation: a
// group's fit test starts from the column the last piece left (counted as
// the layout counts it, a text's line break included), a piece printed at
// an indent breaks its lines there.
TEST(DocLayout, PrinterContinuesAsOneConcatenation) {
  const Doc pair = group(concat(text("x"), line(), text("\xC3\xA9")));
  std::vector<Doc> many;
  for (size_t i = 0; i < ListItems::kTextListMin + 1; ++i) many.push_back(text("ab"));
  ListItems list;
  for (const Doc &d : many) list.add(d);
  const Doc bracketed = group(concat(text("["), indent(std::move(list).comma_line_items()), softline(), text("]")));
  struct Piece {
    enum { Print, Newline, Text } kind;
    Doc doc;
    long indent;
    const char *text;
  };
  const std::vector<std::vector<Piece>> rows = {
      {{Piece::Text, nullptr, 0, "abc"}, {Piece::Print, pair, 0, ""}},
      {{Piece::Text, nullptr, 0, "abcdef"}, {Piece::Print, pair, 4, ""}, {Piece::Print, pair, 0, ""}},
      {{Piece::Print, text("a\nbcde"), 0, ""}, {Piece::Print, pair, 0, ""}},
      {{Piece::Text, nullptr, 0, "WITH"}, {Piece::Newline, nullptr, 4, ""}, {Piece::Print, bracketed, 4, ""},
       {Piece::Text, nullptr, 0, ","}, {Piece::Newline, nullptr, 4, ""}, {Piece::Print, pair, 4, ""}},
      {{Piece::Newline, nullptr, 4, ""}, {Piece::Print, bracketed, 4, ""}, {Piece::Print, bracketed, 0, ""}},
  };
  for (long width : {5L, 8L, 80L})
    for (size_t r = 0; r < rows.size(); ++r) {
      Printer printer(width);
      std::vector<Doc> parts;
      for (const Piece &p : rows[r]) {
        if (p.kind == Piece::Print) printer.print(p.doc, p.indent);
        if (p.kind == Piece::Newline) printer.newline(p.indent);
        if (p.kind == Piece::Text) printer.text(p.text);
        const Doc as_doc = p.kind == Piece::Print ? p.doc : p.kind == Piece::Newline ? hardline() : text(p.text);
        Doc placed = as_doc;
        for (long i = 0; i < p.indent; i += kIndentSize) placed = indent(placed);
        parts.push_back(placed);
      }
      EXPECT_EQ(std::move(printer).take(), pretty_print(concat(parts), width)) << "row " << r << " width " << width;
    }
}

// A branch held elsewhere outlives a document that holds it too, and a
// long flat list is freed with it.
TEST(DocLayout, FreeingKeepsSharedBranches) {
  const Doc shared = group(concat(text("s"), line(), text("t")));
  std::vector<Doc> items(100000, text("i"));
  items.push_back(shared);
  {
    Doc whole = group(concat(text("["), indent(comma_line_items(items)), indent(shared), text("]")));
    const std::string laid_out = pretty_print(whole, 80);
    EXPECT_TRUE(laid_out.starts_with("[\n    i,\n    i,")) << laid_out.substr(0, 20);
    EXPECT_TRUE(laid_out.ends_with(",\n    s ts t]")) << laid_out.substr(laid_out.size() - 20);
  }
  EXPECT_EQ(pretty_print(shared, 80), "s t");
  EXPECT_EQ(pretty_print(shared, 2), "s\nt");
}

// A long list of texts kept as one node reads, measures, compares and lays
// out as the concatenation of a node per item: made whole or item by item,
// spliced into a concatenation, or turned back into nodes by a later item
// that is no text.
TEST(DocLayout, TextListsActAsTheirConcatenation) {
  const size_t n = ListItems::kTextListMin + 3;
  std::vector<Doc> texts;
  for (size_t i = 0; i < n; ++i) texts.push_back(i == 1 ? EMPTY : text(i % 2 ? "\xC3\xA9" : "ab"));
  auto per_item = [&](bool softline_first, const std::vector<Doc> &items) {
    std::vector<Doc> parts;
    if (softline_first) parts.push_back(softline());
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) parts.insert(parts.end(), {COMMA, line()});
      parts.push_back(items[i]);
    }
    return concat(parts);
  };
  auto gathered = [&](const std::vector<Doc> &items, bool softline_first) {
    ListItems l;
    for (const Doc &d : items) l.add(d);
    EXPECT_EQ(l.size(), items.size());
    return softline_first ? std::move(l).comma_line_items() : std::move(l).join_with_comma_line();
  };
  std::vector<Doc> mixed = texts;
  mixed.push_back(group(concat(text("g"), line(), text("h"))));
  struct Row {
    const char *what;
    Doc made, expected;
    bool one_node;
  } rows[] = {
      {"whole", comma_line_items(texts), per_item(true, texts), true},
      {"gathered", gathered(texts, true), per_item(true, texts), true},
      {"gathered, joined", gathered(texts, false), per_item(false, texts), true},
      {"a group after the texts", gathered(mixed, true), per_item(true, mixed), false},
      {"short", gathered({text("x"), text("y")}, true), per_item(true, {text("x"), text("y")}), false},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(r.made->kind() == DocKind::TextList, r.one_node) << r.what;
    EXPECT_TRUE(doc_equal(r.made, r.expected)) << r.what;
    EXPECT_TRUE(doc_equal(r.expected, r.made)) << r.what;
    EXPECT_EQ(doc_hash(r.made), doc_hash(r.expected)) << r.what;
    EXPECT_EQ(doc_repr(r.made), doc_repr(r.expected)) << r.what;
    EXPECT_EQ(measure_flat(r.made), measure_flat(r.expected)) << r.what;
    // Flat, broken, and broken from a column other than 0.
    for (long width : {1000L, 20L})
      for (const Doc &head : {EMPTY, text("xyz")}) {
        auto in = [&](const Doc &d) { return group(concat(head, text("["), indent(d), softline(), text("]"))); };
        EXPECT_EQ(pretty_print(in(r.made), width), pretty_print(in(r.expected), width)) << r.what << width;
      }
    // Spliced into a concatenation, the list is its parts.
    const Doc spliced = concat(text("<"), r.made);
    EXPECT_TRUE(doc_equal(spliced, concat(text("<"), r.expected))) << r.what;
    EXPECT_NE(spliced->kind(), DocKind::TextList) << r.what;
  }
  EXPECT_FALSE(doc_equal(comma_line_items(texts), gathered(texts, false)));
}

}  // namespace
}  // namespace tarnwick::format
