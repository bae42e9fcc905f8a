// Whole statements printed back as canonical text: the clause builders
// (USE, CONST, WITH, SELECT, FROM, FOR, WHERE, ORDER BY, LIMIT, OFFSET), the
// placement of the query's comments beside the features they belong to,
// and the two entry paths (clause lists for FORMAT, one sorted name list for
// SHOW CREATE FEATURES).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "components/translator/format/doc.h"
#include "components/translator/format/jexpr_format.h"
#include "datamodel/misc/models.h"
#include "datamodel/misc/ordered_map.h"

namespace tarnwick::format {

using datamodel::QueryAttributes;

// The binding functions, whose features introduce the names of their
// "features" parameter.
inline constexpr std::array<const char *, 6> kBindFunctions = {"BIND_VALUES", "BIND_VALUE",   "BIND_SQL",
                                                               "BIND_SQL_OR", "BIND_COLUMNS", "BIND_KEYSET"};
bool is_bind_function(std::string_view function);

// ---- comments ----

struct FeatureComments {
  std::vector<std::string> leading;   // own lines above the definition
  std::vector<std::string> trailing;  // after the definition, on its last line
};

struct CommentAssociation {
  std::vector<std::string> pre_query;
  datamodel::OrderedMap<FeatureComments> feature_comments;
};
using FeatureCommentMap = datamodel::OrderedMap<FeatureComments>;

// Places each comment token (a list of {"line", "column", "text", ...} maps)
// before the query, before a feature's definition or after its end, from
// the positions recorded in the features' meta.
CommentAssociation associate_comments_with_features(const shared::Value &comment_tokens,
                                                    const std::vector<std::string> &ordered_features,
                                                    const LocalFeatures &local_features);
std::set<std::string> compute_ref_only(const std::vector<std::string> &with_features,
                                       const std::vector<std::string> &for_features);
std::vector<Doc> build_leading_comments(const std::string &fname, const FeatureCommentMap &feature_comments);
std::optional<Doc> build_trailing_comment(const std::string &fname, const FeatureCommentMap &feature_comments);
// The items of a clause with their comments. With a `terminator`, a last
// item whose trailing comments hold a line comment takes the terminator
// before them (a ";" after a line comment would be part of the comment);
// `terminated` then reports that it was placed. With `followed` (another
// statement comes after this one), comments that go on past the line
// comment's line take the terminator after them instead, on a line of its
// own when their last line holds a line comment: a comment after the
// semicolon on a later line would read back as the next statement's. A
// name listed twice carries its comments once: at the item `comment_at`
// marks, else at its first.
Doc build_clause_items(const std::vector<std::string> &features, const std::vector<Doc> &defs,
                       const FeatureCommentMap &feature_comments, const Doc *terminator = nullptr,
                       bool *terminated = nullptr, const std::vector<bool> *comment_at = nullptr,
                       bool followed = false);
// The same items handed to `emit` part by part, in the order of the
// concatenation build_clause_items indents, each item's document made by
// `def_at` only when it is reached: `count` items (the first `features`
// of them named).
void clause_item_parts(const std::vector<std::string> &features, size_t count,
                       const std::function<Doc(size_t)> &def_at, const FeatureCommentMap &feature_comments,
                       const std::function<void(Doc)> &emit, const Doc *terminator = nullptr,
                       bool *terminated = nullptr, const std::vector<bool> *comment_at = nullptr,
                       bool followed = false);

// ---- clauses ----

// `bare_item_follows`: the next item of the list is printed without a name,
// so an expression ending in a GROUP BY list is ended by its name written
// after it (`... GROUP BY R AS S`), or by brackets when it has none.
Doc build_feature_def(const std::string &feature_name, const LocalFeatures &local_features,
                      const JexprFormatter &jexpr_fn, bool bare_item_follows = false);
Doc build_with_clause(const std::vector<std::string> &features, const LocalFeatures &local_features,
                      const JexprFormatter &jexpr_fn, const FeatureCommentMap *feature_comments = nullptr);
Doc build_select_clause(const std::vector<std::string> &features, const LocalFeatures &local_features,
                        const JexprFormatter &jexpr_fn, const std::string &keyword = "SELECT",
                        const std::set<std::string> *ref_only = nullptr,
                        const FeatureCommentMap *feature_comments = nullptr, const Doc *terminator = nullptr,
                        bool *terminated = nullptr, const std::set<size_t> &references = {}, bool followed = false);
Doc build_for_clause(const std::vector<std::string> &features, const LocalFeatures &local_features,
                     const JexprFormatter &jexpr_fn, bool is_cross = false,
                     const FeatureCommentMap *feature_comments = nullptr, const Doc *terminator = nullptr,
                     bool *terminated = nullptr, bool followed = false);

// One namespace entry of a USE statement: {"namespace": text, "alias": text or None}.
Doc build_use_clause(const shared::Value &use_namespaces);
Doc build_const_clause(const std::vector<std::string> &features, const JexprFormatter &jexpr_fn);
Doc build_from_clause(const std::vector<std::string> &tables,
                      const std::vector<std::optional<std::string>> &aliases = {});
Doc build_where_clause(const ExprPtr &where_expr, const JexprFormatter &jexpr_fn);
Doc build_order_by_clause(const QueryAttributes &query_attributes, const LocalFeatures &local_features,
                          const JexprFormatter &jexpr_fn);
void append_tail_clauses(std::vector<Doc> &parts, const QueryAttributes &query_attributes,
                         const LocalFeatures &local_features, const JexprFormatter &jexpr_fn);
// A literal's value or an identifier's name as text; "" for anything else.
std::string expr_to_str(const ExprPtr &expr);
// Whether a tail clause (WHERE, ORDER BY with keys, LIMIT, OFFSET) prints.
bool has_tail_clauses(const QueryAttributes &query_attributes, const LocalFeatures &local_features);

// ---- entry ----

using NameList = std::optional<std::vector<std::string>>;

struct FormatCorvexOptions {
  NameList const_features;
  NameList with_features;
  NameList select_features;
  NameList for_features;
  NameList features_to_format;
  NameList select_feature_names;  // accepted, no effect
  bool is_create = false;
  long width = 80;
  bool has_trace = false;
  bool has_for_cross = false;
  shared::Value comment_tokens;  // list of comment records, or null
  NameList from_tables;
  std::optional<std::vector<std::optional<std::string>>> from_aliases;
  shared::Value use_namespaces;  // list of namespace entries, or null
  // Positions of the SELECT list written as a plain reference to a name the
  // list defines at another position: printed by name.
  std::set<size_t> select_references;
  // Another statement follows in the answer (see build_clause_items).
  bool followed = false;
};

std::string format_corvex(const QueryAttributes &query_attributes, const LocalFeatures &local_features,
                          const FormatCorvexOptions &options);

// Legacy ordering: (clause order, declaration order or 999999, name).
int query_clause_order(std::optional<shared::QueryClauseEnum> clause);

}  // namespace tarnwick::format
