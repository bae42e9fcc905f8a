// MERGE (rows side by side), ARRAY_MERGE (arrays of rows element by
// element) and ARRAY_MERGE ... JOIN ON (the same, with shared join fields
// kept once). The first two compare field names exactly; the join form
// compares them upper-cased and never counts unnamed fields as clashing.
#include <algorithm>
#include <set>

#include "components/registry/features.h"
#include "components/translator/inference/error_codes.h"
#include "components/translator/inference/rules_composite.h"
#include "shared/unicode_tables.h"

using namespace std::string_view_literals;

namespace tarnwick::translator::inference {

using composite::corvex_text;
using datamodel::ExprPtr;
using datamodel::RowFieldPtr;

namespace {

// Compares names byte for byte, unnamed fields included: `a` and `A` may stand together, while two
// fields with an empty name count as a duplicate.
bool has_duplicate_names(const std::vector<RowFieldPtr> &fields) {
  std::set<std::string> seen;
  for (const auto &f : fields)
    if (!seen.insert(f->name).second) return true;
  return false;
}

// The codes and messages through which the shared `merge` speaks as either function. The lists in
// `infer_merge_functions` fill it by position and all members have the same type, so the compiler
// will not notice two swapped entries: keep both orders in step.
struct MergeTexts {
  const char *too_few_code;
  const char *too_few;
  const char *wrong_type_code;
  // A prefix, not a whole sentence: `merge` appends the text of the offending type, hence the
  // trailing space in the values given.
  const char *wrong_type;
  const char *empty_code;
  const char *empty;
  const char *duplicate_code;
  const char *duplicate;
};

// MERGE_FN over rows, ARRAY_MERGE_FN over arrays of rows.
Answer merge(InferenceContext &ctx, bool arrays, const MergeTexts &t) {
  std::vector<ExprPtr> inputs =
      composite::inner_exprs(ctx.param("expressions"),
                             *ctx.local_features);
  // The count is checked before any type is asked for, so a single input of the wrong type is
  // reported as too few inputs.
  if (inputs.size() < 2) ctx.raise_user_exception(t.too_few_code, t.too_few);
  std::vector<RowFieldPtr> fields;
  for (const ExprPtr &input : inputs) {
    TypePtr type = input->get_type(ctx.local_features);
    // A missing type is refused like a wrong one; the test for null has to come first because the
    // others dereference `type`.
    if (!type || !(arrays ? type->is_array_of_rows() : type->is_row()))
      ctx.raise_user_exception(t.wrong_type_code, t.wrong_type + corvex_text(type));
    TypePtr row = arrays ? type->get_array_inner_type() : type;
    // Fields keep the order of the inputs: ROW(a, b) and ROW(c) give ROW(a, b, c).
    for (const auto &f : row->get_row_inner_type()) fields.push_back(f);
  }
  // Tested over all inputs together, so a row without fields is accepted as long as another input
  // brings one.
  if (fields.empty()) ctx.raise_user_exception(t.empty_code, t.empty);
  if (has_duplicate_names(fields)) ctx.raise_user_exception(t.duplicate_code, t.duplicate);
  TypePtr row = datamodel::row_of(std::move(fields));
  return ctx.r(arrays ? datamodel::array_of(row) : row);
}

// Builds the row in one pass over the inputs, then checks the join keys in a second. A join field
// takes the place and type it has in the first array that holds it: arrays with (id, a) and (ID,
// b) joined on id give (id, a, b).
Answer merge_join(InferenceContext &ctx) {
  const LocalFeatures &set = *ctx.local_features;
  std::vector<ExprPtr> inputs =
      composite::inner_exprs(ctx.param("expressions"), set);
  if (inputs.size() < 2)
    ctx.raise_user_exception(codes::kArrayMergeJoinTooFewArrays,
                             "ARRAY_MERGE(...JOIN ON) applies to at least 2 arrays of rows");
  // Join keys in the order written, each once, so that a missing key is
  // always reported the same way.
  std::vector<std::string> join_keys;
  for (const ExprPtr &j : composite::inner_exprs(ctx.param("joined"), set)) {
    // Upper-casing here and for the field names below is what lets `id` match `ID`; both sides
    // must go through the same function.
    std::string key = shared::unicode::upper(j->get_value_str());
    if (std::find(join_keys.begin(), join_keys.end(), key) == join_keys.end()) join_keys.push_back(key);
  }
  auto is_join_key = [&](const std::string &k) {
    return std::find(join_keys.begin(), join_keys.end(), k) != join_keys.end();
  };
  std::vector<RowFieldPtr> fields;
  // Upper-cased names met so far in any array, join fields and others alike.
  std::set<std::string> seen;
  std::vector<TypePtr> rows;
  for (const ExprPtr &input : inputs) {
    TypePtr type = input->get_type(ctx.local_features);
    if (!type || !type->is_array_of_rows())
      ctx.raise_user_exception(codes::kArrayMergeJoinWrongType,
                               "ARRAY_MERGE(...JOIN ON) applies only to arrays of rows, not to " + corvex_text(type));
    rows.push_back(type->get_array_inner_type());
    for (const auto &f : rows.back()->get_row_inner_type()) {
      // Unnamed fields are kept without entering `seen`, so several of them can stand side by
      // side.
      if (f->name.empty()) {
        fields.push_back(f);
        continue;
      }
      std::string key = shared::unicode::upper(f->name);
      if (is_join_key(key)) {
        // Later copies of a join field are dropped silently, whereas a repeat of any other field
        // is an error.
        if (seen.insert(key).second) fields.push_back(f);
        continue;
      }
      if (!seen.insert(key).second)
        ctx.raise_user_exception(codes::kArrayMergeJoinDuplicateNonJoinFields,
                                 "ARRAY_MERGE(...JOIN ON) cannot merge arrays with duplicate non-join field '" +
                                     f->name + "'");
      fields.push_back(f);
    }
  }
  if (fields.empty())
    ctx.raise_user_exception(codes::kArrayMergeJoinEmptyArray,
                             "ARRAY_MERGE(...JOIN ON) applies only to arrays of rows, not to an empty array");
  // Runs after the first pass, so a wrong type, a clash or an empty result is reported before a
  // missing join field. Positions in the message count from 1.
  for (size_t i = 0; i < rows.size(); ++i) {
    std::set<std::string> names;
    for (const auto &f : rows[i]->get_row_inner_type())
      if (!f->name.empty()) names.insert(shared::unicode::upper(f->name));
    for (const std::string &key : join_keys)
      if (!names.contains(key))
        ctx.raise_user_exception(codes::kArrayMergeJoinFieldNotInArray,
                                 "Join field '" + key + "' must exist in all arrays. Missing in array at position " +
                                     std::to_string(i + 1) + ".");
  }
  return ctx.r(datamodel::array_of(datamodel::row_of(std::move(fields))));
}

}  // namespace

Answer infer_merge_functions(InferenceContext &ctx) {
  if (ctx.function == "MERGE_FN"sv)
    return merge(ctx, false,
                 {codes::kMergeTooFewArrays, "MERGE() applies to at least 2 rows", codes::kMergeWrongType,
                  "MERGE() applies only to rows, not to ", codes::kMergeEmptyArray,
                  "MERGE() applies only to rows with at least one field", codes::kMergeDuplicateFields,
                  "MERGE() cannot merge rows with fields named the same"});
  if (ctx.function == "ARRAY_MERGE_FN"sv)
    return merge(ctx, true,
                 {codes::kArrayMergeTooFewArrays, "ARRAY_MERGE() applies to at least 2 arrays of rows",
                  codes::kArrayMergeWrongType, "ARRAY_MERGE() applies only to arrays of rows, not to ",
                  codes::kArrayMergeEmptyArray, "ARRAY_MERGE() applies only to arrays of rows, not to an empty array",
                  codes::kArrayMergeDuplicateFields,
                  "ARRAY_MERGE() cannot merge arrays of rows with fields named the same"});
  // Has its own function because its handling of names differs, not just its messages.
  if (ctx.function == "ARRAY_MERGE_JOIN_FN"sv) return merge_join(ctx);
  return std::nullopt;
}

}  // namespace tarnwick::translator::inference
