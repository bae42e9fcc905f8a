// Statement assembly and the clause builders (see format_query.h).
#include <limits>
#include "components/translator/format/format_query.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <set>
#include <tuple>

#include "components/translator/format/format_lookups.h"
#include "components/translator/format/names.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"
#include "shared/text_helpers.h"

namespace tarnwick::format {

namespace {

using datamodel::Expression::Identifier;
using shared::QueryClauseEnum;
using shared::Value;

// Items after hard line breaks, a comma after all but the last.
Doc plain_item_list(const std::vector<Doc> &items) {
  // Each item brings its own leading line break, so the list starts on a new line after the
  // keyword and ends without a trailing break. Items a and b give a break, "a,", a break and "b".
  std::vector<Doc> parts;
  for (size_t i = 0; i < items.size(); ++i)
    parts.push_back(concat(hardline(), items[i], i + 1 < items.size() ? COMMA : EMPTY));
  return concat(parts);
}

bool non_empty(const FeatureCommentMap *m) { return m && !m->empty(); }

std::string upper(std::string s) {
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Reads the elements through the replaceable table, so the result follows whichever implementation
// is installed at the time of the call.
std::vector<ExprPtr> inner(const ExprPtr &e, const LocalFeatures &lf) {
  return format_lookups().get_inner_exprs_universal(e, &lf);
}

// Whether the flat text of an expression ends in a GROUP BY list outside any
// bracket or quote: a comma after it would add to the list, so a bare item
// printed next would be read as one more key.
bool ends_in_group_list(const Doc &expression) {
  // The unlimited width keeps optional breaks as spaces, so a GROUP BY that would start a new line
  // in the real output still has the blank in front that the search needs.
  const std::string flat = pretty_print(expression, std::numeric_limits<long>::max());
  int depth = 0;
  char quote = 0;
  for (size_t i = 0; i < flat.size(); ++i) {
    const char c = flat[i];
    // Inside a quote only the same quote character matters; brackets and keywords there are
    // skipped. The quote kind is kept so that an apostrophe within a double-quoted name does not
    // close it.
    if (quote) {
      if (c == quote) quote = 0;  // a doubled quote closes and opens again
      continue;
    }
    // In SUM(x) GROUP BY y the depth is back to 0 after the closing bracket, so the keyword counts
    // and the result is true. In (SUM(x) GROUP BY y) the depth is still 1 at the keyword, and the
    // result is false.
    if (c == '\'' || c == '"' || c == '`') quote = c;
    else if (c == '(' || c == '[') ++depth;
    else if (c == ')' || c == ']') --depth;
    else if (depth == 0 && flat.compare(i, 9, " GROUP BY") == 0) return true;
  }
  return false;
}

// Whether the item of `name` is printed as a bare expression or name rather
// than `NAME := ...`.
bool printed_bare(const std::string &name, const LocalFeatures &local_features,
                  const std::set<std::string> *ref_only) {
  if (ref_only && ref_only->count(name)) return true;
  // A name outside the local set has no definition to print here, so it appears as a name. This
  // test also keeps the get_feature call below to names the local set holds.
  if (!local_features.contains(name)) return true;
  // An unnamed feature prints its expression alone, unless it is a bind function, whose text
  // starts with the names it binds and ":=".
  return is_unnamed_feature(name) && !is_bind_function(format_lookups().get_feature(name, &local_features)->function);
}

}  // namespace

// A linear search of kBindFunctions; the match is exact and case-sensitive.
bool is_bind_function(std::string_view function) {
  return std::find(kBindFunctions.begin(), kBindFunctions.end(), function) != kBindFunctions.end();
}

// The shape depends on the feature: a bind function gives "a := expr" or "(a, b) := expr", an
// unnamed feature its expression alone, any other "name := expr". When a bare item follows and the
// expression has an open GROUP BY list, the name moves behind it or brackets close it.
Doc build_feature_def(const std::string &feature_name, const LocalFeatures &local_features,
                      const JexprFormatter &jexpr_fn, bool bare_item_follows) {
  const FormatLookups &lk = format_lookups();
  datamodel::FeaturePtr feature = lk.get_feature(feature_name, &local_features);
  Doc expression = jexpr_fn(Identifier(feature_name), true);
  if (bare_item_follows && !is_bind_function(feature->function) && ends_in_group_list(expression)) {
    // A name written after the list ends it; an unnamed item is bracketed.
    if (is_unnamed_feature(feature_name)) return concat(text("("), expression, text(")"));
    // For a feature total this gives SUM(x) GROUP BY y AS total. With total := SUM(x) GROUP BY y,
    // a following bare z would be read as a second grouping key.
    return group(concat(expression, text(" AS "), text(defined_name_text(feature_name))));
  }
  if (is_bind_function(feature->function)) {
    // The printed names come from the "features" parameter, not from feature_name, which does not
    // appear in the text of a bind definition.
    ExprPtr bound_param = lk.get_feature_param(feature_name, "features", &local_features);
    std::vector<std::string> bound;
    for (const ExprPtr &e : inner(bound_param, local_features)) {
      Value v = e->get_value();
      if (!v.is_string()) throw shared::TypeError("a bound name must be a string, not " + shared::py_repr(v));
      bound.push_back(name_text(v.as_string()));
    }
    std::string names;
    // A single bound name stands without brackets, giving a := expr; two give (a, b) := expr.
    if (bound.size() == 1) {
      names = bound.front();
    } else {
      names = "(";
      for (size_t i = 0; i < bound.size(); ++i) names += (i ? ", " : "") + bound[i];
      names += ")";
    }
    return group(concat(text(names), text(" := "), expression));
  }
  if (is_unnamed_feature(feature_name)) return expression;
  return group(concat(text(defined_name_text(feature_name)), text(" := "), expression));
}

namespace {
// The definition of the i-th entry of a WITH or FOR list.
Doc clause_def_at(const std::vector<std::string> &features, size_t i, const LocalFeatures &local_features,
                  const JexprFormatter &jexpr_fn) {
  // Looks one entry ahead to tell build_feature_def whether a bare item follows. The size test
  // comes first because it guards features[i + 1], and the last entry therefore never counts as
  // followed.
  return build_feature_def(features[i], local_features, jexpr_fn,
                           i + 1 < features.size() && printed_bare(features[i + 1], local_features, nullptr));
}

// A clause keyword and its items each on a line of its own, indented, as
// group(concat(text(keyword), indent(plain_item_list(items)))) lays out:
// each item is made, printed and dropped before the next is made.
template <class ItemAt>
void print_item_list(Printer &out, std::string_view keyword, size_t count, ItemAt &&item_at) {
  // For SELECT with items a and b this writes SELECT, then "a," and "b" on indented lines. No
  // newline follows the last item, so the caller adds one if more text comes.
  out.text(keyword);
  for (size_t i = 0; i < count; ++i) {
    out.newline(kIndentSize);
    out.print(item_at(i), kIndentSize);
    if (i + 1 < count) out.text(",");
  }
}

// The items of a SELECT list, planned before any is made: which print a
// definition (and so carry the comments) and which only a name.
class SelectItems {
 public:
  // Only the first three arguments are kept, as references, and must outlive this object; ref_only
  // and references are read here alone. The kinds depend on the order of the list, so they are
  // settled in one forward pass, and at() can then be called for any index.
  SelectItems(const std::vector<std::string> &features, const LocalFeatures &local_features,
              const JexprFormatter &jexpr_fn, const std::set<std::string> *ref_only,
              const std::set<size_t> &references)
      : features_(features), local_features_(local_features), jexpr_fn_(jexpr_fn) {
    // A named feature selected again is a reference to its definition: it
    // is written by its name (where the text wrote a plain reference, or
    // after the definition is printed), never defined twice.
    std::set<std::string> defined;
    // The answer changes as the loop fills "defined": a repeated name is bare only once an earlier
    // position has defined it. Unnamed features are exempt, as they have no written name to refer
    // to, and print their expression again.
    const auto bare = [&](size_t i) {
      return references.count(i) || (defined.count(features[i]) && !is_unnamed_feature(features[i]));
    };
    kinds_.reserve(features.size());
    for (size_t i = 0; i < features.size(); ++i) {
      const std::string &f = features[i];
      if ((ref_only && ref_only->count(f)) || bare(i)) {
        kinds_.push_back(Kind::Name);
      } else if (local_features.contains(f)) {
        // The name must be recorded before the look-ahead below. For the list a, a with a local
        // named a, the first entry then sees the second as bare and becomes DefinitionBeforeBare,
        // and the second becomes Name.
        defined.insert(f);
        const bool bare_next = i + 1 < features.size() &&
                               (bare(i + 1) || printed_bare(features[i + 1], local_features, ref_only));
        kinds_.push_back(bare_next ? Kind::DefinitionBeforeBare : Kind::Definition);
      } else {
        kinds_.push_back(Kind::Name);
      }
    }
  }
  size_t size() const { return kinds_.size(); }
  // One flag per position, true where a definition is printed. The list a, a from one local named
  // feature gives true, false, so comments on a go to the first entry and are not printed twice.
  std::vector<bool> defines() const {
    std::vector<bool> out;
    out.reserve(kinds_.size());
    for (Kind k : kinds_) out.push_back(k != Kind::Name);
    return out;
  }
  Doc at(size_t i) const {
    // The name is written exactly as it stands in the list, without passing through name_text.
    if (kinds_[i] == Kind::Name) return text(features_[i]);
    return build_feature_def(features_[i], local_features_, jexpr_fn_, kinds_[i] == Kind::DefinitionBeforeBare);
  }

