// Document nodes, their constructors and the layout (see doc.h).
#include "components/translator/format/doc.h"

#include <algorithm>
#include <functional>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "shared/pyrepr.h"

namespace tarnwick::format {

namespace {

// Nodes are made non-const so that the destructor may empty a child it owns alone.
template <class T>
Doc make(T &&alternative) {
  static_assert(!std::is_reference_v<T>, "a node is made from a value of its own");
  return std::make_shared<DocNode>(std::in_place_type<T>, std::move(alternative));
}

bool has_children(const DocNode &n) {
  const DocKind k = n.kind();
  return k == DocKind::Concat || k == DocKind::Group || k == DocKind::Indent;
}

// Lets go of a child: one that nobody else holds and that has children of
// its own is moved onto `out`, to be emptied there; any other goes at once
// (a leaf has nothing to recurse into), so that `out` holds only the
// branches, never the leaves of a long list.
void let_go(Doc &child, std::vector<Doc> &out) {
  if (child && child.use_count() == 1 && has_children(*child)) out.push_back(std::move(child));
  else child.reset();
}

// Lets go of the children of `node` (see let_go).
void take_children(DocNode::Body &body, std::vector<Doc> &out) {
  if (auto *c = std::get_if<ConcatDoc>(&body)) {
    for (Doc &p : c->parts) let_go(p, out);
    c->parts.clear();
  } else if (auto *g = std::get_if<GroupDoc>(&body)) {
    let_go(g->contents, out);
  } else if (auto *i = std::get_if<IndentDoc>(&body)) {
    let_go(i->contents, out);
  }
}

}  // namespace

DocNode::DocNode(Body b) : body(std::move(b)) { measure(); }

void DocNode::measure() {
  auto add = [](size_t a, size_t b) { return (a == kNoFlatWidth || b == kNoFlatWidth) ? kNoFlatWidth : a + b; };
  switch (kind()) {
    case DocKind::Text: flat_width = std::get<TextDoc>(body).width; break;
    case DocKind::Line: flat_width = 1; break;
    case DocKind::SoftLine: flat_width = 0; break;
    case DocKind::HardLine: flat_width = kNoFlatWidth; break;
    case DocKind::Concat:
      for (const Doc &p : std::get<ConcatDoc>(body).parts) flat_width = add(flat_width, p->flat_width);
      break;
    case DocKind::Group: flat_width = std::get<GroupDoc>(body).contents->flat_width; break;
    case DocKind::Indent: flat_width = std::get<IndentDoc>(body).contents->flat_width; break;
    case DocKind::TextList: {
      const TextItems &l = *std::get<TextListDoc>(body).items;
      // ", " between items.
      flat_width = l.width + (l.ends.empty() ? 0 : 2 * (l.ends.size() - 1));
      break;
    }
  }
}

DocNode::~DocNode() {
  std::vector<Doc> pending;
  take_children(body, pending);
  while (!pending.empty()) {
    Doc d = std::move(pending.back());
    pending.pop_back();
    if (d.use_count() == 1) {
      // Last holder: empty it before it goes, so its destructor has nothing to recurse into.
      take_children(const_cast<DocNode &>(*d).body, pending);
    }
  }
}

const Doc &DocNode::contents() const {
  if (auto *g = std::get_if<GroupDoc>(&body)) return g->contents;
  return std::get<IndentDoc>(body).contents;
}

size_t text_width(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

const Doc EMPTY = make(TextDoc{"", 0});
const Doc SPACE = make(TextDoc{" ", 1});
const Doc COMMA = make(TextDoc{",", 1});
const Doc LPAREN = make(TextDoc{"(", 1});
const Doc RPAREN = make(TextDoc{")", 1});

namespace {
// A TextList as the concatenation it stands for.
Doc expanded(const DocNode &n) {
  const TextItems &l = *std::get<TextListDoc>(n.body).items;
  std::vector<Doc> parts;
  parts.reserve(l.ends.size() * 3 + 1);
  if (l.softline_first) parts.push_back(softline());
  for (size_t i = 0; i < l.ends.size(); ++i) {
    if (i > 0) {
      parts.push_back(COMMA);
      parts.push_back(line());
    }
    if (const std::string_view t = l.item(i); !t.empty()) parts.push_back(text(std::string(t)));
  }
  return make(ConcatDoc{std::move(parts)});
}
}  // namespace

namespace {
// Short texts recur through a statement (keywords, operators, brackets, the
// names and digits it repeats): each is one node, shared by every document
// of the thread that asks for it again. The table is bounded; once full it
// starts afresh (the documents keep the nodes they hold).
class TextNodes {
 public:
  static constexpr size_t kLongest = 15;  // no longer than a string keeps in place
  static constexpr size_t kMostNodes = 2048;

  Doc get(std::string &&s) {
    if (const auto found = nodes_.find(s); found != nodes_.end()) return found->second;
    if (nodes_.size() >= kMostNodes) nodes_.clear();
    const size_t w = text_width(s);
    Doc node = make(TextDoc{s, w});
    nodes_.emplace(std::move(s), node);
    return node;
  }

 private:
  std::unordered_map<std::string, Doc> nodes_;
};
}  // namespace

Doc text(std::string s) {
  if (s.size() <= TextNodes::kLongest) {
    thread_local TextNodes nodes;
    return nodes.get(std::move(s));
  }
  size_t w = text_width(s);
  return make(TextDoc{std::move(s), w});
}
// Line breaks hold nothing of their own: one node each, shared by every
// document (a list of many items holds a break per item).
Doc line() {
  static const Doc node = make(LineDoc{});
  return node;
}
Doc softline() {
  static const Doc node = make(SoftLineDoc{});
  return node;
}
Doc hardline() {
  static const Doc node = make(HardLineDoc{});
  return node;
}
Doc group(Doc contents) { return make(GroupDoc{std::move(contents)}); }
Doc indent(Doc contents) { return make(IndentDoc{std::move(contents)}); }

Doc concat(const std::vector<Doc> &docs) {
  std::vector<Doc> parts;
  parts.reserve(docs.size());
  for (const Doc &d : docs) {
    if (d->kind() == DocKind::Concat) {
      parts.insert(parts.end(), d->parts().begin(), d->parts().end());
    } else if (d->kind() == DocKind::TextList) {
      const Doc e = expanded(*d);
      parts.insert(parts.end(), e->parts().begin(), e->parts().end());
    } else if (!d->is_empty_text()) {
      parts.push_back(d);
    }
  }
  if (parts.empty()) return EMPTY;
  if (parts.size() == 1) return parts.front();
  return make(ConcatDoc{std::move(parts)});
}

Doc concat(std::vector<Doc> &&docs) {
  // Taken as it is when it has nothing to splice or drop.
  for (const Doc &d : docs)
    if (d->kind() == DocKind::Concat || d->kind() == DocKind::TextList || d->is_empty_text())
      return concat(std::as_const(docs));
  if (docs.empty()) return EMPTY;
  if (docs.size() == 1) return docs.front();
  return make(ConcatDoc{std::move(docs)});
}

Doc intersperse(const Doc &sep, const std::vector<Doc> &docs) {
  if (docs.empty()) return EMPTY;
  std::vector<Doc> items;
  items.reserve(docs.size() * 2);
  for (size_t i = 0; i < docs.size(); ++i) {
    if (i > 0) items.push_back(sep);
    items.push_back(docs[i]);
  }
  return concat(std::move(items));
}

namespace {
// `first` (when given), then d1, ",", Line, d2, ... through concat.
Doc comma_lines(const Doc *first, const std::vector<Doc> &docs) {
  std::vector<Doc> items;
  items.reserve(docs.size() * 3 + 1);
  if (first) items.push_back(*first);
  const Doc &separator = line();
  for (size_t i = 0; i < docs.size(); ++i) {
    if (i > 0) {
      items.push_back(COMMA);
      items.push_back(separator);
    }
    items.push_back(docs[i]);
  }
  return concat(std::move(items));
}
}  // namespace

Doc join_with_comma_line(const std::vector<Doc> &docs) {
  if (docs.empty()) return EMPTY;
  return comma_lines(nullptr, docs);
}

Doc comma_line_items(const std::vector<Doc> &docs) {
  if (docs.size() >= ListItems::kTextListMin &&
      std::all_of(docs.begin(), docs.end(), [](const Doc &d) { return d->is_text(); })) {
    ListItems items;
    for (const Doc &d : docs) items.add(d);
    return std::move(items).comma_line_items();
  }
  const Doc &first = softline();
  return comma_lines(&first, docs);
}

void ListItems::add_text(const std::string &s, size_t width) {
  texts_->texts += s;
  texts_->ends.push_back(static_cast<uint32_t>(texts_->texts.size()));
  texts_->width += width;
}

void ListItems::add(Doc item) {
  if (all_texts_ && item->is_text()) {
    const TextDoc &t = std::get<TextDoc>(item->body);
    if (texts_) return add_text(t.value, t.width);
    docs_.push_back(std::move(item));
    if (docs_.size() == kTextListMin) {
      texts_ = std::make_unique<TextItems>();
      for (const Doc &d : docs_) add_text(d->text_value(), std::get<TextDoc>(d->body).width);
      docs_ = std::vector<Doc>();
    }
    return;
  }
  if (texts_) {
    // Not a list of texts after all: its texts become nodes again.
    docs_.reserve(texts_->ends.size() + 1);
    for (size_t i = 0; i < texts_->ends.size(); ++i) docs_.push_back(text(std::string(texts_->item(i))));
    texts_.reset();
  }
  all_texts_ = false;
  docs_.push_back(std::move(item));
}

Doc ListItems::finish(bool softline_first) {
  if (!texts_) return softline_first ? format::comma_line_items(docs_) : format::join_with_comma_line(docs_);
  texts_->softline_first = softline_first;
  texts_->texts.shrink_to_fit();
  texts_->ends.shrink_to_fit();
  return make(TextListDoc{std::move(texts_)});
}

Doc ListItems::comma_line_items() && { return finish(true); }
Doc ListItems::join_with_comma_line() && { return finish(false); }

bool doc_equal(const Doc &a, const Doc &b) {
  std::vector<std::pair<const DocNode *, const DocNode *>> stack{{a.get(), b.get()}};
  // Lists of texts compare as the concatenations they stand for.
  std::vector<Doc> held;
  auto open = [&held](const DocNode *n) {
    if (!n || n->kind() != DocKind::TextList) return n;
    held.push_back(expanded(*n));
    return held.back().get();
  };
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    if (x == y) continue;
    x = open(x);
    y = open(y);
    if (!x || !y || x->kind() != y->kind()) return false;
    switch (x->kind()) {
      case DocKind::Text:
        if (x->text_value() != y->text_value()) return false;
        break;
      case DocKind::Line:
      case DocKind::SoftLine:
      case DocKind::HardLine: break;
      case DocKind::Concat: {
        const auto &px = x->parts(), &py = y->parts();
        if (px.size() != py.size()) return false;
        for (size_t i = 0; i < px.size(); ++i) stack.emplace_back(px[i].get(), py[i].get());
        break;
      }
      case DocKind::Group:
      case DocKind::Indent: stack.emplace_back(x->contents().get(), y->contents().get()); break;
      case DocKind::TextList: break;  // opened above
    }
  }
  return true;
}

size_t doc_hash(const Doc &d) {
  size_t h = 1469598103934665603ull;
  auto mix = [&h](size_t v) { h = (h ^ v) * 1099511628211ull; };
  std::vector<const DocNode *> stack{d.get()};
  std::vector<Doc> held;  // lists of texts, hashed as their concatenations
  while (!stack.empty()) {
    const DocNode *n = stack.back();
    stack.pop_back();
    if (n->kind() == DocKind::TextList) {
      held.push_back(expanded(*n));
      n = held.back().get();
    }
    mix(static_cast<size_t>(n->kind()) + 1);
    switch (n->kind()) {
      case DocKind::Text: mix(std::hash<std::string>{}(n->text_value())); break;
      case DocKind::Concat:
        mix(n->parts().size());
        for (auto it = n->parts().rbegin(); it != n->parts().rend(); ++it) stack.push_back(it->get());
        break;
      case DocKind::Group:
      case DocKind::Indent: stack.push_back(n->contents().get()); break;
      default: break;
    }
  }
  return h;
}

std::string doc_repr(const Doc &d) {
  // Items are either a node to open or a literal text to emit.
  std::vector<std::variant<const DocNode *, const char *>> stack{d.get()};
  std::vector<Doc> held;  // lists of texts, written as their concatenations
  std::string out;
  while (!stack.empty()) {
    auto item = stack.back();
    stack.pop_back();
    if (auto *s = std::get_if<const char *>(&item)) {
      out += *s;
      continue;
    }
    const DocNode *n = std::get<const DocNode *>(item);
    if (n->kind() == DocKind::TextList) {
      held.push_back(expanded(*n));
      n = held.back().get();
    }
    switch (n->kind()) {
      case DocKind::TextList: break;
      case DocKind::Text: out += "Text(" + shared::py_repr_str(n->text_value()) + ")"; break;
      case DocKind::Line: out += "Line()"; break;
      case DocKind::SoftLine: out += "SoftLine()"; break;
      case DocKind::HardLine: out += "HardLine()"; break;
      case DocKind::Concat: {
        out += "Concat(";
        stack.emplace_back(")");
        const auto &parts = n->parts();
        for (size_t i = parts.size(); i-- > 0;) {
          stack.emplace_back(parts[i].get());
          if (i > 0) stack.emplace_back(", ");
        }
        break;
      }
      case DocKind::Group:
      case DocKind::Indent:
        out += n->kind() == DocKind::Group ? "Group(" : "Indent(";
        stack.emplace_back(")");
        stack.emplace_back(n->contents().get());
        break;
    }
  }
  return out;
}

std::optional<size_t> measure_flat(const Doc &doc) {
  if (doc->flat_width == DocNode::kNoFlatWidth) return std::nullopt;
  return doc->flat_width;
}

void Printer::print(const Doc &doc, long start_indent) {
  // The parts still to lay out of each open concatenation, so that the
  // stack is as deep as the document, not as long as its lists; a
  // concatenation's frame goes as its last part is taken.
  struct Frame {
    const Doc *next, *end;
    long indent;
    bool flat;
  };
  std::string &out = out_;
  long &column = column_;
  const long width = width_;
  std::vector<Frame> frames;
  auto newline = [&](long ind) {
    out.push_back('\n');
    out.append(static_cast<size_t>(ind > 0 ? ind : 0), ' ');
    column = ind;
  };
  const DocNode *n = doc.get();
  long indent = start_indent;
  bool flat = false;
  for (;;) {
    switch (n->kind()) {
      case DocKind::Text: {
        const auto &t = std::get<TextDoc>(n->body);
        out += t.value;
        column += static_cast<long>(t.width);
        break;
      }
      case DocKind::Line:
        if (flat) {
          out.push_back(' ');
          column += 1;
        } else {
          newline(indent);
        }
        break;
      case DocKind::SoftLine:
        if (!flat) newline(indent);
        break;
      case DocKind::HardLine: newline(indent); break;
      case DocKind::Concat: {
        const std::vector<Doc> &parts = n->parts();
        if (parts.empty()) break;
        if (parts.size() > 1) frames.push_back({parts.data() + 1, parts.data() + parts.size(), indent, flat});
        n = parts.front().get();
        continue;
      }
      case DocKind::Indent:
        indent += kIndentSize;
        n = n->contents().get();
        continue;
      case DocKind::Group:
        if (!flat) {
          std::optional<size_t> m = measure_flat(n->contents());
          flat = m.has_value() && column + static_cast<long>(*m) <= width;
        }
        n = n->contents().get();
        continue;
      case DocKind::TextList: {
        const TextItems &l = *std::get<TextListDoc>(n->body).items;
        // Room for the whole list at once: a long list would otherwise
        // regrow the text several times, each time holding the old and the
        // new copy together.
        if (!l.ends.empty()) {
          const size_t breaks = l.ends.size() - 1 + (l.softline_first ? 1 : 0);
          const size_t gap = flat ? 1 : 1 + static_cast<size_t>(indent > 0 ? indent : 0);
          const size_t needed = out.size() + l.texts.size() + (l.ends.size() - 1) + breaks * gap;
          if (needed > out.capacity()) out.reserve(std::max(needed + needed / 16, 2 * out.capacity()));
        }
        if (l.softline_first && !flat) newline(indent);
        for (size_t i = 0; i < l.ends.size(); ++i) {
          if (i > 0) {
            out.push_back(',');
            column += 1;
            if (flat) {
              out.push_back(' ');
              column += 1;
            } else {
              newline(indent);
            }
          }
          const std::string_view t = l.item(i);
          out += t;
          column += static_cast<long>(text_width(t));
        }
        break;
      }
    }
    if (frames.empty()) break;
    Frame &f = frames.back();
    n = (f.next++)->get();
    indent = f.indent;
    flat = f.flat;
    if (f.next == f.end) frames.pop_back();
  }
}

void Printer::newline(long indent) {
  out_.push_back('\n');
  out_.append(static_cast<size_t>(indent > 0 ? indent : 0), ' ');
  column_ = indent;
}

void Printer::text(std::string_view s) {
  out_ += s;
  column_ += static_cast<long>(text_width(s));
}

std::string pretty_print(const Doc &doc, long width) {
  Printer printer(width);
  printer.print(doc);
  return std::move(printer).take();
}

}  // namespace tarnwick::format
