// The canonical texts of feature parameters that the VARIANT rewrite walks,
// compares and names nodes by: a literal as "#DIGEST:TYPE_value", an
// identifier as its name, an array as the compact JSON array text of its
// elements' texts, the empty parameter as "#EMPTY"; and the reader that
// turns such a text back into an expression.
//
// The reader finds the very expression objects that were serialized through
// the expression catalog. A catalog lives for one rewrite call: it is opened
// with ExprCatalogScope on the calling thread, the innermost open one is
// used, and it is dropped when the scope ends. Without an open catalog the
// serializer records nothing and the reader falls back to its text rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "components/translator/rewrites/variant_records.h"
#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::translator::rewrites {

// ---- expression catalog ----
class ExprCatalog {
 public:
  void put(const std::string &text, datamodel::ExprPtr expr) { entries_[text] = std::move(expr); }
  datamodel::ExprPtr find(const std::string &text) const {
    auto it = entries_.find(text);
    return it == entries_.end() ? nullptr : it->second;
  }
  size_t size() const { return entries_.size(); }

 private:
  std::unordered_map<std::string, datamodel::ExprPtr> entries_;
};

// The innermost catalog open on this thread, or nullptr.
ExprCatalog *current_expr_catalog();

// Opens a fresh catalog for the scope's life; the previous one is back on
// every exit, exceptions included.
class ExprCatalogScope {
 public:
  ExprCatalogScope();
  ~ExprCatalogScope();
  ExprCatalogScope(const ExprCatalogScope &) = delete;
  ExprCatalogScope &operator=(const ExprCatalogScope &) = delete;
  ExprCatalog &catalog() { return catalog_; }

 private:
  ExprCatalog catalog_;
  ExprCatalog *previous_;
};

// ---- texts ----
// A serialized array text of `items`: compact JSON (", "), non-ASCII as
// \u escapes, as the host's json.dumps writes a list of strings.
std::string write_serialized_array(const std::vector<std::string> &items);
// The text elements of a JSON array text; nullopt when `text` is not a
// serialized array. A non-text element raises ApplicationException
// "VARIANT-ARRAY-ELEMENT-NOT-TEXT" (an internal inconsistency).
std::optional<std::vector<std::string>> read_serialized_array(std::string_view text);

bool is_serialized_array(std::string_view node);
std::string extract_string_from_json_list_of_one(const std::string &input_str);
// (reference, type, value), or nullopt where the text does not have the
// shape "#ref:TYPE 'value'".
std::optional<std::tuple<std::string, std::string, std::string>> extract_ref_type_and_value(std::string_view input);

// ---- expressions ----
std::string serialize_expr(const datamodel::ExprPtr &expr, const datamodel::LocalFeatures &local_features);
datamodel::ExprPtr deserialize_expr(const std::string &data, const datamodel::LocalFeatures &local_features);

// For a VARIANT, "replacements" maps each origin text to its replacement
// text, pairwise up to the shorter list (a repeated origin keeps its first
// place and its last replacement).
struct SerializedParams {
  std::vector<std::string> parameters;
  std::optional<ContextMap> replacements;  // VARIANT only
};

SerializedParams serialize_params(const std::string &function, const datamodel::ExprMap &params_dict,
                                  const datamodel::LocalFeatures &local_features);
datamodel::ExprMap deserialize_params(const std::string &function, const std::vector<std::string> &params_list,
                                      const datamodel::LocalFeatures &local_features);

FeatureRecord feature_obj_to_dict(const datamodel::Feature &feature_obj, const datamodel::LocalFeatures &local_features);
// The record as a host map ("name", "function", "parameters"[, "replacements"]).
shared::ValueMap feature_record_to_value(const FeatureRecord &record);

// ---- formulas ----
// The short formula of a node: INPUT(_name_) for an input, else FUNCTION().
std::string generate_formula(const NodeRecord &info);
// The formula of one transformed parameter text: its stored formula, a
// node's short formula, ARRAY(...) of its elements, or "<literal>()";
// anything else raises "VARIANT-PROBLEM-TRANSFORMED-PARAM".
std::string get_expression_for_param(const std::string &param, const Expressions &expressions,
                                     const NodeInfo &node_info);

}  // namespace tarnwick::translator::rewrites