 private:
  // DefinitionBeforeBare is a definition whose next item is a bare expression or name; it lets
  // build_feature_def close an open GROUP BY list.
  enum class Kind : uint8_t { Name, Definition, DefinitionBeforeBare };
  const std::vector<std::string> &features_;
  const LocalFeatures &local_features_;
  const JexprFormatter &jexpr_fn_;
  std::vector<Kind> kinds_;
};
}  // namespace

Doc build_with_clause(const std::vector<std::string> &features, const LocalFeatures &local_features,
                      const JexprFormatter &jexpr_fn, const FeatureCommentMap *feature_comments) {
  std::vector<Doc> defs;
  for (size_t i = 0; i < features.size(); ++i) defs.push_back(clause_def_at(features, i, local_features, jexpr_fn));
  // With comments the items go to build_clause_items, which does its own indenting, so only the
  // plain list is wrapped in indent.
  if (non_empty(feature_comments))
    return group(concat(text("WITH"), build_clause_items(features, defs, *feature_comments)));
  return group(concat(text("WITH"), indent(plain_item_list(defs))));
}

// The terminator is handed on only when comments are laid out with the items. On the other paths
// terminated stays false, and the caller has to print the terminator itself.
Doc build_select_clause(const std::vector<std::string> &features, const LocalFeatures &local_features,
                        const JexprFormatter &jexpr_fn, const std::string &keyword,
                        const std::set<std::string> *ref_only, const FeatureCommentMap *feature_comments,
                        const Doc *terminator, bool *terminated, const std::set<size_t> &references,
                        bool followed) {
  if (terminated) *terminated = false;
  const SelectItems plan(features, local_features, jexpr_fn, ref_only, references);
  std::vector<Doc> items;
  for (size_t i = 0; i < plan.size(); ++i) items.push_back(plan.at(i));
  const std::vector<bool> defines = plan.defines();  // the item that prints the definition carries the comments
  // One item without comments stays on the keyword's line, as in SELECT a. With comments the
  // single item takes the list layout, as they need lines of their own.
  if (items.size() == 1 && !non_empty(feature_comments)) return group(concat(text(keyword + " "), items.front()));
  if (non_empty(feature_comments))
    return group(
        concat(text(keyword),
               build_clause_items(features, items, *feature_comments, terminator, terminated, &defines, followed)));
  return group(concat(text(keyword), indent(plain_item_list(items))));
}

Doc build_for_clause(const std::vector<std::string> &features, const LocalFeatures &local_features,
                     const JexprFormatter &jexpr_fn, bool is_cross, const FeatureCommentMap *feature_comments,
                     const Doc *terminator, bool *terminated, bool followed) {
  // Cleared first so that the flag is defined on the path without comments too, where nothing else
  // writes it.
  if (terminated) *terminated = false;
  std::string keyword = is_cross ? "FOR CROSS" : "FOR";
  std::vector<Doc> defs;
  for (size_t i = 0; i < features.size(); ++i) defs.push_back(clause_def_at(features, i, local_features, jexpr_fn));
  if (non_empty(feature_comments))
    return group(concat(text(keyword), build_clause_items(features, defs, *feature_comments, terminator, terminated,
                                                          nullptr, followed)));
  return group(concat(text(keyword), indent(plain_item_list(defs))));
}

// Gives, for example, USE sales AS s, hr; with its own semicolon, as it is a statement ahead of
// the query. Entries that are not mappings, or that lack a text namespace, throw. The empty list
// is not handled here; format_with_clause_lists skips the call for it.
Doc build_use_clause(const Value &use_namespaces) {
  if (!use_namespaces.is_list()) throw shared::TypeError("use_namespaces must be a list");
  std::string items;
  bool first = true;
  for (const Value &entry : use_namespaces.as_list()) {
    if (!entry.is_map()) throw shared::TypeError("a namespace entry must be a mapping");
    const Value *ns = entry.as_map().find("namespace");
    if (!ns) throw shared::KeyError("namespace");
    const std::string *ns_text = ns->string_like();
    if (!ns_text) throw shared::TypeError("namespace must be text");
    std::string item = name_text(*ns_text);
    const Value *alias = entry.as_map().find("alias");
    // A missing, null or empty alias means no AS part; any other value that is not text is an
    // error.
    if (alias && !alias->is_null()) {
      const std::string *a = alias->string_like();
      if (!a) throw shared::TypeError("alias must be text or None");
      if (!a->empty()) item += " AS " + name_text(*a);
    }
    items += (first ? "" : ", ") + item;
    first = false;
  }
  return text("USE " + items + ";");
}

Doc build_const_clause(const std::vector<std::string> &features, const JexprFormatter &jexpr_fn) {
  std::vector<Doc> defs;
  // The sub-expressions of a definition belong to the CONST clause as well;
  // they print inside the definition that uses them, never as entries.
  const LocalFeatures *lf = jexpr_fn.local_features();
  // The filter needs the formatter's local set: without one, or for a name that has no record in
  // it, the entry is kept. An unnamed feature with a record stays only if its function is
  // CONST_DEFINITION.
  for (const std::string &f : features) {
    const FeaturePtr feature = lf ? lf->get(f) : nullptr;
    if (is_unnamed_feature(f) && feature && feature->function != "CONST_DEFINITION") continue;
    defs.push_back(jexpr_fn(Identifier(f), true));
  }
  // The filter may drop every entry; the keyword is then left out too, because CONST alone would
  // have nothing to define.
  if (defs.empty()) return text("");
  if (defs.size() == 1) return group(concat(text("CONST "), defs.front()));
  return group(concat(text("CONST"), indent(plain_item_list(defs))));
}

namespace {
// A table written in parentheses is recorded as the text of its tokens,
// parentheses included (`(t)` as "(T)"): printed as it stands, it is read
// back as the same text, where quotes would make it a name of its own.
bool parenthesised_table(std::string_view table) {
  // The first and last characters must be brackets, and the size test keeps a lone bracket from
  // serving as both.
  if (table.size() < 2 || table.front() != '(' || table.back() != ')') return false;
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < table.size(); ++i) {
    const char c = table[i];
    // A doubled quote toggles twice and so leaves the state unchanged. Characters inside double
    // quotes are skipped, so a bracket within a quoted name does not count.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '(') ++depth;
    // The opening bracket must pair with the last one. In (A)(B) the depth falls to 0 at the third
    // character with text still to come, so the result is false.
    if (c == ')' && --depth == 0 && i + 1 < table.size()) return false;
    // The text would be printed without quoting, so string quotes, backticks, semicolons and,
    // below, comment openers outside double quotes rule it out. Such a table goes through
    // name_text instead.
    if (c == '\'' || c == '`' || c == ';') return false;
    if (i + 1 < table.size() && ((c == '-' && table[i + 1] == '-') || (c == '/' && table[i + 1] == '*'))) return false;
  }
  // Catches brackets left open and a closing bracket that lies inside an unfinished quote: in ("A)
  // the quote is still open at the end, so the result is false.
  return depth == 0 && !quoted;
}

std::string table_name_text(const std::string &table) {
  return parenthesised_table(table) ? table : name_text(table);
}
}  // namespace

Doc build_from_clause(const std::vector<std::string> &tables, const std::vector<std::optional<std::string>> &aliases) {
  auto table_text = [&](size_t i) {
    // Aliases match tables by position, and the list may be shorter: tables a, b with the single
    // alias x give a AS x and plain b. An alias that is unset or empty adds nothing.
    std::optional<std::string> alias = i < aliases.size() ? aliases[i] : std::nullopt;
    if (alias && !alias->empty()) return table_name_text(tables[i]) + " AS " + name_text(*alias);
    return table_name_text(tables[i]);
  };
  if (tables.size() == 1) return text("FROM " + table_text(0));
  std::vector<Doc> items;
  for (size_t i = 0; i < tables.size(); ++i) items.push_back(text(table_text(i)));
  return group(concat(text("FROM"), indent(plain_item_list(items))));
}

Doc build_where_clause(const ExprPtr &where_expr, const JexprFormatter &jexpr_fn) {
  return group(concat(text("WHERE "), jexpr_fn(where_expr)));
}

// Gives text for literals and identifiers only; null, empty and any other kind of expression give
// an empty string. The ORDER BY builder relies on this and prints no direction or NULLS part for
// an empty result.
std::string expr_to_str(const ExprPtr &expr) {
  if (!expr || expr->is_empty()) return "";
  if (expr->is_literal()) return shared::py_str(expr->get_value());
  if (expr->is_identifier()) return expr->get_value_identifier();
  return "";
}

// Expects at least one key; append_tail_clauses checks that with has_order_keys before calling.
// Directions and null placements are separate lists matched to the keys by position, and either
// may be missing or shorter than the keys.
Doc build_order_by_clause(const QueryAttributes &qa, const LocalFeatures &lf, const JexprFormatter &jexpr_fn) {
  std::vector<ExprPtr> keys = inner(qa.order_by, lf);
  std::vector<ExprPtr> directions, placements;
  if (qa.order_by_asc_desc && !qa.order_by_asc_desc->is_empty()) directions = inner(qa.order_by_asc_desc, lf);
  if (qa.order_by_nulls && !qa.order_by_nulls->is_empty()) placements = inner(qa.order_by_nulls, lf);
  std::vector<Doc> items;
  for (size_t i = 0; i < keys.size(); ++i) {
    Doc item = jexpr_fn(keys[i]);
    if (i < directions.size() && !directions[i]->is_empty()) {
      std::string dir = upper(expr_to_str(directions[i]));
      // ASC is the default direction and is dropped, so a key x with "asc" prints as x and with
      // "desc" as x DESC. The comparison works for either case because the text was upper-cased
      // first.
      if (!dir.empty() && dir != "ASC") item = concat(item, text(" " + dir));
    }
    if (i < placements.size() && !placements[i]->is_empty()) {
      // Added after the direction, which is the order the syntax needs: x DESC NULLS LAST.
      std::string nulls = upper(expr_to_str(placements[i]));
      if (!nulls.empty()) item = concat(item, text(" NULLS " + nulls));
    }
    items.push_back(item);
  }
  if (items.size() == 1) return group(concat(text("ORDER BY "), items.front()));
  return group(concat(text("ORDER BY"), indent(plain_item_list(items))));
}

namespace {
// ORDER BY prints only with at least one key: "ORDER BY" alone would not
// read back.
bool has_order_keys(const QueryAttributes &qa, const LocalFeatures &lf) {
  // The expression can be present and still hold no elements, so the list itself is opened. The
  // tests before it keep inner from being called with a null or empty expression.
  return qa.order_by && !qa.order_by->is_empty() && !inner(qa.order_by, lf).empty();
}
bool present(const ExprPtr &e) { return e && !e->is_empty(); }
}  // namespace

// Must test the same conditions as append_tail_clauses. format_with_clause_lists uses the answer
// to decide whether SELECT or FOR carries the semicolon; a clause counted in only one of the two
// would put the semicolon before the tail or leave it to the wrong clause.
bool has_tail_clauses(const QueryAttributes &qa, const LocalFeatures &lf) {
  return present(qa.where) || has_order_keys(qa, lf) || present(qa.limit) || present(qa.offset);
}

// Every clause is preceded by its own line break, so the tail attaches to text that ends without
// one, and an absent tail leaves no blank line. The order WHERE, ORDER BY, LIMIT, OFFSET is fixed
// here.
void append_tail_clauses(std::vector<Doc> &parts, const QueryAttributes &qa, const LocalFeatures &lf,
                         const JexprFormatter &jexpr_fn) {
  if (present(qa.where)) {
    parts.push_back(hardline());
    parts.push_back(build_where_clause(qa.where, jexpr_fn));
  }
  if (has_order_keys(qa, lf)) {
    parts.push_back(hardline());
    parts.push_back(build_order_by_clause(qa, lf, jexpr_fn));
  }
  if (present(qa.limit)) {
    parts.push_back(hardline());
    parts.push_back(text("LIMIT " + expr_to_str(qa.limit)));
  }
  if (present(qa.offset)) {
    parts.push_back(hardline());
    parts.push_back(text("OFFSET " + expr_to_str(qa.offset)));
  }
}

// Sort rank for format_legacy. A feature without a clause ranks with SELECT, matching the
// value_or(SELECT) with which that function groups its names; clauses not listed go last.
int query_clause_order(std::optional<QueryClauseEnum> clause) {
  if (!clause) return 1;
  switch (*clause) {
    case QueryClauseEnum::WITH: return 0;
    case QueryClauseEnum::SELECT: return 1;
    case QueryClauseEnum::FROM: return 2;
    case QueryClauseEnum::FOR: return 3;
    case QueryClauseEnum::WHERE: return 4;
    case QueryClauseEnum::ORDER_BY: return 5;
    case QueryClauseEnum::LIMIT: return 6;
    case QueryClauseEnum::OFFSET: return 7;
    default: return 99;
  }
}

namespace {

// Writes the statement clause by clause into one Printer: USE, leading comments, CREATE, CONST,
// WITH, SELECT, FROM, FOR and the tail. Clauses up to WITH end with a newline, while those after
// SELECT start with one, so a new clause has to follow the convention of its place.
std::string format_with_clause_lists(const QueryAttributes &qa, const LocalFeatures &lf,
                                     const std::vector<std::string> &const_features,
                                     const std::vector<std::string> &with_features,
                                     const std::vector<std::string> &select_features,
                                     const std::vector<std::string> &for_features, const FormatCorvexOptions &o) {
  JexprFormatter jexpr_fn = jexpr_format_factory(&lf);
  // Names in this set are written in SELECT by name only, and their comments are taken out of the
  // SELECT map below.
  std::set<std::string> ref_only = compute_ref_only(with_features, for_features);
  std::vector<std::string> ordered;
  // The CONST clause prints no comments: its definitions take none, so
  // that the comments written beside them stay with the next definition.
  // Nor does a name selected as a reference to a definition elsewhere (in
  // another statement of the request): the comments go by the positions
  // of this statement's own definitions.
  ordered.insert(ordered.end(), with_features.begin(), with_features.end());
  for (size_t i = 0; i < select_features.size(); ++i)
    if (!o.select_references.count(i)) ordered.push_back(select_features[i]);
  ordered.insert(ordered.end(), for_features.begin(), for_features.end());
  // Associates comments with the names in the order they are printed, WITH then SELECT then FOR,
  // so "ordered" has to follow the clause order used below. Null tokens are replaced by an empty
  // list.
  CommentAssociation association =
      associate_comments_with_features(o.comment_tokens.is_null() ? Value::list() : o.comment_tokens, ordered, lf);
  const FeatureCommentMap &feature_comments = association.feature_comments;
  // SELECT gets its own map without the reference-only names. If only those have comments, this
  // map is empty and SELECT takes the plain layout, while WITH and FOR still use the full map.
  FeatureCommentMap select_comments;
  for (const auto &[name, fc] : feature_comments.entries())
    if (!ref_only.count(name)) select_comments.set(name, fc);

  bool has_from = o.from_tables && !o.from_tables->empty();
  bool has_tail = has_tail_clauses(qa, lf);
  Doc semicolon = text(";");
  bool terminated = false;

  // The clauses are printed one after another as they are made; a clause
  // list without comments is printed item by item.
  Printer out(o.width);
  // The null and list tests come before as_list, and an empty list prints no USE statement at all.
  if (!o.use_namespaces.is_null() && o.use_namespaces.is_list() && !o.use_namespaces.as_list().empty()) {
    out.print(build_use_clause(o.use_namespaces));
    out.newline(0);
  }
  // Comments that belong before the query come after USE and before CREATE FEATURES AS, each on
  // its own line.
  for (const std::string &c : association.pre_query) {
    out.print(text(c));
    out.newline(0);
  }
  if (o.is_create) {
    out.text("CREATE FEATURES AS");
    out.newline(0);
  }
  if (!const_features.empty()) {
    out.print(build_const_clause(const_features, jexpr_fn));
    out.newline(0);
  }
  // A clause list with comments: its items and comments part by part, as
  // build_clause_items indents them.
  const auto print_part = [&out](const Doc &part) { out.print(part, kIndentSize); };
  if (!with_features.empty()) {
    // Items are made on demand through this callback, so both layouts below share one way of
    // building a definition.
    const auto def_at = [&](size_t i) { return clause_def_at(with_features, i, lf, jexpr_fn); };
    if (non_empty(&feature_comments)) {
      out.text("WITH");
      clause_item_parts(with_features, with_features.size(), def_at, feature_comments, print_part);
    } else {
      print_item_list(out, "WITH", with_features.size(), def_at);
    }
    out.newline(0);
  }
  if (!select_features.empty()) {
    const std::string keyword = o.has_trace ? "SELECT TRACE" : "SELECT";
    // SELECT is last only if no FROM, FOR or tail clause follows. Only then is it given the
    // semicolon; otherwise it would end the statement in the middle.
    bool last = !has_from && for_features.empty() && !has_tail;
    const SelectItems items(select_features, lf, jexpr_fn, &ref_only, o.select_references);
    const auto item_at = [&](size_t i) { return items.at(i); };
    terminated = false;
    if (non_empty(&select_comments)) {
      const std::vector<bool> defines = items.defines();
      out.text(keyword);
      // May print the semicolon itself among the items and comments, and reports that through
      // terminated. The defines flags keep the comments of a name selected twice with its
      // definition.
      clause_item_parts(select_features, items.size(), item_at, select_comments, print_part,
                        last ? &semicolon : nullptr, &terminated, &defines, o.followed);
    } else if (items.size() == 1) {
      out.print(group(concat(text(keyword + " "), items.at(0))));
    } else {
      print_item_list(out, keyword, items.size(), item_at);
    }
  }
  if (has_from) {
    out.newline(0);
    // Missing aliases become an empty list, which build_from_clause treats as no alias for any
    // table.
    out.print(build_from_clause(*o.from_tables, o.from_aliases.value_or(std::vector<std::optional<std::string>>{})));
  }
  if (!for_features.empty()) {
    out.newline(0);
    const auto def_at = [&](size_t i) { return clause_def_at(for_features, i, lf, jexpr_fn); };
    const std::string_view keyword = o.has_for_cross ? "FOR CROSS" : "FOR";
    // Clearing the flag loses nothing: with a FOR clause present SELECT was not last and got no
    // semicolon to print.
    terminated = false;
    if (non_empty(&feature_comments)) {
      out.text(keyword);
      // Nothing but the tail can follow FOR, so has_tail alone decides whether the semicolon is
      // offered here.
      clause_item_parts(for_features, for_features.size(), def_at, feature_comments, print_part,
                        has_tail ? nullptr : &semicolon, &terminated, nullptr, o.followed);
    } else {
      print_item_list(out, keyword, for_features.size(), def_at);
    }
  }
  std::vector<Doc> tail;
  append_tail_clauses(tail, qa, lf, jexpr_fn);
  for (const Doc &part : tail) out.print(part);
  // Exactly one semicolon closes the query: this one, unless a commented SELECT or FOR list has
  // already printed it.
  if (!terminated) out.print(semicolon);
  // Takes the text out of the printer, which must not be used afterwards.
  return std::move(out).take();
}

// Used when the caller gives no clause lists: the clause of each feature comes from its own
// record. Of the options it reads only is_create, has_trace, has_for_cross and width.
std::string format_legacy(const QueryAttributes &qa, const LocalFeatures &lf,
                          const std::vector<std::string> &features_to_format, const FormatCorvexOptions &o) {
  const FormatLookups &lk = format_lookups();
  JexprFormatter jexpr_fn = jexpr_format_factory(&lf, features_to_format);
  using Key = std::tuple<int, int64_t, std::string>;
  std::vector<std::pair<Key, std::string>> keyed;
  for (const std::string &name : features_to_format) {
    datamodel::FeaturePtr f = lk.get_feature(name, &lf);
    // Sorts by clause, then declaration order, then name. A feature without a declaration order
    // gets 999999 and so follows those with smaller numbers: SELECT features b (order 2), a (none)
    // and c (order 1) come out as c, b, a.
    keyed.push_back({Key{query_clause_order(f->query_clause), f->declaration_order.value_or(999999), name}, name});
  }
  // Equal keys mean the same name listed twice; both entries are kept, side by side.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  std::map<QueryClauseEnum, std::vector<std::string>> by_clause;
  // Walking the sorted list keeps each clause's names in sorted order. Only the WITH, SELECT and
  // FOR groups are printed as lists; WHERE, ORDER BY, LIMIT and OFFSET are taken from the query
  // attributes by append_tail_clauses.
  for (const auto &[key, name] : keyed) {
    datamodel::FeaturePtr f = lk.get_feature(name, &lf);
    by_clause[f->query_clause.value_or(QueryClauseEnum::SELECT)].push_back(name);
  }
  std::vector<Doc> parts;
  if (o.is_create) {
    parts.push_back(text("CREATE FEATURES AS"));
    parts.push_back(hardline());
  }
  // operator[] adds an empty list for a clause with no names, which the tests below skip. The
  // references stay valid through later insertions, as a std::map does not move its elements.
  const auto &with_names = by_clause[QueryClauseEnum::WITH];
  const auto &select_names = by_clause[QueryClauseEnum::SELECT];
  const auto &for_names = by_clause[QueryClauseEnum::FOR];
  if (!with_names.empty()) {
    parts.push_back(build_with_clause(with_names, lf, jexpr_fn));
    parts.push_back(hardline());
  }
  if (!select_names.empty())
    parts.push_back(build_select_clause(select_names, lf, jexpr_fn, o.has_trace ? "SELECT TRACE" : "SELECT"));
  if (!for_names.empty()) {
    parts.push_back(hardline());
    parts.push_back(build_for_clause(for_names, lf, jexpr_fn, o.has_for_cross));
  }
  // Each tail clause brings its leading break, so the semicolon directly follows whichever clause
  // comes last.
  append_tail_clauses(parts, qa, lf, jexpr_fn);
  parts.push_back(text(";"));
  return pretty_print(concat(parts), o.width);
}

}  // namespace

std::string format_corvex(const QueryAttributes &query_attributes, const LocalFeatures &local_features,
                          const FormatCorvexOptions &o) {
  // The lists are read where they stand, never copied.
  static const std::vector<std::string> kNone;
  auto list = [](const NameList &l) -> const std::vector<std::string> & { return l ? *l : kNone; };
  // One set list among WITH, SELECT and FOR is enough to choose this path, even if it is empty. A
  // CONST list alone does not choose it, and format_legacy does not receive one.
  if (o.with_features || o.select_features || o.for_features)
    return format_with_clause_lists(query_attributes, local_features, list(o.const_features), list(o.with_features),
                                    list(o.select_features), list(o.for_features), o);
  return format_legacy(query_attributes, local_features, list(o.features_to_format), o);
}

}  // namespace tarnwick::format
