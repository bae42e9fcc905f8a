// The document algebra every formatter builds before layout: immutable,
// shareable nodes of eight kinds (text, the three line breaks, concatenation,
// group, indent, and a long comma-separated list of texts held as one node),
// a handful of constructors that keep concatenations flat,
// and `pretty_print`, the greedy width-driven layout that turns a document
// into text. The layout walks with an explicit stack and every node knows
// its flat width from construction, so the depth of a document is bounded
// by memory only and the layout is linear in its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarnwick::format {

struct DocNode;
using Doc = std::shared_ptr<const DocNode>;

enum class DocKind { Text, Line, SoftLine, HardLine, Concat, Group, Indent, TextList };

struct TextDoc {
  std::string value;
  size_t width = 0;  // code points of `value`
};
struct LineDoc {};
struct SoftLineDoc {};
struct HardLineDoc {};
struct ConcatDoc {
  std::vector<Doc> parts;
};
struct GroupDoc {
  Doc contents;
};
struct IndentDoc {
  Doc contents;
};
// The texts of a long list side by side: it lays out, measures and
// compares as the concatenation [SoftLine,] t1, ",", Line, t2, ... that
// comma_line_items (or join_with_comma_line) would make of them, and is
// spliced as that concatenation into any concatenation made of it, so it
// stands only where its list is the whole body of a group or indent.
struct TextItems {
  std::string texts;          // the items' texts one after another
  std::vector<uint32_t> ends;  // where each item's text ends in `texts`
  size_t width = 0;            // code points of all the texts
  bool softline_first = false;
  std::string_view item(size_t i) const {
    const size_t start = i == 0 ? 0 : ends[i - 1];
    return std::string_view(texts).substr(start, ends[i] - start);
  }
};
struct TextListDoc {
  std::unique_ptr<const TextItems> items;
};

struct DocNode {
  using Body = std::variant<TextDoc, LineDoc, SoftLineDoc, HardLineDoc, ConcatDoc, GroupDoc, IndentDoc, TextListDoc>;
  explicit DocNode(Body b);
  // Made in place from one alternative, with no body to move and destroy.
  template <class T>
  DocNode(std::in_place_type_t<T> kind, T &&alternative) : body(kind, std::move(alternative)) {
    measure();
  }
  // Children held by nobody else are released from an explicit stack, so a
  // deeply nested document is freed without deep recursion.
  ~DocNode();
  DocNode(const DocNode &) = delete;
  DocNode &operator=(const DocNode &) = delete;

  Body body;
  // Width laid out flat, kept from construction (nodes never change), so a
  // group's fit test costs nothing however deep it is; kNoFlatWidth when a
  // HardLine lies anywhere below.
  size_t flat_width = 0;
  static constexpr size_t kNoFlatWidth = static_cast<size_t>(-1);

  DocKind kind() const { return static_cast<DocKind>(body.index()); }
  bool is_text() const { return kind() == DocKind::Text; }
  bool is_empty_text() const { return is_text() && std::get<TextDoc>(body).value.empty(); }
  const std::string &text_value() const { return std::get<TextDoc>(body).value; }
  const std::vector<Doc> &parts() const { return std::get<ConcatDoc>(body).parts; }
  const Doc &contents() const;

 private:
  void measure();  // sets flat_width
};

// Value equality: same kind and equal fields, concatenations part by part.
bool doc_equal(const Doc &a, const Doc &b);
size_t doc_hash(const Doc &d);
// A readable constructor form, for messages and test failures:
// Concat(Text('a'), Line(), Group(...)).
std::string doc_repr(const Doc &d);

// Shared constants (the same node every time).
extern const Doc EMPTY;
extern const Doc SPACE;
extern const Doc COMMA;
extern const Doc LPAREN;
extern const Doc RPAREN;
inline constexpr int kIndentSize = 4;

Doc text(std::string s);
Doc line();
Doc softline();
Doc hardline();
Doc group(Doc contents);
Doc indent(Doc contents);

// Concatenation: nested concatenations are spliced, empty texts dropped; no
// part gives EMPTY itself, one part gives that part itself.
Doc concat(const std::vector<Doc> &docs);
Doc concat(std::vector<Doc> &&docs);
template <class... D>
Doc concat(const D &...docs) {
  return concat(std::vector<Doc>{Doc(docs)...});
}
// d1, sep, d2, sep, ..., dn through concat; EMPTY for no documents.
Doc intersperse(const Doc &sep, const std::vector<Doc> &docs);
// d1, ",", Line, d2, ... through concat; EMPTY for no documents.
Doc join_with_comma_line(const std::vector<Doc> &docs);
// The body of a bracketed list: concat(softline(), join_with_comma_line(docs)),
// made in one piece.
Doc comma_line_items(const std::vector<Doc> &docs);

// The items of a list gathered one at a time, for comma_line_items or
// join_with_comma_line: while every item is a text, a long list keeps its
// texts in one TextList node instead of a node per item (a short one is
// made as those functions make it).
class ListItems {
 public:
  void add(Doc item);
  size_t size() const { return texts_ ? texts_->ends.size() : docs_.size(); }
  // As comma_line_items / join_with_comma_line of the items.
  Doc comma_line_items() &&;
  Doc join_with_comma_line() &&;

  // Lists of at least this many texts are kept as one node.
  static constexpr size_t kTextListMin = 32;

 private:
  void add_text(const std::string &s, size_t width);
  Doc finish(bool softline_first);

  std::vector<Doc> docs_;              // while short, or once an item is not a text
  std::unique_ptr<TextItems> texts_;  // while long and every item a text
  bool all_texts_ = true;
};

// Code points of a UTF-8 text (the unit of widths and columns).
size_t text_width(std::string_view s);

// Width of `doc` laid out flat; nullopt when it holds a HardLine anywhere.
std::optional<size_t> measure_flat(const Doc &doc);
// Lays `doc` out for the line width `width`.
std::string pretty_print(const Doc &doc, long width = 80);

// The layout written piece by piece: each document printed continues the
// text where the last one ended (its column), as if the pieces stood one
// after another in one concatenation. A long statement is laid out as its
// items are made, so that only one item's document is alive at a time.
class Printer {
 public:
  explicit Printer(long width) : width_(width) {}
  // `doc` laid out from the current column, its line breaks indented by
  // `indent`, as it would be inside an Indent of that depth that no group
  // lays out flat.
  void print(const Doc &doc, long indent = 0);
  // A HardLine at indent `indent`.
  void newline(long indent);
  // A text of one line.
  void text(std::string_view s);
  std::string take() && { return std::move(out_); }

 private:
  long width_;
  long column_ = 0;
  std::string out_;
};

}  // namespace tarnwick::format
