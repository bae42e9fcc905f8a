// Comment placement of formatted statements: which feature each comment of
// the query belongs to, decided from line and column positions alone, and
// the clause item lists that print them back (see format_query.h).
#include <algorithm>
#include <set>

#include "components/translator/format/format_lookups.h"
#include "components/translator/format/format_query.h"
#include "shared/exceptions.h"

namespace tarnwick::format {

namespace {

using shared::Value;

struct Position {
  std::string name;
  int64_t start_line, start_column, stop_line, stop_column;
  std::vector<std::string> query_texts;  // what is left of them to match comments against
  bool encloses(int64_t line, int64_t column) const {
    return std::tie(start_line, start_column) < std::tie(line, column) &&
           std::tie(line, column) < std::tie(stop_line, stop_column);
  }
};

int64_t int_of(const Value &v, const char *what) {
  if (!v.is_int()) throw shared::TypeError(std::string(what) + " must be an integer");
  return v.as_int();
}

const Value &required(const shared::ValueMap &m, const char *key) {
  const Value *v = m.find(key);
  if (!v) throw shared::KeyError(key);
  return *v;
}

// The (start line, start column, stop line, stop column) of a feature's
// definition, when its meta records one.
std::optional<Position> position_of(const std::string &name, const datamodel::Feature &feature) {
  if (!feature.meta.is_map()) throw shared::TypeError("meta of feature '" + name + "' must be a mapping");
  const Value *info = feature.meta.as_map().find("position_info");
  if (!info || info->is_null()) return std::nullopt;
  if (!info->is_list()) throw shared::TypeError("position_info must be a sequence");
  const auto &items = info->as_list();
  if (items.empty() || items[0].is_null()) return std::nullopt;
  if (items.size() < 4) throw shared::TypeError("position_info must hold four integers");
  return Position{name, int_of(items[0], "position_info"), int_of(items[1], "position_info"),
                  int_of(items[2], "position_info"), int_of(items[3], "position_info")};
}

// A line comment without the carriage return that may end it, nor the
// blanks before it: the layout ends its line, and at the end of the text
// the clean-up would drop them.
std::string text_of(const Value &v) {
  const std::string *s = v.string_like();
  if (!s) throw shared::TypeError("comment text must be a string");
  std::string out = *s;
  if (out.starts_with("--"))
    while (!out.empty() && (out.back() == '\r' || out.back() == ' ' || out.back() == '\t' || out.back() == '\f' ||
                            out.back() == '\v'))
      out.pop_back();
  return out;
}

// The query texts a feature's definition holds (BIND_SQL(...), SQL(...),
// inline CSV and JSON data, ...), through the unnamed features it is made
// of. They are printed as written, comments included: a comment the lexer
// found inside one is printed there, and must not be placed a second time.
// Iterative, over each feature once.
std::vector<std::string> query_texts_of(const datamodel::Feature &feature, const LocalFeatures &local_features) {
  std::vector<std::string> out;
  std::vector<datamodel::ExprPtr> stack;
  std::set<std::string> visited;
  auto push_params = [&stack](const datamodel::Feature &f) {
    for (const auto &[name, e] : f.params.entries())
      if (e) stack.push_back(e);
  };
  push_params(feature);
  while (!stack.empty()) {
    const datamodel::ExprPtr e = stack.back();
    stack.pop_back();
    if (e->is_literal()) {
      const Value v = e->get_value();
      if (e->type && e->type->is_query() && v.is_string()) out.push_back(v.as_string());
    } else if (e->is_identifier()) {
      const std::string &name = e->get_value_identifier();
      // Entries with a name of their own have their own place in the text.
      if (name.starts_with("UNNAMED_") || name.starts_with("ANONYMOUS_"))
        if (datamodel::FeaturePtr inner = local_features.get(name); inner && visited.insert(name).second)
          push_params(*inner);
    } else {
      for (const datamodel::ExprPtr &item : e->get_inner_exprs()) stack.push_back(item);
    }
  }
  return out;
}

// Takes one occurrence of `comment` out of the query texts; whether there was one.
bool take_from(std::vector<std::string> &texts, const std::string &comment) {
  for (std::string &t : texts)
    if (const size_t at = t.find(comment); at != std::string::npos) {
      t.erase(at, comment.size());
      return true;
    }
  return false;
}

}  // namespace

CommentAssociation associate_comments_with_features(const Value &comment_tokens,
                                                    const std::vector<std::string> &ordered_features,
                                                    const LocalFeatures &local_features) {
  CommentAssociation assoc;
  if (comment_tokens.is_null()) return assoc;
  if (!comment_tokens.is_list()) throw shared::TypeError("comment_tokens must be a list");
  const auto &tokens = comment_tokens.as_list();
  if (tokens.empty() || ordered_features.empty()) return assoc;

  std::vector<Position> positions;
  std::set<std::string> seen;
  for (const std::string &name : ordered_features) {
    if (seen.count(name) || !local_features.contains(name)) continue;
    seen.insert(name);
    datamodel::FeaturePtr f = format_lookups().get_feature(name, &local_features);
    if (auto p = position_of(name, *f)) {
      p->query_texts = query_texts_of(*f, local_features);
      positions.push_back(std::move(*p));
    }
  }
  if (positions.empty()) return assoc;
  std::stable_sort(positions.begin(), positions.end(), [](const Position &a, const Position &b) {
    return std::tie(a.start_line, a.start_column) < std::tie(b.start_line, b.start_column);
  });
  // Before the query: the comments above the first definition that a line
  // without a comment separates from it. Those right above it, one after
  // another (a block comment may span lines), are its leading comments:
  // printed so again, they read back so again.
  std::vector<bool> before_query(tokens.size(), false);
  int64_t block_top = positions.front().start_line;
  for (size_t k = tokens.size(); k-- > 0;) {
    if (!tokens[k].is_map()) throw shared::TypeError("a comment token must be a mapping");
    const shared::ValueMap &m = tokens[k].as_map();
    const int64_t line = int_of(required(m, "line"), "comment line");
    if (line >= positions.front().start_line) continue;
    const std::string text = text_of(required(m, "text"));
    const int64_t last_line = line + static_cast<int64_t>(std::count(text.begin(), text.end(), '\n'));
    if (block_top > 0 && last_line >= block_top - 1) {
      block_top = line;
    } else {
      block_top = 0;
      before_query[k] = true;
    }
  }

  auto entry = [&assoc](const std::string &name) -> FeatureComments & {
    if (FeatureComments *fc = assoc.feature_comments.find(name)) return *fc;
    assoc.feature_comments.set(name, FeatureComments{});
    return *assoc.feature_comments.find(name);
  };
  for (size_t k = 0; k < tokens.size(); ++k) {
    const shared::ValueMap &m = tokens[k].as_map();
    int64_t line = int_of(required(m, "line"), "comment line");
    std::string text = text_of(required(m, "text"));
    if (before_query[k]) {
      assoc.pre_query.push_back(text);
      continue;
    }
    const Value *col = m.find("column");
    int64_t column = col && !col->is_null() ? int_of(*col, "comment column") : 0;
    if (std::any_of(positions.begin(), positions.end(),
                    [&](Position &p) { return p.encloses(line, column) && take_from(p.query_texts, text); }))
      continue;
    auto trailing = std::find_if(positions.begin(), positions.end(),
                                 [&](const Position &p) { return p.stop_line == line && p.stop_column <= column; });
    if (trailing != positions.end()) {
      entry(trailing->name).trailing.push_back(text);
      continue;
    }
    auto leading =
        std::find_if(positions.begin(), positions.end(), [&](const Position &p) { return p.start_line > line; });
    if (leading != positions.end()) {
      entry(leading->name).leading.push_back(text);
      continue;
    }
    entry(positions.back().name).trailing.push_back(text);
  }
  return assoc;
}

std::set<std::string> compute_ref_only(const std::vector<std::string> &with_features,
                                       const std::vector<std::string> &for_features) {
  std::set<std::string> out(with_features.begin(), with_features.end());
  out.insert(for_features.begin(), for_features.end());
  return out;
}

std::vector<Doc> build_leading_comments(const std::string &fname, const FeatureCommentMap &feature_comments) {
  std::vector<Doc> out;
  const FeatureComments *fc = feature_comments.find(fname);
  if (!fc) return out;
  for (const std::string &c : fc->leading) {
    out.push_back(hardline());
    out.push_back(text(c));
  }
  return out;
}

std::optional<Doc> build_trailing_comment(const std::string &fname, const FeatureCommentMap &feature_comments) {
  const FeatureComments *fc = feature_comments.find(fname);
  if (!fc || fc->trailing.empty()) return std::nullopt;
  // One line, the comments separated by blanks. A line comment runs to the
  // end of its line: a comment after it becomes part of it, unless it spans
  // lines, when it would end the line comment early. That one starts the
  // next line.
  std::vector<Doc> parts;
  std::string line;
  bool after_line_comment = false;
  for (const std::string &c : fc->trailing) {
    if (after_line_comment && c.find('\n') != std::string::npos) {
      parts.push_back(text(line));
      parts.push_back(hardline());
      line = c;
      after_line_comment = false;
    } else {
      line += " " + c;
    }
    after_line_comment = after_line_comment || c.starts_with("--");
  }
  parts.push_back(text(line));
  return concat(parts);
}

namespace {
bool holds_line_comment(const std::string &fname, const FeatureCommentMap &feature_comments) {
  const FeatureComments *fc = feature_comments.find(fname);
  return fc && std::any_of(fc->trailing.begin(), fc->trailing.end(),
                           [](const std::string &c) { return c.starts_with("--"); });
}

// How build_trailing_comment lays the trailing comments out: whether they
// go on past the first line, and whether their last line holds a line
// comment.
struct TrailingLines {
  bool several = false, line_comment_last = false;
};
TrailingLines trailing_lines(const std::string &fname, const FeatureCommentMap &feature_comments) {
  TrailingLines out;
  const FeatureComments *fc = feature_comments.find(fname);
  if (!fc) return out;
  bool after_line_comment = false, broken = false;  // a line break printed so far
  for (const std::string &c : fc->trailing) {
    const bool spans = c.find('\n') != std::string::npos;
    if (after_line_comment && spans) {
      broken = true;
      after_line_comment = false;
    }
    out.several = out.several || broken;
    after_line_comment = after_line_comment || c.starts_with("--");
    broken = broken || spans;
  }
  out.line_comment_last = after_line_comment;
  return out;
}
}  // namespace

void clause_item_parts(const std::vector<std::string> &features, size_t count,
                       const std::function<Doc(size_t)> &def_at, const FeatureCommentMap &feature_comments,
                       const std::function<void(Doc)> &emit, const Doc *terminator, bool *terminated,
                       const std::vector<bool> *comment_at, bool followed) {
  size_t n = std::min(features.size(), count);
  if (terminated) *terminated = false;
  std::set<std::string> marked, commented;
  if (comment_at)
    for (size_t i = 0; i < n && i < comment_at->size(); ++i)
      if ((*comment_at)[i]) marked.insert(features[i]);
  for (size_t i = 0; i < n; ++i) {
    const bool first = (marked.count(features[i]) ? comment_at->at(i) : !commented.count(features[i])) &&
                       commented.insert(features[i]).second;
    if (first)
      for (Doc &d : build_leading_comments(features[i], feature_comments)) emit(std::move(d));
    emit(hardline());
    emit(def_at(i));
    if (i + 1 < count) emit(COMMA);
    std::optional<Doc> trailing = first ? build_trailing_comment(features[i], feature_comments) : std::nullopt;
    if (trailing && terminator && i + 1 == n && holds_line_comment(features[i], feature_comments)) {
      const TrailingLines lines = trailing_lines(features[i], feature_comments);
      if (followed && lines.several) {
        emit(*trailing);
        if (lines.line_comment_last) emit(hardline());
      }
      emit(*terminator);
      if (terminated) *terminated = true;
      if (followed && lines.several) continue;
    }
    if (trailing) emit(*trailing);
  }
}

Doc build_clause_items(const std::vector<std::string> &features, const std::vector<Doc> &defs,
                       const FeatureCommentMap &feature_comments, const Doc *terminator, bool *terminated,
                       const std::vector<bool> *comment_at, bool followed) {
  std::vector<Doc> parts;
  clause_item_parts(
      features, defs.size(), [&](size_t i) { return defs[i]; }, feature_comments,
      [&](Doc d) { parts.push_back(std::move(d)); }, terminator, terminated, comment_at, followed);
  return indent(concat(parts));
}

}  // namespace tarnwick::format
